// player_camera.cpp -- each player's camera state: view and perspective, derived pixel scales, the
// frame's matrix pointers, screen transforms and the frustum planes the sphere tests use.
#include <cmath>

#include "game/player/player.h"
#include "game/player/player_local.h"
#include "platform/env/switches.h"
#include "renderer/gfx_public.h"

namespace {

// With this reference c_lodscalez comes out as 1 for that view, and smaller for a narrower or
// taller one.
constexpr float kLodScaleReference = 0.004811252f; // tan 30 degrees / 120: a 60-degree view 240 high
constexpr float kPi = 3.14159265358979f;

// A half-space whose unit normal n points out of the view: a point p is inside while dot(n, p) <=
// d.
struct Plane {
    Coord3d n;
    float d;
};
// One set shared by all players, holding what camCalcFrustumPlanes last computed. After
// g_CurrentPlayer or its camera changes, the planes describe the earlier view until that function
// runs again.
Plane s_top, s_bottom, s_left, s_right;
float s_nearDist;

// What a record starts with, answered while there is none.
PlayerRecord makeDefaults() {
    PlayerRecord r{};
    playerCameraDefaults(r);
    r.baseRoom = -1;
    return r;
}
const PlayerRecord& view() {
    // Built once on the first call and never written afterwards, so the getters can hand out these
    // values whenever there is no current player.
    static const PlayerRecord defaults = makeDefaults();
    return g_CurrentPlayer ? *g_CurrentPlayer : defaults;
}

float dot(const Coord3d& a, const Coord3d& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Coord3d row(const Mtxf& m, int r) { return {m.m[r][0], m.m[r][1], m.m[r][2]}; }
Coord3d comb(float a, const Coord3d& u, float b, const Coord3d& v) {
    return {a * u.x + b * v.x, a * u.y + b * v.y, a * u.z + b * v.z};
}
Plane planeThrough(const Coord3d& n, const Coord3d& eye) { return {n, dot(n, eye)}; }
// True only when the whole sphere lies beyond the plane. The radius compares directly with the
// distance because n has unit length.
bool outside(const Plane& p, const Coord3d& at, float r) { return dot(p.n, at) > p.d + r; }

// Side planes cover the picture the renderer shows, which is wider than 4:3 on a wide screen.
float widen(float t) {
    if (sw::HALVO_NO_CULL_ASPECT_FIX.present()) return t;
    const float f = gfx_get_aspect_x_factor();
    // The factor divides the tangent of the half angle, so a factor of 0.75 turns 0.6 into 0.8 and
    // pushes the side plane outwards. A zero factor leaves the tangent as it is.
    return f != 0.0f ? t / f : t;
}

float halfAngleTan(float fovy) {
    // Dividing by 360 rather than 180 halves the full angle while converting it to radians: 60
    // degrees becomes pi/6, whose tangent is about 0.577.
    const float a = fovy * kPi / 360.0f;
    return std::sin(a) / std::cos(a);
}

void copyPlane(const Plane& p, Coord3d* normal, float* dist) {
    if (normal) *normal = p.n;
    if (dist) *dist = p.d;
}

} // namespace

// Fills in just these fields, so the rest of the record must already be initialised. The scales of
// 1 are placeholders until currentPlayerSetCameraScale derives them from the screen size and
// perspective; 65536 is 1.0 in 16.16 fixed point.
void playerCameraDefaults(PlayerRecord& r) {
    r.c_screenwidth = 320;
    r.c_screenheight = 240;
    r.c_perspnear = 10;
    r.c_perspfovy = 46;
    r.c_perspaspect = 1;
    r.c_halfwidth = 160;
    r.c_halfheight = 120;
    r.c_scalex = r.c_scaley = r.c_recipscalex = r.c_recipscaley = 1;
    r.c_lodscaleref = r.c_lodscaley = r.c_lodscalez = 1;
    r.c_lodscalezu32 = 65536;
}

// The half sizes follow at once, but the pixel scales do not: call currentPlayerSetCameraScale
// after changing the size or the perspective.
void currentPlayerSetScreenSize(float width, float height) {
    PlayerRecord* r = g_CurrentPlayer;
    if (!r) return;
    r->c_screenwidth = width;
    r->c_screenheight = height;
    r->c_halfwidth = width * 0.5f;
    r->c_halfheight = height * 0.5f;
}
void currentPlayerSetScreenPosition(float left, float top) {
    if (!g_CurrentPlayer) return;
    g_CurrentPlayer->c_screenleft = left;
    g_CurrentPlayer->c_screentop = top;
}
void currentPlayerSetPerspective(float near, float fovy, float aspect) {
    if (!g_CurrentPlayer) return;
    g_CurrentPlayer->c_perspnear = near;
    g_CurrentPlayer->c_perspfovy = fovy;
    g_CurrentPlayer->c_perspaspect = aspect;
}
// Derives the pixel scales and the camera-space edge normals from the stored size and perspective.
// Run it after those setters and before projecting points or calling camCalcFrustumPlanes.
void currentPlayerSetCameraScale() {
    PlayerRecord* r = g_CurrentPlayer;
    if (!r) return;
    const float t = halfAngleTan(r->c_perspfovy);
    // The tangent covered by one pixel: 60 degrees over a half height of 120 gives 0.577 / 120,
    // about 0.00481. Its reciprocal, about 208, is pixels per unit at distance 1.
    r->c_scaley = t / r->c_halfheight;
    // The half height cancels out, leaving aspect * t / halfwidth. At 320x240 with an aspect of
    // 4/3 this equals c_scaley, so pixels are square.
    r->c_scalex = r->c_perspaspect * r->c_scaley * r->c_halfheight / r->c_halfwidth;
    r->c_recipscalex = 1.0f / r->c_scalex;
    r->c_recipscaley = 1.0f / r->c_scaley;
    r->c_lodscaleref = kLodScaleReference;
    r->c_lodscaley = r->c_scaley;
    // A 60-degree view 480 high gives 0.5 here, and 32768 in the fixed-point copy below.
    r->c_lodscalez = r->c_scaley / kLodScaleReference;
    // 2^32 itself does not fit the conversion, nor does a product that is not finite.
    const double u = double(r->c_lodscalez) * 65536.0;
    // Converting an out-of-range double to uint32_t is undefined, so NaN, negative and too large
    // values all become the maximum.
    r->c_lodscalezu32 = (std::isfinite(u) && u >= 0.0 && u < 4294967296.0) ? uint32_t(u) : 0xFFFFFFFFu;
    const float ty = r->c_halfheight * r->c_scaley, ky = 1.0f / std::sqrt(1.0f + ty * ty);
    // A unit normal in camera space, where the view looks down -z. At 90 degrees ty is 1 and the
    // normal is (0, 0.707, 0.707), which is perpendicular to the top edge direction (0, 1, -1).
    r->c_cameratopnorm = {0.0f, ky, ty * ky};
    const float tx = r->c_halfwidth * r->c_scalex, kx = 1.0f / std::sqrt(1.0f + tx * tx);
    // Uses the unwidened tangent, unlike the left plane in camCalcFrustumPlanes.
    r->c_cameraleftnorm = {-kx, 0.0f, tx * kx};
}

PlayerViewport* currentPlayerViewport(int index) {
    // The mask keeps the index to 0 or 1, so a running frame counter can be passed directly.
    return g_CurrentPlayer ? &g_CurrentPlayer->viewports[index & 1] : nullptr;
}

float getPlayer_c_screenleft() { return view().c_screenleft; }
float getPlayer_c_screentop() { return view().c_screentop; }
float getPlayer_c_screenwidth() { return view().c_screenwidth; }
float getPlayer_c_screenheight() { return view().c_screenheight; }
float getPlayer_c_perspnear() { return view().c_perspnear; }
float getPlayer_c_perspfovy() { return view().c_perspfovy; }
float getPlayer_c_perspaspect() { return view().c_perspaspect; }
float getPlayer_c_lodscalez() { return view().c_lodscalez; }
uint32_t getPlayer_c_lodscalezu32() { return view().c_lodscalezu32; }
void getPlayer_c_cameratopnorm(Coord3d* out) { *out = view().c_cameratopnorm; }
void getPlayer_c_cameraleftnorm(Coord3d* out) { *out = view().c_cameraleftnorm; }
void getPlayer_c_cameratopnorm_inverted_y(Coord3d* out) {
    *out = view().c_cameratopnorm;
    // Mirroring the top normal in y gives the normal of the bottom edge.
    out->y = -out->y;
}
void getPlayer_c_cameraleftnorm_inverted_x(Coord3d* out) {
    *out = view().c_cameraleftnorm;
    out->x = -out->x;
}

// Matrix pointers: null without a record.
#define PLAYER_MATRIX_FIELD(type, setter, getter, field)                                                        \
    void setter(type* m) {                                                                                       \
        if (g_CurrentPlayer) g_CurrentPlayer->field = m;                                                         \
    }                                                                                                            \
    type* getter() { return g_CurrentPlayer ? g_CurrentPlayer->field : nullptr; }
// The setters store just the pointer, without copying or freeing, so a matrix must stay alive for
// as long as it can be read back.
PLAYER_MATRIX_FIELD(int32_t, currentPlayerSetMatrix10C4, currentPlayerGetMatrix10C4, viewMtxWords)
PLAYER_MATRIX_FIELD(MtxFixed, currentPlayerSetMatrix10C8, currentPlayerGetMatrix10C8, viewMtxFixed)
PLAYER_MATRIX_FIELD(void, currentPlayerSetSpareMatrix, currentPlayerGetSpareMatrix, spareMtx)
PLAYER_MATRIX_FIELD(MtxFixed, currentPlayerSetProjectionMatrix, currentPlayerGetProjectionMatrix, projMtxFixed)
PLAYER_MATRIX_FIELD(Mtxf, currentPlayerSetProjectionMatrixF, currentPlayerGetProjectionMatrixF, projMtxF)
PLAYER_MATRIX_FIELD(void, set_TAVOdata_field_10E0, get_TAVOdata_field_10E0, projViewMtx)
PLAYER_MATRIX_FIELD(LookAtRecord, currentPlayerSetMatrix10E4, currentPlayerGetMatrix10E4, lookAtRecord)
#undef PLAYER_MATRIX_FIELD

void currentPlayerSetMatrix10CC(Mtxf* m) {
    if (!g_CurrentPlayer) return;
    // The old pointer has to be saved before it is overwritten. A second call in the same frame
    // makes the previous matrix that frame's first one, and refilling one buffer in place makes
    // both pointers show the same contents.
    g_CurrentPlayer->prevWorldToCameraMtx = g_CurrentPlayer->worldToCameraMtx;
    g_CurrentPlayer->worldToCameraMtx = m;
}
Mtxf* camGetWorldToScreenMtxf() { return g_CurrentPlayer ? g_CurrentPlayer->worldToCameraMtx : nullptr; }
Mtxf* currentPlayerGetMatrix10E8() { return g_CurrentPlayer ? g_CurrentPlayer->prevWorldToCameraMtx : nullptr; }
void currentPlayerSetMatrix10D4(Mtxf* m) {
    if (!g_CurrentPlayer) return;
    g_CurrentPlayer->prevCameraToWorldMtx = g_CurrentPlayer->cameraToWorldMtx;
    g_CurrentPlayer->cameraToWorldMtx = m;
}
Mtxf* currentPlayerGetMatrix10D4() { return g_CurrentPlayer ? g_CurrentPlayer->cameraToWorldMtx : nullptr; }
Mtxf* currentPlayerGetMatrix10EC() { return g_CurrentPlayer ? g_CurrentPlayer->prevCameraToWorldMtx : nullptr; }

int32_t tavoviewField10E0IsFloat() { return sw::HALVO_FIELD_10E0_FIXED.present() ? 0 : 1; }
// Derived from the function above so the flag and the matrix format cannot disagree.
int32_t tavoviewGetField10E0GbiFlags() { return tavoviewField10E0IsFloat() ? 8 : 0; }

const Coord3d* currentPlayerGetViewOrigin() {
    static const Coord3d origin{};
    // Never null. With a player it points into the live record, so the value changes as the record
    // does.
    return g_CurrentPlayer ? &g_CurrentPlayer->currentModelPos : &origin;
}
int32_t currentPlayerGetBaseRoom() { return view().baseRoom; }
void currentPlayerSetBaseRoom(int32_t room) {
    if (g_CurrentPlayer) g_CurrentPlayer->baseRoom = room;
}
float* currentPlayerScreenMinMax() {
    // Callers without a player share this array, which keeps whatever was last written to it.
    static float none[4];
    return g_CurrentPlayer ? g_CurrentPlayer->screenBox : none;
}
StanTile* currentPlayerGetCameraTile() { return g_CurrentPlayer ? g_CurrentPlayer->camTile : nullptr; }
StanTile* currentPlayerGetPortalTile() { return g_CurrentPlayer ? g_CurrentPlayer->viewTile : nullptr; }
StanTile* currentPlayerGetCollisionTile() { return g_CurrentPlayer ? g_CurrentPlayer->stanTile : nullptr; }

namespace {
// Here i is 1/z, negative for points in front of the camera. That is why x is subtracted and y
// added: positive x lands right of the centre and positive y above it, as screen y grows
// downwards.
void project(const PlayerRecord& v, const Coord3d* in, float i, float out[2]) {
    out[0] = (v.c_screenleft + v.c_halfwidth) - i * in->x * v.c_recipscalex;
    out[1] = in->y * i * v.c_recipscaley + (v.c_screentop + v.c_halfheight);
}
// The reverse of project: builds (dx, dy, -1) from the pixel's offset to the centre and scales it
// to the given length. The centre pixel yields (0, 0, -length).
void screenToDir(const PlayerRecord& v, const float s[2], Coord3d* out, float length, float sx, float sy) {
    const float dx = (s[0] - v.c_screenleft - v.c_halfwidth) * sx;
    const float dy = (v.c_halfheight - (s[1] - v.c_screentop)) * sy;
    const float n = length / std::sqrt(dx * dx + dy * dy + 1.0f);
    *out = {dx * n, dy * n, -n};
}
} // namespace

// The point is in camera space and z must not be zero; transform3Dto2DWithZScaling accepts zero.
void transform3Dto2DCoords(const Coord3d* in, float out[2]) { project(view(), in, 1.0f / in->z, out); }
void transform3Dto2DWithZScaling(const Coord3d* in, float out[2]) {
    project(view(), in, in->z == 0.0f ? -1e20f : 1.0f / in->z, out);
}
// Gives a size or offset in pixels, with no screen centre added and no sign flip.
// scale3DCoordinates undoes it when k equals z.
void divide3DCoordinates(const Coord3d* in, float z, float out[2]) {
    out[0] = in->x / z * view().c_recipscalex;
    out[1] = in->y / z * view().c_recipscaley;
}
void scale3DCoordinates(const Coord3d* in, float k, float out[2]) {
    out[0] = k * in->x * view().c_scalex;
    out[1] = k * in->y * view().c_scaley;
}
void transformAndNormalizeByLength2Dto3D(const float screen[2], Coord3d* out, float length) {
    const PlayerRecord& v = view();
    screenToDir(v, screen, out, length, v.c_scalex, v.c_scaley);
}
void transform3DCoordinatesWithAngle(const float screen[2], Coord3d* out, float length, float fovy, float aspect) {
    const PlayerRecord& v = view();
    // Scales are worked out locally for the given angle and aspect, so the player's stored ones
    // stay untouched.
    const float sy = halfAngleTan(fovy) / v.c_halfheight;
    const float sx = aspect * sy * v.c_halfheight / v.c_halfwidth;
    screenToDir(v, screen, out, length, sx, sy);
}
void transform3DCoordinatesWithAngleAndValue(const Coord3d* in, float out[2], float fovy, float aspect) {
    const PlayerRecord& v = view();
    // Pixels per unit at this depth, negative in front of the camera. For 90 degrees, a half
    // height of 120 and z = -2, k is -60, so y = 1 lands 60 pixels above the centre. z must not be
    // zero.
    const float k = v.c_halfheight / (halfAngleTan(fovy) * in->z);
    out[1] = v.c_screentop + v.c_halfheight + k * in->y;
    out[0] = v.c_screenleft + v.c_halfwidth - (v.c_halfwidth * k / (aspect * v.c_halfheight)) * in->x;
}

// Needs the camera-to-world matrix from currentPlayerSetMatrix10D4 and up-to-date scales. Without
// a matrix the earlier planes are kept.
void camCalcFrustumPlanes() {
    const Mtxf* m = currentPlayerGetMatrix10D4();
    if (!m) return;
    const PlayerRecord& v = view();
    // Rows 0 to 2 are the camera's right, up and backward axes in world space, and row 3 is its
    // position. The planes stay unit length only if those axes are orthonormal.
    const Coord3d r0 = row(*m, 0), r1 = row(*m, 1), r2 = row(*m, 2), eye = row(*m, 3);
    const float ty = v.c_halfheight * v.c_scaley, ky = 1.0f / std::sqrt(ty * ty + 1.0f);
    s_top = planeThrough(comb(ky, r1, ty * ky, r2), eye);
    s_bottom = planeThrough(comb(-ky, r1, ty * ky, r2), eye);
    const float tx = widen(v.c_halfwidth * v.c_scalex), kx = 1.0f / std::sqrt(tx * tx + 1.0f);
    s_left = planeThrough(comb(-kx, r0, tx * kx, r2), eye);
    s_right = planeThrough(comb(kx, r0, tx * kx, r2), eye);
    // r2 points backwards, so anything behind the eye has a larger dot product than this.
    s_nearDist = dot(r2, eye);
}

void camGetFrustumTopPlane(Coord3d* normal, float* dist) { copyPlane(s_top, normal, dist); }
void camGetFrustumBottomPlane(Coord3d* normal, float* dist) { copyPlane(s_bottom, normal, dist); }
void camGetFrustumLeftPlane(Coord3d* normal, float* dist) { copyPlane(s_left, normal, dist); }
void camGetFrustumRightPlane(Coord3d* normal, float* dist) { copyPlane(s_right, normal, dist); }
void camGetFrustumNearPlane(Coord3d* normal, float* dist) {
    const Mtxf* m = currentPlayerGetMatrix10D4();
    // The normal is read from the current matrix but the distance comes from the last
    // camCalcFrustumPlanes call, so the pair matches only if that ran after the matrix was set.
    if (normal) *normal = m ? row(*m, 2) : Coord3d{};
    if (dist) *dist = s_nearDist;
}

// Returns 1 when the sphere may be visible. The test is conservative: a sphere near a corner can
// miss the view and still pass every plane, and there is no far limit.
int32_t camIsPosInScreen(const Coord3d* pos, float radius) {
    const Mtxf* m = currentPlayerGetMatrix10D4();
    if (!m) return 1; // no camera yet: nothing can be culled against it
    // The near plane passes through the eye.
    if (dot(row(*m, 2), *pos) > s_nearDist + radius) return 0;
    return outside(s_left, *pos, radius) || outside(s_right, *pos, radius) || outside(s_top, *pos, radius) ||
                   outside(s_bottom, *pos, radius)
               ? 0
               : 1;
}

// The box is left, top, right, bottom in screen pixels. Its side planes are built afresh on each
// call, but s_nearDist still comes from camCalcFrustumPlanes.
int32_t camIsPosInScreenBox(const Coord3d* pos, float radius, const float box[4]) {
    const Mtxf* m = currentPlayerGetMatrix10D4();
    if (!m) return 1;
    const PlayerRecord& v = view();
    const Coord3d r0 = row(*m, 0), r1 = row(*m, 1), r2 = row(*m, 2), eye = row(*m, 3);
    if (dot(r2, *pos) > s_nearDist + radius) return 0;
    // Here a picks the side of the axis and t is the tangent from the view axis to that edge. t
    // turns negative when the edge lies across the centre, and the plane still faces outwards.
    auto edge = [&](float a, const Coord3d& axis, float t) {
        const float k = 1.0f / std::sqrt(t * t + 1.0f);
        return !outside(planeThrough(comb(a * k, axis, t * k, r2), eye), *pos, radius);
    };
    // For the full screen this is -halfwidth * c_scalex before widening, and negating it in the
    // edge call gives the same plane as s_left. A box starting at the centre gives 0, a plane
    // straight along the view axis.
    const float left = widen((box[0] - v.c_screenleft - v.c_halfwidth) * v.c_scalex);
    const float right = widen(-(box[2] - v.c_screenleft - v.c_halfwidth) * v.c_scalex);
    const float top = (v.c_halfheight - (box[1] - v.c_screentop)) * v.c_scaley;
    const float bottom = -(v.c_halfheight - (box[3] - v.c_screentop)) * v.c_scaley;
    return edge(-1, r0, -left) && edge(1, r0, -right) && edge(1, r1, top) && edge(-1, r1, bottom) ? 1 : 0;
}
