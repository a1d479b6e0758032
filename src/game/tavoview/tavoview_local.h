// tavoview_local.h -- what the player view stand-ins answer the prop and chr code and the movement tick
// (tests set it) and what they were told: the eye height above the floor, the use button, the auto-aim
// targets, the collision toggles, and the movement tick's neighbours.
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

// What the movement tick's neighbours answer (tests set them) and what they were told.
struct TavoviewMoveStandIn {
    // The input of the last call and the calls so far.
    int32_t inputCalls = 0;
    int32_t input[4] = {};
    float sightsFovY = 0.0f; // above 0: the input hands the video layer this narrower view

    int32_t damageTicks = 0, explodeTicks = 0, pauseAudioStops = 0, watchTicks = 0;
    // Collision: the calls, the last move and slide flag; the move is applied to collisionPos.
    int32_t collisionCalls = 0;
    Coord3d lastMove{};
    int32_t lastAllowSlide = -1;
    // Floor following: the last climbing flag and rise.
    int32_t updateYCalls = 0, lastClimbing = -1;
    float lastRise = 0.0f;
    int32_t positionFieldUpdates = 0;
    int32_t animationTicks = 0;
    float lastGait = 0.0f;
    int32_t syntheticWalk = 0; // portUseNativeSyntheticWalkMovement
    // The scripted camera: the eye and look-at point the frozen camera tick gives, its calls.
    Coord3d cameraEye{}, cameraLookAt{0.0f, 0.0f, 1.0f};
    int32_t cameraTicks = 0, cameraModeAdvances = 0;
    // The tank: whether its footprint fits, and the pivot recomputations.
    int32_t tankFits = 1;
    int32_t tankPivotUpdates = 0;
};
extern TavoviewMoveStandIn g_tavoviewMoveStandIn;

// Builds the current player's camera matrices from its camEye, camLookAt and camUp and publishes them
// (what the per-frame camera stand-in does each frame).
void tavoviewPublishStandInCamera();
