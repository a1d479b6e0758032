// gun_local.h -- shared inside the weapon module: what its stand-in answers for the hand models
// and the beams (tests set them through tests/support), and the hands' item rules.
#pragma once
#include <cstdint>

struct BeamRecord;
struct Gfx;
struct PropRecord;
struct HandRecord;
struct ModelInstance;

struct GunStandIn {
    // Beams advanced, and the last one.
    int32_t beamTicks = 0;
    BeamRecord* lastBeam = nullptr;
    // What a beam's drawing writes (null: nothing).
    Gfx* (*renderBeam)(Gfx* gdl, BeamRecord* beam) = nullptr;
    // Scripts a smoke prop's per-view tick in place of the view depth (null: the real hook).
    int32_t (*smokeTick)(PropRecord* prop) = nullptr;
    // What the shot left, counted with the last.
    int32_t beamEndSets = 0;
    float beamEnd[3] = {};
    int32_t sparks = 0, sparkRoom = -1;
    float sparkPos[3] = {};
    int32_t impacts = 0, impactType = -1, impactRoom = -1;
    int32_t lightsShot = 0;
    int32_t hitHooks = 0, hitHookTexture = -2;
    // The aim-down-sights pose blend every hand gets, and the instance a model preparation answers.
    float adsBlend = 0.0f;
    ModelInstance* preparedModel = nullptr;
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
