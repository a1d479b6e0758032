// update_check_local.h -- what the release check's own files and its tests share: the clock seam and
// the worker's body.
#pragma once
#include <cstdint>

// The deadline's clock and the sleep between looks at the child; tests inject their own so that a
// child that never ends costs no real time.
struct UpdateCheckClock {
    uint64_t (*nowMs)();
    void (*sleepMs)(uint32_t ms);
};

// Replaces the clock (null restores SDL's).
void UpdateCheck_setClock(const UpdateCheckClock* clock);
// What the detached thread runs, on the calling thread: envUrl is HALVO_UPDATE_CHECK_URL as read
// at start (null when unset).
void UpdateCheck_runWorker(const char* envUrl);
// Forgets the flags, the tag and the started mark (tests only: a run starts once).
void UpdateCheck_resetForTest();
