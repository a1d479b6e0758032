// model_place.cpp -- where an instance's root is and faces, model and part sizes, and the root's
// per-tick move along the animation's root motion.
#include <cstring>

#include "game/model/model.h"
#include "game/model/model_local.h"
#include "platform/os/os_devices.h"

namespace {

// The instance's root node after the argument reports; null when a report was made.
ModelNode* rootOf(ModelInstance* instance, const char* noInstance, const char* noHeader, const char* noRoot) {
    // The checks run from the outside in, so each pointer is tested before the next one is read
    // through it. The first failure decides the message, and callers treat null as already
    // reported.
    if (!instance) {
        osSyncPrintf("%s", noInstance);
        return nullptr;
    }
    if (!instance->header) {
        osSyncPrintf("%s", noHeader);
        return nullptr;
    }
    if (!instance->header->root) {
        osSyncPrintf("%s", noRoot);
        return nullptr;
    }
    return instance->header->root;
}

// The record position of a GROUP, OP03 or GROUPSIMPLE root, or null.
float* partPosition(ModelNode* root) {
    if (!root->data) return nullptr;
    // The result points at x, and callers index it as three floats, so y and z must directly
    // follow x in both record types.
    switch (modelNodeType(root)) {
    case MODELNODE_GROUP:
    case MODELNODE_OP03: return &static_cast<ModelNodeGroupRecord*>(root->data)->x;
    case MODELNODE_GROUPSIMPLE: return &static_cast<ModelNodeGroupSimpleRecord*>(root->data)->x;
    default: return nullptr;
    }
}

void shiftXZ(Coord3d& p, float dx, float dz) {
    p.x += dx;
    p.z += dz;
}

float readF32(const void* p) {
    float f;
    std::memcpy(&f, p, sizeof f);
    return f;
}

} // namespace

void getsuboffset(ModelInstance* instance, Coord3d* out) {
    ModelNode* root = rootOf(instance, "getsuboffset: no objinst!", "getsuboffset: objinst has no object!",
                             "getpartoffset: no partdesc!");
    // Zeroing comes before the root test, so a reported failure or an unsupported root type yields
    // the origin instead of leaving the caller's old value.
    if (!out) return;
    *out = Coord3d{0.0f, 0.0f, 0.0f};
    if (!root) return;
    if (modelNodeType(root) == MODELNODE_HEADER) {
        *out = modelRootRwData(instance, root)->rootPos;
    } else if (const float* p = partPosition(root)) {
        *out = Coord3d{p[0], p[1], p[2]};
    }
}

// A HEADER root keeps its place in runtime data fetched for the instance. The other supported
// roots keep it in the node record reached through the header, so that write reaches everything
// using the same header.
void setsuboffset(ModelInstance* instance, const Coord3d* pos) {
    ModelNode* root = rootOf(instance, "setsuboffset: no objinst!", "setsuboffset: objinst has no object!",
                             "setpartoffset: no partdesc!");
    if (!root || !pos) return;
    if (modelNodeType(root) == MODELNODE_HEADER) {
        ModelRootRwData* rw = modelRootRwData(instance, root);
        // The deltas must be taken before rootPos is overwritten, or they would be zero. Moving x
        // from 10 to 15 gives dx 5, so a curRoot.x of 8 becomes 13 and the next motion update
        // continues from the new place.
        const float dx = pos->x - rw->rootPos.x;
        const float dz = pos->z - rw->rootPos.z;
        rw->rootPos = *pos;
        // The samples move with the root across the ground; their heights stay.
        shiftXZ(rw->nextRoot, dx, dz);
        shiftXZ(rw->curRoot, dx, dz);
        shiftXZ(rw->mergeNextRoot, dx, dz);
        shiftXZ(rw->mergeCurRoot, dx, dz);
    } else if (float* p = partPosition(root)) {
        p[0] = pos->x;
        p[1] = pos->y;
        p[2] = pos->z;
    }
}

float getsubroty(ModelInstance* instance) {
    ModelNode* root = rootOf(instance, "getsubroty: no objinst!", "getsubroty: objinst has no object!",
                             "getsubroty: objinst has no root part!");
    if (!root || modelNodeType(root) != MODELNODE_HEADER) return 0.0f;
    return modelRootRwData(instance, root)->heading;
}

void setsubroty(ModelInstance* instance, float yaw) {
    ModelNode* root = rootOf(instance, "setsubroty: no objinst!", "setsubroty: objinst has no object!",
                             "setsubroty: objinst has no root part!");
    if (!root || modelNodeType(root) != MODELNODE_HEADER) return;
    ModelRootRwData* rw = modelRootRwData(instance, root);
    // The turn is applied as a difference, so both sampled angles keep their distance from the
    // heading. With heading 6.0 and yaw 0.5, d is -5.5, wrapped to about 0.78; a rootAngle of 6.0
    // reaches 6.78 and wraps to 0.5. A single wrap is enough only while yaw and the stored angles
    // lie within one turn.
    float d = yaw - rw->heading;
    if (d < 0.0f) d += MODEL_TWO_PI;
    rw->rootAngle += d;
    if (rw->rootAngle >= MODEL_TWO_PI) rw->rootAngle -= MODEL_TWO_PI;
    rw->animAngle += d;
    if (rw->animAngle >= MODEL_TWO_PI) rw->animAngle -= MODEL_TWO_PI;
    rw->heading = yaw;
}

void modelSetScale(ModelInstance* instance, float scale) {
    if (instance) instance->scale = scale;
}

void modelSetAnimTranslationScale(ModelInstance* instance, float factor) {
    if (instance) instance->animTransScale = factor;
}

float getinstsize(ModelInstance* instance) {
    if (!instance) {
        osSyncPrintf("getinstsize: no objinst!\n");
        return 0.0f;
    }
    if (!instance->header) {
        osSyncPrintf("getinstsize: no objdesc!\n");
        return 0.0f;
    }
    return instance->header->radius * instance->scale;
}

float getjointsize(ModelInstance* instance, ModelNode* node) {
    if (!instance) {
        osSyncPrintf("getjointsize: no objinst!\n");
        return 0.0f;
    }
    // Climbs from the node towards the root until a record that carries a size is found. The
    // result is that size times the instance scale, or 0 when the climb runs out.
    for (ModelNode* n = node; n; n = n->parent) {
        if (!n->data) continue; // OP14 (no record) and record-less nodes are passed over
        float size;
        switch (modelNodeType(n)) {
        case MODELNODE_GROUPSIMPLE: size = static_cast<ModelNodeGroupSimpleRecord*>(n->data)->size; break;
        case MODELNODE_GROUP:
        case MODELNODE_OP03: size = static_cast<ModelNodeGroupRecord*>(n->data)->size; break;
        case MODELNODE_GUNFIRE: size = static_cast<ModelNodeGunfireRecord*>(n->data)->size; break;
        case MODELNODE_SHADOW: size = static_cast<ModelNodeShadowRecord*>(n->data)->size; break;
        case MODELNODE_OP11: size = static_cast<ModelNodeOp11Record*>(n->data)->size; break;
        case MODELNODE_INTERLINK: size = static_cast<ModelNodeBboxRecord*>(n->data)->zmax; break;
        case MODELNODE_OP16: size = readF32(&static_cast<ModelNodeOp16Record*>(n->data)->words[5]); break;
        case MODELNODE_HEADER: size = readF32(&static_cast<ModelNodeHeaderRecord*>(n->data)->copied0); break;
        // This continue belongs to the for loop, not the switch: a type without a size hands the
        // search to its parent.
        default: continue;
        }
        return size * instance->scale;
    }
    return 0.0f;
}

void subcalcpos(ModelInstance* instance) {
    if (!instance) {
        osSyncPrintf("subcalcpos: no objanim!\n");
        return;
    }
    if (!instance->header) {
        osSyncPrintf("subcalcpos: no objdesc!\n");
        return;
    }
    ModelNode* root = instance->header->root;
    if (root && modelNodeType(root) == MODELNODE_HEADER) modelUpdateRootMotion(instance, root);
}

void modelUpdateRootMotion(ModelInstance* instance, ModelNode* headerNode) {
    if (!instance || !headerNode) return;
    ModelRootRwData* rw = modelRootRwData(instance, headerNode);
    if (rw->rootMotionOff) return;
    // The heading is set before the move callback is asked, so it changes even when the callback
    // refuses the move.
    rw->heading = rw->rootAngle;
    Coord3d candidate = rw->curRoot;
    const float f = instance->frac;
    // Without rootReset the nextRoot sample is not used and the current one stands. Otherwise x
    // going from 10 to 14 at a fraction of 0.25 gives 11.
    if (f != 0.0f && rw->rootReset) {
        candidate.x = rw->curRoot.x + (rw->nextRoot.x - rw->curRoot.x) * f;
        candidate.y = rw->curRoot.y + (rw->nextRoot.y - rw->curRoot.y) * f;
        candidate.z = rw->curRoot.z + (rw->nextRoot.z - rw->curRoot.z) * f;
        rw->heading = modelLerpAngle(rw->rootAngle, rw->animAngle, f);
    }
    // The merged animation affects height alone; x and z stay with the main one. A candidate
    // height of 10, a merge height of 20 and a weight of 0.25 give 12.5.
    if ((instance->mergeAnim || instance->mergeWeight != 0.0f) && rw->mergeRootValid) {
        float mergeY = rw->mergeCurRoot.y;
        if (instance->mergeFrac != 0.0f) mergeY += (rw->mergeNextRoot.y - mergeY) * instance->mergeFrac;
        candidate.y += (mergeY - candidate.y) * instance->mergeWeight;
    }
    // Saved so that the shift below measures just what the callback changed, not the animation's
    // own step.
    const Coord3d before = candidate;
    if (instance->rootMoveFunc) {
        const Coord3d current = rw->rootPos;
        // The callback may edit the candidate and groundY in place. On refusal rootPos and the
        // samples stay as they were, though a changed groundY is kept.
        if (!instance->rootMoveFunc(instance, &current, &candidate, &rw->groundY)) return;
    }
    const float dx = candidate.x - before.x;
    const float dz = candidate.z - before.z;
    rw->rootPos = Coord3d{candidate.x, candidate.y + rw->groundY, candidate.z};
    // The corrected place becomes where the next tick starts from.
    shiftXZ(rw->curRoot, dx, dz);
    // Both samples must shift together or the next interpolation would bend. If the callback moves
    // x from 11 to 9, samples 10 and 14 become 8 and 12, and a fraction of 0.25 again gives 9.
    if (rw->rootReset) shiftXZ(rw->nextRoot, dx, dz);
    if (rw->mergeRootValid) {
        shiftXZ(rw->mergeNextRoot, dx, dz);
        shiftXZ(rw->mergeCurRoot, dx, dz);
    }
}
