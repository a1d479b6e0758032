// chr.h -- what the character module offers other modules: the character record with its action codes,
// flag bits and per-action records, the slots and background AI records, creating and releasing a chr
// and its accessors, the character model table, the AI and animation globals the level world sets, its
// switches, the stage flags, the per-frame tick, guard creation, lookups, the animation debug mode and
// the automation's clone and spawn of guards.
//
// Sections: per-action state; program tables the level world prepares at boot; bodies and heads; the tick's
// parts; aiming and firing; AI lists and their interpreter; spawning; actions; shot and blast hits; courses,
// patrols and the pad lookups; sight, room and position tests; movement orders; queries and small orders of
// the AI commands.
#pragma once
#include <cstdint>
#include <source_location>

#include "formats/math_types.h"
#include "game/gun/gun.h"
#include "game/math/geometry.h"

struct PropRecord;
struct ShotRecord;
struct HitRecord;
struct ModelInstance;
struct ModelFileHeader;
struct ModelSkeleton;
struct SoundState;

// What a character is doing; the action tick dispatches on it.
enum class ChrAction : uint8_t {
    INIT = 0,
    STAND = 1,
    KNEEL = 2,
    ANIM = 3,
    DIE = 4,
    DEAD = 5,
    ARGH = 6,
    PREARGH = 7,
    ATTACK = 8,
    ATTACKWALK = 9,
    ATTACKROLL = 10,
    SIDESTEP = 11,
    JUMPOUT = 12,
    RUNPOS = 13,
    PATROL = 14,
    GOPOS = 15,
    SURRENDER = 16,
    SURPRISED = 18,
    STARTALARM = 19,
    THROWGRENADE = 20,
    TEST = 22,
    TAVOINTRO = 23,
    TAVOBODY = 25,
    BGAI = 26,
};

// Bits of a chr's `hidden` word.
namespace ChrHiddenFlag {
inline constexpr uint16_t DROP_HELD_ITEMS = 0x0001;
inline constexpr uint16_t HEARD_TARGET = 0x0002; // this tick only
inline constexpr uint16_t FIRE_HAND1 = 0x0004;
inline constexpr uint16_t FIRE_HAND0 = 0x0008;
inline constexpr uint16_t IN_DOOR_WAY = 0x0010;
inline constexpr uint16_t REMOVE = 0x0020;
inline constexpr uint16_t TIMER_RUNNING = 0x0040;
inline constexpr uint16_t GUNFIRE_SOUND_STARTED = 0x0080;
inline constexpr uint16_t NO_COLLISION_TESTS = 0x0100;
inline constexpr uint16_t ACTIVE_LAST_FRAME = 0x0200;
inline constexpr uint16_t TORSO_AIM_BEYOND_LIMITS = 0x0400;
inline constexpr uint16_t ANIMATION_FROZEN = 0x0800;
inline constexpr uint16_t FLINCH_YAW_A = 0x1000;
inline constexpr uint16_t FLINCH_YAW_B = 0x2000;
inline constexpr uint16_t FLINCH_ROLL_A = 0x4000;
inline constexpr uint16_t FLINCH_ROLL_B = 0x8000;
} // namespace ChrHiddenFlag

// Bits of a chr's `chrflags` word.
namespace ChrFlag {
inline constexpr uint32_t SNAP_TO_FLOOR = 0x00000001;
inline constexpr uint32_t CLONEABLE = 0x00000002; // set at setup: the chr may be cloned
inline constexpr uint32_t NEAR_MISS = 0x00000004; // this frame only
inline constexpr uint32_t WAS_ON_SCREEN = 0x00000008;
inline constexpr uint32_t INVINCIBLE = 0x00000010;
inline constexpr uint32_t AIM_AT_BODY_MIDDLE = 0x00000020;
inline constexpr uint32_t SHOTS_HURT_CHRS = 0x00000040;
inline constexpr uint32_t NO_WALL_CHECK = 0x00000080;
inline constexpr uint32_t DAMAGED = 0x00000100;
inline constexpr uint32_t INTERRUPTIBLE_ARGH = 0x00000200;
inline constexpr uint32_t CHRFLAG_HIDDEN = 0x00000400;
inline constexpr uint32_t NO_AUTOAIM = 0x00000800;
inline constexpr uint32_t KEEP_HEIGHT = 0x00001000;
inline constexpr uint32_t NO_SHADOW = 0x00002000;
inline constexpr uint32_t PUSH_ON_DEATH = 0x00008000;
inline constexpr uint32_t NO_COLLISION = 0x00010000;
inline constexpr uint32_t TRANSLUCENT_ONLY = 0x00020000;
inline constexpr uint32_t CHRFLAG_TICK_WHEN_HIDDEN = 0x00040000;
inline constexpr uint32_t FASTER_SPRINT = 0x00080000;
inline constexpr uint32_t CIVILIAN = 0x00100000;
inline constexpr uint32_t HAS_BEEN_HIT = 0x00200000;
inline constexpr uint32_t NO_ROOM_SCISSOR = 0x00800000;
inline constexpr uint32_t ANIM_SOUND_PLAYED = 0x02000000;
inline constexpr uint32_t NO_FOG_FADE = 0x04000000;
} // namespace ChrFlag

// ---- Per-action state: one record per action, overlaid in the chr ----
struct StandAction {
    int32_t prestand; // getting up from a kneel
    int32_t face_type;
    int32_t face_id;
    int32_t reaim;
    int32_t turning;   // 2 on entry
    int32_t checkwall;
    int32_t wallcount; // ticks until the next idle animation
};
// The option bits of the animation order that started it.
struct AnimAction {
    int32_t flag02;
    int32_t flag04; // hold: no return to rest at the end
    int32_t flag08;
    int32_t flag10; // slow ticking
    int32_t flag40;
};
struct DieAction {
    int32_t observer;   // observer-scan index
    float thudframe1;   // body-fall sound frames, -1 none
    float thudframe2;
    float pushtime;     // 0: no push
    float pushelapsed;
    Coord3d pushspeed;
};
struct DeadAction {
    int32_t fadecount; // ticks; -1 on entry
};
struct ArghAction {
    int32_t observer;
    int32_t hit60;
};
// A hit held back until the roll reaches its frame.
struct PreArghAction {
    Coord3d direction;
    float angle; // relative to the chr's facing
    int32_t hitpart;
    int32_t item;
};
// An attack animation record (static data, 72 bytes): the animation's table offset (0 ends a list),
// then frames and angles; -1 marks an end frame, shot start or shot end that is absent.
struct AttackAnimRecord {
    int32_t animation;
    float turnuntil; // keeps turning toward the target until this frame
    float turnrate;  // the boot fills it for the firing groups and the turn lists; the ticks do not read it
    float yawoffset; // direction of fire relative to the body
    float startframe;
    float endframe;
    float firestart; // automatic fire
    float fireend;
    float shotstart; // a single shot
    float shotend;
    float aimstart; // the aim update runs strictly between these
    float aimend;
    float maxpitch, minpitch, maxyaw, minyaw;
    float pitchscalepos, pitchscaleneg; // shoulder scales
};
static_assert(sizeof(AttackAnimRecord) == 72);
// ATTACK and ATTACKROLL.
struct AttackAction {
    const AttackAnimRecord* attackanim;
    uint8_t turning;
    uint8_t singleshotfired;
    uint8_t nexthand;
    uint8_t shotsfired;
    uint8_t maxshots;
    uint8_t rollfire;
    uint8_t singleshot;
    uint8_t anyautomatic;
    uint8_t firehand[2];
    uint8_t handsingleshot[2];
    uint8_t handlauncher[2];
    int32_t slowmotime;
    int32_t lastfire60;
    int32_t lastgoodshot60;
    int32_t attackflags;
    int32_t targetid;
    int32_t standing;
    int32_t attackstate;
};
struct AttackWalkAction {
    int32_t age60;
    int32_t maxage60;
    int32_t moving; // set once the chr has moved
    const AttackAnimRecord* attackanim;
    int32_t nexttoggle; // age at which the next single-shot or launcher hand may fire
    int32_t nexthand;
    uint8_t firehand[2];
    uint8_t handsingleshot[2];
    uint8_t handlauncher[2];
    float speed; // kept by the walk step's turning
};
struct RunPosAction {
    Coord3d targetpos;
    float arrivedist; // 30.0 on entry
    int32_t growdelay;
    float turnspeed;
};
struct StanTile;
struct Waypoint;
struct PatrolPath;
// Shared by the two travelling actions.
struct TravelState {
    uint8_t mode; // 6: magic travel
    uint8_t attempts;
    uint8_t hasdetour;
    uint8_t steerlocked;
    Coord3d detour;
    Coord3d edgea, edgeb;
    int32_t age;
    Coord3d steer;
    float magicdone, magictotal;
};
inline constexpr uint8_t TRAVEL_MODE_MAGIC = 6;
struct GoPosAction {
    Coord3d targetpos;
    StanTile* targettile;
    Waypoint* targetwaypoint;
    Waypoint* route[6]; // null after the last
    uint8_t routeindex;
    uint8_t speed; // 0 walk, 1 run, 2 sprint
    uint16_t replottimer;
    TravelState travel;
    int32_t magicholdoff60;
    float turnspeed;
};
struct PatrolAction {
    PatrolPath* path;
    int32_t step;
    uint8_t forward;
    TravelState travel;
    int32_t magicholdoff60;
    float turnspeed;
};

struct JointListEntry;
using SoundHandle = SoundState*;

// A character: a slot of g_ChrSlots paired with a chr prop and a model instance.
struct ChrRecord {
    int16_t chrnum; // -1: released slot, 254: a background AI record; traces read it through an instance's owner
    int8_t accuracyrating;
    int8_t speedrating; // 0..100
    uint8_t firecount[2];
    int8_t headnum; // -1 none
    uint8_t action; // a ChrAction
    int8_t sleep;
    int8_t moveresult; // 0 moved, 1 blocked, 2 slid
    int8_t numclosearghs;
    int8_t numarghs;
    uint8_t fadealpha; // 255 opaque
    int8_t arghrating;
    int8_t aimblendcount;
    int8_t bodynum;
    uint8_t grenadeprob; // throws only when a random number modulo 255 is below it
    int8_t flinchcount;  // -1: no flinch
    uint16_t hidden;     // ChrHiddenFlag bits
    uint32_t chrflags;   // ChrFlag bits
    PropRecord* prop;
    ModelInstance* model; // null: free slot
    JointListEntry* jointlist;
    float width;
    float height;
    union {
        StandAction act_stand;
        AnimAction act_anim;
        DieAction act_die;
        DeadAction act_dead;
        ArghAction act_argh;
        PreArghAction act_preargh;
        AttackAction act_attack;
        AttackWalkAction act_attackwalk;
        RunPosAction act_runpos;
        PatrolAction act_patrol;
        GoPosAction act_gopos;
    };
    float groundsum; // ten times the smoothed ground
    float manground; // the smoothed ground
    float ground;    // floor height under the character
    Coord3d fallspeed;
    Coord3d prevpos;
    int32_t lastwalk60; // the last travelling or attack-walk tick
    int32_t lastmoveok60;
    float visionrange;
    int32_t lastseetarget60;
    Coord3d lastseetargetpos;
    StanTile* lastseetargettile;
    int32_t lastvisibletarget60;
    float hearingscale;
    int32_t lastheartarget60;
    uint8_t shadecol[4]; // red, green, blue, level
    uint8_t nextcol[4];  // the target shade, from the floor tile
    float damage;        // negative: armour
    float maxdamage;
    uint8_t* ailist;      // null: no AI
    uint16_t aioffset;    // next command of the list
    int16_t aireturnlist; // -1 none
    uint8_t aicounter;
    uint8_t alert;
    uint8_t flags2;
    uint8_t random;
    int32_t timer60;
    int16_t padpreset1;
    int16_t chrpreset1;
    int16_t chrseeshot;
    int16_t chrseedie;
    PlanePoint collisiondiamond[4];
    float shottavosum;
    float aimangles[8]; // four current, then four target
    PropRecord* weaponprops[2]; // the weapon held in hand 0 and hand 1, null when empty
    SoundHandle soundhandles[4]; // two per hand
    int32_t gunfiresoundtime[2];
    BeamRecord gunbeams[2]; // per hand, the tracer of its last shot
    PropRecord* hatprop;
};

// The character slots (setup guards + 10, from the stage bank), the background AI records and the
// template those records are copied from.
extern ChrRecord* g_ChrSlots;
extern int32_t g_NumChrSlots;
extern ChrRecord* g_ActiveChrs;
extern int32_t g_ActiveChrsCount;
extern ChrRecord global_action_block_temp_buffer;
// The chr number the next created chr takes.
extern int32_t player1_guardID;

// The character body and head table (data/chr_models.def), ended by a row with a null header; searched
// by file name. Rows below CHR_FIRST_HEAD_ROW are bodies, the rest heads.
struct ChrModelEntry {
    ModelFileHeader* header; // loaded on first use
    const char* fileName;
    float scale;       // on the characters' common scale
    float translation; // on the animations' root motion
    uint8_t male;
    uint8_t ownHead; // heads, and bodies that carry their head
};
inline constexpr int32_t CHR_MODEL_ROWS = 80;
inline constexpr int32_t CHR_FIRST_HEAD_ROW = 42;
extern ChrModelEntry c_item_entries[CHR_MODEL_ROWS + 1];

// Root speeds of the character animations, computed at boot by the level world.
extern float chrAnimRootSpeed1, chrAnimRootSpeed2, chrAnimRootSpeed3, chrAnimRootSpeed4, chrAnimRootSpeed5,
    chrAnimRootSpeed6, chrAnimRootSpeed7, chrAnimRootSpeed8, chrAnimRootSpeed9;

// ---- Program tables the level world prepares at boot ----
// The characters' skeleton.
extern const ModelSkeleton& skeleton_guard;

// The random body and head lists (model-table rows, each ended by a negative entry) and their counts.
extern int32_t list_of_bodies[48];
extern int32_t random_male_heads[32];
extern int32_t random_female_heads[12];
extern int32_t num_bodies, num_male_heads, num_female_heads;
// The random body and heads of the next character: the stage load draws them.
extern int32_t current_random_body, current_random_male_head, current_random_female_head;

// A firing group: its attack records (a list ends with animation 0) and their count (negative until the
// boot has counted them and summed each record's turn rate over its turn-until frames).
struct ChrAnimGroup {
    AttackAnimRecord* entries;
    int32_t count;
};
inline constexpr int CHR_FIRING_GROUP_SLOTS = 32;
extern ChrAnimGroup* ptr_pistol_firing_animation_groups[CHR_FIRING_GROUP_SLOTS];
extern ChrAnimGroup* ptr_rifle_firing_animation_groups[CHR_FIRING_GROUP_SLOTS];
extern ChrAnimGroup* ptr_doubles_firing_animation_groups[CHR_FIRING_GROUP_SLOTS];
extern ChrAnimGroup* ptr_crouched_pistol_firing_animation_groups[CHR_FIRING_GROUP_SLOTS];
extern ChrAnimGroup* ptr_crouched_rifle_firing_animation_groups[CHR_FIRING_GROUP_SLOTS];
extern ChrAnimGroup* ptr_crouched_doubles_firing_animation_groups[CHR_FIRING_GROUP_SLOTS];
// Single-entry turn lists (the record's head: animation, frame count, turn rate; then the terminator).
extern AttackAnimRecord chrAnimTurnList1[2];
extern AttackAnimRecord chrAnimTurnList2[2];

// A hit animation: the animation (a table offset, its header address after boot; 0 ends a list), the
// mirror flag, the end frame (-1 none), the speed, the push flag and the body-fall frames (-1 none).
struct ChrHitAnim {
    uint64_t anim;
    int32_t mirror;
    float endFrame;
    float speed;
    int32_t push;
    float thud1, thud2;
};
// A row of the hit-part table (the table ends with id -1): the hit part, the near and far impact
// effects (spark type and size, type 0 none), the death list and the reaction list with their lengths
// (negative until the boot counts them; a list without entries is null).
struct ChrAnimGroupRecord {
    int32_t id;
    int32_t nearType, nearSize, farType, farSize;
    ChrHitAnim* list1; // deaths
    int32_t count1;
    ChrHitAnim* list2; // reactions
    int32_t count2;
};
extern ChrAnimGroupRecord chrAnimGroupTable[];
// The deaths against a wall behind the chr, and their count once the boot has converted them.
inline constexpr int32_t CHR_WALL_DEATHS = 2;
extern ChrHitAnim chrWallDeathList[CHR_WALL_DEATHS + 1];
extern int32_t chrWallDeathCount;
// A blast death: the animation (0 once the boot left it out), mirror, speed, start frame, a second
// frame value, the thud frame and the end frame (-1 none).
struct ChrBlastDeath {
    uint64_t anim;
    int32_t mirror;
    float speed, startFrame, secondFrame, thudFrame, endFrame;
};
inline constexpr int32_t CHR_BLAST_DEATHS = 26;
extern ChrBlastDeath chrBlastDeathRecords[CHR_BLAST_DEATHS];
// 32-byte records whose first word names an animation (a table offset, its header address after boot);
// a zero word ends the list.
struct ChrAnimOffsetRecord {
    uint64_t anim;
    uint32_t words[6];
};
static_assert(sizeof(ChrAnimOffsetRecord) == 32);
extern ChrAnimOffsetRecord chrAnimOffsetList[];

// Back to the program's initial tables: lists as built, no counts, rates or addresses (a fresh run;
// used by tests).
void chrProgramTablesReset();

// The AI's sound slots: a sound an AI list started, its volume and fade, and what it follows.
struct ObjectRecord;
struct AiSoundSlot {
    SoundState* handle; // owned through sndStateIsOwnedBySlot; null when none
    int32_t volume;     // the last volume posted
    int32_t fadeTicks;  // ticks left to reach target; negative: no fade
    int32_t target;
    const Coord3d* position; // a pad's position the volume and pan follow, or null
    ObjectRecord* object;    // an object whose runtimepos they follow, or null
};
inline constexpr int CHR_AI_SOUND_SLOTS = 8;
extern AiSoundSlot sfx_related[CHR_AI_SOUND_SLOTS];
// The animation debug mode: the browsed animation-table entry, the manual-step and step-button flags
// and two further words.
extern int32_t g_AnimationTablePointerCountRelated, g_AnimDebugManualStep, g_AnimDebugStepPressed;
extern int32_t g_AnimDebugWords[2];

// Difficulty multipliers and counters the level world sets.
extern float g_AiAccuracyModifier, g_AiDamageModifier, g_AiHealthModifier, g_AiReactionSpeed;
extern int32_t g_SeenTavoRecentlyGuardCount;
// The play speed every chr model is given (1.0; the fast and slow animation cheats set 4.0 and 0.25).
extern float g_AnimationRate;
// The debug switch that draws patrol paths.
extern int32_t show_patrols_flag;
void set_show_patrols_flag(int32_t on);
int32_t get_show_patrols_flag();
// The colour of blood (red, green, blue).
extern uint8_t gBloodColour[3];
void chrSetgBloodColour(const uint8_t rgb[3]);
void chrGetgBloodColour(uint8_t rgb[3]);

// The main prop tick of a chr prop (its AI, actions and animation for the current view): a PropTickOp.
int32_t chrTickBeams(PropRecord* prop);
struct Gfx;
// Draws a chr prop in the opaque (0) or translucent (1) call of a room pass.
Gfx* chrRenderProp(PropRecord* prop, Gfx* gdl, int32_t withAlpha);
// Damage detail of a body hit: marks the collision-mesh vertices nearest the point (in the hit node's
// space) in the instance's runtime copy, with a value by hit part (8: 120-169, 15: 70-119, else 20-69).
struct ModelNode;
struct ModelNodeDlCollisionRecord;
void chrApplyDetailNearHit(ModelInstance* model, int32_t hitPart, ModelNode* hitNode, const Coord3d* point);
// The background characters' tick, once a frame from the props' logic pass.
void chrlvAllChrTick();
// The weapon prop the chr holds in hand 0 or 1, null when empty; the checked form only a weapon that
// fires.
PropRecord* chrGetEquippedWeaponProp(ChrRecord* chr, int32_t hand);
PropRecord* chrGetEquippedWeaponPropWithCheck(ChrRecord* chr, int32_t hand);
// The item of a held weapon prop, -1 for null.
int32_t chrWeaponItem(PropRecord* prop);
// 1 when the chr prop can be auto-aimed at: its view-space aim point and the (largest, smallest)
// view-space x and y extents of its model.
int32_t chrGetAutoaimPoint(PropRecord* prop, Coord3d* point, float xExtents[2], float yExtents[2]);
// Updates the AI's object sound registers 0 to 7, once per frame (in the first-ranked view).
void loop_set_sound_effect_all_slots();
// True when any bit of the mask is set in the stage flags word.
bool chrHasStageFlag(ChrRecord* chr, uint32_t mask);
// Creates a guard from its setup record (a GuardRecord); the index is not used.
void expand_09_characters(int32_t stage, void* guardRecord, int32_t index);

// ---- Bodies and heads ----
// Loads the row's file into its header when it has none: 1 when it loaded it now.
int32_t load_body_head_if_not_loaded(int32_t row);
// A chr model of the body row with the head row (negative: none) attached at the body's switch node 4,
// loading what is missing; with show 0 the head's first switch node is hidden. Null when the body
// cannot load or no instance is left. makeonebody builds into a given instance when one is passed.
ModelInstance* setup_chr_instance(int32_t body, int32_t head, ModelFileHeader* bodyHeader,
                                  ModelFileHeader* headHeader, int32_t showHead);
ModelInstance* makeonebody(int32_t body, int32_t head, ModelFileHeader* bodyHeader, ModelFileHeader* headHeader,
                           int32_t showHead, ModelInstance* instance);
// A head for the body from the whole list.
int32_t get_random_head(int32_t body);

// The object-deformation generator, apart from the shared one.
extern uint64_t g_chrObjRandomSeed;
// The replay runs them once it accepts a block: the deferred draws in order, then empties the list;
// the deferred idle animations likewise.
void pcChrlvRunDeferredRamromUpcomingBlockRngEvents();
void pcChrlvRunDeferredRamromFirstBlockIdleAnimation();
void chrObjRandomSetSeed(uint64_t seed);
uint64_t chrObjRandomGetNext();
// The slot holding that chr number, or null.
ChrRecord* chrFindByLiteralId(int32_t chrnum);
// Distance from the chr to the current player.
float chrGetDistanceToTavo(ChrRecord* chr);
// The animation debug mode.
void setanimationdebugflag(int32_t on);
void chrDecrementAnimationTablePointerCount();
void chrIncrementAnimationTablePointerCount();
void chrToggleAnimDebugManualStep();
void chrSetAnimDebugStepPressed(int32_t held);
// The same on a prop the caller holds; null when no slot is free.
PropRecord* init_GUARDdata_with_set_values(PropRecord* prop, ModelInstance* model, const Coord3d* pos, float yaw,
                                           StanTile* tile, uint8_t* ailist);
// Releases a chr: its sounds, rooms, children and model; the prop pass frees the prop.
void disable_sounds_attached_to_player_then_something(PropRecord* prop);
// Re-registers a chr's prop in the rooms around it.
void chrUpdatePropRooms(PropRecord* prop);

// ---- The tick's parts ----
// The play speed of every chr model; setting it ramps each chr to it over 600 ticks.
void setAnimationRate(float rate);
float getAnimationRate();
// Alerts every chr within the noise's reach of the current player to the player's position.
void chrCheckGuardsHeardSound(float noise);

// ---- Aiming and firing ----
// The muzzle flash of the weapon in the hand; 0 without a weapon.
void chrSetFiring(ChrRecord* chr, int32_t hand, int32_t visible);
int32_t chrIsGunfireVisible(ChrRecord* chr, int32_t hand);
// The hit tolerance (radians) at a squared distance.
float chrlvGetAimLimitAngle(float distanceSquared);
// The world position of the hand's muzzle: 1, or 0 when the weapon is off screen or has no muzzle node.
int32_t chrlvGetWeaponMuzzlePos(ChrRecord* chr, int32_t hand, Coord3d* out);
// The arm and overshoot target angles from a given pitch, with the pose's limits.
void chrlvUpdateAimendbackShoulders(ChrRecord* chr, const AttackAnimRecord* limits, int32_t left, int32_t right,
                                    float pitch);
// Blast damage to a chr from a point (the hit reaction turns away from it); 1 when the blast killed it.
int32_t chrlvExplosionDamage(ChrRecord* chr, const Coord3d* from, float amount, int32_t withSound);

// A chr not moving is left out of collision tests.
void chrSetMoving(ChrRecord* chr, int32_t moving);
// Collision radius, band height above the step, and the step.
void chrGetChrWidthHeight(PropRecord* prop, float* radius, float* height, float* step);
float chrGetChrGround(PropRecord* prop);
// The chr's collision diamond (no points when it cannot be touched) and its height range.
void chrUpdateCollisionBounds(PropRecord* prop, PlanePoint** points, int32_t* count, float* ymax, float* ymin);

// The game's vertex allocator for models (installed with set_vtxallocator): `count` vertices, null when none.
void* get_ptr_allocated_block_for_vertices(int32_t count);
// The background load passes it the level scale; returns it.
float chrRemovedBgLoadHook(float scale);

// The cached HALVO_HAT_HIT_LIST switch (hats take part in the scan of characters the shot hits).
int32_t chrHatHitListEnabled();
// The stage flags word.
extern uint32_t objectiveregisters1;
// Sets and clears bits of the stage flags word (the chr may be null; the trace then names chr -1).
void chrSetStageFlags(ChrRecord* chr, uint32_t flags);
void chrUnsetStageFlags(ChrRecord* chr, uint32_t flags);
// Automation: a guard spawned next to the target chr (source -1: none; body -1 the target's; list -1 the
// target's list); allowOnScreen spawns beside a target that has been seen. 1 when a chr was made.
int portDeterministicGuardSpawnNextToChr(int32_t sourceChrnum, int32_t targetChrnum, int32_t body, int32_t head,
                                         int32_t listId, uint32_t flags, int32_t allowOnScreen);

// ---- AI lists and their interpreter ----
// The length in bytes of the command at the offset (a comment runs to its NUL, or to its list's end).
int32_t chraiitemsize(const uint8_t* list, int32_t offset);
struct AiListEntry;
struct PatrolPath;

// An AI list by id (built-in lists up to 1024, else the setup's); null when none.
uint8_t* ailistFindById(int32_t id);
// The id of a list: the stage's table first (*isGlobal 0), then the built-in one (1); -1 when neither
// holds it (*isGlobal untouched).
int32_t chraiGetAIListID(const uint8_t* list, int32_t* isGlobal);
// Bytes from `list` to the end of its home: the end of its built-in list, or of the stage's setup file
// for a stage list; 0 for a pointer in neither.
uint32_t chraiListExtent(const uint8_t* list);
// Runs the owner's AI list until it yields or ends: kind 3 a chr, kind 1 a vehicle or aircraft object.
void ai(void* owner, int32_t kind);
// Automation: clones the source chr beside itself with the list of that id (negative: list 12), the
// context chr resolving ids; allowSeen clones a source that has been on screen. 1 when a clone was made.
int portDeterministicTryCloneChr(int32_t contextChrnum, int32_t sourceChrnum, int32_t listId, int32_t allowSeen);
// Where the ray q + t d meets the line through a and b in the floor plane (y follows the ray): a when
// they are parallel, q when d has no horizontal part.
void chrlvLineLineIntersection(const Coord3d* a, const Coord3d* b, const Coord3d* q, const Coord3d* d, Coord3d* out);
// The same against the line of the edge that last blocked a tile test.
void chrlvStanLineDirIntersection(const Coord3d* p, const Coord3d* d, Coord3d* out);
// The point of that edge, interpolated between its ends (y too), that the line through p along d crosses.
void chrlvStanPointPointIntersection(const Coord3d* p, const Coord3d* d, Coord3d* out);
// ---- Spawning ----
// Spawn flags: 0x01 mirrored, 0x02 mirrored at random, 0x10 the spot may be in view.
// Moves the point (and its tile) to a free spot within reach, hidden from the view unless forced; 1 when
// one was accepted.
int32_t chrAdjustPosForSpawn(Coord3d* pos, StanTile** tile, float angle, int32_t forced);

// ---- Actions: the action tick, the simple actions and the starters ----
// Starters: each resets the aim and gunfire, sets the action and starts its animation.
void chrlvIdleAnimationRelated(ChrRecord* chr, float blend);
void chrlvStartStandAction(ChrRecord* chr, int32_t delay);
void chrlvStartStandCheckWall(ChrRecord* chr, int32_t delay);
void chrlvKneelingAnimationRelated(ChrRecord* chr);
void chrlvGetUpOrStandCheckWall(ChrRecord* chr);
void chrKneelChooseAnimation(ChrRecord* chr);
// Sets the end frame of an attack from its record and shot mode.
void chrlvAttackActionRelated(ChrRecord* chr);
void chrlvInitActAttackWalk(ChrRecord* chr, int32_t run);
void chrlvInitActAttackRoll(ChrRecord* chr, int32_t side);

// ---- Shot and blast hits ----
struct ShotRecord;
struct HitRecord;
// Tests a player's shot against a chr prop and queues its hits on the shot.
void chrScanShotHits(PropRecord* prop, ShotRecord* shot);
// Applies one queued hit on a chr; 1 when the chr took it.
int32_t chrApplyShotHit(ShotRecord* shot, HitRecord* hit);
// A hit on a chr by a weapon item from a direction: 1 when taken (damage or death handled), 0 when it
// only flinched.
int32_t handles_shot_actors(ChrRecord* chr, int32_t hitpart, const Coord3d* direction, int32_t item, int32_t byPlayer);

// ---- Courses, patrols and the pad lookups ----
struct PadRecord;
// Where a travelling chr is for observers: its virtual place along a magic segment, else its prop.
void chrlvGetPatrolPercentOrPosition(ChrRecord* chr, Coord3d* out);
// Whether the horizontal move from `from` to `to` comes within the radius of the target.
int32_t chrlvIsArrivingLaterallyAtPos(const Coord3d* from, const Coord3d* to, const Coord3d* target, float radius);
struct StanTile;
// The player's shot against one chr or player prop: queues its hits (chrpropShotQueueInsert).
void chrScanShotHits(PropRecord* prop, ShotRecord* shot);
// Applies one queued hit on a chr or player; 1 when the hit was accepted.
int32_t chrApplyShotHit(ShotRecord* shot, HitRecord* hit);

// ---- Sight, room and position tests ----
// Whether the ray from the origin along the direction passes within the radius of the centre (floor plane).
int32_t chrlvRayHitsCircle2D(const Coord3d* origin, const Coord3d* direction, const Coord3d* centre, float radius);

// ---- Movement orders: 1 when the order started something, 0 when refused ----
int32_t actor_steps_sideways(ChrRecord* chr);
int32_t actor_hops_sideways(ChrRecord* chr);
int32_t actor_jogs_sideways(ChrRecord* chr);
int32_t actor_walks_and_fires(ChrRecord* chr);
int32_t actor_runs_and_fires(ChrRecord* chr);
int32_t actor_rolls_fires_crouched(ChrRecord* chr);
// Retargets a running attack that allows it (attack flags 0x20 or 0x40).
int32_t actor_fire_or_aim_at_target_update(ChrRecord* chr, int32_t attackflags, int32_t targetid);
int32_t check_set_actor_standing_still(ChrRecord* chr, int32_t faceType, int32_t faceId);

// ---- Queries and small orders of the AI commands ----
// End frame -1: none.
int32_t check_if_able_to_then_perform_animation(ChrRecord* chr, int32_t anim, int32_t startFrame, int32_t endFrame,
                                                uint8_t flags, uint8_t merge);
int32_t chrTrySurprisedOneHand(ChrRecord* chr);
int32_t chrTrySurprisedLookAround(ChrRecord* chr);
int32_t chrTrySurprisedSurrender(ChrRecord* chr);
int32_t chrTrySurrender(ChrRecord* chr);
int32_t chrTryStartAlarm(ChrRecord* chr, int32_t pad);
int32_t removed_animation_routine_27(ChrRecord* chr);
int32_t removed_animation_routine_2B(ChrRecord* chr);
int32_t actor_draws_throws_grenade_at_player_if_possible(ChrRecord* chr);
// Makes an item object of that model and item and drops it from the chr; 1 when it did.
int32_t chrDropItem(ChrRecord* chr, int32_t model, int32_t item);

