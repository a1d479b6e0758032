// Presets, the pad search along the waypoints and the position tests on the fixture stage with the
// navigation grid (an L-shaped wall, rooms 1 and 2 split at column 3) and the branching waypoint graph.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "game/bg/bg.h"
#include "game/chr/chr.h"
#include "game/chr/chr_local.h"
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "game/setup/setup.h"
#include "game/stan/stan.h"
#include "game/waypoint/waypoint.h"
#include "support/nav_stage.h"

namespace {

constexpr float kPiChrPreset = 3.14159265f;
constexpr const auto& kPadAt = testsupport::kNavPadAt;

class ChrPreset : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(testsupport::navStageLoad(&body_), "");
        ASSERT_NE(g_CurrentPlayer, nullptr);
        savedPlayerProp_ = g_CurrentPlayer->prop;
        g_CurrentPlayer->prop = &player_;
        placePlayer(kPadAt[5][0], kPadAt[5][1]);
    }
    void TearDown() override {
        if (g_CurrentPlayer) g_CurrentPlayer->prop = savedPlayerProp_;
        platformReleaseRom();
    }
    void placePlayer(float x, float z) {
        player_.pos = {x, 0.0f, z};
        player_.floorTile = testsupport::navTileAt(x, z);
    }
    ChrRecord* create(float x, float z) {
        ChrRecord* chr = testsupport::navChr(&body_, x, z);
        EXPECT_NE(chr, nullptr);
        return chr;
    }
    static void release(ChrRecord* chr) { disable_sounds_attached_to_player_then_something(chr->prop); }

    ModelFileHeader body_{};
    PropRecord player_{};
    PropRecord* savedPlayerProp_ = nullptr;
};

TEST_F(ChrPreset, APadLiesInTheDirectionWithinAQuarterTurn) {
    // From the pocket's open west side: pad 0 lies exactly a quarter turn from +z, pad 1 a little more,
    // pad 3 (a neighbour of waypoint 0) behind them.
    const Coord3d from = {200, 0, 500};
    StanTile* tile = testsupport::navTileAt(from.x, from.z);
    const struct {
        const char* name;
        float base;
        int32_t code;
        int32_t want;
    } cases[] = {
        {"pad 0 at exactly a quarter turn", 0.0f, 0, -1},
        {"a quarter turn on: straight at pad 0", 0.0f, 2, 0},
        {"three quarters on: nothing that way", 0.0f, 4, -1},
        {"the waypoint's own pad first", kPiChrPreset / 2.0f - 0.5f, 0, 0},
        {"a neighbour when the own pad is off", 200.0f * kPiChrPreset / 180.0f, 0, 3},
        {"half a turn on", 20.0f * kPiChrPreset / 180.0f, 1, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(chrlvFindPathNeighborRelated(&from, tile, c.base, c.code), c.want);
    }
    EXPECT_EQ(chrlvFindPathNeighborRelated(&from, nullptr, 0.0f, 2), -1) << "no tile: no waypoint";
}

TEST_F(ChrPreset, PadPresetsComeFromTheFacingOrTheRouteCodes) {
    ChrRecord* chr = create(200, 500);
    ASSERT_NE(chr, nullptr);
    chr->padpreset1 = 77;
    // Facing +z: pad 0 is exactly a quarter turn off, so nothing is found and the preset stays.
    EXPECT_EQ(check_2328_preset_set_with_method(chr, 0), 0);
    EXPECT_EQ(chr->padpreset1, 77);
    EXPECT_EQ(check_2328_preset_set_with_method(chr, 2), 1);
    EXPECT_EQ(chr->padpreset1, 0);
    // Toward the player at waypoint 5 from waypoint 2: the next waypoint of the route, 3.
    chr->prop->pos = {kPadAt[2][0], 0, kPadAt[2][1]};
    chr->prop->floorTile = testsupport::navTileAt(kPadAt[2][0], kPadAt[2][1]);
    EXPECT_EQ(check_2328_preset_set_with_method(chr, 16), 1);
    EXPECT_EQ(chr->padpreset1, 3);
    // Away from the player: the step the waypoint code gives, when there is one.
    Waypoint* away = waypointFindStepAwayFrom(&g_CurrentSetup.waypoints[2], &g_CurrentSetup.waypoints[5]);
    chr->padpreset1 = 77;
    EXPECT_EQ(check_2328_preset_set_with_method(chr, 32), away ? 1 : 0);
    EXPECT_EQ(chr->padpreset1, away ? away->padnum : 77);
    // From the player's place and facing: the player at (200, 500) looking a quarter turn round.
    placePlayer(200, 500);
    g_CurrentPlayer->yaw = 270.0f;
    chr->padpreset1 = 77;
    EXPECT_EQ(chrTrySetPadPresetNearTavo(chr, 0), 1);
    EXPECT_EQ(chr->padpreset1, 0);
    release(chr);
}

TEST_F(ChrPreset, ANearbyChrIsWithinTheDistanceOnEachAxisInTheRoomOrTheNextOne) {
    ChrRecord* chr = create(610, 700); // room 2, 10 units from room 1
    ASSERT_NE(chr, nullptr);
    const struct {
        const char* name;
        float dx, dz;
        bool dead;
        bool found;
    } cases[] = {
        {"100 along x", 100, 0, false, true},
        {"80 along both", 80, 80, false, true},
        {"101 along z", 0, 101, false, false},
        {"a dead one", 50, 0, true, false},
        {"in the next room through a portal", -100, 0, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ChrRecord* other = create(610 + c.dx, 700 + c.dz);
        ASSERT_NE(other, nullptr);
        if (c.dead) other->action = uint8_t(ChrAction::DEAD);
        chr->chrpreset1 = -1;
        EXPECT_EQ(chrFindNearbyChr(chr, 100.0f), c.found ? 1 : 0);
        EXPECT_EQ(chr->chrpreset1, c.found ? other->chrnum : -1);
        release(other);
    }
    release(chr);
}

TEST_F(ChrPreset, PresetsAreSetResolvedOrLeftAlone) {
    ChrRecord* a = create(700, 700);
    ChrRecord* b = create(900, 700);
    ASSERT_TRUE(a && b);
    a->chrpreset1 = 5;
    chrSetChrPreset(a, 0xFC);
    EXPECT_EQ(a->chrpreset1, 5) << "0xFC keeps it";
    chrSetChrPreset(a, 0xF8);
    EXPECT_EQ(a->chrpreset1, 0xF8) << "a player without a chr record";
    chrSetChrPreset(a, b->chrnum);
    EXPECT_EQ(a->chrpreset1, b->chrnum);
    chrSetChrPreset2(a, b->chrnum, 0xFD);
    EXPECT_EQ(b->chrpreset1, a->chrnum) << "resolved against the running chr";

    a->padpreset1 = 4;
    chrSetPadPreset(a, 9000);
    EXPECT_EQ(a->padpreset1, 4);
    chrSetPadPreset(a, 6);
    EXPECT_EQ(a->padpreset1, 6);
    b->padpreset1 = 1;
    chrSetPadPresetByChrnum(a, 99, 2);
    EXPECT_EQ(a->padpreset1, 6);
    EXPECT_EQ(b->padpreset1, 1) << "no chr 99: nothing changes";
    chrSetPadPresetByChrnum(a, b->chrnum, 9000);
    EXPECT_EQ(b->padpreset1, 6) << "9000 is the running chr's preset";
    release(a);
    release(b);
}

TEST_F(ChrPreset, RoomsOfPadsAreComparedNotTiles) {
    ChrRecord* a = create(100, 100); // room 1
    ChrRecord* b = create(900, 100); // room 2
    ASSERT_TRUE(a && b);
    placePlayer(150, 300); // room 1, not on pad 0's tile
    a->padpreset1 = 1;
    const struct {
        const char* name;
        int32_t id, pad;
        int32_t chrIn, playerIn;
    } cases[] = {
        {"pad 0 in room 1", 0, 0, 0, 1},
        {"pad 1 in room 2", 0, 1, 1, 0},
        {"9000: the running chr's pad 1", 0, 9000, 1, 0},
        {"a pad the setup lacks", 0, 999, 0, 0},
        {"a chr id that names nothing", 99, 1, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(chrIfInPadRoom(a, c.id == 99 ? 99 : b->chrnum, c.pad), c.chrIn);
        EXPECT_EQ(check_if_actor_is_at_preset(a, c.pad), c.playerIn);
    }
    release(a);
    release(b);
}

TEST_F(ChrPreset, ThePlayerJustRoundACornerIsNearlyInSight) {
    ChrRecord* chr = create(300, 500); // in the pocket
    ASSERT_NE(chr, nullptr);
    placePlayer(300, 300); // in the pocket too, in the open
    EXPECT_EQ(chrIsTargetNearlyInSight(chr), 0);
    placePlayer(150, 700); // beyond the pocket's north wall, past its west end
    EXPECT_NE(chrIsTargetNearlyInSight(chr), 0);
    placePlayer(700, 900); // far round the wall: neither end of it gives a way
    EXPECT_EQ(chrIsTargetNearlyInSight(chr), 0);
    release(chr);
}

TEST_F(ChrPreset, APositionIsOffScreenWithoutATileOrARenderedRoom) {
    const Coord3d at = {300, 0, 500};
    StanTile* tile = testsupport::navTileAt(at.x, at.z);
    EXPECT_EQ(chrIsPosOffScreen(&at, nullptr), 1);
    for (RoomInfo& r : g_BgRoomInfo) r.rendered = 0;
    EXPECT_EQ(chrIsPosOffScreen(&at, tile), 1);
}

} // namespace
