// obj_door_motion.cpp -- doors in play: the door branch of the object tick, the motion step of a ring
// with its collision rollback, the distance fade, the eyelid and iris poses, and the player's use.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "game/lang/lang.h"
#include "game/lv/lv.h"
#include "game/math/gmath.h"
#include "game/model/model.h"
#include "game/music/music.h"
#include "game/obj/obj_local.h"
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "game/prop/prop_trace.h"
#include "game/setup/setup.h"
#include "game/snd/snd.h"

namespace {

// Steps doors from tick to tick and decides whether the player is aiming at one and may open it.
// doorTick settles the timed, interlocked and falling cases, then hands the ring of linked doors
// to doorTickMotion, where either the whole ring keeps its new position or the whole ring goes
// back. Use has two stages: doorTestForInteract puts at most one target into g_InteractProp, and
// propdoorInteract checks keys, side and padlock before starting a movement. The field stepTime
// has two roles: a timer stamp between steps, and the old position during one.
constexpr float kAimHalfWidth = 0.34906587f; // 20 degrees either side of the aim
constexpr float kUseReachXz2 = 40000.0f;     // 200 units
constexpr float kUseReachY = 200.0f;
constexpr float kBoundPadMargin = 150.0f;
constexpr float kEyeForward = 22.5f; // 30 x 0.75 ahead of the player
constexpr float kIrisTurnFraction = 0.3f;
constexpr int16_t kIrisOpeningSound = 202, kIrisClosingSound = 203;
constexpr int kIrisLeaves = 12;
constexpr uint32_t kKeySideShift = 27;
constexpr uint32_t kKeySideFromBehind = 1, kKeySideFromFront = 2;


// The door, then its linked doors in ring order.
template <typename Fn>
void forEachInRing(DoorObject* door, Fn&& fn) {
    fn(door);
    doorForEachLinked(door, fn);
}

// A room list ends at PROP_NO_ROOM or at the end of its array. The sizeof bound equals the number
// of entries only as long as an entry is one byte.
bool sharesRoom(const PropRecord* a, const PropRecord* b) {
    for (size_t i = 0; i < sizeof a->rooms && a->rooms[i] != PROP_NO_ROOM; ++i)
        for (size_t j = 0; j < sizeof b->rooms && b->rooms[j] != PROP_NO_ROOM; ++j)
            if (a->rooms[i] == b->rooms[j]) return true;
    return false;
}

} // namespace

// Where a node of the pose models sits in its model.
Coord3d objSwitchNodePosition(const ModelNode* node) {
    // The two node kinds keep their offset in different record types, hence the separate casts.
    // Any other node counts as sitting at the model's origin, so a leaf hung from it turns about
    // that point.
    if (node->data && modelNodeType(node) == MODELNODE_GROUP) {
        const auto* g = static_cast<const ModelNodeGroupRecord*>(node->data);
        return {g->x, g->y, g->z};
    }
    if (node->data && modelNodeType(node) == MODELNODE_GROUPSIMPLE) {
        const auto* g = static_cast<const ModelNodeGroupSimpleRecord*>(node->data);
        return {g->x, g->y, g->z};
    }
    return {0.0f, 0.0f, 0.0f};
}

// A leaf: the turn, then the node's place, then matrix 0.
void objLeafMatrix(const Mtxf& base, const ModelNode* node, const Mtxf& turn, Mtxf* out) {
    // The offset is added after the turn and is not turned itself, so the leaf rotates about its
    // own node; the base matrix then carries it to where the door stands.
    Mtxf placed = turn;
    const Coord3d at = objSwitchNodePosition(node);
    placed.m[3][0] += at.x;
    placed.m[3][1] += at.y;
    placed.m[3][2] += at.z;
    matrix_4x4_multiply(&base, &placed, out);
}

// ---- The door branch of the object tick ----

void doorTick(DoorObject* door) {
    ObjectRecord& o = door->base;
    // 1. Automatic close, once the door has stood open long enough.
    if (door->openedTime != 0 && door->doorState == DOORSTATE_IDLE && !(o.flags & OBJFLAG_STARTS_OPEN) &&
        door->autoCloseTicks < uint32_t(g_GlobalTimer) - door->openedTime) {
        // The unsigned subtraction gives the elapsed ticks even across a wrap of the timer. Opened
        // at 1000 with a delay of 300, the door still stands open at 1300 and starts to close at
        // 1301.
        doorTraceDoorPrintf(&o, "auto close opened=%u now=%u delay=%u", door->openedTime, uint32_t(g_GlobalTimer),
                            door->autoCloseTicks);
        doorActivate(door, DOORSTATE_CLOSING);
    }
    // 2. The interlock: open once every partner is shut.
    if (door->doorState == DOORSTATE_WAITING) {
        // Taken as shut until a partner proves otherwise, so a waiting door without partners opens
        // at once.
        bool shut = true;
        doorForEachLinked(door, [&](DoorObject* d) {
            if (d->doorState != DOORSTATE_IDLE || d->openPos > 0.0f) shut = false;
        });
        if (shut) {
            doorTraceDoorPrintf(&o, "state obj=%d %d->%d portal=%d openPos=%.3f", int(o.modelnum), 3, 1,
                                int(door->portal), double(door->openPos));
            // doorStartOpen runs the effects but does not set the state, so both lines are needed.
            // With the state set here, the motion step at the end of this tick can already move
            // the door.
            doorStartOpen(door);
            door->doorState = DOORSTATE_OPENING;
        }
    }
    // 3. A falling door goes once no intact lock holds it.
    if (door->doorType == DOORTYPE_FALLING &&
        (door->doorState == DOORSTATE_IDLE || door->doorState == DOORSTATE_WAITING) && door->openPos <= 0.0f &&
        doorIsPadlockFree(&o))
        doorActivateWrapper(o.prop);
    // 4. One step per timer value for the whole ring.
    if (int32_t(door->stepTime) < g_GlobalTimer || g_ClockTimer == 0) doorTickMotion(door);
}

// The old position goes into stepTime as raw float bits, even for a door at rest, because
// doorTickMotion may have to put the whole ring back. Until the step stamps the timer again,
// stepTime must not be read as a time. The result is 1 for a door in motion and 0 for one at rest.
int32_t updateDoorDisplacement(DoorObject* door) {
    door->stepTime = std::bit_cast<uint32_t>(door->openPos);
    if (door->doorState != DOORSTATE_OPENING && door->doorState != DOORSTATE_CLOSING) return 0;
    const float from = door->openPos, speedFrom = door->speed;
    const float target = door->doorState == DOORSTATE_OPENING ? door->maxFrac : 0.0f;
    chrobjApplySpeed(&door->openPos, target, &door->speed, door->accel, door->decel, door->maxSpeed);
    // The clamp lands exactly on maxFrac or 0, the two values by which doorTickMotion recognises
    // the end of a movement.
    if (door->openPos >= door->maxFrac) door->openPos = door->maxFrac;
    else if (door->openPos <= 0.0f) door->openPos = 0.0f;
    doorTraceDoorPrintf(&door->base, "displace state=%d pos=%.6f->%.6f speed=%.6f->%.6f target=%.6f maxSpeed=%.6f",
                        int(door->doorState), double(from), double(door->openPos), double(speedFrom),
                        double(door->speed), double(target), double(door->maxSpeed));
    return 1;
}

// Called for one door, but works through its whole ring in passes: move, test, then commit or
// undo. One door that hits something also holds back its partners, so a pair of doors stays in
// step.
void doorTickMotion(DoorObject* door) {
    // 1. Displacement of the whole ring, each door remembering where it was.
    bool moved = false;
    // The call stands before the or, so it runs for each door. The other way round, the first
    // moving door would keep the rest from being moved and from saving their old positions.
    forEachInRing(door, [&](DoorObject* d) { moved = updateDoorDisplacement(d) != 0 || moved; });
    // 2. At rest: a clipped door draws from its own copy of the vertices.
    if (!moved) {
        forEachInRing(door, [](DoorObject* d) {
            if (!(d->doorFlags & DOORFLAG_CLIPPED) || !d->clipVertices) return;
            ModelNode* node = doorCollisionNode(d);
            if (!node) return;
            const auto* rec = static_cast<const ModelNodeDlCollisionRecord*>(node->data);
            void* vtx = nullptr;
            void* gdl = modelGetDlColRuntimePointers(d->base.model, node, &vtx, nullptr);
            // The first step at rest copies the vertices in use into the door's own stage memory
            // and points the model there; after that the pointers match and nothing is copied
            // until doorClipModelVertices changes them. Four vertices of 16 bytes make the 64, so
            // 24 vertices copy 384 bytes.
            if (vtx != d->clipVertices) {
                if (vtx && rec->vertexCount > 0) std::memcpy(d->clipVertices, vtx, size_t(rec->vertexCount / 4) * 64);
                modelSetDlColRuntimePointers(d->base.model, node, d->clipVertices, gdl);
            }
        });
        // The whole ring gets the same stamp, so with the clock running a partner's own tick at
        // this timer value skips the step and the ring is not moved twice.
        forEachInRing(door, [](DoorObject* d) { d->stepTime = uint32_t(g_GlobalTimer); });
        return;
    }
    // 3. The new polygons against the other props of their rooms.
    bool blocked = false;
    forEachInRing(door, [&](DoorObject* d) {
        // After the first hit the remaining doors need no test: the undo pass rebuilds the polygon
        // of the whole ring.
        if (blocked) return;
        doorUpdateCollisionBbox(d);
        if (d->base.prop && !chrobjPropIsClearOfProps(d->base.prop)) {
            doorTraceDoorPrintf(&d->base, "collision blocked state=%d openPos=%.6f rollback=%.6f speed=%.6f",
                                int(d->doorState), double(d->openPos), double(std::bit_cast<float>(d->stepTime)),
                                double(d->speed));
            blocked = true;
        }
    });
    // 4. Ends of movement, or the whole ring back where it was.
    forEachInRing(door, [&](DoorObject* d) {
        if (!blocked) {
            if (d->doorState == DOORSTATE_OPENING && d->openPos >= d->maxFrac) {
                doorTraceDoorPrintf(&d->base, "finish-open transition openPos=%.6f maxFrac=%.6f", double(d->openPos),
                                    double(d->maxFrac));
                d->doorState = DOORSTATE_IDLE;
                d->speed = 0.0f;
                // The automatic close counts from here. The closing branch below stores 0 instead,
                // which switches that count off for a shut door.
                d->openedTime = uint32_t(g_GlobalTimer);
                doorFinishOpen(d);
            } else if (d->doorState == DOORSTATE_CLOSING && d->openPos <= 0.0f) {
                doorTraceDoorPrintf(&d->base, "finish-close transition openPos=%.6f", double(d->openPos));
                d->doorState = DOORSTATE_IDLE;
                d->speed = 0.0f;
                d->openedTime = 0;
                doorFinishClose(d);
            }
            doorShadeFromTile(d);
        } else {
            // stepTime still holds the position saved by updateDoorDisplacement, and has to be
            // read before the stamp at the end of this pass overwrites it.
            const float back = std::bit_cast<float>(d->stepTime);
            doorTraceDoorPrintf(&d->base, "rollback state=%d pos=%.6f->%.6f speed=%.6f", int(d->doorState),
                                double(d->openPos), double(back), double(d->speed));
            // The speed drops to zero but the state stays, so a blocked door tries the same
            // movement again on a later step, starting from rest.
            d->speed = 0.0f;
            d->openPos = back;
            // Some polygons were already built for the refused position, so they are made again
            // once openPos is back.
            doorUpdateCollisionBbox(d);
        }
        // The cut reads the local box, so it has to follow the polygon update for the final
        // openPos: the one from the test pass, or the one just above after a rollback.
        doorClipModelVertices(d);
        d->stepTime = uint32_t(g_GlobalTimer);
    });
}

// ---- Every view ----

void doorUpdateDistanceFade(DoorObject* door) {
    PropRecord* self = currentPlayerGetProp();
    if (!self) return;
    const Coord3d& p = self->pos;
    const Coord3d& d = door->base.runtimepos;
    const float dist = std::sqrt((d.x - p.x) * (d.x - p.x) + (d.y - p.y) * (d.y - p.y) + (d.z - p.z) * (d.z - p.z));
    const float nearDist = float(door->fadeNear), farDist = float(door->fadeFar);
    // Alpha is 0 nearer than fadeNear and 255 beyond fadeFar. With 1000 and 2000, a distance of
    // 1500 gives 0.5 * 255, cut to 127. A far value equal to the near one would divide by zero and
    // a smaller one would turn the ramp round, so both become a hard step at fadeNear.
    if (!(farDist > nearDist)) door->fadeAlpha = dist > nearDist ? 255 : 0; // no range to fade over
    else if (dist > farDist) door->fadeAlpha = 255;
    else if (dist < nearDist) door->fadeAlpha = 0;
    else door->fadeAlpha = int16_t((dist - nearDist) / (farDist - nearDist) * 255.0f);
    // The distance belongs to the current player's view while the portal is shared, so with
    // several players one view must not decide it.
    if (getPlayerCount() != 1 || door->portal < 0) return;
    bool paneHidden = false;
    ModelFileHeader* header = door->base.model ? door->base.model->header : nullptr;
    if (header && header->skeleton == &skeleton_door)
        if (ModelNode* node = modelGetSwitchNodeSafe(header, 0))
            if (auto* rw = static_cast<uint8_t*>(modelGetNodeRwData(door->base.model, node))) paneHidden = *rw == 0;
    // The portal goes off only when the door hides what is behind it: fully opaque, shut, and with
    // switch 0 not turned off. In any other case it is switched on, even if the door is shut.
    if (door->fadeAlpha == 255 && door->openPos <= 0.0f && !paneHidden) doorDeactivatePortal(&door->base);
    else doorActivatePortal(&door->base);
}

// Fills the leaf matrices that follow matrix 0 in renderPos, so matrix 0 must already be in place.
// The count tests make sure the array reaches the last leaf: at least 3 matrices for the eyelid
// and 13 for the iris.
void doorUpdatePartMatrices(DoorObject* door, int32_t handled, float previousOpenPos) {
    ModelInstance* model = door->base.model;
    ModelFileHeader* header = model ? model->header : nullptr;
    if (!header || !model->renderPos) return;
    Mtxf* m = model->renderPos;
    const int32_t count = modelGetRenderPosCount(model);
    if (header->skeleton == &skeleton_eyelid_door && count > 2) {
        // e is a full turn less the open angle, and the second lid gets a full turn less e, so the
        // lids turn by equal amounts in opposite directions: at openPos 30 they stand at 330 and
        // 30 degrees.
        const float e = gmath::kTwoPi - door->openPos * gmath::kTwoPi / 360.0f;
        Mtxf turn;
        if (ModelNode* n = modelGetSwitchNodeSafe(header, 0)) {
            matrix_4x4_set_rotation_around_x(e, &turn);
            objLeafMatrix(m[0], n, turn, &m[1]);
        }
        if (ModelNode* n = modelGetSwitchNodeSafe(header, 1)) {
            matrix_4x4_set_rotation_around_x(gmath::kTwoPi - e, &turn);
            objLeafMatrix(m[0], n, turn, &m[2]);
        }
    } else if (header->skeleton == &skeleton_iris_door && count > kIrisLeaves) {
        const float a1 = door->openPos * gmath::kTwoPi / 360.0f;
        const float t = kIrisTurnFraction * door->maxFrac;
        // Even leaves turn from the start; odd ones wait for 30 percent of the travel and then
        // turn faster, so that both sets arrive together. With maxFrac 90, t is 27: at 27 the odd
        // leaves stand at 0, at 58.5 they are at 31.5 * 90 / 63 = 45, and at 90 they reach 90.
        const float a2 = door->openPos > t
                             ? (door->openPos - t) * door->maxFrac / (door->maxFrac - t) * gmath::kTwoPi / 360.0f
                             : 0.0f;
        for (int n = 1; n <= kIrisLeaves; ++n) {
            ModelNode* node = modelGetSwitchNodeSafe(header, n);
            if (!node) break;
            Mtxf turn;
            matrix_4x4_set_rotation_around_z(n % 2 ? a2 : a1, &turn);
            objLeafMatrix(m[0], node, turn, &m[n]);
        }
        // The sounds mark openPos crossing the point where the odd leaves begin to turn, in either
        // direction, which is why the position before the step is needed. With handled at zero the
        // leaves are posed silently.
        if (handled) {
            int16_t sound = 0;
            if (previousOpenPos <= t && door->openPos > t) sound = kIrisOpeningSound;
            else if (previousOpenPos > t && door->openPos <= t) sound = kIrisClosingSound;
            if (sound)
                if (SoundHandle h = sndPlaySfxTagged(g_musicSfxBufferPtr, sound, nullptr, __FILE__, __LINE__)) {
                    const Coord3d at = door->base.prop ? door->base.prop->pos : door->base.runtimepos;
                    chrobjSndCreatePostEvent(h, &at, 5000.0f, 6000.0f);
                }
        }
    }
}

// ---- The use button ----

void doorGetScreenAngleSpan(DoorObject* door, float* left, float* right, int32_t sideways) {
    // Without a viewer or a pad the door lies behind: never under the aim.
    *left = *right = gmath::kPi;
    PropRecord* self = currentPlayerGetProp();
    const BoundPadRecord* bp = doorGetBoundPad(door);
    if (!self || !bp) return;
    // Used as radians here, whatever the name says: it goes straight into sin and cos and is
    // subtracted from atan2 results.
    const float yaw = get_curplay_horizontal_rotation_in_degrees();
    const float vx = self->pos.x + std::sin(yaw) * kEyeForward, vz = self->pos.z + std::cos(yaw) * kEyeForward;
    const PadRecord& p = bp->pad;
    float ax, az, low, high;
    if (sideways) {
        const Coord3d s = doorPadSide(p);
        ax = s.x;
        az = s.z;
        low = bp->xmin;
        high = bp->xmax;
    } else {
        ax = p.up[0];
        az = p.up[2];
        low = bp->ymin;
        high = bp->ymax;
    }
    const float e1x = p.pos.x + ax * low, e1z = p.pos.z + az * low;
    float e2x = p.pos.x + ax * high, e2z = p.pos.z + az * high;
    // The free edge is turned about the fixed low edge, so the player aims at the panel where it
    // now hangs and not at the doorway. At 90 degrees a panel lying along (1, 0) in x and z points
    // along (0, -1).
    if (door->doorType == DOORTYPE_SWING) {
        float a = door->openPos * gmath::kTwoPi / 360.0f;
        if (door->base.flags & DOOR_FLAG_SWING_REVERSE) a = gmath::kTwoPi - a;
        const float c = std::cos(a), s = std::sin(a), len = high - low;
        e2x = e1x + (ax * c + az * s) * len;
        e2z = e1z + (az * c - ax * s) * len;
    }
    // Measured from the view direction, so 0 is straight ahead. The wrap brings the difference
    // back within half a turn: an edge at 10 degrees seen with a yaw of 350 gives 20, not -340.
    const float a1 = gmath::wrapAngleSigned(gmath::atan2f(e1x - vx, e1z - vz) - yaw);
    const float a2 = gmath::wrapAngleSigned(gmath::atan2f(e2x - vx, e2z - vz) - yaw);
    *left = std::min(a1, a2);
    *right = std::max(a1, a2);
}

int32_t doorTestInteractSpan(DoorObject* door, float left, float right, int32_t sideways) {
    // A result of 0 means the door was taken, 1 that it was not. A distant door passes when both
    // edges lie within 20 degrees of the aim; a wide door close by fails that and has to straddle
    // the aim instead.
    if (std::fabs(left) <= kAimHalfWidth && std::fabs(right) <= kAimHalfWidth) {
        doorTraceDoorPrintf(&door->base, "interact angle select alt=%d mode=direct left=%.5f right=%.5f", int(sideways),
                            double(left), double(right));
        g_InteractProp = door->base.prop;
        return 0;
    }
    // A door seen across its ring: the partners' edges widen the span.
    bool done = false;
    doorForEachLinked(door, [&](DoorObject* d) {
        if (done || (left < 0.0f && right >= 0.0f)) {
            done = true;
            return;
        }
        float l, r;
        doorGetScreenAngleSpan(d, &l, &r, sideways);
        // A span lying to one side of the aim grows only towards it. From -0.5 to -0.1, a partner
        // reaching 0.6 makes it -0.5 to 0.6, which now holds the aim. Once that is so, further
        // partners are skipped.
        if (left >= 0.0f) {
            if (left > 0.0f) left = std::min(left, l);
            if (right < 0.0f) right = std::max(right, r);
        } else if (right < 0.0f) {
            right = std::max(right, r);
        }
    });
    // A spread of half a turn or more is refused, as the aim would then lie between the edges only
    // by going round behind the viewer. It also drops a span widened by a partner without a pad,
    // whose edges are reported at pi: from -0.5 that makes 3.64.
    if (right - left < gmath::kPi && left < 0.0f && right > 0.0f) {
        doorTraceDoorPrintf(&door->base, "interact angle select alt=%d mode=span left=%.5f right=%.5f", int(sideways),
                            double(left), double(right));
        g_InteractProp = door->base.prop;
        return 0;
    }
    doorTraceDoorPrintf(&door->base, "interact angle reject alt=%d left=%.5f right=%.5f", int(sideways), double(left),
                        double(right));
    return 1;
}

int32_t doorTestInteractAngle(DoorObject* door, int32_t sideways) {
    // The first door accepted keeps the target; while one is set, further doors are turned down
    // without measuring them.
    if (g_InteractProp) return 1;
    float left, right;
    doorGetScreenAngleSpan(door, &left, &right, sideways);
    return doorTestInteractSpan(door, left, right, sideways);
}

int32_t doorTestForInteract(PropRecord* prop) {
    auto* door = prop ? static_cast<DoorObject*>(prop->record) : nullptr;
    if (!door) return 1;
    ObjectRecord& o = door->base;
    // 1.
    const bool onscreen = prop->flags & PROPFLAG_ONSCREEN;
    if ((o.flags & OBJFLAG_UNUSABLE) || door->maxFrac <= 0.0f || !onscreen) {
        doorTraceDoorPrintf(&o, "interact unavailable flags=0x%08x maxFrac=%.3f propflags=0x%02x onscreen=%d", o.flags,
                            double(door->maxFrac), unsigned(prop->flags), int(onscreen));
        return 1;
    }
    // 2. Near enough, or inside the door's own box grown a little, in a room they share.
    PropRecord* self = currentPlayerGetProp();
    if (!self) return 1;
    const Coord3d& p = self->pos;
    const Coord3d& d = o.runtimepos;
    // The flat distance stays squared, which saves a root. Offsets of 120 and 160 give exactly
    // 40000, which is already out of direct reach, as the comparison is strict.
    const float xz2 = (d.x - p.x) * (d.x - p.x) + (d.z - p.z) * (d.z - p.z), y = d.y - p.y;
    // Carries the verdict as well as the trace text: if it is still null after both tests, the
    // door is out of reach.
    const char* mode = nullptr;
    if (xz2 < kUseReachXz2 && y > -kUseReachY && y < kUseReachY) mode = "maybe mode=direct";
    else if (const BoundPadRecord* bp = doorGetBoundPad(door);
             bp && sharesRoom(prop, self) && propPosInBoundPadBox(&p, kBoundPadMargin, bp))
        mode = "maybe mode=boundpad";
    doorTraceDoorPrintf(&o,
                        "interact proximity %s xz2=%.3f y=%.3f player=(%.2f,%.2f,%.2f) door=(%.2f,%.2f,%.2f)",
                        mode ? mode : "reject", double(xz2), double(y), double(p.x), double(p.y), double(p.z),
                        double(d.x), double(d.y), double(d.z));
    if (!mode) return 1;
    // 3-4.
    if (g_InteractProp) return 1;
    const int32_t r = doorTestInteractAngle(door, 0);
    // Doors flagged for it get a second try along the pad's side axis, for when the up axis does
    // not run across the player's view.
    if (r == 1 && (o.flags2 & DOOR_FLAG2_SIDEWAYS_AIM) && !g_InteractProp) return doorTestInteractAngle(door, 1);
    return r;
}

// The sign of the offset along the pad's side axis tells the side, and a point exactly on the
// plane counts as in front. A door without a bound pad gives 0, the same answer as for behind.
int32_t posIsInFrontOfDoor(PropRecord* prop, DoorObject* door) {
    const BoundPadRecord* bp = doorGetBoundPad(door);
    if (!prop || !bp) return 0;
    const PadRecord& p = bp->pad;
    const Coord3d s = doorPadSide(p);
    float dot = (prop->pos.x - p.pos.x) * s.x + (prop->pos.y - p.pos.y) * s.y + (prop->pos.z - p.pos.z) * s.z;
    if (door->doorFlags & DOORFLAG_MIRRORED) dot = -dot;
    return dot >= 0.0f ? 1 : 0;
}

void doorsChooseSwingDirection(PropRecord* prop, DoorObject* door) {
    // The direction may change only on a shut door at rest, because the reverse flag also moves
    // the hinge and an open panel would jump.
    if (!door || !(door->base.flags & OBJFLAG_TWO_WAY) || door->doorState != DOORSTATE_IDLE || door->openPos != 0.0f)
        return;
    const bool front = posIsInFrontOfDoor(prop, door) != 0;
    // posIsInFrontOfDoor has already flipped its answer for a mirrored door, and this flips it
    // back, so away from the plane itself the swing depends only on the pad's own side.
    const bool reverse = (door->doorFlags & DOORFLAG_MIRRORED) ? front : !front;
    if (bool(door->base.flags & DOOR_FLAG_SWING_REVERSE) == reverse) return;
    // The flag is toggled and not set, so linked doors that swing opposite ways keep doing so.
    forEachInRing(door, [](DoorObject* d) { d->base.flags ^= DOOR_FLAG_SWING_REVERSE; });
}

int32_t propdoorInteract(PropRecord* prop) {
    auto* door = prop ? static_cast<DoorObject*>(prop->record) : nullptr;
    if (!door) return 0;
    ObjectRecord& o = door->base;
    PropRecord* self = currentPlayerGetProp();
    // 1-2.
    const int32_t inFront = self ? posIsInFrontOfDoor(self, door) : 0;
    const bool hasKeys = door->keyflags == 0 || tavoinvCheckHasKeyFlags(door->keyflags);
    // Two bits of flags2 let a door open without its key from one side: 0x08000000 shifts down to
    // 1, from behind, and 0x10000000 to 2, from the front. This stands in for the key only; a
    // padlock still holds the door.
    const uint32_t side = (o.flags2 >> kKeySideShift) & 3u;
    const bool frontOverride = !hasKeys && side == kKeySideFromFront && inFront;
    const bool backOverride = !hasKeys && side == kKeySideFromBehind && !inFront;
    const bool mayOpen = hasKeys || frontOverride || backOverride;
    // 3.
    const int32_t free = doorIsPadlockFree(&o);
    interactTracePrintf("door check obj=%d keyflags=0x%08x has_keys=%d in_front=%d front_override=%d back_override=%d "
                        "padlock_free=%d flags2=0x%08x state=%d openPos=%.3f",
                        int(o.modelnum), door->keyflags, int(hasKeys), int(inFront), int(frontOverride),
                        int(backOverride), int(free), o.flags2, int(door->doorState), double(door->openPos));
    if (mayOpen && free) {
        interactTracePrintf("door allow obj=%d keyflags=0x%08x state=%d openPos=%.3f", int(o.modelnum), door->keyflags,
                            int(door->doorState), double(door->openPos));
        // The swing has to be chosen before the door is activated, since doorsChooseSwingDirection
        // does nothing once the door has left idle.
        doorsChooseSwingDirection(self, door);
        doorActivateWrapper(prop);
        return 0;
    }
    // 4. Refused: a shut door says it is locked.
    const bool message = door->doorState == DOORSTATE_IDLE && door->openPos < 0.5f;
    interactTracePrintf("door deny obj=%d keyflags=0x%08x state=%d openPos=%.3f hudmsg=%d", int(o.modelnum),
                        door->keyflags, int(door->doorState), double(door->openPos), message ? 1 : 0);
    // A door that is moving or stands open is refused silently and is not marked as used or
    // refused.
    if (!message) return 0;
    if (!(o.flags2 & DOOR_FLAG2_NO_LOCKED_MESSAGE)) {
        // An object may bring its own wording; without one, or with a zero text number, the
        // general locked message is shown.
        const TextOverride* override = tavoinvGetTextbyObj(&o);
        const TextId id = override && override->pickupText ? TextId(override->pickupText) : DOOR_LOCKED_TEXT;
        if (const char* text = langGet(id)) hudmsgBottomShow(text);
    }
    o.runtimeflags |= OBJ_RUNTIME_USED;
    // The mark stays until a later use gets through, when doorActivateWrapper clears it.
    o.flags2 |= DOOR_FLAG2_REFUSED;
    return 0;
}
