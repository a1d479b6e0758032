// gfx_imports.h -- the game's answers to the renderer, gathered into the import record gfx_init takes.
#pragma once
#include "renderer/gfx_public.h"

// Every member set: the video record, the memory pool, textures, fonts, background, stage environment
// and grade, front end (menu, mode, matrix buffers), player view, music trace and the table-driven
// arc cosine.
const GfxGameImports* gameGfxImports();
