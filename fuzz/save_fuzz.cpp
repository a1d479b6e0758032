// save_fuzz.cpp -- libFuzzer entry: arbitrary bytes validated as the EEPROM save file. Seeds:
// fuzz/corpus/save.
#include "fuzz/save_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static savefuzz::ScratchFolder folder;
    savefuzz::run(data, size);
    return 0;
}
