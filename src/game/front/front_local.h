// front_local.h -- what two or more of the front end's files share: the multiplayer set-up and its
// tables, the scoring, the pause watch's state and rules, the menu machine's buffers, the folder kit and
// the menus' steps; and the menu state the front end's tests set and read. What one menu file alone
// uses is a file static there.
#pragma once
#include <cstddef>
#include <initializer_list>

#include "formats/briefing_format.h"
#include "formats/math_types.h"
#include "game/front/front.h"
#include "game/front/front_rules.h"

namespace mpchr {
struct Row;
}

// ---- The watch face's background ----
// The disc's chords (n = 30 gives 9, 18 vertices; a centre vertex first when `centre`), radius 520 k.
void build_watch_background_arc_vertices(GfxVertex* vertices, int32_t count, float k, int32_t centre);
// Its strips, or with the centre a fan around it; the layout is fixed for 30 vertices. Ends the list.
Gfx* emit_watch_background_display_list(Gfx* gdl, GfxVertex* vertices, int32_t count, int32_t centre);

// ---- The pause watch's state (one solo player) ----
extern int32_t controller_options_index;
extern int32_t game_options_index;
extern int32_t watch_item_is_actively_selected;
extern int32_t watch_abort_choice;
extern int32_t controlstick_lr_enabled;
extern int32_t g_curWatchItemIndex;
extern float watch_inventory_scroll;
extern int32_t watch_inventory_line_offset;
extern int32_t watch_inventory_settled;
extern int32_t watch_equip_glow_timer;
extern int32_t watch_control_styles_offered;
extern int32_t g_WatchBackgroundGreen;
extern int32_t watch_static_alpha;
extern int32_t watch_static_bar_z;
extern int32_t watch_static_chance;
extern uint32_t watch_blink_colour;
extern int32_t watch_blink_level;
extern float watch_item_spin_angle;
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
// Per control style: its name, then the nine labels of the controller diagram.
extern const uint16_t control_style_texts[8][10];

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
// The control-style list (while its row is selected) and the inventory list.
void watch_list_scroll_tick();
void watch_inventory_scroll_tick();
// Equips the highlighted inventory row when the list is settled; counts the glow down.
void watch_inventory_equip_input();
// The briefing's sub-page ring.
void watch_briefing_navigation();

// ---- The open watch's picture (front_watch_draw.cpp) ----
// The render state every 3D model on the watch starts from.
Gfx* watch_item_render_setup(Gfx* gdl);
// The current player's tab colours, and the twelve vertices of a volume slider reshaped for a fraction
// 0..1 (track, fill, blend zone).
void set_page_rectangle_colors();
void shape_watch_volume_slider(GfxVertex* vertices, float fraction);
// Text helpers: append into a WATCH_TEXT_BYTES buffer (cut at one byte less), newline count, and the
// start of the last non-empty line.
constexpr size_t WATCH_TEXT_BYTES = 200;
void watchAppendText(char* buffer, const char* text);
int32_t count_text_lines(const char* text);
const char* last_text_line(const char* text);

struct ModelInstance;

// ---- The menu state machine (front_menu.cpp) ----
// The model buffer the logo, legal, intro and wallet models share.
constexpr uint32_t FRONT_MODEL_BUFFER_BYTES = 0x78000;
constexpr int FRONT_TITLE_BANK = 4;

extern int32_t screen_size;            // 0 320x240, 1 440x330
extern int32_t is_emulating_spectrum;  // the next switch-screens frame takes 320x240
extern int32_t is_first_time_on_legal_screen;
extern int32_t is_first_time_on_main_menu;
extern int32_t prev_keypresses;
extern int32_t maybe_is_in_menu;
extern ModelInstance* logoinst;
extern ModelInstance* walletinst[4];
extern uint8_t* ptr_logo_and_wallettavo_DL;
extern uint8_t* ptr_menu_videobuffer;
extern int32_t tab_start_highlight, tab_next_highlight, tab_prev_highlight;
// The start, next and previous tabs chosen on the current menu.
extern int32_t tab_start_selected, tab_next_selected, tab_prev_selected;

// ---- The first screens (front_logos.cpp) ----
// A light record as the light moves read it: the ambient colour (twice, each with a spare byte), then
// one directional light (colour twice, direction as three signed bytes, padding).
struct FrontLights {
    uint8_t ambient[8];
    uint8_t light[16];
};
static_assert(sizeof(FrontLights) == 24);
// The console-maker logo's lights (the ambient fades) and the title logo's.
extern FrontLights qyrlogolight;
extern FrontLights hlvlogolight;
// The title logo's lights (one directional light and its ambient) and, when the frame has room for the
// record, the reflection look-at of an eye at (0, 0, 4000) on the origin; the record or null.
Gfx* frontTitleLightsDL(Gfx* gdl, struct LookAtRecord** lookAt = nullptr);
// Set on the first pass when a button was pressed on the title logo; never reset.
extern int32_t hlv_logo_bool;
struct LegalTextRow {
    int32_t x, y, halign, valign;
    int32_t text; // TextId
};
// The prop model rows of the legal page, the console-maker logo and the title logo.
constexpr int32_t FRONT_LEGAL_PROP_MODEL = 0, FRONT_KORRINTH_PROP_MODEL = 1, FRONT_TITLE_PROP_MODEL = 2;

// ---- The cast roll's state ----
extern int32_t full_actor_intro;
extern int32_t intro_character_index;
extern int32_t intro_animation_count;
extern int32_t randomly_selected_intro_animation;
extern ModelInstance* cast_model;
extern ModelInstance* cast_model_weapon;
// The visit's camera: distance, yaw (radians) and height as start, end and current, and the follow
// filter that tracks the body's root motion.
struct CastRollCameraRecord {
    float distanceStart, distanceEnd, distance;
    float yawStart, yawEnd, yaw;
    float heightStart, heightEnd, height;
    Coord3d smooth;      // the smoothed root position
    int32_t reset;       // the next step starts the filter afresh
    Coord3d firstAccum;  // first stage: accumulator and smoothed velocity
    Coord3d firstOut;
    Coord3d secondAccum; // second stage: accumulator and smoothed delta
    Coord3d secondOut;
};
extern CastRollCameraRecord CastRollCamera;
// One step of the follow filter over `n` ticks of `dt` from the body's root and its root render matrix
// (from an identity base); traced under `phase` when it is not null.
void castRollFollowStep(CastRollCameraRecord* camera, const Coord3d& root, const Mtxf& rootMatrix, int32_t n,
                        float dt, const char* phase);
// The picture's fade (0 to 1) at a visit timer.
float castRollFade(int32_t timer);
extern int32_t g_AppendCheatMultiPlayer;

// ---- The multiplayer set-up (front_mpsetup.cpp) ----
// Kept here rather than in front.h: a global named `scenario` would meet the locals of that name in
// the modules that read the scenario; they use the getters.
constexpr int32_t MP_SCENARIO_ROWS = 8;
enum MpScenario : int32_t {
    MP_SCENARIO_NORMAL,
    MP_SCENARIO_TWO_LIVES,
    MP_SCENARIO_FLAG_TAG,
    MP_SCENARIO_VELM_GUN,
    MP_SCENARIO_ONE_HIT,
    MP_SCENARIO_TEAMS_2_2,
    MP_SCENARIO_TEAMS_3_1,
    MP_SCENARIO_TEAMS_2_1,
};
constexpr int32_t MP_GAME_LENGTH_ROWS = 8;
constexpr int32_t MP_GAME_LENGTH_TWO_LIVES = 7; // no limits; only the two-lives scenario reaches it
constexpr int32_t MP_HANDICAP_ROWS = 11;        // choosable; an all-zero end row follows
constexpr int32_t MP_HANDICAP_DEFAULT = 5;      // factor 1.0
constexpr int32_t MP_SIGHT_ROWS = 4;
constexpr int32_t MP_CONTROL_STYLE_ROWS = 8;
constexpr int32_t MP_STAGE_ROWS = 12; // row 0 is the random row
constexpr int32_t MP_CHAR_ROWS = 64;
constexpr int32_t MP_CHARS_DEFAULT = 8;   // offered from the start
constexpr int32_t MP_CHARS_UNLOCKED = 33; // once the folder has completed solo stage 17
constexpr int32_t MP_WEAPON_SETS = 14;

extern int32_t selected_num_players; // 0 until the options menu or a direct boot sets it
extern int32_t scenario;
extern int32_t game_length;
extern int32_t MP_stage_selected;
extern int32_t aim_sight_adjustment;
extern int32_t player_char[4]; // -1: not chosen
extern int32_t player_handicap[4];
extern int32_t controlstyle_player[4];
extern int32_t num_chars_selectable_mp;
// 0 dims the options menu's row and the cursor skips it.
extern int32_t unlock_stage_select, unlock_game_length, unlock_chars, unlock_weapon_select, unlock_handicap,
    unlock_control_style, unlock_aim_sight;
// Seconds of a direct boot's time limit; above 0 it replaces the game length.
extern int32_t g_pcMpTimeLimitOverrideSecs;
// Per player: chosen in the character menu (the handicap and control menus read it as ready).
extern int32_t player_has_selected_char[4];
extern int32_t mp_weapon_set;

struct MpScenarioRow {
    uint16_t name;
    uint8_t fewest, most; // players
};
struct MpGameLengthRow {
    uint16_t name;
    int32_t timeLimit; // ticks, 0 none
    int32_t pointLimit; // 0 none
};
struct MpHandicapRow {
    uint16_t name;
    float factor;
};
struct MpSightRow {
    uint16_t name;
    uint8_t sight, autoAim;
};
struct MpControlStyleRow {
    uint16_t name;
    uint8_t style, controllers;
};
struct MpStageRow {
    uint16_t longName, shortName;
    int32_t picture;
    int32_t stage;      // LEVELID, -1 random
    int32_t unlockedBy; // solo stage index, -1 always
    int32_t enabled;
    int32_t mostPlayers;
};
extern const MpScenarioRow mp_player_counts[MP_SCENARIO_ROWS];
extern const MpGameLengthRow multi_game_lengths[MP_GAME_LENGTH_ROWS];
extern const MpHandicapRow MP_handicap_table[MP_HANDICAP_ROWS + 1];
extern const MpSightRow mp_sight_adjust_table[MP_SIGHT_ROWS];
extern const MpControlStyleRow MP_controller_configuration_table[MP_CONTROL_STYLE_ROWS];
extern const MpStageRow multi_stage_setups[MP_STAGE_ROWS];
// MP_CHAR_ROWS rows of data/mp_characters.def.
extern const mpchr::Row* const mp_chr_setup;

// Sets the player count (at least 2); returns it.
int32_t init_mp_options_for_scenario(int32_t players);
void reset_mp_options_for_scenario(int32_t scenario);
// 1 when the stage row is available to the players set up.
int32_t check_if_mp_stage_unlocked(int32_t row);
// The stage of a row of the stage table (negative: the random row).
int32_t multiStageSetupStage(int32_t row);
// 1 when a player who has chosen holds that character row.
int32_t get_players_who_have_selected_mp_char(int32_t row);
void advance_aim_settings_selection();
// Steps the game length (4 rows in flag tag, else 7); returns the new row.
int32_t select_game_length();
// Draws the random row's stand-in: rows 1 to 11 until an available one, each draw's stage written to
// `selected_stage`; returns the row.
int32_t mpDrawRandomStageRow();
// 1 when the player count lies within the scenario's range.
int32_t mpScenarioPlayable(int32_t scenario);

// ---- The multiplayer options, stage and scenario menus (front_mpmenus.cpp) ----
// The options menu's row highlights, top to bottom; at most one is set.
extern int32_t highlight_players, highlight_scenario, highlight_gameselect, highlight_gamelength,
    highlight_weaponselect, highlight_character, highlight_health, highlight_controlstyle, highlight_aimadjustment;
// The stage row under the pointer on the stage grid.
extern int32_t current_mp_stage_highlighted;
// On the scenario list: 0 none, else the scenario row + 1.
extern int32_t highlight_scenario_row;
// What the multiplayer pages share: the six tab flags cleared, the folder model showing only these
// switch nodes, the confirm sound, and the page opening on the folder over black in the 2D text mode.
void frontMpClearTabs();
void frontMpShowWallet(std::initializer_list<int32_t> nodes);
void frontMpConfirmSound();
Gfx* frontMpBlackPage(Gfx* gdl);

// ---- The character, handicap, controller-style and teams menus (front_mpplayers.cpp) ----
// Per player: the character row under the cursor, the strip's scroll past the row at its centre (0-83)
// and the chosen portrait's growth (0-11).
extern int32_t mp_char_cur_select_player[4], mp_char_scroll_offset[4], size_mp_select_image_player[4];
// The teams menu's chosen player position (bit 0 the column, bit 1 the row).
extern int32_t teamsize;
// A character row's portrait, centred on x, its lower edge 288 - y, grown by `size`.
Gfx* frontRenderCharacterPortrait(Gfx* gdl, int32_t left, int32_t right, int32_t x, int32_t y, int32_t row,
                                  int32_t size);

// ---- The folder menus' kit (front_kit.cpp) ----
constexpr float FRONT_CURSOR_START_X = 220.0f, FRONT_CURSOR_START_Y = 165.0f;
constexpr float FRONT_NEXT_TAB_X = 399.0f, FRONT_NEXT_TAB_Y = 144.0f;
// The folder model's row of the prop model table.
constexpr int32_t FRONT_WALLET_PROP_MODEL = 3;
// Swaps the folder model's combine and render-mode pairs (table 8) in the list of switch node 21,
// within the loaded file.
void frontRecolourWallet(ModelFileHeader* header);
// A cartridge text, "" when it has none.
const char* frontText(uint16_t id);
// Text in the large font with its top-left at (x, y), through frontPrintText, clipped to the frame.
Gfx* frontPrintLarge(Gfx* gdl, int32_t x, int32_t y, const char* text, uint32_t colour);
// Text in the large font centred on (x, y): half its measured width left and half its height up.
Gfx* frontPrintLargeCentred(Gfx* gdl, int32_t x, int32_t y, const char* text, uint32_t colour);

// ---- The menus' own steps (each menu's module) ----
void init_menu00_legalscreen();
void update_menu00_legalscreen();
void interface_menu00_legalscreen();
Gfx* constructor_menu00_legalscreen(Gfx* gdl);
void init_menu01_korrinth();
void update_menu01_korrinth();
void interface_menu01_korrinth();
Gfx* constructor_menu01_korrinth(Gfx* gdl);
void init_menu02_pelklogo();
void update_menu02_pelkwane();
void interface_menu02_pelkwane();
Gfx* constructor_menu02_pelkwane(Gfx* gdl);
void init_menu03_eyeintro();
void update_menu_03_eye();
void interface_menu03_eye();
Gfx* eyeIntroConstructor(Gfx* gdl);
void init_menu04_quellsparlogo();
void update_menu04_quellspar();
void interface_menu04_quellsparlogo();
Gfx* constructor_menu04_quellsparlogo(Gfx* gdl);
void init_menu05_fileselect();
void update_menu05_filesel();
void interface_menu05_fileselect();
Gfx* constructor_menu05_fileselect(Gfx* gdl);
void init_menu06_modeselect();
void interface_menu06_modesel();
Gfx* constructor_menu06_modesel(Gfx* gdl);
void init_menu07_missionselect();
// Our own leave step: the grid's runtime vertices back to the node's own.
void frontLeaveMissionSelect();
void interface_menu07_missionsel();
Gfx* constructor_menu07_missionsel(Gfx* gdl);
void init_menu08_difficultyselect();
void interface_menu08_difficulty();
Gfx* constructor_menu08_difficulty(Gfx* gdl);
void init_menu09_K44difficultyselect();
void interface_menu09_K44options();
Gfx* constructor_menu09_K44options(Gfx* gdl);
void init_menu0A_briefing();
void update_menu0A_briefing();
void interface_menu0A_briefing();
Gfx* constructor_menu0A_briefing(Gfx* gdl);
void init_menu0C_missionfailed();
void interface_menu0C_missionfailed();
Gfx* constructor_menu0C_missionfailed(Gfx* gdl);
void init_menu0D_missioncomplete();
void interface_menu0D_missioncomplete();
Gfx* constructor_menu0D_missioncomplete(Gfx* gdl);
void init_menu0E_mpoptions();
void interface_menu0E_mpoptions();
Gfx* constructor_menu0E_mpoptions(Gfx* gdl);
void init_menu0f_mpcharsel();
void interface_menu0F_mpcharsel();
Gfx* constructor_menu0F_mpcharsel(Gfx* gdl);
void init_menu10_mphandicap();
void interface_menu10_mphandicap();
Gfx* constructor_menu10_mphandicap(Gfx* gdl);
void init_menu11_mpcontrol();
void interface_menu11_mpcontrols();
Gfx* constructor_menu11_mpcontrol(Gfx* gdl);
void init_menu12_mpstage();
void interface_menu12_mpstage();
Gfx* constructor_menu12_mpstage(Gfx* gdl);
void init_menu13_mpscenariosel();
void interface_menu13_mpscenario();
Gfx* constructor_menu13_mpscenario(Gfx* gdl);
void init_menu14_mpteamsel();
void interface_menu14_mpteams();
Gfx* constructor_menu14_mpteams(Gfx* gdl);
void init_menu15_cheat();
void interface_menu15_cheat();
Gfx* constructor_menu15_cheat(Gfx* gdl);
Gfx* constructor_menu16_nocontrollers(Gfx* gdl);
void init_menu18_displaycast();
void interface_menu18_displaycast();
Gfx* constructor_menu18_displaycast(Gfx* gdl);
void init_menu19_spectrum();
void interface_menu19_spectrum();
Gfx* constructor_menu19_spectrum(Gfx* gdl);

// The leave steps of the cast roll and the cheat menu.
void update_menu18_displaycast();
void update_menu15_cheat();

// A solo stage in folder 0 at a difficulty, with its track: what a direct boot and the selector start.
void frontStartSoloStageInFolder0(int32_t stage, int32_t difficulty);

// ---- File select and mode select (front_filesel.cpp) ----
// Each folder's origin in camera space this frame, and the COPY and ERASE hit boxes as last drawn
// (min x, min y, max x, max y).
extern Coord3d folder_anchor_points[4];
extern float folder_option_COPY_bound[4];
extern float folder_option_ERASE_bound[4];
// Whether the current folder offers cheat id n (1-74).
constexpr int32_t FRONT_CHEAT_SLOTS = 75; // ids 1-74, indexed by id
extern uint8_t cheat_available[FRONT_CHEAT_SLOTS];
// The folder screens and the switch nodes each shows on the folder model; Status also serves the K44
// options and the statistics. Briefing page 0 adds its own node and the mission's.
enum class WalletScreen { FileSelect, ModeSelect, MissionSelect, Difficulty, Status, Briefing, Cheats };
void frontShowWalletSwitches(ModelInstance* instance, WalletScreen screen, int32_t page = 0, int32_t mission = 0);
// Hides every switch-type node of the instance's model.
void disable_all_switches(ModelInstance* instance);
// Frees the four folder instances.
void frontCleanUpWalletTavo();
// The instance's render matrices from `base` into this frame's matrices; false when the frame has none
// left (its pointer is then null).
bool frontModelMatrices(ModelInstance* instance, Mtxf* base);
// The view every folder menu's handler opens with: 60 degrees, 4:3, near 100, far 10000, no z-buffer.
void frontFolderPerspective();
// Puts the cursor just below the folder's projected anchor; returns its y.
float toggle_deletion_menu_for_folder(int32_t folder);
// The name of difficulty 0-3, null otherwise.
const char* get_ptr_difficulty_name(int32_t difficulty);
// The nearest chapter heading at or above a mission-table row, -1 when none or for a negative row.
int32_t get_chapter_briefing_entry(int32_t row);
// The cursor on row n of the mode menu; returns its y.
float setCursorPOSforMode(int32_t row);

// ---- Mission select and difficulty (front_missionsel.cpp) ----
// The highest difficulty mission 0-19 offers in the current folder, -1 when it offers none (locked).
int32_t get_highest_unlocked_difficulty_for_level(int32_t mission);
// 0 for a row without a mission, else the current folder's state of the row's mission at the
// difficulty (0 locked, 1 open, 3 completed).
int32_t check_if_stage_completed_on_difficulty(int32_t row, int32_t difficulty);
// The cursor on the mission's grid cell.
void set_cursor_to_stage_solo(int32_t mission);
// The header lines of the menus after mission select (difficulty, chapter, part), formatted in turn into
// the caller's buffer of FRONT_HEADER_TEXT_BYTES bytes.
constexpr size_t FRONT_HEADER_TEXT_BYTES = 3000;
Gfx* print_current_solo_briefing_stage_name(Gfx* gdl, char* buffer);
// The page the menus after mission select open with: black fill, the menu background, the text
// prologue and the header lines.
Gfx* frontSoloHeaderPage(Gfx* gdl);

// ---- K44 options (front_k44.cpp) ----
// The highlighted slider row (rows 1-4 from the top); at most one of them is set.
extern int32_t highlight_enemy_health, highlight_enemy_accuracy, highlight_enemy_damage, highlight_enemy_reaction;

// ---- The cheat menu (front_cheats.cpp) ----
constexpr int32_t FRONT_CHEAT_LIST = FRONT_CHEAT_SLOTS - 1;
// The ids the current folder offers, ascending, as built on entering the menu.
extern int32_t arrayUnlockedCheats[FRONT_CHEAT_LIST];
extern int32_t totalunlockedcheats;
// The highlighted list position (0-based).
extern int32_t cheat_menu_highlighted;

// ---- The home-computer screen (front_homecomputer.cpp) ----
constexpr uint32_t SPECTRUM_MEMORY_BYTES = 0x10000;
constexpr uint32_t SPECTRUM_ROM_BYTES = 0x4000;
constexpr uint32_t SPECTRUM_SCREEN = 0x4000, SPECTRUM_ATTRIBUTES = 0x5800;
constexpr uint32_t SPECTRUM_SNAPSHOT_HEADER = 27;
constexpr uint32_t SPECTRUM_SNAPSHOT_RAM = SPECTRUM_MEMORY_BYTES - SPECTRUM_ROM_BYTES;
constexpr uint32_t SPECTRUM_CELLS = 768;
constexpr uint32_t SPECTRUM_TILE_BYTES = 2048, SPECTRUM_TILES = 12;
constexpr uint32_t SPECTRUM_SCREEN_BYTES = SPECTRUM_TILE_BYTES * SPECTRUM_TILES;
extern uint8_t* ptr_spectrum_roms;
extern uint8_t* ptr_6000alloc;
extern uint8_t* ptr_300alloc;
extern uint8_t* ptr_pc_keyboard_table_alloc;
extern uint8_t spec_I, spec_R, spec_F, spec_A;
// The snapshot's alternate pairs HL', DE', BC', AF' then HL, DE, BC, as stored (low byte first).
extern uint8_t spec_register_pairs[14];
extern uint16_t spec_IY, spec_IX, spec_SP, spec_PC;
extern uint8_t spec_IFF2_lower, spec_IFF2_upper;
extern uint8_t spec_IM; // 0, 2, 3 for modes 0, 1, 2
extern uint8_t spec_cur_rom_id;
extern uint8_t spec_keyboard_buffer[8];
extern uint8_t spectrum_joystick_state;
extern uint8_t spectrum_flash_counter;
extern uint8_t spectrum_flash_phase;
extern uint8_t spec_OUT_port;
void init_spectrum_game(int32_t game);
// The loader's copy step over the loaded files (either may be short or empty): ROM to 0x0000, the
// snapshot's RAM to 0x4000, its registers, then the program counter popped. What is missing stays zero.
void spectrumCopyImages(const uint8_t* rom, size_t romLength, const uint8_t* snapshot, size_t snapshotLength);
void spectrum_p1controller_to_joystick();
void spectrumConvertScreen();
void spectrumConvertCell(int32_t x, int32_t y);
uint8_t spectrum_input_handling(uint8_t high, uint8_t low);
void spectrumPortWrite(uint8_t low, uint8_t value);

// ---- The briefing, the mission status and the statistics (front_briefing.cpp) ----
// The page count (5 once entered).
extern int32_t final_menu_briefing_page;
// The chosen row's briefing file as loaded (a missing or short file reads 0 where it holds nothing).
using MissionBriefingFile = briefingfmt::Record;
extern MissionBriefingFile* ptrbriefingdata;
void set_briefing_page(int32_t page);
// Loads the briefing file and the stage text bank of row `briefingpage` into the shared model buffer.
void load_briefing_text_for_stage();
// The objectives that apply at `selected_difficulty`, lettered from `top`; with their status when asked.
// Wrapped texts go through the caller's FRONT_HEADER_TEXT_BYTES buffer.
Gfx* print_objectives_and_status_to_menu(Gfx* gdl, int32_t top, char* buffer, int32_t withStatus);
// On a menu entered after a stage: every sound and the first music slot at full volume, the menu track
// playing again; the flag cleared.
void frontResumeMenuMusic();
// 1 when the player lived, did not abort and completed every objective that applies at the stage's
// difficulty.
int32_t frontCompleteAllObjectivesAliveSuccess();

// ---- The title intro (front_intro.cpp) ----
struct GfxVertex;
struct Mtxf;
extern Gfx* gunbarrelgfxListPointer;
extern ModelInstance* chrModelInstance;
extern ModelInstance* gunModelInstance;
extern int32_t intro_anim_ticks;
// The decoded eye image (440 x 299 intensities in a 0x40400-byte buffer).
extern uint8_t* intro_eye_image;
// The studio logo: its preparation (the segment copied into the buffer), its fade level at a frame
// count and its frame.
void pelkLogoInit(uint8_t* buffer, uint32_t size);
// The studio logo's buffer is handed on: the renderer forgets the segment's ranges in it.
void pelkLogoRelease();
int32_t pelkFadeLevel(int32_t counter);
Gfx* retrieve_display_pelkwane_logo(Gfx* gdl);
int32_t isGunBarrelInMode2();
int32_t isGunBarrelInMode9();
// The gun-barrel intro: preparation into a buffer (hole, eye image, texture pool, models) and the leave
// step.
void initializeGunBarrelIntro(uint8_t* buffer, int32_t size);
void eyeIntroCleanup();
// Allocates, fetches and decodes the eye image at the cursor (both updated; the cursor is left on the
// compressed copy). False, with one line, when it does not fit.
bool introEyeImageLoad(uint8_t** cursor, int32_t* remaining);
// The 299 rows of the eye image at x offset, tinted from top to bottom (RGBA words); with file select's
// render state.
Gfx* eyeImageRowsDL(Gfx* gdl, const uint8_t* image, int32_t offset, uint32_t top, uint32_t bottom);
Gfx* fileSelectEyeImageDL(Gfx* gdl, int32_t offset, uint32_t top, uint32_t bottom);
// The gun-barrel hole: n vertices (n even) of a disc of radius 64 shaded grey from bottom to top, and
// its list of strip triangles in loads of at most 16 vertices.
void createGunbarrelRenderHole(GfxVertex* vertices, int32_t n);
Gfx* gunbarrelHoleDL(Gfx* gdl, const GfxVertex* vertices, int32_t n);

// ---- The PC level selector (front_selector.cpp) ----
// The first of the eleven rows the list shows around the cursor.
int32_t pcSelectorFirstRow(int32_t cursor);
extern int32_t pc_selector_active, pc_selector_cursor, pc_selecting_difficulty;
extern int32_t pc_auto_level_index, pc_auto_difficulty;
int32_t pc_level_selector_is_active();
// One selector frame: keys, state, maybe a stage start, the list picture.
Gfx* pc_level_selector_constructor(Gfx* gdl);
// The selector's switches (on, or an automatic level given), worked out once a run.
bool pcLevelSelectorEnabled();
void pcLevelSelectorActivate();
// The row an automatic-level text names (-1 none) and the difficulty a text names.
int32_t pcParseAutoLevel(const char* text);
int32_t pcParseAutoDifficulty(const char* text);
void alloc_intro_matrices();
void do_extended_cast_display(int32_t full);

// ---- Multiplayer scoring and awards (front_mpscore.cpp) ----
// 1 while paused from a player's menu or frozen at the end; the player who paused.
extern int32_t g_pausedFlag;
extern int32_t who_paused;
// Blink B picks the game-over title (every 120 frames), blink A lights the chevrons (every 20).
extern int32_t time_trigger_alt_gameover_msg, mpwatchBlinkTimerB;
extern int32_t mpwatchBlinkFlagA, mpwatchBlinkTimerA;

// What the end of a game weighs for each player; bit n of `bits` is award n.
struct MpAwardRecord {
    int32_t shots, slot1Hits, kills, deaths, suicides;
    float killsPerShot, killsPerDeath;
    int32_t backHits, chrsSeen;
    float speed, armour;
    int32_t bits;
    int32_t longestLife, shortestLife;
};
extern MpAwardRecord mp_award_records[4];
// Sets each award's bit on its winner among the first n records when its condition holds, then the
// quick-kill bits.
void mpEvaluateAwards(int32_t n);

// The rank text of a player among players 0 to n-1 (first with one player or none found), through "%s"
// into a 256-byte buffer.
void write_playerrank_to_buffer(char* buffer, int32_t player);
// Stand-alone queries: the rank (in the two-lives game only without the flag) and the score.
int32_t mpwatchShouldDisplayRank(int32_t flag);
int32_t mpwatchShouldDisplayScore();
// The index of the extreme among the first `count` values; a tie takes over on an odd draw.
int32_t mpFindMaxInt(int32_t count, int32_t a, int32_t b, int32_t c, int32_t d);
int32_t mpFindMinInt(int32_t count, int32_t a, int32_t b, int32_t c, int32_t d);
int32_t mpFindMaxFloat(int32_t count, float a, float b, float c, float d);
int32_t mpFindMinFloat(int32_t count, float a, float b, float c, float d);
void pauseAndLockControls();

// ---- Each player's multiplayer menu (front_mpmenu.cpp) ----
enum MpMenuPage : int32_t {
    MP_MENU_PAGE_AWARDS,
    MP_MENU_PAGE_OWN_KILLS,
    MP_MENU_PAGE_KILLS,
    MP_MENU_PAGE_SCORES,
    MP_MENU_PAGE_PAUSE,
    MP_MENU_PAGE_QUIT_TITLE,
    MP_MENU_PAGE_QUIT,
    MP_MENU_PAGE_WAITING,
};
int32_t mpwatchMenuCanGoRight(int32_t page);
int32_t mpwatchMenuCanGoLeft(int32_t page);
