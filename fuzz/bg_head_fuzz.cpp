// bg_head_fuzz.cpp -- libFuzzer target for the background load and its room blocks (corpus: corpus/bg).
#include <cstddef>
#include <cstdint>

#include "fuzz/bg_head_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    bgfuzz::run(data, size);
    return 0;
}
