// debmenu.h -- the debug menus: boot, per-stage set-up, input, update and drawing, and the flags the
// stage loop asks.
#pragma once
#include <cstdint>

struct Gfx;

// ---- Debug text grid ----
// No effect (the glyph image is built in); called once at boot.
void debmenuBootStub();
// debmenuReset, at every stage load.
void debmenuInit();
// Empties every cell, restarts the palette ring and puts the cursor at the window origin.
void debmenuReset();
// Cursor to (x, y) from the window origin.
void debmenuSetPos(int32_t x, int32_t y);
// Text and background colours (alpha as given; stored inverted).
void debmenuSetFgColour(int32_t r, int32_t g, int32_t b, int32_t a);
void debmenuSetEnvColor(int32_t r, int32_t g, int32_t b, int32_t a);
void debmenuPrintString(const char* text);
// One character; character 0 empties the cell.
void debmenuWriteChar(uint8_t c);
void debmenuSetPositionAndWriteChar(int32_t x, int32_t y, uint8_t c);
void debmenuSetPositionAndWriteString(int32_t x, int32_t y, const char* text);
// Appends the frame's text; returns the new end of the list.
Gfx* debmenuDraw(Gfx* gdl);

// ---- Debug menu ----
// One frame of the open menu's input; whether the menu stays open.
int32_t debug_menu_processor(int8_t stickX, int8_t stickY, uint16_t held, uint16_t pressed);
void debugmenuUpdate();
Gfx* debugmenuRender(Gfx* gdl);
int32_t get_memusage_display_flag();
int32_t get_debug_VisCVG_flag();
void set_debug_VisCVG_flag(int32_t on);
int32_t get_debug_taskgrab_val();

// ---- Debug-menu state the level world asks ----
// The debug mode (0 none; 4 tile regions, 8 animations, 12 music, 13 sounds, 56 screen position ...).
int32_t getDebugMode();
// Debug views: the camera by raster view (0 debug camera, 1 tile view, 2 player view) and by frozen
// processing (0 free camera, 1 tile view, 2 player view).
int32_t get_debug_render_raster();
int32_t get_debug_freeze_processing();
int32_t get_debug_portal_flag();
int32_t get_debug_joy2detailedit_flag();
int32_t get_debug_stanhit_flag();
int32_t get_debug_stanregion_flag();
int32_t get_debug_stan_problems_flag();
// The toggles "background" (rooms are drawn) and "props" (prop passes run).
int32_t get_debug_do_draw_bg();
int32_t get_debug_do_draw_obj();
// The toggle "explosion info": crumple seeds are drawn afresh.
int32_t get_debug_explosioninfo_flag();
// Every objective reports complete (the scripted mission end sets it for a success).
extern int32_t debug_all_obj_complete_flag;
int32_t get_debug_all_obj_complete_flag();
// Every stage playable at every difficulty; every stage playable at difficulty 0.
int32_t get_debug_enable_all_levels_flag();
int32_t get_debug_enable_agent_levels_flag();
// The K44 difficulty opened on every stage.
int32_t get_debug_K44_unlock_flag();
// Room load and unload events are printed.
int32_t debugIsRoomStateDebugEnabled();
// The toggles "fast" (fast player movement), "print man pos", the position readout and "joy2 hits
// edit" (controller 2 edits hit data); nonzero when on.
int32_t get_debug_fast_tavo_flag();
void set_debug_fast_tavo_flag(int32_t on);
int32_t get_debug_man_pos_flag();
void set_debug_man_pos_flag(int32_t on);
int32_t get_debug_testingmanpos_flag();
void set_debug_testingmanpos_flag(int32_t on);
int32_t get_debug_joy2hitsedit_flag();
void set_debug_joy2hitsedit_flag(int32_t on);
// The toggle "gun watch pos": L, R and the C-buttons place the watch's inventory item.
int32_t get_debug_gunwatchpos_flag();
