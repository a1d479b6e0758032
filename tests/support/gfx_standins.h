// gfx_standins.h -- what renderer tests set and read of the renderer's own stand-ins: the diagnostics'
// records (rejections, accepted
// triangles, traced vertices), and the stand-ins' call log. Header-only: only executables that link
// the renderer include it.
#pragma once
#include <cstddef>
#include <cstdint>

#include "renderer/gfx_diag_local.h"
#include "renderer/gfx_matrix.h"
#include "renderer/gfx_sky.h"

namespace testsupport {

// The diagnostics' stand-in as it starts, with the matrix command's view state and sky mode it
// stands beside.
inline void gfxDiagStandInReset() {
    g_gfxDiagStandIn.rejectCount = 0;
    g_gfxDiagStandIn.emitCount = 0;
    g_pc_view_inv_valid = false;
    g_pc_sun_dir_world[0] = 0.0f;
    g_pc_sun_dir_world[1] = 1.0f;
    g_pc_sun_dir_world[2] = 0.0f;
    g_sky_tri_mode = false;
}

// Rejections seen (reason texts kept up to the record's capacity).
inline size_t gfxRejectCount() { return g_gfxDiagStandIn.rejectCount; }
inline const char* gfxRejectReason(size_t i) {
    return i < g_gfxDiagStandIn.rejectCount && i < GfxDiagStandIn::kRejectLog ? g_gfxDiagStandIn.rejects[i] : nullptr;
}
// Triangles handed on by acceptance; null beyond what was kept.
inline size_t gfxEmittedCount() { return g_gfxDiagStandIn.emitCount; }
inline const GfxEmittedTriangle* gfxEmitted(size_t i) {
    return i < g_gfxDiagStandIn.emitCount && i < GfxDiagStandIn::kEmitLog ? &g_gfxDiagStandIn.emitted[i] : nullptr;
}
// Copy of the vertices the last vertex command passed.
inline const GfxVertex* gfxLastVertices() { return g_gfxDiagStandIn.lastVertices; }

// The stand-ins' call log: a reset forgets what was kept and turns the log on (it starts off, so a run
// that never resets it records nothing); off stops it.
inline void gfxStandInLogReset() {
    g_gfxStandInLog.count = 0;
    g_gfxStandInLog.on = true;
}
inline void gfxStandInLogOff() { g_gfxStandInLog.on = false; }
inline size_t gfxStandInLogCount() { return g_gfxStandInLog.count; }
inline size_t gfxStandInLogKept() {
    return g_gfxStandInLog.count < GfxStandInLog::kCapacity ? g_gfxStandInLog.count : GfxStandInLog::kCapacity;
}
inline const GfxStandInCall* gfxStandInLog() { return g_gfxStandInLog.calls.data(); }

} // namespace testsupport
