// model_draw.cpp -- model drawing: the walk over an instance's tree that emits segment set-ups, cull
// and render-mode commands and calls of the nodes' display lists, in an opaque and a translucent pass.
#include <cstdint>
#include <cstdio>

#include "formats/gfx_qzo_words.h"
#include "game/anim/anim.h"
#include "game/dyn/dyn.h"
#include "game/model/model.h"
#include "game/model/model_local.h"
#include "platform/boot/crash.h"
#include "platform/log/log_budget.h"
#include "platform/os/os_devices.h"
#include "renderer/gfx_public.h"

namespace {

// ---- Command words (named in formats/gfx_qzo_words.h) ------------------------------------------

using Combine = qzo::CombineMode;

// Render modes: z-buffered, then plain.
struct RenderMode {
    // emitRenderMode picks one word per call: `z` while the context's zbufEnabled is set, `plain`
    // otherwise. Both words of a pair must describe the same blend, since callers name only the
    // pair.
    uint32_t z, plain;
};
constexpr RenderMode kRmOpa1{0x00552078u, 0x00552048u};
constexpr RenderMode kRmOpa2{0x0C192078u, 0x0C192048u};
constexpr RenderMode kRmXlu2{0x0C1849D8u, 0x0C1841C8u};
constexpr RenderMode kRmFogOpa{0xC4112078u, 0xC4112048u};
constexpr RenderMode kRmFogXlu{0xC41049D8u, 0xC41041C8u};
constexpr RenderMode kRmFogOpaCvg{0xC4113078u, 0xC4113048u};

// ---- Emission ------------------------------------------------------------------------------------

// One line a frame.
LogBudget s_spaceLine{LogArea::Game, "model_dl_space_full", 1};

// The end of the display-list space the cursor writes into; false when none is known.
bool spaceEnd(const ModelRenderContext* ctx, Gfx** end) {
    // An end supplied by the context wins; only without one is the cursor looked up in the two
    // global frame buffers.
    if (ctx->gdlEnd) {
        *end = ctx->gdlEnd;
        return true;
    }
    Gfx* const g = ctx->gdl;
    if (!g_GfxBuffers[0]) return false;
    // The mask keeps the index at 0 or 1, so `active + 1` reaches at most entry 2. The array is
    // read as three boundaries: buffer i runs from entry i up to entry i + 1.
    const int active = g_GfxActiveBufferIndex & 1;
    // The upper bound is inclusive here on purpose of order: with active 0, a cursor equal to
    // entry 1 is both the end of buffer 0 and the start of buffer 1. Testing the active buffer
    // first reports it as full, so emit stops instead of running on into the other buffer.
    if (g >= g_GfxBuffers[active] && g <= g_GfxBuffers[active + 1]) {
        *end = g_GfxBuffers[active + 1];
        return true;
    }
    const int other = active ^ 1;
    // Half-open, unlike the test above: a cursor exactly at the other buffer's end is reported as
    // unknown space. emit writes nothing in either case; only its log line differs.
    if (g >= g_GfxBuffers[other] && g < g_GfxBuffers[other + 1]) {
        *end = g_GfxBuffers[other + 1];
        return true;
    }
    return false;
}

// Writes one command at the cursor; at the end of the space nothing is written, the cursor stays
// and one line a frame says so.
void emit(ModelRenderContext* ctx, uint32_t w0, uint64_t w1) {
    // A null cursor is dropped silently, without using up the frame's log line.
    if (!ctx->gdl) return;
    Gfx* end = nullptr;
    const bool known = spaceEnd(ctx, &end);
    // Both conditions are needed: with no known end there is no bound to check against, so nothing
    // is written. The cursor advances by one command per successful call.
    if (known && ctx->gdl < end) {
        *ctx->gdl++ = gfxMakeWords(w0, w1);
        return;
    }
    // The frame counter is passed so the budget of one line is counted per frame; a full list
    // would otherwise log once for every dropped command.
    if (!s_spaceLine.take(uint32_t(g_frame_count_diag))) return;
    if (known)
        std::fprintf(stderr, "[MODEL-DL] display-list space full at %p: model drawing stops (frame %d)\n",
                     static_cast<void*>(ctx->gdl), g_frame_count_diag);
    else
        std::fprintf(stderr, "[MODEL-DL] no display-list space known for %p: nothing drawn (frame %d)\n",
                     static_cast<void*>(ctx->gdl), g_frame_count_diag);
}

// A pointer word: announced to the token map first, so lists holding its low 32 bits resolve too.

void emitSegment(ModelRenderContext* ctx, int n, const void* p) { emit(ctx, qzo::segment(uint32_t(n)), gfx_pointer_word(p)); }

// Emits the segment command and points the segment table at the same memory.
void setSegment(ModelRenderContext* ctx, int n, const void* p) {
    emitSegment(ctx, n, p);
    // The table entry changes even when emit had no room for the command. `n` is used as an index
    // unchecked; the calls in this file pass 3, 4 and 5.
    gfx_segment_table[n] = reinterpret_cast<uintptr_t>(p);
}

void emitCall(ModelRenderContext* ctx, const void* list) { emit(ctx, qzo::kCall, gfx_pointer_word(list)); }
void emitCombine(ModelRenderContext* ctx, Combine c) { emit(ctx, c.w0, c.w1); }
void emitRenderMode(ModelRenderContext* ctx, RenderMode rm) {
    emit(ctx, qzo::kRenderMode, ctx->zbufEnabled ? rm.z : rm.plain);
}
void emitCycle2(ModelRenderContext* ctx) {
    // The sync comes before the cycle type because the RDP must finish primitives in flight before
    // its mode state changes.
    emit(ctx, qzo::kPipeSync, 0);
    emit(ctx, qzo::kCycleType, qzo::kCycle2);
}

// Low byte of the colour word, and the byte above it below: 0x11223344 gives 0x44 here and 0x33
// from secondByte.
uint32_t alphaByte(const ModelRenderContext* ctx) { return ctx->colourWord & 0xFF; }
uint32_t secondByte(const ModelRenderContext* ctx) { return ctx->colourWord >> 8 & 0xFF; }

// The full set of a type-3 or type-4 node, kind by kind; `translucent` selects type 4's secondary set.
void fullSet(ModelRenderContext* ctx, bool type4, bool translucent) {
    const uint32_t a = alphaByte(ctx), b = secondByte(ctx);
    // The mode for kinds whose blend follows the pass. Kinds 5 and 8 ignore it and use kRmFogXlu
    // even in the opaque set.
    const RenderMode opa = translucent ? kRmFogXlu : kRmFogOpa;
    switch (ctx->renderModeKind) {
    case 4:
        emitCycle2(ctx);
        // Kind 4 sends the instance colour itself as the fog colour; kinds 5, 7, 8 and 9 send the
        // context's fogColour and carry the colour word by other registers.
        emit(ctx, qzo::kFogColor, ctx->colourWord);
        emitCombine(ctx, qzo::kCombineTri);
        emitRenderMode(ctx, opa);
        return;
    case 5:
        emitCycle2(ctx);
        emit(ctx, qzo::kFogColor, ctx->fogColour);
        // Full alpha needs no environment colour, so the plain combine is enough and the
        // environment register is left untouched.
        if (a == 255) {
            emitCombine(ctx, qzo::kCombineTri);
        } else {
            // White with the alpha in the low byte: a = 128 gives 0xFFFFFF80. The pass is tested
            // before b, so b only matters in the opaque set: nonzero takes the inverted shade
            // alpha, zero the environment-only combine.
            emit(ctx, qzo::kEnvColor, 0xFFFFFF00u + a);
            emitCombine(ctx, translucent ? qzo::kCombineTriEnvAlpha : b != 0 ? qzo::kCombineTriInvShadeAlpha : qzo::kCombineTriEnvOnly);
        }
        emitRenderMode(ctx, kRmFogXlu);
        return;
    case 7:
        emitCycle2(ctx);
        emit(ctx, qzo::kFogColor, ctx->fogColour);
        // The OR forces alpha to 255, so only the colour part of the word has effect; kind 8 sends
        // the word unchanged and keeps its alpha.
        emit(ctx, qzo::kEnvColor, ctx->colourWord | 0xFF);
        emitCombine(ctx, qzo::kCombineEnvBlend);
        emitRenderMode(ctx, opa);
        return;
    case 8:
        emitCycle2(ctx);
        emit(ctx, qzo::kFogColor, ctx->fogColour);
        emit(ctx, qzo::kEnvColor, ctx->colourWord);
        emitCombine(ctx, qzo::kCombineEnvBlendEnvAlpha);
        emitRenderMode(ctx, kRmFogXlu);
        return;
    case 9:
        emitCycle2(ctx);
        emit(ctx, qzo::kFogColor, ctx->fogColour);
        // With nonzero alpha the environment word is just that byte, so a = 0x40 sends 0x00000040.
        // The primitive colour is sent only for the translucent set, because the opaque combine
        // does not take it; type3Secondary supplies it later for type 3.
        if (a != 0) {
            emit(ctx, qzo::kEnvColor, a);
            if (translucent) {
                emit(ctx, qzo::kPrimColor, b);
                emitCombine(ctx, qzo::kCombineTriPrimAdd);
            } else {
                emitCombine(ctx, qzo::kCombineTriShadeEnv);
            }
            emitRenderMode(ctx, kRmFogOpaCvg);
        } else {
            emit(ctx, qzo::kEnvColor, 0xFFFFFFFFu);
            emit(ctx, qzo::kPrimColor, b);
            emitCombine(ctx, qzo::kCombineTriPrimAlpha);
            emitRenderMode(ctx, opa);
        }
        return;
    default:
        emitCycle2(ctx);
        // Any other kind lands here. Type 3's primary set goes without fog; type 4 takes the
        // fogged path below in both passes, with a fog word of white and zero alpha.
        if (!type4 && !translucent) {
            emitCombine(ctx, qzo::kCombineTri);
            emitRenderMode(ctx, kRmOpa2);
            return;
        }
        emit(ctx, qzo::kFogColor, 0xFFFFFF00u);
        emitCombine(ctx, qzo::kCombineTri);
        emitRenderMode(ctx, opa);
        return;
    }
}

// What changes before a type-3 node's secondary list.
void type3Secondary(ModelRenderContext* ctx) {
    // Only differences are emitted: cycle type, fog and environment colour are still those of
    // fullSet's opaque set for the same kind. This must therefore run after that set, with no
    // other state change between them.
    const uint32_t a = alphaByte(ctx);
    switch (ctx->renderModeKind) {
    case 4:
    case 7: emitRenderMode(ctx, kRmFogXlu); return;
    // The primary set already chose kRmFogXlu, so only the combine changes. For an alpha below 255
    // it reads the environment colour sent there.
    case 5: emitCombine(ctx, a == 255 ? qzo::kCombineTri : qzo::kCombineTriEnvAlpha); return;
    // The kind 8 primary set is already translucent, so the secondary list can use it as it
    // stands.
    case 8: return;
    case 9:
        if (a != 0) {
            // The primary set sent no primitive colour on this branch, so it has to come before
            // the combine that reads it. With zero alpha it was already sent, and only the render
            // mode changes.
            emit(ctx, qzo::kPrimColor, secondByte(ctx));
            emitCombine(ctx, qzo::kCombineTriPrimAdd);
            emitRenderMode(ctx, kRmFogOpaCvg);
        } else {
            emitRenderMode(ctx, kRmFogXlu);
        }
        return;
    default: emitRenderMode(ctx, kRmXlu2); return;
    }
}

// The opaque-pass set of a node's render type; other types emit nothing.
void renderTypeSet(ModelRenderContext* ctx, int32_t type) {
    switch (type) {
    case 1: modelApplyRenderModeType1(ctx); break;
    case 2: modelApplyRenderModeType2(ctx); break;
    case 3: modelApplyRenderModeType3(ctx, true); break;
    case 4: modelApplyRenderModeType4(ctx, true); break;
    default: break;
    }
}

bool suppressed(ModelInstance* instance, ModelNode* node) {
    // Suppression is looked up by the node's offset from the header; a negative offset skips the
    // lookup and the node counts as visible.
    const int32_t rel = modelNodeRelativeOffset(instance->header, node);
    return rel >= 0 && modelIsNodeRenderSuppressed(instance, rel);
}

constexpr int32_t kDlcolLineBudget = 10;
LogBudget s_dlcolLines{LogArea::Game, "model_dlcol", kDlcolLineBudget};

// The next node of the draw walk: first child, else next sibling, else the nearest ancestor's next
// sibling; the walk ends when the climb reaches the root.
ModelNode* drawWalkNext(ModelNode* node, const ModelNode* root) {
    if (node->child) return node->child;
    // The loop stops at the root before reading its `next`, so siblings of the root are not
    // visited. For a root with children A and B, where A has child C, the order is root, A, C, B.
    for (; node && node != root; node = node->parent)
        if (node->next) return node->next;
    return nullptr;
}

} // namespace

// The exported emitters add only the null-context test; emit handles a null cursor and a full
// list. This one leaves the segment table alone, while modelSetSegment updates it too.
void modelEmitSegment(ModelRenderContext* context, int n, const void* p) {
    if (context) emitSegment(context, n, p);
}

void modelEmit(ModelRenderContext* context, uint32_t w0, uint64_t w1) {
    if (context) emit(context, w0, w1);
}

uint64_t modelPointerWord(const void* p) { return gfx_pointer_word(p); }

void modelSetSegment(ModelRenderContext* context, int n, const void* p) {
    if (context) setSegment(context, n, p);
}

// ---- Render-mode sets ----------------------------------------------------------------------------

void modelApplyRenderModeType1(ModelRenderContext* context) {
    if (!context) return;
    emit(context, qzo::kPipeSync, 0);
    emit(context, qzo::kCycleType, qzo::kCycle1);
    emitRenderMode(context, kRmOpa1);
    emitCombine(context, qzo::kCombineModulate);
}

void modelApplyRenderModeType2(ModelRenderContext* context) {
    if (!context) return;
    emitCycle2(context);
    emitRenderMode(context, kRmOpa2);
    emitCombine(context, qzo::kCombineTri);
}

void modelApplyRenderModeType3(ModelRenderContext* context, bool primary) {
    if (!context) return;
    // The secondary call is valid only after the primary one, because it sends just the changes.
    if (primary) fullSet(context, false, false);
    else type3Secondary(context);
}

void modelApplyRenderModeType4(ModelRenderContext* context, bool primary) {
    if (!context) return;
    // Unlike type 3, both calls send a complete set, so the secondary can be drawn in a pass where
    // the primary was not.
    fullSet(context, true, !primary);
}

void modelApplyCullMode(ModelRenderContext* context) {
    if (!context) return;
    // Other values leave the geometry mode as earlier commands set it.
    switch (context->cullMode) {
    case 1: emit(context, qzo::kClearGeometry, qzo::kGeomCullBoth); break;
    case 2: emit(context, qzo::kSetGeometry, qzo::kGeomCullFront); break;
    case 3: emit(context, qzo::kSetGeometry, qzo::kGeomCullBack); break;
    default: break;
    }
}

// ---- Display-list nodes --------------------------------------------------------------------------

void modelRenderNodeGundl(ModelRenderContext* context, ModelInstance* instance, ModelNode* node) {
    if (!context || !instance || !instance->header || !node || !node->data) return;
    const auto* r = static_cast<const ModelNodeDlRecord*>(node->data);
    portLogWeaponNodeRender(context, instance, node, "enter");
    if (suppressed(instance, node)) {
        portLogWeaponNodeRender(context, instance, node, "suppress");
        return;
    }
    // A record without a primary list draws nothing at all, its secondary included.
    if (context->suppressDraw || !r->primary) return;
    const int32_t type = r->modelType;
    // Bit 0 selects the opaque pass and bit 1 the translucent one; with both set, the two blocks
    // run in that order. A type 4 node under flags 3 emits its primary, then its secondary; under
    // flags 2 only the secondary.
    if (context->passFlags & 1) {
        // Segments and state go out before the call, since commands run in list order and the
        // called list resolves its segmented addresses through them.
        setSegment(context, 5, r->fileBase);
        setSegment(context, 3, instance->renderPos);
        modelApplyCullMode(context);
        renderTypeSet(context, type);
        if (portModelDisplayListReady(instance, node, r->primary, "weapon-primary")) {
            portLogWeaponNodeRender(context, instance, node, "primary");
            emitCall(context, r->primary);
        }
        // Type 3's secondary belongs to the opaque pass, directly after the primary set it builds
        // on.
        if (type == 3 && portModelDisplayListReady(instance, node, r->secondary, "weapon-secondary")) {
            modelApplyRenderModeType3(context, false);
            portLogWeaponNodeRender(context, instance, node, "secondary");
            emitCall(context, r->secondary);
        }
    }
    if ((context->passFlags & 2) && type == 4 && r->secondary) {
        // Everything is set again because the opaque block may not have run, or other nodes may
        // have changed the state since.
        setSegment(context, 5, r->fileBase);
        setSegment(context, 3, instance->renderPos);
        modelApplyCullMode(context);
        modelApplyRenderModeType4(context, false);
        if (portModelDisplayListReady(instance, node, r->secondary, "weapon-secondary4")) {
            portLogWeaponNodeRender(context, instance, node, "secondary4");
            emitCall(context, r->secondary);
        }
    }
}

void modelRenderNodeDl(ModelRenderContext* context, ModelInstance* instance, ModelNode* node) {
    if (!context || !instance || !instance->header || !node || !node->data) return;
    const auto* r = static_cast<const ModelNodeDlCollisionRecord*>(node->data);
    if (suppressed(instance, node)) return;
    void* vtx = nullptr;
    void* list = nullptr;
    // The primary list and the vertices come from the instance's runtime data rather than the
    // record. Both pointers start null, so a list that is not filled in ends the draw below.
    modelGetDlColRuntimePointers(instance, node, &vtx, &list);
    const int32_t type = r->modelType;
    // The debug test comes first, so the line budget is not spent while debugging is off.
    if (modelDebugOn() && s_dlcolLines.take()) {
        std::fprintf(stderr, "[DLCOL] vtx=%p gdl=%p BaseAddr=%p ModelType=%d flags=%d\n", vtx, list,
                     static_cast<void*>(r->fileBase), type, int(context->passFlags));
    }
    if (context->suppressDraw || !list) return;
    if (context->passFlags & 1) {
        setSegment(context, 5, r->fileBase);
        modelApplyCullMode(context);
        renderTypeSet(context, type);
        // Segment 4 gives the lists this instance's vertices; modelRenderNodeGundl has no such
        // step.
        setSegment(context, 4, vtx);
        setSegment(context, 3, instance->renderPos);
        if (portModelDisplayListReady(instance, node, list, "dlcol-primary")) emitCall(context, list);
        if (type == 3 && portModelDisplayListReady(instance, node, r->secondary, "dlcol-secondary3")) {
            modelApplyRenderModeType3(context, false);
            setSegment(context, 3, instance->renderPos);
            emitCall(context, r->secondary);
        }
    }
    if ((context->passFlags & 2) && type == 4 && r->secondary) {
        setSegment(context, 5, r->fileBase);
        modelApplyCullMode(context);
        setSegment(context, 4, vtx);
        setSegment(context, 3, instance->renderPos);
        modelApplyRenderModeType4(context, false);
        if (portModelDisplayListReady(instance, node, r->secondary, "dlcol-secondary4")) emitCall(context, r->secondary);
    }
}

// ---- The walk ------------------------------------------------------------------------------------

void modelDrawNode(ModelRenderContext* context, ModelInstance* instance, ModelNode* node) {
    if (!context || !instance || !node) return;
    // Node types that depend on per-instance run data are skipped without it, while the drawing
    // types still run.
    const bool hasRun = instance->rwData != nullptr;
    switch (modelNodeType(node)) {
    case MODELNODE_DL: modelRenderNodeGundl(context, instance, node); break;
    case MODELNODE_OP07:
        if (hasRun) dotube(context, instance, node);
        break;
    case MODELNODE_LOD:
        // Relation updates happen during the walk: drawWalkNext reads this node's links only after
        // the call returns, so links changed here already decide what is visited next.
        if (hasRun) modelApplyDistanceRelations(instance, node);
        break;
    case MODELNODE_BSP:
        if (hasRun) modelApplyReorderRelations(instance, node);
        break;
    case MODELNODE_GUNFIRE: dogfnegx(context, instance, node); break;
    case MODELNODE_SHADOW: doshadow(context, instance, node); break;
    case MODELNODE_SWITCH:
        if (hasRun) modelApplyToggleRelations(instance, node);
        break;
    case MODELNODE_DLPRIMARY:
        if (!context->suppressDraw && (context->passFlags & 2)) dorottex(context, node);
        break;
    case MODELNODE_HEAD: modelApplyHeadRelations(instance, node); break;
    case MODELNODE_DLCOLLISION: modelRenderNodeDl(context, instance, node); break;
    default: break;
    }
}

void subdraw(ModelRenderContext* context, ModelInstance* instance) {
    if (!context || !context->gdl) {
        osSyncPrintf("subdraw: no gfxlist!\n");
        return;
    }
    if (!instance) {
        osSyncPrintf("subdraw: no objinst!\n");
        return;
    }
    ModelFileHeader* header = instance->header;
    if (!header) {
        osSyncPrintf("subdraw: no objdesc!\n");
        return;
    }
    // Only a warning: drawing goes on with an uninitialised header.
    if (!header->initialised)
        osSyncPrintf("subdraw: object not initialised! (0x%X)\n", unsigned(reinterpret_cast<uintptr_t>(header)));
    // Gives nodes that set no segment 3 themselves a matrix base. A null root simply ends the loop
    // below before its first step.
    emitSegment(context, 3, instance->renderPos);
    ModelNode* const root = header->root;
    for (ModelNode* node = root; node; node = drawWalkNext(node, root)) modelDrawNode(context, instance, node);
}

void modelUpdateAndDraw(ModelRenderContext* context, ModelInstance* instance) {
    if (!instance) {
        osSyncPrintf("subcalcpos: no objanim!\n");
        return;
    }
    if (!instance->header) {
        osSyncPrintf("subcalcpos: no objdesc!\n");
        return;
    }
    ModelNode* root = instance->header->root;
    // Root motion applies only when the root is a header node. It runs before the matrices are
    // calculated, and those before subdraw, which points segment 3 at the instance's renderPos.
    if (root && modelNodeType(root) == MODELNODE_HEADER) modelUpdateRootMotion(instance, root);
    subcalcmatrices(context, instance);
    subdraw(context, instance);
}
