// player_standin.h -- the answers the player stand-ins give and the camera a test places, for game
// tests. Header-only: only executables that link the game include it.
#pragma once
#include <cmath>

#include "game/player/player_local.h"
#include "game/tavoview/tavoview.h"
#include "game/tavoview/tavoview_local.h"

namespace testsupport {

// The answers the prop and chr code get (auto-aim, tank, eye height) and what they told the player
// (auto-aim targets, collision toggles).
inline PlayerSeamStandIn& playerSeamStandIn() { return g_playerSeamStandIn; }
inline TavoviewSeamStandIn& tavoviewSeamStandIn() { return g_tavoviewSeamStandIn; }
// What the movement tick's neighbours answer and were told.
inline TavoviewMoveStandIn& tavoviewMoveStandIn() { return g_tavoviewMoveStandIn; }

// Back to the stand-ins' start: low resolution, neutral answers for the prop code.
inline void playerViewStandInReset() {
    g_playerSeamStandIn = PlayerSeamStandIn{};
    g_tavoviewSeamStandIn = TavoviewSeamStandIn{};
    g_tavoviewMoveStandIn = TavoviewMoveStandIn{};
    g_CameraMode = 4;
    g_PlayerInvincible = 0;
    resolution = nullptr;
}

namespace detail {
// Sets a player's camEye, camLookAt, camUp and view origin (with that player current) and publishes
// the matrices the per-frame camera would.
inline void publishCamera(int player, Coord3d eye, Coord3d look, Coord3d up, Coord3d viewOrigin) {
    const int32_t was = get_cur_playernum();
    set_cur_player(player);
    if (PlayerRecord* r = g_CurrentPlayer) {
        r->camEye = eye;
        r->camLookAt = {eye.x + look.x, eye.y + look.y, eye.z + look.z};
        r->camUp = up;
        r->currentModelPos = viewOrigin;
        tavoviewPublishStandInCamera();
    }
    set_cur_player(was);
}
} // namespace detail

// Places a player's camera: the eye (world units), yaw and pitch in degrees (yaw 0 looks along +z and
// grows towards -x, pitch grows upwards), and the view origin the room-relative matrices subtract.
inline void placeCamera(int player, Coord3d eye, float yaw, float pitch, Coord3d viewOrigin = {}) {
    constexpr float kPi = 3.14159265358979f;
    const float y = yaw * kPi / 180.0f, p = pitch * kPi / 180.0f;
    const float fx = -std::sin(y), fz = std::cos(y), c = std::cos(p), s = std::sin(p);
    // A far look point keeps the direction exact beside a large eye.
    constexpr float kReach = 4096.0f;
    detail::publishCamera(player, eye, {kReach * fx * c, kReach * s, kReach * fz * c}, {-fx * s, c, -fz * s},
                          viewOrigin);
}
// Takes the camera away: the player's matrices are null again.
inline void removeCamera(int player) { detail::publishCamera(player, {}, {}, {0, 1, 0}, {}); }

} // namespace testsupport
