// The object use test (reach, facing, the last accepted object chosen), collision switching, and the
// floor shading of objects: the tile's colour without its grey, and the easing toward it.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "game/obj/obj.h"
#include "game/obj/obj_local.h"
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "game/stan/stan.h"
#include "support/boot_fixture.h"
#include "support/player_standin.h"

namespace {

// Exercises object code on hand-built records: the use test, collision footprints and floor
// shading. The use tests share a fixture that places the current player's prop at the origin,
// looking along +z, so a case's position is also its offset from the player. They read the outcome
// from the global g_InteractProp, which the object test writes and a rejected object leaves
// untouched. The collision and shading tests need no fixture, since they pass local records and
// output arrays straight to the functions.
class ObjUse : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::playerViewStandInReset();
        // The records come from the stage bank.
        ASSERT_TRUE(testsupport::freshPool());
        // The pointers are cleared before a player is constructed, and the player must exist
        // before the lines below write through g_CurrentPlayer.
        reset_play_data_ptrs();
        init_player_data_ptrs_construct_viewports(1);
        self_.type = 6;
        g_CurrentPlayer->prop = &self_;
        g_CurrentPlayer->yaw = 0.0f; // looking along +z
        g_InteractProp = nullptr;
    }
    void TearDown() override {
        testsupport::playerViewStandInReset();
        reset_play_data_ptrs();
        g_InteractProp = nullptr;
    }
    // A use-button object on screen at a position.
    static void usable(ObjectRecord& obj, PropRecord& prop, Coord3d at) {
        // Both records are wiped and linked to each other here, so a test must change flags, type
        // or state after this call, not before it.
        prop = PropRecord{};
        prop.type = 1;
        prop.flags = PROPFLAG_ONSCREEN;
        prop.record = &obj;
        prop.pos = at;
        obj = ObjectRecord{};
        obj.prop = &prop;
        obj.flags = OBJFLAG_USE_COLLECT;
        obj.runtimepos = at;
    }
    PropRecord self_{};
};

// Turns an angle off the +z look into a position: 0 degrees gives (0, height, distance) and a
// negative angle gives a negative x. The height is added apart from the distance, so ahead(0, 199,
// 199) is 199 away on the floor plane but about 281 in a straight line.
Coord3d ahead(float degrees, float distance, float height = 0.0f) {
    const float a = degrees * 3.14159265f / 180.0f;
    return {distance * std::sin(a), height, distance * std::cos(a)};
}

// The table brackets each limit from both sides. Reach across the floor and reach in height are
// separate limits, both ending just below 200, and the facing limit lies between 22 and 23
// degrees. The last row passes at 100 degrees and 399 units, so its type and flag lift both the
// facing test and the shorter reach.
TEST_F(ObjUse, ReachFacingAndStateDecide) {
    const struct {
        const char* name;
        Coord3d at;
        uint32_t flags;
        uint8_t type, state, propflags;
        bool chosen;
    } cases[] = {
        {"right ahead", ahead(0, 100), OBJFLAG_USE_COLLECT, 3, 0, PROPFLAG_ONSCREEN, true},
        {"exactly 200 away is out", ahead(0, 200), OBJFLAG_USE_COLLECT, 3, 0, PROPFLAG_ONSCREEN, false},
        {"199 away and 199 higher", ahead(0, 199, 199), OBJFLAG_USE_COLLECT, 3, 0, PROPFLAG_ONSCREEN, true},
        {"200 higher is out", ahead(0, 10, 200), OBJFLAG_USE_COLLECT, 3, 0, PROPFLAG_ONSCREEN, false},
        {"22 degrees off the look", ahead(22, 100), OBJFLAG_USE_COLLECT, 3, 0, PROPFLAG_ONSCREEN, true},
        {"23 degrees off the look", ahead(23, 100), OBJFLAG_USE_COLLECT, 3, 0, PROPFLAG_ONSCREEN, false},
        {"23 degrees to the other side", ahead(-23, 100), OBJFLAG_USE_COLLECT, 3, 0, PROPFLAG_ONSCREEN, false},
        {"behind", ahead(180, 50), OBJFLAG_USE_COLLECT, 3, 0, PROPFLAG_ONSCREEN, false},
        {"nothing to use it for", ahead(0, 100), 0, 3, 0, PROPFLAG_ONSCREEN, false},
        {"an alarm needs no flag", ahead(0, 100), 0, 5, 0, PROPFLAG_ONSCREEN, true},
        {"switched off", ahead(0, 100), OBJFLAG_USE_COLLECT | OBJFLAG_UNUSABLE, 3, 0, PROPFLAG_ONSCREEN, false},
        {"destroyed", ahead(0, 100), OBJFLAG_USE_COLLECT, 3, OBJSTATE_DESTROYED, PROPFLAG_ONSCREEN, false},
        {"off screen", ahead(0, 100), OBJFLAG_USE_COLLECT, 3, 0, 0, false},
        {"an entered aircraft reaches 399", ahead(100, 399), OBJFLAG_USE_COLLECT | 0x20000000, 40, 0,
         PROPFLAG_ONSCREEN, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ObjectRecord obj;
        PropRecord prop;
        usable(obj, prop, c.at);
        obj.flags = c.flags;
        obj.type = c.type;
        obj.state = c.state;
        prop.flags = c.propflags;
        // A rejected object does not clear the choice, so without this reset an accepted case
        // would leave its prop behind for the next one.
        g_InteractProp = nullptr;
        EXPECT_EQ(objTestForInteract(&prop), 1); // the search always goes on
        EXPECT_EQ(g_InteractProp, c.chosen ? &prop : nullptr);
    }
}

TEST_F(ObjUse, OfTwoUsableSwitchesTheLastTestedIsChosen) {
    ObjectRecord a, b;
    PropRecord pa, pb;
    usable(a, pa, ahead(0, 100));
    // The second object is farther away and 10 degrees off the look, so its being chosen shows
    // that the order of testing decides, not distance or angle.
    usable(b, pb, ahead(10, 150));
    objTestForInteract(&pa);
    objTestForInteract(&pb);
    EXPECT_EQ(g_InteractProp, &pb);
    ObjectRecord far;
    PropRecord pfar;
    usable(far, pfar, ahead(0, 500));
    objTestForInteract(&pfar); // a rejected one leaves the choice alone
    EXPECT_EQ(g_InteractProp, &pb);
}

TEST(ObjCollision, AnObjectSwitchedOutOfCollisionHasAnEmptyFootprint) {
    ObjCollisionBlock block{};
    block.count = 4;
    block.ymin = 1;
    block.ymax = 9;
    ObjectRecord obj{};
    obj.flags = OBJFLAG_COLLISION_BLOCK;
    obj.collision = &block;
    PropRecord prop{};
    prop.type = 1;
    prop.record = &obj;
    PlanePoint* points = nullptr;
    int32_t n = 0;
    float lo = 0, hi = 0;
    chraiGetCollisionBounds(&prop, &points, &n, &lo, &hi);
    EXPECT_EQ(n, 4);
    // The caller receives a pointer into the object's own block, not a copy, so the points live no
    // longer than the block.
    EXPECT_EQ(points, block.points);
    EXPECT_EQ(lo, 1.0f);
    EXPECT_EQ(hi, 9.0f);
    propSetCollisionEnabled(&prop, 0);
    chraiGetCollisionBounds(&prop, &points, &n, &lo, &hi);
    EXPECT_EQ(n, 0);
    // Switching collision back on must bring back the count of 4, so switching it off may not lose
    // the block's data.
    propSetCollisionEnabled(&prop, 1);
    objGetCollisionFootprint(&prop, &points, &n, &lo, &hi);
    EXPECT_EQ(n, 4);
    obj.flags = 0; // a block the object's flags do not ask for counts as none
    objGetCollisionFootprint(&prop, &points, &n, &lo, &hi);
    EXPECT_EQ(n, 0);
}

// A tile whose colour is RGB444.
StanTile tileOf(uint16_t rgb) { return StanTile{0, 0, 1, rgb, 0x3000}; }

// Grey is the smallest channel, and it is taken off the others. For purple the largest channel
// falls from 136 to 136 - 68 = 68, the equal one becomes 136 x 68 / 136 = 68, and halving leaves
// 34 for both.
TEST(Shade, TheTileColourLosesItsGreyAndIsHalved) {
    const struct {
        const char* name;
        bool tile;
        uint16_t rgb;
        std::vector<int> colour;
    } cases[] = {
        {"no tile", false, 0, {128, 128, 128, 96}},
        {"grey", true, 0x888, {0, 0, 0, 89}},        // 136 each: level (255 - 136) x 0.75
        {"black", true, 0x000, {0, 0, 0, 191}},
        // r 255, g 136, b 68: largest 187, middle 136 x 187 / 255 = 99, smallest 0; halved.
        {"orange", true, 0xF84, {93, 49, 0, 66}},
        // r = b = 136 ahead of g 68: the earlier channel is the larger of equals.
        {"purple", true, 0x848, {34, 0, 34, 120}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StanTile t = tileOf(c.rgb);
        PropRecord prop{};
        prop.floorTile = c.tile ? &t : nullptr;
        uint8_t out[4];
        set_color_shading_from_tile(&prop, out);
        EXPECT_EQ((std::vector<int>{out[0], out[1], out[2], out[3]}), c.colour);
    }
    uint8_t out[4];
    // A null prop takes the same default as a prop without a tile.
    set_color_shading_from_tile(nullptr, out);
    EXPECT_EQ((std::vector<int>{out[0], out[1], out[2], out[3]}), (std::vector<int>{128, 128, 128, 96}));
    // The dim form is a quarter, and leaves an object keeping its shade alone.
    PropRecord bare{};
    propSetDimShadeFromTile(&bare, out);
    EXPECT_EQ((std::vector<int>{out[0], out[1], out[2], out[3]}), (std::vector<int>{64, 64, 64, 96}));
    ObjectRecord keeps{};
    keeps.flags = OBJFLAG_KEEP_SHADE;
    PropRecord kept{};
    kept.type = 1;
    kept.record = &keeps;
    // The 7 is a marker: a recomputed shade would write 64 here, as the call above did for a prop
    // without a tile.
    out[0] = 7;
    propSetDimShadeFromTile(&kept, out);
    EXPECT_EQ(out[0], 7);
}

// The expected numbers fit a step of one eighth of the gap, rounded up. From 0 toward 255 the
// first step is 32 and the last ones are 1, which takes 31 steps. Downward, a gap of 8 still moves
// by 1 but a gap of 7 rounds to 0, so the value stalls at up to 7 above its target.
TEST(Shade, EasingReachesTheTargetUpwardAndStopsShortDownward) {
    uint8_t cur[4] = {0, 0, 0, 0};
    const uint8_t up[4] = {255, 255, 255, 255};
    int steps = 0;
    // The cap of 100 ends the loop if the easing stalls below 255.
    while (cur[0] != 255 && steps < 100) {
        update_color_shading(cur, up);
        ++steps;
    }
    EXPECT_EQ(steps, 31);
    const uint8_t down[4] = {10, 10, 10, 10};
    for (int i = 0; i < 100; ++i) update_color_shading(cur, down);
    EXPECT_GT(cur[0], 10);
    EXPECT_LE(cur[0], 17);
    // The gaps to the target of 10 are 6, 1, 7 and 8, so the last channel alone moves.
    uint8_t near[4] = {16, 11, 17, 18};
    update_color_shading(near, down);
    EXPECT_EQ((std::vector<int>{near[0], near[1], near[2], near[3]}), (std::vector<int>{16, 11, 17, 17}));
}

TEST(Shade, TheTintBlendScalesTheFloatColourInPlace) {
    int32_t colour[4] = {100, 0, 255, 50};
    float tint[4] = {1.0f, 0.5f, 0.0f, 0.5f};
    chrobjBlendShadeColour(colour, 0, tint);
    EXPECT_EQ(colour[0], 100); // only mode 1 blends
    chrobjBlendShadeColour(colour, 1, tint);
    // The colours land halfway to the scaled tint: (100 + 255) / 2 = 177, (0 + 127.5) / 2 = 63 and
    // 255 / 2 = 127, fractions dropped.
    EXPECT_EQ((std::vector<int>{colour[0], colour[1], colour[2], colour[3]}), (std::vector<int>{177, 63, 127, 152}));
    // The tint is left scaled to 0..255, so a caller must refill it before blending with it again.
    EXPECT_EQ(tint[0], 255.0f);
}

} // namespace
