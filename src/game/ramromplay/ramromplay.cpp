// ramromplay.cpp -- the demo playback record, the "[RAMROM-LOOP]" and "[RAMROM-UPCOMING]" traces and the
// seed watch the generator calls after every draw.
#include "game/ramromplay/ramromplay.h"

#include <cstdio>
#include <cstring>

#include "game/clock/clock.h"
#include "platform/env/switches.h"
#include "platform/log/log_budget.h"
#include "platform/rom/rom.h"
#include "platform/sdl/platform_sdl.h"

namespace fmt = ramromfmt;

// Keeps the one record of a demo's playback and turns it into trace lines on stderr. The demo
// module fills the record and moves its stream cursor, `address_demo_loaded`; the code here
// changes only the `upcoming` mark, apart from the full reset. The generator is read through a
// record of pointers that has to be handed over first. Each draw leads to a peek at the block head
// under the cursor, and a seed match there is marked and traced.
RamromState g_ramromState;

namespace {

constexpr int32_t kLoopBudget = 512;
constexpr int32_t kUpcomingBudget = 256;

// A reference to the exported record, not a copy: what is written through it shows in
// `g_ramromState` at once.
RamromState& s = g_ramromState;
const RamromRandomSource* s_random;

LogBudget s_loopLines{LogArea::Game, "ramrom_loop", kLoopBudget};
LogBudget s_upcomingLines{LogArea::Game, "ramrom_upcoming", kUpcomingBudget};

// A switch that is set but empty counts as off.
bool switchOn(const char* v) { return v && *v; }

// Reads 0 while no source is set, so traces can run before the generator is connected.
uint64_t randomSeed() { return s_random && s_random->seed ? *s_random->seed : 0; }
uint64_t randomCalls() { return s_random && s_random->callCount ? s_random->callCount() : 0; }
int32_t seedLow() { return int32_t(randomSeed() & 0xFF); }
// With a `callBase` of 1000 and 1012 draws made, this gives 12. The subtraction is unsigned, so
// the base must not exceed the count.
uint64_t callsSinceRestore() { return randomCalls() - s.callBase; }

bool loopTraceWanted() {
    return s.is_ramrom_flag || s.recording_ramrom_flag || s.g_ramromPlayBackFlag || s.g_ramromRecordFlag ||
           (s.symbol && *s.symbol);
}

// Called only after a match, which is why `prevalidated` is printed as a plain 1. The call counts
// at the front of the line are those of now; the `prevalidated_` ones come from the mark and show
// the first match.
void upcomingTrace(const char* source) {
    if (!switchOn(sw::HALVO_TRACE_RAMROM_UPCOMING.text())) return;
    // The budget is set before a line is taken from it, and both come after the switch test, so a
    // disabled trace uses up nothing.
    s_upcomingLines.setLines(sw::HALVO_TRACE_RAMROM_UPCOMING_BUDGET.integer(kUpcomingBudget));
    if (!s_upcomingLines.take()) return;
    const RamromBlockMark& u = s.upcoming;
    std::fprintf(stderr,
                 "[RAMROM-UPCOMING] event=seed_match source=%s symbol=%s cursor_offset=%u input_stream_offset=%u "
                 "upcoming_stream_offset=%u upcoming_stream_offset_after_block=%u current_block_stream_offset=%u "
                 "current_block_after_offset=%u block_load_count=%d call_count=%llu calls_since_restore=%llu "
                 "seed=0x%016llx seed_low=%u expected_randseed=%d upcoming_count=%d upcoming_speedframes=%d "
                 "upcoming_check=%d clock=%d global=%d global_delta=%.3f speedgraphframes=%d prevalidated=%d "
                 "prevalidated_call_count=%llu prevalidated_calls_since_restore=%llu\n",
                 source ? source : "", s.symbol ? s.symbol : "", ramromplayCursorOffset(),
                 ramromplayInputOffset(s.address_demo_loaded), u.offset, u.end, s.blockOffset, s.blockEnd,
                 s.blockLoadCount, (unsigned long long)randomCalls(), (unsigned long long)callsSinceRestore(),
                 (unsigned long long)randomSeed(), unsigned(seedLow()), u.head[fmt::kSeedAt], u.head[fmt::kCountAt],
                 u.head[fmt::kSpeedAt], u.head[fmt::kCheckAt], g_ClockTimer, g_GlobalTimer,
                 double(g_GlobalTimerDelta), speedgraphframes, 1, (unsigned long long)u.callCount,
                 (unsigned long long)u.callsSinceRestore);
}

} // namespace

void ramromplaySetRandomSource(const RamromRandomSource* source) { s_random = source; }

int32_t ramromplayControllers() { return s.ptr_active_demofile ? s.ptr_active_demofile->controllers : 0; }

// A base of 0 means no demo. The first byte after the header also gives 0, so a result of 0 does
// not tell the stream's start from a position before it.
uint32_t ramromplayInputOffset(uint32_t position) {
    return s.base && position >= s.base + fmt::kHeaderBytes ? position - s.base - fmt::kHeaderBytes : 0;
}

uint32_t ramromplayCursorOffset() {
    return s.base && s.address_demo_loaded >= s.base ? s.address_demo_loaded - s.base : 0;
}

bool ramromplayReadStream(void* dst, uint32_t address, uint32_t length) {
    // The sum is made in 64 bits: address 0xFFFFFFFE with length 4 gives 0x100000002 and is
    // refused, where 32 bits would wrap to 2 and pass.
    return g_romData && uint64_t(address) + length <= g_romSize && romCopy(dst, address, length);
}

void ramromplayReset() {
    // Assigns through the reference, so the exported record itself is cleared. The random source
    // is kept, since it is not part of the record.
    s = RamromState{};
    s_loopLines.reset();
    s_upcomingLines.reset();
}

// Runs inside every shared draw, so it must not draw a number itself: that would call it again.
void pcRamromObserveUpcomingBlockSeedWindow(const char* source) {
    // The cursor must stand exactly at the current block's end; only then are the bytes under it
    // the head of the next block.
    if (!s.is_ramrom_flag || s.blockLoadCount == 0 || ramromplayInputOffset(s.address_demo_loaded) != s.blockEnd)
        return;
    uint8_t next[4];
    // The read is tested first because `next` holds nothing usable when it fails. The seed byte is
    // compared with the state's low byte only: a state ending in 0x83 matches a byte of 131.
    if (!ramromplayReadStream(next, s.address_demo_loaded, sizeof next) || fmt::isTerminator(next) ||
        next[fmt::kSeedAt] != seedLow())
        return;
    RamromBlockMark& u = s.upcoming;
    const uint32_t offset = s.blockEnd;
    const uint32_t end = offset + fmt::blockBytes(next[fmt::kCountAt], ramromplayControllers());
    // A later draw can match the same block again. The mark then stays as it is, so its counts
    // keep telling when the block first matched.
    const bool same = u.set && u.offset == offset && u.end == end && u.head[fmt::kSeedAt] == next[fmt::kSeedAt] &&
                      u.head[fmt::kCheckAt] == next[fmt::kCheckAt];
    if (!same) {
        u.set = true;
        u.offset = offset;
        u.end = end;
        std::memcpy(u.head, next, sizeof next);
        u.callCount = randomCalls();
        u.callsSinceRestore = callsSinceRestore();
    }
    // Traced on repeated matches too, not just when the mark changes.
    upcomingTrace(source);
}

void pcRamromTraceLoopPhase(const char* name) { pcRamromTraceLoopPhaseWithDetails(name, -1, -1, -1); }

void pcRamromTraceLoopPhaseWithDetails(const char* name, int32_t a, int32_t b, int32_t c) {
    if (!switchOn(sw::HALVO_TRACE_RAMROM_LOOP.text()) || !loopTraceWanted()) return;
    s_loopLines.setLines(sw::HALVO_TRACE_RAMROM_LOOP_BUDGET.integer(kLoopBudget));
    if (!s_loopLines.take()) return;
    // Null before the first block is loaded; the four block fields then print -1.
    const uint8_t* h = s.ramrom_blkbuf_2;
    std::fprintf(stderr,
                 "[RAMROM-LOOP] phase=%s detail0=%d detail1=%d detail2=%d active=%d playback_pending=%d "
                 "demo_related=%d recording=%d symbol=%s cursor_offset=%u input_stream_offset=%u "
                 "current_block_stream_offset=%u current_block_after_offset=%u block_load_count=%d call_count=%llu "
                 "calls_since_restore=%llu seed=0x%016llx seed_low=%u clock=%d global=%d global_delta=%.3f "
                 "speedgraphframes=%d block_count=%d block_speedframes=%d block_randseed=%d block_check=%d\n",
                 name ? name : "", a, b, c, s.is_ramrom_flag, s.g_ramromPlayBackFlag, s.playbackSetUp,
                 s.recording_ramrom_flag, s.symbol ? s.symbol : "", ramromplayCursorOffset(),
                 ramromplayInputOffset(s.address_demo_loaded), s.blockOffset, s.blockEnd, s.blockLoadCount,
                 (unsigned long long)randomCalls(), (unsigned long long)callsSinceRestore(),
                 (unsigned long long)randomSeed(), unsigned(seedLow()), g_ClockTimer, g_GlobalTimer,
                 double(g_GlobalTimerDelta), speedgraphframes, h ? h[fmt::kCountAt] : -1, h ? h[fmt::kSpeedAt] : -1,
                 h ? h[fmt::kSeedAt] : -1, h ? h[fmt::kCheckAt] : -1);
}
