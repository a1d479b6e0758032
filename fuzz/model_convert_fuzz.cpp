// model_convert_fuzz.cpp -- libFuzzer target for the console model-file converter (corpus: corpus/model).
#include <cstddef>
#include <cstdint>

#include "fuzz/model_convert_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    modelfuzz::run(data, size);
    return 0;
}
