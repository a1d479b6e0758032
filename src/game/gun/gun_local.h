// gun_local.h -- shared inside the weapon module: what its stand-in answers for the item statistics and
// the crosshair (tests set them through tests/support).
#pragma once
#include <cstdint>

struct BeamRecord;

inline constexpr int GUN_STANDIN_ITEMS = 89; // item ids 0 to 88

struct GunStandIn {
    uint32_t itemFlags[GUN_STANDIN_ITEMS] = {};
    float crosshairX = 160.0f, crosshairY = 120.0f;
    // Beams advanced, and the last one.
    int32_t beamTicks = 0;
    BeamRecord* lastBeam = nullptr;
};
extern GunStandIn g_gunStandIn;
