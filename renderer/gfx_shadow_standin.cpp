// gfx_shadow_standin.cpp -- stand-in for the sun-shadow matrix until it is computed: a request leaves
// the matrix as it is and is recorded; the stand-ins' call log.
#include "renderer/gfx_diag_local.h"
#include "renderer/gfx_shadow.h"

namespace {
int64_t p(const void* ptr) { return static_cast<int64_t>(reinterpret_cast<uintptr_t>(ptr)); }
} // namespace

bool g_pc_shadow_mat_valid = false;
float g_pc_shadow_mat[4][4];

GfxStandInLog g_gfxStandInLog;

void gfx_standin_log_record(const char* name, std::initializer_list<int64_t> args) {
    GfxStandInLog& log = g_gfxStandInLog;
    if (log.count < GfxStandInLog::kCapacity) {
        GfxStandInCall& c = log.calls[log.count];
        c.name = name;
        c.nargs = static_cast<uint8_t>(args.size());
        size_t i = 0;
        for (int64_t a : args) c.args[i++] = a;
    }
    log.count++;
}

float (*gfx_compute_shadow_mat(float dest[4][4]))[4] {
    gfx_standin_log_record("gfx_compute_shadow_mat", {p(dest)});
    return dest;
}
