// player_seam.cpp -- one player until the player records exist
#include "game/player/player_seam.h"

int getPlayerCount() { return 1; }
