// gun_local.h -- shared inside the weapon module: what its stand-in answers for the crosshair
// and the beams (tests set them through tests/support), and the hands' item rules.
#pragma once
#include <cstdint>

struct BeamRecord;
struct PropRecord;
struct HandRecord;

struct GunStandIn {
    float crosshairX = 160.0f, crosshairY = 120.0f;
    // Beams advanced, and the last one.
    int32_t beamTicks = 0;
    BeamRecord* lastBeam = nullptr;
    // An explosion prop's main tick (null: op 0).
    int32_t (*explosionTick)(PropRecord* prop) = nullptr;
    // Hands put away (hand, item) in order, and the hide masks of the sight and the ammo counter.
    int32_t sightHidden = 0, ammoHidden = 0;
    // The last sway and offset given.
    float sway[4] = {};
    float offsetPitch = 0.0f;
};
extern GunStandIn g_gunStandIn;

// The item a hand shows and uses: the watch-menu item when there is one, else the held item.
int32_t gunHandItem(const HandRecord& hand);
// The shotguns share one reserve: with both hands holding one, the other hand's shown spare shells
// are not this hand's to use.
bool gunIsShotgun(int32_t item);
