// player_standin.cpp -- stand-in for the parts of the player module still to land.
#include <cmath>

#include "game/gun/gun.h"
#include "game/math/gmath.h"
#include "game/player/player_local.h"

PlayerSeamStandIn g_playerSeamStandIn;

int32_t playerGetNoYelp(int32_t player) {
    return player >= 0 && player < 32 && (g_playerSeamStandIn.noYelp >> player & 1u) ? 1 : 0;
}
int32_t g_playerMovementActive = 0;

PropRecord* get_curplayer_positiondata() { return currentPlayerGetProp(); }
float get_curplay_horizontal_rotation_in_degrees() {
    return g_CurrentPlayer ? (360.0f - g_CurrentPlayer->yaw) * gmath::kTwoPi / 360.0f : 0.0f;
}

float get_curplay_vertical_rotation_in_degrees() {
    return g_CurrentPlayer ? g_CurrentPlayer->pitch * gmath::kTwoPi / 360.0f : 0.0f;
}

int32_t get_TAVOdata_is_aiming() { return g_CurrentPlayer ? g_CurrentPlayer->isAiming : 0; }
