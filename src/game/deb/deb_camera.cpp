// deb_camera.cpp -- the debug free camera: flies through a stage on the player's controller.
#include <cmath>

#include "game/deb/deb_local.h"
#include "game/gun/gun.h"
#include "game/player/player.h"
#include "game/tavoview/tavoview_services.h"
#include "platform/input/cont_pad.h"

namespace {

// Moves a free viewpoint kept in g_debugCamera. debugFreeCamera turns stick and buttons into a new
// position and new angles, then rebuilds the sines, cosines and the forward and up vectors, which
// debugCameraApplyView hands to the matrix builder. Movement uses the sines and cosines left by
// the call before, so debugCameraStart has to seed them to match angle zero.
constexpr int32_t kDeadZone = 3;
constexpr float kSlowFactor = 0.2f;
constexpr float kStrafeStep = 20.0f, kRiseStep = 20.0f, kPitchStep = 2.0f, kTurnPerStick = 0.125f;
constexpr float kDegToRad = 0.017453292f;
constexpr float kCameraFovy = 60.0f;
constexpr int32_t kEmptyHandsTick = 1, kLoadBodyTick = 4;

// Subtracts the dead zone rather than just cutting it out, so the result grows from zero without a
// jump: 3 gives 0, 4 gives 1, -10 gives -7.
float deadZone(int8_t s) {
    if (s < -kDeadZone) return float(s + kDeadZone);
    if (s > kDeadZone) return float(s - kDeadZone);
    return 0.0f;
}

// The order of the loops matters: a tiny negative such as -0.00001 rounds to exactly 360 when 360
// is added, and the second loop then brings it to 0.
float wrapDegrees(float a) {
    while (a < 0.0f) a += 360.0f;
    while (a >= 360.0f) a -= 360.0f;
    return a;
}

} // namespace

DebugCamera debugCameraStart() {
    DebugCamera c{};
    c.horizontalCosine = c.verticalCosine = 1.0f;
    c.forward = {0.0f, 0.0f, -1.0f};
    c.up = {0.0f, 1.0f, 0.0f};
    c.speed = 1.0f;
    c.scale = c.inverseScale = 1.0f;
    return c;
}

DebugCamera g_debugCamera = debugCameraStart();

void debugFreeCamera(int8_t stickX, int8_t stickY, uint16_t buttons) {
    DebugCamera& c = g_debugCamera;
    const float x = deadZone(stickX), y = deadZone(stickY);
    if (!(buttons & (CONT_L | CONT_R))) {
        const float f = (buttons & CONT_Z) ? kSlowFactor : 1.0f;
        // Only buttons that were up on the last call count here, so holding A doubles the speed
        // once, not on each call.
        const uint16_t pressed = uint16_t(buttons & ~c.previousButtons);
        if (pressed & CONT_A) c.speed *= 2.0f;
        if (pressed & CONT_B) c.speed *= 0.5f;
        const float v = c.speed, sinH = c.horizontalSine, cosH = c.horizontalCosine;
        // Pitch plays no part: the stick moves the camera level, and height changes only through C
        // up and C down.
        c.position.x += y * sinH * f * v;
        c.position.z -= y * cosH * f * v;
        if (buttons & (CONT_C_LEFT | CONT_DPAD_LEFT)) {
            // Right is (cosH, 0, sinH): at 90 degrees forward is +x and right is +z.
            c.position.x -= kStrafeStep * cosH * f * v;
            c.position.z -= kStrafeStep * sinH * f * v;
        }
        if (buttons & (CONT_C_RIGHT | CONT_DPAD_RIGHT)) {
            c.position.x += kStrafeStep * cosH * f * v;
            c.position.z += kStrafeStep * sinH * f * v;
        }
        // A stick value of 43 leaves 40 after the dead zone, which turns 5 degrees a call, or 1
        // with Z held.
        c.horizontalAngle += x * f * kTurnPerStick;
        if (buttons & CONT_DPAD_UP) c.verticalAngle -= kPitchStep * f;
        if (buttons & CONT_DPAD_DOWN) c.verticalAngle += kPitchStep * f;
        if (buttons & CONT_C_UP) c.position.y += kRiseStep * f * v;
        if (buttons & CONT_C_DOWN) c.position.y -= kRiseStep * f * v;
    }
    c.horizontalAngle = wrapDegrees(c.horizontalAngle);
    c.verticalAngle = wrapDegrees(c.verticalAngle);
    c.horizontalSine = std::sin(c.horizontalAngle * kDegToRad);
    c.horizontalCosine = std::cos(c.horizontalAngle * kDegToRad);
    c.verticalSine = std::sin(c.verticalAngle * kDegToRad);
    c.verticalCosine = std::cos(c.verticalAngle * kDegToRad);
    c.forward = {c.horizontalSine * c.verticalCosine, c.verticalSine, -c.verticalCosine * c.horizontalCosine};
    c.up = {-c.verticalSine * c.horizontalSine, c.verticalCosine, c.horizontalCosine * c.verticalSine};
    // Stored even while L or R blocks movement, so an A press made then does not change the speed
    // on release.
    c.previousButtons = buttons;
    set_cur_player_fovy(kCameraFovy);
    // The player's own body is drawn from the camera: hands first emptied, the body loaded a few
    // ticks later.
    ++c.stateCounter;
    if (c.stateCounter == kEmptyHandsTick) {
        remove_item_in_hand(0);
        remove_item_in_hand(1);
    } else if (c.stateCounter == kLoadBodyTick) {
        solo_char_load();
    }
}

void resetDebugCameraToPlayerPosition() {
    if (const Coord3d* p = tavoviewGetCurrentPlayersPosition()) g_debugCamera.position = *p;
    // Restarts the sequence in debugFreeCamera: hands emptied on the next call, body loaded on the
    // fourth.
    g_debugCamera.stateCounter = 0;
}

Gfx* debugCameraApplyView(Gfx* gdl) {
    DebugCamera& c = g_debugCamera;
    // The builder takes a look direction, not a point to look at.
    Coord3d eye = c.position, look = c.forward, up = c.up;
    tavoviewBuildCameraMatrices(&eye, &look, &up);
    return gdl;
}

void setDebugCameraScale(float scale) {
    if (scale == 0.0f) return; // a level without a scale keeps the camera where it is
    DebugCamera& c = g_debugCamera;
    // Keeps the camera at the same spot in the world: going from scale 1 to 0.5 gives a ratio of
    // 2, so x = 100 becomes 200.
    const float ratio = c.scale / scale;
    c.position = {c.position.x * ratio, c.position.y * ratio, c.position.z * ratio};
    c.scale = scale;
    c.inverseScale = 1.0f / scale;
}
