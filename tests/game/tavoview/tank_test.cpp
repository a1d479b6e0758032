// The tank on the fixture stage with its craft, loaded by the real stage load: its footprint from the
// model's box, the footprint test's hull lines and barrel against the room's walls, the turret pivot and
// barrel direction, the driving move; getting in and out with the tank's gun and shells (on the stage
// with a tank to get into); the automation's turret aim; the queries; and the switch that takes a
// player's bodies and its tank out of collision.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "game/anim/anim.h"
#include "game/chr/chr.h"
#include "game/chr/chr_local.h"
#include "game/dyn/dyn.h"
#include "game/lv/lv.h"
#include "game/model/model.h"
#include "game/obj/obj.h"
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "game/setup/setup.h"
#include "game/stan/stan.h"
#include "game/tavoview/tavoview.h"
#include "game/tavoview/tavoview_local.h"
#include "game/tex/tex.h"
#include "platform/rom/rom.h"
#include "support/chr_body.h"
#include "support/prop_stage.h"
#include "support/switches.h"
#include "tavoview_players.h"
#include "tools/fixture/fixture_model.h"
#include "tools/fixture/fixture_vehicle.h"

namespace {

using namespace fixture;
// Passed to setupCommandGetObject with a record index to find the tank among the stage's set-up
// objects.
constexpr int32_t kStage = 34;
constexpr float kPiTank = 3.14159265f;
constexpr float kEndWallZ = 4 * fxstage::kLength; // the far end of room 4
constexpr float kSideWallX = -fxstage::kHalfWidth;
constexpr int32_t kPistolItem = 4;

// These globals outlive a test, and the two prop pointers would go on pointing into a released
// stage or at a test's local variables. So this runs in SetUp, in TearDown and between the loads
// of a looped test.
void resetTank() {
    in_tank_flag = 0;
    g_PlayerTankProp = g_WorldTankProp = nullptr;
    g_TankOrientationAngle = g_TankTurretOrientationAngleRad = g_TankTurretAngle = 0;
    g_TankTurretOrientationAngleDeg = g_TankTurretVerticalAngle = g_TankTurretVerticalAngleRelated = 0;
    g_TankTurretTurn = tank_turret_turn_speed = g_TankTurnSpeed = 0;
    g_TankModelPositionOffset = {};
    g_EnterTankAudioState = 0;
    g_TankDamagePenaltyTicks = 0;
    // Puts the real line test back after a test has swapped loggedLine in; otherwise the next
    // test's walls would not block anything.
    g_tavoviewLineTest = stanTestLineUnobstructed;
}

// The line tests the footprint test ran; the one numbered `blockAt` (from 1) is blocked, and the tank's
// collision state is noted at each.
struct LineLog {
    // Lines are numbered from 1, so the default 0 matches none and lets them all through.
    int blockAt = 0;
    std::vector<std::array<float, 4>> lines;
    std::vector<bool> tankOutOfTests;
};
LineLog s_lines;
// Takes the place of the stage's line test through g_tavoviewLineTest, so its parameters must
// match that pointer's type. It answers 0 for blocked and 1 for clear, and it needs
// g_PlayerTankProp to be set, as it reads the tank's record.
int32_t loggedLine(StanTile**, float sx, float sz, float dx, float dz, int32_t, float, float, float, float) {
    s_lines.lines.push_back({sx, sz, dx, dz});
    const auto* obj = static_cast<const ObjectRecord*>(g_PlayerTankProp->record);
    s_lines.tankOutOfTests.push_back((obj->state & OBJSTATE_NO_COLLISION) != 0);
    // The line was pushed first, so the list's size is the number of this line: with blockAt 3 the
    // third call answers 0.
    return int(s_lines.lines.size()) == s_lines.blockAt ? 0 : 1;
}

class TankStage : public ::testing::Test {
protected:
    void SetUp() override {
        // load() sets both timers to one tick, so the values found here are kept for TearDown.
        savedDelta_ = g_GlobalTimerDelta;
        savedClock_ = g_ClockTimer;
        resetTank();
    }
    void TearDown() override {
        resetTank();
        g_GlobalTimerDelta = savedDelta_;
        g_ClockTimer = savedClock_;
        platformReleaseRom();
    }
    // The stage with its craft, the tank's model written without switch entry `without` (-1: whole); the
    // player drives the tank.
    void load(int without = -1) {
        // The order matters: the setups and any changed model go into the image before the boot
        // reads it, and the stage is loaded after the boot. A failed ASSERT leaves just this
        // function, not the test that called it.
        Image img = testsupport::standardImage();
        if (without >= 0) {
            ASSERT_TRUE(fxPutModel(img, kFxTankModelFile, fxTankModel(without)));
        }
        const FxSetupOptions o = fxCraftStageSetup();
        ASSERT_TRUE(fxPutStageSetups(img, o, o)) << img.error;
        ASSERT_EQ(testsupport::propStageBoot(img), "");
        image_entries_load();
        testsupport::propStageLoad(1);
        dynInitMemory();
        // One tick a frame, so what a single MoveTavo adds or counts down comes out as an exact
        // number.
        g_GlobalTimerDelta = 1.0f;
        g_ClockTimer = 1;
        ObjectRecord* obj = setupCommandGetObject(kStage, fxcraft::kTankRecord);
        ASSERT_TRUE(obj && obj->prop && obj->model);
        ASSERT_EQ(obj->type, 45);
        tank_ = obj->prop;
        scale_ = obj->model->scale;
        // Seats the player by setting the state directly. tavoviewTankEnter is not run, so the
        // player gets neither the gun nor the shells here.
        g_PlayerTankProp = tank_;
        in_tank_flag = 1;
    }
    static StanTile* room4() { return stanMatchTileName("p4a"); }
    // The footprint test at (x, z) of room 4.
    static int32_t fits(float x, float z, float hull) {
        // Answers 1 when the footprint is clear and 0 when something blocks it. The two null
        // pointers say that the blocking edge's corners are not wanted.
        Coord3d pos = {x, 0, z};
        return tavoviewTankCollisionStatus(&pos, room4(), hull, nullptr, nullptr);
    }

    PropRecord* tank_ = nullptr;
    float scale_ = 1.0f;
    float savedDelta_ = 0.0f;
    int32_t savedClock_ = 0;
};

TEST_F(TankStage, ThePivotIsTheRootPlusTheTurnedTurretNode) {
    load();
    // Any angle but zero will do: a turret node off the hull's axis would then show up in x or z.
    g_TankTurretOrientationAngleRad = 1.0f;
    tavoviewTankModelRotationRelated();
    // The turret node stands on the hull's axis, so turning it moves nothing.
    EXPECT_FLOAT_EQ(g_TankModelPositionOffset.x, 0);
    // The expected height has no scale_ factor, unlike the footprint corners in the next test.
    EXPECT_FLOAT_EQ(g_TankModelPositionOffset.y, fxtank::kTurretY + fxtank::kHatchY);
    EXPECT_NEAR(g_TankModelPositionOffset.z, 0, 1e-5f);
}

TEST_F(TankStage, TheFootprintIsTheModelsBoxTurnedByTheHullAndScaled) {
    load();
    tavoviewTankModelRotationRelated();
    PlanePoint c[4];
    const Coord3d pos = {-150, 0, 2000};
    // The heading is passed in and not taken from g_TankOrientationAngle, so a pose can be tried
    // before the tank takes it.
    tavoviewGetTankCollisionBounds(c, &pos, kPiTank / 2);
    const float* b = fxtank::kHullBox; // x min, x max, y min, y max, z min, z max
    // The corners go round the box, so neighbours in the list share an edge: (x min, z min), (x
    // max, z min), (x max, z max), (x min, z max).
    const float box[4][2] = {{b[0], b[4]}, {b[1], b[4]}, {b[1], b[5]}, {b[0], b[5]}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        // A quarter turn: (x, z) goes to (pos.x - z, pos.z + x), scaled.
        EXPECT_NEAR(c[i].x, pos.x - box[i][1] * scale_, 1e-3f);
        EXPECT_NEAR(c[i].z, pos.z + box[i][0] * scale_, 1e-3f);
    }
}

TEST_F(TankStage, AFootprintBlockedOnItsThirdEdgeAnswersCornersTwoAndThree) {
    load();
    PlanePoint c[4];
    Coord3d pos = {-150, 0, 2000};
    // Same position and heading as the status call below, so the corners it reports can be
    // compared with these.
    tavoviewGetTankCollisionBounds(c, &pos, 0.3f);
    s_lines = LineLog{};
    s_lines.blockAt = 3;
    g_tavoviewLineTest = loggedLine;
    // Starting from 1 shows that y is really written: both must come back as 0.
    Coord3d a{1, 1, 1}, b{1, 1, 1};
    EXPECT_EQ(tavoviewTankCollisionStatus(&pos, room4(), 0.3f, &a, &b), 0);
    ASSERT_EQ(s_lines.lines.size(), 3u) << "the first blocked line ends the test";
    EXPECT_FLOAT_EQ(a.x, c[1].x);
    EXPECT_FLOAT_EQ(a.z, c[1].z);
    EXPECT_FLOAT_EQ(b.x, c[2].x);
    EXPECT_FLOAT_EQ(b.z, c[2].z);
    EXPECT_EQ(a.y, 0);
    EXPECT_EQ(b.y, 0);
    // The first line runs from the position to corner 1.
    EXPECT_FLOAT_EQ(s_lines.lines[0][0], pos.x);
    EXPECT_FLOAT_EQ(s_lines.lines[0][2], c[0].x);
    for (bool out : s_lines.tankOutOfTests) EXPECT_TRUE(out) << "the tank itself never blocks";
    EXPECT_EQ(static_cast<ObjectRecord*>(tank_->record)->state & OBJSTATE_NO_COLLISION, 0) << "and is back after";

    // A fresh log has blockAt 0, so nothing blocks and the test runs to its end. s_lines is shared
    // by the whole file and has to be emptied before each use.
    s_lines = LineLog{};
    EXPECT_EQ(tavoviewCallTankCollisionStatus(&pos, room4(), 0.3f), 1);
    EXPECT_EQ(s_lines.lines.size(), 6u) << "five hull lines and the barrel";
}

TEST_F(TankStage, TheRoomsWallsBlockTheHullAndTheBarrel) {
    struct Case {
        const char* what;
        int without; // switch entry left out of the model (-1 none)
        float x;
        bool barrelReach; // z: where only the barrel reaches the end wall, else the room's middle
        float hull;
        int32_t want;
    };
    // In the last two cases the tank stands 120 from the side wall. Its side reaches 100 and fits,
    // but a quarter turn swings its front, which reaches 150, towards negative x and through the
    // wall.
    const Case cases[] = {
        {"in the room's middle", -1, -150, false, 0, 1},
        {"the barrel in the end wall, the hull short of it", -1, -150, true, 0, 0},
        {"the barrel turned away from the wall", -1, -150, true, kPiTank, 1},
        {"without the barrel's end node there is no barrel test", 4, -150, true, 0, 1},
        {"a hull turned into the side wall", -1, kSideWallX + 120, false, kPiTank / 2, 0},
        {"the same hull along the wall", -1, kSideWallX + 120, false, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        load(c.without);
        // The barrel reaches 170 ahead of the pivot (muzzle + gun - hatch), the hull 150.
        const float z = c.barrelReach ? kEndWallZ - 160 * scale_ : 2000;
        EXPECT_EQ(fits(c.x, z, c.hull), c.want);
        // The model differs from case to case, so the stage is torn down here as TearDown would do
        // it and loaded again. TearDown repeating this after the last case does no harm to the
        // test.
        resetTank();
        platformReleaseRom();
    }
}

TEST_F(TankStage, AModelWithoutItsPivotNodesGivesNoOffset) {
    for (int without : {1, 2}) {
        SCOPED_TRACE(without);
        load(without);
        // A leftover that is not zero, so the checks tell an offset set to zero from one that was
        // left alone.
        g_TankModelPositionOffset = {5, 5, 5};
        tavoviewTankModelRotationRelated();
        EXPECT_EQ(g_TankModelPositionOffset.x, 0);
        EXPECT_EQ(g_TankModelPositionOffset.y, 0);
        EXPECT_EQ(g_TankModelPositionOffset.z, 0);
        resetTank();
        platformReleaseRom();
    }
}

TEST_F(TankStage, TheDrivingMoveTestsTheLineThenTheFootprintAtTheDestination) {
    load();
    PlayerRecord& r = *g_CurrentPlayer;
    // The move starts from the player's own position and floor tile, so both are set to a known
    // spot in room 4.
    r.collisionPos = {-150, 0, 2000};
    r.stanTile = room4();
    StanTile* reached = nullptr;
    Coord3d ahead = {-150, 0, 2050};
    EXPECT_EQ(tavoviewTankTryMoveToStan(&ahead, 0, &reached), 1);
    EXPECT_EQ(reached, room4());
    // The centre stops 100 short of the wall, so the line to it is clear and the footprint,
    // reaching 150 ahead, is what refuses the move.
    Coord3d intoWall = {-150, 0, kEndWallZ - 100};
    // Cleared again so that the null below shows a refused move leaving the tile pointer
    // unwritten.
    reached = nullptr;
    EXPECT_EQ(tavoviewTankTryMoveToStan(&intoWall, 0, &reached), 0) << "the hull would reach through the end wall";
    EXPECT_EQ(reached, nullptr);
    Coord3d outside = {-150, 0, kEndWallZ + 50};
    EXPECT_EQ(tavoviewTankTryMoveToStan(&outside, 0, &reached), 0) << "the line leaves the room";
}

TEST_F(TankStage, TheTankIsOnlyThePlayersWhileItDrives) {
    load();
    EXPECT_EQ(get_ptr_for_players_tank(), tank_);
    EXPECT_EQ(isTavoInTank(), 1);
    in_tank_flag = 0; // merely standing on it
    EXPECT_EQ(get_ptr_for_players_tank(), nullptr);
    EXPECT_EQ(isTavoInTank(), 0);
    // The flag alone is not enough: with no tank prop the answer is null even while it says the
    // player is driving.
    g_PlayerTankProp = nullptr;
    in_tank_flag = 1;
    EXPECT_EQ(get_ptr_for_players_tank(), nullptr);
}

// ---- Driving on the stage ----

// The player seated in the tank at (x, z) of a room's floor tile, the tank under the pivot.
class TankDrive : public TankStage {
protected:
    void seat(float x, float z, const char* tile) {
        load();
        PlayerRecord& r = *g_CurrentPlayer;
        r.stanTile = stanMatchTileName(tile);
        ASSERT_NE(r.stanTile, nullptr);
        // The height comes from the tile's floor at (x, z), so the player starts on the ground
        // whichever room is chosen.
        r.collisionPos = {x, stanGetPositionYValue(r.stanTile, x, z), z};
        r.collisionRadius = 30;
        r.crouchPos = r.maxCrouchPos = 2;
        r.facingDir = {0, 0, 1};
        g_playerPerm->sizeScale = 1;
        // Only x and z move under the player; the tank keeps the height the stage load gave it.
        tank_->pos = {x, tank_->pos.y, z};
        g_WorldTankProp = tank_;
        g_EnterTankAudioState = 2;
        // resetTank left the pivot offset at zero, so it is worked out from the loaded model
        // before the first MoveTavo.
        tavoviewTankModelRotationRelated();
    }
    // A chr of the fixture body standing at (x, z) on the tile.
    ChrRecord* chrAt(float x, float z, const char* tile) {
        // The animation table is a global, so it is loaded only if no earlier call did so. What
        // the loaders print is captured and dropped.
        if (!ptr_animation_table) {
            testing::internal::CaptureStderr();
            alloc_load_expand_ani_table();
            init_weapon_animation_groups_maybe();
            testing::internal::GetCapturedStderr();
        }
        // The body is read once for each test and shared by all the chrs it makes. A failure at
        // any step returns null, which the callers assert on.
        if (!body_.root && !testsupport::loadFixtureBody(&body_)) return nullptr;
        ModelInstance* model = get_aircraft_obj_instance_controller(&body_);
        const Coord3d pos = {x, 0.0f, z};
        PropRecord* prop = model ? chrAllocate(model, &pos, 0.0f, stanMatchTileName(tile), nullptr) : nullptr;
        ChrRecord* chr = prop ? static_cast<ChrRecord*>(prop->record) : nullptr;
        if (chr) chr->damage = -100; // armour: outlives the frames it is run over
        return chr;
    }
    ModelFileHeader body_{};
};

TEST_F(TankDrive, TurningIntoTheSideWallPushesTheHullOutOnce) {
    // The hull's left side a tenth of a unit short of the wall: any turn swings a corner into it.
    seat(kSideWallX + 100.1f, 2000, "p4a");
    const float x0 = g_CurrentPlayer->collisionPos.x;
    // The turn is the only input, so any change in x comes from the push off the wall and not from
    // driving.
    MoveTavo(75, 0, 0, 0);
    const float hull = g_TankOrientationAngle;
    ASSERT_GT(g_CurrentPlayer->yawSpeed, 0);
    EXPECT_GT(hull, 0) << "the hull turned after the push";
    // Pushed away from the wall by 1.01 x how far the turned corner would reach past it.
    const float c = std::cos(hull), s = std::sin(hull);
    const float* b = fxtank::kHullBox;
    const float reach = std::fmax(-(b[0] * c - b[5] * s), -(b[0] * c - b[4] * s)) * scale_;
    const float overlap = reach - (x0 - kSideWallX);
    ASSERT_GT(overlap, 0);
    EXPECT_NEAR(g_CurrentPlayer->collisionPos.x - x0, 1.01f * overlap, 0.05f);
    // After the push the turned hull must pass the same footprint test that the wall made it fail.
    EXPECT_EQ(fits(g_CurrentPlayer->collisionPos.x, 2000, hull), 1);
}

TEST_F(TankDrive, AChrUnderTheHullIsHarmedEveryFrameItStaysThere) {
    seat(-150, 2000, "p4a");
    // 100 ahead of the tank's centre, inside the hull's reach of 150.
    ChrRecord* chr = chrAt(-150, 2100, "p4a");
    ASSERT_NE(chr, nullptr);
    // No input at all: a standing tank harms too. Each frame adds 3 to the damage, from -100 to
    // -97, -94 and -91.
    MoveTavo(0, 0, 0, 0);
    EXPECT_FLOAT_EQ(chr->damage, -97);
    MoveTavo(0, 0, 0, 0);
    EXPECT_FLOAT_EQ(chr->damage, -94) << "the next frame too";

    // 300 to the side and 300 ahead of the tank, well clear of the footprint, so its damage stays
    // as chrAt set it.
    ChrRecord* clear = chrAt(150, 2300, "p4a");
    ASSERT_NE(clear, nullptr);
    MoveTavo(0, 0, 0, 0);
    EXPECT_FLOAT_EQ(chr->damage, -91);
    EXPECT_FLOAT_EQ(clear->damage, -100) << "a chr beside the hull";
}

TEST_F(TankDrive, RunningOverAnObjectHalvesTheTanksSpeedFor90Ticks) {
    // The crate of room 3 lies under the hull.
    seat(fxcraft::kCrateAt[0], fxcraft::kCrateAt[2] + 40, "p3a");
    EXPECT_EQ(g_TankDamagePenaltyTicks, 0);
    // The frame that starts the penalty takes nothing off it: the count still stands at the full
    // 90 afterwards.
    MoveTavo(0, 0, 0, 0);
    EXPECT_EQ(g_TankDamagePenaltyTicks, 90);
}

// ---- Getting in and out ----

// The fixture stage with the tank a player can get into, the player on it and free to enter.
class TankEntry : public TankStage {
protected:
    void SetUp() override {
        // The base SetUp clears the tank state and saves the timers. This stage is then loaded
        // without load(), and in_tank_flag is not set here, as these tests call the entry
        // themselves.
        TankStage::SetUp();
        Image img = testsupport::standardImage();
        const FxSetupOptions o = fxTankStageSetup();
        ASSERT_TRUE(fxPutStageSetups(img, o, o)) << img.error;
        ASSERT_EQ(testsupport::propStageBoot(img), "");
        image_entries_load();
        testsupport::propStageLoad(1);
        g_GlobalTimerDelta = 1.0f;
        g_ClockTimer = 1;
        ObjectRecord* obj = setupCommandGetObject(kStage, fxtankstage::kTankRecord);
        ASSERT_TRUE(obj && obj->prop && obj->model);
        // tank() casts the prop's record to TankObject, which is right only for a record of this
        // type.
        ASSERT_EQ(obj->type, 45);
        tank_ = obj->prop;
        g_PlayerTankProp = tank_;
        ASSERT_NE(g_CurrentPlayer, nullptr);
        // The inventory must have slots to take the gun, and must not hold it yet, or finding it
        // after the entry would prove nothing.
        ASSERT_GT(g_CurrentPlayer->invSlotCount, 0);
        ASSERT_EQ(tavoinvHasInvItem(ITEM_TANK), 0);
    }
    TankObject& tank() { return *static_cast<TankObject*>(tank_->record); }
    static HandRecord& right() { return g_CurrentPlayer->hands[0]; }
};

TEST_F(TankEntry, GettingInGivesTheTanksGunItsShellsAndItsAngles) {
    // Below the weapon's limit, so the count given on entry cannot have been cut down.
    ASSERT_LT(fxtankstage::kShells, get_max_ammo_for_weapon(ITEM_TANK));
    const struct {
        const char* what;
        bool asPlaced;        // the pose the setup gives the tank, else the one below
        float turret, elevation, hull;
        int32_t shells;
    } cases[] = {
        {"as the setup placed it", true, fxtankstage::kTurretYaw, fxtankstage::kElevation, 0, fxtankstage::kShells},
        {"turret back, gun down, hull turned", false, 3.0f, -0.08f, 1.25f, 7},
        {"all straight, no shells", false, 0, 0, 4.5f, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The placed case has to come first: it reads what the setup wrote, and the entry empties
        // storedAmmo while later cases overwrite the angles.
        if (!c.asPlaced) {
            tank().turret_y = c.turret;
            tank().turret_x = c.elevation;
            tank().storedAmmo = c.shells;
            setsubroty(tank().base.model, c.hull);
        }
        // Wrong values on purpose, here and in the lines below, so each check afterwards shows
        // that the entry reset its variable.
        g_TankTurretTurn = tank_turret_turn_speed = g_TankTurnSpeed = 1;
        g_TankEnteringSitHeight = 5;
        g_TankEnteringSitHeightRemain = 0;
        g_TankDamagePenaltyTicks = 40;
        g_TankModelPositionOffset = {9, 9, 9};
        tavoviewTankEnter();
        EXPECT_EQ(tavoinvHasInvItem(ITEM_TANK), 1);
        EXPECT_EQ(get_ammo_count_for_weapon(ITEM_TANK), c.shells);
        EXPECT_EQ(tank().storedAmmo, 0);
        EXPECT_FLOAT_EQ(g_TankTurretAngle, c.turret);
        EXPECT_FLOAT_EQ(g_TankTurretOrientationAngleRad, c.turret);
        EXPECT_FLOAT_EQ(g_TankTurretVerticalAngle, c.elevation);
        EXPECT_NEAR(g_TankOrientationAngle, c.hull, 1e-6f);
        // The smoothing starts where it would settle: its steps give the angles back.
        EXPECT_FLOAT_EQ(g_TankTurretOrientationAngleDeg, c.turret / 0.07999998f);
        // With the gun at -0.08 this starts at about -1.33, and a turret at 3.0 starts its own
        // value at about 37.5. Starting from zero, the smoothed angles would drift away from the
        // tank's pose.
        EXPECT_FLOAT_EQ(g_TankTurretVerticalAngleRelated, c.elevation / 0.06f);
        EXPECT_EQ(g_TankTurretTurn + tank_turret_turn_speed + g_TankTurnSpeed, 0);
        EXPECT_EQ(g_TankEnteringSitHeight, 0);
        EXPECT_EQ(g_TankEnteringSitHeightRemain, 1);
        EXPECT_EQ(g_TankDamagePenaltyTicks, 0);
        // The pivot is the model's: the turret node over the hull's root.
        EXPECT_NEAR(g_TankModelPositionOffset.x, 0, 1e-4f);
        EXPECT_FLOAT_EQ(g_TankModelPositionOffset.y, fxtank::kTurretY + fxtank::kHatchY);
        // Takes the gun and the shells away again, so the next case cannot pass on what this one
        // left behind.
        tavoinvRemoveItemByID(ITEM_TANK);
        add_ammo_to_weapon(ITEM_TANK, 0);
    }
}

TEST_F(TankEntry, GettingOutHandsBackTheReserveAndTheLoadedShells) {
    const struct {
        const char* what;
        bool inHand;
        int32_t reserve, loaded, back;
    } cases[] = {
        {"the tank's gun in the right hand", true, 12, 3, 15},
        {"another weapon in hand: its rounds stay", false, 12, 3, 12},
        {"nothing left", true, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // From the second case on, this picks up the shells the case before handed back, 15 after
        // the first. The next line replaces that count.
        tavoviewTankEnter();
        // Despite its name the call sets the reserve and does not add to it: the entry has just
        // given the stored shells, yet 12 here and 3 loaded come back as 15.
        add_ammo_to_weapon(ITEM_TANK, c.reserve);
        // Loaded rounds go back to the tank only if the right hand holds its gun. With the pistol
        // there, the 3 rounds stay in the magazine and just the 12 return.
        right().heldItem = c.inHand ? ITEM_TANK : kPistolItem;
        right().magazine = c.loaded;
        tank().firing = 1;
        tavoviewTankLeave();
        EXPECT_EQ(tank().storedAmmo, c.back);
        EXPECT_EQ(tavoinvHasInvItem(ITEM_TANK), 0);
        EXPECT_EQ(get_ammo_count_for_weapon(ITEM_TANK), 0);
        EXPECT_EQ(right().magazine, c.inHand ? 0 : c.loaded);
        EXPECT_EQ(tank().firing, 0u);
        right().heldItem = 0;
        right().magazine = 0;
    }
}

TEST_F(TankEntry, GettingInAgainGetsBackExactlyWhatWasLeft) {
    tavoviewTankEnter();
    ASSERT_EQ(get_ammo_count_for_weapon(ITEM_TANK), fxtankstage::kShells);
    // Four shells fired: two loaded, the rest in reserve.
    right().heldItem = ITEM_TANK;
    // 2 loaded and kShells - 6 in reserve make kShells - 4, which is what leaving must store and
    // entering again must give.
    right().magazine = 2;
    add_ammo_to_weapon(ITEM_TANK, fxtankstage::kShells - 6);
    tavoviewTankLeave();
    right().heldItem = 0;
    ASSERT_EQ(tank().storedAmmo, fxtankstage::kShells - 4);
    tavoviewTankEnter();
    EXPECT_EQ(get_ammo_count_for_weapon(ITEM_TANK), fxtankstage::kShells - 4);
    EXPECT_EQ(right().magazine, 0);
    EXPECT_EQ(tank().storedAmmo, 0);
}

// ---- Aim, barrel direction, collision switch: no stage needed ----

class TankAim : public tavoviewtest::Players {
protected:
    // Works on the Players records without a stage. The player's prop stands at the origin, so a
    // target's coordinates are also its distances from the player unless a test moves the prop.
    void SetUp() override {
        Players::SetUp();
        resetTank();
        testsupport::clearSwitches(kSwitches);
        prop_ = PropRecord{};
        prop_.type = kPropPlayer;
        record().prop = &prop_;
        in_tank_flag = 1;
    }
    void TearDown() override {
        // Some tests point g_PlayerTankProp at a local variable, so the pointer is dropped before
        // the next test can follow it.
        resetTank();
        testsupport::clearSwitches(kSwitches);
        Players::TearDown();
    }
    static constexpr const char* kSwitches[] = {"HALVO_TANK_AIM_TRACE"};
    PropRecord prop_{};
};

TEST_F(TankAim, TheGunRisesOrFallsToThePointWithinItsLimits) {
    // The angle wanted is the arctangent of height over horizontal distance, then held between -5
    // and 25 degrees. 30 down over 100 is -16.7 and is held at -5; 60 up over 100 is 31 and is
    // held at 25; 30 down over 1000 is -1.72 and passes unchanged.
    const struct {
        const char* what;
        Coord3d target;
        float pitch, tolerance; // radians
    } cases[] = {
        {"100 away, 30 below: held at -5 degrees", {0, -30, 100}, -0.08726647f, 1e-6f},
        {"100 away, 60 above: held at 25 degrees", {0, 60, 100}, 0.43633232f, 1e-6f},
        {"1000 away, 30 below: about -1.7 degrees", {0, -30, 1000}, -1.7f * kPiTank / 180, 0.05f * kPiTank / 180},
        {"50 straight above: 25 degrees", {0, 50, 0}, 0.43633232f, 1e-6f},
        {"level", {0, 0, 300}, 0, 1e-6f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The aim sets the angles outright, so speeds left from steering must be stopped or they
        // would carry the turret on past the target.
        record().yawSpeed = record().pitchSpeed = 1;
        g_TankTurretTurn = tank_turret_turn_speed = g_TankTurnSpeed = 1;
        portTankAimAtCoord(c.target.x, c.target.y, c.target.z);
        const float pitch = g_TankTurretVerticalAngle;
        EXPECT_NEAR(pitch, c.pitch, c.tolerance);
        EXPECT_NEAR(g_TankTurretVerticalAngleRelated, pitch / 0.060000002f, 1e-4f);
        // The player's aim sits 0.17453294 radians, 10 degrees, below the gun's angle, while the
        // view pitch below is the gun's angle itself in degrees.
        EXPECT_NEAR(record().aimPitch, pitch - 0.17453294f, 1e-5f);
        EXPECT_NEAR(record().pitch, pitch * 360 / (2 * kPiTank), 1e-3f);
        EXPECT_EQ(record().yawSpeed, 0);
        EXPECT_EQ(record().pitchSpeed, 0);
        EXPECT_EQ(g_TankTurretTurn + tank_turret_turn_speed + g_TankTurnSpeed, 0);
    }
}

TEST_F(TankAim, TheTurretTurnsToThePointRelativeToTheHullAndTheBarrelFollows) {
    g_TankOrientationAngle = 0.5f;
    prop_.pos = {10, 0, 20};
    portTankAimAtCoord(110, 0, 20); // along +x: the game's heading 3 pi / 2
    // The turret angle is relative to the hull: 4.712 less the hull's 0.5 gives 4.212. The
    // player's yaw is the whole heading, 270 degrees.
    const float turret = 3 * kPiTank / 2 - 0.5f;
    EXPECT_NEAR(g_TankTurretAngle, turret, 1e-5f);
    EXPECT_NEAR(g_TankTurretOrientationAngleRad, turret, 1e-5f);
    EXPECT_NEAR(g_TankTurretOrientationAngleDeg, turret / 0.07999998f, 1e-3f);
    EXPECT_NEAR(record().yaw, 270, 1e-3f);
    Coord3d barrel;
    // The barrel direction adds the hull's heading back in, so it points along +x in the world
    // although the turret angle alone does not.
    tavoviewTankTurretPosition(&barrel);
    EXPECT_NEAR(barrel.x, 1, 1e-5f);
    EXPECT_NEAR(barrel.y, 0, 1e-5f);
    EXPECT_NEAR(barrel.z, 0, 1e-5f);

    // Raising the gun keeps the vector at length 1: 0.4 radians gives about 0.921 along x and
    // 0.389 up.
    g_TankTurretVerticalAngle = 0.4f;
    tavoviewTankTurretPosition(&barrel);
    EXPECT_NEAR(barrel.x, std::cos(0.4f), 1e-5f);
    EXPECT_NEAR(barrel.y, std::sin(0.4f), 1e-5f);
    EXPECT_FLOAT_EQ(tavoviewGetTankTurretVerticalAngle(), 0.4f);
}

TEST_F(TankAim, NothingMovesForAPointAtTheOriginOrAPlayerOnFoot) {
    // The first target is about 0.71 away horizontally and 0.5 up, and both must be small for it
    // to be ignored. A point 50 straight above has no horizontal distance either, yet the gun
    // still rises to it.
    const struct {
        const char* what;
        int32_t inTank;
        Coord3d target;
    } cases[] = {
        {"under 1 away both ways", 1, {0.5f, 0.5f, 0.5f}},
        {"on foot", 0, {0, 0, 300}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        in_tank_flag = c.inTank;
        g_TankTurretVerticalAngle = 0.2f;
        g_TankTurretAngle = 1;
        record().yawSpeed = 1;
        portTankAimAtCoord(c.target.x, c.target.y, c.target.z);
        EXPECT_EQ(g_TankTurretVerticalAngle, 0.2f);
        EXPECT_EQ(g_TankTurretAngle, 1);
        EXPECT_EQ(record().yawSpeed, 1);
    }
}

TEST_F(TankAim, WithoutAPlayerPropTheTankIsTheOrigin) {
    PropRecord tank{};
    tank.pos = {0, -100, 0};
    record().prop = nullptr;
    portTankAimAtCoord(0, 0, 100); // level from the player, 100 up from the tank
    EXPECT_NEAR(g_TankTurretVerticalAngle, 0, 1e-6f) << "no origin: nothing";
    // With no player prop the origin falls back to the tank at y -100. The target is then 100 up
    // over 100 along, 45 degrees, which is held at 25.
    g_PlayerTankProp = &tank;
    portTankAimAtCoord(0, 0, 100);
    EXPECT_NEAR(g_TankTurretVerticalAngle, 0.43633232f, 1e-6f);
}

TEST_F(TankAim, TheTraceSwitchPrintsOneLineBeforeTheAim) {
    for (const char* value : {"1", "0"}) {
        SCOPED_TRACE(value);
        testsupport::setSwitch("HALVO_TANK_AIM_TRACE", value);
        testing::internal::CaptureStderr();
        portTankAimAtCoord(0, -30, 100);
        const std::string err = testing::internal::GetCapturedStderr();
        const bool on = value[0] == '1';
        EXPECT_EQ(err.find("[TANK_AIM_TRACE] frame=") != std::string::npos, on) << err;
        if (on) {
            // Only the text after the frame number is compared, as that number is not fixed here.
            // The pitch printed is the one already held at -5 degrees, not the -16.7 that the
            // deltas give.
            EXPECT_NE(err.find(" origin=(0.00,0.00,0.00) target=(0.00,-30.00,100.00) delta=(0.00,-30.00,100.00) "
                               "horiz=100.00 yaw=0.0000 tank=0.0000 turret=0.0000 pitch=-0.0873\n"),
                      std::string::npos)
                << err;
        }
    }
}

TEST_F(TankAim, TheCollisionSwitchTakesTheBodyTheTankAndThePlayersFlag) {
    TankObject tank{};
    tank.base.type = 45;
    PropRecord tankProp{};
    tankProp.type = kPropObject;
    tankProp.record = &tank;
    ChrRecord body{};
    const struct {
        const char* what;
        ChrRecord* body;
        PropRecord* tank;
    } cases[] = {
        {"a bare player", nullptr, nullptr},
        {"a player with a body on a tank", &body, &tankProp},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        prop_.record = c.body;
        g_PlayerTankProp = c.tank;
        tavoviewUpdateGuardTankFlagsRelated(&prop_, 0);
        EXPECT_EQ(record().collisionEnabled, 0);
        // The flags run opposite ways: with collision off, the player's collisionEnabled is 0
        // while the NO_COLLISION bits on the body and the tank are set.
        if (c.body) {
            EXPECT_NE(body.hidden & ChrHiddenFlag::NO_COLLISION_TESTS, 0);
        }
        if (c.tank) {
            EXPECT_NE(tank.base.state & OBJSTATE_NO_COLLISION, 0);
        }
        tavoviewUpdateGuardTankFlagsRelated(&prop_, 1);
        EXPECT_EQ(record().collisionEnabled, 1);
        EXPECT_EQ(body.hidden & ChrHiddenFlag::NO_COLLISION_TESTS, 0);
        EXPECT_EQ(tank.base.state & OBJSTATE_NO_COLLISION, 0);
    }
    // The body and the tank are local variables, so both pointers to them are dropped before the
    // last check.
    prop_.record = nullptr;
    g_PlayerTankProp = nullptr;
    // It has the player type, but no player record points to it, so the switch finds nobody and
    // the real player's flag keeps its 1.
    PropRecord stranger{};
    stranger.type = kPropPlayer;
    tavoviewUpdateGuardTankFlagsRelated(&stranger, 0);
    EXPECT_EQ(record().collisionEnabled, 1) << "a prop of no player's";
}

} // namespace
