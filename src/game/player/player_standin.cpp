// player_standin.cpp -- stand-in for the parts of the player module still to land: nothing damaged; no
// cheat is on once turned on for the players, until all are turned off. The stage's calls are logged.
#include <cmath>
#include <cstring>

#include "game/gun/gun.h"
#include "game/math/gmath.h"
#include "game/player/player_local.h"
#include "platform/standin/standin_log.h"


PlayerSeamStandIn g_playerSeamStandIn;

int32_t playerGetNoYelp(int32_t player) {
    return player >= 0 && player < 32 && (g_playerSeamStandIn.noYelp >> player & 1u) ? 1 : 0;
}
int32_t g_playerMovementActive = 0;

uint8_t g_CheatActivated[CHEAT_COUNT] = {};
int32_t g_AppendCheatSinglePlayer = 0;
int32_t g_NewCheatUnlocked = 0;

PropRecord* get_curplayer_positiondata() { return currentPlayerGetProp(); }
float get_curplay_horizontal_rotation_in_degrees() {
    return g_CurrentPlayer ? (360.0f - g_CurrentPlayer->yaw) * gmath::kTwoPi / 360.0f : 0.0f;
}

float get_curplay_vertical_rotation_in_degrees() {
    return g_CurrentPlayer ? g_CurrentPlayer->pitch * gmath::kTwoPi / 360.0f : 0.0f;
}

bool cheatIsEnemyRockets(int32_t id) { return id == CHEAT_ENEMY_ROCKETS; }
namespace {
uint8_t s_cheatOn[CHEAT_COUNT];
} // namespace
void cheatButtonTurnOnCheatForPlayers(int32_t id) {
    standinLogCall("cheatButtonTurnOnCheatForPlayers", {id});
    if (id > 0 && id < CHEAT_COUNT) s_cheatOn[id] = 1;
}
void cheatDisableAllCheats() {
    standinLogCall("cheatDisableAllCheats");
    std::memset(s_cheatOn, 0, sizeof s_cheatOn);
}
int32_t cheatIsActive(int32_t id) { return id > 0 && id < CHEAT_COUNT ? s_cheatOn[id] : 0; }
void cheat_buttons_mp_related() {}


int32_t get_TAVOdata_is_aiming() { return g_CurrentPlayer ? g_CurrentPlayer->isAiming : 0; }
// No radar until it lands.
Gfx* display_red_blue_on_radar(Gfx* gdl) { return gdl; }
