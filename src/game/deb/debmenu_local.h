// debmenu_local.h -- shared inside the debug menus: the toggles their stand-in answers with (tests set
// them as the menu would).
#pragma once
#include "game/deb/debmenu.h"

struct DebmenuStandIn {
    int32_t drawBg = 1;  // "background"
    int32_t drawObj = 1; // "props"
};
extern DebmenuStandIn g_debmenuStandIn;
