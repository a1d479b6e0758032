// prop_polygon_bench.cpp -- a closing door tested against the 100 objects of its room (none of which it
// meets), as a ratio to as many point-in-outline tests of the same footprints, in the same run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>

#include "game/bg/bg.h"
#include "game/obj/obj.h"
#include "game/prop/prop.h"
#include "game/stan/stan.h"
#include "support/boot_fixture.h"
#include "support/prop_rooms.h"

namespace {

constexpr int kObjects = 100;
constexpr int kRoom = 1;

ObjectRecord g_objects[kObjects + 1];
ObjCollisionBlock g_blocks[kObjects + 1];
StanTile g_tile;

// A square footprint of half-size `half` around (x, z), 0 to 100 high.
PropRecord* place(int i, uint8_t type, float x, float z, float half) {
    PropRecord* p = chrpropAllocate();
    p->type = type;
    p->pos = {x, 0, z};
    p->floorTile = &g_tile;
    std::memset(p->rooms, PROP_NO_ROOM, sizeof p->rooms);
    p->rooms[0] = kRoom;
    chrpropRegisterRooms(p);
    ObjCollisionBlock& b = g_blocks[i];
    b.count = 4;
    b.points[0] = {x - half, z - half};
    b.points[1] = {x - half, z + half};
    b.points[2] = {x + half, z + half};
    b.points[3] = {x + half, z - half};
    b.ymin = 0;
    b.ymax = 100;
    g_objects[i] = ObjectRecord{};
    g_objects[i].type = type == 2 ? 1 : 3;
    g_objects[i].flags = OBJFLAG_COLLISION_BLOCK;
    g_objects[i].collision = &b;
    g_objects[i].prop = p;
    p->record = &g_objects[i];
    return p;
}

void BM_DoorClearOfPropsAgainstPointInOutline(benchmark::State& state) {
    const int32_t savedRooms = g_MaxNumRooms;
    if (!testsupport::freshPool() || !testsupport::propStageStart(kRoom + 1)) {
        state.SkipWithError("no stage bank for the room lists");
        return;
    }
    g_tile = StanTile{};
    g_tile.room = kRoom;
    PropRecord* door = place(kObjects, 2, 0, 0, 40);
    // A ring of crates around the door, near but apart.
    for (int i = 0; i < kObjects; ++i) place(i, 1, 100.0f + 30.0f * float(i % 10), 30.0f * float(i / 10), 10);
    using Clock = std::chrono::steady_clock;
    Clock::duration clear{}, points{};
    int64_t sink = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        sink += chrobjPropIsClearOfProps(door);
        const auto t1 = Clock::now();
        for (int i = 0; i < kObjects; ++i) {
            const PlanePoint at = {g_objects[i].prop->pos.x, g_objects[i].prop->pos.z};
            sink += chrpropTestPointInPolygon(&at, g_blocks[kObjects].points, 4);
        }
        const auto t2 = Clock::now();
        clear += t1 - t0;
        points += t2 - t1;
        benchmark::DoNotOptimize(sink);
    }
    if (points.count() > 0) state.counters["clear/points"] = double(clear.count()) / double(points.count());
    state.SetItemsProcessed(int64_t(state.iterations()) * kObjects);
    g_MaxNumRooms = savedRooms;
}
BENCHMARK(BM_DoorClearOfPropsAgainstPointInOutline);

} // namespace
