// gfx_game.h -- the game's answers the renderer was started with (internal to the renderer): every
// member is set, the ones the game did not give answering "nothing".
#pragma once
#include "renderer/gfx_public.h"

extern GfxGameImports gfx_game;

// Takes the game's record, filling what it leaves null with the answers of no game.
void gfx_game_set(const GfxGameImports* game);
