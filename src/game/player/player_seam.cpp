// player_seam.cpp -- the player count comes from the player view stand-in (player_view_seam.cpp)
// until the player records exist.
#include "game/player/player_seam.h"
