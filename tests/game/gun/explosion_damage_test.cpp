// Explosion damage on the fixture stage: a blast beside the guard hurts it by the square of its
// nearness once a round, the rounds a quarter of the duration apart; a guard outside the box is untouched.
#include <gtest/gtest.h>

#include <cmath>

#include "game/chr/chr.h"
#include "game/gun/gun.h"
#include "game/prop/prop.h"
#include "platform/rom/rom.h"
#include "support/chr_body.h"
#include "tools/fixture/fixture_stage.h"

namespace {

class ExplosionDamage : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(testsupport::chrStageLoad(), "");
        guard_ = chrFindByLiteralId(fixture::fxstage::kGuardChrnum);
        ASSERT_TRUE(guard_ && guard_->prop);
        guard_->damage = 0.0f;
    }
    void TearDown() override { platformReleaseRom(); }
    // A type-2 blast `offset` units beside the guard, in the guard's rooms.
    ExplosionRecord* blastBeside(float offset) {
        const Coord3d at = {guard_->prop->pos.x + offset, guard_->prop->pos.y, guard_->prop->pos.z};
        explosionCreate(nullptr, &at, guard_->prop->floorTile, 2, 0, 0, guard_->prop->rooms, 0);
        for (int i = 0; i < GUN_EXPLOSIONS; ++i)
            if (g_ExplosionBuffer[i].prop) return &g_ExplosionBuffer[i];
        return nullptr;
    }
    ChrRecord* guard_ = nullptr;
};

// Armour (negative damage) shows the amount: the square of the nearness times the type's strength.
TEST_F(ExplosionDamage, ABlastHurtsTheGuardByTheSquareOfItsNearnessOncePerRound) {
    const float range = 400.0f;
    guard_->damage = -1.0f;
    ExplosionRecord* e = blastBeside(100.0f);
    ASSERT_NE(e, nullptr);
    e->nextDamageAge = 0;
    explosionInflictDamage(e->prop, range, range);
    const float f = 1.0f - 100.0f / range;
    EXPECT_NEAR(guard_->damage, -1.0f + f * f * g_ExplosionTypes[2].damage, 1e-4f);
    EXPECT_EQ(e->nextDamageAge, e->age + g_ExplosionTypes[2].duration / 4);
    // Before the next round nothing more is dealt.
    const float after = guard_->damage;
    explosionInflictDamage(e->prop, range, range);
    EXPECT_EQ(guard_->damage, after);
    // Without armour the blast kills.
    guard_->damage = 0.0f;
    e->nextDamageAge = e->age;
    explosionInflictDamage(e->prop, range, range);
    EXPECT_EQ(guard_->damage, guard_->maxdamage);
    EXPECT_EQ(guard_->action, uint8_t(ChrAction::DIE));
}

TEST_F(ExplosionDamage, AGuardOutsideTheBlastsBoxIsUntouched) {
    ExplosionRecord* e = blastBeside(300.0f);
    ASSERT_NE(e, nullptr);
    e->nextDamageAge = 0;
    explosionInflictDamage(e->prop, 250.0f, 250.0f);
    EXPECT_EQ(guard_->damage, 0.0f);
}

} // namespace
