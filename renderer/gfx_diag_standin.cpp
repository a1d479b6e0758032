// gfx_diag_standin.cpp -- stand-in for the accepted-triangle trace until it lands: records rejections
// and accepted triangles for the tests that read them.
#include "renderer/gfx_diag_local.h"
#include "renderer/gfx_public.h"

GfxDiagStandIn g_gfxDiagStandIn;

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
