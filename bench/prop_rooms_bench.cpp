// prop_rooms_bench.cpp -- a frame of 600 props in 150 rooms: each prop moves to a neighbouring room
// (leaving its old room's list and joining the new one's), one compaction, and a lookup of each prop's
// room and the next; as a ratio to the same lookups done by scanning the whole pool for matching room
// ids, in the same run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>

#include "game/bg/bg.h"
#include "game/prop/prop.h"
#include "support/boot_fixture.h"
#include "support/prop_rooms.h"

namespace {

constexpr int kRooms = 150;

// Every prop in the pool registered in one room, spread over the rooms.
bool setUp() {
    if (!testsupport::freshPool() || !testsupport::propStageStart(kRooms)) return false;
    for (int i = 0; i < PROP_POOL_SIZE; ++i) {
        PropRecord* p = chrpropAllocate();
        p->type = 1;
        std::memset(p->rooms, PROP_NO_ROOM, sizeof p->rooms);
        p->rooms[0] = uint8_t(i % kRooms);
        chrpropRegisterRooms(p);
        chrpropActivate(p);
    }
    return true;
}

// The lookup without lists: every pool record's room ids against every room asked for.
int scanLookup(const int32_t* rooms, int16_t* out) {
    int n = 0;
    for (int r = 0; rooms[r] >= 0; ++r) {
        for (int i = 0; i < PROP_POOL_SIZE && n < PROP_LOOKUP_ENTRIES - 1; ++i) {
            const PropRecord& p = pos_data_entry[i];
            bool inRoom = false;
            for (int k = 0; k < 4 && p.rooms[k] != PROP_NO_ROOM && !inRoom; ++k) inRoom = p.rooms[k] == rooms[r];
            bool listed = false;
            for (int k = 0; k < n && !listed; ++k) listed = out[k] == i;
            if (inRoom && !listed) out[n++] = int16_t(i);
        }
    }
    out[n] = -1;
    return n;
}

void BM_PropRoomListsAgainstPoolScan(benchmark::State& state) {
    const int32_t savedRooms = g_MaxNumRooms;
    if (!setUp()) {
        state.SkipWithError("no stage bank for the room lists");
        return;
    }
    using Clock = std::chrono::steady_clock;
    Clock::duration lists{}, scans{};
    int16_t scanOut[PROP_LOOKUP_ENTRIES];
    int64_t sink = 0;
    int frame = 0;
    for (auto _ : state) {
        ++frame;
        const auto t0 = Clock::now();
        for (int i = 0; i < PROP_POOL_SIZE; ++i) {
            PropRecord* p = &pos_data_entry[i];
            chrpropDeregisterRooms(p);
            p->rooms[0] = uint8_t((i + frame) % kRooms);
            p->rooms[1] = PROP_NO_ROOM;
            chrpropRegisterRooms(p);
        }
        propsDefragRoomProps();
        for (int i = 0; i < PROP_POOL_SIZE; ++i) {
            const int32_t rooms[] = {pos_data_entry[i].rooms[0], (pos_data_entry[i].rooms[0] + 1) % kRooms, -1};
            roomGetProps(rooms);
            sink += num_obj_position_data_entries;
        }
        const auto t1 = Clock::now();
        for (int i = 0; i < PROP_POOL_SIZE; ++i) {
            const int32_t rooms[] = {pos_data_entry[i].rooms[0], (pos_data_entry[i].rooms[0] + 1) % kRooms, -1};
            sink += scanLookup(rooms, scanOut);
        }
        const auto t2 = Clock::now();
        lists += t1 - t0;
        scans += t2 - t1;
        benchmark::DoNotOptimize(sink);
    }
    if (scans.count() > 0) state.counters["lists/scan"] = double(lists.count()) / double(scans.count());
    state.SetItemsProcessed(int64_t(state.iterations()) * PROP_POOL_SIZE);
    g_MaxNumRooms = savedRooms;
}
BENCHMARK(BM_PropRoomListsAgainstPoolScan);

} // namespace
