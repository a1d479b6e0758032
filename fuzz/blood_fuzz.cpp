// blood_fuzz.cpp -- libFuzzer target for the blood stream's validation and frame decoding (corpus:
// corpus/blood).
#include <cstddef>
#include <cstdint>

#include "fuzz/blood_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    bloodfuzz::run(data, size);
    return 0;
}
