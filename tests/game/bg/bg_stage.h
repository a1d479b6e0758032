// bg_stage.h -- a fixture background loaded as a stage loads it, for the room tests: the image with
// the background and an empty tile file, the boot's file table and pool, then load_bg_file; the
// player's camera and projection in place. Header-only.
#pragma once
#include <optional>
#include <gtest/gtest.h>

#include "game/bg/bg.h"
#include "game/boss/boss.h"
#include "game/deb/debmenu_local.h"
#include "game/fog/fog.h"
#include "game/lv/lv.h"
#include "game/player/player.h"
#include "game/vi/vi.h"
#include "platform/env/port_env.h"
#include "platform/sdl/platform_sdl.h"
#include "renderer/gfx_frame.h"
#include "renderer/gfx_regions.h"
#include "support/boot_fixture.h"
#include "support/player_standin.h"
#include "tools/fixture/fixture_bg.h"

namespace testsupport {

// Boots a fresh pool on the image as a stage load finds it: file table, resources, regions, an empty
// stage bank holding one player's record, and fog off. The caller then loads its background.
inline ::testing::AssertionResult bootForBackground(const fixture::Image& img) {
    const std::string err = bootImage(img);
    if (!err.empty()) return ::testing::AssertionFailure() << err;
    if (!freshPool()) return ::testing::AssertionFailure() << "no pool";
    gfx_regions_reset();
    g_FogSkyIsEnabled = 0;
    mempResetBank(MEMP_BANK_STAGE);
    obBlankResourcesLoadedInBank(MEMP_BANK_STAGE);
    // The record is new, but the view and camera the test set up stay with it.
    std::optional<PlayerRecord> kept;
    if (g_playerPointers[0]) kept = *g_playerPointers[0];
    reset_play_data_ptrs();
    init_player_data_ptrs_construct_viewports(1);
    if (kept && g_playerPointers[0]) *g_playerPointers[0] = *kept;
    set_cur_player(0);
    return ::testing::AssertionSuccess();
}

// Player 0's view as the visibility tests look through it: 320 x 240 pixels from the frame's corner,
// a 60-degree field of view. The camera is placed with placeCamera.
inline void setUpVisibilityView() {
    playerViewStandInReset();
    init_player_data_ptrs_construct_viewports(1);
    viInit();
    viInitVideoSettings();
    viInitBuffers();
    set_cur_player(0);
    viSetViewPosition(0, 0);
    viSetViewSize(320, 240);
    viSetFovY(60);
    viSetAspect(320.0f / 240.0f);
}

struct BgStage : ::testing::Test {
    fixture::Image img = fixture::fxNewImage();
    MtxFixed projection{};
    Mtxf projectionF = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};

    void SetUp() override {
        port_env_reset_for_tests();
        platformReset(); // the room traces carry the platform's frame count
        gfx_frame_reset(); // and the renderer's triangle count
        // The camera is placed before the boot: an earlier test's players went with its pool's banks.
        forgetRecordsInPool();
        playerViewStandInReset();
        debmenuResetOptions();
        lvlSetDrawWorldFlag(1);
        g_FogSkyIsEnabled = 0;
        g_StageNum = LV_TITLE_STAGE; // as at start-up: a room load takes the running stage's fog
        currentPlayerSetProjectionMatrix(&projection);
        currentPlayerSetProjectionMatrixF(&projectionF);
        placeCamera(0, {0, 0, 0}, 0, 0);
    }
    void TearDown() override {
        cleanup_rooms();
        platformReleaseRom();
    }
    // Loads the background of `desc` for `stage`; false (with a failure) when it could not be loaded.
    void load(const fixture::FxBgDesc& desc, int32_t stage = fixture::kFxStage) {
        ASSERT_TRUE(fixture::fxPutBackground(img, stage, fixture::fxBgBytes(desc))) << img.error;
        ASSERT_TRUE(fixture::fxPutEmptyTileFile(img, stage)) << img.error;
        const PlacedView view = placedView(0);
        ASSERT_TRUE(bootForBackground(img));
        // The record is new: hand it the projection and place its camera again.
        currentPlayerSetProjectionMatrix(&projection);
        currentPlayerSetProjectionMatrixF(&projectionF);
        placeView(0, view);
        testing::internal::CaptureStderr();
        load_bg_file(stage);
        testing::internal::GetCapturedStderr();
    }
};

} // namespace testsupport
