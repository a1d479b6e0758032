// player_local.h -- shared inside the player module: what its stand-in keeps of the bottom messages
// shown and the answers it gives the prop and chr code (tests read and set them through tests/support).
#pragma once
#include "game/gu/gu.h"
#include "game/player/player.h"

// The camera fields a new record starts with (the view, perspective and derived scales).
void playerCameraDefaults(PlayerRecord& r);

// The bottom and top messages each player was shown: how many, and the last one's text.
struct PlayerHudStandIn {
    int32_t bottomMessages[4];
    char lastBottomMessage[4][64];
    int32_t topMessages[4];
    char lastTopMessage[4][64];
};
extern PlayerHudStandIn g_playerHudStandIn;

// The answers the player stand-in gives the prop and chr code (tests set them).
struct PlayerSeamStandIn {
    // The players whose bodies do not yelp when hit (bit per player).
    uint32_t noYelp = 0;
};
extern PlayerSeamStandIn g_playerSeamStandIn;
