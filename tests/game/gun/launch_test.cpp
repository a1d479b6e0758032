// Objects launched from the player, and the rocket shown in the launcher.
#include <gtest/gtest.h>

#include "game/dyn/dyn.h"
#include "game/gun/gun.h"
#include "game/gun/gun_local.h"
#include "game/lv/lv.h"
#include "game/math/gmath.h"
#include "game/obj/obj.h"
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "support/prop_stage.h"

namespace {

// In order: the item the hand holds, the item number the rocket object carries, and the model it
// is made from.
constexpr int32_t kRocketLauncherLaunch = 25, kRocketItem = 86, kRocketModel = 202;

// Every test loads the stage anew, so objects and hand state from one do not carry over to the
// next. The ASSERTs in SetUp keep a test body from running without a player or prop.
struct Launch : testing::Test {
    void SetUp() override {
        ASSERT_EQ(testsupport::propStageBoot(), "");
        testsupport::propStageLoad(1);
        ASSERT_NE(g_CurrentPlayer, nullptr);
        ASSERT_NE(g_CurrentPlayer->prop, nullptr);
        // With an identity view, camera space equals world space, and the depth check on the held
        // rocket can be worked out directly from world z.
        matrix_4x4_set_identity(&view_);
        // The player keeps a pointer to this fixture's matrix, which is valid only as long as the
        // test object lives; SetUp points it at the new one each time.
        g_CurrentPlayer->worldToCameraMtx = &view_;
    }
    // A free rocket object to launch.
    static ObjectRecord* rocket() {
        // Creation can fail and return null, which is passed on, so callers assert on the result
        // before using it.
        WeaponObject* w = create_new_item_instance_of_model(kRocketModel, kRocketItem);
        return w ? &w->base : nullptr;
    }
    Mtxf view_;
};

TEST_F(Launch, AClearLaunchStartsWhereAskedAndABlockedOneAtThePlayerKeepingTheRequest) {
    const Coord3d at = g_CurrentPlayer->prop->pos;
    Mtxf m;
    matrix_4x4_set_identity(&m);
    const Coord3d velocity{0, 0, 3};
    struct Case {
        const char* name;
        Coord3d target;
        bool clear;
    };
    // Far past the stage's outer walls nothing can be reached.
    for (const Case c : {Case{"beside the player", {at.x + 5.0f, at.y, at.z}, true},
                         Case{"through the outer wall", {at.x + 100000.0f, at.y, at.z}, false}}) {
        SCOPED_TRACE(c.name);
        // An arbitrary frame count that must reappear as the launch stamp below.
        g_StageFramesRun = 77;
        ObjectRecord* obj = rocket();
        ASSERT_NE(obj, nullptr);
        gunLaunchFromPlayer(obj, &c.target, &m, &velocity, &m);
        auto* flight = static_cast<ProjectileRecord*>(obj->projectile);
        ASSERT_NE(flight, nullptr);
        // A blocked launch starts at the player's own position, and the requested one is kept in
        // relocateTarget with PROJECTILE_RELOCATE set.
        const Coord3d want = c.clear ? c.target : at;
        EXPECT_FLOAT_EQ(obj->runtimepos.x, want.x);
        EXPECT_FLOAT_EQ(obj->runtimepos.z, want.z);
        // Masking and comparing with the same value demands both bits, 0x40 and 0x1; other flags
        // may be set as well.
        EXPECT_EQ(flight->flags & 0x41u, 0x41u);
        EXPECT_EQ(flight->flags & PROJECTILE_RELOCATE, c.clear ? 0u : PROJECTILE_RELOCATE);
        if (!c.clear) { EXPECT_FLOAT_EQ(flight->relocateTarget.x, c.target.x) << "the requested position kept"; }
        EXPECT_EQ(flight->thrower, g_CurrentPlayer->prop);
        EXPECT_EQ(flight->owner, obj);
        EXPECT_FLOAT_EQ(flight->speed.z, 3.0f);
        EXPECT_EQ(flight->launchStamp, 77u);
        EXPECT_NE(flight->flightRooms[0], PROP_NO_ROOM) << "the rooms along the way";
        // The object is freed in each pass, so the second case launches a new one with no
        // projectile left from the first.
        objFreePermanently(obj, 1);
    }
    // Missing arguments launch nothing.
    ObjectRecord* obj = rocket();
    ASSERT_NE(obj, nullptr);
    gunLaunchFromPlayer(obj, nullptr, &m, &velocity, &m);
    EXPECT_EQ(obj->projectile, nullptr);
}

TEST_F(Launch, TheLaunchersRocketNeedsARoundAndSoloPlayFreesItForGood) {
    HandRecord& r = g_CurrentPlayer->hands[0];
    r.heldItem = kRocketLauncherLaunch;
    r.rocketObject = nullptr;
    r.magazine = 0;
    currentPlayerCreateRocket(0);
    EXPECT_EQ(r.rocketObject, nullptr) << "an empty magazine shows none";
    r.magazine = 1;
    // Set beforehand so that the check for 0 below shows that creating the rocket clears it.
    r.rocketLaunched = 1;
    currentPlayerCreateRocket(0);
    auto* w = static_cast<WeaponObject*>(r.rocketObject);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->base.modelnum, kRocketModel);
    EXPECT_EQ(w->weaponnum, kRocketItem);
    EXPECT_EQ(w->timer, 1);
    EXPECT_EQ(r.rocketLaunched, 0);
    currentPlayerCreateRocket(0);
    EXPECT_EQ(r.rocketObject, w) << "one at a time";

    // Placed at the muzzle for the frame, in view.
    dynInitMemory();
    matrix_4x4_set_identity(&r.weaponWorldPose);
    r.muzzleWorldPos = g_CurrentPlayer->prop->pos;
    // The camera looks along negative z, so moving the muzzle by -40 puts it further ahead. Depth
    // is the negated z: a player at z 0 would give a muzzle at -40 and a depth of 40.
    r.muzzleWorldPos.z -= 40.0f;
    gunPlaceHeldRocket(0);
    EXPECT_FLOAT_EQ(w->base.runtimepos.z, r.muzzleWorldPos.z);
    ASSERT_NE(w->base.prop, nullptr);
    EXPECT_TRUE(w->base.prop->flags & PROPFLAG_ONSCREEN);
    EXPECT_FLOAT_EQ(w->base.prop->viewDepth, -r.muzzleWorldPos.z);

    // The local pointer w is kept across the release, since the hand's own pointer is cleared and
    // the record's prop must still be checked.
    gunReleaseHeldRocket(0);
    EXPECT_EQ(r.rocketObject, nullptr);
    EXPECT_EQ(r.rocketLaunched, 0);
    EXPECT_EQ(w->base.prop, nullptr) << "freed for good";
}

} // namespace
