// prop_record.h -- the prop record, its pool and the room lookup: what the collision walk and the fog
// read of the props (kept apart from prop.h so they need nothing else of the props).
#pragma once

#include <cstddef>
#include <cstdint>

#include "formats/math_types.h"
#include "game/math/geometry.h"

struct StanTile;

// Prop types (`PropRecord::type`).
inline constexpr uint8_t kPropObject = 1, kPropDoor = 2, kPropChr = 3, kPropWeapon = 4, kPropPlayer = 6,
                         kPropExplosion = 7, kPropSmoke = 8;

// Anything placed in the world: object, door, chr, weapon, player, explosion or smoke.
struct PropRecord {
    uint8_t type;  // 1 object, 2 door, 3 chr, 4 weapon, 6 player, 7 explosion, 8 smoke
    uint8_t flags; // PROPFLAG_*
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
// Prop flags: drawn in the second opaque pass; on screen in the current view (set by the type's tick);
// enabled (on-screen list and interaction); rooms set explicitly rather than from the floor tile; room
// ids kept when the prop leaves its rooms' lists.
inline constexpr uint8_t PROPFLAG_SECOND_PASS = 0x01;
inline constexpr uint8_t PROPFLAG_ONSCREEN = 0x02;
inline constexpr uint8_t PROPFLAG_ROOMS_EXPLICIT = 0x08;
inline constexpr uint8_t PROPFLAG_KEEP_ROOMS = 0x10;

inline constexpr int PROP_POOL_SIZE = 600;
// Entries of the room lookup's result buffer, its -1 terminator included.
inline constexpr int PROP_LOOKUP_ENTRIES = 512;

// The prop pool.
extern PropRecord pos_data_entry[PROP_POOL_SIZE];
// The result of roomGetProps: prop numbers ended by -1, and their count with the terminator. The stage
// load allocates the buffer in the stage bank.
extern int16_t* ptr_list_object_lookup_indices;
extern int32_t num_obj_position_data_entries;

// Fills the lookup buffer with every prop registered in the rooms (a list ended by -1), each once, in
// order of first appearance; at most 511 and the -1 (the buffer's size).
void roomGetProps(const int32_t* rooms);

// ---- Collision bounds ----
// Collision-test type bits: which props a tile walk, move or line test meets.
inline constexpr int32_t CDTYPE_OBJECTS = 0x0001;    // objects and weapons without OBJFLAG 0x800
inline constexpr int32_t CDTYPE_DOORS = 0x0002;      // doors in any state
inline constexpr int32_t CDTYPE_PLAYERS = 0x0004;
inline constexpr int32_t CDTYPE_CHRS = 0x0008;
inline constexpr int32_t CDTYPE_OBJECTS_800 = 0x0010; // objects and weapons with OBJFLAG 0x800
inline constexpr int32_t CDTYPE_NOT_04000000 = 0x0100; // modifier: skips objects and doors with flag 0x04000000
inline constexpr int32_t CDTYPE_NEEDS_20000 = 0x0200;  // modifier: objects must have flag 0x00020000
inline constexpr int32_t CDTYPE_CLOSED_DOORS = 0x1000; // doors without a door record count as closed
inline constexpr int32_t CDTYPE_OPEN_DOORS = 0x2000;
inline constexpr int32_t CDTYPE_AJAR_DOORS = 0x4000;
inline constexpr int32_t CDTYPE_DOORS_20000000 = 0x8000; // doors whose flags2 have 0x20000000
// 1 when the prop takes part in collision tests of the type bits; explosions and smoke never do.
int32_t propIsOfCdType(PropRecord* prop, int32_t mask);
// The prop's collision outline (x, z points owned by its record; count 0 when it has none) and its
// height range: a chr's diamond, a player's polygon, an object's or door's footprint.
void chraiGetCollisionBounds(PropRecord* prop, PlanePoint** points, int32_t* count, float* lowerY, float* upperY);
void chraiGetCollisionBoundsWithoutY(PropRecord* prop, PlanePoint** points, int32_t* count);
