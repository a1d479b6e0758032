// tavoview_standin.cpp -- stand-in player view until it lands: no camera matrices, no armour or
// damage applied, every widener switch off.
#include "game/tavoview/tavoview.h"

#include "game/bg/bg.h"
#include "game/model/model.h"
#include "renderer/gfx_public.h"

Mtxf* camGetWorldToScreenMtxf() { return nullptr; }
void* get_TAVOdata_field_10E0() { return nullptr; }

void tavoviewAddCurrentPlayerArmor(float) {}
void tavoviewCallRecordDamageKills(float, float, int32_t, int32_t) {}

void tavoviewGetFaithfulWidenerStates(int* a, int* b, int* c, int* d) {
    if (a) *a = 0;
    if (b) *b = 0;
    if (c) *c = 0;
    if (d) *d = 0;
}

void tavoviewRegisterLevelVisibilityScaledRenderPos(ModelInstance* instance) {
    if (!instance || !instance->renderPos || bgGetLevelVisibilityScale() == 1.0f) return;
    const int32_t bytes = modelGetRenderPosBytes(instance);
    if (bytes > 0) gfx_register_visibility_scaled_matrix_region(instance->renderPos, size_t(bytes));
}
