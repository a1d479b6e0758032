// The renderer's room-list look-up for each new command address on a 150-room background against the
// same look-ups on a 4-room one; reports their ratio.
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "renderer/gfx_backend_recording.h"
#include "renderer/gfx_diag.h"
#include "renderer/gfx_frame.h"
#include "support/renderer_game.h"
#include "support/renderer_rooms.h"

namespace {

constexpr int kLookups = 100000;

// Seconds for kLookups look-ups over every command of every room's lists, one new address each, a
// frame (a cache generation) per pass over the rooms.
double lookupSeconds(int32_t rooms) {
    testsupport::rendererGameReset();
    gfx_init_with_backend(&gfx_recording_api, testsupport::rendererGameImports());
    testsupport::FixtureRooms fixture(rooms);
    fixture.install();
    std::vector<const void*> cmds;
    for (int32_t r = 1; r < rooms; ++r) {
        for (int i = 0; i < fixture.primaryBytes(r) / 8; ++i) cmds.push_back(fixture.primaryCmd(r, i));
        for (int i = 0; i < fixture.secondaryBytes(r) / 8; ++i) cmds.push_back(fixture.secondaryCmd(r, i));
    }
    int32_t room = 0;
    const char* kind = nullptr;
    uint32_t offset = 0;
    int found = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (int n = 0; n < kLookups;) {
        g_gfx_room_cmd_cache_generation++;
        for (size_t i = 0; i < cmds.size() && n < kLookups; ++i, ++n)
            found += gfx_diag_room_cmd_offset(cmds[i], &room, &kind, &offset);
    }
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    benchmark::DoNotOptimize(found);
    testsupport::rendererGameReset();
    return found == kLookups ? s : -1.0;
}

void BM_RoomListLookup150RoomsAgainst4(benchmark::State& state) {
    double many = 0, few = 0;
    for (auto _ : state) {
        many = lookupSeconds(150);
        few = lookupSeconds(4);
    }
    if (many < 0 || few < 0) {
        state.SkipWithError("a command was not found in its room list");
        return;
    }
    state.counters["ns_per_lookup_150"] = many * 1e9 / kLookups;
    state.counters["ns_per_lookup_4"] = few * 1e9 / kLookups;
    state.counters["rooms150/rooms4"] = few > 0 ? many / few : 0.0;
}
BENCHMARK(BM_RoomListLookup150RoomsAgainst4)->Unit(benchmark::kMillisecond);

} // namespace
