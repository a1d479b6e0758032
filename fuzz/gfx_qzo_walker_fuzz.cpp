// gfx_qzo_walker_fuzz.cpp -- libFuzzer entry: arbitrary bytes walked as a registered console list.
#include "fuzz/qzo_walker_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qzofuzz::run(data, size);
    return 0;
}
