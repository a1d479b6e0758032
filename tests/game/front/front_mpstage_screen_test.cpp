// The multiplayer stage grid drawn through the real GL backend on its 440 x 330 screen: the highlighted
// picture stands out brighter than an available one, and a stage the folder has not reached stays
// almost black. Beside it, character select's portraits decoded from the image into the same pool and drawn.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/mp_chr_table.h"
#include "formats/text_bank_format.h"
#include "game/dyn/dyn.h"
#include "game/file/file.h"
#include "game/front/front_local.h"
#include "game/joy/joy.h"
#include "game/lang/lang.h"
#include "game/lv/lv.h"
#include "game/memp/memp.h"
#include "game/model/model.h"
#include "game/obj/obj.h"
#include "game/text/text.h"
#include "game/vi/vi.h"
#include "renderer/gfx_frame.h"
#include "support/mp_settings.h"
#include "support/renderer_fixture.h"
#include "support/save_folder.h"
#include "support/scripted_pads.h"
#include "tests/game/front/front_gl_window.h"
#include "tools/fixture/fixture_save.h"
#include "tools/fixture/fixture_tex.h"
#include "tools/fixture/fixture_text.h"
#include "tools/fixture/fixture_wallet.h"

namespace {

constexpr int kW = 440, kH = 330;

void drawPage(Gfx* (*constructor)(Gfx*)) {
    dynSwapBuffers();
    Gfx* const start = dynGetMasterDisplayList();
    Gfx* g = start;
    *g++ = gfxMakeCommand(G_DL, 0, reinterpret_cast<uintptr_t>(dlFastPipelineSetup));
    g = viEmitViewportAndProjection(g);
    *g++ = gfxMakeCommand(G_SETSCISSOR, 0, uint32_t(4 * kW) << 12 | uint32_t(4 * kH));
    g = constructor(g);
    *g++ = gfxMakeCommand(G_ENDDL);
    gfx_run_dl(start);
    glFinish();
}

// The middle of a stage row's picture, above the name that sits on its bottom edge.
fronttest::Rgb pictureOf(const fronttest::FrontGlWindow& w, int32_t row) {
    return w.pixel(86 + 85 * (row % 4), 134 + 70 * (row / 4) - 8);
}

// The folder model the screens draw, in the title bank's buffer; false when the bank has no room.
bool loadFolderModel() {
    ptr_logo_and_wallettavo_DL = static_cast<uint8_t*>(mempAllocBytesInBank(FRONT_MODEL_BUFFER_BYTES, FRONT_TITLE_BANK));
    if (!ptr_logo_and_wallettavo_DL) return false;
    *PitemZ_entries[FRONT_WALLET_PROP_MODEL].header = modelStaticHeader(fixture::fxwallet::kFile);
    return true;
}

void releaseGrid() {
    for (ModelInstance*& wallet : walletinst) wallet = nullptr;
    joyResetForTest();
    langSetBank(39, nullptr, 0);
    testsupport::mpSettingsReset();
    gamemode = -1;
    current_mp_stage_highlighted = 0;
    for (int32_t p = 0; p < 4; p++) size_mp_select_image_player[p] = 0;
    cursor_h_pos = FRONT_CURSOR_START_X;
    cursor_v_pos = FRONT_CURSOR_START_Y;
}

using MpStageScreen = testsupport::RendererTest;

TEST_F(MpStageScreen, TheHighlightedPictureIsBrighterAndALockedOneAlmostBlack) {
    fronttest::FrontGlWindow w(kW, kH, releaseGrid);
    ASSERT_TRUE(w.open());
    load_font_tables();
    std::vector<uint8_t> texts = textbankfmt::build(fixture::fxTextBankTexts(39));
    langSetBank(39, texts.data(), uint32_t(texts.size()));
    ASSERT_TRUE(loadFolderModel());
    testsupport::scriptPads();

    // Solo stage 0 timed: row 7 (waiting for stage 1) is open, row 8 (waiting for stage 8) is not.
    fixture::FxSave save = fixture::fxFreshSave();
    save.positions[0]->times = {{0, 0, 100}};
    testsupport::SaveFolder folder;
    ASSERT_TRUE(folder.load(save));
    selected_folder_num = 0;
    gamemode = 1;
    init_mp_options_for_scenario(2);
    ASSERT_TRUE(check_if_mp_stage_unlocked(7));
    ASSERT_FALSE(check_if_mp_stage_unlocked(8));

    testing::internal::CaptureStdout();
    init_menu12_mpstage();
    cursor_h_pos = 341;
    cursor_v_pos = 204;
    joyConsumeSamplesWrapper();
    interface_menu12_mpstage();
    ASSERT_EQ(current_mp_stage_highlighted, 7);
    drawPage(constructor_menu12_mpstage);
    testing::internal::GetCapturedStdout();

    const fronttest::Rgb highlighted = pictureOf(w, 7), available = pictureOf(w, 1), locked = pictureOf(w, 8);
    EXPECT_GT(highlighted.g, available.g + 60) << highlighted.r << " " << available.r;
    EXPECT_GT(available.g, 80);
    EXPECT_LT(locked.r + locked.g + locked.b, 3 * 30);
    // Between the pictures the grid row's dark band shows.
    const fronttest::Rgb band = w.pixel(128, 134);
    EXPECT_LT(band.g, 40);
}

// Character select's entry decodes every row's portrait from the image: four flat pictures, each
// quarter in its own grey.
TEST_F(MpStageScreen, CharacterSelectDecodesEachPortraitsFourPictures) {
    fronttest::FrontGlWindow w(kW, kH, releaseGrid);
    ASSERT_TRUE(w.open());
    ASSERT_TRUE(loadFolderModel());
    testsupport::SaveFolder folder;
    ASSERT_TRUE(folder.load(fixture::fxFreshSave()));
    selected_folder_num = 0;
    gamemode = 1;
    testing::internal::CaptureStdout();
    init_menu0f_mpcharsel();
    testing::internal::GetCapturedStdout();
    ASSERT_NE(mpcharselimages, nullptr);
    for (int32_t portrait : {0, 4, 14, 15}) {
        for (int32_t q = 0; q < 4; q++) {
            SCOPED_TRACE(std::to_string(portrait) + " " + std::to_string(q));
            const int n = int(mpcharselimages[4 * portrait + q].texturenum);
            EXPECT_EQ(n, fixture::kFxTexPortraits[portrait][q]);
            const TexPoolEntry* e = texFindInPool(n, nullptr);
            ASSERT_NE(e, nullptr);
            // At the image entries' measures, which drawing reads them by.
            EXPECT_EQ(e->width, mpcharselimages[4 * portrait + q].width);
            EXPECT_EQ(e->height, mpcharselimages[4 * portrait + q].height);
            EXPECT_EQ(texEntryLevelCount(*e), mpcharselimages[4 * portrait + q].levels);
            ASSERT_NE(e->data, nullptr);
            // Two 4-bit texels a byte.
            const int nibble = fixture::kFxPortraitGrey[q] / 17;
            EXPECT_EQ(e->data[0], nibble << 4 | nibble);
            EXPECT_EQ(e->data[(e->width / 2) * (e->height / 2)], nibble << 4 | nibble);
        }
    }
}

// Character select through the backend with two players: player 0's centre portrait stands at x 213
// around y 100, each quarter in its own grey; the next row, which player 1 has taken, stands grey.
TEST_F(MpStageScreen, CharacterSelectShowsEachPortraitQuarterInItsGrey) {
    fronttest::FrontGlWindow w(kW, kH, releaseGrid);
    ASSERT_TRUE(w.open());
    load_font_tables();
    std::vector<uint8_t> texts = textbankfmt::build(fixture::fxTextBankTexts(39));
    langSetBank(39, texts.data(), uint32_t(texts.size()));
    ASSERT_TRUE(loadFolderModel());
    testsupport::SaveFolder folder;
    ASSERT_TRUE(folder.load(fixture::fxFreshSave()));
    selected_folder_num = 0;
    gamemode = 1;
    selected_num_players = 2;
    player_char[0] = 0;
    player_char[1] = 1;
    testing::internal::CaptureStdout();
    init_menu0f_mpcharsel();
    player_has_selected_char[1] = 1;
    size_mp_select_image_player[1] = 11;
    drawPage(constructor_menu0F_mpcharsel);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(mp_chr_setup[0].portrait, 0);

    // The quarters' middles: 35 units wide and 42 high each, the portrait's lower edge at y 142 from the top.
    const int xs[2] = {213 - 17, 213 + 17}, ys[2] = {142 - 63, 142 - 21};
    for (int q = 0; q < 4; q++) {
        const fronttest::Rgb c = w.pixel(xs[q % 2], ys[q / 2]);
        SCOPED_TRACE("quarter " + std::to_string(q) + ": " + std::to_string(c.r) + " " + std::to_string(c.g) + " " +
                     std::to_string(c.b));
        const int grey = fixture::kFxPortraitGrey[q];
        EXPECT_NEAR(c.r, grey, 12);
        EXPECT_NEAR(c.g, grey, 12);
        EXPECT_NEAR(c.b, grey, 12);
    }
    // Row 1, taken, at x 297: its bottom right quarter dimmed to 110 / 255.
    const fronttest::Rgb taken = w.pixel(297 + 17, 142 - 21);
    EXPECT_NEAR(taken.g, fixture::kFxPortraitGrey[3] * 110 / 255, 12) << taken.r << " " << taken.b;
}

} // namespace
