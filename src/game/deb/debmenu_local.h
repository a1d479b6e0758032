// debmenu_local.h -- shared inside the debug menus: the text grid's state, and the choices the menu's
// stand-in answers (tests set them through tests/support).
#pragma once
#include <array>

#include "game/deb/debmenu.h"
#include "renderer/gfx_command.h"

// ---- Text grid ----
constexpr int32_t DEBMENU_COLUMNS = 80;
constexpr int32_t DEBMENU_ROWS = 35;
constexpr int32_t DEBMENU_PALETTE_SIZE = 32;
constexpr int32_t DEBMENU_GLYPH_W = 4, DEBMENU_GLYPH_H = 7;
constexpr int32_t DEBMENU_TEXTURE_W = 128, DEBMENU_TEXTURE_H = 21;
// Free space is counted in commands: the reserve left to the rest of the frame, and the least a
// glyph is drawn with.
constexpr int64_t DEBMENU_FREE_RESERVE = 4096;
constexpr int64_t DEBMENU_FREE_THRESHOLD = 1024;

struct DebugTextCell {
    uint8_t character; // 0: empty
    uint8_t palette;
};
static_assert(sizeof(DebugTextCell) == 2);

// Cell (x, y) at x * DEBMENU_ROWS + y.
extern std::array<DebugTextCell, DEBMENU_COLUMNS * DEBMENU_ROWS> g_DebugMenuTextBuffer;
extern int32_t g_DebugMenuTextCurrentX, g_DebugMenuTextCurrentY;
extern int32_t g_DebugMenuTextStartX, g_DebugMenuTextStartY;
extern Gfx g_DebugMenuPrimitiveColor, g_DebugMenuEnvironmentColor;
extern std::array<Gfx, DEBMENU_PALETTE_SIZE> g_DHudFgGbiPtrs, g_DHudBgGbiPtrs;
extern int32_t g_DebugMenuCurrentColorIndex;
extern int32_t g_DebugMenuPercentage;
extern std::array<uint8_t, DEBMENU_TEXTURE_W * DEBMENU_TEXTURE_H> g_DebugMenuTexture;
constexpr size_t DEBMENU_SETUP_COMMANDS = 16;
extern std::array<Gfx, DEBMENU_SETUP_COMMANDS> g_DebugMenuTextureDisplayList;

inline DebugTextCell& debmenuCell(int32_t x, int32_t y) { return g_DebugMenuTextBuffer[size_t(x * DEBMENU_ROWS + y)]; }

// ---- Menu stand-in ----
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
