// The player's shot at the fixture stage's own guard, on the stage as a direct boot loads it and its
// frames run it: the guard on screen with his posed body, the player turned to face him.
#include <gtest/gtest.h>

#include <cmath>
#include <utility>

#include "game/boss/boss.h"
#include "game/chr/chr.h"
#include "game/gun/gun.h"
#include "game/math/gmath.h"
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "game/prop/prop_local.h"
#include "game/tavoview/tavoview.h"
#include "support/stage_frames.h"
#include "tools/fixture/fixture_stage.h"

namespace {

constexpr int32_t kPistol = fixture::fxstage::kWeaponItem;

struct GuardShot : testing::Test {
    float savedInaccuracy = 0.0f;

    void SetUp() override {
        gameReset();
        ASSERT_TRUE(testsupport::stageFramesLoad());
        // Shots go exactly through the crosshair.
        savedInaccuracy = std::exchange(get_ptr_item_statistics(kPistol)->inaccuracy, 0.0f);
    }
    void TearDown() override {
        get_ptr_item_statistics(kPistol)->inaccuracy = savedInaccuracy;
        testsupport::stageFramesUnload();
    }
    static void frames(int n) {
        for (int i = 0; i < n; ++i) {
            Gfx* end = nullptr;
            testsupport::stageFrameBuild(&end);
            testsupport::stageFrameFinish();
        }
    }
    // Turns the player towards the guard's chest, `offset` degrees off to the side.
    static void face(const ChrRecord* guard, float offset) {
        constexpr float kChest = 110.0f; // the torso's middle above the feet
        PlayerRecord* p = g_CurrentPlayer;
        const Coord3d& eye = *tavoviewGetCurrentPlayersPosition();
        const float dx = guard->prop->pos.x - eye.x, dz = guard->prop->pos.z - eye.z;
        const float dy = guard->prop->pos.y + kChest - eye.y;
        const float yaw = (gmath::kTwoPi - gmath::atan2f(dx, dz)) * 360.0f / gmath::kTwoPi + offset;
        p->yaw = std::fmod(yaw + 720.0f, 360.0f);
        p->pitch = std::atan2(dy, std::sqrt(dx * dx + dz * dz)) * 360.0f / gmath::kTwoPi;
        p->yawSpeed = p->pitchSpeed = 0.0f;
        tavoviewApplyVertaTheta();
    }
};

TEST_F(GuardShot, ThePlayerFacingTheGuardHitsHimAndMissesHimTurnedAway) {
    struct Case {
        const char* what;
        float offset;
        bool hit;
    };
    const Case cases[] = {{"facing him", 0.0f, true}, {"turned 20 degrees away", 20.0f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ChrRecord* guard = chrFindByLiteralId(fixture::fxstage::kGuardChrnum);
        ASSERT_NE(guard, nullptr);
        ASSERT_NE(guard->prop, nullptr);
        frames(2);
        face(guard, c.offset);
        frames(2); // the view turns, the guard is drawn from there
        ASSERT_TRUE(guard->prop->flags & PROPFLAG_ONSCREEN);
        g_CurrentPlayer->hands[0].heldItem = kPistol;
        const float damage = guard->damage;
        chraiDefaultWeaponFireHandler(0);
        EXPECT_EQ(guard->damage > damage, c.hit) << guard->damage;
    }
}

} // namespace
