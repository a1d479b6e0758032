// al_seq_fuzz.cpp -- libFuzzer entry: arbitrary bytes read as a compressed sequence and as a MIDI file,
// to their end or 100,000 events, then again from a marker. Byte 0 picks the marker's tick.
// Seeds: fuzz/corpus/al_seq.
#include "fuzz/al_readers_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    alfuzz::runSeq(data, size);
    return 0;
}
