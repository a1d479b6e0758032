// Explosion damage on the fixture stage: a blast beside the guard hurts it by the square of its
// nearness once a round, the rounds a quarter of the duration apart; a guard outside the box is untouched.
// Objects that resist blasts and the blast's source take nothing; the player takes the solo and tank
// multiples; the camera blast spares the protected character; the damage trace and its filters.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "game/bg/bg.h"
#include "game/boss/boss.h"
#include "game/chr/chr.h"
#include "game/gun/gun.h"
#include "game/gun/gun_local.h"
#include "game/obj/obj.h"
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "game/stan/stan.h"
#include "platform/log/log_budget.h"
#include "platform/rom/rom.h"
#include "support/chr_body.h"
#include "support/gun_stage.h"
#include "support/switches.h"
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
    ExplosionRecord* blastBeside(float offset, int type = 2) {
        const Coord3d at = {guard_->prop->pos.x + offset, guard_->prop->pos.y, guard_->prop->pos.z};
        return blastAt(guard_->prop, at, type);
    }
    // A blast of the type at a point in the prop's rooms on its tile, ready for a round; the slots are
    // emptied first, so blasts of objects an earlier round destroyed are not taken for it.
    static ExplosionRecord* blastAt(PropRecord* in, const Coord3d& at, int type, PropRecord* source = nullptr,
                                    int32_t makeScorch = 0) {
        for (int i = 0; i < GUN_EXPLOSIONS; ++i) g_ExplosionBuffer[i].prop = nullptr;
        explosionCreate(source, &at, in->floorTile, int16_t(type), makeScorch, 0, in->rooms, 0);
        ExplosionRecord* last = nullptr;
        for (int i = 0; i < GUN_EXPLOSIONS; ++i)
            if (g_ExplosionBuffer[i].prop) last = &g_ExplosionBuffer[i];
        if (last) last->nextDamageAge = 0;
        return last;
    }
    // The object standing on a setup pad.
    static PropRecord* objectOnPad(int32_t pad) {
        for (PropRecord& p : pos_data_entry)
            if (p.type == kPropObject && p.record && static_cast<ObjectRecord*>(p.record)->pad == pad) return &p;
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

// Without a floor tile the blast has no rooms to scan: the guard beside it is untouched.
TEST_F(ExplosionDamage, ABlastWithoutAFloorTileHurtsNoOne) {
    guard_->damage = -1.0f;
    for (int i = 0; i < GUN_EXPLOSIONS; ++i) g_ExplosionBuffer[i].prop = nullptr;
    const Coord3d at = {guard_->prop->pos.x + 50.0f, guard_->prop->pos.y, guard_->prop->pos.z};
    explosionCreate(nullptr, &at, nullptr, 2, 0, 0, guard_->prop->rooms, 0);
    ExplosionRecord* e = &g_ExplosionBuffer[0];
    ASSERT_NE(e->prop, nullptr);
    e->nextDamageAge = 0;
    explosionInflictDamage(e->prop, 400.0f, 400.0f);
    EXPECT_EQ(guard_->damage, -1.0f);
}

// A blast beside the room-1 object: a crate beside it takes damage unless its flags make it resist blasts;
// the object the blast came from is never hit.
TEST_F(ExplosionDamage, ResistantObjectsAndTheSourceTakeNothing) {
    PropRecord* plain = objectOnPad(fixture::fxstage::kObject[0].pad);
    PropRecord* crate = objectOnPad(fixture::fxstage::kCrate[0].pad);
    ASSERT_TRUE(plain && crate);
    auto* plainObj = static_cast<ObjectRecord*>(plain->record);
    auto* crateObj = static_cast<ObjectRecord*>(crate->record);
    const struct {
        uint32_t flags2, runtime;
        bool hurt;
    } cases[] = {{0x00000400, 0, false}, {0x00200000, 0, false}, {0, 0x1000, false}, {0, 0, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.flags2) + "/" + std::to_string(c.runtime));
        const uint32_t flags2 = crateObj->flags2, runtime = crateObj->runtimeflags;
        crateObj->flags2 |= c.flags2;
        crateObj->runtimeflags |= c.runtime;
        plainObj->damage = crateObj->damage = 0.0f;
        ExplosionRecord* e = blastAt(plain, plainObj->runtimepos, 2, plain);
        ASSERT_NE(e, nullptr);
        explosionInflictDamage(e->prop, 400.0f, 400.0f);
        EXPECT_EQ(plainObj->damage, 0.0f) << "the source";
        EXPECT_FALSE(plainObj->state & OBJSTATE_DESTROYED) << "the source";
        // A weak crate is destroyed by the hit (its damage then starts again from 0).
        const bool hit = crateObj->damage > 0.0f || (crateObj->state & OBJSTATE_DESTROYED);
        EXPECT_EQ(hit, c.hurt);
        crateObj->flags2 = flags2;
        crateObj->runtimeflags = runtime;
        e->prop = nullptr;
    }
}

// A type-5 blast (damage 2) on the player: 2 x the solo multiplier at the centre, twice that in the tank
// (where the player's own damage step then takes a quarter), nothing at the box's edge.
TEST_F(ExplosionDamage, ThePlayerTakesTheSoloMultipleAndDoubleInTheTank) {
    PlayerRecord* r = g_CurrentPlayer;
    ASSERT_TRUE(r && r->prop);
    PropRecord* player = r->prop;
    g_SpExplosionDamageMult = 0.5f;
    const float range = 200.0f;
    const struct {
        float offset;
        int32_t tank;
        float taken; // armour lost
    } cases[] = {{0.0f, 0, 2.0f * 0.5f}, {0.0f, 1, 4.0f * 0.5f * 0.25f}, {range, 0, 0.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.offset) + (c.tank ? " in the tank" : ""));
        in_tank_flag = c.tank;
        r->armour = 10.0f;
        r->armourScale = 1.0f;
        r->damageShowTimer = -1;
        const Coord3d at = {player->pos.x + c.offset, player->pos.y, player->pos.z};
        ExplosionRecord* e = blastAt(player, at, 5);
        ASSERT_NE(e, nullptr);
        explosionInflictDamage(e->prop, range, range);
        EXPECT_NEAR(10.0f - r->armour, c.taken, 1e-5f);
        EXPECT_EQ(g_CurrentPlayer, r) << "the current player is restored";
        e->prop = nullptr;
    }
    in_tank_flag = 0;
}

// The camera blast (type 13) on stage 22 spares character 0 while stage flag 0x20000000 is set; any
// other blast, stage, character or flag state hurts it.
TEST_F(ExplosionDamage, TheCameraBlastSparesTheProtectedCharacterOnItsStage) {
    const int32_t stage = g_StageNum;
    const uint32_t flags = objectiveregisters1;
    const int16_t chrnum = guard_->chrnum;
    const struct {
        int32_t stage;
        int type;
        int16_t chrnum;
        uint32_t flags;
        bool spared;
    } cases[] = {
        {22, 13, 0, 0x20000000, true}, {21, 13, 0, 0x20000000, false}, {22, 12, 0, 0x20000000, false},
        {22, 13, 1, 0x20000000, false}, {22, 13, 0, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.stage) + "/" + std::to_string(c.type) + "/" + std::to_string(c.chrnum) + "/" +
                     std::to_string(c.flags));
        g_StageNum = c.stage;
        objectiveregisters1 = c.flags;
        guard_->chrnum = c.chrnum;
        guard_->damage = -100.0f;
        ExplosionRecord* e = blastBeside(50.0f, c.type);
        ASSERT_NE(e, nullptr);
        explosionInflictDamage(e->prop, 400.0f, 400.0f);
        if (c.spared) {
            EXPECT_EQ(guard_->damage, -100.0f);
        } else {
            EXPECT_GT(guard_->damage, -100.0f);
        }
        e->prop = nullptr;
    }
    g_StageNum = stage;
    objectiveregisters1 = flags;
    guard_->chrnum = chrnum;
}

// The scorch point: on the given tile's floor plus 4 under the blast, in the tile's room, left at half the
// duration with four times the part size.
TEST_F(ExplosionDamage, TheScorchLiesOnTheFloorUnderTheBlastAndIsLeftHalfway) {
    StanTile* tile = guard_->prop->floorTile;
    ASSERT_NE(tile, nullptr);
    const Coord3d at = {guard_->prop->pos.x + 30.0f, guard_->prop->pos.y + 50.0f, guard_->prop->pos.z};
    ExplosionRecord* e = blastAt(guard_->prop, at, 2, nullptr, 1);
    ASSERT_NE(e, nullptr);
    const float floorY = stanGetPositionYValue(tile, at.x, at.z);
    EXPECT_EQ(e->scorchPos.x, at.x);
    EXPECT_EQ(e->scorchPos.y, floorY + 4.0f);
    EXPECT_EQ(e->scorchPos.z, at.z);
    EXPECT_EQ(e->scorchRoom, getTileRoom(tile));
    testsupport::effectPoolsReset();
    const int32_t clock = g_ClockTimer;
    g_ClockTimer = 1;
    while (e->prop && e->age < 40) explosionTick(e->prop);
    g_ClockTimer = clock;
    // One mark at the point in the room's background units, 0.8 to 1 times four part sizes (120).
    ASSERT_EQ(testsupport::scorchCount(), 1);
    const ScorchRecord& mark = g_ScorchBuffer[0];
    const float L = get_room_data_float1();
    const float* o = getRoomPositionByIndex(getTileRoom(tile));
    EXPECT_EQ(mark.room, getTileRoom(tile));
    EXPECT_NEAR(mark.pos.x, L * at.x - o[0], 1e-2f);
    EXPECT_NEAR(mark.pos.y, L * (floorY + 4.0f) - o[1], 1e-2f);
    EXPECT_NEAR(mark.pos.z, L * at.z - o[2], 1e-2f);
    EXPECT_GE(mark.size, 0.8f * 120.0f * L - 1e-3f);
    EXPECT_LE(mark.size, 120.0f * L + 1e-3f);
}

// The damage trace: a round's begin, object and end lines, a deferred round, and the budget and filters.
class ExplosionDamageTrace : public ExplosionDamage {
protected:
    void TearDown() override {
        testsupport::clearSwitches({"HALVO_EXPLOSION_DAMAGE_TRACE", "HALVO_EXPLOSION_DAMAGE_TRACE_BUDGET",
                                    "HALVO_EXPLOSION_DAMAGE_TRACE_TYPE", "HALVO_EXPLOSION_DAMAGE_TRACE_OBJ",
                                    "HALVO_EXPLOSION_DAMAGE_TRACE_PAD"});
        logBudgetReset(LogArea::Game);
        ExplosionDamage::TearDown();
    }
    // Two rounds of a blast at the room-1 object, the second deferred; what they printed (from a fresh
    // budget unless it goes on).
    std::string twoRounds(bool freshBudget = true, int type = 2) {
        if (freshBudget) logBudgetReset(LogArea::Game);
        PropRecord* plain = objectOnPad(fixture::fxstage::kObject[0].pad);
        if (!plain) return "no object";
        ExplosionRecord* e = blastAt(plain, static_cast<ObjectRecord*>(plain->record)->runtimepos, type);
        if (!e) return "no explosion";
        testing::internal::CaptureStderr();
        explosionInflictDamage(e->prop, 400.0f, 400.0f);
        explosionInflictDamage(e->prop, 400.0f, 400.0f);
        e->prop = nullptr;
        return testing::internal::GetCapturedStderr();
    }
    static int count(const std::string& text, const std::string& what) {
        int n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    }
};

TEST_F(ExplosionDamageTrace, ARoundWritesItsBeginObjectsAndEndAndALaterCallItsDeferral) {
    testsupport::setSwitch("HALVO_EXPLOSION_DAMAGE_TRACE", "1");
    const std::string out = twoRounds();
    EXPECT_EQ(count(out, "[EXPLOSION_DAMAGE_TRACE] frame="), count(out, "[EXPLOSION_DAMAGE_TRACE]")) << out;
    EXPECT_EQ(count(out, " event=begin "), 1) << out;
    EXPECT_EQ(count(out, " event=end "), 1) << out;
    EXPECT_EQ(count(out, " event=defer "), 1) << out;
    // Both room-1 objects are in range; neither resists, so each is hit once.
    const std::string crate = " obj=" + std::to_string(static_cast<ObjectRecord*>(
                                            objectOnPad(fixture::fxstage::kCrate[0].pad)->record)->modelnum);
    EXPECT_GE(count(out, " event=object_candidate "), 2) << out;
    EXPECT_NE(out.find(crate + " "), std::string::npos) << out;
    EXPECT_NE(out.find("in_range=1"), std::string::npos) << out;
    EXPECT_NE(out.find(" object_calls="), std::string::npos) << out;
    EXPECT_NE(out.find(" source_or_regen_skips=0 "), std::string::npos) << out;
    EXPECT_NE(out.find(" type=2 age=0 next_age=0 pos="), std::string::npos) << "the begin line: " << out;
    EXPECT_NE(out.find(" type=2 age=0 next_age=20 "), std::string::npos) << "the end and defer lines: " << out;
}

TEST_F(ExplosionDamageTrace, TheBudgetAndFiltersLimitTheLines) {
    PropRecord* plain = objectOnPad(fixture::fxstage::kObject[0].pad);
    ASSERT_NE(plain, nullptr);
    const auto* obj = static_cast<ObjectRecord*>(plain->record);
    const std::string pad = std::to_string(obj->pad), model = std::to_string(obj->modelnum);
    const std::string otherPad = std::to_string(obj->pad + 100);
    const struct {
        const char* name;
        std::string value;
        int lines;   // -1: any number above the round's fixed three
        int objects; // object lines; -1: any
    } cases[] = {
        {"HALVO_EXPLOSION_DAMAGE_TRACE", "0", 0, 0},
        {"HALVO_EXPLOSION_DAMAGE_TRACE_BUDGET", "0", 0, 0},
        {"HALVO_EXPLOSION_DAMAGE_TRACE_BUDGET", "2", 2, -1},
        {"HALVO_EXPLOSION_DAMAGE_TRACE_TYPE", "3", 0, 0},
        {"HALVO_EXPLOSION_DAMAGE_TRACE_TYPE", "2", -1, -1},
        {"HALVO_EXPLOSION_DAMAGE_TRACE_PAD", pad, 4, 1},
        {"HALVO_EXPLOSION_DAMAGE_TRACE_PAD", otherPad, 3, 0},
        {"HALVO_EXPLOSION_DAMAGE_TRACE_OBJ", "-5", 3, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "=" + c.value);
        testsupport::setSwitch("HALVO_EXPLOSION_DAMAGE_TRACE", "1");
        testsupport::ScopedSwitch sw(c.name, c.value.c_str());
        const std::string out = twoRounds();
        const int lines = count(out, "[EXPLOSION_DAMAGE_TRACE]");
        if (c.lines >= 0) {
            EXPECT_EQ(lines, c.lines) << out;
        } else {
            EXPECT_GT(lines, 3) << out;
        }
        if (c.objects >= 0) { EXPECT_EQ(count(out, "event=object_"), c.objects) << out; }
        if (c.objects == 1) { EXPECT_NE(out.find(" obj=" + model + " "), std::string::npos) << out; }
    }
}

// Over a run the default budget writes 480 lines; a negative one has no limit.
TEST_F(ExplosionDamageTrace, TheDefaultBudgetEndsTheTraceAfter480LinesANegativeOneNever) {
    const struct {
        const char* budget;
        bool capped;
    } cases[] = {{nullptr, true}, {"-1", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.budget ? c.budget : "unset");
        testsupport::setSwitch("HALVO_EXPLOSION_DAMAGE_TRACE", "1");
        testsupport::ScopedSwitch budget("HALVO_EXPLOSION_DAMAGE_TRACE_BUDGET", c.budget);
        std::string all = twoRounds();
        for (int i = 0; i < 200; ++i) all += twoRounds(false);
        const int lines = count(all, "[EXPLOSION_DAMAGE_TRACE]");
        if (c.capped) {
            EXPECT_EQ(lines, 480);
        } else {
            EXPECT_GT(lines, 480);
        }
    }
}

} // namespace
