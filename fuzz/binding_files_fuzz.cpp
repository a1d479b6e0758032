// binding_files_fuzz.cpp -- libFuzzer entry: arbitrary bytes read as a binding file, saved and read
// back. Seeds: fuzz/corpus/binding_files.
#include "fuzz/binding_files_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    bindingfuzz::run(data, size);
    return 0;
}
