// Shot tests against model boxes: the slab test in a matrix's frame, the (squashed) spheres of type-17
// nodes, the resumable walk over an instance's hit volumes and the budgeted box trace.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "game/boss/boss.h"
#include "game/model/model.h"
#include "game/model/model_local.h"
#include "platform/env/port_env.h"
#include "platform/log/log_budget.h"
#include "tests/game/model/joint_fixture.h"

using namespace modeltest;
using fixture::FxModelDesc;
using fixture::FxRef;

namespace {

// Fires rays at hand-placed boxes and spheres, first through the single-volume tests and then
// through the walk that strings them together. Expected hits follow from matrices set directly in
// a JointInstance, so no animation is involved. The walk keeps its place in a cursor that the
// caller owns and passes back to get the next volume. The trace tests capture stderr and count
// tagged lines; they depend on environment variables that are cached and on a line budget that
// outlives a single call, so both have to be reset before a new setting can be measured.
int countModelShot(const std::string& s, const char* tag) {
    int n = 0;
    for (size_t p = 0; (p = s.find(tag, p)) != std::string::npos; ++p) ++n;
    return n;
}

// The scale sits on the diagonal, so each of the three axes has length s, while the translation
// stays unscaled: a local x of 1 lands at s + tx.
Mtxf scaled(float s, float tx) {
    Mtxf m = translation(tx, 0, 0);
    m.m[0][0] = m.m[1][1] = m.m[2][2] = s;
    return m;
}

// A HEADER root over an anchor (OP16) and a sphere (type 17), as the record layouts put them, byte by
// byte; no switch or image table, so the root sits at 0.
const std::vector<uint8_t> kAnchorAndSphereFile = {
    // 0: HEADER node: type, unread, data -> 72, parent, next, previous, child -> 24
    0x00, 0x01, 0x00, 0x00, 0x05, 0x00, 0x00, 0x48, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x18,
    // 24: OP16 node: data -> 88, parent -> 0, next -> 48
    0x00, 0x10, 0x00, 0x00, 0x05, 0x00, 0x00, 0x58, 0x05, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x30,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    // 48: type-17 node with option bits 0x2200: data -> 112, parent -> 0, previous -> 24
    0x22, 0x11, 0x00, 0x00, 0x05, 0x00, 0x00, 0x70, 0x05, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x05, 0x00, 0x00, 0x18, 0x00, 0x00, 0x00, 0x00,
    // 72: HEADER record: matrix 0, no far node, four 16-bit fields 0
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    // 88: OP16 record: 1.0, 2.0, 3.0; switch numbers 5 (lower half) and 7 (upper half), then 9; size 6.0
    0x3F, 0x80, 0x00, 0x00, 0x40, 0x00, 0x00, 0x00, 0x40, 0x40, 0x00, 0x00, 0x00, 0x07, 0x00, 0x05,
    0x00, 0x00, 0x00, 0x09, 0x40, 0xC0, 0x00, 0x00,
    // 112: type-17 record: part 117, squared radius 4.0, centre (0, 40.0, 0), linked node -> 24,
    // squash a -0.5, b 3.0
    0x00, 0x00, 0x00, 0x75, 0x40, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x42, 0x20, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x18, 0xBF, 0x00, 0x00, 0x00, 0x40, 0x40, 0x00, 0x00,
};

// Copies the bits instead of converting the number: the word 0x40800000 gives 4.0, where a cast
// would give about a billion.
float asFloat(uint32_t w) {
    float f;
    std::memcpy(&f, &w, sizeof f);
    return f;
}

// The bytes written out by hand are the reference for both directions. The fixture builder must
// produce them exactly, and the converter must read them back to the same values, so a layout
// mistake shared by builder and converter cannot cancel itself out.
TEST_F(ModelTest, AnchorAndSphereRecordsReadAsTheirLayoutsSay) {
    using namespace fixture;
    FxModelDesc d;
    d.nodes.resize(3);
    d.nodes[0].typeWord = MODELNODE_HEADER;
    d.nodes[0].hasRecord = true;
    d.nodes[0].record = fxRecord(MODELNODE_HEADER);
    d.nodes[1].typeWord = MODELNODE_OP16;
    d.nodes[1].hasRecord = true;
    d.nodes[1].record = fxRecord(MODELNODE_OP16);
    for (int i = 0; i < 3; ++i) fxSetF(d.nodes[1].record, uint32_t(4 * i), float(i + 1));
    // Two 16-bit numbers share one word, 5 in the lower half and 7 in the upper. Stored
    // big-endian, that gives the bytes 00 07 00 05 of the table.
    fxSet32(d.nodes[1].record, 12, 7u << 16 | 5u);
    fxSet32(d.nodes[1].record, 16, 9u);
    fxSetF(d.nodes[1].record, 20, 6.0f);
    d.nodes[2].typeWord = MODELNODE_OP17 | 0x2200;
    d.nodes[2].hasRecord = true;
    d.nodes[2].record = fxRecord(MODELNODE_OP17);
    fxSet32(d.nodes[2].record, modelfmt::op17::kWords, 117);
    fxSetF(d.nodes[2].record, modelfmt::op17::kWords + 4, 4.0f);
    // The centre takes words 2 to 4, so byte 12 is its y. The other two coordinates are not set
    // here and must come out as zero bytes.
    fxSetF(d.nodes[2].record, modelfmt::op17::kWords + 12, 40.0f);
    fxSetRef(d.nodes[2].record, modelfmt::op17::kNode, FxRef::node(1));
    fxSetF(d.nodes[2].record, modelfmt::op17::kWordA, -0.5f);
    fxSetF(d.nodes[2].record, modelfmt::op17::kWordB, 3.0f);
    fxLinkChildren(d, 0, {1, 2});
    EXPECT_EQ(fxModelBytes(d), kAnchorAndSphereFile);

    Converted k = convertBytes(kAnchorAndSphereFile, ModelFileHeader{});
    ASSERT_NE(k.header.root, nullptr);
    ModelNode* anchor = k.header.root->child;
    ASSERT_NE(anchor, nullptr);
    ModelNode* sphere = anchor->next;
    ASSERT_NE(sphere, nullptr);
    const auto* a = static_cast<const ModelNodeOp16Record*>(anchor->data);
    EXPECT_EQ(asFloat(a->words[0]), 1.0f);
    EXPECT_EQ(asFloat(a->words[2]), 3.0f);
    EXPECT_EQ(a->words[3] & 0xFFFF, 5u); // first switch
    EXPECT_EQ(a->words[3] >> 16, 7u);    // second
    EXPECT_EQ(a->words[4] & 0xFFFF, 9u); // third
    EXPECT_EQ(asFloat(a->words[5]), 6.0f);
    // The option bits survive the conversion inside the type field, so code that wants the bare
    // node type has to mask them off.
    EXPECT_EQ(sphere->type, MODELNODE_OP17 | 0x2200);
    const auto* s = static_cast<const ModelNodeOp17Record*>(sphere->data);
    EXPECT_EQ(s->words[0], 117u);
    EXPECT_EQ(asFloat(s->words[1]), 4.0f);
    EXPECT_EQ(asFloat(s->words[3]), 40.0f);
    // The file's reference to offset 24 must have become a pointer to the converted anchor, the
    // same node the tree links reach.
    EXPECT_EQ(s->node, anchor);
    EXPECT_EQ(asFloat(uint32_t(s->wordA)), -0.5f);
    EXPECT_EQ(asFloat(uint32_t(s->wordB)), 3.0f);
}

TEST(ModelRayHitsBox, SlabsInTheMatricesFrame) {
    const ModelNodeBboxRecord box{1, -1, 1, -1, 1, -1, 1};
    const Mtxf identity = translation(0, 0, 0);
    Mtxf flat = identity;
    // Clears the y axis of the matrix. The ray used with it would pass through the box under the
    // identity, so the miss comes from the axis having no length.
    flat.m[1][0] = flat.m[1][1] = flat.m[1][2] = 0;
    const Mtxf twice = scaled(2, 10); // local x = (world x - 10) / 2
    // Hits need the ray's intervals in all three slabs to overlap at or ahead of the start. With
    // direction (0, 1, 1) from (0.5, 0, -5), y is inside for t from -1 to 1 and z for t from 4 to
    // 6, so there is no hit. Under the doubled matrix, world x 11.5 is local 0.75 and inside,
    // while 12.5 is local 1.25 and outside. The diagonal ray reaches the box centre (10, 0, 0) at
    // t = 30.
    const struct Case {
        const char* name;
        const Mtxf* m;
        Coord3d point, dir;
        bool hit;
    } cases[] = {
        {"straight through", &identity, {0, 0, -5}, {0, 0, 1}, true},
        {"parallel to the x faces, inside their slab", &identity, {0.5f, 0, -5}, {0, 0, 1}, true},
        {"parallel on a face", &identity, {1, 1, -5}, {0, 0, 1}, true},
        {"parallel to the x faces, outside their slab", &identity, {1.5f, 0, -5}, {0, 0, 1}, false},
        {"parallel inside, the other slabs never overlap", &identity, {0.5f, 0, -5}, {0, 1, 1}, false},
        {"wholly behind the start", &identity, {0, 0, 5}, {0, 0, 1}, false},
        {"starting inside", &identity, {0, 0, 0}, {0, 0, 1}, true},
        {"a zero-length axis", &flat, {0, 0, -5}, {0, 0, 1}, false},
        {"axes of length 2, inside", &twice, {11.5f, 0, -5}, {0, 0, 1}, true},
        {"axes of length 2, outside", &twice, {12.5f, 0, -5}, {0, 0, 1}, false},
        {"axes of length 2, diagonal", &twice, {7, -3, -30}, {0.1f, 0.1f, 1}, true},
    };
    for (const Case& k : cases) EXPECT_EQ(modelRayHitsBox(&box, k.m, &k.point, &k.dir), k.hit) << k.name;
    const Coord3d p{0, 0, -5}, d{0, 0, 1};
    EXPECT_FALSE(modelRayHitsBox(&box, nullptr, &p, &d));
    EXPECT_FALSE(modelRayHitsBox(nullptr, &identity, &p, &d));
}

struct ModelShot : JointModelTest {
    // The variables are removed before the cached environment is reset, so a value exported in the
    // shell or left by another test cannot switch tracing on here.
    void SetUp() override {
        JointModelTest::SetUp();
        unsetenv("HALVO_BBOX_TRACE");
        unsetenv("HALVO_BBOX_TRACE_BUDGET");
        port_env_reset_for_tests();
    }
    // Undoes the same settings while the fixture still exists, then lets the base class finish.
    // One test also calls this by hand, so it has to bear running twice.
    void TearDown() override {
        unsetenv("HALVO_BBOX_TRACE");
        unsetenv("HALVO_BBOX_TRACE_BUDGET");
        port_env_reset_for_tests();
        JointModelTest::TearDown();
    }
};

// The sphere has squared radius 4 around its local centre (0, 40, 0); the upper body's matrix sits at
// (10, 0, 0) and the lower body's at (10, 20, 0). Squash factors: a = -0.5 (halves the offset along
// its axis), b = 3 (quadruples it).
TEST_F(ModelShot, SpheresTakeTheirCentreAndSquashFromTheOptionBits) {
    JointInstance x(&c.header);
    x.mtx[1] = translation(10, 0, 0);
    x.mtx[2] = translation(10, 20, 0);
    ModelNode* sphere = node(fxjoint::kSphere);
    const Coord3d alongZ{0, 0, 1};
    // A ray hits when its squared, squashed distance from the centre stays within 4 and the centre
    // is not behind the start. A miss distance of 2.5 gives 6.25 and fails; halved by a it is
    // 1.25, giving 1.5625, and hits. A distance of 0.75 hits as it is, but b makes it 3, giving 9,
    // and it misses. Options 0x100 and 0x200 choose the centre, 0x800, 0x1000 and 0x2000 the axis
    // squashed by a, and 0x400 squashes x by a and y by b.
    const struct Case {
        const char* name;
        uint16_t options;
        Coord3d point, dir;
        bool hit;
    } cases[] = {
        {"local centre", 0x100, {10, 40, -10}, alongZ, true},
        {"local centre, passing 3 away", 0x100, {10, 43, -10}, alongZ, false},
        {"midpoint of the two matrices", 0x200, {10, 10, -10}, alongZ, true},
        {"midpoint, aimed at the local centre", 0x200, {10, 40, -10}, alongZ, false},
        {"the matrix's own position", 0, {10, 0, -10}, alongZ, true},
        {"centre behind the ray, start inside", 0x100, {10, 40, 1}, alongZ, false},
        {"centre ahead, start inside", 0x100, {10, 40, -1}, alongZ, true},
        {"2.5 off along x, unsquashed", 0x100, {12.5f, 40, -10}, alongZ, false},
        {"2.5 off along x, axis 0 by a", 0x900, {12.5f, 40, -10}, alongZ, true},
        {"2.5 off along y, axis 1 by a", 0x1100, {10, 42.5f, -10}, alongZ, true},
        {"2.5 off along z, axis 2 by a", 0x2100, {0, 40, 2.5f}, {1, 0, 0}, true},
        {"2.5 off along z, unsquashed", 0x100, {0, 40, 2.5f}, {1, 0, 0}, false},
        {"both axes: 2.5 off along x meets a", 0x500, {12.5f, 40, -10}, alongZ, true},
        {"both axes: 0.75 off along y meets b", 0x500, {10, 40.75f, -10}, alongZ, false},
        {"0.75 off along y, unsquashed", 0x100, {10, 40.75f, -10}, alongZ, true},
    };
    for (const Case& k : cases) {
        // Only the option bits change between cases; the node type in the low bits has to stay.
        sphere->type = uint16_t(MODELNODE_OP17 | k.options);
        EXPECT_EQ(modelShotHitsOp17Node(x.get(), sphere, &k.point, &k.dir), k.hit) << k.name;
    }
    sphere->type = fxjoint::kSphereTypeWord;
    const Coord3d p{10, 40, -10};
    x->renderPos = nullptr;
    EXPECT_FALSE(modelShotHitsOp17Node(x.get(), sphere, &p, &alongZ));
}

// Matrices at the origin: a ray up the y axis meets every volume of the model; the walk hands them
// back one by one in walk order.
TEST_F(ModelShot, TheWalkReturnsEachVolumeOnceAndResumesAfterTheLast) {
    JointInstance x(&c.header);
    const Coord3d pos{0, -50, 0}, dir{0, 1, 0};
    ModelNode* cursor = node(fxjoint::kBoxL); // a stale cursor: the first form starts over
    std::vector<int32_t> parts;
    std::set<ModelNode*> seen;
    int32_t part = modelFindFirstShotHitNode(x.get(), &pos, &dir, &cursor);
    // The guard ends the loop if the walk never reports 0, so a cursor that fails to advance shows
    // up as a failed comparison instead of a hang.
    for (int guard = 0; part != 0 && guard < 20; ++guard) {
        parts.push_back(part);
        EXPECT_TRUE(seen.insert(cursor).second) << "node returned twice: part " << part;
        part = modelFindShotHitNode(x.get(), &pos, &dir, &cursor);
    }
    EXPECT_EQ(parts, (std::vector<int32_t>{fxjoint::kPartU1, fxjoint::kPartU2, fxjoint::kPartSphere,
                                           fxjoint::kPartL, fxjoint::kPartS}));
    EXPECT_EQ(cursor, nullptr);

    // A switch turned off is not entered, whatever its links say; the same call resumes after it.
    ModelNode* sw = node(fxjoint::kSwitch);
    // The override is keyed by instance and by the node's offset relative to the root, and 0 turns
    // the switch off for this instance.
    portSetNodeToggleOverride(x.get(), modelNodeRelativeOffset(&c.header, sw), 0);
    cursor = node(fxjoint::kBoxL);
    // Links the child by hand, so the walk can only pass the switch by consulting the override.
    // Resuming after kBoxL then finds nothing, where the earlier walk still found kPartS, and the
    // link is null again afterwards.
    sw->child = node(fxjoint::kSwitchDl);
    EXPECT_EQ(modelFindShotHitNode(x.get(), &pos, &dir, &cursor), 0);
    EXPECT_EQ(sw->child, nullptr);
    // Overrides live in a table shared between instances, so this entry is taken out before the
    // remaining checks.
    portClearNodeToggleOverridesForModel(x.get());

    // Without matrices nothing is hit; without a tree the walk has nothing to visit.
    x->renderPos = nullptr;
    EXPECT_EQ(modelFindFirstShotHitNode(x.get(), &pos, &dir, &cursor), 0);
    // A copy of the header loses its root, leaving the fixture's own header intact. The matrices
    // are put back below, so the missing tree alone accounts for the 0.
    ModelFileHeader rootless = c.header;
    rootless.root = nullptr;
    x->renderPos = x.mtx.data();
    x->header = &rootless;
    EXPECT_EQ(modelFindFirstShotHitNode(x.get(), &pos, &dir, &cursor), 0);
}

// A test that runs after one which spent the game's run-once lines starts as the program does.
TEST_F(ModelShot, ATestAfterOneThatSpentTheRunOnceLinesStartsFresh) {
    // Takes the fixture as an argument so that the identical two calls can run on this test and on
    // the simulated next one. With a budget of 1, the first call prints its line and the second is
    // counted as dropped.
    const auto twoCalls = [](ModelShot& t) {
        JointInstance x(&t.c.header);
        x.mtx[1] = translation(1, 2, 3);
        const Coord3d pos{1, 5, -10}, dir{0, 0, 1};
        setenv("HALVO_BBOX_TRACE", "1", 1);
        setenv("HALVO_BBOX_TRACE_BUDGET", "1", 1);
        port_env_reset_for_tests();
        testing::internal::CaptureStderr();
        for (int n = 0; n < 2; ++n) modelShotHitsBboxNode(x.get(), t.node(fxjoint::kBoxU1), &pos, &dir);
        return countModelShot(testing::internal::GetCapturedStderr(), "[BBOX_TRACE] ");
    };
    EXPECT_EQ(twoCalls(*this), 1);
    const LogBudget* trace = logBudgetFind("bbox_trace");
    ASSERT_NE(trace, nullptr);
    EXPECT_EQ(trace->printed(), 1);
    EXPECT_EQ(trace->dropped(), 1);

    // Plays the change from one test to the next by hand: this fixture is torn down and a second
    // one set up inside the same process, where the budget's counters would otherwise carry over.
    TearDown();
    struct Next : ModelShot {
        void TestBody() override {}
    } next; // the next test's start
    next.SetUp();
    // Read through the pointer obtained before the change, so the same budget object has been set
    // back to zero, not replaced by another.
    EXPECT_EQ(trace->printed(), 0);
    EXPECT_EQ(trace->dropped(), 0);
    EXPECT_EQ(twoCalls(next), 1);
    next.TearDown();
}

TEST_F(ModelShot, BoxTestsAreTracedWithinTheirBudget) {
    JointInstance x(&c.header);
    x.mtx[1] = translation(1, 2, 3);
    ModelNode* box = node(fxjoint::kBoxU1);
    const Coord3d pos{1, 5, -10}, dir{0, 0, 1};
    const auto run = [&](int calls) {
        testing::internal::CaptureStderr();
        for (int n = 0; n < calls; ++n) modelShotHitsBboxNode(x.get(), box, &pos, &dir);
        return testing::internal::GetCapturedStderr();
    };
    // Each case makes 100 calls, more than the default budget of 80, so the limit is visible.
    // Unset, empty and "0" leave tracing off, while "1" and "on" enable it. An empty budget counts
    // as unset, "0" prints nothing and "-1" removes the limit, giving all 100 lines.
    const struct Case {
        const char* trace;  // null: unset
        const char* budget; // null: unset
        int lines;
    } cases[] = {{nullptr, nullptr, 0}, {"0", nullptr, 0},  {"", nullptr, 0}, {"1", nullptr, 80},
                 {"on", "", 80},        {"1", "3", 3},      {"1", "0", 0},    {"1", "-1", 100}};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << (k.trace ? k.trace : "(unset)") << " / " << (k.budget ? k.budget : "(unset)"));
        if (k.trace) setenv("HALVO_BBOX_TRACE", k.trace, 1);
        else unsetenv("HALVO_BBOX_TRACE");
        if (k.budget) setenv("HALVO_BBOX_TRACE_BUDGET", k.budget, 1);
        else unsetenv("HALVO_BBOX_TRACE_BUDGET");
        // The environment is cached and the count of printed lines persists, so both are reset for
        // each case. Without gameReset, lines spent by one case would be missing from the next.
        port_env_reset_for_tests();
        gameReset();
        EXPECT_EQ(countModelShot(run(100), "[BBOX_TRACE] "), k.lines);
    }

    setenv("HALVO_BBOX_TRACE", "1", 1);
    setenv("HALVO_BBOX_TRACE_BUDGET", "1", 1);
    port_env_reset_for_tests();
    gameReset();
    char want[512];
    // The offset is relative to the root node, hit is the part number, and the box bounds are
    // printed in local space while mtx_pos gives the matrix's translation.
    std::snprintf(want, sizeof want,
                  "[BBOX_TRACE] rel=0x%x hit=%d result=1 shot_pos=(1.00,5.00,-10.00) shot_dir=(0.0000,0.0000,1.0000) "
                  "bbox=(-5.00,0.00,-5.00)-(5.00,20.00,5.00) mtx_pos=(1.00,2.00,3.00) axis0=(1.000,0.000,0.000) "
                  "axis1=(0.000,1.000,0.000) axis2=(0.000,0.000,1.000)\n",
                  unsigned(c.layout.nodeOffsets[fxjoint::kBoxU1] - c.layout.nodeOffsets[fxjoint::kHeader]),
                  fxjoint::kPartU1);
    EXPECT_EQ(run(1), want);

    // The walk's own lines: each node visited, then the box's result.
    setenv("HALVO_BBOX_TRACE_BUDGET", "-1", 1);
    // There is no gameReset here: the one line allowed before is already spent, and the budget of
    // -1 lifts that limit once the environment is read again.
    port_env_reset_for_tests();
    testing::internal::CaptureStderr();
    // A null cursor starts the walk at the root, just as the first form does.
    ModelNode* cursor = nullptr;
    modelFindShotHitNode(x.get(), &pos, &dir, &cursor);
    const std::string walk = testing::internal::GetCapturedStderr();
    EXPECT_EQ(cursor, box);
    char visit[128], result[128];
    std::snprintf(visit, sizeof visit, "[BBOX_TRACE] walk node=0x%p rel=0x%x op=10\n", static_cast<void*>(box),
                  unsigned(c.layout.nodeOffsets[fxjoint::kBoxU1] - c.layout.nodeOffsets[fxjoint::kHeader]));
    std::snprintf(result, sizeof result, "[BBOX_TRACE] walk bbox node=0x%p result=1 hit=%d\n", static_cast<void*>(box),
                  fxjoint::kPartU1);
    // The visit line has to come before the result line, since a node is announced before its box
    // is tested.
    const size_t at = walk.find(visit);
    ASSERT_NE(at, std::string::npos) << walk;
    EXPECT_LT(at, walk.find(result));
    // A count of 3 also shows that the walk stops at the first hit and does not go on to later
    // nodes.
    EXPECT_EQ(countModelShot(walk, "walk node="), 3); // the upper body, its list, then the box
}

} // namespace
