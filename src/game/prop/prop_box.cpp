// prop_box.cpp -- model bounding boxes under a matrix: how far a turned box reaches along each axis,
// and the range that all of a model's boxes cover in its render matrices' space.
#include "game/model/model.h"
#include "game/prop/prop.h"

namespace {

// The box's bounds along the axis of matrix row r: rows 0, 1 and 2 pair with x, y and z.
float lowerBound(const ModelNodeBboxRecord* box, int r) { return r == 0 ? box->xmin : r == 1 ? box->ymin : box->zmin; }
float upperBound(const ModelNodeBboxRecord* box, int r) { return r == 0 ? box->xmax : r == 1 ? box->ymax : box->zmax; }

// Each row's element of the axis column times the bound that keeps the sum smallest; an element of 0
// takes the lower bound.
float smallest(const ModelNodeBboxRecord* box, const Mtxf* m, int axis) {
    float sum = 0.0f;
    for (int r = 0; r < 3; ++r) {
        const float e = m->m[r][axis];
        sum += e * (e >= 0.0f ? lowerBound(box, r) : upperBound(box, r));
    }
    return sum;
}
// The same keeping the sum largest; an element of 0 takes the lower bound here too.
float largest(const ModelNodeBboxRecord* box, const Mtxf* m, int axis) {
    float sum = 0.0f;
    for (int r = 0; r < 3; ++r) {
        const float e = m->m[r][axis];
        sum += e * (e > 0.0f ? upperBound(box, r) : lowerBound(box, r));
    }
    return sum;
}

} // namespace

float chrpropSumMatrixPosX(const ModelNodeBboxRecord* box, const Mtxf* m) { return smallest(box, m, 0); }
float chrpropSumMatrixNegX(const ModelNodeBboxRecord* box, const Mtxf* m) { return largest(box, m, 0); }
float chrpropSumMatrixPosY(const ModelNodeBboxRecord* box, const Mtxf* m) { return smallest(box, m, 1); }
float chrpropSumMatrixNegY(const ModelNodeBboxRecord* box, const Mtxf* m) { return largest(box, m, 1); }
float chrpropSumMatrixPosZ(const ModelNodeBboxRecord* box, const Mtxf* m) { return smallest(box, m, 2); }
float chrpropSumMatrixNegZ(const ModelNodeBboxRecord* box, const Mtxf* m) { return largest(box, m, 2); }

void modelGetBboxNodesAxisRange(ModelInstance* instance, float* upper, float* lower, int32_t axis) {
    if (!instance || !instance->header || !instance->header->root || axis < 0 || axis > 2) return;
    ModelNode* const root = instance->header->root;
    bool first = true;
    for (ModelNode* node = root; node; node = modelWalkNext(node, root->parent)) {
        if (modelNodeType(node) != MODELNODE_BBOX || !node->data) continue;
        // A box whose part has no matrix this frame has no place in view space.
        const Mtxf* m = modelFindNodeMtx(instance, node, 0);
        if (!m) continue;
        const auto* box = static_cast<const ModelNodeBboxRecord*>(node->data);
        const float hi = largest(box, m, axis) + m->m[3][axis];
        const float lo = smallest(box, m, axis) + m->m[3][axis];
        if (first || hi > *upper) *upper = hi;
        if (first || lo < *lower) *lower = lo;
        first = false;
    }
}
