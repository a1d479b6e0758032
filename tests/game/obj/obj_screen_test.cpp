// An object's record as other modules read it (prop, position, runtime flags, how far it is destroyed)
// and where an object drawn this frame lies in view space: its root and the reach of its model's boxes.
#include <gtest/gtest.h>

#include "game/model/model.h"
#include "game/obj/obj.h"
#include "game/prop/prop.h"
#include "tests/game/obj/photo_scene.h"

namespace {

using namespace phototest;

// Checks what other modules learn about an object from its record and from its place in view
// space. The record tests fill a zeroed ObjectRecord by hand and compare the accessors' answers
// with it. The bounds tests place the object of a PhotoScene and call objGetScreenBounds, which
// must either return 1 with root and extents filled, or return 0 with the extents left as they
// were.
TEST(ObjectRecord, DestructionStagesCountFourPointsOfDamageFromMinusFour) {
    const struct {
        uint8_t state;
        float damage;
        int32_t level;
    } cases[] = {
        {0, 9.0f, 0},     // not destroyed: the damage does not matter
        {OBJSTATE_DESTROYED, -4.0f, 0}, {OBJSTATE_DESTROYED, -1.0f, 0}, {OBJSTATE_DESTROYED, -4.5f, 0},
        {OBJSTATE_DESTROYED, -5.0f, -1}, {OBJSTATE_DESTROYED, -0.5f, 1}, {OBJSTATE_DESTROYED, 0.0f, 1},
        {OBJSTATE_DESTROYED, 3.9f, 1},   {OBJSTATE_DESTROYED, 4.0f, 2},   {OBJSTATE_DESTROYED, 9.0f, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "state " << int(c.state) << " damage " << c.damage);
        ObjectRecord obj{};
        obj.state = c.state;
        obj.damage = c.damage;
        // The expected levels fit damage cut to a whole number, plus 4, divided by 4 and rounded
        // down: 3.9 becomes 3 and 7 / 4 gives 1, while -5 becomes -1 / 4, which gives -1.
        EXPECT_EQ(objGetDestroyedLevel(&obj), c.level);
        // Healthy means level 0 exactly, so a destroyed object with damage -1 still passes, and
        // one at level -1 does not.
        EXPECT_EQ(objIsHealthy(&obj), c.level == 0);
    }
}

TEST(ObjectRecord, AccessorsReadTheRecordsFields) {
    PropRecord prop{};
    ObjectRecord obj{};
    obj.prop = &prop;
    obj.runtimepos = {1.5f, -2.0f, 300.0f};
    // The extra bit 0x80 shows that the flags come back whole, not masked down to the tagged bit.
    obj.runtimeflags = OBJ_RUNTIME_TAGGED | 0x80;
    EXPECT_EQ(objGetProp(&obj), &prop);
    EXPECT_EQ(objGetRuntimeFlags(&obj), OBJ_RUNTIME_TAGGED | 0x80);
    float pos[3];
    objGetRuntimePos(&obj, pos);
    EXPECT_EQ(pos[0], 1.5f);
    EXPECT_EQ(pos[1], -2.0f);
    EXPECT_EQ(pos[2], 300.0f);
}

TEST(ObjectScreenBounds, GiveTheRootAndTheReachOfEveryBoxInViewSpace) {
    PhotoScene s;
    s.place(30.0f, -40.0f, 300.0f);
    Coord3d pos;
    float x[2], y[2];
    ASSERT_EQ(objGetScreenBounds(&s.prop, &pos, x, y), 1);
    EXPECT_NEAR(pos.x, 30.0f, 1e-3f);
    EXPECT_NEAR(pos.y, -40.0f, 1e-3f);
    EXPECT_NEAR(pos.z, -300.0f, 1e-3f);
    // (largest, smallest): the top box reaches 30 above the root, the one under the switch 20 below.
    EXPECT_NEAR(x[0], 30.0f + kBoxHalfX, 1e-3f);
    EXPECT_NEAR(x[1], 30.0f - kBoxHalfX, 1e-3f);
    EXPECT_NEAR(y[0], -40.0f + kBoxAbove, 1e-3f);
    EXPECT_NEAR(y[1], -40.0f - kBoxBelow, 1e-3f);
}

TEST(ObjectScreenBounds, AnObjectNotDrawnOrBehindTheCameraHasNone) {
    enum class Change { NotDrawn, Behind, NoMatrices, NoModel };
    const struct {
        const char* name;
        Change change;
        bool rootWritten;
    } cases[] = {
        {"not drawn this frame", Change::NotDrawn, false},
        {"behind the camera", Change::Behind, true},
        {"no render matrices this frame", Change::NoMatrices, false},
        {"no model instance", Change::NoModel, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PhotoScene s;
        // Ahead is negative z in view space, so an object placed at -300 ends up at z +300; its
        // root is still written before the call returns 0.
        s.place(0.0f, 0.0f, c.change == Change::Behind ? -300.0f : 300.0f);
        if (c.change == Change::NotDrawn) s.prop.flags &= uint8_t(~PROPFLAG_ONSCREEN);
        if (c.change == Change::NoMatrices) s.instance.inst.renderPos = nullptr;
        if (c.change == Change::NoModel) s.obj.model = nullptr;
        // Each output starts at 7, which no case yields, so an untouched value can be told from a
        // written one.
        Coord3d pos = {7.0f, 7.0f, 7.0f};
        float x[2] = {7.0f, 7.0f}, y[2] = {7.0f, 7.0f};
        EXPECT_EQ(objGetScreenBounds(&s.prop, &pos, x, y), 0);
        if (c.rootWritten) { EXPECT_NEAR(pos.z, 300.0f, 1e-3f); }
        else EXPECT_EQ(pos.z, 7.0f);
        EXPECT_EQ(x[0], 7.0f) << "no extents";
    }
}

} // namespace
