// obj_destroy.cpp -- what becomes of an object pushed over its damage limit: its explosion, the crumpled
// copy of its model's collision vertices, what stood on it falling, and the later stages until it is
// hidden from shots.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "formats/big_endian.h"
#include "game/chr/chr.h"
#include "game/deb/debmenu.h"
#include "game/gun/gun.h"
#include "game/model/model.h"
#include "game/obj/obj_local.h"
#include "game/prop/prop.h"
#include "game/prop/prop_trace.h"
#include "game/random/random.h"
#include "game/stan/stan.h"
#include "game/vtxpool/vtxpool.h"
#include "platform/boot/crash.h"
#include "renderer/gfx_command.h"

namespace {

constexpr uint16_t object_explosion_details[] = {
#define OBJ_EXPLOSION(type, a1, a2, a3, b1, b2, b3) type, a1, a2, a3, b1, b2, b3,
#include "data/obj_explosion_details.def"
#undef OBJ_EXPLOSION
};
// Seven values per model keep the index 7 * modelnum on the explosion type that opens each row.
static_assert(std::size(object_explosion_details) == size_t(PROP_MODEL_ROWS) * 7);

constexpr uint32_t kFlag2NeverFalls = 0x00000100;
constexpr uint32_t kFlag2FreedWhenDestroyed = 0x00002000;
constexpr uint32_t kRuntimeMarkedToFall = 0x00010000;
constexpr uint32_t kPlacementFlags = OBJFLAG_ON_WALL | OBJFLAG_UPSIDE_DOWN | OBJFLAG_KEEP_PAD_HEIGHT;
// Later stages use this one type for every model; only the first explosion looks its type up in
// the table.
constexpr int32_t kStageExplosionType = 16;
constexpr int16_t kRespawnTicks = 1200;
constexpr int32_t kFlatModel = 76;
constexpr int32_t kNoDarkeningModels[] = {38, 39, 85};
constexpr size_t kVertexBytes = sizeof(GfxVertex);
constexpr size_t kColourAt = offsetof(GfxVertex, cn);

#define DEFORM_HEAD "event=%s obj=%d type=%d pad=%d level=%d"

// The explosion of a destroyed object, placed by its top holder: on the holder's tile when the holder has
// left the tile map or the walk there fails, else on the tile reached, scorching the floor unless the
// object hangs, sits on a wall or keeps its pad's height.
void explodeAt(ObjectRecord* obj, PropRecord* top, const Coord3d* pos, int32_t type, int32_t owner) {
    // Without a holder or a floor tile there is no explosion, but the caller still carries on with
    // the destruction.
    if (!top || !top->floorTile) return;
    StanTile* tile = top->floorTile;
    int32_t scorch = 0, inherit = 1;
    if (!(top->flags & PROPFLAG_ROOMS_EXPLICIT)) {
        // The walk gets its own variable, so a failed walk leaves `tile` on the holder's tile.
        StanTile* reached = top->floorTile;
        if (walkTilesBetweenPoints_NoCallback(&reached, top->pos.x, top->pos.z, pos->x, pos->z) && reached) {
            tile = reached;
            scorch = (obj->flags & kPlacementFlags) ? 0 : 1;
            inherit = 0;
        }
    }
    explosionCreate(nullptr, pos, tile, type, scorch, owner, top->rooms, inherit);
}

bool traced(const ObjectRecord* obj) { return objectTraceMatchesObject(obj) != 0; }

void traceSkip(ObjectRecord* obj, int32_t level, const char* reason) {
    if (traced(obj))
        objectTracePrintf(DEFORM_HEAD " reason=%s", "deform_skip", obj->modelnum, obj->type, obj->pad, level, reason);
}

// How many vertices the block at `vtx` holds: a runtime copy's pool block, or the model file's bytes
// from there on. 0 when it is neither.
int32_t vertexCapacity(const ModelFileHeader* header, const void* vtx, const void* source) {
    if (vtx != source) {
        // Only blocks with a live reference count. An address found in neither pool gives 0, which
        // makes objDeform leave the node alone, as its count is at least 1 by then.
        for (int32_t i = 0; i < g_VtxPoolObj.blockCount; ++i)
            if (g_VtxPoolObj.blocks[i].units == vtx && g_VtxPoolObj.blocks[i].refs > 0)
                return g_VtxPoolObj.blocks[i].size;
        for (int32_t i = 0; i < g_VtxPoolChr.blockCount; ++i)
            if (g_VtxPoolChr.blocks[i].units == vtx && g_VtxPoolChr.blocks[i].refs > 0)
                return g_VtxPoolChr.blocks[i].size;
        return 0;
    }
    if (!header || !header->fileData || header->fileSize == 0) return 0;
    const auto* b = static_cast<const uint8_t*>(vtx);
    // The lower bound is tested first, since the unsigned difference would wrap to a huge number
    // for an address before the file.
    if (b < header->fileData || uint64_t(b - header->fileData) > header->fileSize) return 0;
    // The division rounds down, so a vertex cut off by the end of the file is not counted.
    return int32_t(std::min<uint64_t>((header->fileSize - uint64_t(b - header->fileData)) / kVertexBytes, INT16_MAX));
}

// The cast restores the sign: the bytes FF FF read as -1, not 65535.
int32_t read16s(const uint8_t* v, size_t at) { return int16_t(bigendian::read16(v + at)); }

// Squashed instead of crumpled: a third less height about the matrix's y row, lifted by the box's
// lower y so it still stands on the floor (the flat model lies where it is).
void squash(ObjectRecord* obj, ModelNode* node, ModelNodeDlCollisionRecord* r) {
    void* vtx = nullptr;
    void* gdl = nullptr;
    modelGetDlColRuntimePointers(obj->model, node, &vtx, &gdl);
    // A node that was on a runtime copy goes back to the file's vertices before the copy is
    // released, so the model isn't left pointing at a released block.
    if (vtx != r->vtx) {
        modelSetDlColRuntimePointers(obj->model, node, r->vtx, gdl);
        vtxPoolRelease(vtx);
    }
    obj->mtx.m[1][1] *= 0.85f;
    obj->mtx.m[1][2] *= 0.85f;
    obj->mtx.m[1][3] *= 0.85f;
    if (obj->modelnum != kFlatModel) {
        const ModelNodeBboxRecord* box = chrobjGetBboxFromObjectRecord(obj);
        // At scale 1, a box reaching down to -100 reaches only -85 once an upright object is
        // scaled by 0.85, so the lift is -15 and the origin sinks by 15 to keep the bottom in
        // place.
        const float lift = 0.15f * obj->model->scale * (box ? box->ymin : 0.0f);
        // Both positions move by the same amount, so that the prop and the object don't drift
        // apart.
        if (obj->prop) obj->prop->pos.y += lift;
        obj->runtimepos.y += lift;
    }
}

} // namespace

int32_t objExplosionDetail(int32_t index) {
    // Later stages raise the level without bound and read past the table: they read 0.
    return index >= 0 && size_t(index) < std::size(object_explosion_details) ? object_explosion_details[index] : 0;
}

// Builds the next crumpled shape in a fresh pool block, starting from the shape now shown, so
// damage piles up from stage to stage. The file's vertices are only read. If the pool has no room,
// the object is squashed instead.
void objDeform(ObjectRecord* obj, int32_t level) {
    ModelNode* node = objFindDeformableDlCollisionNode(obj);
    auto* r = node ? static_cast<ModelNodeDlCollisionRecord*>(node->data) : nullptr;
    if (!r) return traceSkip(obj, level, "no-dlcollision");
    if (!r->vtx || r->vertexCount <= 0) return traceSkip(obj, level, "no-vertices");
    ModelInstance* model = obj->model;
    const int32_t count = r->vertexCount;

    void* current = nullptr;
    void* gdl = nullptr;
    modelGetDlColRuntimePointers(model, node, &current, &gdl);
    // No runtime pointer means the node still shows the file's vertices.
    if (!current) current = r->vtx;
    // The count comes from the file: a node claiming more vertices than its block holds is left alone.
    const int32_t sourceRoom = vertexCapacity(model->header, r->vtx, r->vtx);
    // Both blocks are checked because both are read: the current one is copied whole, and the
    // source one seeds each vertex.
    const int32_t currentRoom = vertexCapacity(model->header, current, r->vtx);
    if (count > sourceRoom || count > currentRoom) {
        if (traced(obj))
            objectTracePrintf(DEFORM_HEAD " reason=vertex-count vertices=%d room=%d", "deform_skip", obj->modelnum,
                              obj->type, obj->pad, level, count, std::min(sourceRoom, currentRoom));
        return;
    }

    // The new block is taken while the old one is still held, because the old one is the source of
    // the copy below.
    auto* block = static_cast<uint8_t*>(vtxPoolAlloc(count, VTXPOOL_ID_OBJ, 0, objGetDestroyedLevel(obj)));
    if (!block) {
        squash(obj, node, r);
        if (traced(obj))
            objectTracePrintf(DEFORM_HEAD " reason=alloc-failed vertices=%d", "deform_skip", obj->modelnum, obj->type,
                              obj->pad, level, count);
        return;
    }
    std::memcpy(block, current, size_t(count) * kVertexBytes);
    explosionClearBulletImpactRoom(obj->prop);

    const uint32_t pick = randomGetNext();
    const int32_t row = 7 * int32_t(obj->modelnum) + level + ((pick & 1) ? 1 : 4);
    // A nonzero table value makes the same crumple come out each time for that entry; 0 asks for a
    // random one. The debug flag overrides both with a 16-bit draw, which the trace prints as the
    // seed.
    int32_t seed = objExplosionDetail(row);
    if (get_debug_explosioninfo_flag()) seed = int32_t(randomGetNext() & 0xFFFF);
    else if (seed == 0) seed = int32_t(randomGetNext());

    // Both start outside the range of a signed 16-bit coordinate, so the first vertex replaces
    // them.
    int32_t minY = 99999, maxY = -99999;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t y = read16s(block + i * kVertexBytes, 2);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
    }
    const int32_t span = maxY - minY;
    int32_t mid = (minY + maxY) >> 1;
    // Only a span above 60 shrinks; the ratio is never taken of a smaller one (a flat model's is 0).
    float mult = 1.0f;
    // For heights from 0 to 300, levels 1 and 2 give 0.9 with the midpoint at 150. Level 3 gives
    // 240 / 300 = 0.8 and lowers the midpoint to 40. Levels above 3 also give 0.8 but leave the
    // midpoint at 150.
    if (level == 3) {
        if (mid > minY + 40) mid = minY + 40;
        if (span > 60) mult = float(span - 60) / float(span);
    } else if (span > 60) {
        mult = level <= 2 ? 0.9f : float(span - 60) / float(span);
    }

    const bool discardDraw = std::find(std::begin(kNoDarkeningModels), std::end(kNoDarkeningModels),
                                       obj->modelnum) != std::end(kNoDarkeningModels);
    // The side the matrix turns downward darkens less; the flat model the other way round.
    const bool upright = obj->mtx.m[1][2] >= 0.0f;
    const bool flat = obj->modelnum == kFlatModel;
    const auto* source = static_cast<const uint8_t*>(r->vtx);
    int32_t moved = 0, hidden = 0, darkened = 0, alphaCleared = 0;
    for (int32_t i = 0; i < count; ++i) {
        uint8_t* v = block + i * kVertexBytes;
        const uint8_t* s = source + i * kVertexBytes;
        const int32_t x = read16s(v, 0), y = read16s(v, 2), z = read16s(v, 4);
        // The seed comes from the vertex's place in the file, so vertices that share a corner draw
        // the same numbers and move together. Seeding once for the whole loop would tear the faces
        // apart at their seams.
        chrObjRandomSetSeed(uint64_t(int64_t(read16s(s, 0) + read16s(s, 2) + read16s(s, 4)) + seed));
        bool dark = false;
        if (discardDraw) {
            // The number is drawn and dropped so that the draws for x, y and z below stay at the
            // same places in the sequence.
            chrObjRandomGetNext();
        } else {
            const bool lowSide = upright ? y < mid : y > mid;
            // For most models the low side is darkened 20 times in 100 and the rest 90 times; the
            // flat model swaps the two. A vertex exactly at the midpoint counts as not low.
            const int32_t chance = lowSide != flat ? 20 : 90;
            if (int32_t(chrObjRandomGetNext() % 100) < chance) {
                v[kColourAt] = v[kColourAt + 1] = v[kColourAt + 2] = 0;
                v[kColourAt + 3] = 255;
                dark = true;
                ++darkened;
            }
        }
        // Only the first stage clears alpha, and only on vertices not just blackened, which must
        // keep their 255. Later stages copy the cleared alpha along with the rest.
        if (!dark && level == 1 && v[kColourAt + 3] != 0) {
            v[kColourAt + 3] = 0;
            ++alphaCleared;
        }
        // Drawn as separate variables to fix the order x, y, z; draws made inside one expression
        // could be evaluated in another order.
        const uint64_t a = chrObjRandomGetNext(), b = chrObjRandomGetNext(), c = chrObjRandomGetNext();
        // The remainder runs from 0 to 79, so each axis shifts by -40 to 39.
        const int32_t nx = x + int32_t(a % 80) - 40;
        // The height shrinks toward the lowest vertex before the shift: y = 100 over a minimum of
        // 0 at 0.9 lands between 50 and 129. Nothing goes below the old minimum, which keeps the
        // wreck from sinking under its own base.
        const int32_t ny = std::max(minY, int32_t(float(y - minY) * mult + float(minY)) + int32_t(b % 80) - 40);
        const int32_t nz = z + int32_t(c % 80) - 40;
        bigendian::write16(v, uint16_t(nx));
        bigendian::write16(v + 2, uint16_t(ny));
        bigendian::write16(v + 4, uint16_t(nz));
        // Compared with the file's vertices, so the count covers shifts from earlier stages too.
        if (std::memcmp(v, s, 6) != 0) ++moved;
        if (v[kColourAt + 3] == 0) ++hidden;
    }

    // The file's own vertices are no pool block and must not be released.
    if (current != r->vtx) vtxPoolRelease(current);
    modelSetDlColRuntimePointers(model, node, block, gdl);
    if (traced(obj))
        objectTracePrintf(DEFORM_HEAD " vertices=%d moved=%d hidden=%d darkened=%d alpha_cleared=%d span=%d midpoint=%d "
                                      "mult=%.3f seed=%d runtime=%p source=%p gdl=%p",
                          "deform", obj->modelnum, obj->type, obj->pad, level, count, moved, hidden, darkened,
                          alphaCleared, span, mid, double(mult), seed, static_cast<void*>(block), r->vtx, gdl);
}

void objFall(ObjectRecord* obj, int32_t owner) {
    // The owner is recorded even when the checks below keep the object where it is.
    objWriteOwner(obj, owner);
    if ((obj->flags2 & kFlag2NeverFalls) || !(obj->flags & OBJFLAG_MAY_FALL) ||
        (obj->runtimeflags & (OBJ_RUNTIME_HANGING | OBJ_RUNTIME_FLYING)))
        return;
    objFall(obj);
}

// Drops what stands on the prop. The caller must pass a prop that isn't null, as its bounds are
// fetched before anything is checked.
void objDestroySupportedObjects(PropRecord* prop, int32_t owner) {
    PlanePoint* points = nullptr;
    int32_t count = 0;
    chraiGetCollisionBoundsWithoutY(prop, &points, &count);
    auto* base = static_cast<ObjectRecord*>(prop->record);
    if (count <= 0 || !points || !base || !prop->floorTile) return;
    for (PropRecord* p = ptr_obj_pos_list_current_entry; p; p = p->next) {
        // Only objects and weapons whose floor tile lies in the same room are considered, and the
        // prop itself is left out.
        if ((p->type != kPropObject && p->type != kPropWeapon) || p == prop || !p->floorTile ||
            p->floorTile->room != prop->floorTile->room)
            continue;
        auto* obj = static_cast<ObjectRecord*>(p->record);
        // The object has to be marked as standing on another and have its origin above this one's.
        if (!obj || !(obj->runtimeflags & OBJ_RUNTIME_ON_OBJECT) || !(obj->runtimepos.y > base->runtimepos.y))
            continue;
        // Only the object's origin is tested against the outline, so one that merely overhangs the
        // edge with its origin outside stays up.
        const PlanePoint at = {obj->runtimepos.x, obj->runtimepos.z};
        if (chrpropTestPointInPolygon(&at, points, count)) objFall(obj, owner);
    }
}

// Runs after harm has been added. An intact object passes on only when its damage exceeds the
// limit, equality not being enough; a destroyed one always goes on to the later stages. The result
// is 0 on every path.
float object_explosion_related(ObjectRecord* obj, const Coord3d* pos, int32_t owner) {
    const int32_t stage = objGetDestroyedLevel(obj);
    if (obj->damage <= obj->maxdamage && stage == 0) return 0.0f;
    PropRecord* prop = obj->prop;
    PropRecord* top = objTopHolder(prop);

    if (stage == 0) {
        // From here on damage counts stage points from zero instead of harm against maxdamage.
        obj->damage = 0.0f;
        obj->state |= OBJSTATE_DESTROYED;
        explodeAt(obj, top, pos, objExplosionDetail(7 * int32_t(obj->modelnum)), owner);
        // An object about to be freed gets its explosion but no crumpled shape, and nothing
        // standing on it is made to fall.
        if (obj->flags2 & kFlag2FreedWhenDestroyed) {
            obj->runtimeflags |= OBJ_RUNTIME_FREE_NEXT_TICK;
            return 0.0f;
        }
        objDeform(obj, 1);
        // A held object stops here: only one placed on its own can drop what it carries or fall
        // itself.
        if (!prop || prop->parent) return 0.0f;
        objDestroySupportedObjects(prop, owner);
        // An object that stands on another falls only about one time in three, though what stood
        // on it has already been dropped.
        if ((obj->runtimeflags & OBJ_RUNTIME_ON_OBJECT) && randomGetNext() % 3 != 0) return 0.0f;
        obj->runtimeflags |= kRuntimeMarkedToFall;
        objFall(obj, owner);
        return 0.0f;
    }

    const int32_t n = int32_t(obj->damage + 4.0f);
    // Damage 4 gives n = 8 and shape level 3, and damage 8 gives n = 12 and level 4. Values
    // between, such as damage 5 with n = 9, change no shape and set off no explosion.
    if (n % 4 == 0) {
        objDeform(obj, n / 4 + 1);
        explodeAt(obj, top, pos, kStageExplosionType, owner);
    }
    if (obj->state & OBJSTATE_RESPAWNABLE) {
        obj->state = (obj->state & ~OBJSTATE_RESPAWN_HIDDEN) |
                     ((obj->runtimeflags & OBJ_RUNTIME_1000) ? OBJSTATE_RESPAWN_HIDDEN : 0);
        // Each further hit on the wreck restarts the respawn wait.
        if (prop) prop->respawnTimer = kRespawnTicks;
    }
    // This is reached once damage gets to 8; from then on the wreck no longer blocks collision.
    if (n > 11) {
        obj->runtimeflags |= OBJ_RUNTIME_1000;
        obj->flags &= ~OBJFLAG_COLLISION_BLOCK;
    }
    return 0.0f;
}
