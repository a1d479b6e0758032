// player_seam.h -- stand-in for the player module's queries until it exists
#pragma once

#include <cstdint>

// Number of players of the stage.
int getPlayerCount();

// Allocates the stage's player records (at least one).
void init_player_data_ptrs_construct_viewports(int32_t count);
