// gfx_diag_standin.cpp -- stand-in for the renderer's diagnostics until they land: answers what tests
// set, records rejections and accepted triangles; the stand-ins' call log.
#include "renderer/gfx_diag_local.h"
#include "renderer/gfx_public.h"

GfxDiagStandIn g_gfxDiagStandIn;
GfxStandInLog g_gfxStandInLog;

void gfx_standin_log_record(const char* name, std::initializer_list<int64_t> args) {
    GfxStandInLog& log = g_gfxStandInLog;
    if (!log.on) return;
    if (log.count < GfxStandInLog::kCapacity) {
        GfxStandInCall& c = log.calls[log.count];
        c.name = name;
        c.nargs = static_cast<uint8_t>(args.size());
        size_t i = 0;
        for (int64_t a : args) c.args[i++] = a;
    }
    log.count++;
}

namespace {
GfxDiagStandIn& d() { return g_gfxDiagStandIn; }
} // namespace

void gfx_standin_note_reject(const char* reason) {
    if (d().rejectCount < GfxDiagStandIn::kRejectLog) d().rejects[d().rejectCount] = reason;
    d().rejectCount++;
}

void gfx_trace_accepted_triangle(const GfxLoadedVertex* v1, const GfxLoadedVertex* v2, const GfxLoadedVertex* v3,
                                 uint8_t from_clipper, uint8_t reasons, const GfxTriMetrics* m) {
    if (d().emitCount < GfxDiagStandIn::kEmitLog) {
        GfxEmittedTriangle& t = d().emitted[d().emitCount];
        t.v[0] = *v1;
        t.v[1] = *v2;
        t.v[2] = *v3;
        t.from_clipper = from_clipper;
        t.clip_reasons = reasons;
        t.metrics = *m;
    }
    d().emitCount++;
}

// The probe's switches are not built: each event is only recorded under its own name.
void gfx_trace_sky_prep_pixel_event(const char* event) { gfx_standin_log_record(event, {}); }
