// debmenu_local.h -- shared inside the debug menus: the text grid's state, the menu's tables and state, and
// the flags its options flip.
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
// Free space is counted in commands: the reserve left to the rest of the frame, and the least a glyph is
// drawn with.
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

// ---- Menu ----
constexpr int32_t DEBMENU_OPTION_SLOTS = 80;
constexpr int32_t DEBMENU_OPTIONS = 77;
constexpr int32_t DEBMENU_GROUP_ENDS = 9; // eight groups and the closing -1
constexpr int32_t DEBMENU_SCALES = 3;
constexpr int32_t DEBMENU_MODE_NONE = -2;
constexpr int32_t DEBMENU_VIEW_FREE_CAMERA = 0, DEBMENU_VIEW_STAN = 1, DEBMENU_VIEW_PLAYER = 2;

extern const std::array<const char*, DEBMENU_OPTION_SLOTS> mcm_strings;
extern const std::array<DebugMenuPosition, DEBMENU_OPTION_SLOTS> g_DebugMenuPositions;
extern const std::array<int32_t, DEBMENU_GROUP_ENDS> g_DebugMenuOffsets;

extern int32_t show_debug_menu_flag;
extern const char* const* g_DMenuCurLabels;
extern const DebugMenuPosition* g_DMenuCurPositions;
extern const int32_t* g_DMenuCurOffsets;
extern int32_t g_DMenuNumGroups, g_DMenuNumOptions, g_DMenuSelectedOption;
extern int32_t g_DebugMode, g_DebugHighlightedOption;
extern int32_t debug_freeze_processing, debug_render_raster;
extern int32_t g_DMenuScaleIndex;
extern int32_t g_DebugScreenshotFlagRgb, g_DebugScreenshotFlagJpg;

// The options' flags, named as the options are.
// The stage-opening toggles "agent" and "all" are in game/debunlock/debunlock.h.
extern int32_t memusage_display_flag, debug_do_draw_bg, debug_do_draw_obj, debug_stanhit_flag, debug_stanregion_flag,
    debug_stan_problems_flag, debug_man_pos_flag, debug_portal_flag, debug_prroomloads_flag, debug_enable_taskgrab_flag,
    debug_K44_unlock_flag, debug_fast_tavo_flag, debug_VisCVG_flag, debug_chrnum_flag, debug_profile_flag,
    debug_joy2skyedit_flag, debug_joy2hitsedit_flag, debug_joy2detailedit_flag, debug_explosioninfo_flag,
    debug_gunwatchpos_flags, g_DebugManPos;
