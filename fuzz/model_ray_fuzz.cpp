// model_ray_fuzz.cpp -- libFuzzer target for the ray tests and triangle sampling over converted models
// (corpus: corpus/model).
#include <cstddef>
#include <cstdint>

#include "fuzz/model_ray_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    modelrayfuzz::run(data, size);
    return 0;
}
