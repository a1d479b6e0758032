// prop_local.h -- shared inside the props module.
#pragma once
#include "game/prop/prop.h"

// ---- The active list's walk ----
// A prop's tick answers the operation the walk applies (PropTickOp...).
using PropTick = int32_t (*)(PropRecord*);
// Runs the tick on each prop of the active list, applying the ops it answers; both passes use it.
void propWalkActiveList(PropTick tick);

// ---- The player's shot, inside the module ----
struct DoorObject;
struct ModelNodeBboxRecord;
inline constexpr uint8_t kObjTypeDoor = 1, kObjTypeGlass = 42, kObjTypeTintedGlass = 47;
// The box a door keeps of its model's bounding-box node, as a box record.
ModelNodeBboxRecord chrobjDoorShotBox(const DoorObject* door);

// Forced guard hits of deterministic automation: frame, chr, target (100 held weapon, 110 hat), hand
// (-1 any) and whether it has been made. Parsed once per run; no stage resets them.
struct AutoGuardHitEvent {
    int32_t frame;
    int32_t chrnum;
    int32_t target;
    int32_t hand;
    int32_t done;
};
inline constexpr int32_t AUTO_GUARD_HIT_EVENTS = 8;
extern AutoGuardHitEvent s_autoGuardHitEvents[AUTO_GUARD_HIT_EVENTS];
extern int32_t s_autoGuardHitCount;
extern int32_t s_autoGuardHitInitialized;
void chrpropParseForcedGuardHits();
// Queues the due events' hits on this shot (deterministic runs only).
struct ShotRecord;
void chrpropForcedGuardHits(ShotRecord* shot, int32_t hand);
