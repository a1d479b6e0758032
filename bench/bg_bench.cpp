// bg_bench.cpp -- loading every room of a fixture background (read, inflate in place, register, rewrite
// its lists) and freeing them, as a ratio to inflating the same blocks with decompressdata in the same
// run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <vector>

#include "formats/rom_image_format.h"
#include "game/bg/bg.h"
#include "game/bg/bg_local.h"
#include "game/rzip/rzip.h"
#include "renderer/gfx_regions.h"
#include "bg_bench_stage.h"
#include "support/boot_fixture.h"
#include "tools/fixture/fixture_bg.h"

namespace {

// Measures what room loading costs beyond decompression. A generated background of 40 equal rooms
// is loaded as a stage, and its stored blocks are also cut out of the file bytes. Each iteration
// then loads and unloads the rooms through the game code and inflates the copied blocks into one
// scratch buffer, timing the two halves separately.
constexpr int32_t kStage = 34;
constexpr int kRooms = 40;
constexpr int kVerticesPerRoom = 256;

// Rooms of a few hundred vertices and lists of vertex loads, triangles and mode commands.
fixture::FxBgDesc bigBackground() {
    fixture::FxBgDesc d = fixture::fxStandardBackground();
    d.rooms.clear();
    d.portals.clear();
    d.visCommands.clear();
    // Sized from the room count, as the rooms of the standard background were replaced.
    d.roomValues.assign(kRooms + 3, 1.0f);
    for (int r = 0; r < kRooms; ++r) {
        fixture::FxBgRoom room;
        room.origin = {float(r * 2000), 0.0f, 0.0f};
        // A 16 x 16 grid with uneven depth: vertex 17 lies at x 64, y 32, z 129 (629 % 500).
        for (int v = 0; v < kVerticesPerRoom; ++v) {
            const auto b = fixture::fxBgVertex(int16_t((v % 16) * 64), int16_t((v / 16) * 32), int16_t((v * 37) % 500),
                                              int16_t(v * 32), int16_t(v * 16), 0x80808000u | uint32_t(v & 0xFF));
            room.vertices.insert(room.vertices.end(), b.begin(), b.end());
        }
        for (auto* list : {&room.primary, &room.secondary}) {
            for (int batch = 0; batch < kVerticesPerRoom / 16; ++batch) {
                // The last argument is a byte offset at 16 bytes a vertex: batch 3 starts at 768,
                // which is vertex 48.
                fixture::fxGfxVtxSeg14(*list, 16, 0, uint32_t(batch * 16 * 16));
                for (int t = 0; t < 4; ++t) fixture::fxGfxTri4(*list, {{{0, 1, 2}, {2, 3, 4}, {4, 5, 6}, {6, 7, 8}}});
                fixture::fxGfxWords(*list, fixture::fxbg::kCombine[0], fixture::fxbg::kCombine[1]);
                fixture::fxGfxWords(*list, fixture::fxbg::kFogRenderMode[0], fixture::fxbg::kFogRenderMode[1]);
            }
            fixture::fxGfxEnd(*list);
        }
        d.rooms.push_back(room);
    }
    return d;
}

// Keeps the file bytes and their layout after loading, because the benchmark cuts its comparison
// blocks from them.
struct Stage : benchsupport::BackgroundStageRelease {
    bool ready = false;
    fixture::FxBgLayout layout;
    std::vector<uint8_t> file;
    Stage() {
        file = fixture::fxBgBytes(bigBackground(), &layout);
        if (!benchsupport::loadBackgroundStage(file, kStage)) return;
        // Rooms are numbered from 1, so 40 rooms give a count of 41.
        ready = g_MaxNumRooms == kRooms + 1;
    }
};

void BM_LoadEveryRoomAgainstInflatingItsBlocks(benchmark::State& state) {
    Stage stage;
    if (!stage.ready) {
        state.SkipWithError("fixture background did not load");
        return;
    }
    // The same blocks as stored, and one output buffer for the plain inflate.
    std::vector<std::vector<uint8_t>> blocks;
    // A zero offset marks a block the room does not have. The copies are made before the timed
    // loop, so they cost the inflate side nothing.
    for (int r = 1; r <= kRooms; ++r)
        for (int k = 0; k < 3; ++k)
            if (stage.layout.blockOffsets[r][k])
                blocks.emplace_back(stage.file.begin() + stage.layout.blockOffsets[r][k],
                                    stage.file.begin() + stage.layout.blockOffsets[r][k] + stage.layout.storedBytes[r][k]);
    std::vector<uint8_t> out(bgfmt::kRoomBufferBytes);
    RzWorkArea work;
    using Clock = std::chrono::steady_clock;
    Clock::duration rooms{}, inflate{};
    for (auto _ : state) {
        // Done before t0, so clearing the regions left by the previous iteration is not charged to
        // the rooms.
        gfx_regions_reset();
        const auto t0 = Clock::now();
        for (int r = 1; r <= kRooms; ++r) bgLoadRoom(r);
        // Part of the timed half, and it also lets the next iteration load the rooms afresh.
        unload_rooms();
        const auto t1 = Clock::now();
        for (const auto& b : blocks)
            benchmark::DoNotOptimize(decompressdata(b.data(), uint32_t(b.size()), out.data(), uint32_t(out.size()), &work));
        const auto t2 = Clock::now();
        rooms += t1 - t0;
        inflate += t2 - t1;
        benchmark::ClobberMemory();
    }
    if (inflate.count() > 0) state.counters["rooms/inflate"] = double(rooms.count()) / double(inflate.count());
    state.SetItemsProcessed(int64_t(state.iterations()) * kRooms);
}
BENCHMARK(BM_LoadEveryRoomAgainstInflatingItsBlocks);

} // namespace
