// model_draw_bench.cpp -- subdraw of a 40-node model (a root, a group and 38 display-list nodes of
// render types 1 to 4 in both passes), reported as a ratio to copying as many commands in the same run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "game/math/gmath.h"
#include "game/model/model.h"
#include "tools/fixture/fixture_model.h"

namespace {

constexpr int kDlNodes = 38;

std::vector<uint8_t> fortyNodeModel() {
    using namespace fixture;
    FxModelDesc d;
    const FxRecord list = fxSyncEndList();
    // Two separate blobs with equal contents, so the primary and secondary references of a node
    // lead to different lists.
    d.blobs = {list, list};
    d.nodes.resize(kDlNodes + 2);
    d.nodes[0].typeWord = MODELNODE_HEADER;
    d.nodes[0].hasRecord = true;
    d.nodes[0].record = fxRecord(MODELNODE_HEADER);
    d.nodes[1].typeWord = MODELNODE_GROUP;
    d.nodes[1].hasRecord = true;
    d.nodes[1].record = fxRecord(MODELNODE_GROUP);
    // The group takes matrix slot 1, which is why the header and the matrix array below both need
    // two entries.
    fxSet16(d.nodes[1].record, modelfmt::group::kMain, 1);
    std::vector<uint32_t> dls;
    for (int k = 0; k < kDlNodes; ++k) {
        FxModelNode& n = d.nodes[k + 2];
        n.typeWord = MODELNODE_DL;
        n.hasRecord = true;
        n.record = fxRecord(MODELNODE_DL);
        fxSetRef(n.record, modelfmt::dl::kPrimary, FxRef::blob(0));
        fxSetRef(n.record, modelfmt::dl::kSecondary, FxRef::blob(1));
        // Types cycle 1, 2, 3, 4 over the 38 nodes, so types 1 and 2 occur ten times each and
        // types 3 and 4 nine times each.
        fxSet8(n.record, modelfmt::dl::kModelType, uint8_t(1 + k % 4));
        dls.push_back(uint32_t(k + 2));
    }
    fxLinkChildren(d, 0, {1});
    fxLinkChildren(d, 1, dls);
    return fxModelBytes(d);
}

void BM_Subdraw40NodesAgainstCopyingItsCommands(benchmark::State& state) {
    std::vector<uint8_t> file = fortyNodeModel();
    ModelFileHeader header{};
    header.matrixCount = 2;
    modelConvertOstraBinary(&header, file.data(), file.size());
    modelCalculateRwDataLen(&header);
    std::vector<uint32_t> rw(size_t(header.rwDataLen) + 8, 0);
    ModelInstance inst{};
    animInit(&inst, &header, rw.data());
    std::vector<Mtxf> mtx(2);
    Mtxf base;
    matrix_4x4_set_identity(&base);
    std::vector<Gfx> gdl(4096), copy(4096);
    ModelRenderContext ctx{};
    ctx.baseMtx = &base;
    ctx.mtxList = mtx.data();
    // The matrices are worked out once, before the loop, so the timed part holds the drawing
    // alone.
    instcalcmatrices(&ctx, &inst);

    using Clock = std::chrono::steady_clock;
    double drawSeconds = 0, copySeconds = 0;
    size_t commands = 0;
    for (auto _ : state) {
        // subdraw moves ctx.gdl forward as it writes. Rewinding it gives every iteration the full
        // 4,096 commands of room and lets the count below be taken from the start of the buffer.
        ctx.gdl = gdl.data();
        ctx.gdlEnd = gdl.data() + gdl.size();
        ctx.passFlags = 3;
        ctx.renderModeKind = 5;
        ctx.colourWord = 0x80808080;
        const auto t0 = Clock::now();
        subdraw(&ctx, &inst);
        // Makes the compiler finish the command writes before the clock is read, so they are not
        // counted as part of the copy.
        benchmark::ClobberMemory();
        const auto t1 = Clock::now();
        commands = size_t(ctx.gdl - gdl.data());
        // Copies exactly the commands just written, and so scales with them if the model changes.
        std::memcpy(copy.data(), gdl.data(), commands * sizeof(Gfx));
        benchmark::ClobberMemory();
        const auto t2 = Clock::now();
        const double draw = std::chrono::duration<double>(t1 - t0).count();
        drawSeconds += draw;
        copySeconds += std::chrono::duration<double>(t2 - t1).count();
        // Only the drawing is reported as the iteration's time; the copy shows up solely in the
        // ratio.
        state.SetIterationTime(draw);
    }
    state.counters["commands"] = double(commands);
    state.counters["ratio_to_copy"] = copySeconds > 0 ? drawSeconds / copySeconds : 0;
    modelConvertFreeAll();
}
BENCHMARK(BM_Subdraw40NodesAgainstCopyingItsCommands)->UseManualTime();

} // namespace
