// The swept move through the fixture stage's rooms: a flight that meets the first room's side wall stops
// in front of it by the pull-back, a short one by half its motion.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "game/bg/bg.h"
#include "game/bg/bg_local.h"
#include "game/chr/chr.h"
#include "game/model/model.h"
#include "game/obj/obj.h"
#include "game/obj/obj_local.h"
#include "game/prop/prop.h"
#include "game/stan/stan.h"
#include "support/chr_body.h"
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

// A flight from beyond room 2's left wall, through the portal into room 3 and out again meets a side
// wall of each room; every room of the list is tested and the hit of the room listed last stands,
// nearer or not. The list is the segment's rooms from the start rooms given, then the last visibility
// packet's.
TEST_F(Sweep, OfWallsInTwoRoomsTheRoomListedLaterWins) {
    constexpr float kBoundary = 2.0f * float(fixture::fxstage::kLength);
    const Coord3d from = {-kWall - 100.0f, 250.0f, kBoundary - 100.0f};
    const Coord3d to = {kWall + 100.0f, 250.0f, kBoundary + 100.0f};
    struct Case {
        const char* name;
        uint8_t startRooms[2];
        std::vector<uint8_t> packet;
        int32_t wallRoom;
    } cases[] = {
        {"from room 2 into room 3", {2, PROP_NO_ROOM}, {}, 3},
        {"start rooms listed 3 then 2", {3, 2}, {}, 2},
        {"the packet's room 2 after the segment's", {2, PROP_NO_ROOM}, {2}, 2},
    };
    const int32_t savedPacket = num_visible_rooms_in_cur_global_vis_packet;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        num_visible_rooms_in_cur_global_vis_packet = int32_t(c.packet.size());
        for (size_t i = 0; i < c.packet.size(); ++i) list_visible_rooms_in_cur_global_vis_packet[i] = c.packet[i];
        ObjectRecord* o = grenade(from);
        flight_.rooms[0] = c.startRooms[0];
        flight_.rooms[1] = c.startRooms[1];
        Coord3d hit{}, normal{};
        EXPECT_EQ(handles_projectile_motion(o, &to, &hit, &normal, 0, 0), 0);
        EXPECT_EQ(g_ProjectileHitProp, nullptr);
        // The wall's point, less the 0.1-unit pull-back along the motion.
        const Coord3d m = {to.x - from.x, 0.0f, to.z - from.z};
        const float f = ((c.wallRoom == 3 ? kWall : -kWall) - from.x) / m.x;
        const float len = std::sqrt(m.x * m.x + m.z * m.z);
        EXPECT_NEAR(hit.x, from.x + m.x * f - 0.1f * m.x / len, 1e-2f);
        EXPECT_NEAR(hit.z, from.z + m.z * f - 0.1f * m.z / len, 1e-2f);
        EXPECT_NEAR(std::fabs(normal.x), 1.0f, 1e-4f);
        EXPECT_EQ(o->runtimepos.x, hit.x) << "moved to the clamped point";
        EXPECT_EQ(o->runtimepos.z, hit.z);
        chrpropFree(o->prop);
    }
    num_visible_rooms_in_cur_global_vis_packet = savedPacket;
}

// A flight that meets a prop (off screen: its footprint) keeps its x and z and takes the destination's
// height, unless it is held on a hit.
TEST_F(Sweep, AFlightThatMeetsAPropKeepsItsPlaceAndTakesTheDestinationsHeight) {
    const fixture::fxstage::Placed& target = fixture::fxstage::kCrate[0];
    PropRecord* targetProp = nullptr;
    for (PropRecord& p : pos_data_entry)
        if (p.type == kPropObject && p.record && static_cast<ObjectRecord*>(p.record)->pad == target.pad)
            targetProp = &p;
    ASSERT_NE(targetProp, nullptr);
    // Its footprint: a square of 60 about where it stands, from the floor to 100.
    auto* crate = static_cast<ObjectRecord*>(targetProp->record);
    static ObjCollisionBlock block;
    block = ObjCollisionBlock{};
    block.count = 4;
    const PlanePoint corners[4] = {{-30, -30}, {30, -30}, {30, 30}, {-30, 30}};
    for (int i = 0; i < 4; ++i) block.points[i] = {target.pos[0] + corners[i].x, target.pos[2] + corners[i].z};
    block.ymin = 0.0f;
    block.ymax = 100.0f;
    crate->collision = &block;
    crate->flags |= OBJFLAG_COLLISION_BLOCK;
    const Coord3d from = {target.pos[0], 40.0f, target.pos[2] - 200.0f};
    const Coord3d to = {target.pos[0], 30.0f, target.pos[2] + 200.0f};
    struct Case {
        const char* name;
        int32_t stopAtHit, holdOnHit;
        int32_t result;
        float y;
    } cases[] = {
        {"going on", 0, 0, 0, to.y},
        {"stopping at the hit", 1, 0, 2, to.y},
        {"held on a hit", 0, 1, 1, from.y},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ObjectRecord* o = grenade(from);
        Coord3d hit{}, normal{};
        EXPECT_EQ(handles_projectile_motion(o, &to, &hit, &normal, c.stopAtHit, c.holdOnHit), c.result);
        EXPECT_EQ(g_ProjectileHitProp, targetProp);
        EXPECT_NEAR(hit.z, target.pos[2] - 30.0f, 1e-2f) << "its near edge";
        EXPECT_EQ(o->runtimepos.x, from.x);
        EXPECT_EQ(o->runtimepos.z, from.z);
        EXPECT_EQ(o->runtimepos.y, c.y);
        EXPECT_EQ(o->prop->pos.y, c.y);
        chrpropFree(o->prop);
    }
}

// The same for the guard: on screen it is tested by the boxes of its joint list (here one box of a
// model built in memory, the view taken as the world).
TEST_F(Sweep, AFlightThatMeetsAChrKeepsItsPlaceAndTakesTheDestinationsHeight) {
    const fixture::fxstage::Placed& at = fixture::fxstage::kGuard;
    // The stage's one guard, by its chr slot: a free prop record keeps the type and record of its last use.
    ASSERT_GT(g_NumChrSlots, 0);
    PropRecord* guard = g_ChrSlots[0].prop;
    ASSERT_NE(guard, nullptr);
    ASSERT_EQ(guard->type, kPropChr);
    auto* chr = static_cast<ChrRecord*>(guard->record);
    static testsupport::BoxModel body;
    body.build({at.pos[0], 50.0f, at.pos[2]}, 20.0f, 50.0f);
    body.boxRecord.part = 1;
    jointlistPoolReset();
    const ChrRecord saved = *chr;
    const uint32_t savedFlags = guard->flags;
    Mtxf* const savedView = g_CurrentPlayer ? g_CurrentPlayer->worldToCameraMtx : nullptr;
    if (g_CurrentPlayer) g_CurrentPlayer->worldToCameraMtx = nullptr;
    chr->model = &body.instance;
    chr->jointlist = jointlistAddModel(nullptr, chr->model);
    chr->hidden = 0;
    guard->flags |= PROPFLAG_ONSCREEN;
    const Coord3d from = {at.pos[0], 40.0f, at.pos[2] - 200.0f};
    const Coord3d to = {at.pos[0], 30.0f, at.pos[2] + 200.0f};
    ObjectRecord* o = grenade(from);
    flight_.rooms[0] = uint8_t(at.room);
    Coord3d hit{}, normal{};
    EXPECT_EQ(handles_projectile_motion(o, &to, &hit, &normal, 0, 0), 0);
    EXPECT_EQ(g_ProjectileHitProp, guard);
    EXPECT_EQ(bodypartshot, 1);
    EXPECT_EQ(o->runtimepos.x, from.x);
    EXPECT_EQ(o->runtimepos.z, from.z);
    EXPECT_EQ(o->runtimepos.y, to.y);
    EXPECT_EQ(o->prop->pos.y, to.y);
    chrpropFree(o->prop);
    jointlistRelease(chr->jointlist);
    *chr = saved;
    guard->flags = savedFlags;
    if (g_CurrentPlayer) g_CurrentPlayer->worldToCameraMtx = savedView;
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
