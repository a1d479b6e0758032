// settings_file_harness.h -- reads arbitrary bytes as halvo.ini with the program's own settings and saves
// it again. Nothing changed in between, so the saved file must be the input byte for byte: comments,
// odd lines, unknown keys and values as the user spelled them all stay. Shared by the libFuzzer target
// and the short fuzz pass of the normal suite.
#pragma once
#include <cstdint>
#include <string>

#include "fuzz/user_file_harness.h"
#include "platform/audio/audio_config.h"
#include "platform/config/config.h"
#include "platform/savedir/savedir.h"

namespace settingsfuzz {

constexpr size_t kMaxInput = 1 << 16;

inline const std::string& iniPath() {
    static const std::string path = [] {
        savedirResetForTest();
        userfilefuzz::check(savedirInit(userfilefuzz::folder().c_str()));
        settingsClearForTest();
        platformRegisterConfig();
        portAudioRegisterConfig();
        return std::string(savedirPath(CONFIG_FILE_NAME));
    }();
    return path;
}

inline void run(const uint8_t* data, size_t size) {
    if (size > kMaxInput) return;
    const std::string& path = iniPath();
    userfilefuzz::writeWhole(path, data, size);
    settingsResetAllToDefaults();
    configSetSaveSuppressed(0);
    userfilefuzz::check(configLoad(path.c_str()) == 1);
    userfilefuzz::check(configSave() == 1);
    userfilefuzz::check(userfilefuzz::readWhole(path) == std::string(reinterpret_cast<const char*>(data), size));
}

} // namespace settingsfuzz
