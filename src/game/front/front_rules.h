// front_rules.h -- what a stage start takes from the front end's choices, for the game modules that
// apply them: the solo selection, the multiplayer rules and whether play runs, the K44 difficulty and
// the player's control options. Leaf header: it includes nothing of the game.
#pragma once
#include <cstdint>

// ---- The solo selection ----
// Players chosen in the multiplayer menus (1 in solo mode).
int32_t get_selected_num_players();
// The stage chosen in the front end (LEVELID); the F3-F12 keys set it.
extern int32_t selected_stage;
// 0-3 (3 the K44 difficulty), -1 none.
extern int32_t selected_difficulty;
// The mission-table row of the chosen stage, -1 none.
extern int32_t briefingpage;
// Selects solo mode and the stage, with its mission-table row: the row of that stage, else the row of
// that mission number, else -1.
void set_solo_and_ptr_briefing(int stage);
// 1, 2 or 3 as given; anything else is 0.
void set_selected_difficulty(int32_t difficulty);
// The game mode: -1 none, 0 solo, 1 multiplayer, 2 cheat menu.
extern int32_t gamemode;
// Non-zero while a stage booted directly from the command line runs.
extern int32_t g_pcDirectBootLevelActive;

// ---- Whether multiplayer play runs ----
// Whether the multiplayer game is paused.
int32_t checkGamePaused();
// 1 when the current player may act: always with one player, else only while play is not stopped and
// its menu is closed.
int32_t disablePlayerActionsWhenPausedOrInMpMenu();
// 0 once the game is over; else whether the current player's menu is open or its close delay runs.
int32_t mpwatchPlayerMenuActive();
// Either set: the multiplayer game has stopped and damage no longer applies.
extern int32_t g_stopPlayFlag;
extern int32_t g_gameOverFlag;

// ---- The multiplayer rules (what the multiplayer menus chose) ----
// The scenario: 0 normal, 1 two lives, 2 flag tag, 3 the Velm gun, 4 one-hit kills, 5-7 teams.
int32_t get_scenario();
// The player's handicap factor (damage scale) and the height scale of its character.
float get_player_mp_handicap(int32_t player);
float get_player_mp_char_height(int32_t player);
// The control style, head and body a player chose in the multiplayer menus.
int32_t get_player_control_style(int32_t player);
int32_t get_player_mp_char_head(int32_t player);
int32_t get_player_mp_char_body(int32_t player);
// The team-or-scenario-item byte of a player's statistics (radar colours); the setter keeps the low 8
// bits.
int32_t get_players_team_or_scenario_item_flag(int32_t player);
void set_players_team_or_scenario_item_flag(int32_t player, int32_t value);
// The time limit in ticks and the point limit (0 or less: none).
int32_t get_mp_timelimit();
int32_t get_mp_pointlimit();
// Copies the chosen auto-aim and sight options into all four statistics entries.
void copy_aim_settings_to_playerdata();
int32_t get_points_for_mp_player(int32_t player);
// 0 when the player's multiplayer character is female.
int32_t get_player_mp_char_gender(int32_t player);

// ---- The K44 difficulty ----
// The four sliders of the K44 options. Two names are crossed: slider_K44_mode_accuracy holds the guards'
// damage multiplier and slider_K44_mode_damage their accuracy multiplier. Health and reaction speed are
// what they say.
extern float slider_K44_mode_reaction, slider_K44_mode_health, slider_K44_mode_accuracy, slider_K44_mode_damage;
// On the K44 difficulty the guards' accuracy, damage and health multipliers and reaction speed from the
// sliders; on the others 1.0 and a reaction speed of 0.
float get_K44_accuracy_mod();
float get_K44_damage_mod();
float get_K44_health_mod();
float get_K44_reaction_speed();

// ---- The multiplayer weapon set and favourite weapons ----
// One slot of the multiplayer weapon set.
struct MpWeaponSlot {
    int32_t item;
    int32_t model;
    float scale;
    int32_t ammo; // 1-based ammo index, 0 none
    int32_t amount;
    int32_t enabled;
};
static_assert(sizeof(MpWeaponSlot) == 24);
constexpr int MP_WEAPON_SET_SLOTS = 8;
// A weapon set's name and its slots.
struct MpWeaponSetEntry {
    uint16_t name;
    uint16_t reserved;
    MpWeaponSlot* slots;
};
// The selected weapon set: its entry, and its MP_WEAPON_SET_SLOTS slots.
MpWeaponSetEntry* getPtrMPWeaponSetTextID();
MpWeaponSlot* getPtrMPWeaponSetData();
// The next set, after the last the first.
void incrementMPWeaponSet();
// The number of the selected weapon set (0-13).
int32_t getMPWeaponSet();
void setMPWeaponSet(int32_t set);

// Each player's favourite weapon pair: the item held in the right hand and the one in the left (0 none).
extern int32_t array_favweapon[4][2];
// Stores the pair in the current player's entry.
void store_favorite_weapon_current_player(int32_t right, int32_t left);
// The all-characters cheat: every multiplayer character selectable.
void unlock_all_mp_chars();

// ---- Player control options ----
// The eight option words shared by every player, stored as given: look inverted, auto-aim, aim
// control, sight on screen, look-ahead, ammo on screen (0 or 1), screen format (0 full, 1 wide,
// 2 cinema), screen ratio (0 normal, 1 16:9).
int32_t get_cur_player_look_vertical_inverted();
void set_cur_player_look_vertical_inverted(int32_t value);
int32_t cur_player_get_autoaim();
void cur_player_set_autoaim(int32_t on);
int32_t cur_player_get_aim_control();
void cur_player_set_aim_control(int32_t value);
int32_t cur_player_get_sight_onscreen_control();
void cur_player_set_sight_onscreen_control(int32_t value);
int32_t cur_player_get_lookahead();
void cur_player_set_lookahead(int32_t value);
int32_t cur_player_get_ammo_onscreen_setting();
void cur_player_set_ammo_onscreen_setting(int32_t value);
int32_t cur_player_get_screen_setting();
void cur_player_set_screen_setting(int32_t value);
int32_t get_screen_ratio();
void set_screen_ratio(int32_t value);
// The current player's control style (0-7); setting it makes the watch's list show it unscrolled.
int32_t cur_player_get_control_type();
void cur_player_set_control_type(int32_t style);
// The user's music volume (0-32767), applied to music slot 2 at once.
int32_t get_mTrack2Vol();
void set_mTrack2Vol(int32_t volume);
// The user's effects volume: the natural volume of the first effects slot.
int32_t call_sndGetSfxSlotFirstNaturalVolume();
void call_sndApplyVolumeAllSfxSlot(int32_t volume);

// The launcher's "Auto-aim assist" turned off (HALVO_AUTOAIM_ASSIST=0) turns the auto-aim option off.
// Called by each stage start right after the save folder's options are loaded, which would otherwise
// bring the folder's own choice back.
void frontApplyLauncherAutoAim();
