// gfx_frame_seam.h -- stand-in for the renderer's frame entry points until the frame driver exists
#pragma once

#include <cstddef>

struct Gfx;

void gfx_run_dl(Gfx* root);
void gfx_end_frame();
void gfx_set_pc_dl_range(const void* start, size_t byteLength);
void gfx_set_pc_vtx_range(const void* start, size_t byteLength);

// What the stand-in was told, for tests of its callers.
struct GfxFrameSeamLog {
    const Gfx* lastRoot;
    int runs;
    int endFrames;
    const void* dlStart;
    size_t dlLength;
    const void* vtxStart;
    size_t vtxLength;
};
const GfxFrameSeamLog* gfx_frame_seam_log();
