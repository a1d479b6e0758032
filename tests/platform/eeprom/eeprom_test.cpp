// The save EEPROM image file: blank start, short and long files, the cut of long transfers, failed
// saves that leave the old file and no temporary file behind, and files never written over.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "platform/eeprom/eeprom.h"
#include "platform/fs/atomic_file.h"
#include "platform/savedir/savedir.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

namespace {

class Eeprom : public ::testing::Test {
protected:
    void SetUp() override {
        savedirResetForTest();
        testing::internal::CaptureStdout();
        savedirInit(dir.str().c_str());
        testing::internal::GetCapturedStdout();
        eepromReset();
    }
    void TearDown() override {
        platformAtomicFileInjectFault(AtomicFileStage::None, 0);
        eepromReset();
        savedirResetForTest();
    }
    fs::path file() const { return dir / "halvo_eeprom.bin"; }
    TempDir dir;
};

TEST_F(Eeprom, NoFileReadsZerosAndCreatesNothingUntilAWrite) {
    uint8_t block[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    EXPECT_EQ(osEepromRead(nullptr, 3, block), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(block), 8), std::string(8, '\0'));
    EXPECT_FALSE(fs::exists(file()));

    uint8_t data[8] = {'s', 'a', 'v', 'e', 'd', 'a', 't', 'a'};
    EXPECT_EQ(osEepromWrite(nullptr, 3, data), 0);
    std::string bytes = readFile(file());
    ASSERT_EQ(bytes.size(), 2048u);
    EXPECT_EQ(bytes.substr(24, 8), "savedata");
    EXPECT_TRUE(testsupport::temporaryFilesIn(dir.path()).empty());
}

// A short file keeps the saves it holds; a longer one is not ours, so it is never written over.
TEST_F(Eeprom, AShortFileKeepsItsBytesALongerOneIsLeftAlone) {
    std::string pattern(2049, '\0');
    for (size_t i = 0; i < pattern.size(); i++) pattern[i] = static_cast<char>('a' + i % 26);
    const struct {
        size_t length;
        bool written; // whether a write reaches the file
        const char* line;
    } cases[] = {
        {0, true, "[HALVO-PC] WARNING: EEPROM save file is truncated (read 0 of 2048 bytes); the rest is blank."},
        {100, true, "[HALVO-PC] WARNING: EEPROM save file is truncated (read 100 of 2048 bytes); the rest is blank."},
        {2047, true, "[HALVO-PC] WARNING: EEPROM save file is truncated (read 2047 of 2048 bytes); the rest is blank."},
        {2048, true, nullptr},
        {2049, false, "is longer than 2048 bytes; this run starts blank and saves nothing."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        const std::string original = pattern.substr(0, c.length);
        writeFile(file(), original);
        eepromReset();
        testing::internal::CaptureStderr();
        std::string image(2048, '\1');
        osEepromLongRead(nullptr, 0, reinterpret_cast<uint8_t*>(image.data()), 2048);
        std::string err = testing::internal::GetCapturedStderr();
        if (c.line) {
            EXPECT_NE(err.find(c.line), std::string::npos) << err;
        } else {
            EXPECT_EQ(err, "");
        }
        std::string expected = c.written ? original : std::string();
        expected.resize(2048, '\0');
        EXPECT_EQ(image, expected);

        uint8_t data[8] = {'n', 'e', 'w', 'd', 'a', 't', 'a', '!'};
        testing::internal::CaptureStderr();
        EXPECT_EQ(osEepromWrite(nullptr, 255, data), c.written ? 0 : -1);
        err = testing::internal::GetCapturedStderr();
        if (c.written) {
            expected.replace(2040, 8, "newdata!");
            EXPECT_EQ(readFile(file()), expected);
        } else {
            EXPECT_EQ(readFile(file()), original);
            EXPECT_NE(err.find("[HALVO-PC] EEPROM save skipped: "), std::string::npos) << err;
        }
    }
}

// A run that cannot write its save file says so once, however often the game saves.
TEST_F(Eeprom, SkippedSavesAreReportedOnce) {
    fs::create_directory(file());
    uint8_t data[8] = {1};
    testing::internal::CaptureStderr();
    for (int i = 0; i < 5; i++) EXPECT_EQ(osEepromWrite(nullptr, uint8_t(i), data), -1);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.find("EEPROM save skipped"), err.rfind("EEPROM save skipped")) << err;
    EXPECT_NE(err.find("EEPROM save skipped"), std::string::npos) << err;
}

TEST_F(Eeprom, AFifoInPlaceOfTheFileIsABlankImage) {
    ASSERT_EQ(mkfifo(file().c_str(), 0600), 0);
    alarm(20); // opened like a file, a FIFO waits for a writer forever: fail instead of hanging
    uint8_t block[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    EXPECT_EQ(osEepromRead(nullptr, 0, block), 0);
    alarm(0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(block), 8), std::string(8, '\0'));
}

TEST_F(Eeprom, LongTransfersAreCutAtTheImageEnd) {
    std::string image(2048, '\0');
    for (int i = 0; i < 2048; i++) image[i] = static_cast<char>(i & 0xFF);
    writeFile(file(), image);
    uint8_t buf[16];
    std::fill(buf, buf + 16, 0xEE);
    EXPECT_EQ(osEepromLongRead(nullptr, 255, buf, 16), 0);
    EXPECT_EQ(buf[0], static_cast<uint8_t>(2040 & 0xFF));
    EXPECT_EQ(buf[7], static_cast<uint8_t>(2047 & 0xFF));
    EXPECT_EQ(buf[8], 0xEE); // only 8 bytes copied

    auto before = fs::last_write_time(file());
    uint8_t data[8] = {};
    EXPECT_EQ(osEepromLongWrite(nullptr, 200, data, 0), 0);
    EXPECT_EQ(fs::last_write_time(file()), before);
    EXPECT_EQ(readFile(file()), image);
}

TEST_F(Eeprom, FailedSaveIsReportedEachStepItsOwnLine) {
    writeFile(file(), std::string(2048, 'o'));
    struct Case {
        AtomicFileStage stage;
        int errnum;
        const char* line;
    } cases[] = {
        {AtomicFileStage::Open, EACCES, "EEPROM save failed: fopen("},
        {AtomicFileStage::Write, ENOSPC, "EEPROM save failed: short write to "},
        {AtomicFileStage::Flush, EIO, "EEPROM save failed: flush/sync "},
        {AtomicFileStage::Close, EIO, "EEPROM save failed: fclose("},
        {AtomicFileStage::Replace, EXDEV, "EEPROM save failed: replace "},
    };
    for (const Case& c : cases) {
        platformAtomicFileInjectFault(c.stage, c.errnum);
        uint8_t data[8] = {'n', 'e', 'w', 'd', 'a', 't', 'a', '!'};
        testing::internal::CaptureStderr();
        EXPECT_EQ(osEepromLongWrite(nullptr, 0, data, 8), -1) << c.line;
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(c.line), std::string::npos) << err;
        EXPECT_EQ(readFile(file()), std::string(2048, 'o'));
        EXPECT_TRUE(testsupport::temporaryFilesIn(dir.path()).empty());
        // The game keeps the new data in memory.
        uint8_t back[8];
        osEepromRead(nullptr, 0, back);
        EXPECT_EQ(back[0], 'n');
    }
}

TEST_F(Eeprom, UnreplaceableTargetLeavesNoTemporaryFile) {
    uint8_t first[8];
    osEepromRead(nullptr, 0, first); // loaded while missing
    fs::create_directory(file());    // then a folder in the way: never replaced
    uint8_t data[8] = {1};
    testing::internal::CaptureStderr();
    EXPECT_EQ(osEepromWrite(nullptr, 0, data), -1);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("EEPROM save failed: replace "), std::string::npos) << err;
    EXPECT_TRUE(testsupport::temporaryFilesIn(dir.path()).empty());
    EXPECT_TRUE(fs::is_directory(file()));
}

// A save file that is there but cannot be read is never written over with a blank image.
TEST_F(Eeprom, AnUnreadableSaveFileIsNeverWrittenOver) {
    const struct {
        const char* what;
        void (*make)(const fs::path&);
    } cases[] = {
        {"a loop of links", [](const fs::path& p) { fs::create_symlink(p.filename(), p); }},
        {"a folder", [](const fs::path& p) { fs::create_directory(p); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(file());
        c.make(file());
        eepromReset();
        testing::internal::CaptureStderr();
        uint8_t data[8] = {'n', 'e', 'w'};
        EXPECT_EQ(osEepromWrite(nullptr, 0, data), -1);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("[HALVO-PC] Cannot read the EEPROM save file " + file().string() + ": "), std::string::npos)
            << err;
        EXPECT_NE(err.find("[HALVO-PC] EEPROM save skipped: "), std::string::npos) << err;
        EXPECT_TRUE(fs::is_symlink(file()) || fs::is_directory(file()));
        uint8_t back[8];
        osEepromRead(nullptr, 0, back); // the game keeps what it wrote for this run
        EXPECT_EQ(back[0], 'n');
    }
}

} // namespace
