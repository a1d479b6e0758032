// prop_shot.cpp -- the player's hitscan shot: the ray from the crosshair, the background it meets, the
// queue of chrs and objects in front of that point, the queued hits applied, and the world impact.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "game/bg/bg.h"
#include "game/chr/chr.h"
#include "game/gun/gun.h"
#include "game/lv/lv.h"
#include "game/math/gmath.h"
#include "game/model/model.h"
#include "game/obj/obj.h"
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "game/prop/prop_local.h"
#include "game/prop/prop_trace.h"
#include "game/random/random.h"
#include "game/stan/stan.h"
#include "game/tavoview/tavoview.h"
#include "game/tex/tex.h"
#include "game/trace/trace.h"
#include "platform/env/switches.h"
#include "platform/log/log_budget.h"

namespace {

// Length of the shot ray: the handler puts its far point this many units along the world direction
// from the shot's origin, and that point stands for the end of the shot when no surface is met.
constexpr float kFarReach = 65536.0f;
// The beam end and the spark are moved back along the shot by this much, which leaves them short
// of the end point instead of on it.
constexpr float kBeamPullBack = 26.0f;
constexpr float kSparkSize = 26.0f;
constexpr float kLaserReach = 300.0f; // the watch laser's range
// Room numbers index the tested and queued arrays and are stored as uint8_t in the portal walk, so
// this bound cannot grow without widening that queue.
constexpr int32_t kTestedRooms = 256;
constexpr int32_t kRoomListMax = 100;
// Taken off a squared distance, so it is in squared units. A light at squared distance 100 counts
// as 96 and beats a plain surface at 97.
constexpr float kLightFixtureBias = 4.0f;
constexpr int32_t kShotQueueDbgLines = 160;
LogBudget s_shotQueueDbgBudget(LogArea::Game, "shot queue debug", kShotQueueDbgLines);

// Surface classes: hit sounds and bullet-impact types.
constexpr uint16_t kSounds1[] = {208, 209}, kSounds2[] = {75, 217}, kSounds3[] = {72, 240, 239}, kSounds4[] = {70},
                   kSounds5[] = {76}, kSounds6[] = {74}, kSounds7[] = {220, 185}, kSounds8[] = {231, 230, 224},
                   kSounds9[] = {212}, kSounds10[] = {120, 221}, kSounds11[] = {69}, kSounds12[] = {70};
constexpr uint8_t kImpact1[] = {1}, kImpact2[] = {2}, kImpact7[] = {7}, kImpacts4[] = {4, 5, 6}, kImpacts10[] = {1, 7},
                  kImpacts12[] = {17, 18, 19};
// Both counts come from the array types, so a list can gain or lose entries without a count to
// update by hand. A class with no sounds or no impacts has no array to pass and is written out in
// full.
template <size_t S, size_t I>
constexpr SurfaceTypeRecord row(const uint16_t (&s)[S], const uint8_t (&i)[I]) {
    return {s, i, uint16_t(S), uint16_t(I)};
}
// No sounds, so the sound pointer is null and its count 0; a reader has to check the count first.
constexpr SurfaceTypeRecord kClass0{nullptr, kImpact7, 0, 1};
constexpr SurfaceTypeRecord kClass1 = row(kSounds1, kImpact1), kClass2 = row(kSounds2, kImpact1),
                            kClass3 = row(kSounds3, kImpact7), kClass4 = row(kSounds4, kImpacts4);
// Sounds but no impacts. The zero impact count is what makes impactBackground skip the mark, and
// with it a modulo by zero.
constexpr SurfaceTypeRecord kClass5{kSounds5, nullptr, 1, 0};
constexpr SurfaceTypeRecord kClass6 = row(kSounds6, kImpact1), kClass7 = row(kSounds7, kImpact2),
                            kClass8 = row(kSounds8, kImpact2), kClass9 = row(kSounds9, kImpact1),
                            kClass10 = row(kSounds10, kImpacts10), kClass11 = row(kSounds11, kImpact2),
                            kClass12 = row(kSounds12, kImpacts12);

bool isObjectProp(const PropRecord* p) {
    return p->type == kPropObject || p->type == kPropDoor || p->type == kPropWeapon;
}
bool isChrProp(const PropRecord* p) { return p->type == kPropChr || p->type == kPropPlayer; }

Coord3d add(const Coord3d& a, const Coord3d& b, float t) { return {a.x + b.x * t, a.y + b.y * t, a.z + b.z * t}; }
Coord3d scaled(const Coord3d& a, float s) { return {a.x * s, a.y * s, a.z * s}; }

// The view depth of a world point (positive in front of the camera).
float viewDepth(const Coord3d& world) {
    // Without a camera matrix the point is taken as being in view space already.
    Coord3d v = world;
    if (const Mtxf* m = camGetWorldToScreenMtxf()) mtx4TransformVecInPlace(m, &v);
    // View space looks down negative z, so a point at z -500 has depth 500.
    return -v.z;
}

// A room takes part in the search once per shot and only with geometry.
bool takeRoom(int32_t room, uint8_t* tested) {
    // Room 0 is refused along with numbers past either array. The mark is set before the geometry
    // check, so a room without geometry is also looked at just once per shot.
    if (room <= 0 || room >= kTestedRooms || room >= BG_MAX_ROOMS || tested[room]) return false;
    tested[room] = 1;
    const RoomInfo& info = g_BgRoomInfo[room];
    return info.loaded && info.primaryList && info.vertices;
}

// Runs the cheap box test before the triangle test. The box test takes the start in room units
// (posScaled), the triangle test takes the world-space line. A hit is left in `out` in room units,
// and the caller has to scale it back.
int32_t testRoom(int32_t room, const Coord3d* pos, const Coord3d* end, const Coord3d* delta, const Coord3d* posScaled,
                 uint8_t* tested, SurfaceHit* out) {
    if (!takeRoom(room, tested)) return 0;
    const RoomInfo& info = g_BgRoomInfo[room];
    int32_t mn[3], mx[3];
    for (int i = 0; i < 3; ++i) {
        mn[i] = int32_t(info.bboxMin[i]);
        mx[i] = int32_t(info.bboxMax[i]);
    }
    if (!bgTestLineIntersectsBbox(posScaled, delta, mn, mx)) return 0;
    return bgTestBulletHitBackground(pos, end, room, out);
}

// Whether v lies between a (inclusive) and b (exclusive) on one axis.
bool between(float v, float a, float b) { return a <= b ? (v >= a && v < b) : (v <= a && v > b); }

// Clearing the prop is what frees a slot: the other fields stay stale until chrpropShotQueueInsert
// resets the record on reuse.
void removeWhere(ShotRecord* shot, auto&& pred) {
    for (HitRecord& h : shot->hits)
        if (h.prop && pred(h)) h.prop = nullptr;
}

} // namespace

const SurfaceTypeRecord* const g_SurfaceTypes[SURFACE_TYPES + 1] = {
    &kClass0, &kClass1, &kClass2, &kClass3, &kClass4,  &kClass5,  &kClass6,
    &kClass7, &kClass8, &kClass9, &kClass10, &kClass11, &kClass12, nullptr};

// The class is the low four bits of the texture's class byte: 0x25 gives class 5. A negative
// texture, or a class at or past SURFACE_TYPES, falls back to class 0, which keeps the result
// usable as an index into g_SurfaceTypes.
int32_t chrpropSurfaceClass(int32_t texture) {
    if (texture < 0) return 0;
    const int32_t c = texGetClassByte(texture) & 0x0F;
    return c < SURFACE_TYPES ? c : 0;
}

// Adds one hit to the shot's fixed set of slots. Damaging hits compete for the weapon's
// shoot-through budget, an opaque hit discards what lies behind it, and both may move
// shot->threshold, which the handler first sets to the background's limit. A null shot or prop
// changes nothing.
void chrpropShotQueueInsert(ShotRecord* shot, PropRecord* prop, float distance, uint32_t hitPart, ModelNode* node,
                            const SurfaceHit* surface, int32_t mtxIndex, ModelNode* hitNode, ModelInstance* model,
                            uint32_t doDamage, uint32_t opaque) {
    if (!shot || !prop) return;
    // Just the low byte counts, as in the handler; the two must agree, since applyHits stops the
    // shot at the same number.
    const int32_t budget = tavowalkItemGetObjectsShootThrough(shot->weapon) & 0xFF;
    if (doDamage) {
        int32_t count = 0, maxSlot = -1;
        float max = 0.0f, second = 0.0f;
        for (int32_t i = 0; i < SHOT_HIT_SLOTS; ++i) {
            const HitRecord& h = shot->hits[i];
            // Empty slots and hits without damage do not use up the budget.
            if (!h.prop || !h.doDamage) continue;
            ++count;
            if (h.distance > max) {
                second = max;
                max = h.distance;
                maxSlot = i;
            }
        }
        if (count < budget) {
            // This hit fills the budget, so the threshold comes down to it. With budget 1, an
            // empty queue and threshold 200, a hit at 50 lowers the threshold to 50.
            if (budget == count + 1 && distance < shot->threshold) shot->threshold = distance;
        } else {
            // The budget is already full, so the farthest damaging hit gives up its slot. With
            // budget 1 and a hit at 50 queued, a new one at 40 replaces it and the threshold
            // becomes 40.
            if (maxSlot >= 0) shot->hits[maxSlot].prop = nullptr;
            shot->threshold = std::max(distance, second);
            removeWhere(shot, [&](const HitRecord& h) { return !h.doDamage && h.distance > second; });
        }
    }
    // An opaque hit ends the shot there: hits strictly farther are dropped, one at the same
    // distance stays. Weapons 18 and 20 keep the hits behind it.
    if (opaque && shot->weapon != 18 && shot->weapon != 20) {
        removeWhere(shot, [&](const HitRecord& h) { return h.distance > distance; });
        shot->threshold = distance;
    }
    // The first free slot is taken, whatever the distance, so slot order is not distance order
    // once a slot has been freed and reused.
    HitRecord* slot = nullptr;
    for (HitRecord& h : shot->hits)
        if (!h.prop) {
            slot = &h;
            break;
        }
    // With every slot taken the new hit is dropped.
    if (!slot) return;
    *slot = HitRecord{};
    slot->distance = distance;
    slot->prop = prop;
    slot->hitPart = hitPart;
    slot->node = node;
    // Without a surface the record keeps the defaults it was just reset to, not the data of the
    // slot's last user.
    if (surface) slot->surface = *surface;
    slot->mtxIndex = mtxIndex;
    slot->hitNode = hitNode;
    slot->model = model;
    slot->doDamage = doDamage;
    // The switch is tested first, so the line budget is not spent while the debug output is off.
    if (sw::HALVO_DEBUG.present() && s_shotQueueDbgBudget.take())
        std::fprintf(stderr,
                     "[HLVDBG] shotqueue store prop=%p type=%d hr=%d dist=%.2f do=%d node=%p hit_node=%p model=%p "
                     "tex=%d\n",
                     static_cast<void*>(prop), int(prop->type), int(hitPart), double(distance), int(doDamage),
                     static_cast<void*>(node), static_cast<void*>(hitNode), static_cast<void*>(model),
                     int(slot->surface.texture));
}

// Walks the rooms breadth first through their connections and stops at the first one whose
// geometry the line hits, so the answer is the nearest in portal steps, not by measured distance.
// Returns 0 when no room is hit or the start room is out of range.
int32_t chrpropShotTestRoomsByPortals(int32_t startRoom, const Coord3d* pos, const Coord3d* end, const Coord3d* delta,
                                      const Coord3d* posScaled, uint8_t* tested, SurfaceHit* out) {
    // Cannot overflow: the start room and its successors are queued at most once each, and their
    // numbers run from 1 to 255.
    uint8_t queue[kTestedRooms];
    // Kept apart from `tested`, because a room tested earlier must still pass the walk on to its
    // neighbours. This matters when the start room is the one testBackground has already tried.
    bool queued[kTestedRooms] = {};
    int32_t head = 0, tail = 0;
    if (startRoom <= 0 || startRoom >= kTestedRooms) return 0;
    queue[tail++] = uint8_t(startRoom);
    queued[startRoom] = true;
    while (head < tail) {
        const int32_t room = queue[head++];
        if (testRoom(room, pos, end, delta, posScaled, tested, out)) return room;
        int32_t next[kRoomListMax];
        const int32_t n = bgGetRoomsConnectedToRoom(room, next, kRoomListMax);
        for (int32_t i = 0; i < n; ++i) {
            const int32_t r = next[i];
            if (r <= 0 || r >= kTestedRooms || queued[r]) continue;
            queued[r] = true;
            queue[tail++] = uint8_t(r);
        }
    }
    return 0;
}

// The search for levels without portals: tries each room from 1 up and keeps the hit closest to
// `pos`. `out` is written only on an improvement and stays in room units; the caller scales it
// once.
int32_t chrpropShotTestNearestRoom(const Coord3d* pos, const Coord3d* end, const Coord3d* delta,
                                   const Coord3d* posScaled, uint8_t* tested, SurfaceHit* out) {
    const float unscale = get_room_data_float2();
    float best = SHOT_NO_LIMIT;
    int32_t bestRoom = 0;
    const int32_t rooms = std::min(getMaxNumRooms(), kTestedRooms);
    for (int32_t room = 1; room < rooms; ++room) {
        // Each room gets its own record, so a farther hit cannot overwrite the best one in `out`.
        SurfaceHit hit{};
        if (!testRoom(room, pos, end, delta, posScaled, tested, &hit)) continue;
        // Scaled to world units for the comparison alone, as `pos` is a world point.
        const Coord3d w = scaled(hit.pos, unscale);
        const float dx = w.x - pos->x, dy = w.y - pos->y, dz = w.z - pos->z;
        float d = dx * dx + dy * dy + dz * dz;
        if (check_if_imageID_is_light(hit.texture)) d -= kLightFixtureBias;
        // Strictly less, so on a tie the lower room number stays.
        if (d < best) {
            best = d;
            bestRoom = room;
            *out = hit;
        }
    }
    return bestRoom;
}

// Checks the rooms of the visibility packet that the earlier searches have not tested, and may
// replace their result with something nearer. If `bestRoom` is 1 or more, `out` must already be in
// world units on entry; the result is in world units too.
int32_t chrpropShotTestVisibleRooms(const Coord3d* pos, const Coord3d* end, const Coord3d* delta,
                                    const Coord3d* posScaled, uint8_t* tested, SurfaceHit* out, int32_t bestRoom) {
    int32_t rooms[kRoomListMax];
    const int32_t n = bgCopyGlobalVisPacketRooms(rooms, kRoomListMax);
    const float unscale = get_room_data_float2();
    for (int32_t i = 0; i < n; ++i) {
        SurfaceHit hit{};
        if (!testRoom(rooms[i], pos, end, delta, posScaled, tested, &hit)) continue;
        // Has to come before the comparison, since `pos` and `out` are world points.
        hit.pos = scaled(hit.pos, unscale);
        // A new hit must lie between the start and the current best on all three axes. From the
        // origin with a best of (100, 50, -40), a hit at (60, 30, -24) replaces it and one at
        // (120, 60, -48) does not. With no best yet, the first hit is taken unchecked.
        if (bestRoom >= 1 && !(between(hit.pos.x, pos->x, out->pos.x) && between(hit.pos.y, pos->y, out->pos.y) &&
                               between(hit.pos.z, pos->z, out->pos.z)))
            continue;
        *out = hit;
        bestRoom = rooms[i];
    }
    return bestRoom;
}

namespace {

// What the shot's background test found: the surface hit and its room, whether the line ended at a
// tile wall, and how far the props may be hit.
struct BgCandidate {
    SurfaceHit hit{};
    // Passed by address to both tile walks, so the second continues from where the first ended;
    // the wall's blast uses it as well.
    StanTile* tile = nullptr;
    // hitBg and tileWall are 0 or 1, and the shot has an end to mark while either is set.
    // playerRoom stays -1 when the background test gives up early.
    int32_t hitBg = 0, tileWall = 0, best = 0, playerRoom = -1;
    // Both are view depths. `limit` bounds the props and may be cut for the watch laser, while
    // impactDepth keeps the uncut value.
    float limit = SHOT_NO_LIMIT, impactDepth = 0.0f;
};

// What every stage of a shot's trace names; each stage adds its own.
TraceShotEvent shotEvent(int32_t hand, int32_t weapon, const BgCandidate& c, float threshold) {
    TraceShotEvent e{};
    e.hand = hand;
    e.weapon = weapon;
    // Zero is a real slot, pad, matrix or texture number, so -1 marks the ones a stage does not
    // fill in.
    e.slot = e.objPad = e.mtx = e.texture = -1;
    e.playerRoom = c.playerRoom;
    e.bestRoom = c.best;
    e.threshold = threshold;
    return e;
}

// The shot from the crosshair, in view and world space.
ShotRecord aimShot(int32_t hand, int32_t weapon) {
    ShotRecord shot{};
    bullet_path_from_screen_center(&shot.viewOrigin, &shot.viewDir, hand);
    shot.weapon = weapon;
    // The view-space pair is kept for the trace, and the world pair starts as a copy of it;
    // without a matrix the two stay equal.
    shot.worldOrigin = shot.viewOrigin;
    shot.worldDir = shot.viewDir;
    if (const Mtxf* camToWorld = currentPlayerGetMatrix10D4()) {
        mtx4TransformVecInPlace(camToWorld, &shot.worldOrigin);
        // A direction is only rotated. Transforming it like the origin would add the camera's
        // position to it.
        mtx4RotateVecInPlace(camToWorld, &shot.worldDir);
    }
    return shot;
}

// The room geometry the shot meets first, when the shot starts on the player's tiles.
void testBackground(const PropRecord* player, const ShotRecord& shot, const Coord3d& far, int32_t hand,
                    BgCandidate& c) {
    const int32_t weapon = shot.weapon;
    // First walk: from the player to the shot's origin. If it is blocked, the function returns
    // with `c` at its defaults, so the props are still scanned but the shot marks no wall.
    c.tile = player->floorTile;
    if (!walkTilesBetweenPoints_NoCallback(&c.tile, player->pos.x, player->pos.z, shot.worldOrigin.x,
                                           shot.worldOrigin.z))
        return;
    const float scale = get_room_data_float1() * bgGetLevelVisibilityScale();
    const Coord3d* eye = tavoviewGetCurrentPlayersPosition();
    // The geometry is tested from the eye when there is one, while the tile walk and the far point
    // start at the shot's origin.
    const Coord3d pos = eye ? *eye : shot.worldOrigin;
    // The order matters: the saved collision is cleared before the walk, and the wall intersection
    // is asked for only after that walk was blocked.
    stanClearSavedCollision();
    Coord3d end = far;
    if (!walkTilesBetweenPoints_NoCallback(&c.tile, shot.worldOrigin.x, shot.worldOrigin.z, far.x, far.z)) {
        chrlvStanLineDirIntersection(&shot.worldOrigin, &shot.worldDir, &end);
        c.tileWall = 1;
    }
    const Coord3d delta{end.x - pos.x, end.y - pos.y, end.z - pos.z};
    const Coord3d posScaled = scaled(pos, scale);
    // Read after the walks, so it is the room of the tile they left in `c.tile`; the room the
    // player stands in is fetched separately below as the start of the portal search.
    c.playerRoom = getTileRoom(c.tile);
    uint8_t tested[kTestedRooms] = {};
    const float unscale = get_room_data_float2();
    // This room is tested directly on the next lines, without the box test, so it is marked here
    // to keep the later searches from repeating it.
    if (c.playerRoom > 0 && c.playerRoom < kTestedRooms) tested[c.playerRoom] = 1;
    SurfaceHit& hit = c.hit;
    if (bgTestBulletHitBackground(&pos, &end, c.playerRoom, &hit) && c.playerRoom > 0) {
        hit.pos = scaled(hit.pos, unscale);
        c.best = c.playerRoom;
    } else {
        const int32_t startRoom = getTileRoom(player->floorTile);
        // A first portal with a vertex list means the level has portals to walk; otherwise every
        // room has to be compared by distance.
        c.best = g_BgPortals && g_BgPortals[0].vertexList != 0
                     ? chrpropShotTestRoomsByPortals(startRoom, &pos, &end, &delta, &posScaled, tested, &hit)
                     : chrpropShotTestNearestRoom(&pos, &end, &delta, &posScaled, tested, &hit);
        // Both searches leave room units. The visible-room pass below compares in world units, so
        // the hit is converted exactly once before it.
        if (c.best > 0) hit.pos = scaled(hit.pos, unscale);
    }
    c.best = chrpropShotTestVisibleRooms(&pos, &end, &delta, &posScaled, tested, &hit, c.best);
    // No surface found: the walk's room stands in, so the spark and the trace still have a room to
    // name. With no tile wall either, limit stays SHOT_NO_LIMIT and impactDepth 0.
    if (c.best < 1) {
        c.best = c.playerRoom;
        if (c.tileWall) c.limit = c.impactDepth = viewDepth(far);
    } else {
        c.hitBg = 1;
        c.limit = c.impactDepth = viewDepth(hit.pos);
    }
    if (c.hitBg)
        shotBgTracePrintf("candidate frame=%d hand=%d weapon=%d player_room=%d best_room=%d hit_bg=%d "
                          "hit_something=%d dest=(%.2f,%.2f,%.2f) hit=(%.2f,%.2f,%.2f) normal=(%.3f,%.3f,%.3f) "
                          "texture=%d tri=%u",
                          g_GlobalTimer, hand, weapon, c.playerRoom, c.best, c.hitBg, c.hitBg | c.tileWall,
                          double(end.x), double(end.y), double(end.z), double(hit.pos.x), double(hit.pos.y),
                          double(hit.pos.z), double(hit.normal.x), double(hit.normal.y), double(hit.normal.z),
                          int(hit.texture), unsigned(hit.triIndex));
    else
        shotBgTracePrintf("candidate frame=%d hand=%d weapon=%d player_room=%d best_room=%d hit_bg=%d "
                          "hit_something=%d dest=(%.2f,%.2f,%.2f) no_background_hit=1",
                          g_GlobalTimer, hand, weapon, c.playerRoom, c.best, c.hitBg, c.hitBg | c.tileWall,
                          double(end.x), double(end.y), double(end.z));
    TraceShotEvent e = shotEvent(hand, weapon, c, c.limit);
    e.distance = c.impactDepth;
    e.texture = hit.texture;
    e.hitBg = c.hitBg;
    e.hitSomething = c.hitBg | c.tileWall;
    if (c.hitBg) {
        traceCopy3(e.pos, &hit.pos.x);
        traceCopy3(e.normal, &hit.normal.x);
    }
    e.rayValid = 1;
    traceCopy3(e.screenPos, &shot.viewOrigin.x);
    traceCopy3(e.screenDir, &shot.viewDir.x);
    traceCopy3(e.attackerPos, &pos.x);
    traceCopy3(e.worldDir, &shot.worldDir.x);
    e.destValid = 1;
    traceCopy3(e.dest, &end.x);
    portTraceShotEvent("bg_candidate", nullptr, e);
}

// Queues the hits of the props on screen, nearest last (the list is sorted farthest first).
void scanProps(const PropRecord* player, ShotRecord& shot, int32_t hand) {
    // The end pointer is one past the last entry, so it steps back before each read, and an empty
    // list makes no pass.
    for (PropRecord** at = g_LastOnScreenProp; at > g_OnScreenPropList;) {
        PropRecord* p = *--at;
        if (!p) continue;
        if (isObjectProp(p)) chrobjShotScanObject(p, &shot);
        else if (p->type == kPropChr) chrScanShotHits(p, &shot);
        else if (p->type == kPropPlayer && p->record && p != player) chrScanShotHits(p, &shot);
    }
    // Runs once the scan has filled the queue and before any hit is applied.
    chrpropForcedGuardHits(&shot, hand);
}

// Applies the queued hits; once the weapon's shoot-through budget is spent the background is not hit.
// Returns the hits that did damage.
int32_t applyHits(ShotRecord& shot, int32_t hand, int32_t budget, BgCandidate& c) {
    const int32_t weapon = shot.weapon;
    int32_t hitCount = 0;
    // Hits are applied in slot order, and the loop goes on after the budget is reached, so later
    // slots still take effect.
    for (int32_t i = 0; i < SHOT_HIT_SLOTS; ++i) {
        HitRecord& h = shot.hits[i];
        if (!h.prop) continue;
        const ObjectRecord* obj = isObjectProp(h.prop) ? static_cast<const ObjectRecord*>(h.prop->record) : nullptr;
        const ChrRecord* chr = h.prop->type == kPropChr ? static_cast<const ChrRecord*>(h.prop->record) : nullptr;
        shotBgTracePrintf("hit frame=%d slot=%d prop=%p type=%d chrnum=%d obj_type=%d obj_pad=%d do_damage=%d "
                          "distance=%.2f mtx=%d tex=%d hit=(%.2f,%.2f,%.2f)",
                          g_GlobalTimer, i, static_cast<void*>(h.prop), int(h.prop->type), chr ? int(chr->chrnum) : -1,
                          obj ? int(obj->type) : -1, obj ? int(obj->pad) : -1, int(h.doDamage), double(h.distance),
                          h.mtxIndex, int(h.surface.texture), double(h.surface.pos.x), double(h.surface.pos.y),
                          double(h.surface.pos.z));
        TraceShotEvent e = shotEvent(hand, weapon, c, shot.threshold);
        e.slot = i;
        e.objPad = obj ? obj->pad : -1;
        e.hitResult = int32_t(h.hitPart);
        e.doDamage = int32_t(h.doDamage);
        e.distance = h.distance;
        e.mtx = h.mtxIndex;
        e.texture = h.surface.texture;
        e.hitBg = c.hitBg;
        e.hitSomething = c.hitBg | c.tileWall;
        // The count before this hit: the first damaging hit is traced with 0.
        e.hitCount = hitCount;
        e.shootThrough = budget;
        traceCopy3(e.pos, &h.surface.pos.x);
        traceCopy3(e.normal, &h.surface.normal.x);
        portTraceShotEvent("queued_hit", h.prop, e);
        if (isChrProp(h.prop)) chrApplyShotHit(&shot, &h);
        else if (isObjectProp(h.prop)) objApplyShotHit(&shot, &h);
        if (!h.doDamage) continue;
        // hitCount is raised before the comparison, so a budget of 0 never matches and leaves the
        // background in place. With budget 1 the first damaging hit clears both flags, and the
        // handler then returns without a wall impact.
        if (++hitCount == budget) {
            c.hitBg = c.tileWall = 0;
            shotBgTracePrintf("clear-background frame=%d slot=%d hit_count=%d shoot_through=%d prop=%p type=%d",
                              g_GlobalTimer, i, hitCount, budget, static_cast<void*>(h.prop), int(h.prop->type));
            TraceShotEvent clear = shotEvent(hand, weapon, c, shot.threshold);
            clear.slot = i;
            clear.hitResult = int32_t(h.hitPart);
            clear.doDamage = int32_t(h.doDamage);
            clear.distance = h.distance;
            clear.mtx = h.mtxIndex;
            clear.texture = h.surface.texture;
            clear.hitCount = hitCount;
            clear.shootThrough = budget;
            portTraceShotEvent("clear_background", h.prop, clear);
        }
    }
    return hitCount;
}

// The wall's impact, light, hit edit and blast; true when the end of the shot sparks.
bool impactBackground(const ShotRecord& shot, int32_t hand, int32_t hitCount, int32_t budget, const BgCandidate& c) {
    const int32_t weapon = shot.weapon;
    const SurfaceHit& hit = c.hit;
    const int32_t texture = hit.texture;
    const int32_t cls = chrpropSurfaceClass(texture);
    const SurfaceTypeRecord* type = g_SurfaceTypes[cls];
    // The count check also guards the modulo below. When the mark is skipped, no random number is
    // drawn.
    if (type->impactCount != 0 && weapon != ITEM_WATCH_LASER) {
        // Class 4 lists impacts 4, 5 and 6: a random value of 7 gives index 1 and so impact 5.
        const int32_t impact = type->impacts[randomGetNext() % type->impactCount];
        shotBgTracePrintf("create-world frame=%d impact=%d room=%d pos=(%.2f,%.2f,%.2f) normal=(%.3f,%.3f,%.3f) "
                          "texture=%d",
                          g_GlobalTimer, impact, c.best, double(hit.pos.x), double(hit.pos.y), double(hit.pos.z),
                          double(hit.normal.x), double(hit.normal.y), double(hit.normal.z), texture);
        TraceShotEvent e = shotEvent(hand, weapon, c, shot.threshold);
        e.distance = c.impactDepth;
        e.texture = texture;
        e.hitBg = c.hitBg;
        e.hitSomething = 1;
        e.hitCount = hitCount;
        e.shootThrough = budget;
        e.impact = impact;
        traceCopy3(e.pos, &hit.pos.x);
        traceCopy3(e.normal, &hit.normal.x);
        portTraceShotEvent("create_world", nullptr, e);
        portTraceBulletImpactMaterial(texture, cls, impact);
        explosionCreateBulletImpact(&hit.pos, &hit.normal, impact, c.best, nullptr, -1, 0);
    }
    if (check_if_imageID_is_light(texture)) shoot_out_light_at_hit(hit.command, hit.triIndex, c.best);
    recall_joy2_hits_edit_flag(weapon, &hit.pos, texture);
    // No blast for classes 5 and 6 or for a hit without a texture. The room list passed on holds
    // the hit's room and its end mark.
    if (texture >= 0 && cls != 5 && cls != 6) {
        const uint8_t rooms[2] = {uint8_t(c.best), PROP_NO_ROOM};
        explosionCreate(nullptr, &hit.pos, c.tile, 1, 0, get_cur_playernum(), rooms, 0);
    }
    return true;
}

} // namespace

// Fires one shot for the hand: aim, background, props, hits, then whatever is left at the end of
// the ray. The background comes first because its depth limits the props, and the hits come before
// the impact because they can use the shot up. Returns 1 when the shot reached a surface or tile
// wall, 0 when it did not or there was no weapon or player.
int32_t chraiDefaultWeaponFireHandler(int32_t hand) {
    PropRecord* player = get_curplayer_positiondata();
    const int32_t weapon = getCurrentPlayerWeaponId(hand);
    if (weapon <= 0 || !player) return 0;
    // Begun after the early return, so both exits below can close it; a new exit must call
    // portTraceEndShot too.
    const int32_t traceId = portTraceBeginShot();
    ShotRecord shot = aimShot(hand, weapon);

    const Coord3d far = add(shot.worldOrigin, shot.worldDir, kFarReach);
    BgCandidate c;
    testBackground(player, shot, far, hand, c);
    // A wall at depth 1200 gives a limit of 300, one at 150 keeps 150.
    if (weapon == ITEM_WATCH_LASER) c.limit = std::min(kLaserReach, c.limit);
    // Must be set before the scan, since queueing a hit compares with the threshold and may lower
    // it.
    shot.threshold = c.limit;

    scanProps(player, shot, hand);
    const int32_t budget = tavowalkItemGetObjectsShootThrough(weapon) & 0xFF;
    const int32_t hitCount = applyHits(shot, hand, budget, c);

    // Covers both a shot that met nothing and one whose budget was spent on props.
    if (!c.hitBg && !c.tileWall) {
        shotBgTracePrintf("return frame=%d reason=no-impact-after-props hit_bg=%d hit_something=%d hit_count=%d "
                          "threshold=%.2f",
                          g_GlobalTimer, c.hitBg, c.hitBg | c.tileWall, hitCount, double(shot.threshold));
        TraceShotEvent e = shotEvent(hand, weapon, c, shot.threshold);
        e.hitCount = hitCount;
        e.shootThrough = budget;
        portTraceShotEvent("return_no_impact", nullptr, e);
        portTraceEndShot(traceId);
        return 0;
    }

    Coord3d endPoint = c.hitBg ? c.hit.pos : far;
    bool sparks = false;
    // Tests impactDepth because limit has already been cut to the laser's reach and could not
    // exceed it.
    if (weapon == ITEM_WATCH_LASER && c.impactDepth > kLaserReach) {
        // Beyond the laser's reach: a beam end and nothing else.
    } else if (c.hitBg) {
        sparks = impactBackground(shot, hand, hitCount, budget, c);
    } else {
        // A tile wall has no surface, so the far point and texture -1 are reported in its place.
        recall_joy2_hits_edit_flag(weapon, &far, -1);
        sparks = true;
    }
    // With a unit direction, a surface 100 units away puts the beam end at 74.
    endPoint = add(endPoint, shot.worldDir, -kBeamPullBack);
    gunSetHandsBeamEnd(&endPoint);
    if (sparks) create_bullet_spark(&endPoint, 1, kSparkSize, c.best);
    portTraceEndShot(traceId);
    return 1;
}
