// gun_debris.cpp -- flying debris: shards an explosion throws into the particle ring, tumbling and
// falling until they expire, drawn each with its own matrix.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "formats/gfx_qzo_words.h"
#include "game/dyn/dyn.h"
#include "game/gun/gun.h"
#include "game/gun/gun_local.h"
#include "game/gun/gun_fx.h"
#include "game/lv/lv.h"
#include "game/math/gmath.h"
#include "game/player/player.h"
#include "game/random/random.h"
#include "game/tavoview/tavoview.h"
#include "game/tex/tex.h"
#include "platform/env/switches.h"
#include "renderer/gfx_public.h"

namespace {
constexpr int kDebrisList = 16;
// A long frame counts as at most 15 ticks, which bounds the per-tick fall loop: a g_ClockTimer of
// 40 moves the shards as 15 would.
constexpr int kMaxTicksPerFrame = 15;
constexpr float kFallSpeed = -3.75f;
constexpr float kGravity = 0.2f;
constexpr int32_t kOldAge = 100;
constexpr int32_t kLastAge = 300;
constexpr float kWorldLimit = 30000.0f;
constexpr float kViewLimit = 20000.0f;
constexpr uint8_t kShardAlpha = 220;
constexpr uint32_t kDebrisRenderMode = 0x005049D8u;

float fraction() { return randomIn(0.0f, 1.0f); }

// The clamp bounds are the largest floats that still fit an int32_t, so the first cast stays
// defined. The second keeps the low 16 bits and does not saturate: 40000 becomes -25536.
int16_t s16(float v) { return int16_t(int32_t(std::clamp(v, -2147483520.0f, 2147483520.0f))); }
} // namespace

// Takes the slot at g_NumParticleEntries even if a live shard is still in it, so a burst larger
// than the ring overwrites its own first shards. Without a pool it does nothing.
void explosionInitFlyingParticles(const Coord3d* centre, float spread, float speedH, float speedV, float size) {
    if (!g_FlyingParticlesBuffer || max_particles <= 0) return;
    // The same three factors scale both the start offset and the velocity, so a shard flies away
    // from the centre on the side where it appears. The vertical one runs from -0.12 to 1, so most
    // shards go up.
    const float a = 2.0f * fraction() - 1.0f;
    const float b = 1.12f * fraction() - 0.12f;
    const float c = 2.0f * fraction() - 1.0f;
    const int32_t i = std::clamp(g_NumParticleEntries, 0, max_particles - 1);
    FlyingParticleRecord& f = g_FlyingParticlesBuffer[i];
    f.age = 1;
    f.pos = {centre->x + a * spread, centre->y + b * spread, centre->z + c * spread};
    f.vel = {a * speedH, b * speedV, c * speedH};

    float k[8];
    // Two factors per corner, from 0.75 to 1.5, make an uneven flat quad: at size 6 a corner lies
    // 4.5 to 9 units out on x and z before truncation to whole units.
    for (float& v : k) v = 0.75f + 0.75f * fraction();
    const float sx[4] = {1, 1, -1, -1}, sz[4] = {1, -1, -1, 1};
    for (int v = 0; v < 4; ++v) {
        f.verts[v] = GfxVertex{};
        f.verts[v].x = s16(sx[v] * k[2 * v] * size);
        f.verts[v].y = 0;
        f.verts[v].z = s16(sz[v] * k[2 * v + 1] * size);
    }
    // One 8 x 8 cell of the 4 x 4 atlas (10.5 fixed point).
    const int16_t S = int16_t((randomGetNext() & 3) * 256);
    // A step of 256 is 8 texels and 224 is 7, so the corners stay on the cell's own texels: S =
    // 512 spans texels 16 to 23.
    const int16_t T = int16_t((randomGetNext() & 3) * 256);
    const int16_t st[4][2] = {{int16_t(S + 224), int16_t(T + 224)}, {int16_t(S + 224), T}, {S, T}, {S, int16_t(T + 224)}};
    // One coin toss makes the whole shard dark (0 to 63) or light (192 to 255); the corners then
    // draw their own grey within that band.
    const bool dark = (randomGetNext() & 1) == 0;
    for (int v = 0; v < 4; ++v) {
        f.verts[v].s = st[v][0];
        f.verts[v].t = st[v][1];
        const uint32_t r = randomGetNext() & 0x3F;
        const uint8_t grey = uint8_t(dark ? r : 255 - r);
        f.verts[v].cn[0] = f.verts[v].cn[1] = f.verts[v].cn[2] = grey;
        f.verts[v].cn[3] = kShardAlpha;
    }
    f.rot.x = 2.0f * float(M_PI) * fraction();
    f.rot.y = 2.0f * float(M_PI) * fraction();
    f.rot.z = 2.0f * float(M_PI) * fraction();
    f.spin.x = 0.1f * fraction();
    f.spin.y = 0.1f * fraction();
    f.spin.z = 0.1f * fraction();
    if (sw::HALVO_EXPLOSION_TRACE.boolean(0)) {
        std::fprintf(stderr, "[FLYING-PARTICLE-CREATE] slot=%d pos=(%.2f,%.2f,%.2f) drift=(%.2f,%.2f,%.2f) tex_scale=%.2f\n",
                     i, f.pos.x, f.pos.y, f.pos.z, f.vel.x, f.vel.y, f.vel.z, size);
        std::fflush(stderr);
    }
    g_NumParticleEntries = i + 1 >= max_particles ? 0 : i + 1;
}

// An age of 0 marks a free slot, so expiry needs no list upkeep, and the scan covers the whole
// ring because live shards may sit anywhere in it.
void explosionUpdateFlyingParticles() {
    if (!g_FlyingParticlesBuffer) return;
    const int32_t ticks = std::clamp(g_ClockTimer, 0, kMaxTicksPerFrame);
    const float f = float(ticks);
    for (int32_t i = 0; i < max_particles; ++i) {
        FlyingParticleRecord& p = g_FlyingParticlesBuffer[i];
        if (p.age <= 0) continue;
        p.age += ticks;
        p.rot = {p.rot.x + p.spin.x * f, p.rot.y + p.spin.y * f, p.rot.z + p.spin.z * f};
        p.pos.x += p.vel.x * f;
        p.pos.z += p.vel.z * f;
        // Gravity changes the speed between ticks, so the fall is stepped one tick at a time and
        // comes out the same at any frame rate up to the cap. Sideways speed is constant and needs
        // one multiplication.
        for (int t = 0; t < ticks; ++t) {
            p.pos.y += p.vel.y;
            if (p.vel.y > kFallSpeed) p.vel.y -= kGravity;
        }
        if (p.age > kOldAge && ((randomGetNext() & 31) == 0 || p.age == kLastAge)) p.age = 0;
        // Written as a negated range test so that a NaN height also frees the slot.
        if (!(p.pos.y >= -kWorldLimit && p.pos.y <= kWorldLimit)) p.age = 0;
    }
}

Gfx* explosionRenderFlyingParticles(Gfx* gdl) {
    if (sw::HALVO_DISABLE_FLYING_PARTICLES.boolean(0) || !g_FlyingParticlesBuffer) return gdl;
    Gfx* const start = gdl;
    gdl = gunFxPut(gdl, qzo::kClearGeometry, 0x3000u);
    gdl = gunFxSegment2(gdl);
    gdl = gunFxPut(gdl, qzo::kCall, gunFxPointer(texGlobalDisplayList(kDebrisList)));
    gdl = gunFxPut(gdl, qzo::kRenderMode, kDebrisRenderMode);
    const Mtxf* worldToView = camGetWorldToScreenMtxf();
    int32_t drawn = 0;
    for (int32_t i = 0; worldToView && i < max_particles; ++i) {
        FlyingParticleRecord& p = g_FlyingParticlesBuffer[i];
        if (p.age <= 0) continue;
        Mtxf local, m;
        matrix_4x4_set_position_and_rotation_around_xyz(&p.pos, &p.rot, &local);
        matrix_4x4_multiply(worldToView, &local, &m);
        tavoviewApplyLevelVisibilityScaleToModelView(&m);
        bool near = true;
        // Tests the view-space translation before the matrix is turned into fixed point; a shard
        // 20000 units or more away on any axis is skipped for this frame but stays alive.
        for (int c = 0; c < 3; ++c) near = near && m.m[3][c] > -kViewLimit && m.m[3][c] < kViewLimit;
        if (!near) continue;
        MtxFixed* fixed = dynAllocateMatrix();
        // Stops the loop, since later shards would need a matrix too; those already in the list
        // are still drawn.
        if (dynIsOverflowMatrix(fixed)) break;
        matrix_4x4_f32_to_s32(&m, fixed);
        gdl = gunFxPut(gdl, qzo::kLoadModelview, gunFxPointer(fixed));
        gdl = gunFxPut(gdl, qzo::vertexLoad(4), gunFxPointer(p.verts));
        gdl = gunFxPut(gdl, kFxTwoTriangles, kFxTwoTrianglesIndices);
        ++drawn;
    }
    if (drawn > 0) {
        if (sw::HALVO_EXPLOSION_TRACE.boolean(0)) {
            std::fprintf(stderr, "[FLYING-PARTICLE-RENDER] rendered=%d max=%d\n", drawn, max_particles);
            std::fflush(stderr);
        }
        gfx_register_effect_dl_range("flying_particle", start, gdl);
    }
    return gdl;
}
