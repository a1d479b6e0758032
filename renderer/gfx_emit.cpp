// gfx_emit.cpp -- triangle emission after acceptance: depth key, viewport and scissor, fog choice,
// blend classification with the room translucency rules, shader options, program and blend mode,
// texture units, and the vertex attributes and sort records written into the batch. Its probes and
// traces sit behind one test per triangle, in the two hooks of gfx_diag_probe.cpp.
#include "renderer/gfx_emit.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/config/settings_storage.h"
#include "platform/env/switches.h"
#include "platform/log/log_budget.h"
#include "renderer/gfx_backend_api.h"
#include "renderer/gfx_batch.h"
#include "renderer/gfx_combiner.h"
#include "renderer/gfx_diag.h"
#include "renderer/gfx_diag_probe.h"
#include "renderer/gfx_frame.h"
#include "renderer/gfx_game.h"
#include "renderer/gfx_geometry.h"
#include "renderer/gfx_handlers.h"
#include "renderer/gfx_matrix.h"
#include "renderer/gfx_regions.h"
#include "renderer/gfx_settex.h"
#include "renderer/gfx_shadow.h"
#include "renderer/gfx_sky.h"
#include "renderer/gfx_texunits.h"

namespace {

// Switches read on the drawing paths.

} // namespace

// Any nonzero value enables the rectangle exception to the texture edge in blendStage; the value 1
// exactly also keeps lodFraction off the footprint path.
int32_t g_texrect_uv_mode = 0;
// A negative value means no override, and the eye-strip test in blendStage then uses
// zlu.first_tile.
int32_t g_texrect_tile_override = -1;
// While nonzero, blendStage drops the texture edge whatever the render mode says.
int32_t g_fillrect_draw_active = 0;

namespace {

// Set by blendStage and pointing at string literals, so nobody frees it. A draw rejected before
// the emulation test leaves the previous draw's reason in place.
const char* s_emulationReason = "disabled";
LogBudget s_skyBackdropOffAnnounced{LogArea::Renderer, "sky_backdrop_off", 1};

// A non-empty value reads false when it is exactly "0"; -1 for unset or empty.
int readsTrue(const char* v) {
    // Null is tested before the first character is read, so an unset switch never reaches strcmp.
    if (!v || !*v) return -1;
    return std::strcmp(v, "0") != 0 ? 1 : 0;
}

// On by default. A non-empty enabling switch has the last word in both directions: with both
// switches set to 1 the first line gives false and the second turns it back to true.
bool skyBackdropDepth() {
    bool on = readsTrue(sw::HALVO_DISABLE_SKY_BACKDROP_DEPTH.text()) != 1;
    const int decide = readsTrue(sw::HALVO_SKY_BACKDROP_DEPTH.text());
    if (decide >= 0) on = decide == 1;
    // The budget is asked only when the result is off, so draws with the depth on do not spend it.
    if (!on && s_skyBackdropOffAnnounced.take()) {
        std::fprintf(stderr, "[tolvex] SKY BACKDROP DEPTH DISABLED "
                             "(HALVO_DISABLE_SKY_BACKDROP_DEPTH/HALVO_SKY_BACKDROP_DEPTH)\n");
    }
    return on;
}

// Off when the disabling switch is set to anything not beginning with '0', or the enabling one begins with '0'.
bool xluEmulationOn() {
    const char* off = sw::HALVO_DISABLE_ROOM_XLU_CVG_MEMORY.text();
    const char* on = sw::HALVO_ROOM_XLU_CVG_MEMORY.text();
    return !((off && off[0] != '0') || (on && on[0] == '0'));
}

// Unlike xluEmulationOn, this compares the whole value with "0". A disabling value of "00"
// therefore turns the footprint path off here, while the other test, reading one character, would
// stay on.
bool footprintLodOn() {
    const char* off = sw::HALVO_DISABLE_SETTEX_FOOTPRINT_LOD.text();
    const char* on = sw::HALVO_SETTEX_FOOTPRINT_LOD.text();
    return !((off && std::strcmp(off, "0") != 0) || (on && std::strcmp(on, "0") == 0));
}

// The level-of-detail fraction override (0..255), -1 for none.
int lodOverride() { return gfx_diag_env().lod_fraction; }

// The depth is one past the top level, and testing it first keeps an empty stack from indexing
// entry -1.
bool topLevelIsRoom() { return zcu.modelview_depth > 0 && zcu.level_is_room[zcu.modelview_depth - 1] != 0; }

// The sky probe's steps of drawing one sky triangle: each reads the framebuffer and the state between
// two steps, so it stays where it is, behind the draw's one diagnostics test.
void skyProbe(bool diag, const char* event) {
    if (diag && g_sky_tri_mode) gfx_trace_sky_prep_pixel_event(event);
}

// Exact comparison against the rectangle last sent to the backend; a difference in one field costs
// a flush and a new call.
bool sameRect(const GfxViewportRect& a, const GfxViewportRect& b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

// test and write go to the backend and also steer the sorting and blend choices. backdrop makes
// vertexStage replace z with w, and fog_alpha_from_color picks the fog colour's alpha over each
// vertex's own fog value.
struct DepthFog {
    bool test, write, backdrop, fog, fog_alpha_from_color;
};

// Brings the backend's depth mode, viewport and scissor up to date, then decides on fog. Each
// change flushes first, because triangles already in the batch were built under the old state and
// would otherwise be drawn with the new one.
DepthFog depthViewportFog(bool diag) {
    skyProbe(diag, "emit_before_depth");
    DepthFog o{};
    const uint32_t mode = zlu.other_mode_l_effective;
    const bool compare = (mode & 0x10) != 0;
    // A sky backdrop follows the compare bit alone, ignoring the geometry mode's depth bit, and
    // writes no depth, so later geometry is not hidden by it.
    if (g_sky_tri_mode && skyBackdropDepth()) {
        o.test = compare;
        o.write = false;
        o.backdrop = true;
    } else {
        o.test = compare && (zcu.geometry_mode & 0x1) != 0;
        o.write = (mode & 0x20) != 0;
    }
    // Packs everything set_depth_mode receives into one byte, so one comparison finds a change.
    // With the geometry bit set, mode 0x830 gives test 1, write 2, compare 4 and 2 << 4 for bits
    // 10-11, which is 0x27. A new depth input must be added to this key, or its changes would go
    // unnoticed.
    const uint8_t key = static_cast<uint8_t>((o.test ? 1 : 0) | (o.write ? 2 : 0) | (compare ? 4 : 0) |
                                             ((mode & 0x4) ? 8 : 0) | (((mode >> 10) & 3) << 4));
    if (key != rendering_state.depth_flags) {
        gfx_flush();
        gfx_rapi->set_depth_mode(o.test, o.write, compare, (mode & 0x4) != 0, static_cast<uint16_t>(mode & 0xC00));
        rendering_state.depth_flags = key;
    }
    skyProbe(diag, "emit_after_depth");

    // The flag only says that something may have changed; the two comparisons decide whether a
    // flush is really needed.
    if (zlu.viewport_or_scissor_changed) {
        if (!sameRect(zlu.viewport, rendering_state.viewport)) {
            gfx_flush();
            gfx_rapi->set_viewport(zlu.viewport.x, zlu.viewport.y, zlu.viewport.width, zlu.viewport.height);
            rendering_state.viewport = zlu.viewport;
        }
        if (!sameRect(zlu.scissor, rendering_state.scissor)) {
            gfx_flush();
            gfx_rapi->set_scissor(zlu.scissor.x, zlu.scissor.y, zlu.scissor.width, zlu.scissor.height);
            rendering_state.scissor = zlu.scissor;
        }
        zlu.viewport_or_scissor_changed = false;
    }
    skyProbe(diag, "emit_after_viewport");

    // Textures bound by number in front-end and unknown draws keep the list's own blender word.
    const bool listWord = settex_active &&
                          (g_current_draw_class == GFX_DRAW_CLASS_UNKNOWN ||
                           g_current_draw_class == GFX_DRAW_CLASS_FRONTEND) &&
                          !topLevelIsRoom();
    // The word chosen here affects only the fog decision; depth was already taken from the
    // effective word.
    const uint32_t fogWord = listWord ? zlu.other_mode_l : mode;
    // The top two bits equal to 3 turn fog on, and bits 26-27 then choose its alpha. For example
    // 0xC4000000 takes the alpha from the fog colour, while 0xC8000000 takes it from each vertex.
    // A word such as 0x04000000 reaches the second branch and uses the fog colour.
    if ((fogWord >> 30) == 3) {
        o.fog = true;
        o.fog_alpha_from_color = ((fogWord >> 26) & 3) == 1;
    } else if ((fogWord >> 26) == 1) {
        o.fog = true;
        o.fog_alpha_from_color = true;
    }
    // The comma operator runs the environment check before g_diag_no_fog is read. Fog is cleared
    // after the mode bits are decoded, so both overrides win over the render mode.
    if ((gfx_check_diag_env(), g_diag_no_fog > 0) || gfx_current_draw_suppresses_room_fog()) o.fog = false;
    return o;
}

bool inList(uint16_t v, std::initializer_list<uint16_t> l) {
    for (uint16_t x : l)
        if (x == v) return true;
    return false;
}

constexpr uint64_t kFillCombine = 0x00EF9E3F1EF9E3F1ull; // texel 0 times primitive, both channels
// Shade colour and shade alpha in both cycles.
constexpr uint64_t kShadeOneCycle = uint64_t(4) << 13 | uint64_t(4) << 25;
// Selector 4 sits at bits 13 and 25 for the first cycle, and the shift by 28 repeats it at bits 41
// and 53 for the second. The result is the same in one-cycle and two-cycle mode.
constexpr uint64_t kShadeOnlyCombine = kShadeOneCycle | kShadeOneCycle << 28;

// extra holds option bits that shaderStage merges into the shader options, and word is the combine
// word actually used, which may differ from zlu.combine_mode. When rejected is set, the fields
// after blend and edge have not been filled.
struct BlendOut {
    bool blend, edge;
    uint32_t mode;
    uint32_t extra;
    uint64_t word;
    bool clear_two_cycle;
    bool rejected;
};

// Works in a fixed order: classify the mode, apply the overrides, reject if asked, choose the
// combine word, then choose the blend mode. Later steps read the flags that earlier ones changed,
// so moving a step changes the result.
BlendOut blendStage(const DepthFog& df, const char* roomList) {
    BlendOut o{};
    const uint32_t raw = zlu.other_mode_l;
    const uint32_t mode = zlu.other_mode_l_effective;
    const GfxBlendClass c = gfx_classify_render_mode(raw, mode);
    o.blend = c.blend;
    o.edge = c.texture_edge;
    if (g_fillrect_draw_active) o.edge = false;
    // The combine word, the primitive colour and the tile's format and size must all match, so
    // other rectangles keep their texture edge.
    if (g_texrect_uv_mode && zlu.combine_mode == kFillCombine && zlu.prim_color.r == 0x96 &&
        zlu.prim_color.g == 0 && zlu.prim_color.b == 0 && zlu.prim_color.a == 0xB4) {
        const GfxTileDescriptor& t = zlu.tiles[zlu.first_tile & 7];
        if (t.fmt == 4 && t.siz == 0 && t.width == 96 && t.height == 80) o.edge = false;
    }

    const bool roomLevel = topLevelIsRoom();
    // Forces only the edge; blending stays on unless the next test clears it.
    if (roomLevel && o.blend && sw::HALVO_ROOM_ALPHA_AS_TEXEDGE.present() && (raw & 0xFFFF) == 0x2078) o.edge = true;
    if (roomLevel && o.blend && sw::HALVO_ROOM_XLU_AS_OPAQUE.present() &&
        inList(static_cast<uint16_t>(raw >> 16), {0x0410, 0x0810, 0xC410, 0xC810, 0x0C18, 0xCC18}))
        o.blend = false;
    // Comes after the opaque override, so surfaces that the override made opaque are still drawn.
    if (o.blend && sw::HALVO_SKIP_ALPHA_TRIANGLES.present()) {
        o.rejected = true;
        return o;
    }

    o.word = zlu.combine_mode;
    // Needs blend to be still set, so a room surface forced opaque above keeps its original
    // combine word.
    if (o.blend && roomLevel && gfx_is_room_translucent_mode(raw)) o.word = gfx_room_xlu_substitute_combine(o.word);
    const int eyeTile = g_texrect_tile_override >= 0 ? g_texrect_tile_override : zlu.first_tile;
    // The material test reads zlu.combine_mode and not o.word, so a substitution made just above
    // cannot hide a match.
    if (gfx_is_eye_intro_strip_material(eyeTile) && gfx_diag_env().keep_eye_cc <= 0) {
        o.word = GFX_CC_WORD_TEXTURE_ONLY;
        // The replacement word is meant for one cycle, so shaderStage must leave out the two-cycle
        // option even if the mode asks for it.
        o.clear_two_cycle = true;
    }

    o.mode = o.blend ? GFX_BLEND_ALPHA : GFX_BLEND_DISABLED;

    // The null test matters because draws outside a room list arrive with no name.
    const bool secondary = roomList && std::strcmp(roomList, "secondary") == 0;
    const bool depthCompare = (mode & 0x10) != 0;
    const bool zXlu = (mode & 0xC00) == 0x800;
    const bool wrap = gfx_raw_mode_has_xlu_wrap_color_on_coverage(raw);

    GfxSettexInfo st;
    gfx_settex_bound_info(&st);
    // Tested before the emulation switch, so this surface gets its treatment even when the
    // emulation is disabled. The early return also keeps it from receiving the coverage-memory
    // blend.
    if (secondary && roomLevel && st.active && st.texture_number == 655 && st.format == 3 && st.size == 1 &&
        st.width == 54 && st.height == 54 && o.blend && df.test && !df.write && depthCompare && zXlu && !o.edge &&
        wrap) {
        o.extra |= 0x1000000; // water: alpha forced to 0
        o.mode = GFX_BLEND_ALPHA;
        s_emulationReason = "water";
        return o;
    }

    // The first condition that fails names the reason, and only a draw that passes them all keeps
    // a null pointer. A draw that fits in everything except an environment alpha of 254 stops at
    // "envA" and keeps the plain alpha blend.
    const char* why = nullptr;
    if (!xluEmulationOn()) why = "disabled";
    else if (g_current_draw_class != GFX_DRAW_CLASS_ROOM) why = "class";
    else if (!st.active) why = "settex";
    else if (!df.fog) why = "fog";
    else if (!o.blend) why = "blend";
    else if (!df.test) why = "depth_test";
    else if (!depthCompare) why = "depth_compare";
    else if (df.write) why = "depth_update";
    else if (!zXlu) why = "zmode";
    else if (o.edge) why = "texedge";
    else if (g_sky_tri_mode) why = "sky";
    else if (zlu.env_color.a != 255) why = "envA";
    else if (!wrap) why = "zlu_mode";
    else if (!secondary) why = "dl";
    else if (!roomLevel) why = "roommtx";
    s_emulationReason = why ? why : "ok";
    if (!why) {
        o.mode = GFX_BLEND_ZLU_CVG_MEMORY;
        // This option makes vertexStage write all three corner positions into each vertex, so it
        // must go together with the memory blend mode.
        o.extra |= 0x400000;
    }
    return o;
}

// Rounds to nearest and clamps to a byte: 100 at scale 0.5 gives 50, and 200 at scale 1.5 gives
// 300, stored as 255. Without the clamp the cast would wrap to 44.
uint8_t scaledShade(uint8_t c, float scale) {
    const long v = std::lround(static_cast<float>(c) * scale);
    return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// What the diagnostics change of the combiner inputs: the shade scale and the environment alpha.
struct InputDiag {
    // A scale of exactly 1 leaves the shade bytes untouched.
    float shadeScale;
    uint8_t envA;
};

// Four bytes of a combiner input source.
GfxColor inputSource(uint8_t sel, const GfxLoadedVertex* v, uint8_t lod, const InputDiag& d) {
    const float shadeScale = d.shadeScale;
    // The selectors come from the combiner's input mapping. A selector with no case yields zero in
    // all four bytes.
    switch (sel) {
    case 3: return zlu.prim_color;
    case 4:
        // Only the colour is scaled; the vertex alpha passes through unchanged.
        if (shadeScale != 1.0f)
            return GfxColor{scaledShade(v->r, shadeScale), scaledShade(v->g, shadeScale),
                            scaledShade(v->b, shadeScale), v->a};
        return GfxColor{v->r, v->g, v->b, v->a};
    case 5: return GfxColor{zlu.env_color.r, zlu.env_color.g, zlu.env_color.b, d.envA};
    case 7: return GfxColor{114, 114, 114, 114};
    // This and the other alpha selectors repeat one byte in all four places, so the same lookup
    // serves a colour input and an alpha input.
    case 10: return GfxColor{zlu.prim_color.a, zlu.prim_color.a, zlu.prim_color.a, zlu.prim_color.a};
    case 11: return GfxColor{v->a, v->a, v->a, v->a};
    case 12: return GfxColor{d.envA, d.envA, d.envA, d.envA};
    case 13: return GfxColor{lod, lod, lod, lod};
    case 14:
        return GfxColor{zlu.prim_lod_fraction, zlu.prim_lod_fraction, zlu.prim_lod_fraction, zlu.prim_lod_fraction};
    case 15: return GfxColor{42, 42, 42, 42};
    default: return GfxColor{0, 0, 0, 0};
    }
}

// The translucent-blend experiments: the memory blends by combiner id, the coverage ones only for
// render modes with their coverage pattern.
uint32_t experimentBlend(uint64_t combinerId, uint32_t raw) {
    // The first match wins, so the coverage tests are reached only when neither memory blend
    // claims the combiner id.
    if (gfx_diag_xlu_zlu_cvg_memory_blend_cc_enabled(combinerId)) return GFX_BLEND_ZLU_CVG_MEMORY;
    if (gfx_diag_xlu_zlu_memory_blend_cc_enabled(combinerId)) return GFX_BLEND_ZLU_MEMORY;
    // A low half of 0x49D8 masks to 0x49C8 and passes; 0x4DD8 masks to 0x4DC8 and does not. The
    // looser test below also accepts 0x49D8 and refuses 0x4DD8.
    if ((raw & 0x7FC8) == 0x49C8 && gfx_diag_xlu_coverage_stencil_cc_enabled(combinerId))
        return GFX_BLEND_CVG_WRAP_STENCIL;
    if ((raw & 0x4C88) == 0x4888 && gfx_diag_xlu_coverage_a2c_enabled(raw)) return GFX_BLEND_ALPHA_COVERAGE;
    return GFX_BLEND_ALPHA;
}

// Gives the normalised centre of the last texel inside the extent: extent 32 in a texture of 64
// gives 31.5 / 64, about 0.492. A zero size is replaced first, so a zero extent takes the
// corrected size and the division stays valid.
float clampValue(float extent, float size) {
    if (size == 0.0f) size = 1.0f;
    if (extent == 0.0f) extent = size;
    return (extent - 0.5f) / size;
}

// Keeps the divisor at least 0.0001 away from zero without changing its sign; zero itself becomes
// positive.
float safeW(float w) {
    if (std::fabs(w) < 0.0001f) return w < 0.0f ? -0.0001f : 0.0001f;
    return w;
}

// Averages w over the vertices where it is finite and positive: values 100, 200 and -5 give 150.
// If none qualifies, the mean of z / w is used instead, and 0 if that fails too, so the sort never
// receives a key from a division by zero.
float sortKey(const GfxLoadedVertex* const v[3]) {
    float sum = 0.0f;
    int n = 0;
    for (int i = 0; i < 3; i++)
        if (std::isfinite(v[i]->w) && v[i]->w > 0.0f) {
            sum += v[i]->w;
            n++;
        }
    if (n) return sum / static_cast<float>(n);
    for (int i = 0; i < 3; i++)
        if (std::isfinite(v[i]->z) && std::isfinite(v[i]->w) && std::fabs(v[i]->w) > 0.0001f) {
            sum += v[i]->z / v[i]->w;
            n++;
        }
    return n ? sum / static_cast<float>(n) : 0.0f;
}

// A tinted triangle is one flat colour: the shade carries it, with no texture, fog or emulation.
void tintStage(GfxEmitDiagDraw& d, GfxLoadedVertex flat[3], DepthFog& df, BlendOut& bo) {
    uint8_t tint[4];
    if (!gfx_diag_triangle_tinted(tint)) return;
    // Logged before the colours are replaced, so the event shows the vertices as they arrived.
    if (gfx_diag_focus_on() && gfx_diag_focus_matches(g_diag_current_cmd_addr, d.room))
        gfx_diag_log_focus_event("GFX-FOCUS-TINT", g_diag_current_cmd_addr, d.room, d.room_list, d.from_clipper != 0,
                                 d.clip_reasons, zlu.other_mode_l, zlu.other_mode_l_effective, d.v[0], d.v[1], d.v[2],
                                 d.metrics);
    // The incoming vertices are const, so the tint goes into copies. d.v then points into flat,
    // which the caller must keep alive for as long as it uses d.
    for (int i = 0; i < 3; i++) {
        flat[i] = *d.v[i];
        flat[i].r = tint[0];
        flat[i].g = tint[1];
        flat[i].b = tint[2];
        flat[i].a = tint[3];
        d.v[i] = &flat[i];
    }
    df.fog = false;
    bo.word = kShadeOnlyCombine;
    // Drops the water and memory-blend options along with the mode, since the flat shade has no
    // use for the extra vertex data.
    bo.extra = 0;
    bo.mode = bo.blend ? GFX_BLEND_ALPHA : GFX_BLEND_DISABLED;
}

// Created uninitialised and filled by shaderStage; read it only after that returns true, because a
// failed combiner leaves comb and the texture fields unset.
struct ShaderOut {
    GfxColorCombiner* comb;
    uint32_t opt;
    uint32_t chosenBlend; // the blend the render mode chose, before the experiments
    bool usesLodFraction;
    uint8_t numInputs;
    // One flag per texture unit, as reported by the program. It decides which units are bound,
    // which footprints count and which coordinates are written.
    bool sampled[2];
    GfxUnitDims dims[2];
    InputDiag inDiag;
};

// Shader options, the blend experiments, the program and blend mode, the combiner inputs and the
// texture units; false when no combiner could be made.
bool shaderStage(bool diag, const DepthFog& df, BlendOut& bo, const char* roomList, ShaderOut& s) {
    const uint32_t mode = zlu.other_mode_l_effective;
    // Several of these bits also decide which floats vertexStage writes: 0x1 adds an alpha to each
    // input, 0x2 fog, 0x20 the world position and 0x80 the vertex colour. The program is created
    // from the same value, so both sides must use the final opt.
    uint32_t opt = 0;
    if (bo.blend) opt |= 0x1;
    if (df.fog) opt |= 0x2;
    if (bo.edge) opt |= 0x4;
    if ((mode & 3) == 3) opt |= 0x8;
    if (((zlu.other_mode_h >> 20) & 3) == 1 && !bo.clear_two_cycle) opt |= 0x10;
    const bool sunShadow = g_pcSunShadow != 0, perPixel = g_pcPerPixelLight != 0;
    // World positions are needed for either lighting feature, but only room draws with a valid
    // inverse view get them.
    if ((perPixel || sunShadow || sw::HALVO_FORCE_WORLD_ATTRS.present()) &&
        g_current_draw_class == GFX_DRAW_CLASS_ROOM && g_pc_view_inv_valid) {
        opt |= 0x20;
        // Shadow sampling waits for both the matrix and the map; until then the world position is
        // still written without it.
        if (sunShadow && g_pc_shadow_mat_valid && g_pc_shadow_map_ready) opt |= 0x40;
        if (perPixel) opt |= 0x80;
    }
    s.chosenBlend = bo.mode;
    // Experiments replace only the plain alpha blend, so a draw that already has the
    // coverage-memory blend keeps it.
    if (bo.blend && bo.mode == GFX_BLEND_ALPHA && gfx_diag_xlu_experiments_on()) {
        uint8_t inputs[2][GFX_CC_MAX_INPUTS];
        // The id is computed from the options gathered so far, before the texture bits are added;
        // ids given to the experiments must match that form.
        bo.mode = experimentBlend(gfx_cc_compute_id(bo.word, opt | bo.extra, inputs), zlu.other_mode_l);
        if (bo.mode == GFX_BLEND_ZLU_MEMORY || bo.mode == GFX_BLEND_ZLU_CVG_MEMORY) bo.extra |= 0x400000;
    }
    // Merged after the experiments, because they may have added the corner-position option to
    // extra.
    opt |= bo.extra;
    const GfxCcRawFeatures feat = gfx_cc_id_raw_features(bo.word, opt);
    opt |= gfx_emit_texture_option_bits(feat.uses_texel0, feat.uses_texel1, df.test);
    // Before the texture units, whose loads write their own lines.
    if (diag && feat.uses_texel0 && settex_active && g_current_draw_class == GFX_DRAW_CLASS_ROOM)
        gfx_log_settex_event("ROOM-DRAW", "settex driving TEXEL0 on room draw");
    s.opt = opt;
    s.usesLodFraction = feat.uses_lod_fraction;

    GfxColorCombiner* comb = gfx_lookup_or_create_color_combiner(bo.word, opt);
    // Nothing has been sent to the backend by this stage yet, so the triangle is dropped with the
    // cached program and blend mode still correct.
    if (!comb) return false;
    s.comb = comb;
    // The pending batch must be drawn with the old program, so the flush comes before the unload.
    // The cached pointer is updated last and lets later triangles skip the switch.
    if (comb->prg != rendering_state.shader_program) {
        gfx_flush();
        gfx_rapi->unload_shader(rendering_state.shader_program);
        gfx_rapi->load_shader(comb->prg);
        rendering_state.shader_program = comb->prg;
    }
    if (bo.mode != rendering_state.blend_mode) {
        gfx_flush();
        gfx_rapi->set_blend_mode(bo.mode);
        rendering_state.blend_mode = bo.mode;
    }
    skyProbe(diag, "emit_after_program_blend");
    s.inDiag = InputDiag{gfx_diag_env().shade_scale, zlu.env_color.a};
    // The scale touches only translucent room-list draws with a texture bound by number. It
    // changes the copy in inDiag, leaving zlu.env_color intact for later draws.
    if (roomList && bo.blend && settex_active && gfx_is_room_translucent_mode(zlu.other_mode_l)) {
        const float scale = gfx_diag_room_alpha_env_scale();
        if (scale != 1.0f) {
            const long a = std::lround(static_cast<float>(zlu.env_color.a) * scale);
            s.inDiag.envA = static_cast<uint8_t>(a < 0 ? 0 : (a > 255 ? 255 : a));
        }
    }
    s.numInputs = 0;
    s.sampled[0] = s.sampled[1] = false;
    // Must precede the texture binding, which needs to know the units the program samples.
    gfx_rapi->shader_get_info(comb->prg, &s.numInputs, s.sampled);
    gfx_emit_bind_texture_units(s.sampled, opt, s.dims);
    skyProbe(diag, "emit_after_textures");
    return true;
}

// allowFp says that the footprint was permitted, not that it was found; lod may still come from
// the depth.
struct LodOut {
    uint8_t lod;
    bool settexEndpoint, allowFp;
};

// The level-of-detail fraction from the depth; translucent room surfaces bound by number pick theirs
// from the texel footprint.
LodOut lodFraction(const GfxLoadedVertex* const v[3], const GfxTriMetrics* metrics, const ShaderOut& s, bool blend) {
    LodOut o{};
    o.settexEndpoint = zlu.texture_levels != 0 || settex_tile_state[1].valid;
    o.allowFp = zlu.tex_lod_enabled && settex_active && g_current_draw_class == GFX_DRAW_CLASS_ROOM && blend &&
                gfx_is_room_translucent_mode(zlu.other_mode_l) && footprintLodOn() && o.settexEndpoint &&
                g_texrect_uv_mode != 1 && metrics && metrics->valid;
    // Uses the first vertex only. A w of 3000 or less gives 0 and 6000 or more gives 255; 4500
    // gives 0.5, or 127.5, which the cast cuts to 127. A non-finite depth counts as 0.
    float f = (v[0]->w - 3000.0f) / 3000.0f;
    if (!std::isfinite(f)) f = 0.0f;
    f = f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f);
    o.lod = static_cast<uint8_t>(f * 255.0f);
    if (o.allowFp) {
        bool any = false;
        float best = 0.0f;
        for (int u = 0; u < 2; u++) {
            GfxTexFootprint fp;
            // A unit that is not sampled or whose footprint cannot be computed is skipped. If both
            // are skipped, the depth-based fraction stands.
            if (!s.sampled[u] || !gfx_compute_texcoord_footprint_for_unit(v, metrics, u, &s.dims[u], &fp)) continue;
            best = any ? std::fmax(best, fp.footprint) : fp.footprint;
            any = true;
        }
        // The larger footprint of the two units is used, limited to 0..1. This path rounds, so 0.5
        // becomes 128 here.
        if (any) o.lod = static_cast<uint8_t>(std::lround((best < 0.0f ? 0.0f : (best > 1.0f ? 1.0f : best)) * 255.0f));
    }
    // Applied last, so the override wins over both the depth and the footprint.
    if (lodOverride() >= 0) o.lod = static_cast<uint8_t>(lodOverride());
    return o;
}

// The vertices, in the attribute order the program declares, and the triangle's sort record.
void vertexStage(const GfxLoadedVertex* const v[3], const DepthFog& df, const ShaderOut& s, uint8_t lod, bool sortable,
                 int32_t room) {
    // Feeds the shadow capture with world positions, independently of the options, so characters
    // and props are captured although they receive no world attributes in the batch.
    if (g_pcSunShadow != 0 && g_pc_view_inv_valid &&
        (g_current_draw_class == GFX_DRAW_CLASS_ROOM || g_current_draw_class == GFX_DRAW_CLASS_CHRPROP)) {
        float world[3][3];
        for (int i = 0; i < 3; i++) std::memcpy(world[i], v[i]->world, sizeof world[i]);
        gfx_shadow_capture_triangle(world, g_current_draw_class);
    }

    const uint32_t opt = s.opt;
    const GfxColorCombiner* comb = s.comb;
    // The backend may leave this function pointer null, which counts as a depth range of -1 to 1.
    const bool zHalf = gfx_rapi->z_is_from_0_to_1 && gfx_rapi->z_is_from_0_to_1();
    const bool withAlpha = (opt & 0x1) != 0;
    float corners[6];
    // Corners are divided by w here and repeated in all three vertices, so each carries the whole
    // triangle's screen-plane shape.
    if (opt & 0x400000)
        for (int i = 0; i < 3; i++) {
            const float w = safeW(v[i]->w);
            corners[i * 2] = v[i]->x / w;
            corners[i * 2 + 1] = v[i]->y / w;
        }
    // Room is secured before the write position is read and before the first float goes in; the
    // writes below have no bounds check of their own.
    if (!gfx_batch_has_room(GFX_BATCH_VERTEX_FLOATS)) gfx_flush();
    float* const start = buf_vbo + buf_vbo_len;
    float* o = start;
    for (int i = 0; i < 3; i++) {
        const GfxLoadedVertex* p = v[i];
        // With z equal to w the depth after the perspective divide is 1, the far end of the range.
        float z = df.backdrop ? p->w : p->z;
        // Maps -w..w to 0..w: with w = 10, a z of -10 becomes 0 and 10 stays 10. The backdrop's z
        // = w is therefore still at the far end.
        if (zHalf) z = (z + p->w) / 2.0f;
        *o++ = p->x;
        *o++ = p->y;
        *o++ = z;
        *o++ = p->w;
        if (opt & 0x400000)
            for (float c : corners) *o++ = c;
        if (opt & 0x20)
            for (int k = 0; k < 3; k++) *o++ = p->world[k];
        if (opt & 0x80) {
            *o++ = p->r / 255.0f;
            *o++ = p->g / 255.0f;
            *o++ = p->b / 255.0f;
        }
        // Units that are not sampled take no space, so the second unit's data may directly follow
        // the position data.
        for (int u = 0; u < 2; u++) {
            if (!s.sampled[u]) continue;
            float ts, tt;
            gfx_compute_vbo_texcoord_for_unit(u, p, &s.dims[u], &ts, &tt);
            *o++ = ts;
            *o++ = tt;
            // Each unit has its own bits for clamp and mask. The values follow the coordinates as
            // S clamp, S mask, T clamp, T mask, and each optional one shifts all that comes after
            // it.
            const uint32_t clampS = u ? 0x400 : 0x100, clampT = u ? 0x800 : 0x200;
            const uint32_t maskS = u ? 0x8000000 : 0x2000000, maskT = u ? 0x10000000 : 0x4000000;
            if (opt & clampS) *o++ = clampValue(s.dims[u].clamp_w, s.dims[u].tex_w);
            if (opt & maskS) *o++ = gfx_get_shader_tile_mask_period(u, 0);
            if (opt & clampT) *o++ = clampValue(s.dims[u].clamp_h, s.dims[u].tex_h);
            if (opt & maskT) *o++ = gfx_get_shader_tile_mask_period(u, 1);
        }
        if (opt & 0x2) {
            *o++ = zlu.fog_color.r / 255.0f;
            *o++ = zlu.fog_color.g / 255.0f;
            *o++ = zlu.fog_color.b / 255.0f;
            *o++ = (df.fog_alpha_from_color ? zlu.fog_color.a : p->fog) / 255.0f;
        }
        // Colour and alpha have separate mappings, so an input's alpha may come from another
        // source than its colour; only the fourth byte of the second lookup is used.
        for (int k = 0; k < s.numInputs && k < GFX_CC_MAX_INPUTS; k++) {
            const GfxColor c = inputSource(comb->shader_input_mapping[0][k], p, lod, s.inDiag);
            *o++ = c.r / 255.0f;
            *o++ = c.g / 255.0f;
            *o++ = c.b / 255.0f;
            if (withAlpha) *o++ = inputSource(comb->shader_input_mapping[1][k], p, lod, s.inDiag).a / 255.0f;
        }
    }
    // The options do not change between vertices, so all three write the same number of floats. A
    // position, one plain texture coordinate pair and one input with alpha make 10 each, or 30 /
    // 3.
    const size_t stride = static_cast<size_t>(o - start) / 3;
    gfx_batch_append_triangle(stride, sortable ? 1 : 0, sortable ? sortKey(v) : 0.0f,
                              reinterpret_cast<uintptr_t>(g_diag_current_cmd_addr), room);
}

// The rest of what the diagnostics read of the draw, filled only when one is on.
void fillDiagDraw(GfxEmitDiagDraw& d, const DepthFog& df, const BlendOut& bo, const ShaderOut& s, const LodOut& lod,
                  bool sortable) {
    d.comb = s.comb;
    d.opts = s.opt;
    // Keeps the blend before the experiments beside the one actually sent, so a probe can tell
    // them apart.
    d.blend_chosen = s.chosenBlend;
    d.blend_sent = bo.mode;
    d.blend = bo.blend;
    d.texedge = bo.edge;
    d.sortable = sortable;
    d.water = (bo.extra & 0x1000000) != 0;
    d.depth_test = df.test;
    d.depth_write = df.write;
    d.fog = df.fog;
    d.fog_alpha_from_color = df.fog_alpha_from_color;
    d.tex_used[0] = s.sampled[0];
    d.tex_used[1] = s.sampled[1];
    // Points into the caller's ShaderOut, which must outlive the probes that read d.
    d.dims = s.dims;
    d.lod = lod.lod;
    d.inputs = s.numInputs;
    d.settex_endpoint = lod.settexEndpoint;
    d.allow_fp = lod.allowFp;
    d.cc_lod = s.usesLodFraction;
}

} // namespace

const char* gfx_room_xlu_emulation_reason() { return s_emulationReason; }

// Front-end draws have no fog at all, and weapons have none unless their switch begins with '1'.
// Other draws keep it while the game's fog flag is set; with the flag clear, room draws and those
// under a room matrix lose it.
int gfx_current_draw_suppresses_room_fog() {
    if (g_current_draw_class == GFX_DRAW_CLASS_FRONTEND) return 1;
    if (g_current_draw_class == GFX_DRAW_CLASS_WEAPON) {
        const char* v = sw::HALVO_LEGACY_WEAPON_FORCED_FOG.text();
        if (!(v && v[0] == '1')) return 1;
    }
    if (*gfx_game.g_FogSkyIsEnabled) return 0;
    if (g_current_draw_class == GFX_DRAW_CLASS_ROOM) return 1;
    return topLevelIsRoom() ? 1 : 0;
}

// The raw word's two halves pick a class, and bit 0x1000 of the effective word completes it. Raw
// 0x00504340 gives blend and edge whatever that bit says, while raw 0x00502078 is opaque and takes
// its edge from the bit.
GfxBlendClass gfx_classify_render_mode(uint32_t raw, uint32_t mode) {
    enum Cls { BLEND, BLEND_EDGE, OPAQUE, COVERAGE, FALLBACK };
    const uint16_t hi = static_cast<uint16_t>(raw >> 16), lo = static_cast<uint16_t>(raw);
    Cls c = FALLBACK;
    if (hi == 0x0050 || hi == 0xC050) {
        c = lo == 0x2078 ? OPAQUE : lo == 0x4340 ? BLEND_EDGE : BLEND;
    } else if (inList(hi, {0x0410, 0x0810, 0x0C18, 0xC410, 0xC810})) {
        c = (lo == 0x2048 || lo == 0x2078) ? OPAQUE : lo == 0x4340 ? BLEND_EDGE : BLEND;
    } else if (inList(hi, {0x0411, 0x0811, 0x0C19, 0xC411, 0xC811})) {
        c = (lo == 0x2048 || lo == 0x2078 || lo == 0x2D58) ? OPAQUE : lo == 0x3078 ? BLEND_EDGE : COVERAGE;
    } else if (hi == 0x0F0A || hi == 0xCF0A) {
        c = lo == 0x4000 ? OPAQUE : COVERAGE;
    } else if (hi == 0xCC18) {
        c = BLEND;
    } else if (hi == 0xCC19) {
        c = COVERAGE;
    } else if (hi == 0x0055) {
        c = lo == 0x2048 ? BLEND : lo == 0x2D58 ? OPAQUE : FALLBACK;
    }
    const bool e0 = (mode & 0x1000) != 0;
    switch (c) {
    case BLEND: return {true, e0};
    case BLEND_EDGE: return {true, true};
    case OPAQUE: return {false, e0};
    // Here the one bit drives both results, so a coverage mode without it is drawn opaque and with
    // no edge.
    case COVERAGE: return {e0, e0};
    // Unlisted modes blend on the edge bit or on a blender pattern: an effective word of
    // 0x00100000 blends without an edge.
    default: return {e0 || (mode & 0x330000) == 0x100000, e0};
    }
}

// 0x4240 is accepted only with the two exact words, and 0xC050 only there: 0x041049D8 passes but
// 0xC05049D8 does not.
bool gfx_is_room_translucent_mode(uint32_t raw) {
    if (raw == 0x00504240u || raw == 0xC0504240u) return true;
    const uint16_t lo = static_cast<uint16_t>(raw);
    return (lo == 0x49D8 || lo == 0x4DD8) &&
           inList(static_cast<uint16_t>(raw >> 16), {0x0050, 0x0410, 0x0810, 0x0C18, 0xC410, 0xC810});
}

// Matches the full 64-bit word against the table and returns an unlisted word unchanged, so
// callers can pass any word.
uint64_t gfx_room_xlu_substitute_combine(uint64_t word) {
    static constexpr uint64_t kTable[][2] = {
        {0x0000000008008000ull, 0x000000000A008000ull}, {0x00100040020A2D12ull, 0x00140040020A2D12ull},
        {0x0010104011010401ull, 0x0014104011410401ull}, {0x00800040020A2D12ull, 0x00A00040020A2D12ull},
        {0x0080004018000401ull, 0x00A000401A000401ull}, {0x0080080008008000ull, 0x00A008000A008000ull},
        {0x0010004000862D12ull, 0x0014004000862D12ull},
    };
    for (const auto& row : kTable)
        if (row[0] == word) return row[1];
    return word;
}

bool gfx_is_eye_intro_strip_material(int tile) {
    // The range test comes first because the tile number indexes zlu.tiles below.
    if (tile < 0 || tile >= 8 || zlu.combine_mode != GFX_CC_WORD_EYE_STRIP) return false;
    const GfxTileDescriptor& t = zlu.tiles[tile];
    if (t.fmt != 4 || t.siz != 1 || t.height != 1 || t.line_size_bytes != 440) return false;
    const GfxTmemLoad& l = zlu.tmem_loads[t.tmem & 511];
    const uint32_t size = l.size;
    // A zero full_line falls back to the load's plain line. Size and line both being 440 means the
    // load held a single row, in step with the tile's height of 1.
    const uint32_t line = l.full_line ? l.full_line : l.line;
    return size == 440 && line == 440;
}

// Runs the stages in order: depth and fog, blend, optional tint, shader and textures, level of
// detail, then the vertices. Each reads what the earlier ones decided, and the backend state is
// settled before a float enters the batch.
void gfx_emit_accepted_triangle(const GfxLoadedVertex* v1, const GfxLoadedVertex* v2, const GfxLoadedVertex* v3,
                                uint8_t from_clipper, uint8_t clip_reasons, const GfxTriMetrics* metrics) {
    if (!gfx_rapi) return;
    // The draw's one diagnostics test: with every probe and trace off, none is reached.
    const bool diag = gfx_diag_any_active();
    GfxEmitDiagDraw d{};
    d.v[0] = v1;
    d.v[1] = v2;
    d.v[2] = v3;
    d.metrics = metrics;
    d.from_clipper = from_clipper;
    d.clip_reasons = clip_reasons;
    d.room = -1;
    // The lookup runs even with diagnostics off, because the blend and sorting choices depend on
    // the list name. A failed lookup gives a null name, which they treat as not being a room list.
    if (!gfx_diag_room_cmd_offset(g_diag_current_cmd_addr, &d.room, &d.room_list, &d.room_offset)) d.room_list = nullptr;

    DepthFog df = depthViewportFog(diag);
    BlendOut bo = blendStage(df, d.room_list);
    // Leaves before the program, blend or textures are touched, though the depth and viewport
    // state has already been updated.
    if (bo.rejected) {
        if (diag)
            gfx_effect_tri_trace_reject("skip_alpha_triangles", v1, v2, v3, metrics, metrics ? metrics->valid : 0,
                                        from_clipper, clip_reasons);
        return;
    }
    d.cc_word = bo.word;
    // Declared at this level because d.v may point into it until the last probe has run.
    GfxLoadedVertex flat[3];
    if (diag) tintStage(d, flat, df, bo);
    ShaderOut s;
    if (!shaderStage(diag, df, bo, d.room_list, s)) return;

    // Translucent room surfaces of the secondary list are sorted back to front before they are drawn.
    const uint32_t mode = zlu.other_mode_l_effective;
    // Requires the final blend mode to be plain alpha, so surfaces moved to a memory or coverage
    // blend are appended without a sort key.
    const bool sortable = d.room_list && std::strcmp(d.room_list, "secondary") == 0 && bo.blend && topLevelIsRoom() &&
                          bo.mode == GFX_BLEND_ALPHA && df.test && !df.write && (mode & 0x10) &&
                          (mode & 0xC00) == 0x800 && !bo.edge && !df.backdrop && !g_sky_tri_mode;
    // Takes d.v rather than the parameters, so a tinted triangle uses its recoloured copies from
    // here on.
    const LodOut lod = lodFraction(d.v, metrics, s, bo.blend);
    if (diag) {
        fillDiagDraw(d, df, bo, s, lod, sortable);
        gfx_diag_emit_before_draw(d);
    }
    vertexStage(d.v, df, s, lod.lod, sortable, d.room);
    gfx_diag_count_emitted_triangle();
    if (diag) gfx_diag_emit_after_draw(d);
}
