// The save EEPROM image file: blank start, truncated and long files, the cut of long transfers,
// and failed saves that leave the old file and no temporary file behind.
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
        eepromResetForTests();
    }
    void TearDown() override {
        platformAtomicFileInjectFault(AtomicFileStage::None, 0);
        eepromResetForTests();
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

TEST_F(Eeprom, ShortFileIsBlankLongFileLoadsItsFirstImage) {
    writeFile(file(), std::string(100, 'x'));
    testing::internal::CaptureStderr();
    uint8_t block[8];
    osEepromRead(nullptr, 0, block);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("[HALVO-PC] WARNING: EEPROM save file is truncated (read 100 of 2048 bytes); treating as blank."),
              std::string::npos);
    EXPECT_EQ(block[0], 0);

    eepromResetForTests();
    std::string big(2048, 'a');
    big += std::string(2048, 'b');
    writeFile(file(), big);
    uint8_t last[8];
    osEepromRead(nullptr, 255, last);
    EXPECT_EQ(last[7], 'a');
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
        eepromResetForTests();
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
