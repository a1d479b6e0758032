// obj_sweep.cpp -- an object flying through the background rooms: the swept move against the walls of
// the rooms along its path and the props in them, the stop short of a wall, what was hit last, and the
// prop following the object over the standing tiles.
#include <cmath>

#include "game/bg/bg.h"
#include "game/chr/chr.h"
#include "game/gun/gun.h"
#include "game/math/gmath.h"
#include "game/model/model.h"
#include "game/obj/obj.h"
#include "game/obj/obj_local.h"
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "game/prop/prop_trace.h"
#include "game/stan/stan.h"
#include "platform/boot/crash.h"
#include "game/trace/trace.h"
#include "platform/env/switches.h"

// Position and normal of the last prop hit. projectileFindCollidingProp writes both together after
// a hit; a miss leaves the values of an earlier call, and a wall hit goes only to the caller's
// hitPos and hitNormal.
Coord3d g_ProjectileHitPos = {0.0f, 0.0f, 0.0f};
Coord3d g_ProjectileHitNormal = {0.0f, 0.0f, 1.0f};

namespace {

constexpr int32_t kSegmentRooms = 20, kPacketRooms = 100;
constexpr int32_t kRoomListEntries = kSegmentRooms + kPacketRooms + 1;
constexpr int32_t kAllTypes = 31;
constexpr int32_t kTypeObjects = 0x01, kTypeDoors = 0x02, kTypePlayers = 0x04, kTypeChrs = 0x08;
constexpr uint32_t kRuntimeOutOfTests = 0x00000008;
constexpr uint32_t kFlag2NoProjectileHits = 0x02000000;
constexpr uint8_t kTankStateOutOfTests = 0x20;
constexpr uint16_t kChrHiddenFromHits = 0x0100;
constexpr int32_t kMaxAttachDepth = 16;

float dot(const Coord3d& a, const Coord3d& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Coord3d sub(const Coord3d& a, const Coord3d& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
bool same(const Coord3d& a, const Coord3d& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
bool between(float v, float a, float b) { return a <= b ? a <= v && v <= b : b <= v && v <= a; }

// Read once by the switch registry, which holds the answer.
bool legacyClamp() { return sw::HALVO_NO_PROJECTILE_ENDPOINT_CLAMP_FIX.present(); }

// Is a player prop taking part in collisions: the flag of the player it belongs to (the current
// player's when none claims it).
bool playerCollides(PropRecord* prop) {
    for (PlayerRecord* p : g_playerPointers)
        if (p && p->prop == prop) return p->collisionEnabled != 0;
    return g_CurrentPlayer && g_CurrentPlayer->collisionEnabled != 0;
}

// Tests one object, then what hangs on it, against the segment. bestLen is the nearest distance so
// far and is shared by the whole recursion, so the nearest hit wins whatever the order of the
// tests. Returns 1 when something in this tree shortened it; otherwise hitPos and hitNormal are
// not written here.
int32_t hitObjectTree(ObjectRecord* obj, const Coord3d* start, const Coord3d* end, const Coord3d* dir, float maxLen,
                      const Coord3d* viewStart, const Coord3d* viewDir, Coord3d* hitPos, Coord3d* hitNormal,
                      float* bestLen, int32_t depth) {
    PropRecord* prop = obj ? obj->prop : nullptr;
    if (!prop || !obj->model) return 0;
    const float r = getinstsize(obj->model);
    // Distance of the object's centre along the segment. An attached object gets 0, which falls
    // inside the range below, so its own position does not rule it out.
    const float along = prop->parent ? 0.0f : dot(sub(obj->runtimepos, *start), *dir);
    const bool onScreen = prop->flags & PROPFLAG_ONSCREEN;
    int32_t hit = 0;
    // Cheap rejection before the exact tests: the centre may lie up to one radius before the start
    // or past the end. With r = 10 and maxLen = 50 that is -10 to 60.
    if (along >= -r && along <= r + maxLen) {
        Coord3d pos, normal;
        ModelInstance* model = obj->model;
        ModelNode* node = nullptr;
        float d = 0.0f;
        bool found = false;
        // An object on screen is tested with the ray in view space, one off screen with the ray in
        // world space. Either way d is compared along the world segment, so the two kinds of hit
        // can compete.
        if (onScreen) {
            if (chrobjTestRayAgainstObject(obj, viewStart, viewDir, &pos, &normal, &model, &node)) {
                d = dot(sub(pos, *start), *dir);
                found = d >= 0.0f && d <= maxLen;
            }
        } else if (chrobjRayHitsSphere(start, dir, &obj->runtimepos, r)) {
            // d goes in as the limit and comes back as the distance, so a copy is passed and
            // bestLen changes only once the hit is accepted.
            d = *bestLen;
            found = objSegmentHitsPropPolygon(prop, start, end, dir, &pos, &normal, &d) != 0;
            node = obj->model->header ? obj->model->header->root : nullptr;
        }
        if (found && d < *bestLen) {
            *bestLen = d;
            bodypartshot = -1;
            *hitPos = pos;
            *hitNormal = normal;
            g_ProjectileHitProp = prop;
            g_CurrentProjectileModel = model;
            g_ProjectileHitNode = node;
            hit = 1;
        }
    }
    // What hangs on an off-screen object is never tested; links are followed to a bounded depth.
    if (!onScreen || depth >= kMaxAttachDepth) return hit;
    // Children are tried even when the parent itself was missed, since they may reach outside its
    // sphere. The count ends the walk if the sibling links ever form a ring.
    int32_t n = 0;
    for (PropRecord* child = prop->child; child && n < PROP_POOL_SIZE; child = child->next, ++n) {
        if (!(child->flags & PROPFLAG_ONSCREEN)) continue;
        if (child->type != kPropObject && child->type != kPropDoor && child->type != kPropWeapon) continue;
        auto* childObj = static_cast<ObjectRecord*>(child->record);
        if (childObj && childObj->prop == child &&
            hitObjectTree(childObj, start, end, dir, maxLen, viewStart, viewDir, hitPos, hitNormal, bestLen,
                          depth + 1))
            hit = 1;
    }
    return hit;
}

void traceBegin(ObjectRecord* obj, const ProjectileRecord* p, const Coord3d& pos, const Coord3d& dest) {
    projectileTracePrintf("frame=%d event=motion_begin obj=%d type=%d pad=%d rtflags=0x%08x projflags=0x%08x "
                          "pos=(%.2f,%.2f,%.2f) dest=(%.2f,%.2f,%.2f) speed=(%.2f,%.2f,%.2f) rooms=[%d,%d,%d,%d]",
                          g_frame_count_diag, obj->modelnum, obj->type, obj->pad, obj->runtimeflags, p->flags,
                          double(pos.x), double(pos.y), double(pos.z), double(dest.x), double(dest.y),
                          double(dest.z), double(p->speed.x), double(p->speed.y), double(p->speed.z), p->rooms[0],
                          p->rooms[1], p->rooms[2], p->rooms[3]);
}

void traceEnd(ObjectRecord* obj, const ProjectileRecord* p, int32_t result, const Coord3d& hit,
              const Coord3d& normal) {
    PropRecord* prop = obj->prop;
    PropRecord* hp = g_ProjectileHitProp;
    const auto* ho = hp && (hp->type == kPropObject || hp->type == kPropDoor || hp->type == kPropWeapon)
                         ? static_cast<const ObjectRecord*>(hp->record)
                         : nullptr;
    const Coord3d pp = prop ? prop->pos : Coord3d{0.0f, 0.0f, 0.0f};
    const Coord3d hpos = hp ? hp->pos : Coord3d{0.0f, 0.0f, 0.0f};
    projectileTracePrintf(
        "frame=%d event=motion_end obj=%d type=%d pad=%d result=%d pos=(%.2f,%.2f,%.2f) prop=(%.2f,%.2f,%.2f) "
        "hit=(%.2f,%.2f,%.2f) normal=(%.2f,%.2f,%.2f) hitprop_type=%d hitprop_obj=%d hitprop_objtype=%d "
        "hitprop_pad=%d hitprop_flags=0x%02x hitprop_pos=(%.2f,%.2f,%.2f) projflags=0x%08x rooms=[%d,%d,%d,%d]",
        g_frame_count_diag, obj->modelnum, obj->type, obj->pad, result, double(obj->runtimepos.x),
        double(obj->runtimepos.y), double(obj->runtimepos.z), double(pp.x), double(pp.y), double(pp.z),
        double(hit.x), double(hit.y), double(hit.z), double(normal.x), double(normal.y), double(normal.z),
        hp ? hp->type : -1, ho ? ho->modelnum : -1, ho ? ho->type : -1, ho ? ho->pad : -1, hp ? hp->flags : 0,
        double(hpos.x), double(hpos.y), double(hpos.z), p->flags, p->rooms[0], p->rooms[1], p->rooms[2],
        p->rooms[3]);
}

} // namespace

int32_t chrobjSegmentHitsObjectTree(ObjectRecord* obj, const Coord3d* start, const Coord3d* end, const Coord3d* dir,
                                    float maxLen, const Coord3d* viewStart, const Coord3d* viewDir, Coord3d* hitPos,
                                    Coord3d* hitNormal, float* bestLen) {
    return hitObjectTree(obj, start, end, dir, maxLen, viewStart, viewDir, hitPos, hitNormal, bestLen, 0);
}

// Finds the nearest prop on the segment among those in the given rooms, leaving out self. rooms is
// a list ended by -1, and types chooses the kinds tested. For an object, the hit prop is left in
// g_ProjectileHitProp.
int32_t projectileFindCollidingProp(PropRecord* self, const Coord3d* start, const Coord3d* end, int32_t types,
                                    Coord3d* hitPos, Coord3d* hitNormal, const int32_t* rooms) {
    const Coord3d m = sub(*end, *start);
    const float len = std::sqrt(dot(m, m));
    if (len == 0.0f || types == 0) return 0;
    const Coord3d dir = {m.x / len, m.y / len, m.z / len};
    Coord3d viewStart = *start, viewDir = dir;
    // Without a camera matrix the view ray stays equal to the world ray. The start is transformed
    // as a point, while the direction is only rotated, since the camera's position must not shift
    // it.
    if (const Mtxf* toView = camGetWorldToScreenMtxf()) {
        matrix_4x4_transform_vector(toView, start, &viewStart);
        matrix_4x4_rotate_vector(toView, &dir, &viewDir);
    }
    // One limit for all props: each accepted hit lowers it, so a later prop has to be nearer to
    // count.
    float best = len;
    int32_t hit = 0;
    PropRecord* tank = get_ptr_for_players_tank();
    roomGetProps(rooms);
    for (const int16_t* i = ptr_list_object_lookup_indices; i && *i >= 0; ++i) {
        if (*i >= PROP_POOL_SIZE) continue;
        PropRecord* prop = &pos_data_entry[*i];
        if (prop == self) continue;
        switch (prop->type) {
        case kPropObject:
        case kPropWeapon:
        case kPropDoor: {
            auto* obj = static_cast<ObjectRecord*>(prop->record);
            if (!obj) break;
            // A door is wanted by the general door bit or by a bit it shares with its own
            // collision types. Weapon props count as objects.
            const bool wanted = prop->type == kPropDoor
                                    ? (types & kTypeDoors) || (types & propDoorGetCdTypes(prop))
                                    : (types & kTypeObjects) != 0;
            if (!wanted || (obj->runtimeflags & kRuntimeOutOfTests) || (obj->flags2 & kFlag2NoProjectileHits))
                break;
            if (prop == tank && (obj->state & kTankStateOutOfTests)) break;
            if (chrobjSegmentHitsObjectTree(obj, start, end, &dir, len, &viewStart, &viewDir, hitPos, hitNormal,
                                            &best))
                hit = 1;
            break;
        }
        case kPropChr: {
            auto* chr = static_cast<ChrRecord*>(prop->record);
            if (!chr || (chr->hidden & kChrHiddenFromHits) || !(types & kTypeChrs)) break;
            if (chrobjSegmentHitsChrModel(chr, start, &dir, len, &viewStart, &viewDir, hitPos, hitNormal, &best))
                hit = 1;
            break;
        }
        case kPropPlayer: {
            if (!playerCollides(prop)) break;
            // A player with a character record is tested by its model and needs the player bit in
            // types. Without a record the prop's polygon is tested and types is not asked.
            if (auto* chr = static_cast<ChrRecord*>(prop->record)) {
                if ((types & kTypePlayers) &&
                    chrobjSegmentHitsChrModel(chr, start, &dir, len, &viewStart, &viewDir, hitPos, hitNormal, &best))
                    hit = 1;
            } else if (objSegmentHitsPropPolygon(prop, start, end, &dir, hitPos, hitNormal, &best)) {
                hit = 1;
            }
            break;
        }
        default: break;
        }
    }
    if (!hit) return 0;
    g_ProjectileHitPos = *hitPos;
    g_ProjectileHitNormal = *hitNormal;
    return 1;
}

// Moves a flying object from runtimepos toward destination. The order matters: rooms, walls, the
// pull-back, then props along the shortened path, and last the prop's place on the tiles. A free
// move returns 1. A wall alone returns 2 with stopAtHit and 0 without it; holdOnHit then also
// leaves the object and its prop untouched. With nothing to move, or no background flight, it
// returns 1 without moving.
int32_t handles_projectile_motion(ObjectRecord* obj, const Coord3d* destination, Coord3d* hitPos, Coord3d* hitNormal,
                                  int32_t stopAtHit, int32_t holdOnHit) {
    // Cleared before every return below, so the caller cannot take the prop of an earlier move for
    // this one's.
    g_ProjectileHitProp = nullptr;
    const Coord3d from = obj->runtimepos;
    if (same(from, *destination)) return 1;
    if (!(obj->runtimeflags & OBJ_RUNTIME_FLYING) || !obj->projectile) return 1;
    auto* p = static_cast<ProjectileRecord*>(obj->projectile);
    PropRecord* prop = obj->prop;
    Coord3d dest = *destination;
    traceBegin(obj, p, from, dest);
    if (!(p->flags & PROJECTILE_BACKGROUND) || !prop) {
        traceEnd(obj, p, 1, *hitPos, *hitNormal);
        return 1;
    }

    // The rooms along the segment, then those the last visibility packet saw.
    uint8_t endRooms[8] = {PROP_NO_ROOM, PROP_NO_ROOM, PROP_NO_ROOM, PROP_NO_ROOM,
                           PROP_NO_ROOM, PROP_NO_ROOM, PROP_NO_ROOM, PROP_NO_ROOM};
    int32_t rooms[kRoomListEntries];
    int32_t count = 0;
    bgGetRoomsAlongSegment(&from, &dest, p->rooms, endRooms, rooms, &count, kSegmentRooms);
    // The count is clamped before it serves as an offset, so the packet's rooms land inside the
    // array. With 3 rooms along the path and 40 from the packet, the list has 43 entries and -1
    // goes to index 43.
    count = count < 0 ? 0 : count > kSegmentRooms ? kSegmentRooms : count;
    const int32_t packet = bgCopyGlobalVisPacketRooms(rooms + count, kPacketRooms);
    count += packet < 0 ? 0 : packet > kPacketRooms ? kPacketRooms : packet;
    rooms[count] = -1;

    // Every room is tested: the last accepted wall hit stands.
    bool wall = false;
    const float unscale = get_room_data_float2();
    for (int32_t i = 0; i < count; ++i) {
        SurfaceHit h{};
        if (!bgTestBulletHitBackground(&from, &dest, rooms[i], &h)) continue;
        // The background reports hits in the scale of the room data; the factor brings them into
        // the units of from and dest.
        const Coord3d at = {h.pos.x * unscale, h.pos.y * unscale, h.pos.z * unscale};
        // A hit outside the box spanned by the move is dropped, and so is one exactly at the
        // start, which would otherwise hold an object at the wall it is leaving.
        if (!between(at.x, from.x, dest.x) || !between(at.y, from.y, dest.y) || !between(at.z, from.z, dest.z) ||
            same(at, from))
            continue;
        wall = true;
        *hitPos = at;
        const float l = std::sqrt(dot(h.normal, h.normal));
        *hitNormal = l == 0.0f ? Coord3d{0.0f, 0.0f, 1.0f} : Coord3d{h.normal.x / l, h.normal.y / l, h.normal.z / l};
    }

    // Stop short of the wall; the older rule stopped short only without one and ended behind a wall.
    Coord3d back;
    // The new end replaces dest as well as hitPos, so the prop test that follows covers only the
    // path up to it.
    if (projectileEndpointPullback(wall ? 0 : 1, legacyClamp() ? 1 : 0, hitPos, &dest, &from, &back))
        dest = *hitPos = back;

    const bool propHit = projectileFindCollidingProp(prop, &from, &dest, kAllTypes, hitPos, hitNormal, rooms) != 0;
    // Refills endRooms for the place where the move really ends; the room list itself is thrown
    // away. Without it the tile search and flightRooms below would use the rooms of the full move.
    const auto recomputeRooms = [&](const Coord3d& to) {
        int32_t scratch[kSegmentRooms];
        int32_t n = 0;
        bgGetRoomsAlongSegment(&from, &to, p->rooms, endRooms, scratch, &n, kSegmentRooms);
    };
    int32_t result = 1;
    if (!propHit && !wall) {
        // In a free move the object goes all the way, but its prop takes only the height here; x
        // and z follow further down once a tile is found.
        obj->runtimepos = dest;
        prop->pos.y = dest.y;
    } else if (!propHit) {
        if (holdOnHit) return stopAtHit ? 2 : 0;
        if (stopAtHit) {
            recomputeRooms(*hitPos);
            result = 2;
        } else {
            recomputeRooms(dest);
            obj->runtimepos = dest;
            prop->pos.y = dest.y;
            result = 0;
        }
    } else if (!holdOnHit) {
        // After a prop hit only the height is carried over to dest; x and z keep the start of the
        // move.
        obj->runtimepos.y = prop->pos.y = dest.y;
        recomputeRooms(*hitPos);
        result = stopAtHit ? 2 : 0;
    } else if (wall) {
        return 0;
    }

    // The prop follows over the standing tiles, or is looked up below the object once it left them.
    if (!(p->flags & PROJECTILE_OFF_TILES)) {
        StanTile* tile = prop->floorTile;
        if (walkTilesBetweenPoints_NoCallback(&tile, prop->pos.x, prop->pos.z, obj->runtimepos.x,
                                              obj->runtimepos.z) &&
            tile) {
            prop->floorTile = tile;
            prop->pos.x = obj->runtimepos.x;
            prop->pos.z = obj->runtimepos.z;
        } else {
            p->flags |= PROJECTILE_OFF_TILES;
            prop->flags |= PROPFLAG_ROOMS_EXPLICIT;
        }
    }
    // Also entered right after the walk above failed, so a tile can be found in the same move.
    // Until one is, the prop keeps its old tile, x and z while its height goes on following the
    // object.
    if (p->flags & PROJECTILE_OFF_TILES) {
        int32_t below[5];
        int32_t n = 0;
        for (; n < 4 && endRooms[n] != PROP_NO_ROOM; ++n) below[n] = endRooms[n];
        below[n] = -1;
        float height = 0.0f;
        if (StanTile* tile = stanFindTileBelowPoint(&obj->runtimepos, below, &height)) {
            prop->floorTile = tile;
            prop->pos.x = obj->runtimepos.x;
            prop->pos.z = obj->runtimepos.z;
            p->flags &= ~PROJECTILE_OFF_TILES;
            prop->flags &= ~PROPFLAG_ROOMS_EXPLICIT;
        }
    }
    int32_t n = 0;
    for (; n < 7 && endRooms[n] != PROP_NO_ROOM; ++n) p->flightRooms[n] = endRooms[n];
    p->flightRooms[n] = PROP_NO_ROOM;

    const int32_t traceRooms[4] = {p->rooms[0], p->rooms[1], p->rooms[2], p->rooms[3]};
    portTraceProjectileMotionEnd(obj, prop, result, &hitPos->x, &hitNormal->x, g_ProjectileHitProp, p->flags,
                                 traceRooms);
    traceEnd(obj, p, result, *hitPos, *hitNormal);
    return result;
}

// Chooses the mover: a background flight is swept through the rooms, everything else moves by the
// wall test, which is given neither stopAtHit nor holdOnHit.
int32_t objMoveWithCollision(ObjectRecord* obj, const Coord3d* destination, Coord3d* hitPos, Coord3d* hitNormal,
                             int32_t stopAtHit, int32_t holdOnHit) {
    const auto* p = static_cast<const ProjectileRecord*>(obj->projectile);
    if ((obj->runtimeflags & OBJ_RUNTIME_FLYING) && p && (p->flags & PROJECTILE_BACKGROUND))
        return handles_projectile_motion(obj, destination, hitPos, hitNormal, stopAtHit, holdOnHit);
    return objMoveWithWallCollision(obj, destination, hitPos, hitNormal);
}
