// Explosions: what creation fills in, the frame's parts and damage cadence, the end of an explosion and
// the view shake.
#include <gtest/gtest.h>

#include <cmath>

#include "game/gun/gun.h"
#include "game/lv/lv.h"
#include "game/prop/prop.h"
#include "game/vi/vi.h"
#include "support/boot_fixture.h"
#include "support/gun_standin.h"
#include "support/standin_log.h"

namespace {

const uint8_t kRooms[] = {3, 4, 255};
const uint8_t kNoRooms[] = {255};

class Explosion : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(testsupport::freshPool());
        init_load_objpos_table();
        testsupport::gunStandInReset();
        testsupport::standInLogReset();
        savedClock_ = g_ClockTimer;
        g_ClockTimer = 1;
        g_NumSmokeEntries = 0;
    }
    void TearDown() override {
        g_ClockTimer = savedClock_;
        g_NumExplosionEntries = 0;
        g_NumSmokeEntries = 0;
        viShake(0.0f);
    }
    static ExplosionRecord* make(int type, const Coord3d& at = {100, 0, 200}, const uint8_t* rooms = kNoRooms,
                                 int32_t offTile = 0) {
        explosionCreate(nullptr, &at, nullptr, int16_t(type), 0, 2, rooms, offTile);
        return testsupport::liveExplosions().empty() ? nullptr : testsupport::liveExplosions().back();
    }
    static int liveParts(const ExplosionRecord& e) {
        int n = 0;
        for (const ExplosionPart& p : e.parts) n += p.frame != 0;
        return n;
    }
    int32_t savedClock_ = 0;
};

TEST_F(Explosion, CreationFillsTheSlotAndItsPropWithOneFirePartAtTheCentre) {
    ExplosionRecord* e = make(4, {100, 0, 200}, kRooms, 1);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e, &g_ExplosionBuffer[0]) << "the first free slot";
    EXPECT_EQ(e->type, 4);
    EXPECT_EQ(e->age, 0);
    EXPECT_EQ(e->nextDamageAge, -1);
    EXPECT_EQ(e->owner, 2);
    EXPECT_EQ(e->source, nullptr);
    EXPECT_EQ(e->scorchPos.x, EXPLOSION_NO_SCORCH);
    PropRecord* prop = e->prop;
    EXPECT_EQ(prop->type, kPropExplosion);
    EXPECT_EQ(prop->record, e);
    EXPECT_EQ(prop->flags & 0x0A, 0x0A) << "off its tile";
    EXPECT_EQ(prop->rooms[0], 3);
    EXPECT_EQ(prop->rooms[1], 4);
    EXPECT_EQ(prop->rooms[2], 255);
    EXPECT_EQ(liveParts(*e), 1);
    EXPECT_EQ(e->parts[0].frame, 1);
    EXPECT_EQ(e->parts[0].pos.x, 100.0f);
    const float size = std::hypot(e->parts[0].size[0], e->parts[0].size[1]);
    EXPECT_GE(size, 100.0f);
    EXPECT_LT(size, 150.0f + 1e-3f);
}

TEST_F(Explosion, EveryTypeButTheImpactPuffAndTheBurstRestartsTheShake) {
    for (int type = 0; type < EXPLOSION_TYPES; ++type) {
        SCOPED_TRACE(type);
        g_NumExplosionEntries = 0;
        testsupport::explosionsReset();
        make(type);
        EXPECT_EQ(g_NumExplosionEntries, type == 1 || type == 16 ? 0 : 6);
    }
}

TEST_F(Explosion, TheSeventeenthIsDroppedYetShakesTheView) {
    for (int i = 0; i < GUN_EXPLOSIONS; ++i) make(1);
    ASSERT_EQ(testsupport::explosionCount(), GUN_EXPLOSIONS);
    PropRecord* const nextFree = ptr_obj_pos_list_final_entry;
    g_NumExplosionEntries = 0;
    make(2);
    EXPECT_EQ(testsupport::explosionCount(), GUN_EXPLOSIONS);
    EXPECT_EQ(ptr_obj_pos_list_final_entry, nextFree) << "no prop taken";
    EXPECT_EQ(g_NumExplosionEntries, 6);
}

// Type 2 (duration 80, anim 3): damage rounds at 8, 28, 48 and 68, smoke at 60, the end at 128.
TEST_F(Explosion, ATypeTwoDealsFourRoundsSmokesTwentyBeforeItsEndAndEndsAfterItsPartsBurnOut) {
    ExplosionRecord* e = make(2);
    ASSERT_NE(e, nullptr);
    PropRecord* prop = e->prop;
    std::vector<int> rounds;
    int16_t next = e->nextDamageAge;
    int smokeAge = -1;
    int endAge = -1;
    for (int frame = 0; frame < 200 && endAge < 0; ++frame) {
        const int age = e->age;
        const size_t smokes = testsupport::standInCallsOf("explosionCreateSmoke").size();
        if (explosionTick(prop) == 1) endAge = e->age;
        if (e->nextDamageAge != next) rounds.push_back(age);
        next = e->nextDamageAge;
        if (testsupport::standInCallsOf("explosionCreateSmoke").size() != smokes) smokeAge = e->age;
    }
    EXPECT_EQ(rounds, (std::vector<int>{8, 28, 48, 68}));
    EXPECT_EQ(smokeAge, 60);
    EXPECT_EQ(endAge, 128);
    EXPECT_EQ(e->prop, nullptr) << "the slot is free again";
}

TEST_F(Explosion, APausedFrameChangesNothing) {
    ExplosionRecord* e = make(2);
    g_ClockTimer = 0;
    EXPECT_EQ(explosionTick(e->prop), 0);
    EXPECT_EQ(e->age, 0);
    EXPECT_EQ(e->parts[0].frame, 1);
}

// n + 1 parts a frame with n = partsPerFrame x age / duration: type 4 spawns one at age 8, two at 60.
TEST_F(Explosion, PartsPerFrameGrowWithAge) {
    const struct {
        int16_t age;
        int spawned;
    } cases[] = {{7, 0}, {8, 1}, {60, 2}, {119, 2}, {120, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.age);
        testsupport::explosionsReset();
        ExplosionRecord* e = make(4);
        e->age = c.age;
        e->parts[0].frame = 0;
        explosionTick(e->prop);
        EXPECT_EQ(liveParts(*e), c.spawned);
    }
}

TEST_F(Explosion, TheShakeRunsSixFramesRequestedWhereTheCountHasBitOneClear) {
    make(4, {0, 0, 1500});
    Coord3d camera = {0, 0, 0};
    std::vector<int32_t> shakes;
    for (int i = 0; i < 7; ++i) {
        explosionScreenShake(&camera);
        shakes.push_back(g_ViShakeIntensity);
    }
    // partSize 100 x 15 / 1500 = 1 per count: 5, 4 and 1; the other frames stop it.
    EXPECT_EQ(shakes, (std::vector<int32_t>{5, 4, 0, 0, 1, 0, 0}));
    EXPECT_EQ(g_NumExplosionEntries, 0);
}

} // namespace
