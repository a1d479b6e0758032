// Damage to the current player and the kill: one hit per damage display in solo play, armour first,
// the tank and the one-hit scenario, multiplayer kills, deaths and suicides in both players' records,
// the automation's hit without an attacker; and the queries the rest of the game asks the player.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "game/chr/chr.h"
#include "game/joy/joy.h"
#include "game/obj/obj.h"
#include "game/prop/prop.h"
#include "game/stan/stan.h"
#include "support/mp_settings.h"
#include "support/scripted_pads.h"
#include "support/switches.h"
#include "tests/game/tavoview/tavoview_players.h"
#include "game/tavoview/tavoview_local.h"

namespace {

// Fixture in which player 0 is the victim. A test calls players(n), changes the current player's
// record, sends hits through the recorder or the kill, and reads back the record, the stats table
// and the globals. Those globals outlive a test, so SetUp clears the ones a kill raises; a later
// check of g_isTavoKIA can then only pass through the test's own kill.
class PlayerDamage : public tavoviewtest::Players {
protected:
    void SetUp() override {
        Players::SetUp();
        scenario = 0;
        g_stopPlayFlag = g_gameOverFlag = 0;
        g_isTavoKIA = g_ExplodeTankOnDeathFlag = 0;
        mission_timer = 0;
    }
    // Tests leave the scenario, the tank flag and the clock as their last case set them, so they
    // are put back here, before the base class takes the players down.
    void TearDown() override {
        scenario = 0;
        in_tank_flag = 0;
        mission_timer = 0;
        Players::TearDown();
    }
    // n players, each fresh: full health, no armour, no damage display.
    void players(int n) {
        start(n);
        for (int p = 0; p < n; ++p) {
            PlayerRecord& r = *g_playerPointers[p];
            r.health = 1.0f;
            r.armour = 0.0f;
            // -1 means that no display is running. A hit starts the timers at 0, and from then on
            // a running display can shield the player, so a fresh player must not start at 0.
            r.damageShowTimer = r.healthShowTimer = -1;
            PlayerStats& s = g_playerPlayerData[p];
            // A scale of 1 keeps the damage a test passes in equal to the damage taken, which the
            // expected health values rely on.
            s.damageScale = 1.0f;
            s.killCount = s.angledHitCount = 0;
            for (int32_t& k : s.killsOfPlayer) k = 0;
        }
        // The recorder works on the current player, so this makes player 0 the victim and leaves
        // player 1 free to be the attacker.
        set_cur_player(0);
    }
    static PlayerStats& stats(int p) { return g_playerPlayerData[p]; }
    // Gives the current player a body holding one weapon. The inventory's drop marks that weapon to be
    // freed, which is how these tests see that a death let the weapons fall.
    void holdWeapon() {
        // Assigning new records also clears the free mark left by an earlier death, so a test may
        // call this again in each pass of a loop.
        gun_ = ObjectRecord{};
        gunProp_ = PropRecord{};
        gunProp_.type = kPropWeapon;
        gunProp_.record = &gun_;
        chr_ = ChrRecord{};
        chr_.weaponprops[0] = &gunProp_;
        body_ = PropRecord{};
        body_.type = kPropPlayer;
        body_.record = &chr_;
        // The drop reaches the gun by way of the player's prop, its chr record, the first weapon
        // prop and that prop's object record. A missing link would make weaponsDropped() stay
        // false whatever the death did.
        record().prop = &body_;
    }
    bool weaponsDropped() const { return (gun_.runtimeflags & OBJ_RUNTIME_FREE_NEXT_TICK) != 0; }

    ObjectRecord gun_{};
    PropRecord gunProp_{}, body_{};
    ChrRecord chr_{};
};

// The first hit starts the display at 0. In solo play that already refuses the second hit, so
// health ends at 1 - 0.25 = 0.75. In multiplayer a hit in the display's first tick still counts,
// giving 0.5.
TEST_F(PlayerDamage, TwoHitsInOneTickApplyOnceInSoloPlayAndTwiceInMultiplayer) {
    const struct {
        int players;
        float health;
        float pushX; // only the first hit of a display knocks back
    } cases[] = {{1, 0.75f, 2.0f}, {2, 0.5f, 2.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.players);
        players(c.players);
        // The arguments are the damage, the x and z of the direction the hit travels, the
        // attacker's player number, and whether armour takes the damage first.
        record_damage_kills(0.25f, 1.0f, 0.0f, 1, 0);
        record_damage_kills(0.25f, 1.0f, 0.0f, 1, 0);
        EXPECT_FLOAT_EQ(record().health, c.health);
        // This holds the health before the last hit that counted: 1 for the single solo hit, 0.75
        // for the second multiplayer hit.
        EXPECT_FLOAT_EQ(record().healthBeforeHit, c.players == 1 ? 1.0f : 0.75f);
        // The push is twice the direction and does not add up: two counted hits still leave 2, not
        // 4.
        EXPECT_FLOAT_EQ(record().pushVelocity.x, c.pushX);
        EXPECT_EQ(record().damageShowTimer, 0);
        EXPECT_EQ(record().healthShowTimer, 0);
        // At timer 0 the damage display already reports itself as showing, while the health bar
        // does not, so the two queries must not share one test of their timers.
        EXPECT_EQ(tavoviewGetIfCurrentPlayerDamageShowTime(), 1);
        EXPECT_EQ(tavoviewGetIfCurrentPlayerHealthShowTime(), 0) << "the bar's timer has not run yet";
    }
    // A later tick of the display shields a multiplayer player too.
    record().damageShowTimer = 1;
    // This carries on from the last case, two players with health at 0.5. With the timer at 1 the
    // hit is refused and health stays there.
    record_damage_kills(0.25f, 1.0f, 0.0f, 1, 0);
    EXPECT_FLOAT_EQ(record().health, 0.5f);
}

// Armour is worth its amount times its scale, here 0.5 * 2 = 1 damage. A hit of 1.5 uses that up
// and leaves 0.5 for health; a hit of 0.5 costs 0.5 / 2 = 0.25 armour. The scale returns to 1 only
// when damage is left over, so the exact hit in the first case keeps it at 2.
TEST_F(PlayerDamage, ArmourTakesTheHitFirstAtItsScale) {
    const struct {
        const char* name;
        float damage;
        float armour, armourScale, health;
    } cases[] = {
        {"armour absorbs exactly its worth", 1.0f, 0.0f, 2.0f, 1.0f},
        {"the rest goes to health and the scale resets", 1.5f, 0.0f, 1.0f, 0.5f},
        {"a small hit leaves armour", 0.5f, 0.25f, 2.0f, 1.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        players(1);
        record().armour = 0.5f;
        record().armourScale = 2.0f;
        record_damage_kills(c.damage, 0.0f, 1.0f, 0, 1);
        EXPECT_FLOAT_EQ(record().armour, c.armour);
        EXPECT_FLOAT_EQ(record().armourScale, c.armourScale);
        EXPECT_FLOAT_EQ(record().health, c.health);
        EXPECT_FLOAT_EQ(record().armourBeforeHit, 0.5f);
    }
    // Without armour first, the armour is left alone; health loses damage over its own scale.
    players(1);
    record().armour = 0.5f;
    // Health has a scale of its own: 0.5 / 2 = 0.25 is lost, which leaves 0.75.
    record().healthScale = 2.0f;
    record_damage_kills(0.5f, 0.0f, 1.0f, 0, 0);
    EXPECT_FLOAT_EQ(record().armour, 0.5f);
    EXPECT_FLOAT_EQ(record().health, 0.75f);
}

// In the tank 0.4 becomes 0.1, so health ends at 0.9. Scenario 4 takes all health from the same
// hit, and the tank gives no protection there.
TEST_F(PlayerDamage, TheTankQuartersDamageExceptInTheOneHitScenario) {
    const struct {
        const char* name;
        int players, scenario, inTank;
        float health;
        int32_t dead;
    } cases[] = {
        {"on foot", 1, 0, 0, 0.6f, 0},
        {"in the tank", 1, 0, 1, 0.9f, 0},
        {"multiplayer in the tank", 2, 0, 1, 0.9f, 0},
        {"one-hit scenario in the tank", 2, 4, 1, 0.0f, 1},
        {"one-hit scenario on foot", 2, 4, 0, 0.0f, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        players(c.players);
        // players() does not touch the scenario or the tank flag, so each case sets both and
        // nothing carries over from the case before.
        scenario = c.scenario;
        in_tank_flag = c.inTank;
        stats(0).damageScale = 1.0f;
        record_damage_kills(0.4f, 0.0f, 1.0f, 1, 0);
        EXPECT_NEAR(record().health, c.health, 1e-6f);
        EXPECT_EQ(record().isDead, c.dead);
    }
}

TEST_F(PlayerDamage, NothingIsDamagedThatMayNotBe) {
    const struct {
        const char* name;
        // The lambdas capture nothing and so convert to plain function pointers. One table can
        // then hold cases that change the record and cases that change a global.
        void (*set)(PlayerRecord&);
    } cases[] = {
        {"invincible", [](PlayerRecord& r) { r.invincible = 1; }},
        {"dead", [](PlayerRecord& r) { r.isDead = 1; }},
        {"the AI commands' invincibility", [](PlayerRecord&) { g_PlayerInvincible = 1; }},
        {"the watch in state 5", [](PlayerRecord& r) { r.watchState = 5; }},
        {"the watch in state 12", [](PlayerRecord& r) { r.watchState = 12; }},
        {"a stopped multiplayer game", [](PlayerRecord&) { g_stopPlayFlag = 1; }},
        {"an ended multiplayer game", [](PlayerRecord&) { g_gameOverFlag = 1; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Two players are needed because the stop and game-over cases concern multiplayer.
        players(2);
        c.set(record());
        record_damage_kills(0.5f, 0.0f, 1.0f, 1, 0);
        EXPECT_FLOAT_EQ(record().health, 1.0f);
        // A refused hit must not start the display either, or it would shield the player from a
        // later hit that should count.
        EXPECT_EQ(record().damageShowTimer, -1);
        // players() leaves these globals alone. Without the reset, every case after the one that
        // sets a flag would pass because of that flag and not its own condition.
        g_PlayerInvincible = 0;
        g_stopPlayFlag = g_gameOverFlag = 0;
    }
}

TEST_F(PlayerDamage, WhileTheWatchIsUpTheArcsAreRebuiltFromArmourAndHealth) {
    players(1);
    record().watchState = 3;
    record().armour = 0.25f;
    record().health = 0.75f;
    // Cleared vertices make sure that the values checked below were written by this hit.
    for (GfxVertex& v : record().armourArc) v = GfxVertex{};
    for (GfxVertex& v : record().healthArc) v = GfxVertex{};
    record_damage_kills(0.5f, 0.0f, 1.0f, 0, 0);
    // Armour on the right, lit to 2 of 8 units (pairs 0-3); health on the left, 6 of 8 (pairs 0-13).
    EXPECT_GT(record().armourArc[0].x, 0);
    EXPECT_LT(record().healthArc[0].x, 0);
    for (int pair = 0; pair < 23; ++pair) {
        SCOPED_TRACE(pair);
        // Each pair has two vertices, and one of them is checked per arc. The fourth colour byte
        // is 255 on a lit pair and 48 on a dim one.
        EXPECT_EQ(record().armourArc[2 * pair].cn[3], pair < 4 ? 255 : 48);
        EXPECT_EQ(record().healthArc[2 * pair + 1].cn[3], pair < 14 ? 255 : 48);
    }
    // The arcs above show health at 0.75, yet the hit leaves 0.25: they are built from the values
    // before the damage is taken off.
    EXPECT_FLOAT_EQ(record().health, 0.25f);
}

TEST_F(PlayerDamage, AMultiplayerKillCountsForBothPlayersAndTheVictimStaysCurrent) {
    players(2);
    stats(1).killsOfPlayer[0] = 0;
    record().yaw = 0.0f;
    holdWeapon();
    record_damage_kills(2.0f, 0.0f, 1.0f, 1, 0);
    // The kill writes to the attacker's record as well as the victim's. The victim must be current
    // again afterwards, since whatever runs next works on the current player.
    EXPECT_EQ(get_cur_playernum(), 0);
    EXPECT_EQ(record().isDead, 1);
    EXPECT_EQ(record().deathCount, 1);
    EXPECT_EQ(g_playerPointers[1]->killsThisLife, 1);
    EXPECT_EQ(stats(1).killCount, 1);
    // The table belongs to the killer and is indexed by the victim, so player 0's death is entry 0
    // of player 1's stats.
    EXPECT_EQ(stats(1).killsOfPlayer[0], 1);
    EXPECT_TRUE(weaponsDropped());
    EXPECT_EQ(g_isTavoKIA, 1);
}

// An angled hit travels within a quarter turn of the way the victim faces; it counts for the attacker.
TEST_F(PlayerDamage, AnAngledHitCountsForTheAttacker) {
    // Yaw 0 faces +z and yaw 90 faces -x. At yaw 0 a hit along (1, 1) is 45 degrees off the facing
    // and counts, while (1, -1) is 135 degrees off and does not. A counted hit thus comes from
    // behind.
    const struct {
        float yaw, dirX, dirZ;
        int32_t angled;
    } cases[] = {{0, 0, 1, 1}, {0, 0, -1, 0}, {90, -1, 0, 1}, {90, 1, 0, 0}, {0, 1, 1, 1}, {0, 1, -1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.yaw << " " << c.dirX << " " << c.dirZ);
        players(2);
        stats(1).angledHitCount = 0;
        record().yaw = c.yaw;
        record_damage_kills(0.1f, c.dirX, c.dirZ, 1, 0);
        EXPECT_EQ(stats(1).angledHitCount, c.angled);
    }
    // Solo play keeps no such count.
    players(1);
    stats(0).angledHitCount = 0;
    record_damage_kills(0.1f, 0.0f, 1.0f, 0, 0);
    EXPECT_EQ(stats(0).angledHitCount, 0);
}

// The attacker is the current player himself. The death goes to suicideCount instead of
// deathCount, and to his own entry of killsOfPlayer, but earns no kill.
TEST_F(PlayerDamage, AMultiplayerSuicideCountsInTheVictimsOwnEntryAndDropsNothing) {
    players(2);
    stats(0).killsOfPlayer[0] = 0;
    holdWeapon();
    record_damage_kills(2.0f, 0.0f, 1.0f, 0, 0);
    EXPECT_EQ(record().isDead, 1);
    EXPECT_EQ(record().suicideCount, 1);
    EXPECT_EQ(record().deathCount, 0);
    EXPECT_EQ(stats(0).killsOfPlayer[0], 1);
    EXPECT_EQ(stats(0).killCount, 0);
    EXPECT_FALSE(weaponsDropped());
}

TEST_F(PlayerDamage, AnAttackerThatIsNoPlayerLeavesADeathWithoutAKill) {
    // With two players, 2 is the first number without a player, and 7 also lies past the four
    // entries checked below. Neither may be used as an index into the stats.
    for (int32_t attacker : {-1, 2, 7}) {
        SCOPED_TRACE(attacker);
        players(2);
        for (int p = 0; p < 2; ++p) {
            stats(p).killCount = 0;
            for (int32_t& k : stats(p).killsOfPlayer) k = 0;
        }
        holdWeapon();
        record_damage_kills(2.0f, 0.0f, 1.0f, attacker, 0);
        EXPECT_EQ(get_cur_playernum(), 0);
        EXPECT_EQ(record().isDead, 1);
        // Unlike a suicide, such a death counts as an ordinary one and the weapons fall.
        EXPECT_EQ(record().deathCount, 1);
        EXPECT_TRUE(weaponsDropped());
        for (int p = 0; p < 2; ++p) {
            EXPECT_EQ(stats(p).killCount, 0) << p;
            for (int v = 0; v < 4; ++v) EXPECT_EQ(stats(p).killsOfPlayer[v], 0) << p << v;
        }
    }
    // The automation's damage event reaches the recorder with attacker -1 through the angle form.
    players(2);
    tavoviewCallRecordDamageKills(2.0f, 0.0f, -1, 0);
    EXPECT_EQ(record().isDead, 1);
    EXPECT_EQ(stats(1).killCount, 0);
}

TEST_F(PlayerDamage, TheAngleFormHitsFromSinAndCos) {
    players(1);
    // An angle of a quarter turn gives sin 1 for x and cos 0 for z, so the whole push of 2 goes
    // along x. In floating point the cosine is not exactly 0, hence the tolerance.
    tavoviewCallRecordDamageKills(0.1f, gmath::kPi / 2.0f, 0, 0);
    EXPECT_NEAR(record().pushVelocity.x, 2.0f, 1e-5f);
    EXPECT_NEAR(record().pushVelocity.z, 0.0f, 1e-5f);
    EXPECT_FLOAT_EQ(record().health, 0.9f);
}

TEST_F(PlayerDamage, TheKillKeepsTheDeathViewAndTheShortestLife) {
    players(1);
    record().yaw = 30.0f;
    record().pitch = -10.0f;
    record().collisionPos = {1, 2, 3};
    record().lifeStartTime = 100;
    stats(0).shortestLife = 1000;
    mission_timer = 400;
    // The copy is taken before the kill, so the saved block is compared with the state the player
    // died in.
    PlayerRecord expected = record();
    tavoviewKillCurrentPlayer();
    EXPECT_EQ(record().isDead, 1);
    // The block is a raw copy of the record's bytes from stanTile onward. Moving, adding or
    // resizing fields in that stretch changes what a death saves.
    EXPECT_EQ(std::memcmp(record().deathPositionBlock, &expected.stanTile, sizeof record().deathPositionBlock), 0);
    EXPECT_FLOAT_EQ(record().deathViewAngles[0], 30.0f);
    EXPECT_FLOAT_EQ(record().deathViewAngles[1], -10.0f);
    // The life ran from 100 to 400, and its 300 beats the stored 1000. The next life is timed from
    // 400.
    EXPECT_EQ(stats(0).shortestLife, 300);
    EXPECT_EQ(record().lifeStartTime, 400);
    EXPECT_EQ(g_isTavoKIA, 1);
    EXPECT_EQ(g_ExplodeTankOnDeathFlag, 0);
    // A longer life leaves the shortest as it is.
    record().isDead = 0;
    mission_timer = 2000;
    tavoviewKillCurrentPlayer();
    EXPECT_EQ(stats(0).shortestLife, 300);
}

TEST_F(PlayerDamage, KillingAnInvincibleOrDeadPlayerDoesNothing) {
    for (int dead : {0, 1}) {
        SCOPED_TRACE(dead);
        players(1);
        // Just one of the two conditions holds in each pass, so each has to stop the kill by
        // itself. A kill that went through would move lifeStartTime from 5 to 50.
        record().invincible = uint8_t(1 - dead);
        record().isDead = dead;
        record().lifeStartTime = 5;
        mission_timer = 50;
        tavoviewKillCurrentPlayer();
        EXPECT_EQ(record().isDead, dead);
        EXPECT_EQ(record().lifeStartTime, 5);
        EXPECT_EQ(g_isTavoKIA, 0);
    }
}

TEST_F(PlayerDamage, DyingOnATankMarksItToExplodeAndAnOpenWatchCloses) {
    players(1);
    PropRecord tank{};
    g_PlayerTankProp = &tank;
    record().watchState = 2;
    tavoviewKillCurrentPlayer();
    // The tank is a local of this test, so the global pointer to it is cleared before it goes out
    // of scope.
    g_PlayerTankProp = nullptr;
    EXPECT_EQ(g_ExplodeTankOnDeathFlag, 1);
    EXPECT_EQ(record().watchState, 10); // raising the view: the close turns it back
}

// ---- Queries ----

TEST_F(PlayerDamage, TheRotationsAreRadians) {
    players(1);
    record().yaw = 90.0f;
    record().pitch = 45.0f;
    // Despite the names, the results are in radians. The horizontal one runs against yaw: 90 gives
    // 360 - 90 = 270 degrees, or 4.712389. The vertical one keeps its sense, 45 degrees being
    // 0.7853982.
    EXPECT_NEAR(get_curplay_horizontal_rotation_in_degrees(), 4.712389f, 1e-6f);
    EXPECT_NEAR(get_curplay_vertical_rotation_in_degrees(), 0.7853982f, 1e-6f);
}

TEST_F(PlayerDamage, TheStickYBandRunsFromZeroToEight) {
    testsupport::scriptPads();
    const struct {
        int8_t stick;
        int32_t band;
    } cases[] = {{-80, 0}, {-61, 0}, {-60, 1}, {0, 4}, {19, 4}, {20, 5}, {80, 8}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.stick));
        testsupport::holdPad(0, 0, 0, c.stick);
        // The held stick must be consumed as a sample before the query can see it.
        joyConsumeSamplesWrapper();
        EXPECT_EQ(tavoviewGetStickYBand(), c.band);
    }
    joySetPlaybackFunc(nullptr, 0);
    joyResetForTest();
}

// Each step removes the source that answered last, which shows the order: view tile, standing
// tile, then the background. The camera's tile is set all along but only answers once viewMode is
// 1.
TEST_F(PlayerDamage, TheRoomComesFromTheTilesThenTheBackgroundUnlessForced) {
    players(1);
    StanTile view{}, stand{}, cam{};
    view.room = 3;
    stand.room = 4;
    cam.room = 5;
    record().camTile = &cam;
    record().stanTile = &stand;
    record().viewTile = &view;
    EXPECT_EQ(tavoviewGetCurrentPlayersRoom(), 3);
    record().viewTile = nullptr;
    EXPECT_EQ(tavoviewGetCurrentPlayersRoom(), 4);
    record().stanTile = nullptr;
    EXPECT_EQ(tavoviewGetCurrentPlayersRoom(), 1) << "no tile: the background's answer from room 1";
    record().viewMode = 1;
    EXPECT_EQ(tavoviewGetCurrentPlayersRoom(), 5) << "a camera's tile comes last";
    record().viewMode = 0;
    record().viewTile = &view;
    {
        const testsupport::ScopedSwitch force("HALVO_FORCE_CURRENT_ROOM", "7");
        EXPECT_EQ(tavoviewGetCurrentPlayersRoom(), 7);
    }
    // -1 means not forced, so the view tile answers again.
    const testsupport::ScopedSwitch off("HALVO_FORCE_CURRENT_ROOM", "-1");
    EXPECT_EQ(tavoviewGetCurrentPlayersRoom(), 3);
}

TEST_F(PlayerDamage, ThePositionsFollowWhoDrivesTheView) {
    players(1);
    record().camEye = {1, 0, 0};
    record().camGroundPos = {2, 0, 0};
    record().viewTilePoint = {3, 0, 0};
    record().viewFloorPoint = {4, 0, 0};
    // The addresses are compared, not the values: callers get a pointer into the player's record
    // and see later changes through it.
    EXPECT_EQ(tavoviewGetCurrentPlayersPosition(), &record().viewTilePoint);
    EXPECT_EQ(tavoviewGetCurrentPlayersPosition3(), &record().viewFloorPoint);
    record().viewMode = 1;
    EXPECT_EQ(tavoviewGetCurrentPlayersPosition(), &record().camEye);
    EXPECT_EQ(tavoviewGetCurrentPlayersPosition3(), &record().camGroundPos);
    EXPECT_EQ(get_TAVOdata_field408(), &record().prevCollisionPos);
}

TEST_F(PlayerDamage, ThePropsCollisionShapeIsTheFootprintWhileItTakesPart) {
    players(2);
    PropRecord prop{};
    prop.type = kPropPlayer;
    PlayerRecord& r = *g_playerPointers[1];
    r.prop = &prop;
    r.collisionEnabled = 1;
    r.collisionPos = {100, 50, 200};
    r.collisionRadius = 30;
    r.feetHeight = 10;
    r.eyeStandHeight = 160;
    r.landingDip = -5;
    r.crouchOffset = -20;
    // The bounds are built for the current player, from the position and radius set above. The
    // queries below find the player through the prop instead, so player 0 can be current again.
    set_cur_player(1);
    tavoviewUpdatePlayerCollisionBounds();
    set_cur_player(0);
    PlanePoint* points = nullptr;
    int32_t count = -1;
    float lower = 0, upper = 0;
    tavoviewGetPropHeightRelatedValues(&prop, &points, &count, &lower, &upper);
    ASSERT_EQ(count, 4);
    EXPECT_EQ(points, r.footprint);
    const PlanePoint diamond[4] = {{130, 200}, {100, 230}, {70, 200}, {100, 170}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(points[i].x, diamond[i].x) << i;
        EXPECT_FLOAT_EQ(points[i].z, diamond[i].z) << i;
    }
    EXPECT_FLOAT_EQ(lower, 10.0f);
    // The upper end is the feet at 10, plus the eye height 160 - 5 - 20 = 135, plus 10 of
    // headroom: 155.
    EXPECT_FLOAT_EQ(upper, 10.0f + 135.0f + 10.0f);
    float radius = 0, height = 0, step = 0;
    // The return value is the height, 115, in spite of the name; the radius comes back through the
    // first pointer.
    EXPECT_FLOAT_EQ(tavoviewGetCollisionRadius(&prop, &radius, &height, &step), 115.0f);
    EXPECT_FLOAT_EQ(radius, 30.0f);
    EXPECT_FLOAT_EQ(height, 115.0f);
    EXPECT_FLOAT_EQ(step, 30.0f);

    const struct {
        const char* name;
        void (*set)(PlayerRecord&);
    } none[] = {
        {"collision off", [](PlayerRecord& p) { p.collisionEnabled = 0; }},
        {"dead in multiplayer", [](PlayerRecord& p) { p.isDead = 1; }},
        {"a camera drives the view", [](PlayerRecord& p) { p.viewMode = 1; }},
    };
    for (const auto& c : none) {
        SCOPED_TRACE(c.name);
        // Each case changes the real record, so it is restored from this copy and the next case
        // tests its own condition alone.
        PlayerRecord saved = r;
        c.set(r);
        count = -1;
        tavoviewGetPropHeightRelatedValues(&prop, &points, &count, &lower, &upper);
        EXPECT_EQ(count, 0);
        r = saved;
    }
    // The prop is a local, so the player must not keep pointing at it.
    r.prop = nullptr;
}

TEST_F(PlayerDamage, ArmourPickedUpIsSetAndCounted) {
    players(1);
    stats(0).armourPickedUp = 0.0f;
    record().armour = 0.75f;
    tavoviewAddCurrentPlayerArmor(0.5f);
    EXPECT_FLOAT_EQ(get_TAVOdata_watch_armor(), 0.5f) << "set, not added";
    tavoviewAddCurrentPlayerArmor(0.25f);
    // The stats add up what was picked up, 0.5 + 0.25 = 0.75, while the armour itself was replaced
    // each time.
    EXPECT_FLOAT_EQ(stats(0).armourPickedUp, 0.75f);
    record().health = 0.4f;
    EXPECT_FLOAT_EQ(tavoviewGetCurrentPlayerHealth(), 0.4f);
}

TEST_F(PlayerDamage, TheWorldPositionScaleRescalesTheCollisionPosition) {
    players(1);
    record().collisionPos = {100, 7, 50};
    tavoviewSetWorldPositionScale(2.0f);
    // Only x and z follow the scale: going from 1 to 2 halves 100 and 50, and y stays at 7.
    // Setting the scale back multiplies them up again and also restores the global for later
    // tests.
    EXPECT_FLOAT_EQ(record().collisionPos.x, 50.0f);
    EXPECT_FLOAT_EQ(record().collisionPos.y, 7.0f);
    EXPECT_FLOAT_EQ(record().collisionPos.z, 25.0f);
    EXPECT_FLOAT_EQ(g_WorldPositionScaleRecip, 0.5f);
    tavoviewSetWorldPositionScale(1.0f);
    EXPECT_FLOAT_EQ(record().collisionPos.x, 100.0f);
    EXPECT_FLOAT_EQ(g_WorldPositionScale, 1.0f);
}

TEST_F(PlayerDamage, TheSwitchesStoreWhatTheyAreGiven) {
    players(1);
    set_tavoata_invincible_flag(1);
    EXPECT_EQ(get_tavoata_invincible_flag(), 1);
    EXPECT_EQ(record().invincible, 1);
    tavoviewSetVisibleToGuardsFlag(0);
    EXPECT_EQ(tavoviewGetVisibleToGuardsFlag(), 0);
    // Visibility and collision are switched on again after the check, so that they are not left
    // off.
    tavoviewSetVisibleToGuardsFlag(1);
    set_obj_collision_flag(0);
    EXPECT_EQ(get_obj_collision_flag(), 0);
    set_obj_collision_flag(1);
    record().actionPressed = 1;
    EXPECT_EQ(tavo_pressed_reload_activate(), 1);
}

} // namespace
