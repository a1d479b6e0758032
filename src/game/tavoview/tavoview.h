// tavoview.h -- the player view: its camera matrices, armour and damage of the current player, and
// the view's widener switches.
#pragma once
#include <cstdint>

#include "formats/math_types.h"

struct ModelInstance;

// The current view's world-to-camera matrix, null when not set.
Mtxf* camGetWorldToScreenMtxf();
// The current player's projection-times-view matrix, null when none.
void* get_TAVOdata_field_10E0();

// Sets the current player's armour to `amount` and adds it to the armour statistic.
void tavoviewAddCurrentPlayerArmor(float amount);
// Damage to the current player through the damage recorder.
void tavoviewCallRecordDamageKills(float amount, float angle, int32_t player, int32_t affectsArmor);
// 0 or 1 for the door-floor collision, floor reattach, render-camera clearance and portal seed
// refresh switches, in that order (each output may be null).
void tavoviewGetFaithfulWidenerStates(int* doorFloor, int* floorReattach, int* cameraClearance, int* portalSeed);
// Registers the instance's render matrices with the renderer as visibility-scaled when the stage's
// visibility scale is not 1 and the instance has matrices this frame.
void tavoviewRegisterLevelVisibilityScaledRenderPos(ModelInstance* instance);
