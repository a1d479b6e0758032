// music_tracks_fuzz.cpp -- libFuzzer entry: arbitrary bytes as the image's music track region (the track
// table and the compressed tracks after it), read again over one audio boot on the fixture's two banks;
// then the first three tracks start in the three music slots and play for a few audio frames. Every
// track reader stays inside the bytes its slot opened, and those lie inside the slot's buffer.
// Seeds: fuzz/corpus/music_tracks.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "formats/rom_image_format.h"
#include "game/music/music.h"
#include "platform/al/al.h"
#include "platform/audio/audio_config.h"
#include "platform/rom/rom.h"
#include "tools/fixture/fixture.h"
#include "tools/fixture/fixture_audio.h"

namespace {

constexpr romfmt::RomRegionRow kTracks = romfmt::romRegion(romfmt::RomRegion::MusicTracks);
// The table and a few tracks; a larger region only repeats what these exercise.
constexpr size_t kMaxInput = 1 << 14;
constexpr int kFrames = 8;
constexpr int32_t kFrameSamples = 736;

void check(bool ok) {
    if (!ok) std::abort();
}

fixture::Image& image() {
    static fixture::Image img = [] {
        using romfmt::RomRegion;
        fixture::Image i = fixture::fxNewImage();
        check(fixture::fxPutRegion(i, RomRegion::SfxBank, 0, fixture::fxBankFileBytes(fixture::fxSfxBankFile())) &&
              fixture::fxPutRegion(i, RomRegion::SfxWaveData, 0, fixture::fxSfxWaveData()) &&
              fixture::fxPutRegion(i, RomRegion::InstrumentBank, 0,
                                   fixture::fxBankFileBytes(fixture::fxInstrumentBankFile())) &&
              fixture::fxPutRegion(i, RomRegion::InstrumentWaveData, 0, fixture::fxInstrumentWaveData()));
        portAudioRegisterConfig();
        g_romData = i.bytes.data();
        g_romSize = uint32_t(i.bytes.size());
        // The banks, synthesizer and players do not depend on the input: one boot serves every input.
        musicSeqPlayerInit();
        return i;
    }();
    return img;
}

bool inside(const uint8_t* p, const uint8_t* begin, const uint8_t* end) { return p >= begin && p <= end; }

void checkSlot(const MusicTrackSlot& s) {
    const CompressedSeq& q = s.seq;
    if (!q.file) return;
    const uint8_t* begin = s.seqData;
    check(q.file == begin && q.length <= s.seqDataCapacity);
    const uint8_t* end = begin + q.length;
    for (int t = 0; t < CSEQ_TRACKS; ++t) {
        check(!q.trackPos[t] || inside(q.trackPos[t], begin, end));
        if (q.backRefLeft[t]) check(inside(q.backRefPos[t], begin, end) && q.backRefPos[t] + q.backRefLeft[t] <= end);
    }
}

// Frames drive the players' readers; a slot whose track did not open, or whose player has stopped again
// after the first frame started it, reads nothing more, and the mixer's effects would only cost time.
bool anyReading(bool started) {
    for (const MusicTrackSlot& s : g_musicSlots)
        if (s.seq.file && s.playerExists && (!started || s.seqPlayer.state != AL_CSP_STOPPED)) return true;
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kMaxInput) return 0;
    fixture::Image& img = image();
    uint8_t* region = img.bytes.data() + kTracks.start;
    // Only the bytes the last input wrote differ from the empty region.
    static size_t dirty = kTracks.length;
    std::memset(region, 0, dirty);
    if (size) std::memcpy(region, data, size);
    dirty = size;

    musicReloadTracks();
    musicTrack1Play(0);
    musicTrack2Play(1);
    musicTrack3Play(2);
    static MixerCmd cmds[1 << 16];
    static int16_t out[2 * kFrameSamples];
    for (int f = 0; f < kFrames && anyReading(f > 0); ++f) {
        int32_t count = 0;
        alAudioFrame(cmds, &count, out, kFrameSamples);
        for (const MusicTrackSlot& s : g_musicSlots) checkSlot(s);
    }
    musicTrack1Stop();
    musicTrack2Stop();
    musicTrack3Stop();
    return 0;
}
