// launcher_prefs_fuzz.cpp -- libFuzzer entry: arbitrary bytes read as the launcher's preferences
// (orvex_app.ini). What a save writes must read back to the same preferences, so a second save writes
// the same text. Seeds: fuzz/corpus/launcher_prefs.
#include <cstdlib>
#include <string>

#include "fuzz/user_file_harness.h"
#include "launcher/app_config.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The preference folder lies under the data home SDL is told about.
    static const std::string path = [] {
        setenv("XDG_DATA_HOME", userfilefuzz::folder().c_str(), 1);
        return AppConfig::path();
    }();
    if (size > (1 << 16)) return 0;
    userfilefuzz::writeWhole(path, data, size);
    AppConfig::load();
    AppConfig::save();
    const std::string first = userfilefuzz::readWhole(path);
    AppConfig::load();
    AppConfig::save();
    userfilefuzz::check(userfilefuzz::readWhole(path) == first);
    return 0;
}
