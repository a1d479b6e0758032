// player_view_standin.cpp -- stand-in for the player's camera and view transforms until the per-frame
// camera lands: each player keeps the view and projection the video layer writes and, once a camera is
// placed, the matrices a first-person camera at that eye, yaw and pitch would publish.
#include <cmath>

#include "game/gu/gu.h"
#include "game/math/gmath.h"
#include "game/player/player_local.h"
#include "game/tavoview/tavoview.h"
#include "platform/env/switches.h"

namespace {

constexpr float kLodScaleReference = 0.004811252f; // tan 30 degrees / 120: a 60-degree view 240 high
constexpr float kPi = 3.14159265358979f;

PlayerViewRecord& cur() { return g_playerViewStandIn.views[get_cur_playernum() & 3]; }

// Look and up vectors of a yaw and pitch in degrees: facing (-sin yaw, 0, cos yaw), tilted by the pitch.
void lookAndUp(float yaw, float pitch, Coord3d* look, Coord3d* up) {
    const float y = yaw * kPi / 180.0f, p = pitch * kPi / 180.0f;
    const float fx = -std::sin(y), fz = std::cos(y), c = std::cos(p), s = std::sin(p);
    *look = {fx * c, s, fz * c};
    *up = {-fx * s, c, -fz * s};
}

// Builds the camera's matrices: world to camera and camera to world with the absolute eye, the look-at
// record, and the product of the room-relative view (eye less the view origin, times the camera
// position scale) with the projection.
void rebuild(PlayerViewRecord& v) {
    const PlayerCameraStandIn& c = v.camera;
    Coord3d look, up;
    lookAndUp(c.yaw, c.pitch, &look, &up);
    matrix_4x4_look_dir(&v.worldToCamera, &c.eye, &look, &up);
    matrix_4x4_orient_dir(&v.cameraToWorld, &c.eye, &look, &up);

    const float s = g_CameraPositionScale;
    const Coord3d rel = {(c.eye.x - c.viewOrigin.x) * s, (c.eye.y - c.viewOrigin.y) * s, (c.eye.z - c.viewOrigin.z) * s};
    MtxFixed unused;
    guLookAtReflect(&unused, &v.lookAt, rel.x, rel.y, rel.z, rel.x + look.x, rel.y + look.y, rel.z + look.z, up.x,
                    up.y, up.z);
    if (v.projectionF) {
        Mtxf view;
        matrix_4x4_look_dir(&view, &rel, &look, &up);
        matrix_4x4_multiply(v.projectionF, &view, &v.projView); // the view applied first
        guMtxF2L(&v.projView, &v.projViewFixed);
    }
    v.builtPositionScale = s;
    v.dirty = false;
}

// The current view with its matrices up to date; null without a camera.
PlayerViewRecord* withCamera() {
    PlayerViewRecord& v = cur();
    if (!v.camera.set) return nullptr;
    if (v.dirty || v.builtPositionScale != g_CameraPositionScale) rebuild(v);
    return &v;
}

} // namespace

void playerViewsForget() {
    for (PlayerViewRecord& v : g_playerViewStandIn.views) v = PlayerViewRecord{};
}

void currentPlayerSetScreenSize(float width, float height) {
    g_playerViewStandIn.screenSizeCalls++;
    PlayerViewRecord& v = cur();
    v.screenWidth = width;
    v.screenHeight = height;
    v.halfWidth = width * 0.5f;
    v.halfHeight = height * 0.5f;
}
void currentPlayerSetScreenPosition(float left, float top) {
    cur().screenLeft = left;
    cur().screenTop = top;
}
void currentPlayerSetPerspective(float near, float fovy, float aspect) {
    g_playerViewStandIn.perspectiveCalls++;
    g_playerViewStandIn.lastNear = near;
    g_playerViewStandIn.lastFovy = fovy;
    g_playerViewStandIn.lastAspect = aspect;
    cur().perspNear = near;
    cur().perspFovy = fovy;
    cur().perspAspect = aspect;
}
void currentPlayerSetCameraScale() {
    g_playerViewStandIn.cameraScaleCalls++;
    PlayerViewRecord& v = cur();
    const float a = v.perspFovy * kPi / 360.0f;
    const float t = std::sin(a) / std::cos(a);
    v.scaleY = t / v.halfHeight;
    v.scaleX = v.perspAspect * v.scaleY * v.halfHeight / v.halfWidth;
    v.recipScaleX = 1.0f / v.scaleX;
    v.recipScaleY = 1.0f / v.scaleY;
    v.lodScaleZ = v.scaleY / kLodScaleReference;
}
void currentPlayerSetProjectionMatrix(MtxFixed* m) {
    g_playerViewStandIn.lastProjection = m;
    cur().projection = m;
}
void currentPlayerSetProjectionMatrixF(Mtxf* m) {
    g_playerViewStandIn.lastProjectionF = m;
    cur().projectionF = m;
    cur().dirty = true; // the video layer rewrites the same matrix each frame
}
PlayerViewport* currentPlayerViewport(int index) {
    return &g_playerViewStandIn.viewports[get_cur_playernum() & 3][index & 1];
}

float getPlayer_c_screenleft() { return cur().screenLeft; }
float getPlayer_c_screentop() { return cur().screenTop; }
float getPlayer_c_screenwidth() { return cur().screenWidth; }
float getPlayer_c_screenheight() { return cur().screenHeight; }
float getPlayer_c_lodscalez() { return cur().lodScaleZ; }

void currentPlayerSetWorldToScreen(Mtxf* m) { cur().worldToScreenOverride = m; }
Mtxf* camGetWorldToScreenMtxf() {
    if (cur().worldToScreenOverride) return cur().worldToScreenOverride;
    PlayerViewRecord* v = withCamera();
    return v ? &v->worldToCamera : nullptr;
}
Mtxf* currentPlayerGetMatrix10D4() {
    PlayerViewRecord* v = withCamera();
    return v ? &v->cameraToWorld : nullptr;
}
Mtxf* currentPlayerGetProjectionMatrixF() { return cur().projectionF; }
MtxFixed* currentPlayerGetProjectionMatrix() { return cur().projection; }

int32_t tavoviewField10E0IsFloat() { return sw::HALVO_FIELD_10E0_FIXED.present() ? 0 : 1; }
void* get_TAVOdata_field_10E0() {
    PlayerViewRecord* v = withCamera();
    if (!v || !v->projectionF) return nullptr;
    if (tavoviewField10E0IsFloat()) return &v->projView;
    return &v->projViewFixed;
}
LookAtRecord* currentPlayerGetMatrix10E4() {
    PlayerViewRecord* v = withCamera();
    return v ? &v->lookAt : nullptr;
}

Coord3d* currentPlayerGetEye() { return &cur().camera.eye; }
const Coord3d* currentPlayerGetViewOrigin() { return &cur().camera.viewOrigin; }
int32_t currentPlayerGetBaseRoom() { return cur().baseRoom; }
void currentPlayerSetBaseRoom(int32_t room) { cur().baseRoom = room; }
float* currentPlayerScreenMinMax() { return cur().screenMinMax; }
StanTile* currentPlayerGetCameraTile() { return cur().cameraTile; }
StanTile* currentPlayerGetPortalTile() { return cur().portalTile; }
StanTile* currentPlayerGetCollisionTile() { return cur().collisionTile; }
int32_t currentPlayerGetCameraMode() { return cur().cameraMode; }
int32_t currentPlayerGetRoom() { return cur().room; }
void currentPlayerSetRoom(int32_t room) { cur().room = room; }
void currentPlayerSetProp(PropRecord* prop) {
    if (g_CurrentPlayer) g_CurrentPlayer->prop = prop;
}
Coord3d* currentPlayerGetSecondPosition() { return cur().secondSet ? &cur().second : nullptr; }
void currentPlayerPlaceCamera(const Coord3d& eye, float yaw, float pitch, const Coord3d& viewOrigin) {
    cur().camera = PlayerCameraStandIn{true, eye, yaw, pitch, viewOrigin};
    cur().dirty = true;
}

void transformAndNormalizeByLength2Dto3D(const float screen[2], Coord3d* out, float length) {
    const PlayerViewRecord& v = cur();
    const float dx = (screen[0] - v.screenLeft - v.halfWidth) * v.scaleX;
    const float dy = (v.halfHeight - (screen[1] - v.screenTop)) * v.scaleY;
    const float n = length / std::sqrt(dx * dx + dy * dy + 1.0f);
    *out = {dx * n, dy * n, -n};
}

void transform3Dto2DCoords(const Coord3d* in, float out[2]) {
    const PlayerViewRecord& v = cur();
    const float i = 1.0f / in->z;
    out[0] = (v.screenLeft + v.halfWidth) - i * in->x * v.recipScaleX;
    out[1] = in->y * i * v.recipScaleY + (v.screenTop + v.halfHeight);
}

void transform3Dto2DWithZScaling(const Coord3d* in, float out[2]) {
    const PlayerViewRecord& v = cur();
    const float i = in->z == 0.0f ? -1e20f : 1.0f / in->z;
    out[0] = (v.screenLeft + v.halfWidth) - i * in->x * v.recipScaleX;
    out[1] = in->y * i * v.recipScaleY + (v.screenTop + v.halfHeight);
}

// No frustum is kept until the per-frame camera lands; whether a sphere is on screen is what a test set.
void camCalcFrustumPlanes() {}
int32_t camIsPosInScreen(const Coord3d*, float) { return g_playerSeamStandIn.inScreen; }
int32_t camIsPosInScreenBox(const Coord3d*, float, const float*) { return g_playerSeamStandIn.inScreen; }
