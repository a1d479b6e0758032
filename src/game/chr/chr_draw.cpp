// chr_draw.cpp -- drawing a chr in the room passes (pass, opacity, clip, shadow, shade and blood colours,
// joint matrices, the joint list and the held items' impacts), the damage marks on its collision mesh,
// and its auto-aim point.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "formats/big_endian.h"
#include "game/anim/anim.h"
#include "game/bg/bg.h"
#include "game/chr/chr_local.h"
#include "game/fog/fog.h"
#include "game/gun/gun.h"
#include "game/model/model.h"
#include "game/obj/obj.h"
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "game/random/random.h"
#include "game/tavoview/tavoview.h"
#include "game/vtxpool/vtxpool.h"
#include "game/trace/trace.h"
#include "platform/env/switches.h"

namespace {

constexpr int32_t kRenderLines = 30, kSkipLines = 10, kFogLines = 20;
constexpr int32_t kShadowAlpha = 80;
constexpr int32_t kRenderModeOpaque = 7, kRenderModeAlpha = 8;
constexpr int32_t kMaxSkipChrnums = 32, kSkipChrnumLimit = 1000;
constexpr uint32_t kLinkSegment = 0x05000000u;
constexpr int32_t kVertexBytes = 16, kMarkByte = 15;
constexpr int32_t kCollisionVertexBytes = 16;
constexpr int32_t kTorsoPart = 8, kPart15 = 15;

ChrRecord* chrOf(PropRecord* prop) { return prop ? static_cast<ChrRecord*>(prop->record) : nullptr; }
ObjectRecord* objectOf(PropRecord* prop) { return prop ? static_cast<ObjectRecord*>(prop->record) : nullptr; }

// The skip list, parsed again only when the switches' readings change.
struct SkipList {
    uint32_t generation = ~0u;
    int32_t count = 0;
    int32_t chrnums[kMaxSkipChrnums];
};
SkipList s_skip;

bool skipped(int32_t chrnum) {
    if (s_skip.generation != g_port_env_generation) {
        s_skip.generation = g_port_env_generation;
        s_skip.count = 0;
        const char* p = sw::HALVO_SKIP_RENDER_CHRNUMS.text();
        while (p && *p && s_skip.count < kMaxSkipChrnums) {
            if (std::strchr(" \t,;", *p)) {
                ++p;
                continue;
            }
            char* end = nullptr;
            const long v = std::strtol(p, &end, 0);
            if (end == p) { // not a number: skip to the next separator
                while (*p && !std::strchr(" \t,;", *p)) ++p;
                continue;
            }
            p = end;
            if (v >= 0 && v < kSkipChrnumLimit) s_skip.chrnums[s_skip.count++] = int32_t(v);
        }
    }
    for (int32_t i = 0; i < s_skip.count; ++i)
        if (s_skip.chrnums[i] == chrnum) return true;
    return false;
}

LogBudget s_renderLines{LogArea::Game, "chr_render", -1}, s_skipLines{LogArea::Game, "chr_render_skip", -1},
    s_fogLines{LogArea::Game, "chr_fog", -1}, s_gedbgLines{LogArea::Game, "chr_gedbg", -1};

void releaseJointList(ChrRecord* chr) {
    jointlistRelease(chr->jointlist);
    chr->jointlist = nullptr;
}

Gfx* drawHeldImpacts(Gfx* gdl, PropRecord* held, int32_t withAlpha) {
    ObjectRecord* obj = objectOf(held);
    if (!obj || !obj->model || !obj->model->renderPos || !(obj->state & (1u << withAlpha))) return gdl;
    return explosionRenderBulletImpactOnProp(gdl, held, withAlpha);
}

void passMatricesToView(ModelInstance* model) {
    if (model && model->renderPos) tavoviewTransformManyPosToViewMatrix(model->renderPos, modelGetRenderPosCount(model));
}

} // namespace

bool chrTraceTake(LogBudget& budget, int32_t limit) {
    budget.setLines(limit);
    return budget.take(g_port_env_generation);
}

bool chrGedbgTake() { return sw::HALVO_DEBUG.present() && chrTraceTake(s_gedbgLines, CHR_GEDBG_LINES); }

Gfx* chrRenderProp(PropRecord* prop, Gfx* gdl, int32_t withAlpha) {
    ChrRecord* chr = chrOf(prop);
    const bool debug = sw::HALVO_DEBUG.present();
    if (!chr || !chr->model || skipped(chr->chrnum)) return gdl;
    ModelInstance* model = chr->model;
    int32_t alpha = chr->fadealpha;
    if (debug && chrTraceTake(s_renderLines, kRenderLines))
        std::fprintf(stderr,
                     "[CHR_RENDER] prop=%p type=%d chr=%p model=%p field_20=%p alpha=%d withalpha=%d obj=%p anim=%p\n",
                     static_cast<void*>(prop), int(prop->type), static_cast<void*>(chr), static_cast<void*>(model),
                     static_cast<void*>(chr->jointlist), alpha, withAlpha,
                     static_cast<void*>(objectOf(chr->weaponprops[0])), static_cast<void*>(model->anim));
    if (!chr->jointlist) {
        if (debug && chrTraceTake(s_skipLines, kSkipLines))
            std::fprintf(stderr, "[CHR_RENDER] SKIP: field_20==NULL prop=%p chr=%p\n", static_cast<void*>(prop),
                         static_cast<void*>(chr));
        return gdl;
    }
    if (!(chr->chrflags & ChrFlag::NO_FOG_FADE))
        alpha = int32_t(float(alpha) * chrobjFogVisRangeRelated(prop, getinstsize(model)));

    float fog[4] = {};
    const int32_t fogResult = fogGetPropDistColor(prop, fog);
    if (debug && chrTraceTake(s_fogLines, kFogLines))
        std::fprintf(stderr, "[CHR_FOG] chr=%p alpha=%d withalpha=%d fogResult=%d flags=0x%08X\n",
                     static_cast<void*>(chr), alpha, withAlpha, fogResult, chr->chrflags);
    uint32_t passKind;
    if (alpha <= 254 || (chr->chrflags & ChrFlag::TRANSLUCENT_ONLY)) {
        if (!withAlpha) return gdl;
        if (fogResult == 0 || alpha < 1) {
            releaseJointList(chr);
            return gdl;
        }
        passKind = 3;
    } else if (withAlpha) {
        if (fogResult == 0) {
            releaseJointList(chr);
            return gdl;
        }
        passKind = 2;
    } else {
        if (fogResult == 0) return gdl;
        passKind = 1;
    }

    PropRecord* held[3] = {chr->weaponprops[0], chr->weaponprops[1], chr->hatprop};

    float box[4];
    if (!(chr->chrflags & ChrFlag::NO_ROOM_SCISSOR) && propGetRoomsScreenBbox(prop, box))
        gdl = bgScissorCurrentPlayerViewF(gdl, box[0], box[1], box[2], box[3]);
    else
        gdl = bgScissorCurrentPlayerViewDefault(gdl);

    const float fraction = fog[3];
    modelSetShadowAlpha((chr->chrflags & ChrFlag::NO_SHADOW) ? 0
                        : fogResult == 1                     ? int32_t((1.0f - fraction) * float(kShadowAlpha))
                                                             : kShadowAlpha);

    int32_t shade[4] = {chr->shadecol[0], chr->shadecol[1], chr->shadecol[2], chr->shadecol[3]};
    chrobjBlendShadeColour(shade, fogResult, fog);
    uint32_t env = uint32_t(gBloodColour[0]) << 24 | uint32_t(gBloodColour[1]) << 16 | uint32_t(gBloodColour[2]) << 8;
    const uint32_t prim = uint32_t(uint8_t(shade[0])) << 24 | uint32_t(uint8_t(shade[1])) << 16 |
                          uint32_t(uint8_t(shade[2])) << 8 | uint32_t(uint8_t(shade[3]));
    uint32_t renderMode = kRenderModeOpaque;
    if (alpha <= 254) {
        env |= uint32_t(alpha);
        renderMode = kRenderModeAlpha;
    }

    if (g_playerPerm) ++g_playerPerm->chrsDrawnCount;

    ModelRenderContext ctx{};
    ctx.zbufEnabled = 1;
    ctx.passFlags = passKind;
    ctx.renderModeKind = renderMode;
    ctx.colourWord = env;
    ctx.fogColour = prim;
    if (model->renderPos && model->header && model->header->skeleton) {
        ModelRenderContext matrices{};
        matrices.baseMtx = camGetWorldToScreenMtxf();
        matrices.mtxList = model->renderPos;
        chrCalcJointMatrices(chr, &matrices);
    }
    if (model->renderPos) {
        const int32_t count = modelGetRenderPosCount(model);
        if (sw::HALVO_GUARD_PRE_XFORM_VIEW.present())
            tavoviewTransformManyPosToViewMatrix(model->renderPos, count);
        else if (sw::HALVO_GUARD_PRE_XFORM_10D4.present())
            tavoviewTransformMatricesToCamera(model->renderPos, count);
    }
    drawjointlistRegisterLevelVisibilityScaledRenderPos(chr->jointlist);
    if (g_CurrentPlayer && prop == g_CurrentPlayer->prop) {
        const int32_t mode = tavoviewGetCameraMode();
        if ((mode >= 1 && mode <= 3) || (mode >= 5 && mode <= 7)) portTraceTavoIntroRendered(chr, withAlpha);
    }
    ctx.gdl = gdl;
    drawjointlist(&ctx, chr->jointlist);
    gdl = ctx.gdl;

    for (PropRecord* item : held) gdl = drawHeldImpacts(gdl, item, withAlpha);

    if (withAlpha) {
        passMatricesToView(model);
        for (PropRecord* item : held)
            if (ObjectRecord* obj = objectOf(item)) passMatricesToView(obj->model);
        releaseJointList(chr);
    }
    return gdl;
}

// ---- Damage detail ----

namespace {

bool inFile(const ModelFileHeader* h, const void* p, uint64_t bytes) {
    if (!h || !h->fileData || h->fileSize == 0 || !p) return false;
    const auto* b = static_cast<const uint8_t*>(p);
    return b >= h->fileData && uint64_t(b - h->fileData) <= h->fileSize &&
           bytes <= h->fileSize - uint64_t(b - h->fileData);
}

// A collision node's data the marking may use: every array it reads lies inside the model's file.
bool usableCollisionData(const ModelFileHeader* h, const ModelNodeDlCollisionRecord* r) {
    if (!r || !r->vtx || !r->pointerA || !r->pointerB) return false;
    if (r->vertexCount <= 0 || r->vertexCount < r->copied) return false;
    return inFile(h, r->vtx, uint64_t(r->vertexCount) * kVertexBytes) &&
           inFile(h, r->pointerA, uint64_t(r->copied > 0 ? r->copied : 0) * kCollisionVertexBytes) &&
           inFile(h, r->pointerB, uint64_t(r->vertexCount) * 2);
}

const uint8_t* collisionVertex(const ModelNodeDlCollisionRecord* r, int32_t i) {
    return static_cast<const uint8_t*>(r->pointerA) + i * kCollisionVertexBytes;
}

// Nodes of the model whose collision data lies outside its file, told once per model (for the first
// 64 models; any model after those every time).
LogOncePerKey<64> s_badModels{LogOncePerKey<64>::WhenFull::TellAlways};

void tellBadCollisionData(const ModelFileHeader* h, const ModelNode* node) {
    if (!s_badModels.first(h)) return;
    std::fprintf(stderr, "[CHR] collision data of model %s node %p lies outside its file: no damage marks\n",
                 h && h->name ? h->name : "?", static_cast<const void*>(node));
}

// The next node of the hit subtree's walk: children (not below a box or a type-17 node other than
// the start), then siblings, then up, never above the start.
ModelNode* detailWalkNext(ModelNode* node, ModelNode* start) {
    const int type = modelNodeType(node);
    const bool skipChildren = node != start && (type == MODELNODE_BBOX || type == MODELNODE_OP17);
    if (node->child && !skipChildren) return node->child;
    while (node && node != start) {
        if (node->next) return node->next;
        node = node->parent;
    }
    return nullptr;
}

} // namespace

void* chrNativeEnsureDlColRuntimeVertices(ModelInstance* model, ModelNode* node, ModelNodeDlCollisionRecord* data) {
    if (!model || !node || !data || !data->vtx || data->vertexCount <= 0) return nullptr;
    void* vtx = nullptr;
    void* list = nullptr;
    modelGetDlColRuntimePointers(model, node, &vtx, &list);
    if (vtx && vtx != data->vtx) return vtx;
    void* copy = vtxPoolAlloc(data->vertexCount, VTXPOOL_ID_CHR, 0, 0);
    if (!copy) return nullptr;
    std::memcpy(copy, data->vtx, size_t(data->vertexCount) * kVertexBytes);
    modelSetDlColRuntimePointers(model, node, copy, list);
    return copy;
}

void chrNativeApplyDetailTimer(ModelNodeDlCollisionRecord* data, void* vertices, int32_t index, int32_t value) {
    if (!data || !vertices || vertices == data->vtx || index < 0 || index >= data->copied) return;
    const auto* links = static_cast<const uint8_t*>(data->pointerB);
    int32_t v = int16_t(bigendian::read16(collisionVertex(data, index) + 6));
    for (int32_t steps = 0; v >= 0 && v < data->vertexCount && steps < data->vertexCount; ++steps) {
        static_cast<uint8_t*>(vertices)[v * kVertexBytes + kMarkByte] = uint8_t(value);
        v = int16_t(bigendian::read16(links + 2 * v));
    }
}

void chrApplyDetailNearHit(ModelInstance* model, int32_t hitPart, ModelNode* hitNode, const Coord3d* point) {
    if (!model || !model->header || !hitNode || !point) return;
    ModelFileHeader* h = model->header;
    const int32_t px = int32_t(point->x), py = int32_t(point->y), pz = int32_t(point->z);
    ModelNode* bestNode = nullptr;
    int32_t bestIndex = -1;
    int64_t best = 0;
    for (ModelNode* node = hitNode; node; node = detailWalkNext(node, hitNode)) {
        switch (modelNodeType(node)) {
        case MODELNODE_LOD: modelApplyDistanceRelations(model, node); break;
        case MODELNODE_SWITCH: modelApplyToggleRelations(model, node); break;
        case MODELNODE_HEAD: modelApplyHeadRelations(model, node); break;
        case MODELNODE_DLCOLLISION: {
            auto* r = static_cast<ModelNodeDlCollisionRecord*>(node->data);
            if (!r || !r->vtx || !r->pointerA || !r->pointerB || r->vertexCount <= 0 || r->vertexCount < r->copied)
                break;
            if (!usableCollisionData(h, r)) {
                tellBadCollisionData(h, node);
                break;
            }
            for (int32_t i = 0; i < r->copied; ++i) {
                const uint8_t* c = collisionVertex(r, i);
                const int64_t dx = int16_t(bigendian::read16(c)) - px, dy = int16_t(bigendian::read16(c + 2)) - py,
                              dz = int16_t(bigendian::read16(c + 4)) - pz;
                const int64_t d = dx * dx + dy * dy + dz * dz;
                if (!bestNode || d < best) {
                    bestNode = node;
                    bestIndex = i;
                    best = d;
                }
            }
            break;
        }
        default: break;
        }
    }
    if (!bestNode) return;
    auto* bestData = static_cast<ModelNodeDlCollisionRecord*>(bestNode->data);
    if (chrGedbgTake())
        std::fprintf(stderr, "[GEDBG] chrdetail best model=%p node=%p hit=%d best_index=%d min_dist=%d\n",
                     static_cast<void*>(model), static_cast<void*>(bestNode), hitPart, bestIndex, int32_t(best));
    const int32_t value = int32_t(randomGetNext() % 50) + (hitPart == kTorsoPart ? 120 : hitPart == kPart15 ? 70 : 20);

    const uint8_t* c = collisionVertex(bestData, bestIndex);
    const uint32_t address = bigendian::read32(c + 8);
    const int32_t linkedIndex = int16_t(bigendian::read16(c + 12));
    ModelNode* linked = nullptr;
    if (h->nodeTable && h->offsetTable && address >= kLinkSegment) {
        for (int32_t i = 0; i < h->nodeEntries; ++i) {
            if (uint32_t(h->offsetTable[i]) == address - kLinkSegment && h->offsetTable[i] >= 0) {
                linked = static_cast<ModelNode*>(h->nodeTable[i]);
                break;
            }
        }
    }
    ModelNodeDlCollisionRecord* linkedData = nullptr;
    if (linked && modelNodeType(linked) == MODELNODE_DLCOLLISION) {
        auto* r = static_cast<ModelNodeDlCollisionRecord*>(linked->data);
        if (usableCollisionData(h, r)) linkedData = r;
        else if (r) tellBadCollisionData(h, linked);
    }
    if (chrGedbgTake())
        std::fprintf(stderr, "[GEDBG] chrdetail link best_vtx=%p linked_node=%p linked_idx=%d\n",
                     static_cast<const void*>(c), static_cast<void*>(linked), linkedIndex);
    chrNativeApplyDetailTimer(bestData, chrNativeEnsureDlColRuntimeVertices(model, bestNode, bestData), bestIndex, value);
    if (linkedData && linkedIndex >= 0 && linkedIndex < linkedData->copied)
        chrNativeApplyDetailTimer(linkedData, chrNativeEnsureDlColRuntimeVertices(model, linked, linkedData),
                                  linkedIndex, value);
}

// ---- Auto-aim ----

int32_t chrGetAutoaimPoint(PropRecord* prop, Coord3d* point, float xExtents[2], float yExtents[2]) {
    ChrRecord* chr = chrOf(prop);
    if (!prop || !(prop->flags & PROPFLAG_ONSCREEN) || !chr) return 0;
    if (chr->action == uint8_t(ChrAction::DIE) || chr->action == uint8_t(ChrAction::DEAD)) return 0;
    if (chr->chrflags & ChrFlag::NO_AUTOAIM) return 0;
    ModelInstance* model = chr->model;
    if (!model || !model->renderPos || modelGetRenderPosCount(model) < 2) return 0;
    const float* m0 = model->renderPos[0].m[3];
    const float* m1 = model->renderPos[1].m[3];
    const Coord3d p{m1[0] + (m0[0] - m1[0]) * 0.25f, m1[1] + (m0[1] - m1[1]) * 0.25f, m1[2] + (m0[2] - m1[2]) * 0.25f};
    if (!(p.z < 0.0f)) return 0;
    *point = p;
    chrpropGetModelViewExtents(model, &xExtents[0], &xExtents[1], &yExtents[0], &yExtents[1]);
    return 1;
}
