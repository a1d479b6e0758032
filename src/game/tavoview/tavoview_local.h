// tavoview_local.h -- what the player view stand-in answers the prop and chr code (tests set it) and
// what it was told: the eye height above the floor, the use button, the auto-aim targets and the
// collision toggles.
#pragma once

#include <cstdint>

#include "formats/math_types.h"

struct PropRecord;

struct TavoviewAimTarget {
    PropRecord* target;
    float value;
    int32_t calls;
};
struct TavoviewSeamStandIn {
    float eyeHeight = 175.0f;
    TavoviewAimTarget aimY{}, aimX{};
    int32_t collisionToggles = 0;
    int32_t lastCollisionOn = 1;
    int32_t usePressed = 0; // the use button this frame
    // Each player's room (the start pad's once the stage start placed the camera) and second position.
    int32_t room[4] = {};
    bool secondSet[4] = {};
    Coord3d second[4] = {};
};
extern TavoviewSeamStandIn g_tavoviewSeamStandIn;

// Builds the current player's camera matrices from its camEye, camLookAt and camUp and publishes them
// (what the per-frame camera stand-in does each frame).
void tavoviewPublishStandInCamera();
