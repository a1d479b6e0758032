// prop_nodes.cpp -- small lookups in model data for shots and monitors: the collision display-list node
// below a node, the texture in force at a triangle command, and a triangle sample.
#include <cstddef>
#include <cstring>

#include "formats/big_endian.h"
#include "game/model/model.h"
#include "game/prop/prop.h"
#include "game/prop/prop_local.h"

namespace {

constexpr int32_t kNodeSearchDepth = 65;
// A malformed model can link a record back up its own tree; the search then ends after this many
// node visits, far more than any real model has.
constexpr int32_t kNodeSearchVisits = 4096;
constexpr int32_t kHighestTexture = 3000;
constexpr uint8_t kOpTextureMark = 0xC0;
constexpr uint8_t kOpSetTexture = 0xFD;
constexpr uint32_t kTextureNumberTag = 0xABCD;
constexpr float kDegenerateNormal = 1e-6f;

// The node a data record leads into: the header's far node, the level of detail's chain, the group's
// far node, the switch's chain.
ModelNode* recordNode(const ModelNode* node) {
    switch (modelNodeType(node)) {
    case MODELNODE_HEADER: return static_cast<ModelNodeHeaderRecord*>(node->data)->farNode;
    case MODELNODE_LOD: return static_cast<ModelNodeLodRecord*>(node->data)->chain;
    case MODELNODE_GROUP:
    case MODELNODE_OP03: return static_cast<ModelNodeGroupRecord*>(node->data)->farNode;
    case MODELNODE_SWITCH: return static_cast<ModelNodeSwitchRecord*>(node->data)->chain;
    default: return nullptr;
    }
}

ModelNode* findCollisionNode(ModelNode* node, int32_t depth, int32_t* visits) {
    if (!node || depth >= kNodeSearchDepth) return nullptr;
    for (; node; node = node->next) {
        if (++*visits > kNodeSearchVisits) return nullptr;
        ++depth;
        if (modelNodeType(node) == MODELNODE_DLCOLLISION) return node;
        if (node->data)
            if (ModelNode* found = findCollisionNode(recordNode(node), depth, visits)) return found;
        if (ModelNode* found = findCollisionNode(node->child, depth, visits)) return found;
        if (depth >= kNodeSearchDepth) return nullptr;
    }
    return nullptr;
}

Coord3d vertexAt(const uint8_t* v) {
    return {float(int16_t(bigendian::read16(v))), float(int16_t(bigendian::read16(v + 2))),
            float(int16_t(bigendian::read16(v + 4)))};
}

} // namespace

ModelNode* monitorFindDrawableNode(ModelNode* node, int32_t depth) {
    int32_t visits = 0;
    return findCollisionNode(node, depth, &visits);
}

int32_t hit_find_texture_for_triangle_command(const uint8_t* start, const uint8_t* command) {
    if (!start || !command || command <= start) return -1;
    // Only whole commands at or after the start are read.
    for (ptrdiff_t at = (command - start) - 8; at >= 0; at -= 8) {
        const uint8_t* c = start + at;
        const uint32_t w0 = bigendian::read32(c), w1 = bigendian::read32(c + 4);
        const uint8_t op = uint8_t(w0 >> 24);
        if (op == kOpTextureMark && ((w0 & 0x00FFFFFFu) | w1) != 0) {
            const int32_t number = int32_t(w1 & 0xFFF);
            return number > kHighestTexture ? -1 : number;
        }
        if (op == kOpSetTexture) {
            const uint32_t number = w1 >> 16 == kTextureNumberTag ? w1 & 0xFFFF : w1;
            if (number <= uint32_t(kHighestTexture)) return int32_t(number);
        }
    }
    return -1;
}

int32_t chrobjStoreSampledModelTriangle(const uint8_t* vertices, int32_t vertexCount, const void* data,
                                        const uint32_t triangle[3], int16_t tag, int16_t tag2, SurfaceHit* out) {
    if (!vertices || !triangle || !out) return 0;
    for (int i = 0; i < 3; ++i)
        if (vertexCount <= 0 || triangle[i] >= uint32_t(vertexCount)) return 0;
    const uint8_t* v[3] = {vertices + 16 * triangle[0], vertices + 16 * triangle[1], vertices + 16 * triangle[2]};
    const Coord3d p0 = vertexAt(v[0]), p1 = vertexAt(v[1]), p2 = vertexAt(v[2]);
    const Coord3d a = {p1.x - p0.x, p1.y - p0.y, p1.z - p0.z};
    const Coord3d b = {p2.x - p0.x, p2.y - p0.y, p2.z - p0.z};
    const Coord3d n = {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    if (n.x * n.x + n.y * n.y + n.z * n.z <= kDegenerateNormal) return 0;
    std::memset(out, 0, sizeof *out);
    out->pos = {(p0.x + p1.x + p2.x) / 3.0f, (p0.y + p1.y + p2.y) / 3.0f, (p0.z + p1.z + p2.z) / 3.0f};
    out->normal = n;
    for (int i = 0; i < 3; ++i) out->vertices[i] = v[i];
    out->command = static_cast<const uint8_t*>(data);
    out->triIndex = tag;
    out->texture = tag2;
    return 1;
}
