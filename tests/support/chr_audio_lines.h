// chr_audio_lines.h -- the sounds the game positioned in the world during a call, read back from the
// "[CHR_AUDIO]" trace lines (the switch is looked up on every call, so a test may turn it on and off).
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "support/text_lines.h"

namespace testsupport {

struct PositionedSound {
    const void* state; // null when the sound never started
    int32_t volume;
};

// Runs the call with the trace on and returns each positioned sound in order.
template <typename Call>
std::vector<PositionedSound> positionedSounds(Call&& call) {
    setenv("HALVO_TRACE_CHR_AUDIO", "1", 1);
    testing::internal::CaptureStdout();
    call();
    const std::string out = testing::internal::GetCapturedStdout();
    unsetenv("HALVO_TRACE_CHR_AUDIO");
    std::vector<PositionedSound> sounds;
    constexpr const char kLead[] = "[CHR_AUDIO] post_event state=";
    for (const std::string& line : linesOf(out)) {
        if (line.rfind(kLead, 0) != 0) continue;
        const char* at = line.c_str() + std::strlen(kLead);
        const void* state = std::strncmp(at, "(nil)", 5) == 0
                                ? nullptr
                                : reinterpret_cast<const void*>(uintptr_t(std::strtoull(at, nullptr, 16)));
        const char* vol = std::strstr(at, "vol=");
        sounds.push_back({state, vol ? int32_t(std::strtol(vol + 4, nullptr, 10)) : 0});
    }
    return sounds;
}

} // namespace testsupport
