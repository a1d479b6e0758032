// decor_fuzz.cpp -- libFuzzer entry: arbitrary bytes loaded as a stage's decor set, model, buffer and
// texture. Seeds: fuzz/corpus/decor.
#include "fuzz/decor_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    decorfuzz::run(data, size);
    return 0;
}
