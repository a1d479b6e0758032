// model_bench.cpp -- render matrices of a 30-joint model blending two frames and a merge animation,
// against 30 bare 4x4 products (the floor any joint chain pays).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "game/math/gmath.h"
#include "game/model/model.h"
#include "tools/fixture/fixture_model.h"

namespace {

// Both benchmarks use this count, so one pass of the first computes as many joint matrices as one
// pass of the second does bare products. A change here also moves the frame size: 90 components of
// 12 bits are 1,080 bits, or 135 bytes, and the 144-byte steps in Scene leave only 9 bytes spare.
constexpr int kJoints = 30;
constexpr int kBits = 12;

// A HEADER root over a chain of 30 GROUP joints, each the child of the one before.
std::vector<uint8_t> chainModel() {
    using namespace fixture;
    FxModelDesc d;
    d.nodes.resize(kJoints + 1);
    d.nodes[0].typeWord = MODELNODE_HEADER;
    d.nodes[0].hasRecord = true;
    d.nodes[0].record = fxRecord(MODELNODE_HEADER);
    for (int j = 0; j < kJoints; ++j) {
        FxModelNode& n = d.nodes[j + 1];
        n.typeWord = MODELNODE_GROUP;
        n.hasRecord = true;
        n.record = fxRecord(MODELNODE_GROUP);
        fxSetF(n.record, modelfmt::group::kY, 10.0f);
        fxSet16(n.record, modelfmt::group::kJoint, uint16_t(j));
        fxSet16(n.record, modelfmt::group::kMain, uint16_t(j + 1));
        fxSet16(n.record, modelfmt::group::kHalf, 0xFFFF);
        fxSet16(n.record, modelfmt::group::kScale, 0xFFFF);
        // Joint j is node j + 1, so its parent is node j; joint 0 hangs from the root, node 0.
        fxLinkChildren(d, uint32_t(j), {uint32_t(j + 1)});
    }
    return fxModelBytes(d);
}

// Packs one 12-bit value per component as a bit stream, highest bit first. With seed 1 the first
// two values are 0x3D1 and 0x454, which become the bytes 3D 14 54. Bits are only ever set, so the
// frame must be zero beforehand.
void packFrame(uint8_t* frame, uint32_t seed) {
    for (int k = 0; k < 3 * kJoints; ++k) {
        const uint32_t v = (seed * 977u + uint32_t(k) * 131u) & 0xFFF;
        for (int b = 0; b < kBits; ++b) {
            const int bit = k * kBits + b;
            if (v & (1u << (kBits - 1 - b))) frame[bit >> 3] |= uint8_t(0x80 >> (bit & 7));
        }
    }
}

// The skeleton, header and instance point into other members, so a Scene must stay where it was
// built: a copy would still refer to the first one's arrays.
struct Scene {
    std::vector<uint8_t> file = chainModel();
    ModelJointEntry joints[kJoints];
    ModelSkeleton skeleton{kJoints, joints, 3 * kJoints};
    ModelFileHeader header{};
    AnimHeader anim{};
    std::vector<uint32_t> rw;
    ModelInstance inst{};
    std::vector<Mtxf> mtx = std::vector<Mtxf>(kJoints + 1);
    Mtxf base{};

    Scene() {
        // Three components per joint: joint 2 starts at component 6, in step with the order
        // packFrame writes.
        for (int j = 0; j < kJoints; ++j) joints[j] = ModelJointEntry{0, uint16_t(3 * j), uint16_t(3 * j)};
        header.matrixCount = kJoints + 1;
        header.skeleton = &skeleton;
        modelConvertOstraBinary(&header, file.data(), file.size());
        // The converted model gives the length of the instance data, which must be known before rw
        // is sized and handed to animInit.
        modelCalculateRwDataLen(&header);
        rw.assign(size_t(header.rwDataLen) + 8, 0);
        animInit(&inst, &header, rw.data());
        anim.bitsPerComponent = kBits;
        // Four frames of 135 bytes at 16-byte steps in the frame pool: A, B, merge A, merge B.
        std::memset(animations_frame_buffer, 0, ANIM_FRAME_POOL_BYTES);
        for (int f = 0; f < 4; ++f) packFrame(animations_frame_buffer + 144 * f, uint32_t(f + 1));
        inst.anim = &anim;
        inst.frameAData = animations_frame_buffer;
        inst.frameBData = animations_frame_buffer + 144;
        // All three weights lie strictly between 0 and 1, so neither frame of a pair nor either
        // animation drops out of the blend.
        inst.frac = 0.5f;
        inst.mergeAnim = &anim;
        inst.mergeFrameAData = animations_frame_buffer + 288;
        inst.mergeFrameBData = animations_frame_buffer + 432;
        inst.mergeFrac = 0.3f;
        inst.mergeWeight = 0.6f;
        matrix_4x4_set_identity(&base);
    }
    ~Scene() { modelConvertFreeAll(); }
};

void BM_InstCalcMatrices30JointsMerging(benchmark::State& state) {
    Scene s;
    ModelRenderContext ctx{};
    ctx.baseMtx = &s.base;
    for (auto _ : state) {
        ctx.mtxList = s.mtx.data();
        instcalcmatrices(&ctx, &s.inst);
        benchmark::DoNotOptimize(s.mtx.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_InstCalcMatrices30JointsMerging);

void BM_Thirty4x4Products(benchmark::State& state) {
    std::vector<Mtxf> m(kJoints + 1);
    const Coord3d pos{0, 10, 0}, ang{0.1f, 0.2f, 0.3f};
    Mtxf local;
    matrix_4x4_set_position_and_rotation_around_xyz(&pos, &ang, &local);
    matrix_4x4_set_identity(&m[0]);
    for (auto _ : state) {
        // Each product reads the one before it, so the work is a dependent chain like the model's
        // own joints.
        for (int j = 0; j < kJoints; ++j) matrix_4x4_multiply(&m[j], &local, &m[j + 1]);
        benchmark::DoNotOptimize(m.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Thirty4x4Products);

} // namespace
