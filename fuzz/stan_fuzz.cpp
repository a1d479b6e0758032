// stan_fuzz.cpp -- libFuzzer target for the tile-file converter and the walks and queries over what it
// leaves (corpus: corpus/stan).
#include <cstddef>
#include <cstdint>

#include "fuzz/stan_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    stanfuzz::run(data, size);
    return 0;
}
