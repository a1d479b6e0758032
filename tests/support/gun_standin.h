// gun_standin.h -- what the weapon stand-in answers for the crosshair, for game tests.
// Header-only: only executables that link the game include it.
#pragma once
#include "game/gun/gun_local.h"

namespace testsupport {

inline void setCrosshair(float x, float y) {
    g_gunStandIn.crosshairX = x;
    g_gunStandIn.crosshairY = y;
}
inline void gunStandInReset() { g_gunStandIn = GunStandIn{}; }

} // namespace testsupport
