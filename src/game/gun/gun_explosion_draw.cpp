// gun_explosion_draw.cpp -- an explosion's fire parts drawn as camera-facing billboards in fifteen
// texture steps (or shaded octagons), and the set-up every effect prop draws under.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "formats/gfx_qzo_words.h"
#include "game/bg/bg.h"
#include "game/dyn/dyn.h"
#include "game/gun/gun.h"
#include "game/gun/gun_local.h"
#include "game/gun/gun_fx.h"
#include "game/math/gmath.h"
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "game/tavoview/tavoview.h"
#include "game/tex/tex.h"
#include "platform/boot/crash.h"
#include "platform/env/switches.h"
#include "renderer/gfx_public.h"

// Each fire part becomes four camera-facing vertices, or nine in the octagon fallback, appended to
// the caller's display list. explosionRenderPropExplosion drives the work: it runs the prologue
// shared by effect props, sets segment 2, then goes through the age steps and draws the parts that
// fall in each. The helpers that emit commands take the list's write position and return the
// advanced one, so the returned pointer must be kept or the commands are overwritten. The prologue
// swaps the projection matrix, so gunFxRestoreProjection has to follow the last part. Drawing also
// changes game state, because parts past their last step are retired here.
const Gfx* const g_ExplosionDisplayLists[EXPLOSION_STEPS + 1] = {
    texGlobalDisplayList(1),  texGlobalDisplayList(2),  texGlobalDisplayList(3),  texGlobalDisplayList(4),
    texGlobalDisplayList(5),  texGlobalDisplayList(6),  texGlobalDisplayList(7),  texGlobalDisplayList(8),
    texGlobalDisplayList(9),  texGlobalDisplayList(10), texGlobalDisplayList(11), texGlobalDisplayList(12),
    texGlobalDisplayList(13), texGlobalDisplayList(14), texGlobalDisplayList(15), nullptr,
};
const GfxVertex g_ExplosionRenderPartDefaultVertex = {0, 0, 0, 0, 0, 0, {255, 255, 255, 255}};

namespace {
constexpr uint8_t kNoRoom = 255;
constexpr int kOctagonVertices = 9;
// Each row packs two triangles that share vertex 0, the centre, with two neighbouring rim
// vertices. The last row closes the ring by joining vertex 8 back to vertex 1, so the indices
// depend on renderOctagon putting the centre first.
constexpr uint32_t kFanTriangles[4][2] = {{qzo::kTri4 | 0x32u, 0x2010u},
                                          {qzo::kTri4 | 0x54u, 0x4030u},
                                          {qzo::kTri4 | 0x76u, 0x6050u},
                                          {qzo::kTri4 | 0x18u, 0x8070u}};

// The octagons' step state: one cycle, translucent shade, no texture.
constexpr uint32_t kFallbackState[][2] = {
    {qzo::kPipeSync, 0},
    {qzo::kCycleType, qzo::kCycle1},
    {qzo::kRenderMode, 0x005049D8u},
    {qzo::kCombineShade.w0, qzo::kCombineShade.w1},
    {qzo::kTextureOff, 0}};

// On unless the switch is exactly "0"; an unset switch gives null and also counts as on.
bool partFadeOn() {
    const char* v = sw::HALVO_EXPLOSION_PART_FADE.text();
    return !(v && std::strcmp(v, "0") == 0);
}

// The native switch decides alone when it has any text. Left unset or empty, the choice passes to
// the texture switch, where a leading '0' turns the octagons on; with neither set the textured
// parts are drawn.
bool fallbackOn() {
    const char* native = sw::HALVO_NATIVE_EXPLOSION_FALLBACK.text();
    if (native && *native) return native[0] != '0';
    const char* original = sw::HALVO_ORIGINAL_EXPLOSION_TEXTURES.text();
    return original && original[0] == '0';
}

Coord3d operator+(Coord3d a, Coord3d b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Coord3d operator-(Coord3d a, Coord3d b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Coord3d operator*(float s, Coord3d a) { return {s * a.x, s * a.y, s * a.z}; }
Coord3d row(const Mtxf& m, int r) { return {m.m[r][0], m.m[r][1], m.m[r][2]}; }

// The 16-bit integer part of a room-relative coordinate (out-of-range floats saturate first).
int16_t s16(float v) {
    // The bounds are the largest floats that fit an int32_t, so the first cast stays defined. The
    // second keeps only the low 16 bits: 40000 wraps to -25536, while -3.7 simply becomes -3.
    const float c = std::clamp(v, -2147483520.0f, 2147483520.0f);
    return int16_t(int32_t(c));
}

// Only the world position is scaled, so origin must already be in scaled room units. With scale
// 0.5, world x 100 and origin x 20 the vertex gets 30.
void placeVertex(GfxVertex& v, const Coord3d& world, const Coord3d& origin, float scale) {
    v.x = s16(scale * world.x - origin.x);
    v.y = s16(scale * world.y - origin.y);
    v.z = s16(scale * world.z - origin.z);
}

// Draws one part without a texture, as a bright centre fading to a dim red rim. With no camera
// matrix or no vertex memory it returns gdl unchanged and the part is skipped for the frame.
Gfx* renderOctagon(const ExplosionPart& part, Gfx* gdl, const Coord3d& origin, int step) {
    const Mtxf* m = currentPlayerGetMatrix10D4();
    GfxVertex* v = m ? dynAllocateVertices(kOctagonVertices) : nullptr;
    if (!v) return gdl;
    const Coord3d R = row(*m, 0), U = row(*m, 1);
    // K runs from 0 at step 0 to 1 at step 14, which keeps the colour sums below inside a byte:
    // centre alpha falls from 215 to 110 and rim alpha from 48 to 26.
    const float K = float(step) / 14.0f;
    // The radius follows the part's size but has a floor of 12: a size of (30, 40) gives 0.6 * 50
    // = 30, while (10, 10) gives about 8.5 and is raised to 12.
    const float r = std::max(12.0f, 0.6f * std::hypot(part.size[0], part.size[1]));
    const float q = gmath::atan2f(part.size[1], part.size[0]);
    const float scale = get_room_data_float1();
    const uint8_t centreAlpha = uint8_t(215.0f - 105.0f * K);
    for (int i = 0; i < kOctagonVertices; ++i) {
        v[i] = GfxVertex{};
        Coord3d at = part.pos;
        if (i == 0) {
            v[i].cn[0] = 255;
            v[i].cn[1] = uint8_t(230.0f - 95.0f * K);
            v[i].cn[2] = uint8_t(92.0f - 64.0f * K);
            v[i].cn[3] = centreAlpha;
        } else {
            // Rim vertex 1 lies at the part's own roll angle and the others follow at eighth
            // turns, so the octagon turns with the part as the textured square does.
            const float angle = q + float(i - 1) * float(M_PI) / 4.0f;
            at = at + (r * std::cos(angle)) * R + (r * std::sin(angle)) * U;
            v[i].cn[0] = 255;
            v[i].cn[1] = uint8_t(76.0f - 28.0f * K);
            v[i].cn[2] = 18;
            v[i].cn[3] = uint8_t(48.0f - 22.0f * K);
        }
        placeVertex(v[i], at, origin, scale);
    }
    if (sw::HALVO_EXPLOSION_TRACE.boolean(0)) {
        const Coord3d* eye = tavoviewGetCurrentPlayersPosition();
        const Coord3d d = eye ? part.pos - *eye : Coord3d{};
        std::fprintf(stderr,
                     "[EXPLOSION_RENDER_TRACE] frame=%d native_fallback=1 anim=%d part_frame=%d size=%.2f alpha=%u "
                     "center=(%.2f,%.2f,%.2f) part=(%.2f,%.2f,%.2f) center_delta=(%.2f,%.2f,%.2f) dist=%.2f\n",
                     g_frame_count_diag, step, part.frame, r, unsigned(centreAlpha), part.pos.x, part.pos.y, part.pos.z,
                     part.pos.x, part.pos.y, part.pos.z, 0.0, 0.0, 0.0,
                     std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z));
        std::fflush(stderr);
    }
    gdl = gunFxPut(gdl, qzo::vertexLoad(kOctagonVertices), gunFxPointer(v));
    for (const auto& t : kFanTriangles) gdl = gunFxPut(gdl, t[0], t[1]);
    return gdl;
}
} // namespace

uint64_t gunFxPointer(const void* p) {
    gfx_ptr_token(p);
    return uint64_t(reinterpret_cast<uintptr_t>(p));
}

// The renderer's table entry and the segment command are given the same base, so segment 2
// addresses resolve alike whichever of the two is consulted.
Gfx* gunFxSegment2(Gfx* gdl) {
    gfx_segment_table[2] = reinterpret_cast<uintptr_t>(pGlobalimagetable);
    return gunFxPut(gdl, qzo::segment(2), gunFxPointer(pGlobalimagetable));
}

Gfx* gunFxPropPrologue(Gfx* gdl, PropRecord* prop) {
    float box[4];
    // When the prop's rooms give a screen box, drawing is clipped to it; otherwise the player's
    // whole view is used.
    if (propGetRoomsScreenBbox(prop, box) >= 1) gdl = bgScissorCurrentPlayerViewF(gdl, box[0], box[1], box[2], box[3]);
    else gdl = bgScissorCurrentPlayerViewDefault(gdl);
    gdl = gunFxPut(gdl, qzo::kClearGeometry, 0x00013000u);
    // The low eight flag bits go into bits 16 to 23 of the command word. The projection loaded
    // here stays in force until gunFxRestoreProjection puts the player's own back.
    gdl = gunFxPut(gdl, qzo::kLoadProjection | uint32_t(tavoviewGetField10E0GbiFlags() & 0xFF) << 16,
                   gunFxPointer(get_TAVOdata_field_10E0()));
    return applyRoomMatrixToDisplayList(gdl, prop->rooms[0]);
}

Gfx* gunFxRestoreProjection(Gfx* gdl) {
    return gunFxPut(gdl, qzo::kLoadProjection, gunFxPointer(currentPlayerGetProjectionMatrix()));
}

// Moves a point toward the eye and shrinks its size by the same factor, so it covers the same area
// on screen but sits nearer in depth. The pull is half the distance, at most 100: from 300 away s
// is 2/3, from 100 away it is 1/2. At distance zero s is 0, which avoids the division and
// collapses the size. The distance before the move is returned.
float gunFxPullIn(const Coord3d& eye, Coord3d* pos, float* a, float* b) {
    const Coord3d d = *pos - eye;
    const float D = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    const float h = std::min(D / 2.0f, 100.0f);
    const float s = D == 0.0f ? 0.0f : (D - h) / D;
    *pos = eye + s * d;
    *a *= s;
    *b *= s;
    return D;
}

// (a, b) is half a diagonal in the camera's right and up axes, and (b, -a) is the same vector
// turned a quarter, so the result is a square whose roll comes from the size pair. For a = 3, b =
// 4 the corners are (-3,-4), (4,-3), (3,4) and (-4,3).
void gunFxBillboardCorners(const Mtxf& m, const Coord3d& at, float a, float b, Coord3d out[4]) {
    const Coord3d R = row(m, 0), U = row(m, 1);
    out[0] = at - a * R - b * U;
    out[1] = at + b * R - a * U;
    out[2] = at + a * R + b * U;
    out[3] = at - b * R + a * U;
}

// Emits only vertices and triangles; the texture and render state must already have been set by
// the step's display list.
Gfx* explosionRenderPart(ExplosionPart* part, Gfx* gdl, const Coord3d* roomOrigin) {
    const Mtxf* m = currentPlayerGetMatrix10D4();
    const Coord3d* eyePtr = tavoviewGetCurrentPlayersPosition();
    if (!m || !eyePtr) return gdl;
    const Coord3d eye = *eyePtr;
    Coord3d at = part->pos;
    float a = part->size[0], b = part->size[1];
    const Coord3d d = at - eye;
    float D = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    if (partFadeOn()) D = gunFxPullIn(eye, &at, &a, &b);

    GfxVertex* v = dynAllocateVertices(4);
    if (!v) return gdl;
    Coord3d corners[4];
    gunFxBillboardCorners(*m, at, a, b, corners);
    const float scale = get_room_data_float1();
    for (int i = 0; i < 4; ++i) {
        v[i] = g_ExplosionRenderPartDefaultVertex;
        placeVertex(v[i], corners[i], *roomOrigin, scale);
        // Texture coordinates are matched to corners by index, so kFxBillboardST and
        // gunFxBillboardCorners must keep the same order.
        v[i].s = kFxBillboardST[i][0];
        v[i].t = kFxBillboardST[i][1];
    }
    if (sw::HALVO_EXPLOSION_TRACE.boolean(0)) {
        const Coord3d delta = at - part->pos;
        std::fprintf(stderr,
                     "[EXPLOSION_RENDER_TRACE] frame=%d original_textures=1 part_frame=%d size=(%.2f,%.2f) "
                     "center=(%.2f,%.2f,%.2f) part=(%.2f,%.2f,%.2f) center_delta=(%.2f,%.2f,%.2f) dist=%.2f\n",
                     g_frame_count_diag, part->frame, a, b, at.x, at.y, at.z, part->pos.x, part->pos.y, part->pos.z,
                     delta.x, delta.y, delta.z, D);
        std::fflush(stderr);
    }
    gdl = gunFxPut(gdl, qzo::vertexLoad(4), gunFxPointer(v));
    return gunFxPut(gdl, kFxTwoTriangles, kFxTwoTrianglesIndices);
}

Gfx* explosionRenderPropExplosion(Gfx* gdl, PropRecord* prop, int32_t withAlpha) {
    auto* e = static_cast<ExplosionRecord*>(prop->record);
    // Explosions are drawn only in the pass that asks for alpha. The type is range-checked before
    // it indexes g_ExplosionTypes.
    if (!withAlpha || !e || e->type < 0 || e->type >= EXPLOSION_TYPES) return gdl;
    Gfx* const start = gdl;
    const float animTicks = g_ExplosionTypes[e->type].animTicks;
    const bool fallback = fallbackOn();
    gdl = gunFxPropPrologue(gdl, prop);
    gdl = gunFxSegment2(gdl);
    const float* o = getRoomPositionByIndex(prop->rooms[0] == kNoRoom ? -1 : prop->rooms[0]);
    const Coord3d origin = {o[0], o[1], o[2]};

    // Older steps first, so younger fire lies on top.
    for (int k = EXPLOSION_STEPS - 1; k >= 0; --k) {
        // State is set once for each step and serves all its parts, even when the step has none.
        // The index stays within 14 to 0, so the null that ends g_ExplosionDisplayLists is not
        // called.
        if (fallback) {
            for (const auto& c : kFallbackState) gdl = gunFxPut(gdl, c[0], c[1]);
        } else {
            gdl = gunFxPut(gdl, qzo::kCall, gunFxPointer(g_ExplosionDisplayLists[k]));
        }
        for (ExplosionPart& part : e->parts) {
            // Frame 0 or less marks an unused slot. With animTicks 2, frames 1 and 2 fall in step
            // 0 and frames 29 and 30 in step 14; frame 31 would be step 15, which no pass draws.
            if (part.frame <= 0 || int(float(part.frame - 1) / animTicks) != k) continue;
            gdl = fallback ? renderOctagon(part, gdl, origin, k) : explosionRenderPart(&part, gdl, &origin);
        }
    }
    gdl = gunFxRestoreProjection(gdl);

    // Slots are freed only after the drawing loop. With animTicks 2 the limit is 30, so a part at
    // frame 31 goes back to 0 and can be told from a live one.
    const int lastFrame = int(float(EXPLOSION_STEPS) * animTicks);
    for (ExplosionPart& part : e->parts)
        if (part.frame > lastFrame) part.frame = 0;
    gfx_register_effect_dl_range("explosion", start, gdl);
    return gdl;
}
