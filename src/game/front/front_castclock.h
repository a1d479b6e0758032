// front_castclock.h -- the cast roll's scripted frame clock: a list of tick counts read one a frame.
#pragma once
#include <cstdint>
#include <string>

// Where a list's reading stands. A new text starts again from its first value.
struct CastClockSequence {
    std::string text;
    size_t position = 0;
    int32_t last = 0;
    bool haveLast = false;
};

inline constexpr int32_t CAST_CLOCK_MAX_TICKS = 30;

// The ticks of the next frame from `text` (decimal integers split by spaces, tabs or commas, each
// clamped to 0..CAST_CLOCK_MAX_TICKS); past the end the last value read repeats. False when the clock
// is to be left alone: nothing could be read at the current place, or nothing has been read at all.
bool castClockSequenceNext(CastClockSequence* sequence, const char* text, int32_t* ticks);
