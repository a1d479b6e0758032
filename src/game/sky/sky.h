// sky.h -- the sky of a view: cloud and water layers (or a plain fill) painted behind the rooms.
#pragma once

struct Gfx;

// Paints the current view's sky; returns the new display-list position.
Gfx* skyRender(Gfx* gdl);
