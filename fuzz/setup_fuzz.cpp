// setup_fuzz.cpp -- libFuzzer target for the setup file's conversion and the walks over the lists it
// leaves (corpus: corpus/setup).
#include <cstddef>
#include <cstdint>

#include "fuzz/setup_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    setupfuzz::run(data, size);
    return 0;
}
