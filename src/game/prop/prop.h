// prop.h -- what the props and objects module offers other modules
#pragma once

#include <cstddef>
#include <cstdint>

#include "formats/math_types.h"
#include "game/math/geometry.h"

struct StanTile;

// Anything placed in the world: object, door, chr, weapon, player, explosion or smoke.
struct PropRecord {
    uint8_t type;  // 1 object, 2 door, 3 chr, 4 weapon, 6 player, 7 explosion, 8 smoke
    uint8_t flags;
    int16_t respawnTimer;
    void* record;  // the prop's own record
    Coord3d pos;
    StanTile* floorTile;
    float viewDepth;
    PropRecord* parent;
    PropRecord* child;
    PropRecord* next;
    PropRecord* prev;
    uint8_t rooms[5]; // registered rooms, ended by 255
};
static_assert(sizeof(PropRecord) == 88);
static_assert(offsetof(PropRecord, pos) == 16);

inline constexpr int PROP_POOL_SIZE = 600;
// Entries of the room lookup's result buffer, its -1 terminator included.
inline constexpr int PROP_LOOKUP_ENTRIES = 512;

// The prop pool.
extern PropRecord pos_data_entry[PROP_POOL_SIZE];
// The result of roomGetProps: prop numbers ended by -1, and their count with the terminator.
extern int16_t* ptr_list_object_lookup_indices;
extern int32_t num_obj_position_data_entries;

// Fills the lookup buffer with every prop registered in the rooms (a list ended by -1), each once.
void roomGetProps(const int32_t* rooms);
// Non-zero when the prop takes part in collision tests of the type bits (0x1 objects and weapons,
// 0x2 doors, 0x4 players, 0x8 chrs, ...).
int32_t propIsOfCdType(PropRecord* prop, int32_t mask);
// The prop's collision outline (x, z points owned by the prop code; count 0 when it has none) and its
// height range.
void chraiGetCollisionBounds(PropRecord* prop, PlanePoint** points, int32_t* count, float* lowerY, float* upperY);
void chraiGetCollisionBoundsWithoutY(PropRecord* prop, PlanePoint** points, int32_t* count);

// The cached HALVO_PROP_NEIGHBOR_VISIBILITY switch (props in rooms next to rendered rooms count as visible).
int32_t chrPropNeighborVisibilityEnabled();
// Collects the object for the current player (given 0); a prop tick result, non-zero when taken.
int32_t collect_or_interact_object(PropRecord* prop, int32_t arg);
// Applies a prop tick result (free, delist, or nothing).
void propExecuteTickOperation(PropRecord* prop, int32_t op);

// The frame's logic pass of the props (background character tick, pickup respawn, explosion and
// smoke ticks).
void handle_mp_respawn_and_some_things();

// Frees one object that holds a private vertex copy, for the vertex pool; always 0.
int32_t objFreeOneForVertexMemory();

// Points every active object whose collision display-list node uses `oldBlock` at `newBlock`.
void objRetargetDlColVertices(void* oldBlock, void* newBlock);

// ---- Per-view logic of the frame pass ----
struct Gfx;
// The prop tick of the current view.
void determing_type_of_object_and_detection();
// The on-screen prop count, the auto-aim target and the current player's shots.
void chraiUpdateOnscreenPropCount();
void chrpropUpdateAutoaimTarget();
void chraiCheckUseHeldItems();
// The use button: operates the nearest usable prop; 1 when there is none.
int32_t tavo_interact_object();
// The current player's pickups of the frame.
void propsCollectPickups();
// The muzzle flashes of the view; returns the new position.
Gfx* chrobjRenderGunfireFlashes(Gfx* gdl);

// ---- State hash ----
struct SimHashRegion;
// Appends the state hash's "prop_pool" region: the prop pool pos_data_entry, 600 records of 88 bytes.
void propBuildHashRegions(SimHashRegion* regions, int* count);
