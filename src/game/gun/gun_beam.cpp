// gun_beam.cpp -- the streak a shot leaves between the muzzle and the hit point: started, advanced each
// frame and drawn as a quad facing the eye (the laser adds a star).
#include <cmath>
#include <cstdint>

#include "formats/gfx_qzo_words.h"
#include "game/chr/chr.h"
#include "game/dyn/dyn.h"
#include "game/gun/gun.h"
#include "game/gun/gun_local.h"
#include "game/lv/lv.h"
#include "game/math/gmath.h"
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "game/random/random.h"
#include "game/tavoview/tavoview.h"
#include "game/tex/tex.h"
#include "platform/env/switches.h"
#include "renderer/gfx_command.h"
#include "renderer/gfx_public.h"

namespace {

// These are compared with the beam type, which gunStartHandBeams takes from the hand's held item.
constexpr int32_t kLaser = 22, kWatchLaser = 23;
constexpr float kBodyBeamAngle = 0.08726647f; // 5 degrees

float draw() { return float(randomGetNext()) / 4294967296.0f; }

Coord3d sub(const Coord3d& a, const Coord3d& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Coord3d add(const Coord3d& a, const Coord3d& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Coord3d mul(const Coord3d& a, float k) { return {a.x * k, a.y * k, a.z * k}; }
Coord3d cross(const Coord3d& a, const Coord3d& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float len(const Coord3d& a) { return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z); }
// The vector scaled to length w; zero stays zero.
Coord3d scaledTo(const Coord3d& a, float w) {
    const float l = len(a);
    return l > 0.0f ? mul(a, w / l) : Coord3d{};
}

// The casts drop fractions and need values that fit 16 bits, which is why gunRenderBeam passes
// tenths of a unit measured from the streak's near end.
void setVertex(GfxVertex& v, const Coord3d& pos, int32_t s, int32_t t, const uint8_t colour[4]) {
    v.x = int16_t(pos.x);
    v.y = int16_t(pos.y);
    v.z = int16_t(pos.z);
    v.flag = 0;
    v.s = int16_t(s);
    v.t = int16_t(t);
    for (int c = 0; c < 4; ++c) v.cn[c] = colour[c];
}

Gfx* selectTagged(Gfx* g, ImageEntry* image, int32_t texture, const char* tag) {
    texDebugPushSourceTag(tag);
    texSelect(&g, image, 4, texture, 2);
    texDebugPopSourceTag();
    return g;
}

} // namespace

// Sets up a beam from scratch. The streak is a stretch of the given length whose rear end,
// travelled, moves from start towards end; a negative value means that part of it has yet to leave
// the muzzle.
void CapBeamLengthAndDecideIfRendered(BeamRecord* beam, int32_t type, const Coord3d* start, const Coord3d* end) {
    if (!beam || !start || !end) return;
    beam->start = *start;
    Coord3d d = sub(*end, *start);
    const float distance = len(d);
    // With start and end equal the direction stays zero, and the length comes out as 0.
    if (distance > 0.0f) d = mul(d, 1.0f / distance);
    beam->dir = d;
    beam->state = 0;
    beam->type = uint8_t(type);
    // At most 300 long with a streak of 500, this beam covers its whole path at once, and a single
    // full tick at speed 1000 finishes it.
    if (type == kWatchLaser) {
        beam->length = std::fmin(distance, 300.0f);
        beam->speed = 1000.0f;
        beam->streak = 500.0f;
        beam->travelled = 0.0f;
    } else {
        beam->length = std::fmin(distance, 10000.0f);
        // The floor of 500 keeps speed and streak useful on short shots: a hit at 200 has length
        // 200 but moves and is sized as if at 500.
        const float c = std::fmax(500.0f, beam->length);
        if (type == kLaser) {
            beam->speed = 0.25f * c;
            beam->streak = std::fmin(0.6f * c, 3000.0f);
            // For c = 1000 the rear starts 100 to 400 behind the muzzle, so 200 to 500 of the
            // 600-long streak is out at first.
            beam->travelled = (-0.1f - 0.3f * draw()) * c;
        } else {
            beam->speed = beam->streak = 0.2f * c;
            // The random start lies up to one streak length before or after the muzzle: -200 to
            // 200 for c = 1000.
            beam->travelled = (2.0f * draw() - 1.0f) * 0.2f * c;
        }
    }
    // A close hit can be over before it is drawn: at distance 50 the rear may start as far as 100
    // along.
    if (beam->travelled >= beam->length) beam->state = BEAM_DONE;
}

void gunTickBeam(BeamRecord* beam) {
    if (!beam || beam->state >= 128) return;
    // Long frames would leap the streak past most of its path, so they count as 2 to 2.5 ticks.
    if (g_ClockTimer > 2) beam->travelled += beam->speed * (2.0f + 0.5f * draw());
    else beam->travelled += beam->speed * g_GlobalTimerDelta;
    // The beam ends when the streak's rear, not its front, reaches the hit point. The count stops
    // at 127, because states from 128 up mean the beam is neither ticked nor drawn.
    if (beam->travelled >= beam->length) beam->state = BEAM_DONE;
    else if (beam->state < 127) ++beam->state;
}

void gunStartHandBeams(int32_t hand) {
    PlayerRecord* p = g_CurrentPlayer;
    if (!p || hand < 0 || hand > 1) return;
    HandRecord& r = p->hands[hand];
    const Coord3d end = r.beamEnd;
    float depth = 0.0f;
    if (const Mtxf* w = camGetWorldToScreenMtxf()) {
        Coord3d v;
        matrix_4x4_transform_vector(w, &end, &v);
        // The camera looks along negative z, so the sign is flipped to give the depth ahead of the
        // eye.
        depth = -v.z;
    }
    // No streak is started when the hit point is nearer than the muzzle, as it would run back
    // towards the viewer: muzzle depth 40 with a hit at 25 starts nothing.
    if (!(r.muzzleDepth > depth)) CapBeamLengthAndDecideIfRendered(&r.beam, r.heldItem, &r.muzzleWorldPos, &end);
    PropRecord* prop = p->prop;
    // The second beam, kept on the character's record and leaving from the body's muzzle, is
    // started only with two or more players.
    if (!prop || !prop->record || getPlayerCount() < 2) return;
    auto* chr = static_cast<ChrRecord*>(prop->record);
    // The record is an untyped pointer, so its link back to the prop is checked before its beams
    // are written.
    if (chr->prop != prop) return;
    const Coord3d a = scaledTo(sub(end, p->bodyMuzzlePos[hand]), 1.0f);
    const Coord3d b = scaledTo(sub(end, r.muzzleWorldPos), 1.0f);
    // Rounding can push the dot product of two unit vectors just past 1, where the arc cosine is
    // undefined.
    const float cosine = std::fmax(-1.0f, std::fmin(1.0f, a.x * b.x + a.y * b.y + a.z * b.z));
    // The body's streak must run nearly parallel to the hand's. Muzzles 10 apart sideways differ
    // by about 3 degrees for a hit 200 away, which passes, and by about 11 degrees at 50, which
    // does not.
    if (gmath::acosf(cosine) <= kBodyBeamAngle)
        CapBeamLengthAndDecideIfRendered(&chr->gunbeams[hand], r.heldItem, &p->bodyMuzzlePos[hand], &end);
}

Gfx* gunRenderBeam(Gfx* gdl, BeamRecord* beam, int32_t texture) {
    if (!gdl || !beam || beam->state >= 128) return gdl;
    const bool noFlash = sw::HALVO_DISABLE_MUZZLE_FLASH.present();
    const int32_t type = beam->type;
    ImageEntry* image = type == kLaser || type == kWatchLaser ? flareimage4 : flareimage3;
    const float w = type == kLaser ? 50.0f : type == kWatchLaser ? 10.0f : 30.0f;
    uint8_t colour[4] = {255, 255, 255, 255};
    if (type == kWatchLaser) {
        // Alpha flickers between 150 and 199. About one draw in five also lowers red and green
        // together to between 156 and 255, which tints the beam blue.
        colour[3] = uint8_t(150 + randomGetNext() % 50);
        if (randomGetNext() % 5 == 0) colour[0] = colour[1] = uint8_t(255 - randomGetNext() % 100);
    }
    // 2. The visible part of the streak.
    float a = beam->travelled, b = beam->streak;
    Coord3d p0 = beam->start;
    // The part still behind the muzzle is cut off: travelled -100 with streak 600 becomes a = 0, b
    // = 500. The next line then trims the front at the hit point.
    if (a > 0.0f) p0 = add(beam->start, mul(beam->dir, a));
    else b += a, a = 0.0f;
    if (a + b > beam->length) b = beam->length - a;
    const Coord3d far = add(p0, mul(beam->dir, b));
    // 3. Widths across the streak, facing the eye.
    const Coord3d* eyePtr = tavoviewGetCurrentPlayersPosition();
    const Coord3d eye = eyePtr ? *eyePtr : Coord3d{};
    // S is at right angles to both the beam and the line to the eye, so the quad turns its broad
    // side to the viewer.
    Coord3d S = scaledTo(cross(beam->dir, sub(eye, far)), w);
    // Looking straight along the beam makes the cross product zero; an upright S keeps the quad
    // from collapsing.
    if (S.x == 0.0f && S.y == 0.0f && S.z == 0.0f) S = {0.0f, w, 0.0f};
    const Coord3d N = scaledTo(cross(beam->dir, S), w);
    // 4.
    const Mtxf* worldToCamera = camGetWorldToScreenMtxf();
    GfxVertex* v = dynAllocateVertices(type == kLaser ? 8 : 4);
    MtxFixed* fixed = dynAllocateMatrix();
    // Everything is checked before any command is written, so a failed allocation leaves the
    // display list as it was.
    if (!v || !fixed || dynIsOverflowMatrix(fixed) || !worldToCamera || !image) return gdl;
    Mtxf place;
    matrix_4x4_set_identity_and_position(&p0, &place);
    // Vertices are in tenths of a unit, so the 16-bit fields keep one decimal. The longest streak,
    // 3000, becomes 30000 and still fits below 32767.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) place.m[i][j] *= 0.1f;
    Mtxf view;
    matrix_4x4_multiply_homogeneous(worldToCamera, &place, &view);
    matrix_4x4_f32_to_s32(&view, fixed);
    // 5. The far end, in tenths.
    Coord3d G = mul(beam->dir, 10.0f * b);
    if (type == kWatchLaser) {
        Coord3d fv;
        matrix_4x4_transform_vector(worldToCamera, &far, &fv);
        const Coord3d unit{1.0f, 1.0f, 0.0f};
        float size[2] = {0.0f, 0.0f};
        divide3DCoordinates(&unit, -fv.z, size);
        // k is the projected size of one unit at the far end. Scaling the camera-space point by k
        // / 2 slides it towards the eye along the same line of sight: k = 0.5 brings it to a
        // quarter of the distance, where it looks four times as large.
        const float k = size[0];
        // Keeps a distant laser end at least 2 pixels wide.
        if (k < 2.0f) fv = mul(fv, k / 2.0f);
        if (const Mtxf* toWorld = currentPlayerGetMatrix10D4()) {
            Coord3d back;
            matrix_4x4_transform_vector(toWorld, &fv, &back);
            G = mul(sub(back, p0), 10.0f);
        }
    }
    // 6.
    const int32_t W = int32_t(image->width) << 5, H = int32_t(image->height) << 5;
    setVertex(v[0], S, W, 0, colour);
    setVertex(v[1], mul(S, -1.0f), 0, 0, colour);
    // The far edge is 0.9 times as wide as the near one, so the streak narrows slightly.
    setVertex(v[2], add(G, mul(S, 0.9f)), W, H, colour);
    setVertex(v[3], sub(G, mul(S, 0.9f)), 0, H, colour);
    // 7. The laser's star, at the end nearer the eye.
    if (type == kLaser && flareimage5) {
        const bool farFromStart = len(sub(eye, p0)) > len(sub(eye, far));
        const Coord3d K = farFromStart ? G : Coord3d{};
        // With arms of 1.4142 times the half width, the star is a square as wide as the streak;
        // 1.27278 is 0.9 of that, to match the narrower far end.
        const float q = farFromStart ? 1.27278f : 1.4142f;
        const int32_t W5 = int32_t(flareimage5->width) << 5, H5 = int32_t(flareimage5->height) << 5;
        setVertex(v[4], add(K, mul(N, q)), W5, H5, colour);
        setVertex(v[5], sub(K, mul(N, q)), 0, 0, colour);
        setVertex(v[6], add(K, mul(S, q)), 0, H5, colour);
        setVertex(v[7], sub(K, mul(S, q)), W5, 0, colour);
    }
    // 8.
    if (noFlash) return gdl;
    Gfx* g = gdl;
    g = gfxPutWords(g, qzo::kClearGeometry, qzo::kGeomCullBack);
    g = gfxPutWords(g, qzo::kLoadModelview, gfx_pointer_word(fixed));
    // This must be the same test as the one that filled vertices 4 to 7, or the load of eight
    // would take in unset ones.
    if (type == kLaser && flareimage5) {
        g = selectTagged(g, flareimage5, texture, "muzzle_flare_star");
        g = gfxPutWords(g, qzo::vertexLoad(8), gfx_pointer_word(v));
        g = gfxPutWords(g, qzo::kTri4 | 0x76u, 0x5454u);
        g = selectTagged(g, image, texture, "muzzle_flash_star");
        g = gfxPutWords(g, qzo::kTri4 | 0x13u, 0x3020u);
    } else {
        g = selectTagged(g, image, texture, "muzzle_flash");
        g = gfxPutWords(g, qzo::vertexLoad(4), gfx_pointer_word(v));
        g = gfxPutWords(g, qzo::kTri4 | 0x13u, 0x3020u);
    }
    return g;
}
