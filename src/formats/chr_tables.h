// chr_tables.h -- the characters' program tables kept under data/: the body and head table, the random
// body and head lists, the firing animation groups with their turn-rate entries, the two single turn
// lists, the hit-part table with its hit animations, the wall and blast deaths, the offset list, and
// the player's head-bob node tree. The engine builds its working tables from these rows; the data
// tests check them against the animation lists.
#pragma once
#include <cstddef>
#include <cstdint>

namespace chrtables {

// ---- Body and head lists (each ended by a negative entry) ----------------------------------------

inline constexpr int32_t kBodies[] = {
#define CHR_BODY(model) model,
#define CHR_MALE_HEAD(model)
#define CHR_FEMALE_HEAD(model)
#include "data/chr_bodies.def"
#undef CHR_BODY
#undef CHR_MALE_HEAD
#undef CHR_FEMALE_HEAD
};
inline constexpr int32_t kMaleHeads[] = {
#define CHR_BODY(model)
#define CHR_MALE_HEAD(model) model,
#define CHR_FEMALE_HEAD(model)
#include "data/chr_bodies.def"
#undef CHR_BODY
#undef CHR_MALE_HEAD
#undef CHR_FEMALE_HEAD
};
inline constexpr int32_t kFemaleHeads[] = {
#define CHR_BODY(model)
#define CHR_MALE_HEAD(model)
#define CHR_FEMALE_HEAD(model) model,
#include "data/chr_bodies.def"
#undef CHR_BODY
#undef CHR_MALE_HEAD
#undef CHR_FEMALE_HEAD
};
inline constexpr size_t kBodyEntries = sizeof kBodies / sizeof kBodies[0];
inline constexpr size_t kMaleHeadEntries = sizeof kMaleHeads / sizeof kMaleHeads[0];
inline constexpr size_t kFemaleHeadEntries = sizeof kFemaleHeads / sizeof kFemaleHeads[0];
// The capacities of the engine's lists.
inline constexpr size_t kBodyCapacity = 48, kMaleHeadCapacity = 32, kFemaleHeadCapacity = 12;
static_assert(kBodyEntries == 42 && kMaleHeadEntries == 28 && kFemaleHeadEntries == 5);
static_assert(kBodyEntries <= kBodyCapacity && kMaleHeadEntries <= kMaleHeadCapacity &&
              kFemaleHeadEntries <= kFemaleHeadCapacity);

// ---- The body and head table (one row per model file; bodies first, then heads) -----------------

struct ChrModelRow {
    const char* file;
    float scale;       // on the characters' common scale
    float translation; // on the animations' root motion
    uint8_t male;
    uint8_t ownHead;
};
inline constexpr ChrModelRow kChrModels[] = {
#define CHR_MODEL(file, scale, translation, male, ownHead) {file, scale, translation, male, ownHead},
#include "data/chr_models.def"
#undef CHR_MODEL
};
inline constexpr int32_t kChrModelRows = int32_t(sizeof kChrModels / sizeof kChrModels[0]);
inline constexpr int32_t kFirstHeadRow = 42;
static_assert(kChrModelRows == 80);

// ---- Animation groups ----------------------------------------------------------------------------

inline constexpr int kFiringArrays = 6;
inline constexpr int kFiringSlots = 32;

// An attack record of a firing group (the 18 elements of AttackAnimRecord, in its order).
struct FiringRecordRow {
    int group;
    uint32_t anim;
    float turnuntil, unused, yawoffset, startframe, endframe, firestart, fireend, shotstart, shotend, aimstart,
        aimend, maxpitch, minpitch, maxyaw, minyaw, pitchscalepos, pitchscaleneg;
};
struct FiringSlotRow {
    int array, first, last, group;
};
struct TurnListRow {
    int list; // 1 or 2
    uint32_t anim;
    float frames;
};
struct HitPartRow {
    int32_t part;
    int32_t nearType, nearSize, farType, farSize;
};
struct HitAnimRow {
    int32_t part;
    int list; // 0 death, 1 reaction
    uint32_t anim;
    int32_t mirror;
    float endFrame, speed;
    int32_t push;
    float thud1, thud2;
};
struct WallDeathRow {
    uint32_t anim;
    int32_t mirror;
    float thud1, thud2;
};
struct BlastDeathRow {
    uint32_t anim;
    int32_t mirror;
    float speed, startFrame, secondFrame, thudFrame, endFrame;
};
struct BlastSectorRow {
    int sector, record;
};

#define CHR_FIRING_RECORD(group, anim, ...)
#define CHR_FIRING_SLOTS(array, first, last, group)
#define CHR_TURN_LIST(list, anim, frames)
#define CHR_HIT_PART(part, nearType, nearSize, farType, farSize)
#define CHR_HIT_ANIM(part, list, anim, mirror, endFrame, speed, push, thud1, thud2)
#define CHR_WALL_DEATH(anim, mirror, thud1, thud2)
#define CHR_BLAST_DEATH(anim, mirror, speed, start, second, thud, end)
#define CHR_BLAST_SECTOR(sector, record)
#define CHR_OFFSET_LIST(anim)

inline constexpr FiringRecordRow kFiringRecords[] = {
#undef CHR_FIRING_RECORD
#define CHR_FIRING_RECORD(group, anim, ...) {group, anim, __VA_ARGS__},
#include "data/chr_anim_groups.def"
#undef CHR_FIRING_RECORD
#define CHR_FIRING_RECORD(group, anim, ...)
};
inline constexpr FiringSlotRow kFiringSlotRows[] = {
#undef CHR_FIRING_SLOTS
#define CHR_FIRING_SLOTS(array, first, last, group) {array, first, last, group},
#include "data/chr_anim_groups.def"
#undef CHR_FIRING_SLOTS
#define CHR_FIRING_SLOTS(array, first, last, group)
};
inline constexpr TurnListRow kTurnLists[] = {
#undef CHR_TURN_LIST
#define CHR_TURN_LIST(list, anim, frames) {list, anim, frames},
#include "data/chr_anim_groups.def"
#undef CHR_TURN_LIST
#define CHR_TURN_LIST(list, anim, frames)
};
inline constexpr HitPartRow kHitParts[] = {
#undef CHR_HIT_PART
#define CHR_HIT_PART(part, nearType, nearSize, farType, farSize) {part, nearType, nearSize, farType, farSize},
#include "data/chr_anim_groups.def"
#undef CHR_HIT_PART
#define CHR_HIT_PART(part, nearType, nearSize, farType, farSize)
};
inline constexpr HitAnimRow kHitAnims[] = {
#undef CHR_HIT_ANIM
#define CHR_HIT_ANIM(part, list, anim, mirror, endFrame, speed, push, thud1, thud2) \
    {part, list, anim, mirror, endFrame, speed, push, thud1, thud2},
#include "data/chr_anim_groups.def"
#undef CHR_HIT_ANIM
#define CHR_HIT_ANIM(part, list, anim, mirror, endFrame, speed, push, thud1, thud2)
};
inline constexpr WallDeathRow kWallDeaths[] = {
#undef CHR_WALL_DEATH
#define CHR_WALL_DEATH(anim, mirror, thud1, thud2) {anim, mirror, thud1, thud2},
#include "data/chr_anim_groups.def"
#undef CHR_WALL_DEATH
#define CHR_WALL_DEATH(anim, mirror, thud1, thud2)
};
inline constexpr BlastDeathRow kBlastDeaths[] = {
#undef CHR_BLAST_DEATH
#define CHR_BLAST_DEATH(anim, mirror, speed, start, second, thud, end) {anim, mirror, speed, start, second, thud, end},
#include "data/chr_anim_groups.def"
#undef CHR_BLAST_DEATH
#define CHR_BLAST_DEATH(anim, mirror, speed, start, second, thud, end)
};
inline constexpr BlastSectorRow kBlastSectors[] = {
#undef CHR_BLAST_SECTOR
#define CHR_BLAST_SECTOR(sector, record) {sector, record},
#include "data/chr_anim_groups.def"
#undef CHR_BLAST_SECTOR
#define CHR_BLAST_SECTOR(sector, record)
};
inline constexpr uint32_t kOffsetList[] = {
#undef CHR_OFFSET_LIST
#define CHR_OFFSET_LIST(anim) anim,
#include "data/chr_anim_groups.def"
#undef CHR_OFFSET_LIST
#define CHR_OFFSET_LIST(anim)
};

#undef CHR_FIRING_RECORD
#undef CHR_FIRING_SLOTS
#undef CHR_TURN_LIST
#undef CHR_HIT_PART
#undef CHR_HIT_ANIM
#undef CHR_WALL_DEATH
#undef CHR_BLAST_DEATH
#undef CHR_BLAST_SECTOR
#undef CHR_OFFSET_LIST

inline constexpr size_t kFiringRecordRows = sizeof kFiringRecords / sizeof kFiringRecords[0];
inline constexpr size_t kFiringSlotRowCount = sizeof kFiringSlotRows / sizeof kFiringSlotRows[0];
inline constexpr size_t kTurnListRows = sizeof kTurnLists / sizeof kTurnLists[0];
inline constexpr int kHitPartRows = int(sizeof kHitParts / sizeof kHitParts[0]);
inline constexpr size_t kHitAnimRows = sizeof kHitAnims / sizeof kHitAnims[0];
inline constexpr int kWallDeathRows = int(sizeof kWallDeaths / sizeof kWallDeaths[0]);
inline constexpr int kBlastDeathRows = int(sizeof kBlastDeaths / sizeof kBlastDeaths[0]);
inline constexpr size_t kBlastSectorRows = sizeof kBlastSectors / sizeof kBlastSectors[0];
inline constexpr int kBlastSectorCount = 8;
static_assert(kHitPartRows == 18 && kWallDeathRows == 2 && kBlastDeathRows == 26 && kBlastSectorRows == 26);
inline constexpr size_t kOffsetListRows = sizeof kOffsetList / sizeof kOffsetList[0];

// Groups and records are numbered from 0 without gaps: one past the highest number.
constexpr int groupCount() {
    int n = 0;
    for (const FiringRecordRow& r : kFiringRecords) n = r.group + 1 > n ? r.group + 1 : n;
    return n;
}
inline constexpr int kGroups = groupCount();

// ---- The head-bob model's node tree --------------------------------------------------------------

struct GaitNodeRow {
    int type; // a model node type (1 HEADER, 2 GROUP)
    int parent;
    int joint;
    int matrix;
    float x, y, z;
};
inline constexpr int kGaitHEADER = 1;
inline constexpr int kGaitGROUP = 2;
inline constexpr GaitNodeRow kGaitNodes[] = {
#define PLAYER_GAIT_NODE(type, parent, joint, matrix, x, y, z) {kGait##type, parent, joint, matrix, x, y, z},
#include "data/player_gait.def"
#undef PLAYER_GAIT_NODE
};
inline constexpr int kGaitNodeCount = int(sizeof kGaitNodes / sizeof kGaitNodes[0]);

} // namespace chrtables
