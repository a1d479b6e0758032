// The bank reader: records built from fixture bank files, the rewritten header, and files that are
// cut short, malformed or hostile.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "formats/audio_format.h"
#include "platform/al/al.h"
#include "tools/fixture/fixture_audio.h"

using namespace fixture;

namespace {

// The start address handed to alBnkfNew. A wave table's base comes out as this plus the offset
// stored in the file: offset 0x400 gives 0x2F1DA0, and the smallest file's table gives the address
// itself.
constexpr uint32_t kBankWaveData = 0x2F19A0;

// What one build gives back: alBnkfNew's return value and everything written to stderr meanwhile.
// The tests expect 1 when bank 0 can be used and 0 when it can't, even if later banks were built.
struct Built {
    int32_t result;
    std::string log;
};

// Announces `length` (the whole file when negative is not asked for) and builds.
Built build(std::vector<uint8_t>& file, int32_t length) {
    // Capture starts before the length is announced, so output from either call lands in the log.
    // GoogleTest allows one stderr capture at a time, so each build has to end its own before the
    // next begins.
    testing::internal::CaptureStderr();
    portSetBankCtlSize(length);
    // A successful build rewrites the header inside the vector, and native_alBnkfBank is then
    // given the same address. The vector must therefore stay alive and unresized while its banks
    // are looked up, and its bytes can't serve as input for a second build.
    const int32_t r = alBnkfNew(file.data(), kBankWaveData);
    return {r, testing::internal::GetCapturedStderr()};
}

Built build(std::vector<uint8_t>& file) { return build(file, int32_t(file.size())); }

// Gives nearly every field its own value, so that a swapped, skipped or wrongly sized field shows
// up in a comparison. Negative values test sign handling, and 70000 doesn't fit in 16 bits.
FxBankFile richFile() {
    FxSound adpcm;
    adpcm.envelope = FxEnvelope{5000, -1, 70000, 120, 0};
    adpcm.keyMap = FxKeyMap{10, 100, 36, 84, 48, -12};
    FxLoop loop{16, 160, 0xFFFFFFFF, {}};
    // Runs from -800 at index 0 to 700 at index 15; the copy test checks those two ends.
    for (int i = 0; i < 16; i++) loop.state[size_t(i)] = int16_t(i * 100 - 800);
    FxBook book{2, 2, {}};
    // A book holds order x predictors x 8 coefficients, here 2 x 2 x 8 = 32, running from -16000
    // to 15000. Changing the order or predictors means changing this count too.
    for (int i = 0; i < 32; i++) book.coefficients.push_back(int16_t(i * 1000 - 16000));
    adpcm.waveTable = FxWaveTable{0x400, 900, audiofmt::kWaveTypeAdpcm, loop, book};
    adpcm.samplePan = 10;
    adpcm.sampleVolume = 90;

    FxSound raw;
    // The raw counterpart: it has a loop but no book, and its loop carries no state values.
    raw.waveTable = FxWaveTable{0x40, 256, audiofmt::kWaveTypeRaw16, FxLoop{4, 100, 3, {}}, std::nullopt};

    FxInstrument lead;
    lead.volume = 100;
    lead.pan = 20;
    lead.priority = 9;
    lead.tremolo = {1, 2, 3, 4};
    lead.vibrato = {5, 6, 7, 8};
    lead.bendRange = -300;
    lead.sounds = {adpcm, raw};
    FxInstrument drums;
    drums.sounds = {raw};

    FxBank first;
    first.sampleRate = 16000;
    first.percussion = drums;
    first.instruments = {lead, drums};
    FxBank second;
    second.instruments = {};
    FxBankFile file;
    file.revision = 0x0102;
    file.banks = {first, second};
    return file;
}

} // namespace

TEST(BankReader, SmallestFileBuildsEveryRecordAndRewritesTheHeader) {
    std::vector<uint8_t> file = fxBankFileBytes(fxSmallestBankFile());
    const Built b = build(file);
    EXPECT_EQ(b.result, 1);
    EXPECT_EQ(b.log, "");
    int16_t revision, count;
    // Read with memcpy because the rewritten fields are in the host's byte order, while the file
    // stores them big-endian. A count of 1 left as the bytes 00 01 would read as 256 on a
    // little-endian machine.
    std::memcpy(&revision, file.data(), 2);
    std::memcpy(&count, file.data() + 2, 2);
    EXPECT_EQ(revision, 0x4231);
    EXPECT_EQ(count, 1);
    SoundBank* bank = native_alBnkfBank(file.data(), 0);
    ASSERT_NE(bank, nullptr);
    EXPECT_EQ(bank->instrumentCount, 1);
    EXPECT_EQ(bank->flags, 1);
    EXPECT_EQ(bank->sampleRate, 22050);
    EXPECT_EQ(bank->percussion, nullptr);
    BankInstrument* inst = bank->instruments[0];
    ASSERT_NE(inst, nullptr);
    EXPECT_EQ(inst->flags, 1);
    EXPECT_EQ(inst->soundCount, 1);
    BankSound* sound = inst->sounds[0];
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->flags, 1);
    ASSERT_NE(sound->envelope, nullptr);
    EXPECT_EQ(sound->envelope->attackTime, 10000);
    EXPECT_EQ(sound->envelope->releaseTime, 50000);
    ASSERT_NE(sound->keyMap, nullptr);
    EXPECT_EQ(sound->keyMap->keyBase, 60);
    BankWaveTable* wave = sound->waveTable;
    ASSERT_NE(wave, nullptr);
    EXPECT_EQ(wave->base, uintptr_t(kBankWaveData));
    EXPECT_EQ(wave->length, 128);
    EXPECT_EQ(wave->type, 1);
    EXPECT_EQ(wave->flags, 1);
    // The type decides which part of info applies: raw for type 1, as here, and adpcm for type 0.
    // A record without a loop gives null.
    EXPECT_EQ(wave->info.raw.loop, nullptr);
}

TEST(BankReader, EveryFieldOfEveryRecordKindIsCopied) {
    std::vector<uint8_t> file = fxBankFileBytes(richFile());
    ASSERT_EQ(build(file).result, 1);
    SoundBank* bank = native_alBnkfBank(file.data(), 0);
    ASSERT_NE(bank, nullptr);
    EXPECT_EQ(bank->sampleRate, 16000);
    ASSERT_EQ(bank->instrumentCount, 2);
    ASSERT_NE(bank->percussion, nullptr);
    EXPECT_EQ(bank->percussion->soundCount, 1);

    const BankInstrument* lead = bank->instruments[0];
    ASSERT_NE(lead, nullptr);
    const uint8_t want[12] = {100, 20, 9, 1, 1, 2, 3, 4, 5, 6, 7, 8};
    // The fields are gathered one by one so that the comparison doesn't depend on the struct's
    // layout or padding. The fourth value, flags, is expected to be 1 although richFile never sets
    // it.
    const uint8_t got[12] = {lead->volume,       lead->pan,          lead->priority,     lead->flags,
                             lead->tremoloType,  lead->tremoloRate,  lead->tremoloDepth, lead->tremoloDelay,
                             lead->vibratoType,  lead->vibratoRate,  lead->vibratoDepth, lead->vibratoDelay};
    EXPECT_EQ(std::memcmp(want, got, sizeof want), 0);
    EXPECT_EQ(lead->bendRange, -300);
    ASSERT_EQ(lead->soundCount, 2);

    const BankSound* adpcm = lead->sounds[0];
    EXPECT_EQ(adpcm->samplePan, 10);
    EXPECT_EQ(adpcm->sampleVolume, 90);
    EXPECT_EQ(adpcm->envelope->decayTime, -1);
    EXPECT_EQ(adpcm->envelope->attackVolume, 120);
    EXPECT_EQ(adpcm->keyMap->velocityMin, 10);
    EXPECT_EQ(adpcm->keyMap->keyMax, 84);
    EXPECT_EQ(adpcm->keyMap->detune, -12);
    const BankWaveTable* w = adpcm->waveTable;
    EXPECT_EQ(w->base, uintptr_t(kBankWaveData + 0x400));
    EXPECT_EQ(w->length, 900);
    EXPECT_EQ(w->type, 0);
    ASSERT_NE(w->info.adpcm.loop, nullptr);
    EXPECT_EQ(w->info.adpcm.loop->start, 16u);
    EXPECT_EQ(w->info.adpcm.loop->end, 160u);
    EXPECT_EQ(w->info.adpcm.loop->count, 0xFFFFFFFFu);
    EXPECT_EQ(w->info.adpcm.loop->state[0], -800);
    EXPECT_EQ(w->info.adpcm.loop->state[15], 700);
    ASSERT_NE(w->info.adpcm.book, nullptr);
    EXPECT_EQ(w->info.adpcm.book->order, 2);
    EXPECT_EQ(w->info.adpcm.book->predictors, 2);
    // The first and last of the 32 coefficients together show that the whole book was copied and
    // its signs kept.
    EXPECT_EQ(w->info.adpcm.book->coefficients[0], -16000);
    EXPECT_EQ(w->info.adpcm.book->coefficients[31], 15000);

    const BankWaveTable* r = lead->sounds[1]->waveTable;
    EXPECT_EQ(r->type, 1);
    ASSERT_NE(r->info.raw.loop, nullptr);
    EXPECT_EQ(r->info.raw.loop->start, 4u);
    EXPECT_EQ(r->info.raw.loop->end, 100u);
    EXPECT_EQ(r->info.raw.loop->count, 3u);

    SoundBank* second = native_alBnkfBank(file.data(), 1);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->instrumentCount, 0); // a bank with no instruments is still a bank
}

TEST(BankReader, RecordsSharedByOffsetAreBuiltOnce) {
    FxBankFile f = fxSmallestBankFile();
    // Makes the writer emit an instrument with two sound entries. Pushing back an element of the
    // same vector is allowed by the standard, even if the vector reallocates.
    f.banks[0].instruments[0].sounds.push_back(f.banks[0].instruments[0].sounds[0]);
    std::vector<uint8_t> file = fxBankFileBytes(f);
    // Point the second sound's entry at the first sound.
    const uint32_t inst = 24;
    // Both entries are big-endian offsets, so the four bytes are copied as they are, without a
    // swap. The second sound's own record stays in the file but nothing points to it.
    std::memcpy(file.data() + inst + audiofmt::instSoundOffset(1), file.data() + inst + audiofmt::instSoundOffset(0), 4);
    ASSERT_EQ(build(file).result, 1);
    const BankInstrument* in = native_alBnkfBank(file.data(), 0)->instruments[0];
    // Equal pointers, not just equal contents, prove that the second reference reused the record
    // already built.
    EXPECT_EQ(in->sounds[0], in->sounds[1]);
}

TEST(BankReader, RecordsOutsideTheLengthAreLeftOutAndTheRestStays) {
    // The smallest file ends with its wave table (80..95): cutting the length drops it alone.
    struct Case {
        const char* what;
        int32_t length;
        bool wave;
        bool keyMap;
        const char* log;
    };
    // Records are dropped whole: at 95 bytes the wave table lacks just its last byte. At 79 the
    // last index is 78, which cuts the keymap as well, so the count rises to 2.
    const std::vector<Case> cases = {
        {"whole file", 96, true, true, ""},
        {"wave table one byte short", 95, false, true,
         "[AUDIO] Bank file: 1 records left out (outside its 95 bytes or malformed)\n"},
        {"keymap cut too", 79, false, false,
         "[AUDIO] Bank file: 2 records left out (outside its 79 bytes or malformed)\n"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> file = fxBankFileBytes(fxSmallestBankFile());
        // The lengths and log texts below are worked out for a 96-byte file, so a change in the
        // fixture's layout has to stop the test here.
        ASSERT_EQ(file.size(), 96u);
        file.resize(size_t(c.length)); // exact size: a read past the length is a sanitizer failure
        const Built b = build(file);
        // A missing wave table or keymap becomes a null pointer in its sound and doesn't fail the
        // build.
        EXPECT_EQ(b.result, 1) << c.what;
        EXPECT_EQ(b.log, c.log) << c.what;
        const BankSound* s = native_alBnkfBank(file.data(), 0)->instruments[0]->sounds[0];
        ASSERT_NE(s, nullptr) << c.what;
        EXPECT_EQ(s->waveTable != nullptr, c.wave) << c.what;
        EXPECT_EQ(s->keyMap != nullptr, c.keyMap) << c.what;
        EXPECT_NE(s->envelope, nullptr) << c.what;
    }
}

TEST(BankReader, AnInstrumentCutBeforeItsLastSoundOffsetIsNullAndCounted) {
    // The smallest file's bank points at a copy of its instrument moved to the end, announcing four
    // sounds (16 + 4 x 4 = 32 bytes), each the file's one sound.
    const std::vector<uint8_t> smallest = fxBankFileBytes(fxSmallestBankFile());
    const uint32_t bankAt = bigendian::read32(smallest.data() + audiofmt::fileBankOffset(0));
    const uint32_t oldAt = bigendian::read32(smallest.data() + bankAt + audiofmt::bankInstOffset(0));
    const uint32_t soundAt = bigendian::read32(smallest.data() + oldAt + audiofmt::instSoundOffset(0));
    std::vector<uint8_t> whole = smallest;
    const uint32_t instAt = uint32_t(whole.size());
    // Copies the header from smallest rather than from whole, because inserting a vector's own
    // range into itself is not allowed. The sound offsets are left behind and appended below.
    whole.insert(whole.end(), smallest.begin() + oldAt, smallest.begin() + oldAt + audiofmt::kInstHeaderBytes);
    bigendian::write16(whole.data() + instAt + audiofmt::kInstSoundCount, 4);
    for (int i = 0; i < 4; i++) {
        // Growing the vector may move it, so data() is fetched again for every write.
        whole.resize(whole.size() + 4);
        bigendian::write32(whole.data() + whole.size() - 4, soundAt);
    }
    // From here the bank uses the moved instrument; the old one remains in the file unreferenced.
    bigendian::write32(whole.data() + bankAt + audiofmt::bankInstOffset(0), instAt);
    ASSERT_EQ(whole.size(), instAt + 32);
    const struct {
        uint32_t cut;
        bool kept;
        const char* log;
    } cases[] = {
        {0, true, ""},
        {1, false, "[AUDIO] Bank file: 1 records left out (outside its 127 bytes or malformed)\n"},
        {15, false, "[AUDIO] Bank file: 1 records left out (outside its 113 bytes or malformed)\n"},
    };
    // Cutting 1 byte damages just the fourth sound offset. Cutting 15 leaves 113 bytes: the
    // 16-byte header and one byte of the first offset. Both lose the instrument as a single
    // record, while the bank survives with a null entry.
    for (const auto& c : cases) {
        std::vector<uint8_t> file(whole.begin(), whole.end() - c.cut);
        const Built b = build(file);
        EXPECT_EQ(b.result, 1) << c.cut;
        EXPECT_EQ(b.log, c.log) << c.cut;
        const BankInstrument* in = native_alBnkfBank(file.data(), 0)->instruments[0];
        EXPECT_EQ(in != nullptr, c.kept) << c.cut;
        if (in) {
            EXPECT_EQ(in->sounds[3], in->sounds[0]);
        }
    }
}

TEST(BankReader, AdpcmWaveTableNeedsTwentyBytesRawSixteen) {
    // Type 7 is neither ADPCM nor raw, yet its wave table is expected to be kept once all its
    // bytes are there. The cast gives the list a single element type, which the loop needs.
    for (uint8_t type : {audiofmt::kWaveTypeAdpcm, audiofmt::kWaveTypeRaw16, uint8_t(7)}) {
        FxBankFile f = fxSmallestBankFile();
        f.banks[0].instruments[0].sounds[0].waveTable->type = type;
        std::vector<uint8_t> whole = fxBankFileBytes(f);
        const uint32_t need = audiofmt::waveTableBytes(type);
        const size_t waveAt = 80;
        // Ties the computed size to what the writer really produced: 80 + 20 = 100 bytes for ADPCM
        // and 80 + 16 = 96 for raw.
        ASSERT_EQ(whole.size(), waveAt + need);
        for (uint32_t inside : {need - 1, need}) {
            std::vector<uint8_t> file(whole.begin(), whole.begin() + long(waveAt + inside));
            const Built b = build(file);
            const BankSound* s = native_alBnkfBank(file.data(), 0)->instruments[0]->sounds[0];
            ASSERT_NE(s, nullptr);
            EXPECT_EQ(s->waveTable != nullptr, inside == need) << int(type) << " with " << inside << " bytes";
        }
    }
}

TEST(BankReader, BooksOutsideTheirRangeOrTheFileAreDropped) {
    struct Case {
        int32_t order;
        int32_t predictors;
        int32_t cut; // bytes taken off the end of the file (the book is the last record)
        bool kept;
    };
    // Orders 0 and 17 are refused and 16 is accepted; for predictors, -3 is refused and 16
    // accepted. The second case has valid fields but lacks the last byte of its coefficients.
    const std::vector<Case> cases = {{2, 1, 0, true}, {2, 1, 1, false}, {0, 1, 0, false},
                                     {17, 1, 0, false}, {1, -3, 0, false}, {16, 16, 0, true}};
    for (const Case& c : cases) {
        FxBankFile f = fxSmallestBankFile();
        FxWaveTable& w = *f.banks[0].instruments[0].sounds[0].waveTable;
        w.type = audiofmt::kWaveTypeAdpcm;
        // The writer sizes a book from its fields, so fields below 1 are written over a valid book.
        const bool below = c.order < 1 || c.predictors < 1;
        w.book = below ? FxBook{1, 1, {}} : FxBook{c.order, c.predictors, {}};
        std::vector<uint8_t> file = fxBankFileBytes(f);
        if (below) {
            // The book follows the 20-byte ADPCM wave table at 80, so it starts at 100. The casts
            // keep the bit pattern, so -3 is stored as 0xFFFFFFFD.
            bigendian::write32(file.data() + 100 + audiofmt::kBookOrder, uint32_t(c.order));
            bigendian::write32(file.data() + 100 + audiofmt::kBookPredictors, uint32_t(c.predictors));
        }
        file.resize(file.size() - size_t(c.cut));
        build(file);
        const BankWaveTable* wt = native_alBnkfBank(file.data(), 0)->instruments[0]->sounds[0]->waveTable;
        // Losing the book must not take the wave table with it.
        ASSERT_NE(wt, nullptr);
        EXPECT_EQ(wt->info.adpcm.book != nullptr, c.kept) << c.order << "x" << c.predictors << " cut " << c.cut;
    }
}

TEST(BankReader, UnusableFilesBuildNothingAndSaySo) {
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        int32_t length; // -1: not announced
        const char* log;
    };
    std::vector<uint8_t> smallest = fxBankFileBytes(fxSmallestBankFile());
    std::vector<uint8_t> zeroBanks = smallest;
    // The bank count is a big-endian 16-bit value in bytes 2 and 3, so clearing its low byte turns
    // 1 into 0.
    zeroBanks[3] = 0;
    std::vector<uint8_t> negative = smallest;
    // Sets the high byte, making the count 0x8001, which is -32767 as a signed 16-bit value.
    negative[2] = 0x80;
    std::vector<uint8_t> tableOut = smallest;
    tableOut[2] = 0x00;
    tableOut[3] = 24; // 4 + 4 x 24 = 100 bytes of offsets in a 96-byte file
    // Three bytes can't hold the 4-byte start of the header; that case fails without a message.
    // The bank count of 24 is the first one too large, since 23 offsets end exactly at 4 + 4 x 23
    // = 96.
    const std::vector<Case> cases = {
        {"no length announced", smallest, -1, "[AUDIO] Bank file without an announced length; no banks built\n"},
        {"three bytes announced", smallest, 3, ""},
        {"no banks", zeroBanks, 96, "[AUDIO] Bank file header unusable (bank count 0, 96 bytes); no banks built\n"},
        {"negative count", negative, 96,
         "[AUDIO] Bank file header unusable (bank count -32767, 96 bytes); no banks built\n"},
        {"offset table past the end", tableOut, 96,
         "[AUDIO] Bank file header unusable (bank count 24, 96 bytes); no banks built\n"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> file = c.file;
        const Built b = build(file, c.length);
        EXPECT_EQ(b.result, 0) << c.what;
        EXPECT_EQ(b.log, c.log) << c.what;
        // Compares the whole file, so a refused build may not have changed a single byte.
        EXPECT_EQ(file, c.file) << c.what << ": the header must stay as it was";
    }
}

TEST(BankReader, TheAnnouncedLengthIsUsedOnce) {
    std::vector<uint8_t> a = fxBankFileBytes(fxSmallestBankFile());
    // Copied before a is built, since building rewrites a's header and b has to be a valid file.
    std::vector<uint8_t> b = a;
    ASSERT_EQ(build(a).result, 1);
    testing::internal::CaptureStderr();
    // Calls the reader directly, because build() would announce a length again. The valid file
    // fails here just because the first build used up the announcement.
    EXPECT_EQ(alBnkfNew(b.data(), kBankWaveData), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("without an announced length"), std::string::npos);
}

TEST(BankReader, AFailedBankIsNullAndTheOthersStayUsable) {
    FxBankFile f = fxSmallestBankFile();
    f.banks.push_back(f.banks[0]);
    std::vector<uint8_t> file = fxBankFileBytes(f);
    // The offset is also close to the signed 32-bit limit: adding the bank's 16 bytes gives
    // 0x80000000, so a bounds check using signed sums would overflow.
    bigendian::write32(file.data() + audiofmt::fileBankOffset(0), 0x7FFFFFF0); // bank 0 far outside
    const Built b = build(file);
    EXPECT_EQ(b.result, 0); // no bank 0 for the caller
    // Searches for the count alone, which keeps the test independent of the file length in the
    // message.
    EXPECT_NE(b.log.find("1 records left out"), std::string::npos) << b.log;
    EXPECT_EQ(native_alBnkfBank(file.data(), 0), nullptr);
    ASSERT_NE(native_alBnkfBank(file.data(), 1), nullptr);
    EXPECT_NE(native_alBnkfBank(file.data(), 1)->instruments[0]->sounds[0]->waveTable, nullptr);
}

TEST(BankReader, TheHeaderRewriteStaysInsideTheLength) {
    // Twelve banks all at one offset: references need 8 + 12 x 8 = 104 bytes, the file has fewer.
    std::vector<uint8_t> file(4 + 12 * 4 + 16 + 4, 0);
    bigendian::write16(file.data() + 2, 12);
    const uint32_t bankAt = 52;
    // Each offset takes 4 bytes but each rewritten reference takes 8. Reference 0, at bytes 8 to
    // 15, covers the offsets of banks 1 and 2, so every offset must be read before the first
    // reference is written.
    for (uint32_t i = 0; i < 12; i++) bigendian::write32(file.data() + audiofmt::fileBankOffset(i), bankAt);
    ASSERT_EQ(file.size(), 72u);
    // The bank at 52 is all zeros, meaning no instruments, which is still a valid bank.
    ASSERT_EQ(build(file).result, 1);
    SoundBank* bank0 = native_alBnkfBank(file.data(), 0);
    ASSERT_NE(bank0, nullptr);
    EXPECT_EQ(native_alBnkfBank(file.data(), 7), bank0); // the last reference with room: 8 + 8 x 7 + 8 = 72
}

TEST(BankReader, HostileTablesThatRepeatOneRecordStayCheap) {
    // 32,767 banks, each pointing at one bank whose 32,767 instruments point at one instrument whose
    // 32,767 sounds point at one sound: billions of references, a few records.
    const uint32_t n = 32767;
    const uint32_t bankAt = 4 + 4 * n, instAt = bankAt + 12 + 4 * n, soundAt = instAt + 16 + 4 * n;
    // With n = 32767 the bank is at 131072, the instrument at 262152 and the sound at 393236. The
    // zeroed sound record refers to no other records.
    std::vector<uint8_t> file(soundAt + 16, 0);
    bigendian::write16(file.data() + 2, uint16_t(n));
    for (uint32_t i = 0; i < n; i++) bigendian::write32(file.data() + audiofmt::fileBankOffset(i), bankAt);
    bigendian::write16(file.data() + bankAt, uint16_t(n));
    for (uint32_t i = 0; i < n; i++) bigendian::write32(file.data() + bankAt + audiofmt::bankInstOffset(i), instAt);
    bigendian::write16(file.data() + instAt + audiofmt::kInstSoundCount, uint16_t(n));
    for (uint32_t i = 0; i < n; i++) bigendian::write32(file.data() + instAt + audiofmt::instSoundOffset(i), soundAt);
    // No time limit is checked. A reader that built a record again for each reference would show
    // up here as a test that practically never ends.
    ASSERT_EQ(build(file).result, 1);
    SoundBank* bank = native_alBnkfBank(file.data(), 0);
    // All n references fit, as 8 + 8 x 32767 = 262144 bytes is less than the file's 393252, so
    // bank 9000 can be looked up.
    EXPECT_EQ(bank, native_alBnkfBank(file.data(), 9000));
    EXPECT_EQ(bank->instruments[0], bank->instruments[n - 1]);
    // First and last entries share one pointer at every level, so reuse holds across the full
    // tables.
    EXPECT_EQ(bank->instruments[0]->sounds[0], bank->instruments[0]->sounds[n - 1]);
}
