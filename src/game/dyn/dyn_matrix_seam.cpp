// dyn_matrix_seam.cpp -- stand-in matrix arena (weak: the frame arenas' own take precedence).
#include "game/dyn/dyn_matrix_seam.h"

DynTaskColorImageSeam g_gfxTaskSettingsColorImage;

[[gnu::weak]] MtxFixed* dynAllocateMatrix() {
    static MtxFixed ring[256];
    static unsigned next = 0;
    return &ring[next++ % 256];
}
