// auto_script_fuzz.cpp -- libFuzzer target for the automation item and button-pattern parsers
// (corpus: corpus/auto_script).
#include <cstddef>
#include <cstdint>

#include "fuzz/auto_script_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    autofuzz::run(data, size);
    return 0;
}
