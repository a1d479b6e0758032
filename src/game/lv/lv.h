// lv.h -- the level world's stage lifecycle: stage load and teardown, the per-frame phases the stage
// loop calls, the level state the whole game reads (stage, clocks, controls lock, difficulty,
// multiplayer limits, draw-world flag, music track), the PC room buffers, the boot initialisers and the
// stage initialisers and clean-up routines the load and teardown run.
#pragma once

#include <cstdint>

struct Gfx;
struct SoundState;

// ---- Stages ----
// The title stage: it runs the front end in place of a world.
constexpr int32_t LV_TITLE_STAGE = 90;

// Loads a stage (the title stage starts the front end).
void lvlStageLoad(int32_t stage);
// The per-frame world tick.
void lvlManageMpGame();
// The per-player tick of the current player.
void lvlViewMoveTick();
// The solo difficulty factors the AI, objects, explosions and pickups read, from the difficulty (and on
// the easiest, the current player's health and armour); recomputed every frame.
void lvlSetMultipliersForDifficulty();
// Clears the gamepad look remainders of every controller.
void pcResetGamepadLookRemainders();
// The portal debug tool: with a display list its drawing, returning the new position; with null its
// input, returning null.
Gfx* lvlPortalDebug(Gfx* gdl);
// Builds the frame's display list into the master list; returns its write cursor.
Gfx* lvlRender(Gfx* gdl);
// The frame pass's phase trace: one line for a phase, with the triangle count at its start.
void lvlTracePhasePrintf(const char* phase, int32_t trianglesAtStart);
// The two built-in lists every frame's preamble calls (registered as static lists).
constexpr int LV_FAST_PIPELINE_COMMANDS = 15;
constexpr int LV_ZBUFFER_GEOMETRY_COMMANDS = 4;
extern const Gfx dlFastPipelineSetup[LV_FAST_PIPELINE_COMMANDS];
extern const Gfx dlZBufferGeometry[LV_ZBUFFER_GEOMETRY_COMMANDS];
// The room-render fallback: times it ran, rooms it marked the last time, diagnostic frame of the last
// time (-1 never).
extern int32_t g_portRoomRenderFallbackTotal;
extern int32_t g_portRoomRenderFallbackRooms;
extern int32_t g_portRoomRenderFallbackFrame;
// Tears the stage down (after the front end chose the next one).
void lvlUnloadStageTextData();

// ---- Level state ----
// The stage (LEVELID) being loaded or played.
extern int32_t g_CurrentStageToLoad;
int32_t lvlGetCurrentStageToLoad();
// Game ticks of the current frame (0 while paused or locked, 1 on the first running frame, at most 4),
// the same as a float, and their sum since the stage began.
extern int32_t g_ClockTimer;
extern float g_GlobalTimerDelta;
extern int32_t g_GlobalTimer;
// Frames that ran with the clock not stopped since the stage began (0: the first is still to come).
extern int32_t g_StageFramesRun;
// The stage clock in ticks (the platform's g_StageElapsedTicks) and in seconds; ticks and seconds
// since power-on (the latter, despite its name, in seconds).
extern int32_t g_StageClockTicks;
extern float g_CurrentMultiPlayerSec;
extern int32_t g_TotalClockTicks;
extern float g_CurrentMultiPlayerMin;
// Idle detection on controller 1, and the ticks of the stage and of the run not spent idle.
extern int32_t g_IdleFlag, g_IdleTicks, g_IdleTotalTicks;
extern int32_t g_StageActiveTicks;
extern float g_StageTimeSec;
extern int32_t g_TotalActiveTicks;
extern float g_PowerOnTimeSec;
extern int32_t g_ControlsLockedFlag;
// Rooms, objects and decals are drawn this frame.
extern int32_t g_DrawWorldFlag;
// The multiplayer countdown sound, or null.
extern SoundState* g_MpSoundStateRelated;
// Multiplayer time limit in ticks and point limit; 0 or less: none.
extern int32_t g_MpTime, g_MpPoint;
// Solo difficulty 0 to 3, set by the front end.
extern int32_t g_SelectedDifficulty;
// The track last started on music slot 1 by this module.
extern int32_t musictrack1_playing;
// The detail-edit table the texture loader reads (3,000 four-byte entries in bank 4), made while
// "joy2 detail edit" is on; null until then, and again after each stage load.
extern uint8_t* g_lvDetailEditTable;
// Set by every stage load; the stage loop clears it and does not submit that frame's list.
extern int32_t g_pc_stage_reload_pending;

void lvlSetControlsLockedFlag(int32_t flag);
int32_t lvlGetControlsLockedFlag();
int32_t lvlGetSelectedDifficulty();
void lvlSetSelectedDifficulty(int32_t difficulty);
void lvlSetMpTime(int32_t ticks);
void lvlSetMpPoint(int32_t points);
// Stage seconds; seconds since power-on; non-idle seconds of the stage and since power-on.
float lvlGetCurrentMultiPlayerSec();
float lvlGetCurrentMultiPlayerMin();
float lvlGetStageTimeSec();
float lvlGetPowerOnTimeSec();
int32_t lvlGetDrawWorldFlag();
void lvlSetDrawWorldFlag(int32_t flag);

// ---- PC room buffers ----
// The rooms whose geometry the first frame of a stage loaded into heap buffers (std::malloc); each
// record owns its three buffers until the next stage load frees them (std::free).
constexpr int LV_PC_ROOM_ALLOCS = 200;
struct PcRoomAlloc {
    int32_t room;
    void* buffers[3];
};
extern PcRoomAlloc pc_room_allocs[LV_PC_ROOM_ALLOCS];
extern int32_t pc_num_loaded_rooms; // used records, at most LV_PC_ROOM_ALLOCS
extern int32_t pc_rooms_loaded;     // the preload has run for this stage

// ---- Music on slot 1 ----
void lvlPlayMusicTrack1(int32_t track);
// A random track 2 to 62.
void lvlPlayRandomMusicTrack1();
// The next track (62 is followed by 1) and the previous one (1 is preceded by 62).
void lvlMusicAppendPlaySoloDeathShort();
void lvlMusicAppendPlayEndTheme();
// The stage's main track, or a random one.
void lvlMusicPlayStageTrackOrRandom();

// ---- Boot ----
// Registers the "game_c_debug" notice.
void gameInit();
// Registers the "lv_c_debug" notice (its flag 1) and copies the image's font display list into the
// permanent bank, where it stays for the run (segment 1 of every frame).
void lvInit();
extern int32_t g_lvDebugNotice;
extern uint8_t* g_lvFontDisplayList;
extern uint32_t g_lvFontDisplayListBytes;

// Memory bank 5: forgets its loaded resources and resets it (once, when the stage loop starts);
// forgets its last allocation (nothing calls it).
void reset_mem_bank_5();
void gameRewindBank5();

// ---- Boot initialisers ----
void null_init_main_2();
void null_init_main_3();
void initResetCasingSlots();
void init_weapon_animation_groups_maybe();
void reset_counter_rand_body_head();
void init_player_gait_object();

// ---- Stage initialisers (the load runs them in its order) ----
void jointlistPoolReset();
void init_load_objpos_table();
void reinit_between_menus();
void init_sound_effects_registers();
void init_guards();
void bodiesReset(int32_t stage);
void skyWaterScrollReset();
void initCheatTextBuffer();
void disableOnscreenCheatText();
// Per player, with that player current.
void reinit_gunheld_totaltime();
void init_player_TAVOdata_stats();
void sets_a_bunch_of_TAVOdata_values_to_default();
// The setup loader's: character slots for the guards (plus 10), and one character per global AI list.
void alloc_init_GUARDdata_entries(int32_t guards);
void alloc_false_GUARDdata_to_exec_global_action();

// ---- Clean-up (the teardown runs them in this order) ----
void cleanupGuardData();
void cleanupObjectSounds();
void cleanupExplosions();
void cleanup_window_pieces();
void cleanup_REMOVED_();
void cleanupAlarms();
void cleanupObjects(int32_t stage);
void cleanupObjectives();
void cleanupSFXRelated();
void cleanupplayersoundrelated();

// ---- State hash ----
struct SimHashRegion;
// Appends the state hash's clock regions: "g_ClockTimer" and "g_GlobalTimer", 4 bytes each.
void lvBuildHashRegions(SimHashRegion* regions, int* count);
