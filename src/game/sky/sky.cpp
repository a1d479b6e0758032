// sky.cpp -- the sky and its clouds: the view's corner rays meet the cloud and water planes, the
// horizon is found on the view's edges, and each layer's visible polygon goes to the renderer's sky
// queue as triangles with a marker command in the list; a stage without sky gets a flat fill.
#include <algorithm>
#include <cmath>

#include "formats/gfx_qzo_words.h"
#include "game/bg/bg.h"
#include "game/fog/fog.h"
#include "game/gu/gu.h"
#include "game/lv/lv.h"
#include "game/math/gmath.h"
#include "game/player/player.h"
#include "game/sky/sky_local.h"
#include "game/tavoview/tavoview.h"
#include "game/tex/tex.h"
#include "game/vi/vi.h"
#include "platform/env/switches.h"
#include "renderer/gfx_public.h"

// Added to the t texture coordinate of both layers in layerVertex, which makes clouds and water
// drift along world z.
float g_SkyCloudOffset = 0.0f;

namespace {

constexpr float kMaxReach = 300000.0f;           // horizontal distance of the farthest plane point
// skyTransformVertex divides by this and multiplies by it again, so for positive w it cancels out
// of the screen position and remains only in invW.
constexpr float kPerspective = 130.0f / 65536.0f;
constexpr float kTexScale = 65535.0f / 65536.0f;
constexpr int kSkyWaterImages = 3;               // entries of the sky and water image table

struct SkyEnv {
    uint8_t fogR, fogG, fogB;
    bool cloudsOn, waterOn;
    float cloudHeight, waterHeight;
    int skyImage, waterImage;
    float cloudColour[3], waterColour[3];
    float horizonOffset;
};
// Refilled by readEnvironment at the start of each skyRender. The plane, colour and projection
// helpers read it, so they depend on that call having run.
SkyEnv s_env;

// Plane point of a layer: a world position and its fade.
struct SkyLayerPoint {
    Coord3d pos;
    float fade;
};

// The four corners come first because skyRender loops from TL to BR and uses the same values to
// index rises[4]. The rest are horizon crossings on the edges, T lying between TL and TR.
enum PointIndex { TL, TR, BL, BR, T, L, R, B, kPointCount };

// `p` holds PointIndex values. Five suffice, because a rectangle cut by one straight line leaves
// at most five corners on a side.
struct Poly {
    int n;
    int8_t p[5];
};
// Water and cloud polygons of each case (rising corners as bits TL 8, TR 4, BL 2, BR 1).
constexpr Poly kWater[16] = {
    {4, {TL, TR, BL, BR}}, {5, {BL, TL, TR, R, B}}, {5, {TL, TR, BR, B, L}}, {4, {TL, TR, L, R}},
    {5, {BR, BL, TL, T, R}}, {4, {BL, TL, B, T}}, {0, {}}, {3, {TL, T, L}},
    {5, {TR, BR, BL, L, T}}, {0, {}}, {4, {TR, BR, T, B}}, {3, {TR, R, T}},
    {4, {BR, BL, R, L}}, {3, {BL, L, B}}, {3, {BR, B, R}}, {0, {}},
};
// Entry i equals kWater[15 - i], as the layers share the view between them: case 12 gives clouds
// TL, TR, L, R and kWater[3] lists the same points. Cases 6 and 9 are empty in both tables.
// Four-point entries go row by row, five-point entries go round the outline, and polygonTriangles
// relies on both orders.
constexpr Poly kCloud[16] = {
    {0, {}}, {3, {BR, B, R}}, {3, {BL, L, B}}, {4, {BR, BL, R, L}},
    {3, {TR, R, T}}, {4, {TR, BR, T, B}}, {0, {}}, {5, {TR, BR, BL, L, T}},
    {3, {TL, T, L}}, {0, {}}, {4, {BL, TL, B, T}}, {5, {BR, BL, TL, T, R}},
    {4, {TL, TR, L, R}}, {5, {TL, TR, BR, B, L}}, {5, {BL, TL, TR, R, B}}, {4, {TL, TR, BL, BR}},
};

Gfx* pipeSync(Gfx* g) { return gfxPutWords(g, qzo::kPipeSync, 0); }

// Fill rectangle with inclusive corners in pixels.
Gfx* fillRect(Gfx* g, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    // Turns a pixel into a ten-bit field in quarter pixels: 319 becomes 1276. Negative values are
    // held at 0, but 1024 and above wrap through the mask, so callers must stay below that.
    auto field = [](int32_t v) { return (static_cast<uint32_t>(std::max(v, 0)) & 0x3FFu) << 2; };
    return gfxPutWords(g, qzo::kFillRect | field(x2) << 12 | field(y2), field(x1) << 12 | field(y1));
}

Gfx* fillWholeView(Gfx* g) {
    g = gfxPutWords(g, qzo::kCycleType, 0x00300000u);
    g = viSetFillColor(g, s_env.fogR, s_env.fogG, s_env.fogB);
    const int32_t l = viGetViewLeft(), t = viGetViewTop(), w = viGetViewWidth(), h = viGetViewHeight();
    // The corners are inclusive, hence the minus one: a view of width 320 at 0 ends in column 319.
    g = fillRect(g, l, t, l + w - 1, t + h - 1);
    return pipeSync(g);
}

void readEnvironment() {
    // Clearing first means a missing environment leaves cloudsOn false and the fog colour black,
    // which sends skyRender down its flat fill path.
    s_env = SkyEnv{};
    const auto* env = fogGetCurrentEnvironmentp();
    if (!env) return; // no stage environment: a black fill
    s_env.fogR = env->fogR;
    s_env.fogG = env->fogG;
    s_env.fogB = env->fogB;
    s_env.cloudsOn = env->cloudsOn != 0;
    s_env.waterOn = env->waterOn != 0;
    s_env.cloudHeight = env->cloudHeight;
    s_env.waterHeight = env->waterHeight;
    // The cast makes the index signed, so a stored 0xFFFF becomes -1 and skyImageEntry answers
    // null.
    s_env.skyImage = static_cast<int16_t>(env->skyImage);
    s_env.waterImage = static_cast<int16_t>(env->waterImage);
    for (int i = 0; i < 3; i++) {
        s_env.cloudColour[i] = env->cloudColor[i];
        s_env.waterColour[i] = env->waterColor[i];
    }
    s_env.horizonOffset = env->horizonOffset;
}

// The table entry of an image index, or null without a table or for an index outside it.
ImageEntry* skyImageEntry(int index) {
    if (!skywaterimages || index < 0 || index >= kSkyWaterImages) return nullptr;
    return &skywaterimages[index];
}

// Fade is 1 for a level ray and falls to 0 once the ray climbs (or, with sign -1, drops) by half
// its horizontal length. With h = 100 and y = 25 it is 0.5. The small constant keeps a vertical
// ray from dividing by zero.
float fadeOf(const Coord3d* d, float sign) {
    const float h = std::sqrt(d->x * d->x + d->z * d->z + 0.0001f);
    return 1.0f - std::min(1.0f, sign * 2.0f * d->y / h);
}

// `sign` is 1 for a plane above the eye and -1 for one below. On failure the fade has been written
// but the point is untouched, so callers must initialise it.
bool intersectPlane(const Coord3d* dir, float height, float sign, Coord3d* point, float* fade) {
    *fade = fadeOf(dir, sign);
    float y = dir->y;
    if (std::isnan(y)) return false;
    if (y == 0.0f) y = 0.01f * sign; // a level ray reaches the plane at the far limit
    if (y * sign < 0.0f) return false;
    const Coord3d* eye = tavoviewGetCurrentPlayersPosition();
    float f = (height - eye->y) / y;
    const float reach = std::sqrt(dir->x * dir->x + dir->z * dir->z) * f;
    // Shortening f keeps the point on the ray but takes it off the plane. With a horizontal length
    // of 100, y = 0.01 and a plane 5000 up, f drops from 500000 to 3000 and the point lies only 30
    // above the eye, close to the horizon.
    if (reach > kMaxReach) f *= kMaxReach / reach;
    *point = {eye->x + f * dir->x, eye->y + f * y, eye->z + f * dir->z};
    return true;
}

// Adds tint to the fog colour, scaled by the headroom the fog leaves and by 1 - fade. Fog 51, tint
// 100 and fade 0.5 give 0.8 * 100 * 0.5 + 51 = 91; at fade 1 only fog remains, so a layer blends
// into it at the horizon.
void layerColour(SkyVertex* v, const float tint[3], float fade) {
    const uint8_t e[3] = {s_env.fogR, s_env.fogG, s_env.fogB};
    uint8_t out[3];
    for (int i = 0; i < 3; i++) {
        const float c = (1.0f - e[i] / 255.0f) * tint[i] * (1.0f - fade) + e[i];
        out[i] = static_cast<uint8_t>(std::clamp(static_cast<int>(c), 0, 255));
    }
    v->r = out[0];
    v->g = out[1];
    v->b = out[2];
    v->a = 255;
}

uint8_t colourByte(float c) { return static_cast<uint8_t>(std::clamp(static_cast<int>(c), 0, 255)); }

struct ViewRect {
    float left, top, width, height;
};
// Set by skyRender once its matrices are known to exist. skyScreenPointToWorldDir, layerVertex and
// skyTransformVertex all read it, so it must be set before they run.
ViewRect s_view;

// The layer's sky vertex of a plane point, transformed and held inside the view.
SkyTransformedVertex layerVertex(const SkyLayerPoint& p, bool water, float k, const Mtxf* m) {
    SkyVertex v{};
    // The factor k is undone by the 1/k scale that skyRender builds into `m`; both must come from
    // the same k.
    v.x = p.pos.x * k;
    v.y = p.pos.y * k;
    v.z = p.pos.z * k;
    if (water) {
        // Texture coordinates come from the unscaled world position, so the image stays fixed to
        // the world as the camera turns. Clouds use a tenth of it, which stretches their image ten
        // times as far.
        v.s = p.pos.x;
        v.t = p.pos.z + g_SkyCloudOffset;
        skyChooseWaterVtxColour(&v, p.fade);
    } else {
        v.s = 0.1f * p.pos.x;
        v.t = 0.1f * p.pos.z + g_SkyCloudOffset;
        skyChooseCloudVtxColour(&v, p.fade);
    }
    SkyTransformedVertex t;
    skyTransformVertex(&v, m, &t);
    // Screen limits are in quarter pixels: a view from 0 with width 320 gives 0 to 1279. Only sx
    // and sy are held here; the clip coordinates x, y, z and w keep their values.
    const float l4 = 4 * s_view.left, t4 = 4 * s_view.top;
    const float r4 = 4 * (s_view.left + s_view.width) - 1, b4 = 4 * (s_view.top + s_view.height) - 1;
    t.sx = skyClamp(t.sx, l4, r4);
    t.sy = skyClamp(t.sy, t4, b4);
    // Lifts water by one pixel, except for vertices within a pixel of the view's top or bottom,
    // which stay where they are.
    if (water && t.sy > t4 + 4 && t.sy < b4 + 1 - 4) t.sy -= 4;
    return t;
}

Gfx* polygonTriangles(Gfx* g, const SkyTransformedVertex* v, int n, bool bumpAfterFirst) {
    if (n == 3) return skyEmitTriangle(g, &v[0], &v[1], &v[2]);
    if (n == 4) {
        // Four points arrive row by row, so v[3] is opposite v[0] and the two triangles share that
        // diagonal.
        g = skyEmitTriangle(g, &v[0], &v[1], &v[3]);
        if (!bumpAfterFirst) return skyEmitTriangle(g, &v[3], &v[2], &v[0]);
        // Works on copies because `v` is const. Only the second triangle moves, a quarter pixel
        // down, and only in screen space.
        SkyTransformedVertex w[4] = {v[0], v[1], v[2], v[3]};
        for (SkyTransformedVertex& x : w) x.sy += 1;
        return skyEmitTriangle(g, &w[3], &w[2], &w[0]);
    }
    if (n == 5) {
        // Five points arrive in outline order, so a fan from v[0] covers the polygon.
        g = skyEmitTriangle(g, &v[0], &v[1], &v[2]);
        g = skyEmitTriangle(g, &v[0], &v[2], &v[3]);
        return skyEmitTriangle(g, &v[0], &v[3], &v[4]);
    }
    return g;
}

} // namespace

// A NaN fails both comparisons and is returned unchanged.
float skyClamp(float value, float low, float high) { return value < low ? low : (value > high ? high : value); }

float skyRound(float value) { return std::trunc(value + 0.5f); }

// `x` and `y` are pixels relative to the view's corner, and the result is a direction in world
// space. It needs s_view and s_env to be filled already.
void skyScreenPointToWorldDir(float x, float y, Coord3d* dir) {
    if (!sw::HALVO_NO_SKY_ASPECT_FIX.present()) {
        const float f = gfx_get_aspect_x_factor();
        // Spreads x about the middle of the view. With width 320 and factor 0.75, x = 0 becomes
        // -53.3 while 160 stays put. A zero factor is skipped, as it would divide by zero.
        if (f != 0.0f) x = (x - s_view.width / 2) / f + s_view.width / 2;
    }
    // The horizon offset added here is taken off again, in quarter pixels, by skyTransformVertex,
    // so a direction projects back to the row it came from.
    const float screen[2] = {s_view.left + x, s_view.top + y + s_env.horizonOffset};
    transformAndNormalizeByLength2Dto3D(screen, dir, 100.0f);
    mtx4RotateVecInPlace(currentPlayerGetMatrix10D4(), dir);
}

bool skyIntersectCloudPlane(const Coord3d* dir, Coord3d* point, float* fade) {
    return intersectPlane(dir, s_env.cloudHeight, 1.0f, point, fade);
}

bool skyIntersectWaterPlane(const Coord3d* dir, Coord3d* point, float* fade) {
    return intersectPlane(dir, s_env.waterHeight, -1.0f, point, fade);
}

// Finds where the line from a to b crosses y = 0: heights 20 and -30 give r = 20 / 50 = 0.4. y is
// set to exactly 0, so intersectPlane nudges it towards either plane and both layers get a point
// at the horizon. Equal heights fall back to a's x and z.
void skyInterpolateHorizonDir(const Coord3d* a, const Coord3d* b, Coord3d* out) {
    const float d = a->y - b->y;
    const float r = d != 0.0f ? a->y / d : 0.0f;
    *out = {a->x + r * (b->x - a->x), 0.0f, a->z + r * (b->z - a->z)};
}

void skyChooseCloudVtxColour(SkyVertex* v, float fade) { layerColour(v, s_env.cloudColour, fade); }
void skyChooseWaterVtxColour(SkyVertex* v, float fade) { layerColour(v, s_env.waterColour, fade); }

void skyTransformVertex(const SkyVertex* v, const Mtxf* m, SkyTransformedVertex* out) {
    const float p[4] = {v->x, v->y, v->z, 1.0f};
    float c[4];
    // The vertex is a row vector, so the translation is in row 3 of the matrix.
    for (int j = 0; j < 4; j++) c[j] = p[0] * m->m[0][j] + p[1] * m->m[1][j] + p[2] * m->m[2][j] + p[3] * m->m[3][j];
    out->x = c[0];
    out->y = c[1];
    out->z = c[2];
    out->w = c[3];
    // A zero w would divide by zero and takes the large constant instead. A negative w, behind the
    // eye, gets the same constant through `g`, while invW keeps the negative value.
    const float q = c[3] == 0.0f ? 32767.0f : 1.0f / (c[3] * kPerspective);
    const float g = q < 0.0f ? 32767.0f : q;
    const float w = s_view.width, h = s_view.height;
    // For positive w this is x/w mapped to quarter pixels about the view's centre: left 0, width
    // 320 and x/w = 0.5 give 320 + 640 = 960, which is pixel 240.
    out->sx = skyClamp(c[0] * g * kPerspective * 2 * w + 2 * w + 4 * s_view.left, -4090, 4090);
    // y is flipped because screen rows grow downwards. The offset comes off after the clamp, so
    // the result may pass the 4090 limit.
    out->sy = skyClamp(4 * s_view.top + 2 * h - c[1] * g * kPerspective * 2 * h, -4090, 4090) - 4 * s_env.horizonOffset;
    out->depth = skyClamp(c[2] * g * kPerspective * 511 + 511, 0, 32767);
    out->invW = q;
    out->s = v->s * kTexScale;
    out->t = v->t * kTexScale;
    out->r = v->r;
    out->g = v->g;
    out->b = v->b;
    out->a = v->a;
}

// Vertex data goes straight to the renderer; the list receives one marker carrying the number the
// renderer returned. Each call therefore uses exactly one list entry, and callers must continue
// from the returned pointer.
Gfx* skyEmitTriangle(Gfx* gdl, const SkyTransformedVertex* a, const SkyTransformedVertex* b,
                     const SkyTransformedVertex* c) {
    int n;
    if (sw::HALVO_SKY_SCREENSPACE.present()) {
        n = gfx_draw_sky_triangle(a->sx, a->sy, a->z, a->w, colourByte(a->r), colourByte(a->g), colourByte(a->b),
                                  colourByte(a->a), a->s, a->t, b->sx, b->sy, b->z, b->w, colourByte(b->r),
                                  colourByte(b->g), colourByte(b->b), colourByte(b->a), b->s, b->t, c->sx, c->sy, c->z,
                                  c->w, colourByte(c->r), colourByte(c->g), colourByte(c->b), colourByte(c->a), c->s,
                                  c->t);
    } else {
        // This default path sends clip coordinates, so changes made to sx and sy reach the
        // renderer only under HALVO_SKY_SCREENSPACE.
        n = gfx_draw_sky_clip_triangle(a->x, a->y, a->z, a->w, colourByte(a->r), colourByte(a->g), colourByte(a->b),
                                       colourByte(a->a), a->s, a->t, b->x, b->y, b->z, b->w, colourByte(b->r),
                                       colourByte(b->g), colourByte(b->b), colourByte(b->a), b->s, b->t, c->x, c->y,
                                       c->z, c->w, colourByte(c->r), colourByte(c->g), colourByte(c->b),
                                       colourByte(c->a), c->s, c->t);
    }
    gfx_write_sky_triangle_marker(gdl, n);
    return gdl + 1;
}

// Covers the quad twice, split once along a-c and once along b-d, and takes four list entries.
Gfx* skyEmitQuadBothDiagonals(Gfx* gdl, const SkyTransformedVertex* a, const SkyTransformedVertex* b,
                              const SkyTransformedVertex* c, const SkyTransformedVertex* d) {
    gdl = skyEmitTriangle(gdl, a, b, c);
    gdl = skyEmitTriangle(gdl, a, c, d);
    gdl = skyEmitTriangle(gdl, a, b, d);
    return skyEmitTriangle(gdl, b, c, d);
}

float skyAdvanceCloudOffset() {
    g_SkyCloudOffset += static_cast<float>(g_ClockTimer);
    // One subtraction is enough while a single step stays within 4096: 4090 plus 10 wraps to 4.
    if (g_SkyCloudOffset > 4096.0f) g_SkyCloudOffset -= 4096.0f;
    return g_SkyCloudOffset;
}

Gfx* skyRender(Gfx* gdl) {
    readEnvironment();
    const Mtxf* camToWorld = currentPlayerGetMatrix10D4();
    const Mtxf* proj = currentPlayerGetProjectionMatrixF();
    const Mtxf* worldToCam = camGetWorldToScreenMtxf();
    if (sw::HALVO_NO_SKY.present() || !camToWorld || !proj || !worldToCam) return fillWholeView(gdl);

    s_view = {getPlayer_c_screenleft(), getPlayer_c_screentop(), getPlayer_c_screenwidth(), getPlayer_c_screenheight()};
    // Without clouds the water is skipped too, whatever waterOn says.
    if (!s_env.cloudsOn) {
        if (getPlayerCount() <= 1) return fillWholeView(gdl);
        gdl = pipeSync(gdl);
        gdl = gfxPutWords(gdl, qzo::kCycleType, 0x00300000u);
        gdl = gfxPutWords(gdl, qzo::kRenderMode, 0);
        const int32_t l = static_cast<int32_t>(s_view.left), t = static_cast<int32_t>(s_view.top);
        gdl = fillRect(gdl, l, t, l + static_cast<int32_t>(s_view.width) - 1, t + static_cast<int32_t>(s_view.height) - 1);
        return pipeSync(gdl);
    }

    // Set early for the water box below, which is filled in this colour when there is no water
    // image.
    gdl = viSetFillColor(gdl, s_env.fogR, s_env.fogG, s_env.fogB);
    const float w = s_view.width, h = s_view.height;
    Coord3d dir[kPointCount];
    skyScreenPointToWorldDir(0, 0, &dir[TL]);
    // The 0.1 keeps the right and bottom corners inside the last pixel, 319.9 for a width of 320.
    skyScreenPointToWorldDir(w - 0.1f, 0, &dir[TR]);
    skyScreenPointToWorldDir(0, h - 0.1f, &dir[BL]);
    skyScreenPointToWorldDir(w - 0.1f, h - 0.1f, &dir[BR]);

    SkyLayerPoint cloud[kPointCount] = {}, water[kPointCount] = {};
    bool rises[4];
    for (int i = TL; i <= BR; i++) {
        // A corner rises when its ray meets the cloud plane, so an exactly level ray counts as
        // rising. The water result needs no check: the tables pick water corners only where this
        // is false.
        rises[i] = skyIntersectCloudPlane(&dir[i], &cloud[i].pos, &cloud[i].fade);
        skyIntersectWaterPlane(&dir[i], &water[i].pos, &water[i].fade);
    }

    // Horizon points on the edges whose corners differ; the side ones keep their screen row (pixels).
    struct Edge {
        int a, b, point;
    };
    constexpr Edge kEdges[4] = {{TL, TR, T}, {TL, BL, L}, {TR, BR, R}, {BL, BR, B}};
    float horizonRow[kPointCount] = {};
    for (const Edge& e : kEdges) {
        // An edge whose corners agree has no crossing. Its point stays zero, and no table entry
        // for such a case names it.
        if (rises[e.a] == rises[e.b]) continue;
        const float d = dir[e.a].y - dir[e.b].y;
        const float r = d != 0.0f ? dir[e.a].y / d : 0.0f;
        skyInterpolateHorizonDir(&dir[e.a], &dir[e.b], &dir[e.point]);
        skyIntersectCloudPlane(&dir[e.point], &cloud[e.point].pos, &cloud[e.point].fade);
        skyIntersectWaterPlane(&dir[e.point], &water[e.point].pos, &water[e.point].fade);
        // `r` is the share of the edge above the horizon, so a top of 0, height 240 and r = 0.25
        // give row 60. This has meaning only for L and R, the only rows read later.
        horizonRow[e.point] = s_view.top + r * h;
    }

    const int sc = (rises[TL] ? 8 : 0) | (rises[TR] ? 4 : 0) | (rises[BL] ? 2 : 0) | (rises[BR] ? 1 : 0);
    // Only two opposite corners rise in cases 6 and 9, which no single straight horizon can
    // produce, so nothing is drawn.
    if (sc == 6 || sc == 9) return gdl;

    float k = get_room_data_float1() / 30.0f;
    // The negated comparison catches NaN as well as zero and negative values, which would spoil
    // the 1/k below.
    if (!(k > 0.0f) || !std::isfinite(k)) k = 1.0f; // no stage scale yet: positions stay as they are
    Mtxf scale, scaled, m;
    guScaleF(&scale, 1.0f / k, 1.0f / k, 1.0f / k);
    // The scale has to act on a vertex before the camera and projection do, so that it cancels the
    // k from layerVertex.
    matrix_4x4_multiply(worldToCam, &scale, &scaled);
    matrix_4x4_multiply(proj, &scaled, &m);

    const int32_t vl = static_cast<int32_t>(s_view.left), vt = static_cast<int32_t>(s_view.top);
    const int32_t vw = static_cast<int32_t>(s_view.width);

    // Water below the horizon, or a fill of the polygon's box.
    const Poly& wp = kWater[sc];
    if (wp.n > 0) {
        SkyTransformedVertex v[5];
        for (int i = 0; i < wp.n; i++) v[i] = layerVertex(water[wp.p[i]], true, k, &m);
        ImageEntry* entry = s_env.waterOn ? skyImageEntry(s_env.waterImage) : nullptr;
        if (entry) {
            gdl = pipeSync(gdl);
            texSelect(&gdl, entry, 1, 0, 2);
            gdl = skyWaterEmitScrollRgba16(gdl);
            gdl = gfxPutWords(gdl, qzo::kRenderMode, 0x0F0A4000u);
            gfx_prepare_sky_rendering(static_cast<int32_t>(entry->texturenum), s_env.fogR, s_env.fogG, s_env.fogB,
                                      s_view.left, s_view.top, s_view.width, s_view.height);
            // Case 12 has both top corners rising and both bottom ones not, the plain view with
            // the horizon across its sides; only there is the second triangle shifted.
            gdl = polygonTriangles(gdl, v, wp.n, sc == 12);
        } else {
            float x0 = v[0].sx, x1 = v[0].sx, y0 = v[0].sy, y1 = v[0].sy;
            for (int i = 1; i < wp.n; i++) {
                x0 = std::min(x0, v[i].sx);
                x1 = std::max(x1, v[i].sx);
                y0 = std::min(y0, v[i].sy);
                y1 = std::max(y1, v[i].sy);
            }
            // The box is in quarter pixels, so 1279 lies in column 319 and 959 in row 239. A box
            // wholly outside that area is skipped.
            if (x0 <= 1279 && x1 >= 0 && y0 <= 959 && y1 >= 0) {
                gdl = pipeSync(gdl);
                gdl = gfxPutWords(gdl, qzo::kCycleType, 0x00300000u);
                gdl = gfxPutWords(gdl, qzo::kRenderMode, 0);
                gdl = gfxPutWords(gdl, qzo::kTexturePersp, 0); // perspective correction off for the fill
                gdl = fillRect(gdl, static_cast<int32_t>(x0 / 4), static_cast<int32_t>(y0 / 4),
                               static_cast<int32_t>(x1 / 4), static_cast<int32_t>(y1 / 4));
                gdl = pipeSync(gdl);
                // Replaces the zero set for the fill before the cloud triangles follow.
                gdl = gfxPutWords(gdl, qzo::kTexturePersp, 0x00080000u);
            }
        }
    }

    // Clouds above it.
    const Poly& cp = kCloud[sc];
    // Only case 0 arrives here empty, with no corner rising; 6 and 9 have already returned.
    if (cp.n == 0) return gdl;
    gdl = pipeSync(gdl);
    ImageEntry* entry = skyImageEntry(s_env.skyImage);
    if (!entry) return gdl;
    texSelect(&gdl, entry, 1, 0, 2);
    // The environment colour is the fog colour, the same one layerColour fades to at the horizon.
    gdl = gfxPutWords(gdl, qzo::kEnvColor,
              static_cast<uint32_t>(s_env.fogR) << 24 | static_cast<uint32_t>(s_env.fogG) << 16 |
                  static_cast<uint32_t>(s_env.fogB) << 8 | 0xFFu);
    gdl = gfxPutWords(gdl, qzo::kCombineShadeToEnvByTexel.w0, qzo::kCombineShadeToEnvByTexel.w1);
    gfx_prepare_sky_rendering(static_cast<int32_t>(entry->texturenum), s_env.fogR, s_env.fogG, s_env.fogB, s_view.left,
                              s_view.top, s_view.width, s_view.height);
    SkyTransformedVertex v[5];
    for (int i = 0; i < cp.n; i++) v[i] = layerVertex(cloud[cp.p[i]], false, k, &m);
    if (sc != 12) return polygonTriangles(gdl, v, cp.n, false);

    // Clouds on top with the horizon across both sides: v holds TL, TR, L, R.
    const float left4 = 4.0f * vl, right4 = 4.0f * (vl + vw) - 1, top4 = 4.0f * vt;
    const float rowL = 4 * horizonRow[L], rowR = 4 * horizonRow[R];
    if (rowL > rowR) {
        // With the horizon less than a pixel below the top right corner, the right side has no
        // height left, so one triangle TL, TR, L covers the clouds. For example, rowR = 2 against
        // a corner at 0.
        if (rowR - v[1].sy < 4) return skyEmitTriangle(gdl, &v[0], &v[1], &v[2]);
        // Pins the quad to the view's side and top edges; v[2] and v[3] keep their own rows, which
        // preserves the horizon's slope.
        v[0].sx = left4, v[0].sy = top4;
        v[1].sx = right4, v[1].sy = top4;
        v[2].sx = left4;
        v[3].sx = right4;
        return skyEmitQuadBothDiagonals(gdl, &v[0], &v[1], &v[2], &v[3]);
    }
    // The mirror case, also taken when both rows are equal: the left side is the thin one, so the
    // triangle is TR, TL, R.
    if (rowL - v[0].sy < 4) return skyEmitTriangle(gdl, &v[1], &v[0], &v[3]);
    v[0].sx = left4, v[0].sy = top4;
    v[1].sx = right4, v[1].sy = top4;
    v[2].sx = left4;
    v[3].sx = right4;
    // Left and right are swapped against the call above, so the corners still run round the
    // outline, starting from TR.
    return skyEmitQuadBothDiagonals(gdl, &v[1], &v[0], &v[3], &v[2]);
}
