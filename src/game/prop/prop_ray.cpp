// prop_ray.cpp -- rays against model triangles: one display list walked command by command, a model's
// node tree with its relations applied, whole objects in world terms, and triangle sampling by index.
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "formats/big_endian.h"
#include "formats/gfx_qzo_command.h"
#include "formats/model_format.h"
#include "game/bg/bg.h"
#include "game/math/geometry.h"
#include "game/math/gmath.h"
#include "game/gu/gu.h"
#include "game/model/model.h"
#include "game/obj/obj.h"
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "game/prop/prop_local.h"
#include "platform/env/switches.h"

namespace {

constexpr size_t kCmd = GFX_QZO_COMMAND_BYTES;
constexpr size_t kVertexBytes = 16;
// Factor from the local direction to the ray's end point; it equals the largest value a signed
// 16-bit vertex coordinate can hold.
constexpr float kRayReach = 32767.0f;
// Starting value for the nearest squared distance, 65536 squared. A hit must lie below it, so one
// 65536 units or more from the start is not accepted.
constexpr int64_t kNoHit = 4294967296LL;
// Commands the sampling reads of one node's lists at most.
constexpr int32_t kSampleCommands = 4096;
// A list the program built itself (outside the model's file) is read at most this far.
constexpr size_t kRuntimeListBytes = size_t(kSampleCommands) * kCmd;
// Trace lines per run.
constexpr int32_t kTraceWalks = 80, kTraceCommands = 120, kTraceNodes = 40;
int32_t s_traceWalks, s_traceCommands, s_traceNodes;

bool polyTrace() { return sw::HALVO_POLY_TRACE.boolean(0); }

void polyLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
void polyLine(const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    std::vfprintf(stderr, format, ap);
    va_end(ap);
}

// Converting a NaN or an out-of-range value to an integer is undefined in C++, so NaN becomes 0
// and the rest is clamped. Fractions drop toward zero: 3.9 gives 3 and -3.9 gives -3.
int32_t truncInt(double v) {
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return int32_t(v);
}

// One list being walked: its bytes, and where vertex slot 0 lies relative to the vertex block (no load
// yet: none).
struct ListWalk {
    std::span<const uint8_t> vertices;
    // May be negative when a load fills slots from a number above zero; vertexSlot checks the
    // final address rather than this base.
    int64_t slotBase = 0;
    bool loaded = false;
};

// Gives null before the first vertex load and for a slot whose 16 bytes do not fit wholly inside
// the block. Callers must test the result before reading.
const uint8_t* vertexSlot(const ListWalk& w, uint32_t slot) {
    if (!w.loaded) return nullptr;
    const int64_t at = w.slotBase + int64_t(slot) * int64_t(kVertexBytes);
    if (at < 0 || uint64_t(at) + kVertexBytes > w.vertices.size()) return nullptr;
    return w.vertices.data() + at;
}

// Reads just the position, three signed big-endian 16-bit values at the start of the vertex.
GeoVertex readVertex(const uint8_t* v) {
    return GeoVertex{int16_t(bigendian::read16(v)), int16_t(bigendian::read16(v + 2)), int16_t(bigendian::read16(v + 4))};
}

void loadVertices(ListWalk& w, GfxQzoCommand c) {
    const GfxQzoVertexLoad v = gfx_qzo_vertex_load(c);
    // Shifts the base so that a slot number can be used directly. With offset 64 and first slot 8
    // the base is 64 - 128 = -64, and slot 8 lands at -64 + 128 = 64 again. The latest load sets
    // the base for all slots.
    w.slotBase = int64_t(v.offset) - int64_t(kVertexBytes) * int64_t(v.firstSlot);
    w.loaded = true;
}

// Walks the triangles of one list in command order; `visit` returns false to stop the whole walk.
// Returns false when it was stopped. A command or slot past its extent ends the list.
template <class Visit>
bool walkListTriangles(std::span<const uint8_t> list, ListWalk& w, size_t maxCommands, bool* endedCleanly,
                       Visit&& visit) {
    // The smaller of the list's extent and the caller's limit bounds the walk, so a list without
    // an end command still stops. endedCleanly then stays false, though the function returns true.
    const size_t commands = std::min(list.size() / kCmd, maxCommands);
    *endedCleanly = false;
    for (size_t i = 0; i < commands; ++i) {
        const uint8_t* at = list.data() + i * kCmd;
        const GfxQzoCommand c = gfx_qzo_read(at);
        const uint8_t op = gfx_qzo_opcode(c);
        if (polyTrace() && s_traceCommands < kTraceCommands) {
            ++s_traceCommands;
            polyLine("[POLY_TRACE] opcode=0x%02x cmd=%p w0=0x%08x w1=0x%08x vtxbase=%p\n", op,
                     static_cast<const void*>(at), c.w0, c.w1,
                     w.loaded ? static_cast<const void*>(w.vertices.data() + w.slotBase) : nullptr);
        }
        if (op == G_ENDDL) {
            *endedCleanly = true;
            return true;
        }
        if (op == G_VTX) {
            loadVertices(w, c);
            continue;
        }
        if (op != G_TRI1 && op != G_TRI4) continue;
        // Triangles before the first load have no vertices and are skipped. The walk state belongs
        // to the caller, so a second list walked with the same state starts with the base of the
        // first.
        if (!w.loaded) continue;
        const int n = op == G_TRI1 ? 1 : GFX_QZO_TRI4_COUNT;
        for (int k = 0; k < n; ++k) {
            const GfxQzoTriangle t = op == G_TRI1 ? gfx_qzo_tri1(c) : gfx_qzo_tri4(c, k);
            if (op == G_TRI4 && !gfx_qzo_tri4_used(t)) continue;
            const uint8_t* v[3] = {vertexSlot(w, t.s[0]), vertexSlot(w, t.s[1]), vertexSlot(w, t.s[2])};
            // A slot outside the vertex block ends this list: nothing after it can be trusted.
            if (!v[0] || !v[1] || !v[2]) return true;
            // The triangle number is 0 for a single-triangle command and k + 1 for a packed one,
            // so the third triangle of a G_TRI4 is reported as 3.
            if (!visit(at, op == G_TRI1 ? int16_t(0) : int16_t(k + 1), v)) return false;
        }
    }
    return true;
}

// The search gets the start of the list as well as the command, so `list` must be the one that
// holds `command`.
int16_t textureOf(std::span<const uint8_t> list, const uint8_t* command) {
    return int16_t(hit_find_texture_for_triangle_command(list.data(), command));
}

// The byte extent of model data at `p`: the rest of the model's file when it lies inside it, else `other`.
std::span<const uint8_t> extentIn(const ModelFileHeader* h, const void* p, size_t other) {
    if (!p) return {};
    const auto* b = static_cast<const uint8_t*>(p);
    // The extent runs to the end of the file, not to the end of the list: in a file of 1000 bytes,
    // data at offset 600 gets 400. Finding the real end is left to the walk.
    if (h && h->fileData && h->fileSize > 0 && b >= h->fileData && b < h->fileData + h->fileSize)
        return {b, size_t(h->fileData + h->fileSize - b)};
    return {b, other};
}

// The lists and vertex block a node draws with, with their extents; false for nodes without them.
struct NodeLists {
    std::span<const uint8_t> list, second, vertices;
};
// Fills the extents for the two node types that carry lists. The first list and the vertex block
// must be non-empty; the second list may be empty.
bool nodeLists(ModelInstance* model, ModelNode* node, NodeLists* out) {
    const ModelFileHeader* h = model->header;
    const int type = modelNodeType(node);
    if (type == MODELNODE_DL) {
        const auto* r = static_cast<const ModelNodeDlRecord*>(node->data);
        if (!r || !r->primary) return false;
        const uint8_t* base = r->fileBase ? r->fileBase : (h ? h->fileData : nullptr);
        // With 0 as the other size, data outside the model's file gets an empty extent, so such a
        // node is turned down.
        out->list = extentIn(h, r->primary, 0);
        out->second = extentIn(h, r->secondary, 0);
        out->vertices = extentIn(h, base, 0);
        return !out->list.empty() && !out->vertices.empty();
    }
    if (type == MODELNODE_DLCOLLISION) {
        const auto* r = static_cast<const ModelNodeDlCollisionRecord*>(node->data);
        void* vtx = nullptr;
        void* gdl = nullptr;
        // These nodes may draw from memory outside the file, so the list gets a fixed reading
        // limit and the vertex block is sized from the record's vertex count. A negative count is
        // taken as 0.
        modelGetDlColRuntimePointers(model, node, &vtx, &gdl);
        if (!r || !vtx || !gdl) return false;
        out->list = extentIn(h, gdl, kRuntimeListBytes);
        out->second = extentIn(h, r->secondary, 0);
        out->vertices = extentIn(h, vtx, size_t(r->vertexCount > 0 ? r->vertexCount : 0) * kVertexBytes);
        return !out->list.empty() && !out->vertices.empty();
    }
    return false;
}

// The relations of level-of-detail, switch and head nodes decide which branches are visible.
void applyRelations(ModelInstance* model, ModelNode* node) {
    switch (modelNodeType(node)) {
    case MODELNODE_LOD: modelApplyDistanceRelations(model, node); break;
    case MODELNODE_SWITCH: modelApplyToggleRelations(model, node); break;
    case MODELNODE_HEAD: modelApplyHeadRelations(model, node); break;
    default: break;
    }
}

// Null also covers the negative index of a node without a matrix, so callers need just one test.
const Mtxf* renderMatrix(ModelInstance* model, int32_t index) {
    if (!model->renderPos || index < 0 || index >= modelGetRenderPosCount(model)) return nullptr;
    return model->renderPos + index;
}

} // namespace

ModelNodeBboxRecord chrobjDoorShotBox(const DoorObject* door) {
    const float* b = door->localBbox;
    return ModelNodeBboxRecord{int32_t(door->localBboxPart), b[0], b[1], b[2], b[3], b[4], b[5]};
}

// Finds the nearest hit in the lists of one node. The ray must be in the same space as the
// vertices, and the hit is returned in that space. `out` is written only when a hit is accepted,
// and its vertex and command pointers refer to the model data itself, so they last no longer than
// that data.
int32_t bgTestHitOnObj(const Coord3d* start, const Coord3d* end, const Coord3d* dir, std::span<const uint8_t> list,
                       std::span<const uint8_t> secondList, std::span<const uint8_t> vertices, SurfaceHit* out) {
    if (!start || !end || !dir || !out || list.empty()) return 0;
    if (polyTrace() && s_traceWalks < kTraceWalks) {
        ++s_traceWalks;
        polyLine("[POLY_TRACE] begin gdl=%p gdl2=%p vertices=%p start=(%.2f,%.2f,%.2f) end=(%.2f,%.2f,%.2f) "
                 "dir=(%.4f,%.4f,%.4f)\n",
                 static_cast<const void*>(list.data()), static_cast<const void*>(secondList.data()),
                 static_cast<const void*>(vertices.data()), double(start->x), double(start->y), double(start->z),
                 double(end->x), double(end->y), double(end->z), double(dir->x), double(dir->y), double(dir->z));
    }
    int64_t best = kNoHit;
    ListWalk w{vertices};
    std::span<const uint8_t> current = list;
    const Coord3d zero{0.0f, 0.0f, 0.0f};
    // Returns true on every path, since a later triangle may be nearer and the walk must see them
    // all.
    auto visit = [&](const uint8_t* command, int16_t triIndex, const uint8_t* const v[3]) {
        const GeoVertex g[3] = {readVertex(v[0]), readVertex(v[1]), readVertex(v[2])};
        int32_t mn[3], mx[3];
        const int32_t c[3][3] = {{g[0].x, g[0].y, g[0].z}, {g[1].x, g[1].y, g[1].z}, {g[2].x, g[2].y, g[2].z}};
        for (int i = 0; i < 3; ++i) {
            mn[i] = std::min(c[0][i], std::min(c[1][i], c[2][i]));
            mx[i] = std::max(c[0][i], std::max(c[1][i], c[2][i]));
        }
        // The box test spares the full intersection for triangles whose bounds the line misses.
        if (!bgTestLineIntersectsBbox(start, dir, mn, mx)) return true;
        LineTriangleHit h;
        if (!intersectLineTriangle(&g[0], &g[1], &g[2], &zero, start, end, dir, &h)) return true;
        // Offsets are cut to whole units before squaring, so hits less than a unit apart may tie.
        // Along one axis, 10.2 and 10.9 both give 100, and the earlier triangle in the list keeps
        // its place.
        const int64_t dx = truncInt(double(h.pos.x) - start->x), dy = truncInt(double(h.pos.y) - start->y),
                      dz = truncInt(double(h.pos.z) - start->z);
        const int64_t dist = dx * dx + dy * dy + dz * dz;
        const int16_t texture = textureOf(current, command);
        if (polyTrace()) {
            if (triIndex == 0)
                polyLine("[POLY_TRACE] tri_hit cmd=%p texture=%d p=(%.2f,%.2f,%.2f) n=(%.4f,%.4f,%.4f)\n",
                         static_cast<const void*>(command), int(texture), double(h.pos.x), double(h.pos.y),
                         double(h.pos.z), double(h.normal.x), double(h.normal.y), double(h.normal.z));
            else
                polyLine("[POLY_TRACE] tri4_hit cmd=%p tri=%d texture=%d p=(%.2f,%.2f,%.2f) n=(%.4f,%.4f,%.4f)\n",
                         static_cast<const void*>(command), int(triIndex), int(texture), double(h.pos.x),
                         double(h.pos.y), double(h.pos.z), double(h.normal.x), double(h.normal.y), double(h.normal.z));
        }
        if (dist >= best) return true;
        best = dist;
        out->pos = h.pos;
        out->normal = h.normal;
        for (int k = 0; k < 3; ++k) out->vertices[k] = v[k];
        out->command = command;
        out->triIndex = triIndex;
        out->texture = texture;
        return true;
    };
    bool ended = false;
    walkListTriangles(current, w, SIZE_MAX, &ended, visit);
    // Only a list that reached its end command goes on to the second list.
    if (ended && !secondList.empty()) {
        // The visitor reads `current` by reference for its texture search, so it must be switched
        // before the second walk. The vertex base carries over from the first list until the
        // second one loads its own.
        current = secondList;
        walkListTriangles(current, w, SIZE_MAX, &ended, visit);
    }
    return best < kNoHit ? 1 : 0;
}

// Returns the hit of the first node in walk order that has one; it is nearest within that node but
// not compared with later nodes. Start and direction must be in the space the render matrices map
// into. A given node limits the walk to its branch.
int32_t chrobjTestRayAgainstModel(ModelInstance* model, ModelNode* node, const Coord3d* start, const Coord3d* dir,
                                  SurfaceHit* out, int32_t* outMtxIndex, ModelNode** outHitNode) {
    if (!model || !model->header || !start || !dir || !out) return 0;
    ModelNode* top = node ? node : model->header->root;
    if (!top) return 0;
    int32_t lastIndex = -1;
    Coord3d localStart{}, localDir{}, localEnd{};
    bool haveLocal = false;
    for (ModelNode* n = top; n; n = modelWalkNext(n, top)) {
        applyRelations(model, n);
        NodeLists lists;
        if (!nodeLists(model, n, &lists)) continue;
        const int32_t index = modelFindNodeMtxIndex(n, 0);
        const Mtxf* m = renderMatrix(model, index);
        // lastIndex starts at -1, which renderMatrix refuses, so the first node with a matrix sets
        // up the local ray. A later node without one goes on with the ray of the node before it.
        if (m && index != lastIndex) {
            // One inversion per run of nodes under the same matrix.
            Mtxf inv;
            matrix_4x4_invert_affine(m, &inv);
            localStart = *start;
            mtx4TransformVecInPlace(&inv, &localStart);
            localDir = *dir;
            // The direction is rotated without the translation, which applies to the start point
            // alone.
            mtx4RotateVecInPlace(&inv, &localDir);
            localEnd = {localStart.x + kRayReach * localDir.x, localStart.y + kRayReach * localDir.y,
                        localStart.z + kRayReach * localDir.z};
            lastIndex = index;
            haveLocal = true;
        }
        // Until some node has supplied a matrix there is no local ray to test with.
        if (!haveLocal) continue;
        if (polyTrace() && s_traceNodes < kTraceNodes) {
            ++s_traceNodes;
            polyLine("[POLY_TRACE] node=%p type=%u mtxindex=%d gdl=%p gdl2=%p vertices=%p spec=(%.2f,%.2f,%.2f) "
                     "spe0=(%.2f,%.2f,%.2f) dir=(%.4f,%.4f,%.4f)\n",
                     static_cast<void*>(n), unsigned(n->type), index, static_cast<const void*>(lists.list.data()),
                     static_cast<const void*>(lists.second.data()), static_cast<const void*>(lists.vertices.data()),
                     double(localStart.x), double(localStart.y), double(localStart.z), double(localEnd.x),
                     double(localEnd.y), double(localEnd.z), double(localDir.x), double(localDir.y),
                     double(localDir.z));
        }
        if (!bgTestHitOnObj(&localStart, &localEnd, &localDir, lists.list, lists.second, lists.vertices, out)) continue;
        // Reports the matrix the local ray was made with, not the node's own index, which may have
        // no matrix. The caller needs this one to bring the hit back out of local space.
        if (outMtxIndex) *outMtxIndex = lastIndex;
        if (outHitNode) *outHitNode = n;
        return 1;
    }
    return 0;
}

// Tests the object coarsely first, then its triangles, and turns the hit into world terms. Each
// output pointer may be null, and on a miss none of them is written.
int32_t chrobjTestRayAgainstObject(ObjectRecord* object, const Coord3d* start, const Coord3d* dir, Coord3d* outPos,
                                   Coord3d* outNormal, ModelInstance** outModel, ModelNode** outNode) {
    if (!object || !object->model || !object->model->header || !start || !dir) return 0;
    ModelInstance* model = object->model;
    SurfaceHit hit{};
    int32_t mtxIndex = -1;
    ModelNode* hitNode = nullptr;
    bool found = false;
    if (object->type == kObjTypeDoor) {
        const ModelNodeBboxRecord box = chrobjDoorShotBox(reinterpret_cast<const DoorObject*>(object));
        const Mtxf* m = renderMatrix(model, 0);
        // The door's stored box, placed by matrix 0, must be hit before the whole model is walked.
        if (m && modelRayHitsBox(&box, m, start, dir))
            found = chrobjTestRayAgainstModel(model, nullptr, start, dir, &hit, &mtxIndex, &hitNode) != 0;
    } else {
        ModelNode* cursor = nullptr;
        // The cursor is kept between calls so that the search can go on when the triangles under
        // one candidate node are missed. It ends at the first triangle hit or when no candidate is
        // left.
        while (!found && modelFindShotHitNode(model, start, dir, &cursor) > 0 && cursor)
            found = chrobjTestRayAgainstModel(model, cursor, start, dir, &hit, &mtxIndex, &hitNode) != 0;
    }
    if (!found) return 0;
    const Mtxf* m = renderMatrix(model, mtxIndex);
    const Mtxf* camToWorld = currentPlayerGetMatrix10D4();
    Coord3d pos = hit.pos, normal = hit.normal;
    if (m) {
        mtx4TransformVecInPlace(m, &pos);
        mtx4RotateVecInPlace(m, &normal);
    }
    // Turns the normal against the ray. With direction (0,0,-1) and normal (0,0,-1) the product is
    // 1, so it becomes (0,0,1). This comes before the world transform because `dir` is not in
    // world terms.
    if (normal.x * dir->x + normal.y * dir->y + normal.z * dir->z > 0.0f) normal = {-normal.x, -normal.y, -normal.z};
    if (camToWorld) {
        mtx4TransformVecInPlace(camToWorld, &pos);
        mtx4RotateVecInPlace(camToWorld, &normal);
    }
    // A zero normal has no length to divide by, so a fixed unit vector takes its place.
    if (normal.x == 0.0f && normal.y == 0.0f && normal.z == 0.0f) normal = {0.0f, 0.0f, 1.0f};
    else guNormalize(&normal.x, &normal.y, &normal.z);
    if (outPos) *outPos = pos;
    if (outNormal) *outNormal = normal;
    if (outModel) *outModel = model;
    if (outNode) *outNode = hitNode;
    return 1;
}

// Picks a triangle by its number among those with a texture of 0 or more, counted in walk order
// across all visited nodes. If there are too few, the first untextured triangle is returned
// instead, and 0 if there is none. With three textured triangles and index 5, the result is the
// untextured one or nothing. The sample is not moved by the matrix; its index is handed back for
// that.
int32_t chrobjTrySampleModelCollisionMaterialAtIndex(ModelInstance* model, ModelNode* node, int32_t index,
                                                     SurfaceHit* out, int32_t* outMtxIndex, ModelNode** outNode) {
    if (!model || !model->header || !model->renderPos || !out) return 0;
    ModelNode* top = node ? node : model->header->root;
    if (!top) return 0;
    const int32_t want = index < 0 ? 0 : index;
    int32_t counted = 0;
    bool haveFallback = false;
    SurfaceHit fallback{};
    int32_t fallbackMtx = -1;
    ModelNode* fallbackNode = nullptr;
    for (ModelNode* n = top; n; n = modelWalkNext(n, top)) {
        applyRelations(model, n);
        NodeLists lists;
        if (!nodeLists(model, n, &lists)) continue;
        const int32_t mtx = modelFindNodeMtxIndex(n, 0);
        // A node without its own matrix is left out here and its triangles are not counted,
        // whereas the ray test may reuse an earlier matrix.
        if (!renderMatrix(model, mtx)) continue;
        ListWalk w{lists.vertices};
        std::span<const uint8_t> current = lists.list;
        bool found = false;
        size_t budget = size_t(kSampleCommands);
        auto visit = [&](const uint8_t* command, int16_t triIndex, const uint8_t* const v[3]) {
            // The triangle's slots as indexes into the bytes from its first vertex on.
            const uint8_t* first = std::min(v[0], std::min(v[1], v[2]));
            // Slots become offsets from the lowest of the three: vertices at byte offsets 288, 256
            // and 304 give 2, 0 and 3. The division is exact because the slots lie whole vertices
            // apart.
            const uint32_t tri[3] = {uint32_t((v[0] - first) / kVertexBytes), uint32_t((v[1] - first) / kVertexBytes),
                                     uint32_t((v[2] - first) / kVertexBytes)};
            // Number of vertices from the lowest one to the end of the block, the range the three
            // indexes must stay within.
            const int32_t count = int32_t((w.vertices.data() + w.vertices.size() - first) / kVertexBytes);
            const int16_t texture = textureOf(current, command);
            SurfaceHit s{};
            // A triangle that cannot be stored is passed over without being counted.
            if (!chrobjStoreSampledModelTriangle(first, count, command, tri, triIndex, texture, &s)) return true;
            if (polyTrace())
                polyLine("[POLY_TRACE] sample node=%p type=%u mtxindex=%d texture=%d p=(%.2f,%.2f,%.2f) "
                         "n=(%.4f,%.4f,%.4f)\n",
                         static_cast<void*>(n), unsigned(n->type), mtx, int(texture), double(s.pos.x), double(s.pos.y),
                         double(s.pos.z), double(s.normal.x), double(s.normal.y), double(s.normal.z));
            if (texture >= 0) {
                // The count goes up after the comparison, so index 2 picks the third textured
                // triangle. The counter lives outside the node loop and carries on from node to
                // node.
                if (counted++ == want) {
                    *out = s;
                    found = true;
                    return false;
                }
            } else if (!haveFallback) {
                // The matrix index and node are saved along with the sample, since the walk goes
                // on and both will have changed by the time the fallback is used.
                fallback = s;
                haveFallback = true;
                fallbackMtx = mtx;
                fallbackNode = n;
            }
            return true;
        };
        bool ended = false;
        walkListTriangles(current, w, budget, &ended, visit);
        // The second list is read only if it opens with a vertex load, so its triangles do not
        // depend on the base left by the first list.
        if (!found && ended && lists.list.size() / kCmd > 0 && !lists.second.empty() &&
            lists.second.size() >= kCmd && gfx_qzo_opcode(gfx_qzo_read(lists.second.data())) == G_VTX) {
            // The command budget covers both lists of the node.
            size_t used = 0;
            while (used < lists.list.size() / kCmd && gfx_qzo_opcode(gfx_qzo_read(lists.list.data() + used * kCmd)) != G_ENDDL)
                ++used;
            // The end command counts as well: with it at index 99, used is 99 and 4096 - 100 =
            // 3996 commands remain. At index 4095 nothing remains, and the comparison keeps the
            // unsigned subtraction from wrapping.
            budget = budget > used + 1 ? budget - used - 1 : 0;
            current = lists.second;
            walkListTriangles(current, w, budget, &ended, visit);
        }
        if (found) {
            if (outMtxIndex) *outMtxIndex = mtx;
            if (outNode) *outNode = n;
            return 1;
        }
    }
    // Reached when the wanted number was not met in any node; textured triangles seen on the way
    // do not serve as a substitute.
    if (!haveFallback) return 0;
    *out = fallback;
    if (outMtxIndex) *outMtxIndex = fallbackMtx;
    if (outNode) *outNode = fallbackNode;
    return 1;
}
