// player_seam.h -- stand-in for the player module's queries until it exists
#pragma once

// Number of players of the stage.
int getPlayerCount();
