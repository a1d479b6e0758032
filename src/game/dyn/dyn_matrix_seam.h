// dyn_matrix_seam.h -- the frame arenas' services the video module needs, until the arenas land.
#pragma once
#include "game/math/math_types.h"

// A fixed-point matrix from the frame's matrix arena.
MtxFixed* dynAllocateMatrix();

// The graphics task settings' colour-image pointer, written by the end-of-frame video swap.
struct DynTaskColorImageSeam {
    void* colorImage;
};
extern DynTaskColorImageSeam g_gfxTaskSettingsColorImage;
