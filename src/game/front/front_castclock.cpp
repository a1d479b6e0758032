// front_castclock.cpp -- the cast roll's scripted frame clock.
#include "game/front/front_castclock.h"

namespace {

bool separator(char c) { return c == ' ' || c == '\t' || c == ','; }
bool digit(char c) { return c >= '0' && c <= '9'; }

} // namespace

bool castClockSequenceNext(CastClockSequence* s, const char* text, int32_t* ticks) {
    if (!s || !text || !ticks) return false;
    if (s->text != text) {
        s->text = text;
        s->position = 0;
        s->haveLast = false;
    }
    const std::string& t = s->text;
    size_t p = s->position;
    while (p < t.size() && separator(t[p])) ++p;
    if (p >= t.size()) {
        s->position = p;
        if (!s->haveLast) return false;
        *ticks = s->last;
        return true;
    }
    size_t q = p;
    bool negative = false;
    if (t[q] == '-' || t[q] == '+') negative = t[q++] == '-';
    if (q >= t.size() || !digit(t[q])) return false; // stuck here: the clock stays as it is
    // Saturate while reading, so a long run of digits cannot overflow.
    int32_t value = 0;
    for (; q < t.size() && digit(t[q]); ++q)
        if (value <= CAST_CLOCK_MAX_TICKS) value = value * 10 + (t[q] - '0');
    if (negative || value < 0) value = 0;
    if (value > CAST_CLOCK_MAX_TICKS) value = CAST_CLOCK_MAX_TICKS;
    s->position = q;
    s->last = value;
    s->haveLast = true;
    *ticks = value;
    return true;
}
