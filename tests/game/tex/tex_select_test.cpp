// Texture selection commands, level sizes of decoded textures and the sky-water shimmer.
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <vector>

#include "game/lv/lv.h"
#include "game/tex/tex.h"
#include "platform/rom/rom.h"
#include "renderer/gfx_command.h"
#include "tools/fixture/fixture_tex.h"
#include "support/lent_image.h"

namespace {

// Packs levelInfo as levels in bits 0-2, format from bit 3 and depth in bits 6-7, so entry(48, 5,
// 4, 0, 2) gives 0x84. The stored flag sets the mode bit that sends size lookups to
// g_TexCacheItems, by number.
TexPoolEntry entry(int w, int h, int levels, int format, int depth, bool stored = false, int number = 5) {
    TexPoolEntry e{};
    e.texturenum = static_cast<uint16_t>(number);
    e.width = static_cast<uint8_t>(w);
    e.height = static_cast<uint8_t>(h);
    e.levelInfo = static_cast<uint8_t>(levels | format << 3 | depth << 6);
    e.modeInfo = stored ? 4 : 0;
    return e;
}

using Words = std::vector<std::pair<uint32_t, uint32_t>>;

// The returned end must equal the advanced cursor. Words are cut to 32 bits and copied out because
// the next call overwrites the one static buffer, which holds 64 commands at most.
Words select(ImageEntry* e, int kind, int filter, int ulst) {
    static Gfx buf[64];
    Gfx* cursor = buf;
    Gfx* end = texSelect(&cursor, e, kind, filter, ulst);
    EXPECT_EQ(end, cursor);
    Words out;
    for (Gfx* g = buf; g < end; ++g) out.emplace_back(uint32_t(g->w0), uint32_t(g->w1));
    return out;
}

} // namespace

TEST(TexLevelSizes, HalvingRoundsUpAndStoredLevelsComeFromTheCache) {
    TexPoolEntry wide = entry(48, 5, 4, 0, 2);
    EXPECT_EQ((std::vector<int>{texGetWidthAtLod(&wide, 0), texGetWidthAtLod(&wide, 1), texGetWidthAtLod(&wide, 2),
                                texGetWidthAtLod(&wide, 3)}),
              (std::vector<int>{48, 24, 12, 6}));
    EXPECT_EQ((std::vector<int>{texGetHeightAtLod(&wide, 1), texGetHeightAtLod(&wide, 2), texGetHeightAtLod(&wide, 3),
                                texGetHeightAtLod(&wide, 4)}),
              (std::vector<int>{3, 2, 1, 1}));

    g_TexCacheCount = 1;
    // Index 0 of each array is level 1. Level 2 is 9 wide here where halving 40 would give 10, so
    // the results tell the cache from the arithmetic.
    g_TexCacheItems[0] = TexCacheItem{77, {20, 9}, {6, 3}};
    TexPoolEntry stored = entry(40, 12, 3, 0, 2, true, 77);
    EXPECT_EQ(texGetWidthAtLod(&stored, 1), 20);
    EXPECT_EQ(texGetHeightAtLod(&stored, 2), 3);
    int32_t cls = 0, size = 0;
    texGetDepthAndSize(&stored, &cls, &size);
    // Each term is 64-bit words per row, times rows, times four 16-bit units: 40 texels take 10
    // words, 20 take 5 and 9 round up to 3, so 480 + 120 + 36 = 636.
    EXPECT_EQ(size, 10 * 12 * 4 + 5 * 6 * 4 + 3 * 3 * 4);
    // A number the searched items do not hold reports 1 x 1 from level 1 up.
    TexPoolEntry missing = entry(40, 12, 3, 0, 2, true, 78);
    EXPECT_EQ(texGetWidthAtLod(&missing, 2), 1);
    texGetDepthAndSize(&missing, &cls, &size);
    // The base still counts 480; levels 1 and 2 fall back to one word in one row each, 4 units
    // apiece.
    EXPECT_EQ(size, 10 * 12 * 4 + 1 * 1 * 4 * 2);
    g_TexCacheCount = 0;
}

TEST(TexLevelSizes, ChainSizeAndClassByDepth) {
    struct Case { int w, h, levels, depth, cls, size; };
    // Three levels add 1024 + 256 + 64 = 1344, the base being one of the three. At depth 3 the
    // class becomes 3 and the size counts 32-bit texels, hence 1024 again.
    for (const Case c : {Case{32, 32, 0, 2, 2, 1024}, Case{32, 32, 3, 2, 2, 1344}, Case{32, 32, 0, 3, 3, 1024},
                         Case{16, 16, 0, 0, 2, 64}}) {
        TexPoolEntry e = entry(c.w, c.h, c.levels, 0, c.depth);
        int32_t cls = 0, size = 0;
        texGetDepthAndSize(&e, &cls, &size);
        EXPECT_EQ(cls, c.cls) << c.w << "x" << c.h << " depth " << c.depth;
        EXPECT_EQ(size, c.size) << c.w << "x" << c.h << " depth " << c.depth << " levels " << c.levels;
    }
    EXPECT_EQ(texMipChainLoadUnits16b(32, 32, 3), 1344u);
    // 2048 divided by the words in a row: 32 texels at four to a word make 8. The 48 below goes at
    // sixteen to a word, which makes 3.
    EXPECT_EQ(ceil2000(32), 256u);
    EXPECT_EQ(ceil8000(48), 683u); // 2048 / 3 rounded up
    EXPECT_EQ(is_less_than_certain_power_of_2(1), 0);
    EXPECT_EQ(is_less_than_certain_power_of_2(33), 6);
    EXPECT_EQ(is_less_than_certain_power_of_2(1000), 8);
}

TEST(SkyWater, PhaseTicksAndWrapsAndTheFractionFollowsItsSine) {
    g_SkyWaterPhase = 6.27f;
    g_ClockTimer = 0;
    skyWaterScrollTick();
    EXPECT_FLOAT_EQ(g_SkyWaterPhase, 6.27f);
    g_ClockTimer = 4;
    skyWaterScrollTick();
    // Four ticks of 0.04 bring 6.27 to 6.43, and taking off 2 pi leaves 0.1468.
    EXPECT_NEAR(g_SkyWaterPhase, 0.14682f, 1e-5);
    g_ClockTimer = 0;

    Gfx buf[16];
    struct Case { float phase; uint32_t fraction; };
    // The three results fit 128 + 127 x sin(phase), which stays between 1 and 255 and so inside
    // its byte.
    for (const Case c : {Case{0.0f, 128}, Case{float(M_PI / 2), 255}, Case{float(3 * M_PI / 2), 1}}) {
        g_SkyWaterPhase = c.phase;
        EXPECT_EQ(skyWaterEmitScrollRgba16(buf), buf + 12);
        EXPECT_EQ(uint32_t(buf[4].w0), 0xFA000000u | c.fraction) << c.phase;
    }
    EXPECT_EQ(uint32_t(buf[3].w0), 0xF205A096u);
    EXPECT_EQ(uint32_t(buf[8].w1), 0x0C192078u);
    EXPECT_EQ(uint32_t(buf[11].w1), 0x2000u);
    g_SkyWaterPhase = 0;
}

TEST(TexSelect, NullEntryTurnsTexturingOffInFiveCommands) {
    // Texels drop out through the last command, a combine mode that passes the shade colour alone.
    // The render mode is still chosen by kind and filter.
    EXPECT_EQ(select(nullptr, 2, 2, 0), (Words{{0xE7000000u, 0},
                                               {0xBA001402u, 0},
                                               {0xB900031Du, 0x504DD8},
                                               {0xBB020001u, 0xFFFFFFFFu},
                                               {0xFCFFFFFFu, 0xFFFE793Cu}}));
    // A kind outside the table takes the mode of kinds 0, 1 and 5.
    EXPECT_EQ(select(nullptr, 9, -1, 0)[2].second, 0x552078u);
}

TEST(TexSelect, RenderModeByKindCyclesAndFilter) {
    // Mode for filter 0, for filter 1 or negative, for filter 2 and up.
    const struct {
        std::initializer_list<int> kinds;
        // Going from one cycle to two changes only the upper half of a mode, the blender's part:
        // 0x5041C8 becomes 0xC1841C8 and the low 16 bits stay 0x41C8.
        int cycles;
        uint32_t mode[3];
    } rows[] = {
        {{2}, 1, {0x5041C8, 0x5049D8, 0x504DD8}},        {{3}, 1, {0x553048, 0x553078, 0x553078}},
        {{4}, 1, {0x504340, 0x504B50, 0x504B50}},        {{0, 1, 5}, 1, {0x552048, 0x552078, 0x552D58}},
        {{2}, 2, {0xC1841C8, 0xC1849D8, 0xC184DD8}},     {{3}, 2, {0xC193048, 0xC193078, 0xC193078}},
        {{4}, 2, {0xC184340, 0xC184B50, 0xC184B50}},     {{0, 1, 5}, 2, {0xC192048, 0xC192078, 0xC192D58}},
    };
    const std::initializer_list<int> filters[3] = {{0}, {1, -1, -7}, {2, 3, 255}};
    for (const auto& r : rows)
        for (const int kind : r.kinds)
            for (int col = 0; col < 3; ++col)
                for (const int filter : filters[col]) {
                    SCOPED_TRACE(testing::Message() << "kind " << kind << " cycles " << r.cycles << " filter " << filter);
                    Gfx buf[4];
                    ASSERT_EQ(texSetRenderMode(buf, kind, r.cycles, filter), buf + 3);
                    Words w;
                    for (int i = 0; i < 3; ++i) w.emplace_back(uint32_t(buf[i].w0), uint32_t(buf[i].w1));
                    EXPECT_EQ(w, (Words{{0xE7000000u, 0},
                                        {0xBA001402u, r.cycles == 2 ? 0x100000u : 0u},
                                        {0xB900031Du, r.mode[col]}}));
                }
}

TEST(TexSelect, SingleLevelSequenceOfATokenImage) {
    // A token (not a texture number): no pool entry, the image's own format, no palette.
    ImageEntry e{0x12345678u, 32, 32, 0, 0, 2, 1, 2, 0};
    // The last argument, 8, is two texels in quarter-texel units. It shifts both corners of the
    // tile window: the start to 8, the end to 31 x 4 + 8 = 132.
    const Words w = select(&e, 1, 0, 8);
    // The image is loaded as one block through tile 7 (32 x 32 - 1 = 1023, row step 256), then
    // described as tile 0 with 8 words per row and masks of 5 for 32 texels.
    EXPECT_EQ(w, (Words{{0xE7000000u, 0},
                        {0xBA001402u, 0},
                        {0xB900031Du, 0x552048},
                        {0xBB000001u, 0xFFFFFFFFu},
                        {0xBA001001u, 0},
                        {0xFC121824u, 0xFF33FFFFu},
                        {0xFD100000u, 0x12345678u},
                        {0xF5100000u, 0x07000000u | (2u << 18) | (1u << 8)},
                        {0xE6000000u, 0},
                        {0xF3000000u, 0x07000000u | (1023u << 12) | 256u},
                        {0xE7000000u, 0},
                        {0xBA000E02u, 0},
                        {0xF5100000u | (2u << 19) | (8u << 9), (2u << 18) | (5u << 14) | (1u << 8) | (5u << 4)},
                        {0xF2008008u, (132u << 12) | 132u}}));
    // A load count past 2,048 units is cut to the field's largest value.
    ImageEntry big{0x12345678u, 128, 64, 0, 0, 2, 0, 0, 0};
    // 128 x 64 - 1 is 8191, which would spill out of the 12-bit field into the tile number.
    EXPECT_EQ(select(&big, 1, 0, 0)[9].second & 0xFFF000u, 2047u << 12);
}

TEST(TexSelect, LevelChainDescribesEveryLevel) {
    ImageEntry e{0x12345678u, 32, 16, 3, 0, 2, 0, 0, 0};
    const Words w = select(&e, 1, 0, 0);
    // Each level after the first adds a tile description and a tile size: 14 + 2 x 2 commands.
    ASSERT_EQ(w.size(), 18u);
    EXPECT_EQ(w[1].second, 0x100000u);
    EXPECT_EQ(w[2], (std::pair<uint32_t, uint32_t>{0xB900031Du, 0xC192048u})); // two cycles, kind 1, filter 0
    EXPECT_EQ(w[3].first, 0xBB001001u); // level count - 1 in bits 11-13
    EXPECT_EQ(w[4].second, 0x10000u);
    EXPECT_EQ(w[5], (std::pair<uint32_t, uint32_t>{0xFC26A004u, 0x1F1093FFu}));
    // 8*16*4 + 4*8*4 + 2*4*4 units.
    EXPECT_EQ(w[9].second, 0x07000000u | ((512u + 128u + 32u - 1) << 12));
    // Level 1: 16 x 8 at word 128 (8 words x 16 rows), masks 4 and 3, shifts 1.
    EXPECT_EQ(w[14], (std::pair<uint32_t, uint32_t>{0xF5100000u | (2u << 19) | (4u << 9) | 128u,
                                                     (1u << 24) | (3u << 14) | (1u << 10) | (4u << 4) | 1u}));
    EXPECT_EQ(w[15].second, (1u << 24) | (60u << 12) | 28u);
    // Level 2 at 128 + 4 words x 8 rows.
    EXPECT_EQ(w[16].first & 0x1FFu, 160u);
}

TEST(TexSelect, TheByteReversedWordOfAPreloadNamesThatPreload) {
    testsupport::LentImage lent;
    ASSERT_TRUE(lent.lend()) << testsupport::textureImage().error;
    set_mt_tex_alloc();
    // 0x3A080000 with its bytes reversed is 0x0000083A, which is 2106.
    ImageEntry e{0x3A080000u, 4, 4, 0, 3, 1, 0, 0, 0};
    const Words w = select(&e, 1, 0, 0);
    // The pool was started afresh above, so the selection itself must have loaded the texture.
    ASSERT_NE(texFindInPool(2106, nullptr), nullptr);
    EXPECT_EQ(w[6].second, GFX_TEXTURE_TOKEN_BASE + 2106u);
}

TEST(TexSelect, AByteReversedNumberLoadsThatTextureAndItsPalette) {
    testsupport::LentImage lent;
    ASSERT_TRUE(lent.lend()) << testsupport::textureImage().error;
    set_mt_tex_alloc();
    const int n = fixture::kFxTexZlibCI8Ia; // 8x4 CI8, IA16 palette of 20 entries
    // Shifting by 24 equals a full byte reversal only while n is below 256.
    ImageEntry e{uint32_t(n) << 24, 8, 4, 0, 2, 1, 0, 0, 0};
    const Words w = select(&e, 1, 0, 0);
    ASSERT_NE(texFindInPool(n, nullptr), nullptr);
    EXPECT_EQ(w[6], (std::pair<uint32_t, uint32_t>{0xFD500000u, GFX_TEXTURE_TOKEN_BASE + n}));
    EXPECT_EQ(w[5], (std::pair<uint32_t, uint32_t>{0xFC121824u, 0xFF33FFFFu})); // IA16 palette: colour combine
    // Palette load: 19 entries after 4 x 4 units of indexes.
    EXPECT_EQ(w[11], (std::pair<uint32_t, uint32_t>{0xF5000100u, 0x07000000u}));
    // The 20 palette values follow the indexes directly, so the load runs from unit 16 to unit 16
    // + 19.
    EXPECT_EQ(w[13], (std::pair<uint32_t, uint32_t>{0xF0000000u | (16u << 14), 0x07000000u | ((16u + 19u) << 14)}));
    // 0xC000 is palette mode 3, IA16, in bits 14-15.
    EXPECT_EQ(w[15], (std::pair<uint32_t, uint32_t>{0xBA000E02u, 0xC000u}));
}
