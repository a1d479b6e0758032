// file_test.cpp -- the save image over a real halvo_eeprom.bin: validation of missing, blank,
// damaged, cut and doubled images, the copy-before-free write protocol, the slot fields and what a
// failing or refused save file leaves.
#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "game/file/file.h"
#include "game/joy/joy.h"
#include "platform/eeprom/eeprom.h"
#include "platform/fs/atomic_file.h"
#include "platform/savedir/savedir.h"
#include "support/temp_dir.h"
#include "tools/fixture/fixture_save.h"

namespace fs = std::filesystem;
using fixture::FxSave;
using fixture::FxSaveSlot;
using testsupport::readFile;

namespace {

using Bytes = std::vector<uint8_t>;

// Bytes are compared as strings of explicit length, so embedded zeros count and one EXPECT_EQ
// covers a whole image or slot.
std::string text(const Bytes& b) { return std::string(b.begin(), b.end()); }
std::string slotText(const SaveSlot& s) { return std::string(reinterpret_cast<const char*>(s.bytes), sizeof s.bytes); }

// Takes the slot by value and returns the changed copy, so the shared fixture slots stay as they
// are. The time is set at difficulty 0.
FxSaveSlot withTime(FxSaveSlot s, int32_t stage, int32_t seconds) {
    s.times.push_back({stage, 0, seconds});
    return s;
}

// Each test gets its own temporary save folder and zeroed slots in memory. The file on disk, the
// device image cached from it and the saves array are three separate copies, and most tests check
// that they agree after an operation.
class SaveImage : public ::testing::Test {
protected:
    void SetUp() override {
        savedirResetForTest();
        testing::internal::CaptureStdout();
        savedirInit(dir.str().c_str());
        testing::internal::GetCapturedStdout();
        // The device image is cached between accesses. Dropping it after the folder has changed
        // makes the next access load from the new folder rather than reuse the bytes of an earlier
        // test.
        eepromReset();
        std::memset(saves, 0, sizeof saves);
        std::memset(save_selected_tavo, 0, sizeof save_selected_tavo);
        fileResetRamRomSave();
    }
    void TearDown() override {
        // A fault left armed would make file replacements fail in later tests, so it is cleared
        // even for tests that disarm it themselves.
        platformAtomicFileInjectFault(AtomicFileStage::None, 0);
        eepromReset();
        savedirResetForTest();
    }
    // The file in the save folder, loaded afresh by the next device access.
    void put(const FxSave& save) {
        std::string err;
        ASSERT_TRUE(fixture::fxWriteSaveFile(save, dir.str(), &err)) << err;
        eepromReset();
    }
    fs::path file() const { return dir / "halvo_eeprom.bin"; }
    // The device's 2,048 bytes as the game reads them.
    static Bytes device() {
        Bytes b(2048);
        joyGamePakLongRead(0, b.data(), int32_t(b.size()));
        return b;
    }
    // Positions 0-4 in memory, the file on disk and the device image all agree.
    void expectWrittenBack() const {
        const std::string disk = readFile(file());
        // The size is asserted before the loop because taking a substring that starts past the end
        // of a short string would throw.
        ASSERT_EQ(disk.size(), 2048u);
        const Bytes dev = device();
        for (int32_t p = 0; p < savefmt::kPositions; ++p) {
            SCOPED_TRACE(p);
            // A slot is compared over all 96 bytes, checksum included. The replay slot is left
            // out, since it has no place on the device.
            EXPECT_EQ(disk.substr(savefmt::positionAt(p), 96), slotText(saves[p]));
            EXPECT_EQ(text(dev).substr(savefmt::positionAt(p), 96), slotText(saves[p]));
        }
    }
    testsupport::TempDir dir;
};

TEST_F(SaveImage, ChecksumOfARange) {
    const uint8_t abc[] = {'a', 'b', 'c'};
    // The words start as 7 so that a call that writes nothing is noticed. The end pointer is
    // exclusive: abc + 3 covers three bytes, and an empty range must overwrite the previous result
    // with zeros.
    uint32_t words[2] = {7, 7};
    fileGenerateCRC(abc, abc + 3, words);
    EXPECT_EQ(words[0], 0x65789A42u);
    EXPECT_EQ(words[1], 0xF0816FD7u);
    fileGenerateCRC(abc, abc, words);
    EXPECT_EQ(words[0], 0u);
    EXPECT_EQ(words[1], 0u);
}

TEST_F(SaveImage, MissingOrBlankFilesBecomeFourDefaultFolders) {
    const struct {
        const char* what;
        const char* bytes; // null: no file
        // The bytes pointer only says whether a file is created. Its content is always length zero
        // bytes, so the last two cases differ in size alone.
        size_t length;
    } cases[] = {{"missing", nullptr, 0}, {"all zero", "", 2048}, {"empty", "", 0}};
    const std::string fresh = text(fixture::fxSaveBytes(fixture::fxFreshSave()));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(file());
        if (c.bytes) {
            ASSERT_TRUE(testsupport::writeFile(file(), std::string(c.length, '\0')));
        }
        eepromReset();
        // Slots repaired in the previous case would otherwise still be in memory and could hide a
        // validation that loads nothing.
        std::memset(saves, 0, sizeof saves);
        testing::internal::CaptureStderr();
        fileValidateSaves();
        testing::internal::GetCapturedStderr();
        // Header, folders 0-3 in positions 0-3 with characters 0-3, position 4 free.
        EXPECT_EQ(readFile(file()), fresh);
        for (int32_t f = 0; f < savefmt::kFolders; ++f) {
            EXPECT_EQ(fileGetSaveForFoldernum(f), &saves[f]);
            EXPECT_EQ(save_selected_tavo[f], uint32_t(f));
        }
        // Returns the index of the first free position, which is 4 when folders 0 to 3 fill the
        // others.
        EXPECT_EQ(fileGetSaveFlagDoReset_any_folder(), 4);
        expectWrittenBack();
    }
}

// Validation of a whole image: the file it leaves, byte for byte.
TEST_F(SaveImage, ValidationRepairsWhatFailsAndKeepsWhatPasses) {
    using fixture::fxFolderSlot;
    using fixture::fxFreeSlot;
    // Each case below starts from this image and changes only what it needs. Where the repaired
    // image differs from the input, a second image describes the bytes expected in the file.
    const FxSave fresh = fixture::fxFreshSave();

    FxSave timed = fresh;
    timed.positions[0] = withTime(fxFolderSlot(0), 3, 200);
    timed.positions[1] = withTime(fxFolderSlot(1), 7, 95);
    // 0x80001 sets bits 0 and 19, the two ends of the cheat range. Together with the times and the
    // K44 flag this gives the repair something to lose if it rebuilt a good slot.
    timed.positions[1]->cheats = 0x80001;
    timed.positions[1]->k44 = true;

    FxSave badHeader = timed;
    badHeader.freshHeader = false;

    FxSave badSlot = fresh;
    // The time in this slot must disappear. The bad checksum frees position 1, folder 1 then has
    // no copy, and a default folder 1 is built in the first free position, which is 1 again, so
    // the result equals a fresh image.
    badSlot.positions[1] = withTime(fxFolderSlot(1), 2, 60);
    badSlot.positions[1]->badChecksum = true;

    FxSave cut = timed;
    // Positions 2 to 4 are missing from the file. Folders 2 and 3 are rebuilt with defaults, while
    // the two complete slots before the cut keep their times.
    cut.length = savefmt::positionAt(2); // the file ends after position 1
    FxSave cutRepaired = fresh;
    cutRepaired.positions[0] = timed.positions[0];
    cutRepaired.positions[1] = timed.positions[1];

    // A slot of folder 5 with a good checksum is kept and never used; nothing is free then.
    FxSave junk = fresh;
    junk.positions[4] = fxFolderSlot(5);

    // Folder 2 keeps the character choice its copy holds.
    FxSave chosen = fresh;
    chosen.positions[2]->character = 0;
    // Positions 3 and 4 are both free now, and folder 3 has to go into the lower one.
    chosen.positions[3] = fxFreeSlot();
    FxSave chosenRepaired = chosen;
    chosenRepaired.positions[3] = fxFolderSlot(3);

    // Folder 0 finds nothing free until folder 1's extra copy is freed later in the pass.
    FxSave crowded = fresh;
    // Both copies of folder 1 have the same generation, so the one in position 0 is kept and
    // position 1 is freed. Folder 0 then lands in position 1, which shows that a folder number and
    // its position need not match.
    crowded.positions[0] = fxFolderSlot(1);
    crowded.positions[1] = fxFolderSlot(1);
    crowded.positions[4] = fxFolderSlot(5);
    FxSave crowdedRepaired = crowded;
    crowdedRepaired.positions[1] = fxFolderSlot(0);

    const struct {
        const char* what;
        FxSave input, output;
        std::array<uint32_t, 4> tavo;
    } cases[] = {
        {"a valid image stays", timed, timed, {0, 1, 2, 3}},
        {"a damaged header is rewritten, the slots kept", badHeader, timed, {0, 1, 2, 3}},
        {"a bad checksum resets the slot and its folder is rebuilt", badSlot, fresh, {0, 1, 2, 3}},
        {"a file cut after position 1 keeps folders 0 and 1", cut, cutRepaired, {0, 1, 2, 3}},
        {"a slot of folder 5 stays", junk, junk, {0, 1, 2, 3}},
        {"a missing folder is built in the first free position", chosen, chosenRepaired, {0, 1, 0, 3}},
        {"a position freed late still takes a missing folder", crowded, crowdedRepaired, {0, 1, 2, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        put(c.input);
        std::memset(saves, 0, sizeof saves);
        testing::internal::CaptureStderr();
        fileValidateSaves();
        testing::internal::GetCapturedStderr();
        // The file is compared with the whole expected image, so a repair that also touches an
        // unrelated slot fails here.
        EXPECT_EQ(readFile(file()), text(fixture::fxSaveBytes(c.output)));
        for (int32_t f = 0; f < savefmt::kFolders; ++f) EXPECT_EQ(save_selected_tavo[f], c.tavo[size_t(f)]) << f;
        expectWrittenBack();
    }
}

// Every repair of one validation reaches the file in a single replacement; a sound image is not
// written at all. Each attempt is counted by the line a refused replacement prints.
TEST_F(SaveImage, ValidationWritesTheFileOnceOrNotAtAll) {
    const FxSave fresh = fixture::fxFreshSave();
    FxSave badHeader = fresh;
    badHeader.freshHeader = false;
    FxSave twoCopies = fresh;
    // Folder 1 now lies in position 1 with generation 0 and in position 4 with generation 1. The
    // newer copy stays and the older one is freed, which is a single change to the image.
    twoCopies.positions[4] = fixture::fxFolderSlot(1, 1);
    const struct {
        const char* what;
        const FxSave* input; // null: no file
        size_t writes;
    } cases[] = {
        {"no file: header, five resets and four folders", nullptr, 1},
        {"a sound image", &fresh, 0},
        {"a damaged header", &badHeader, 1},
        {"a folder's older copy freed", &twoCopies, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(file());
        if (c.input) put(*c.input);
        eepromReset();
        std::memset(saves, 0, sizeof saves);
        // Armed after put, so the fixture's file is in place before replacements start to fail. It
        // is disarmed again right after the validation, before the next case writes its input.
        platformAtomicFileInjectFault(AtomicFileStage::Replace, EIO);
        testing::internal::CaptureStderr();
        fileValidateSaves();
        const std::string err = testing::internal::GetCapturedStderr();
        platformAtomicFileInjectFault(AtomicFileStage::None, 0);
        size_t writes = 0;
        for (size_t at = err.find("EEPROM save failed"); at != std::string::npos; at = err.find("EEPROM save failed", at + 1))
            ++writes;
        EXPECT_EQ(writes, c.writes) << err;
        // The game goes on with the repaired folders whether or not the file took them.
        for (int32_t f = 0; f < savefmt::kFolders; ++f) EXPECT_NE(fileGetSaveForFoldernum(f), nullptr) << f;
    }
}

TEST_F(SaveImage, OfTwoCopiesTheNextGenerationWinsElseTheLowerPosition) {
    // Generations run 0, 1, 2, 3 and back to 0. A copy is newer only if its generation is the
    // other's plus one, modulo 4: 0 follows 3, so "three apart" is won by generation 0. For equal
    // generations or a gap of two the lower position wins.
    const struct {
        const char* what;
        int32_t firstPos, firstGen, secondPos, secondGen;
        int32_t survivor;
    } cases[] = {
        {"3 then 0", 0, 3, 1, 0, 1},
        {"1 and 1", 0, 1, 1, 1, 0},
        {"two apart", 1, 0, 3, 2, 1},
        {"three apart", 0, 0, 4, 3, 0},
        // What an update interrupted between its two writes leaves: the newer wins wherever it lies.
        {"interrupted, newer in 4", 2, 0, 4, 1, 4},
        {"interrupted, newer in 2", 2, 1, 4, 0, 2},
        {"interrupted across the wrap", 2, 0, 4, 3, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FxSave save;
        // With the other positions free, validation also has room to build the missing folders 0,
        // 2 and 3 while both copies of folder 1 are still held.
        for (auto& p : save.positions) p = fixture::fxFreeSlot();
        // Folder 1 twice, told apart by the time of stage 5 (the position plus 100).
        save.positions[size_t(c.firstPos)] = withTime(fixture::fxFolderSlot(1, c.firstGen), 5, 100 + c.firstPos);
        save.positions[size_t(c.secondPos)] = withTime(fixture::fxFolderSlot(1, c.secondGen), 5, 100 + c.secondPos);
        put(save);
        std::memset(saves, 0, sizeof saves);
        fileValidateSaves();
        const SaveSlot* live = fileGetSaveForFoldernum(1);
        ASSERT_NE(live, nullptr);
        EXPECT_EQ(live, &saves[c.survivor]);
        // The time proves that the content came from the right copy, not just that a slot at the
        // right index is in use: position 4 would read 104.
        EXPECT_EQ(fileGetSaveStageDifficultyTime(live, 5, 0), 100 + c.survivor);
        // The losing copy must be freed as well. If both stayed, later updates would leave two
        // live slots for one folder.
        int32_t copies = 0;
        for (int32_t p = 0; p < savefmt::kPositions; ++p)
            copies += !fileGetSaveFlagDoReset(&saves[p]) && fileGetSaveFolder(&saves[p]) == 1;
        EXPECT_EQ(copies, 1);
        expectWrittenBack();
    }
}

TEST_F(SaveImage, AnUpdateLandsInAFreePositionBeforeTheOldCopyIsFreed) {
    // The new copy takes the old generation plus one, and 3 wraps to 0. This is what lets
    // validation pick the newer copy if only the first of the two writes reached the file.
    const struct {
        int32_t oldGeneration, newGeneration;
    } cases[] = {{0, 1}, {3, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.oldGeneration);
        FxSave save = fixture::fxFreshSave();
        save.positions[2]->generation = c.oldGeneration;
        put(save);
        fileValidateSaves();
        // The update is built in a separate buffer and not in the live slot, which stays intact
        // until the new copy has been stored.
        SaveSlot content = saves[2];
        fileSetDifficultyStageTime(&content, 4, 1, 321);
        content.bytes[8] = 0xFA; // free, generation 3, character 3, folder 2: only folder and character count
        fileOverwriteSaveSlotWithNewSave(fileGetSaveForFoldernum(2), &content);

        EXPECT_EQ(fileGetSaveForFoldernum(2), &saves[4]);
        // Byte 8 holds the folder in bits 0-2, the generation in bits 3-4, the character in bits
        // 5-6 and the free mark in bit 7. From 0xFA, folder 2 and character 3 give 0x62; the old
        // copy's generation decides the rest, so 0 leads to 0x6A and 3 to 0x62.
        EXPECT_EQ(saves[4].bytes[8], 0x62 | c.newGeneration << 3);
        EXPECT_EQ(fileGetSaveStageDifficultyTime(&saves[4], 4, 1), 321);
        const auto freed = savefmt::defaultSlot();
        // The old slot goes back to default content from byte 8 on, and its position becomes the
        // free one for the next update. Position 4 has no fixed role as the spare.
        EXPECT_EQ(std::memcmp(saves[2].bytes + 8, freed.data() + 8, 88), 0);
        EXPECT_EQ(fileGetSaveFlagDoReset_any_folder(), 2);
        expectWrittenBack();
    }
}

TEST_F(SaveImage, AnUpdateWithoutAnOldCopyStartsAtGenerationZero) {
    FxSave save = fixture::fxFreshSave();
    save.positions[1] = fixture::fxFreeSlot();
    put(save);
    // Validation would rebuild folder 1: take the image as the device holds it.
    fileValidateSaves();
    // Frees position 1 after the repair, leaving folder 1 without a live copy and positions 1 and
    // 4 free.
    fileResetSave(&saves[1]);
    SaveSlot content;
    fileCopySave(1, &content); // no live copy: the default slot
    EXPECT_EQ(slotText(content), std::string(reinterpret_cast<const char*>(savefmt::defaultSlot().data()), 96));
    // The buffer asks for generation 2 and carries the free mark. Neither may reach the stored
    // slot: with no old copy the generation is 0, and a stored folder is in use.
    content.bytes[8] = savefmt::folderFlags(1, 2, 2) | savefmt::kFreeBit;
    fileOverwriteSaveSlotWithNewSave(nullptr, &content);
    // Of the two free positions, 1 and 4, the lower one is taken.
    EXPECT_EQ(fileGetSaveForFoldernum(1), &saves[1]);
    EXPECT_EQ(saves[1].bytes[8], savefmt::folderFlags(1, 2, 0));
    expectWrittenBack();
}

TEST_F(SaveImage, WithNoFreePositionAnUpdateOverwritesInPlace) {
    FxSave save = fixture::fxFreshSave();
    save.positions[4] = fixture::fxFolderSlot(5); // kept by validation, so nothing is free
    put(save);
    fileValidateSaves();
    // -1 means that no position is free. The rest of the test depends on it, so a failure here
    // ends the test.
    ASSERT_EQ(fileGetSaveFlagDoReset_any_folder(), -1);
    const std::string before = readFile(file());

    // Three calls that must change nothing: building a folder with no free position, updating from
    // a null buffer, and updating a folder that no position holds. The file is compared after each
    // one, so the offending call is easy to find.
    fileBuildWriteNewSave(1);
    EXPECT_EQ(readFile(file()), before);
    fileOverwriteSaveSlotWithNewSave(&saves[1], nullptr);
    EXPECT_EQ(readFile(file()), before);
    SaveSlot stray = saves[0];
    fileSetSaveFoldernum(&stray, 6); // no position holds folder 6
    fileOverwriteSaveSlotWithNewSave(nullptr, &stray);
    EXPECT_EQ(readFile(file()), before);

    // Byte 8 is copied as it stands; without an old copy the folder's position is found.
    SaveSlot content = saves[1];
    fileSetDifficultyStageTime(&content, 0, 0, 42);
    // The live copy has generation 0, yet the 2 given here is stored unchanged. Counting up
    // belongs to the two-copy protocol; with a single copy there is nothing to tell apart.
    content.bytes[8] = savefmt::folderFlags(1, 3, 2);
    fileOverwriteSaveSlotWithNewSave(nullptr, &content);
    EXPECT_EQ(saves[1].bytes[8], savefmt::folderFlags(1, 3, 2));
    EXPECT_EQ(fileGetSaveStageDifficultyTime(&saves[1], 0, 0), 42);
    content.bytes[8] = savefmt::folderFlags(1, 0, 3);
    fileOverwriteSaveSlotWithNewSave(&saves[1], &content);
    EXPECT_EQ(saves[1].bytes[8], savefmt::folderFlags(1, 0, 3));
    expectWrittenBack();
}

TEST_F(SaveImage, TheReplaySlotAndOtherBuffersNeverReachTheDevice) {
    SaveSlot local;
    std::memset(&local, 0x5A, sizeof local);
    // The save folder starts empty, so the mere existence of the file would reveal a device write.
    // Neither the replay slot nor a buffer outside the saves array has a position on the device.
    fileWriteSave(&saves[savefmt::kReplaySlot]);
    fileWriteSave(&local);
    fileResetSave(&saves[savefmt::kReplaySlot]);
    EXPECT_FALSE(fs::exists(file()));

    // Only folder 100 stands for the replay slot. A copy for folder 2 is ignored, which the
    // unequal comparison shows, and the same call with 100 takes the buffer's bytes as they are.
    fileCopyDemoSaveToRamRomSave(2, &local);
    EXPECT_NE(slotText(saves[savefmt::kReplaySlot]), slotText(local));
    fileCopyDemoSaveToRamRomSave(100, &local);
    EXPECT_EQ(slotText(saves[savefmt::kReplaySlot]), slotText(local));
    EXPECT_EQ(fileGetSaveForFoldernum(100), &saves[savefmt::kReplaySlot]);
    SaveSlot out;
    fileCopySave(100, &out);
    EXPECT_EQ(slotText(out), slotText(local));
    fileResetRamRomSave();
    EXPECT_EQ(slotText(saves[savefmt::kReplaySlot]),
              std::string(reinterpret_cast<const char*>(savefmt::defaultSlot().data()), 96));
    EXPECT_FALSE(fs::exists(file()));

    // The list covers both sides of each limit: 0 to 3 and 100 are valid, while their neighbours
    // -1, 4, 99 and 101 are not. Looking up a slot for an invalid folder gives null instead of an
    // address outside the array.
    for (int32_t folder : {-1, 0, 3, 4, 7, 99, 100, 101})
        EXPECT_EQ(fileIsFolderValid(folder), (folder >= 0 && folder <= 3) || folder == 100) << folder;
    for (int32_t folder : {-1, 4, 5, 99, 101}) EXPECT_EQ(fileGetSaveForFoldernum(folder), nullptr) << folder;
    EXPECT_EQ(fileGamePakProbe(), 2);
}

TEST_F(SaveImage, BestTimes) {
    put(fixture::fxFreshSave());
    fileValidateSaves();
    // Times are 10-bit fields packed without gaps from byte 18, 20 stages per difficulty. Stage 19
    // at difficulty 2 is field 59: it starts at bit 590, and 590 / 8 is 73, so its first byte is
    // 18 + 73 = 91. Larger times are capped at 1023. A time of 0 is stored as 79, because 0 is
    // what a stage without a time reads.
    const struct {
        const char* what;
        int32_t stage, difficulty, seconds;
        int32_t reads;    // read back at the same stage and difficulty
        int32_t firstByte; // the first of the two bytes the field changes; -1 when nothing changes
    } cases[] = {
        {"0 reads 79", 4, 0, 0, 79, 23},
        {"1,024 reads 1023", 4, 0, 1024, 1023, 23},
        {"99,999,999 reads 1023", 4, 0, 99999999, 1023, 23},
        {"600 reads 600", 4, 0, 600, 600, 23},
        {"stage 0 at difficulty 0", 0, 0, 600, 600, 18},
        {"stage 19 at difficulty 2", 19, 2, 1023, 1023, 91},
        {"stage 20 is ignored", 20, 0, 600, 0, -1},
        {"difficulty 3 is ignored", 0, 3, 600, 0, -1},
        {"a negative stage is ignored", -1, 0, 600, 0, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SaveSlot slot = saves[0];
        const SaveSlot before = slot;
        fileSetDifficultyStageTime(&slot, c.stage, c.difficulty, c.seconds);
        EXPECT_EQ(fileGetSaveStageDifficultyTime(&slot, c.stage, c.difficulty), c.reads);
        // A field covers parts of two bytes that it shares with its neighbours. Any byte outside
        // those two must stay as it was, including the first eight, so setting a time alone does
        // not renew a checksum.
        for (int32_t i = 0; i < 96; ++i) {
            const bool field = c.firstByte >= 0 && (i == c.firstByte || i == c.firstByte + 1);
            if (!field) {
                EXPECT_EQ(slot.bytes[i], before.bytes[i]) << "byte " << i;
            }
        }
    }

    // Difficulty 3 follows the K44 mode of the folder the slot names.
    SaveSlot slot = saves[1];
    EXPECT_EQ(fileGetSaveStageDifficultyTime(&slot, 6, 3), 0);
    EXPECT_FALSE(fileGetSaveStageCompletedForDifficulty(&slot, 6, 3));
    saves[1].bytes[savefmt::kK44At] |= savefmt::kK44Unlocked;
    // Difficulty 3 has no stored times. An unlocked stage reads the fixed value 1023 and counts as
    // completed; a locked one reads 0. A stage or difficulty out of range still reads 0.
    EXPECT_EQ(fileGetSaveStageDifficultyTime(&slot, 6, 3), 1023);
    EXPECT_TRUE(fileGetSaveStageCompletedForDifficulty(&slot, 6, 3));
    EXPECT_EQ(fileGetSaveStageDifficultyTime(&slot, 20, 3), 0);
    EXPECT_EQ(fileGetSaveStageDifficultyTime(&slot, 6, 4), 0);
    // A time for every stage at difficulty 2 unlocks it too.
    for (int32_t stage = 0; stage < 20; ++stage) fileSetDifficultyStageTime(&saves[2], stage, 2, 300);
    EXPECT_TRUE(fileIsK44ModeUnlocked(2));
    EXPECT_FALSE(fileIsK44ModeUnlocked(3));
}

TEST_F(SaveImage, ABestTimeIsKeptUnlessBeaten) {
    SaveSlot slot;
    fileCopySave(0, &slot);
    // The steps build on each other and must run in this order. A time of 0 counts as 79 and so
    // beats 400, after which 80 is slower and ignored, while 1 still wins.
    const struct {
        int32_t seconds, reads;
    } steps[] = {{500, 500}, {600, 500}, {400, 400}, {0, 79}, {80, 79}, {1, 1}};
    for (const auto& s : steps) {
        fileCheckSaveStageDifficultyTime(&slot, 9, 1, s.seconds);
        EXPECT_EQ(fileGetSaveStageDifficultyTime(&slot, 9, 1), s.reads) << s.seconds;
    }
    EXPECT_TRUE(fileGetSaveStageCompletedForDifficulty(&slot, 9, 1));
    // Completion is kept per stage and difficulty: a time at difficulty 1 says nothing about
    // difficulty 0. An out-of-range stage or difficulty counts as not completed.
    EXPECT_FALSE(fileGetSaveStageCompletedForDifficulty(&slot, 9, 0));
    EXPECT_FALSE(fileGetSaveStageCompletedForDifficulty(&slot, 20, 1));
    EXPECT_FALSE(fileGetSaveStageCompletedForDifficulty(&slot, 9, -1));
    fileCheckSaveStageDifficultyTime(&slot, 9, 3, 10); // no field: nothing changes
    EXPECT_EQ(fileGetSaveStageDifficultyTime(&slot, 9, 1), 1);
}

TEST_F(SaveImage, CheatBits) {
    SaveSlot slot;
    fileCopySave(0, &slot);
    // Cheat 20 would be bit 4 of this byte, which is set here. Reading it as locked therefore
    // shows that the range is checked before the bit is looked at.
    slot.bytes[16] = 0xF0; // reserved bits set: never read as cheats
    const SaveSlot before = slot;
    fileSetSaveCheatUnlocked(&slot, 20);
    fileSetSaveCheatUnlocked(&slot, -1);
    EXPECT_EQ(slotText(slot), slotText(before));
    EXPECT_FALSE(fileGetIsCheatUnlocked(&slot, 20));
    // Cheat n is bit n % 8 of byte 14 + n / 8. For 19 that is byte 16, bit 3, mask 0x08; the high
    // half of that byte is reserved and keeps its 0xF0.
    const struct {
        int32_t cheat;
        int32_t byte;
        uint8_t bit;
    } cases[] = {{0, 14, 0x01}, {7, 14, 0x80}, {8, 15, 0x01}, {16, 16, 0x01}, {19, 16, 0x08}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cheat);
        SaveSlot s = before;
        EXPECT_FALSE(fileGetIsCheatUnlocked(&s, c.cheat));
        fileSetSaveCheatUnlocked(&s, c.cheat);
        EXPECT_TRUE(fileGetIsCheatUnlocked(&s, c.cheat));
        EXPECT_EQ(s.bytes[c.byte], uint8_t(before.bytes[c.byte] | c.bit));
        // With the changed byte put back, the whole slot must equal the original, which shows that
        // no other byte was written.
        s.bytes[c.byte] = before.bytes[c.byte];
        EXPECT_EQ(slotText(s), slotText(before));
    }
}

TEST_F(SaveImage, FolderByteAccessorsWriteOnlyTheirBits) {
    // Values too large for their field are cut to its width: folder 9 keeps three bits and becomes
    // 1, generation 5 keeps two and becomes 1, character 6 becomes 2. Starting from 0x00 shows
    // which bits are set, and starting from 0xFF which are cleared, as in 0xF9 for the folder.
    const struct {
        const char* what;
        void (*set)(SaveSlot*, int32_t);
        int32_t (*get)(const SaveSlot*);
        int32_t value;
        uint8_t fromZero, fromFull; // byte 8 after the call, starting from 0x00 and from 0xFF
        int32_t reads;              // from the 0x00 start
    } cases[] = {
        {"folder", fileSetSaveFoldernum, fileGetSaveFolder, 9, 0x01, 0xF9, 1},
        {"generation", fileResetSaveFlagSlot, fileGetSaveFlagSlot, 5, 0x08, 0xEF, 1},
        {"character", fileSetSelectedTavo, fileGetSelectedTavo, 6, 0x40, 0xDF, 2},
        {"free", fileSetSaveFlagDoReset, fileGetSaveFlagDoReset, 1, 0x80, 0xFF, 1},
        {"free, low byte zero", fileSetSaveFlagDoReset, fileGetSaveFlagDoReset, 0x100, 0x00, 0x7F, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The getter is tested on the slot that started from zero, so it has to return the cut
        // value and not the one passed in.
        SaveSlot s{};
        c.set(&s, c.value);
        EXPECT_EQ(s.bytes[8], c.fromZero);
        EXPECT_EQ(c.get(&s), c.reads);
        s.bytes[8] = 0xFF;
        c.set(&s, c.value);
        EXPECT_EQ(s.bytes[8], c.fromFull);
    }
}

TEST_F(SaveImage, AFailedWriteKeepsTheNewCopyInMemoryAndTheFileAsItWas) {
    put(fixture::fxFreshSave());
    fileValidateSaves();
    const std::string before = readFile(file());
    SaveSlot content = saves[0];
    fileSetDifficultyStageTime(&content, 1, 0, 77);
    // The fault is armed only after validation and after the file has been read for comparison, so
    // it hits nothing but the update.
    platformAtomicFileInjectFault(AtomicFileStage::Replace, EIO);
    testing::internal::CaptureStderr();
    fileOverwriteSaveSlotWithNewSave(fileGetSaveForFoldernum(0), &content);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("[HALVO-PC] EEPROM save failed: replace "), std::string::npos) << err;
    EXPECT_EQ(readFile(file()), before);
    // Folder 0 has moved to position 4, the free one, although the file still holds it in position
    // 0. The player keeps the new time for this run.
    ASSERT_EQ(fileGetSaveForFoldernum(0), &saves[4]);
    EXPECT_EQ(fileGetSaveStageDifficultyTime(&saves[4], 1, 0), 77);
    // The device image the game reads holds it too.
    EXPECT_EQ(text(device()).substr(savefmt::positionAt(4), 96), slotText(saves[4]));
}

TEST_F(SaveImage, AFileThatIsNotOursIsNeverWrittenAndSaysSoOnce) {
    // One byte more than the 2048 of a save image is enough to have the file refused.
    const std::string longer(2049, '\x42');
    ASSERT_TRUE(testsupport::writeFile(file(), longer));
    eepromReset();
    testing::internal::CaptureStderr();
    fileValidateSaves();
    const std::string err = testing::internal::GetCapturedStderr();
    // The content must survive the whole validation, although the folders had to be built in
    // memory.
    EXPECT_EQ(readFile(file()), longer);
    // Header, five resets and four folders would each have been a write: one line for them all.
    size_t lines = 0;
    for (size_t at = err.find("EEPROM save skipped"); at != std::string::npos; at = err.find("EEPROM save skipped", at + 1))
        ++lines;
    EXPECT_EQ(lines, 1u) << err;
    EXPECT_NE(err.find("is longer than 2048 bytes"), std::string::npos) << err;
    // The run still plays with four folders.
    for (int32_t f = 0; f < savefmt::kFolders; ++f) EXPECT_EQ(fileGetSaveForFoldernum(f), &saves[f]);
}

} // namespace
