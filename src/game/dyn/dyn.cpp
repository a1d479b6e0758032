// dyn.cpp -- double-buffered GFX and VTX arenas, overflow handling and the frame hand-over
#include "game/dyn/dyn.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include "game/debnotice/debnotice.h"
#include "game/gu/gu.h"
#include "game/player/player_view.h"
#include "game/sched/sched.h"
#include "game/speedgraph/speedgraph.h"
#include "platform/env/switches.h"
#include "platform/log/log_budget.h"
#include "platform/watchdog/watchdog.h"
#include "renderer/gfx_public.h"

Gfx* g_GfxBuffers[3];
uint8_t* g_VtxBuffers[3];
uint8_t g_GfxActiveBufferIndex = 0;
uint8_t* g_GfxMemPos = nullptr;
int32_t g_GfxRequestedDisplayList = 0;
int32_t g_dyn_overflow_count = 0;
GfxTaskSettings g_gfxTaskSettings[2];
GfxTaskSettings* g_gfxTaskSettingsList = &g_gfxTaskSettings[0];
MtxFixed g_guScaleMtx;
uint8_t* g_zcuOutputStart = nullptr;
uint8_t* g_zcuOutputEnd = nullptr;

namespace {

// Static storage: the arenas exist for the whole run and cannot fail to be had.
alignas(16) uint8_t s_gfxArena[DYN_GFX_ARENA_BYTES + DYN_GFX_SPILL_BYTES];
alignas(16) uint8_t s_vtxArena[2 * DYN_VTX_HALF_MAX_BYTES];
alignas(16) uint8_t s_zcuOutput[ZCU_OUTPUT_BYTES];

alignas(16) MtxFixed s_dynOverflowMatrix;
LogBudget s_overflowLogged{LogArea::Game, "dyn_arena_overflow", 1};
uint32_t s_vtxHalfBytes = DYN_VTX_HALF_MAX_BYTES;
int32_t s_dynDebugNotice = 0;
int32_t s_zcuDebugNotice = 0;
// Whether any place in the arenas was handed out since they were last filled. Until then they hold
// zeros (static storage or the last fill), and filling them again would only fault in 2 MB of pages,
// a cost the boot paid twice before its first frame.
bool s_arenasHandedOut = false;

uint8_t* activeVtxEnd() { return g_VtxBuffers[g_GfxActiveBufferIndex + 1]; }
uint8_t* activeVtxStart() { return g_VtxBuffers[g_GfxActiveBufferIndex]; }

bool legacyAlias() { return sw::HALVO_DYN_LEGACY_ALIAS.boolean(0) != 0; }

void logOverflow(const char* label, uint64_t need) {
    g_dyn_overflow_count++;
    if (!s_overflowLogged.take()) return;
    const long have = static_cast<long>(activeVtxEnd() - g_GfxMemPos);
    std::fprintf(stderr,
                 "[DYN][RENDER-HEALTH] %s arena overflow: fail-closed (need %lu, have %ld bytes); %s=1 restores "
                 "aliasing\n",
                 label, static_cast<unsigned long>(need), have, sw::HALVO_DYN_LEGACY_ALIAS.name());
}

// Shared bump allocation. need < 0 marks a request that was negative as s32.
void* takeVtx(int64_t need, const char* label) {
    s_arenasHandedOut = true;
    uint8_t* const end = activeVtxEnd();
    uint8_t* const pos = g_GfxMemPos;
    if (g_VtxBuffers[0] && need >= 0 && pos <= end && end - pos >= need) {
        g_GfxMemPos = pos + need;
        return pos;
    }
    logOverflow(label, need < 0 ? 0 : static_cast<uint64_t>(need));
    if (!legacyAlias() || need < 0 || !g_VtxBuffers[0] || need > static_cast<int64_t>(s_vtxHalfBytes)) {
        return nullptr;
    }
    // Aliasing as asked, but inside the active half: hand out its start, so
    // the caller overwrites this frame's earlier data rather than whatever
    // lies behind the half.
    return activeVtxStart();
}

void* takeUnits(uint32_t n, const char* label) {
    if (static_cast<int32_t>(n) < 0) return takeVtx(-1, label);
    return takeVtx(static_cast<int64_t>(n) * 16, label);
}

}  // namespace

void dynInit() { debTryAdd(&s_dynDebugNotice, "dyn_c_debug"); }

void dynInitMemory() {
    uint32_t h = DYN_VTX_HALF_MAX_BYTES;
    const int32_t limit = sw::HALVO_DYN_STRESS_LIMIT.integer(0);
    if (limit >= 1 && limit <= 0x7FFFF) {
        // Halves stay 16-byte aligned, so every handed-out unit is.
        h = static_cast<uint32_t>(limit) & ~15u;
        std::printf("[DYN] HALVO_DYN_STRESS_LIMIT: VTX arena clamped to %dB/buffer\n", limit);
    }
    s_vtxHalfBytes = h;

    if (s_arenasHandedOut) {
        std::memset(s_gfxArena, 0, sizeof(s_gfxArena));
        std::memset(s_vtxArena, 0, sizeof(s_vtxArena));
    }
    s_arenasHandedOut = false;
    Gfx* gfx = reinterpret_cast<Gfx*>(s_gfxArena);
    g_GfxBuffers[0] = gfx;
    g_GfxBuffers[1] = gfx + DYN_GFX_HALF_BYTES / sizeof(Gfx);
    g_GfxBuffers[2] = gfx + DYN_GFX_ARENA_BYTES / sizeof(Gfx);
    g_VtxBuffers[0] = s_vtxArena;
    g_VtxBuffers[1] = s_vtxArena + h;
    g_VtxBuffers[2] = s_vtxArena + 2 * h;

    gfx_set_pc_dl_range(s_gfxArena, DYN_GFX_ARENA_BYTES);
    gfx_set_pc_vtx_range(s_vtxArena, 2 * h);
    std::printf("[DYN] PC malloc'd GFX=%dKB\u00d72 VTX=%dKB\u00d72 gfx=[%p,%p) vtx=%p (playercount=%d)\n",
                static_cast<int>(DYN_GFX_HALF_BYTES / 1024), static_cast<int>(h / 1024),
                static_cast<void*>(g_GfxBuffers[0]), static_cast<void*>(g_GfxBuffers[2]),
                static_cast<void*>(g_VtxBuffers[0]), getPlayerCount());

    g_GfxActiveBufferIndex = 0;
    g_GfxRequestedDisplayList = 0;
    g_GfxMemPos = g_VtxBuffers[0];
}

uint32_t dynGetVtxHalfBytes() { return s_vtxHalfBytes; }

Gfx* dynGetMasterDisplayList() {
    s_arenasHandedOut = true;
    g_GfxRequestedDisplayList = 1;
    g_dyn_overflow_count = 0;
    return g_GfxBuffers[g_GfxActiveBufferIndex];
}

int64_t dynGetFreeGfx(const Gfx* p) { return g_GfxBuffers[g_GfxActiveBufferIndex + 1] - p; }

int64_t dynGetFreeGfx2(const Gfx* p) { return dynGetFreeGfx(p); }

GfxVertex* dynAllocateVertices(uint32_t n) { return static_cast<GfxVertex*>(takeUnits(n, "Vtx")); }

void* dynAllocateLookAt(uint32_t n) { return takeUnits(n, "Light"); }

MtxFixed* dynAllocateMatrix() {
    s_arenasHandedOut = true;
    uint8_t* const pos = g_GfxMemPos;
    if (g_VtxBuffers[0] && pos <= activeVtxEnd() && activeVtxEnd() - pos >= 64) {
        g_GfxMemPos = pos + 64;
        return reinterpret_cast<MtxFixed*>(pos);
    }
    logOverflow("Mtx", 64);
    return &s_dynOverflowMatrix;
}

void* dynAllocate(uint32_t bytes) {
    // Summed in 64 bits: a count near 4 GiB must not wrap to a tiny request.
    const int64_t padded = static_cast<int64_t>(bytes) + 15;
    if (padded > INT32_MAX) return takeVtx(-1, "VTX");
    return takeVtx(padded & ~int64_t{15}, "VTX");
}

int dynIsOverflowMatrix(const MtxFixed* m) { return m == &s_dynOverflowMatrix ? 1 : 0; }

int32_t dynGetFreeVtx() { return g_VtxBuffers[0] ? static_cast<int32_t>(activeVtxEnd() - g_GfxMemPos) : 0; }

void dynSwapBuffers() {
    g_GfxRequestedDisplayList = 0;
    g_portWatchdogDynVtxUsed = static_cast<int32_t>(g_GfxMemPos - activeVtxStart());
    g_GfxActiveBufferIndex ^= 1;
    g_GfxMemPos = activeVtxStart();
}

Gfx* dynEndDisplayList(Gfx* cursor) {
    if (!g_GfxBuffers[0]) return cursor;
    // The last two slots of the half are the furthest a closing pair may go.
    Gfx* const last = g_GfxBuffers[g_GfxActiveBufferIndex + 1] - 2;
    if (cursor < g_GfxBuffers[g_GfxActiveBufferIndex] || cursor > last) cursor = last;
    cursor[0] = gfxMakeCommand(G_RDPFULLSYNC);
    cursor[1] = gfxMakeCommand(G_ENDDL);
    return cursor + 2;
}

void dynRemovedFunc() {}
void dynCalculateMembarLength() {}
Gfx* dynDrawMembars(Gfx* gdl) { return gdl; }

void zcuInit() { debTryAdd(&s_zcuDebugNotice, "zcu_c_debug"); }

void zcuAllocateBuffers() {
    g_zcuOutputStart = s_zcuOutput;
    g_zcuOutputEnd = s_zcuOutput + ZCU_OUTPUT_BYTES;
}

void zcuGfxTaskStart(Gfx* first, Gfx* end, int32_t, OSMesg msg) {
    const uint8_t* a = reinterpret_cast<const uint8_t*>(first);
    const uint8_t* b = reinterpret_cast<const uint8_t*>(end);
    const size_t size = b > a ? static_cast<size_t>(b - a) : 0;
    if (size > DYN_GFX_HALF_BYTES) {
        std::fprintf(stderr, "[GFX] WARNING: DL overflow! size=%zu bytes (max 524288)\n", size);
        // Draw it cut at the end of the half it started in.
        for (int half = 0; half < 2; half++) {
            if (first >= g_GfxBuffers[half] && first < g_GfxBuffers[half + 1]) {
                g_GfxBuffers[half + 1][-1] = gfxMakeCommand(G_ENDDL);
            }
        }
    }
    // The task runs to its end right here: its start and both processors' ends are marked around it.
    speedgraphMarkerHandler(0x40001);
    speedgraphMarkerHandler(0x20002);
    gfx_run_dl(first);
    gfx_end_frame();
    speedgraphMarkerHandler(0x10001);
    speedgraphMarkerHandler(0x10002);
    osSendMesg(&gfxFrameMsgQ, msg, OS_MESG_NOBLOCK);
    g_gfxTaskSettingsList = (g_gfxTaskSettingsList == &g_gfxTaskSettings[0]) ? &g_gfxTaskSettings[1]
                                                                              : &g_gfxTaskSettings[0];
}

void set_gu_scale() { guScale(&g_guScaleMtx, 0.1f, 0.1f, 0.1f); }
