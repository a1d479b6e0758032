// player_seam.h -- stand-in for the player module's queries until it exists
#pragma once
#include <cstdint>

// Number of players of the stage.
int getPlayerCount();
// Allocates `count` player records (0 or less gives one) and makes player 0 current.
void init_player_data_ptrs_construct_viewports(int32_t count);
void reset_play_data_ptrs();
void set_cur_player(int32_t player);
// Index (0 to 3) of the player whose view is being drawn.
int32_t get_cur_playernum();
// The current view's LOD distance scale (view depth is multiplied by it before LOD bands are tested).
float getPlayer_c_lodscalez();

struct PlayerRecord;
struct PlayerStats;
struct PropRecord;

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
