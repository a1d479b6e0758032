// debmenu_standin.cpp -- stand-in for the debug menus until diagnostics land: closed menus that
// draw nothing.
#include "game/deb/debmenu.h"

void debmenuBootStub() {}
void debmenuInit() {}
Gfx* debmenuDraw(Gfx* gdl) { return gdl; }
int32_t debug_menu_processor(int8_t, int8_t, uint16_t, uint16_t) { return 0; }
void debugmenuUpdate() {}
Gfx* debugmenuRender(Gfx* gdl) { return gdl; }
int32_t get_memusage_display_flag() { return 0; }
int32_t get_debug_VisCVG_flag() { return 0; }
int32_t get_debug_taskgrab_val() { return 0; }
