// decor.h -- the stage's decor models (glTF meshes placed by a decor file), drawn in the world pass.
#pragma once
#include <cstdint>

struct Gfx;

// Appends the stage's decor models for the current player view; returns the new position. Loads the
// stage's set on the first call after the stage changes.
Gfx* decorRender(Gfx* gdl);
// An upper estimate of the commands one decorRender call emits for the loaded set.
int64_t decorCommandEstimate();
