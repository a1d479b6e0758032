// Root and part placement: position and yaw of the root, sizes, and the root's move along the
// animation's root motion with the owner's correction.
#include <gtest/gtest.h>

#include "game/model/model.h"
#include "tests/game/model/model_files.h"
#include "tools/fixture/fixture_model.h"

using namespace modeltest;
namespace fxstd = fixture::fxstd;

namespace {

// Checks where a model's root ends up by writing chosen values into the root's runtime data,
// calling a placement function and comparing the numbers left behind. The setters are tested for
// how they carry the stored animation samples along with the root, and subcalcpos for how it turns
// those samples into a position and heading. Two callbacks play the owner's correction, whose
// return value decides whether the changed candidate is used. The model is converted anew for each
// test, so edits to its header or records do not reach the next one.
struct ModelPlace : ModelTest {
    Converted c = convert(fixture::fxStandardModel(), headerFor(fixture::kFxStandardModelFile));
    void SetUp() override { modelCalculateRwDataLen(&c.header); }
};

void expectNear(const Coord3d& got, const Coord3d& want) {
    EXPECT_NEAR(got.x, want.x, 1e-4f);
    EXPECT_NEAR(got.y, want.y, 1e-4f);
    EXPECT_NEAR(got.z, want.z, 1e-4f);
}

// Moves the candidate 2 units along x and accepts it.
int32_t nudgeX(ModelInstance*, const Coord3d*, Coord3d* candidate, float*) {
    candidate->x += 2.0f;
    return 1;
}
// The candidate is moved far away before the refusal, so a caller that used it despite the 0 would
// be off by 100 in x.
int32_t veto(ModelInstance*, const Coord3d*, Coord3d* candidate, float*) {
    candidate->x += 100.0f;
    return 0;
}

} // namespace

TEST_F(ModelPlace, TurningTheRootCarriesBothSampleAnglesAcrossZero) {
    Instance i(&c.header);
    ModelRootRwData* rw = i.root();
    rw->heading = 6.0f;
    rw->rootAngle = 5.9f;
    rw->animAngle = 1.0f;
    // The turn is 0.5 - 6.0 = -5.5. rootAngle becomes 5.9 - 5.5 = 0.4; animAngle becomes 1.0 - 5.5
    // = -4.5 and gains a full turn to end at 1.7831855.
    setsubroty(&i.inst, 0.5f);
    EXPECT_NEAR(rw->rootAngle, 0.4f, 1e-5f);
    EXPECT_NEAR(rw->animAngle, 1.7831855f, 1e-5f);
    EXPECT_EQ(rw->heading, 0.5f);
    EXPECT_EQ(getsubroty(&i.inst), 0.5f);
}

TEST_F(ModelPlace, MovingTheRootShiftsTheSamplesAcrossTheGroundOnly) {
    Instance i(&c.header);
    ModelRootRwData* rw = i.root();
    rw->rootPos = {1, 2, 3};
    rw->nextRoot = {10, 20, 30};
    rw->curRoot = {11, 21, 31};
    rw->mergeNextRoot = {12, 22, 32};
    rw->mergeCurRoot = {13, 23, 33};
    const Coord3d to{11, 7, 0}; // moved by (10, 5, -3)
    setsuboffset(&i.inst, &to);
    expectNear(rw->rootPos, {11, 7, 0});
    // The samples take the shift in x and z but keep their own heights: nextRoot goes from y 20 to
    // y 20, although the root rose by 5.
    expectNear(rw->nextRoot, {20, 20, 27});
    expectNear(rw->curRoot, {21, 21, 28});
    expectNear(rw->mergeNextRoot, {22, 22, 29});
    expectNear(rw->mergeCurRoot, {23, 23, 30});
    Coord3d got;
    getsuboffset(&i.inst, &got);
    expectNear(got, {11, 7, 0});
}

TEST_F(ModelPlace, PartRootsMoveTheirRecord) {
    Instance i(&c.header);
    ModelNode* group = c.node(fxstd::kGroup);
    c.header.root = group; // a model whose root is a joint
    Coord3d got;
    getsuboffset(&i.inst, &got);
    expectNear(got, {1, 2, 3});
    const Coord3d to{4, 5, 6};
    setsuboffset(&i.inst, &to);
    expectNear(*reinterpret_cast<Coord3d*>(&static_cast<ModelNodeGroupRecord*>(group->data)->x), to);
    EXPECT_EQ(getsubroty(&i.inst), 0.0f);
}

TEST_F(ModelPlace, MissingArgumentsGiveZero) {
    Coord3d got{9, 9, 9};
    getsuboffset(nullptr, &got);
    expectNear(got, {0, 0, 0});
    EXPECT_EQ(getsubroty(nullptr), 0.0f);
    EXPECT_EQ(getinstsize(nullptr), 0.0f);
    EXPECT_EQ(getjointsize(nullptr, c.node(fxstd::kDl)), 0.0f);
    ModelInstance noHeader{};
    EXPECT_EQ(getinstsize(&noHeader), 0.0f);
    // These two calls have no result to compare; the check is that they return at all.
    setsubroty(&noHeader, 1.0f);
    subcalcpos(nullptr);
}

TEST_F(ModelPlace, SizesComeFromTheNearestSizedNode) {
    Instance i(&c.header);
    modelSetScale(&i.inst, 2.0f);
    EXPECT_EQ(getinstsize(&i.inst), 240.0f);               // radius 120
    EXPECT_EQ(getjointsize(&i.inst, c.node(fxstd::kDl)), 20.0f); // the GROUP above it: size 10
    EXPECT_EQ(getjointsize(&i.inst, nullptr), 0.0f);
    modelSetAnimTranslationScale(&i.inst, 0.25f);
    EXPECT_EQ(i.inst.animTransScale, 0.25f);
}

TEST_F(ModelPlace, RootMotionWithoutBlendPutsTheRootOnTheSample) {
    Instance i(&c.header);
    ModelRootRwData* rw = i.root();
    rw->curRoot = {5, 6, 7};
    rw->nextRoot = {50, 60, 70};
    rw->groundY = 100.0f;
    rw->rootAngle = 1.25f;
    rw->rootReset = 1;
    // Without blending the current sample counts alone and the ground height is added, y = 6 + 100
    // = 106. nextRoot lies far off, so any share of it would show.
    subcalcpos(&i.inst);
    expectNear(rw->rootPos, {5, 106, 7});
    EXPECT_EQ(rw->heading, 1.25f);
}

TEST_F(ModelPlace, RootMotionBlendsSamplesAndTheMergeHeight) {
    Instance i(&c.header);
    ModelRootRwData* rw = i.root();
    rw->curRoot = {0, 10, 0};
    rw->nextRoot = {8, 20, -4};
    rw->rootAngle = 6.0f;
    rw->animAngle = 0.2f;
    rw->rootReset = 1;
    rw->mergeRootValid = 1;
    rw->mergeCurRoot = {0, 40, 0};
    rw->mergeNextRoot = {0, 60, 0};
    i.inst.frac = 0.5f;
    i.inst.mergeWeight = 0.5f;
    i.inst.mergeFrac = 0.5f;
    // The heading takes the short way across zero: 0.2 is treated as 6.4831853, and half of the
    // step from 6.0 gives 6.2415927. The height is 15 + (50 - 15) * 0.5 = 32.5.
    subcalcpos(&i.inst);
    // Candidate (4, 15, -2); merge height 50 pulls y halfway.
    expectNear(rw->rootPos, {4, 32.5f, -2});
    EXPECT_NEAR(rw->heading, 6.2415927f, 1e-5f);
}

TEST_F(ModelPlace, TheOwnersCorrectionMovesTheSamplesToo) {
    Instance i(&c.header);
    ModelRootRwData* rw = i.root();
    rw->curRoot = {1, 0, 1};
    rw->nextRoot = {3, 0, 3};
    rw->mergeCurRoot = {5, 0, 5};
    rw->rootReset = 1;
    i.inst.rootMoveFunc = nudgeX;
    subcalcpos(&i.inst);
    // The callback turned the candidate (1, 0, 1) into (3, 0, 1). The same 2 units go into both
    // samples, so the next call starts from the corrected place instead of pulling the root back.
    expectNear(rw->rootPos, {3, 0, 1});
    expectNear(rw->curRoot, {3, 0, 1});
    expectNear(rw->nextRoot, {5, 0, 3});
    expectNear(rw->mergeCurRoot, {5, 0, 5}); // merge samples only move while valid

    // A veto keeps everything but the heading.
    i.inst.rootMoveFunc = veto;
    rw->rootAngle = 2.0f;
    subcalcpos(&i.inst);
    expectNear(rw->rootPos, {3, 0, 1});
    expectNear(rw->curRoot, {3, 0, 1});
    EXPECT_EQ(rw->heading, 2.0f);

    // Root motion off: nothing at all.
    rw->rootMotionOff = 1;
    rw->rootAngle = 3.0f;
    subcalcpos(&i.inst);
    EXPECT_EQ(rw->heading, 2.0f);
}
