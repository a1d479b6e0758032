// The displays that follow a hit (the damage flash by how hurt the player is, the HUD it hides and
// gives back, the health bar's old then new values, the flash behind the pause watch) and the ordered
// explosions around the player.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "game/lv/lv.h"
#include "game/prop/prop.h"
#include "game/random/random.h"
#include "platform/sdl/platform_sdl.h"
#include "support/boot_fixture.h"
#include "support/gun_stage.h"
#include "tavoview_players.h"
#include "game/tavoview/tavoview_local.h"

namespace {

using tavoviewtest::Players;

// Each test starts with the HUD visible, and hit() then arms both displays by setting their timers
// to 0. A timer of zero or more means that its display is running, a negative one that it has
// ended.
class DamageTick : public Players {
protected:
    void SetUp() override {
        Players::SetUp();
        countdownTimerSetVisible(~0, 1);
        g_UpperTextDisplayFlag = 0;
        speedgraphframes = 0;
        record().ammoHideMask = 0;
        record().hudHideBits = 0;
    }
    // The global flags outlive a test, and some tests end with them changed: the one where the
    // player dies leaves the HUD hidden, and an explosion test sets g_PlayerInvincible.
    void TearDown() override {
        speedgraphframes = 0;
        g_UpperTextDisplayFlag = 0;
        g_PlayerInvincible = 0;
        countdownTimerSetVisible(~0, 1);
        Players::TearDown();
    }
    // A hit that leaves `health`, from full health and half armour.
    static void hit(float health) {
        PlayerRecord& r = record();
        r.healthBeforeHit = 1.0f;
        r.armourBeforeHit = 0.5f;
        r.health = health;
        r.armour = 0.25f;
        r.damageShowTimer = r.healthShowTimer = 0;
    }
    // Tests just one bit in each mask, so other bits set there make no difference.
    static bool flashHudHidden() {
        const PlayerRecord& r = record();
        return (r.ammoHideMask & 8) && (r.sightHideMask & 16) && (r.hudHideBits & 4) &&
               (g_UpperTextDisplayFlag & 4) && !is_clock_drawn_onscreen();
    }
    // Stricter than the opposite of flashHudHidden(): each mask must be zero as a whole, so a
    // leftover bit of any kind fails it.
    static bool flashHudShown() {
        const PlayerRecord& r = record();
        return !r.ammoHideMask && !r.sightHideMask && !r.hudHideBits && !g_UpperTextDisplayFlag &&
               is_clock_drawn_onscreen();
    }
};

TEST_F(DamageTick, TheFlashAndTheHealthBarFollowTheRowOfTheHealthLeft) {
    const struct {
        const char* what;
        float health;
        float peak;
        int32_t flashLast, flashEndAfter; // the flash's last tick; the display stays until past both
        // The bar shows the old values up to and including tick barLastBefore, then the new ones
        // up to barLast.
        int32_t barLastBefore, barLast;
    } cases[] = {
        {"full health, row 7", 1.0f, 0.4f, 15, 30, 20, 50},
        {"a third left, row 2", 0.3f, 0.8f, 30, 50, 20, 60},
        {"a tenth left, row 0", 0.1f, 1.0f, 40, 60, 40, 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        hit(c.health);
        std::vector<float> alpha;
        int32_t flashCalls = 0, barCalls = 0;
        // The 121 calls outlast the longest display, the bar of row 0, which takes 102: ticks 0 to
        // 100 and the call that ends it.
        for (int tick = 0; tick <= 120; ++tick) {
            // Read before the call, because the call shows the values for this tick and then moves
            // the timers on.
            const int32_t t = record().damageShowTimer, h = record().healthShowTimer;
            tavoviewPlayerTickDamageAndHealth();
            if (t >= 0) {
                ++flashCalls;
                // The call that ends the display leaves a negative timer and is not recorded, so
                // alpha[i] is the opacity at tick i.
                if (record().damageShowTimer >= 0) alpha.push_back(record().fadeAlpha);
                if (t == 0) {
                    EXPECT_TRUE(flashHudHidden());
                }
            }
            if (h >= 0) {
                ++barCalls;
                // The ending call shows no values to compare, but it has already been counted in
                // barCalls.
                if (record().healthShowTimer < 0) continue;
                const bool before = h <= c.barLastBefore;
                EXPECT_FLOAT_EQ(record().shownHealth, before ? 1.0f : c.health) << "tick " << h;
                EXPECT_FLOAT_EQ(record().shownArmour, before ? 0.5f : 0.25f) << "tick " << h;
            }
        }
        // Ticks 0 to the later end run; the next one ends the display.
        EXPECT_EQ(flashCalls, c.flashEndAfter + 2);
        EXPECT_EQ(barCalls, c.barLast + 2);
        ASSERT_EQ(int32_t(alpha.size()), c.flashEndAfter + 1);
        // The opacity climbs for five ticks and then falls in a straight line to zero at
        // flashLast. At full health that is 0.08 at tick 1, 0.4 at tick 5, 0.4 x 9 / 10 = 0.36 at
        // tick 6 and 0 at tick 15. It is still 0 at tick 30, where the display is only waiting to
        // end.
        EXPECT_FLOAT_EQ(alpha[0], 0.0f);
        EXPECT_FLOAT_EQ(alpha[1], c.peak / 5);
        EXPECT_FLOAT_EQ(alpha[5], c.peak);
        EXPECT_FLOAT_EQ(alpha[6], c.peak * float(c.flashLast - 6) / float(c.flashLast - 5));
        EXPECT_FLOAT_EQ(alpha[c.flashLast], 0.0f);
        EXPECT_FLOAT_EQ(alpha[c.flashEndAfter], 0.0f);
        EXPECT_EQ(record().fadeRed + record().fadeGreen + record().fadeBlue, 3 * 255);
        // The row is the health in eighths, cut to a whole number and held to 7 at most: 1.0 gives
        // 8 and so 7, 0.3 gives 2.4 and so 2, 0.1 gives 0.8 and so 0.
        EXPECT_EQ(record().damageDisplayRow, int32_t(c.health * 8) > 7 ? 7 : int32_t(c.health * 8));
        EXPECT_TRUE(flashHudShown());
    }
}

// With g_ClockTimer at 0 the flash timer can move only by speedgraphframes, and it does so only
// once watchState is set. Each call then adds 2.
TEST_F(DamageTick, BehindThePauseWatchTheFlashRunsOnFramesWithoutAGameTick) {
    hit(1.0f);
    g_ClockTimer = 0;
    speedgraphframes = 2;
    tavoviewPlayerTickDamageAndHealth();
    EXPECT_EQ(record().damageShowTimer, 0); // the game clock stands and the watch is down
    record().watchState = 1;
    tavoviewPlayerTickDamageAndHealth();
    EXPECT_EQ(record().damageShowTimer, 2);
    tavoviewPlayerTickDamageAndHealth();
    // The opacity belongs to the timer's value before the call, 2, so it is two fifths of the way
    // up to 0.4, or 0.16.
    EXPECT_FLOAT_EQ(record().fadeAlpha, 0.4f * 2 / 5);
    EXPECT_EQ(record().damageShowTimer, 4);
    EXPECT_EQ(record().healthShowTimer, 0); // the health bar keeps to the game clock
}

// Death freezes the opacity and ends the health bar at once, while the flash timer runs on to its
// end. Only then does the opacity drop to zero, and the HUD is not given back.
TEST_F(DamageTick, APlayerWhoDiesDuringTheFlashKeepsTheHudHidden) {
    hit(0.5f);
    for (int i = 0; i < 3; ++i) tavoviewPlayerTickDamageAndHealth();
    // Three calls have shown ticks 0, 1 and 2, so this is the opacity of tick 2 and the timer
    // stands at 3.
    const float shown = record().fadeAlpha;
    record().isDead = 1;
    tavoviewPlayerTickDamageAndHealth();
    EXPECT_FLOAT_EQ(record().fadeAlpha, shown);
    EXPECT_EQ(record().healthShowTimer, -1);
    EXPECT_EQ(record().damageShowTimer, 4);
    while (record().damageShowTimer >= 0) tavoviewPlayerTickDamageAndHealth();
    EXPECT_FLOAT_EQ(record().fadeAlpha, 0.0f);
    EXPECT_TRUE(flashHudHidden());
}

// A health of -0.5 would give row -4 by the eighths rule, so the row must also be held at 0 from
// below.
TEST_F(DamageTick, ALethalHitTakesTheWeakestRow) {
    hit(-0.5f);
    tavoviewPlayerTickDamageAndHealth();
    EXPECT_EQ(record().damageDisplayRow, 0);
    EXPECT_EQ(record().healthDisplayRow, 0);
}

// Gives the player's record a prop at a known place and makes an explosion due at the first call.
// It inherits the HUD setup and teardown, but the tests written for DamageTick are not run again
// under it.
class SurroundExplosions : public DamageTick {
protected:
    void SetUp() override {
        DamageTick::SetUp();
        // The explosions take props from the pool the player's record came from (resetting it again
        // would free the record under the test).
        init_load_objpos_table();
        // The tests compare explosionCount() with fixed totals, 5 and 0, so the count has to start
        // from zero.
        testsupport::gunStageReset();
        prop_ = PropRecord{};
        prop_.pos = {1000, 50, -2000};
        prop_.rooms[0] = 6;
        prop_.rooms[1] = 255;
        record().prop = &prop_;
        g_SurroundTavoWithExplosionsFlag = 1;
        g_SurroundTavoWithExplosionsTicks = 100;
        g_PlayerTickExplodeCreatePosition = 0;
        savedTimer_ = g_GlobalTimer;
        // One past the due tick of 100, since a time equal to it is not enough.
        g_GlobalTimer = 101;
    }
    void TearDown() override {
        g_SurroundTavoWithExplosionsFlag = 0;
        g_GlobalTimer = savedTimer_;
        // prop_ lives in the fixture, so the record must let go of it before the fixture is
        // destroyed.
        record().prop = nullptr;
        DamageTick::TearDown();
    }
    PropRecord prop_;
    int32_t savedTimer_ = 0;
};

// The counter starts at 0 and moves before it is used, so the first side is that of 1. The fifth
// pass shows that it wraps after four.
TEST_F(SurroundExplosions, TheyGoRoundThePlayerInTheCounterOrderEveryFifteenTo29Ticks) {
    const struct {
        int axis; // 0 x, 2 z
        float sign;
    } sides[] = {{0, -1}, {2, 1}, {2, -1}, {0, 1}, {0, -1}}; // the counter's 1, 2, 3, 0, 1
    for (const auto& side : sides) {
        const uint64_t draws = pcRandomGetNextCallCount();
        const int32_t explosions = testsupport::explosionCount();
        tavoviewPlayerTickExplode();
        ASSERT_EQ(testsupport::explosionCount(), explosions + 1);
        EXPECT_EQ(pcRandomGetNextCallCount() - draws, 5u) << "3 for the place, 2 for the first fire part";
        const std::array<float, 3> at = testsupport::lastExplosionPos();
        // Distances are taken from the prop at (1000, 50, -2000). The first explosion, on the
        // negative x side, must therefore have x from 600 to 750 and z exactly -2000, and its
        // height may differ from the prop's by up to 100.
        const float along = side.axis == 0 ? at[0] - 1000 : at[2] + 2000;
        const float across = side.axis == 0 ? at[2] + 2000 : at[0] - 1000;
        EXPECT_EQ(across, 0.0f);
        EXPECT_GE(along * side.sign, 250.0f);
        EXPECT_LE(along * side.sign, 400.0f);
        EXPECT_GE(at[1], -50.0f);
        EXPECT_LE(at[1], 150.0f);
        const int32_t wait = g_SurroundTavoWithExplosionsTicks - g_GlobalTimer;
        EXPECT_GE(wait, 15);
        EXPECT_LE(wait, 29);
        // Jumps just past the new due tick, so the next pass explodes without waiting.
        g_GlobalTimer = g_SurroundTavoWithExplosionsTicks + 1;
    }
    // No source, the prop's tile, type 18, no scorch, owner 0, the prop's first room (the log keeps six).
    ASSERT_EQ(testsupport::explosionCount(), 5);
    const ExplosionRecord* first = testsupport::liveExplosions()[0];
    EXPECT_EQ(first->source, nullptr);
    EXPECT_EQ(first->prop->floorTile, nullptr);
    EXPECT_EQ(first->makeScorch, 0);
    EXPECT_EQ(first->owner, 0);
    EXPECT_EQ(first->prop->rooms[0], 6);
    EXPECT_EQ(testsupport::lastExplosionType(), 18);
    EXPECT_EQ(testsupport::lastExplosionOffTile(), 0);

    // Not until the global time is past the next explosion's.
    g_GlobalTimer = g_SurroundTavoWithExplosionsTicks;
    tavoviewPlayerTickExplode();
    EXPECT_EQ(testsupport::explosionCount(), 5);
}

// The timer is already due in both cases, so only the flag or the invincibility can hold the
// explosion back.
TEST_F(SurroundExplosions, NoneWhileInvincibleOrUnorderedYetTheCounterAlwaysMoves) {
    const struct {
        const char* what;
        int32_t flag, invincible;
    } cases[] = {{"invincible", 1, 1}, {"not ordered", 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        g_SurroundTavoWithExplosionsFlag = c.flag;
        g_PlayerInvincible = c.invincible;
        // Read anew for each case because the fixture is not reset between them: the counter goes
        // from 0 to 1, then from 1 to 2.
        const int32_t counter = g_PlayerTickExplodeCreatePosition;
        tavoviewPlayerTickExplode();
        EXPECT_EQ(testsupport::explosionCount(), 0);
        EXPECT_EQ(g_PlayerTickExplodeCreatePosition, counter + 1);
    }
}

} // namespace
