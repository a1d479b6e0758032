// player_standin.h -- the player view's start for game tests and the camera a test places.
// Header-only: only executables that link the game include it.
#pragma once
#include <cmath>

#include "game/front/front.h"
#include "game/player/player_local.h"
#include "game/tavoview/tavoview.h"
#include "game/tavoview/tavoview_local.h"

namespace testsupport {

// Back to the view's test start: low resolution, first person, nobody invincible.
inline void playerViewStandInReset() {
    g_CameraMode = 4;
    g_PlayerInvincible = 0;
    resolution = nullptr;
    // Stages start as the command line's direct boot starts them: in first person, without the intro.
    g_pcDirectBootLevelActive = 1;
}

namespace detail {
// The eye, look and up a camera of the record drives: a camera mode's own (viewMode 1) or the player's.
inline void cameraVectors(const PlayerRecord& r, Coord3d* eye, Coord3d* look, Coord3d* up) {
    if (r.viewMode == 1) {
        *eye = r.camEye;
        *look = {r.camLookAt.x - r.camEye.x, r.camLookAt.y - r.camEye.y, r.camLookAt.z - r.camEye.z};
        *up = r.camUp;
    } else {
        *eye = r.collisionPos;
        *look = r.viewLook;
        *up = r.viewUp;
    }
}
// Sets a player's view (with that player current) and builds its matrices as the per-frame camera does.
inline void buildCamera(int player, Coord3d eye, Coord3d look, Coord3d up, int32_t viewMode) {
    const int32_t was = get_cur_playernum();
    set_cur_player(player);
    if (PlayerRecord* r = g_CurrentPlayer) {
        r->viewMode = viewMode;
        if (viewMode == 1) {
            r->camEye = eye;
            r->camLookAt = {eye.x + look.x, eye.y + look.y, eye.z + look.z};
            r->camUp = up;
        } else {
            r->collisionPos = r->viewTilePoint = eye;
            r->viewLook = look;
            r->viewUp = up;
        }
        tavoviewBuildCameraMatrices(&eye, &look, &up);
    }
    set_cur_player(was);
}
inline void placeWith(int player, Coord3d eye, float yaw, float pitch, int32_t viewMode) {
    constexpr float kPi = 3.14159265358979f;
    const float y = yaw * kPi / 180.0f, p = pitch * kPi / 180.0f;
    const float fx = -std::sin(y), fz = std::cos(y), c = std::cos(p), s = std::sin(p);
    buildCamera(player, eye, {fx * c, s, fz * c}, {-fx * s, c, -fz * s}, viewMode);
}
} // namespace detail

// Places a player's first-person view: the eye (world units), yaw and pitch in degrees (yaw 0 looks
// along +z and grows towards -x, pitch grows upwards). The matrices are relative to the origin of the
// player's room (the origin of the world without a background).
inline void placeCamera(int player, Coord3d eye, float yaw, float pitch) {
    detail::placeWith(player, eye, yaw, pitch, 0);
}
// The same for a camera that drives the view (intro, cinema): its matrices are relative to the eye itself,
// which is then the view origin `currentModelPos`.
inline void placeDrivenCamera(int player, Coord3d eye, float yaw, float pitch) {
    detail::placeWith(player, eye, yaw, pitch, 1);
}
// A player's view as its record holds it, to place again in a new record: without a record or a view
// in it, the eye at the origin looking along +z.
struct PlacedView {
    Coord3d eye{}, look{0, 0, 1}, up{0, 1, 0};
    int32_t viewMode = 0;
};
inline PlacedView placedView(int player) {
    const int32_t was = get_cur_playernum();
    set_cur_player(player);
    PlacedView v;
    if (const PlayerRecord* r = g_CurrentPlayer) {
        PlacedView held;
        detail::cameraVectors(*r, &held.eye, &held.look, &held.up);
        held.viewMode = r->viewMode;
        const auto len2 = [](const Coord3d& d) { return d.x * d.x + d.y * d.y + d.z * d.z; };
        if (len2(held.look) > 0.0f && len2(held.up) > 0.0f) v = held;
    }
    set_cur_player(was);
    return v;
}
inline void placeView(int player, const PlacedView& v) { detail::buildCamera(player, v.eye, v.look, v.up, v.viewMode); }
// Takes the camera away: the player's matrices are null again.
inline void removeCamera(int player) {
    const int32_t was = get_cur_playernum();
    set_cur_player(player);
    currentPlayerSetMatrix10C4(nullptr);
    currentPlayerSetMatrix10C8(nullptr);
    currentPlayerSetMatrix10CC(nullptr);
    currentPlayerSetMatrix10D4(nullptr);
    currentPlayerSetMatrix10E4(nullptr);
    set_TAVOdata_field_10E0(nullptr);
    if (PlayerRecord* r = g_CurrentPlayer) r->frameViewMtxFixed = nullptr;
    set_cur_player(was);
}

} // namespace testsupport
