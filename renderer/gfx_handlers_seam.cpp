// gfx_handlers_seam.cpp -- stand-ins for the command handlers and neighbouring renderer state that
// later parts of the renderer provide: each records its call and does nothing else.
#include <array>

#include "renderer/gfx_handlers.h"

namespace {
constexpr size_t kSeamLogCapacity = 1 << 16;
std::array<GfxSeamCall, kSeamLogCapacity> s_log;
size_t s_count = 0;

int64_t p(const void* ptr) { return static_cast<int64_t>(reinterpret_cast<uintptr_t>(ptr)); }
} // namespace

bool g_pc_shadow_mat_valid = false;
float g_pc_shadow_mat[4][4];

void gfx_seam_log_reset() { s_count = 0; }
size_t gfx_seam_log_count() { return s_count; }
size_t gfx_seam_log_kept() { return s_count < kSeamLogCapacity ? s_count : kSeamLogCapacity; }
const GfxSeamCall* gfx_seam_log() { return s_log.data(); }

void gfx_seam_log_record(const char* name, std::initializer_list<int64_t> args) {
    if (s_count < kSeamLogCapacity) {
        GfxSeamCall& c = s_log[s_count];
        c.name = name;
        c.nargs = static_cast<uint8_t>(args.size());
        size_t i = 0;
        for (int64_t a : args) c.args[i++] = a;
    }
    s_count++;
}

float (*gfx_compute_shadow_mat(float dest[4][4]))[4] {
    gfx_seam_log_record("gfx_compute_shadow_mat", {p(dest)});
    return dest;
}
