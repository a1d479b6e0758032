// stan_harness.h -- converts arbitrary bytes as a tile file lying against unreadable pages (flush
// against the page after it, then against the page before it), and runs the walks and queries on every
// tile as the game would. Shared by the libFuzzer target and the short fuzz test of the suite.
// Input: one control byte (bit 0 a level scale of 0.25, bits 1-3 the test radius, bit 4 a prop in each
// tile's room), then the file.
#pragma once
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz/guarded_arena.h"
#include "game/bg/bg.h"
#include "game/obj/obj.h"
#include "game/prop/prop.h"
#include "game/prop/prop_local.h"
#include "game/stan/stan.h"

namespace stanfuzz {

constexpr size_t kMaxFile = 1 << 16;
constexpr int kMaxTilesWalked = 24;

using Arena = fuzzsupport::GuardedArena;

inline Arena& arena() {
    static Arena a = fuzzsupport::makeGuardedArena(kMaxFile);
    return a;
}

inline const uint8_t* g_lo = nullptr;
inline const uint8_t* g_hi = nullptr;

// Every tile a walk or query hands back must be one of the file's.
inline void mustBeInside(const StanTile* t) {
    if (!t) return;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(t);
    if (p < g_lo || p + sizeof(StanTile) > g_hi) std::abort();
}

// Room lists of the harness's own, every chunk free, so the props it places are found by room.
inline void emptyRoomLists() {
    static int16_t firstChunks[PROP_ROOMS];
    static int16_t chunks[PROP_ROOM_CHUNKS * PROP_ROOM_CHUNK_ENTRIES];
    RoomPropListChunkIndexes = firstChunks;
    RoomPropListChunks = chunks;
    g_MaxNumRooms = PROP_ROOMS;
    for (int16_t& f : firstChunks) f = PROP_CHUNK_EMPTY;
    for (int i = 0; i < PROP_ROOM_CHUNKS * PROP_ROOM_CHUNK_ENTRIES; ++i)
        chunks[i] = i % PROP_ROOM_CHUNK_ENTRIES == 0 ? PROP_CHUNK_FREE : PROP_CHUNK_EMPTY;
}

inline int32_t acceptNone(StanTile* t, int32_t) {
    mustBeInside(t);
    return 0;
}

inline void exercise(uint8_t control) {
    setLevelScale((control & 1) ? 0.25f : 1.0f);
    const float radius = float(((control >> 1) & 7) * 12 + 1);
    const bool props = (control & 0x10) != 0;
    int walked = 0;
    StanTile* first = stanFirstTile();
    for (StanTile* t = first; t && walked < kMaxTilesWalked; t = stanNextTile(t), ++walked) {
        mustBeInside(t);
        Coord3d mid, corner;
        getTileMidPoint(t, &mid);
        getPointJustInsideOfTileTriple(t, walked % 3, &corner);
        if (props) {
            for (PropRecord& p : pos_data_entry) p = PropRecord{};
            emptyRoomLists();
            // An object whose collision block is a small triangle inside the tile.
            static ObjectRecord s_obj;
            static ObjCollisionBlock s_block;
            PropRecord& p = pos_data_entry[walked % PROP_POOL_SIZE];
            p.type = 1;
            p.pos = mid;
            p.rooms[0] = t->room;
            p.rooms[1] = 255;
            chrpropRegisterRooms(&p);
            s_block.count = 3;
            s_block.points[0] = {corner.x, corner.z};
            s_block.points[1] = {mid.x + 5, mid.z};
            s_block.points[2] = {mid.x, mid.z - 5};
            s_block.ymin = mid.y - 10;
            s_block.ymax = mid.y + 10;
            s_obj = ObjectRecord{};
            s_obj.prop = &p;
            s_obj.flags = OBJFLAG_COLLISION_BLOCK;
            s_obj.collision = &s_block;
            p.record = &s_obj;
        }
        (void)stanGetPositionYValue(t, mid.x, mid.z);
        Coord3d above = {mid.x, mid.y + 50, mid.z};
        float h;
        mustBeInside(stanFindTileBelowPoint(&above, nullptr, &h));
        const int32_t rooms[5] = {t->room, 0, 1, -1, 7};
        mustBeInside(stanFindTileBelowPoint(&above, rooms, nullptr));

        (void)stanTestRadiusAgainstTileEdges(t, mid.x, mid.z, radius);
        (void)stanTestRadiusAboveHeight(t, corner.x, corner.z, radius, mid.y);
        StanMoveTestResult move;
        (void)stanTileDistanceRelated(t, mid.x, mid.z, radius, &move);
        StanTile* a = nullptr;
        StanTile* b = nullptr;
        Coord3d four[4];
        stanGetMoveTavoCollisionTiles(&a, &b, four);
        mustBeInside(a);
        mustBeInside(b);

        // Toward the next tile's middle, far away, and back to the corner.
        StanTile* next = stanNextTile(t) ? stanNextTile(t) : first;
        Coord3d to;
        getTileMidPoint(next, &to);
        StanTile* w = t;
        (void)walkTilesBetweenPoints_NoCallback(&w, mid.x, mid.z, to.x, to.z);
        mustBeInside(w);
        w = t;
        (void)walkTilesBetweenPoints_NoCallback(&w, mid.x, mid.z, mid.x + 30000, mid.z - 20000);
        mustBeInside(w);
        int32_t list[6];
        int32_t count = 0;
        w = t;
        (void)walkTilesCollectRooms(&w, corner.x, corner.z, to.x, to.z, list, &count, 6);
        if (count < 0 || count > 6) std::abort();
        StanTile* dest = nullptr;
        (void)stanGetRoomsBetweenTiles(t, mid.x, mid.z, &dest, to.x, to.z, list, 6);
        mustBeInside(dest);

        w = t;
        (void)stanTestLineUnobstructed(&w, mid.x, mid.z, to.x, to.z, 0x1F, 100, 0, 100, 0);
        mustBeInside(w);
        w = t;
        (void)stanTestLineFollowFloor(&w, corner.x, corner.z, to.x + 7, to.z - 3, 0x1F, 40, 10);
        mustBeInside(w);
        (void)stanFindFirstPropOnLine(t, corner.x, corner.z, to.x, to.z, 0x1F);
        (void)stanTestVolumeAtTile(t, corner.x, corner.z, radius, 0x1F, 30, 0);
        Coord3d e0, e1;
        (void)getCollisionEdge_maybe(&e0, &e1);
        mustBeInside(stanSearchTilesBreadthFirst(t, acceptNone));
        uint8_t rgb[3];
        copy_tile_RGB_as_24bit(t, rgb);
        (void)stanGetTileRoomValue(t);
    }
    if (walked <= 8) {
        float x = 10, y = 20, z = 30;
        mustBeInside(stanFindNearestTilePoint(&x, &y, &z, 8));
    }
    mustBeInside(stanMatchTileName("p10a"));
    mustBeInside(stanMatchTileName("q12a"));
    for (PropRecord& p : pos_data_entry) p = PropRecord{};
    if (props) emptyRoomLists();
    stanClearSavedCollision();
    g_stanSpecialNeighbourTile = nullptr;
    setLevelScale(1.0f);
}

inline void run(const uint8_t* data, size_t size) {
    if (size < 1) return;
    const uint8_t control = data[0];
    size_t n = size - 1;
    if (n > kMaxFile) n = kMaxFile;
    Arena& a = arena();
    uint8_t* readable = a.map + a.page;
    if (mprotect(readable, a.fileBytes, PROT_READ | PROT_WRITE) != 0) std::abort();
    for (int placement = 0; placement < 2; ++placement) {
        // The converter writes in place, so each placement starts from the input's bytes. Files lie on
        // an even address, as every bank allocation does: an odd size leaves one byte after the file.
        uint8_t* file = placement == 0 ? readable + ((a.fileBytes - n) & ~size_t(1)) : readable;
        if (n) std::memcpy(file, data + 1, n);
        g_lo = file;
        g_hi = file + n;
        stanDetermineEOF(file, uint32_t(n));
        stanLoadFile(file);
        exercise(control);
    }
    // Nothing may point into the arena once it is unreadable again.
    stanDetermineEOF(nullptr, 0);
    stanLoadFile(nullptr);
    mprotect(readable, a.fileBytes, PROT_NONE);
}

} // namespace stanfuzz
