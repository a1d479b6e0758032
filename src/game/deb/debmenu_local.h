// debmenu_local.h -- shared inside the debug menus: the choices their stand-in answers (tests set them
// through tests/support).
#pragma once
#include "game/deb/debmenu.h"

struct DebMenuStandIn {
    int32_t mode;             // getDebugMode
    int32_t freezeProcessing; // get_debug_freeze_processing
    int32_t portal;           // get_debug_portal_flag
    int32_t joy2DetailEdit;   // get_debug_joy2detailedit_flag
    int32_t drawBg;           // get_debug_do_draw_bg: "background"
    int32_t drawObj;          // get_debug_do_draw_obj: "props"
    int32_t allLevels = 0;    // get_debug_enable_all_levels_flag
    int32_t agentLevels = 0;  // get_debug_enable_agent_levels_flag
    int32_t k44Unlock = 0;    // get_debug_K44_unlock_flag
    // toggles the game sets, off at the start
    int32_t visCvg = 0, fastTavo = 0, manPos = 0, testingManPos = 0, joy2HitsEdit = 0;
};
extern DebMenuStandIn g_debMenuStandIn;
// The player-view mode (2) and view, the portal tool and the detail editor off, "background" and
// "props" on.
DebMenuStandIn debMenuStandInDefaults();
