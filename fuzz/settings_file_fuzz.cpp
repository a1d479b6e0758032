// settings_file_fuzz.cpp -- libFuzzer entry: arbitrary bytes read and saved as halvo.ini. Seeds:
// fuzz/corpus/settings_file.
#include "fuzz/settings_file_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    settingsfuzz::run(data, size);
    return 0;
}
