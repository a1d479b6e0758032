// ramrom_fuzz.cpp -- libFuzzer entry: the input played as a demo stream (fuzz/ramrom_harness.h).
// Seeds: fuzz/corpus/ramrom, the fixture builder's built-in demos.
#include <cstddef>
#include <cstdint>

#include "fuzz/ramrom_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ramromfuzz::run(data, size);
    return 0;
}
