// gfx_state.cpp -- the interpreter's state records, the matrix product and combined matrix, the
// move-word and move-memory commands, and the scene dimensions.
#include "renderer/gfx_state.h"

#include <SDL.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/env/switches.h"
#include "platform/log/log_budget.h"
#include "renderer/gfx_address_map.h"
#include "renderer/gfx_command.h"
#include "renderer/gfx_game.h"
#include "renderer/gfx_host.h"

namespace {

// Switches read on the drawing paths.

} // namespace

GfxZcu zcu;
GfxZlu zlu;
GfxRenderingState rendering_state;
GfxDimensions gfx_current_dimensions;
bool g_executing_weapon_dl;
bool g_executing_guard_dl;

namespace {

LogBudget s_clampLine{LogArea::Renderer, "render_scale_clamp", 1};

} // namespace

void gfx_state_reset() {
    gfx_current_dimensions = GfxDimensions{};
}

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
    float tmp[4][4];
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            tmp[i][j] = l[i][0] * r[0][j] + l[i][1] * r[1][j] + l[i][2] * r[2][j] + l[i][3] * r[3][j];
    std::memcpy(res, tmp, sizeof tmp);
}

void gfx_update_mp_matrix() {
    if (zcu.modelview_depth == 0) return;
    const int t = zcu.modelview_depth - 1;
    const bool projectionFirst = sw::HALVO_PMV_ORDER.present() ||
                                 (zcu.projection_is_player_view && !sw::HALVO_LEGACY_ROOM_MV_PROJ_ORDER.present()) ||
                                 g_executing_weapon_dl || g_executing_guard_dl ||
                                 gfx_addr_in_frontend_matrix_buffer(zcu.level_src[t]) || zcu.level_is_float[t];
    if (projectionFirst)
        gfx_matrix_mul(zcu.mp_matrix, zcu.projection, zcu.modelview_stack[t]);
    else
        gfx_matrix_mul(zcu.mp_matrix, zcu.modelview_stack[t], zcu.projection);
}

void gfx_sp_moveword(uint8_t index, uint16_t offset, uint64_t data) {
    switch (index) {
    case G_MW_SEGMENT:
        if (offset < 64) gfx_segment_table[offset / 4] = static_cast<uintptr_t>(data);
        break;
    case G_MW_FOG:
        zcu.fog_mul = static_cast<int16_t>(static_cast<uint16_t>(data >> 16));
        zcu.fog_off = static_cast<int16_t>(static_cast<uint16_t>(data));
        break;
    case G_MW_NUMLIGHT: {
        const uint32_t n = (static_cast<uint32_t>(data) - 0x80000000u) >> 5;
        zcu.num_lights = n == 0 ? 1 : (n > 3 ? 3 : static_cast<uint8_t>(n));
        zcu.lights_changed = true;
        break;
    }
    default:
        break;
    }
}

static void copyLight(GfxLight* dst, const void* src) {
    std::memcpy(dst, src, sizeof(GfxLight));
    zcu.lights_changed = true;
}

static void setViewportFromRecord(const void* data) {
    int16_t vp[8];
    std::memcpy(vp, data, sizeof vp);
    float W = gfx_game.viGetX(), H = gfx_game.viGetY();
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
}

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
        copyLight(&zcu.lights[(index - 0x86) / 2], data);
        break;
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
    if (!gfx_host_drawable_size(&dw, &dh) || dw < 1 || dh < 1) return;
    float s = gfx_host_render_scale();
    float w, h;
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
    struct Buf {
        void* p;
        uintptr_t bytes;
    } bufs[] = {{*gfx_game.matrixBufferPelkLogo0, 128},  {*gfx_game.matrixBufferPelkLogo1, 128},
                {*gfx_game.matrixBufferPelkLogo2, 128},  {*gfx_game.matrixBufferGunbarrel0, 64},
                {*gfx_game.matrixBufferGunbarrel1, 128}, {*gfx_game.matrixBufferIntroBackdrop, 128},
                {*gfx_game.matrixBufferIntroTavo, 128}};
    for (const auto& b : bufs) {
        const uintptr_t start = reinterpret_cast<uintptr_t>(b.p);
        if (b.p && addr >= start && addr < start + b.bytes) return true;
    }
    return false;
}
