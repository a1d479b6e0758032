// tavoview_local.h -- what the player view stand-ins answer the movement tick (tests set it) and what
// they were told: the collision toggles and the movement tick's neighbours.
#pragma once

#include <cstdint>

#include "formats/math_types.h"

struct PropRecord;
struct StanTile;

// The line test the player's destination test runs (the level world's by default); tests put a
// recording one in its place.
using TavoviewLineTest = int32_t (*)(StanTile** tile, float sx, float sz, float dx, float dz, int32_t propTypes,
                                     float bandTop, float bandBottom, float endTop, float endBottom);
extern TavoviewLineTest g_tavoviewLineTest;
// Whether the render eye's wall clearance, the climbing player's floor reattach and the view tile's
// fallback to the standing tile are on (their switches and the faithful simulation).
bool tavoviewRenderCameraClearanceEnabled();
bool tavoviewFloorReattachEnabled();
bool tavoviewPortalSeedRefreshEnabled();
// A switch on unless the faithful simulation runs: "0" turns it off, any other text on.
bool tavoviewOnUnlessFaithful(const char* text);

struct TavoviewSeamStandIn {
    int32_t collisionToggles = 0;
    int32_t lastCollisionOn = 1;
};
extern TavoviewSeamStandIn g_tavoviewSeamStandIn;

// What the movement tick's neighbours answer (tests set them) and what they were told.
struct TavoviewMoveStandIn {
    int32_t pauseAudioStops = 0, watchTicks = 0;
    // The scripted camera: the eye and look-at point the frozen camera tick gives, its calls.
    Coord3d cameraEye{}, cameraLookAt{0.0f, 0.0f, 1.0f};
    int32_t cameraTicks = 0, cameraModeAdvances = 0;
    // The tank: whether its footprint fits, and the pivot recomputations.
    int32_t tankFits = 1;
    int32_t tankPivotUpdates = 0;
};
extern TavoviewMoveStandIn g_tavoviewMoveStandIn;

