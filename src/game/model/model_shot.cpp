// model_shot.cpp -- shot tests against a model's hit volumes: the ray-box slab test in a render
// matrix's frame, the (squashed) sphere of type-17 nodes, the resumable walk that returns the hit
// volumes one after the other, and the budgeted box trace.
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "game/math/gmath.h"
#include "game/model/model.h"
#include "game/model/model_local.h"
#include "platform/env/switches.h"
#include "platform/log/log_budget.h"

namespace {

// Finds which hit volumes of a model a shot ray meets. The walk goes depth first through the node
// tree, runs the distance, toggle and head updates on its way, and hands each box or type-17 node
// to its ray test, which fetches the node's matrix and works in that matrix's space. On a hit the
// node goes into the caller's cursor and the next call carries on from there, so hits come in tree
// order and not by distance. The trace only reports and changes no result.
constexpr float kFar = 1e30f;
// Below this the ray counts as parallel to a slab; dividing by so small a value would give huge or
// infinite distances.
constexpr float kParallel = 0.000001f;
constexpr int32_t kDefaultTraceBudget = 80;

// Type-17 option bits (the type word's high byte).
constexpr uint16_t kCentreLocal = 0x100;
// Tested after kCentreLocal, so the local centre wins when both bits are set. With neither bit the
// centre is the matrix's own origin.
constexpr uint16_t kCentreMidpoint = 0x200;
// The squash bits are tested in this order and one branch at most runs. This one stretches axis 0
// by wordA and axis 1 by wordB; the single-axis bits use wordA alone.
constexpr uint16_t kSquashBoth = 0x400;
constexpr uint16_t kSquashAxis0 = 0x800;
constexpr uint16_t kSquashAxis1 = 0x1000;
constexpr uint16_t kSquashAxis2 = 0x2000;

// The default holds only until the first print, which puts the switch's value in its place.
LogBudget s_traceLines{LogArea::Game, "bbox_trace", kDefaultTraceBudget};

float dot3(const float* a, const Coord3d& b) { return a[0] * b.x + a[1] * b.y + a[2] * b.z; }
float dot(const Coord3d& a, const Coord3d& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Coord3d translation(const Mtxf* m) { return {m->m[3][0], m->m[3][1], m->m[3][2]}; }

// The record keeps floats as raw 32-bit words. Copying the bytes keeps the bit pattern (0x3F800000
// gives 1.0), where a cast would convert the integer's value.
float wordFloat(uint32_t w) {
    float f;
    std::memcpy(&f, &w, sizeof f);
    return f;
}
float wordFloat(int32_t w) { return wordFloat(uint32_t(w)); }

// v += u (u . v) s for an axis row u.
void squash(const float* u, float s, Coord3d* v) {
    // Taken once before v changes, since the three updates must share one projection. With u =
    // (1,0,0), s = 1 and v = (2,3,4), k is 2 and v becomes (4,3,4): the part along a unit row
    // grows by 1 + s.
    const float k = dot3(u, *v) * s;
    v->x += u[0] * k;
    v->y += u[1] * k;
    v->z += u[2] * k;
}

// The centre offset and the direction must go through the same stretch. That turns the squashed
// volume back into a plain sphere, so a single distance test serves all cases.
void squashBoth(const Mtxf* m, int axis, float s, Coord3d* c, Coord3d* d) {
    squash(m->m[axis], s, d);
    squash(m->m[axis], s, c);
}

// The next node of the shot walk after `node`, entering its children when `descend`; null once the
// climb passes `root`.
ModelNode* shotWalkNext(ModelNode* node, const ModelNode* root, bool descend) {
    if (descend && node->child) return node->child;
    // Climbs until some ancestor has a next sibling. The check against root comes before its
    // sibling is read, so the walk never leaves the tree it started in.
    for (; node && node != root; node = node->parent)
        if (node->next) return node->next;
    return nullptr;
}

} // namespace

// ---- Trace ---------------------------------------------------------------------------------------

bool modelBboxTraceOn() { return sw::HALVO_BBOX_TRACE.boolean(0) != 0; }

void bboxTracePrintf(const char* format, ...) {
    if (!format || !modelBboxTraceOn()) return;
    const int32_t budget = sw::HALVO_BBOX_TRACE_BUDGET.integer(kDefaultTraceBudget);
    // Set on every call before the take, so the take counts against the switch's current value.
    s_traceLines.setLines(budget);
    if (!s_traceLines.take()) return;
    char line[512];
    va_list args;
    va_start(args, format);
    // vsnprintf cuts a line longer than the buffer and still ends it with a zero.
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    std::fprintf(stderr, "[BBOX_TRACE] %s\n", line);
}

// ---- Ray tests -----------------------------------------------------------------------------------

bool modelRayHitsBox(const ModelNodeBboxRecord* box, const Mtxf* matrix, const Coord3d* point, const Coord3d* direction) {
    if (!box || !matrix || !point || !direction) return false;
    const float mins[3] = {box->xmin, box->ymin, box->zmin};
    const float maxs[3] = {box->xmax, box->ymax, box->zmax};
    const Coord3d rel{point->x - matrix->m[3][0], point->y - matrix->m[3][1], point->z - matrix->m[3][2]};
    // Starting at 0 drops the part of the line behind the shot point; a shot that starts inside
    // the box therefore hits at distance 0.
    float low = 0.0f, high = kFar;
    for (int i = 0; i < 3; ++i) {
        const float* axis = matrix->m[i];
        const float len = dot3(axis, Coord3d{axis[0], axis[1], axis[2]});
        // Not `len <= 0` alone: a NaN axis must fail too.
        if (!(len > 0.0f)) return false;
        // Dividing by the squared length of the row takes the matrix's scale out again: row
        // (2,0,0) and rel.x = 6 give 12 / 4 = 3 in box units. This relies on the three rows being
        // perpendicular.
        const float p = dot3(axis, rel) / len;
        const float q = dot3(axis, *direction) / len;
        // A parallel ray never crosses this slab, so only its start decides, bounds included. A
        // zero direction takes this path on every axis and hits exactly when the point lies in the
        // box.
        if (std::fabs(q) < kParallel) {
            if (!(mins[i] <= p && p <= maxs[i])) return false;
            continue;
        }
        // Distances along the ray to the two faces. With bounds -1 to 1, p = -5 and q = 2 they are
        // 2 and 3.
        const float t1 = (mins[i] - p) / q;
        const float t2 = (maxs[i] - p) / q;
        // For a negative q the far face comes first, hence the min and max. low and high keep the
        // overlap of the slabs so far, and an empty overlap is a miss.
        low = std::fmax(low, std::fmin(t1, t2));
        high = std::fmin(high, std::fmax(t1, t2));
        if (low > high) return false;
    }
    return high >= 0.0f;
}

bool modelShotHitsBboxNode(ModelInstance* instance, ModelNode* node, const Coord3d* point, const Coord3d* direction) {
    if (!instance || !node || !node->data) return false;
    const auto* box = static_cast<const ModelNodeBboxRecord*>(node->data);
    const Mtxf* m = modelFindNodeMtx(instance, node, 0);
    // A missing matrix or ray makes the test false, which is why the trace below checks them again
    // before printing.
    const bool result = modelRayHitsBox(box, m, point, direction);
    if (modelBboxTraceOn() && point && direction) {
        static const Mtxf zero{};
        const Mtxf& t = m ? *m : zero;
        bboxTracePrintf("rel=0x%x hit=%d result=%d shot_pos=(%.2f,%.2f,%.2f) shot_dir=(%.4f,%.4f,%.4f) "
                        "bbox=(%.2f,%.2f,%.2f)-(%.2f,%.2f,%.2f) mtx_pos=(%.2f,%.2f,%.2f) axis0=(%.3f,%.3f,%.3f) "
                        "axis1=(%.3f,%.3f,%.3f) axis2=(%.3f,%.3f,%.3f)",
                        unsigned(modelNodeRelativeOffset(instance->header, node)), box->part, result ? 1 : 0,
                        point->x, point->y, point->z, direction->x, direction->y, direction->z, box->xmin, box->ymin,
                        box->zmin, box->xmax, box->ymax, box->zmax, t.m[3][0], t.m[3][1], t.m[3][2], t.m[0][0],
                        t.m[0][1], t.m[0][2], t.m[1][0], t.m[1][1], t.m[1][2], t.m[2][0], t.m[2][1], t.m[2][2]);
    }
    return result;
}

bool modelShotHitsOp17Node(ModelInstance* instance, ModelNode* node, const Coord3d* point, const Coord3d* direction) {
    // point and direction are read directly further down, so they are checked here with the rest.
    if (!instance || !node || !node->data || !point || !direction || !instance->renderPos) return false;
    const Mtxf* m = modelFindNodeMtx(instance, node, 0);
    if (!m) return false;
    const auto* r = static_cast<const ModelNodeOp17Record*>(node->data);
    // Already a squared radius: it is compared with squared distances below and must not be
    // squared again.
    const float radius2 = wordFloat(r->words[1]);
    const Coord3d local{wordFloat(r->words[2]), wordFloat(r->words[3]), wordFloat(r->words[4])};
    const float a = wordFloat(r->wordA), b = wordFloat(r->wordB);
    const uint16_t options = node->type;

    Coord3d centre;
    if (options & kCentreLocal) {
        matrix_4x4_transform_vector(m, &local, &centre);
    } else if (options & kCentreMidpoint) {
        // Without the linked node's matrix there is no midpoint to aim at.
        const Mtxf* other = r->node ? modelFindNodeMtx(instance, r->node, 0) : nullptr;
        if (!other) return false;
        centre = Coord3d{(m->m[3][0] + other->m[3][0]) * 0.5f, (m->m[3][1] + other->m[3][1]) * 0.5f,
                         (m->m[3][2] + other->m[3][2]) * 0.5f};
    } else {
        centre = translation(m);
    }

    // From the shot point to the centre, so the ray starts at the origin for the rest of the test.
    Coord3d c{centre.x - point->x, centre.y - point->y, centre.z - point->z};
    Coord3d d = *direction;
    if (options & kSquashBoth) {
        squashBoth(m, 0, a, &c, &d);
        squashBoth(m, 1, b, &c, &d);
    } else if (options & kSquashAxis0) {
        squashBoth(m, 0, a, &c, &d);
    } else if (options & kSquashAxis1) {
        squashBoth(m, 1, a, &c, &d);
    } else if (options & kSquashAxis2) {
        squashBoth(m, 2, a, &c, &d);
    }
    const float k = dot(d, c);
    // The centre must lie ahead of the shot. Written this way round so that a NaN fails as well;
    // it also rules out a zero direction.
    if (!(k > 0.0f)) return false;
    // Squared distance from centre to ray against the squared radius, multiplied through by dot(d,
    // d) to save a division. With c = (0,1,10), d = (0,0,2) and radius2 = 4 it is 97 * 4 = 388 <=
    // 400, a hit.
    return (dot(c, c) - radius2) * dot(d, d) <= k * k;
}

// ---- The walk ------------------------------------------------------------------------------------

int32_t modelFindShotHitNode(ModelInstance* instance, const Coord3d* point, const Coord3d* direction, ModelNode** cursor) {
    if (!instance || !instance->header || !cursor) return 0;
    ModelNode* root = instance->header->root;
    if (!root) return 0;
    ModelNode* node;
    if (*cursor) {
        // Resuming enters the children of the last hit node, while the children of a missed volume
        // are skipped. A child volume is thus tested only once its parent has been hit.
        node = shotWalkNext(*cursor, root, true);
        *cursor = nullptr;
    } else {
        // The root itself is not tested; the walk begins with its first child.
        node = root->child;
    }
    const bool trace = modelBboxTraceOn();
    while (node) {
        const int type = modelNodeType(node);
        if (trace)
            bboxTracePrintf("walk node=0x%p rel=0x%x op=%u", static_cast<void*>(node),
                            unsigned(modelNodeRelativeOffset(instance->header, node)), unsigned(type));
        bool descend = true;
        switch (type) {
        // These three updates run before the step at the end of the loop reads node->child, so a
        // change they make to the links is followed at once.
        case MODELNODE_LOD: modelApplyDistanceRelations(instance, node); break;
        case MODELNODE_SWITCH: modelApplyToggleRelations(instance, node); break;
        case MODELNODE_HEAD: modelApplyHeadRelations(instance, node); break;
        case MODELNODE_BBOX:
        case MODELNODE_OP17: {
            descend = false;
            const bool box = type == MODELNODE_BBOX;
            const bool hit = box ? modelShotHitsBboxNode(instance, node, point, direction)
                                 : modelShotHitsOp17Node(instance, node, point, direction);
            // Both record kinds hold the part number in their first 32-bit word, so one read
            // serves them both.
            const int32_t part = node->data ? *static_cast<const int32_t*>(node->data) : 0;
            if (trace)
                bboxTracePrintf(box ? "walk bbox node=0x%p result=%d hit=%d" : "walk op17 node=0x%p result=%d hit=%d",
                                static_cast<void*>(node), hit ? 1 : 0, part);
            if (hit) {
                *cursor = node;
                return part;
            }
            break;
        }
        default: break;
        }
        node = shotWalkNext(node, root, descend);
    }
    return 0;
}

int32_t modelFindFirstShotHitNode(ModelInstance* instance, const Coord3d* point, const Coord3d* direction,
                                  ModelNode** cursor) {
    if (!cursor) return 0;
    *cursor = nullptr;
    // With the cursor cleared the walk starts from the top; later hits are fetched with
    // modelFindShotHitNode and the same cursor.
    return modelFindShotHitNode(instance, point, direction, cursor);
}
