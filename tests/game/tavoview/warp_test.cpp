// warp_test.cpp -- scripted warps on the fixture stage with bound pads 0 to 3 and a pad without a tile:
// pad numbers, the pad's own frame, the raised warp, placing near the stage's guard, the turned-around
// facing and the verbose lines.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "game/anim/anim.h"
#include "game/chr/chr.h"
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "game/setup/setup.h"
#include "game/stan/stan.h"
#include "game/tavoview/tavoview.h"
#include "platform/env/port_env.h"
#include "support/prop_stage.h"
#include "support/standard_image.h"
#include "support/switches.h"
#include "tools/fixture/fixture_setup.h"
#include "tools/fixture/fixture_stage.h"

namespace {

using fixture::fxstage::kGuard;
using fixture::fxstage::kGuardChrnum;

// The stage's setup with two more bound pads: 2 in room 2 looking along +x, 3 in room 3 along +z; and a
// last pad outside the rooms, on no tile.
constexpr float kBound2[2] = {-100, 900}, kBound3[2] = {50, 1500};

// Order matters here: the extra bound pads go behind the stage's own two and so get numbers 10002
// and 10003, and the tileless pad goes last so that g_SetupPadCount - 1 names it. A pad added
// after it would break the tests that use that expression.
fixture::FxSetupOptions warpSetup() {
    fixture::FxSetupOptions o = fixture::fxStageSetup();
    o.extraBoundPads.push_back({{{kBound2[0], 0, kBound2[1]}, {0, 1, 0}, {1, 0, 0}, "p2a"}, {-40, 40, 0, 80, -5, 5}});
    o.extraBoundPads.push_back({{{kBound3[0], 0, kBound3[1]}, {0, 1, 0}, {0, 0, 1}, "p3a"}, {-40, 40, 0, 80, -5, 5}});
    o.pads.push_back({{1000, 0, 1000}, {0, 1, 0}, {0, 0, 1}, "nowhere"}); // off the rooms: no tile reaches it
    return o;
}

// The same setup is passed for both setup arguments. If it cannot be put in, the image is emptied,
// and SetUp's check of the boot's error string is the place where that has to show.
fixture::Image warpImage() {
    fixture::Image img = testsupport::standardImage();
    const fixture::FxSetupOptions o = warpSetup();
    if (!fixture::fxPutStageSetups(img, o, o)) img.bytes.clear();
    return img;
}

constexpr float kDeg = 180.0f / 3.14159265f;

class Warp : public ::testing::Test {
protected:
    // The switches are cleared before the boot because HALVO_PAD_LOOK_PI in the caller's
    // environment would turn the expected yaws by 180 degrees. The ASSERTs stop a test before it
    // follows a null player, prop or guard.
    void SetUp() override {
        testsupport::clearSwitches({"HALVO_PAD_LOOK_PI", "HALVO_VERBOSE"});
        // Built on the first test and shared by the later ones in the same process, so it must
        // stay unchanged.
        static const fixture::Image img = warpImage();
        ASSERT_EQ(testsupport::propStageBoot(img), "");
        // A table still there from an earlier test is kept. Whatever loading prints to stderr is
        // captured and dropped to keep the test output short.
        if (!ptr_animation_table) {
            testing::internal::CaptureStderr();
            alloc_load_expand_ani_table();
            init_weapon_animation_groups_maybe();
            testing::internal::GetCapturedStderr();
        }
        testsupport::propStageLoad(1);
        ASSERT_NE(g_CurrentPlayer, nullptr);
        ASSERT_NE(g_CurrentPlayer->prop, nullptr);
        // The stage's two bound pads plus the two added ones. The tests rely on this count: 10003
        // must be the last good number and 10004 the first bad one.
        ASSERT_EQ(g_SetupBoundPadCount, 4);
        guard_ = chrFindByLiteralId(kGuardChrnum);
        ASSERT_NE(guard_, nullptr);
        ASSERT_NE(guard_->prop, nullptr);
    }
    void TearDown() override {
        testsupport::clearSwitches({"HALVO_PAD_LOOK_PI", "HALVO_VERBOSE"});
        platformReleaseRom();
    }
    static PlayerRecord& player() { return *g_CurrentPlayer; }
    static float yawDegrees() { return player().yaw; }

    // Belongs to the loaded stage, not to the fixture, and is looked up again after each load.
    ChrRecord* guard_ = nullptr;
};

// Plain pads count from 0 and bound pads from 10000, so 10003 is bound pad 3, while 9999 still
// falls among the plain pads and is past their end.
TEST_F(Warp, PadNumbersNameThePadsAndThenTheBoundPads) {
    struct Case {
        int32_t pad;
        bool placed;
        float x, z;
    };
    const Case cases[] = {
        {10003, true, kBound3[0], kBound3[1]},
        {10002, true, kBound2[0], kBound2[1]},
        {int32_t(kGuard.pad), true, kGuard.pos[0], kGuard.pos[2]},
        {-1, false, 0, 0},
        {10004, false, 0, 0},   // past the bound pads
        {9999, false, 0, 0},    // past the pads
        {g_SetupPadCount - 1, false, 0, 0}, // the pad without a tile
    };
    for (const Case& c : cases) {
        // A copy, not a reference, so it keeps the position from before the warp. A refused warp
        // must leave that position exactly as it was, hence the plain EXPECT_EQ below.
        const Coord3d before = player().collisionPos;
        EXPECT_EQ(portWarpTavoToPad(c.pad), c.placed ? 1 : 0) << c.pad;
        if (c.placed) {
            EXPECT_FLOAT_EQ(player().collisionPos.x, c.x) << c.pad;
            EXPECT_FLOAT_EQ(player().collisionPos.z, c.z) << c.pad;
            EXPECT_FLOAT_EQ(player().prop->pos.x, c.x) << c.pad;
        } else {
            EXPECT_EQ(player().collisionPos.x, before.x) << c.pad;
            EXPECT_EQ(player().collisionPos.z, before.z) << c.pad;
        }
    }
}

// For a pad looking along (x, z) the right is (z, -x). Bound pad 2 at (-100, 900) looks along (1,
// 0), so 100 to the right is (-100, 800) and 50 forward is (-50, 900). Yaw is 360 along +z and 270
// along +x.
TEST_F(Warp, OffsetIsInThePadsOwnFrameFacingAlongIt) {
    struct Case {
        int32_t pad;
        float right, forward;
        float x, z, yaw;
    };
    const fixture::FxSetupOptions o = warpSetup();
    const float p0x = o.pads[0].pos[0], p0z = o.pads[0].pos[2]; // pad 0 looks along +z
    const Case cases[] = {
        {0, 100, 0, p0x + 100, p0z, 360},
        {0, 0, 50, p0x, p0z + 50, 360},
        {10002, 100, 0, kBound2[0], kBound2[1] - 100, 270}, // looking along +x the right is -z
        {10002, 0, 50, kBound2[0] + 50, kBound2[1], 270},
    };
    // The offset counts from the pad and not from where the player stands, so the cases do not add
    // up and can run in any order.
    for (const Case& c : cases) {
        EXPECT_EQ(portWarpTavoToPadOffset(c.pad, c.right, c.forward), 1) << c.pad;
        EXPECT_NEAR(player().collisionPos.x, c.x, 0.01f) << c.pad << " " << c.right;
        EXPECT_NEAR(player().collisionPos.z, c.z, 0.01f) << c.pad << " " << c.right;
        EXPECT_NEAR(yawDegrees(), c.yaw, 0.01f) << c.pad << " " << c.right;
    }
    EXPECT_EQ(portWarpTavoToPadOffset(-1, 0, 0), 0);
    EXPECT_EQ(portWarpTavoToPadOffset(10004, 0, 0), 0);
    EXPECT_EQ(portWarpTavoToPadOffset(g_SetupPadCount - 1, 0, 0), 0);
}

TEST_F(Warp, RaisedOffsetLiftsEveryPositionAndTheSmoothedHeight) {
    // A warp places the eye at the eye height the head last gave, and its head tick sets that height
    // anew; the first warp settles what the stage start's head left, so the ground is the second.
    ASSERT_EQ(portWarpTavoToPadOffsetY(10003, 0, 0, 0), 1);
    ASSERT_EQ(portWarpTavoToPadOffsetY(10003, 0, 0, 0), 1);
    // Copies the whole record, so the raised warp cannot change these heights.
    const PlayerRecord ground = player();
    // Saved on its own because the copied record still points at the live prop, whose height moves
    // with the next warp.
    const float propY = player().prop->pos.y;
    ASSERT_EQ(portWarpTavoToPadOffsetY(10003, 0, 0, 40), 1);
    EXPECT_FLOAT_EQ(player().collisionPos.y, ground.collisionPos.y + 40);
    EXPECT_FLOAT_EQ(player().prevCollisionPos.y, ground.prevCollisionPos.y + 40);
    EXPECT_FLOAT_EQ(player().viewFloorPoint.y, ground.viewFloorPoint.y + 40);
    EXPECT_FLOAT_EQ(player().viewTilePoint.y, ground.viewTilePoint.y + 40);
    EXPECT_FLOAT_EQ(player().prop->pos.y, propY + 40);
    // The smoothing sum holds the height divided by 0.1, ten times the height itself, so a raise
    // of 40 adds 400 to it. If it stayed at the ground value, it would no longer agree with the
    // raised view point.
    EXPECT_FLOAT_EQ(player().smoothPosAcc.y, player().viewTilePoint.y / 0.1f);
    EXPECT_FLOAT_EQ(player().collisionPos.x, kBound3[0]);
    EXPECT_EQ(portWarpTavoToPadOffsetY(-1, 0, 0, 40), 0);
}

TEST_F(Warp, NearTheGuardOnTheLineTowardThePlayerFacingIt) {
    const Coord3d g = guard_->prop->pos;
    // Taken before the warp, which moves the prop; the expected direction is worked out from this
    // old position.
    const Coord3d from = player().prop->pos;
    ASSERT_EQ(portWarpTavoNearChr(kGuardChrnum, 5), 1); // 5 becomes 16
    const Coord3d at = player().collisionPos;
    EXPECT_NEAR(std::hypot(at.x - g.x, at.z - g.z), 16.0f, 0.01f);
    // On the guard's side of the line to where the player stood.
    const float ux = from.x - g.x, uz = from.z - g.z, len = std::hypot(ux, uz);
    // The unit vector from the guard to the old position, times the distance of 16 that was really
    // used. The facing is the same vector negated, so the player looks back at the guard.
    EXPECT_NEAR(at.x, g.x + ux / len * 16, 0.01f);
    EXPECT_NEAR(at.z, g.z + uz / len * 16, 0.01f);
    EXPECT_NEAR(player().facingDir.x, -ux / len, 0.001f);
    EXPECT_NEAR(player().facingDir.z, -uz / len, 0.001f);
    // The player takes over the guard's own floor tile.
    EXPECT_EQ(player().stanTile, guard_->prop->floorTile);

    ASSERT_EQ(portWarpTavoNearChr(kGuardChrnum, 200), 1);
    EXPECT_NEAR(std::hypot(player().collisionPos.x - g.x, player().collisionPos.z - g.z), 200.0f, 0.01f);
    EXPECT_EQ(portWarpTavoNearChr(99, 100), 0);
}

// At half a unit apart the offset is too short to give a direction, so a fixed one is used.
// Following the offset would have put the player at g.x + 100 instead of g.z - 100.
TEST_F(Warp, GuardStandingOnThePlayerGivesTheDirectionMinusZ) {
    const Coord3d g = guard_->prop->pos;
    player().prop->pos = {g.x + 0.5f, g.y, g.z};
    ASSERT_EQ(portWarpTavoNearChr(kGuardChrnum, 100), 1);
    EXPECT_NEAR(player().collisionPos.x, g.x, 0.01f);
    EXPECT_NEAR(player().collisionPos.z, g.z - 100, 0.01f);
    EXPECT_NEAR(yawDegrees(), 360.0f, 0.01f); // facing +z toward the guard
}

// The angle is measured from +z toward +x: the player stands at the guard plus distance times
// (sin, cos). So 90 at 100 gives x + 100, facing -x with yaw 90. At 180 the distance 0 is raised
// to 16, which gives z - 16.
TEST_F(Warp, AtAnAngleFromTheGuard) {
    const Coord3d g = guard_->prop->pos;
    ASSERT_EQ(portWarpTavoNearChrAtAngle(kGuardChrnum, 100, 90), 1);
    EXPECT_NEAR(player().collisionPos.x, g.x + 100, 0.01f);
    EXPECT_NEAR(player().collisionPos.z, g.z, 0.01f);
    EXPECT_NEAR(player().facingDir.x, -1.0f, 0.001f);
    EXPECT_NEAR(yawDegrees(), 90.0f, 0.01f);
    ASSERT_EQ(portWarpTavoNearChrAtAngle(kGuardChrnum, 0, 180), 1);
    EXPECT_NEAR(player().collisionPos.z, g.z - 16, 0.01f);
    EXPECT_EQ(portWarpTavoNearChrAtAngle(99, 100, 0), 0);
}

TEST_F(Warp, NothingWithoutAPlayerProp) {
    const Coord3d before = player().collisionPos;
    // Kept so that the prop can be put back before the test ends. The checks in between are
    // EXPECTs, which carry on after a failure; an ASSERT would return early and leave the player
    // without a prop.
    PropRecord* own = player().prop;
    player().prop = nullptr;
    EXPECT_EQ(portWarpTavoToPad(0), 0);
    EXPECT_EQ(portWarpTavoToPadOffset(0, 10, 0), 0);
    EXPECT_EQ(portWarpTavoToPadOffsetY(0, 10, 0, 5), 0);
    EXPECT_EQ(portWarpTavoNearChr(kGuardChrnum, 100), 0);
    EXPECT_EQ(portWarpTavoNearChrAtAngle(kGuardChrnum, 100, 0), 0);
    player().prop = own;
    EXPECT_EQ(player().collisionPos.x, before.x);
    EXPECT_EQ(player().collisionPos.z, before.z);
}

// With the switch present, each yaw turns by half a circle: 360 becomes 180, 270 becomes 90, and
// the warp at an angle from the guard goes from 90 to 270, facing away from him.
TEST_F(Warp, PadLookingAlongZGivesAFullTurnAndHalfATurnWhenTurnedAround) {
    EXPECT_EQ(portWarpTavoToPad(0), 1);
    EXPECT_NEAR(yawDegrees(), 360.0f, 0.01f);
    EXPECT_EQ(portWarpTavoToPadOffset(0, 0, 0), 1);
    EXPECT_NEAR(yawDegrees(), 360.0f, 0.01f);

    testsupport::ScopedSwitch pi("HALVO_PAD_LOOK_PI", "0"); // present is enough
    EXPECT_EQ(portWarpTavoToPad(0), 1);
    EXPECT_NEAR(yawDegrees(), 180.0f, 0.01f);
    EXPECT_EQ(portWarpTavoToPadOffset(0, 0, 0), 1);
    EXPECT_NEAR(yawDegrees(), 180.0f, 0.01f);
    EXPECT_EQ(portWarpTavoToPadOffset(10002, 0, 0), 1);
    EXPECT_NEAR(yawDegrees(), 90.0f, 0.01f);
    EXPECT_EQ(portWarpTavoNearChrAtAngle(kGuardChrnum, 100, 90), 1);
    EXPECT_NEAR(yawDegrees(), 270.0f, 0.01f);
}

TEST_F(Warp, VerboseLines) {
    testsupport::ScopedSwitch verbose("HALVO_VERBOSE", "1");
    const Coord3d g = guard_->prop->pos;
    // Puts the player straight along +z from the guard, so the first warp has a known line: 5 is
    // raised to 16 and the spawn z is 1050 + 16 = 1066. That warp must come first, since the
    // others move the player off this line.
    player().prop->pos = {g.x, g.y, g.z + 100};
    testing::internal::CaptureStderr();
    portWarpTavoNearChr(kGuardChrnum, 5);
    portWarpTavoNearChrAtAngle(kGuardChrnum, 100, 90);
    portWarpTavoToPad(10003);
    portWarpTavoToPadOffsetY(10002, 100, 50, 30);
    portWarpTavoToPad(-1);
    const std::string err = testing::internal::GetCapturedStderr();
    // Each line is searched for separately, so neither their order nor other output on stderr
    // matters.
    for (const std::string& line : {
             std::string("[WARP] pad=10003 pos=(50.0,0.0,1500.0) room=3\n"),
             std::string("[WARP_PAD_OFFSET] pad=10002 right=100.0 forward=50.0 y=0.0 pos=(-100.0,0.0,900.0) "
                         "spawn=(-50.0,0.0,800.0) room=2\n"),
             std::string("[WARP_CHR] chr=1 dist=16.0 guard=(150.0,0.0,1050.0) spawn=(150.0,0.0,1066.0) room=2\n"),
             std::string("[WARP_CHR_ANGLE] chr=1 dist=100.0 angle=90.0 guard=(150.0,0.0,1050.0) "
                         "spawn=(250.0,0.0,1050.0) room=2\n"),
         })
        EXPECT_NE(err.find(line), std::string::npos) << line << "in:\n" << err;
    // The refused warp to pad -1 must not print a line.
    EXPECT_EQ(err.find("pad=-1"), std::string::npos);
}

} // namespace
