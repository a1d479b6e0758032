// Texture-replacement packs read from a real folder: sizes passed through, misses remembered,
// nothing read from outside the pack's textures folder.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include <stb_image_write.h>

#include "platform/config/settings_storage.h"
#include "renderer/texture_pack.h"
#include "support/renderer_fixture.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using testsupport::TempDir;

namespace {

void writePng(const fs::path& p, int w, int h, uint8_t seed) {
    std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
    for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<uint8_t>(seed + i);
    ASSERT_TRUE(stbi_write_png(p.c_str(), w, h, 4, px.data(), w * 4));
}

class TexturePack : public testsupport::RendererTest {
protected:
    void SetUp() override {
        RendererTest::SetUp();
        fs::create_directory(dir / "textures");
        std::snprintf(g_pcTexturePack, sizeof g_pcTexturePack, "%s", dir.str().c_str());
    }
    void TearDown() override {
        g_pcTexturePack[0] = '\0';
        RendererTest::TearDown();
    }
    TempDir dir;
};

} // namespace

TEST_F(TexturePack, OffWhenTheSettingIsEmpty) {
    g_pcTexturePack[0] = '\0';
    uint8_t* px = nullptr;
    int w = 0, h = 0;
    EXPECT_FALSE(texture_pack_enabled());
    EXPECT_FALSE(texture_pack_try_load(5, &px, &w, &h));
}

TEST_F(TexturePack, ReplacementKeepsItsOwnSizeAndPixels) {
    writePng(dir / "textures" / "tok0005.png", 3, 2, 40);
    writePng(dir / "textures" / "tok0321.png", 1, 1, 0);
    uint8_t* px = nullptr;
    int w = 0, h = 0;
    ASSERT_TRUE(texture_pack_enabled());
    ASSERT_TRUE(texture_pack_try_load(5, &px, &w, &h));
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 2);
    for (int i = 0; i < 24; ++i) ASSERT_EQ(px[i], static_cast<uint8_t>(40 + i)) << i;
    texture_pack_free(px);
    ASSERT_TRUE(texture_pack_try_load(321, &px, &w, &h));
    texture_pack_free(px);
}

TEST_F(TexturePack, RefusesWhatIsNotAReplacementInsideThePack) {
    TempDir outside;
    writePng(outside / "tok0007.png", 2, 2, 1);
    fs::create_symlink(outside / "tok0007.png", dir / "textures" / "tok0007.png");
    testsupport::writeFile(dir / "textures" / "tok0008.png", "not a png");
    writePng(dir / "textures" / "tok4096.png", 2, 2, 1);
    const int numbers[] = {7, 8, 4096, -1, 9};
    for (int n : numbers) {
        uint8_t* px = reinterpret_cast<uint8_t*>(1);
        int w = 1, h = 1;
        EXPECT_FALSE(texture_pack_try_load(n, &px, &w, &h)) << n;
        EXPECT_EQ(px, nullptr);
        EXPECT_EQ(w, 0);
    }
}

TEST_F(TexturePack, AMissIsNeverRetriedAndALoadSurvivesTheFileGoing) {
    uint8_t* px = nullptr;
    int w = 0, h = 0;
    EXPECT_FALSE(texture_pack_try_load(12, &px, &w, &h));
    writePng(dir / "textures" / "tok0012.png", 2, 2, 0);
    EXPECT_FALSE(texture_pack_try_load(12, &px, &w, &h));

    writePng(dir / "textures" / "tok0013.png", 2, 2, 0);
    ASSERT_TRUE(texture_pack_try_load(13, &px, &w, &h));
    texture_pack_free(px);
    fs::remove(dir / "textures" / "tok0013.png");
    EXPECT_FALSE(texture_pack_try_load(13, &px, &w, &h)); // gone now, and remembered as a miss
}

TEST_F(TexturePack, FolderWithoutTexturesWarnsOnceAndReplacesNothing) {
    fs::remove(dir / "textures");
    uint8_t* px = nullptr;
    int w = 0, h = 0;
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(texture_pack_try_load(1, &px, &w, &h));
    EXPECT_FALSE(texture_pack_try_load(2, &px, &w, &h));
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("[texpack] WARNING: texture pack '" + dir.str() + "' has no readable 'textures/' directory"),
              std::string::npos);
    EXPECT_EQ(err.find("WARNING", err.find("WARNING") + 1), std::string::npos);
}

TEST_F(TexturePack, ReportsAnActivePackOnce) {
    uint8_t* px = nullptr;
    int w = 0, h = 0;
    ::testing::internal::CaptureStderr();
    texture_pack_try_load(1, &px, &w, &h);
    texture_pack_try_load(2, &px, &w, &h);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[texpack] HD texture pack active: " + dir.str() + "\n");
}
