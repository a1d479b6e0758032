// prop_bounds.cpp -- what a prop offers the collision code: its outline and height range by type, the
// point-in-outline test, the collision-type masks, and the lookups of objects at a pad or a point.
#include "game/chr/chr.h"
#include "game/obj/obj.h"
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "game/prop/prop_local.h"
#include "game/setup/setup.h"
#include "game/stan/stan.h"
#include "game/tavoview/tavoview.h"

namespace {

constexpr uint32_t kFlagCdType800 = 0x00000800;
constexpr uint32_t kFlagCdExcluded = 0x04000000;
constexpr uint32_t kFlagCdNeeded = 0x00020000;
constexpr uint32_t kFlag2DoorCdType = 0x20000000;

// Gives null for an index outside the four player slots, so callers must test the result.
PlayerRecord* playerOf(PropRecord* prop) {
    const int32_t i = getPlayerPointerIndex(prop);
    return i >= 0 && i < 4 ? g_playerPointers[i] : nullptr;
}

} // namespace

// For a null prop, or a type without an outline such as a weapon, the count is 0 and the two
// heights are left unwritten. Callers must test the count before they use the heights, or set them
// beforehand.
void chraiGetCollisionBounds(PropRecord* prop, PlanePoint** points, int32_t* count, float* lowerY, float* upperY) {
    *points = nullptr;
    *count = 0;
    if (!prop) return;
    switch (prop->type) {
    case kPropChr: {
        float ymax = 0.0f, ymin = 0.0f;
        // This call takes the upper height before the lower one, the reverse of the order here, so
        // the values pass through locals.
        chrUpdateCollisionBounds(prop, points, count, &ymax, &ymin);
        *lowerY = ymin;
        *upperY = ymax;
        break;
    }
    case kPropPlayer: tavoviewGetPropHeightRelatedValues(prop, points, count, lowerY, upperY); break;
    case kPropObject:
    case kPropDoor: objGetCollisionFootprint(prop, points, count, lowerY, upperY); break;
    default: break;
    }
}

void chraiGetCollisionBoundsWithoutY(PropRecord* prop, PlanePoint** points, int32_t* count) {
    float lower = 0.0f, upper = 0.0f;
    chraiGetCollisionBounds(prop, points, count, &lower, &upper);
}

// Walks the edges and compares the sign of each cross product: a point inside a convex outline
// lies on the same side of them all, whichever way the outline runs. For the square (0,0), (2,0),
// (2,2), (0,2), the point (1,1) gives -2 at each edge, while (3,1) gives -2 and then 2 and is
// rejected.
int32_t chrpropTestPointInPolygon(const PlanePoint* point, const PlanePoint* points, int32_t count) {
    if (count <= 0) return 0;
    int sign = 0;
    for (int32_t i = 0; i < count; ++i) {
        const PlanePoint& a = points[i];
        const PlanePoint& b = points[(i + 1) % count];
        const float cross = (b.z - a.z) * (point->x - a.x) - (b.x - a.x) * (point->z - a.z);
        // A point exactly on an edge's line says nothing about the side, so the other edges decide
        // and the border counts as inside.
        if (cross == 0.0f) continue;
        const int s = cross > 0.0f ? 1 : -1;
        if (sign == 0) sign = s;
        else if (s != sign) return 0;
    }
    return 1;
}

// Only the radius gets a default. The other two values are written for characters and players
// alone, so for other types they keep what the caller put there.
void chrpropGetCollisionBounds(PropRecord* prop, float* radius, float* second, float* third) {
    *radius = 0.0f;
    if (!prop) return;
    if (prop->type == kPropChr) chrGetChrWidthHeight(prop, radius, second, third);
    else if (prop->type == kPropPlayer) {
        tavoviewGetCollisionRadius(prop, radius, second, third);
    }
}

// Only characters and players have a ground height of their own; others, and a player prop without
// a player record, give 0, which cannot be told from a real height of 0.
float propGetGroundHeight(PropRecord* prop) {
    if (!prop) return 0.0f;
    if (prop->type == kPropChr) return chrGetChrGround(prop);
    if (prop->type == kPropPlayer) {
        PlayerRecord* player = playerOf(prop);
        return player ? tavoviewGetPlayerStanHeight(player) : 0.0f;
    }
    return 0.0f;
}

void propSetCollisionEnabled(PropRecord* prop, int32_t on) {
    if (!prop) return;
    switch (prop->type) {
    case kPropObject:
    case kPropDoor:
    case kPropWeapon: objSetCollisionEnabled(prop, on); break;
    case kPropChr:
        if (ChrRecord* chr = static_cast<ChrRecord*>(prop->record)) chrSetMoving(chr, on);
        break;
    case kPropPlayer: tavoviewUpdateGuardTankFlagsRelated(prop, on); break;
    default: break;
    }
}

// Gives one of closed, open or ajar from the door's position, plus an extra bit from its flags.
// Closed is tested first, so a door whose maxFrac is 0 counts as closed at position 0. A missing
// record also counts as closed.
int32_t propDoorGetCdTypes(PropRecord* prop) {
    const DoorObject* door = prop ? static_cast<const DoorObject*>(prop->record) : nullptr;
    if (!door) return CDTYPE_CLOSED_DOORS;
    int32_t types = door->openPos <= 0.0f ? CDTYPE_CLOSED_DOORS
                    : door->openPos >= door->maxFrac ? CDTYPE_OPEN_DOORS
                                                     : CDTYPE_AJAR_DOORS;
    if (door->base.flags2 & kFlag2DoorCdType) types |= CDTYPE_DOORS_20000000;
    return types;
}

int32_t propIsOfCdType(PropRecord* prop, int32_t mask) {
    if (!prop) return 0;
    switch (prop->type) {
    case kPropDoor: {
        const ObjectRecord* door = static_cast<const ObjectRecord*>(prop->record);
        // The exclusion flag counts only when the caller's mask asks for it, and it comes before
        // the general door test so that it can overrule it.
        if ((mask & CDTYPE_NOT_04000000) && door && (door->flags & kFlagCdExcluded)) return 0;
        // The general door bits match a door in whatever position; without them the door's present
        // state has to match.
        if (mask & CDTYPE_DOORS) return 1;
        return (propDoorGetCdTypes(prop) & mask) != 0;
    }
    case kPropPlayer: return (mask & CDTYPE_PLAYERS) != 0;
    case kPropChr: return (mask & CDTYPE_CHRS) != 0;
    case kPropObject:
    case kPropWeapon: {
        const ObjectRecord* obj = static_cast<const ObjectRecord*>(prop->record);
        const uint32_t flags = obj ? obj->flags : 0;
        if ((mask & CDTYPE_NOT_04000000) && (flags & kFlagCdExcluded)) return 0;
        // Like the test above it, this bit only narrows the result; the object must still match
        // its class below.
        if ((mask & CDTYPE_NEEDS_20000) && !(flags & kFlagCdNeeded)) return 0;
        return (mask & (flags & kFlagCdType800 ? CDTYPE_OBJECTS_800 : CDTYPE_OBJECTS)) != 0;
    }
    default: return 0; // explosions and smoke have no object flags to test
    }
}

// Turns the point into the pad's own axes and compares each with its range, widened by the margin
// at both ends. The third axis is up x look: up (0,1,0) and look (0,0,1) give (1,0,0). The
// distances are true lengths only if up and look are unit vectors at right angles.
int32_t propPosInBoundPadBox(const Coord3d* point, float margin, const BoundPadRecord* bp) {
    if (!point || !bp) return 0;
    const PadRecord& p = bp->pad;
    const float d[3] = {point->x - p.pos.x, point->y - p.pos.y, point->z - p.pos.z};
    const float* u = p.up;
    const float* l = p.look;
    const float s[3] = {u[1] * l[2] - u[2] * l[1], u[2] * l[0] - u[0] * l[2], u[0] * l[1] - u[1] * l[0]};
    const float along = l[0] * d[0] + l[1] * d[1] + l[2] * d[2];
    const float up = u[0] * d[0] + u[1] * d[1] + u[2] * d[2];
    const float across = s[0] * d[0] + s[1] * d[1] + s[2] * d[2];
    return along >= bp->zmin - margin && along <= bp->zmax + margin && up >= bp->ymin - margin &&
           up <= bp->ymax + margin && across >= bp->xmin - margin && across <= bp->xmax + margin;
}

// Returns the first match in list order; doors and weapons placed at the same pad are passed over.
ObjectRecord* scan_position_data_table_for_normal_object_at_preset(int32_t pad) {
    for (PropRecord* p = ptr_obj_pos_list_current_entry; p; p = p->next) {
        if (p->type != kPropObject) continue;
        ObjectRecord* obj = static_cast<ObjectRecord*>(p->record);
        if (obj && obj->pad == pad) return obj;
    }
    return nullptr;
}

// Compares only the x and z of the point, so an object above or below it in the same room matches
// too. The room is that of the object's floor tile, so an object without one is never found.
ObjectRecord* objFindAtPosInRoom(const Coord3d* point, int32_t room) {
    const PlanePoint at = {point->x, point->z};
    for (PropRecord* p = ptr_obj_pos_list_current_entry; p; p = p->next) {
        if (p->type != kPropObject || !p->floorTile || p->floorTile->room != room) continue;
        PlanePoint* outline = nullptr;
        int32_t n = 0;
        chraiGetCollisionBoundsWithoutY(p, &outline, &n);
        if (n > 0 && chrpropTestPointInPolygon(&at, outline, n)) return static_cast<ObjectRecord*>(p->record);
    }
    return nullptr;
}
