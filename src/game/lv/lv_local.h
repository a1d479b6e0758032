// lv_local.h -- shared inside the level module: the per-player view tick's gamepad look remainders,
// which the stage load clears.
#pragma once

// The fractions of stick-driven look not yet turned into whole look units, by controller.
extern float s_gpLookRemX[4];
extern float s_gpLookRemY[4];
