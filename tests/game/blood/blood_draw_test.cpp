// blood_draw_test.cpp -- the blood overlay's commands word for word over the view and over the whole
// frame, the title gun barrel's state and the front-end screens' frame clear.
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "game/blood/blood.h"
#include "game/front/front.h"
#include "game/player/player.h"
#include "game/vi/vi.h"
#include "renderer/gfx_command.h"
#include "renderer/gfx_tmem.h"
#include "support/boot_fixture.h"

namespace {

using Words = std::vector<std::pair<uint64_t, uint64_t>>;

Words words(const Gfx* from, const Gfx* to) {
    Words w;
    for (const Gfx* g = from; g < to; ++g) w.emplace_back(g->w0, g->w1);
    return w;
}

uint64_t addr(const void* p) { return reinterpret_cast<uintptr_t>(p); }

// Commands 4 to 17 of the overlay: state, colour and the texture's load from the upload buffer.
Words textureState(const void* upload) {
    return {{0xB7000000, 0x204},        {0xBB000001, 0x80008000}, {0xB900031D, 0x00504340},
            {0xFC119623, 0xFF2FFFFF},   {0xBA000602, 0},          {0xFA000000, 0x960000B4},
            {0xBA001301, 0},            {0xFD900000, addr(upload)}, {0xF5900000, 0x07080200},
            {0xE6000000, 0},            {0xF3000000, 0x0777F156}, {0xE7000000, 0},
            {0xF5800C00, 0x00080200},   {0xF2000000, 0x0017C13C}};
}

Words operator+(Words a, const Words& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class BloodDraw : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(testsupport::freshPool());
        reset_play_data_ptrs();
        init_player_data_ptrs_construct_viewports(1);
        viInit();
        viInitVideoSettings();
        viInitBuffers();
        set_cur_player(0);
        for (uint32_t i = 0; i < bloodfmt::kFrameBytes; ++i) texture_[i] = uint8_t(i * 7);
        g_CurrentPlayer->bloodFrames[0] = texture_;
        g_CurrentPlayer->bloodFrameIndex = 0;
    }
    void TearDown() override {
        matrixBufferGunbarrel0 = matrixBufferPelkLogo2 = nullptr;
        intro_matrix_slot = 0;
        if (g_CurrentPlayer) g_CurrentPlayer->bloodFrames[0] = g_CurrentPlayer->bloodFrames[1] = nullptr;
    }
    static void view(int16_t left, int16_t top, int16_t width, int16_t height) {
        viSetViewPosition(left, top);
        viSetViewSize(width, height);
    }

    uint8_t texture_[bloodfmt::kFrameBytes];
    Gfx list_[64];
};

TEST_F(BloodDraw, OverlayOverAFullLowResolutionView) {
    view(0, 0, 320, 240);
    const Gfx* end = gameplayBloodOverlayDL(list_);
    const void* upload = g_BloodOverlayUploadBuffer[0];
    const Words want = Words{{0xBA000E02, 0}, {0xBA000C02, 0x2000}, {0xBA001402, 0}} + textureState(upload) +
                       Words{{0xE44FF3BF, 0},
                             {0xB4000000, 0},
                             {0xB3000000, 0x01330155},
                             {0xE7000000, 0},
                             {0xBA000602, 0x40},
                             {0xBA001301, 0x80000}};
    ASSERT_EQ(want.size(), 23u);
    EXPECT_EQ(words(list_, end), want);
    EXPECT_EQ(std::vector<uint8_t>(g_BloodOverlayUploadBuffer[0], g_BloodOverlayUploadBuffer[0] + sizeof texture_),
              std::vector<uint8_t>(texture_, texture_ + sizeof texture_));
}

// The upload buffers are static memory: a texture load from memory the renderer does not know is
// refused, and the overlay would draw no blood. Its reset forgets them, so each draw names them again.
TEST_F(BloodDraw, RendererMayLoadTheTextureFromEveryUploadBuffer) {
    view(0, 0, 320, 240);
    for (const bool overGunbarrel : {false, true}) {
        gfx_tmem_reset();
        static uint8_t projection[64], logo[64];
        matrixBufferGunbarrel0 = projection;
        matrixBufferPelkLogo2 = logo;
        overGunbarrel ? gunbarrelBloodOverlayDL(list_) : gameplayBloodOverlayDL(list_);
        for (int32_t p = 0; p < kBloodUploadBuffers; ++p) {
            const uintptr_t first = addr(g_BloodOverlayUploadBuffer[p]);
            GfxSourceRegion region{};
            ASSERT_TRUE(gfx_tmem_source_region(first, &region)) << p << " " << overGunbarrel;
            EXPECT_LE(region.start, first);
            EXPECT_GE(region.end, first + bloodfmt::kFrameBytes) << p;
        }
    }
}

TEST_F(BloodDraw, RectangleAndStepsFollowTheView) {
    struct Case {
        int16_t left, top, width, height;
        uint64_t rect0, rect1, steps;
    };
    const Case cases[] = {
        {10, 20, 160, 120, 0xE42A722F, 0x28050, 0x026602AA}, // a quarter view away from the corner
        {0, 0, 440, 330, 0xE46DF527, 0, 0x00DF00F8},         // the high-resolution frame
        {0, 120, 320, 120, 0xE44FF3BF, 0x1E0, 0x013302AA},   // the lower half
    };
    for (const Case& c : cases) {
        view(c.left, c.top, c.width, c.height);
        const Gfx* end = gameplayBloodOverlayDL(list_);
        ASSERT_EQ(end - list_, 23) << c.width;
        EXPECT_EQ(list_[17].w0, c.rect0) << c.width;
        EXPECT_EQ(list_[17].w1, c.rect1) << c.width;
        EXPECT_EQ(list_[19].w1, c.steps) << c.width;
    }
}

TEST_F(BloodDraw, NothingWithoutATextureOrAView) {
    view(0, 0, 320, 240);
    g_CurrentPlayer->bloodFrameIndex = 1; // the other buffer: none this frame
    EXPECT_EQ(gameplayBloodOverlayDL(list_), list_);
    EXPECT_EQ(gunbarrelBloodOverlayDL(list_), list_);
    g_CurrentPlayer->bloodFrameIndex = 0;
    view(0, 0, 0, 240);
    EXPECT_EQ(gameplayBloodOverlayDL(list_), list_);
}

TEST_F(BloodDraw, GunbarrelOverlayOverTheWholeFrame) {
    static uint8_t projection[64], logo[4 * 64];
    matrixBufferGunbarrel0 = projection;
    matrixBufferPelkLogo2 = logo;
    intro_matrix_slot = 2;
    viSetXY(320, 240);
    const Gfx* end = gunbarrelBloodOverlayDL(list_);
    const Words want = Words{{0xBA000E02, 0},
                             {0xBA000C02, 0x2000},
                             {0x01030040, addr(projection)},
                             {0x01020040, addr(logo + 128)},
                             {0xE7000000, 0},
                             {0xBA001402, 0},
                             {0xB900031D, 0x00552048}} +
                       textureState(g_BloodOverlayUploadBuffer[0]) +
                       Words{{0xE44FF3BF, 0}, {0xB4000000, 0}, {0xB3000000, 0x01330155}};
    EXPECT_EQ(words(list_, end), want);
}

TEST_F(BloodDraw, GunbarrelStateAndBloodFill) {
    static uint8_t projection[64], logo[64];
    matrixBufferGunbarrel0 = projection;
    matrixBufferPelkLogo2 = logo;
    viSetXY(320, 240);
    const Words matrices = {{0x01030040, addr(projection)}, {0x01020040, addr(logo)}, {0xE7000000, 0},
                            {0xBA001402, 0},                {0xB900031D, 0x00552048}, {0xB7000000, 0x204}};
    EXPECT_EQ(words(list_, gunbarrelSetupMatrixDL(list_)), matrices);
    const Words fill = {{0xB900031D, 0x00504340},
                        {0xFCFFFFFF, 0xFFFDF6FB},
                        {0xFA000000, 0x960000B4},
                        {0xBA000602, 0},
                        {0xF65003C0, 0}};
    EXPECT_EQ(words(list_, gunbarrelSetupCombinerDL(list_)), matrices + fill);
}

TEST_F(BloodDraw, FrameClearFillsTheSecondBuffer) {
    static uint16_t frame[320 * 240];
    viSetFrameBuf2(frame);
    viSetXY(320, 240);
    EXPECT_EQ(words(list_, insert_imageDL(list_)),
              (Words{{0xBA001402, 0x300000}, {0xFF10013F, addr(frame)}, {0xF7000000, 0x00010001}, {0xF64FC3BC, 0}}));
}

} // namespace
