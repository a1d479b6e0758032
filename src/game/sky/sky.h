// sky.h -- the sky and its clouds: the background of each view (a cloud layer above the horizon, water
// or a flat fill below it), drawn through the renderer's sky queue, and the per-frame cloud drift.
#pragma once
#include <cstdint>

#include "renderer/gfx_command.h"

// Texture scroll offset shared by both layers, 0 to 4096; never reset, so it carries across stages.
extern float g_SkyCloudOffset;

// Paints the current view's background; returns the advanced cursor.
Gfx* skyRender(Gfx* gdl);
// Moves the clouds on by the frame's game ticks; returns the new offset.
float skyAdvanceCloudOffset();
