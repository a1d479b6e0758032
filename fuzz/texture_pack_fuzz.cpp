// texture_pack_fuzz.cpp -- libFuzzer entry: arbitrary bytes as a texture pack's PNG under the name the
// input picks, read for a texture number. Seeds: fuzz/corpus/texture_pack.
#include "fuzz/texture_pack_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    texpackfuzz::run(data, size);
    return 0;
}
