// lv.h -- the level world's stage lifecycle: stage load and teardown, the per-frame phases the stage
// loop calls, the level state the whole game reads (stage, clocks, controls lock, difficulty,
// multiplayer limits, draw-world flag, music track), the PC room buffers, the boot initialisers and the
// stage initialisers and clean-up routines the load and teardown run.
#pragma once
#include <cstdint>

#include "game/clock/clock.h"
#include "game/model/model.h"

struct ChrAnimGroup;
struct AttackAnimRecord;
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
// The geometry modes of 2D pictures: as the z-buffered list, without the z-buffer.
constexpr int LV_BASIC_GEOMETRY_COMMANDS = 4;
extern const Gfx dlBasicGeometry[LV_BASIC_GEOMETRY_COMMANDS];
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
// The clocks: game/clock/clock.h (included above); lv advances them.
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
// Marks the 20 casing records free (initResetCasingSlots2 is the same step).
void initResetCasingSlots();
void initResetCasingSlots2();
// Installs the model vertex allocator, then somethingwith_weapon_animation_groups.
void init_weapon_animation_groups_maybe();
// Counts the body and head lists.
void reset_counter_rand_body_head();
// Points the head-bob model's header at its built-in node tree.
void init_player_gait_object();

// ---- Animation groups, turn rates and locomotion speeds ----
// Sums of the root joint's position, 16-bit angle (wrapping) or z over frames [first, last) of an
// animation, read with skeleton_guard (joint 0, not mirrored).
void animSumRootOffset(const AnimHeader* anim, int32_t first, int32_t last, Coord3d* out);
uint16_t animSumRootAngle(const AnimHeader* anim, int32_t first, int32_t last);
float animSumRootZ(const AnimHeader* anim, int32_t first, int32_t last);
// The header of the animation at a table offset, or null: without a table, or (with one line naming
// `user`) when the loaded table lacks it.
AnimHeader* lvAnimFromTable(uint32_t offset, const char* user);
// Computes the turn rate of every entry of a list; returns its entry count.
int32_t animComputeTurnRates(AttackAnimRecord* list);
// Each group of the 32 whose count is negative gets its rates and count.
void animComputeGroupTurnRates(ChrAnimGroup** groups);
// Turns a zero-terminated list of table offsets into header addresses; returns the count. Offsets the
// table lacks are left out (the list closes up).
int32_t animOffsetsToPointers(uint64_t* list);
// Boot: the group table, the offset list, the firing groups, the two turn lists and the locomotion
// speeds chrAnimRootSpeed1 to 9.
void somethingwith_weapon_animation_groups();
// The animations of chrAnimRootSpeed1 to 9, by table offset.
inline constexpr uint32_t LV_LOCOMOTION_ANIMS[9] = {0x4018, 0x40D4, 0x4070, 0x8204, 0x777C,
                                                    0x77D4, 0x84C4, 0x8520, 0x77D4};

// ---- The head-bob model ----
// One gait of the head-bob model: animation offset, start and end frame, root distance per frame
// (computed at each stage), and the two values the head bob reads.
struct TavoMoveAnimation {
    uint32_t anim;
    float startFrame;
    float endFrame;
    float speed;
    float bobA;
    float bobB;
};
extern TavoMoveAnimation g_TavoMoveAnimationSetup[2];
// The head-matrix animation (frame 0 gives the stand height and the head offsets).
inline constexpr uint32_t LV_HEAD_MATRIX_ANIM = 0x1C;
extern ModelFileHeader player_gait_object_header;
extern ModelNode player_gait_hdr[];
// Stand heights outside (-LV_STAND_HEIGHT_LIMIT, LV_STAND_HEIGHT_LIMIT) are reported.
inline constexpr float LV_STAND_HEIGHT_LIMIT = 50000.0f;
// Reports a stand height outside the range ("[HLVASSERT]"); ends the program when
// HALVO_ASSERT_ON_FAIL is set.
void lvCheckStandHeight(float standHeight);
// The head-bob model's runtime data, bytes.
inline constexpr uint32_t LV_GAIT_RWDATA_BYTES = 256;
// Whether an instance, or a runtime-data block, is player n's own head-bob storage (the only place a
// player's gait model may live).
bool lvIsPlayerGaitInstance(int32_t player, const ModelInstance* model);
bool lvIsPlayerGaitRwData(int32_t player, const uint32_t* rwData);
// The 75-byte cheat text buffer.
inline constexpr int LV_CHEAT_TEXT_BYTES = 75;
extern char g_CheatPlayerTextRelated[LV_CHEAT_TEXT_BYTES];

// ---- Stage initialisers (the load runs them in its order) ----
void jointlistPoolReset();
void init_load_objpos_table();
void reinit_between_menus();
void init_sound_effects_registers();
void init_guards();
// Called by init_guards.
void init_obj_register_difficulty_vals();
void bodiesReset(int32_t stage);
void initCheatTextBuffer();
void disableOnscreenCheatText();
// Per player, with that player current.
void reinit_gunheld_totaltime();
void init_player_TAVOdata_stats();
void sets_a_bunch_of_TAVOdata_values_to_default();
void init_path_table_links();
// Called by init_load_objpos_table: the room prop-list buffers in the stage bank.
void alloc_lookup_buffers();
// The copies reinit_between_menus makes, on their own (nothing calls them).
void write_monitor_ani_control_blocks();
void initialize_temp_mine_table();

// ---- Called by the setup loader ----
// Character slots for the setup's guards (+ 10), from the stage bank, all free.
void alloc_init_GUARDdata_entries(int32_t guards);
// The current player's inventory: n + 30 slots from the stage bank, then reset.
void alloc_additional_item_slots(int32_t n);
// The level-load link lists (converted setup link records of types 19, 38 and 44, linked through their
// next field at byte 24, 24 and 32); a record is pushed at the head.
extern uint8_t* g_LevelLoadPropSwitch;
extern uint8_t* g_LevelLoadPropLockDoor;
extern uint8_t* g_LevelLoadPropSafeItem;
inline constexpr uint32_t LV_LINK_NEXT_SWITCH = 24;
inline constexpr uint32_t LV_LINK_NEXT_LOCK = 24;
inline constexpr uint32_t LV_LINK_NEXT_SAFE_ITEM = 32;
// The linked pointers of a link record: switch prop and door prop (19); door and lock objects (38); item,
// safe and safe-door objects (44).
inline constexpr uint32_t LV_LINK_FIRST = 8;
inline constexpr uint32_t LV_LINK_SECOND = 16;
inline constexpr uint32_t LV_LINK_THIRD = 24;
void initSetLevelLoadPropSwitch(uint8_t* link);
void initSetLevelLoadPropLockDoor(uint8_t* link);
void initSetLevelLoadPropSafeItem(uint8_t* link);
// One background AI record per global AI list (id above 4095) of the setup.
void alloc_false_GUARDdata_to_exec_global_action();
inline constexpr int32_t LV_GLOBAL_LIST_MIN_ID = 4096;
inline constexpr int16_t LV_GLOBAL_ACTION_CHRNUM = 254;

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
