// tavoview_local.h -- shared inside the player view module: the destination line test, the correction
// switches, and what the movement tick's stand-in neighbours answer (tests set it) and were told.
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

// What the movement tick's neighbours answer (tests set them) and what they were told.
struct TavoviewMoveStandIn {
    int32_t pauseAudioStops = 0, watchTicks = 0;
    // The scripted camera: the eye and look-at point the frozen camera tick gives, its calls.
    Coord3d cameraEye{}, cameraLookAt{0.0f, 0.0f, 1.0f};
    int32_t cameraTicks = 0, cameraModeAdvances = 0;
};
extern TavoviewMoveStandIn g_tavoviewMoveStandIn;

