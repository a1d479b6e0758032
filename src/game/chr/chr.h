// chr.h -- what the character module offers other modules: the character record's fields that models,
// animation and the level world read, the action codes, the slots and background AI records, the
// character model table, the AI and animation globals the level world sets, its switches, the stage
// flags, the per-frame tick, guard creation, lookups, the animation debug mode and the automation's clone
// and spawn of guards.
#pragma once
#include <cstdint>

#include "formats/math_types.h"
#include "game/gun/gun.h"

struct PropRecord;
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

// A character. Only the fields other modules read are here yet, in record order; the character module
// completes the record when it lands.
struct ChrRecord {
    int16_t chrnum;      // -1: released slot, 254: a background AI record; traces read it through an instance's owner
    uint8_t action;      // a ChrAction
    uint8_t grenadeprob; // throws only when a random number modulo 255 is below it
    PropRecord* prop;
    ModelInstance* model; // null: free slot
    float ground;         // floor height under the character
    uint8_t* ailist;      // null: no AI
    uint16_t aioffset;    // next command of the list
    int16_t aireturnlist; // -1 none
    PropRecord* weaponprops[2]; // the weapon held in hand 0 and hand 1, null when empty
    BeamRecord gunbeams[2];     // per hand, the tracer of its last shot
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

// The character model table, ended by a row with a null header; searched by file name.
struct ChrModelEntry {
    ModelFileHeader* header;
    const char* fileName;
    float scale;
    float pov;
    int32_t flags;
};
extern ChrModelEntry c_item_entries[];

// Root speeds of the character animations, computed at boot by the level world.
extern float chrAnimRootSpeed1, chrAnimRootSpeed2, chrAnimRootSpeed3, chrAnimRootSpeed4, chrAnimRootSpeed5,
    chrAnimRootSpeed6, chrAnimRootSpeed7, chrAnimRootSpeed8, chrAnimRootSpeed9;

// ---- Program tables the level world prepares at boot ----
// The characters' skeleton.
extern const ModelSkeleton& skeleton_guard;

// The random body and head lists (model-table rows, each ended by a negative entry) and their counts.
extern int32_t list_of_bodies[42];
extern int32_t random_male_heads[25];
extern int32_t random_female_heads[4];
extern int32_t num_bodies, num_male_heads, num_female_heads;
// The random body and heads of the next character: the stage load draws them.
extern int32_t current_random_body, current_random_male_head, current_random_female_head;

// One entry of a turn-rate list (a list ends with animation 0): the animation's table offset, its
// frame count, and the root's turn per frame in radians (computed at boot).
struct ChrTurnEntry {
    uint32_t anim;
    float frames;
    float turnRate;
};
// A turn-rate list and its entry count (negative until computed).
struct ChrAnimGroup {
    ChrTurnEntry* entries;
    int32_t count;
};
inline constexpr int CHR_FIRING_GROUP_SLOTS = 32;
extern ChrAnimGroup* ptr_pistol_firing_animation_groups[CHR_FIRING_GROUP_SLOTS];
extern ChrAnimGroup* ptr_rifle_firing_animation_groups[CHR_FIRING_GROUP_SLOTS];
extern ChrAnimGroup* ptr_doubles_firing_animation_groups[CHR_FIRING_GROUP_SLOTS];
extern ChrAnimGroup* ptr_crouched_pistol_firing_animation_groups[CHR_FIRING_GROUP_SLOTS];
extern ChrAnimGroup* ptr_crouched_rifle_firing_animation_groups[CHR_FIRING_GROUP_SLOTS];
extern ChrAnimGroup* ptr_crouched_doubles_firing_animation_groups[CHR_FIRING_GROUP_SLOTS];
// Single-entry lists (the entry, then the terminator).
extern ChrTurnEntry chrAnimTurnList1[2];
extern ChrTurnEntry chrAnimTurnList2[2];

// A group-table record (the table ends with id -1): two optional zero-terminated lists of animations,
// table offsets turned into header addresses at boot, each with its length (negative until computed).
struct ChrAnimGroupRecord {
    int32_t id;
    uint64_t* list1;
    int32_t count1;
    uint64_t* list2;
    int32_t count2;
};
extern ChrAnimGroupRecord chrAnimGroupTable[];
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

// The AI's object sound registers.
struct AiSoundSlot {
    SoundState* handle;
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
extern float animation_rate;
extern int32_t show_patrols_flag;

// The main prop tick of a chr prop (its AI, actions and animation for the current view): a PropTickOp.
int32_t chrTickBeams(PropRecord* prop);
// The background characters' tick, once a frame from the props' logic pass.
void chrlvAllChrTick();
// The weapon prop the chr holds in hand 0 or 1, null when empty.
PropRecord* chrGetEquippedWeaponProp(ChrRecord* chr, int32_t hand);
// 1 when the chr prop can be auto-aimed at: its view-space aim point and the (largest, smallest)
// view-space x and y extents of its model.
int32_t chrGetAutoaimPoint(PropRecord* prop, Coord3d* point, float xExtents[2], float yExtents[2]);
// Updates the AI's object sound registers 0 to 7, once per frame (in the first-ranked view).
void loop_set_sound_effect_all_slots();
// True when any bit of the mask is set in the stage flags word.
bool chrHasStageFlag(void* chr, uint32_t mask);
// Creates a guard from its setup record.
void expand_09_characters(int32_t stage, void* guardRecord, int32_t index);
// An AI list by id (built-in lists up to 1024, else the setup's); null when none.
uint8_t* ailistFindById(int32_t id);
// The slot holding that chr number, or null.
ChrRecord* chrFindByLiteralId(int32_t chrnum);
// The animation debug mode.
void setanimationdebugflag(int32_t on);
void chrDecrementAnimationTablePointerCount();
void chrIncrementAnimationTablePointerCount();
void chrToggleAnimDebugManualStep();
void chrSetAnimDebugStepPressed();
// Stops the sounds attached to a character prop (teardown).
void disable_sounds_attached_to_player_then_something(PropRecord* prop);
// Re-registers a chr's prop in the rooms it now occupies.
void chrUpdatePropRooms(PropRecord* prop);
// The game's vertex allocator for models (installed with set_vtxallocator): `count` vertices, null when none.
void* get_ptr_allocated_block_for_vertices(int32_t count);
// No effect; the background load passes it the level scale.
void chrRemovedBgLoadHook(float scale);

// The cached HALVO_HAT_HIT_LIST switch (hats take part in the scan of characters the shot hits).
int32_t chrHatHitListEnabled();
// The stage flags word.
extern uint32_t objectiveregisters1;
// Sets and clears bits of the stage flags word (no chr is given).
void chrSetStageFlags(void* chr, uint32_t flags);
void chrUnsetStageFlags(void* chr, uint32_t flags);
// Automation: a clone of a chr next to another, a guard spawned next to a chr; non-zero on success.
int portDeterministicTryCloneChr(int32_t chrNum, int32_t newChrNum, int32_t pad);
int portDeterministicGuardSpawnNextToChr(int32_t chrNum, int32_t newChrNum, int32_t pad, int32_t body, int32_t head,
                                         int32_t aiList, uint32_t flags);
