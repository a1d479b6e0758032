// player_standin.cpp -- stand-in for the parts of the player module still to land.
#include "game/player/player_local.h"

PlayerSeamStandIn g_playerSeamStandIn;

int32_t playerGetNoYelp(int32_t player) {
    return player >= 0 && player < 32 && (g_playerSeamStandIn.noYelp >> player & 1u) ? 1 : 0;
}
