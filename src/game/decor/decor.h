// decor.h -- the stage's decor models (glTF meshes placed by a decor file), drawn in the world pass.
#pragma once

struct Gfx;

// Appends the stage's decor models; returns the new position.
Gfx* decorRender(Gfx* gdl);
