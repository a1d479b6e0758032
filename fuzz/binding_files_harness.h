// binding_files_harness.h -- reads arbitrary bytes as one of the two binding files (the first byte
// chooses: even the keyboard's, odd the game controller's). Every binding taken is one the input code
// can use, and what a save writes reads back to the same bindings. Shared by the libFuzzer target and
// the short fuzz pass of the normal suite.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/user_file_harness.h"
#include "platform/input/input.h"
#include "platform/savedir/savedir.h"

namespace bindingfuzz {

constexpr size_t kMaxInput = 1 << 14;

inline void ready() {
    static const bool once = [] {
        savedirResetForTest();
        userfilefuzz::check(savedirInit(userfilefuzz::folder().c_str()));
        return true;
    }();
    (void)once;
}

// Every binding of both tables, as the input code answers for it.
inline std::vector<std::string> bindings() {
    std::vector<std::string> all;
    for (int i = 0; i < inputBindingCount(); ++i) {
        const int32_t code = inputBindingScancode(i);
        userfilefuzz::check(code >= 1 && code < SDL_NUM_SCANCODES);
        all.push_back(std::to_string(code));
    }
    for (int i = 0; i < gamepadBindingCount(); ++i) {
        const char* name = gamepadBindingName(i);
        userfilefuzz::check(name != nullptr);
        all.push_back(name);
    }
    return all;
}

inline void run(const uint8_t* data, size_t size) {
    if (size == 0 || size > kMaxInput) return;
    ready();
    const bool pad = data[0] & 1;
    const std::string mine = savedirPath(pad ? "halvo_gp_bindings.ini" : "halvo_bindings.ini");
    const std::string other = savedirPath(pad ? "halvo_bindings.ini" : "halvo_gp_bindings.ini");
    userfilefuzz::writeWhole(mine, data + 1, size - 1);
    userfilefuzz::writeWhole(other, nullptr, 0);
    inputReset();
    inputBindingLoad();
    gamepadBindingLoad();
    const std::vector<std::string> loaded = bindings();
    inputBindingSave();
    gamepadBindingSave();
    inputReset();
    inputBindingLoad();
    gamepadBindingLoad();
    userfilefuzz::check(bindings() == loaded);
}

} // namespace bindingfuzz
