// gun_local.h -- shared inside the weapon module: what its stand-in answers for the hand models
// and the beams (tests set them through tests/support), and the hands' item rules.
#pragma once
#include <cstdint>

struct BeamRecord;
struct Gfx;
struct PropRecord;
struct HandRecord;
struct ModelInstance;
struct ModelNode;

struct GunStandIn {
    // Scripts a smoke prop's per-view tick in place of the view depth (null: the real hook).
    int32_t (*smokeTick)(PropRecord* prop) = nullptr;
    // What the shot left, counted with the last.
    int32_t hitHooks = 0, hitHookTexture = -2;
};
extern GunStandIn g_gunStandIn;

// Forget the shot-direction script read, and the firing step's shared phase, line budgets and switches.
void gunResetAimDirScript();
void gunResetFiringStep();

// The item a hand shows and uses: the watch-menu item when there is one, else the held item.
int32_t gunHandItem(const HandRecord& hand);
// The shotguns share one reserve: with both hands holding one, the other hand's shown spare shells
// are not this hand's to use.
bool gunIsShotgun(int32_t item);

// A node's runtime bytes inside the instance's own buffer; null when it has none there.
uint8_t* gunNodeRuntime(ModelInstance* instance, ModelNode* node);
// Forget the scripted crosshair table and the first-person pose switches read (tests).
void gunResetAutoCrosshair();
void gunResetViewmodelPose();
