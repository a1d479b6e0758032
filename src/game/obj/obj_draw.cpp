// obj_draw.cpp -- drawing an object's model for the prop drawing: monitor screens, door and crumple
// modes, the wall-mounted projection, bullet impacts and the on-screen children.
#include <algorithm>

#include "formats/gfx_qzo_words.h"
#include "formats/model_format.h"
#include "game/gun/gun.h"
#include "game/model/model.h"
#include "game/obj/obj_local.h"
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "game/prop/prop_trace.h"
#include "game/tavoview/tavoview.h"
#include "renderer/gfx_command.h"

namespace {

constexpr uint8_t kDoorType = 1, kSingleMonitorType = 10, kMultiMonitorType = 11, kGlassType = 42,
                  kTintedGlassType = 47;
constexpr uint32_t kFlagSpecialProjection = 0x00000200;
// The multi mask holds the single-screen bit as well, so on a four-screen monitor the 0x10000000
// bit switches every slot while 0x20000000 switches slots 1 to 3 but not slot 0.
constexpr uint32_t kFlagScreenOption = 0x10000000, kFlagScreenOptionMulti = 0x30000000;
constexpr uint32_t kFlag2ScreenPlain = 0x00010000;
constexpr uint16_t kDoorMirrored = 0x8;
constexpr uint32_t kCullBoth = 0x3000;
// Cull modes the model drawing takes: none, front faces, back faces.
constexpr int32_t kCullNone = 1, kCullFront = 2, kCullBack = 3;
// How deep a child list may go; a longer one is a broken link, not an object.
constexpr int kMaxChildDepth = 600;

// The plain flag in flags2 wins over the mask and gives 0. Otherwise one set bit of the mask is
// enough for 8, and none gives 1.
int32_t screenOption(const ObjectRecord* obj, uint32_t mask) {
    if (obj->flags2 & kFlag2ScreenPlain) return 0;
    return (obj->flags & mask) ? 8 : 1;
}

// Falls back to an empty string for an index outside the table or a row with no name, so the trace
// lines can pass the result to %s unchecked.
const char* modelName(const ObjectRecord* obj) {
    return obj->modelnum >= 0 && obj->modelnum < PROP_MODEL_ROWS && PitemZ_entries[obj->modelnum].fileName
               ? PitemZ_entries[obj->modelnum].fileName
               : "";
}

void runScreen(ObjectRecord* obj, ObjRenderState* state, int32_t slot, MonitorScreen* screen, int32_t option) {
    ModelInstance* model = obj->model;
    ModelNode* sw = modelGetSwitchNodeSafe(model->header, slot);
    ModelNode* draw = sw ? monitorFindDrawableNode(sw, 0) : nullptr;
    // A model without this switch, or with nothing drawable under it, skips the screen and leaves
    // the display list as it was. The traces below read both nodes, so this test must stay ahead
    // of them.
    if (!draw) return;
    if (obj->type == kSingleMonitorType)
        monitorTracePrintf("kind=monitor obj=%d model=%p name=%s slot=0 switch=%p switch_op=0x%04x draw=%p "
                           "draw_op=0x%04x image=%d flags=0x%08x",
                           obj->modelnum, static_cast<void*>(model), modelName(obj), static_cast<void*>(sw),
                           unsigned(sw->type), static_cast<void*>(draw), unsigned(draw->type),
                           reinterpret_cast<SingleMonitorObject*>(obj)->imagenum, obj->flags);
    else
        monitorTracePrintf("kind=multi_monitor obj=%d model=%p name=%s slot=%d switch=%p switch_op=0x%04x draw=%p "
                           "draw_op=0x%04x flags=0x%08x",
                           obj->modelnum, static_cast<void*>(model), modelName(obj), slot, static_cast<void*>(sw),
                           unsigned(sw->type), static_cast<void*>(draw), unsigned(draw->type), obj->flags);
    state->gdl = process_monitor_animation_microcode(model, draw, screen, state->gdl, option, 1);
}

void drawOne(PropRecord* prop, ObjRenderState* state, int32_t pass, int depth) {
    // Returning here also skips the whole subtree, so children of an off-screen prop are not drawn
    // even if their own on-screen flag is set.
    if (!(prop->flags & PROPFLAG_ONSCREEN) || depth > kMaxChildDepth) return;
    ObjectRecord* obj = static_cast<ObjectRecord*>(prop->record);
    if (!obj || !obj->model || !obj->model->header) return;
    ModelInstance* model = obj->model;
    tavoviewRegisterLevelVisibilityScaledRenderPos(model);

    // Stays null unless the object asks for the special matrix, one exists and the object is not
    // glass. The load before the model and the restore after it both test this pointer, so they
    // stay paired.
    void* projection = nullptr;
    if (obj->flags & kFlagSpecialProjection) {
        void* m = get_TAVOdata_field_10E0();
        if (m && (obj->type == kGlassType || obj->type == kTintedGlassType))
            glassTracePrintf("portal-projection-skip obj=%d pad=%d flags=0x%08x field10e0=%p", obj->modelnum, obj->pad,
                             obj->flags, m);
        else
            projection = m;
    }

    // Screens run before the context below copies state->gdl. Run later, their commands would be
    // lost when context.gdl is written back.
    if (state->partMode & 1) {
        if (obj->type == kSingleMonitorType)
            runScreen(obj, state, 0, &reinterpret_cast<SingleMonitorObject*>(obj)->screen,
                      screenOption(obj, kFlagScreenOption));
        else if (obj->type == kMultiMonitorType)
            for (int32_t slot = 0; slot < 4; ++slot)
                runScreen(obj, state, slot, &reinterpret_cast<MultiMonitorObject*>(obj)->screens[slot],
                          screenOption(obj, slot == 0 ? kFlagScreenOption : kFlagScreenOptionMulti));
    }

    const bool opaqueCombine = state->combine == 9;
    if (obj->type == kDoorType) {
        // Both cull bits are cleared before the door is drawn, and its own mode is then picked by
        // the mirrored bit: front faces when set, back faces when not.
        state->gdl = gfxPutWords(state->gdl, qzo::kClearGeometry, kCullBoth);
        state->cullMode = (reinterpret_cast<DoorObject*>(obj)->doorFlags & kDoorMirrored) ? kCullFront : kCullBack;
        if (opaqueCombine) state->envAlpha &= ~0xFFu;
    } else {
        ModelNode* node = objFindDlCollisionNode(obj);
        // Damage is truncated and divided by four: 9.5 becomes 9, then level 2. Values from -4 to
        // -1 give level -1, which is never treated as crumpled.
        const int32_t level = int32_t(obj->damage) >> 2;
        bool crumpled = false;
        if (node && node->data && (obj->state & OBJSTATE_DESTROYED) && level != -1) {
            void* vtx = nullptr;
            void* gdl = nullptr;
            modelGetDlColRuntimePointers(model, node, &vtx, &gdl);
            // An instance counts as crumpled once its runtime vertices are no longer the ones in
            // the model's own node record. The destroyed state alone is not enough.
            crumpled = vtx != static_cast<ModelNodeDlCollisionRecord*>(node->data)->vtx;
        }
        // With combine 9 the low byte of envAlpha rises with the level: 0 gives 150, 1 gives 200,
        // 2 gives 250, and 3 would give 300 but is held at 255.
        if (crumpled) {
            state->cullMode = kCullNone;
            if (opaqueCombine)
                state->envAlpha = (state->envAlpha & ~0xFFu) | uint32_t(std::min(level * 50 + 150, 255));
            else if (level + 1 > 0)
                state->envAlpha |= 0xFF00u;
        } else {
            state->cullMode = kCullBack;
            if (opaqueCombine) state->envAlpha &= ~0xFFu;
        }
    }

    // The matrix goes in ahead of the model's commands, in float or fixed form to match how it is
    // stored.
    if (projection)
        state->gdl = gfxPutWords(state->gdl, tavoviewField10E0IsFloat() ? qzo::kLoadProjectionFloat : qzo::kLoadProjection,
                         reinterpret_cast<uintptr_t>(projection));

    ModelRenderContext context{};
    context.gdl = state->gdl;
    context.zbufEnabled = uint8_t(state->zbuf);
    context.passFlags = uint32_t(state->partMode);
    context.renderModeKind = uint32_t(state->combine);
    context.colourWord = state->envAlpha;
    context.fogColour = state->shade;
    context.cullMode = uint32_t(state->cullMode);
    context.word0 = uint32_t(reinterpret_cast<uintptr_t>(prop));
    subdraw(&context, model);
    // subdraw moves the context's own copy of the pointer forward. Without this copy back, the
    // next commands would overwrite the model's.
    state->gdl = context.gdl;

    // Clears the cull bits again so that door culling does not carry over to the impacts and
    // children that follow.
    if (obj->type == kDoorType) state->gdl = gfxPutWords(state->gdl, qzo::kClearGeometry, kCullBoth);
    // The pass number picks the state bit: pass 0 tests 0x1, pass 1 tests 0x2. Impacts come before
    // the projection is restored, so they use the same matrix as the model they sit on.
    if (obj->state & (1u << pass)) state->gdl = explosionRenderBulletImpactOnProp(state->gdl, prop, pass);
    // The player's projection returns before the children are drawn. A child that needs the
    // special one loads it for itself.
    if (projection)
        state->gdl = gfxPutWords(state->gdl, qzo::kLoadProjection,
                                 reinterpret_cast<uintptr_t>(currentPlayerGetProjectionMatrix()));

    // Children share the state, so their commands follow the parent's in one list. Each object
    // sets cullMode again before its model is drawn.
    for (PropRecord* child = prop->child; child; child = child->next) drawOne(child, state, pass, depth + 1);
}

} // namespace

void chrobjDrawObjectModel(PropRecord* prop, ObjRenderState* state, int32_t pass) { drawOne(prop, state, pass, 0); }

// The search includes the node passed in, so handing back a previous hit returns it again. To
// continue, pass the node after it.
ModelNode* objNextDlCollisionNode(ModelInstance* model, ModelNode* node) {
    for (; node; node = modelWalkNext(node, nullptr)) {
        // Head, distance and switch relations are applied before the walk leaves the node, so
        // modelWalkNext follows the links as they stand for this instance now.
        switch (modelNodeType(node)) {
        case MODELNODE_HEAD: modelApplyHeadRelations(model, node); break;
        case MODELNODE_LOD: modelApplyDistanceRelations(model, node); break;
        case MODELNODE_SWITCH: modelApplyToggleRelations(model, node); break;
        case MODELNODE_DLCOLLISION: return node;
        default: break;
        }
    }
    return nullptr;
}

ModelNode* objFindDlCollisionNode(ObjectRecord* obj) {
    if (!obj || !obj->model || !obj->model->header) return nullptr;
    return objNextDlCollisionNode(obj->model, obj->model->header->root);
}

ModelNode* objFindDeformableDlCollisionNode(ObjectRecord* obj) {
    ModelNode* node = objFindDlCollisionNode(obj);
    // Steps past the rejected node before searching again, otherwise the loop would never end. A
    // node that is not null already proves obj and its model exist.
    while (node && !objDlCollisionNodeIsDeformable(obj->model->header, node))
        node = objNextDlCollisionNode(obj->model, modelWalkNext(node, nullptr));
    return node;
}

// On the two console skeletons the nodes in the screen slots are refused, one or four of them.
// With other skeletons the loop does not run and every node is accepted.
int32_t objDlCollisionNodeIsDeformable(ModelFileHeader* header, ModelNode* node) {
    int32_t screens = 0;
    if (header->skeleton == &skeleton_console_one_screen) screens = 1;
    else if (header->skeleton == &skeleton_console_four_screen) screens = 4;
    for (int32_t i = 0; i < screens; ++i)
        if (modelGetSwitchNodeSafe(header, i) == node) return 0;
    return 1;
}
