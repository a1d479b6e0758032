// prop_rooms_bench.cpp -- a frame of 600 props in 150 rooms: each prop moves to a neighbouring room
// (leaving its old room's list and joining the new one's), one compaction, and a lookup of each prop's
// room and the next; as a ratio to the same lookups done by scanning the whole pool for matching room
// ids, in the same run. And a crowded lookup: 500 props in two rooms, a quarter of them in both, as a
// ratio to the same lookup finding duplicates by searching its own answer.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>

#include "game/bg/bg.h"
#include "game/prop/prop.h"
#include "game/prop/prop_local.h"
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

constexpr int kCrowd = 500;

// The lookup of two rooms with duplicates found by a search of the answer so far.
int searchLookup(const int32_t* rooms, int16_t* out) {
    int n = 0;
    for (int r = 0; rooms[r] >= 0; ++r) {
        for (int32_t c = RoomPropListChunkIndexes[rooms[r]]; c >= 0 && c < PROP_ROOM_CHUNKS;
             c = RoomPropListChunks[c * PROP_ROOM_CHUNK_ENTRIES + PROP_ROOM_CHUNK_ENTRIES - 1]) {
            const int16_t* chunk = RoomPropListChunks + c * PROP_ROOM_CHUNK_ENTRIES;
            for (int j = 0; j < PROP_CHUNK_PROP_SLOTS; ++j) {
                const int16_t num = chunk[j];
                if (num < 0) continue;
                bool listed = false;
                for (int k = 0; k < n && !listed; ++k) listed = out[k] == num;
                if (!listed && n < PROP_LOOKUP_ENTRIES - 1) out[n++] = num;
            }
        }
    }
    out[n] = -1;
    return n;
}

void BM_CrowdedTwoRoomLookupAgainstSearchingTheAnswer(benchmark::State& state) {
    const int32_t savedRooms = g_MaxNumRooms;
    if (!testsupport::freshPool() || !testsupport::propStageStart(2)) {
        state.SkipWithError("no stage bank for the room lists");
        return;
    }
    for (int i = 0; i < kCrowd; ++i) {
        PropRecord* p = chrpropAllocate();
        std::memset(p->rooms, PROP_NO_ROOM, sizeof p->rooms);
        p->rooms[0] = uint8_t(i % 2);
        if (i % 4 == 0) p->rooms[1] = uint8_t(1 - i % 2);
        chrpropRegisterRooms(p);
    }
    const int32_t rooms[] = {0, 1, -1};
    roomGetProps(rooms);
    int16_t searched[PROP_LOOKUP_ENTRIES];
    const int listed = searchLookup(rooms, searched);
    if (listed != num_obj_position_data_entries - 1 ||
        std::memcmp(searched, ptr_list_object_lookup_indices, sizeof(int16_t) * size_t(listed + 1)) != 0) {
        state.SkipWithError("the two lookups disagree");
        g_MaxNumRooms = savedRooms;
        return;
    }
    using Clock = std::chrono::steady_clock;
    Clock::duration stamps{}, searches{};
    constexpr int kLookups = 100;
    int64_t sink = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        for (int i = 0; i < kLookups; ++i) {
            roomGetProps(rooms);
            sink += ptr_list_object_lookup_indices[i % listed];
        }
        const auto t1 = Clock::now();
        for (int i = 0; i < kLookups; ++i) sink += searchLookup(rooms, searched);
        const auto t2 = Clock::now();
        stamps += t1 - t0;
        searches += t2 - t1;
        benchmark::DoNotOptimize(sink);
    }
    if (searches.count() > 0) state.counters["stamps/search"] = double(stamps.count()) / double(searches.count());
    state.SetItemsProcessed(int64_t(state.iterations()) * kLookups);
    g_MaxNumRooms = savedRooms;
}
BENCHMARK(BM_CrowdedTwoRoomLookupAgainstSearchingTheAnswer);

} // namespace
