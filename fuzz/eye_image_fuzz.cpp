// eye_image_fuzz.cpp -- libFuzzer target for the title intro's run-length image decoders (corpus:
// corpus/eye).
#include <cstddef>
#include <cstdint>

#include "fuzz/eye_image_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    eyefuzz::run(data, size);
    return 0;
}
