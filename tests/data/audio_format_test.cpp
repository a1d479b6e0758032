// Bank-file and compressed-sequence byte layouts checked against bytes written out by hand.
#include <gtest/gtest.h>

#include <vector>

#include "formats/audio_format.h"
#include "tools/fixture/fixture_audio.h"

using namespace audiofmt;

namespace {

// The smallest bank file: one bank, one instrument, one raw 16-bit sound of 128 bytes.
const std::vector<uint8_t> kSmallestBankFile = {
    0x42, 0x31, 0x00, 0x01,                         // revision, one bank
    0x00, 0x00, 0x00, 0x08,                         // bank 0 at 8
    0x00, 0x01, 0x00, 0x00,                         // bank: one instrument, flags, pad
    0x00, 0x00, 0x56, 0x22,                         // sample rate 22050
    0x00, 0x00, 0x00, 0x00,                         // no percussion
    0x00, 0x00, 0x00, 0x18,                         // instrument 0 at 24
    0x7F, 0x40, 0x05, 0x00,                         // instrument: volume, pan, priority, flags
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // tremolo, vibrato
    0x00, 0xC8, 0x00, 0x01,                         // bend range 200, one sound
    0x00, 0x00, 0x00, 0x2C,                         // sound 0 at 44
    0x00, 0x00, 0x00, 0x3C,                         // sound: envelope at 60
    0x00, 0x00, 0x00, 0x4A,                         //        keymap at 74
    0x00, 0x00, 0x00, 0x50,                         //        wave table at 80
    0x40, 0x7F, 0x00, 0x00,                         //        pan, volume, flags, pad
    0x00, 0x00, 0x27, 0x10,                         // envelope: attack 10,000 us
    0x00, 0x03, 0x0D, 0x40,                         //           decay 200,000 us
    0x00, 0x00, 0xC3, 0x50,                         //           release 50,000 us
    0x7F, 0x64,                                     //           attack and decay volumes
    0x00, 0x7F, 0x00, 0x7F, 0x3C, 0x00,             // keymap: velocities, keys, base 60, detune
    0x00, 0x00, 0x00, 0x00,                         // wave table: data at wave offset 0
    0x00, 0x00, 0x00, 0x80,                         //             128 bytes
    0x01, 0x00, 0x00, 0x00,                         //             raw 16-bit, flags, pad
    0x00, 0x00, 0x00, 0x00,                         //             no loop
};

} // namespace

TEST(AudioFormat, SmallestBankFileMatchesTheHandWrittenBytes) {
    EXPECT_EQ(fixture::fxBankFileBytes(fixture::fxSmallestBankFile()), kSmallestBankFile);
}

TEST(AudioFormat, BankRecordFieldsSitWhereTheLayoutSays) {
    const uint8_t* f = kSmallestBankFile.data();
    EXPECT_EQ(bigendian::read16(f + kFileBankCount), 1);
    const uint32_t bank = bigendian::read32(f + fileBankOffset(0));
    EXPECT_EQ(bigendian::read32(f + bank + kBankSampleRate), 22050u);
    const uint32_t inst = bigendian::read32(f + bank + bankInstOffset(0));
    EXPECT_EQ(f[inst + kInstPriority], 5);
    EXPECT_EQ(bigendian::read16(f + inst + kInstBendRange), 200);
    const uint32_t sound = bigendian::read32(f + inst + instSoundOffset(0));
    EXPECT_EQ(f[sound + kSoundPan], 0x40);
    const uint32_t env = bigendian::read32(f + sound + kSoundEnvelope);
    EXPECT_EQ(bigendian::read32(f + env + kEnvDecayTime), 200000u);
    EXPECT_EQ(f[env + kEnvDecayVolume], 100);
    const uint32_t key = bigendian::read32(f + sound + kSoundKeyMap);
    EXPECT_EQ(f[key + kKeyKeyBase], 60);
    const uint32_t wave = bigendian::read32(f + sound + kSoundWaveTable);
    EXPECT_EQ(bigendian::read32(f + wave + kWaveLength), 128u);
    EXPECT_EQ(f[wave + kWaveType], kWaveTypeRaw16);

    EXPECT_EQ(waveTableBytes(kWaveTypeAdpcm), 20u);
    EXPECT_EQ(waveTableBytes(kWaveTypeRaw16), 16u);
    EXPECT_EQ(waveTableBytes(7), 12u);
    EXPECT_EQ(bookBytes(2, 4), 8u + 2 * 2 * 4 * 8);
    EXPECT_EQ(kAdpcmLoopBytes, 12u + 16 * 2);
}

TEST(AudioFormat, AdpcmWaveTableLoopAndBookAreWrittenAfterTheirReferences) {
    fixture::FxBankFile file;
    fixture::FxSound sound;
    sound.envelope.reset();
    sound.keyMap.reset();
    fixture::FxLoop loop{0x10, 0x20, 0xFFFFFFFF, {}};
    loop.state[0] = -2;
    loop.state[15] = 0x1234;
    sound.waveTable = fixture::FxWaveTable{0x300, 90, kWaveTypeAdpcm, loop, fixture::FxBook{1, 1, {-1, 2}}};
    fixture::FxInstrument inst;
    inst.sounds.push_back(sound);
    fixture::FxBank bank;
    bank.instruments.push_back(inst);
    file.banks.push_back(bank);
    const std::vector<uint8_t> bytes = fixture::fxBankFileBytes(file);
    // Header 8, bank 16, instrument 20, sound 16: the wave table starts at 60.
    const std::vector<uint8_t> want = {
        0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00, 0x5A, // offset 0x300, 90 bytes
        0x00, 0x00, 0x00, 0x00,                         // ADPCM, flags, pad
        0x00, 0x00, 0x00, 0x50,                         // loop at 80
        0x00, 0x00, 0x00, 0x7C,                         // book at 80 + 44 = 124
        0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x20, 0xFF, 0xFF, 0xFF, 0xFF, // start, end, count
        0xFF, 0xFE, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
        0x12, 0x34,                                     // loop state: 16 samples
        0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, // order 1, one predictor
        0xFF, 0xFF, 0x00, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // 8 coefficients
    };
    ASSERT_EQ(bytes.size(), 60u + want.size());
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 60, bytes.end()), want);
}

TEST(AudioFormat, SmallestSequenceMatchesTheHandWrittenBytes) {
    std::vector<uint8_t> want(68, 0);
    want[3] = 68; // track 0 at 68
    want[67] = 48; // division
    for (uint8_t b : {0x00, 0x90, 0x3C, 0x64, 0x30, 0x30, 0xFF, 0x2F}) want.push_back(b);
    EXPECT_EQ(fixture::fxSmallestCseq(), want);
}

TEST(AudioFormat, SequenceTrackBytesAreEscapedExceptTheLoopEndCounts) {
    struct Case {
        const char* what;
        fixture::FxCseqTrack track;
        std::vector<uint8_t> want;
    };
    std::vector<Case> cases;
    cases.push_back({"delta 0x3F00 has 0xFE as its first group", fixture::FxCseqTrack().delta(0x3F00), {0xFE, 0xFE, 0x00}});
    cases.push_back({"four groups", fixture::FxCseqTrack().delta(0x0FFFFFFF), {0xFF, 0xFF, 0xFF, 0x7F}});
    cases.push_back({"running status and a duration",
                     fixture::FxCseqTrack().noteOn(0x91, 0x40, 0x50, 200, true),
                     {0x40, 0x50, 0x81, 0x48}});
    cases.push_back({"program change has one data byte", fixture::FxCseqTrack().message(0xC2, 0x05), {0xC2, 0x05}});
    cases.push_back({"tempo 500,000 us", fixture::FxCseqTrack().tempo(500000), {0xFF, 0x51, 0x07, 0xA1, 0x20}});
    cases.push_back({"loop", fixture::FxCseqTrack().loopStart().delta(1).loopEnd(0xFE),
                     {0xFF, 0x2E, 0x00, 0x00, 0x01, 0xFF, 0x2D, 0xFE, 0xFE, 0x00, 0x00, 0x00, 0x09}});
    cases.push_back({"back-reference", fixture::FxCseqTrack().raw({1, 2, 3}).backRefTo(1, 2),
                     {1, 2, 3, 0xFE, 0x00, 0x02, 0x02}});
    for (const Case& c : cases) EXPECT_EQ(c.track.bytes(), c.want) << c.what;
}
