// bg_hit_bench.cpp -- 1,000 bullets against the rooms of a fixture stage, as a ratio to the same
// bullets against the batch boxes alone; and building the smoothed normals of a 4,000-vertex room, as a
// ratio to one pass over its list counting triangles. Both pairs are timed in the same run.
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <vector>

#include "formats/rom_image_format.h"
#include "game/bg/bg.h"
#include "game/bg/bg_local.h"
#include "formats/gfx_qzo_command.h"
#include "renderer/gfx_room_normals.h"
#include "bg_bench_stage.h"
#include "support/boot_fixture.h"
#include "tools/fixture/fixture_bg.h"

namespace {

// Holds two independent benchmarks whose geometry is built from the same 4 x 4 vertex grids. The
// first loads four box-shaped rooms, fires a fixed set of pseudo-random bullets through the full
// hit test, then runs the same bullets over the batch boxes of their starting rooms. The second
// needs no stage: it hands raw vertex and command bytes straight to the normal builder and
// compares that with a plain walk over the commands. In both, set-up stays outside the timed loop
// and the result is a ratio of summed times.
constexpr int32_t kStage = 34;
constexpr int kRooms = 4;
constexpr int kBatchesPerRoom = 16;
constexpr int kBullets = 1000;
constexpr int kGrid = 4; // 4 x 4 vertices per batch, 9 quads

// The 18 triangles of a 4 x 4 grid of slots, four to a command.
void addGridTriangles(std::vector<uint8_t>& list) {
    // Slots are numbered row by row, so the quad at i 2, j 1 has a = 6 and gives triangles 6, 7,
    // 11 and 6, 11, 10. The 18 triangles are padded with zeros to 20, making five full commands;
    // without the padding the last group of four would read past the end.
    std::vector<std::array<uint32_t, 3>> tris;
    for (int j = 0; j + 1 < kGrid; ++j)
        for (int i = 0; i + 1 < kGrid; ++i) {
            const uint32_t a = uint32_t(j * kGrid + i);
            tris.push_back({a, a + 1, a + kGrid + 1});
            tris.push_back({a, a + kGrid + 1, a + kGrid});
        }
    while (tris.size() % 4) tris.push_back({0, 0, 0});
    for (size_t t = 0; t < tris.size(); t += 4) fixture::fxGfxTri4(list, {{tris[t], tris[t + 1], tris[t + 2], tris[t + 3]}});
}

// A batch: a 4 x 4 grid of vertices on one of a box room's six walls, its quads as four-triangle
// commands after a texture command.
void addBatch(fixture::FxBgRoom& room, int batch) {
    // Batches go round the six walls, and each further round moves 7 units along the wall so that
    // boxes on one wall do not coincide. Batch 9 is wall 3, row 1: y is fixed at 700, x runs from
    // -600 to 600 and z from -593 to 607.
    const int wall = batch % 6, row = batch / 6;
    // Taken before the vertices are added, as it is the byte offset where this batch starts: 512
    // for batch 2.
    const uint32_t first = uint32_t(room.vertices.size());
    for (int j = 0; j < kGrid; ++j)
        for (int i = 0; i < kGrid; ++i) {
            const int16_t u = int16_t(-600 + i * 400), v = int16_t(-600 + j * 400 + row * 7);
            const int16_t w = wall % 2 ? 700 : -700;
            const int16_t x = wall / 2 == 0 ? w : u, y = wall / 2 == 1 ? w : (wall / 2 == 0 ? u : v),
                          z = wall / 2 == 2 ? w : v;
            const auto b = fixture::fxBgVertex(x, y, z);
            room.vertices.insert(room.vertices.end(), b.begin(), b.end());
        }
    fixture::fxGfxWords(room.primary, 0xC0000000u, uint32_t(100 + batch));
    fixture::fxGfxVtxSeg14(room.primary, kGrid * kGrid, 0, first);
    addGridTriangles(room.primary);
}

fixture::FxBgDesc shotBackground() {
    fixture::FxBgDesc d;
    for (int r = 0; r < kRooms; ++r) {
        fixture::FxBgRoom room;
        // The walls reach 700 units from the origin, so a spacing of 2,000 keeps neighbouring
        // rooms apart.
        room.origin = {float(r * 2000), 0.0f, 0.0f};
        for (int b = 0; b < kBatchesPerRoom; ++b) addBatch(room, b);
        fixture::fxGfxEnd(room.primary);
        d.rooms.push_back(room);
    }
    d.roomValues.assign(kRooms + 3, 1.0f);
    return d;
}

struct Bullet {
    int32_t room;
    Coord3d start, end;
};

// Loads the rooms before any bullet is timed, so the measured loop contains hit tests and no
// loading.
struct ShotStage : benchsupport::BackgroundStageRelease {
    bool ready = false;
    std::vector<Bullet> bullets;
    ShotStage() {
        if (!benchsupport::loadBackgroundStage(fixture::fxBgBytes(shotBackground()), kStage)) return;
        for (int32_t r = 1; r <= kRooms; ++r) bgLoadRoom(r);
        // From near each room's middle in scattered directions, 3,000 units long.
        uint32_t seed = 12345;
        // Takes the upper 16 bits of the seed, reduces them to 0-2000 and scales to -1.0 to 1.0 in
        // steps of 0.001. The fixed seed repeats the same bullets on every run.
        auto next = [&seed] {
            seed = seed * 1664525u + 1013904223u;
            return float(int32_t(seed >> 16) % 2001 - 1000) / 1000.0f;
        };
        for (int i = 0; i < kBullets; ++i) {
            const int32_t room = 1 + i % kRooms;
            const float ox = float((room - 1) * 2000);
            // Starts lie within 300 units of the middle on each axis, inside the walls. Braced
            // initialisers are evaluated left to right, so the order of the next() calls is fixed;
            // plain function arguments would not guarantee that.
            const Coord3d s{ox + next() * 300, next() * 300, next() * 300};
            // Not normalised: a d of 0.5, 0, 0 moves the end point 1,500 units.
            const Coord3d d{next(), next(), next()};
            bullets.push_back({room, s, {s.x + d.x * 3000, s.y + d.y * 3000, s.z + d.z * 3000}});
        }
        // Room 1 stands for the others, which are built alike: one box is expected for each of its
        // 16 batches.
        ready = g_MaxNumRooms == kRooms + 1 && g_BgRoomInfo[1].batchBoxCount == kBatchesPerRoom;
    }
};

void BM_BulletsAgainstRoomTrianglesToBatchBoxesAlone(benchmark::State& state) {
    ShotStage stage;
    if (!stage.ready) {
        state.SkipWithError("fixture stage did not load");
        return;
    }
    using Clock = std::chrono::steady_clock;
    Clock::duration full{}, boxes{};
    int64_t hits = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        for (const Bullet& b : stage.bullets) {
            SurfaceHit hit;
            hits += bgTestBulletHitBackground(&b.start, &b.end, b.room, &hit);
        }
        const auto t1 = Clock::now();
        int32_t met = 0;
        for (const Bullet& b : stage.bullets) {
            const Coord3d dir{b.end.x - b.start.x, b.end.y - b.start.y, b.end.z - b.start.z};
            const RoomInfo& info = g_BgRoomInfo[b.room];
            // No early exit: each bullet is tested against every box of its room, 16,000 tests a
            // pass.
            for (int i = 0; i < info.batchBoxCount; ++i)
                met += bgTestLineIntersectsBbox(&b.start, &dir, info.batchBoxes[i].min, info.batchBoxes[i].max);
        }
        benchmark::DoNotOptimize(met);
        const auto t2 = Clock::now();
        full += t1 - t0;
        boxes += t2 - t1;
    }
    if (boxes.count() > 0) state.counters["bullets/boxes"] = double(full.count()) / double(boxes.count());
    // hits adds up over all iterations, so it is divided by the total number of bullets fired.
    state.counters["hit_share"] = double(hits) / double(int64_t(state.iterations()) * kBullets);
    state.SetItemsProcessed(int64_t(state.iterations()) * kBullets);
}
BENCHMARK(BM_BulletsAgainstRoomTrianglesToBatchBoxesAlone);

// A 4,000-vertex room: 250 batches of 16 vertices, grids that share their edge vertices' positions.
struct NormalRoom {
    std::vector<uint8_t> vertices, list;
    uint32_t count = 0;
    NormalRoom() {
        fixture::FxBgRoom room;
        for (int b = 0; b < 250; ++b) {
            const uint32_t first = uint32_t(room.vertices.size());
            for (int j = 0; j < kGrid; ++j)
                for (int i = 0; i < kGrid; ++i) {
                    const int16_t x = int16_t((b % 25) * 60 + i * 20), y = int16_t((b / 25) * 60 + j * 20);
                    // z depends on x and y alone, so vertices shared by neighbouring grids match
                    // in all three coordinates. The last column of batch 0 and the first of batch
                    // 1 both have x 60, and at y 20 both get z 8 (280 % 17).
                    const auto v = fixture::fxBgVertex(x, y, int16_t((x * 3 + y * 5) % 17));
                    room.vertices.insert(room.vertices.end(), v.begin(), v.end());
                }
            fixture::fxGfxVtxSeg14(room.primary, kGrid * kGrid, 0, first);
            addGridTriangles(room.primary);
        }
        fixture::fxGfxEnd(room.primary);
        vertices = room.vertices;
        list = room.primary;
        count = uint32_t(vertices.size() / 16);
    }
};

uint32_t countTriangles(const std::vector<uint8_t>& list) {
    uint32_t n = 0;
    // The bound leaves out an incomplete command at the end of the list.
    for (size_t at = 0; at + GFX_QZO_COMMAND_BYTES <= list.size(); at += GFX_QZO_COMMAND_BYTES) {
        const GfxQzoCommand c = gfx_qzo_read(list.data() + at);
        const uint8_t op = gfx_qzo_opcode(c);
        if (op == G_TRI1) n++;
        // A four-triangle command may be partly filled, so each of its triangles is checked before
        // it is counted.
        if (op == G_TRI4)
            for (int k = 0; k < GFX_QZO_TRI4_COUNT; ++k) n += gfx_qzo_tri4_used(gfx_qzo_tri4(c, k)) ? 1 : 0;
    }
    return n;
}

void BM_RoomNormalsBuildToCountingItsTriangles(benchmark::State& state) {
    const NormalRoom room;
    // Three signed bytes for each vertex, 12,000 in all, allocated once so the timed build does
    // not include it.
    std::vector<int8_t> out(size_t(room.count) * 3);
    using Clock = std::chrono::steady_clock;
    Clock::duration build{}, count{};
    for (auto _ : state) {
        const auto t0 = Clock::now();
        benchmark::DoNotOptimize(gfx_room_normals_build(out.data(), room.count, room.vertices.data(), 16,
                                                        room.list.data(), room.list.size(), nullptr, 0));
        const auto t1 = Clock::now();
        benchmark::DoNotOptimize(countTriangles(room.list));
        const auto t2 = Clock::now();
        build += t1 - t0;
        count += t2 - t1;
        benchmark::ClobberMemory();
    }
    if (count.count() > 0) state.counters["build/count"] = double(build.count()) / double(count.count());
    state.counters["vertices"] = double(room.count);
}
BENCHMARK(BM_RoomNormalsBuildToCountingItsTriangles);

} // namespace
