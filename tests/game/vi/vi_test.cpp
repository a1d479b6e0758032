// The video record pair, its commands, and the depth image's select and clear commands.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "game/memp/memp.h"
#include "support/player_standin.h"
#include "game/vi/vi.h"
#include "game/zbuf/zbuf.h"
#include "renderer/gfx_address_map.h"
#include "support/boot_fixture.h"
#include "game/player/player_local.h"

namespace {

// Checks the values kept in the video record pair and the raw command words built from them,
// without running a renderer. SetUp lays out the stage pool, the player records and then the video
// state in 16-bit colour. Tests set view values, call an emitter through emit and compare opcodes,
// operands and decoded rectangles. video_related_8 ends a frame by exchanging the front and back
// records, so tests of stored values call it between setting and reading.
class Video : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::playerViewStandInReset();
        gfx_address_map_reset();
        // The stage bank the depth image and the player records come from, as a stage load leaves it.
        ASSERT_TRUE(testsupport::freshPool());
        init_player_data_ptrs_construct_viewports(1);
        viInit();
        viInitVideoSettings();
        viInitBuffers();
        viSetColorMode16Bit();
    }
    // f returns the address just past its last command, so the vector holds exactly what was
    // written. An f that writes nothing returns buf itself and gives an empty vector. The buffer
    // limits f to 64 commands.
    std::vector<Gfx> emit(Gfx* (*f)(Gfx*)) {
        Gfx buf[64] = {};
        Gfx* end = f(buf);
        return std::vector<Gfx>(buf, end);
    }
};

struct Rect {
    int x0, y0, x1, y1;
    // Lets EXPECT_EQ compare whole vectors of rectangles.
    bool operator==(const Rect&) const = default;
};

// Decodes the fill commands to pixels and drops the rest. Corners are stored in quarter pixels, 12
// bits each, with the lower right in w0 and the upper left in w1: a right edge of 319 is stored as
// 1276. Both corners are inclusive.
std::vector<Rect> fillRects(const std::vector<Gfx>& cmds) {
    std::vector<Rect> out;
    for (const Gfx& g : cmds)
        if (gfxOpcode(g) == G_FILLRECT)
            out.push_back(Rect{int((g.w1 >> 12) & 0xFFF) / 4, int(g.w1 & 0xFFF) / 4, int((g.w0 >> 12) & 0xFFF) / 4,
                               int(g.w0 & 0xFFF) / 4});
    return out;
}

TEST_F(Video, ValuesSetDuringAFrameHoldInTheNextAndColourBuffersAlternate) {
    viSetFovY(45.0f);
    viSetViewSize(200, 100);
    void* backBefore = viGetFrameBuf2();
    video_related_8();
    EXPECT_FLOAT_EQ(viGetFovY(), 45.0f);
    EXPECT_EQ(viGetViewWidth(), 200);
    EXPECT_EQ(viGetFrameBuf1(), backBefore);
    EXPECT_NE(viGetFrameBuf2(), backBefore);
    // The second swap brings back the record that was in front when the values were set, so
    // reading 45 again shows that both records carry the angle.
    video_related_8();
    EXPECT_EQ(viGetFrameBuf2(), backBefore);
    EXPECT_FLOAT_EQ(viGetFovY(), 45.0f);
}

TEST_F(Video, ZRangeChangesBothRecords) {
    viSetZRange(10.0f, 500.0f);
    video_related_8();
    float pair[2];
    viGetZRange(pair);
    EXPECT_FLOAT_EQ(pair[0], 10.0f);
    EXPECT_FLOAT_EQ(g_ViFrontData->zFar, 500.0f);
}

TEST_F(Video, FillColourPacking) {
    // In 16-bit mode each channel keeps its top five bits, the alpha bit is set and the halfword
    // is repeated: 0xF8 red gives 31 << 11 | 1 = 0xF801, hence 0xF801F801. In 32-bit mode the
    // bytes stay whole with alpha 0xFF after them.
    struct Case {
        bool mode16;
        uint8_t r, g, b;
        uint32_t want;
    } cases[] = {
        {true, 255, 255, 255, 0xFFFFFFFF},
        {true, 0, 0, 0, 0x00010001},
        {true, 0xF8, 0, 0, 0xF801F801},
        {false, 1, 2, 3, 0x010203FF},
    };
    for (const auto& c : cases) {
        c.mode16 ? viSetColorMode16Bit() : viSetColorMode32Bit();
        Gfx g{};
        EXPECT_EQ(viSetFillColor(&g, c.r, c.g, c.b), &g + 1);
        EXPECT_EQ(g.w0, 0xF7000000u);
        EXPECT_EQ(g.w1, c.want) << int(c.r) << "," << int(c.g) << "," << int(c.b);
    }
}

TEST_F(Video, ShakeIsClamped) {
    // Intensity is held between 0 and 14. NaN has its own row because it compares false with both
    // bounds, so plain range checks can let it through.
    struct Case {
        float in;
        int want;
    } cases[] = {{20, 14}, {-3, 0}, {NAN, 0}, {7, 7}};
    for (const auto& c : cases) {
        viShake(c.in);
        EXPECT_EQ(g_ViShakeIntensity, c.want);
        EXPECT_EQ(g_ViShakeTimer, 10);
    }
}

TEST_F(Video, SplitScreenBordersFollowThePlayerCount) {
    viSetViewPosition(0, 0);
    viSetViewSize(320, 119);
    init_player_data_ptrs_construct_viewports(2);
    auto two = emit(viSetupScreensForNumPlayers);
    ASSERT_GE(two.size(), 3u);
    // The operand holds 320x240 in quarter pixels, 1280 above 960, so it spans the whole screen
    // and not just the 119-line view.
    EXPECT_EQ(two[1].w1, (320u * 4 << 12) + 240 * 4);
    EXPECT_EQ(two[2].w1, 0x00010001u);
    EXPECT_EQ(fillRects(two), (std::vector<Rect>{{0, 238, 319, 239}, {0, 119, 319, 120}}));

    init_player_data_ptrs_construct_viewports(3);
    viSetViewSize(159, 119);
    // A third player adds the vertical divider at columns 159 and 160, and a rectangle that fills
    // the unused lower-right quarter.
    EXPECT_EQ(fillRects(emit(viSetupScreensForNumPlayers)),
              (std::vector<Rect>{{0, 238, 319, 239}, {0, 119, 319, 120}, {159, 0, 160, 239}, {161, 121, 319, 239}}));

    // Only the first player of the shuffled order draws the shared borders.
    array_PLAYER_IDs[0] = 1;
    array_PLAYER_IDs[1] = 0;
    EXPECT_TRUE(fillRects(emit(viSetupScreensForNumPlayers)).empty());
}

TEST_F(Video, ViewportAndProjectionCommands) {
    init_player_data_ptrs_construct_viewports(1);
    viSetViewPosition(10, 20);
    viSetViewSize(300, 200);
    viSetBuf(320, 240);
    auto cmds = emit(viEmitViewportAndProjection);
    ASSERT_EQ(cmds.size(), 4u);
    set_cur_player(0);
    const PlayerViewport& vp = g_CurrentPlayer->viewports[g_ViBackIndex];
    // Scale is half the view size in quarter pixels, 300 / 2 * 4 = 600, and trans is the centre in
    // the same unit: 40 + 600 = 640, which is pixel 160.
    EXPECT_EQ(vp.scale[0], 600);
    EXPECT_EQ(vp.scale[1], 400);
    EXPECT_EQ(vp.trans[0], 10 * 4 + 600);
    EXPECT_EQ(vp.trans[1], 20 * 4 + 400);

    EXPECT_EQ(cmds[0].w0, 0x03800010u);
    EXPECT_EQ(cmds[0].w1, reinterpret_cast<uintptr_t>(&vp));
    EXPECT_EQ(cmds[1].w0, 0x01030040u);
    EXPECT_EQ(cmds[1].w1, reinterpret_cast<uintptr_t>(g_viProjectionMatrix));
    EXPECT_EQ(cmds[2].w0, 0xBC00000Eu);
    EXPECT_EQ(cmds[2].w1, viGetPerspNorm());
    // The low bits hold the buffer width less one, 320 - 1 = 319. The byte after the opcode gives
    // the pixel size: 0x10 for 16-bit, and 0x18 for 32-bit below.
    EXPECT_EQ(cmds[3].w0, 0xFF100000u | 319);
    EXPECT_EQ(cmds[3].w1, reinterpret_cast<uintptr_t>(viGetFrameBuf2()));
    EXPECT_EQ(currentPlayerGetProjectionMatrix(), g_viProjectionMatrix);

    // Every pointer operand is registered in the token map.
    for (const Gfx& g : cmds)
        if (g.w1 > 0xFFFFFF) {
            // Only the low 32 bits go into the lookup, and the full pointer must come back. Small
            // operands such as the perspective norm are plain values and are left out by the test
            // above.
            EXPECT_EQ(gfx_ptr_lookup(static_cast<uint32_t>(g.w1)), g.w1);
        }

    viSetColorMode32Bit();
    cmds = emit(viEmitViewportAndProjection);
    EXPECT_EQ(cmds[3].w0, 0xFF180000u | 319);
    EXPECT_EQ(cmds[3].w1, reinterpret_cast<uintptr_t>(cfb_16));
}

TEST_F(Video, DepthImagePerPlayer) {
    viSetUseZBuf(1);
    init_player_data_ptrs_construct_viewports(2);
    uintptr_t addr[2];
    for (int p = 0; p < 2; p++) {
        set_cur_player(p);
        auto cmds = emit(viClearZBufCurrentPlayer);
        ASSERT_EQ(cmds.size(), 10u);
        EXPECT_EQ(cmds[0].w0, 0xE7000000u);
        EXPECT_EQ(cmds[1].w0, 0xFE000000u);
        addr[p] = cmds[1].w1;
        EXPECT_EQ(fillRects(cmds), (std::vector<Rect>{{0, 0, 319, 119}}));
        EXPECT_EQ(cmds[4].w1, z_buffer); // the clear's colour image is the depth image itself
        // The largest depth, 0x3FFF, shifted past the two low bits and repeated for two pixels.
        EXPECT_EQ(cmds[6].w1, 0xFFFCFFFCu);
    }
    EXPECT_EQ(z_buffer % 64, 0u);
    EXPECT_EQ(z_buffer_height, 120);
    EXPECT_EQ(addr[0], z_buffer);
    // The buffer holds only 120 rows of 320 two-byte depths, 76800 bytes. Player 1 draws from
    // screen row 120, so the base is moved back by that much and row 120 lands on the start of the
    // buffer.
    EXPECT_EQ(addr[1], z_buffer - 76800);

    zbufDeallocate();
    init_player_data_ptrs_construct_viewports(4);
    const Rect left{0, 0, 159, 119}, right{160, 0, 319, 119};
    const Rect want[4] = {left, right, left, right};
    for (int p = 0; p < 4; p++) {
        set_cur_player(p);
        auto cmds = emit(viClearZBufCurrentPlayer);
        // The upper two players use the buffer as it is and the lower two use the moved base,
        // while each clears only its own half of the width.
        EXPECT_EQ(cmds[1].w1, p < 2 ? z_buffer : z_buffer - 76800) << p;
        EXPECT_EQ(fillRects(cmds), std::vector<Rect>{want[p]}) << p;
    }

    // A new stage allocates again, sized for its player count.
    viInitBuffers();
    init_player_data_ptrs_construct_viewports(1);
    set_cur_player(0);
    auto cmds = emit(viClearZBufCurrentPlayer);
    EXPECT_EQ(z_buffer_height, 240);
    EXPECT_EQ(fillRects(cmds), (std::vector<Rect>{{0, 0, 319, 239}}));

    viSetUseZBuf(0);
    EXPECT_TRUE(emit(viClearZBufCurrentPlayer).empty());
}

} // namespace
