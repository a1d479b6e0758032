// obj_use.cpp -- whether the current player can use an object now, and the object's part in collision
// tests: switching it in and out and handing out its footprint.
#include <cmath>

#include "game/math/gmath.h"
#include "game/obj/obj.h"
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "game/prop/prop_trace.h"
#include "game/stan/stan.h"
#include "platform/boot/crash.h"

namespace {

constexpr uint8_t kTypeAlarm = 5;
constexpr uint8_t kTypeAircraft = 40;
constexpr uint32_t kRuntimeUsable = 0x01 | 0x02 | 0x10;
constexpr uint32_t kFlagAircraftUse = 0x20000000;
constexpr uint32_t kFlag2NeedsSight = 0x00000800;

// Limits of one kind of reach: the squared distance in the ground plane, which spares a square
// root, the height difference either way, and the angle in radians to either side of the look.
struct Reach {
    float xz2, y, angle;
};
constexpr Reach kNear = {40000.0f, 200.0f, 0.3926991f};   // 200 units, pi / 8
constexpr Reach kAircraft = {160000.0f, 400.0f, 2.0943952f}; // 400 units, 2 pi / 3

// These pieces are joined as adjacent string literals, so the arguments must follow in the same
// order: frame, obj, type and pad for the head, four flag words, then six coordinates.
#define OBJ_USE_HEAD "frame=%d event=interact_test obj=%d type=%d pad=%d result="
#define OBJ_USE_FLAGS "propflags=0x%02x flags=0x%08x flags2=0x%08x runtime=0x%08x"
#define OBJ_USE_PLACES "player=(%.2f,%.2f,%.2f) obj=(%.2f,%.2f,%.2f)"

} // namespace

// Runs the checks in turn and reports through g_InteractProp. The return value is 1 on every path
// and says nothing about the outcome. The prop is only set here, not cleared, so of several that
// pass, the last one tested stays.
int32_t objTestForInteract(PropRecord* prop) {
    ObjectRecord* obj = prop ? static_cast<ObjectRecord*>(prop->record) : nullptr;
    if (!obj) return 1;
    const bool traced = objectTraceMatchesObject(obj) != 0;
    const int frame = g_frame_count_diag;
    const int model = obj->modelnum, type = obj->type, pad = obj->pad;
    const unsigned propflags = prop->flags;
    // 1. Something the use button works on at all.
    if (obj->type != kTypeAlarm && !(obj->flags & OBJFLAG_USE_COLLECT) && !(obj->runtimeflags & kRuntimeUsable)) {
        if (traced)
            objectTracePrintf(OBJ_USE_HEAD "rejected reason=not_interactable " OBJ_USE_FLAGS, frame, model, type, pad,
                              propflags, obj->flags, obj->flags2, obj->runtimeflags);
        return 1;
    }
    // 2. Intact, not switched off, on screen.
    const bool healthy = objIsHealthy(obj);
    const bool canActivate = !(obj->flags & OBJFLAG_UNUSABLE);
    const bool onscreen = prop->flags & PROPFLAG_ONSCREEN;
    if (!healthy || !canActivate || !onscreen) {
        if (traced)
            objectTracePrintf(OBJ_USE_HEAD "rejected reason=state onscreen=%d healthy=%d can_activate=%d " OBJ_USE_FLAGS,
                              frame, model, type, pad, int(onscreen), int(healthy), int(canActivate), propflags,
                              obj->flags, obj->flags2, obj->runtimeflags);
        return 1;
    }
    PropRecord* self = get_curplayer_positiondata();
    if (!self) return 1;
    // 3. Within reach, farther for an aircraft that is entered.
    const Reach& reach = obj->type == kTypeAircraft && (obj->flags & kFlagAircraftUse) ? kAircraft : kNear;
    const Coord3d& p = self->pos;
    const Coord3d& o = obj->runtimepos;
    const float dx = o.x - p.x, dy = o.y - p.y, dz = o.z - p.z;
    const float xz2 = dx * dx + dz * dz;
    // The limits themselves are out of reach: dx = 120 and dz = 160 give 14400 + 25600 = 40000,
    // which is not below 40000. Written with a negated comparison, the test also rejects a NaN.
    if (!(xz2 < reach.xz2) || !(std::fabs(dy) < reach.y)) {
        if (traced)
            objectTracePrintf(OBJ_USE_HEAD "rejected reason=range " OBJ_USE_FLAGS " xz=%.3f xz_limit=%.3f y=%.3f "
                                           "y_limit=%.3f " OBJ_USE_PLACES,
                              frame, model, type, pad, propflags, obj->flags, obj->flags2, obj->runtimeflags,
                              double(xz2), double(reach.xz2), double(dy), double(reach.y), double(p.x), double(p.y),
                              double(p.z), double(o.x), double(o.y), double(o.z));
        return 1;
    }
    // 4. Within the angle of the player's look.
    const float a = gmath::atan2f(dx, dz);
    // Used as radians despite its name, with 0 along +z like the angle above.
    const float r = get_curplay_horizontal_rotation_in_degrees();
    float diff = a - r;
    // The difference is folded into 0 to pi, so that a look just short of a full turn still
    // matches. With a = 0.1 and r = 6.2, -6.1 becomes 0.183, inside pi / 8; with the two swapped,
    // 6.1 is above pi and becomes 0.183 as well.
    if (r > a) diff += gmath::kTwoPi;
    if (diff > gmath::kPi) diff = gmath::kTwoPi - diff;
    const char* reason = nullptr;
    if (diff > reach.angle) reason = "angle";
    // 5. In sight, for the objects that ask for it.
    if (!reason && (obj->flags2 & kFlag2NeedsSight)) {
        // The walk moves its tile pointer, so a copy is used and the player's own floorTile stays.
        // A player without a tile has no sight of the object.
        StanTile* tile = self->floorTile;
        if (!tile || !walkTilesBetweenPoints_NoCallback(&tile, p.x, p.z, prop->pos.x, prop->pos.z))
            reason = "line_of_sight";
    }
    if (traced)
        objectTracePrintf(OBJ_USE_HEAD "%s%s " OBJ_USE_FLAGS " xz=%.3f y=%.3f angle=%.5f limit=%.5f " OBJ_USE_PLACES,
                          frame, model, type, pad, reason ? "rejected reason=" : "selected", reason ? reason : "",
                          propflags, obj->flags, obj->flags2, obj->runtimeflags, double(xz2), double(dy), double(diff),
                          double(reach.angle), double(p.x), double(p.y), double(p.z), double(o.x), double(o.y),
                          double(o.z));
    // 6.
    if (!reason) g_InteractProp = prop;
    return 1;
}

// Only the state bit changes; the block stays attached, and objGetCollisionFootprint hides it
// while the bit is set. A vehicle's step switches itself off this way during its own path test and
// on again afterwards.
void objSetCollisionEnabled(PropRecord* prop, int32_t enable) {
    ObjectRecord* obj = prop ? static_cast<ObjectRecord*>(prop->record) : nullptr;
    if (!obj) return;
    if (enable) obj->state &= uint8_t(~OBJSTATE_NO_COLLISION);
    else obj->state |= OBJSTATE_NO_COLLISION;
}

// A null points and a count of 0 mean no footprint, and then ymin and ymax are left unwritten, so
// the caller has to look at count first. The points are lent from the object's own block, not
// copied.
void objGetCollisionFootprint(PropRecord* prop, PlanePoint** points, int32_t* count, float* ymin, float* ymax) {
    *points = nullptr;
    *count = 0;
    ObjectRecord* obj = prop ? static_cast<ObjectRecord*>(prop->record) : nullptr;
    if (!obj) return;
    auto* block = static_cast<ObjCollisionBlock*>(obj->collision);
    const bool active = block && (obj->flags & OBJFLAG_COLLISION_BLOCK) && !(obj->state & OBJSTATE_NO_COLLISION);
    if (active) {
        *points = block->points;
        *count = int32_t(block->count);
        *ymin = block->ymin;
        *ymax = block->ymax;
    }
    if (prop->type != kPropDoor) return;
    const auto* door = reinterpret_cast<const DoorObject*>(obj);
    if (active)
        doorTracePrintf("collision active obj=%d openPos=%.3f state=%d unk00=%d y=[%.3f,%.3f] flags=0x%08x "
                        "stateFlags=0x%08x",
                        int(obj->modelnum), double(door->openPos), int(door->doorState), int(*count), double(*ymin),
                        double(*ymax), obj->flags, unsigned(obj->state));
    else
        doorTracePrintf("collision missing obj=%d col=%p flags=0x%08x state=0x%08x openPos=%.3f perimFrac=%.3f",
                        int(obj->modelnum), obj->collision, obj->flags, unsigned(obj->state), double(door->openPos),
                        double(door->perimFrac));
}
