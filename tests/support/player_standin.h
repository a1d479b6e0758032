// player_standin.h -- the player stand-in's record of the view and projection the video record hands
// it, for game tests. Header-only: only executables that link the game include it.
#pragma once
#include "game/player/player_local.h"

namespace testsupport {

inline PlayerViewStandIn& playerViewStandIn() { return g_playerViewStandIn; }

// Back to the stand-in's start: players in their own order, nothing recorded, low resolution.
inline void playerViewStandInReset() {
    g_playerViewStandIn = PlayerViewStandIn{};
    for (int i = 0; i < 4; i++) g_playerViewStandIn.shuffledRank[i] = i;
    resolution = 0;
}

} // namespace testsupport
