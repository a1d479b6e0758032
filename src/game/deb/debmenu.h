// debmenu.h -- the debug menus: boot, per-stage set-up, input, update and drawing, and the flags the
// stage loop asks.
#pragma once
#include <cstdint>

struct Gfx;

void debmenuBootStub();
void debmenuInit();
Gfx* debmenuDraw(Gfx* gdl);
// One frame of the open menu's input; whether the menu stays open.
int32_t debug_menu_processor(int8_t stickX, int8_t stickY, uint16_t held, uint16_t pressed);
void debugmenuUpdate();
Gfx* debugmenuRender(Gfx* gdl);
int32_t get_memusage_display_flag();
int32_t get_debug_VisCVG_flag();
int32_t get_debug_taskgrab_val();
