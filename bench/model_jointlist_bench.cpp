// model_jointlist_bench.cpp -- the joint lists of ten character-sized models (a root and 15 joints,
// each joint with a display list and a hit box) built, given depths, sorted, drawn and released,
// reported as a ratio to subdraw of the same ten instances in the same run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "game/model/model.h"
#include "tools/fixture/fixture_model.h"

namespace {

constexpr int kJoints = 15;
constexpr int kModels = 10;

std::vector<uint8_t> characterModel() {
    using namespace fixture;
    FxModelDesc d;
    const FxRecord list = fxSyncEndList();
    d.blobs = {list};
    d.nodes.resize(1 + 3 * kJoints);
    d.nodes[0].typeWord = MODELNODE_HEADER;
    d.nodes[0].hasRecord = true;
    d.nodes[0].record = fxRecord(MODELNODE_HEADER);
    // A spine of five joints, each of the first two carrying a limb of five joints.
    for (int j = 0; j < kJoints; ++j) {
        // Three nodes per joint after the root: the group, then its display list, then its box.
        // Joint 5 has nodes 16, 17 and 18, and joint 14 ends at node 45, the last of the 46.
        const uint32_t g = uint32_t(1 + 3 * j);
        FxModelNode& n = d.nodes[g];
        n.typeWord = MODELNODE_GROUP;
        n.hasRecord = true;
        n.record = fxRecord(MODELNODE_GROUP);
        fxSetF(n.record, modelfmt::group::kY, 10.0f);
        fxSet16(n.record, modelfmt::group::kMain, uint16_t(j + 1));
        fxSet16(n.record, modelfmt::group::kHalf, 0xFFFF);
        fxSet16(n.record, modelfmt::group::kScale, 0xFFFF);
        fxSetF(n.record, modelfmt::group::kSize, 5.0f);
        FxModelNode& dl = d.nodes[g + 1];
        dl.typeWord = MODELNODE_DL;
        dl.hasRecord = true;
        dl.record = fxRecord(MODELNODE_DL);
        fxSetRef(dl.record, modelfmt::dl::kPrimary, FxRef::blob(0));
        fxSet8(dl.record, modelfmt::dl::kModelType, 1);
        FxModelNode& box = d.nodes[g + 2];
        box.typeWord = MODELNODE_BBOX;
        box.hasRecord = true;
        box.record = fxRecord(MODELNODE_BBOX);
    }
    const auto joint = [](int j) { return uint32_t(1 + 3 * j); };
    // Children are gathered for all nodes first, because a joint's list keeps growing as later
    // joints name it as their parent.
    std::vector<std::vector<uint32_t>> kids(d.nodes.size());
    kids[0].push_back(joint(0));
    for (int j = 0; j < kJoints; ++j) {
        kids[joint(j)].push_back(joint(j) + 1);
        kids[joint(j)].push_back(joint(j) + 2);
        // Joints 0 to 4 form the spine, 5 to 9 a limb from joint 0, and 10 to 14 a limb from joint
        // 1. A parent's number is always lower than its child's, so each group lists its own
        // display list and box ahead of any child joint.
        const int parent = j < 5 ? j - 1 : j < 10 ? (j == 5 ? 0 : j - 1) : (j == 10 ? 1 : j - 1);
        if (j > 0) kids[joint(parent)].push_back(joint(j));
    }
    for (size_t n = 0; n < kids.size(); ++n) fxLinkChildren(d, uint32_t(n), kids[n]);
    return fxModelBytes(d);
}

// Threads the whole pool into one doubly linked free list with null at both ends. Every entry is
// cleared, so this must not run while a joint list is still in use.
void linkPool() {
    for (int i = 0; i < JOINTLIST_POOL_ENTRIES; ++i) {
        JointListEntry& e = pc_render_slot_pool[size_t(i)];
        e = JointListEntry{};
        e.prev = i > 0 ? &pc_render_slot_pool[size_t(i - 1)] : nullptr;
        e.next = i + 1 < JOINTLIST_POOL_ENTRIES ? &pc_render_slot_pool[size_t(i + 1)] : nullptr;
    }
    g_jointlistFreeHead = &pc_render_slot_pool[0];
}

void BM_JointListsOfTenCharactersAgainstSubdraw(benchmark::State& state) {
    std::vector<uint8_t> file = characterModel();
    ModelFileHeader header{};
    header.matrixCount = kJoints + 1;
    modelConvertOstraBinary(&header, file.data(), file.size());
    modelCalculateRwDataLen(&header);
    // The ten instances share one header but each has its own instance data and matrices. The
    // outer vectors are never resized after this, which keeps the pointers stored in the instances
    // valid.
    std::vector<std::vector<uint32_t>> rw(kModels, std::vector<uint32_t>(size_t(header.rwDataLen) + 8, 0));
    std::vector<ModelInstance> inst(kModels);
    std::vector<std::vector<Mtxf>> mtx(kModels, std::vector<Mtxf>(size_t(header.matrixCount)));
    for (int m = 0; m < kModels; ++m) {
        animInit(&inst[size_t(m)], &header, rw[size_t(m)].data());
        inst[size_t(m)].renderPos = mtx[size_t(m)].data();
        for (size_t j = 0; j < mtx[size_t(m)].size(); ++j) {
            Mtxf& t = mtx[size_t(m)][j];
            t = Mtxf{};
            // The matrices are written by hand instead of being calculated, so the depths are
            // known: z runs from -100 to -116 in model 0 and from -107 to -123 in model 1. Joint
            // lists of neighbouring models therefore overlap, and the sort has to mix them.
            t.m[0][0] = t.m[1][1] = t.m[2][2] = t.m[3][3] = 1.0f;
            t.m[3][1] = float(j) * 10.0f;
            t.m[3][2] = -100.0f - float(m) * 7.0f - float((j * 13) % 17); // parts of the models interleave
        }
    }
    linkPool();
    std::vector<Gfx> gdl(16384);
    ModelRenderContext ctx{};

    using Clock = std::chrono::steady_clock;
    double listSeconds = 0, subdrawSeconds = 0;
    for (auto _ : state) {
        ctx.gdl = gdl.data();
        ctx.gdlEnd = gdl.data() + gdl.size();
        ctx.passFlags = 1;
        const auto t0 = Clock::now();
        // The order matters: entries are added to an empty list, depths are filled in before the
        // sort compares them, and the sort may change the head, so its result replaces the old
        // one. The release at the end gives the entries back for the next iteration; without it
        // the pool would drain.
        JointListEntry* list = nullptr;
        for (ModelInstance& i : inst) list = jointlistAddModel(list, &i);
        jointlistComputeDepths(list);
        list = jointlistSortByDepth(list);
        drawjointlist(&ctx, list);
        jointlistRelease(list);
        benchmark::ClobberMemory();
        const auto t1 = Clock::now();
        // The second half writes over the same buffer from its start, with the same pass flags, so
        // both halves have equal room and the same instances to draw.
        ctx.gdl = gdl.data();
        for (ModelInstance& i : inst) subdraw(&ctx, &i);
        benchmark::ClobberMemory();
        const auto t2 = Clock::now();
        const double lists = std::chrono::duration<double>(t1 - t0).count();
        listSeconds += lists;
        subdrawSeconds += std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(lists);
    }
    // Both totals cover the same iterations, so their quotient needs no division by the iteration
    // count.
    state.counters["ratio_to_subdraw"] = subdrawSeconds > 0 ? listSeconds / subdrawSeconds : 0;
    modelConvertFreeAll();
}
BENCHMARK(BM_JointListsOfTenCharactersAgainstSubdraw)->UseManualTime();

} // namespace
