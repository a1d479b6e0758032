// standin_log.h -- one log of the calls made to stand-ins, in the order they were made, so a test can
// check which neighbours a real module called and in what order before those neighbours exist. It
// sits at the bottom of the tree so stand-ins of every area (platform, renderer, game) write into it.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>

struct StandInCall {
    const char* name;
    uint8_t nargs;
    int64_t args[6];
};

struct StandInLog {
    static constexpr size_t kCapacity = 4096;
    std::array<StandInCall, kCapacity> calls;
    size_t count = 0; // calls made (kept or not); the first kCapacity are kept
};
extern StandInLog g_standInLog;

// Records one call; arguments past the sixth are left out.
void standinLogCall(const char* name, std::initializer_list<int64_t> args = {});
