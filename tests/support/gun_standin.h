// gun_standin.h -- what the weapon stand-in answers for item flags and the crosshair, for game tests.
// Header-only: only executables that link the game include it.
#pragma once
#include "game/gun/gun_local.h"

namespace testsupport {

// Sets an item's weapon flag word (0x100 one-handed, 0x200 a gun that can fire).
inline void setItemFlags(int32_t item, uint32_t flags) {
    if (item >= 0 && item < GUN_STANDIN_ITEMS) g_gunStandIn.itemFlags[item] = flags;
}
inline void setCrosshair(float x, float y) {
    g_gunStandIn.crosshairX = x;
    g_gunStandIn.crosshairY = y;
}
inline void gunStandInReset() { g_gunStandIn = GunStandIn{}; }

} // namespace testsupport
