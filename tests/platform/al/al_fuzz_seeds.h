// al_fuzz_seeds.h -- valid bank files and sequences that seed the readers' and the sequence player's
// fuzzing (the corpora under fuzz/corpus/al_bank, fuzz/corpus/al_seq and fuzz/corpus/al_csp hold the
// same inputs).
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "formats/audio_format.h"
#include "tools/fixture/fixture_audio.h"

namespace alfuzzseeds {

using Seeds = std::vector<std::pair<std::string, std::vector<uint8_t>>>;

// Pairs a minimal bank file with one that mixes ADPCM, raw and stripped-down sounds, so that
// mutations start from both extremes.
inline Seeds bankSeeds() {
    using namespace fixture;
    Seeds s;
    s.push_back({"smallest", fxBankFileBytes(fxSmallestBankFile())});

    FxSound adpcm;
    FxLoop loop{16, 160, 0xFFFFFFFF, {}};
    loop.state[3] = -77;
    FxBook book{2, 2, {}};
    // The values run from -15000 to 31 x 977 - 15000 = 15287, so the cast to 16 bits loses
    // nothing.
    for (int i = 0; i < 32; i++) book.coefficients.push_back(int16_t(i * 977 - 15000));
    adpcm.waveTable = FxWaveTable{0x400, 900, audiofmt::kWaveTypeAdpcm, loop, book};
    FxSound raw;
    raw.waveTable = FxWaveTable{0x40, 256, audiofmt::kWaveTypeRaw16, FxLoop{4, 100, 3, {}}, std::nullopt};
    FxSound bare;
    bare.envelope.reset();
    bare.keyMap.reset();
    FxInstrument lead;
    lead.sounds = {adpcm, raw, bare};
    FxBank bank;
    bank.percussion = lead;
    bank.instruments = {lead, lead};
    FxBankFile file;
    file.banks = {bank, FxBank{}};
    s.push_back({"adpcm_raw_percussion", fxBankFileBytes(file)});
    return s;
}

inline Seeds seqSeeds() {
    using namespace fixture;
    using Tracks = std::array<std::optional<FxCseqTrack>, 16>;
    Seeds s;
    // Byte 0 of each input chooses the marker tick (x 4).
    auto input = [](uint8_t marker, std::vector<uint8_t> file) {
        // The lambda owns its copy of the file, so the insert leaves the caller's bytes alone. A
        // marker of 10 asks for tick 40.
        file.insert(file.begin(), marker);
        return file;
    };
    s.push_back({"smallest", input(4, fxSmallestCseq())});

    Tracks tracks;
    tracks[0].emplace();
    tracks[0]->delta(0).tempo(500000).delta(0).loopStart();
    // Taken after the outer loop start is written and before anything follows, so it is the offset
    // of the loop's first body event. loopEndTo needs it because an inner loop start comes in
    // between.
    const uint32_t outer = tracks[0]->size();
    tracks[0]->delta(0).loopStart().delta(12).noteOn(0x90, 60, 100, 24).delta(6).noteOn(0x90, 0xFE, 99, 300, true);
    // As a MIDI variable-length number 0x3F00 is 0xFE 0x00 (126 x 128 + 0), so the byte that
    // introduces a back reference also occurs inside a delta.
    tracks[0]->delta(0).loopEnd(2).delta(0).loopEndTo(1, outer).delta(0x3F00).end();
    tracks[2].emplace();
    tracks[2]->delta(12).message(0xC2, 5).delta(1).message(0xB2, 7, 100).delta(0).meta(0x03).raw({0x02});
    // Byte 0 of this track is the delta 12, so two bytes from offset 1 are 0xC2 0x05.
    tracks[2]->delta(2).backRefTo(1, 2).delta(0).end(); // program change 5 again
    s.push_back({"loops_tracks_backrefs", input(10, fxCseqBytes(96, tracks))});

    s.push_back({"midi_30_bytes", input(8, {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 0x60, 'M', 'T', 'r', 'k',
                                            0, 0, 0, 8, 0x00, 0x90, 0x3C, 0x64, 0x60, 0x80, 0x3C, 0x00})});
    // Events fall at ticks 0 (sysex), 5 (text), 15 (tempo 0x07A120 = 500000, then program 5), 18
    // (program 6 by running status) and 20 (end). Marker 4 gives tick 16, between the two program
    // changes.
    s.push_back({"midi_meta_sysex",
                 input(4, {'M',  'T',  'h',  'd',  0,    0,    0,    6,    0,    0,    0,    1,    0,    0x60,
                           'M',  'T',  'r',  'k',  0,    0,    0,    28,   0x00, 0xF0, 0x03, 0x01, 0x02, 0x03,
                           0x05, 0xFF, 0x01, 0x02, 0x41, 0x42, 0x0A, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x00,
                           0xC0, 0x05, 0x03, 0x06, 0x02, 0xFF, 0x2F, 0x00})});
    return s;
}

// Sequences for the player on the fixture's instrument bank (division 48).
inline Seeds cspSeeds() {
    using namespace fixture;
    using Tracks = std::array<std::optional<FxCseqTrack>, 16>;
    Seeds s;
    // These inputs carry no marker byte, unlike those of seqSeeds.
    s.push_back({"smallest", fxSmallestCseq()});

    Tracks song;
    song[0].emplace();
    song[0]->delta(0).tempo(400000).delta(0).message(0xB0, 91, 50).delta(0).message(0xB0, 64, 127);
    song[0]->delta(0).noteOn(0x90, 60, 100, 24).delta(6).noteOn(0x90, 64, 90, 48, true).delta(6).message(0x80, 60, 0);
    // The pedal goes up at tick 24, after key 60's note-off at tick 12, so that release arrives
    // while the pedal is still down.
    song[0]->delta(12).message(0xB0, 64, 0).delta(0).message(0xE0, 0x7F, 0x7F).delta(6).message(0xD0, 40);
    song[0]->delta(6).message(0xA0, 64, 30).delta(12).tempo(250000).delta(24).end();
    song[1].emplace();
    song[1]->delta(0).message(0xC1, 1).delta(0).message(0xB1, 10, 20).delta(3).noteOn(0x91, 40, 127, 0);
    // Velocity 0 makes this note-on a release in MIDI terms; it ends key 40, which was started
    // with length 0.
    song[1]->delta(30).noteOn(0x91, 40, 0, 0).delta(0).noteOn(0x91, 52, 70, 12).delta(40).end();
    song[9].emplace();
    song[9]->delta(0).loopStart().delta(6).noteOn(0x99, 36, 120, 3).delta(6).noteOn(0x99, 44, 100, 3);
    song[9]->delta(0).loopEnd(3).delta(6).end();
    s.push_back({"two_channels_percussion_loop", fxCseqBytes(48, song)});

    Tracks endless;
    endless[0].emplace();
    // Both ends of the loop have delta 0, so a pass takes no time: following the jump until the
    // tick advances would never finish. Track 3 still has events due at ticks 2 and 3.
    endless[0]->delta(0).loopStart().delta(0).loopEnd(audiofmt::kLoopForever);
    endless[3].emplace();
    endless[3]->delta(2).noteOn(0x93, 70, 80, 0).delta(0).message(0xB3, 16, 0).delta(1).end();
    s.push_back({"endless_empty_loop", fxCseqBytes(48, endless)});
    return s;
}

} // namespace alfuzzseeds
