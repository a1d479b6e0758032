// player_seam.h -- stand-in for the player module's queries until it exists
#pragma once
#include <cstdint>

struct PlayerRecord;
struct PlayerStats;
struct PropRecord;

// Number of players of the stage.
int getPlayerCount();

// The current player's record and statistics (null before players exist).
extern PlayerRecord* g_CurrentPlayer;
extern PlayerStats* g_playerPerm;
// The current player's prop (null when there is none).
PropRecord* currentPlayerGetProp();

// Inventory and damage services of the current player.
bool tavoinvHasPropInInv(PropRecord* prop);
int32_t tavoinvAddInvItem(int32_t item);
int32_t tavoinvAddDoublesInvItem(int32_t right, int32_t left);
void tavoviewAddCurrentPlayerArmor(float amount);
void tavoviewCallRecordDamageKills(float amount, float angle, int32_t player, int32_t affectsArmor);
