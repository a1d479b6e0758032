// gun_local.h -- shared inside the weapon module: the hook tests script a smoke prop's tick with
// (set through tests/support), and the hands' item rules.
#pragma once
#include <cstdint>

#include "formats/math_types.h"

struct BeamRecord;
struct Gfx;
struct PropRecord;
struct HandRecord;
struct ModelInstance;
struct ModelNode;

// Forget the shot-direction script read, and the firing step's shared phase, line budgets and switches.
void gunResetAimDirScript();
void gunResetFiringStep();

// The item a hand shows and uses: the watch-menu item when there is one, else the held item.
int32_t gunHandItem(const HandRecord& hand);
// The watch controller's button node n (1..12) from above: held buttons pressed, the stick tilted.
Mtxf gunWatchControllerButtonMatrix(int32_t node, uint16_t buttons, int8_t stickX, int8_t stickY, const float* positions,
                                   const Mtxf& view);
// The shotguns share one reserve: with both hands holding one, the other hand's shown spare shells
// are not this hand's to use.
bool gunIsShotgun(int32_t item);

// Forget the scripted crosshair table and the first-person pose switches read (tests).
void gunResetAutoCrosshair();
void gunResetViewmodelPose();

// The chrome weapons' light, on the held weapon and on the watch's item page: the ambient colour, then
// the directional light.
struct GunReflectionLights {
    uint8_t ambient[8];
    uint8_t colour[8];
    int8_t direction[4];
    uint8_t pad[4];
};
extern const GunReflectionLights gunReflectionLights;
