// lv_stage.h -- what the level-world tests begin each case from, and the in-game overlay they open.
#pragma once
#include "game/memp/memp.h"
#include "game/ob/ob.h"
#include "game/player/player.h"
#include "game/vi/vi.h"
#include "platform/sdl/platform_sdl.h"
#include "renderer/gfx_address_map.h"
#include "support/boot_fixture.h"
#include "support/mp_settings.h"
#include "support/player_standin.h"

namespace lvtest {

// The fixture image's own stage.
constexpr int32_t kFixtureStage = 34;

// A fresh pool, address map and video settings, with the player view and front-end stand-ins at
// their start.
inline bool freshStage() {
    if (!testsupport::freshPool()) return false;
    gfx_address_map_reset();
    viInit();
    viInitVideoSettings();
    testsupport::playerViewStandInReset();
    testsupport::mpSetupReset();
    return true;
}

// What the stage loop does before a load: the stage bank reset and the players' records made (none
// on the title stage).
inline void prepareStageLoad(int32_t stage, int players) {
    mempResetBank(MEMP_BANK_STAGE);
    obBlankResourcesLoadedInBank(MEMP_BANK_STAGE);
    reset_play_data_ptrs();
    init_player_data_ptrs_construct_viewports(stage == 90 ? 0 : players);
}

// The in-game overlay, open or not, as the platform's overlay hooks report it.
inline bool g_overlayOpen = false;
inline int overlayWantsInput() { return g_overlayOpen ? 1 : 0; }
inline const PlatformOverlayHooks kOverlay = {nullptr, overlayWantsInput, nullptr};

} // namespace lvtest
