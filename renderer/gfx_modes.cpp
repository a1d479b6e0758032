// gfx_modes.cpp -- geometry-mode and other-mode commands with the fog-blend rule that decides the
// effective low other-mode word, and the scissor command.
#include <cmath>
#include <cstdlib>

#include "platform/boot/crash.h"
#include "platform/env/switches.h"
#include "platform/log/log_budget.h"
#include "renderer/gfx_diag.h"
#include "renderer/gfx_emit.h"
#include "renderer/gfx_frame.h"
#include "renderer/gfx_game.h"
#include "renderer/gfx_handlers.h"
#include "renderer/gfx_state.h"

namespace {

// HALVO_TRACE_VIEWPORT's scissor lines: the first frame's, which set up the split and the HUD.
constexpr int32_t kScissorLines = 12;
LogBudget s_scissorLines{LogArea::Renderer, "trace_scissor", kScissorLines};

} // namespace

namespace {
// The fog blend replaces the first blender input exactly while fog is on and the draw takes it.
void applyFogBlend() {
    // This only sets the top two bits and never clears them, so the effective word must be copied
    // afresh from the raw one before each call.
    if ((zcu.geometry_mode & G_FOG_BIT) && !gfx_current_draw_suppresses_room_fog())
        zlu.other_mode_l_effective |= 0xC0000000u;
}
} // namespace

// Rebuilds the derived words from the raw ones, so a fog blend added for an earlier draw does not
// stick. It has to run again whenever the mode words, the fog bit or the fog suppression change.
void gfx_sync_other_mode_l_effective() {
    zlu.other_mode_l_effective = zlu.other_mode_l;
    zlu.tlut_mode = zlu.other_mode_h & 0xC000;
    applyFogBlend();
}

void gfx_dp_set_fog_color(uint32_t rgba) {
    // The word is packed as RRGGBBAA. The bright-fog switch replaces only the three colours,
    // truncating (0.5 becomes 127), and keeps this alpha.
    zlu.fog_color = GfxColor{uint8_t(rgba >> 24), uint8_t(rgba >> 16), uint8_t(rgba >> 8), uint8_t(rgba)};
    if (sw::HALVO_BRIGHT_FOG.present()) {
        float clear[3];
        gfx_get_clear_color(clear);
        zlu.fog_color.r = static_cast<uint8_t>(clear[0] * 255);
        zlu.fog_color.g = static_cast<uint8_t>(clear[1] * 255);
        zlu.fog_color.b = static_cast<uint8_t>(clear[2] * 255);
    }
}

void gfx_sp_geometry_mode(uint32_t clear, uint32_t set) {
    const uint32_t before = zcu.geometry_mode;
    // Clearing comes first, so a bit named in both masks ends up set.
    zcu.geometry_mode = (zcu.geometry_mode & ~clear) | set;
    // The command's own fog bit rarely decides. Suppression or texture generation removes fog, and
    // otherwise fog is put on. Only a command that clears texture generation, with neither removal
    // in force, keeps the bit as the masks left it.
    if (gfx_current_draw_suppresses_room_fog() ||
        ((zcu.geometry_mode & G_TEXTURE_GEN_BIT) && !sw::HALVO_KEEP_TEXTURE_GEN_FOG.present()))
        zcu.geometry_mode &= ~G_FOG_BIT;
    else if (!(clear & G_TEXTURE_GEN_BIT))
        zcu.geometry_mode |= G_FOG_BIT;
    gfx_sync_other_mode_l_effective();
    if (sw::HALVO_TRACE_GEOM_MODE.present() && g_frame_count_diag >= sw::HALVO_TRACE_GEOM_AFTER_FRAME.integer(0))
        gfx_diag_err_line("[GEOM_MODE] frame=%d cmd=%p domain=%s clear=0x%08X set=0x%08X before=0x%08X after=0x%08X",
                          g_frame_count_diag, g_diag_current_cmd_addr, gfx_diag_dl_domain_name(g_diag_current_cmd_addr),
                          clear, set, before, zcu.geometry_mode);
}

// Treats the two mode words as one 64-bit value with the high word on top. Shift 46 with 2 bits
// replaces bits 14 and 15 of the high word. mode must already be shifted into place, since it is
// not masked.
void gfx_sp_set_other_mode(uint32_t shift, uint32_t num_bits, uint64_t mode) {
    uint64_t mask = 0;
    // Shifting a 64-bit value by 64 or more is undefined in C++, hence this bound and the separate
    // case for a full-width field.
    if (shift < 64 && num_bits > 0) {
        const uint64_t field = num_bits >= 64 ? ~0ull : ((1ull << num_bits) - 1);
        mask = field << shift;
    }
    uint64_t pair = static_cast<uint64_t>(zlu.other_mode_h) << 32 | zlu.other_mode_l;
    pair = (pair & ~mask) | mode;
    zlu.other_mode_h = static_cast<uint32_t>(pair >> 32);
    zlu.other_mode_l = static_cast<uint32_t>(pair);
    zlu.other_mode_l_effective = zlu.other_mode_l;
    zlu.tlut_mode = zlu.other_mode_h & 0xC000;
    // These are bits 48 and 50 of the joined pair.
    zlu.tex_lod_enabled = (zlu.other_mode_h >> 16) & 1;
    zlu.tex_detail = (zlu.other_mode_h >> 18) & 1;
    applyFogBlend();
}

void gfx_dp_set_scissor(uint32_t mode, uint32_t ulx, uint32_t uly, uint32_t lrx, uint32_t lry) {
    const float W = gfx_game.viGetX() < 1 ? 320.0f : static_cast<float>(gfx_game.viGetX());
    const float H = gfx_game.viGetY() < 1 ? 240.0f : static_cast<float>(gfx_game.viGetY());
    const float Dw = static_cast<float>(gfx_current_dimensions.width);
    const float Dh = static_cast<float>(gfx_current_dimensions.height);
    float x, y, w, h;
    if (sw::HALVO_FORCE_FULLSCREEN_SCISSOR.present()) {
        x = y = 0.0f;
        w = Dw;
        h = Dh;
    } else {
        // The inputs are in quarter pixels: ulx 40 is pixel 10, which on a 320-wide screen drawn
        // 1280 wide becomes 40.
        x = ulx / 4.0f * Dw / W;
        // OpenGL counts y from the bottom, so the lower edge gives the origin: with H = 240, an
        // lry of 960 gives y = 0.
        y = (H - lry / 4.0f) * Dh / H;
        // The conversion to float precedes the subtraction because unsigned values would wrap if
        // lrx were less than ulx.
        w = (static_cast<float>(lrx) - static_cast<float>(ulx)) / 4.0f * Dw / W;
        h = (static_cast<float>(lry) - static_cast<float>(uly)) / 4.0f * Dh / H;
    }
    zlu.scissor = GfxViewportRect{static_cast<int32_t>(x), static_cast<int32_t>(y), static_cast<int32_t>(w),
                                  static_cast<int32_t>(h)};
    zlu.viewport_or_scissor_changed = true;
    if (g_frame_count_diag <= 1 && sw::HALVO_TRACE_VIEWPORT.present() && s_scissorLines.take())
        gfx_diag_err_line("[SCISSOR] mode=%u raw=(%u,%u,%u,%u) -> xywh=(%.1f,%.1f,%.1f,%.1f)", mode, ulx, uly, lrx, lry,
                          double(x), double(y), double(w), double(h));
}
