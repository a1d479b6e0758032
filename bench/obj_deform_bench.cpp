// obj_deform_bench.cpp -- crumpling a destroyed object's 400-vertex collision node at level 1, as a ratio
// to copying the same vertex block in the same run. A run takes one pool block and gives it back.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "formats/big_endian.h"
#include "game/lv/lv.h"
#include "game/model/model.h"
#include "game/obj/obj.h"
#include "game/obj/obj_local.h"
#include "game/player/player.h"
#include "game/vtxpool/vtxpool.h"
#include "support/boot_fixture.h"

namespace {

constexpr int kVertices = 400;
constexpr int kVertexBytes = 16;

// A model whose root is the collision node, its vertices a file of their own at heights 0 to 399.
struct DeformModel {
    std::vector<uint8_t> file = std::vector<uint8_t>(kVertices * kVertexBytes);
    ModelFileHeader header{};
    ModelNode node{};
    ModelNodeDlCollisionRecord record{};
    ModelInstance instance{};
    uint32_t rw[4]{};

    DeformModel() {
        for (int i = 0; i < kVertices; ++i) {
            uint8_t* v = &file[size_t(i) * kVertexBytes];
            bigendian::write16(v, uint16_t(i % 40 * 5));
            bigendian::write16(v + 2, uint16_t(i));
            bigendian::write16(v + 4, uint16_t(i / 40 * 5));
            v[12] = v[13] = v[14] = 0x80;
            v[15] = 0xFF;
        }
        record.vtx = file.data();
        record.vertexCount = kVertices;
        record.rwIndex = 0;
        node.type = MODELNODE_DLCOLLISION;
        node.data = &record;
        header.root = &node;
        header.fileData = file.data();
        header.fileSize = file.size();
        instance.header = &header;
        instance.rwData = rw;
        instance.scale = 1.0f;
    }
};

void BM_DeformLevelOneAgainstCopy(benchmark::State& state) {
    if (!testsupport::freshPool()) {
        state.SkipWithError("no memory pool");
        return;
    }
    reset_play_data_ptrs();
    init_player_data_ptrs_construct_viewports(1);
    g_CurrentStageToLoad = 21;
    vtxPoolsInit();
    static DeformModel m;
    ObjectRecord obj{};
    obj.type = 3;
    obj.modelnum = 14;
    obj.state = OBJSTATE_DESTROYED;
    obj.model = &m.instance;
    for (int i = 0; i < 4; ++i) obj.mtx.m[i][i] = 1.0f;
    std::vector<uint8_t> copy(m.file.size());
    using Clock = std::chrono::steady_clock;
    Clock::duration deform{}, plain{};
    int64_t sink = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        objDeform(&obj, 1);
        const auto t1 = Clock::now();
        std::memcpy(copy.data(), m.file.data(), m.file.size());
        const auto t2 = Clock::now();
        deform += t1 - t0;
        plain += t2 - t1;
        // Back to the file's vertices, the block returned, so every run starts alike.
        void* vtx = nullptr;
        modelGetDlColRuntimePointers(&m.instance, &m.node, &vtx, nullptr);
        sink += static_cast<const uint8_t*>(vtx)[2] + copy[3];
        if (vtx != m.file.data()) {
            modelSetDlColRuntimePointers(&m.instance, &m.node, m.file.data(), nullptr);
            vtxPoolRelease(vtx);
        }
        benchmark::DoNotOptimize(sink);
    }
    if (plain.count() > 0) state.counters["deform/copy"] = double(deform.count()) / double(plain.count());
    state.SetItemsProcessed(int64_t(state.iterations()) * kVertices);
}
BENCHMARK(BM_DeformLevelOneAgainstCopy);

} // namespace
