// The render eye's wall clearance on one walled 200 x 200 tile: the pushes straight back from a wall
// ahead and out from a wall beside, the cases that never move the eye, the switches and the trace.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "game/player/player.h"
#include "game/tavoview/tavoview.h"
#include "platform/boot/crash.h"
#include "platform/config/config.h"
#include "support/fresh_process.h"
#include "support/switches.h"
#include "tests/game/stan/stan_boot.h"

namespace {

// Moves a render eye away from nearby walls and checks both the answer, 1 for moved and 0 for not,
// and the resulting position. The fixture puts one player on a single walled tile, in a camera
// mode and simulation mode where the clearance is active. Each test then varies one group of
// inputs: the geometry, the camera and its arguments, the switches, or the sizes that make up the
// clearance. The trace budget lasts for the whole run, so that test uses a fresh process.
constexpr const char* kClearanceSwitches[] = {"HALVO_RENDER_CAMERA_CLEARANCE", "HALVO_DISABLE_RENDER_CAMERA_CLEARANCE",
                                     "HALVO_RENDER_CAMERA_EXTRA_CLEARANCE", "HALVO_TRACE_CAMERA_CLEARANCE",
                                     "HALVO_TRACE_CAMERA_CLEARANCE_BUDGET"};

// 5 units short of the north wall (z = 200), well clear of the others.
constexpr Coord3d kNearNorthWall{100, 50, 195};
constexpr Coord3d kNorth{0, 0, 1};

class RenderCameraClearance : public ::testing::Test {
protected:
    void SetUp() override {
        // Cleared before as well as after, so values inherited from the environment cannot change
        // the defaults the tests rely on.
        testsupport::clearSwitches(kClearanceSwitches);
        stantest::Loaded loaded;
        ASSERT_TRUE(stantest::loadTiles(fixture::fxStanBytes(fixture::fxStanGrid(1, 1, 200, 1)), &loaded));
        const std::vector<StanTile*> tiles = stantest::allTiles();
        // The player is put on tiles[0] below, so the level must hold exactly this one tile.
        ASSERT_EQ(tiles.size(), 1u);
        stanClearSavedCollision();
        init_player_data_ptrs_construct_viewports(1);
        set_cur_player(0);
        ASSERT_NE(g_CurrentPlayer, nullptr);
        g_CurrentPlayer->stanTile = tiles[0];
        // With the default extra of 6 this gives the 36 that most expected positions are based on.
        g_CurrentPlayer->collisionRadius = 30;
        savedMode_ = g_CameraMode;
        savedFaithful_ = g_pcFaithfulSim;
        // Mode 4 is the first-person case, and the non-faithful simulation has the clearance on by
        // default. Both old values are saved above for TearDown.
        g_CameraMode = 4;
        g_pcFaithfulSim = 0;
    }
    void TearDown() override {
        g_CameraMode = savedMode_;
        g_pcFaithfulSim = savedFaithful_;
        testsupport::clearSwitches(kClearanceSwitches);
    }
    // The eye after one clearance from `from` looking along `look`; `moved` takes the answer.
    static Coord3d clear(Coord3d from, Coord3d look, int32_t* moved = nullptr) {
        // The clearance writes through the pointer, so it works on the by-value copy, which is
        // then returned.
        const int32_t m = tavoviewApplyNativeRenderCameraClearance(&from, &look, "test");
        if (moved) *moved = m;
        return from;
    }
    static void expectAt(const Coord3d& got, const Coord3d& want) {
        EXPECT_NEAR(got.x, want.x, 1e-3f);
        EXPECT_EQ(got.y, want.y); // the height is never touched
        EXPECT_NEAR(got.z, want.z, 1e-3f);
    }

    int32_t savedMode_ = 0, savedFaithful_ = 0;
};

// Near 10, extra 6, radius 30: the clearance is max(8 + 10, 30 + 6) = 36.
TEST_F(RenderCameraClearance, TheEyeKeepsItsClearanceFromTheWallItFaces) {
    // From z = 195 the wall at 200 is 5 away, so the push is 36 - 5 = 31 and the eye ends at 164.
    // Only the wall ahead or beside counts: with the look reversed, the same wall is behind and
    // nothing moves. At z = 163.98 the distance is 36.02, just too far.
    struct Case {
        const char* what;
        // Looks need not be unit length, and only their horizontal part steers the push. For {1,
        // 0, 1} the 28.93 is split evenly, 20.456 on each axis, giving 195 - 20.456 = 174.544 and
        // 100 - 20.456 = 79.544. The eye is then 25.456 from the wall measured squarely: the 36 is
        // kept along the look, and no second push follows.
        Coord3d eye, look;
        bool moves;
        Coord3d to;
    } cases[] = {
        {"looking into the wall: 31 straight back", kNearNorthWall, kNorth, true, {100, 50, 164}},
        {"looking down at the wall: the same", kNearNorthWall, {0, -3, 1}, true, {100, 50, 164}},
        {"looking along the wall: 31 out from it", kNearNorthWall, {1, 0, 0}, true, {100, 50, 164}},
        // The east wall 5 units away is 7.07 along the look: back 28.93 along it.
        {"looking slantwise at a wall", {195, 50, 100}, {1, 0, 1}, true, {174.544f, 50, 79.544f}},
        {"the wall behind the eye", kNearNorthWall, {0, 0, -1}, false, kNearNorthWall},
        {"straight up: no horizontal look", kNearNorthWall, {0, 1, 0}, false, kNearNorthWall},
        {"straight down", kNearNorthWall, {0, -1, 0}, false, kNearNorthWall},
        {"no wall within 36", {100, 50, 100}, kNorth, false, {100, 50, 100}},
        {"the wall just beyond 36", {100, 50, 163.98f}, kNorth, false, {100, 50, 163.98f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // -1 is neither answer, so a result that was never written cannot pass.
        int32_t moved = -1;
        const Coord3d got = clear(c.eye, c.look, &moved);
        EXPECT_EQ(moved, c.moves ? 1 : 0);
        expectAt(got, c.to);
    }
}

TEST_F(RenderCameraClearance, CamerasThatAreNotTheFirstPersonEyeAndBadInputsNeverMove) {
    const float nan = std::nanf(""), inf = INFINITY;
    struct Case {
        const char* what;
        // Both must agree: viewMode has to be 0, and of the camera modes tried here 4, 8 and 9
        // move the eye while 1 and 5 do not.
        int32_t viewMode, cameraMode;
        Coord3d eye, look;
        bool moves;
    } cases[] = {
        {"first person", 0, 4, kNearNorthWall, kNorth, true},
        {"cinema end", 0, 8, kNearNorthWall, kNorth, true},
        {"multiplayer swirl", 0, 9, kNearNorthWall, kNorth, true},
        {"a camera mode drives the view", 1, 4, kNearNorthWall, kNorth, false},
        {"death camera", 0, 5, kNearNorthWall, kNorth, false},
        {"intro swirl", 0, 1, kNearNorthWall, kNorth, false},
        {"NaN in the eye", 0, 4, {100, nan, 195}, kNorth, false},
        {"NaN in the look", 0, 4, kNearNorthWall, {0, 0, nan}, false},
        {"an endless eye", 0, 4, {inf, 50, 195}, kNorth, false},
        {"an eye at the origin", 0, 4, {0, 0, 0}, kNorth, false},
        {"a look of no length", 0, 4, kNearNorthWall, {0, 0, 1e-3f}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_CurrentPlayer->viewMode = c.viewMode;
        g_CameraMode = c.cameraMode;
        Coord3d eye = c.eye;
        const Coord3d before = eye;
        EXPECT_EQ(tavoviewApplyNativeRenderCameraClearance(&eye, &c.look, "test"), c.moves ? 1 : 0);
        // Compared as bytes because NaN is unequal to itself, so a float comparison would fail
        // even on an untouched eye.
        if (!c.moves) { EXPECT_EQ(std::memcmp(&eye, &before, sizeof eye), 0); }
    }
    // Back to the first-person setup, so that each check below is refused only for the input it
    // takes away.
    g_CurrentPlayer->viewMode = 0;
    g_CameraMode = 4;

    // Without a tile, a look or a record there is nothing to test against.
    StanTile* tile = g_CurrentPlayer->stanTile;
    // Stays null for the rest of the test; from the next assignment on, viewTile is what keeps the
    // clearance working.
    g_CurrentPlayer->stanTile = nullptr;
    expectAt(clear(kNearNorthWall, kNorth), kNearNorthWall);
    g_CurrentPlayer->viewTile = tile; // the portal tile serves when there is no collision tile
    expectAt(clear(kNearNorthWall, kNorth), {100, 50, 164});
    Coord3d eye = kNearNorthWall;
    // A tile is available again here, so the null look alone must be what stops the move.
    EXPECT_EQ(tavoviewApplyNativeRenderCameraClearance(&eye, nullptr, "test"), 0);
    EXPECT_EQ(tavoviewApplyNativeRenderCameraClearance(nullptr, &kNorth, "test"), 0);
    PlayerRecord* const record = g_CurrentPlayer;
    g_CurrentPlayer = nullptr;
    EXPECT_EQ(tavoviewApplyNativeRenderCameraClearance(&eye, &kNorth, "test"), 0);
    // Put back at once, since the record is still needed after this test.
    g_CurrentPlayer = record;
}

// A force that is set and not empty decides by itself, in either direction. Without one, a disable
// other than 0 turns the clearance off, and after that the simulation mode decides.
TEST_F(RenderCameraClearance, TheFaithfulSimulationAndTheSwitchesTurnItOnAndOff) {
    struct Case {
        const char* what;
        int32_t faithful;
        // A null here or in disable stands for a switch that is not set, which differs from an
        // empty string only in how it is written: the empty force falls through to the default
        // too.
        const char* force;
        const char* disable;
        bool moves;
    } cases[] = {
        {"on by default", 0, nullptr, nullptr, true},
        {"off in the faithful simulation", 1, nullptr, nullptr, false},
        {"forced on there", 1, "1", nullptr, true},
        {"an empty force has no say", 1, "", nullptr, false},
        {"forced off", 0, "0", nullptr, false},
        {"disabled", 0, nullptr, "1", false},
        {"a disable of 0 disables nothing", 0, nullptr, "0", true},
        {"the force wins over the disable", 0, "yes", "1", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_pcFaithfulSim = c.faithful;
        // The scoped switches end with each pass, so no case inherits another's. They take effect
        // on the next call, which is why the cases can share one process.
        testsupport::ScopedSwitch force("HALVO_RENDER_CAMERA_CLEARANCE", c.force);
        testsupport::ScopedSwitch disable("HALVO_DISABLE_RENDER_CAMERA_CLEARANCE", c.disable);
        int32_t moved = -1;
        clear(kNearNorthWall, kNorth, &moved);
        EXPECT_EQ(moved, c.moves ? 1 : 0);
    }
}

// L = min(80, max(8 + near, radius + extra)); out-of-range values fall back to near 10, radius 30
// and extra 6. The eye 5 units from the wall moves L - 5.
TEST_F(RenderCameraClearance, TheClearanceComesFromNearRadiusAndExtra) {
    // Extra 20 gives max(18, 50) = 50 and a push of 45; extra 0 gives max(18, 30) = 30 and 25.
    // Near 50 with radius 8 gives max(58, 8) = 58 and 53, while near 150 falls back to 10, so
    // max(18, 8) = 18 and 13. Radius 80 plus 30 is 110, cut to 80, for a push of 75.
    struct Case {
        const char* what;
        float near, radius;
        // Given as switch text, since the parsing is tested too: 30 is still accepted, while 31
        // and a word both leave the default of 6.
        const char* extra;
        float push;
    } cases[] = {
        {"the usual 36", 10, 30, nullptr, 31},
        {"a wider radius", 10, 50, nullptr, 51},
        {"extra 20", 10, 30, "20", 45},
        {"extra 0", 10, 30, "0", 25},
        {"extra past 30 keeps 6", 10, 30, "31", 31},
        {"extra that is no number keeps 6", 10, 30, "wide", 31},
        {"a radius past 80 counts as 30", 10, 100, nullptr, 31},
        {"a radius below 8 counts as 30", 10, 4, nullptr, 31},
        {"a far near plane", 50, 8, "0", 53},
        {"a near plane past 100 counts as 10", 150, 8, "0", 13},
        {"capped at 80", 10, 80, "30", 75},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both sizes are set for every case, so none depends on the one before it.
        g_CurrentPlayer->c_perspnear = c.near;
        g_CurrentPlayer->collisionRadius = c.radius;
        testsupport::ScopedSwitch extra("HALVO_RENDER_CAMERA_EXTRA_CLEARANCE", c.extra);
        expectAt(clear(kNearNorthWall, kNorth), {100, 50, 195 - c.push});
    }
}

// One line per push until the budget is spent; the budget is per run, so the run is a fresh one.
TEST_F(RenderCameraClearance, EachPushIsTracedWithinTheBudget) {
    testsupport::runFresh(
        [] {
            testsupport::setSwitch("HALVO_TRACE_CAMERA_CLEARANCE", "1");
            // With a budget of one, the second push below must still move the eye but print
            // nothing.
            testsupport::setSwitch("HALVO_TRACE_CAMERA_CLEARANCE_BUDGET", "1");
            g_frame_count_diag = 7;
            testing::internal::CaptureStderr();
            Coord3d eye = kNearNorthWall;
            CHILD_CHECK(tavoviewApplyNativeRenderCameraClearance(&eye, &kNorth, "gameplay_matrix") == 1);
            // The first push left the eye at z = 164, the full 36 from the wall, so it must be put
            // back for another push to happen.
            eye = kNearNorthWall;
            // A null source name is accepted; with the budget spent, it never reaches the log.
            CHILD_CHECK(tavoviewApplyNativeRenderCameraClearance(&eye, &kNorth, nullptr) == 1);
            const std::string err = testing::internal::GetCapturedStderr();
            // The line shows the sum: hit 5.00, clearance 36.00, push 31.00. The look and dir
            // pairs are x and z, and dir is the look reversed, so its zero x prints as -0.0000. A
            // plain wall leaves the prop, object and door fields at -1.
            CHILD_CHECK(err == "[CAM-CLEARANCE] f=7 source=gameplay_matrix kind=line hit=5.00 clearance=36.00 "
                               "push=31.00 look=(0.0000,1.0000) dir=(-0.0000,-1.0000) new=(100.00,50.00,164.00) "
                               "tile_room=1 hit_prop_type=-1 hit_obj_type=-1 hit_obj=-1 hit_pad=-1 "
                               "hit_door_state=-1 hit_door_open=0.000\n");
        },
        "");
}

} // namespace
