// front.h -- the front end: boot resets, the selected stage and players, direct boots, the end of a
// mission, the mission table, a save folder's settings, the menus of the title stage, the pause watch,
// the multiplayer rules, the menu and title state the diagnostic screenshots compare, the player's
// control options and the launcher's choices applied at a stage start, and the drawing kit the folder
// menus share. The stage-start rules, the intro's matrix buffers and the watch face's geometry have leaf
// headers of their own for the modules that need only those.
#pragma once
#include <cstdint>

#include "formats/save_format.h"
#include "game/front/front_intro_matrices.h"
#include "game/front/front_rules.h"
#include "game/front/front_watch_geometry.h"

struct Gfx;
struct FontChar;
struct MtxFixed;

// Boot: the front-end selection state (and the menus' record, as frontInstallMenuHooks).
void initGameData();
// Hands the level and the player's view the menus and watch routines they call (lv_menu_hooks.h).
void frontInstallMenuHooks();
// At the end of a mission with every objective complete: records the time in the current folder and
// unlocks the stage's cheat when the time meets its target (g_NewCheatUnlocked tells the end screen).
void end_of_mission_briefing();

// ---- The mission table: chapter headings and the twenty solo missions in campaign order ----
struct MissionFolderEntry {
    const char* label;        // "1".."9" on headings, "i".."v" on stages
    uint16_t name;            // TextId of the chapter or stage; 0 ends the table
    uint16_t gridLabel;       // short name on the mission grid; 0: the name
    int32_t stage;            // LEVELID, -1 on headings
    int32_t group;
    int32_t heading;          // 1 on chapter headings
    int32_t mission;          // stage index 0-19 (grid position, save field), -1 on headings
    const char* briefingFile; // the stage's briefing file in the file table, null on headings
};
constexpr int32_t MISSION_TABLE_ROWS = 29;
// The rows, then an end row whose name is 0.
extern const MissionFolderEntry mission_folder_setup_entries[MISSION_TABLE_ROWS + 1];
// The row of the first entry with that stage (stage >= 0), -1 when none.
int32_t pull_briefing_for_stage_id(int32_t stage);
// The row of that mission, -1 when none or negative.
int32_t pull_and_display_text_for_folder_a0(int32_t mission);
// The highlighted row of the list menus (mode, mission, difficulty), -1 none.
extern int32_t mission_difficulty_highlighted;
// Queues the menu that follows the stage for a direct start.
void pcPrimePostStageMenuForDirectBoot(int stage, int multiplayer);
// A solo stage in folder 0 at a difficulty, without its track: the file-select autoload and the stage
// keys.
void frontSelectSoloStageInFolder0(int32_t stage, int32_t difficulty);

// ---- The menus of the title stage ----
// A menu number; -1 none.
using MenuId = int32_t;
constexpr MenuId MENU_NONE = -1;
constexpr MenuId MENU_LEGAL = 0;
constexpr MenuId MENU_KORRINTH_LOGO = 1;
constexpr MenuId MENU_STUDIO_LOGO = 2;
constexpr MenuId MENU_EYE_INTRO = 3;
constexpr MenuId MENU_TITLE_LOGO = 4;
constexpr MenuId MENU_FILE_SELECT = 5;
constexpr MenuId MENU_MODE_SELECT = 6;
constexpr MenuId MENU_MISSION_SELECT = 7;
constexpr MenuId MENU_DIFFICULTY_SELECT = 8;
constexpr MenuId MENU_K44_OPTIONS = 9;
constexpr MenuId MENU_BRIEFING = 10;
constexpr MenuId MENU_RUN_STAGE = 11;
constexpr MenuId MENU_MISSION_STATUS = 12;
constexpr MenuId MENU_STATISTICS = 13;
constexpr MenuId MENU_MP_OPTIONS = 14;
constexpr MenuId MENU_MP_CHARACTERS = 15;
constexpr MenuId MENU_MP_HANDICAP = 16;
constexpr MenuId MENU_MP_CONTROLS = 17;
constexpr MenuId MENU_MP_STAGE = 18;
constexpr MenuId MENU_MP_SCENARIO = 19;
constexpr MenuId MENU_MP_TEAMS = 20;
constexpr MenuId MENU_CHEATS = 21;
constexpr MenuId MENU_NO_CONTROLLERS = 22;
constexpr MenuId MENU_SWITCH_SCREENS = 23;
constexpr MenuId MENU_CAST_ROLL = 24;
constexpr MenuId MENU_HOME_COMPUTER = 25;
constexpr MenuId MENU_COUNT = 26;
// The final solo stage, followed by the full cast roll.
constexpr int32_t FRONT_FINAL_STAGE = 54;
// Requests a change at the next frame: through the switch screens when viaSwitch is non-zero.
void frontChangeMenu(MenuId menu, int32_t viaSwitch);
MenuId get_currentmenu();
void reset_menutimer();

// The current menu (MenuId 0..25, 11 runs a stage; -1 when none) and the frames since it was entered.
extern int32_t current_menu;
extern int32_t g_MenuTimer;
// Pending menu changes, -1 when none: through the switch-screens menu, and entered directly at the
// next frame (despite its name, the next menu).
extern int32_t menu_update;
extern int32_t maybe_prev_menu;
// Title-screen values: the intro's leading dot or sight (the studio logo's camera distance), the
// studio-logo rotation in degrees, the second logo's rotation rate and scale, and the intro's sway
// phase (in the dots' mode the frames until the trailing dot jumps).
extern float g_TitleX;
extern float g_TitleY;
extern float pelkwane_logo_angle;
extern float qyrLogoRotRate;
extern float qyrLogoScale;
extern int16_t gunbarrel_dot_timer;
// The title intro's mode (0 studio logo, 2 logo done / dots, 3 sight, 4 hold, 5 blood, 6 sway, 7 fade,
// 8 black, 9 done), its frame counter, where the sway swings about and the blood animation's state.
extern uint8_t gunbarrel_mode;
extern int32_t intro_eye_counter;
extern float titleTransitionX, titleTransitionY;
extern int32_t intro_state_blood_animation;
// The cast roll's last picture (-1 when none).
extern int32_t g_diagDisplayCastLastTimer;
extern int32_t g_diagDisplayCastLastIndex;
extern int32_t g_diagDisplayCastLastAnimIndex;
extern int32_t g_diagDisplayCastLastCameraPreset;

// File select, for the state trace: the folder under the cursor this frame (-1 none), the armed action
// (0 none, 1 copy, 2 erase) and the folder whose erase confirmation is open (-1 none).
extern int32_t port_front_hover_folder;
extern int32_t folder_selection_screen_option_icon;
extern int32_t folder_selected_for_deletion;
// The erase confirmation's highlighted choice.
extern int32_t folder_selected_for_deletion_choice;
// The briefing page shown (0 the objectives, 1-4 the texts).
extern int32_t current_menu_briefing_page;

// ---- A folder's settings, applied to the player ----
// Applies the folder's volumes and options to the current player (a slot that never held settings
// gives the defaults); nothing without a copy. With the current folder: at every stage start.
void fileLoadSettingsForFolder(int32_t folder);
void fileLoadSaveSettingsForSelectedFolder();
// Writes the current volumes and options into bytes 10-13 of a slot buffer.
void fileSaveSettingsForFolder(SaveSlot* slot);
// Stores the current settings as a new copy when they differ from the folder's (it erases nothing);
// with the current folder when the pause watch closes.
void fileClearSavefileForFolder(int32_t folder);
void deleteCurrentSelectedFolder();

// ---- The title stage ----
// Its stage load: picks the first menu (a demo, a direct boot, the level selector, file select or the
// pending menu) and allocates the menus' buffers.
void init_menus_or_reset();
// A chosen stage the image does not hold was refused before its load: the title stage that loads
// instead resumes the menu it was chosen from (mission select, or the multiplayer menu).
void frontStageRefused();
// One frame of the menus.
void menu_init();
// Appends the current menu's picture; returns the new position.
Gfx* menu_jump_constructor_handler(Gfx* gdl);

// ---- What the folder menus share ----
struct Coord3d;
struct ModelInstance;
struct ModelFileHeader;
struct ChrModelEntry;
// The free cursor, in pixels of the 440x330 menu screen (220, 165 at program start).
extern float cursor_h_pos;
extern float cursor_v_pos;
// Moves the cursor by controller 1's stick, kept 20 pixels inside the current view.
void frontUpdateControlStickPosition();
// The cursor picture (the file-select icon chooses it).
Gfx* frontDrawCursor(Gfx* gdl);
void frontSetCursorPositionToNextTab();
// The start, next and previous tabs at the right edge, and whether the cursor is on each.
Gfx* frontAddStartTabText(Gfx* gdl);
Gfx* frontAddNextTabText(Gfx* gdl);
Gfx* frontAddPreviousTabText(Gfx* gdl);
int32_t frontCheckCursorOnStartTab();
int32_t frontCheckCursorOnNextTab();
int32_t frontCheckCursorOnPreviousTab();
// The texts of the tabs as last drawn.
extern const char* g_textPtrTAB1;
extern const char* g_textPtrTAB2;
extern const char* g_textPtrTAB3;
// Where the four save folders lie on the table (rows 4 and 5 zero).
extern const Coord3d wallet_folder_positions[6];
// The selected folder seen from above, drawn with the first folder instance.
Gfx* frontSetupMenuBackground(Gfx* gdl);
// Loads the folder model and its four instances when they are missing.
void load_wallettavo();
// Sets switch node `index` of an instance on or off.
void set_item_visibility_in_objinstance(ModelInstance* instance, int32_t index, int32_t value);
// The row of the character-body table, null for a negative index.
ChrModelEntry* portGetChrEntryIfValid(int32_t index);
// textRender, or its glow form with the front end's glow colour while the language flag is set.
Gfx* frontPrintText(Gfx* gdl, int32_t* x, int32_t* y, const char* text, const FontChar* chars, const uint32_t* kerning,
                    uint32_t colour, int32_t clipWidth, int32_t clipHeight, int32_t yOffset, int32_t lineHeight);
// White text placed by its size in the large font: alignment 1 centres it on (x, y), 0 starts it there.
Gfx* display_aligned_white_text_to_screen(Gfx* gdl, int32_t x, int32_t y, int32_t halign, int32_t valign,
                                          const char* text, const FontChar* chars, const uint32_t* kerning);
// Whether cheat 1-74 is unlocked in the current folder (0 or 1).
int32_t frontCheckIfCheatIsUnlocked(int32_t cheat);
// The long inventory text of a player's favourite weapon in a hand (0 right, 1 left).
const char* frontGetPlayersFavoriteWeaponInHand(int32_t player, int32_t hand);

// ---- The pause watch and the end of a multiplayer game ----
void init_watch_at_start_of_stage(int32_t stage);
// 1 once the player aborted the stage from the watch (the post-stage menus read it); 0 at stage start.
extern int32_t mission_failed_or_aborted;
// Stage load: clears the stop, game-over and pause flags.
void mpwatchUnpauseGame();
void mpwatchSetStopPlayFlag();
// Ends the game (countdown flag).
void mpCalculateAwards(int32_t countdown);
// The current player's pause and award screen; returns the new position.
Gfx* mp_watch_menu_display(Gfx* gdl);
// One frame of the current player's pause menu.
void mpwatchTickPlayerMenu();

// ---- The solo pause watch's face ----
// The open page (0 status to 4 briefing) and the briefing's sub-page, as the state trace shows them.
extern int32_t watch_screen_index;
extern int32_t mission_brief_index;
// Each time the watch starts to open; once a frame while it is fully open; its drawing (the face
// matrix; `open` in the fully open states), returning the new list end.
void reset_watch_pages_on_open();
void watch_menu_tick();
Gfx* draw_watch_menu(Gfx* gdl, MtxFixed* faceMatrix, int32_t open);

// What a demo saves and restores of the multiplayer choices, field by field as the globals hold them
// (the weapon set and the team flags through their getters and setters).
struct FrontDemoSettings {
    int32_t gamemode, players, scenario, mpStage, gameLength, weaponSet;
    int32_t chars[4], handicap[4], style[4];
    int32_t aim;
    int32_t team[4];
};
void frontGetDemoSettings(FrontDemoSettings* out);
void frontSetDemoSettings(const FrontDemoSettings& in);
// Latches the title's key press: a player stopped a demo, so the title skips to its menu.
void frontLatchTitleKeypress();
