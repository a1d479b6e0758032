// random.cpp -- the shared generator with its counter, scripted reseeds and call trace.
#include "game/random/random.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "game/ramromplay/ramromplay.h"
#include "platform/env/switches.h"
#include "platform/log/log_budget.h"
#include "platform/os/os.h"
#include "platform/simhash/simhash.h"

// Draws the game's random numbers from one shared state. A draw first applies a scripted reseed
// due at its number, then steps the state, raises the counter, traces, and last reports to the
// demo seed watch; the later stages rely on that order. The script is read from switches once, at
// the first draw. Callers that own their state use the same step but pass by the counter, script,
// trace and watch.
uint64_t g_randomSeed = RANDOM_INITIAL_STATE;

namespace {
struct SeedEvent {
    uint64_t call;
    uint64_t seed;
    int32_t applied;
};

// Longer items are cut to this length and the remainder is parsed as it stands.
constexpr size_t SEED_ITEM_MAX_CHARS = 127;
constexpr int32_t RNG_TRACE_DEFAULT_BUDGET = 256;

// Draws completed so far, so the draw in progress has this number plus one until the counter is
// raised.
uint64_t s_pcRandomGetNextCallCount;
// Searched in order on each draw; when two events name the same call, both apply and the later
// entry wins.
SeedEvent s_pcRandomCallSeedEvents[RANDOM_MAX_SEED_EVENTS];
int s_seedEventCount;
bool s_seedEventsLoaded;

int s_pcRandomTraceRamromActive;
// Sized by HALVO_TRACE_RNG_CALL_BUDGET at every line.
LogBudget s_pcRandomTraceLines{LogArea::Game, "rng_calls", RNG_TRACE_DEFAULT_BUDGET};

// Rotates the low 33 bits right by one, xors in the low 20 bits moved up by 12, then folds bits
// 20-31 onto the bottom 12. State 1 gives 0x100001000. Higher bits of the input are ignored, and a
// state whose low 33 bits are zero steps to 0 and stays there.
uint64_t step(uint64_t s) {
    uint64_t t = ((s << 44) >> 32) ^ (((s << 31) >> 32) | ((s << 63) >> 31));
    return t ^ ((t >> 20) & 0xFFF);
}

// A whole unsigned number: "0x" hex, leading 0 octal, else decimal; nothing may follow.
bool parseWholeU64(const char* text, size_t len, uint64_t* out) {
    unsigned base = 10;
    size_t i = 0;
    if (len >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        i = 2;
    } else if (len >= 1 && text[0] == '0') {
        // `i` stays at 0 here, so a lone "0" still has a digit to read and gives 0.
        base = 8;
    }
    // Refuses empty text and a bare "0x".
    if (i >= len) return false;
    uint64_t value = 0;
    for (; i < len; i++) {
        char c = text[i];
        unsigned digit;
        if (c >= '0' && c <= '9') digit = unsigned(c - '0');
        else if (c >= 'a' && c <= 'f') digit = unsigned(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F') digit = unsigned(c - 'A' + 10);
        else return false;
        // Tests for overflow before multiplying: in decimal, 1844674407370955161 may still take a
        // 5, which makes the largest 64-bit value, but not a 6.
        if (digit >= base || value > (UINT64_MAX - digit) / base) return false;
        value = value * base + digit;
    }
    *out = value;
    return true;
}

// Null text fails, so an unset switch reads as no number.
bool parseWholeU64(const char* text, uint64_t* out) { return text && parseWholeU64(text, std::strlen(text), out); }

bool isItemSeparator(char c) { return c == ' ' || c == '\t' || c == ',' || c == ';'; }

void addEvent(uint64_t call, uint64_t seed) {
    // Events past the table's size are dropped without a message.
    if (s_seedEventCount < RANDOM_MAX_SEED_EVENTS) s_pcRandomCallSeedEvents[s_seedEventCount++] = SeedEvent{call, seed, 0};
}

// An item is "call:seed": "120:0x5" puts seed 5 in place just before draw 120. A malformed item is
// reported and skipped, and the others still load.
void parseSeedItem(const char* item, size_t len) {
    char text[SEED_ITEM_MAX_CHARS + 1];
    if (len > SEED_ITEM_MAX_CHARS) len = SEED_ITEM_MAX_CHARS;
    // The item lies inside the longer script with no terminator of its own, so it is copied to end
    // the search and the message at its last character.
    std::memcpy(text, item, len);
    text[len] = '\0';
    const char* colon = std::strchr(text, ':');
    uint64_t call = 0, seed = 0;
    if (!colon || !parseWholeU64(text, size_t(colon - text), &call) || !parseWholeU64(colon + 1, &seed)) {
        std::fprintf(stderr, "[AUTO_RNG_CALL_SEED] ignored malformed spec: %s\n", text);
        return;
    }
    if (call == 0) return; // calls count from 1
    addEvent(call, seed);
}

void loadSeedEvents() {
    s_seedEventsLoaded = true;
    if (const char* script = sw::HALVO_AUTO_RNG_CALL_SEED_SCRIPT.text()) {
        const char* p = script;
        while (*p) {
            while (isItemSeparator(*p)) p++;
            const char* start = p;
            while (*p && !isItemSeparator(*p)) p++;
            // Trailing separators leave an empty word, which is not an item.
            if (p > start) parseSeedItem(start, size_t(p - start));
        }
    }
    // The pair of single switches counts only when the script gave no event, and both must parse.
    if (s_seedEventCount == 0) {
        uint64_t call = 0, seed = 0;
        if (parseWholeU64(sw::HALVO_AUTO_RNG_CALL_SEED_CALL.text(), &call) &&
            parseWholeU64(sw::HALVO_AUTO_RNG_CALL_SEED.text(), &seed) && call != 0) {
            addEvent(call, seed);
        }
    }
}

void traceCall(uint64_t before, uint64_t after) {
    if (!s_pcRandomTraceRamromActive && !sw::HALVO_TRACE_RNG_CALLS_FORCE.present()) return;
    if (!sw::HALVO_TRACE_RNG_CALLS.present()) return;
    const int64_t afterCall = sw::HALVO_TRACE_RNG_CALLS_AFTER.value().value_or(0);
    // The counter already includes this draw, so a setting of 100 prints from call 100 on.
    if (afterCall > 0 && s_pcRandomGetNextCallCount < uint64_t(afterCall)) return;
    const int64_t lines = sw::HALVO_TRACE_RNG_CALL_BUDGET.value().value_or(RNG_TRACE_DEFAULT_BUDGET);
    // Squeezes the 64-bit setting into 32 bits; negative values all become -1.
    s_pcRandomTraceLines.setLines(lines < 0 ? -1 : int32_t(lines > INT32_MAX ? INT32_MAX : lines));
    if (!s_pcRandomTraceLines.take()) return;
    std::fprintf(stderr,
                 "[RNG] call=%llu before=0x%016llx after=0x%016llx low=%u caller_offset=0x%llx symbol=%s "
                 "parent_offset=0x%llx parent_symbol=%s\n",
                 (unsigned long long)s_pcRandomGetNextCallCount, (unsigned long long)before,
                 (unsigned long long)after, unsigned(after & 0xFF), 0ull, "", 0ull, "");
}
} // namespace

uint32_t randomGetNext() {
    if (!s_seedEventsLoaded) loadSeedEvents();
    for (int i = 0; i < s_seedEventCount; i++) {
        SeedEvent& e = s_pcRandomCallSeedEvents[i];
        if (e.applied || e.call != s_pcRandomGetNextCallCount + 1) continue;
        // Replaced before the step, so this draw returns the successor of the scripted seed, not
        // the seed itself.
        g_randomSeed = e.seed;
        e.applied = 1;
        std::fprintf(stderr, "[AUTO_RNG_CALL_SEED] call=%llu seed=0x%016llX\n", (unsigned long long)e.call,
                     (unsigned long long)e.seed);
    }
    const uint64_t before = g_randomSeed;
    g_randomSeed = step(g_randomSeed);
    s_pcRandomGetNextCallCount++;
    traceCall(before, g_randomSeed);
    // Comes after the step and the count, because the watch compares the new state's low byte and
    // stores this draw's number.
    pcRamromObserveUpcomingBlockSeedWindow("random_get_next");
    return uint32_t(g_randomSeed);
}

// Scaled in double, which holds all 32 bits of the draw where a float would not. A draw of
// 0x80000000 is 0.5, so 2 to 6 gives 4.
float randomIn(float lo, float hi) { return float(lo + (double(hi) - lo) * (double(randomGetNext()) * 0x1p-32)); }

// Seed 0 becomes state 1, as a state of 0 would never change. The call counter is left alone.
void randomSetSeed(uint64_t seed) { g_randomSeed = seed + 1; }

// Returns the whole 64-bit state, unlike the shared draw, which returns the low 32 bits. A null
// state gives 0.
uint64_t randomGetNextFrom(uint64_t* state) {
    if (!state) return 0;
    *state = step(*state);
    return *state;
}

uint64_t pcRandomGetNextCallCount() { return s_pcRandomGetNextCallCount; }

int pcRandomTraceSetRamromActive(int active) {
    s_pcRandomTraceRamromActive = active ? 1 : 0;
    return s_pcRandomTraceRamromActive;
}

void randomSeedForRun() { randomSetSeed(osIsDeterministic() ? RANDOM_DETERMINISTIC_SEED : osGetCount()); }

void randomBuildHashRegions(SimHashRegion* regions, int* count) {
    // Registers the state alone; the counter and the scripted events stay out of the hash.
    simHashAppendRegion(regions, count, "g_randomSeed", &g_randomSeed, sizeof g_randomSeed);
}

void pcRandomResetForRun() {
    g_randomSeed = RANDOM_INITIAL_STATE;
    s_pcRandomGetNextCallCount = 0;
    // A count of 0 is enough to retire the old events, as entries past it are not read.
    s_seedEventCount = 0;
    s_seedEventsLoaded = false;
    s_pcRandomTraceRamromActive = 0;
    s_pcRandomTraceLines.reset();
}
