// Render matrices and node relations: joint matrices with their half and scale forms, the parent
// rules, matrix counts and the cursor, LOD bands, BSP order, switches, view selectors, the appliers
// and the matrix queries.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "game/math/gmath.h"
#include "game/model/model.h"
#include "game/player/player.h"
#include "platform/boot/crash.h"
#include "tests/game/model/model_files.h"
#include "tools/fixture/fixture_model.h"
#include "support/switches.h"

using namespace modeltest;
using fixture::FxModelDesc;
using fixture::FxRef;
namespace fxstd = fixture::fxstd;

namespace {

// Radians per step of a 16-bit angle: a full turn is 65536 steps, so the raw value 41722 used
// below becomes 41722 x 2 pi / 65536 = 4.00005 rad.
constexpr float kUnitModelMatrix = 6.2831855f / 65536.0f;

// The instances built through this fixture share one matrix array and one render context. An
// instance's renderPos points into that array, so a later build overwrites the matrices an earlier
// instance still refers to; a test that needs two sets alive must supply a second array.
struct ModelMatrices : ModelTest {
    // The highest matrix index written in these tests is 23, so 64 entries leave room. A default
    // member initialiser cannot use parentheses, hence the copy form for the sized constructor.
    std::vector<Mtxf> mtx = std::vector<Mtxf>(64);
    Mtxf base{};
    ModelRenderContext ctx{};

    void SetUp() override {
        matrix_4x4_set_identity(&base);
        // No player: the view's default LOD scale, whatever record an earlier test made current.
        reset_play_data_ptrs();
        // The distance switch is global and outlives a test, so each test starts with it off.
        modelSetDistanceDisabled(0);
    }
    // instcalcmatrices moves ctx.mtxList past the matrices it takes. Setting it back here makes
    // every build start at mtx[0], which is what lets the tests name matrices by fixed index.
    void build(ModelInstance* inst) {
        ctx.baseMtx = &base;
        ctx.mtxList = mtx.data();
        instcalcmatrices(&ctx, inst);
    }
    // The matrix count must be in the header before conversion, and modelCalculateRwDataLen must
    // run before an Instance is made, since it hands out the nodes' data slots. Two matrices cover
    // the root (0) and the GROUP (1); a test that assigns higher indices passes the highest plus
    // one, such as 4 for index 3.
    static Converted standard(FxModelDesc d = fixture::fxStandardModel(), int16_t matrices = 2) {
        ModelFileHeader h = headerFor(fixture::kFxStandardModelFile);
        h.matrixCount = matrices;
        Converted c = convert(d, h);
        modelCalculateRwDataLen(&c.header);
        return c;
    }
};

// Compares each element with an absolute tolerance. EXPECT rather than ASSERT lets one run report
// every element that differs, with its row and column.
void expectMatrixNear(const Mtxf& got, const Mtxf& want, float eps = 1e-4f) {
    for (int r = 0; r < 4; ++r)
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(got.m[r][k], want.m[r][k], eps) << "row " << r << " col " << k;
}

// The aim callback is a plain function pointer with no user data, so what it saw has to live at
// file scope. The call count carries over between builds; a test sets it to 0 before it starts
// counting.
int s_aimCalls = 0;
int32_t s_aimIndex = -1;
void countAim(int32_t index, Mtxf*) {
    ++s_aimCalls;
    s_aimIndex = index;
}

} // namespace

// At scale 2 the band ends at a depth of 1000, which puts the far bound at 500 in model units. The
// depth is taken at the GROUP's matrix: root z -1006 plus 2 x 3 gives -1000, still inside because
// the bound is inclusive, and 0.01 further is outside.
TEST_F(ModelMatrices, LodBandHoldsUpToFarTimesScale) {
    Converted c = standard();
    Instance i(&c.header);
    modelSetScale(&i.inst, 2.0f);
    ModelNode* lod = c.node(fxstd::kLod);
    // The GROUP above the LOD sits at 2 x 3 + root z: a view depth of 1000.
    i.root()->rootPos = {0, 0, -1006.0f};
    build(&i.inst);
    EXPECT_NEAR(mtx[1].m[3][2], -1000.0f, 1e-3f);
    EXPECT_EQ(lod->child, c.node(fxstd::kLodDl));
    // The node's data byte mirrors the link: 1 while the child is attached, 0 once the band is
    // left.
    EXPECT_EQ(*static_cast<uint8_t*>(modelGetNodeRwData(&i.inst, lod)), 1);
    i.root()->rootPos = {0, 0, -1006.01f};
    build(&i.inst);
    EXPECT_EQ(lod->child, nullptr);
    EXPECT_EQ(*static_cast<uint8_t*>(modelGetNodeRwData(&i.inst, lod)), 0);

    // Distance off: every view depth counts as 0, so only bands without a near bound link.
    modelSetDistanceDisabled(1);
    // The root is still at -1006.01, the position that unlinked the child just before, so the link
    // returning can only come from the distance switch.
    build(&i.inst);
    EXPECT_EQ(lod->child, c.node(fxstd::kLodDl));
    FxModelDesc d = fixture::fxStandardModel();
    fixture::fxSetF(d.nodes[fxstd::kLod].record, modelfmt::lod::kNear, 100.0f);
    Converted nearBound = standard(d);
    Instance j(&nearBound.header);
    // The GROUP lands at -200 + 3 = -197. With distance off the depth counts as 0, below the near
    // bound of 100, so the child is dropped; with distance on, 197 lies inside the band and it
    // comes back.
    j.root()->rootPos = {0, 0, -200.0f};
    build(&j.inst);
    EXPECT_EQ(nearBound.node(fxstd::kLod)->child, nullptr);
    modelSetDistanceDisabled(0);
    build(&j.inst);
    EXPECT_EQ(nearBound.node(fxstd::kLod)->child, nearBound.node(fxstd::kLodDl));
}

// One joint turned about Y writes three matrices: the main one at 1, the half form at 2 and the
// scale form at 3. The angle is past pi on purpose, because only then do the plain half and the
// half taken the short way differ.
TEST_F(ModelMatrices, HalfAndScaleMatricesOfAJointTurnedFourRadians) {
    FxModelDesc d = fixture::fxStandardModel();
    d.nodes[fxstd::kGroup].typeWord = 0x0302;
    fixture::fxSet16(d.nodes[fxstd::kGroup].record, modelfmt::group::kHalf, 2);
    fixture::fxSet16(d.nodes[fxstd::kGroup].record, modelfmt::group::kScale, 3);
    Converted c = standard(d, 4);
    Instance i(&c.header);
    AnimHeader anim{};
    anim.bitsPerComponent = 16;
    std::fill(animations_frame_buffer, animations_frame_buffer + ANIM_FRAME_POOL_BYTES, 0);
    const uint16_t v = 41722; // 4.00005 rad
    // The frame holds 16-bit components, high byte first, in the order x, y, z. 41722 is 0xA2FA,
    // so bytes 2 and 3 become 0xA2 and 0xFA and turn Y alone; the cleared bytes around them leave
    // x and z at 0.
    animations_frame_buffer[2] = uint8_t(v >> 8);
    animations_frame_buffer[3] = uint8_t(v);
    i.inst.anim = &anim;
    i.inst.frameAData = animations_frame_buffer;
    build(&i.inst);

    const float a = float(v) * kUnitModelMatrix;
    const Coord3d pivot{1, 2, 3}, angles{0, a, 0};
    Mtxf want;
    matrix_4x4_set_position_and_rotation_around_xyz(&pivot, &angles, &want);
    expectMatrixNear(mtx[1], want);

    // Half: the same pivot, half the turn taken the short way (4 rad is -2.28 rad).
    const Coord3d halfAngles{0, (a - 6.2831855f) / 2, 0};
    matrix_4x4_set_position_and_rotation_around_xyz(&pivot, &halfAngles, &want);
    expectMatrixNear(mtx[2], want);

    // Scale: about Y by h = 2 pi - (2 pi - a) / 2 = 5.14159, the third axis stretched by 1.5.
    const float h = std::atan2(-mtx[3].m[0][2], mtx[3].m[0][0]) + 6.2831855f;
    EXPECT_NEAR(h, 5.14159f, 1e-3f);
    // The length of a row does not depend on the turn, so these two checks isolate the stretch:
    // 1.5 on the third axis, 1 on the first.
    EXPECT_NEAR(std::hypot(mtx[3].m[2][0], mtx[3].m[2][2]), 1.5f, 1e-4f);
    EXPECT_NEAR(std::hypot(mtx[3].m[0][0], mtx[3].m[0][2]), 1.0f, 1e-4f);
    EXPECT_NEAR(mtx[3].m[3][0], 1.0f, 1e-5f);
    EXPECT_NEAR(mtx[3].m[3][2], 3.0f, 1e-5f);
}

TEST_F(ModelMatrices, AJointUnderARootWithoutMatrixHasNoParentAndNoAimCall) {
    FxModelDesc d = fixture::fxStandardModel();
    // All bits set is -1 as a signed index, meaning the root owns no matrix. The joint then finds
    // no parent matrix, and the root's x of 100 does not reach it: it stays at its own pivot (1,
    // 2, 3).
    fixture::fxSet32(d.nodes[fxstd::kHeader].record, modelfmt::header::kMatrix, 0xFFFFFFFF);
    Converted c = standard(d);
    Instance i(&c.header);
    i.root()->rootPos = {100, 0, 0};
    s_aimCalls = 0;
    g_aimBoneCallback = countAim;
    build(&i.inst);
    Mtxf want;
    const Coord3d pivot{1, 2, 3};
    matrix_4x4_set_identity_and_position(&pivot, &want);
    expectMatrixNear(mtx[1], want);
    EXPECT_EQ(s_aimCalls, 0);

    Converted withRoot = standard();
    Instance j(&withRoot.header);
    j.root()->rootPos = {100, 0, 0};
    build(&j.inst);
    // The counter was still 0 after the first build, so this one call belongs to the build with a
    // root matrix. It reports index 1, the GROUP's own matrix, whose x is now 100 + 1 = 101.
    EXPECT_EQ(s_aimCalls, 1);
    EXPECT_EQ(s_aimIndex, 1);
    EXPECT_NEAR(mtx[1].m[3][0], 101.0f, 1e-4f);
    // The callback is global; left set, it would keep counting during later tests' builds.
    g_aimBoneCallback = nullptr;
}

TEST_F(ModelMatrices, ASubPositionBeyondTheDeclaredCountRaisesItAndTheCursor) {
    FxModelDesc d = fixture::fxStandardModel();
    fixture::FxModelNode& n = d.nodes[fxstd::kBbox];
    n.typeWord = MODELNODE_GROUPSIMPLE;
    n.record = fixture::fxRecord(MODELNODE_GROUPSIMPLE);
    fixture::fxSetF(n.record, modelfmt::groupsimple::kX, 5);
    fixture::fxSetF(n.record, modelfmt::groupsimple::kY, 6);
    fixture::fxSetF(n.record, modelfmt::groupsimple::kZ, 7);
    fixture::fxSet16(n.record, modelfmt::groupsimple::kMatrix, 23);
    ModelFileHeader h = headerFor(fixture::kFxStandardModelFile);
    // Deliberately below what the GROUPSIMPLE node needs: its matrix index 23 requires 23 + 1 = 24
    // entries. The count is asked for before modelCalculateRwDataLen runs, so the report falls
    // inside the captured output.
    h.matrixCount = 20;
    Converted c = convert(d, h);

    testsupport::setSwitch("HALVO_RENDER_POS_DIAG", "1");
    testing::internal::CaptureStderr();
    EXPECT_EQ(modelGetRenderPosCountForObject(&c.header), 24);
    const std::string out = testing::internal::GetCapturedStderr();
    testsupport::setSwitch("HALVO_RENDER_POS_DIAG", nullptr);
    char want[1024];
    void* header = &c.header;
    void* root = c.header.root;
    // The output is compared whole, so the expected text prints the same two pointers with the
    // same %p format instead of fixed addresses.
    std::snprintf(want, sizeof want,
                  "[RENDER_POS_COUNT] name=<unnamed> header=%p numMatrices=20 required=24 skeleton=2 root=%p\n"
                  "[RENDER_POS_DIAG] name=<unnamed> header=%p numMatrices=20 required=24 skeleton=2 maxIndex=23 "
                  "root=%p\n"
                  "  node rel=0x48 op=GROUPSIMPLE group1=23 group2=0\n",
                  header, root, header, root);
    EXPECT_EQ(out, want);
    // The raised count is written back to the header, so the build below reserves 24 matrices, not
    // 20.
    EXPECT_EQ(c.header.matrixCount, 24);

    modelCalculateRwDataLen(&c.header);
    Instance i(&c.header);
    build(&i.inst);
    // The cursor moves by the raised count while renderPos keeps the start of the block. A next
    // instance would therefore begin after index 23 and not overwrite it. In bytes the block is 24
    // matrices of 16 four-byte floats, 1536.
    EXPECT_EQ(ctx.mtxList, mtx.data() + 24);
    EXPECT_EQ(i.inst.renderPos, mtx.data());
    EXPECT_EQ(modelGetRenderPosBytes(&i.inst), 24 * 64);
    EXPECT_NEAR(mtx[23].m[3][0], 1 + 5, 1e-5f); // the GROUP's translation, then its own
    EXPECT_NEAR(mtx[23].m[3][2], 3 + 7, 1e-5f);
}

// Child links live in the nodes, which both instances share through one header, so they reflect
// whichever instance was handled last. Code that goes back to another instance must reapply the
// relations first. The GROUP depths here are 97 and 9997, one on each side of the far bound.
TEST_F(ModelMatrices, EachInstanceReappliesItsOwnRelations) {
    Converted c = standard();
    Instance near(&c.header), far(&c.header);
    near.root()->rootPos = {0, 0, -100};
    far.root()->rootPos = {0, 0, -10000};
    ModelNode* lod = c.node(fxstd::kLod);
    build(&near.inst);
    std::vector<Mtxf> farMtx(8);
    ctx.baseMtx = &base;
    // The second instance gets its own array because reapplying relations reads each instance's
    // built matrices; sharing mtx would give both the far depth.
    ctx.mtxList = farMtx.data();
    instcalcmatrices(&ctx, &far.inst);
    EXPECT_EQ(lod->child, nullptr); // linked as the last instance built needs
    modelApplyDistanceRelations(&near.inst, lod);
    EXPECT_EQ(lod->child, c.node(fxstd::kLodDl));
    modelApplyDistanceRelations(&far.inst, lod);
    EXPECT_EQ(lod->child, nullptr);
}

TEST_F(ModelMatrices, SwitchesFollowTheirOverrideElseTheirByte) {
    Converted c = standard();
    Instance i(&c.header);
    ModelNode* sw = c.node(fxstd::kSwitch);
    build(&i.inst);
    EXPECT_EQ(sw->child, c.node(fxstd::kDlCol));
    const int32_t rel = modelNodeRelativeOffset(&c.header, sw);
    // An override is keyed by instance and by the node's offset within the file. It wins over the
    // data byte, which had the child linked in the build before.
    portSetNodeToggleOverride(&i.inst, rel, 0);
    build(&i.inst);
    EXPECT_EQ(sw->child, nullptr);
    portClearNodeToggleOverridesForModel(&i.inst);
    *static_cast<uint8_t*>(modelGetNodeRwData(&i.inst, sw)) = 0;
    // Relinks this one node from its byte without building matrices again. The override has to be
    // cleared first, or it would decide instead of the byte.
    modelApplyToggleRelations(&i.inst, sw);
    EXPECT_EQ(sw->child, nullptr);
    // The opposite case: the byte is still 0, yet an override of 1 links the child.
    portSetNodeToggleOverride(&i.inst, rel, 1);
    modelUpdateAllRelations(&i.inst);
    EXPECT_EQ(sw->child, c.node(fxstd::kDlCol));
    portClearNodeToggleOverridesForModel(&i.inst);
}

// The node's two chains are joined into one list: its child is the chain to go first, and the last
// node of that chain points to the other. Both orders are checked to the terminating null, since a
// stale next from the previous order would make a loop.
TEST_F(ModelMatrices, BspOrdersItsChainsByTheViewersSide) {
    Converted c = standard();
    Instance i(&c.header);
    ModelNode* bsp = c.node(fxstd::kBsp);
    ModelNode* a = c.node(fxstd::kBspDlA);
    ModelNode* b = c.node(fxstd::kBspDlB);
    i.root()->rootPos = {0, 0, -50}; // the plane (normal +z) lies ahead: n . p < 0
    build(&i.inst);
    EXPECT_EQ(bsp->child, a);
    EXPECT_EQ(a->next, b);
    EXPECT_EQ(b->next, nullptr);
    i.root()->rootPos = {0, 0, 50};
    build(&i.inst);
    EXPECT_EQ(bsp->child, b);
    EXPECT_EQ(b->next, a);
    EXPECT_EQ(a->next, nullptr);
    // The quick form walks below a start node and re-evaluates it the same way.
    i.root()->rootPos = {0, 0, -50};
    Mtxf* m = modelFindNodeMtx(&i.inst, bsp, 0);
    ASSERT_NE(m, nullptr);
    // The built matrix is changed in place, because relations are evaluated from it and not from
    // rootPos. The last build left the plane on the other side, so a changed order shows that the
    // node was evaluated again.
    m->m[3][2] = -50;
    modelUpdateRelationsQuick(&i.inst, c.node(fxstd::kGroup)->parent);
    EXPECT_EQ(bsp->child, b); // the GROUP owns a matrix: the quick walk does not enter it
    modelUpdateAllRelations(&i.inst);
    EXPECT_EQ(bsp->child, a);
}

// The four normal modes under a matrix whose rows are the axes turned (row 0 = +y, row 1 = +z, row 2 =
// +x), with the plane through the matrix's origin and a normal whose x, y and z differ: mode 0 turns the
// whole normal, modes 1 to 3 take row 0, 1 or 2 scaled by the normal's x, y or z. The first chain goes
// first when the turned normal points away from the plane's point (n . p < 0).
TEST_F(ModelMatrices, BspNormalModesTurnTheNormalOrScaleOneRow) {
    struct Case {
        int16_t mode;
        float at[3];      // the matrix's translation: the plane point's place
        bool chainAFirst; // n: mode 0 (5, 2, -3), 1 (0, 2, 0), 2 (0, 0, -3), 3 (5, 0, 0)
    } cases[] = {
        {0, {-1, 1, 1}, true},   // -5 + 2 - 3
        {1, {1, -1, 1}, true},   // 2 x -1
        {2, {-1, -1, 1}, true},  // -3 x 1
        {3, {1, -1, -1}, false}, // 5 x 1
    };
    // The rows turn the normal (2, -3, 5) into 2 x (0, 1, 0) - 3 x (0, 0, 1) + 5 x (1, 0, 0) = (5,
    // 2, -3). With the plane's point at the origin, p is just the matrix's translation, so mode 0
    // gives -5 + 2 - 3 = -6 and the first chain leads.
    Converted c = standard();
    Instance i(&c.header);
    ModelNode* bsp = c.node(fxstd::kBsp);
    auto* rec = static_cast<ModelNodeBspRecord*>(bsp->data);
    const float normal[3] = {2, -3, 5};
    for (int k = 0; k < 3; ++k) {
        rec->normal[k] = normal[k];
        rec->point[k] = 0;
    }
    // Built once to give the instance its matrices. The loop then overwrites the matrix and only
    // updates relations; another build would replace the hand-made one.
    build(&i.inst);
    Mtxf* m = modelFindNodeMtx(&i.inst, bsp, 0);
    ASSERT_NE(m, nullptr);
    for (const Case& t : cases) {
        SCOPED_TRACE(t.mode);
        *m = Mtxf{{{0, 1, 0, 0}, {0, 0, 1, 0}, {1, 0, 0, 0}, {t.at[0], t.at[1], t.at[2], 1}}};
        rec->normalMode = t.mode;
        modelUpdateAllRelations(&i.inst);
        EXPECT_EQ(bsp->child, t.chainAFirst ? c.node(fxstd::kBspDlA) : c.node(fxstd::kBspDlB));
    }
}

TEST_F(ModelMatrices, ViewSelectorPicksTheTableByteOfTheViewDirection) {
    FxModelDesc d = fixture::fxStandardModel();
    fixture::FxModelNode& n = d.nodes[fxstd::kBbox];
    n.typeWord = MODELNODE_OP07;
    n.record = fixture::fxRecord(MODELNODE_OP07);
    for (uint32_t k = 0; k < 400; ++k) fixture::fxSet8(n.record, modelfmt::op07::kTable + k, uint8_t(k));
    // On a little-endian host the converted half 0x1234 lies in memory as 0x34, 0x12. Position 400
    // is thus 0x34 and 401 is 0x12, the value the last case expects.
    fixture::fxSet16(n.record, modelfmt::op07::kHalves, 0x1234);
    Converted c = standard(d);
    Instance i(&c.header);
    ModelNode* op07 = c.node(fxstd::kBbox);
    struct Case {
        Coord3d root;
        uint32_t want;
    };
    const Case cases[] = {
        {{0, 0, -10}, 185}, // side on: elevation row 16, azimuth 0
        {{0, -10, 0}, 0},   // from straight above
        {{0, 10, 0}, 0x12}, // from below: position 401, the second byte of the following field
    };
    for (const Case& k : cases) {
        i.root()->rootPos = k.root;
        build(&i.inst);
        // The selected table byte is stored widened to a 32-bit slot, so the whole word is
        // compared and stray upper bits would show.
        EXPECT_EQ(*static_cast<uint32_t*>(modelGetNodeRwData(&i.inst, op07)), k.want) << k.root.y << " " << k.root.z;
    }
}

TEST_F(ModelMatrices, QueriesFindTheNearestMatrix) {
    Converted c = standard();
    Instance i(&c.header);
    modelSetScale(&i.inst, 2.0f);
    Coord3d dir;
    // Without matrices the answer is straight along z, divided by the model's scale: 1 / 2 = 0.5.
    modelGetRootViewDirection(&i.inst, &dir); // nothing built yet
    EXPECT_EQ(dir.x, 0.0f);
    EXPECT_EQ(dir.z, 0.5f);
    i.root()->rootPos = {3, 0, -4};
    build(&i.inst);
    modelGetRootViewDirection(&i.inst, &dir);
    // The root at (3, 0, -4) is 5 away, so the unit direction back to the viewer is (-0.6, 0,
    // 0.8); dividing by the scale of 2 gives (-0.3, 0, 0.4). The depth checked below is plain -z,
    // 4, without the scale.
    EXPECT_NEAR(dir.x, -0.3f, 1e-6f);
    EXPECT_NEAR(dir.y, 0.0f, 1e-6f);
    EXPECT_NEAR(dir.z, 0.4f, 1e-6f);
    EXPECT_EQ(getsubmatrix(&i.inst), &mtx[0]);
    EXPECT_NEAR(modelGetRootViewDepth(&i.inst), 4.0f, 1e-6f);
    EXPECT_EQ(getsubmatrix(nullptr), nullptr);
    EXPECT_EQ(modelGetRootViewDepth(nullptr), 0.0f);

    ModelNode* dl = c.node(fxstd::kDl);
    // A display list node owns no matrix, so the search climbs to the GROUP above it and returns
    // index 1. That GROUP has no half form, so asking for one gives -1, and a null pointer from
    // the matrix query.
    EXPECT_EQ(modelFindNodeMtx(&i.inst, dl, 0), &mtx[1]);
    EXPECT_EQ(modelFindNodeMtxIndex(dl, MODEL_MTX_HALF), -1);
    EXPECT_EQ(modelFindNodeMtx(&i.inst, dl, MODEL_MTX_HALF), nullptr);
    EXPECT_EQ(modelFindNodeMtxIndex(c.node(fxstd::kHeader), 0), 0);
    EXPECT_EQ(modelFindNodeMtxIndex(nullptr, 0), -1);
    EXPECT_EQ(modelAllocRenderPos(nullptr), nullptr);
}

// An absent base matrix, instance, context or header ends the build before any matrix is taken:
// the cursor stays where it was, and renderPos stays null. For the two null arguments, returning
// without a crash is the point.
TEST_F(ModelMatrices, MissingPiecesStopTheBuild) {
    Converted c = standard();
    Instance i(&c.header);
    ctx.baseMtx = nullptr;
    ctx.mtxList = mtx.data();
    instcalcmatrices(&ctx, &i.inst);
    EXPECT_EQ(i.inst.renderPos, nullptr);
    EXPECT_EQ(ctx.mtxList, mtx.data());
    instcalcmatrices(&ctx, nullptr);
    instcalcmatrices(nullptr, &i.inst);
    ModelInstance noHeader{};
    ctx.baseMtx = &base;
    instcalcmatrices(&ctx, &noHeader);
    EXPECT_EQ(ctx.mtxList, mtx.data());
}

TEST_F(ModelMatrices, CharacterJointWritesAreTracedWhenAsked) {
    FxModelDesc d = fixture::fxStandardModel();
    // Matrix 5 is among the traced indices, while the GROUP's usual 1 is not; the count of 6 makes
    // room for it.
    fixture::fxSet16(d.nodes[fxstd::kGroup].record, modelfmt::group::kMain, 5);
    Converted c = standard(d, 6);
    Instance i(&c.header);
    // The trace reads the character number from the first 16-bit value behind the owner pointer,
    // so a small array starting with 7 can stand in for a character.
    int16_t chr[4] = {7, 0, 0, 0};
    i.inst.owner = chr;
    testsupport::setSwitch("HALVO_TRACE_GUARD_MATRIX_WRITES", "1");
    testing::internal::CaptureStderr();
    build(&i.inst);
    const std::string out = testing::internal::GetCapturedStderr();
    testsupport::setSwitch("HALVO_TRACE_GUARD_MATRIX_WRITES", nullptr);
    char head[256];
    std::snprintf(head, sizeof head, "[GUARD_MTX_WRITE] frame=%d chrnum=7 slot=5 addr=%p tag=d8b0_main node=%p",
                  g_frame_count_diag, static_cast<void*>(&mtx[5]), static_cast<void*>(c.node(fxstd::kGroup)));
    // rfind with position 0 can match only at the start, so this checks the prefix and leaves the
    // rest of the line free.
    EXPECT_EQ(out.rfind(head, 0), 0u) << out;
    EXPECT_NE(out.find("\n  result_row3=(1.0,2.0,3.0,1.0) diag=(1.0000,1.0000,1.0000,1.0000)\n"), std::string::npos) << out;
    // Matrices outside 5 and 16-48, and instances without owner, are not traced.
    i.inst.owner = nullptr;
    testsupport::setSwitch("HALVO_TRACE_GUARD_MATRIX_WRITES", "1");
    testing::internal::CaptureStderr();
    build(&i.inst);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    testsupport::setSwitch("HALVO_TRACE_GUARD_MATRIX_WRITES", nullptr);
}

// Both matrix traces are on whenever their switch is set, whatever its value; unset, they are off.
TEST_F(ModelMatrices, MatrixTracesAreOnWheneverTheirSwitchIsSet) {
    FxModelDesc d = fixture::fxStandardModel();
    fixture::fxSet16(d.nodes[fxstd::kGroup].record, modelfmt::group::kMain, 5);
    const struct Case {
        const char* value; // null: unset
        bool on;
    } cases[] = {{nullptr, false}, {"0", true}, {"", true}, {"1", true}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.value ? k.value : "(unset)");
        Converted c = standard(d);
        Instance i(&c.header);
        int16_t chr[4] = {7, 0, 0, 0};
        i.inst.owner = chr;
        for (const char* name : {"HALVO_RENDER_POS_DIAG", "HALVO_TRACE_GUARD_MATRIX_WRITES"}) {
            if (k.value) setenv(name, k.value, 1);
            else unsetenv(name);
        }
        // Reset after each change to the environment, here and after the run, so that the switches
        // are looked up again and one case's setting does not carry into the next.
        port_env_reset_for_tests();
        c.header.matrixCount = 2; // six needed: the count is reported when it is worked out again
        c.header.renderPosCount = 0;
        testing::internal::CaptureStderr();
        modelGetRenderPosCountForObject(&c.header);
        // The count query above produces the first trace and this build the second. The order
        // matters: the query raises the count from 2 to 6 before the build writes matrix 5.
        build(&i.inst);
        const std::string out = testing::internal::GetCapturedStderr();
        unsetenv("HALVO_RENDER_POS_DIAG");
        unsetenv("HALVO_TRACE_GUARD_MATRIX_WRITES");
        port_env_reset_for_tests();
        EXPECT_EQ(out.find("[RENDER_POS_COUNT]") != std::string::npos, k.on) << out;
        EXPECT_EQ(out.find("[GUARD_MTX_WRITE]") != std::string::npos, k.on) << out;
        // Each pass converts its own model, so converted files are released per pass instead of
        // piling up across the cases.
        modelConvertFreeAll();
    }
}
