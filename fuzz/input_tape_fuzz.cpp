// input_tape_fuzz.cpp -- libFuzzer entry: arbitrary bytes read as an input tape. Seeds:
// fuzz/corpus/input_tape.
#include "fuzz/input_tape_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tapefuzz::runTape(data, size);
    return 0;
}
