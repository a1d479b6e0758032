// ai_list_fuzz.cpp -- libFuzzer target for the AI interpreter on a stage list of arbitrary bytes
// (corpus: corpus/ai_list).
#include <cstddef>
#include <cstdint>

#include "fuzz/ai_list_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    aifuzz::run(data, size);
    return 0;
}
