// rom_validate_test.cpp -- the one-sentence verdict on a chosen cartridge image.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/rom/rom_validate.h"
#include "support/temp_dir.h"
#include "tools/fixture/fixture.h"

namespace fs = std::filesystem;

namespace {

// A file of the given size whose first bytes are `head` (the rest sparse zeros).
std::string sizedFile(const testsupport::TempDir& dir, const std::string& name, uintmax_t size,
                      const std::vector<uint8_t>& head) {
    const fs::path p = dir / name;
    // Only the head is written; resize_file then adds zeros up to the size, or cuts the head when
    // the size is smaller.
    testsupport::writeFile(p, std::string(head.begin(), head.end()));
    fs::resize_file(p, size);
    return p.string();
}

// A big-endian header with a title and a region letter.
std::vector<uint8_t> header(const char* title, char region) {
    // 64 bytes reach past the region letter at 0x3E. Whatever the title does not fill stays zero.
    std::vector<uint8_t> h(64, 0);
    h[0] = 0x80;
    h[1] = 0x37;
    // At most 20 characters are copied, to 0x20 through 0x33, and a shorter title is followed by
    // zeros, not spaces.
    for (size_t i = 0; title[i] && i < 20; ++i) h[0x20 + i] = static_cast<uint8_t>(title[i]);
    h[0x3E] = static_cast<uint8_t>(region);
    return h;
}

TEST(RomValidate, TheThreeByteOrdersOfOneImageGiveTheSameVerdict) {
    testsupport::TempDir dir;
    fixture::Image img = fixture::fxNewImage();
    img.bytes[0x3E] = 'E';
    const struct {
        fixture::ByteOrder order;
        const char* file;
        const char* format;
    } orders[] = {{fixture::ByteOrder::Z64, "a.z64", "z64"},
                  {fixture::ByteOrder::V64, "a.v64", "v64"},
                  {fixture::ByteOrder::Qzo, "a.qzo", "qzo"}};
    for (const auto& o : orders) {
        const std::string path = (dir / o.file).string();
        ASSERT_TRUE(fixture::fxWriteFile(img, path, o.order));
        const QeltRomValidation v = qelt_validate_rom(path.c_str());
        EXPECT_EQ(v.ok, 1) << o.file;
        EXPECT_STREQ(v.format, o.format);
        EXPECT_STREQ(v.region, "US");
        EXPECT_STREQ(v.title, "QUELLSPAR");
        EXPECT_EQ(v.size, 0xC00000);
        // The escapes are the UTF-8 bytes of a long dash, and 0xC00000 bytes are exactly 12.0 MB.
        EXPECT_EQ(std::string(v.message), std::string("Quellspar K44 (US) \xE2\x80\x94 ") + o.format + ", 12.0 MB. Ready to play.");
    }
}

TEST(RomValidate, SizeBoundsAreInclusiveAndCheckedBeforeTheHeader) {
    testsupport::TempDir dir;
    // The lower-case title also checks that the name is matched without regard to case.
    const std::vector<uint8_t> good = header("quellspar", 'J');
    struct Case {
        uintmax_t size;
        bool ok;
    };
    // 0x400000 is 4 MB and 0x4000000 is 64 MB. Both limits are accepted, while one byte below or
    // above is refused.
    for (const Case c : {Case{0x400000, true}, Case{0x4000000, true}, Case{0x3FFFFF, false}, Case{0x4000001, false}}) {
        const QeltRomValidation v = qelt_validate_rom(sizedFile(dir, "s.z64", c.size, good).c_str());
        EXPECT_EQ(v.ok, c.ok ? 1 : 0) << c.size;
        // A refused size is not reported back: the field stays 0.
        EXPECT_EQ(v.size, c.ok ? static_cast<int32_t>(c.size) : 0);
    }
    // Sixteen bytes hold the magic but neither title nor region, so the verdict has to come from
    // the size alone, and the format stays unknown.
    const QeltRomValidation tiny = qelt_validate_rom(sizedFile(dir, "tiny.z64", 16, good).c_str());
    EXPECT_STREQ(tiny.message, "Unexpected size: 0.0 MB (expected ~16 MB).");
    EXPECT_STREQ(tiny.format, "???");
    EXPECT_EQ(tiny.size, 0);
}

TEST(RomValidate, HeaderVerdicts) {
    testsupport::TempDir dir;
    struct Case {
        std::vector<uint8_t> head;
        int ok;
        const char* region;
        const char* title;
        // Null leaves the message unchecked for that case.
        const char* message;
    };
    std::vector<uint8_t> badMagic = header("QUELLSPAR", 'E');
    // The first byte is still right. One wrong magic byte is enough, and the region and title in
    // this header must then not be reported.
    badMagic[1] = 0x00;
    std::vector<uint8_t> embeddedNul = header("OTHER", 'E');
    // "OTHER", a NUL, then "QUELLSPAR": the search stops at the NUL.
    for (int i = 0; i < 9; ++i) embeddedNul[0x26 + i] = static_cast<uint8_t>("QUELLSPAR"[i]);
    const Case cases[] = {
        {header("OTHER GAME   ", 'P'), 0, "EU", "OTHER GAME", "Valid Ostra ROM but not Quellspar (title: \"OTHER GAME\")."},
        {header("The Quellspar Game", 'D'), 1, "??", "The Quellspar Game", nullptr},
        {header("quellspar", 'J'), 1, "JP", "quellspar", "Quellspar K44 (JP) \xE2\x80\x94 z64, 8.0 MB. Ready to play."},
        {header("", 'E'), 0, "US", "", "Valid Ostra ROM but not Quellspar (title: \"\")."},
        {embeddedNul, 0, "US", "OTHER", nullptr},
        {badMagic, 0, "??", "", "Not a recognized Ostra ROM (bad magic)."},
    };
    for (const Case& c : cases) {
        // 8 MB is well inside the size limits, so the header alone decides. Each case overwrites
        // the same file.
        const QeltRomValidation v = qelt_validate_rom(sizedFile(dir, "h.z64", 8 << 20, c.head).c_str());
        EXPECT_EQ(v.ok, c.ok) << v.message;
        EXPECT_STREQ(v.region, c.region);
        EXPECT_STREQ(v.title, c.title);
        if (c.message) {
            EXPECT_STREQ(v.message, c.message);
        }
    }
}

TEST(RomValidate, MissingOrUnreadableInput) {
    testsupport::TempDir dir;
    EXPECT_STREQ(qelt_validate_rom(nullptr).message, "No file selected.");
    EXPECT_STREQ(qelt_validate_rom("").message, "No file selected.");
    EXPECT_STREQ(qelt_validate_rom((dir / "none.z64").c_str()).message, "Cannot open file.");
    // A folder exists but is no image; it must give a verdict with an unknown format.
    const QeltRomValidation folder = qelt_validate_rom(dir.str().c_str());
    EXPECT_EQ(folder.ok, 0);
    EXPECT_STREQ(folder.format, "???");
    ASSERT_EQ(mkfifo((dir / "fifo.z64").c_str(), 0600), 0);
    alarm(20); // opened like a file, a FIFO waits for a writer forever: fail instead of hanging
    EXPECT_STREQ(qelt_validate_rom((dir / "fifo.z64").c_str()).message, "Cannot open file.");
    // Cancels the pending alarm; otherwise its signal would end the process during a later test.
    alarm(0);
}

} // namespace
