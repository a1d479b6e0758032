// sight_stage.h -- the fixture stage on ground for sight and movement tests: a 3 x 6 grid of 350-unit
// tiles (x 0-1050, z 0-2100) whose tile at column 0, row 1 is walled on its east side too, so a chr at
// kNarrowAt has walls 100 units to its west and 250 to its east, while one at kOpenAt has room all
// round; pads and bound pads on the grid, waypoints 0-1-2 on pads 0-2; and a test fixture that loads it
// with a player prop of the test's own. Header-only: only executables that link the game and the fixture
// builder include it.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "game/anim/anim.h"
#include "game/chr/chr.h"
#include "game/chr/chr_local.h"
#include "game/lv/lv.h"
#include "game/model/model.h"
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "game/stan/stan.h"
#include "support/chr_body.h"
#include "support/prop_stage.h"
#include "support/standard_image.h"
#include "tools/fixture/fixture_setup.h"
#include "tools/fixture/fixture_stage.h"
#include "tools/fixture/fixture_stan.h"

namespace testsupport {

inline constexpr int kSightCols = 3, kSightRows = 6;
inline constexpr int16_t kSightCell = 350;
inline constexpr float kNarrowAt[2] = {100, 525};
inline constexpr float kOpenAt[2] = {525, 875};
// The pads: waypoint pads 0 to 2, then a pad on the wall of tile (1, 3) facing west.
inline constexpr int kSightPads = 4, kSightWallPad = 3;
inline constexpr float kSightPadAt[kSightPads][2] = {{175, 175}, {175, 525}, {525, 1225}, {690, 1225}};
// Bound pads 10000 to 10003.
inline constexpr int kSightBoundPads = 4;
inline constexpr float kSightBoundPadAt[kSightBoundPads][2] = {{500, 1200}, {520, 1220}, {540, 1240}, {600, 1300}};

inline std::string sightTileName(int col, int row) {
    std::string name(1, 'p');  // appends: GCC 12 warns falsely (-Wrestrict) on a literal + std::string
    name += std::to_string(10 + row * kSightCols + col);
    name += 'a';
    return name;
}
inline std::string sightTileNameAt(float x, float z) { return sightTileName(int(x) / kSightCell, int(z) / kSightCell); }

inline fixture::FxStanFile sightStan() {
    fixture::FxStanFile f = fixture::fxStanGrid(kSightCols, kSightRows, kSightCell, kSightCols);
    const int west = fixture::fxStanGridIndex(kSightCols, kSightRows, kSightCols, 1 * kSightCols + 0);
    const int east = fixture::fxStanGridIndex(kSightCols, kSightRows, kSightCols, 1 * kSightCols + 1);
    f.tiles[west].points[2].neighbour = -1; // its east edge
    f.tiles[east].points[0].neighbour = -1; // its neighbour's west edge
    return f;
}

inline fixture::FxSetupOptions sightSetup() {
    fixture::FxSetupOptions o = fixture::fxStageSetup();
    // The stage's objects go, and with them its door's bound pad.
    o.extraPropDefs.clear();
    o.extraBoundPads.clear();
    o.pads.clear();
    for (int i = 0; i < kSightPads; ++i) {
        const float x = kSightPadAt[i][0], z = kSightPadAt[i][1];
        const bool wall = i == kSightWallPad;
        o.pads.push_back({{x, 0, z}, {wall ? -1.0f : 0.0f, wall ? 0.0f : 1.0f, 0}, {0, 0, 1}, sightTileNameAt(x, z)});
    }
    auto bound = [](int i) {
        const float x = kSightBoundPadAt[i][0], z = kSightBoundPadAt[i][1];
        return fixture::FxSetupPad{{x, 0, z}, {0, 1, 0}, {0, 0, 1}, sightTileNameAt(x, z)};
    };
    o.boundPad = bound(0);
    for (int i = 1; i < kSightBoundPads; ++i) o.extraBoundPads.push_back({bound(i), {-40, 40, 0, 80, -5, 5}});
    o.waypoints = fixture::FxWaypointGraph::Line3;
    o.patrolPaths = {{{0, 1, 2}, 7, false}};
    return o;
}

// The standard image with the sight ground and setup in both of the stage's setup slots; an empty image
// (its error set) when they do not fit.
inline fixture::Image sightImage() {
    fixture::Image img = standardImage();
    const fixture::FxSetupOptions setup = sightSetup();
    if (!fixture::fxPutStan(img, fixture::fxStanBytes(sightStan())) || !fixture::fxPutStageSetups(img, setup, setup))
        img.bytes.clear();
    return img;
}

inline StanTile* sightTileAt(float x, float z) { return stanMatchTileName(sightTileNameAt(x, z).c_str()); }

// The sight ground loaded with the animation tables, the fixture body for chrs and the current player's
// prop replaced by the test's own; the clock at `now`.
class SightStageTest : public ::testing::Test {
protected:
    void startSightStage(int32_t now) {
        ASSERT_EQ(propStageBoot(sightImage()), "");
        if (!ptr_animation_table) {
            testing::internal::CaptureStderr();
            alloc_load_expand_ani_table();
            init_weapon_animation_groups_maybe();
            testing::internal::GetCapturedStderr();
        }
        propStageLoad(1);
        releasePlayerBodies();
        ASSERT_TRUE(loadFixtureBody(&body_));
        ASSERT_NE(g_CurrentPlayer, nullptr);
        savedPlayerProp_ = g_CurrentPlayer->prop;
        player_.type = kPropPlayer;
        g_CurrentPlayer->prop = &player_;
        g_GlobalTimer = now;
        g_ClockTimer = 1;
        g_SeenTavoRecentlyGuardCount = 0;
    }
    void TearDown() override {
        if (g_CurrentPlayer) g_CurrentPlayer->prop = savedPlayerProp_;
        g_ClockTimer = 0;
        g_SeenTavoRecentlyGuardCount = 0;
        platformReleaseRom();
    }
    ChrRecord* create(float x, float z, float yaw = 0.0f) {
        ModelInstance* m = get_aircraft_obj_instance_controller(&body_);
        EXPECT_NE(m, nullptr);
        const Coord3d pos = {x, 0.0f, z};
        PropRecord* prop = chrAllocate(m, &pos, yaw, sightTileAt(x, z), nullptr);
        EXPECT_NE(prop, nullptr);
        return prop ? static_cast<ChrRecord*>(prop->record) : nullptr;
    }
    void placePlayer(float x, float z) {
        player_.pos = {x, 0.0f, z};
        player_.floorTile = sightTileAt(x, z);
        EXPECT_NE(player_.floorTile, nullptr);
    }

    ModelFileHeader body_{};
    PropRecord player_{};
    PropRecord* savedPlayerProp_ = nullptr;
};

} // namespace testsupport
