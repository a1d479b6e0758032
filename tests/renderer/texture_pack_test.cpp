// Texture-replacement packs read from a real folder: sizes passed through, misses remembered,
// nothing read from outside the pack's textures folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <stb_image_write.h>

#include "formats/big_endian.h"
#include "renderer/texture_pack.h"
#include "support/renderer_fixture.h"
#include "support/settings_override.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using testsupport::TempDir;

namespace {

// Writes an RGBA picture whose bytes count up from the seed and wrap at 256, so a test can work
// out any byte from its index. A failed assertion here returns from this helper only; the calling
// test carries on.
void writePng(const fs::path& p, int w, int h, uint8_t seed) {
    std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
    for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<uint8_t>(seed + i);
    ASSERT_TRUE(stbi_write_png(p.c_str(), w, h, 4, px.data(), w * 4));
}

// PNG stores its integers with the high byte first, whatever the host's order.
void putBe32(std::string& out, uint32_t v) {
    uint8_t bytes[4];
    bigendian::write32(bytes, v);
    out.append(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

// Appends one PNG chunk: length, type, data, checksum. The length counts the data alone, while the
// CRC covers the type and the data together, which is why the two are joined first.
void putChunk(std::string& out, const char* type, const std::string& data) {
    putBe32(out, static_cast<uint32_t>(data.size()));
    const std::string body = type + data;
    out += body;
    putBe32(out, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), body.size())));
}

// A valid black one-bit greyscale PNG: a side of 8,192 takes a few kilobytes on disk and 256 MiB
// once decoded to RGBA.
std::string blackPng(uint32_t side) {
    std::string ihdr;
    putBe32(ihdr, side);
    putBe32(ihdr, side);
    // The length is given because the bytes include zeros, and a plain C string would end at the
    // first one.
    ihdr += std::string("\x01\x00\x00\x00\x00", 5); // depth 1, greyscale, deflate, no filter, no interlace
    // Each row is one filter byte followed by its pixels packed eight to a byte. For a side of
    // 8,192 that is 1 + 1,024 bytes, or 8,396,800 in all. Zero serves for both parts: no filter,
    // and black pixels.
    const std::string rows(static_cast<size_t>(side) * (1 + (side + 7) / 8), '\0');
    uLongf packedSize = compressBound(rows.size());
    std::string packed(packedSize, '\0');
    compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(rows.data()),
              rows.size(), 9);
    // compress2 has replaced the upper bound in packedSize with the real length, so the unused
    // tail is cut off.
    packed.resize(packedSize);
    std::string png("\x89PNG\r\n\x1a\n", 8);
    putChunk(png, "IHDR", ihdr);
    putChunk(png, "IDAT", packed);
    putChunk(png, "IEND", "");
    return png;
}

// Gives each test a pack of its own: a temporary folder with an empty textures folder in it, and
// the setting pointing there.
class TexturePack : public testsupport::RendererTest {
protected:
    void SetUp() override {
        RendererTest::SetUp();
        fs::create_directory(dir / "textures");
        const std::string setting = "Video.TexturePack=" + dir.str();
        ASSERT_TRUE(testsupport::configOverride({setting.c_str()}));
    }
    void TearDown() override {
        // The setting is cleared while the folder still exists, since dir is removed only when the
        // fixture object is destroyed. No later test is left with the path of a deleted pack.
        testsupport::configOverride({"Video.TexturePack="});
        RendererTest::TearDown();
    }
    TempDir dir;
};

} // namespace

TEST_F(TexturePack, OffWhenTheSettingIsEmpty) {
    // Undoes the path that SetUp put in the setting.
    ASSERT_TRUE(testsupport::configOverride({"Video.TexturePack="}));
    const uint8_t* px = nullptr;
    int w = 0, h = 0;
    EXPECT_FALSE(texture_pack_enabled());
    EXPECT_FALSE(texture_pack_try_load(5, &px, &w, &h));
}

TEST_F(TexturePack, ReplacementKeepsItsOwnSizeAndPixels) {
    writePng(dir / "textures" / "tok0005.png", 3, 2, 40);
    writePng(dir / "textures" / "tok0321.png", 1, 1, 0);
    const uint8_t* px = nullptr;
    int w = 0, h = 0;
    ASSERT_TRUE(texture_pack_enabled());
    ASSERT_TRUE(texture_pack_try_load(5, &px, &w, &h));
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 2);
    // 3 x 2 pixels of 4 bytes make 24 bytes, running from 40 to 63.
    for (int i = 0; i < 24; ++i) ASSERT_EQ(px[i], static_cast<uint8_t>(40 + i)) << i;
    ASSERT_TRUE(texture_pack_try_load(321, &px, &w, &h));
}

TEST_F(TexturePack, RefusesWhatIsNotAReplacementInsideThePack) {
    TempDir outside;
    writePng(outside / "tok0007.png", 2, 2, 1);
    fs::create_symlink(outside / "tok0007.png", dir / "textures" / "tok0007.png");
    testsupport::writeFile(dir / "textures" / "tok0008.png", "not a png");
    writePng(dir / "textures" / "tok4096.png", 2, 2, 1);
    // A FIFO would wait for a writer forever if opened like a file; the alarm turns a hang into a failure.
    ASSERT_EQ(mkfifo((dir / "textures" / "tok0010.png").c_str(), 0600), 0);
    const std::string huge = blackPng(8192);
    // Shows that the file on disk is small, so what this case exercises is the decoded size.
    ASSERT_LT(huge.size(), 64u * 1024u);
    testsupport::writeFile(dir / "textures" / "tok0011.png", huge);
    alarm(20);
    // In order: a link leading out of the pack, a file that is no PNG, a number refused although
    // its file exists, a negative number, a number with no file, the FIFO, and the picture too
    // large once decoded.
    const int numbers[] = {7, 8, 4096, -1, 9, 10, 11};
    for (int n : numbers) {
        // The outputs start with values a failure must clear; starting from null and zero would
        // prove nothing.
        const uint8_t* px = reinterpret_cast<const uint8_t*>(1);
        int w = 1, h = 1;
        EXPECT_FALSE(texture_pack_try_load(n, &px, &w, &h)) << n;
        EXPECT_EQ(px, nullptr);
        EXPECT_EQ(w, 0);
    }
    alarm(0);
    // A picture within the decoded limit in the same form is taken.
    testsupport::writeFile(dir / "textures" / "tok0012.png", blackPng(64));
    const uint8_t* px = nullptr;
    int w = 0, h = 0;
    ASSERT_TRUE(texture_pack_try_load(12, &px, &w, &h));
    EXPECT_EQ(w, 64);
}

TEST_F(TexturePack, ALinkedTexturesFolderIsRefusedLikeALinkedFile) {
    TempDir outside;
    writePng(outside / "tok0007.png", 2, 2, 1);
    // The folder is still empty, so a plain remove works, and the link can then take its name.
    fs::remove(dir / "textures");
    fs::create_directory_symlink(outside.path(), dir / "textures");
    const uint8_t* px = nullptr;
    int w = 0, h = 0;
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(texture_pack_try_load(7, &px, &w, &h));
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("[texpack] WARNING: texture pack '" + dir.str() + "' has no readable 'textures/' directory"),
              std::string::npos)
        << err;
}

// Misses are remembered by number: 12 is asked for before its file exists, and the good file
// written afterwards changes nothing. A success is different, as the second request for 13 notices
// that its file has gone.
TEST_F(TexturePack, AMissIsNeverRetriedAndALoadSurvivesTheFileGoing) {
    const uint8_t* px = nullptr;
    int w = 0, h = 0;
    EXPECT_FALSE(texture_pack_try_load(12, &px, &w, &h));
    writePng(dir / "textures" / "tok0012.png", 2, 2, 0);
    EXPECT_FALSE(texture_pack_try_load(12, &px, &w, &h));

    writePng(dir / "textures" / "tok0013.png", 2, 2, 0);
    ASSERT_TRUE(texture_pack_try_load(13, &px, &w, &h));
    fs::remove(dir / "textures" / "tok0013.png");
    EXPECT_FALSE(texture_pack_try_load(13, &px, &w, &h)); // gone now, and remembered as a miss

    // A file that is there but fails to decode is a miss too: mended in place, it is not read again.
    const struct {
        int number;
        std::string bytes;
    } undecodable[] = {
        {20, "not a png"},
        {21, blackPng(8192)},             // too large once decoded
        {22, blackPng(16).substr(0, 40)}, // cut off after its header
    };
    for (const auto& c : undecodable) {
        SCOPED_TRACE(c.number);
        char name[16];
        std::snprintf(name, sizeof name, "tok%04d.png", c.number);
        testsupport::writeFile(dir / "textures" / name, c.bytes);
        EXPECT_FALSE(texture_pack_try_load(c.number, &px, &w, &h));
        // The file is now a good picture under the same name, so a second refusal can come only
        // from the remembered miss.
        writePng(dir / "textures" / name, 2, 2, 0);
        EXPECT_FALSE(texture_pack_try_load(c.number, &px, &w, &h));
    }
}

TEST_F(TexturePack, FolderWithoutTexturesWarnsOnceAndReplacesNothing) {
    fs::remove(dir / "textures");
    const uint8_t* px = nullptr;
    int w = 0, h = 0;
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(texture_pack_try_load(1, &px, &w, &h));
    // A different number, so the remembered miss of the first cannot be what keeps the second
    // request quiet.
    EXPECT_FALSE(texture_pack_try_load(2, &px, &w, &h));
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("[texpack] WARNING: texture pack '" + dir.str() + "' has no readable 'textures/' directory"),
              std::string::npos);
    // Searches again from just past the first warning, which the check above has located; finding
    // nothing means it was printed once.
    EXPECT_EQ(err.find("WARNING", err.find("WARNING") + 1), std::string::npos);
}

TEST_F(TexturePack, ReportsAnActivePackOnce) {
    const uint8_t* px = nullptr;
    int w = 0, h = 0;
    ::testing::internal::CaptureStderr();
    texture_pack_try_load(1, &px, &w, &h);
    texture_pack_try_load(2, &px, &w, &h);
    // Compares the whole of stderr, so a repeated report fails the test, and so would a message
    // about the two missing files.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[texpack] HD texture pack active: " + dir.str() + "\n");
}

// One picture linked under several numbers is read and decoded once, however far apart the numbers
// are asked for; another file, or the same file rewritten, is decoded again.
TEST_F(TexturePack, APictureLinkedUnderSeveralNumbersIsDecodedOnce) {
    enum class Second { Link, Copy, LinkRewritten };
    struct Case {
        const char* name;
        Second second;
        // The decodes expected in total for both numbers, counted from the reset at the start of
        // the case.
        uint32_t decodes;
        int secondWidth;
    };
    const Case cases[] = {
        {"hard link", Second::Link, 1, 4},
        {"copy of the same bytes", Second::Copy, 2, 4},
        {"link, the file rewritten before the second number", Second::LinkRewritten, 2, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Creating a link or a copy fails if the name is taken, so the previous case's files go
        // first. Removing a name that does not exist is no error, which covers the first case.
        for (const char* name : {"tok0005.png", "tok0007.png"}) fs::remove(dir / "textures" / name);
        texture_pack_reset();
        const fs::path first = dir / "textures" / "tok0005.png", second = dir / "textures" / "tok0007.png";
        writePng(first, 4, 2, 9);
        // The copy has equal bytes but is a separate file, so it must be decoded again; the hard
        // link is a second name for the same file.
        if (c.second == Second::Copy) fs::copy_file(first, second);
        else fs::create_hard_link(first, second);

        const uint8_t* px = nullptr;
        int w = 0, h = 0;
        ASSERT_TRUE(texture_pack_try_load(5, &px, &w, &h));
        // Copied now because the next request overwrites px, and the pixels are compared again at
        // the end.
        const std::vector<uint8_t> firstPixels(px, px + static_cast<size_t>(w) * h * 4);
        // A number with no file between the two keeps the decoded picture.
        EXPECT_FALSE(texture_pack_try_load(6, &px, &w, &h));
        // Writing through the first name changes the file in place, so the second name shows the
        // new picture too. It is 3 wide instead of 4 and starts at byte 100, so a stale decoded
        // picture would be noticed.
        if (c.second == Second::LinkRewritten) writePng(first, 3, 2, 100);
        ASSERT_TRUE(texture_pack_try_load(7, &px, &w, &h));
        EXPECT_EQ(texture_pack_decodes(), c.decodes);
        EXPECT_EQ(w, c.secondWidth);
        EXPECT_EQ(h, 2);
        if (c.second != Second::LinkRewritten)
            EXPECT_EQ(std::vector<uint8_t>(px, px + static_cast<size_t>(w) * h * 4), firstPixels);
        else
            EXPECT_EQ(px[0], 100);
    }
}
