// gun_scorch.cpp -- scorch marks: the ring of dark floor decals explosions leave, kept in room-relative
// background units and drawn with the rendered rooms.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "game/bg/bg.h"
#include "game/gun/gun.h"
#include "game/gun/gun_local.h"
#include "game/gun/gun_fx.h"
#include "game/random/random.h"
#include "game/tex/tex.h"
#include "platform/env/switches.h"
#include "renderer/gfx_public.h"

// Builds a scorch mark once as a finished quad and replays it unchanged when drawing.
// explosionScorchTick converts the world point to units relative to the room's origin, picks a
// random turn, size and shade, and fills the g_ScorchBuffer slot that g_NumScorchEntries points
// at. explosionRenderScorchBuffer later walks the whole ring and draws the marks whose rooms are
// rendered. A negative room marks a slot with nothing to draw.
const GfxVertex g_ScorchDefaultVertex = {0, 0, 0, 0, 0, 0, {0, 0, 0, 220}};

namespace {
constexpr float kLargestMark = 200.0f;

bool scorchOff() { return sw::HALVO_DISABLE_SCORCH_MARKS.boolean(0); }

// The clamp keeps the cast to int32_t in range, as 2147483520 is the largest float below 2^31.
// Narrowing to 16 bits then wraps instead of saturating: 40000 becomes -25536.
int16_t s16(float v) { return int16_t(int32_t(std::clamp(v, -2147483520.0f, 2147483520.0f))); }
} // namespace

void explosionScorchTick(const Coord3d* point, float size, int16_t room) {
    // These two draws happen whether or not marks are made, so switching them off keeps replays in step.
    const float r1 = randomIn(0.0f, 1.0f);
    const uint32_t r2 = randomGetNext();
    if (scorchOff() || !g_ScorchBuffer) return;
    const float theta = 2.0f * float(M_PI) * r1;
    const float r3 = randomIn(0.0f, 1.0f);
    const float L = get_room_data_float1();
    const float* O = getRoomPositionByIndex(room);
    const Coord3d P = {L * point->x - O[0], L * point->y - O[1], L * point->z - O[2]};
    // This is the distance from the centre to a corner, not the side length. A size of 300 is cut
    // to 200, and r3 = 0.5 makes it 0.9 x 200 = 180, times L.
    const float s = (0.8f + 0.2f * r3) * std::min(size, kLargestMark) * L;

    const int32_t i = std::clamp(g_NumScorchEntries, 0, GUN_SCORCHES - 1);
    ScorchRecord& mark = g_ScorchBuffer[i];
    mark.room = room;
    mark.pos = P;
    mark.size = s;
    const float c = std::cos(theta) * s, d = std::sin(theta) * s;
    // The corners are quarter turns of one arm about the centre: at theta 0 they lie at (+s, 0),
    // (0, -s), (-s, 0) and (0, +s).
    const float xz[4][2] = {{P.x + c, P.z + d}, {P.x + d, P.z - c}, {P.x - c, P.z - d}, {P.x - d, P.z + c}};
    const int16_t W = genericimage ? int16_t(genericimage[0].width * 32) : 0;
    const int16_t H = genericimage ? int16_t(genericimage[0].height * 32) : 0;
    const int16_t st[4][2] = {{0, W}, {0, 0}, {H, 0}, {W, H}};
    // Gives 176 to 255, one value for the whole mark, and replaces the template's 220.
    const uint8_t alpha = uint8_t(255 - r2 % 80);
    for (int v = 0; v < 4; ++v) {
        GfxVertex& corner = mark.verts[v];
        corner = g_ScorchDefaultVertex;
        corner.x = s16(xz[v][0]);
        corner.y = s16(P.y + 0.5f);
        corner.z = s16(xz[v][1]);
        corner.s = st[v][0];
        corner.t = st[v][1];
        // Drawn per corner, so the darkness varies across the mark, from 0 to 49.
        const uint8_t grey = uint8_t(randomGetNext() % 50);
        corner.cn[0] = corner.cn[1] = corner.cn[2] = grey;
        corner.cn[3] = alpha;
    }
    // Once the ring has wrapped, the next slot holds the oldest mark, which the next call
    // overwrites.
    g_NumScorchEntries = i + 1 >= GUN_SCORCHES ? 0 : i + 1;
    if (sw::HALVO_EXPLOSION_TRACE.boolean(0)) {
        std::fprintf(stderr, "[SCORCH-CREATE] slot=%d room=%d pos=(%.2f,%.2f,%.2f) size=%.2f alpha=%u\n", i, room, P.x,
                     P.y, P.z, s, unsigned(alpha));
        std::fflush(stderr);
    }
}

Gfx* explosionRenderScorchBuffer(Gfx* gdl) {
    if (scorchOff()) return gdl;
    Gfx* const start = gdl;
    gdl = gunFxPut(gdl, qzo::kSetGeometry, 0x2000u);
    gdl = gunFxPut(gdl, qzo::kClearGeometry, 0x11000u);
    gdl = gunFxPut(gdl, qzo::kColourDither, qzo::kDitherNoise);
    texSelect(&gdl, genericimage, 4, 1, 2);
    int32_t drawn = 0;
    int32_t lastRoom = -1;
    for (int i = 0; g_ScorchBuffer && i < GUN_SCORCHES; ++i) {
        ScorchRecord& mark = g_ScorchBuffer[i];
        if (mark.room < 0 || !getROOMID_isRendered(mark.room)) continue;
        // Neighbouring slots often share a room, so the matrix is sent only when the room changes.
        // Starting lastRoom at -1 makes the first drawn mark send it.
        if (mark.room != lastRoom) gdl = applyRoomMatrixToDisplayList(gdl, mark.room);
        lastRoom = mark.room;
        gdl = gunFxPut(gdl, qzo::vertexLoad(4), gunFxPointer(mark.verts));
        gdl = gunFxPut(gdl, kFxTwoTriangles, kFxTwoTrianglesIndices);
        ++drawn;
    }
    gdl = gunFxPut(gdl, qzo::kColourDither, qzo::kDitherBayer);
    if (drawn > 0) {
        if (sw::HALVO_EXPLOSION_TRACE.boolean(0)) {
            std::fprintf(stderr, "[SCORCH-RENDER] rendered=%d\n", drawn);
            std::fflush(stderr);
        }
        gfx_register_effect_dl_range("scorch", start, gdl);
    }
    return gdl;
}
