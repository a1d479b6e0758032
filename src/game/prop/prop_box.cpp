// prop_box.cpp -- model bounding boxes under a matrix: how far a turned box reaches along each axis,
// and the range that all of a model's boxes cover in its render matrices' space.
#include "game/model/model.h"
#include "game/prop/prop.h"
#include "game/prop/prop_local.h"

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

float chrpropBBOXGetXmin(const ModelNodeBboxRecord* box) { return box->xmin; }
float chrpropBBOXGetYmin(const ModelNodeBboxRecord* box) { return box->ymin; }
float chrpropBBOXGetYmax(const ModelNodeBboxRecord* box) { return box->ymax; }
float chrpropBBOXGetZmin(const ModelNodeBboxRecord* box) { return box->zmin; }

void chrpropBboxGetCornerByZAxis(const ModelNodeBboxRecord* box, const Mtxf* m, Coord3d* out) {
    out->x = m->m[0][2] > 0.0f ? box->xmax : box->xmin;
    out->y = m->m[1][2] > 0.0f ? box->ymax : box->ymin;
    out->z = m->m[2][2] > 0.0f ? box->zmax : box->zmin;
}

namespace {

struct Corner {
    double x, z;
};

// Positive when p lies to the left of the line a -> b in the (x, z) plane.
double side(const Corner& a, const Corner& b, const Corner& p) {
    return (b.x - a.x) * (p.z - a.z) - (b.z - a.z) * (p.x - a.x);
}

// The hull corners strictly outside the edge a -> b, in order from a to b: the farthest splits the edge
// and each half is searched again. A corner is written once at most (`left` loses it), so the four
// extremes and the other four corners fill at most eight points.
void outsideCorners(const Corner* c, uint32_t* left, int a, int b, PlanePoint* out, int32_t* n) {
    int best = -1;
    double bestSide = 0.0;
    for (int k = 0; k < 8; ++k) {
        if (!(*left & 1u << k)) continue;
        const double s = side(c[a], c[b], c[k]); // the outline runs anticlockwise: outside is to the right
        if (s < bestSide) {
            bestSide = s;
            best = k;
        }
    }
    if (best < 0) return;
    *left &= ~(1u << best);
    outsideCorners(c, left, a, best, out, n);
    out[(*n)++] = {float(c[best].x), float(c[best].z)};
    outsideCorners(c, left, best, b, out, n);
}

} // namespace

void chrpropBboxToFootprint(float xmin, float xmax, float ymin, float ymax, float zmin, float zmax, const Mtxf* m,
                            PlanePoint* points, int32_t* count) {
    Corner c[8];
    for (int k = 0; k < 8; ++k) {
        const double x = k & 4 ? xmax : xmin, y = k & 2 ? ymax : ymin, z = k & 1 ? zmax : zmin;
        c[k].x = double(m->m[0][0]) * x + double(m->m[1][0]) * y + double(m->m[2][0]) * z;
        c[k].z = double(m->m[0][2]) * x + double(m->m[1][2]) * y + double(m->m[2][2]) * z;
    }
    // The four extremes: least x, least z, greatest x, greatest z, each tie settled by the other axis.
    int e[4] = {0, 0, 0, 0};
    for (int k = 1; k < 8; ++k) {
        if (c[k].x < c[e[0]].x || (c[k].x == c[e[0]].x && c[k].z < c[e[0]].z)) e[0] = k;
        if (c[k].z < c[e[1]].z || (c[k].z == c[e[1]].z && c[k].x > c[e[1]].x)) e[1] = k;
        if (c[k].x > c[e[2]].x || (c[k].x == c[e[2]].x && c[k].z > c[e[2]].z)) e[2] = k;
        if (c[k].z > c[e[3]].z || (c[k].z == c[e[3]].z && c[k].x < c[e[3]].x)) e[3] = k;
    }
    uint32_t left = 0xFFu & ~(1u << e[0] | 1u << e[1] | 1u << e[2] | 1u << e[3]);
    // A tilted box shows more than four corners from above: the ones outside an edge between two
    // extremes are written between them, so the outline holds the whole box.
    int32_t n = 0;
    for (int i = 0; i < 4; ++i) {
        points[n++] = {float(c[e[i]].x), float(c[e[i]].z)};
        outsideCorners(c, &left, e[i], e[(i + 1) & 3], points, &n);
    }
    for (int32_t i = 0; i < n; ++i) {
        points[i].x += m->m[3][0];
        points[i].z += m->m[3][2];
    }
    *count = n;
}

void chrpropModelBboxToFootprint(const ModelNodeBboxRecord* box, const Mtxf* m, PlanePoint* points, int32_t* count) {
    chrpropBboxToFootprint(box->xmin, box->xmax, box->ymin, box->ymax, box->zmin, box->zmax, m, points, count);
}
