// debmenu_standin.cpp -- stand-in for the debug menus until diagnostics land: closed menus that
// draw nothing, every toggle at its start value: no debug mode, the player view, "background" and
// "props" on, the rest off.
#include "game/deb/debmenu_local.h"

DebmenuStandIn g_debmenuStandIn;

void debmenuBootStub() {}
void debmenuInit() {}
Gfx* debmenuDraw(Gfx* gdl) { return gdl; }
int32_t debug_menu_processor(int8_t, int8_t, uint16_t, uint16_t) { return 0; }
void debugmenuUpdate() {}
Gfx* debugmenuRender(Gfx* gdl) { return gdl; }
int32_t get_memusage_display_flag() { return 0; }
int32_t get_debug_VisCVG_flag() { return 0; }
int32_t get_debug_taskgrab_val() { return 0; }

int32_t getDebugMode() { return 0; }
int32_t get_debug_render_raster() { return 2; }
int32_t get_debug_freeze_processing() { return 2; }
int32_t get_debug_portal_flag() { return 0; }
int32_t get_debug_joy2detailedit_flag() { return 0; }
int32_t get_debug_stanhit_flag() { return 0; }
int32_t get_debug_stanregion_flag() { return 0; }
int32_t get_debug_stan_problems_flag() { return 0; }
int32_t get_debug_do_draw_bg() { return g_debmenuStandIn.drawBg; }
int32_t get_debug_do_draw_obj() { return g_debmenuStandIn.drawObj; }
int32_t get_debug_all_obj_complete_flag() { return 0; }
int32_t debugIsRoomStateDebugEnabled() { return 0; }
