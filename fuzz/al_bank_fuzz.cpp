// al_bank_fuzz.cpp -- libFuzzer entry: arbitrary bytes read as one bank file at their own length.
// Seeds: fuzz/corpus/al_bank.
#include "fuzz/al_readers_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    alfuzz::runBank(data, size);
    return 0;
}
