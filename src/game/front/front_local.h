// front_local.h -- shared inside the front end: the multiplayer rules its stand-in answers (tests set
// them through tests/support).
#pragma once
#include "game/front/front.h"

struct FrontStandIn {
    int32_t scenario;
    float handicap[4];
    float charHeight[4];
    int32_t timeLimit;
    int32_t pointLimit;
    int32_t points[4];
    int32_t paused;
    // Each player's multiplayer character gender (0 female).
    int32_t mpCharGender[4];
};
extern FrontStandIn g_frontStandIn;
// The rules the stand-in starts with: scenario 0, handicap and height 1, no limits, no points and male
// multiplayer characters.
FrontStandIn frontStandInDefaults();

// ---- The watch face's background ----
// The disc's chords (n = 30 gives 9, 18 vertices; a centre vertex first when `centre`), radius 520 k.
void build_watch_background_arc_vertices(GfxVertex* vertices, int32_t count, float k, int32_t centre);
// Its strips, or with the centre a fan around it; the layout is fixed for 30 vertices. Ends the list.
Gfx* emit_watch_background_display_list(Gfx* gdl, GfxVertex* vertices, int32_t count, int32_t centre);

// ---- The pause watch's state (one solo player) ----
extern int32_t watch_screen_index;
extern int32_t controller_options_index;
extern int32_t game_options_index;
extern int32_t mission_brief_index;
extern int32_t watch_item_is_actively_selected;
extern int32_t watch_abort_choice;
extern int32_t controlstick_lr_enabled;
extern int32_t controlstick_ud_enabled;
extern int32_t watch_list_stick_held;
extern int32_t g_curWatchItemIndex;
extern float watch_inventory_scroll;
extern int32_t watch_inventory_target_offset;
extern int32_t watch_inventory_line_offset;
extern int32_t watch_inventory_settled;
extern int32_t watch_equip_glow_timer;
extern int32_t watch_control_styles_offered;
extern int32_t g_WatchBackgroundGreen;
extern int32_t watch_static_alpha;
extern int32_t watch_static_bar_z;
extern int32_t watch_static_chance;
extern int32_t watch_page_static_chance;
extern uint32_t watch_blink_colour;
extern int32_t watch_blink_colour_timer;
extern int32_t watch_blink_level;
extern int32_t watch_blink_level_timer;
extern float watch_item_spin_angle;
extern float watch_item_spin_speed;
extern float watch_pad_tilt[2], watch_pad_spin[2], watch_pad_spin_speed[2];
extern int32_t watch_pad_idle_frames[2];
// The automation switches after parsing: -2 unparsed, -1 off.
extern int32_t auto_watch_page;
extern int32_t auto_watch_page_delay;
extern int32_t auto_watch_close;

// A game-options row: its name and choice texts (choice 2 is 0 on two-choice rows) and the option's
// value, which is the option itself.
struct GameOptionEntry {
    uint16_t name;
    uint16_t choice[3];
    int32_t value;
};
static_assert(sizeof(GameOptionEntry) == 12);
inline constexpr int WATCH_GAME_OPTION_ROWS = 8;
extern GameOptionEntry game_options_entries[WATCH_GAME_OPTION_ROWS];
enum GameOptionRow { kOptionLookInverted, kOptionAutoAim, kOptionAimControl, kOptionSightOnScreen, kOptionLookAhead,
                     kOptionAmmoOnScreen, kOptionScreenFormat, kOptionScreenRatio };
// Per control style: its name, then the nine labels of the controller diagram.
extern const uint16_t control_style_texts[8][10];

// Read or clear the variable of their name.
int32_t get_controlstick_lr_enabled();
void set_controlstick_lr_disabled();
int32_t get_controlstick_ud_enabled();
void set_controlstick_ud_disabled();
int32_t get_watch_list_stick_held();
void clear_watch_list_stick_held();
void reset_watch_item_is_actively_selected();
void reset_controller_options_index();
void reset_game_options_index();
void reset_watch_abort_choice();
// Toggles the selection, beeping when it turns on.
void watch_play_beep_sound();
// Two or more controllers and a two-controller style (above 3).
int32_t controllerCheckDualControllerTypesAllowed();

// ---- Input rules that run while the open watch is drawn ----
// Confirm toggles the selection on every page but the inventory.
void watch_selection_input();
// The abort prompt's choice from held buttons or the stick.
void watch_abort_choice_input();
// Page 3: re-applies both volumes and edits the selected row.
void watch_game_options_input();
void watch_volume_slider_input(uint16_t* volume);
void game_option_toggle_input(int32_t row);
// The control-style list (while its row is selected) and the inventory list.
void watch_list_scroll_tick();
void watch_inventory_scroll_tick();
// Equips the highlighted inventory row when the list is settled; counts the glow down.
void watch_inventory_equip_input();
// The briefing's sub-page ring.
void watch_briefing_navigation();
