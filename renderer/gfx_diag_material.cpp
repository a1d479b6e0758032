// gfx_diag_material.cpp -- the material trace lines: their switch cells and gates, and the lines
// that show how a triangle's combiner, render mode, texture units, colours and vertices resolved.
#include "renderer/gfx_diag_material.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/env/switches.h"
#include "renderer/gfx_address_map.h"
#include "renderer/gfx_diag.h"
#include "renderer/gfx_diag_probe.h"
#include "renderer/gfx_frame.h"
#include "renderer/gfx_game.h"
#include "renderer/gfx_regions.h"
#include "renderer/gfx_settex.h"
#include "renderer/gfx_settex_sample.h"
#include "renderer/gfx_state.h"
#include "renderer/gfx_tmem.h"

namespace {

// Builds one-line stderr reports of how a textured triangle was resolved, for four separate
// traces: settex, display cast, bullet impact and texgen. Each emitter runs its gates first, then
// spends a line budget, then composes the line through small add helpers that read the triangle
// record and the renderer's current global state. The settex and bullet traces keep their switches
// in file-level cells that are reread when the switch generation moves, while the other two take
// theirs from the shared diagnostics environment. All lines are assembled in static buffers, so
// one line must be finished before the next begins. The vertex and sample texts are optional tails
// of the settex line and can also be produced by themselves.
constexpr int32_t kSettexBudget = 120;
// Used when the budget switch has no value. A switch value of 0 silences the trace, and a negative
// one lifts the limit.
constexpr int32_t kBulletBudget = 64;
// The three flags are tested against a triangle's opts. This one makes the shade centroid a flat
// mean, the fog flag does the same for the fog factor, and the texcoord flag changes just the word
// printed after tex=.
constexpr uint32_t kNoPerspInputs = 0x8000;
constexpr uint32_t kNoPerspFog = 0x10000;
constexpr uint32_t kNoPerspTexcoord = 0x4000;
// The SETTEX line: head, then both optional texts.
constexpr size_t kLineBytes = 2048 + GFX_MATERIAL_VERTEX_TEXT_BYTES + GFX_MATERIAL_SAMPLE_TEXT_BYTES;

// The cells the SETTEX and bullet-impact traces read on their first call (again only when the
// switch registry's readings change).
struct Cells {
    // The starting values mark a cell as unread: enabled is -1 until a reader stores 0 or 1. Code
    // that looks at after or budget has to run its reader first, or it would see these
    // placeholders.
    uint32_t generation = 0;
    int32_t enabled = -1;
    int32_t after = -2;
    int32_t budget = INT32_MIN;
    const char* effect = nullptr;
    bool effectRead = false;
    // Either an unread cell or a changed generation forces a full reload. The reload also restores
    // the budget, so lines already spent are forgotten once the switch readings change.
    bool stale() const { return enabled < 0 || generation != g_port_env_generation; }
};
Cells s_settex, s_bullet;

int32_t decOr(const PortSwitchDec& s, int32_t def) { return int32_t(s.value().value_or(def)); }

// Does nothing while the cells are current, so the emitter can call it for each triangle. The
// announcement is printed once per reload, and only when the trace is on.
void readSettexCells() {
    Cells& c = s_settex;
    if (!c.stale()) return;
    // Clearing before refilling leaves no value from an earlier generation behind.
    c = Cells{};
    c.generation = g_port_env_generation;
    const char* spec = sw::HALVO_TRACE_SETTEX_MATERIAL_CC.now();
    c.enabled = port_env_value_on(spec) ? 1 : 0;
    c.after = decOr(sw::HALVO_TRACE_SETTEX_MATERIAL_CC_AFTER_FRAME, 0);
    c.budget = decOr(sw::HALVO_TRACE_SETTEX_MATERIAL_CC_BUDGET, kSettexBudget);
    if (c.enabled > 0) {
        std::fprintf(stderr, "[tolvex] TRACE SETTEX MATERIAL CC spec=%s (HALVO_TRACE_SETTEX_MATERIAL_CC)\n", spec);
        std::fflush(stderr);
    }
}

// Follows the same pattern as the settex reader, but also keeps the effect filter's text and
// prints no announcement.
void readBulletCells() {
    Cells& c = s_bullet;
    if (!c.stale()) return;
    c = Cells{};
    c.generation = g_port_env_generation;
    c.enabled = sw::HALVO_TRACE_BULLET_IMPACT_MATERIALS.on() ? 1 : 0;
    c.after = decOr(sw::HALVO_TRACE_BULLET_IMPACT_MATERIALS_AFTER_FRAME, 0);
    c.budget = decOr(sw::HALVO_TRACE_BULLET_IMPACT_MATERIALS_BUDGET, kBulletBudget);
    c.effect = sw::HALVO_TRACE_BULLET_IMPACT_MATERIALS_EFFECT.text();
    c.effectRead = true;
}

// 0 stops, negative is no limit, positive counts the lines left.
bool budgetOpen(int32_t budget) { return budget != 0; }
// Only a positive budget counts down. From 120, the 120th line brings it to 0, which closes the
// gate, while -1 stays -1 and never runs out.
void spend(int32_t& budget) {
    if (budget > 0) budget--;
}

// A null on either side gives false, so callers can pass a missing effect label straight in and
// have it rejected.
bool contains(const char* hay, const char* needle) { return hay && needle && std::strstr(hay, needle) != nullptr; }

// Appends to one fixed buffer, cut at its end; lines leave flushed.
class Text {
public:
    // The buffer belongs to the caller and must outlive this object. Terminating it at once means
    // a line with nothing added is still a valid empty string.
    Text(char* buf, size_t size) : buf_(buf), size_(size) {
        if (size_) buf_[0] = '\0';
    }
    // The format positions are 2 and 3 because the implicit object argument counts as the first.
    void add(const char* fmt, ...) __attribute__((format(printf, 2, 3))) {
        // Stops when only the terminator's byte is left, so additions after a cut are dropped
        // whole.
        if (len_ + 1 >= size_) return;
        va_list ap;
        va_start(ap, fmt);
        const int n = std::vsnprintf(buf_ + len_, size_ - len_, fmt, ap);
        va_end(ap);
        // vsnprintf returns the length it wanted, not what it wrote, so the sum is capped. With
        // size 10 and length 6, an 8-character piece stores 3 characters and the length becomes 9,
        // not 14. Without the cap the next call would write past the end. A negative result leaves
        // the length as it was.
        if (n > 0) len_ = std::min(size_ - 1, len_ + static_cast<size_t>(n));
    }
    size_t length() const { return len_; }
    void emit() const {
        std::fputs(buf_, stderr);
        std::fflush(stderr);
    }

private:
    char* buf_;
    size_t size_;
    size_t len_ = 0;
};

// Shared by all four emitters. Each one starts a fresh Text at the front of it and emits before
// returning, so an emitter must not be entered while another is still building its line.
char s_line[kLineBytes];
char s_vertexText[GFX_MATERIAL_VERTEX_TEXT_BYTES];
char s_sampleText[GFX_MATERIAL_SAMPLE_TEXT_BYTES];

void* ptr(uintptr_t p) { return reinterpret_cast<void*>(p); }
unsigned long long ull(uint64_t v) { return static_cast<unsigned long long>(v); }
// Rounds to the nearest whole texel instead of truncating, so 63.6 prints as 64.
unsigned dim(float v) { return static_cast<unsigned>(std::lround(v)); }

// The load record is found through the tile's texture-memory address, not its number, so two tiles
// at the same address report the same load. The mask keeps the index within 0 to 7.
const GfxTmemLoad& loadOfTile(int tile) { return zlu.tmem_loads[gfx_tmem_record_index(zlu.tiles[tile & 7].tmem)]; }

// Recomputes the id from the combiner word and options. The input table is a required output of
// the call and is discarded here. The settex filter list is matched against this id, not against
// effcc.
uint64_t triangleCc(const GfxMaterialTri& t) {
    uint8_t inputs[2][GFX_CC_MAX_INPUTS];
    return gfx_cc_compute_id(t.cc_word, t.opts, inputs);
}

const char* blendName(int32_t blend) { return blend == 1 ? "alpha" : "disabled"; }

// The name of the blend emulation the render mode and experiments would choose.
const char* apiBlendName(const GfxMaterialTri& t) {
    const uint32_t r = zlu.other_mode_l;
    // In the terms of the texgen line's mode_decode, this needs aa, imrd, clr_on_cvg and force_bl
    // set, with cvg_x_alpha and alpha_cvg clear. It also fixes the two-bit fields at bits 8 and 10
    // to 1 and 2.
    const bool pattern = (r & 0x7FC8) == 0x49C8;
    // The memory-blend experiments are asked first because they take precedence over the stencil
    // and coverage choices below. If neither applies, an alpha triangle falls through to those
    // later tests. A blend of 0 fails this test and ends as disabled.
    if (t.alpha && (t.blend & 1)) {
        if ((t.tex_used[0] || t.tex_used[1]) && pattern && gfx_diag_xlu_zlu_cvg_memory_blend_cc_enabled(t.effcc))
            return "alpha_zlu_cvg_memory";
        // Unlike the coverage variant above, this one needs neither a used texture nor the full
        // mode pattern.
        if (gfx_diag_xlu_zlu_memory_blend_cc_enabled(t.effcc)) return "alpha_zlu_memory";
    } else if (t.blend == 0) {
        return "disabled";
    }
    if (pattern && gfx_diag_xlu_coverage_stencil_cc_enabled(t.effcc)) return "alpha_cvg_wrap_stencil";
    // A looser test than the pattern: 0x49C8 masked with 0x4C88 is 0x4888, so every mode that fits
    // the pattern fits here too. A pattern mode whose stencil experiment is off can therefore
    // still be reported as alpha_coverage.
    if ((r & 0x4C88) == 0x4888) return gfx_diag_xlu_coverage_a2c_enabled(r) ? "alpha_coverage" : "alpha";
    return "alpha";
}

// ---- Groups shared by the lines ----

void addCombinerIds(Text& l, uint64_t cc, const GfxMaterialTri& t) {
    // Prints the raw and the effective low mode word side by side, so a reader can see when the
    // renderer has altered what was requested.
    l.add(" cc=0x%016llx effcc=0x%016llx combcc=0x%016llx opts=0x%08X oml_raw=0x%08X oml=0x%08X omh=0x%08X "
          "geom=0x%08X first=%u base=%u",
          ull(cc), ull(t.effcc), ull(t.comb->shader_id0), t.opts, zlu.other_mode_l, zlu.other_mode_l_effective,
          zlu.other_mode_h, zcu.geometry_mode, zlu.first_tile, t.base_tile);
}

void addMaps(Text& l, const GfxColorCombiner* c) {
    const uint8_t* m = c->shader_input_mapping[0];
    const uint8_t* a = c->shader_input_mapping[1];
    l.add(" mapC=(%u,%u,%u,%u,%u,%u,%u) mapA=(%u,%u,%u,%u,%u,%u,%u)", m[0], m[1], m[2], m[3], m[4], m[5], m[6], a[0],
          a[1], a[2], a[3], a[4], a[5], a[6]);
}

void addFlagsAndDepth(Text& l, const GfxMaterialTri& t) {
    l.add(" blend=%s alpha=%d fog=%d texedge=%d noise=%d depth=(%d,%d,%d,%d,%d)", blendName(t.blend), t.alpha, t.fog,
          t.texedge, t.noise, t.depth_test, t.depth_upd, t.depth_cmp, t.depth_prim, t.depth_mode);
}

// The sizes are printed for both units whether used or not, so they mean something only where the
// matching tex_used flag is 1.
void addUnitsUsed(Text& l, const GfxMaterialTri& t) {
    l.add(" tex_used=(%d,%d) tex_wh=(%u,%u)/(%u,%u)", t.tex_used[0], t.tex_used[1], dim(t.dims[0].tex_w),
          dim(t.dims[0].tex_h), dim(t.dims[1].tex_w), dim(t.dims[1].tex_h));
}

// The run the cast-roll and bullet-impact lines share after their head.
void addCombinerAndUnits(Text& l, const GfxMaterialTri& t) {
    addCombinerIds(l, triangleCc(t), t);
    l.add(" inputs=%u", t.inputs);
    addMaps(l, t.comb);
    addFlagsAndDepth(l, t);
    addUnitsUsed(l, t);
}

void addSamplers(Text& l) {
    const GfxRenderingState& r = rendering_state;
    l.add(" sampler_linear=(%d,%d) sampler_wrap=(%u,%u)/(%u,%u) bound=(%u,%u)", r.sampler_linear[0],
          r.sampler_linear[1], r.sampler_cms[0], r.sampler_cmt[0], r.sampler_cms[1], r.sampler_cmt[1],
          r.texture_ids[0], r.texture_ids[1]);
}

// A tile descriptor and the load record of its texture-memory address; the bullet-impact line
// leaves out the shifts and the address.
void addTile(Text& l, int unit, int td, bool full) {
    const GfxTileDescriptor& d = zlu.tiles[td & 7];
    l.add(" tile%d={td=%u fmt=%u siz=%u cms=%u cmt=%u pal=%u", unit, static_cast<unsigned>(td), d.fmt, d.siz, d.cms,
          d.cmt, d.palette);
    if (full) l.add(" shift=%u,%u", d.shifts, d.shiftt);
    l.add(" ul=%u,%u lr=%u,%u wh=%u,%u", d.uls, d.ult, d.lrs, d.lrt, d.width, d.height);
    if (full) l.add(" tmem=%u", d.tmem);
    l.add(" line=%u}", d.line_size_bytes);
    const GfxTmemLoad& ld = loadOfTile(td);
    l.add(" load%d={addr=%p size=%u full=%u line=%u dsize=%u dline=%u key=0x%llx}", unit, ptr(ld.addr), ld.size,
          ld.full_size, ld.line, ld.decode_size, ld.render_line ? ld.render_line : ld.line, ull(ld.key));
}

// Both units are listed even when the triangle samples only one, after the base tile has been
// turned into a pair by the same rule that other callers can use.
void addTiles(Text& l, const GfxMaterialTri& t, bool full) {
    int tiles[2];
    gfx_material_unit_tiles(t.base_tile, t.two_tile, tiles);
    addTile(l, 0, tiles[0], full);
    addTile(l, 1, tiles[1], full);
}

void addColor(Text& l, const char* name, const GfxColor& c) { l.add(" %s=(%u,%u,%u,%u)", name, c.r, c.g, c.b, c.a); }

// The fog label is a parameter because the settex line's sample text already uses fogc for the fog
// value at the centroid. That line passes fogrgba here to keep the two apart.
void addColors(Text& l, const char* fogName, const GfxMaterialTri& t) {
    addColor(l, "prim", zlu.prim_color);
    addColor(l, "env", zlu.env_color);
    addColor(l, fogName, zlu.fog_color);
    for (int i = 0; i < 3; i++) l.add(" shade%d=(%u,%u,%u,%u)", i, t.v[i]->r, t.v[i]->g, t.v[i]->b, t.v[i]->a);
}

void addUvRaw(Text& l, const GfxMaterialTri& t) {
    l.add(" uvraw=(%.2f,%.2f;%.2f,%.2f;%.2f,%.2f)", t.v[0]->u, t.v[0]->v, t.v[1]->u, t.v[1]->v, t.v[2]->u, t.v[2]->v);
}

void addUvn(Text& l, const GfxMaterialTri& t) {
    for (int u = 0; u < 2; u++) {
        // Zeroed for each unit, so an unused unit prints zeros and the line keeps the same fields
        // for every triangle.
        float st[3][2] = {};
        if (t.tex_used[u])
            for (int i = 0; i < 3; i++) gfx_compute_vbo_texcoord_for_unit(u, t.v[i], &t.dims[u], &st[i][0], &st[i][1]);
        l.add(" uvn%d=(%.6f,%.6f;%.6f,%.6f;%.6f,%.6f)", u, st[0][0], st[0][1], st[1][0], st[1][1], st[2][0], st[2][1]);
    }
}

void addClips(Text& l, const GfxMaterialTri& t) {
    for (int i = 0; i < 3; i++)
        l.add(" clip%d=(%.2f,%.2f,%.2f,%.2f)", i, t.v[i]->x, t.v[i]->y, t.v[i]->z, t.v[i]->w);
}

void addNdc(Text& l, const GfxTriMetrics& m) {
    // Without valid metrics the numbers are replaced by zeros, so ndc_ok must be read before the
    // box and area.
    const bool ok = m.valid != 0;
    l.add(" ndc_ok=%d ndc=[%.3f,%.3f]-[%.3f,%.3f] area=%.6f mixedw=%d", ok, ok ? m.min_x : 0.0f, ok ? m.min_y : 0.0f,
          ok ? m.max_x : 0.0f, ok ? m.max_y : 0.0f, ok ? m.area2 : 0.0f, ok ? m.w_mixed : 0);
}

// A SETTEX tile state: valid, cms, cmt, shifts, shiftt, uls, ult, width, height.
void addSettexTile(Text& l, const char* name, const GfxSettexTileState& s) {
    l.add("%s(%d,%u,%u,%u,%u,%u,%u,%u,%u)", name, s.valid, s.cms, s.cmt, s.shifts, s.shiftt, s.uls, s.ult, s.width,
          s.height);
}

// ---- Sample text helpers ----

// A vertex channel at the centroid: perspective-correct unless `plain` or some w is near 0.
uint8_t centroidByte(const uint8_t c[3], const GfxLoadedVertex* const v[3], bool plain) {
    float value = (static_cast<float>(c[0]) + c[1] + c[2]) / 3.0f;
    // Dividing by a w this small would swamp the sum, so one such vertex is enough to keep the
    // flat mean.
    const bool smallW = std::fabs(v[0]->w) < 1e-4f || std::fabs(v[1]->w) < 1e-4f || std::fabs(v[2]->w) < 1e-4f;
    if (!plain && !smallW) {
        const float s = 1.0f / v[0]->w + 1.0f / v[1]->w + 1.0f / v[2]->w;
        // Vertices with w of opposite sign can cancel. For w of 1, -2 and -2 the reciprocals sum
        // to 0, and the flat mean computed above is kept instead of dividing by it.
        if (std::isfinite(s) && std::fabs(s) >= 1e-4f) {
            // Each channel is weighted by 1/w. For bytes 0, 0, 255 with w 1, 1, 2 this gives 127.5
            // / 2.5 = 51, where the flat mean would be 85.
            value = (c[0] / v[0]->w + c[1] / v[1]->w + c[2] / v[2]->w) / s;
            // Mixed signs of w can push the result outside 0 to 255. The clamp has to come before
            // the cast below, since converting an out-of-range float to a byte is undefined.
            if (!std::isfinite(value) || value < 0.0f) value = 0.0f;
            else if (value > 255.0f) value = 255.0f;
        }
    }
    return static_cast<uint8_t>(value + 0.5f);
}

void add4(Text& l, const char* name, const uint8_t c[4]) { l.add(" %s=(%u,%u,%u,%u)", name, c[0], c[1], c[2], c[3]); }

void addSample(Text& l, int unit, const GfxSettexSample& s) {
    l.add(" uv%d=(%.6f,%.6f) xy%d=(%d,%d)", unit, s.u, s.v, unit, s.x, s.y);
    // Builds the names t0n, t0l and t0p by changing the third character between calls. The unit
    // must be a single digit.
    char name[4] = {'t', static_cast<char>('0' + unit), 'n', '\0'};
    add4(l, name, s.nearest);
    name[2] = 'l';
    add4(l, name, s.linear);
    name[2] = 'p';
    add4(l, name, s.three_point);
}

// ---- Segment forms and the vertex command's operand ----

uint32_t segmentForm(uintptr_t p) {
    // Turns a native address back into segment number and offset, for comparison with addresses in
    // display lists. A result of 0 means that no segment covers it.
    if (!p) return 0;
    int best = 0;
    for (int s = 1; s < GFX_SEGMENT_COUNT; s++) {
        const uintptr_t b = gfx_segment_table[s];
        // A segment qualifies only if its base is at or below the address and the offset fits in
        // 24 bits.
        if (!b || b > p || p - b > 0xFFFFFF) continue;
        // The highest qualifying base wins, which gives the smallest offset. With segment 3 at
        // 0x10000 and segment 5 at 0x18000, address 0x18010 becomes 0x05000010, not 0x03008010. On
        // equal bases the lower segment number stays.
        if (!best || b > gfx_segment_table[best]) best = s;
    }
    return best ? static_cast<uint32_t>(best) << 24 | static_cast<uint32_t>(p - gfx_segment_table[best]) : 0;
}

// The address a console vertex command names: its segment, else the pointer-token map.
uintptr_t vertexCommandSource(const char* kind, uint32_t w1) {
    // Only commands of kind "be" have their operand resolved; the others report a source of 0.
    if (std::strcmp(kind, "be") != 0 || w1 == 0) return 0;
    const uint32_t seg = (w1 >> 24) & 0xF;
    // An operand of 0x05000010 resolves to the base of segment 5 plus 0x10. Segment 0 or an unset
    // base goes to the token lookup below.
    if (seg && gfx_segment_table[seg]) return gfx_segment_table[seg] + (w1 & 0xFFFFFF);
    return gfx_ptr_lookup(w1);
}

const char* decodeName(uint8_t kind) {
    switch (kind) {
    case 0: return "pc";
    case 1: return "qzo-tolvexx";
    case 2: return "qzo-base";
    default: return "?";
    }
}

// The defaults are what gets printed when a piece is unavailable, so the ok flags tell a real zero
// from a missing value. rawVtxOk covers the 16 hex bytes, and rawOk covers the colour taken from
// them.
struct VertexSource {
    uintptr_t cmdSrc = 0;
    bool cmdOk = false;
    const char* cmdKind = "none";
    uint32_t w0 = 0, w1 = 0;
    bool rawOk = false, rawVtxOk = false;
    uint8_t rgba[4] = {0, 0, 0, 0};
    char hex[33] = "00000000000000000000000000000000";
};

VertexSource vertexSource(const GfxLoadedVertex* v) {
    VertexSource s;
    // Must run before the next line, which relies on the kind and second word filled in here.
    s.cmdOk = gfx_loaded_vertex_cmd_words(reinterpret_cast<const void*>(v->cmd_addr), &s.w0, &s.w1, &s.cmdKind);
    s.cmdSrc = vertexCommandSource(s.cmdKind, s.w1);
    // The loader records a source address only for memory it has just read the vertex from.
    if (v->src_addr) {
        const uint8_t* raw = reinterpret_cast<const uint8_t*>(v->src_addr);
        s.rawVtxOk = true;
        static const char kHex[] = "0123456789ABCDEF";
        for (int i = 0; i < 16; i++) {
            s.hex[i * 2] = kHex[raw[i] >> 4];
            s.hex[i * 2 + 1] = kHex[raw[i] & 15];
        }
        // The colour is taken from bytes 12 to 15 only for source kinds 0 to 2. Other kinds still
        // get their hex dump, but their colour stays zero with rawok at 0.
        if (v->source_kind <= 2) {
            s.rawOk = true;
            std::memcpy(s.rgba, raw + 12, 4);
        }
    }
    return s;
}

} // namespace

// ---- Shared pieces ----

void gfx_material_unit_tiles(uint8_t base, bool two_tile, int out[2]) {
    // A base above 7 gives tile 0 for both units. Base 7 has no following tile, so the second unit
    // starts as 0 and changes only under the LOD rule below.
    out[0] = base <= 7 ? base : 0;
    out[1] = base + 1 <= 7 ? base + 1 : 0;
    // Only in this mode can the second unit repeat an existing tile; otherwise it keeps the next
    // one.
    const bool lodMode = zlu.tex_lod_enabled && !zlu.tex_detail && zlu.texture_levels != 0;
    if (!two_tile || !lodMode || base > 7) return;
    if (base == 7) {
        out[1] = 7;
        return;
    }
    const GfxTmemLoad& l = loadOfTile(base + 1);
    // If the next tile's load lacks an address, size or line, the base is used twice. Base 2 with
    // an empty load for tile 3 gives the pair 2, 2 instead of 2, 3.
    if (!(l.addr && l.size && l.line)) out[1] = base;
}

// Samples each used unit at the triangle's centre, interpolates shade and fog there, then
// evaluates the combiner for the nearest, linear and three-point results. Returns the text length,
// cut to the buffer if needed.
size_t gfx_material_sample_text(const GfxMaterialTri& t, char* out, size_t size) {
    Text l(out, size);
    GfxSettexSample s[2] = {};
    bool valid[2] = {false, false};
    for (int u = 0; u < 2; u++)
        if (t.tex_used[u]) valid[u] = gfx_sample_settex_unit_center(t.v, t.opts, u, &t.dims[u], &s[u]);
    // A failed sample is cleared again, so anything the sampler wrote before giving up cannot
    // reach the line as if it were a colour.
    for (int u = 0; u < 2; u++)
        if (!valid[u]) s[u] = GfxSettexSample{};
    l.add("sample=1 sample_valid=(%d,%d) interp=(tex=%s,input=%s) rgba_wh=%ux%u", valid[0], valid[1],
          (t.opts & kNoPerspTexcoord) ? "nopersp" : "persp", (t.opts & kNoPerspInputs) ? "nopersp" : "persp",
          settex_rgba_w, settex_rgba_h);
    addSample(l, 0, s[0]);
    addSample(l, 1, s[1]);

    const GfxLoadedVertex* const* v = t.v;
    const bool plainShade = (t.opts & kNoPerspInputs) != 0;
    uint8_t shade[4];
    // Regrouped by channel, since the centroid helper takes one channel from all three vertices at
    // a time.
    const uint8_t ch[4][3] = {{v[0]->r, v[1]->r, v[2]->r},
                              {v[0]->g, v[1]->g, v[2]->g},
                              {v[0]->b, v[1]->b, v[2]->b},
                              {v[0]->a, v[1]->a, v[2]->a}};
    for (int k = 0; k < 4; k++) shade[k] = centroidByte(ch[k], v, plainShade);
    const uint8_t fogBytes[3] = {v[0]->fog, v[1]->fog, v[2]->fog};
    // The fourth byte is the fog factor: the fog colour's alpha when fog is fixed, otherwise the
    // vertices' fog at the centroid. It follows its own flag, so it can be flat while the shade is
    // perspective-correct.
    const uint8_t fog[4] = {zlu.fog_color.r, zlu.fog_color.g, zlu.fog_color.b,
                            t.fog_fixed ? zlu.fog_color.a : centroidByte(fogBytes, v, (t.opts & kNoPerspFog) != 0)};
    add4(l, "shadec", shade);
    l.add(" lodc=%u", t.lod);
    add4(l, "fogc", fog);

    // These stay zero, and are still printed, unless both units are used and both samples
    // succeeded. Check sample_valid before reading a zero as black.
    uint8_t combN[4] = {}, combL[3][4] = {}, combP[4] = {}, shaderComb[3][4] = {}, shaderFrag[3][4] = {};
    if (t.tex_used[0] && t.tex_used[1] && valid[0] && valid[1]) {
        // The evaluator fills three results. The nearest and three-point passes print only the
        // first and park the others here, while the linear pass prints all three.
        uint8_t unused[2][4];
        gfx_eval_settex_lod_shade_sample(s[0].nearest, s[1].nearest, shade, t.lod, combN, unused[0], unused[1]);
        gfx_eval_settex_lod_shade_sample(s[0].linear, s[1].linear, shade, t.lod, combL[0], combL[1], combL[2]);
        gfx_eval_settex_lod_shade_sample(s[0].three_point, s[1].three_point, shade, t.lod, combP, unused[0],
                                         unused[1]);
        const uint8_t* const t0[3] = {s[0].nearest, s[0].linear, s[0].three_point};
        const uint8_t* const t1[3] = {s[1].nearest, s[1].linear, s[1].three_point};
        // Runs the triangle's own combiner once per filter, keeping the result before and after
        // the fragment stage, so a filtering difference can be told from a combiner one.
        for (int k = 0; k < 3; k++)
            gfx_eval_settex_shader_sample(t.comb, t0[k], t1[k], shade, fog, t.lod, t.fog, t.roommtx,
                                          static_cast<uint32_t>(t.blend), shaderComb[k], shaderFrag[k]);
    }
    add4(l, "combN_float", combN);
    add4(l, "combL_float", combL[0]);
    add4(l, "combL_255", combL[1]);
    add4(l, "combL_256", combL[2]);
    add4(l, "combP_float", combP);
    static const char* const kShader[3][2] = {
        {"shaderN_comb", "shaderN_frag"}, {"shaderL_comb", "shaderL_frag"}, {"shaderP_comb", "shaderP_frag"}};
    for (int k = 0; k < 3; k++) {
        add4(l, kShader[k][0], shaderComb[k]);
        add4(l, kShader[k][1], shaderFrag[k]);
    }
    return l.length();
}

// Traces the three vertices back to their memory and load commands, then sets the source bytes
// beside the loaded values. Returns the text length, which the settex emitter uses to tell whether
// there is text to print.
size_t gfx_material_vertex_text(const GfxMaterialTri& t, char* out, size_t size) {
    Text l(out, size);
    const GfxLoadedVertex* const* v = t.v;
    VertexSource src[3] = {vertexSource(v[0]), vertexSource(v[1]), vertexSource(v[2])};
    l.add("verts=1 vsrc=(%p,%p,%p) vtxcmd=(%p,%p,%p)", ptr(v[0]->src_addr), ptr(v[1]->src_addr), ptr(v[2]->src_addr),
          ptr(v[0]->cmd_addr), ptr(v[1]->cmd_addr), ptr(v[2]->cmd_addr));
    l.add(" vsrcseg=(0x%08X,0x%08X,0x%08X) vtxcmdseg=(0x%08X,0x%08X,0x%08X)", segmentForm(v[0]->src_addr),
          segmentForm(v[1]->src_addr), segmentForm(v[2]->src_addr), segmentForm(v[0]->cmd_addr),
          segmentForm(v[1]->cmd_addr), segmentForm(v[2]->cmd_addr));
    l.add(" vtxcmdsrc=(%p,%p,%p) vtxcmdsrcseg=(0x%08X,0x%08X,0x%08X)", ptr(src[0].cmdSrc), ptr(src[1].cmdSrc),
          ptr(src[2].cmdSrc), segmentForm(src[0].cmdSrc), segmentForm(src[1].cmdSrc), segmentForm(src[2].cmdSrc));
    l.add(" loadseq=(%u,%u,%u) slot=(%u,%u,%u) load=(%u:%u,%u:%u,%u:%u)", static_cast<unsigned>(v[0]->load_seq),
          static_cast<unsigned>(v[1]->load_seq), static_cast<unsigned>(v[2]->load_seq), v[0]->slot, v[1]->slot,
          v[2]->slot, v[0]->first_slot, v[0]->count, v[1]->first_slot, v[1]->count, v[2]->first_slot, v[2]->count);
    l.add(" decode=(%s,%s,%s) vroom=(%d,%d,%d)", decodeName(v[0]->source_kind), decodeName(v[1]->source_kind),
          decodeName(v[2]->source_kind), v[0]->src_room, v[1]->src_room, v[2]->src_room);
    l.add(" rawok=(%d,%d,%d) rawvtxok=(%d,%d,%d) vtxcmdok=(%d,%d,%d) vtxcmdfmt=(%s,%s,%s)", src[0].rawOk, src[1].rawOk,
          src[2].rawOk, src[0].rawVtxOk, src[1].rawVtxOk, src[2].rawVtxOk, src[0].cmdOk, src[1].cmdOk, src[2].cmdOk,
          src[0].cmdKind, src[1].cmdKind, src[2].cmdKind);
    l.add(" vtxcmdw0=(0x%08X,0x%08X,0x%08X) vtxcmdw1=(0x%08X,0x%08X,0x%08X)", src[0].w0, src[1].w0, src[2].w0,
          src[0].w1, src[1].w1, src[2].w1);
    for (int i = 0; i < 3; i++) add4(l, i == 0 ? "rawrgba0" : i == 1 ? "rawrgba1" : "rawrgba2", src[i].rgba);
    for (int i = 0; i < 3; i++) l.add(" rawvtx%d=%s", i, src[i].hex);
    for (int i = 0; i < 3; i++) {
        const uint8_t* r = src[i].rgba;
        // Loaded colour minus source colour, computed as int, so it can be negative: loaded 100
        // against source 128 prints -28. With rawok at 0 the source is all zeros, and the delta is
        // simply the loaded colour.
        l.add(" rawshade_delta%d=(%d,%d,%d,%d)", i, v[i]->r - r[0], v[i]->g - r[1], v[i]->b - r[2], v[i]->a - r[3]);
    }
    for (int i = 0; i < 3; i++) l.add(" ob%d=(%d,%d,%d)", i, v[i]->ob_x, v[i]->ob_y, v[i]->ob_z);
    for (int i = 0; i < 3; i++) l.add(" vuv%d=(%.2f,%.2f)", i, v[i]->u, v[i]->v);
    for (int i = 0; i < 3; i++) l.add(" vclip%d=(%.2f,%.2f,%.2f,%.2f)", i, v[i]->x, v[i]->y, v[i]->z, v[i]->w);
    return l.length();
}

// ---- The four traces ----

bool gfx_trace_settex_material_cc_may_log() { return s_settex.stale() || s_settex.enabled > 0; }

// The tests run from cheap to costly, and the budget is charged only after the id matches, so
// triangles outside the list use up no lines.
void gfx_trace_settex_material_cc_emit(const GfxMaterialTri& t) {
    // Comes before the cells are read, so the switches and the announcement wait for the first
    // triangle drawn with settex active.
    if (!settex_active) return;
    readSettexCells();
    Cells& c = s_settex;
    if (c.enabled <= 0 || !budgetOpen(c.budget)) return;
    if (g_frame_count_diag < c.after) return;
    // The list is the variable's current text; only its on/off state is cached.
    const char* spec = sw::HALVO_TRACE_SETTEX_MATERIAL_CC.now();
    if (!spec || !*spec) return;
    const uint64_t cc = triangleCc(t);
    if (!gfx_diag_u64_matches_list(spec, cc)) return;
    spend(c.budget);

    const size_t verts = gfx_trace_settex_material_cc_verts_enabled()
                             ? gfx_material_vertex_text(t, s_vertexText, sizeof s_vertexText)
                             : 0;
    const size_t samples = gfx_trace_settex_material_cc_samples_enabled()
                               ? gfx_material_sample_text(t, s_sampleText, sizeof s_sampleText)
                               : 0;
    // The buffers are static and still hold the last triangle's text. When a tail is off it must
    // be emptied, or the old text would be printed with this triangle.
    if (!verts) s_vertexText[0] = '\0';
    if (!samples) s_sampleText[0] = '\0';

    Text l(s_line, sizeof s_line);
    l.add("[SETTEX-MATERIAL-CC] frame=%d tri=%d cmd=%p class=%s prop=%d cc=0x%016llx settexcc=0x%016llx "
          "effcc=0x%016llx opts=0x%08X texnum=%d gl=%u wh=%.0fx%.0f type=%u offset=%u minlod=%u lod=%u",
          g_frame_count_diag, g_tri_count_diag, g_diag_current_cmd_addr, gfx_draw_class_name(g_current_draw_class),
          g_current_prop_context.valid ? 1 : 0, ull(cc), ull(cc), ull(t.effcc), t.opts, settex_texturenum,
          settex_gl_tex_id, static_cast<double>(settex_tex_w), static_cast<double>(settex_tex_h), settex_type,
          settex_offset, settex_min_lod, t.lod);
    addSettexTile(l, " tile0=", settex_tile_state[0]);
    addSettexTile(l, " tile1=", settex_tile_state[1]);
    for (int i = 0; i < 2; i++) {
        const GfxSettexTileState& s = settex_tile_state[i];
        l.add(" tilex%d=(%u,%u,%u,%u,%u,%u,%u,%u)", i, s.fmt, s.siz, s.masks, s.maskt, s.line, s.tmem, s.lrs, s.lrt);
    }
    l.add(" tex_used=(%d,%d) blend=%s alpha=%d fog=%d texedge=%d depth=(%d,%d,%d)", t.tex_used[0], t.tex_used[1],
          blendName(t.blend), t.alpha, t.fog, t.texedge, t.depth_test, t.depth_upd, t.depth_cmp);
    addColors(l, "fogrgba", t);
    l.add(" oml_raw=0x%08X oml=0x%08X omh=0x%08X geom=0x%08X", zlu.other_mode_l, zlu.other_mode_l_effective,
          zlu.other_mode_h, zcu.geometry_mode);
    l.add(" lodgate={texlod=%d maxlod=%u cc_lod=%d settex_endpoint=%d allowfp=%d roommtx=%d mirror=%d,%d}",
          zlu.tex_lod_enabled ? 1 : 0, zlu.texture_levels, t.cc_lod, t.settex_endpoint, t.allow_fp, t.roommtx,
          t.mirror[0], t.mirror[1]);
    const GfxTriMetrics& m = *t.metrics;
    float box[4] = {0.0f, 0.0f, 0.0f, 0.0f}, area = 0.0f;
    // Invalid metrics leave the box and area at zero.
    if (m.valid) {
        float w = 0.0f, h = 0.0f;
        gfx_diag_logical_size(&w, &h);
        gfx_diag_logical_box(m.min_x, m.min_y, m.max_x, m.max_y, box);
        // Normalised coordinates span 2 units on each axis, so the scale is half the width times
        // half the height. At 320 by 240 an area2 of 0.5 becomes 9600.
        area = w * m.area2 * h * 0.25f;
    }
    l.add(" screen_bbox=[%.2f,%.2f,%.2f,%.2f] screen_area2=%.2f", box[0], box[1], box[2], box[3], area);
    for (int u = 0; u < 2; u++) {
        // Created anew for each unit, so an unused one prints valid=0 and zeros, not the other
        // unit's footprint.
        GfxTexFootprint fp{};
        if (t.tex_used[u]) gfx_compute_texcoord_footprint_for_unit(t.v, t.metrics, u, &t.dims[u], &fp);
        l.add(" fp%d={valid=%d max=%.6f dudx=%.6f dvdx=%.6f dudy=%.6f dvdy=%.6f}", u, fp.valid, fp.footprint, fp.dsdx,
              fp.dtdx, fp.dsdy, fp.dtdy);
    }
    l.add(" %s %s\n", s_vertexText, s_sampleText);
    l.emit();
}

void gfx_trace_displaycast_material_emit(const GfxMaterialTri& t) {
    const GfxDiagEnv& e = gfx_diag_env();
    if (e.displaycast_materials <= 0 || g_frame_count_diag < e.displaycast_after_frame) return;
    // Below 1 stops this trace, so a negative budget silences it too.
    if (e.displaycast_budget < 1) return;
    // Unless the switch for all triangles is on, this drops those with a valid prop context and
    // those whose draw class is neither unknown nor CHRPROP.
    if (e.displaycast_all <= 0 && (g_current_prop_context.valid || (g_current_draw_class != GFX_DRAW_CLASS_UNKNOWN &&
                                                                     g_current_draw_class != GFX_DRAW_CLASS_CHRPROP)))
        return;
    if (!t.tex_used[0] && !t.tex_used[1]) return;
    // Charged only after every filter has passed. The write goes through g_diag_env because e is a
    // const view.
    g_diag_env.displaycast_budget--;

    Text l(s_line, sizeof s_line);
    const char* label = gfx_current_effect_label();
    l.add("[DISPLAYCAST-MATERIAL] frame=%d tri=%d cmd=%p class=%s effect=%s", g_frame_count_diag, g_tri_count_diag,
          g_diag_current_cmd_addr, gfx_draw_class_name(g_current_draw_class), label ? label : "-");
    addCombinerAndUnits(l, t);
    addSamplers(l);
    l.add(" current_tex=(%p,%p) mirror=(%d,%d)", static_cast<void*>(rendering_state.texture_nodes[0]),
          static_cast<void*>(rendering_state.texture_nodes[1]), t.mirror[0], t.mirror[1]);
    l.add(" settex={active=%d num=%d gl=%u fmt=%u siz=%u wh=%.0fx%.0f type=%u off=%u minlod=%u", settex_active ? 1 : 0,
          settex_texturenum, settex_gl_tex_id, settex_fmt, settex_siz, static_cast<double>(settex_tex_w),
          static_cast<double>(settex_tex_h), settex_type, settex_offset, settex_min_lod);
    addSettexTile(l, " st0=", settex_tile_state[0]);
    addSettexTile(l, " st1=", settex_tile_state[1]);
    l.add("}");
    addTiles(l, t, true);
    addColors(l, "fogc", t);
    for (int i = 0; i < 3; i++) l.add(" uv%d=(%.2f,%.2f)", i, t.v[i]->u, t.v[i]->v);
    addClips(l, t);
    addUvn(l, t);
    addNdc(l, *t.metrics);
    l.add("\n");
    l.emit();
}

void gfx_trace_bullet_impact_material_emit(const GfxMaterialTri& t) {
    readBulletCells();
    Cells& c = s_bullet;
    // The switch is tested before the label: the same lines as the other order, and an idle trace
    // walks no effect ranges.
    if (c.enabled <= 0) return;
    const char* label = gfx_current_effect_label();
    // A missing label fails here too, which is why the line below can print the label without a
    // fallback.
    if (!contains(label, "bullet_impact")) return;
    // An optional second substring that narrows the trace to some bullet-impact effects; empty or
    // unset accepts them all.
    if (c.effect && *c.effect && !contains(label, c.effect)) return;
    if (g_frame_count_diag < c.after || !budgetOpen(c.budget)) return;
    spend(c.budget);

    Text l(s_line, sizeof s_line);
    l.add("[BULLET-IMPACT-MATERIAL] frame=%d tri=%d cmd=%p effect=%s class=%s", g_frame_count_diag, g_tri_count_diag,
          g_diag_current_cmd_addr, label, gfx_draw_class_name(g_current_draw_class));
    addCombinerAndUnits(l, t);
    l.add(" bound=(%u,%u)", rendering_state.texture_ids[0], rendering_state.texture_ids[1]);
    addTiles(l, t, false);
    addColors(l, "fogc", t);
    addUvRaw(l, t);
    addUvn(l, t);
    addNdc(l, *t.metrics);
    l.add("\n");
    l.emit();
}

void gfx_trace_texgen_material_emit(const GfxMaterialTri& t) {
    const GfxDiagEnv& e = gfx_diag_env();
    // Triangles without texture generation leave here, before any menu or label is looked at.
    if (!(zcu.geometry_mode & G_TEXTURE_GEN_BIT)) return;
    if (g_frame_count_diag < e.texgen_after_frame || !budgetOpen(e.texgen_budget)) return;
    const int32_t menu = *gfx_game.current_menu;
    // Two ways in: the general switch, or the logo switch while the current menu is 4.
    if (e.texgen_materials <= 0 && !(e.texgen_logo > 0 && menu == 4)) return;
    const char* label = nullptr;
    const char* filter = e.texgen_effect;
    // An unset or empty filter and a lone * all mean no filtering.
    const bool filtered = filter && *filter && std::strcmp(filter, "*") != 0;
    if (filtered) {
        label = gfx_current_effect_label();
        if (!contains(label, filter)) return;
    }
    if (!t.tex_used[0] && !t.tex_used[1]) return;
    spend(g_diag_env.texgen_budget);
    // Without a filter, the label is needed only for printing, so its lookup waits until the
    // triangle has passed every gate.
    if (!filtered) label = gfx_current_effect_label();

    Text l(s_line, sizeof s_line);
    l.add("[TEXGEN-MATERIAL] frame=%d tri=%d menu=%d timer=%d cmd=%p class=%s effect=%s prop=%d", g_frame_count_diag,
          g_tri_count_diag, menu, *gfx_game.g_MenuTimer, g_diag_current_cmd_addr,
          gfx_draw_class_name(g_current_draw_class), label ? label : "-", g_current_prop_context.valid ? 1 : 0);
    addCombinerIds(l, triangleCc(t), t);
    const uint32_t r = zlu.other_mode_l;
    // The two blender cycles are interleaved in the top 16 bits, two bits per field, so b1 and b2
    // take alternate shifts. A mode of 0x00504240 decodes to b1=(0,0,1,0) and b2=(0,0,1,0).
    auto bits2 = [r](int shift) { return (r >> shift) & 3u; };
    l.add(" mode_decode={z=%s cvg=%s aa=%d imrd=%d clr_on_cvg=%d cvg_x_alpha=%d alpha_cvg=%d force_bl=%d "
          "b1=(%u,%u,%u,%u) b2=(%u,%u,%u,%u)}",
          gfx_diag_zmode_name(r), gfx_diag_cvg_name(r), (r >> 3) & 1, (r >> 6) & 1, (r >> 7) & 1, (r >> 12) & 1,
          (r >> 13) & 1, (r >> 14) & 1, bits2(30), bits2(26), bits2(22), bits2(18), bits2(28), bits2(24), bits2(20),
          bits2(16));
    l.add(" inputs=%u lodfrac=%u texscale=(%u,%u)", t.inputs, t.lod, zcu.texture_scale_s, zcu.texture_scale_t);
    addUnitsUsed(l, t);
    addTiles(l, t, true);
    addSamplers(l);

    const unsigned n = zcu.num_lights;
    static const uint8_t kZero[3] = {0, 0, 0};
    static const int8_t kZeroDir[3] = {0, 0, 0};
    static const float kZeroCoeff[3] = {0.0f, 0.0f, 0.0f};
    // The ambient light is the last entry, after the directional ones: with two lights, entry 0 is
    // directional and entry 1 is ambient. Counts outside 1 to 3 print ambient as zeros.
    const uint8_t* ambient = n >= 1 && n <= 3 ? zcu.lights[n - 1].col : kZero;
    // Light 0 is directional only when at least two lights exist. With one, entry 0 is the ambient
    // light, so the light0 fields print zeros instead of repeating it.
    const uint8_t* col0 = n >= 2 ? zcu.lights[0].col : kZero;
    const int8_t* dir0 = n >= 2 ? zcu.lights[0].dir : kZeroDir;
    const float* coeff0 = n >= 2 ? zcu.light_coeffs[0] : kZeroCoeff;
    l.add(" lights=%u ambient=(%u,%u,%u) light0_col=(%u,%u,%u) light0_dir=(%d,%d,%d) light0_coeff=(%.6f,%.6f,%.6f)", n,
          ambient[0], ambient[1], ambient[2], col0[0], col0[1], col0[2], dir0[0], dir0[1], dir0[2], coeff0[0],
          coeff0[1], coeff0[2]);
    for (int k = 0; k < 2; k++) {
        const int8_t* d = zcu.lookat[k].dir;
        const float* cf = zcu.lookat_coeffs[k];
        const char axis = k == 0 ? 'X' : 'Y';
        l.add(" lookat%c=(%d,%d,%d) lookat%c_coeff=(%.6f,%.6f,%.6f)", axis, d[0], d[1], d[2], axis, cf[0], cf[1], cf[2]);
    }
    addColors(l, "fogc", t);
    addUvRaw(l, t);
    addUvn(l, t);
    addClips(l, t);
    addNdc(l, *t.metrics);
    // blend is what the triangle carries, while api_blend is the emulation its mode and the
    // experiments select, so the two can differ on the same line.
    l.add(" blend=%s api_blend=%s alpha=%d fog=%d texedge=%d noise=%d depth=(%d,%d,%d,%d,%d) mirror=(%d,%d) settex=%d\n",
          blendName(t.blend), apiBlendName(t), t.alpha, t.fog, t.texedge, t.noise, t.depth_test, t.depth_upd,
          t.depth_cmp, t.depth_prim, t.depth_mode, t.mirror[0], t.mirror[1], settex_active ? 1 : 0);
    l.emit();
}

// Returns both cells to unread, so the next use reads the switches again and gets a full budget.
// The display-cast and texgen budgets live in the diagnostics environment and are not touched.
void gfx_diag_material_reset() {
    s_settex = Cells{};
    s_bullet = Cells{};
}
