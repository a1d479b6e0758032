// The state trace's watch, combat, tank and inventory members on the fixture stage with its player and
// guard: the line tests leave collision as they found it, the nearest guard with its blocker, the hands
// in pairs, which auto-aim targets are traced, the tank outside play, the inventory ring, and both line
// variants holding the members in order.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "game/chr/chr.h"
#include "game/chr/chr_local.h"
#include "game/front/front.h"
#include "game/front/front_rules.h"
#include "game/gun/gun.h"
#include "game/lv/lv.h"
#include "game/obj/obj.h"
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "game/setup/setup.h"
#include "game/stan/stan.h"
#include "game/tavoview/tavoview.h"
#include "game/trace/trace.h"
#include "game/trace/trace_local.h"
#include "platform/diag/diag.h"
#include "platform/diag/diag_local.h"
#include "support/prop_stage.h"
#include "support/switches.h"
#include "tools/fixture/fixture_stage.h"

namespace {

using nlohmann::json;
using nlohmann::ordered_json;

constexpr int32_t kStage = testsupport::kPropStage;

// Fixture for tests that need a real stage: SetUp puts the stage in play and finds its guard, and
// TearDown takes the menus, stage number, tank props and switches back out of play. Other globals
// a test changes, such as the tank angles or collision, are put back by that test itself.
class TraceCombatStage : public ::testing::Test {
protected:
    // An assertion that fails here keeps the test body from running, so the tests use the player's
    // prop, guard_ and the guard's floor tile without checking them again.
    void SetUp() override {
        testsupport::clearSwitches({"HALVO_TRACE_COMBAT_SCAN", "HALVO_TRACE_INVENTORY", "HALVO_GUARD_ORACLE_TRACE"});
        ASSERT_EQ(testsupport::propStageInPlay(), "");
        ASSERT_NE(g_CurrentPlayer->prop, nullptr);
        g_StageNum = kStage;
        guard_ = chrFindById(nullptr, fixture::fxstage::kGuardChrnum);
        ASSERT_NE(guard_, nullptr);
        ASSERT_NE(guard_->prop, nullptr);
        ASSERT_NE(guard_->prop->floorTile, nullptr);
        // The sight tests report nothing while this flag is 0, and one test clears it without
        // putting it back, so it has to be set before each test.
        tavoviewSetVisibleToGuardsFlag(1);
    }
    void TearDown() override {
        g_StageNum = LV_TITLE_STAGE;
        // The tests switch current_menu between 11 for in play and 7 for outside play; resetting
        // it here keeps the next test from starting with the last value used.
        current_menu = gamemode = menu_update = maybe_prev_menu = -1;
        // One test points g_WorldTankProp at a PropRecord on its own stack, so the pointer must
        // not outlive that test.
        g_WorldTankProp = g_PlayerTankProp = nullptr;
        testsupport::clearSwitches({"HALVO_TRACE_COMBAT_SCAN", "HALVO_TRACE_INVENTORY", "HALVO_GUARD_ORACLE_TRACE"});
    }

    static PropRecord& playerProp() { return *g_CurrentPlayer->prop; }
    // The player stands `ahead` units in front of the guard, on the guard's tile.
    void playerNearGuard(float ahead) {
        Coord3d at = guard_->prop->pos;
        at.z -= ahead;
        playerProp().pos = at;
        playerProp().floorTile = guard_->prop->floorTile;
    }
    // Gathers into a fresh line, so a member that the gather leaves alone shows its default and
    // not a value from an earlier call.
    static TraceStateLine gather() {
        TraceStateLine l;
        traceGatherMembers(&l, -1);
        return l;
    }

    // Belongs to the stage; SetUp looks it up again for each test.
    ChrRecord* guard_ = nullptr;
};

// What a line test could leave changed: the hidden words of the guard and of the player's body,
// and the player's own collision switch. The defaulted comparison covers the three together, so
// one expectation catches a change in whichever was not put back.
struct CollisionState {
    uint16_t guardHidden, bodyHidden;
    int32_t enabled;
    bool operator==(const CollisionState&) const = default;
};

// Runs the visibility test with guard and player in and out of collision, and checks that it
// restores the state it found and does not simply switch collision on. The cases where one side
// starts out of collision are those that tell the two apart.
TEST_F(TraceCombatStage, LineTestsLeaveTheGuardAndThePlayerAsFound) {
    ChrRecord* body = static_cast<ChrRecord*>(playerProp().record);
    ASSERT_NE(body, nullptr) << "the player's prop carries its body";
    const struct {
        const char* what;
        bool guardOff, playerOff, blocked;
    } cases[] = {
        {"both in collision, clear line", false, false, false},
        {"both in collision, blocked line", false, false, true},
        {"guard out of collision", true, false, false},
        {"player out of collision, blocked line", false, true, true},
        {"both out of collision", true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        playerNearGuard(60.0f);
        // Only the position moves; floorTile stays the guard's. That is why the blocked cases
        // expect no clear line but still expect the same tile.
        if (c.blocked) playerProp().pos.x += 100000.0f; // past every tile: the line leaves the floor
        chrSetMoving(guard_, c.guardOff ? 0 : 1);
        tavoviewUpdateGuardTankFlagsRelated(&playerProp(), c.playerOff ? 0 : 1);
        // Taken after the case has set its switches, so the starting point is the case's own state
        // and not the usual one with both in collision.
        const CollisionState before{guard_->hidden, body->hidden, g_CurrentPlayer->collisionEnabled};
        // The outputs are 0 or 1 when written, so starting from -1 makes one that was left
        // unwritten fail the checks below.
        int32_t clear = -1, same = -1, see = -1, world = -1, solid = -1;
        traceCombatVisibility(guard_, &clear, &same, &see, &world, &solid);
        EXPECT_EQ((CollisionState{guard_->hidden, body->hidden, g_CurrentPlayer->collisionEnabled}), before);
        EXPECT_EQ(clear, c.blocked ? 0 : 1);
        EXPECT_EQ(world, clear);
        EXPECT_EQ(solid, clear);
        EXPECT_EQ(same, 1) << "a blocked line stops on the guard's tile, which the player shares";
        // Seeing needs both a clear line and a shared tile: the blocked cases give 0 and 1, hence
        // 0, and the clear ones 1 and 1, hence 1.
        EXPECT_EQ(see, clear && same ? 1 : 0);
    }
    // The last case leaves both out of collision, so both are put back in.
    chrSetMoving(guard_, 1);
    tavoviewUpdateGuardTankFlagsRelated(&playerProp(), 1);
}

// The player stands at the same 60 units that give a clear, visible line elsewhere, so the zeros
// come from the flag alone. The null arguments show that the world and solid results may be left
// out by a caller that does not need them.
TEST_F(TraceCombatStage, NoSightWhileGuardsCannotSeeThePlayer) {
    playerNearGuard(60.0f);
    tavoviewSetVisibleToGuardsFlag(0);
    int32_t clear = -1, same = -1, see = -1;
    traceCombatVisibility(guard_, &clear, &same, &see, nullptr, nullptr);
    EXPECT_EQ(clear + same + see, 0);
}

TEST_F(TraceCombatStage, TheScanNamesTheFixtureGuardAndWhatStandsOnTheLine) {
    playerNearGuard(80.0f);
    // The nearest guard's values are filled only while this switch is set; without it the checks
    // below would meet defaults.
    testsupport::ScopedSwitch scan("HALVO_TRACE_COMBAT_SCAN", "1");
    TraceStateLine l = gather();
    const TraceNearestGuard& n = l.combat.nearest;
    EXPECT_EQ(n.target.chrnum, fixture::fxstage::kGuardChrnum);
    EXPECT_EQ(n.target.type, kPropChr);
    EXPECT_NEAR(n.target.dist, 80.0f, 0.01f);
    EXPECT_EQ(n.target.lineClear, 1);
    EXPECT_EQ(n.target.couldSee, 1);
    EXPECT_EQ(n.lineClearWorld, 1);
    EXPECT_EQ(n.lineClearSolid, 1);
    // Besides filling the line, the scan leaves the guard it chose in this global, which must
    // agree with the line and go back to null when no guard qualifies.
    EXPECT_EQ(s_traceScanNearestChr, guard_);
    // The line starts inside the guard's own outline, which is not a blocker: the stage's one guard leaves
    // the line empty, and its collision as it was.
    EXPECT_EQ(n.blockerType, -1);
    EXPECT_EQ(n.blockerChrnum, -1);
    EXPECT_EQ(n.blockerSelf, 0);
    EXPECT_EQ(n.blockerDist, 0.0f);
    EXPECT_EQ(guard_->hidden & ChrHiddenFlag::NO_COLLISION_TESTS, 0);

    // Damage equal to maxdamage already counts as dead. The stage has no other guard, so the
    // second gather must drop the first one's values and not carry them over.
    guard_->damage = guard_->maxdamage;
    l = gather();
    EXPECT_EQ(l.combat.nearest.target.chrnum, -1) << "no living guard";
    EXPECT_EQ(l.combat.nearest.blockerType, -1);
    EXPECT_EQ(s_traceScanNearestChr, nullptr);
}

// The world line leaves out doors and objects flagged 0x04000000; the solid line does not. The player
// stands behind the stage's door, seen from the guard (the fixture's crates have no outline to block).
TEST_F(TraceCombatStage, TheWorldLinePassesADoorFlaggedOutOfItsTypes) {
    ObjectRecord* door = setupCommandGetObject(kStage, fixture::fxstage::kObject[3].record);
    ASSERT_NE(door, nullptr);
    ASSERT_NE(door->prop, nullptr);
    Coord3d behind{170.0f, 0.0f, 2350.0f};
    float floorY = 0.0f;
    // The line test works from the tile as well as the position, so the player needs the tile that
    // really lies under the new point; the guard's would be wrong here.
    StanTile* tile = stanFindTileBelowPoint(&behind, nullptr, &floorY);
    ASSERT_NE(tile, nullptr);
    playerProp().pos = behind;
    playerProp().floorTile = tile;
    const uint32_t flags = door->flags;
    // A guard short enough to see under the door's top (80).
    const float height = guard_->height;
    guard_->height = 60.0f;
    const struct {
        const char* what;
        uint32_t flags;
        int32_t world, solid;
    } cases[] = {
        {"a plain door blocks both lines", flags & ~0x04000000u, 0, 0},
        {"a door flagged 0x04000000 blocks only the solid line", flags | 0x04000000u, 1, 0},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        door->flags = k.flags;
        int32_t clear = -1, same = -1, see = -1, world = -1, solid = -1;
        traceCombatVisibility(guard_, &clear, &same, &see, &world, &solid);
        EXPECT_EQ(world, k.world);
        EXPECT_EQ(solid, k.solid);
    }
    // Door and guard are stage records changed in place. The checks in the loop do not stop the
    // test on failure, so these lines run even after a mismatch.
    door->flags = flags;
    guard_->height = height;
}

// Index 1 is printed before index 0: heldItem 2 and 5 come out as [5,2]. The two slots differ in
// each pair, so printing them in array order would fail. Several keys differ from their field's
// name, such as "pause" for watchStateFrames and "open_req" for watchCloseRequested.
TEST_F(TraceCombatStage, HandsPrintLeftThenRight) {
    PlayerRecord& r = *g_CurrentPlayer;
    r.hands[0].heldItem = 2;
    r.hands[1].heldItem = 5;
    r.hands[0].requestedItem = 7;
    r.hands[1].requestedItem = 0;
    r.pendingModelItem[0] = -1;
    r.pendingModelItem[1] = 5;
    r.handModelHidden[1] = 1;
    r.watchState = 5;
    r.watchStateFrames = 9;
    r.watchCloseRequested = 1;
    g_tavoviewForceDisarm = 1;
    const TraceStateLine l = gather();
    // The gather has already copied the flag into the line, so the global can be cleared before
    // formatting without changing the "disarm" value.
    g_tavoviewForceDisarm = 0;
    // Static to keep a buffer sized for a whole line off the stack. The formatter returns the
    // text's length, which bounds the string parsed below.
    static char buf[TRACE_FULL_LINE_BYTES];
    const json w = json::parse(std::string(buf, traceFormatFullLine(l, buf, sizeof buf)))["watch"];
    EXPECT_EQ(w["hands"]["weapon"], json::parse("[5,2]"));
    EXPECT_EQ(w["hands"]["next"], json::parse("[0,7]"));
    EXPECT_EQ(w["hands"]["pending"], json::parse("[5,-1]"));
    EXPECT_EQ(w["hands"]["invis"], json::parse("[1,0]"));
    EXPECT_EQ(w["hands"]["disarm"], 1);
    EXPECT_EQ(w["state"], 5);
    EXPECT_EQ(w["pause"], 9);
    EXPECT_EQ(w["open_req"], 1);
    EXPECT_EQ(w["pausing"], 1);
    EXPECT_EQ(w["page"], watch_screen_index);
}

// A target is traced when its hold is a lock, which includes 0 but not -1, or when its amount is
// large enough in either direction. So 0.00005 is dropped, while 0.5 and -0.5 are kept.
TEST_F(TraceCombatStage, AutoAimTargetsAreTracedByTheirLockOrAmount) {
    PlayerRecord& r = *g_CurrentPlayer;
    playerNearGuard(60.0f);
    const struct {
        const char* what;
        int32_t hold;
        float amount;
        bool traced;
    } cases[] = {
        {"no lock, no amount", -1, 0.0f, false},
        {"no lock, a tiny amount", -1, 0.00005f, false},
        {"a lock", 0, 0.0f, true},
        {"an amount", -1, 0.5f, true},
        {"a negative amount", -1, -0.5f, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        r.autoAimXTarget = r.autoAimYTarget = guard_->prop;
        // The x axis is locked in every case, so only y decides whether the two targets count as
        // the same.
        r.autoAimXHold = 3;
        r.autoAimXValue = 0.25f;
        r.autoAimYHold = c.hold;
        r.autoAimYValue = c.amount;
        const TraceStateLine l = gather();
        EXPECT_EQ(l.combat.targetX.chrnum, fixture::fxstage::kGuardChrnum);
        EXPECT_EQ(l.combat.targetY.chrnum, c.traced ? fixture::fxstage::kGuardChrnum : -1);
        EXPECT_EQ(l.combat.targetY.type, c.traced ? kPropChr : -1);
        EXPECT_EQ(l.combat.targetSame, c.traced ? 1 : 0);
        // The hold value is reported even when its target is not traced.
        EXPECT_EQ(l.combat.autoaimTime[1], c.hold);
    }
    // The x hold is still 3 here, so a lock without a prop must also give an empty target.
    r.autoAimXTarget = r.autoAimYTarget = nullptr;
    EXPECT_EQ(gather().combat.targetX.type, -1) << "no target";
}

// With current_menu at 7 there is no player in play, and the tank's offset and angles are still
// read while its props are not. With 11 the same world prop is reported as present.
TEST_F(TraceCombatStage, OutsidePlayOnlyTheTankAnglesAreRead) {
    PropRecord tank = playerProp();
    g_WorldTankProp = &tank;
    g_PlayerTankYOffset = 12.5f;
    g_TankOrientationAngle = 1.25f;
    g_TankTurretOrientationAngleRad = -0.5f;
    g_TankTurretVerticalAngle = 0.125f;
    current_menu = 7;
    TraceStateLine l = gather();
    ASSERT_EQ(l.playerPresent, 0);
    // Comparing the whole struct with a default one that has just the four floats set also proves
    // the rest untouched, including worldPresent, although g_WorldTankProp is set.
    TraceStateLine::Tank expected;
    expected.yoff = 12.5f;
    expected.orient = 1.25f;
    expected.turretH = -0.5f;
    expected.turretV = 0.125f;
    EXPECT_EQ(std::memcmp(&l.tank, &expected, sizeof expected), 0);

    current_menu = 11;
    l = gather();
    EXPECT_EQ(l.tank.worldPresent, 1);
    EXPECT_EQ(l.tank.playerPresent, 0);
    EXPECT_EQ(l.tank.playerObj, -1);
    EXPECT_EQ(l.tank.storedAmmo, -1) << "no tank of the player's";
    EXPECT_EQ(l.tank.orient, 1.25f);
    // TearDown clears the tank props but not these values, so they are zeroed here.
    g_PlayerTankYOffset = g_TankOrientationAngle = g_TankTurretOrientationAngleRad = g_TankTurretVerticalAngle = 0.0f;
}

// The switch counts as asked for when it is merely set: "0" turns the count on just as another
// value would. Three items added to an emptied ring give 3.
TEST_F(TraceCombatStage, TheInventoryRingIsCountedOnlyWhenAsked) {
    tavoinvReinitInv();
    for (int32_t item : {2, 3, 4}) ASSERT_EQ(tavoinvAddInvItem(item), 1);
    EXPECT_EQ(gather().inv.count, 0) << "HALVO_TRACE_INVENTORY unset";
    testsupport::ScopedSwitch inv("HALVO_TRACE_INVENTORY", "0");
    TraceStateLine l = gather();
    EXPECT_EQ(l.inv.count, 3);
    EXPECT_EQ(l.inv.keyflags, tavoinvGetHeldKeyFlags());
    EXPECT_EQ(l.inv.hlvCopied, 0);

    tavoinvReinitInv();
    EXPECT_EQ(gather().inv.count, 0) << "an empty ring";
    current_menu = 7;
    EXPECT_EQ(gather().inv.count, 0) << "outside play";
}

// Member order is part of the line's format, so the keys are read through ordered_json, which
// keeps the order of the text; plain json would sort them and hide a change. Both states are run
// because the members must stand in the same places when they hold only defaults.
TEST_F(TraceCombatStage, TheMembersStandInOrderInBothLines) {
    testsupport::ScopedSwitch scan("HALVO_TRACE_COMBAT_SCAN", "1");
    playerNearGuard(60.0f);
    static char buf[TRACE_FULL_LINE_BYTES];
    for (bool inPlay : {true, false}) {
        SCOPED_TRACE(inPlay ? "in play" : "outside play");
        current_menu = inPlay ? 11 : 7;
        TraceStateLine l = gather();
        traceGatherFullMembers(&l);
        const ordered_json full = ordered_json::parse(std::string(buf, traceFormatFullLine(l, buf, sizeof buf)));
        std::vector<std::string> keys;
        for (auto it = full.begin(); it != full.end(); ++it) keys.push_back(it.key());
        const auto rooms = std::find(keys.begin(), keys.end(), "rooms");
        const auto at = std::find(keys.begin(), keys.end(), "watch");
        // Fixes the group after "rooms"; the next check makes sure four keys exist before they are
        // copied out as a slice.
        ASSERT_LT(rooms, at);
        ASSERT_LE(at + 4, keys.end());
        EXPECT_EQ(std::vector<std::string>(at, at + 4), (std::vector<std::string>{"watch", "combat", "tank", "inv"}));
        std::vector<std::string> combatKeys;
        for (auto it = full["combat"].begin(); it != full["combat"].end(); ++it) combatKeys.push_back(it.key());
        EXPECT_EQ(combatKeys, (std::vector<std::string>{"aim_mode", "gunsightmode", "autoaim_opt", "enabled", "autoaim",
                                                        "crosshair", "gunsight", "autoaim_time", "target_same",
                                                        "health", "shots", "casings", "scan", "target_x", "target_y"}));
        const ordered_json& nearest = full["combat"]["scan"]["nearest"];
        std::vector<std::string> nearestKeys;
        for (auto it = nearest.begin(); it != nearest.end(); ++it) nearestKeys.push_back(it.key());
        EXPECT_EQ(nearestKeys,
                  (std::vector<std::string>{"type", "chrnum", "hidden", "alive", "action", "alert", "firecount",
                                            "hidden_bits", "sleep", "ai", "sense", "vis", "blocker", "damage",
                                            "maxdamage", "dist", "pos", "delta"}));
        // The nearest guard has five visibility values because it adds the world and solid lines
        // to the three an auto-aim target has; the next two lines check that the targets lack
        // those and the blocker.
        EXPECT_EQ(nearest["vis"].size(), 5u);
        EXPECT_FALSE(full["combat"]["target_x"]["vis"].contains("line_clear_world"));
        EXPECT_FALSE(full["combat"]["target_x"].contains("blocker"));
        EXPECT_EQ(nearest["chrnum"], inPlay ? int(fixture::fxstage::kGuardChrnum) : -1);
        if (!inPlay) {
            EXPECT_EQ(full["watch"]["hands"]["next"], ordered_json::parse("[-1,-1]"));
            EXPECT_EQ(full["combat"]["autoaim_time"], ordered_json::parse("[-1,-1]"));
            EXPECT_EQ(full["combat"]["health"]["damage_show"], -1);
            EXPECT_EQ(nearest["blocker"], ordered_json::parse(R"({"type":-1,"chrnum":-1,"self":0,"dist":0.0})"));
            EXPECT_EQ(full["tank"]["world_obj"], -1);
            EXPECT_EQ(full["inv"]["keyflags"], "0x00000000");
        }

        // The buffer is reused, which is fine because `full` holds its own parsed copy. In this
        // shorter line "inv" must follow "rooms" directly, since the members between them in the
        // full line are left out.
        const ordered_json flow = ordered_json::parse(std::string(buf, traceFormatFlowLine(l, buf, sizeof buf)));
        keys.clear();
        for (auto it = flow.begin(); it != flow.end(); ++it) keys.push_back(it.key());
        const auto flowRooms = std::find(keys.begin(), keys.end(), "rooms");
        ASSERT_NE(flowRooms, keys.end());
        ASSERT_NE(flowRooms + 1, keys.end());
        EXPECT_EQ(flowRooms[1], "inv");
        EXPECT_EQ(std::count(keys.begin(), keys.end(), "combat"), 0) << "the flow-only line holds no combat";
    }
}

} // namespace
