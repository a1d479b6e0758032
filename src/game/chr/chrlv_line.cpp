// chrlv_line.cpp -- floor-plane geometry the chrs share with objects, shots and players: line against
// line, a ray against the edge that last blocked a tile walk, the free distance along a direction and
// the sight line to the player.
#include <cmath>

#include "game/chr/chr.h"
#include "game/chr/chr_local.h"
#include "game/lv/lv.h"
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "game/stan/stan.h"
#include "game/tavoview/tavoview.h"

namespace {

constexpr int32_t kOwnBandTypes = 0x1F;
// Compared with the mask above, this one drops bit 0x4 and adds 0x100, so the two tests can
// disagree about the same obstacle.
constexpr int32_t kSightTypes = 0x11B;
constexpr float kBandMargin = 20.0f;

// The walk's end arguments: the band stays level.
constexpr float kLevelTop = 0.0f, kLevelBottom = 1.0f;

} // namespace

// Treats both inputs as endless lines: t is not clamped, so the point may lie behind q or beyond a
// and b. Height follows d from q, not the edge. When g is 0 there is no single crossing, and the
// result is a, or q if d has no floor component.
void chrlvLineLineIntersection(const Coord3d* a, const Coord3d* b, const Coord3d* q, const Coord3d* d, Coord3d* out) {
    const float ex = b->x - a->x, ez = b->z - a->z;
    const float g = d->z * ex - d->x * ez;
    if (g != 0.0f) {
        const float t = ((a->z - q->z) * ex + ez * (q->x - a->x)) / g;
        *out = {q->x + t * d->x, q->y + t * d->y, q->z + t * d->z};
    } else {
        *out = d->x != 0.0f || d->z != 0.0f ? *a : *q;
    }
}

// Reads the edge saved by the last blocked walk, so call it before another walk replaces that
// edge.
void chrlvStanLineDirIntersection(const Coord3d* p, const Coord3d* d, Coord3d* out) {
    Coord3d e1 = {}, e2 = {};
    getCollisionEdge_maybe(&e1, &e2);
    chrlvLineLineIntersection(&e1, &e2, p, d, out);
}

// Finds the same floor point as the function above, but solves for s along the edge, so the height
// is interpolated between the edge's ends. Here too d is a direction, not a second point.
void chrlvStanPointPointIntersection(const Coord3d* p, const Coord3d* d, Coord3d* out) {
    Coord3d e1 = {}, e2 = {};
    getCollisionEdge_maybe(&e1, &e2);
    const float s = ((e1.z - p->z) * d->x - (e1.x - p->x) * d->z) / ((e2.x - e1.x) * d->z - d->x * (e2.z - e1.z));
    *out = {e1.x + s * (e2.x - e1.x), e1.y + s * (e2.y - e1.y), e1.z + s * (e2.z - e1.z)};
}

float chrlvPathingCollisionRelated(PropRecord* prop, float angle, float length, int32_t types, float low, float high) {
    ChrRecord* chr = static_cast<ChrRecord*>(prop->record);
    const float sx = std::sin(angle), cz = std::cos(angle);
    const Coord3d& pos = prop->pos;
    chrSetMoving(chr, 0);
    stanClearSavedCollision();
    // The walk advances this local copy, leaving the prop's own tile unchanged.
    StanTile* tile = prop->floorTile;
    float result = length;
    if (!stanTestLineUnobstructed(&tile, pos.x, pos.z, pos.x + length * sx, pos.z + length * cz, types, low, high,
                                  kLevelTop, kLevelBottom)) {
        Coord3d e1 = {}, e2 = {};
        getCollisionEdge_maybe(&e1, &e2);
        // Angle 0 points along +z. From (0, 0) with an edge from (-100, 300) to (100, 300), g is
        // 200 and t is 60000 / 200 = 300, the free distance.
        const float g = cz * (e2.x - e1.x) - sx * (e2.z - e1.z);
        // A ray parallel to the edge falls back to the distance to the edge's first end.
        float hx = e1.x, hz = e1.z;
        if (g != 0.0f) {
            const float t = ((pos.x - e1.x) * (e2.z - e1.z) + (e1.z - pos.z) * (e2.x - e1.x)) / g;
            hx = pos.x + t * sx;
            hz = pos.z + t * cz;
        }
        result = std::sqrt((hx - pos.x) * (hx - pos.x) + (hz - pos.z) * (hz - pos.z));
    }
    chrSetMoving(chr, 1);
    return result;
}

float chrlvPathingCollisionOwnBand(PropRecord* prop, float angle, float length) {
    float radius = 0.0f, height = 0.0f, step = 0.0f;
    chrGetChrWidthHeight(prop, &radius, &height, &step);
    return chrlvPathingCollisionRelated(prop, angle, length, kOwnBandTypes, height - kBandMargin, kBandMargin);
}

int32_t chrlvTavoInLineOfSight(ChrRecord* chr) {
    PropRecord* prop = chr->prop;
    PropRecord* player = get_curplayer_positiondata();
    // Leaves before any state is switched off, so nothing needs restoring.
    if (!prop || !player) return 0;
    const float h = chr->height - kBandMargin;
    chrSetMoving(chr, 0);
    tavoviewUpdateGuardTankFlagsRelated(player, 0);
    StanTile* tile = prop->floorTile;
    const int32_t clear = stanTestLineUnobstructed(&tile, prop->pos.x, prop->pos.z, player->pos.x, player->pos.z,
                                                   kSightTypes, h, h, kLevelTop, kLevelBottom);
    // A clear line is not enough: the walk must also end on the player's tile, which rules out a
    // player on another floor at the same x and z.
    const bool seen = clear && tile == player->floorTile;
    if (seen) chr->lastvisibletarget60 = g_GlobalTimer;
    // Both switches are turned back on whether or not the player was seen.
    chrSetMoving(chr, 1);
    tavoviewUpdateGuardTankFlagsRelated(player, 1);
    return seen ? 1 : 0;
}
