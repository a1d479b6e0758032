// gfx_standins.h -- what renderer tests set and read of the renderer's own stand-ins: the diagnostics'
// records (rejections, accepted triangles and their slots). Header-only: only executables that link
// the renderer include it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "renderer/gfx_diag_local.h"
#include "renderer/gfx_matrix.h"
#include "renderer/gfx_sky.h"
#include "renderer/gfx_state.h"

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
// The slots of each triangle handed on by acceptance, "(a,b,c)", read from its loaded vertices.
inline std::vector<std::string> gfxEmittedSlots() {
    std::vector<std::string> out;
    for (size_t i = 0; i < g_gfxDiagStandIn.emitCount && i < GfxDiagStandIn::kEmitLog; i++) {
        const GfxLoadedVertex* v = g_gfxDiagStandIn.emitted[i].v;
        out.push_back("(" + std::to_string(v[0].slot) + "," + std::to_string(v[1].slot) + "," +
                      std::to_string(v[2].slot) + ")");
    }
    return out;
}

// Every loaded-vertex slot (the rectangles' four included) holds a drawable vertex that knows its slot:
// a triangle over any of them reaches acceptance, whatever the slots a list names.
inline void seedLoadedVertexSlots() {
    for (int i = 0; i < 20; i++) {
        GfxLoadedVertex& v = zcu.loaded_vertices[i];
        v = GfxLoadedVertex{};
        v.x = 0.01f * static_cast<float>(i);
        v.w = 1.0f;
        v.r = v.g = v.b = v.a = 255;
        v.slot = static_cast<uint8_t>(i);
        v.src_room = -1;
    }
}

} // namespace testsupport
