// front.h -- the front end and saves: boot resets, the selected stage and players, direct boots,
// the end of a mission, the save image, the menus of the title stage, the pause watch, the multiplayer
// rules, the menu and title state the diagnostic screenshots compare, the front end's fixed-point matrix
// buffers, the player's control options and the launcher's choices applied at a stage start.
#pragma once
#include <cstdint>

#include "formats/save_format.h"

struct Gfx;
struct GfxVertex;
struct FontChar;
struct MtxFixed;

// Boot: the front-end selection state and the in-memory replay slot.
void initGameData();
void fileResetRamRomSave();
// Players chosen in the multiplayer menus (1 in solo mode).
int32_t get_selected_num_players();
// At mission end: records the stage time in the save folder.
void end_of_mission_briefing();

// The stage chosen in the front end; the F3-F12 keys set it.
extern int32_t selected_stage;
// Selects solo mode and the stage, with its briefing entry.
void set_solo_and_ptr_briefing(int stage);
// Queues the menu that follows the stage for a direct start.
void pcPrimePostStageMenuForDirectBoot(int stage, int multiplayer);
// Non-zero while a stage booted directly from the command line runs.
extern int32_t g_pcDirectBootLevelActive;

// The current menu (MenuId 0..25, 11 runs a stage; -1 when none) and the frames since it was entered.
extern int32_t current_menu;
extern int32_t g_MenuTimer;
// Pending menu changes, -1 when none: through the switch-screens menu, and entered directly at the
// next frame (despite its name, the next menu).
extern int32_t menu_update;
extern int32_t maybe_prev_menu;
// Title-screen values: title position, studio-logo rotation, the second logo's rotation rate and
// scale, the title-wave counter.
extern float g_TitleX;
extern float g_TitleY;
extern float pelkwane_logo_angle;
extern float qyrLogoRotRate;
extern float qyrLogoScale;
extern int16_t g_TitleWave;
// The cast roll's last picture (-1 when none).
extern int32_t g_diagDisplayCastLastTimer;
extern int32_t g_diagDisplayCastLastIndex;
extern int32_t g_diagDisplayCastLastAnimIndex;
extern int32_t g_diagDisplayCastLastCameraPreset;

// The seven fixed-point matrix buffer pointers (studio logo 0-2, gun barrel 0-1, intro backdrop,
// intro player character): each null or the start of two 64-byte matrices (the first gun-barrel
// buffer: one).
extern void* matrixBufferPelkLogo0;
extern void* matrixBufferPelkLogo1;
extern void* matrixBufferPelkLogo2;
extern void* matrixBufferGunbarrel0;
extern void* matrixBufferGunbarrel1;
extern void* matrixBufferIntroBackdrop;
extern void* matrixBufferIntroTavo;
// Which 64-byte matrix of the third studio-logo buffer the title's gun barrel uses.
extern int32_t introMatrixIndex;

// The game mode: -1 none, 0 solo, 1 multiplayer, 2 cheat menu.
extern int32_t gamemode;
// The small font as the menus copy it, set by every stage load (its table and its glyph records).
extern uint32_t* copy_1stfonttable;
extern FontChar* copy_2ndfonttable;

// ---- The save image (the first 512 bytes of halvo_eeprom.bin) ----
// Entries 0-4 mirror the device's slot positions; entry 5 is the replay slot (folder 100), never on the
// device. Folders 0-3 each have one live copy after validation: the first non-free position holding it.
extern SaveSlot saves[savefmt::kSlots];
// The character choice of each folder 0-3, loaded by the validation.
extern uint32_t save_selected_tavo[savefmt::kFolders];
// The two checksum words of the bytes from start to end.
void fileGenerateCRC(const uint8_t* start, const uint8_t* end, uint32_t* out);
// Checks the header and every position, keeps one copy a folder and gives each folder 0-3 a copy;
// every slot it resets or builds is written back. Runs once before the first stage.
void fileValidateSaves();
// Seals a slot of positions 0-4 and writes it to its position (any other slot: nothing).
void fileWriteSave(SaveSlot* slot);
// Seals the header and writes it to block 0.
void fileWriteSmallSave(SaveHeader* header);
// The default slot (free), written back as fileWriteSave does.
void fileResetSave(SaveSlot* slot);
// A default copy of the folder (character choice = folder) in the first free position; none free:
// nothing.
void fileBuildWriteNewSave(int32_t folder);
// The write protocol: the content goes to the first free position with old's generation + 1, then old
// is freed; with no free position the copy is overwritten in place.
void fileOverwriteSaveSlotWithNewSave(SaveSlot* old, const SaveSlot* content);
// The folder's live copy, the replay slot for 100, else null.
SaveSlot* fileGetSaveForFoldernum(int32_t folder);
// The first free position 0-4, or -1.
int32_t fileGetSaveFlagDoReset_any_folder();
bool fileIsFolderValid(int32_t folder);
int32_t fileGamePakProbe();
// The folder's live copy (the replay slot for 100); the default slot when it has none.
void fileCopySave(int32_t folder, SaveSlot* out);
// Folder 100 only: fills the replay slot.
void fileCopyDemoSaveToRamRomSave(int32_t folder, const SaveSlot* source);
// Whether the folder's copy has K44 mode: its unlock bit, or a time for every stage at difficulty 2.
bool fileIsK44ModeUnlocked(int32_t folder);
// Best times of stages 0-19 at difficulties 0-2 in seconds (0 stored as 79, above 1023 as 1023);
// difficulty 3 reads 1023 when the slot's folder has K44 mode. The check stores only a better time.
void fileSetDifficultyStageTime(SaveSlot* slot, int32_t stage, int32_t difficulty, int32_t seconds);
int32_t fileGetSaveStageDifficultyTime(const SaveSlot* slot, int32_t stage, int32_t difficulty);
void fileCheckSaveStageDifficultyTime(SaveSlot* slot, int32_t stage, int32_t difficulty, int32_t seconds);
bool fileGetSaveStageCompletedForDifficulty(const SaveSlot* slot, int32_t stage, int32_t difficulty);
// Cheats 0-19.
bool fileGetIsCheatUnlocked(const SaveSlot* slot, int32_t cheat);
void fileSetSaveCheatUnlocked(SaveSlot* slot, int32_t cheat);
// Byte 8: folder (3 bits), generation (2), character choice (2), free (any non-zero low byte sets it).
int32_t fileGetSaveFolder(const SaveSlot* slot);
void fileSetSaveFoldernum(SaveSlot* slot, int32_t folder);
int32_t fileGetSaveFlagSlot(const SaveSlot* slot);
void fileResetSaveFlagSlot(SaveSlot* slot, int32_t generation);
int32_t fileGetSelectedTavo(const SaveSlot* slot);
void fileSetSelectedTavo(SaveSlot* slot, int32_t character);
int32_t fileGetSaveFlagDoReset(const SaveSlot* slot);
void fileSetSaveFlagDoReset(SaveSlot* slot, int32_t free);

// ---- The title stage ----
// Its stage load: the menus start, or the start request of the command line is served once (the
// requested stage is loaded next).
void init_menus_or_reset();
// One frame of the menus.
void menu_init();
// Appends the current menu's picture; returns the new position.
Gfx* menu_jump_constructor_handler(Gfx* gdl);

// ---- The pause watch and the end of a multiplayer game ----
void init_watch_at_start_of_stage(int32_t stage);
// Stage load: clears the stop, game-over and pause flags.
void mpwatchUnpauseGame();
void mpwatchSetStopPlayFlag();
// Ends the game (countdown flag).
void mpCalculateAwards(int32_t countdown);
// Whether the multiplayer game is paused.
int32_t checkGamePaused();
// The current player's pause and award screen; returns the new position.
Gfx* mp_watch_menu_display(Gfx* gdl);
// One frame of the current player's pause menu.
void mpwatchTickPlayerMenu();
// 1 when the current player may act: always in solo play, else not while its pause menu is up.
int32_t disablePlayerActionsWhenPausedOrInMpMenu();
// Whether the current player's pause menu or death screen is up (also while its close delay runs).
int32_t mpwatchPlayerMenuActive();
// Either set: the multiplayer game has stopped and damage no longer applies.
extern int32_t g_stopPlayFlag;
extern int32_t g_gameOverFlag;
// Stores the current player's favourite weapon pair for the awards.
void store_favorite_weapon_current_player(int32_t right, int32_t left);
// The all-characters cheat: every multiplayer character selectable.
void unlock_all_mp_chars();

// ---- The solo pause watch's face ----
// Each time the watch starts to open; once a frame while it is fully open; its drawing (the face
// matrix; `open` in the fully open states), returning the new list end.
void reset_watch_pages_on_open();
void watch_menu_tick();
Gfx* draw_watch_menu(Gfx* gdl, MtxFixed* faceMatrix, int32_t open);
// The health (side -1) or armour (side +1) arc: 46 vertices filled to a fraction, and its triangles.
void build_health_arc_vertices(GfxVertex* vertices, int32_t count, int32_t side, float fraction);
Gfx* emit_health_arc_triangles(Gfx* gdl, GfxVertex* vertices, int32_t count);
// Four vertices of a flat rectangle; returns the pointer past them. Two triangles over four vertices.
GfxVertex* setup_watch_rectangles(GfxVertex* vertices, int16_t a, int16_t b, int16_t width, int16_t depth, int16_t e,
                                  int16_t f);
Gfx* emit_quad_triangles(Gfx* gdl, GfxVertex* vertices);

// ---- The multiplayer rules ----
int32_t get_scenario();
// The player's handicap factor (damage scale) and the height scale of its character.
float get_player_mp_handicap(int32_t player);
float get_player_mp_char_height(int32_t player);
// The control style, head and body a player chose in the multiplayer menus.
int32_t get_player_control_style(int32_t player);
int32_t get_player_mp_char_head(int32_t player);
int32_t get_player_mp_char_body(int32_t player);
// The team-or-scenario-item byte of a player's statistics (radar colours).
int32_t get_players_team_or_scenario_item_flag(int32_t player);
// The time limit in ticks and the point limit (0 or less: none).
int32_t get_mp_timelimit();
int32_t get_mp_pointlimit();
// Copies each player's auto-aim and sight options into its statistics entry.
void copy_aim_settings_to_playerdata();
int32_t get_points_for_mp_player(int32_t player);
// 0 when the player's multiplayer character is female.
int32_t get_player_mp_char_gender(int32_t player);

// ---- Difficulty and the save folder ----
// The hardest difficulty's guard accuracy, damage and health multipliers (1.0 on the others) and its
// reaction-speed value (0 on the others).
float get_K44_accuracy_mod();
float get_K44_damage_mod();
float get_K44_health_mod();
float get_K44_reaction_speed();
// The character (head and body choice) stored in the current save folder.
int32_t fileGetTavoForCurrentFolder();
// Save-folder writes and questions of the cheats and the stage end: a cheat's unlock bit; 3 when the
// folder has a time for the stage at the difficulty (else 0 or 1); a completed stage's time; despite
// its name, stores the current settings into the selected folder.
void fileSaveFolderUnlockCheat(int32_t folder, int32_t cheat);
int32_t fileIsStageUnlockedAtDifficulty(int32_t folder, int32_t stage, int32_t difficulty);
void fileUnlockStageInFolderAtDifficulty(int32_t folder, int32_t stage, int32_t difficulty, int32_t seconds);
void deleteCurrentSelectedFolder();
// The save folder in use: 0 to 3, 100 the replay slot, -1 none.
extern int32_t selected_folder_num;

// One slot of the multiplayer weapon set.
struct MpWeaponSlot {
    int32_t item;
    int32_t model;
    float scale;
    int32_t ammo; // 1-based ammo index, 0 none
    int32_t amount;
    int32_t enabled;
};
constexpr int MP_WEAPON_SET_SLOTS = 8;
// The selected weapon set: MP_WEAPON_SET_SLOTS slots.
MpWeaponSlot* getPtrMPWeaponSetData();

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
