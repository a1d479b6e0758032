// gfx_rect.cpp -- fill and texture rectangles drawn as two triangles over the spare loaded-vertex
// slots 16-19, in normalised device coordinates under a full-drawable viewport and scissor.
#include <cstdint>
#include <cstdio>

#include "platform/boot/crash.h"
#include "platform/env/switches.h"
#include "platform/log/log_budget.h"
#include "renderer/gfx_emit.h"
#include "renderer/gfx_diag.h"
#include "renderer/gfx_frame.h"
#include "renderer/gfx_game.h"
#include "renderer/gfx_geometry.h"
#include "renderer/gfx_handlers.h"
#include "renderer/gfx_state.h"
#include "renderer/gfx_texunits.h"

namespace {

constexpr uint64_t kCopyCombine = 0x0020020002002000ull; // texel 0
constexpr uint64_t kFillCombine = 0x0080080008008000ull; // shade colour
constexpr uint32_t kFillOtherModeL = 0x0F0A4000u;

// The 320 x 240 fallback for a view size below one also keeps gfx_draw_rectangle's divisions by W
// and H away from zero.
float logicalW() { return gfx_game.viGetX() < 1 ? 320.0f : static_cast<float>(gfx_game.viGetX()); }
float logicalH() { return gfx_game.viGetY() < 1 ? 240.0f : static_cast<float>(gfx_game.viGetY()); }
// Bit 21 of other_mode_h is the upper bit of this two-bit field, so a test of that bit alone asks
// for copy (2) or fill (3).
uint32_t cycleType() { return (zlu.other_mode_h >> 20) & 3; }

// HALVO_TRACE_TEXRECT: a texture rectangle worth a look, each frame's first few.
LogBudget s_texrectLines{LogArea::Renderer, "texrect_trace", 16};

// HALVO_TRACE_FILLRECT: every fill rectangle, up to a frame's budget; the verbose switch: the run's first.
constexpr int32_t kFillRectTraceLines = 128;
constexpr int32_t kFillRectVerboseLines = 50;
LogBudget s_fillRectTraceLines{LogArea::Renderer, "fillrect_trace", kFillRectTraceLines};
LogBudget s_fillRectVerboseLines{LogArea::Renderer, "fillrect_verbose", kFillRectVerboseLines};

const char* cycleName(uint32_t cycle) {
    static constexpr const char* kNames[4] = {"1cycle", "2cycle", "copy", "fill"};
    return kNames[cycle & 3];
}

// The fill rectangle as the command gave it (quarter pixels) and what it is drawn with; a fill aimed
// at the depth image is named as such, since it draws nothing.
void fillRectLines(int32_t ulx, int32_t uly, int32_t lrx, int32_t lry, bool depthClear) {
    const bool inclusive = (zlu.other_mode_h & (1u << 21)) != 0;
    const GfxColor c = inclusive ? zlu.fill_color : zlu.prim_color;
    // The switch is tested first, so the budget is spent only while tracing is on.
    if (sw::HALVO_TRACE_FILLRECT.present() && s_fillRectTraceLines.take(uint64_t(g_frame_count_diag))) {
        std::fprintf(stderr,
                     "[FILLRECT-TRACE] frame=%d n=%d cmd=%p domain=%s ul=(%d,%d) lr=(%d,%d) cycle=%s target=%s "
                     "inclusive=%d color=(%u,%u,%u,%u) omh=0x%08X oml=0x%08X\n",
                     int(g_frame_count_diag), s_fillRectTraceLines.printed(), g_diag_current_cmd_addr,
                     gfx_diag_dl_domain_name(g_diag_current_cmd_addr), int(ulx), int(uly), int(lrx), int(lry),
                     cycleName(cycleType()), depthClear ? "depth" : "color", inclusive ? 1 : 0, c.r, c.g, c.b, c.a,
                     zlu.other_mode_h, zlu.other_mode_l);
        std::fflush(stderr);
    }
    if (sw::HALVO_VERBOSE.on() && s_fillRectVerboseLines.take()) {
        std::fprintf(stderr, "[FILLRECT] #%d frame=%d ul=(%d,%d) lr=(%d,%d) mode=%s color=(%u,%u,%u,%u)%s\n",
                     s_fillRectVerboseLines.printed(), int(g_frame_count_diag), int(ulx), int(uly), int(lrx), int(lry),
                     cycleName(cycleType()), c.r, c.g, c.b, c.a, depthClear ? " depth_clear" : "");
        std::fflush(stderr);
    }
}

// Why a rectangle (corners as drawn, quarter pixels) is traced: "empty" when it covers no pixel, "step"
// when a texture step is zero (one texel smeared over it), "large" when it spans half the frame's width
// or height; null when none holds.
const char* texrectConcern(int32_t ulx, int32_t uly, int32_t lrx, int32_t lry, int32_t dsdx, int32_t dtdy) {
    if (lrx <= ulx || lry <= uly) return "empty";
    if (dsdx == 0 || dtdy == 0) return "step";
    // Half of W * 4 quarter pixels is W * 2: with W = 320, a span of 640, or 160 pixels, already
    // counts as large.
    if (float(lrx - ulx) >= logicalW() * 2.0f || float(lry - uly) >= logicalH() * 2.0f) return "large";
    return nullptr;
}

// The description a rectangle command fills for its duration (the saved one comes back after).
GfxRectDiagState describeRect(int32_t op, int32_t ulx, int32_t uly, int32_t lrx, int32_t lry) {
    GfxRectDiagState d = g_rect_diag_state;
    d.op = op;
    d.active = 1;
    d.tri = -1;
    d.raw[0] = ulx;
    d.raw[1] = uly;
    d.raw[2] = lrx;
    d.raw[3] = lry;
    d.other_mode_h = zlu.other_mode_h;
    d.fill[0] = zlu.fill_color.r;
    d.fill[1] = zlu.fill_color.g;
    d.fill[2] = zlu.fill_color.b;
    d.fill[3] = zlu.fill_color.a;
    d.prim[0] = zlu.prim_color.r;
    d.prim[1] = zlu.prim_color.g;
    d.prim[2] = zlu.prim_color.b;
    d.prim[3] = zlu.prim_color.a;
    d.cimg_z = zlu.color_image != 0 && zlu.color_image == zlu.z_image;
    return d;
}

} // namespace

GfxRectDiagState g_rect_diag_state;

// Corners are quarter pixels of the logical screen with an exclusive lower-right edge; the callers
// add the inclusive pixel, the colours and the texture coordinates beforehand. Only position and
// clip state are written to the vertex slots here, and the drawing state swapped in for the two
// triangles is put back before returning.
void gfx_draw_rectangle(int32_t ulx, int32_t uly, int32_t lrx, int32_t lry) {
    const uint32_t savedH = zlu.other_mode_h;
    if (cycleType() == 2) zlu.other_mode_h &= ~0x3000u; // copy mode samples points

    const float a = gfx_adjust_x_for_aspect_ratio(1.0f) - gfx_adjust_x_for_aspect_ratio(0.0f);
    const float W = logicalW(), H = logicalH();
    const float Dw = static_cast<float>(gfx_current_dimensions.width);
    const float Dh = static_cast<float>(gfx_current_dimensions.height);
    // A reference, so L, R and c must be worked out before zlu.viewport is replaced by the full
    // drawable below.
    const GfxViewportRect& vp = zlu.viewport;
    float L = 0.0f, R = W * 4.0f, c = 0.0f;
    // L and R are the viewport's edges in logical quarter pixels, c its centre in device
    // coordinates. A viewport covering a 640-wide drawable with W = 320 gives k = 2, L = 0, R =
    // 640 * 4 / 2 = 1280 and c = 0. Without a width the whole logical screen is assumed.
    if (vp.width != 0 && Dw > 0.0f) {
        const float k = Dw / W;
        L = vp.x * 4.0f / k;
        R = (vp.x + vp.width) * 4.0f / k;
        c = (vp.x + vp.width / 2.0f) * 2.0f / Dw - 1.0f;
    }
    float xl = ulx / (2.0f * W) - 1.0f, xr = lrx / (2.0f * W) - 1.0f;
    // Rectangles narrower than the viewport follow the aspect correction toward its centre.
    if (L < static_cast<float>(ulx) || static_cast<float>(lrx) < R - 4.0f) {
        // The R - 4 allowance is one pixel, so a rectangle from 0 to 1276 still counts as full
        // width and is not narrowed.
        xl = (xl - c) * a + c;
        xr = (xr - c) * a + c;
    }
    // Device y runs upward, hence the subtraction: with H = 240, uly = 0 gives 1 and lry = 960
    // gives -1.
    const float yt = 1.0f - uly / (2.0f * H), yb = 1.0f - lry / (2.0f * H);

    // Corner order is top left, bottom left, bottom right, top right; the triangles below and the
    // texture coordinates set by gfx_dp_texture_rectangle rely on it.
    const float xs[4] = {xl, xl, xr, xr}, ys[4] = {yt, yb, yb, yt};
    for (int i = 0; i < 4; i++) {
        GfxLoadedVertex& v = zcu.loaded_vertices[16 + i];
        v.x = xs[i];
        v.y = ys[i];
        v.z = 0.0f;
        v.w = 1.0f;
        v.clip_rej = 0;
    }

    const GfxViewportRect savedVp = zlu.viewport, savedSc = zlu.scissor;
    const uint32_t savedGeom = zcu.geometry_mode;
    const GfxViewportRect full{0, 0, static_cast<int32_t>(Dw), static_cast<int32_t>(Dh)};
    zlu.viewport = full;
    zlu.scissor = full;
    zcu.geometry_mode = 0;
    zlu.viewport_or_scissor_changed = true;
    gfx_sync_other_mode_l_effective();

    g_rect_diag_state.draw[0] = ulx;
    g_rect_diag_state.draw[1] = uly;
    g_rect_diag_state.draw[2] = lrx;
    g_rect_diag_state.draw[3] = lry;
    g_rect_diag_state.tri = 0;
    // Both halves share the edge from bottom left (17) to top right (19).
    gfx_sp_tri1(16, 17, 19);
    g_rect_diag_state.tri = 1;
    gfx_sp_tri1(17, 18, 19);
    g_rect_diag_state.tri = -1;

    zcu.geometry_mode = savedGeom;
    zlu.other_mode_h = savedH;
    gfx_sync_other_mode_l_effective();
    zlu.viewport = savedVp;
    zlu.scissor = savedSc;
    zlu.viewport_or_scissor_changed = true;
}

void gfx_dp_texture_rectangle(int32_t ulx, int32_t uly, int32_t lrx, int32_t lry, uint8_t tile, int16_t s, int16_t t,
                              int16_t dsdx, int16_t dtdy, bool flip) {
    const GfxRectDiagState savedDiag = g_rect_diag_state;
    GfxRectDiagState diag = describeRect(flip ? 3 : 2, ulx, uly, lrx, lry);
    const uint64_t savedCombine = zlu.combine_mode;
    int32_t sx = dsdx;
    if (cycleType() == 2) {
        zlu.combine_mode = kCopyCombine;
        lrx += 4; // the lower-right pixel is inclusive
        lry += 4;
        // Copy mode gives its horizontal step for four pixels at once; dividing makes it a
        // per-pixel step, 4096 becoming 1024. The vertical step is per row already.
        sx >>= 2;
    }
    // An override above 7 names no tile and becomes -1; a negative one means none is set, so the
    // command's own tile counts. This has to be read before the override is replaced below.
    const int fontTile = g_texrect_tile_override >= 0 ? (g_texrect_tile_override > 7 ? -1 : g_texrect_tile_override)
                                                      : tile;
    if (!gfx_tile_texture_is_font(fontTile)) {
        // Far edges round up to whole pixels (13 becomes 16) and near edges down (5 becomes 4), so
        // a partly covered pixel is drawn whole. Font textures keep their exact far edge.
        lrx = (lrx + 3) & ~3;
        lry = (lry + 3) & ~3;
    }
    ulx &= ~3;
    uly &= ~3;
    if (gfx_diag_env().trace_texrect > 0) {
        const char* why = texrectConcern(ulx, uly, lrx, lry, sx, dtdy);
        if (why && s_texrectLines.take(uint64_t(g_frame_count_diag))) {
            std::fprintf(stderr,
                         "[TEXRECT] frame=%d %s ul=(%d,%d) lr=(%d,%d) tile=%u st=(%d,%d) step=(%d,%d) flip=%d "
                         "copy=%d\n",
                         int(g_frame_count_diag), why, int(ulx), int(uly), int(lrx), int(lry), unsigned(tile), int(s),
                         int(t), int(sx), int(dtdy), flip ? 1 : 0, cycleType() == 2 ? 1 : 0);
            std::fflush(stderr);
        }
    }
    const float width = static_cast<float>(lrx - ulx), height = static_cast<float>(lry - uly);
    // A negative step starts one step further along, so that a mirrored image covers the right
    // texels: s = 480 with a step of -1024 over 16 pixels runs from 512 down to 0.
    const float s0 = s - (sx < 0 ? sx / 32.0f : 0.0f);
    const float t0 = t - (dtdy < 0 ? dtdy / 32.0f : 0.0f);
    // Dividing by 4 turns the size into pixels, and by 32 the step into the unit of s: 16 pixels
    // at 1024 move u by 16 * 1024 / 32 = 512. With flip, u advances down the height and v along
    // the width. Using the rounded size at an unchanged step shows more texture instead of
    // stretching it.
    const float s1 = s0 + (flip ? height : width) / 4.0f * sx / 32.0f;
    const float t1 = t0 + (flip ? width : height) / 4.0f * dtdy / 32.0f;

    GfxLoadedVertex* slot = &zcu.loaded_vertices[16];
    slot[0].u = s0;
    slot[0].v = t0;
    slot[2].u = s1;
    slot[2].v = t1;
    slot[1].u = flip ? s1 : s0;
    slot[1].v = flip ? t0 : t1;
    slot[3].u = flip ? s0 : s1;
    slot[3].v = flip ? t1 : t0;

    diag.tile = tile;
    diag.flip = flip ? 1 : 0;
    diag.st[0] = s;
    diag.st[1] = t;
    // Steps are recorded as the command gave them, before the copy-mode division; uv holds the
    // derived result.
    diag.deltas[0] = dsdx;
    diag.deltas[1] = dtdy;
    diag.uv[0] = s0;
    diag.uv[1] = t0;
    diag.uv[2] = s1;
    diag.uv[3] = t1;
    // Published before the draw because gfx_draw_rectangle adds the drawn corners and the triangle
    // number to this global.
    g_rect_diag_state = diag;
    const int32_t savedUv = g_texrect_uv_mode, savedOverride = g_texrect_tile_override;
    const uint8_t savedFirst = zlu.first_tile;
    g_texrect_uv_mode = 1;
    g_texrect_tile_override = tile;
    zlu.first_tile = tile;
    gfx_draw_rectangle(ulx, uly, lrx, lry);
    g_texrect_uv_mode = savedUv;
    g_texrect_tile_override = savedOverride;
    zlu.first_tile = savedFirst;
    zlu.combine_mode = savedCombine;
    g_rect_diag_state = savedDiag;
}

void gfx_dp_fill_rectangle(int32_t ulx, int32_t uly, int32_t lrx, int32_t lry) {
    const bool depthClear = zlu.color_image != 0 && zlu.color_image == zlu.z_image;
    // Logged ahead of the depth test, so dropped fills show up in the trace too.
    fillRectLines(ulx, uly, lrx, lry, depthClear);
    // Depth is cleared by the backend's frame start, so a fill aimed at the depth image is dropped.
    if (depthClear) return;
    const GfxRectDiagState savedDiag = g_rect_diag_state;
    g_rect_diag_state = describeRect(1, ulx, uly, lrx, lry);
    const uint64_t savedCombine = zlu.combine_mode;
    const uint32_t savedL = zlu.other_mode_l;
    const bool fillMode = cycleType() == 3;
    GfxColor colour = zlu.prim_color;
    // Copy and fill modes take the fill colour and include the lower-right pixel: lrx = 1276
    // becomes 1280, all 320 columns. The other modes keep the primitive colour and the exclusive
    // edge.
    if (zlu.other_mode_h & (1u << 21)) {
        colour = zlu.fill_color;
        lrx += 4;
        lry += 4;
        if (fillMode) {
            zlu.other_mode_l = kFillOtherModeL;
            gfx_sync_other_mode_l_effective();
            zlu.combine_mode = kFillCombine;
        }
    }
    // The colour travels as one flat vertex colour on all four corners; gfx_draw_rectangle leaves
    // it untouched.
    for (int i = 16; i < 20; i++) {
        GfxLoadedVertex& v = zcu.loaded_vertices[i];
        v.r = colour.r;
        v.g = colour.g;
        v.b = colour.b;
        v.a = colour.a;
    }
    const int32_t savedActive = g_fillrect_draw_active;
    g_fillrect_draw_active = 1;
    gfx_draw_rectangle(ulx, uly, lrx, lry);
    g_fillrect_draw_active = savedActive;
    g_rect_diag_state = savedDiag;
    zlu.combine_mode = savedCombine;
    // gfx_draw_rectangle has restored other_mode_h by now, so this repeats the answer given above
    // and the low mode is put back only where it was replaced.
    if (fillMode && (zlu.other_mode_h & (1u << 21))) {
        zlu.other_mode_l = savedL;
        gfx_sync_other_mode_l_effective();
    }
}

void gfx_decode_texrect_halfwords(uint8_t tile, uint32_t st, uint32_t step, int16_t* s, int16_t* t, int16_t* dsdx,
                                  int16_t* dtdy) {
    *s = static_cast<int16_t>(st >> 16);
    *t = static_cast<int16_t>(st & 0xFFFF);
    *dsdx = static_cast<int16_t>(step >> 16);
    *dtdy = static_cast<int16_t>(step & 0xFFFF);
    // The packed form needs both steps at 1024 and st within 24 bits, the room two 12-bit
    // positions take. The tile check also guards the index into zlu.tiles.
    if (step != 0x04000400u || st >= 0x1000000u || tile > 7) return;
    const GfxTileDescriptor& td = zlu.tiles[tile];
    // With no stored size, the inclusive corners in quarter texels give it: uls = 0 and lrs = 1020
    // make 255 + 1 = 256.
    const int w = td.width ? td.width : ((td.lrs - td.uls) >> 2) + 1;
    const int h = td.height ? td.height : ((td.lrt - td.ult) >> 2) + 1;
    // For example st = 0x10002 gives s = 16 * 8 = 128 and t = 2 * 8 = 16. The largest position,
    // 4095 * 8 = 32760, still fits an int16_t.
    if (h == 1 && w >= 256 && td.line_size_bytes > 255) {
        // Wide one-row strips pack two 12-bit texel positions.
        *s = static_cast<int16_t>(((st >> 12) & 0xFFF) * 8);
        *t = static_cast<int16_t>((st & 0xFFF) * 8);
    }
}
