// Level shrinking, the nearest palette colour, the palette store and predictor reconstruction.
#include <gtest/gtest.h>

#include <cstring>

#include "formats/tex_format.h"
#include "game/tex/tex.h"
#include "platform/rom/rom.h"
#include "tools/fixture/fixture_tex.h"
#include "support/lent_image.h"

using namespace texfmt;

TEST(TexShrink, FourTexelsAverageWithEachChannelsRounding) {
    struct Case { const char* what; int format; uint32_t t[4]; uint32_t want; };
    const Case cases[] = {
        {"RGBA16 alphas 1,1,0,0 round up", kFmtRGBA16, {0x0001, 0x0001, 0x0000, 0x0000}, 0x0001},
        {"RGBA16 red 31,31,30,0", kFmtRGBA16, {31u << 11, 31u << 11, 30u << 11, 0}, 23u << 11},
        {"IA16 alphas 1,1,0,0 round down", kFmtIA16, {0x0001, 0x0001, 0x0000, 0x0000}, 0x0000},
        {"RGBA32 alpha (sum + 1) >> 2", kFmtRGBA32, {0x10203005, 0x10203005, 0x10203005, 0x10203000}, 0x10203004},
        {"I8 rounds up", kFmtI8, {1, 1, 1, 0}, 1},
    };
    for (const Case& c : cases) {
        const int bytesPer = kFormatDepth[c.format] == 3 ? 4 : kFormatDepth[c.format] == 2 ? 2 : 1;
        uint8_t src[2 * 16] = {}, dst[16] = {};
        const uint32_t row = texRowBytes(c.format, 2);
        std::memcpy(src, &c.t[0], size_t(bytesPer));
        std::memcpy(src + bytesPer, &c.t[1], size_t(bytesPer));
        std::memcpy(src + row, &c.t[2], size_t(bytesPer));
        std::memcpy(src + row + bytesPer, &c.t[3], size_t(bytesPer));
        ASSERT_EQ(texShrinkNonPaletted(src, dst, 2, 2, c.format), texRowBytes(c.format, 1)) << c.what;
        uint32_t got = 0;
        std::memcpy(&got, dst, size_t(bytesPer));
        EXPECT_EQ(got, c.want) << c.what;
    }
    // A 1x1 texture shrinks to itself: both rows and both columns are the one texel.
    uint8_t one[8] = {200}, out[8] = {};
    EXPECT_EQ(texShrinkNonPaletted(one, out, 1, 1, kFmtI8), 8u);
    EXPECT_EQ(out[0], 200);
}

TEST(TexShrink, NearestPaletteIndexWindows) {
    // The best match is the last entry: the RGBA16 window stops short of it, the IA16 one includes it.
    const uint16_t rgba[] = {1u << 11 | 1, 2u << 11 | 1, 30u << 11 | 1};
    EXPECT_EQ(texFindClosestColourIndexRGBA(rgba, 3, 29, 0, 0, 1), 1);
    EXPECT_EQ(texFindClosestColourIndexRGBA(rgba, 3, 30, 0, 0, 1), 2); // exact matches are always found
    const uint16_t ia[] = {1u << 8 | 255, 2u << 8 | 255, 30u << 8 | 255};
    EXPECT_EQ(texFindClosestColourIndexIA(ia, 3, 29, 255), 2);
}

TEST(TexPalettes, StoreKeepsOneEntryPerNumberAndAFixedCapacity) {
    texResetPaletteCache();
    const uint16_t a[] = {1, 2, 3}, b[] = {9};
    texStorePalette(40, a, 3);
    texStorePalette(40, b, 1);
    int count = 0;
    const uint16_t* got = texGetPalette(40, &count);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(got[0], 9);
    texResetPaletteCache();
    for (int n = 0; n < 4096; ++n) texStorePalette(n, a, 3);
    EXPECT_NE(texGetPalette(4095, nullptr), nullptr);
    texStorePalette(4096, a, 3); // above the numbers the store takes
    EXPECT_EQ(texGetPalette(4096, nullptr), nullptr);
    texResetPaletteCache();
    EXPECT_EQ(texGetPalette(40, nullptr), nullptr);
}

TEST(TexBlur, PredictorModes) {
    uint8_t zeros[4] = {};
    texBlur(zeros, 2, 2, 3, 32);
    EXPECT_EQ(std::memcmp(zeros, "\0\0\0\0", 4), 0);
    uint8_t kept[4] = {40, 200, 31, 0};
    texBlur(kept, 2, 2, 7, 32);
    EXPECT_EQ(kept[0], 40);
    EXPECT_EQ(kept[1], 200);
    // Mode 0 (left neighbour) turns residuals 5, 1, 1 into a running sum modulo 8.
    uint8_t row[3] = {5, 1, 3};
    texBlur(row, 3, 1, 0, 8);
    EXPECT_EQ(row[1], 6);
    EXPECT_EQ(row[2], 1);
}

TEST(TexShrink, ZlibLevelsBuiltBeyondTheIndexAreaAreDropped) {
    testsupport::LentImage lent;
    ASSERT_TRUE(lent.lend()) << testsupport::textureImage().error;
    set_mt_tex_alloc();
    texLoadFromTextureNum(fixture::kFxTexZlibShrink, nullptr);
    const TexPoolEntry* e = texFindInPool(fixture::kFxTexZlibShrink, nullptr);
    ASSERT_NE(e, nullptr);
    // 48x32 (1,536) + 24x16 (384) + 12x8 (128) fill the 2,048 bytes; the 6x4 level would pass them.
    EXPECT_EQ(texEntryLevelCount(*e), 3);
    EXPECT_EQ(g_MainTexPool.dataCursor - e->data, 2048 + 8);
    // Level 1 texel 0 averages indexes 0, 1, 1, 2 of the palette: the nearest entry is found again.
    EXPECT_LT(e->data[1536], 3);
}
