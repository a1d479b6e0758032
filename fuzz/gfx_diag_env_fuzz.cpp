// gfx_diag_env_fuzz.cpp -- libFuzzer target for the diagnostic switches' list, range, colour and spec
// syntaxes. Input: one byte choosing the syntax and key, then the switch text. Seeds:
// fuzz/corpus/gfx_diag_env.
#include "fuzz/gfx_diag_env_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    diagenvfuzz::run(data, size);
    return 0;
}
