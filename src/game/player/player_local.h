// player_local.h -- shared inside the player module: the answers its stand-in gives the prop and chr
// code (tests read and set them through tests/support).
#pragma once
#include "game/gu/gu.h"
#include "game/player/player.h"

// The camera fields a new record starts with (the view, perspective and derived scales).
void playerCameraDefaults(PlayerRecord& r);

// The answers the player stand-in gives the prop and chr code (tests set them): the tank and others.
struct PlayerSeamStandIn {
    // The players whose bodies do not yelp when hit (bit per player).
    uint32_t noYelp = 0;
};
extern PlayerSeamStandIn g_playerSeamStandIn;
