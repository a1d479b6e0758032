// al_csp_fuzz.cpp -- libFuzzer entry: arbitrary bytes played as a compressed sequence on the fixture's
// instrument bank for 30 audio frames. Seeds: fuzz/corpus/al_csp.
#include "fuzz/al_csp_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static cspfuzz::Rig rig;
    static const bool built = rig.build();
    if (built) cspfuzz::runSequence(rig, data, size);
    return 0;
}
