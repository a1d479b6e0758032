// gfx_texunits.cpp -- the sampling policy of loaded tiles: extents, shader clamp and mask tests,
// mask periods, texture coordinates and the filter policy; binding the sampled units through the
// import and the texture cache.
#include "renderer/gfx_texunits.h"

#include <cmath>
#include <cstdlib>

#include "platform/env/switches.h"
#include "renderer/gfx_backend_api.h"
#include "renderer/gfx_diag.h"
#include "renderer/gfx_emit.h"
#include "renderer/gfx_frame.h"
#include "renderer/gfx_game.h"
#include "renderer/gfx_handlers.h"
#include "renderer/gfx_settex.h"
#include "renderer/gfx_sky.h"
#include "renderer/gfx_texture_cache.h"
#include "renderer/gfx_tmem.h"

namespace {

// Switches read on the drawing paths.

bool s_shared = false;     // unit 1 borrows unit 0's texture this triangle
// Both flags are decided at the start of gfx_emit_bind_texture_units and read afterwards by the
// mirror, coordinate and mask period functions, so those must run after the bind of the same
// triangle.
bool s_settexTex1 = false; // unit 1 samples the texture bound by number this triangle

// The rectangle override wins over the first tile whenever it is not negative. A sum past tile 7
// falls to tile 0, so first tile 7 gives unit 1 tile 0.
int tileOfUnit(int unit) {
    int t = (g_texrect_tile_override >= 0 ? g_texrect_tile_override : zlu.first_tile) + unit;
    return t >= 8 ? 0 : t;
}

// The record is found through the tile's texture-memory position, not its number, so tiles that
// map to the same record share one load.
const GfxTmemLoad& loadOf(int tile) { return zlu.tmem_loads[gfx_tmem_record_index(zlu.tiles[tile].tmem)]; }

bool hasLoadedData(int tile) {
    const GfxTmemLoad& l = loadOf(tile);
    return l.addr && l.size && l.line;
}

// Turns a row's bytes into texels by size class: 32 bytes hold 64 texels at siz 0, 32 at siz 1, 16
// at siz 2 and 8 at siz 3.
uint32_t texelsPerRow(uint32_t line, int siz) {
    return siz == 2 ? line / 2 : siz == 3 ? line / 4 : siz == 1 ? line : line * 2;
}

// Corners are in quarter texels and both belong to the rectangle, so 0 to 124 gives (124 + 4) >> 2
// = 32. An inverted pair gives 0, which callers treat as unknown.
int rectSide(uint16_t lo, uint16_t hi) {
    return hi < lo ? 0 : (static_cast<int>(hi) - static_cast<int>(lo) + 4) >> 2;
}

// Decoded extent of a loaded tile along an axis (0 s, 1 t); 0 when unknown.
int extentOf(int tile, int axis) {
    const GfxTileDescriptor& t = zlu.tiles[tile];
    if (g_texrect_uv_mode && t.width && t.height) return axis ? t.height : t.width;
    const GfxTmemLoad& l = loadOf(tile);
    // The footprint chosen by the tile size command comes first; it is zero straight after a load,
    // and then the load's own line and size stand in.
    const uint32_t line = l.render_line ? l.render_line : l.line;
    const uint32_t size = l.decode_size ? l.decode_size : l.size;
    int e = 0;
    if (l.addr && line) e = axis ? static_cast<int>(size / line) : static_cast<int>(texelsPerRow(line, t.siz));
    if (e == 0) e = axis ? (t.height ? t.height : rectSide(t.ult, t.lrt)) : (t.width ? t.width : rectSide(t.uls, t.lrs));
    return e;
}

// Tells whether a tile's load can be decoded as a whole image. The bind uses it for unit 1, which
// borrows unit 0's texture when the answer is false.
bool validFootprint(int tile) {
    const GfxTmemLoad& l = loadOf(tile);
    if (!l.addr || !l.size || !l.line) return false;
    const uint32_t size = l.decode_size ? l.decode_size : l.size;
    const uint32_t line = l.render_line ? l.render_line : l.line;
    const uint32_t stride = l.decode_line ? l.decode_line : (l.full_line ? l.full_line : line);
    // The decoded bytes must be whole rows, lie within what was loaded, stay at or under 0x40000
    // and not overlap from row to row. A tile size that asks for 4096 bytes of a 2048-byte load
    // fails here.
    return line && size >= line && size <= l.size && size <= 0x40000 && size % line == 0 && stride >= line;
}

float shiftCoord(float c, uint8_t code) {
    // Codes 1 to 10 shrink the coordinate and codes from 11 enlarge it: 1 halves, 10 divides by
    // 1024, 15 doubles and 11 multiplies by 32. The code must not exceed 16, as 16 - code is a
    // shift count.
    if (code >= 1 && code <= 10) return c / static_cast<float>(1 << code);
    if (code >= 11) return c * static_cast<float>(1 << (16 - code));
    return c;
}

bool isFontTile(int tile) {
    const GfxTmemLoad& l = loadOf(tile);
    return l.addr && gfx_addr_is_font_data(l.addr);
}

bool isSmallFont(int tile) {
    const GfxTmemLoad& l = loadOf(tile);
    const uint8_t* font = *gfx_game.ptrFontSmallRaw;
    return font && l.addr >= reinterpret_cast<uintptr_t>(font) && l.addr < reinterpret_cast<uintptr_t>(font) + 9392;
}

// Wrap at the mask period of a texture bound by number: no clamp bit, an exponent of 1-30 and a
// period below the texture's size.
bool settexMaskNeeded(uint8_t code, uint8_t mask, float texSize) {
    if ((code & 2) || mask < 1 || mask > 30) return false;
    return static_cast<double>(1ll << mask) < static_cast<double>(std::lround(texSize));
}

// Unit 1 samples the texture bound by number unless its own tile holds whole loaded lines.
bool unit1UsesSettex() {
    if (gfx_diag_env().settex_mirror_tex1 > 0 || settex_tile_state[1].valid) return true;
    const GfxTmemLoad& l = loadOf(tileOfUnit(1));
    const bool wholeLines = l.addr && l.line && l.size >= l.line && l.size % l.line == 0;
    return !wholeLines;
}

void bindSettexUnit(int u, uint32_t options, bool linearReq, GfxUnitDims* dims) {
    const uint32_t clampS = u ? 0x400 : 0x100, clampT = u ? 0x800 : 0x200, three = u ? 0x2000 : 0x1000;
    GfxSettexTileState st;
    gfx_get_settex_effective_tile_state(zlu.first_tile, u, &st);
    // With the three-point bit set the shader does the filtering and needs unfiltered texels, so
    // the sampler goes to point sampling.
    const bool linear = linearReq && !(options & three);
    uint8_t cms = st.cms, cmt = st.cmt;
    // Where the shader clamps at the tile's edge, the sampler's own clamp bit is cleared. Only bit
    // 1 goes, so mode 3 becomes 1 and keeps its mirror bit.
    if (options & clampS) cms &= static_cast<uint8_t>(~2);
    if (options & clampT) cmt &= static_cast<uint8_t>(~2);
    // A cache node on the unit also forces a rebind, because the numbered texture is bound without
    // one and a leftover node would take sampler changes meant for this texture.
    if (rendering_state.texture_ids[u] != settex_gl_tex_id || rendering_state.sampler_linear[u] != linear ||
        rendering_state.sampler_cms[u] != cms || rendering_state.sampler_cmt[u] != cmt ||
        rendering_state.texture_nodes[u]) {
        // Triangles already batched were built for the old texture and sampler, so they are drawn
        // before either changes.
        gfx_flush();
        gfx_rapi->select_texture(u, settex_gl_tex_id);
        gfx_rapi->set_sampler_parameters(u, linear, cms, cmt);
        rendering_state.texture_ids[u] = settex_gl_tex_id;
        rendering_state.sampler_linear[u] = linear;
        rendering_state.sampler_cms[u] = cms;
        rendering_state.sampler_cmt[u] = cmt;
        rendering_state.texture_nodes[u] = nullptr;
    }
    uint32_t w = static_cast<uint32_t>(std::lround(settex_tex_w)), h = static_cast<uint32_t>(std::lround(settex_tex_h));
    gfx_get_settex_authoritative_render_dimensions(zlu.first_tile, u, &w, &h);
    dims->tex_w = w < 1 ? 1.0f : static_cast<float>(w);
    dims->tex_h = h < 1 ? 1.0f : static_cast<float>(h);
    dims->clamp_w = static_cast<float>(st.width);
    dims->clamp_h = static_cast<float>(st.height);
}

// Shift, origin, perspective halving and the half texel of a tile description.
void adjustCoord(float* fs, float* ft, uint8_t shifts, uint8_t shiftt, uint16_t uls, uint16_t ult) {
    *fs = shiftCoord(*fs, shifts) - uls / 4.0f;
    *ft = shiftCoord(*ft, shiftt) - ult / 4.0f;
    // The origin, in quarter texels, has come off by now and so is halved too. Coordinate 40 with
    // shift 1 and origin 16 is 20 - 4 = 16, then 8 when bit 19 is clear.
    if (!(zlu.other_mode_h & (1u << 19))) {
        *fs *= 0.5f;
        *ft *= 0.5f;
    }
    // The half texel follows the mode's filter field alone, not the filter policy, so forcing
    // point sampling does not move the coordinates.
    if ((zlu.other_mode_h >> 12) & 3) {
        *fs += 0.5f;
        *ft += 0.5f;
    }
}

} // namespace

bool gfx_shader_clamp_needed_for_loaded_tile(int tile, int axis, bool force_clamp) {
    if (gfx_diag_env().no_shader_clamp > 0) return false;
    const GfxTileDescriptor& t = zlu.tiles[tile & 7];
    const int ext = extentOf(tile & 7, axis);
    const int ext2 = extentOf(tile & 7, axis ^ 1);
    if (ext == 0 || ext2 == 0) return false;
    const int code = force_clamp ? 2 : (axis ? t.cmt : t.cms);
    if (!(code & 2)) return false;
    const int r = axis ? (t.height ? t.height : rectSide(t.ult, t.lrt)) : (t.width ? t.width : rectSide(t.uls, t.lrs));
    // The sampler clamps at the texture's edge, so a 32-texel tile on a 64-texel decode needs the
    // shader to stop at 32. Clamp with mirror goes to the shader even at equal sizes; a forced
    // clamp is plain code 2, so there only the size counts.
    return (r != 0 && r != ext) || (code & 1);
}

bool gfx_shader_tile_mask_needed_for_loaded_tile(int tile, int axis, bool force_clamp) {
    if (force_clamp || gfx_diag_env().no_shader_tile_mask > 0) return false;
    const GfxTileDescriptor& t = zlu.tiles[tile & 7];
    const int ext = extentOf(tile & 7, axis);
    if (ext == 0 || extentOf(tile & 7, axis ^ 1) == 0) return false;
    const int code = axis ? t.cmt : t.cms;
    const int mask = axis ? t.maskt : t.masks;
    if ((code & 2) || mask == 0 || mask > 30) return false;
    // The sampler repeats at the decoded size, so the shader steps in for a shorter period: mask 5
    // on 64 texels does need it, mask 6 does not.
    return (1ll << mask) < ext;
}

bool gfx_apply_material_texture_filter_policy(bool linear) {
    const GfxDiagEnv& e = gfx_diag_env();
    // The switches are ranked: forced point beats all, and forced linear then beats both the
    // requested flag and the room rule.
    if (e.force_point_filter > 0) return false;
    const bool forced = e.force_linear_filter > 0;
    bool r = linear || forced;
    if (e.force_room_point_filter > 0 && !sw::HALVO_DISABLE_ROOM_POINT_FILTER.present() && !forced &&
        g_current_draw_class == GFX_DRAW_CLASS_ROOM && !g_sky_tri_mode)
        r = r && g_texrect_uv_mode;
    return r;
}

void gfx_texunits_reset() {
    s_shared = false;
    s_settexTex1 = false;
}

uint32_t gfx_emit_texture_option_bits(bool uses_texel0, bool uses_texel1, bool depth_test) {
    const bool linear = gfx_apply_material_texture_filter_policy(((zlu.other_mode_h >> 12) & 3) != 0);
    const bool eligible = linear && !g_texrect_uv_mode && gfx_diag_env().no_ostra_filter <= 0;
    uint32_t opt = 0;
    const bool uses[2] = {uses_texel0, uses_texel1};
    for (int u = 0; u < 2; ++u) {
        const uint32_t clampS = u ? 0x400 : 0x100, clampT = u ? 0x800 : 0x200, three = u ? 0x2000 : 0x1000;
        const uint32_t maskS = u ? 0x8000000 : 0x2000000, maskT = u ? 0x10000000 : 0x4000000;
        if (settex_active) {
            GfxSettexTileState st;
            gfx_get_settex_effective_tile_state(zlu.first_tile, u, &st);
            if (!st.valid || !uses[u]) {
                if (st.valid) {
                    if (gfx_shader_clamp_needed_for_settex(zlu.first_tile, u, 0, &st)) opt |= clampS;
                    if (gfx_shader_clamp_needed_for_settex(zlu.first_tile, u, 1, &st)) opt |= clampT;
                }
                if (eligible && depth_test) opt |= three;
                continue;
            }
            if (gfx_shader_clamp_needed_for_settex(zlu.first_tile, u, 0, &st)) opt |= clampS;
            if (gfx_shader_clamp_needed_for_settex(zlu.first_tile, u, 1, &st)) opt |= clampT;
            bool masked = false;
            if (gfx_diag_env().no_shader_tile_mask <= 0) {
                if (settexMaskNeeded(st.cms, st.masks, settex_tex_w)) opt |= maskS, masked = true;
                if (settexMaskNeeded(st.cmt, st.maskt, settex_tex_h)) opt |= maskT, masked = true;
            }
            if (eligible && (depth_test || masked)) opt |= three;
            continue;
        }
        const int tile = tileOfUnit(u);
        // The small font is treated as clamped whatever its tile says, which also rules out mask
        // wrapping for it.
        const bool font = isSmallFont(tile);
        if (gfx_shader_clamp_needed_for_loaded_tile(tile, 0, font)) opt |= clampS;
        if (gfx_shader_clamp_needed_for_loaded_tile(tile, 1, font)) opt |= clampT;
        if (!uses[u]) continue;
        bool masked = false;
        if (gfx_shader_tile_mask_needed_for_loaded_tile(tile, 0, font)) opt |= maskS, masked = true;
        if (gfx_shader_tile_mask_needed_for_loaded_tile(tile, 1, font)) opt |= maskT, masked = true;
        // With loaded tiles the depth test plays no part: three-point needs a combiner that uses
        // exactly one texel, or a mask wrap on this unit.
        if (eligible && ((uses_texel0 != uses_texel1) || masked)) opt |= three;
    }
    return opt;
}

void gfx_emit_bind_texture_units(const bool sampled[2], uint32_t options, GfxUnitDims dims[2]) {
    const bool linearReq = gfx_apply_material_texture_filter_policy(((zlu.other_mode_h >> 12) & 3) != 0);
    // Sharing needs both units sampled, so unit 0's binding is current by the time the loop
    // reaches unit 1 and copies it.
    s_shared = !settex_active && sampled[0] && sampled[1] && !validFootprint(tileOfUnit(1));
    s_settexTex1 = settex_active && sampled[1] && unit1UsesSettex();
    for (int u = 0; u < 2; ++u) {
        dims[u] = GfxUnitDims{1.0f, 1.0f, 0.0f, 0.0f};
        if (!sampled[u]) continue;
        if (settex_active && (u == 0 || s_settexTex1)) {
            bindSettexUnit(u, options, linearReq, &dims[u]);
            continue;
        }
        int tile = tileOfUnit(u);
        // A level-of-detail tile without data falls back to unit 0's tile, so import, sampler
        // modes and sizes below all come from that tile.
        if (u == 1 && g_texrect_tile_override < 0 && zlu.tex_lod_enabled && !zlu.tex_detail && zlu.texture_levels &&
            !hasLoadedData(tile))
            tile = tileOfUnit(0);
        if (u == 1 && s_shared) {
            tile = tileOfUnit(0);
            if (rendering_state.texture_ids[1] != rendering_state.texture_ids[0] ||
                rendering_state.sampler_linear[1] != rendering_state.sampler_linear[0] ||
                rendering_state.sampler_cms[1] != rendering_state.sampler_cms[0] ||
                rendering_state.sampler_cmt[1] != rendering_state.sampler_cmt[0]) {
                gfx_flush();
                gfx_rapi->select_texture(1, rendering_state.texture_ids[0]);
                gfx_rapi->set_sampler_parameters(1, rendering_state.sampler_linear[0], rendering_state.sampler_cms[0],
                                                 rendering_state.sampler_cmt[0]);
                rendering_state.texture_ids[1] = rendering_state.texture_ids[0];
                rendering_state.sampler_linear[1] = rendering_state.sampler_linear[0];
                rendering_state.sampler_cms[1] = rendering_state.sampler_cms[0];
                rendering_state.sampler_cmt[1] = rendering_state.sampler_cmt[0];
                // Unit 1 holds only a copy of unit 0's binding. Without a node here, a later
                // sampler change on unit 1 cannot alter the cached texture's recorded modes.
                rendering_state.texture_nodes[1] = nullptr;
            }
        } else {
            // Tile and load commands raise this flag for both units. Clearing it per unit lets
            // later triangles skip the import until a command changes something again.
            if (zlu.textures_changed[u]) {
                gfx_flush();
                import_texture(u, tile);
                zlu.textures_changed[u] = 0;
            }
            const GfxTileDescriptor& t = zlu.tiles[tile];
            const uint32_t clampS = u ? 0x400 : 0x100, clampT = u ? 0x800 : 0x200, three = u ? 0x2000 : 0x1000;
            const bool font = isFontTile(tile);
            const bool linear = linearReq && !(options & three) && !(font && sw::HALVO_FONT_POINT.present());
            uint8_t cms = t.cms, cmt = t.cmt;
            // Fonts clamp on both axes. This comes before the option test, which must still be
            // able to drop the bit where the shader clamps: mode 0 becomes 2, then 0 again.
            if (font) {
                cms |= 2;
                cmt |= 2;
            }
            if (options & clampS) cms &= static_cast<uint8_t>(~2);
            if (options & clampT) cmt &= static_cast<uint8_t>(~2);
            GfxTextureCacheNode* n = rendering_state.texture_nodes[u];
            // A cached texture carries the modes it was last given, so its node is what gets
            // compared; a unit without a node is compared with its own recorded state.
            const bool differs = n ? (n->sampler_linear != linear || n->sampler_cms != cms || n->sampler_cmt != cmt)
                                   : (rendering_state.sampler_linear[u] != linear ||
                                      rendering_state.sampler_cms[u] != cms || rendering_state.sampler_cmt[u] != cmt);
            if (differs) {
                gfx_flush();
                gfx_rapi->set_sampler_parameters(u, linear, cms, cmt);
                rendering_state.sampler_linear[u] = linear;
                rendering_state.sampler_cms[u] = cms;
                rendering_state.sampler_cmt[u] = cmt;
                if (n) {
                    n->sampler_linear = linear;
                    n->sampler_cms = cms;
                    n->sampler_cmt = cmt;
                }
            }
        }
        const GfxTileDescriptor& t = zlu.tiles[tile];
        float w = 0, h = 0;
        if (g_texrect_uv_mode && t.width && t.height) {
            w = t.width;
            h = t.height;
        } else {
            const GfxTmemLoad& l = loadOf(tile);
            const uint32_t line = l.render_line ? l.render_line : l.line;
            if (l.addr && line) {
                w = static_cast<float>(texelsPerRow(line, t.siz));
                h = static_cast<float>((l.decode_size ? l.decode_size : l.size) / line);
            } else {
                const int ws = ((static_cast<int>(t.lrs) - t.uls) >> 2) + 1;
                const int hs = ((static_cast<int>(t.lrt) - t.ult) >> 2) + 1;
                w = static_cast<float>(ws < 1 ? 1 : ws);
                h = static_cast<float>(hs < 1 ? 1 : hs);
            }
        }
        dims[u].tex_w = w < 1 ? 1.0f : w;
        dims[u].tex_h = h < 1 ? 1.0f : h;
        // Clamp extents follow the tile, not the decoded size, and stay 0 for an inverted
        // rectangle, which means the texture size applies.
        dims[u].clamp_w = static_cast<float>(t.width ? t.width : rectSide(t.uls, t.lrs));
        dims[u].clamp_h = static_cast<float>(t.height ? t.height : rectSide(t.ult, t.lrt));
    }
}

void gfx_emit_unit_mirrors(bool out[2]) {
    out[0] = settex_active;
    out[1] = s_settexTex1 || s_shared;
}

void gfx_compute_vbo_texcoord_for_unit(int unit, const GfxLoadedVertex* v, const GfxUnitDims* d, float* s, float* t) {
    // Vertex coordinates are in 1/32 texel: 1024 is 32 texels, which on a 64-texel texture ends as
    // 0.5 when nothing is adjusted.
    float fs = v->u / 32.0f, ft = v->v / 32.0f;
    const bool settexUnit = unit == 0 ? settex_active : s_settexTex1;
    if (g_texrect_uv_mode) {
        // Rectangles carry their own texel coordinates.
    } else if (settexUnit) {
        GfxSettexTileState st;
        gfx_get_settex_effective_tile_state(zlu.first_tile, unit, &st);
        if (settex_active && st.valid) adjustCoord(&fs, &ft, st.shifts, st.shiftt, st.uls, st.ult);
    } else if (unit == 0 || !s_shared) {
        const GfxTileDescriptor& td = zlu.tiles[tileOfUnit(unit)];
        adjustCoord(&fs, &ft, td.shifts, td.shiftt, td.uls, td.ult);
    }
    *s = fs / (d->tex_w > 0 ? d->tex_w : 1.0f);
    *t = ft / (d->tex_h > 0 ? d->tex_h : 1.0f);
}

float gfx_get_shader_tile_mask_period(int unit, int axis) {
    if (unit == 0 ? settex_active : s_settexTex1) {
        GfxSettexTileState st;
        gfx_get_settex_effective_tile_state(zlu.first_tile, unit, &st);
        if (!settex_active || !st.valid) return 0.0f;
        const int m = axis ? st.maskt : st.masks;
        const int code = axis ? st.cmt : st.cms;
        if (m < 1 || m > 30) return 0.0f;
        const float p = static_cast<float>(1u << m);
        // The sign carries the mirror bit: mask 5 gives 32, or -32 when mirrored. A result of 0
        // means no period.
        return (code & 1) ? -p : p;
    }
    int tile = tileOfUnit(unit);
    if (unit == 1 && s_shared) tile = tileOfUnit(0);
    else if (unit == 1 && zlu.tex_lod_enabled && !zlu.tex_detail && zlu.texture_levels && !hasLoadedData(tile))
        tile = tileOfUnit(0);
    const GfxTileDescriptor& td = zlu.tiles[tile];
    const int m = axis ? td.maskt : td.masks;
    const int code = axis ? td.cmt : td.cms;
    if (m < 1 || m > 30) return 0.0f;
    const float p = static_cast<float>(1u << m);
    return (code & 1) ? -p : p;
}

void gfx_settex_bound_info(GfxSettexInfo* out) {
    *out = GfxSettexInfo{};
    // The other fields are filled whether or not the binding is active, so a reader has to check
    // this one first.
    out->active = settex_active;
    out->texture_number = settex_texturenum;
    out->format = static_cast<uint8_t>(settex_fmt);
    out->size = static_cast<uint8_t>(settex_siz);
    out->width = static_cast<uint16_t>(std::lround(settex_tex_w));
    out->height = static_cast<uint16_t>(std::lround(settex_tex_h));
}

bool gfx_compute_texcoord_footprint_for_unit(const GfxLoadedVertex* const v[3], const GfxTriMetrics* m, int unit,
                                             const GfxUnitDims* dims, GfxTexFootprint* out) {
    *out = GfxTexFootprint{};
    if (!m || !m->valid || dims->tex_w <= 0.0f || dims->tex_h <= 0.0f) return false;
    const float W = gfx_game.viGetX() < 1 ? 320.0f : static_cast<float>(gfx_game.viGetX());
    const float H = gfx_game.viGetY() < 1 ? 240.0f : static_cast<float>(gfx_game.viGetY());
    float x[3], y[3], s[3], t[3];
    for (int i = 0; i < 3; ++i) {
        x[i] = (m->ndc[i][0] * 0.5f + 0.5f) * W;
        y[i] = (0.5f - m->ndc[i][1] * 0.5f) * H;
        gfx_compute_vbo_texcoord_for_unit(unit, v[i], dims, &s[i], &t[i]);
        // Undoes the normalisation, so the derivatives come out in texels per pixel.
        s[i] *= dims->tex_w;
        t[i] *= dims->tex_h;
        if (!std::isfinite(x[i]) || !std::isfinite(y[i]) || !std::isfinite(s[i]) || !std::isfinite(t[i]))
            return false;
    }
    const float w = (x[1] - x[0]) * (y[2] - y[0]) - (y[1] - y[0]) * (x[2] - x[0]);
    // w is twice the signed screen area. The comparison is negated so that a NaN fails along with
    // a triangle too thin to divide by.
    if (!(std::fabs(w) >= 0.0001f)) return false;
    // Solves the plane through the three vertices. With corners (0,0), (32,0), (0,32) and s of 0,
    // 64, 0, w is 1024 and dsdx is 64 * 32 / 1024 = 2 texels per pixel.
    const float dsdx = ((s[1] - s[0]) * (y[2] - y[0]) - (y[1] - y[0]) * (s[2] - s[0])) / w;
    const float dtdx = ((y[2] - y[0]) * (t[1] - t[0]) - (y[1] - y[0]) * (t[2] - t[0])) / w;
    const float dsdy = ((s[2] - s[0]) * (x[1] - x[0]) - (s[1] - s[0]) * (x[2] - x[0])) / w;
    const float dtdy = ((x[1] - x[0]) * (t[2] - t[0]) - (x[2] - x[0]) * (t[1] - t[0])) / w;
    if (!std::isfinite(dsdx) || !std::isfinite(dtdx) || !std::isfinite(dsdy) || !std::isfinite(dtdy)) return false;
    const float fp = std::fmax(std::fmax(std::fabs(dsdx), std::fabs(dtdx)), std::fmax(std::fabs(dsdy), std::fabs(dtdy)));
    *out = GfxTexFootprint{true, fp, dsdx, dtdx, dsdy, dtdy};
    return true;
}

bool gfx_tile_texture_is_font(int tile) { return isFontTile(tile & 7); }
