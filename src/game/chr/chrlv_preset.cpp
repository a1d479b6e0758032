// chrlv_preset.cpp -- the chr and pad presets of the AI, the search for a pad in a direction along the
// waypoint graph, and the position tests: the player just around a corner, a position off screen, and a
// chr or the player in a pad's room.
#include <cmath>

#include "game/bg/bg.h"
#include "game/chr/chr_local.h"
#include "game/chr/chrlv_local.h"
#include "game/fog/fog.h"
#include "game/math/gmath.h"
#include "game/model/model.h"
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "game/setup/setup.h"
#include "game/stan/stan.h"
#include "game/waypoint/waypoint.h"

namespace {

constexpr int32_t kCodeTowardPlayer = 16, kCodeAwayFromPlayer = 32;
// Up to two waypoints and the terminator: the second is the next step toward the player.
constexpr int32_t kRouteSlots = 3;
constexpr float kOnScreenRadius = 200.0f;

float codeOffset(int32_t code) {
    switch (code) {
    case 1: return gmath::kPi;
    case 2: return gmath::kHalfPi;
    case 4: return gmath::kThreeHalfPi;
    default: return 0.0f;
    }
}

Waypoint* waypointAt(int32_t index) {
    return g_CurrentSetup.waypoints && index >= 0 && index < waypointCount() ? &g_CurrentSetup.waypoints[index] : nullptr;
}

// A waypoint's pad lies in the direction when it is less than a quarter turn off it.
bool padInDirection(const Waypoint* w, const Coord3d* pos, float angle) {
    const PadRecord* pad = chrlvWaypointPad(w);
    if (!pad) return false;
    const float d = gmath::wrapAngle(gmath::atan2f(pad->pos.x - pos->x, pad->pos.z - pos->z) - angle);
    return d < gmath::kHalfPi || d > gmath::kThreeHalfPi;
}

// Codes 16 and 32: the next waypoint toward the player, or the next one away from the player.
int32_t routePreset(ChrRecord* chr, int32_t code) {
    PropRecord* player = get_curplayer_positiondata();
    if (!player || !chr->prop) return 0;
    Waypoint* from = chrlvStanPathRelated(&chr->prop->pos, chr->prop->floorTile);
    Waypoint* to = chrlvStanPathRelated(&player->pos, player->floorTile);
    if (!from || !to) return 0;
    if (code == kCodeTowardPlayer) {
        Waypoint* route[kRouteSlots] = {};
        if (waypointFindRoute(from, to, route, kRouteSlots) <= 2 || !route[1]) return 0;
        chr->padpreset1 = int16_t(route[1]->padnum);
        return 1;
    }
    Waypoint* away = waypointFindStepAwayFrom(from, to);
    if (!away) return 0;
    chr->padpreset1 = int16_t(away->padnum);
    return 1;
}

int32_t presetFrom(ChrRecord* chr, const Coord3d* pos, StanTile* tile, float angle, int32_t code) {
    const int32_t pad = chrlvFindPathNeighborRelated(pos, tile, angle, code);
    if (pad < 0) return 0;
    chr->padpreset1 = int16_t(pad);
    return 1;
}

// The room of the pad a number names (9000 the chr's preset), or -1 without a pad or a tile.
int32_t padRoom(ChrRecord* chr, int32_t pad) {
    const PadRecord* p = chrlvPadById(chr, pad);
    return p && p->stan ? p->stan->room : -1;
}

bool standsInRoom(const PropRecord* prop, int32_t room) {
    return room >= 0 && prop && prop->floorTile && prop->floorTile->room == room;
}

} // namespace

// ---- Pads in a direction ----

int32_t chrlvFindPathNeighborRelated(const Coord3d* pos, StanTile* tile, float angle, int32_t code) {
    const Waypoint* w = chrlvStanPathRelated(pos, tile);
    if (!w) return -1;
    const float a = gmath::wrapAngle(angle + codeOffset(code));
    if (padInDirection(w, pos, a)) return w->padnum;
    for (const int32_t* n = w->neighbours; n && *n >= 0; ++n) {
        const Waypoint* next = waypointAt(*n);
        if (next && padInDirection(next, pos, a)) return next->padnum;
    }
    return -1;
}

int32_t check_2328_preset_set_with_method(ChrRecord* chr, int32_t code) {
    if (code == kCodeTowardPlayer || code == kCodeAwayFromPlayer) return routePreset(chr, code);
    if (!chr->prop || !chr->model) return 0;
    return presetFrom(chr, &chr->prop->pos, chr->prop->floorTile, getsubroty(chr->model), code);
}

int32_t chrTrySetPadPresetNearTavo(ChrRecord* chr, int32_t code) {
    if (code == kCodeTowardPlayer || code == kCodeAwayFromPlayer) return routePreset(chr, code);
    PropRecord* player = get_curplayer_positiondata();
    if (!player) return 0;
    return presetFrom(chr, &player->pos, player->floorTile, get_curplay_horizontal_rotation_in_degrees(), code);
}

// ---- Presets ----

int32_t chrFindNearbyChr(ChrRecord* chr, float distance) {
    if (!chr->prop || !chr->prop->floorTile) return 0;
    const int32_t room = chr->prop->floorTile->room;
    const Coord3d& at = chr->prop->pos;
    for (int32_t i = 0; i < g_NumChrSlots; ++i) {
        ChrRecord* other = &g_ChrSlots[i];
        if (other == chr || other->chrnum < 0 || !other->model || !other->prop || !other->prop->floorTile) continue;
        if (other->action == uint8_t(ChrAction::DIE) || other->action == uint8_t(ChrAction::DEAD)) continue;
        const Coord3d& p = other->prop->pos;
        // A cube, not a sphere: each axis on its own, bounds included.
        if (std::fabs(p.x - at.x) > distance || std::fabs(p.y - at.y) > distance || std::fabs(p.z - at.z) > distance)
            continue;
        const int32_t otherRoom = other->prop->floorTile->room;
        if (otherRoom != room && !bgRoomsShareAPortal(room, otherRoom)) continue;
        chr->chrpreset1 = other->chrnum;
        return 1;
    }
    return 0;
}

void chrSetChrPreset(ChrRecord* chr, int32_t id) { chr->chrpreset1 = int16_t(chrResolveId(chr, id)); }

void chrSetChrPreset2(ChrRecord* chr, int32_t id, int32_t presetId) {
    if (ChrRecord* other = chrFindById(chr, id)) other->chrpreset1 = int16_t(chrResolveId(chr, presetId));
}

void chrSetPadPreset(ChrRecord* chr, int32_t pad) { chr->padpreset1 = int16_t(chrResolvePadId(chr, pad)); }

void chrSetPadPresetByChrnum(ChrRecord* chr, int32_t id, int32_t pad) {
    if (ChrRecord* other = chrFindById(chr, id)) other->padpreset1 = int16_t(chrResolvePadId(chr, pad));
}

// ---- Position tests ----

int32_t chrIsTargetNearlyInSight(ChrRecord* chr) {
    PropRecord* player = get_curplayer_positiondata();
    if (!player || !chr->prop) return 0;
    const Coord3d& from = chr->prop->pos;
    stanClearSavedCollision();
    StanTile* tile = chr->prop->floorTile;
    if (!tile || walkTilesBetweenPoints_NoCallback(&tile, from.x, from.z, player->pos.x, player->pos.z)) return 0;
    Coord3d ends[2];
    if (!getCollisionEdge_maybe(&ends[0], &ends[1])) return 0;
    int32_t result = 0;
    for (Coord3d& corner : ends) {
        corner.y = from.y;
        result = chrlvTwoLegLineClear(chr, &from, chr->prop->floorTile, &corner, &player->pos, player->floorTile,
                                      CHR_TRAVEL_CORNER_TYPES);
        if (result) break;
    }
    return result;
}

int32_t chrIsPosOffScreen(const Coord3d* pos, StanTile* tile) {
    if (!tile || !getROOMID_isRendered(tile->room)) return 1;
    if (!fogPositionIsVisibleThroughFog(pos, kOnScreenRadius)) return 1;
    float box[4];
    const int32_t seen = bgGet2dBboxByRoomId(tile->room, box) ? camIsPosInScreenBox(pos, kOnScreenRadius, box)
                                                               : camIsPosInScreen(pos, kOnScreenRadius);
    return seen ? 0 : 1;
}

int32_t chrIfInPadRoom(ChrRecord* chr, int32_t id, int32_t pad) {
    const ChrRecord* other = chrFindById(chr, id);
    return other && standsInRoom(other->prop, padRoom(chr, pad)) ? 1 : 0;
}

int32_t check_if_actor_is_at_preset(ChrRecord* chr, int32_t pad) {
    return standsInRoom(get_curplayer_positiondata(), padRoom(chr, pad)) ? 1 : 0;
}
