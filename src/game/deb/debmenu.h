// debmenu.h -- the debug menus: boot, per-stage set-up, input, update and drawing, and the flags the stage
// loop asks.
#pragma once
#include <cstdint>

#include "game/debunlock/debunlock.h"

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
// The speed graph's frame metrics on the grid when due, then a call of its finished bar list; returns the
// new end of the list.
Gfx* speedgraphDisplayMetrics(Gfx* gdl);

// ---- Debug menu ----
// One game frame of controller 1 (held and newly pressed buttons); whether the menu is open.
int32_t debug_menu_processor(int8_t stickX, int8_t stickY, uint16_t held, uint16_t pressed);
// An option's place in menu units.
struct DebugMenuPosition {
    int32_t x, y;
};
// Installs a menu: a label and a place per option, and the group ends closed by -1.
void debmenuSetMenu(const char* const* labels, const DebugMenuPosition* positions, const int32_t* offsets);
// Installs the built-in menu.
void debugmenuUpdate();
// Prints every option's label on the text grid, the highlighted one red.
Gfx* debugmenuRender(Gfx* gdl);
void debmenuSetScaleIndex(int32_t index);
// Start values of the menu, the views, the modes and every flag (start-up).
void debmenuResetOptions();

// The highlight (an option id) and its moves; groups are columns.
int32_t get_highlighted_debug_option();
void set_highlighted_debug_option(int32_t id);
void gotoAboveDebugOption();
void gotoBelowDebugOption();
void gotoLeftDebugOption();
void gotoRightDebugOption();
// The three views: free camera at the player, standing-tile view, player view.
void debmenuHandleMoveView();
void debmenuHandleStanView();
void debmenuHandleTavoView();

// ---- Debug-menu state the game asks ----
// The active debug input mode: the id of the mode option chosen last, 2 (player view) before any choice, -2
// while the menu is open. setDebugMode makes the mode chosen last active again.
int32_t getDebugMode();
void setDebugMode();
// Debug views: what the frame shows and what the per-player tick drives (0 free camera, 1 standing-tile view,
// 2 player view).
int32_t get_debug_render_raster();
int32_t get_debug_freeze_processing();
// "display speed": the frame metrics are drawn.
int32_t get_memusage_display_flag();
int32_t get_debug_VisCVG_flag();
void set_debug_VisCVG_flag(int32_t on);
int32_t get_debug_taskgrab_val();
// "grab task", checked by the main loop after each frame's display list: while the option is on and A
// and B are both held (`held`) with one of them pressed this frame (`pressed`), 4 MiB of the game's
// memory go to the development host under its first core-dump name not taken. With no host answering,
// one line says so and nothing is sent.
void debugTaskGrabCheck(uint16_t held, uint16_t pressed);
int32_t get_debug_portal_flag();
int32_t get_debug_joy2skyedit_flag();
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
// The stage-opening toggles "all" and "agent": game/debunlock/debunlock.h (included above), which the
// save image's unlock rule reads.
// The K44 difficulty opened on every stage.
int32_t get_debug_K44_unlock_flag();
// Room load and unload events are printed.
int32_t debugIsRoomStateDebugEnabled();
// The toggles "fast" (fast player movement), "print man pos", "testing man pos" (the position readout) and
// "joy2 hits edit" (controller 2 edits hit data); nonzero when on.
int32_t get_debug_fast_tavo_flag();
void set_debug_fast_tavo_flag(int32_t on);
int32_t get_debug_man_pos_flag();
int32_t get_debug_testingmanpos_flag();
void set_debug_testingmanpos_flag(int32_t on);
int32_t get_debug_joy2hitsedit_flag();
// The toggle "gun watch pos": L, R and the C-buttons place the watch's inventory item.
int32_t get_debug_gunwatchpos_flag();
int32_t get_debug_chrnum_flag();
int32_t get_debug_profile_flag();
