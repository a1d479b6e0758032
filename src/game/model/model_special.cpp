// model_special.cpp -- the node types drawn from vertices built every frame: the drop shadow, the
// muzzle flash, the tube joining two parts and the rotating-texture quads.
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>

#include "formats/big_endian.h"
#include "formats/gfx_qzo_words.h"
#include "game/math/gmath.h"
#include "game/model/model.h"
#include "platform/log/log_budget.h"
#include "game/model/model_local.h"
#include "game/random/random.h"
#include "platform/boot/crash.h"
#include "platform/env/switches.h"
#include "platform/os/os_devices.h"
#include "renderer/gfx_public.h"

namespace {

// The quad as two triangles, slots 0-1-2 and 2-3-0.
constexpr uint32_t kQuadW0 = qzo::kTri4 | 0x2u;
// Each triangle takes one byte here and one nibble of the first word: 0x10 with 2 gives slots
// 0-1-2, 0x32 with 0 gives 2-3-0.
constexpr uint32_t kQuadW1 = 0x3210u;

// A vertex command's count field is four bits wide.
constexpr int32_t kMaxVertexLoad = 16;
// texSelect writes at most a few dozen commands (eight levels at most); they go through a scratch
// list first so that the context's end is honoured.
constexpr size_t kTexScratch = 128;
// Shared by all calls; modelTexSelectForNode copies its commands out before it returns, so nothing
// may rely on the contents afterwards.
std::array<Gfx, kTexScratch> s_texScratch;

// Starts at 0, and doshadow draws nothing below 1, so shadows stay off until modelSetShadowAlpha
// has been called.
int s_shadowAlpha = 0;


// The command carries the matrix's address and not its values, so the matrix must still be there
// when the list runs.
void matrixCommand(ModelRenderContext* ctx, const Mtxf* m) { modelEmit(ctx, qzo::kLoadModelviewFloat, modelPointerWord(m)); }

void vertexCommand(ModelRenderContext* ctx, int32_t n, int32_t first, const void* block) {
    modelEmit(ctx, qzo::vertexLoad(uint32_t(n), uint32_t(first)), modelPointerWord(block));
}

void quad(ModelRenderContext* ctx) { modelEmit(ctx, kQuadW0, kQuadW1); }

// Gives null without an allocator or when the allocator has no room; each caller must check before
// writing.
GfxVertex* allocVertices(int32_t n) {
    ModelVtxAllocator a = modelGetVtxAllocator();
    return a ? static_cast<GfxVertex*>(a(n)) : nullptr;
}

// Coordinates are cut to 16 bits, so callers must stay within -32768 to 32767. The colour is full
// white, which leaves alpha as the only shade control.
GfxVertex makeVertex(int32_t x, int32_t y, int32_t z, int32_t s, int32_t t, uint8_t alpha) {
    GfxVertex v{};
    v.x = int16_t(x);
    v.y = int16_t(y);
    v.z = int16_t(z);
    v.s = int16_t(s);
    v.t = int16_t(t);
    v.cn[0] = v.cn[1] = v.cn[2] = 255;
    v.cn[3] = alpha;
    return v;
}

// Segment 5, the texture, back-face culling and the matrix: the head of the shadow and the flash.
void quadSetUp(ModelRenderContext* ctx, const uint8_t* base, ImageEntry* image, const Mtxf* m) {
    modelSetSegment(ctx, 5, base);
    if (image) modelTexSelectForNode(ctx, image, 4);
    else modelTexSelectForNode(ctx, nullptr, 1);
    // With culling on, the order of the four vertices decides from which side the quad can be
    // seen; reordering them in a caller can make it vanish.
    modelEmit(ctx, qzo::kSetGeometry, qzo::kGeomCullBack);
    matrixCommand(ctx, m);
}

// The four vertices into the arena, then their load and the quad; an empty arena ends it here.
void quadVertices(ModelRenderContext* ctx, const GfxVertex (&v)[4]) {
    GfxVertex* block = allocVertices(4);
    if (!block) return;
    // The load command points at the block, so the caller's array on the stack cannot be used for
    // it.
    std::memcpy(block, v, sizeof v);
    vertexCommand(ctx, 4, 0, block);
    quad(ctx);
}

// On by default: only a text starting with '0' turns shadows off, while an unset or empty switch
// leaves them on.
bool dropShadowsOn() {
    const char* t = sw::HALVO_DROP_SHADOWS.text();
    return !(t && t[0] == '0');
}

// ---- Tube data: bounded by the model's file -------------------------------------------------------

bool inFile(const ModelFileHeader* h, const void* p, uint64_t bytes) {
    if (!h || !h->fileData || h->fileSize == 0 || !p) return false;
    const auto* b = static_cast<const uint8_t*>(p);
    // The offset is checked first and the length is compared with what remains, so no sum can
    // overflow. In a file of 100 bytes, offset 96 with 4 bytes passes and with 5 fails.
    return b >= h->fileData && uint64_t(b - h->fileData) <= h->fileSize &&
           bytes <= h->fileSize - uint64_t(b - h->fileData);
}

// The remainder in C++ keeps the sign, so -1 % 12 is -1; adding g and reducing again gives 11. g
// must be above 0, which dotube checks for both tables first.
int32_t wrap(int64_t v, int32_t g) { return int32_t(((v % g) + g) % g); }

// Headers already reported for a bad tube segment (one line per model).
LogOncePerKey<64> s_reported{LogOncePerKey<64>::WhenFull::TellNever};

void badTube(const ModelFileHeader* h, const char* what, int32_t segment) {
    // Keyed by the header's address, so a model drawn every frame does not repeat its message
    // until modelTubeReportReset forgets the keys.
    if (!s_reported.first(h)) return;
    std::fprintf(stderr, "[MODEL] dotube: %s in segment %d of %s: tube not drawn\n", what, int(segment),
                 modelHeaderName(h));
}

// The command bytes of a segment when they lie inside the file; null otherwise.
struct Segment {
    // Only the first two bytes have been checked, and with a count of 0 none at all; whoever walks
    // the list must check each command again.
    const uint8_t* list;
    int32_t count;
};

// index must already lie within the table; callers wrap it first.
bool segmentOf(const ModelFileHeader* h, const ModelNodeOp07Record* r, int32_t index, Segment* out) {
    if (!r->entries || r->count <= 0) return false;
    const ModelNodeEntry& e = r->entries[index];
    out->count = e.raw[0];
    out->list = static_cast<const uint8_t*>(e.pointer);
    // Two bytes is the shortest command. An empty segment is valid even when its pointer is not.
    return out->count == 0 || inFile(h, out->list, 2);
}

// Bytes a tube command takes; 0 for an opcode that ends the list.
uint32_t commandBytes(uint8_t op) { return op == 2 ? 2 : (op == 1 || op == 3) ? 4 : 0; }

// The first vertex pair of a segment's first vertex command, from the given vertex array.
bool seamPositions(const ModelFileHeader* h, const ModelNodeOp07Record* r, int32_t index, GfxVertex pair[2]) {
    Segment s{};
    if (!segmentOf(h, r, index, &s)) return false;
    const uint8_t* p = s.list;
    // Steps over texture and triangle commands until the first vertex command. A segment without
    // one gives false, and the tube stops there.
    for (int32_t k = 0; k < s.count; ++k) {
        if (!inFile(h, p, 1)) return false;
        const uint32_t bytes = commandBytes(p[0]);
        // Two checks per command: the opcode byte must be readable before its length is known,
        // then the whole command must fit.
        if (!bytes || !inFile(h, p, bytes)) return false;
        if (p[0] == 1) {
            const uint32_t u = bigendian::read16(p + 2);
            // Vertices take 16 bytes each, so a pair needs 32: index 3 covers bytes 48 to 79 of
            // the array.
            if (!inFile(h, static_cast<const uint8_t*>(r->pointerA) + uint64_t(u) * 16, 32)) return false;
            modelReadOstraVertex(r->pointerA, int32_t(u), &pair[0]);
            modelReadOstraVertex(r->pointerA, int32_t(u + 1), &pair[1]);
            return true;
        }
        p += bytes;
    }
    return false;
}

} // namespace

void modelTubeReportReset() { s_reported.forget(); }

void modelSetShadowAlpha(int alpha) { s_shadowAlpha = alpha; }
int modelGetShadowAlpha() { return s_shadowAlpha; }

void modelTexSelectForNode(ModelRenderContext* context, ImageEntry* image, int mode) {
    if (!context || !context->gdl) return;
    Gfx* g = s_texScratch.data();
    // texSelect moves g past what it wrote; the loop below then sends each command through
    // modelEmit, which knows the context's limits.
    texSelect(&g, image, mode, context->zbufEnabled, 2);
    for (const Gfx* c = s_texScratch.data(); c < g; ++c) modelEmit(context, uint32_t(c->w0), c->w1);
}

// ---- Drop shadow ---------------------------------------------------------------------------------

void doshadow(ModelRenderContext* context, ModelInstance* instance, ModelNode* node) {
    if (!modelGetVtxAllocator()) {
        osSyncPrintf("doshadow: no vtx allocator!\n");
        return;
    }
    if (!context || !instance || !node || !node->data) return;
    // The alpha test also covers the starting value of 0. Bit 2 of the pass flags is the pass
    // shared with the flash and the rotating quads.
    if (!dropShadowsOn() || gfx_sun_shadow_active() || s_shadowAlpha < 1 || !(context->passFlags & 2) ||
        !instance->renderPos)
        return;
    const auto* r = static_cast<const ModelNodeShadowRecord*>(node->data);
    const Mtxf* m = modelFindNodeMtx(instance, node, 0);
    // The ground node's run-time data is read as root data below, so any node type but a header is
    // refused.
    if (!m || !r->groundNode || modelNodeType(r->groundNode) != MODELNODE_HEADER) return;

    // In render modes 3 and 8 the shadow fades with the model: alpha 200 with a top colour byte of
    // 128 gives 200 * 128 / 255 = 100.
    int32_t alpha = s_shadowAlpha;
    if (context->renderModeKind == 3 || context->renderModeKind == 8)
        alpha = alpha * int32_t(context->colourWord >> 24) / 255;
    const ModelRootRwData* ground = modelRootRwData(instance, r->groundNode);
    const float h = ground->rootPos.y - ground->groundY;
    // The shadow shrinks as the model rises: 1.25 up to a height of 50, 1.0 at 100 and 0 from 300
    // on. Both ends meet the slope, (300 - 50) / 200 being 1.25, so the size never jumps.
    const float factor = h < 50.0f ? 1.25f : h > 300.0f ? 0.0f : (300.0f - h) / 200.0f;
    float sx, sz;
    std::memcpy(&sx, &r->words[0], 4);
    std::memcpy(&sz, &r->words[1], 4);
    sx *= factor;
    sz *= factor;
    const float scale = instance->scale;
    // Drops the quad from the root to the ground, in model units because the matrix applies the
    // scale again. With the depth buffer on it floats 2 units above the floor so the two do not
    // fight: height 100 at scale 0.5 gives -196.
    const int32_t y = int32_t((context->zbufEnabled ? 2.0f - h : -h) / scale);
    // Texture coordinates count 32 steps per texel; less 1 keeps them inside the image, so a width
    // of 32 gives 1023. Without an image they stay 0.
    const int32_t s = r->image ? 32 * r->image->width - 1 : 0;
    const int32_t t = r->image ? 32 * r->image->height - 1 : 0;
    // Only the low byte survives, so the alpha handed to modelSetShadowAlpha must not exceed 255.
    const uint8_t a = uint8_t(alpha);
    const GfxVertex v[4] = {
        makeVertex(int32_t(r->x - sx), y, int32_t(r->z - sz), 0, 0, a),
        makeVertex(int32_t(r->x - sx), y, int32_t(r->z + sz), s, 0, a),
        makeVertex(int32_t(r->x + sx), y, int32_t(r->z + sz), s, t, a),
        makeVertex(int32_t(r->x + sx), y, int32_t(r->z - sz), 0, t, a),
    };
    quadSetUp(context, r->fileBase, r->image, m);
    quadVertices(context, v);
}

// ---- Muzzle flash --------------------------------------------------------------------------------

void dogfnegx(ModelRenderContext* context, ModelInstance* instance, ModelNode* node) {
    if (!modelGetVtxAllocator()) {
        osSyncPrintf("dogfnegx: no vtx allocator!\n");
        return;
    }
    if (!context || !instance || !node || !node->data || !(context->passFlags & 2) || !instance->renderPos) return;
    // The first 16 bits of the node's run-time data switch the flash on; they are copied out
    // because the data is untyped.
    int16_t visible = 0;
    std::memcpy(&visible, modelGetNodeRwData(instance, node), sizeof visible);
    if (visible == 0) return;
    const auto* r = static_cast<const ModelNodeGunfireRecord*>(node->data);
    const Mtxf* m = modelFindNodeMtx(instance, node, 0);
    if (!m) return;

    const float scale = instance->scale;
    // The flash position taken through the node's matrix. The viewpoint is the origin of that
    // space, so -p points from the flash to the eye.
    float p[3];
    for (int j = 0; j < 3; ++j)
        p[j] = r->pos[0] * m->m[0][j] + r->pos[1] * m->m[1][j] + r->pos[2] * m->m[2][j] + m->m[3][j];
    const float len = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
    // Divided by the scale because the matrix rows carry it: row times d is then a plain cosine. A
    // flash exactly at the eye has no direction and falls back to the z axis.
    float d[3] = {0.0f, 0.0f, 1.0f / scale};
    if (len != 0.0f)
        for (int j = 0; j < 3; ++j) d[j] = -p[j] / (len * scale);
    auto dot = [&](int row) { return m->m[row][0] * d[0] + m->m[row][1] * d[1] + m->m[row][2] * d[2]; };
    // Rounding can push a cosine slightly past 1, where the arc cosine is undefined.
    auto clampUnit = [](float x) { return x < -1.0f ? -1.0f : x > 1.0f ? 1.0f : x; };
    // a1 is the angle between the model's y axis and the line to the eye, a2 the turn about that
    // axis. Together they tilt the quad to face the viewer.
    const float a1 = gmath::acosf(clampUnit(dot(1)));
    const float s1 = std::sin(a1), c1 = std::cos(a1);
    // Looking straight along the y axis leaves the turn about it undefined: take none.
    float a2 = s1 != 0.0f ? gmath::acosf(clampUnit(-dot(2) / s1)) : 0.0f;
    // The arc cosine covers only half a turn; the side of the x axis on which the eye lies picks
    // the other half, so an angle of 1 becomes about 5.28.
    if (dot(0) > 0.0f) a2 = gmath::kTwoPi - a2;
    const float s2 = std::sin(a2), c2 = std::cos(a2);

    // Flicker: the size varies from 0.75 to about 1.246 (127 / 256 + 0.75) with a fresh draw each
    // time. One factor serves all three extents, so the shape keeps its proportions.
    const float k = float(randomGetNext() & 127) / 256.0f + 0.75f;
    const float A = r->extent[0] * k;
    const float hy = r->extent[1] * k * s1 / 2.0f;
    const float px = A * c2 / 2.0f;
    const float qz = r->extent[2] * k * s2 / 2.0f;
    const float u = r->extent[2] * k * c1 * c2 / 2.0f;
    const float w = A * c1 * s2 / 2.0f;
    const float x = r->pos[0], y = r->pos[1], z = r->pos[2];
    // Moves the centre back by half the length. With c2 = 1 and s2 = 0, px is A / 2 and the quad
    // runs from x - A to x, so one end stays at pos while the length flickers.
    const float x0 = x - A / 2.0f;

    int32_t st[4][2] = {};
    if (r->image) {
        const int32_t iw = r->image->width;
        // Keeping 16 bits after the shift leaves 64 possible angles, 1024 units or 5.625 degrees
        // apart. This second draw happens only when there is an image.
        const uint16_t angle = uint16_t(randomGetNext() << 10);
        // Turns the sine table's 32767 into a radius in texture steps. For a width of 32 it is 723
        // around a centre K of 512, about 512 times the root of 2, so at an eighth of a turn the
        // corners of quad and image coincide.
        const int32_t c = iw * coss(angle) * 181 >> 18;
        const int32_t s = iw * sins(angle) * 181 >> 18;
        const int32_t K = 16 * iw;
        // Four points a quarter turn apart around (K, K), in the same order as the vertices below,
        // so the image turns without being sheared.
        const int32_t tc[4][2] = {{K - c, K - s}, {K + s, K - c}, {K + c, K + s}, {K - s, K + c}};
        std::memcpy(st, tc, sizeof st);
    }
    const GfxVertex v[4] = {
        makeVertex(int32_t(x0 - px - w), int32_t(y - hy), int32_t(z + qz - u), st[0][0], st[0][1], 255),
        makeVertex(int32_t(x0 - px + w), int32_t(y + hy), int32_t(z + qz + u), st[1][0], st[1][1], 255),
        makeVertex(int32_t(x0 + px + w), int32_t(y + hy), int32_t(z - qz + u), st[2][0], st[2][1], 255),
        makeVertex(int32_t(x0 + px - w), int32_t(y - hy), int32_t(z - qz - u), st[3][0], st[3][1], 255),
    };
    quadSetUp(context, r->fileBase, r->image, m);
    quadVertices(context, v);
}

// ---- Tube ----------------------------------------------------------------------------------------

void dotube(ModelRenderContext* context, ModelInstance* instance, ModelNode* node) {
    if (!modelGetVtxAllocator()) {
        osSyncPrintf("dotube: no vtx allocator!\n");
        return;
    }
    // Tests bit 1 of the pass flags where the other renderers here test bit 2, so the tube belongs
    // to the other pass.
    if (!context || !instance || !instance->header || !node || !node->data || !(context->passFlags & 1) ||
        !instance->renderPos)
        return;
    const ModelFileHeader* h = instance->header;
    const auto* r = static_cast<const ModelNodeOp07Record*>(node->data);
    ModelNode* partner = r->nodeA ? r->nodeA : r->nodeB;
    // The partner's data is read as the same record type, so its node type must match. A positive
    // count is needed for the wrapping below.
    if (!partner || !partner->data || modelNodeType(partner) != MODELNODE_OP07 || r->count <= 0 || !r->entries) return;
    const auto* pr = static_cast<const ModelNodeOp07Record*>(partner->data);
    const int32_t G = r->count;
    const Mtxf* own = modelFindNodeMtx(instance, node, 0);
    // The matrix for the seam vertices: the node's own when the first partner is set, otherwise
    // the second partner's, in both cases under MODEL_MTX_SCALE.
    const Mtxf* far = modelFindNodeMtx(instance, r->nodeA ? node : r->nodeB, MODEL_MTX_SCALE);
    if (!own || !far) return;

    int32_t i0 = 0, i1 = 0;
    std::memcpy(&i0, modelGetNodeRwData(instance, node), sizeof i0);
    std::memcpy(&i1, modelGetNodeRwData(instance, partner), sizeof i1);
    const int32_t own0 = wrap(i0, G);
    // e and d are ordered by the link and not by who is drawing. Whichever of two linked tubes is
    // drawn, d indexes the table the seam is taken from, so with equal counts both compute the
    // same seam and their ends meet.
    int32_t e = r->nodeA ? i0 : i1;
    int32_t d = r->nodeA ? i1 : i0;
    // The offset between the two segments, brought into 0 to G - 1. The sum is 64 bits wide, so
    // large indices cannot overflow.
    const int32_t hh = wrap(int64_t(e) + G - d, G);
    bool mirrored;
    // Shifts the seam to a segment between the two ends. Offsets 2 and 3 give d + 1 mirrored, 4
    // gives d - 2, and 5 and 6 give d - 1 through the integer division.
    if (hh >= 2 && hh <= 6) {
        mirrored = hh < 4;
        d = mirrored ? d + 1 : d - (8 - hh) / 2;
    } else if (hh >= 10 && hh <= 14) {
        mirrored = hh >= 13;
        d = mirrored ? d - 1 : d + hh / 2 - 4;
    } else {
        // The index stays as it is; 7 to 9 keep the pair's order, while offsets such as 0 and 1
        // swap it.
        mirrored = !(hh >= 7 && hh <= 9);
    }
    // The seam comes from the partner's table when the first partner is set, else from the own one.
    const ModelNodeOp07Record* seamTable = r->nodeA ? pr : r;
    if (seamTable->count <= 0 || !seamTable->entries) {
        badTube(h, "no partner segments", d);
        return;
    }
    // The shifts above can take d below 0 or past the end, so it is wrapped by the count of the
    // table it indexes.
    const int32_t seamIndex = wrap(d, seamTable->count);

    modelSetSegment(context, 5, r->fileBase);
    Segment seg{};
    if (!segmentOf(h, r, own0, &seg)) {
        badTube(h, "command list outside the file", own0);
        return;
    }
    const uint8_t* p = seg.list;
    for (int32_t k = 0; k < seg.count; ++k) {
        // The list ends by count or at an unknown opcode, so each command is checked before it is
        // read. Commands sent before a bad one stay in the context.
        if (!inFile(h, p, 1)) {
            badTube(h, "command outside the file", own0);
            return;
        }
        const uint8_t op = p[0];
        const uint32_t bytes = commandBytes(op);
        if (!bytes) return;
        if (!inFile(h, p, bytes)) {
            badTube(h, "command outside the file", own0);
            return;
        }
        if (op == 2) {
            const uint8_t index = p[1];
            if (index == 255) {
                modelTexSelectForNode(context, nullptr, 1);
            } else {
                // Image records take 12 bytes in the file; index 255 stands for no image and never
                // reaches this.
                const uint8_t* rec = static_cast<const uint8_t*>(r->pointerB) + uint32_t(index) * 12;
                if (!inFile(h, rec, 12)) {
                    badTube(h, "image outside the file", own0);
                    return;
                }
                ImageEntry image{};
                // Only the texture number is converted from big-endian; the 8 bytes after it are
                // copied as they are.
                image.texturenum = bigendian::read32(rec);
                std::memcpy(reinterpret_cast<uint8_t*>(&image) + 4, rec + 4, 8);
                modelTexSelectForNode(context, &image, 1);
            }
        } else if (op == 3) {
            // The triangle command wants slot numbers times 10: slots 0, 1, 2 become 0x000A14.
            modelEmit(context, qzo::kTri1, uint32_t(10 * p[1]) << 16 | uint32_t(10 * p[2]) << 8 | uint32_t(10 * p[3]));
        } else {
            const int32_t n = p[1];
            const uint32_t u = bigendian::read16(p + 2);
            // n counts the two seam vertices as well, so it is at least 2, and only the other n -
            // 2 must fit one load command.
            if (n < 2 || n - 2 > kMaxVertexLoad ||
                !inFile(h, static_cast<const uint8_t*>(r->pointerA) + uint64_t(u) * 16, uint64_t(n) * 16)) {
                badTube(h, "vertices outside the file", own0);
                return;
            }
            GfxVertex pair[2];
            if (!seamPositions(h, seamTable, seamIndex, pair)) {
                badTube(h, "seam segment outside the file", seamIndex);
                return;
            }
            // A mirrored seam runs the other way round; without the swap the tube would cross over
            // itself at the joint.
            if (mirrored) std::swap(pair[0], pair[1]);
            GfxVertex* seam = allocVertices(2);
            GfxVertex* rest = n > 2 ? allocVertices(n - 2) : nullptr;
            // Both blocks are obtained before anything is sent, so running out of room never
            // leaves a seam loaded without its other vertices.
            if (!seam || (n > 2 && !rest)) return;
            for (int j = 0; j < 2; ++j) {
                // The tube's own vertex supplies texture and colour; only the position comes from
                // the seam.
                modelReadOstraVertex(r->pointerA, int32_t(u) + j, &seam[j]);
                seam[j].x = pair[j].x;
                seam[j].y = pair[j].y;
                seam[j].z = pair[j].z;
            }
            for (int32_t j = 2; j < n; ++j) modelReadOstraVertex(r->pointerA, int32_t(u) + j, &rest[j - 2]);
            // Vertices are transformed by the matrix current at their load. The seam goes to slots
            // 0 and 1 under far, the rest from slot 2 under own: n = 6 fills slots 2 to 5.
            // Triangles can then span both matrices.
            matrixCommand(context, far);
            vertexCommand(context, 2, 0, seam);
            matrixCommand(context, own);
            if (n > 2) vertexCommand(context, n - 2, 2, rest);
        }
        p += bytes;
    }
}

// ---- Rotating texture ----------------------------------------------------------------------------

void dorottex(ModelRenderContext* context, ModelNode* node) {
    if (!context || !node || !node->data || context->suppressDraw || !(context->passFlags & 2)) return;
    const auto* r = static_cast<const ModelNodeDlPrimaryRecord*>(node->data);
    if (!r->list || r->count < 0 || (r->count > 0 && !r->vertices)) return;
    // Each quad takes 4 vertices of 16 bytes, hence the steps of 64 bytes in the loop.
    auto* block = static_cast<uint8_t*>(static_cast<void*>(allocVertices(4 * r->count)));
    if (!block) return;
    // The model's list is to find this frame's vertices through segment 4, so the segment must be
    // set before the call.
    modelSetSegment(context, 4, block);
    modelSetSegment(context, 5, r->fileBase);
    modelEmit(context, qzo::kFogColor, 0);
    // The call is only recorded here and runs later, so it is in time to fill the block below.
    modelEmit(context, qzo::kCall, modelPointerWord(r->list));
    const auto* src = static_cast<const uint8_t*>(r->vertices);
    for (int32_t q = 0; q < r->count; ++q) {
        // Three draws per quad: the texture angle, the choice of corner order and the size. They
        // come from the shared generator, so adding or dropping one shifts every later random
        // value.
        const uint32_t r1 = randomGetNext();
        const int32_t r2 = int32_t(randomGetNext());
        const uint32_t r3 = randomGetNext();
        const uint16_t angle = uint16_t(r1 << 10);
        // 5792 is 32 times 181: the flash's formula for a fixed width of 32, with radius 723
        // around 512.
        const int32_t c = coss(angle) * 5792 >> 18;
        const int32_t s = sins(angle) * 5792 >> 18;
        // A 16.16 factor from 49153 to 65536, so a quad is drawn at about 0.75 to 1 times its
        // stored coordinates.
        const int64_t g = 65536 - int64_t(r3 & 0x3FFF);
        const int32_t tc[4][2] = {{512 - c, 512 - s}, {512 + s, 512 - c}, {512 + c, 512 + s}, {512 - s, 512 + c}};
        const uint8_t* in = src + size_t(q) * 64;
        uint8_t* out = block + size_t(q) * 64;
        for (int v = 0; v < 4; ++v) {
            // A negative draw gives each vertex the position of the next corner, with the last
            // taking the first. Flag and colour stay with their own vertex.
            const uint8_t* pos = in + size_t(r2 >= 0 ? v : (v + 1) & 3) * 16;
            for (int k = 0; k < 3; ++k) {
                // Read as signed before scaling so negative positions keep their sign. The shift
                // rounds down: with the factor 49153, 100 becomes 75 and -100 becomes -76.
                const int64_t val = int64_t(int16_t(bigendian::read16(pos + 2 * k))) * g >> 16;
                bigendian::write16(out + v * 16 + 2 * k, uint16_t(int16_t(val)));
            }
            std::memcpy(out + v * 16 + 6, in + v * 16 + 6, 2); // flag
            // Replaces the stored texture coordinates; 512 plus or minus 723 fits easily in 16
            // bits.
            bigendian::write16(out + v * 16 + 8, uint16_t(int16_t(tc[v][0])));
            bigendian::write16(out + v * 16 + 10, uint16_t(int16_t(tc[v][1])));
            std::memcpy(out + v * 16 + 12, in + v * 16 + 12, 4); // colour
        }
    }
}
