// The player's shot on the fixture stage: the side wall of the first room at a known depth, what the
// shot leaves there by weapon, props that spend the shoot-through budget, and a gun cut off by a wall.
#include <gtest/gtest.h>

#include <cstring>
#include <utility>

#include "game/bg/bg.h"
#include "game/bg/bg_local.h"
#include "game/chr/chr.h"
#include "game/chr/chr_local.h"
#include "game/gun/gun.h"
#include "game/gun/gun_local.h"
#include "game/math/gmath.h"
#include "game/obj/obj_local.h"
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "game/prop/prop_local.h"
#include "game/stan/stan.h"
#include "support/impact_ring.h"
#include "support/chr_body.h"
#include "support/gun_stage.h"
#include "support/prop_stage.h"
#include "tools/fixture/fixture_stage.h"

namespace {

constexpr float kWall = float(fixture::fxstage::kHalfWidth);
constexpr int32_t kPistol = 5, kLaser = ITEM_WATCH_LASER;

struct ShotStage : testing::Test {
    Mtxf camToWorld{}, worldToCam{};
    Mtxf* savedCamToWorld = nullptr;
    Mtxf* savedWorldToCam = nullptr;
    PropRecord* savedProp = nullptr;
    PropRecord player{};
    uint8_t savedBudgets[2] = {};
    float savedInaccuracy[2] = {};

    void SetUp() override {
        ASSERT_EQ(testsupport::propStageBoot(), "");
        testsupport::propStageLoad(1);
        testing::internal::CaptureStderr();
        for (int32_t r = 1; r < g_MaxNumRooms; ++r) bgLoadRoom(r);
        testing::internal::GetCapturedStderr();
        ASSERT_NE(g_CurrentPlayer, nullptr);
        savedProp = g_CurrentPlayer->prop;
        savedCamToWorld = g_CurrentPlayer->cameraToWorldMtx;
        savedWorldToCam = g_CurrentPlayer->worldToCameraMtx;
        g_CurrentPlayer->prop = &player;
        g_CurrentPlayer->cameraToWorldMtx = &camToWorld;
        g_CurrentPlayer->worldToCameraMtx = &worldToCam;
        player.type = kPropPlayer;
        player.floorTile = stanMatchTileName("p1a");
        ASSERT_NE(player.floorTile, nullptr);
        g_OnScreenPropList[0] = nullptr;
        g_LastOnScreenProp = g_OnScreenPropList;
        savedBudgets[0] = get_ptr_item_statistics(kPistol)->objectsShootThrough;
        savedBudgets[1] = get_ptr_item_statistics(kLaser)->objectsShootThrough;
        // Shots go exactly through the crosshair, so their ends are known to the unit.
        savedInaccuracy[0] = std::exchange(get_ptr_item_statistics(kPistol)->inaccuracy, 0.0f);
        savedInaccuracy[1] = std::exchange(get_ptr_item_statistics(kLaser)->inaccuracy, 0.0f);
    }
    void TearDown() override {
        get_ptr_item_statistics(kPistol)->objectsShootThrough = savedBudgets[0];
        get_ptr_item_statistics(kLaser)->objectsShootThrough = savedBudgets[1];
        get_ptr_item_statistics(kPistol)->inaccuracy = savedInaccuracy[0];
        get_ptr_item_statistics(kLaser)->inaccuracy = savedInaccuracy[1];
        if (g_CurrentPlayer) {
            g_CurrentPlayer->prop = savedProp;
            g_CurrentPlayer->cameraToWorldMtx = savedCamToWorld;
            g_CurrentPlayer->worldToCameraMtx = savedWorldToCam;
        }
        testsupport::gunStageReset();
        platformReleaseRom();
    }
    // The eye at (x, 100, 100) in room 1 looking along +x (view -z), the body below it.
    void aimAcross(float x, int32_t item) {
        std::memset(&camToWorld, 0, sizeof camToWorld);
        camToWorld.m[0][2] = 1.0f;  // view x: world +z
        camToWorld.m[1][1] = 1.0f;  // view y: world +y
        camToWorld.m[2][0] = -1.0f; // view z: world -x
        camToWorld.m[3][0] = x;
        camToWorld.m[3][1] = 100.0f;
        camToWorld.m[3][2] = 100.0f;
        camToWorld.m[3][3] = 1.0f;
        matrix_4x4_invert_affine(&camToWorld, &worldToCam);
        g_CurrentPlayer->camEye = {x, 100.0f, 100.0f};
        player.pos = {x, 0.0f, 100.0f};
        g_CurrentPlayer->hands[0].heldItem = item;
        // The crosshair at the view centre: the shot runs straight ahead.
        g_CurrentPlayer->crosshairPos = {g_CurrentPlayer->c_screenleft + g_CurrentPlayer->c_halfwidth,
                                         g_CurrentPlayer->c_screentop + g_CurrentPlayer->c_halfheight};
        testsupport::gunStageReset();
        impacts.clear();
    }
    int32_t decals() const { return int32_t(impacts.made().size()); }
    testsupport::ImpactRing impacts;
};

TEST_F(ShotStage, TheWallTakesTheImpactsItsWeaponAndDepthAllow) {
    const int32_t cls = chrpropSurfaceClass(fixture::fxstage::kTexture[int(fixture::fxstage::Surface::SideWall)]);
    const bool decalClass = g_SurfaceTypes[cls]->impactCount != 0;
    const bool puffClass = cls != 5 && cls != 6;
    struct Case {
        const char* what;
        int32_t item;
        float eyeX;
        int32_t decals, puffs, hooks, sparks;
    };
    const Case cases[] = {
        {"pistol at 200", kPistol, 100.0f, decalClass ? 1 : 0, puffClass ? 1 : 0, 1, 1},
        {"laser at 200: no decal", kLaser, 100.0f, 0, puffClass ? 1 : 0, 1, 1},
        {"laser at 299", kLaser, 1.0f, 0, puffClass ? 1 : 0, 1, 1},
        {"laser at 500: a beam end only", kLaser, -200.0f, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        aimAcross(c.eyeX, c.item);
        testsupport::markBeamEnd();
        chraiDefaultWeaponFireHandler(0);
        EXPECT_EQ(decals(), c.decals) << c.what;
        EXPECT_EQ(testsupport::explosionCount(), c.puffs) << c.what;
        EXPECT_EQ(testsupport::hitHookRan() ? 1 : 0, c.hooks) << c.what;
        const std::vector<const SparkRecord*> sparks = testsupport::liveSparks();
        ASSERT_EQ(int32_t(sparks.size()), c.sparks) << c.what;
        const std::optional<Coord3d> end = testsupport::beamEndLeft();
        ASSERT_TRUE(end) << c.what;
        // 26 units short of the wall, along the shot.
        EXPECT_NEAR(end->x, kWall - 26.0f, 0.01f) << c.what;
        EXPECT_NEAR(end->y, 100.0f, 0.01f) << c.what;
        EXPECT_NEAR(end->z, 100.0f, 0.01f) << c.what;
        if (c.sparks) { EXPECT_EQ(sparks[0]->room, 1) << c.what; }
    }
}

// A kneeling chr in line 100 units ahead (a box model in view space), queued by the chr scan while the
// limit lies beyond it; with a budget of 1 it spends the shot.
TEST_F(ShotStage, PropsThatSpendTheBudgetLeaveNoImpactOrBeamEnd) {
    testsupport::BoxModel model;
    model.build({0.0f, 0.0f, -100.0f}, 20.0f, 50.0f, false);
    model.boxRecord.part = 3;
    PropRecord onScreen{};
    onScreen.type = kPropChr;
    onScreen.flags = PROPFLAG_ONSCREEN;
    onScreen.viewDepth = 100.0f;
    ChrRecord chr{};
    chr.prop = &onScreen;
    chr.model = &model.instance;
    chr.action = uint8_t(ChrAction::KNEEL);
    onScreen.record = &chr;
    g_OnScreenPropList[0] = &onScreen;
    g_OnScreenPropList[1] = nullptr;
    g_LastOnScreenProp = &g_OnScreenPropList[1];
    for (uint8_t budget : {1, 2}) {
        get_ptr_item_statistics(kPistol)->objectsShootThrough = budget;
        aimAcross(100.0f, kPistol);
        testsupport::markBeamEnd();
        chraiDefaultWeaponFireHandler(0);
        // The chr's own hit sets a beam end and sparks at the chr; only a shot that goes on reaches the wall.
        const bool stopped = budget == 1;
        const int32_t wall = fixture::fxstage::kTexture[int(fixture::fxstage::Surface::SideWall)];
        EXPECT_EQ(g_DebugHitTextureNum == wall, !stopped) << int(budget) << ": the wall's hook";
        const std::optional<Coord3d> end = testsupport::beamEndLeft();
        ASSERT_TRUE(end) << int(budget);
        EXPECT_EQ(std::fabs(end->x - (kWall - 26.0f)) < 0.01f, !stopped) << int(budget);
        if (stopped) { EXPECT_EQ(decals(), 0) << "a body hit leaves no decal"; }
    }
    g_OnScreenPropList[0] = nullptr;
    g_LastOnScreenProp = g_OnScreenPropList;
}

TEST_F(ShotStage, AGunBeyondAWallFromTheBodyMissesTheBackgroundAndKeepsTheBeamEnd) {
    get_ptr_item_statistics(kPistol)->objectsShootThrough = 1;
    aimAcross(400.0f, kPistol); // the eye 300 units ahead of the body, past the side wall
    player.pos = {100.0f, 0.0f, 100.0f};
    testsupport::markBeamEnd();
    chraiDefaultWeaponFireHandler(0);
    EXPECT_FALSE(testsupport::beamEndLeft());
    EXPECT_TRUE(testsupport::liveSparks().empty());
    EXPECT_FALSE(testsupport::hitHookRan());
    EXPECT_EQ(decals(), 0);
}

TEST_F(ShotStage, AnEmptyHandFiresNothing) {
    aimAcross(100.0f, 0);
    testsupport::markBeamEnd();
    chraiDefaultWeaponFireHandler(0);
    EXPECT_FALSE(testsupport::beamEndLeft());
    EXPECT_FALSE(testsupport::hitHookRan());
}

} // namespace
