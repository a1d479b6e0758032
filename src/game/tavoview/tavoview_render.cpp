// tavoview_render.cpp -- small render steps of the player view used while the frame's display list is
// built: the player's body, the view matrix command and the matrix conversions for room-relative and
// camera-relative drawing.
#include "formats/gfx_qzo_words.h"
#include "game/tavoview/tavoview.h"

#include "game/bg/bg.h"
#include "game/chr/chr.h"
#include "game/math/gmath.h"
#include "game/model/model.h"
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "renderer/gfx_command.h"
#include "renderer/gfx_public.h"

namespace {
// The fixed-point form is written over the float matrix it came from, so convert from a copy.
void toFixedInPlace(Mtxf* m, const Mtxf& from) { matrix_4x4_f32_to_s32(&from, reinterpret_cast<MtxFixed*>(m)); }
} // namespace

Gfx* tavoviewRenderProp(PropRecord* prop, Gfx* gdl, int32_t withAlpha) {
    if (!prop || !prop->record) return gdl;
    return chrRenderProp(prop, gdl, withAlpha);
}

Gfx* tavoviewGfxPlayerField5cMatrix(Gfx* gdl) {
    MtxFixed* view = g_CurrentPlayer ? g_CurrentPlayer->frameViewMtxFixed : nullptr;
    // Loading from a null address would hand the renderer no matrix at all.
    if (!view) return gdl;
    gfx_ptr_token(view);
    *gdl = gfxMakeWords(qzo::kLoadModelview, reinterpret_cast<uintptr_t>(view));
    return gdl + 1;
}

Gfx* tavoviewRemovedRenderHook(Gfx* gdl) { return gdl; }

void tavoviewTransformPosToViewMatrix(Mtxf* m) {
    if (!m) return;
    const Mtxf copy = *m;
    toFixedInPlace(m, copy);
}

void tavoviewApplyLevelVisibilityScaleToModelView(Mtxf* m) {
    if (!m) return;
    const float scale = bgGetLevelVisibilityScale();
    if (scale != 1.0f) matrix_scalar_multiply_3(scale, m);
}

void tavoviewRegisterLevelVisibilityScaledRenderPos(ModelInstance* instance) {
    if (!instance || !instance->renderPos || bgGetLevelVisibilityScale() == 1.0f) return;
    const int32_t bytes = modelGetRenderPosBytes(instance);
    if (bytes > 0) gfx_register_visibility_scaled_matrix_region(instance->renderPos, size_t(bytes));
}

void tavoviewTransformManyPosToViewMatrix(Mtxf*, int32_t) {}

void tavoviewMatrixToFixedRoomRelative(Mtxf* m) { tavoviewMatricesToFixedRoomRelative(m, 1); }

void tavoviewMatricesToFixedRoomRelative(Mtxf* m, int32_t count) {
    if (!m) return;
    const Coord3d origin = g_CurrentPlayer ? g_CurrentPlayer->currentModelPosView : Coord3d{};
    for (int32_t i = 0; i < count; ++i) {
        Mtxf copy = m[i];
        copy.m[3][0] -= origin.x;
        copy.m[3][1] -= origin.y;
        copy.m[3][2] -= origin.z;
        toFixedInPlace(&m[i], copy);
    }
}

void tavoviewTransformMatricesToCamera(Mtxf* m, int32_t count) {
    const Mtxf* toWorld = currentPlayerGetMatrix10D4();
    if (!m || !toWorld) return;
    const Coord3d& origin = g_CurrentPlayer->currentModelPos;
    for (int32_t i = 0; i < count; ++i) {
        Mtxf out;
        matrix_4x4_multiply_homogeneous(toWorld, &m[i], &out); // m[i] first, then camera to world
        out.m[3][0] -= origin.x;
        out.m[3][1] -= origin.y;
        out.m[3][2] -= origin.z;
        m[i] = out;
    }
}

void tavoviewEmptyStep() {}
