// cast_clock_harness.h -- one fuzz input through the cast roll's frame-clock list: the first byte
// splits the rest into two texts read for 32 frames each, so a change of text mid-run is covered.
// Every value given lies in 0..30 and the read position never passes the text's end.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "game/front/front_castclock.h"

namespace castclockfuzz {

inline void run(const uint8_t* data, size_t size) {
    const std::string all(reinterpret_cast<const char*>(data), size);
    const size_t split = size > 0 ? data[0] % (size + 1) : 0;
    const std::string first = all.substr(0, split), second = all.substr(split);
    CastClockSequence s;
    for (int frame = 0; frame < 64; ++frame) {
        int32_t ticks = -1;
        // c_str(): the reader sees the text as the environment gives it, up to its first NUL.
        const char* text = (frame < 32 ? first : second).c_str();
        if (castClockSequenceNext(&s, text, &ticks) && (ticks < 0 || ticks > CAST_CLOCK_MAX_TICKS)) std::abort();
        if (s.position > s.text.size()) std::abort();
    }
}

} // namespace castclockfuzz
