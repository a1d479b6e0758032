// gfx_frame_seam.cpp -- records frame entry calls; draws nothing
#include "renderer/gfx_frame_seam.h"

namespace {
// Keeps the latest arguments and running call counts in one static log, zero at start; the
// returned pointer stays valid and shows later calls too.
GfxFrameSeamLog s_log;
}

void gfx_run_dl(Gfx* root) {
    s_log.lastRoot = root;
    s_log.runs++;
}

void gfx_end_frame() { s_log.endFrames++; }

void gfx_set_pc_dl_range(const void* start, size_t byteLength) {
    s_log.dlStart = start;
    s_log.dlLength = byteLength;
}

void gfx_set_pc_vtx_range(const void* start, size_t byteLength) {
    s_log.vtxStart = start;
    s_log.vtxLength = byteLength;
}

const GfxFrameSeamLog* gfx_frame_seam_log() { return &s_log; }
