// gfx_diag_local.h -- shared inside the renderer: what the diagnostics' stand-in answers and records
// (tests steer and read it through tests/support), and the stand-ins' call log.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>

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

// What the stand-ins were called with ("gfx_sp_tri1(1,2,3)"), kept only while a test has turned the
// log on: a normal run records nothing.
struct GfxStandInCall {
    const char* name;
    uint8_t nargs;
    int64_t args[12];
};
struct GfxStandInLog {
    static constexpr size_t kCapacity = 1 << 16;
    std::array<GfxStandInCall, kCapacity> calls;
    size_t count = 0; // calls made while on (kept or not)
    bool on = false;
};
extern GfxStandInLog g_gfxStandInLog;
void gfx_standin_log_record(const char* name, std::initializer_list<int64_t> args);
// Every rejection's reason, kept for the tests that still read the stand-in's record.
void gfx_standin_note_reject(const char* reason);
