// gfx_diag_local.h -- shared inside the renderer: what the diagnostics' stand-in records (tests read
// it through tests/support).
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "renderer/gfx_diag.h"

struct GfxEmittedTriangle {
    GfxLoadedVertex v[3];
    uint8_t from_clipper;
    uint8_t clip_reasons;
    GfxTriMetrics metrics;
};

struct GfxDiagStandIn {
    static constexpr size_t kRejectLog = 256;
    static constexpr size_t kEmitLog = 256;
    std::array<const char*, kRejectLog> rejects{};
    size_t rejectCount = 0;
    std::array<GfxEmittedTriangle, kEmitLog> emitted{};
    size_t emitCount = 0;
};
extern GfxDiagStandIn g_gfxDiagStandIn;

// Every rejection's reason, kept for the tests that still read the stand-in's record.
void gfx_standin_note_reject(const char* reason);
