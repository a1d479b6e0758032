// gfx_state.cpp -- the interpreter's state records, the matrix product and combined matrix, the
// move-word and move-memory commands, and the scene dimensions.
#include "renderer/gfx_state.h"

#include <SDL.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/boot/crash.h"
#include "platform/env/switches.h"
#include "platform/log/log_budget.h"
#include "renderer/gfx_address_map.h"
#include "renderer/gfx_command.h"
#include "renderer/gfx_diag.h"
#include "renderer/gfx_game.h"
#include "renderer/gfx_host.h"

// Keeps the interpreter's shared state and carries out the commands that change it. Move-word and
// move-memory commands write into zcu, zlu or the segment table; light and viewport changes also
// raise lights_changed or viewport_or_scissor_changed for a later reader to act on.
// gfx_update_mp_matrix combines the top modelview level with the projection, so it has to run
// again after either changes. Viewport commands scale by gfx_current_dimensions, so the window
// size has to be taken over before them, or the viewport comes out empty. Clearing the records
// leaves the modelview stack empty until gfx_state_reset_frame opens level 0.
GfxZcu zcu;
GfxZlu zlu;
GfxRenderingState rendering_state;
GfxDimensions gfx_current_dimensions;
bool g_executing_weapon_dl;
bool g_executing_guard_dl;

namespace {

LogBudget s_clampLine{LogArea::Renderer, "render_scale_clamp", 1};

// Diagnostics of the matrix and move commands; every budget restarts with the renderer's reset.
constexpr int32_t kViewportLines = 8;
constexpr int32_t kMoveWordLines = 10;
constexpr int32_t kMpOrderLines = 10;
// The room pass names segment 14 once per room; only the stage's first frames are of interest.
constexpr int32_t kBgSegmentLastFrame = 2;
LogBudget s_viewportLines{LogArea::Renderer, "trace_viewport", kViewportLines};
LogBudget s_moveWordLines{LogArea::Renderer, "moveword_frame_log", kMoveWordLines};
LogBudget s_mpOrderLines{LogArea::Renderer, "mp_order", kMpOrderLines};

// "swapped" is the order taken when no condition holds (projection x modelview with the default product).
void mpOrderLine(int t, bool projectionFirst) {
    // The switch is tested first so that the budget is not spent while the trace is off.
    if (!sw::HALVO_DEBUG.present() || !s_mpOrderLines.take()) return;
    gfx_diag_err_line("[MP_ORDER] n=%d frame=%d depth=%d order=%s pmv=%d player_view=%d weapon=%d guard=%d "
                      "frontend=%d float=%d src=%p",
                      s_mpOrderLines.printed(), g_frame_count_diag, t + 1, projectionFirst ? "standard" : "swapped",
                      sw::HALVO_PMV_ORDER.present() ? 1 : 0, zcu.projection_is_player_view ? 1 : 0,
                      g_executing_weapon_dl ? 1 : 0, g_executing_guard_dl ? 1 : 0,
                      gfx_addr_in_frontend_matrix_buffer(zcu.level_src[t]) ? 1 : 0, zcu.level_is_float[t] ? 1 : 0,
                      reinterpret_cast<const void*>(zcu.level_src[t]));
}

// The frame log's move-words (stdout, with the frame log's other lines) and the segment-14 writes.
void moveWordLines(uint8_t index, uint16_t offset, uint64_t data) {
    if (g_frame_count_diag <= 1 && gfx_diag_env().log_frame > 0 && s_moveWordLines.take()) {
        std::printf("[MOVEWORD] #%d frame=%d index=%u offset=0x%04X data=0x%016llX cmd=%p\n", s_moveWordLines.printed(),
                    g_frame_count_diag, unsigned(index), unsigned(offset), static_cast<unsigned long long>(data),
                    g_diag_current_cmd_addr);
        std::fflush(stdout);
    }
    // Offsets count bytes, four per segment: 56 / 4 = 14.
    if (index == G_MW_SEGMENT && offset / 4 == 14 && g_frame_count_diag <= kBgSegmentLastFrame &&
        sw::HALVO_TRACE_BG_SEGMENTS.present())
        gfx_diag_err_line("[BG-SEG] frame=%d seg=14 base=0x%016llX cmd=%p domain=%s", g_frame_count_diag,
                          static_cast<unsigned long long>(data), g_diag_current_cmd_addr,
                          gfx_diag_dl_domain_name(g_diag_current_cmd_addr));
}

// The viewport as computed from the record, with the sizes and ratios that went into it.
void viewportLine(const int16_t vp[8], float W, float H, float Dw, float Dh) {
    if (!sw::HALVO_TRACE_VIEWPORT.present()) return;
    if (g_frame_count_diag < sw::HALVO_TRACE_VIEWPORT_AFTER_FRAME.integer(0)) return;
    s_viewportLines.setLines(sw::HALVO_TRACE_VIEWPORT_BUDGET.integer(kViewportLines));
    if (!s_viewportLines.take()) return;
    // 4:3 divided by the drawable's own ratio, 1.0 when they agree: 1280x720 gives 1.3333 / 1.7778
    // = 0.75. An empty drawable gives 0 instead of a division by zero.
    const double aspect = Dw > 0 && Dh > 0 ? (4.0 / 3.0) / (double(Dw) / double(Dh)) : 0.0;
    const GfxViewportRect& r = zlu.viewport;
    gfx_diag_err_line("[VIEWPORT] frame=%d raw=(%d,%d,%d,%d,%d,%d,%d,%d) logical=%.0fx%.0f drawable=%.0fx%.0f "
                      "ratio=(%.4f,%.4f) aspect=%.4f -> xywh=(%d,%d,%d,%d)",
                      g_frame_count_diag, vp[0], vp[1], vp[2], vp[3], vp[4], vp[5], vp[6], vp[7], double(W), double(H),
                      double(Dw), double(Dh), double(Dw / W), double(Dh / H), aspect, r.x, r.y, r.width, r.height);
}

} // namespace

void gfx_state_reset() {
    gfx_current_dimensions = GfxDimensions{};
}

// All zero is not yet a drawable state: with modelview_depth at 0, gfx_update_mp_matrix returns
// without doing anything.
void gfx_state_clear_all() {
    std::memset(&zcu, 0, sizeof zcu);
    std::memset(&zlu, 0, sizeof zlu);
    std::memset(&rendering_state, 0, sizeof rendering_state);
}

void gfx_state_forget_sent_state() {
    rendering_state.depth_flags = GFX_DEPTH_FLAGS_UNKNOWN;
    rendering_state.blend_mode = GFX_BLEND_MODE_UNKNOWN;
    rendering_state.viewport = rendering_state.scissor = GfxViewportRect{-1, -1, -1, -1};
    zlu.viewport_or_scissor_changed = true;
}

// Only the bookkeeping restarts. The matrices in modelview_stack, projection and mp_matrix keep
// their last values until they are written again.
void gfx_state_reset_frame() {
    zcu.modelview_depth = 1;
    for (int i = 0; i < GFX_MODELVIEW_LEVELS; i++) {
        zcu.level_is_room[i] = 0;
        zcu.level_is_float[i] = 0;
        zcu.level_room[i] = -1;
        zcu.level_cmd[i] = 0;
        zcu.level_src[i] = 0;
        zcu.level_seq[i] = 0;
        zcu.level_params[i] = 0;
    }
    zcu.projection_is_player_view = 0;
    std::memset(zcu.lookat, 0, sizeof zcu.lookat);
    // 127 is the largest int8_t value, so the two default look-at directions are full-length
    // vectors along +x and +y.
    zcu.lookat[0].dir[0] = 127;
    zcu.lookat[1].dir[1] = 127;
    zcu.num_lights = 2;
    zcu.lights_changed = true;
}

void gfx_matrix_mul(float res[4][4], const float a[4][4], const float b[4][4]) {
    // Default order applies b first: result = b x a.
    const bool std = sw::HALVO_STD_MTX_MUL.present();
    const float(*l)[4] = std ? a : b;
    const float(*r)[4] = std ? b : a;
    // The product is built aside because writing straight into an aliased res would change
    // elements that later rows still read.
    float tmp[4][4];
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            tmp[i][j] = l[i][0] * r[0][j] + l[i][1] * r[1][j] + l[i][2] * r[2][j] + l[i][3] * r[3][j];
    std::memcpy(res, tmp, sizeof tmp);
}

// Row vectors meet the left factor first. With the default product, passing (projection,
// modelview) yields modelview x projection, so a vertex goes through the modelview and then the
// projection; the other branch yields the reverse. HALVO_STD_MTX_MUL flips the meaning of both
// branches.
void gfx_update_mp_matrix() {
    // An empty stack has no top level; going on would index level -1. The previous mp_matrix stays
    // in place.
    if (zcu.modelview_depth == 0) return;
    const int t = zcu.modelview_depth - 1;
    // One condition is enough. HALVO_LEGACY_ROOM_MV_PROJ_ORDER cancels only the player-view
    // reason, not the weapon, guard, front-end or float ones.
    const bool projectionFirst = sw::HALVO_PMV_ORDER.present() ||
                                 (zcu.projection_is_player_view && !sw::HALVO_LEGACY_ROOM_MV_PROJ_ORDER.present()) ||
                                 g_executing_weapon_dl || g_executing_guard_dl ||
                                 gfx_addr_in_frontend_matrix_buffer(zcu.level_src[t]) || zcu.level_is_float[t];
    if (projectionFirst)
        gfx_matrix_mul(zcu.mp_matrix, zcu.projection, zcu.modelview_stack[t]);
    else
        gfx_matrix_mul(zcu.mp_matrix, zcu.modelview_stack[t], zcu.projection);
    if (zcu.level_is_float[t]) mpOrderLine(t, projectionFirst);
}

void gfx_sp_moveword(uint8_t index, uint16_t offset, uint64_t data) {
    moveWordLines(index, offset, data);
    switch (index) {
    case G_MW_SEGMENT:
        // The bound keeps the index within 0 to 15: offset 24 selects entry 6, and offsets from 64
        // up are ignored.
        if (offset < 64) gfx_segment_table[offset / 4] = static_cast<uintptr_t>(data);
        break;
    case G_MW_FOG:
        // Two signed halves share the low 32 bits. Narrowing to uint16_t drops the higher bits,
        // and the second cast restores the sign: 0x0C80F480 gives fog_mul 3200 and fog_off -2944.
        zcu.fog_mul = static_cast<int16_t>(static_cast<uint16_t>(data >> 16));
        zcu.fog_off = static_cast<int16_t>(static_cast<uint16_t>(data));
        break;
    case G_MW_NUMLIGHT: {
        // The count is stored as 0x80000000 plus 32 per light, so 0x80000040 gives 2. The result
        // is held to 1 to 3 because zcu.lights has three entries; a word below 0x80000000 wraps
        // round to a large number and ends as 3.
        const uint32_t n = (static_cast<uint32_t>(data) - 0x80000000u) >> 5;
        zcu.num_lights = n == 0 ? 1 : (n > 3 ? 3 : static_cast<uint8_t>(n));
        zcu.lights_changed = true;
        break;
    }
    default:
        break;
    }
}

// The source needs 12 readable bytes but no particular alignment. Raising the flag here covers
// every light and look-at command.
static void copyLight(GfxLight* dst, const void* src) {
    std::memcpy(dst, src, sizeof(GfxLight));
    zcu.lights_changed = true;
}

// The record holds half sizes in vp[0] and vp[1] and the centre in vp[4] and vp[5], all in quarter
// pixels. On a 320x240 screen, vp[1] = 240 and vp[5] = 240 give height 120 and centre 60, and y =
// 240 - (60 + 60) = 120: y is measured from the bottom edge, so the upper half starts at 120. A
// drawable 960 high then scales both to 480.
static void setViewportFromRecord(const void* data) {
    int16_t vp[8];
    std::memcpy(vp, data, sizeof vp);
    float W = gfx_game.viGetX(), H = gfx_game.viGetY();
    // Both sizes are divisors below, so a screen size not yet set falls back to 320x240.
    if (W < 1) W = 320;
    if (H < 1) H = 240;
    const float Dw = static_cast<float>(gfx_current_dimensions.width);
    const float Dh = static_cast<float>(gfx_current_dimensions.height);
    float width = vp[0] * 2 / 4.0f;
    float height = vp[1] * 2 / 4.0f;
    float x = vp[4] / 4.0f - width / 2;
    float y = H - (vp[5] / 4.0f + height / 2);
    x = x * Dw / W;
    width = width * Dw / W;
    y = y * Dh / H;
    height = height * Dh / H;
    zlu.viewport = GfxViewportRect{static_cast<int32_t>(x), static_cast<int32_t>(y), static_cast<int32_t>(width),
                                   static_cast<int32_t>(height)};
    zlu.viewport_or_scissor_changed = true;
    viewportLine(vp, W, H, Dw, Dh);
}

// Lights arrive under two numberings: a separate index for each, or index 10 with an offset. Null
// data and unlisted indexes or offsets change nothing.
void gfx_sp_movemem(uint8_t index, uint8_t offset, const void* data) {
    if (!data) return;
    switch (index) {
    case 0x80:
        setViewportFromRecord(data);
        break;
    case 0x82:
        copyLight(&zcu.lookat[1], data);
        break;
    case 0x84:
        copyLight(&zcu.lookat[0], data);
        break;
    case 0x86:
    case 0x88:
    case 0x8A:
        // Indexes step by two: 0x86, 0x88 and 0x8A fill lights 0, 1 and 2.
        copyLight(&zcu.lights[(index - 0x86) / 2], data);
        break;
    // Entries are 24 apart and the first two are the look-at pair, hence the - 2: offset 72 gives
    // 72 / 24 - 2 = light 1. An offset between entries is ignored.
    case 10:
        if (offset == 0)
            copyLight(&zcu.lookat[0], data);
        else if (offset == 24)
            copyLight(&zcu.lookat[1], data);
        else if (offset == 48 || offset == 72 || offset == 96)
            copyLight(&zcu.lights[offset / 24 - 2], data);
        break;
    default:
        break;
    }
}

void gfx_sync_current_dimensions_from_window() {
    int dw = 0, dh = 0;
    // Without a usable drawable size the previous dimensions stay, so they never become zero here.
    if (!gfx_host_drawable_size(&dw, &dh) || dw < 1 || dh < 1) return;
    float s = gfx_host_render_scale();
    float w, h;
    // A scale that is NaN or below 1 counts as 1; larger ones are capped at 4.
    if (std::isnan(s) || s < 1) {
        w = std::fmax(1.0f, std::trunc(dw + 0.5f));
        h = static_cast<float>(dh);
    } else {
        s = std::fmin(s, 4.0f);
        w = std::fmax(1.0f, std::trunc(dw * s + 0.5f));
        h = dh * s;
    }
    uint32_t wi = static_cast<uint32_t>(w);
    uint32_t hh = static_cast<uint32_t>(std::fmax(1.0f, std::trunc(h + 0.5f)));
    const int L = gfx_host_max_offscreen_dim();
    const uint32_t big = wi > hh ? wi : hh;
    if (L >= 1 && big > static_cast<uint32_t>(L)) {
        // One factor shrinks both sides, which keeps the shape: 8192x4608 with a limit of 4096
        // gives k = 0.5 and 4096x2304. Fractions are dropped, and a very thin side is kept at 1 or
        // more, so the aspect division below never meets a zero height. A limit below 1 means no
        // clamping.
        const double k = static_cast<double>(L) / big;
        const uint32_t cw = static_cast<uint32_t>(wi * k), ch = static_cast<uint32_t>(hh * k);
        const uint32_t nw = cw < 1 ? 1 : cw, nh = ch < 1 ? 1 : ch;
        if (s_clampLine.take()) {
            std::printf("[tolvex] RenderScale scene target %ux%u exceeds GPU limit %d; clamped to %ux%u\n", wi, hh, L,
                        nw, nh);
        }
        wi = nw;
        hh = nh;
    }
    gfx_current_dimensions.width = wi;
    gfx_current_dimensions.height = hh;
    gfx_current_dimensions.aspect_ratio = static_cast<float>(wi) / static_cast<float>(hh);
}

bool gfx_addr_in_frontend_matrix_buffer(uintptr_t addr) {
    // The buffer pointers are read afresh on each call, so a buffer set or moved later is seen.
    struct Buf {
        void* p;
        uintptr_t bytes;
    } bufs[] = {{*gfx_game.matrixBufferPelkLogo0, 128},  {*gfx_game.matrixBufferPelkLogo1, 128},
                {*gfx_game.matrixBufferPelkLogo2, 128},  {*gfx_game.matrixBufferGunbarrel0, 64},
                {*gfx_game.matrixBufferGunbarrel1, 128}, {*gfx_game.matrixBufferIntroBackdrop, 128},
                {*gfx_game.matrixBufferIntroTavo, 128}};
    for (const auto& b : bufs) {
        const uintptr_t start = reinterpret_cast<uintptr_t>(b.p);
        // Unset buffers are skipped, so address 0, which level_src holds after a frame reset,
        // matches nothing. The end is exclusive.
        if (b.p && addr >= start && addr < start + b.bytes) return true;
    }
    return false;
}
