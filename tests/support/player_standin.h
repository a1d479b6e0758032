// player_standin.h -- the player stand-in's record of the view and projection the video record hands
// it, and the camera a test places, for game tests. Header-only: only executables that link the game
// include it.
#pragma once
#include "game/player/player_local.h"
#include "game/tavoview/tavoview_local.h"

namespace testsupport {

inline PlayerViewStandIn& playerViewStandIn() { return g_playerViewStandIn; }
// The answers the prop and chr code get (auto-aim, tank, on-screen tests, eye height) and what they told
// the player (auto-aim targets, collision toggles).
inline PlayerSeamStandIn& playerSeamStandIn() { return g_playerSeamStandIn; }
inline TavoviewSeamStandIn& tavoviewSeamStandIn() { return g_tavoviewSeamStandIn; }

// Back to the stand-in's start: nothing recorded, no camera, low
// resolution, neutral answers for the prop code.
inline void playerViewStandInReset() {
    g_playerViewStandIn = PlayerViewStandIn{};
    g_playerSeamStandIn = PlayerSeamStandIn{};
    g_tavoviewSeamStandIn = TavoviewSeamStandIn{};
    g_PlayerInvincible = 0;
    resolution = 0;
}

// Places a player's camera: the eye (world units), yaw and pitch in degrees (yaw 0 looks along +z and
// grows towards -x, pitch grows upwards), and the view origin the room-relative matrices subtract.
inline void placeCamera(int player, Coord3d eye, float yaw, float pitch, Coord3d viewOrigin = {}) {
    PlayerViewRecord& v = g_playerViewStandIn.views[player & 3];
    v.camera = PlayerCameraStandIn{true, eye, yaw, pitch, viewOrigin};
    v.dirty = true;
}
// Takes the camera away: the player's matrices are null again.
inline void removeCamera(int player) {
    PlayerViewRecord& v = g_playerViewStandIn.views[player & 3];
    v.camera = PlayerCameraStandIn{};
    v.dirty = true;
}

} // namespace testsupport
