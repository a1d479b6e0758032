// Replacing files through a temporary file: the old file survives every failed step.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/fs/atomic_file.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

class AtomicFile : public ::testing::Test {
protected:
    void TearDown() override { platformAtomicFileInjectFault(AtomicFileStage::None, 0); }
    TempDir dir;
};

TEST_F(AtomicFile, ReplacesTheTargetAndLeavesNoTemporaryFile) {
    fs::path target = dir / "halvo.ini";
    ASSERT_TRUE(writeFile(target, "old contents that are longer\n"));
    std::string err;
    const std::string fresh = "new\n";
    ASSERT_TRUE(platformWriteFileAtomic(target.c_str(), fresh.data(), fresh.size(), &err)) << err;
    EXPECT_EQ(readFile(target), fresh);
    EXPECT_FALSE(fs::exists(dir / "halvo.ini.tmp"));
}

TEST_F(AtomicFile, EveryFailedStepKeepsTheOldFileAndRemovesTheTemporary) {
    const struct {
        AtomicFileStage stage;
        int errnum;
    } cases[] = {{AtomicFileStage::Open, EACCES},  {AtomicFileStage::Write, ENOSPC}, {AtomicFileStage::Flush, EIO},
                 {AtomicFileStage::Close, EIO}, {AtomicFileStage::Replace, EXDEV}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.stage));
        fs::path target = dir / "halvo_eeprom.bin";
        ASSERT_TRUE(writeFile(target, "intact"));
        platformAtomicFileInjectFault(c.stage, c.errnum);
        std::string err;
        EXPECT_FALSE(platformWriteFileAtomic(target.c_str(), "replacement", 11, &err));
        EXPECT_EQ(err, std::strerror(c.errnum));
        EXPECT_EQ(readFile(target), "intact");
        EXPECT_FALSE(fs::exists(dir / "halvo_eeprom.bin.tmp"));

        AtomicFileError detail;
        EXPECT_FALSE(platformWriteFileAtomicEx(target.c_str(), "replacement", 11, &detail));
        EXPECT_EQ(detail.stage, c.stage);
        EXPECT_EQ(detail.tmpPath, target.string() + ".tmp");
    }
}

TEST_F(AtomicFile, MissingFolderFailsAtOpenWithTheSystemsReason) {
    fs::path target = dir / "no-such-folder" / "file.bin";
    AtomicFileError detail;
    EXPECT_FALSE(platformWriteFileAtomicEx(target.c_str(), "x", 1, &detail));
    EXPECT_EQ(detail.stage, AtomicFileStage::Open);
    EXPECT_EQ(detail.errnum, ENOENT);
}
