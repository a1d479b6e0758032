// sky.h -- the sky and its clouds: the per-frame cloud drift.
#pragma once
#include <cstdint>

// Moves the clouds on by the frame's game ticks; returns the new offset.
int32_t skyAdvanceCloudOffset();
