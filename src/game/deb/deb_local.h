// deb_local.h -- shared inside the debug module: the free camera's state.
#pragma once
#include <cstdint>

#include "formats/math_types.h"
#include "game/deb/deb.h"

struct DebugCamera {
    Coord3d position;      // world units of `scale`
    float horizontalAngle; // degrees in [0, 360)
    float verticalAngle;
    float horizontalSine, horizontalCosine;
    float verticalSine, verticalCosine;
    Coord3d forward, up;
    float speed; // doubled by A, halved by B
    uint16_t previousButtons;
    int32_t stateCounter; // ticks since the camera was placed at the player
    float scale, inverseScale;
};
extern DebugCamera g_debugCamera;
// The camera as the boot leaves it: at the origin looking down -z, speed 1, scale 1.
DebugCamera debugCameraStart();
