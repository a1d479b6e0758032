// port_music_fuzz.cpp -- libFuzzer entry: arbitrary bytes started as a PC music sequence, with the
// device open and the instrument bank parsed. Seeds: fuzz/corpus/port_music.
#include "fuzz/port_music_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool opened = [] {
        musicfuzz::openAudioWithBanks();
        return true;
    }();
    (void)opened;
    musicfuzz::runMusic(data, size);
    return 0;
}
