// casings_test.cpp -- spent casings: the 20 slots, ejection by weapon and game, the fall to the
// shooter's floor with its one landing sound, and the tumble per tick.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "game/gun/gun.h"
#include "game/gun/gun_local.h"
#include "game/lv/lv.h"
#include "game/math/gmath.h"
#include "game/music/music.h"
#include "game/random/random.h"
#include "game/snd/snd.h"
#include "platform/al/al.h"
#include "support/sound_player.h"
#include "gun_player.h"
#include "numbered_bank.h"

namespace {

using guntest::numberedBank;
using guntest::startedCount;

constexpr int32_t kPistolCasings = 4, kRifle = 8;
constexpr int16_t kLandingSound = 122;

class Casings : public guntest::GunPlayer {
protected:
    void SetUp() override {
        GunPlayer::SetUp();
        casingClearAll();
        g_CasingLandingSound = nullptr;
        matrix_4x4_set_identity(&hand(0).weaponWorldPose);
        hand(0).weaponWorldPose.m[3][0] = 10.0f;
        hand(0).weaponWorldPose.m[3][1] = 100.0f;
        hand(0).weaponWorldPose.m[3][2] = 30.0f;
        hold(0, kPistolCasings, 7);
    }
    void TearDown() override {
        casingClearAll();
        g_CasingLandingSound = nullptr;
        GunPlayer::TearDown();
    }
    static int inFlight() {
        int n = 0;
        for (const CasingRecord& c : g_Casings) n += c.model != nullptr;
        return n;
    }
};

TEST_F(Casings, CreateFillsTheFirstFreeSlotAtRestAndNoTwentyFirst) {
    Mtxf m;
    matrix_4x4_set_rotation_around_y(0.5f, &m);
    m.m[3][0] = 1, m.m[3][1] = 2, m.m[3][2] = 3;
    for (int i = 0; i < GUN_CASINGS; ++i) ASSERT_EQ(casingCreate(&cartridge_header, &m), &g_Casings[i]);
    EXPECT_EQ(casingCreate(&cartridge_header, &m), nullptr);
    const CasingRecord& c = g_Casings[0];
    EXPECT_EQ(c.position.x, 1.0f);
    EXPECT_EQ(c.position.z, 3.0f);
    EXPECT_EQ(c.orientation.m[0][0], m.m[0][0]);
    EXPECT_EQ(c.orientation.m[3][0], 0.0f);
    EXPECT_EQ(c.velocity.y, 0.0f);
    EXPECT_EQ(c.spin.m[1][1], 1.0f);
    // A full set: a shot ejects nothing and changes no slot.
    const CasingRecord before = g_Casings[5];
    gunEjectCasings(0, 0.0f);
    EXPECT_EQ(std::memcmp(&before, &g_Casings[5], sizeof before), 0);
}

TEST_F(Casings, EjectionThrowsThePistolCasingRightAndUpWithTheHeadStart) {
    gunEjectCasings(0, 40.0f);
    ASSERT_EQ(inFlight(), 1);
    const CasingRecord& c = g_Casings[0];
    EXPECT_EQ(c.model, &cartridge_header);
    EXPECT_EQ(c.floorY, 40.0f);
    // Weapon frame is the world frame here: x backward-left, y up, slowed by up to 2.27 ticks of gravity.
    EXPECT_LE(c.velocity.x, -0.5333333f);
    EXPECT_GE(c.velocity.x, -0.5333333f * 1.0625f);
    EXPECT_LE(c.velocity.y, 2.5f * 1.0625f);
    EXPECT_GE(c.velocity.y, 2.5f - 0.2777778f * 2.28f);
    EXPECT_EQ(c.velocity.z, 0.0f);
    EXPECT_LE(c.position.x, 10.0f);
    EXPECT_GE(c.position.y, 100.0f);
}

// The next n draws of the shared generator, which is left where it was.
std::vector<uint32_t> peekDraws(int n) {
    const uint64_t state = g_randomSeed;
    std::vector<uint32_t> draws;
    for (int i = 0; i < n; ++i) draws.push_back(randomGetNext());
    g_randomSeed = state;
    return draws;
}
float fraction(uint32_t draw) { return float(draw) / 4294967296.0f; }
// The head start of a casing from the ejection's sixth and seventh draws, in ticks.
float headStart(uint32_t r1, uint32_t r2) {
    const uint32_t m = (((r1 >> 24) * 1410681u) >> 10) + 1410681u;
    return float(r2 % m) / 775875.0f;
}

// Item 21 throws its casing as the pistols do. The draws: x and y speed, three spins, the head start.
TEST_F(Casings, Item21ThrowsAPistolCasingWithItsHeadStart) {
    hold(0, 21, 8);
    ASSERT_NE(get_ptr_item_statistics(21)->casing, nullptr);
    randomSetSeed(0x1234);
    const std::vector<uint32_t> d = peekDraws(7);
    gunEjectCasings(0, 40.0f);
    ASSERT_EQ(inFlight(), 1);
    const CasingRecord& c = g_Casings[0];
    const float vx = -(0.5333333f + fraction(d[0]) * 0.5333333f * 0.0625f);
    const float vy = 2.5f + fraction(d[1]) * 2.5f * 0.0625f;
    const float t = headStart(d[5], d[6]);
    const float vyAfter = vy - 0.2777778f * t;
    EXPECT_FLOAT_EQ(c.velocity.x, vx);
    EXPECT_FLOAT_EQ(c.velocity.y, vyAfter);
    EXPECT_FLOAT_EQ(c.position.x, 10.0f + vx * t);
    EXPECT_FLOAT_EQ(c.position.y, 100.0f + (vy + vyAfter) * t * 0.5f);
}

// However the draws fall, a casing starts at most about 2.27 ticks into its flight; over many shots the
// head start comes close to that.
TEST_F(Casings, TheHeadStartStaysWithinItsBound) {
    const float bound = headStart(0xFF000000u, (((255u * 1410681u) >> 10) + 1410681u) - 1);
    ASSERT_NEAR(bound, 2.2710f, 1e-3f);
    randomSetSeed(77);
    float largest = 0.0f;
    for (int shot = 0; shot < 5000; ++shot) {
        casingClearAll();
        const std::vector<uint32_t> d = peekDraws(7);
        gunEjectCasings(0, 40.0f);
        const CasingRecord& c = g_Casings[0];
        // The position moved by the head start times the x speed.
        const float t = (c.position.x - 10.0f) / c.velocity.x;
        ASSERT_NEAR(t, headStart(d[5], d[6]), 1e-3f) << "shot " << shot;
        ASSERT_LE(t, bound + 1e-4f) << "shot " << shot;
        largest = std::max(largest, t);
    }
    EXPECT_GT(largest, 2.2f);
}

TEST_F(Casings, NothingIsEjectedInMultiplayerOrWithoutACasingModel) {
    PlayerRecord other{};
    g_playerPointers[1] = &other;
    gunEjectCasings(0, 0.0f);
    EXPECT_EQ(inFlight(), 0);
    g_playerPointers[1] = nullptr;
    hold(0, 1, 0); // unarmed
    gunEjectCasings(0, 0.0f);
    EXPECT_EQ(inFlight(), 0);
    hold(0, kRifle, 30);
    gunEjectCasings(0, 0.0f);
    EXPECT_EQ(inFlight(), 1);
}

TEST_F(Casings, AFrameWithoutTicksMovesButDoesNotTurn) {
    Mtxf at;
    matrix_4x4_set_identity(&at);
    CasingRecord* c = casingCreate(&cartridge_header, &at);
    c->floorY = -1000.0f;
    c->velocity = {1.0f, 0.0f, 2.0f};
    matrix_4x4_set_rotation_around_y(0.25f, &c->spin);
    g_ClockTimer = 0;
    g_GlobalTimerDelta = 1.5f;
    update_bullet_casings();
    EXPECT_FLOAT_EQ(c->position.x, 1.5f);
    EXPECT_FLOAT_EQ(c->position.z, 3.0f);
    EXPECT_FLOAT_EQ(c->position.y, -0.5f * 1.5f * 0.2777778f * 1.5f);
    EXPECT_EQ(c->orientation.m[0][0], 1.0f) << "not turned";
    g_ClockTimer = 2;
    update_bullet_casings();
    EXPECT_NEAR(c->orientation.m[0][0], std::cos(0.5f), 1e-5f) << "turned once per tick";
}

TEST_F(Casings, ACasingEndsAtTheShootersFloorWhateverLiesBelow) {
    // Fired above a pit: the casing stops at the height of the tile the shooter stood on.
    gunEjectCasings(0, 60.0f);
    float lowest = 1e9f;
    for (int frame = 0; frame < 200 && inFlight(); ++frame) {
        lowest = g_Casings[0].position.y;
        update_bullet_casings();
    }
    EXPECT_EQ(inFlight(), 0);
    EXPECT_GE(lowest, 60.0f);
}

class CasingSounds : public Casings {
protected:
    void SetUp() override {
        Casings::SetUp();
        alClose(nullptr);
        sound = std::make_unique<testsupport::SilentSoundPlayer>();
        g_musicSfxBufferPtr = numberedBank();
        ASSERT_NE(g_musicSfxBufferPtr, nullptr);
    }
    void TearDown() override {
        sound.reset();
        alClose(nullptr);
        Casings::TearDown();
    }
    static void twoLanding() {
        Mtxf at;
        matrix_4x4_set_identity(&at);
        for (int i = 0; i < 2; ++i) casingCreate(&cartridge_header, &at)->floorY = 1.0f;
    }
    std::unique_ptr<testsupport::SilentSoundPlayer> sound;
};

TEST_F(CasingSounds, TwoLandingInOneFramePlayOneSoundAndNoneWhileAHandFires) {
    hand(1).state = 2;
    twoLanding();
    update_bullet_casings();
    EXPECT_EQ(inFlight(), 0);
    EXPECT_EQ(g_CasingLandingSound, nullptr);
    EXPECT_EQ(startedCount(kLandingSound), 0);
    hand(1).state = 0;
    twoLanding();
    update_bullet_casings();
    EXPECT_EQ(inFlight(), 0);
    EXPECT_NE(g_CasingLandingSound, nullptr);
    EXPECT_EQ(startedCount(kLandingSound), 1);
}

} // namespace
