// gun_smoke.cpp -- smoke props: puffs emitted at the type's interval that rise, grow, spin, sway and
// fade, and their drawing as camera-facing squares.
#include <algorithm>
#include <cmath>

#include "game/bg/bg.h"
#include "game/dyn/dyn.h"
#include "game/gun/gun.h"
#include "game/gun/gun_fx.h"
#include "game/gun/gun_local.h"
#include "game/lv/lv.h"
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "game/random/random.h"
#include "game/tavoview/tavoview.h"
#include "game/tex/tex.h"
#include "renderer/gfx_public.h"

// Runs a smoke prop from creation to its last puff. explosionCreateSmoke ties a free SmokeRecord
// to a new prop, explosionSmokeTick ages it and emits puffs from the prop's position, and
// explosionRenderPropSmoke draws the live puffs through explosionSmokeRenderPart. Two markers
// carry the state: a record with a null prop is free, and so is a puff of size 0. The row of
// g_SmokeTypes chosen by smokeType sets the timing and look, so that index must stay in range
// between the steps.
const GfxVertex g_SmokeRenderPartDefaultVertex = {};

namespace {
constexpr uint8_t kNoRoom = 255;
constexpr int kMaxTicksPerFrame = 15;
constexpr int kSmokeList = 0;
constexpr float kSwayRadius = 7.0f;
// Serves two limits: the distance from the eye in world units, and the first corner's vertex
// coordinates in tenths of a room unit.
constexpr float kFarthest = 30000.0f;
constexpr float kPuffDeathAlpha = 4.0f;

float fraction() { return randomIn(0.0f, 1.0f); }

// The shot puffs and the two trails outlast a newer smoke in multiplayer.
bool smokeOutlastsOthers(int32_t smokeType) { return smokeType >= 7 && smokeType <= 9; }

SmokeRecord* smokeOf(PropRecord* prop) { return static_cast<SmokeRecord*>(prop->record); }

// When every puff is in use the emission is simply skipped; no living puff is replaced.
void emitPuff(SmokeRecord& s, const SmokeType& row, const Coord3d& at) {
    SmokePuff* puff = nullptr;
    for (SmokePuff& p : s.puffs)
        if (p.size == 0.0f) {
            puff = &p;
            break;
        }
    if (!puff) return;
    // Between 1 and 1.5 times the row's size, so 40 gives 40 to 60. A result of 0 would leave the
    // puff free.
    puff->size = (1.0f + 0.5f * fraction()) * float(row.puffSize);
    puff->age = 0;
    puff->alpha = float(randomGetNext() % 70 + 110);
    puff->angle = 2.0f * float(M_PI) * fraction();
    puff->spin = (0.5f - fraction()) * row.spin;
    puff->pos = at;
    puff->swayX = 0.5f * fraction();
    puff->swayZ = 0.5f * fraction();
    // Puffs born in the tail start fainter: with duration 300 and fadeOut 60, one born at age 270
    // keeps 30/60 of its alpha. The caller emits only below duration, so a fadeOut of 0 never
    // reaches the division.
    if (s.age > row.duration - row.fadeOut) puff->alpha *= float(row.duration - s.age) / float(row.fadeOut);
}

void oneTick(SmokeRecord& s, const SmokeType& row, const Coord3d& at) {
    ++s.age;
    for (SmokePuff& p : s.puffs) {
        if (p.size == 0.0f) continue;
        p.size += 0.15f;
        p.pos.y += 0.3f;
        ++p.age;
        p.alpha -= row.fadePerTick;
        p.angle += p.spin;
        // These are phases of a sine used in drawing, not offsets; pos itself moves only upward.
        p.swayX += 0.02f + 0.01f * fraction();
        p.swayZ += 0.02f + 0.01f * fraction();
        // Zero size hands the slot back to emitPuff. A puff starting at alpha 110 and losing 2 per
        // tick ends on its 54th tick. The row's fade must be above 0, or puffs would never end and
        // the smoke would stay.
        if (p.alpha < kPuffDeathAlpha) p.size = 0.0f;
    }
    // The remainder test puts the first puff on tick 1, then with an interval of 10 on ticks 11,
    // 21 and so on. An interval of 1 would emit nothing, since the remainder is always 0. Emitting
    // after the loop leaves a new puff at age 0 for this tick.
    if (s.age < row.duration && s.age % row.puffInterval == 1) emitPuff(s, row, at);
}

// The rooms of the box the puffs fill (each puff counted by its low corner).
void updateRooms(PropRecord* prop, const SmokeRecord& s) {
    const Coord3d& at = prop->pos;
    float lo[3] = {at.x - 1.0f, at.y - 1.0f, at.z - 1.0f};
    float hi[3] = {at.x + 1.0f, at.y + 1.0f, at.z + 1.0f};
    for (const SmokePuff& p : s.puffs) {
        if (p.size == 0.0f) continue;
        const float corner[3] = {p.pos.x - p.size, p.pos.y - p.size, p.pos.z - p.size};
        for (int i = 0; i < 3; ++i) {
            if (corner[i] < lo[i]) lo[i] = corner[i];
            else if (corner[i] > hi[i]) hi[i] = corner[i];
        }
    }
    // Horizontal reach only: the height of the column widens the box but not the radius.
    const float radius = std::max({0.0f, at.x - lo[0], hi[0] - at.x, at.z - lo[2], hi[2] - at.z});
    const Coord3d min = {lo[0], lo[1], lo[2]}, max = {hi[0], hi[1], hi[2]};
    propFindRoomsForBox(prop, &min, &max, radius);
}
} // namespace

void explosionCreateSmoke(const Coord3d* position, StanTile* tile, int32_t type, const uint8_t* rooms, int32_t offTile) {
    if (!g_SmokeBuffer || type < 0 || type >= SMOKE_TYPES) return;
    const bool multiplayer = getPlayerCount() >= 2;
    SmokeRecord* slot = nullptr;
    for (int i = 0; i < GUN_SMOKES && !slot; ++i) {
        SmokeRecord& s = g_SmokeBuffer[i];
        if (!s.prop) slot = &s;
        else if (multiplayer && !smokeOutlastsOthers(s.smokeType) && s.smokeType >= 0 && s.smokeType < SMOKE_TYPES)
            s.age = g_SmokeTypes[s.smokeType].duration;
    }
    if (!slot) return;
    PropRecord* prop = chrpropAllocate();
    // The slot is claimed only further down, so a failed allocation leaves it free.
    if (!prop) return;
    prop->type = kPropSmoke;
    prop->record = slot;
    prop->floorTile = tile;
    prop->flags |= PROPFLAG_ONSCREEN;
    if (offTile) prop->flags |= 0x0A;
    prop->pos = *position;
    int n = 0;
    // Copies at most four rooms and then writes the terminator, so prop->rooms needs five entries.
    // A null list leaves just the terminator.
    for (; rooms && n < 4 && rooms[n] != kNoRoom; ++n) prop->rooms[n] = rooms[n];
    prop->rooms[n] = kNoRoom;
    chrpropActivateThisFrame(prop);
    chrpropEnable(prop);

    slot->prop = prop;
    slot->age = 0;
    slot->smokeType = int16_t(type);
    for (SmokePuff& p : slot->puffs) p.size = 0.0f;
}

// Returns 1 once the smoke is over and its record is released, otherwise 0.
int32_t explosionSmokeTick(PropRecord* prop) {
    const int32_t t = g_ClockTimer;
    SmokeRecord* s = smokeOf(prop);
    if (t <= 0 || !s) return 0;
    const SmokeType& row = g_SmokeTypes[s->smokeType];
    // Time beyond the cap is dropped, not carried over: a frame of 20 ticks advances the smoke by
    // 15.
    for (int i = 0; i < std::min(t, kMaxTicksPerFrame); ++i) oneTick(*s, row, prop->pos);
    updateRooms(prop, *s);
    // Past the first interval, the smoke ends as soon as no puff is alive, even if its duration
    // has not run out.
    if (s->age <= row.puffInterval) return 0;
    for (const SmokePuff& p : s->puffs)
        if (p.size > 0.0f) return 0;
    s->prop = nullptr;
    return 1;
}

// Shares the explosion's step, so a change there affects smoke props too.
int32_t explosionChrpropSmokeTick(PropRecord* prop) { return explosionChrpropExplosionTick(prop); }

Gfx* explosionSmokeRenderPart(SmokeRecord* smoke, SmokePuff* puff, Gfx* gdl, const Coord3d* roomOrigin) {
    const SmokeType& row = g_SmokeTypes[smoke->smokeType];
    float o = puff->alpha;
    // Ramps up from nothing without touching the stored alpha: with a fade-in of 20, alpha 160 at
    // age 5 is drawn as 40.
    if (puff->age <= row.puffFadeIn) o = puff->alpha / float(row.puffFadeIn) * float(puff->age);

    GfxVertex* v = dynAllocateVertices(4);
    const Mtxf* m = currentPlayerGetMatrix10D4();
    const Coord3d* eye = tavoviewGetCurrentPlayersPosition();
    if (!v || !m || !eye) return gdl;
    Coord3d q = {puff->pos.x + kSwayRadius * std::sin(puff->swayX), puff->pos.y,
                 puff->pos.z + kSwayRadius * std::sin(puff->swayZ)};
    const Coord3d d = {q.x - eye->x, q.y - eye->y, q.z - eye->z};
    if (std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z) > kFarthest) return gdl;
    float a = std::cos(puff->angle) * puff->size, b = std::sin(puff->angle) * puff->size;
    // Takes the centre and both extents by address, so the corners must be built after this call.
    gunFxPullIn(*eye, &q, &a, &b);

    Coord3d corners[4];
    gunFxBillboardCorners(*m, q, a, b, corners);
    const float scale = get_room_data_float1();
    // The 0.1 scale matrix undoes the factor 10, which keeps a tenth of a unit.
    auto tenths = [&](float world, float origin) { return 10.0f * (scale * world - origin); };
    const float first[3] = {tenths(corners[0].x, roomOrigin->x), tenths(corners[0].y, roomOrigin->y),
                            tenths(corners[0].z, roomOrigin->z)};
    for (float c : first)
        if (!(c >= -kFarthest && c <= kFarthest)) return gdl;
    const uint8_t alpha = uint8_t(std::clamp(o, 0.0f, 255.0f));
    for (int i = 0; i < 4; ++i) {
        v[i] = g_SmokeRenderPartDefaultVertex;
        v[i].x = int16_t(std::clamp(tenths(corners[i].x, roomOrigin->x), -32768.0f, 32767.0f));
        v[i].y = int16_t(std::clamp(tenths(corners[i].y, roomOrigin->y), -32768.0f, 32767.0f));
        v[i].z = int16_t(std::clamp(tenths(corners[i].z, roomOrigin->z), -32768.0f, 32767.0f));
        v[i].s = kFxBillboardST[i][0];
        v[i].t = kFxBillboardST[i][1];
        v[i].cn[0] = row.colour[0];
        v[i].cn[1] = row.colour[1];
        v[i].cn[2] = row.colour[2];
        v[i].cn[3] = alpha;
    }
    gdl = gunFxPut(gdl, qzo::vertexLoad(4), gunFxPointer(v));
    return gunFxPut(gdl, kFxTwoTriangles, kFxTwoTrianglesIndices);
}

Gfx* explosionRenderPropSmoke(Gfx* gdl, PropRecord* prop, int32_t withAlpha) {
    SmokeRecord* s = smokeOf(prop);
    // Smoke is drawn only in the pass that asks for alpha.
    if (!withAlpha || !s || s->smokeType < 0 || s->smokeType >= SMOKE_TYPES) return gdl;
    Gfx* const start = gdl;
    gdl = gunFxPropPrologue(gdl, prop);
    // Must come before the puffs, whose vertices are in tenths.
    gdl = gunFxPut(gdl, qzo::kMulModelview, gunFxPointer(&g_guScaleMtx));
    gdl = gunFxSegment2(gdl);
    gdl = gunFxPut(gdl, qzo::kCall, gunFxPointer(texGlobalDisplayList(kSmokeList)));
    gdl = gunFxPut(gdl, qzo::kColourDither, qzo::kDitherNoise);
    const float* o = getRoomPositionByIndex(prop->rooms[0] == kNoRoom ? -1 : prop->rooms[0]);
    const Coord3d origin = {o[0], o[1], o[2]};
    for (SmokePuff& puff : s->puffs) {
        if (puff.size > 0.0f) gdl = explosionSmokeRenderPart(s, &puff, gdl, &origin);
        else puff.size = 0.0f;
    }
    gdl = gunFxPut(gdl, qzo::kColourDither, qzo::kDitherBayer);
    gdl = gunFxRestoreProjection(gdl);
    gfx_register_effect_dl_range("smoke", start, gdl);
    return gdl;
}
