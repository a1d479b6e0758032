// gfx_texunits.cpp -- the sampling policy of loaded tiles: extents, shader clamp and mask tests,
// mask periods, texture coordinates and the filter policy; binding the sampled units through the
// import and the texture cache.
#include "renderer/gfx_texunits.h"

#include <cmath>
#include <cstdlib>

#include "game/text/text.h"
#include "renderer/gfx_backend_api.h"
#include "renderer/gfx_emit.h"
#include "renderer/gfx_frame.h"
#include "renderer/gfx_geometry_seam.h"
#include "renderer/gfx_handlers.h"
#include "renderer/gfx_texture_cache.h"
#include "renderer/gfx_tmem.h"

namespace {

int s_forcePoint = -1, s_forceLinear = -1, s_roomPoint = -1, s_noRoomPoint = -1, s_noClamp = -1, s_noMask = -1,
    s_fontPoint = -1, s_noFilter = -1;
bool s_shared = false; // unit 1 borrows unit 0's texture this triangle

bool sw(int* cache, const char* name) {
    if (*cache < 0) *cache = std::getenv(name) ? 1 : 0;
    return *cache == 1;
}

int tileOfUnit(int unit) {
    int t = (g_texrect_tile_override >= 0 ? g_texrect_tile_override : zlu.first_tile) + unit;
    return t >= 8 ? 0 : t;
}

const GfxTmemLoad& loadOf(int tile) { return zlu.tmem_loads[gfx_tmem_record_index(zlu.tiles[tile].tmem)]; }

bool hasLoadedData(int tile) {
    const GfxTmemLoad& l = loadOf(tile);
    return l.addr && l.size && l.line;
}

uint32_t texelsPerRow(uint32_t line, int siz) {
    return siz == 2 ? line / 2 : siz == 3 ? line / 4 : siz == 1 ? line : line * 2;
}

int rectSide(uint16_t lo, uint16_t hi) {
    return hi < lo ? 0 : (static_cast<int>(hi) - static_cast<int>(lo) + 4) >> 2;
}

// Decoded extent of a loaded tile along an axis (0 s, 1 t); 0 when unknown.
int extentOf(int tile, int axis) {
    const GfxTileDescriptor& t = zlu.tiles[tile];
    if (g_texrect_uv_mode && t.width && t.height) return axis ? t.height : t.width;
    const GfxTmemLoad& l = loadOf(tile);
    const uint32_t line = l.render_line ? l.render_line : l.line;
    const uint32_t size = l.decode_size ? l.decode_size : l.size;
    int e = 0;
    if (l.addr && line) e = axis ? static_cast<int>(size / line) : static_cast<int>(texelsPerRow(line, t.siz));
    if (e == 0) e = axis ? (t.height ? t.height : rectSide(t.ult, t.lrt)) : (t.width ? t.width : rectSide(t.uls, t.lrs));
    return e;
}

bool validFootprint(int tile) {
    const GfxTmemLoad& l = loadOf(tile);
    if (!l.addr || !l.size || !l.line) return false;
    const uint32_t size = l.decode_size ? l.decode_size : l.size;
    const uint32_t line = l.render_line ? l.render_line : l.line;
    const uint32_t stride = l.decode_line ? l.decode_line : (l.full_line ? l.full_line : line);
    return line && size >= line && size <= l.size && size <= 0x40000 && size % line == 0 && stride >= line;
}

float shiftCoord(float c, uint8_t code) {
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
    return ptrFontSmallRaw && l.addr >= reinterpret_cast<uintptr_t>(ptrFontSmallRaw) &&
           l.addr < reinterpret_cast<uintptr_t>(ptrFontSmallRaw) + 9392;
}

} // namespace

bool gfx_shader_clamp_needed_for_loaded_tile(int tile, int axis, bool force_clamp) {
    if (sw(&s_noClamp, "HALVO_DIAG_DISABLE_SHADER_CLAMP")) return false;
    const GfxTileDescriptor& t = zlu.tiles[tile & 7];
    const int ext = extentOf(tile & 7, axis);
    const int ext2 = extentOf(tile & 7, axis ^ 1);
    if (ext == 0 || ext2 == 0) return false;
    const int code = force_clamp ? 2 : (axis ? t.cmt : t.cms);
    if (!(code & 2)) return false;
    const int r = axis ? (t.height ? t.height : rectSide(t.ult, t.lrt)) : (t.width ? t.width : rectSide(t.uls, t.lrs));
    return (r != 0 && r != ext) || (code & 1);
}

bool gfx_shader_tile_mask_needed_for_loaded_tile(int tile, int axis, bool force_clamp) {
    if (force_clamp || sw(&s_noMask, "HALVO_DIAG_DISABLE_SHADER_TILE_MASK")) return false;
    const GfxTileDescriptor& t = zlu.tiles[tile & 7];
    const int ext = extentOf(tile & 7, axis);
    if (ext == 0 || extentOf(tile & 7, axis ^ 1) == 0) return false;
    const int code = axis ? t.cmt : t.cms;
    const int mask = axis ? t.maskt : t.masks;
    if ((code & 2) || mask == 0 || mask > 30) return false;
    return (1ll << mask) < ext;
}

bool gfx_apply_material_texture_filter_policy(bool linear) {
    if (sw(&s_forcePoint, "HALVO_FORCE_POINT_FILTER")) return false;
    const bool forced = sw(&s_forceLinear, "HALVO_FORCE_LINEAR_FILTER");
    bool r = linear || forced;
    if (sw(&s_roomPoint, "HALVO_FORCE_ROOM_POINT_FILTER") && !sw(&s_noRoomPoint, "HALVO_DISABLE_ROOM_POINT_FILTER") &&
        !forced && g_current_draw_class == GFX_DRAW_CLASS_ROOM && !g_sky_tri_mode)
        r = r && g_texrect_uv_mode;
    return r;
}

void gfx_texunits_reset_for_tests() {
    s_forcePoint = s_forceLinear = s_roomPoint = s_noRoomPoint = s_noClamp = s_noMask = s_fontPoint = s_noFilter = -1;
    s_shared = false;
}

uint32_t gfx_emit_texture_option_bits(bool uses_texel0, bool uses_texel1, bool depth_test) {
    const bool linear = gfx_apply_material_texture_filter_policy(((zlu.other_mode_h >> 12) & 3) != 0);
    const bool eligible = linear && !g_texrect_uv_mode && !sw(&s_noFilter, "HALVO_DISABLE_Ostra_FILTER") &&
                          !std::getenv("HALVO_DISABLE_Ostra_3POINT");
    uint32_t opt = 0;
    const bool uses[2] = {uses_texel0, uses_texel1};
    for (int u = 0; u < 2; ++u) {
        const uint32_t clampS = u ? 0x400 : 0x100, clampT = u ? 0x800 : 0x200, three = u ? 0x2000 : 0x1000;
        const uint32_t maskS = u ? 0x8000000 : 0x2000000, maskT = u ? 0x10000000 : 0x4000000;
        if (settex_active) {
            if (eligible && depth_test) opt |= three;
            continue;
        }
        const int tile = tileOfUnit(u);
        const bool font = isSmallFont(tile);
        if (gfx_shader_clamp_needed_for_loaded_tile(tile, 0, font)) opt |= clampS;
        if (gfx_shader_clamp_needed_for_loaded_tile(tile, 1, font)) opt |= clampT;
        if (!uses[u]) continue;
        bool masked = false;
        if (gfx_shader_tile_mask_needed_for_loaded_tile(tile, 0, font)) opt |= maskS, masked = true;
        if (gfx_shader_tile_mask_needed_for_loaded_tile(tile, 1, font)) opt |= maskT, masked = true;
        if (eligible && ((uses_texel0 != uses_texel1) || masked)) opt |= three;
    }
    return opt;
}

void gfx_emit_bind_texture_units(const bool sampled[2], uint32_t options, GfxUnitDims dims[2]) {
    const bool linearReq = gfx_apply_material_texture_filter_policy(((zlu.other_mode_h >> 12) & 3) != 0);
    s_shared = !settex_active && sampled[0] && sampled[1] && !validFootprint(tileOfUnit(1));
    for (int u = 0; u < 2; ++u) {
        dims[u] = GfxUnitDims{1.0f, 1.0f, 0.0f, 0.0f};
        if (!sampled[u]) continue;
        int tile = tileOfUnit(u);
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
                rendering_state.texture_nodes[1] = nullptr;
            }
        } else {
            if (zlu.textures_changed[u]) {
                gfx_flush();
                import_texture(u, tile);
                zlu.textures_changed[u] = 0;
            }
            const GfxTileDescriptor& t = zlu.tiles[tile];
            const uint32_t clampS = u ? 0x400 : 0x100, clampT = u ? 0x800 : 0x200, three = u ? 0x2000 : 0x1000;
            const bool font = isFontTile(tile);
            const bool linear = linearReq && !(options & three) && !(font && sw(&s_fontPoint, "HALVO_FONT_POINT"));
            uint8_t cms = t.cms, cmt = t.cmt;
            if (font) {
                cms |= 2;
                cmt |= 2;
            }
            if (options & clampS) cms &= static_cast<uint8_t>(~2);
            if (options & clampT) cmt &= static_cast<uint8_t>(~2);
            GfxTextureCacheNode* n = rendering_state.texture_nodes[u];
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
        dims[u].clamp_w = static_cast<float>(t.width ? t.width : rectSide(t.uls, t.lrs));
        dims[u].clamp_h = static_cast<float>(t.height ? t.height : rectSide(t.ult, t.lrt));
    }
}

void gfx_compute_vbo_texcoord_for_unit(int unit, const GfxLoadedVertex* v, const GfxUnitDims* d, float* s, float* t) {
    float fs = v->u / 32.0f, ft = v->v / 32.0f;
    const bool adjust = !g_texrect_uv_mode && !settex_active && (unit == 0 || !s_shared);
    if (adjust) {
        const GfxTileDescriptor& td = zlu.tiles[tileOfUnit(unit)];
        fs = shiftCoord(fs, td.shifts) - td.uls / 4.0f;
        ft = shiftCoord(ft, td.shiftt) - td.ult / 4.0f;
        if (!(zlu.other_mode_h & (1u << 19))) {
            fs *= 0.5f;
            ft *= 0.5f;
        }
        if ((zlu.other_mode_h >> 12) & 3) {
            fs += 0.5f;
            ft += 0.5f;
        }
    }
    *s = fs / (d->tex_w > 0 ? d->tex_w : 1.0f);
    *t = ft / (d->tex_h > 0 ? d->tex_h : 1.0f);
}

float gfx_get_shader_tile_mask_period(int unit, int axis) {
    if (settex_active) return 0.0f;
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
    out->active = settex_active;
    out->texture_number = settex_texturenum;
}

bool gfx_tile_texture_is_font(int tile) { return isFontTile(tile & 7); }
