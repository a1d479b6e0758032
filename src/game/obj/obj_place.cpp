// obj_place.cpp -- where objects stand and how the floor lights them: the model's box, the collision
// block built from it, the shade colours taken from the standing tile, and every kind of placement.
#include <cmath>
#include <utility>

#include "game/math/gmath.h"
#include "game/model/model.h"
#include "game/obj/obj.h"
#include "game/obj/obj_local.h"
#include "game/prop/prop.h"
#include "game/prop/prop_trace.h"
#include "game/stan/stan.h"

namespace {

constexpr uint8_t kTypeAircraft = 40;
constexpr float kAircraftDrop = 200.0f;
constexpr float kFloorGap = 4.0f; // a standing box's bottom floats this far above the floor
// Used when there is no prop or no standing tile. After refreshShade halves the first three, the
// object ends up with 64, 64, 64, 96.
constexpr uint8_t kNoTileShade[4] = {128, 128, 128, 96};

// Looks at this node and its later siblings only, never at their children. A box node without data
// is passed over and the search goes on.
ModelNodeBboxRecord* firstBoxAmong(ModelNode* node) {
    for (; node; node = node->next)
        if (modelNodeType(node) == MODELNODE_BBOX && node->data) return static_cast<ModelNodeBboxRecord*>(node->data);
    return nullptr;
}

// Rows 0 to 2 are the model's axes after the matrix, scale included, so a bound in model units
// times a row is an offset in the world. Row 3 is the translation.
Coord3d row(const Mtxf& m, int r) { return {m.m[r][0], m.m[r][1], m.m[r][2]}; }
Coord3d minus(const Coord3d& p, const Coord3d& v, float f) { return {p.x - v.x * f, p.y - v.y * f, p.z - v.z * f}; }

float floorAt(StanTile* tile, float x, float z) { return tile ? stanGetPositionYValue(tile, x, z) : 0.0f; }

// `nextcol` from the tile unless the setup's shade is kept, at a quarter of the tile's saturated colour;
// then drawn at once.
void refreshShade(ObjectRecord* obj) {
    if (!(obj->flags & OBJFLAG_KEEP_SHADE)) {
        set_color_shading_from_tile(obj->prop, obj->nextcol);
        // The tile's colour already comes back halved, so this second halving gives the quarter;
        // the fourth channel stays as computed.
        for (int i = 0; i < 3; ++i) obj->nextcol[i] >>= 1;
    }
    // Copies instead of easing as update_color_shading does, so a newly placed object does not
    // fade in from its old place's shade.
    for (int i = 0; i < 4; ++i) obj->shadecol[i] = obj->nextcol[i];
}

// Runs before shading and collision in every placement, since those read the prop's tile, the
// matrix and runtimepos written here. Both positions start out equal; a caller that wants the
// object away from its prop's point overwrites runtimepos afterwards.
void setPlace(ObjectRecord* obj, const Mtxf& m, const Coord3d& pos, StanTile* tile) {
    obj->mtx = m;
    obj->runtimepos = pos;
    if (obj->prop) {
        obj->prop->pos = pos;
        obj->prop->floorTile = tile;
    }
}

// The box bounds in model units, all 0 for a model without a box.
struct Bounds {
    const ModelNodeBboxRecord* box;
    float ymin, ymax, zmin;
};
Bounds boundsOf(ObjectRecord* obj) {
    const ModelNodeBboxRecord* box = chrobjGetBboxFromObjectRecord(obj);
    if (!box) return {nullptr, 0.0f, 0.0f, 0.0f};
    return {box, box->ymin, box->ymax, box->zmin};
}

void placeTrace(const char* what, ObjectRecord* obj, const ModelNodeBboxRecord* box) {
    if (!box) return;
    const Coord3d pos = obj->prop ? obj->prop->pos : obj->runtimepos;
    const float ground = obj->prop ? floorAt(obj->prop->floorTile, pos.x, pos.z) : 0.0f;
    // Going by use, the PosY sum is the lowest point of the turned box and the NegY sum the
    // highest, both as offsets from the object's origin. A box standing on the floor therefore
    // logs a penetration near -4.
    const float lo = obj->runtimepos.y + chrpropSumMatrixPosY(box, &obj->mtx);
    const float hi = obj->runtimepos.y + chrpropSumMatrixNegY(box, &obj->mtx);
    propSetupTracePrintf("%s obj=%d type=%d pad=%d flags=0x%08x pos=(%.3f,%.3f,%.3f) runtime=(%.3f,%.3f,%.3f) groundY=%.3f "
                         "yMin=%.3f yMax=%.3f penetration=%.3f bbox=(x %.3f..%.3f y %.3f..%.3f z %.3f..%.3f)",
                         what, int(obj->modelnum), int(obj->type), int(obj->pad), obj->flags, double(pos.x),
                         double(pos.y), double(pos.z), double(obj->runtimepos.x), double(obj->runtimepos.y),
                         double(obj->runtimepos.z), double(ground), double(lo), double(hi), double(ground - lo),
                         double(box->xmin), double(box->xmax), double(box->ymin), double(box->ymax),
                         double(box->zmin), double(box->zmax));
}

// The placements' shared end: shading from the new tile and the footprint at the new place.
void finishPlacement(ObjectRecord* obj) {
    // Needs the final floorTile, matrix and runtimepos, so any correction to runtimepos has to be
    // made before this call.
    refreshShade(obj);
    chrobjCollisionRelated(obj);
}

} // namespace

// ---- The box and the collision block ----

ModelNodeBboxRecord* chrobjGetBboxFromObjFile(ModelFileHeader* header) {
    // Searches the root's children, then the children of the first child alone. A box deeper down
    // or under a later child is not found, and the object then counts as having none.
    if (!header || !header->root || !header->root->child) return nullptr;
    ModelNode* first = header->root->child;
    if (ModelNodeBboxRecord* box = firstBoxAmong(first)) return box;
    return firstBoxAmong(first->child);
}

ModelNodeBboxRecord* chrobjGetBboxFromObjectRecord(ObjectRecord* obj) {
    return obj && obj->model ? chrobjGetBboxFromObjFile(obj->model->header) : nullptr;
}

void chrobjCollisionRelated(ObjectRecord* obj) {
    auto* block = static_cast<ObjCollisionBlock*>(obj->collision);
    if (!block) return;
    const ModelNodeBboxRecord* box = chrobjGetBboxFromObjectRecord(obj);
    // The block is only given to models with a box; one that lost its model blocks nothing.
    if (!box) {
        block->count = 0;
        return;
    }
    // Works on a copy because setPlace stores the matrix as the caller gave it, so its translation
    // row need not match runtimepos. The footprint has to lie where the object is, not where the
    // prop is.
    Mtxf m = obj->mtx;
    m.m[3][0] = obj->runtimepos.x;
    m.m[3][1] = obj->runtimepos.y;
    m.m[3][2] = obj->runtimepos.z;
    int32_t n = 0;
    chrpropModelBboxToFootprint(box, &m, block->points, &n);
    block->count = uint32_t(n);
    block->ymin = obj->runtimepos.y + chrpropSumMatrixPosY(box, &m);
    block->ymax = obj->runtimepos.y + chrpropSumMatrixNegY(box, &m);
    // Only the block's lower edge moves, so this type also blocks what is up to 200 units under
    // its box.
    if (obj->type == kTypeAircraft) block->ymin -= kAircraftDrop;
}

// ---- Shading ----

void set_color_shading_from_tile(PropRecord* prop, uint8_t colour[4]) {
    if (!prop || !prop->floorTile) {
        for (int i = 0; i < 4; ++i) colour[i] = kNoTileShade[i];
        return;
    }
    uint8_t rgb[3];
    copy_tile_RGB_as_24bit(prop->floorTile, rgb);
    int32_t c[3] = {rgb[0], rgb[1], rgb[2]};
    // The weights add up to 256, so the sum shifted by 8 is a brightness from 0 to 255. Darker
    // tiles give a higher value: black gives 191, white 0, and a tile of (200, 100, 50) has
    // brightness 126 and gives 96.
    colour[3] = uint8_t(float(255 - ((79 * c[0] + 156 * c[1] + 21 * c[2]) >> 8)) * 0.75f);
    // Channels by value, the earlier channel first among equals: the grey part goes, the hue stays.
    int order[3] = {0, 1, 2};
    // An insertion sort of channel indices, largest value first. The strict comparison keeps equal
    // channels in their original order.
    for (int i = 1; i < 3; ++i)
        for (int j = i; j > 0 && c[order[j]] > c[order[j - 1]]; --j) std::swap(order[j], order[j - 1]);
    const int32_t hi = c[order[0]], mid = c[order[1]], lo = c[order[2]];
    // Guards the division; a black tile is left at 0 in all three channels.
    if (hi != 0) {
        // Takes the smallest channel out and scales the middle one to keep its ratio to the
        // largest. (200, 100, 50) becomes (150, 75, 0), then (75, 37, 0) after the halving below.
        // A grey tile has equal channels and ends up black.
        c[order[0]] = hi - lo;
        c[order[1]] = mid * (hi - lo) / hi;
        c[order[2]] = 0;
    }
    for (int i = 0; i < 3; ++i) colour[i] = uint8_t(c[i] >> 1);
}

void propSetDimShadeFromTile(PropRecord* prop, uint8_t colour[4]) {
    // For these three prop types the record is read as an ObjectRecord, so the type must be tested
    // before the cast.
    const bool object = prop && (prop->type == 1 || prop->type == 2 || prop->type == 4) && prop->record;
    // A kept shade leaves the caller's colour untouched; otherwise the result matches the quarter
    // strength refreshShade uses.
    if (object && (static_cast<const ObjectRecord*>(prop->record)->flags & OBJFLAG_KEEP_SHADE)) return;
    set_color_shading_from_tile(prop, colour);
    for (int i = 0; i < 3; ++i) colour[i] >>= 1;
}

void update_color_shading(uint8_t current[4], const uint8_t target[4]) {
    // Moves an eighth of the way per call. Adding 7 rounds rising steps up, so the target is
    // reached: 100 towards 180 goes to 110, and 100 towards 101 goes to 101. A falling channel
    // steps only while the gap is 8 or more.
    for (int i = 0; i < 4; ++i) current[i] = uint8_t(current[i] + ((int32_t(target[i]) - current[i] + 7) >> 3));
}

void chrobjBlendShadeColour(int32_t colour[4], int32_t mode, float tint[4]) {
    if (mode != 1) return;
    const float factor = tint[3];
    for (int i = 0; i < 3; ++i) {
        tint[i] *= 255.0f;
        colour[i] = int32_t((tint[i] - float(colour[i])) * factor + float(colour[i]));
    }
    colour[3] = int32_t(factor * float(255 - colour[3]) + float(colour[3]));
}

// ---- Placement ----

void objPlaceOnFloor(ObjectRecord* obj, const Coord3d* floor, const Mtxf* mtx, StanTile* tile, const Coord3d* padPos) {
    if (!obj) return;
    const Bounds b = boundsOf(obj);
    // Upside down wins when both flags are set, so such an object is never lifted to the floor by
    // the branch below.
    const bool keepHeight = !(obj->flags & OBJFLAG_UPSIDE_DOWN) && (obj->flags & OBJFLAG_KEEP_PAD_HEIGHT);
    Mtxf m = *mtx;
    Coord3d pos;
    if (obj->flags & OBJFLAG_UPSIDE_DOWN) {
        Mtxf half;
        matrix_4x4_set_rotation_around_z(gmath::kPi, &half);
        // The half turn acts before the pad's orientation and flips the model's y axis.
        // Subtracting that axis times ymax then puts the box's top, now its underside, on the pad
        // point.
        matrix_4x4_multiply(mtx, &half, &m);
        pos = minus(*padPos, row(m, 1), b.ymax);
    } else if (keepHeight) {
        // Puts the middle of the box's bottom on the pad point, wherever the floor is.
        pos = minus(*padPos, row(m, 1), b.ymin);
        if (b.box && tile) {
            const float lowest = pos.y + chrpropSumMatrixPosY(b.box, &m);
            const float ground = stanGetPositionYValue(tile, pos.x, pos.z);
            // Lifts only, and without the floor gap: a lowest point at 90 over a floor at 100
            // raises the object by 10.
            if (lowest < ground) pos.y += ground - lowest;
        }
    } else {
        const Coord3d up = row(m, 1);
        const float ground = floorAt(tile, floor->x, floor->z);
        pos = {padPos->x - up.x * b.ymin, 0.0f, padPos->z - up.z * b.ymin};
        // The search may return the object being placed, which must not be stacked on itself;
        // hence the test on the next line.
        ObjectRecord* other = tile ? objFindAtPosInRoom(floor, tile->room) : nullptr;
        const auto* block = other && other != obj ? static_cast<const ObjCollisionBlock*>(other->collision) : nullptr;
        // Stacks only if the other's top is above the floor and this object would reach its
        // underside. On floor 0 a box 30 high reaches 34, so it stands freely under a block that
        // starts at 100 but goes on top of one that starts at 10.
        if (block && block->ymax > ground && (b.ymax - b.ymin) * up.y + ground + kFloorGap > block->ymin) {
            // Here the bottom rests exactly on the other's top; the gap applies to floors only.
            pos.y = block->ymax - up.y * b.ymin;
            obj->runtimeflags |= OBJ_RUNTIME_ON_OBJECT;
        } else {
            pos.y = ground - up.y * b.ymin + kFloorGap;
        }
    }
    // The walk moves its own copy of the tile pointer, so the original tile is still at hand for
    // the fallback.
    StanTile* reached = tile;
    if (!(obj->flags2 & OBJFLAG2_STAND_ON_PAD) && reached &&
        walkTilesBetweenPoints_NoCallback(&reached, floor->x, floor->z, pos.x, pos.z)) {
        setPlace(obj, m, pos, reached);
    } else {
        // With no walkable way to the computed spot, the prop stays at the given floor point on
        // its first tile. Only a kept height survives from pos.
        setPlace(obj, m, {floor->x, keepHeight ? pos.y : floor->y, floor->z}, tile);
        // Splits the two positions: the prop stays on the floor point, while runtimepos, and with
        // it the collision block, takes the computed place.
        if ((obj->flags2 & OBJFLAG2_STAND_ON_PAD) || (obj->flags & OBJFLAG_ON_FLOOR)) obj->runtimepos = pos;
    }
    finishPlacement(obj);
    placeTrace("place", obj, b.box);
}

void objPlaceOnWall(ObjectRecord* obj, const Coord3d* floor, const Mtxf* mtx, StanTile* tile, const Coord3d* padPos) {
    if (!obj) return;
    const Bounds b = boundsOf(obj);
    // Face down the wall: three quarters about x, a half turn about y, then the pad's orientation.
    Mtxf rx, ry, turned, m;
    matrix_4x4_set_rotation_around_x(gmath::kThreeHalfPi, &rx);
    matrix_4x4_set_rotation_around_y(gmath::kPi, &ry);
    matrix_4x4_multiply(&ry, &rx, &turned);
    matrix_4x4_multiply(mtx, &turned, &m);
    // Row 2 is the turned model's z axis, so this brings the box's zmin face to the pad point.
    const Coord3d pos = minus(*padPos, row(m, 2), b.zmin);
    StanTile* reached = tile;
    if (!(obj->flags2 & OBJFLAG2_STAND_ON_PAD) && reached &&
        walkTilesBetweenPoints_NoCallback(&reached, floor->x, floor->z, pos.x, pos.z)) {
        setPlace(obj, m, pos, reached);
    } else {
        setPlace(obj, m, *floor, tile);
        // Unlike on the floor, no flag is needed: the object always takes its wall place, even
        // when its prop has to stay at the floor point.
        obj->runtimepos = pos;
    }
    finishPlacement(obj);
    placeTrace("place-onscreen", obj, b.box);
}

// Uses the matrix and tile as given, with no walk and no stacking. With the floor at 100 and the
// box's lowest point 12 under the origin, y becomes 116; without a box the origin itself sits 4
// above the floor.
void objPlaceOnTile(ObjectRecord* obj, const Coord3d* point, const Mtxf* mtx, StanTile* tile) {
    if (!obj) return;
    const ModelNodeBboxRecord* box = chrobjGetBboxFromObjectRecord(obj);
    const float lowest = box ? chrpropSumMatrixPosY(box, mtx) : 0.0f;
    setPlace(obj, *mtx, {point->x, floorAt(tile, point->x, point->z) + kFloorGap - lowest, point->z}, tile);
    finishPlacement(obj);
}

void objPlaceOnSurface(ObjectRecord* obj, const Coord3d* point, const Coord3d* normal, StanTile* tile) {
    if (!obj) return;
    Mtxf m;
    chrobjOrientToNormal(normal, &m);
    // The orientation is a pure rotation, so the model's scale goes in here. Without it, row 1
    // times ymin below would be off by that scale.
    if (obj->model) matrix_scalar_multiply_2(obj->model->scale, &m);
    setPlace(obj, m, *point, tile);
    refreshShade(obj);
    // The prop keeps the surface point while the object moves along its own y axis until the box's
    // bottom touches it. The footprint is built after this because it reads runtimepos.
    obj->runtimepos = minus(obj->runtimepos, row(m, 1), boundsOf(obj).ymin);
    chrobjCollisionRelated(obj);
}

void chrobjOrientToNormal(const Coord3d* normal, Mtxf* out) {
    const float len = std::sqrt(normal->x * normal->x + normal->y * normal->y + normal->z * normal->z);
    // Written as a negation so that a NaN length also falls back to the identity.
    if (!(len > 0.0f)) {
        matrix_4x4_set_identity(out);
        return;
    }
    const Coord3d n = {normal->x / len, normal->y / len, normal->z / len};
    // The tilt brings y to the normal's slope; the turn carries it to the normal's heading.
    Mtxf tilt, turn;
    matrix_4x4_set_rotation_around_x(gmath::acosf(n.y), &tilt);
    // A normal straight up or down has no heading, so 0 is used. For (1, 0, 0) both tilt and
    // heading are a quarter turn, which carries y onto x.
    const float heading = n.x == 0.0f && n.z == 0.0f ? 0.0f : gmath::atan2f(n.x, n.z);
    matrix_4x4_set_rotation_around_y(heading, &turn);
    matrix_4x4_multiply(&turn, &tilt, out);
}

// Moves and shades the object but does not rebuild its collision block, which keeps the footprint
// of the earlier place.
void objChangeShading(ObjectRecord* obj, const Coord3d* pos, const Mtxf* mtx, StanTile* tile) {
    if (!obj) return;
    setPlace(obj, *mtx, *pos, tile);
    refreshShade(obj);
}
