// debmenu_standin.cpp -- stand-in for the debug menu until it lands: a closed menu that
// draws nothing, every toggle at its start value: the player-view mode and view, "background" and
// "props" on, the rest off; the toggles the game sets keep what it set. Tests may choose the debug mode,
// the frozen processing, the portal tool, the detail editor, the two drawing toggles and the three that
// open stages.
#include "game/deb/debmenu_local.h"

int32_t debug_menu_processor(int8_t, int8_t, uint16_t, uint16_t) { return 0; }
void debugmenuUpdate() {}
Gfx* debugmenuRender(Gfx* gdl) { return gdl; }
int32_t get_memusage_display_flag() { return 0; }
int32_t get_debug_VisCVG_flag() { return g_debMenuStandIn.visCvg; }
void set_debug_VisCVG_flag(int32_t on) { g_debMenuStandIn.visCvg = on; }
int32_t get_debug_taskgrab_val() { return 0; }

DebMenuStandIn debMenuStandInDefaults() { return DebMenuStandIn{2, 2, 0, 0, 1, 1}; }
DebMenuStandIn g_debMenuStandIn = debMenuStandInDefaults();

int32_t getDebugMode() { return g_debMenuStandIn.mode; }
int32_t get_debug_render_raster() { return 2; }
int32_t get_debug_freeze_processing() { return g_debMenuStandIn.freezeProcessing; }
int32_t get_debug_portal_flag() { return g_debMenuStandIn.portal; }
int32_t get_debug_joy2detailedit_flag() { return g_debMenuStandIn.joy2DetailEdit; }
int32_t get_debug_stanhit_flag() { return 0; }
int32_t get_debug_stanregion_flag() { return 0; }
int32_t get_debug_stan_problems_flag() { return 0; }
int32_t get_debug_do_draw_bg() { return g_debMenuStandIn.drawBg; }
int32_t get_debug_do_draw_obj() { return g_debMenuStandIn.drawObj; }
int32_t debug_all_obj_complete_flag = 0;
int32_t get_debug_all_obj_complete_flag() { return debug_all_obj_complete_flag; }
int32_t get_debug_enable_all_levels_flag() { return g_debMenuStandIn.allLevels; }
int32_t get_debug_enable_agent_levels_flag() { return g_debMenuStandIn.agentLevels; }
int32_t get_debug_K44_unlock_flag() { return g_debMenuStandIn.k44Unlock; }
int32_t get_debug_explosioninfo_flag() { return 0; }
int32_t debugIsRoomStateDebugEnabled() { return 0; }
int32_t get_debug_fast_tavo_flag() { return g_debMenuStandIn.fastTavo; }
void set_debug_fast_tavo_flag(int32_t on) { g_debMenuStandIn.fastTavo = on; }
int32_t get_debug_man_pos_flag() { return g_debMenuStandIn.manPos; }
void set_debug_man_pos_flag(int32_t on) { g_debMenuStandIn.manPos = on; }
int32_t get_debug_testingmanpos_flag() { return g_debMenuStandIn.testingManPos; }
void set_debug_testingmanpos_flag(int32_t on) { g_debMenuStandIn.testingManPos = on; }
int32_t get_debug_joy2hitsedit_flag() { return g_debMenuStandIn.joy2HitsEdit; }
void set_debug_joy2hitsedit_flag(int32_t on) { g_debMenuStandIn.joy2HitsEdit = on; }
int32_t get_debug_gunwatchpos_flag() { return 0; }
