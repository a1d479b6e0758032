// sky.h -- the sky and its clouds: the per-frame cloud drift, and the layers (or a plain fill) painted
// behind a view's rooms.
#pragma once
#include <cstdint>

struct Gfx;

// Moves the clouds on by the frame's game ticks; returns the new offset.
int32_t skyAdvanceCloudOffset();
// Paints the current view's sky; returns the new display-list position.
Gfx* skyRender(Gfx* gdl);
