// gun_standin.h -- the crosshair a game test puts on the current player, and what the weapon
// stand-in answers. Header-only: only executables that link the game include it.
#pragma once
#include "game/gun/gun_local.h"
#include "game/player/player.h"

namespace testsupport {

// The crosshair of the current player (pixels), where the shot and the auto-aim read it.
inline void setCrosshair(float x, float y) {
    if (g_CurrentPlayer) g_CurrentPlayer->crosshairPos = {x, y};
}
inline void gunStandInReset() { g_gunStandIn = GunStandIn{}; }

} // namespace testsupport
