// The debug free camera: dead zone, speed on press edges, moves and turns, freezing and the level scale.
#include <gtest/gtest.h>

#include <vector>

#include "game/deb/deb_local.h"
#include "platform/input/cont_pad.h"

namespace {

// The camera is one global, so each test begins from its start state and leaves it that way for
// the next.
class DebugFreeCamera : public ::testing::Test {
protected:
    void SetUp() override {
        g_debugCamera = debugCameraStart();
        g_debugCamera.stateCounter = 10; // past the hand and body ticks: no player here
    }
    void TearDown() override { g_debugCamera = debugCameraStart(); }
};

// Each case feeds a list of controller ticks and checks the camera after the last. The dead zone
// is subtracted, so stick 10 gives 7 units. A doubles the speed when it goes down, which is why
// the three presses to 8 need released ticks between them; B halves before the move, giving 7 *
// 0.5 = 3.5. C-up alone rises 20 and with Z only 4, together 24. Stick 83 turns 10 degrees a tick,
// so nine ticks make the quarter turn.
TEST_F(DebugFreeCamera, MovesTurnsAndChangesSpeedByTheController) {
    struct Tick {
        int8_t x, y;
        uint16_t buttons;
    };
    const struct {
        const char* what;
        std::vector<Tick> ticks;
        Coord3d position;
        float heading, speed;
    } cases[] = {
        {"stick 3 is inside the dead zone", {{3, 3, 0}, {-3, -3, 0}}, {0, 0, 0}, 0, 1},
        {"stick 10 moves 7 units at speed 1", {{0, 10, 0}}, {0, 0, -7}, 0, 1},
        {"three presses of A give speed 8", {{0, 0, CONT_A}, {0, 0, 0}, {0, 0, CONT_A}, {0, 0, 0}, {0, 0, CONT_A}}, {0, 0, 0}, 0, 8},
        {"A held doubles once", {{0, 0, CONT_A}, {0, 0, CONT_A}, {0, 0, CONT_A}}, {0, 0, 0}, 0, 2},
        {"B halves at once", {{0, 10, CONT_B}}, {0, 0, -3.5f}, 0, 0.5f},
        {"B held three ticks halves once", {{0, 0, CONT_B}, {0, 0, CONT_B}, {0, 0, CONT_B}}, {0, 0, 0}, 0, 0.5f},
        {"R held freezes", {{0, 10, CONT_R}, {40, 0, CONT_R | CONT_C_UP | CONT_A}}, {0, 0, 0}, 0, 1},
        {"L held freezes", {{0, 10, CONT_L}}, {0, 0, 0}, 0, 1},
        {"C-up rises, Z slows", {{0, 0, CONT_C_UP}, {0, 0, CONT_C_UP | CONT_Z}}, {0, 24, 0}, 0, 1},
        {"C-left strafes left", {{0, 0, CONT_C_LEFT}}, {-20, 0, 0}, 0, 1},
        {"a heading of -10 is stored as 350", {{-83, 0, 0}}, {0, 0, 0}, 350, 1},
        {"after a quarter turn forward is +x", {{83, 0, 0}, {83, 0, 0}, {83, 0, 0}, {83, 0, 0}, {83, 0, 0},
                                                {83, 0, 0}, {83, 0, 0}, {83, 0, 0}, {83, 0, 0}, {0, 10, 0}},
         {7, 0, 0}, 90, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Called by hand because the framework runs it once per test, while every case has to
        // start from a fresh camera.
        SetUp();
        for (const Tick& t : c.ticks) debugFreeCamera(t.x, t.y, t.buttons);
        EXPECT_NEAR(g_debugCamera.position.x, c.position.x, 1e-4f);
        EXPECT_NEAR(g_debugCamera.position.y, c.position.y, 1e-4f);
        EXPECT_NEAR(g_debugCamera.position.z, c.position.z, 1e-4f);
        EXPECT_NEAR(g_debugCamera.horizontalAngle, c.heading, 1e-4f);
        EXPECT_FLOAT_EQ(g_debugCamera.speed, c.speed);
    }
}

// Holding R stops movement but not the bookkeeping: the counter goes from 10 to 11, and -90 is
// stored as 270. Looking straight down with heading 90, forward is -y and up lies along the
// heading, which is +x.
TEST_F(DebugFreeCamera, FrozenTicksStillCountAndRecomputeTheVectors) {
    g_debugCamera.horizontalAngle = 90.0f;
    g_debugCamera.verticalAngle = -90.0f;
    debugFreeCamera(0, 0, CONT_R);
    EXPECT_EQ(g_debugCamera.stateCounter, 11);
    EXPECT_FLOAT_EQ(g_debugCamera.verticalAngle, 270.0f);
    EXPECT_NEAR(g_debugCamera.forward.x, 0.0f, 1e-5f);
    EXPECT_NEAR(g_debugCamera.forward.y, -1.0f, 1e-5f);
    EXPECT_NEAR(g_debugCamera.up.x, 1.0f, 1e-5f);
    EXPECT_EQ(g_debugCamera.previousButtons, CONT_R);
}

// The position is rescaled from the former scale to the new one: 10 becomes 20 at a half, and
// returning to 1 gives 10 again.
TEST_F(DebugFreeCamera, HalfTheLevelScaleDoublesThePosition) {
    g_debugCamera.position = {10, -20, 30};
    setDebugCameraScale(0.5f);
    EXPECT_FLOAT_EQ(g_debugCamera.position.x, 20);
    EXPECT_FLOAT_EQ(g_debugCamera.position.y, -40);
    EXPECT_FLOAT_EQ(g_debugCamera.position.z, 60);
    EXPECT_FLOAT_EQ(g_debugCamera.inverseScale, 2.0f);
    setDebugCameraScale(1.0f);
    EXPECT_FLOAT_EQ(g_debugCamera.position.x, 10);
}

} // namespace
