// prop_rooms.cpp -- per-room prop lists: each room's chain of chunks of prop numbers in a shared pool of
// 256 chunks, registration and removal, the once-a-frame compaction, the lookup of the props of a set
// of rooms, and the rules that decide which rooms a prop occupies.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>

#include "game/bg/bg.h"
#include "game/chr/chr.h"
#include "game/prop/prop.h"
#include "game/prop/prop_local.h"
#include "game/setup/setup.h"
#include "game/stan/stan.h"
#include "platform/log/log_budget.h"

int32_t num_obj_position_data_entries = 0;

namespace {
// The lookup buffer before the first stage allocates its own.
int16_t s_lookup[PROP_LOOKUP_ENTRIES] = {-1};
// One line per stage: the stage start restarts it.
LogBudget s_lookupCapLine{LogArea::Game, "prop_lookup_cap", 1};
// A prop is in the lookup's answer when its stamp is the lookup's own, so a crowded answer costs no
// search of itself; each lookup takes a new stamp.
uint32_t s_listedStamp[PROP_POOL_SIZE];
uint32_t s_lookupStamp = 0;

constexpr int kLinkSlot = PROP_ROOM_CHUNK_ENTRIES - 1;
constexpr int kMaxNearTiles = 41;

bool validRoom(int32_t room) {
    return RoomPropListChunkIndexes && RoomPropListChunks && room >= 0 && room < g_MaxNumRooms && room < PROP_ROOMS;
}
int16_t* chunkAt(int32_t c) { return RoomPropListChunks + c * PROP_ROOM_CHUNK_ENTRIES; }
// The prop's number, or -1 for a pointer outside the pool.
int32_t propNumber(const PropRecord* prop) {
    if (!prop || prop < pos_data_entry || prop >= pos_data_entry + PROP_POOL_SIZE) return -1;
    return int32_t(prop - pos_data_entry);
}
int firstOccupied(const int16_t* chunk) {
    for (int j = 0; j < PROP_CHUNK_PROP_SLOTS; ++j)
        if (chunk[j] != PROP_CHUNK_EMPTY) return j;
    return -1;
}
// Takes chunk `c` out of its room's chain (`previous` -1: it is the room's first) and frees it.
void releaseChunk(int32_t room, int32_t previous, int32_t c) {
    int16_t* chunk = chunkAt(c);
    if (previous < 0) RoomPropListChunkIndexes[room] = chunk[kLinkSlot];
    else chunkAt(previous)[kLinkSlot] = chunk[kLinkSlot];
    chunk[0] = PROP_CHUNK_FREE;
}
// A chain visits at most every chunk once; a longer walk means a damaged link.
bool validChunk(int32_t c) { return c >= 0 && c < PROP_ROOM_CHUNKS; }
} // namespace

int16_t* ptr_list_object_lookup_indices = s_lookup;
int16_t* RoomPropListChunkIndexes = nullptr;
int16_t* RoomPropListChunks = nullptr;

void propRoomListsStageStart() { s_lookupCapLine.restart(); }

int32_t chrpropInsertPropnum(int32_t propnum, int32_t chunk) {
    if (!RoomPropListChunks || !validChunk(chunk)) return 0;
    int16_t* slots = chunkAt(chunk);
    for (int j = 0; j < PROP_CHUNK_PROP_SLOTS; ++j) {
        if (slots[j] != PROP_CHUNK_EMPTY) continue;
        slots[j] = int16_t(propnum);
        return 1;
    }
    return 0;
}

int32_t chrpropInitializeNewChunkForRoom(int32_t room, int32_t previous) {
    if (!validRoom(room)) return -1;
    for (int32_t c = 0; c < PROP_ROOM_CHUNKS; ++c) {
        int16_t* chunk = chunkAt(c);
        if (chunk[0] != PROP_CHUNK_FREE) continue;
        for (int j = 0; j < PROP_ROOM_CHUNK_ENTRIES; ++j) chunk[j] = PROP_CHUNK_EMPTY;
        if (validChunk(previous)) chunkAt(previous)[kLinkSlot] = int16_t(c);
        else RoomPropListChunkIndexes[room] = int16_t(c);
        return c;
    }
    return -1;
}

void chrpropRegisterRoom(PropRecord* prop, int32_t room) {
    const int32_t num = propNumber(prop);
    if (num < 0 || !validRoom(room)) return;
    int32_t last = -1;
    int steps = 0;
    for (int32_t c = RoomPropListChunkIndexes[room]; validChunk(c) && steps < PROP_ROOM_CHUNKS;
         c = chunkAt(c)[kLinkSlot], ++steps) {
        if (chrpropInsertPropnum(num, c)) return;
        last = c;
    }
    // A pool without a free chunk drops the registration: the prop is missing from this room's lookups.
    const int32_t fresh = chrpropInitializeNewChunkForRoom(room, last);
    if (fresh >= 0) chrpropInsertPropnum(num, fresh);
}

void chrpropDeregisterRoom(PropRecord* prop, int32_t room) {
    const int32_t num = propNumber(prop);
    if (num < 0 || !validRoom(room)) return;
    int32_t previous = -1;
    int32_t c = RoomPropListChunkIndexes[room];
    for (int steps = 0; validChunk(c) && steps < PROP_ROOM_CHUNKS; ++steps) {
        int16_t* chunk = chunkAt(c);
        bool found = false;
        for (int j = 0; j < PROP_CHUNK_PROP_SLOTS; ++j) {
            if (chunk[j] != num) continue;
            chunk[j] = PROP_CHUNK_EMPTY;
            found = true;
        }
        const int32_t next = chunk[kLinkSlot];
        if (firstOccupied(chunk) < 0) releaseChunk(room, previous, c);
        else previous = c;
        if (found) return;
        c = next;
    }
}

void chrpropRegisterRooms(PropRecord* prop) {
    if (!prop) return;
    for (int k = 0; k < int(sizeof prop->rooms) && prop->rooms[k] != PROP_NO_ROOM; ++k)
        chrpropRegisterRoom(prop, prop->rooms[k]);
}

void chrpropDeregisterRooms(PropRecord* prop) {
    if (!prop) return;
    for (int k = 0; k < int(sizeof prop->rooms) && prop->rooms[k] != PROP_NO_ROOM; ++k)
        chrpropDeregisterRoom(prop, prop->rooms[k]);
    if (!(prop->flags & PROPFLAG_KEEP_ROOMS)) prop->rooms[0] = PROP_NO_ROOM;
}

void propsDefragRoomProps() {
    if (!RoomPropListChunkIndexes || !RoomPropListChunks) return;
    for (int32_t room = 0; room < g_MaxNumRooms && room < PROP_ROOMS; ++room) {
        int32_t a = RoomPropListChunkIndexes[room];
        if (!validChunk(a)) continue;
        int32_t b = chunkAt(a)[kLinkSlot];
        // A lone chunk is never compacted or released here.
        for (int steps = 0; validChunk(b) && steps < PROP_ROOM_CHUNKS; ++steps) {
            int16_t* first = chunkAt(a);
            for (int j = 0; j < PROP_CHUNK_PROP_SLOTS && validChunk(b); ++j) {
                if (first[j] != PROP_CHUNK_EMPTY) continue;
                int16_t* second = chunkAt(b);
                const int k = firstOccupied(second);
                if (k >= 0) {
                    first[j] = second[k];
                    second[k] = PROP_CHUNK_EMPTY;
                }
                // An emptied B leaves the chain; slot j stays empty when B had nothing to give.
                if (firstOccupied(second) < 0) {
                    releaseChunk(room, a, b);
                    b = first[kLinkSlot];
                }
            }
            if (!validChunk(b)) break;
            a = b;
            b = chunkAt(b)[kLinkSlot];
        }
    }
}

void roomGetProps(const int32_t* rooms) {
    if (++s_lookupStamp == 0) {
        std::fill(std::begin(s_listedStamp), std::end(s_listedStamp), 0u);
        s_lookupStamp = 1;
    }
    const uint32_t stamp = s_lookupStamp;
    int16_t* out = ptr_list_object_lookup_indices;
    int n = 0;
    bool capped = false;
    for (int r = 0; rooms && rooms[r] >= 0; ++r) {
        if (!validRoom(rooms[r])) continue;
        int steps = 0;
        for (int32_t c = RoomPropListChunkIndexes[rooms[r]]; validChunk(c) && steps < PROP_ROOM_CHUNKS;
             c = chunkAt(c)[kLinkSlot], ++steps) {
            const int16_t* chunk = chunkAt(c);
            for (int j = 0; j < PROP_CHUNK_PROP_SLOTS; ++j) {
                const int16_t num = chunk[j];
                // A number outside the pool names no prop.
                if (num < 0 || num >= PROP_POOL_SIZE || s_listedStamp[num] == stamp) continue;
                // The buffer holds 511 numbers and the terminator.
                if (n == PROP_LOOKUP_ENTRIES - 1) {
                    capped = true;
                    continue;
                }
                s_listedStamp[num] = stamp;
                out[n++] = num;
            }
        }
    }
    out[n] = -1;
    num_obj_position_data_entries = n + 1;
    if (capped && s_lookupCapLine.take()) {
        std::fprintf(stderr, "[PROPS] roomGetProps: more than %d props in the rooms asked for; the rest are left out\n",
                     PROP_LOOKUP_ENTRIES - 1);
        std::fflush(stderr);
    }
}

void chraiGetPropRoomIds(PropRecord* prop, int32_t* out) {
    int n = 0;
    if (prop && prop->floorTile) {
        if (prop->type == kPropPlayer && !prop->record) {
            out[n++] = prop->floorTile->room;
        } else {
            for (; n < PROP_MAX_FOUND_ROOMS && prop->rooms[n] != PROP_NO_ROOM; ++n) out[n] = prop->rooms[n];
        }
    }
    out[n] = -1;
}

void chrpropCollectRoomsNearStan(StanTile* tile, float x, float z, float radius, int32_t* rooms, int32_t* count) {
    if (!tile || !rooms || !count) return;
    x *= level_scale;
    z *= level_scale;
    radius *= level_scale;
    StanTile* work[kMaxNearTiles] = {tile};
    int tiles = 1;
    for (int i = 0; i < tiles; ++i) {
        StanTile* t = work[i];
        const int32_t room = t->room;
        if (room < g_MaxNumRooms && *count < PROP_MAX_FOUND_ROOMS) {
            bool known = false;
            for (int k = 0; k < *count && !known; ++k) known = rooms[k] == room;
            if (!known) rooms[(*count)++] = room;
        }
        const int points = stanTilePointCount(t);
        for (int e = 0; e < points; ++e) {
            if (!(std::fabs(getShortest2dDispToInfTileEdge(t, e, x, z)) < radius)) continue;
            if (!(distToTilePnt2D(t, e, x, z) < radius || distToTilePnt2D(t, (e + 1) % points, x, z) < radius ||
                  stanIsPointAlongTileEdge(t, e, x, z)))
                continue;
            StanTile* next = stanTileNeighbour(t, e);
            if (!next) continue;
            bool queued = false;
            for (int k = 0; k < tiles && !queued; ++k) queued = work[k] == next;
            if (queued) continue;
            // A work list that would pass 41 tiles ends the walk with the rooms found so far.
            if (tiles == kMaxNearTiles) return;
            work[tiles++] = next;
        }
    }
}

void propFindRoomsForBox(PropRecord* prop, const Coord3d* min, const Coord3d* max, float radius) {
    if (!prop) return;
    int32_t rooms[PROP_MAX_FOUND_ROOMS + 1];
    int32_t n = 0;
    StanTile* tile = prop->floorTile;
    if (prop->type != kPropChr) {
        if (tile) rooms[n++] = tile->room;
    } else if (prop->flags & PROPFLAG_ROOMS_EXPLICIT) {
        for (; n < PROP_MAX_FOUND_ROOMS && prop->rooms[n] != PROP_NO_ROOM; ++n) rooms[n] = prop->rooms[n];
        if (n == 0 && tile) rooms[n++] = tile->room;
    } else if (tile) {
        chrpropCollectRoomsNearStan(tile, prop->pos.x, prop->pos.z, radius, rooms, &n);
        if (n == 0) rooms[n++] = tile->room;
    }
    if (min && max) {
        const float lo[3] = {min->x, min->y, min->z}, hi[3] = {max->x, max->y, max->z};
        bgExpandRoomsByPortalBox(lo, hi, rooms, &n, PROP_MAX_FOUND_ROOMS);
    }
    for (int32_t k = 0; k < n && k < PROP_MAX_FOUND_ROOMS; ++k) prop->rooms[k] = uint8_t(rooms[k]);
    prop->rooms[n < PROP_MAX_FOUND_ROOMS ? n : PROP_MAX_FOUND_ROOMS] = PROP_NO_ROOM;
}

void propUpdateRooms(PropRecord* prop) {
    if (!prop) return;
    switch (prop->type) {
    case kPropObject:
    case kPropWeapon: setupUpdateObjectRoomPosition(static_cast<ObjectRecord*>(prop->record)); break;
    case kPropChr: chrUpdatePropRooms(prop); break;
    default: break;
    }
}

int32_t roomListsShareRoom(const int32_t* a, const int32_t* b) {
    if (!a || !b) return 0;
    for (int i = 0; a[i] >= 0; ++i)
        for (int j = 0; b[j] >= 0; ++j)
            if (a[i] == b[j]) return 1;
    return 0;
}
