// player_seam.cpp -- one player until the player records exist; no current player, so nothing is
// carried, added or damaged
#include "game/player/player_seam.h"

int getPlayerCount() { return 1; }

PlayerRecord* g_CurrentPlayer = nullptr;
PlayerStats* g_playerPerm = nullptr;
PropRecord* currentPlayerGetProp() { return nullptr; }

bool tavoinvHasPropInInv(PropRecord*) { return false; }
int32_t tavoinvAddInvItem(int32_t) { return 0; }
int32_t tavoinvAddDoublesInvItem(int32_t, int32_t) { return 0; }
void tavoviewAddCurrentPlayerArmor(float) {}
void tavoviewCallRecordDamageKills(float, float, int32_t, int32_t) {}
