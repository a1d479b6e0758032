// The swept move through the fixture stage's rooms: a flight that meets the first room's side wall stops
// in front of it by the pull-back, a short one by half its motion.
#include <gtest/gtest.h>

#include <cmath>

#include "game/bg/bg.h"
#include "game/obj/obj.h"
#include "game/prop/prop.h"
#include "game/stan/stan.h"
#include "support/prop_stage.h"
#include "support/switches.h"
#include "tools/fixture/fixture_stage.h"

namespace {

constexpr float kWall = float(fixture::fxstage::kHalfWidth);

class Sweep : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(testsupport::propStageBoot(), "");
        testsupport::propStageLoad(1);
        testing::internal::CaptureStderr();
        for (int32_t r = 1; r < g_MaxNumRooms; ++r) bgLoadRoom(r);
        testing::internal::GetCapturedStderr();
    }
    void TearDown() override {
        testsupport::playerViewStandInReset();
        platformReleaseRom();
    }
    // A grenade flying through the rooms from `at` in room 1.
    ObjectRecord* grenade(Coord3d at) {
        PropRecord* p = chrpropAllocate();
        obj_ = ObjectRecord{};
        obj_.type = 8;
        obj_.prop = p;
        obj_.runtimepos = at;
        obj_.runtimeflags = OBJ_RUNTIME_FLYING;
        flight_ = ProjectileRecord{};
        flight_.flags = PROJECTILE_IN_FLIGHT | PROJECTILE_BACKGROUND;
        flight_.rooms[0] = 1;
        flight_.rooms[1] = flight_.rooms[2] = flight_.rooms[3] = PROP_NO_ROOM;
        obj_.projectile = &flight_;
        p->type = kPropWeapon;
        p->record = &obj_;
        p->pos = at;
        p->floorTile = stanMatchTileName("p1a");
        return &obj_;
    }
    ObjectRecord obj_{};
    ProjectileRecord flight_{};
};

TEST_F(Sweep, AFlightIntoAWallStopsInFrontOfItByTheRule) {
    struct Case {
        const char* name;
        float from, to; // x, the wall at kWall
        float stop;     // in front of the wall
    } cases[] = {
        {"a long motion: 0.1 units", kWall - 40.0f, kWall + 40.0f, 0.1f},
        {"from 0.05 units: half its motion", kWall - 0.05f, kWall + 0.03f, 0.04f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(stanMatchTileName("p1a"), nullptr);
        ObjectRecord* o = grenade({c.from, 100.0f, 100.0f});
        const Coord3d dest = {c.to, 100.0f, 100.0f};
        Coord3d hit{}, normal{};
        EXPECT_EQ(handles_projectile_motion(o, &dest, &hit, &normal, 0, 0), 0);
        EXPECT_NEAR(hit.x, kWall - c.stop, 1e-3f);
        EXPECT_NEAR(o->runtimepos.x, kWall - c.stop, 1e-3f) << "moved to the clamped point";
        EXPECT_FLOAT_EQ(o->runtimepos.y, 100.0f);
        EXPECT_NEAR(std::fabs(normal.x), 1.0f, 1e-4f);
        EXPECT_EQ(flight_.flightRooms[0], 1);
        chrpropFree(o->prop);
    }
}

// The older rule: a wall hit moves the object to its destination behind the wall; a clear flight stops
// short of its destination.
TEST_F(Sweep, WithTheLegacySwitchAFlightEndsBehindTheWall) {
    testsupport::ScopedSwitch legacy("HALVO_NO_PROJECTILE_ENDPOINT_CLAMP_FIX", "0");
    ObjectRecord* o = grenade({kWall - 40.0f, 100.0f, 100.0f});
    const Coord3d dest = {kWall + 40.0f, 100.0f, 100.0f};
    Coord3d hit{}, normal{};
    EXPECT_EQ(handles_projectile_motion(o, &dest, &hit, &normal, 0, 0), 0);
    EXPECT_NEAR(hit.x, kWall, 1e-3f);
    EXPECT_EQ(o->runtimepos.x, kWall + 40.0f);
    chrpropFree(o->prop);
    ObjectRecord* clear = grenade({0.0f, 100.0f, 100.0f});
    const Coord3d near = {50.0f, 100.0f, 100.0f};
    EXPECT_EQ(handles_projectile_motion(clear, &near, &hit, &normal, 0, 0), 1);
    EXPECT_NEAR(clear->runtimepos.x, 49.9f, 1e-3f);
}

TEST_F(Sweep, AClearFlightMovesAndItsPropFollowsOverTheTiles) {
    ObjectRecord* o = grenade({0.0f, 100.0f, 100.0f});
    const Coord3d dest = {50.0f, 80.0f, 150.0f};
    Coord3d hit{}, normal{};
    EXPECT_EQ(handles_projectile_motion(o, &dest, &hit, &normal, 1, 0), 1);
    EXPECT_EQ(o->runtimepos.x, 50.0f);
    EXPECT_EQ(o->prop->pos.x, 50.0f);
    EXPECT_EQ(o->prop->pos.y, 80.0f);
    EXPECT_EQ(o->prop->floorTile, stanMatchTileName("p1a"));
    EXPECT_FALSE(flight_.flags & PROJECTILE_OFF_TILES);
}

} // namespace
