// cast_clock_fuzz.cpp -- libFuzzer target for the cast roll's frame-clock list (corpus: corpus/cast_clock).
#include <cstddef>
#include <cstdint>

#include "fuzz/cast_clock_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    castclockfuzz::run(data, size);
    return 0;
}
