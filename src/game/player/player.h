// player.h -- the player module's services: player records and their order, the current player and
// its view, projection and viewports, inventory and the boot's defaults.
#pragma once
#include <cstdint>

#include "formats/math_types.h"

// ---- Player records ----
// Number of players of the stage.
int getPlayerCount();
// Allocates `count` player records (0 or less gives one) and makes player 0 current.
void init_player_data_ptrs_construct_viewports(int32_t count);
void reset_play_data_ptrs();
void shuffle_player_ids();
int32_t get_nth_player_from_shuffled(int32_t n);
// Number of present players ahead of `player` in the shuffled order.
int playerGetShuffledRank(int player);
void set_cur_player(int32_t player);
// Index (0 to 3) of the player whose view is being drawn.
int32_t get_cur_playernum();
// The current view's LOD distance scale (view depth is multiplied by it before LOD bands are tested).
float getPlayer_c_lodscalez();
// Boot: the per-player perspective and height defaults.
void default_player_perspective_and_height();
// The current player's view rectangle (width, height, left, top).
void playerGetCurrentView(int16_t* width, int16_t* height, int16_t* left, int16_t* top);
// Whether the head-bob gait model clamps its frames.
int32_t theadGaitClampEnabled();

// ---- The current player ----
struct PlayerRecord;
struct PlayerStats;
struct PropRecord;

// The current player's record and statistics (null before players exist).
extern PlayerRecord* g_CurrentPlayer;
extern PlayerStats* g_playerPerm;
// The current player's prop (null when there is none).
PropRecord* currentPlayerGetProp();

// Inventory of the current player.
bool tavoinvHasPropInInv(PropRecord* prop);
int32_t tavoinvAddInvItem(int32_t item);
int32_t tavoinvAddDoublesInvItem(int32_t right, int32_t left);

// ---- View and projection ----
// A player's viewport record: scale x, y, z, pad, translation x, y, z, pad.
struct PlayerViewport {
    int16_t scale[4];
    int16_t trans[4];
};

void currentPlayerSetScreenSize(float width, float height);
void currentPlayerSetScreenPosition(float left, float top);
void currentPlayerSetPerspective(float near, float fovy, float aspect);
void currentPlayerSetCameraScale();
void currentPlayerSetProjectionMatrix(MtxFixed* m);
void currentPlayerSetProjectionMatrixF(Mtxf* m);
// The current player's viewport record for a video-record index.
PlayerViewport* currentPlayerViewport(int index);

// The high-resolution mode flag.
extern int32_t resolution;
