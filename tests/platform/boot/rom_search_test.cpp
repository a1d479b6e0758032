// The image search of the boot.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/boot/rom_search.h"
#include "support/standard_image.h"
#include "support/temp_dir.h"
#include "tools/fixture/fixture.h"

namespace {

// Runs the search with the working directory and HOME set for the test, then restores both.
class RomSearch : public ::testing::Test {
protected:
    void SetUp() override {
        old_cwd_ = std::filesystem::current_path();
        const char* h = std::getenv("HOME");
        // An unset HOME and an empty one differ, and old_home_ alone could not tell them apart.
        had_home_ = h != nullptr;
        if (h) old_home_ = h;
        std::filesystem::create_directories(cwd() );
        std::filesystem::create_directories(home() / "Documents");
        ASSERT_EQ(chdir(cwd().c_str()), 0);
        setenv("HOME", home().c_str(), 1);
    }
    // This also puts HOME back after a test that unset it itself.
    void TearDown() override {
        std::filesystem::current_path(old_cwd_);
        if (had_home_) setenv("HOME", old_home_.c_str(), 1);
        else unsetenv("HOME");
    }
    // Work folder and home are siblings, so scanning one does not come across the images of the
    // other.
    std::filesystem::path cwd() const { return dir_.path() / "work"; }
    std::filesystem::path home() const { return dir_.path() / "home"; }
    void writeImage(const std::filesystem::path& p, fixture::ByteOrder order) {
        std::string err;
        // A failed ASSERT leaves just this helper; the calling test goes on.
        ASSERT_TRUE(fixture::fxWriteFile(image_, p.string(), order, &err)) << err;
    }
    testsupport::TempDir dir_;
    fixture::Image image_ = testsupport::standardImage();
    std::filesystem::path old_cwd_;
    std::string old_home_;
    bool had_home_ = false;
};

} // namespace

// The default name holds twelve bytes of text and still beats a real image beside it. It comes
// back bare, without the "./" that a scanned name gets.
TEST_F(RomSearch, ADefaultNameWinsWithoutBeingChecked) {
    testsupport::writeFile(cwd() / "halvo.z64", "not an image");
    writeImage(cwd() / "other.z64", fixture::ByteOrder::Z64);
    const char* p = romSearchDefault();
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p, "halvo.z64");
}

// The upper-case extension is accepted, and the path is the scanned folder "." joined to the name.
TEST_F(RomSearch, TheWorkingDirectoryIsScannedBeforeHome) {
    writeImage(cwd() / "Game.Z64", fixture::ByteOrder::Z64);
    writeImage(home() / "Documents" / "home.z64", fixture::ByteOrder::Z64);
    const char* p = romSearchDefault();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::string(p), "./Game.Z64");
}

TEST_F(RomSearch, HomeSubfoldersAreScannedWhenTheWorkingDirectoryHasNone) {
    writeImage(home() / "Documents" / "home.z64", fixture::ByteOrder::Z64);
    const char* p = romSearchDefault();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::string(p), (home() / "Documents" / "home.z64").string());
}

// The first two files hold a proper image in another byte order; the third has the right extension
// but just 64 bytes.
TEST_F(RomSearch, OtherByteOrdersAndWrongSizesAreNotPickedUp) {
    writeImage(cwd() / "swapped.v64", fixture::ByteOrder::V64);
    writeImage(cwd() / "reversed.qzo", fixture::ByteOrder::Qzo);
    testsupport::writeFile(cwd() / "small.z64", std::string(64, '\0'));
    EXPECT_EQ(romSearchDefault(), nullptr);
}

TEST_F(RomSearch, WithoutHomeOnlyTheDefaultsAndTheWorkingDirectoryAreSearched) {
    writeImage(home() / "Documents" / "home.z64", fixture::ByteOrder::Z64);
    unsetenv("HOME");
    EXPECT_EQ(romSearchDefault(), nullptr);
    // An empty folder name and a folder that does not exist both count as nothing found, not as an
    // error.
    EXPECT_EQ(scanDirForRom(""), 0);
    EXPECT_EQ(scanDirForRom((home() / "missing").c_str()), 0);
}

TEST_F(RomSearch, TheTitleWordMayStartAnywhereInItsWindow) {
    fixture::Image shifted = fixture::fxNewImage();
    // Clearing 0x20 to 0x3F removes whatever title the new image came with, so the word copied in
    // next is the one that decides.
    std::fill(shifted.bytes.begin() + 0x20, shifted.bytes.begin() + 0x40, 0);
    // The nine letters fill 0x2B to 0x33, the last place where they are still found. Started at
    // 0x2C they would end at 0x34, one byte past the window, and the second scan gives 0.
    std::memcpy(shifted.bytes.data() + 0x2B, "QUELLSPAR", 9);
    std::string err;
    ASSERT_TRUE(fixture::fxWriteFile(shifted, (cwd() / "late.z64").string(), fixture::ByteOrder::Z64, &err));
    EXPECT_EQ(scanDirForRom("."), 1);
    std::memset(shifted.bytes.data() + 0x2B, 0, 9);
    std::memcpy(shifted.bytes.data() + 0x2C, "QUELLSPAR", 9);
    // The same name is written again on purpose: a second file would leave the first one there to
    // be found.
    ASSERT_TRUE(fixture::fxWriteFile(shifted, (cwd() / "late.z64").string(), fixture::ByteOrder::Z64, &err));
    EXPECT_EQ(scanDirForRom("."), 0);
}
