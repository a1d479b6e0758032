// prop_shot_obj.cpp -- the player's shot against objects, doors and weapons: a coarse test by flags
// and box depth, then the triangles of the boxes the ray passes, with glass allowed a little beyond
// the depth limit so that panes just behind a wall still break.
#include <bit>
#include <cmath>
#include <cstring>

#include "game/model/model.h"
#include "game/obj/obj.h"
#include "game/prop/prop.h"
#include "game/prop/prop_local.h"
#include "game/prop/prop_trace.h"
#include "game/lv/lv.h"
#include "game/math/gmath.h"
#include "platform/env/switches.h"

namespace {

// Depth allowed to glass beyond the shot's limit, and the ceiling to which a configured value is
// clamped.
constexpr float kGlassToleranceDefault = 2.0f;
constexpr float kGlassToleranceMax = 20.0f;
// The hidden bit stops an object both in the scan and in the tree test; the flags2 bit below is
// checked in the scan alone.
constexpr uint32_t kRuntimeHidden = 0x1000u;
constexpr uint32_t kFlags2NoShots = 0x8000u;
constexpr uint32_t kFlagsShotsDamage = 0x20000u;
constexpr uint16_t kDoorFlagBoxShot = 0x04;
// Switch number under which a door model's header lists the node that is treated as its glass.
constexpr int32_t kDoorSwitchGlass = 3;

// Goes by object type alone, so a pane set in a door does not count here: it gets no depth
// tolerance, and its damage case is decided separately.
bool isGlass(const ObjectRecord* obj) { return obj->type == kObjTypeGlass || obj->type == kObjTypeTintedGlass; }

// The model's first bounding-box node: among the root's children, else among its first child's.
ModelNode* firstBoxNode(const ModelInstance* model) {
    ModelNode* root = model && model->header ? model->header->root : nullptr;
    if (!root) return nullptr;
    // The search goes just two levels down. A model whose first box lies deeper yields null, and
    // chrobjShotScanObject then skips the object.
    for (ModelNode* parent : {root, root->child}) {
        if (!parent) continue;
        for (ModelNode* n = parent->child; n; n = n->next)
            if (modelNodeType(n) == MODELNODE_BBOX) return n;
    }
    return nullptr;
}

// Returns null for an index outside the model's matrices, so callers may pass the -1 that stands
// for no matrix.
const Mtxf* matrixOf(ModelInstance* model, int32_t index) {
    if (!model->renderPos || index < 0 || index >= modelGetRenderPosCount(model)) return nullptr;
    return model->renderPos + index;
}

bool traced(const ObjectRecord* obj) { return objectTraceMatchesObject(obj) != 0; }

// The object's model tree, once each time the trace turns to another object.
const ObjectRecord* s_lastDumped = nullptr;
// A missing node or a negative offset becomes 0xffffffff, which keeps absent links distinct from
// offset 0 in the trace.
uint32_t relOf(const ModelFileHeader* h, const ModelNode* n) {
    const int32_t r = n ? modelNodeRelativeOffset(h, n) : -1;
    return r < 0 ? 0xffffffffu : uint32_t(r);
}
void dumpTree(const ObjectRecord* obj, ModelInstance* model, const ShotRecord* shot) {
    if (obj == s_lastDumped) return;
    // Set before the header check, so an object without a model tree prints its probe row once and
    // is not probed again until another object comes between.
    s_lastDumped = obj;
    const ModelFileHeader* h = model ? model->header : nullptr;
    objectTracePrintf("event=tree_probe obj=%d type=%d pad=%d model=%p modelobj=%p", int(obj->modelnum),
                      int(obj->type), int(obj->pad), static_cast<void*>(model), static_cast<const void*>(h));
    if (!h || !h->root) return;
    objectTracePrintf("event=tree_begin obj=%d type=%d pad=%d root=%p", int(obj->modelnum), int(obj->type),
                      int(obj->pad), static_cast<void*>(h->root));
    for (ModelNode* n = h->root; n; n = modelWalkNext(n, nullptr)) {
        const int type = modelNodeType(n);
        const uint32_t rel = relOf(h, n), parent = relOf(h, n->parent), child = relOf(h, n->child),
                       next = relOf(h, n->next);
        if (type == MODELNODE_BBOX && n->data) {
            const auto* b = static_cast<const ModelNodeBboxRecord*>(n->data);
            const Mtxf* m = modelFindNodeMtx(model, n, 0);
            const Mtxf zero{};
            // A node without a matrix prints zeros, so its row still appears with the same
            // columns.
            const Mtxf& mm = m ? *m : zero;
            const int hit = modelShotHitsBboxNode(model, n, &shot->viewOrigin, &shot->viewDir) ? 1 : 0;
            objectTracePrintf("event=tree_node obj=%d rel=0x%x op=%d hit=%d bbox=(%.2f,%.2f,%.2f)-(%.2f,%.2f,%.2f) "
                              "test=%d mtx_pos=(%.2f,%.2f,%.2f) axis0=(%.3f,%.3f,%.3f) axis1=(%.3f,%.3f,%.3f) "
                              "axis2=(%.3f,%.3f,%.3f) parent=0x%x child=0x%x next=0x%x",
                              int(obj->modelnum), rel, type, int(b->part), double(b->xmin), double(b->ymin),
                              double(b->zmin), double(b->xmax), double(b->ymax), double(b->zmax), hit,
                              double(mm.m[3][0]), double(mm.m[3][1]), double(mm.m[3][2]), double(mm.m[0][0]),
                              double(mm.m[0][1]), double(mm.m[0][2]), double(mm.m[1][0]), double(mm.m[1][1]),
                              double(mm.m[1][2]), double(mm.m[2][0]), double(mm.m[2][1]), double(mm.m[2][2]), parent,
                              child, next);
        } else if (type == MODELNODE_OP17 && n->data) {
            const auto* r = static_cast<const ModelNodeOp17Record*>(n->data);
            const int hit = modelShotHitsOp17Node(model, n, &shot->viewOrigin, &shot->viewDir) ? 1 : 0;
            float f[5];
            // The words hold the bit patterns of floats, so the bytes are copied rather than the
            // integers converted. The row prints f[1] as the radius and f[2] to f[4] as the
            // position.
            for (int i = 0; i < 5; ++i) std::memcpy(&f[i], &r->words[i], sizeof f[i]);
            objectTracePrintf("event=tree_node obj=%d rel=0x%x op=%d hit=%d radius=%.3f pos=(%.2f,%.2f,%.2f) "
                              "related=0x%x scale=(%.3f,%.3f) parent=0x%x child=0x%x next=0x%x",
                              int(obj->modelnum), rel, type, hit, double(f[1]), double(f[2]), double(f[3]),
                              double(f[4]), relOf(h, r->node), double(std::bit_cast<float>(r->wordA)),
                              double(std::bit_cast<float>(r->wordB)), parent, child, next);
        } else {
            objectTracePrintf("event=tree_node obj=%d rel=0x%x op=%d parent=0x%x child=0x%x next=0x%x",
                              int(obj->modelnum), rel, type, parent, child, next);
        }
    }
    objectTracePrintf("event=tree_end obj=%d type=%d pad=%d", int(obj->modelnum), int(obj->type), int(obj->pad));
}

} // namespace

// The row keeps its reading for the run, so this reads it on every call.
float chrobjGlassShotDepthTolerance() {
    float t = sw::HALVO_GLASS_SHOT_DEPTH_TOLERANCE.real(kGlassToleranceDefault);
    // Only NaN differs from itself. It must be caught before the clamp, whose comparisons are both
    // false for NaN and would let it through. Afterwards -1 gives 0 and 50 gives 20; a result of 0
    // switches the tolerance off in both depth tests.
    if (!(t == t)) t = kGlassToleranceDefault;
    return t < 0.0f ? 0.0f : (t > kGlassToleranceMax ? kGlassToleranceMax : t);
}

// The cheap gate before the triangle test: flags first, then the depth of one box against the
// shot's limit. A rejection here also leaves out everything hanging from the object, since this
// function reaches the children only through chrobjShotTestObjectTree.
void chrobjShotScanObject(PropRecord* prop, ShotRecord* shot) {
    if (!prop || !shot || !prop->record) return;
    auto* obj = static_cast<ObjectRecord*>(prop->record);
    ModelInstance* model = obj->model;
    const bool trace = traced(obj);
    if (!(prop->flags & PROPFLAG_ONSCREEN) || (obj->runtimeflags & kRuntimeHidden) || (obj->flags2 & kFlags2NoShots)) {
        if (trace)
            objectTracePrintf("frame=%d event=reject-coarse-flags obj=%d type=%d pad=%d weapon=%d propflags=0x%02x "
                              "runtime=0x%08x flags2=0x%08x",
                              g_GlobalTimer, int(obj->modelnum), int(obj->type), int(obj->pad), shot->weapon,
                              unsigned(prop->flags), unsigned(obj->runtimeflags), unsigned(obj->flags2));
        return;
    }
    ModelNode* box = firstBoxNode(model);
    const Mtxf* m = model ? matrixOf(model, 0) : nullptr;
    // Without a box or a first matrix there is no depth to compare, so the object is left out and
    // the trace shows no row for it.
    if (!box || !box->data || !m) return;
    // The view looks along negative z, so the sum is negated to give a positive distance. With a
    // translation of -300 and a box term of 40 the depth is -(-300 + 40) = 260.
    const float depth =
        -(m->m[3][2] + chrpropSumMatrixNegZ(static_cast<const ModelNodeBboxRecord*>(box->data), m));
    // The limit itself still passes. This depth comes from the box only, so
    // chrobjShotTestObjectTree compares again with the point really hit.
    if (depth <= shot->threshold) {
        if (trace)
            objectTracePrintf("frame=%d event=consider obj=%d type=%d pad=%d weapon=%d depth=%.3f limit=%.3f "
                              "flags=0x%08x flags2=0x%08x",
                              g_GlobalTimer, int(obj->modelnum), int(obj->type), int(obj->pad), shot->weapon,
                              double(depth), double(shot->threshold), unsigned(obj->flags), unsigned(obj->flags2));
        chrobjShotTestObjectTree(prop, shot);
        return;
    }
    const float tolerance = chrobjGlassShotDepthTolerance();
    // With a limit of 500 and a tolerance of 2, glass at 501.5 goes on to the triangle test and
    // glass at 502.5 is rejected; other types are rejected from just beyond 500.
    if (isGlass(obj) && tolerance > 0.0f && depth <= shot->threshold + tolerance) {
        if (trace)
            objectTracePrintf("frame=%d event=accept-coarse-depth-tolerance obj=%d type=%d pad=%d weapon=%d depth=%.3f "
                              "limit=%.3f tolerance=%.3f flags=0x%08x flags2=0x%08x",
                              g_GlobalTimer, int(obj->modelnum), int(obj->type), int(obj->pad), shot->weapon,
                              double(depth), double(shot->threshold), double(tolerance), unsigned(obj->flags),
                              unsigned(obj->flags2));
        chrobjShotTestObjectTree(prop, shot);
        return;
    }
    if (trace)
        objectTracePrintf("frame=%d event=reject-coarse-depth obj=%d type=%d pad=%d weapon=%d depth=%.3f limit=%.3f "
                          "flags=0x%08x flags2=0x%08x",
                          g_GlobalTimer, int(obj->modelnum), int(obj->type), int(obj->pad), shot->weapon,
                          double(depth), double(shot->threshold), unsigned(obj->flags), unsigned(obj->flags2));
}

// Tests an object and, by recursion, what hangs from it, and queues at most one hit for each
// object. Every prop queues under its own record, so a hit on a child is not charged to its
// parent.
void chrobjShotTestObjectTree(PropRecord* prop, ShotRecord* shot) {
    if (!prop || !shot || !prop->record) return;
    auto* obj = static_cast<ObjectRecord*>(prop->record);
    const bool trace = traced(obj);
    // The scan has checked this bit and the onscreen flag for the outermost object, but children
    // arrive here directly and need both checks. Returning before the child loop means that a
    // hidden or offscreen parent shields its children as well.
    if (obj->runtimeflags & kRuntimeHidden) {
        if (trace)
            objectTracePrintf("frame=%d event=skip-test obj=%d type=%d pad=%d reason=runtime_hidden", g_GlobalTimer,
                              int(obj->modelnum), int(obj->type), int(obj->pad));
        return;
    }
    if (!(prop->flags & PROPFLAG_ONSCREEN)) {
        if (trace)
            objectTracePrintf("frame=%d event=skip-test obj=%d type=%d pad=%d reason=offscreen propflags=0x%02x",
                              g_GlobalTimer, int(obj->modelnum), int(obj->type), int(obj->pad), unsigned(prop->flags));
        return;
    }
    // What hangs from the object is tested first; the walk guards against damaged links.
    PropRecord* child = prop->child;
    // Carried through the whole walk of this object's children, so the helper can count across
    // calls; each recursion starts its own count.
    int32_t steps = 0;
    while (child) {
        PropRecord* next = nullptr;
        // The helper supplies next before the child is tested. When it refuses, only the walk of
        // the children ends, and the object itself is still tested below.
        if (!portPrepareObjectChildTick(prop, child, &next, &steps)) break;
        chrobjShotTestObjectTree(child, shot);
        child = next;
    }
    ModelInstance* model = obj->model;
    if (!model || !model->header) return;
    if (trace) {
        dumpTree(obj, model, shot);
        objectTracePrintf("frame=%d event=test obj=%d type=%d pad=%d weapon=%d screen_pos=(%.2f,%.2f,%.2f) "
                          "screen_dir=(%.4f,%.4f,%.4f) unk34=%.3f",
                          g_GlobalTimer, int(obj->modelnum), int(obj->type), int(obj->pad), shot->weapon,
                          double(shot->viewOrigin.x), double(shot->viewOrigin.y), double(shot->viewOrigin.z),
                          double(shot->viewDir.x), double(shot->viewDir.y), double(shot->viewDir.z),
                          double(shot->threshold));
    }

    // Filled by chrobjTestRayAgainstModel. They are read only once found is true, apart from the
    // part and its node, which the miss trace also prints.
    SurfaceHit hit{};
    int32_t mtxIndex = -1;
    ModelNode* hitNode = nullptr;
    ModelNode* partNode = nullptr;
    uint32_t hitPart = 0;
    bool found = false;
    // The cast relies on the type field: only an object of the door type is viewed as a
    // DoorObject.
    const auto* door = obj->type == kObjTypeDoor ? reinterpret_cast<const DoorObject*>(obj) : nullptr;
    // These doors are tested through one box from chrobjDoorShotBox instead of the model's own box
    // nodes. The box only admits the ray; triangles must still be met for a hit.
    if (door && ((door->doorFlags & kDoorFlagBoxShot) || door->doorType == 6 || door->doorType == 7)) {
        const ModelNodeBboxRecord box = chrobjDoorShotBox(door);
        const Mtxf* m = matrixOf(model, 0);
        if (m && modelRayHitsBox(&box, m, &shot->viewOrigin, &shot->viewDir)) {
            // The null node stands for the whole model, because the door's box belongs to no node
            // that could narrow the test.
            found = chrobjTestRayAgainstModel(model, nullptr, &shot->viewOrigin, &shot->viewDir, &hit, &mtxIndex,
                                              &hitNode) != 0;
            // No box node supplied a part number, so part 1 and the root stand in. They are set on
            // a miss too, which lets the trace tell a missed polygon test from a ray that never
            // met the box.
            hitPart = 1;
            partNode = model->header->root;
            if (!found && trace)
                objectTracePrintf("frame=%d event=polymiss obj=%d type=%d pad=%d hr=%d mode=door_bbox node=%p",
                                  g_GlobalTimer, int(obj->modelnum), int(obj->type), int(obj->pad), 1,
                                  static_cast<void*>(partNode));
        }
    } else {
        ModelNode* cursor = nullptr;
        int32_t part;
        // The cursor starts at null and carries the position from call to call, so each turn goes
        // on to a further box the ray passes. The first box whose triangles are hit ends the loop;
        // a part of 0 or less, or a null cursor, ends it without a hit.
        while (!found && (part = modelFindShotHitNode(model, &shot->viewOrigin, &shot->viewDir, &cursor)) > 0 && cursor) {
            found = chrobjTestRayAgainstModel(model, cursor, &shot->viewOrigin, &shot->viewDir, &hit, &mtxIndex,
                                              &hitNode) != 0;
            if (found) {
                hitPart = uint32_t(part);
                partNode = cursor;
            } else if (trace) {
                objectTracePrintf("frame=%d event=polymiss obj=%d type=%d pad=%d hr=%d node=%p", g_GlobalTimer,
                                  int(obj->modelnum), int(obj->type), int(obj->pad), part, static_cast<void*>(cursor));
            }
        }
    }
    if (!found) {
        if (trace)
            objectTracePrintf("frame=%d event=miss obj=%d type=%d pad=%d hr=%d node=%p", g_GlobalTimer,
                              int(obj->modelnum), int(obj->type), int(obj->pad), int(hitPart),
                              static_cast<void*>(partNode));
        return;
    }
    // The hit point is relative to the matrix it was found with and must be brought into the view
    // before its z can serve as depth. Without a valid matrix index it is used unchanged.
    Coord3d at = hit.pos;
    if (const Mtxf* m = matrixOf(model, mtxIndex)) mtx4TransformVecInPlace(m, &at);
    float depth = -at.z;
    // The second depth test, now on the exact point: a box may start at 480 under a limit of 500
    // while the triangle hit lies at 510, and such a hit is dropped here.
    if (depth > shot->threshold) {
        const float tolerance = chrobjGlassShotDepthTolerance();
        // Repeats the glass allowance of the scan. Children come here without the scan, so for
        // them this is the only depth test.
        if (!(isGlass(obj) && tolerance > 0.0f && depth <= shot->threshold + tolerance)) {
            if (trace)
                objectTracePrintf("frame=%d event=reject-depth obj=%d type=%d pad=%d hr=%d neg_z=%.3f limit=%.3f",
                                  g_GlobalTimer, int(obj->modelnum), int(obj->type), int(obj->pad), int(hitPart),
                                  double(depth), double(shot->threshold));
            return;
        }
        if (trace)
            objectTracePrintf("frame=%d event=accept-depth-tolerance obj=%d type=%d pad=%d hr=%d neg_z=%.3f limit=%.3f "
                              "tolerance=%.3f",
                              g_GlobalTimer, int(obj->modelnum), int(obj->type), int(obj->pad), int(hitPart),
                              double(depth), double(shot->threshold), double(tolerance));
        // Glass accepted beyond the limit is queued at the limit itself: with a limit of 500, a
        // pane hit at 501.5 enters the queue at 500, and no entry from here lies deeper than the
        // shot reaches.
        depth = shot->threshold;
    }
    uint32_t doDamage = 1;
    // The order decides: the damage flag wins even for glass, then glass objects get 0, then the
    // glass node of a model with the door skeleton gets 0, and the rest keep 1. The hit node is
    // checked for null first, so a missing switch node cannot match a missing hit node.
    if (obj->flags & kFlagsShotsDamage) doDamage = 1;
    else if (isGlass(obj)) doDamage = 0;
    else if (model->header->skeleton == &skeleton_door && hitNode &&
             hitNode == modelGetSwitchNodeSafe(model->header, kDoorSwitchGlass))
        doDamage = 0;
    const uint32_t opaque = (obj->flags2 & OBJFLAG2_OPAQUE) ? 1u : 0u;
    if (trace)
        objectTracePrintf("frame=%d event=queue obj=%d type=%d pad=%d weapon=%d hr=%d do=%d neg_z=%.3f mtx=%d tex=%d "
                          "node=%p hit_node=%p",
                          g_GlobalTimer, int(obj->modelnum), int(obj->type), int(obj->pad), shot->weapon, int(hitPart),
                          int(doDamage), double(depth), mtxIndex, int(hit.texture), static_cast<void*>(partNode),
                          static_cast<void*>(hitNode));
    // Passes on both nodes: partNode is the box, or the root for box-tested doors, that gave the
    // part, while hitNode is the one the triangle test reported.
    chrpropShotQueueInsert(shot, prop, depth, hitPart, partNode, &hit, mtxIndex, hitNode, model, doDamage, opaque);
}
