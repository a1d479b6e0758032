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
