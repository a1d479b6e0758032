// script_parse.cpp -- parsers of the HALVO_AUTO_* frame-range patterns and event scripts.
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/automation/automation.h"
#include "platform/env/port_env.h"

namespace {

bool isSep(char c, const char* seps) { return c != '\0' && std::strchr(seps, c) != nullptr; }

bool meansNone(const char* text) { return !text || !*text || std::strcmp(text, "0") == 0; }

// Copies the next entry (up to a separator) into buf; returns false at the end of the text.
bool nextEntry(const char** cursor, const char* seps, char* buf, size_t cap) {
    const char* p = *cursor;
    while (isSep(*p, seps)) p++;
    if (!*p) return false;
    size_t n = 0;
    while (*p && !isSep(*p, seps)) {
        if (n + 1 < cap) buf[n++] = *p;
        p++;
    }
    buf[n] = '\0';
    *cursor = p;
    return true;
}

bool parseLong(const char* text, int base, long* out, const char** end) {
    if (!text || !*text) return false;
    char* e = nullptr;
    errno = 0;
    long v = std::strtol(text, &e, base);
    if (e == text || errno == ERANGE) return false;
    *out = v;
    *end = e;
    return true;
}

} // namespace

int pcScriptedInputPatternActive(PcScriptedPattern* state, const char* varName, int32_t frame) {
    if (!state) return 0;
    if (!state->parsed) {
        state->parsed = 1;
        state->count = 0;
        const char* text = varName ? port_env_text(varName, "automation button pattern") : nullptr;
        if (!meansNone(text)) {
            const char* cursor = text;
            char entry[64];
            while (state->count < AUTO_PATTERN_MAX_RANGES && nextEntry(&cursor, " \t,", entry, sizeof entry)) {
                long start = 0, length = 2;
                const char* end = nullptr;
                if (!parseLong(entry, 10, &start, &end)) break;
                if (*end == ':') {
                    if (!parseLong(end + 1, 10, &length, &end)) break;
                }
                if (*end != '\0') break;
                if (length < 1) length = 1;
                state->start[state->count] = static_cast<int32_t>(start);
                state->length[state->count] = static_cast<int32_t>(length);
                state->count++;
            }
        }
    }
    for (int i = 0; i < state->count; i++) {
        int64_t first = state->start[i];
        int64_t last = first + state->length[i] - 1;
        if (frame >= first && frame <= last) return 1;
    }
    return 0;
}

int pcParseScriptedObjectTagEvents(const char* text, float defaultAmount, PcScriptedObjectTagEvent* out,
                                   int capacity) {
    if (meansNone(text) || !out) return 0;
    int count = 0;
    const char* cursor = text;
    char entry[128];
    while (count < capacity && nextEntry(&cursor, " \t,;", entry, sizeof entry)) {
        long frame = 0, tag = 0;
        const char* end = nullptr;
        if (!parseLong(entry, 10, &frame, &end) || *end != ':') break;
        if (!parseLong(end + 1, 0, &tag, &end)) break;
        float amount = defaultAmount;
        if (*end == ':') {
            char* fe = nullptr;
            amount = std::strtof(end + 1, &fe);
            if (fe == end + 1) break;
            end = fe;
        }
        if (*end != '\0') break;
        out[count++] = {static_cast<int32_t>(frame), static_cast<int32_t>(tag), amount, 0};
    }
    return count;
}

int pcParseScriptedStageFlagEvents(const char* text, PcScriptedStageFlagEvent* out, int capacity) {
    if (meansNone(text) || !out) return 0;
    int count = 0;
    const char* cursor = text;
    char entry[128];
    while (count < capacity && nextEntry(&cursor, " \t,;", entry, sizeof entry)) {
        long frame = 0;
        const char* end = nullptr;
        if (!parseLong(entry, 10, &frame, &end) || *end != ':') break;
        const char* flagsText = end + 1;
        char* fe = nullptr;
        errno = 0;
        unsigned long flags = std::strtoul(flagsText, &fe, 0);
        if (fe == flagsText || *fe != '\0' || errno == ERANGE) break;
        out[count++] = {static_cast<int32_t>(frame), static_cast<uint32_t>(flags), 0};
    }
    return count;
}
