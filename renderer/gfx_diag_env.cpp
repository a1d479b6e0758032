// gfx_diag_env.cpp -- the renderer's diagnostic switches: their list, range and colour syntaxes,
// the one-time reader with its announcements, the skip/only/tint and focus rules, and the gates
// that read their switch on first use.
#include <cctype>
#include <cstdarg>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/env/switches.h"
#include "platform/savedir/savedir.h"
#include "renderer/gfx_diag.h"
#include "renderer/gfx_diag_material.h"
#include "renderer/gfx_diag_probe.h"
#include "renderer/gfx_frame.h"
#include "renderer/gfx_settex.h"
#include "renderer/gfx_sky.h"
#include "renderer/gfx_state.h"
#include "renderer/gfx_texture_cache.h"

GfxDiagEnv g_diag_env;
// Besides the setting itself, -1 here marks the whole set of cells as unread; gfx_check_diag_env()
// tests it, and readCells() leaves 0 or 1.
int32_t g_diag_no_fog = -1;
bool g_diag_verbose;

namespace {

// The registry generation the cells were read at: a test (or the program's own write) that changes
// the readings makes the next use read them again.
uint32_t s_cellsGeneration = 0;

// ---- Syntaxes ----

// One unsigned number starting exactly at p (no blank or sign first); p moves past it.
bool readU64(const char*& p, uint64_t* out) {
    // strtoull would skip blanks and take a sign, so the digit test comes first. Base 0 then picks
    // the base from the prefix: "0x10" is 16, "010" is 8. A number too large for 64 bits becomes
    // the largest one.
    if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
    char* end = nullptr;
    *out = std::strtoull(p, &end, 0);
    p = end;
    return true;
}

// The same with an optional minus sign, cut to 32 bits.
bool readI32(const char*& p, int32_t* out) {
    // Works on a copy of the position, so that a lone minus sign leaves p where it was.
    const char* q = p;
    const bool neg = *q == '-';
    if (neg) q++;
    // The sign is applied in unsigned arithmetic, which wraps without undefined behaviour: "-1"
    // becomes 0xFFFFFFFF and then -1. Larger numbers lose their high bits, so 4294967297 reads as
    // 1.
    uint64_t v = 0;
    if (!readU64(q, &v)) return false;
    p = q;
    *out = static_cast<int32_t>(neg ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v));
    return true;
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Shared walk of the number lists: `endsItem` tells which characters end an item, `read` reads one
// number. A run of separators, commas or blanks, lies between items.
template <typename Num, typename Read>
bool listMatches(const char* list, Num key, bool semicolon, Read read) {
    // A null list matches nothing, and so does an empty one, because the loop below then has no
    // item to look at.
    if (!list) return false;
    auto endsItem = [semicolon](char c) { return c == ',' || isBlank(c) || (semicolon && c == ';'); };
    const char* p = list;
    while (*p) {
        while (*p && endsItem(*p)) p++;
        if (!*p) break;
        // A star at the start of an item matches every key, whatever else the list holds.
        if (*p == '*') return true;
        Num a{};
        if (read(p, &a)) {
            Num b = a;
            // The second number is tried on a copy of the position, so "5-" or "5:x" still counts
            // as plain 5. With signed numbers "-5--2" works as well: -5, the dash, then -2.
            if (*p == ':' || *p == '-') {
                const char* q = p + 1;
                Num c{};
                if (read(q, &c)) {
                    b = c;
                    p = q;
                }
            }
            // The ends may come in either order: "0x20:0x10" accepts 0x18 just as "0x10:0x20"
            // does. Text left after the number is skipped up to the next separator, so "12abc"
            // acts as 12.
            const Num lo = a < b ? a : b, hi = a < b ? b : a;
            if (key >= lo && key <= hi) return true;
        }
        while (*p && !endsItem(*p)) p++;
    }
    return false;
}

// Reads "a" or "a:b" and insists that the text ends there, unlike the lists above. A single number
// gives a range of one, and swapped ends are put in order.
bool rangeTail(const char* p, uint64_t* lo, uint64_t* hi) {
    uint64_t a = 0, b = 0;
    if (!readU64(p, &a)) return false;
    b = a;
    if (*p == ':') {
        p++;
        if (!readU64(p, &b)) return false;
    }
    if (*p) return false;
    *lo = a < b ? a : b;
    *hi = a < b ? b : a;
    return true;
}

// ---- Reading the cells ----

int32_t flag(bool on) { return on ? 1 : 0; }

// A decimal row's number as the diagnostics keep it (32 bits, as atoi gives them), or the default.
int32_t decOr(const PortSwitchDec& s, int32_t def) { return int32_t(s.value().value_or(def)); }

// As atof reads it; unset or empty, non-finite or negative: 1; above 4: 4.
float scaleOf(const PortSwitchFloat& s) {
    const std::optional<double> read = s.loose();
    // No reading means no scaling, so 1 is the neutral result here as well as for values that
    // cannot be used.
    if (!read) return 1.0f;
    const float v = static_cast<float>(*read);
    if (!std::isfinite(v) || v < 0.0f) return 1.0f;
    return v > 4.0f ? 4.0f : v;
}

// Text that does not parse leaves "on" at 0, so a mistyped range is dropped without a message and
// the missing announcement is the sign of it.
GfxDiagRange rangeOf(const char* text) {
    GfxDiagRange r{0, 0, 0};
    if (text && gfx_parse_addr_range(text, &r.lo, &r.hi)) r.on = 1;
    return r;
}

// The room stays -1 unless the whole text parses, so an unused range carries no valid room number.
GfxDiagRoomRange roomRangeOf(const char* text) {
    GfxDiagRoomRange r{0, -1, 0, 0};
    if (text && gfx_parse_room_range(text, &r.room, &r.lo, &r.hi)) r.on = 1;
    else r.room = -1;
    return r;
}

// Callers ask only for a kind that is not zero, so the default stands for both lists together.
const char* kindName(int32_t kind) {
    switch (kind) {
    case GFX_DIAG_DL_PRIMARY: return "primary";
    case GFX_DIAG_DL_SECONDARY: return "secondary";
    default: return "all";
    }
}

// The folder SETTEX dumps go to: the switch's, else the save folder.
const char* settexDumpDir() {
    const char* dir = sw::HALVO_DUMP_SETTEX_DIR.text();
    if (dir && *dir) return dir;
    const char* save = savedirGet();
    return save && *save ? save : ".";
}

// Fills the whole set from the switches, starting from a cleared struct so that nothing of an
// earlier reading survives. It prints nothing itself; announce() reports the result afterwards.
void readCells() {
    GfxDiagEnv& e = g_diag_env;
    e = GfxDiagEnv{};
    // Group A.
    g_diag_verbose = sw::HALVO_VERBOSE.on();
    g_diag_no_fog = flag(sw::HALVO_NO_FOG.present());
    e.fog_linear_depth = flag(sw::HALVO_FOG_USE_LINEAR_DEPTH.present());
    e.tex_only = flag(sw::HALVO_TEX_ONLY.present());
    e.force_point_filter = flag(sw::HALVO_FORCE_POINT_FILTER.present());
    e.force_linear_filter = flag(sw::HALVO_FORCE_LINEAR_FILTER.present());
    e.force_room_point_filter = flag(sw::HALVO_FORCE_ROOM_POINT_FILTER.present());
    // Two switches feed one cell; either of them turns the filter off.
    e.no_ostra_filter = flag(sw::HALVO_DISABLE_Ostra_FILTER.present() || sw::HALVO_DISABLE_Ostra_3POINT.present());
    e.no_shader_clamp = flag(sw::HALVO_DIAG_DISABLE_SHADER_CLAMP.present());
    e.no_shader_tile_mask = flag(sw::HALVO_DIAG_DISABLE_SHADER_TILE_MASK.present());
    e.convert_k4k5 = flag(sw::HALVO_DIAG_CONVERT_K4K5.present());
    const char* lod = sw::HALVO_DIAG_LOD_FRACTION.text();
    // Any text that is not empty forces a fraction: "300" gives 255, "-5" gives 0, and so does a
    // word, as atoi returns 0 for it. Only -1 means no override.
    if (lod && *lod) {
        const int v = std::atoi(lod);
        e.lod_fraction = v < 0 ? 0 : (v > 255 ? 255 : v);
    } else {
        e.lod_fraction = -1;
    }
    e.shade_scale = scaleOf(sw::HALVO_DIAG_SHADE_SCALE);
    e.wireframe = flag(sw::HALVO_WIREFRAME.present());
    e.log_frame = flag(sw::HALVO_LOG_FRAME.present());
    const char* clear = sw::HALVO_CLEAR_RGBA.text();
    // The parser writes the colour only after the whole text was accepted, so a bad text gives
    // neither an override nor a half-filled colour.
    e.clear_override = flag(clear && gfx_parse_rgba(clear, e.clear_rgba));
    e.keep_eye_cc = flag(sw::HALVO_DISABLE_EYE_CC_OVERRIDE.present());
    e.ia8_swap_spec = sw::HALVO_DIAG_SWAP_IA8_NIBBLES.text();
    e.swap_ia8_nibbles = flag(port_env_value_on(e.ia8_swap_spec));
    e.settex_mirror_tex1 = flag(sw::HALVO_DIAG_SETTEX_MIRROR_TEX1.present());
    e.no_settex_linearize = flag(sw::HALVO_DIAG_NO_SETTEX_LINEARIZE.present());
    e.dump_settex_spec = sw::HALVO_DUMP_SETTEX_TEXTURES.text();

    // Group B.
    e.trace_frame = decOr(sw::HALVO_TRACE_FRAME, -1);
    e.trace_shards = flag(sw::HALVO_TRACE_SHARDS.on());
    e.shards_after_frame = decOr(sw::HALVO_TRACE_SHARDS_AFTER_FRAME, 0);
    e.critical_room_shard_log = flag(sw::HALVO_CRITICAL_ROOM_SHARD_LOG.present());
    e.trace_fog_tris = flag(sw::HALVO_TRACE_FOG_TRIANGLES.present());
    e.fog_after_frame = decOr(sw::HALVO_TRACE_FOG_AFTER_FRAME, 0);
    e.trace_tri_rejects = flag(sw::HALVO_TRACE_TRI_REJECTS.present());
    e.tri_rejects_after_frame = decOr(sw::HALVO_TRACE_TRI_REJECTS_AFTER_FRAME, 0);
    e.tri_rejects_room = decOr(sw::HALVO_TRACE_TRI_REJECTS_ROOM, -1);
    e.trace_guard_tris = flag(sw::HALVO_TRACE_GUARD_TRIS.present());
    e.trace_guard_pathology = flag(sw::HALVO_TRACE_GUARD_PATHOLOGY.present());
    e.trace_texrect = flag(sw::HALVO_TRACE_TEXRECT.present());
    e.trace_eye_bind = flag(sw::HALVO_TRACE_EYE_BIND.present());
    e.displaycast_materials = flag(sw::HALVO_TRACE_DISPLAYCAST_MATERIALS.present());
    e.displaycast_all =
        flag(sw::HALVO_TRACE_DISPLAYCAST_MATERIALS_ALL.present() || sw::HALVO_TRACE_MATERIALS_ALL.present());
    e.displaycast_after_frame = decOr(sw::HALVO_TRACE_DISPLAYCAST_MATERIALS_AFTER_FRAME, 0);
    e.displaycast_budget = decOr(sw::HALVO_TRACE_DISPLAYCAST_MATERIALS_BUDGET, 240);
    e.texgen_materials = flag(sw::HALVO_TRACE_TEXGEN_MATERIALS.present());
    // The logo switch is a cell of its own: it counts only while the title logo is shown.
    e.texgen_logo = flag(sw::HALVO_TRACE_QUELLSPAR_LOGO_MATERIALS.present());
    e.texgen_after_frame = decOr(sw::HALVO_TRACE_TEXGEN_MATERIALS_AFTER_FRAME, 0);
    e.texgen_budget = decOr(sw::HALVO_TRACE_TEXGEN_MATERIALS_BUDGET, 96);
    e.texgen_effect = sw::HALVO_TRACE_TEXGEN_MATERIALS_EFFECT.text();
    e.glass_coverage = flag(port_env_value_on(sw::HALVO_TRACE_GLASS_SHARD_COVERAGE.text()));
    e.glass_coverage_after_frame = decOr(sw::HALVO_TRACE_GLASS_SHARD_COVERAGE_AFTER_FRAME, 0);
    e.glass_coverage_budget = decOr(sw::HALVO_TRACE_GLASS_SHARD_COVERAGE_BUDGET, 120);

    // Group C.
    e.debug_cmd = rangeOf(sw::HALVO_DEBUG_CMD_RANGE.text());
    e.debug_room_cmd = roomRangeOf(sw::HALVO_DEBUG_ROOM_CMD_RANGE.text());
    e.debug_room_mode = roomRangeOf(sw::HALVO_DEBUG_ROOM_MODE.text());
    e.debug_dl_room = decOr(sw::HALVO_DEBUG_DL_ROOM, -1);
    e.skip_cmd = rangeOf(sw::HALVO_SKIP_CMD_RANGE.text());
    e.only_cmd = rangeOf(sw::HALVO_ONLY_CMD_RANGE.text());
    e.skip_room_cmd = roomRangeOf(sw::HALVO_SKIP_ROOM_CMD_RANGE.text());
    e.only_room_cmd = roomRangeOf(sw::HALVO_ONLY_ROOM_CMD_RANGE.text());
    e.tint_room_cmd = roomRangeOf(sw::HALVO_TINT_ROOM_CMD_RANGE.text());
    e.skip_room_mode = roomRangeOf(sw::HALVO_SKIP_ROOM_MODE.text());
    e.only_room_mode = roomRangeOf(sw::HALVO_ONLY_ROOM_MODE.text());
    e.tint_room_mode = roomRangeOf(sw::HALVO_TINT_ROOM_MODE.text());
    e.skip_room_dl = gfx_diag_room_dl_kind(sw::HALVO_SKIP_ROOM_DL.text());
    e.tint_room_dl = gfx_diag_room_dl_kind(sw::HALVO_TINT_ROOM_DL.text());
    e.skip_raw_mode = rangeOf(sw::HALVO_SKIP_RAW_MODE.text());
    e.tint_raw_mode = rangeOf(sw::HALVO_TINT_RAW_MODE.text());
    e.skip_tex = rangeOf(sw::HALVO_SKIP_TEX.text());
    e.tint_tex = rangeOf(sw::HALVO_TINT_TEX.text());
    e.skip_sky = flag(sw::HALVO_SKIP_SKY.present());
    e.tint_sky = flag(sw::HALVO_TINT_SKY.present());
    static constexpr uint8_t kTint[4] = {255, 0, 255, 255};
    std::memcpy(e.tint_rgba, kTint, 4);
    // The default tint is copied in first and survives a colour that does not parse.
    if (const char* t = sw::HALVO_TINT_RGBA.text()) gfx_parse_rgba(t, e.tint_rgba);

    // One summary flag lets gfx_diag_triangle_skipped() leave after a single test in normal play.
    // A new skip or only rule must be added here too, or it takes effect only when another one is
    // set.
    e.any_skip = flag(e.skip_cmd.on > 0 || e.only_cmd.on > 0 || e.skip_room_cmd.on > 0 || e.only_room_cmd.on > 0 ||
                      e.skip_room_mode.on > 0 || e.only_room_mode.on > 0 || e.skip_room_dl != 0 ||
                      e.skip_raw_mode.on > 0 || e.skip_tex.on > 0 || e.skip_sky > 0);
    // The same shortcut for gfx_diag_triangle_tinted(); a tint rule left out here would not work
    // by itself.
    e.any_tint = flag(e.tint_room_cmd.on > 0 || e.tint_room_mode.on > 0 || e.tint_room_dl != 0 ||
                      e.tint_raw_mode.on > 0 || e.tint_tex.on > 0 || e.tint_sky > 0);
}

// Adds the newline and flushes, so a line is out even if the program stops abruptly soon after. It
// uses up ap, which the caller must not read again.
void vsay(FILE* f, const char* fmt, va_list ap) {
    std::vfprintf(f, fmt, ap);
    std::fputc('\n', f);
    std::fflush(f);
}

// One announcement line on stdout, flushed.
void say(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void say(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    vsay(stdout, fmt, ap);
    va_end(ap);
}


// Ranges are kept as 64-bit numbers; going through uintptr_t makes the cast to a pointer valid
// where pointers are narrower.
void* ptr(uint64_t v) { return reinterpret_cast<void*>(static_cast<uintptr_t>(v)); }
unsigned u32(uint64_t v) { return static_cast<unsigned>(v); }

// " rgba=(r,g,b,a)" of the tint, or nothing.
struct TintText {
    // The longest text, with four components of 255, is 23 characters and fits with its
    // terminator.
    char text[40] = "";
    explicit TintText(const uint8_t* c) {
        if (c) std::snprintf(text, sizeof text, " rgba=(%u,%u,%u,%u)", c[0], c[1], c[2], c[3]);
    }
};

// A room range of command offsets, or of render-mode words, with the switch's name.
void sayRoomOffsets(const char* what, const GfxDiagRoomRange& r, const PortSwitch& row, const uint8_t* tint = nullptr) {
    if (r.on <= 0) return;
    // The TintText temporary lives until the end of this full expression, so its text is still
    // valid while say() prints it.
    say("[tolvex] %s room=%d 0x%zX:0x%zX%s (%s)", what, r.room, static_cast<size_t>(r.lo), static_cast<size_t>(r.hi),
        TintText(tint).text, row.name());
}
void sayRoomModes(const char* what, const GfxDiagRoomRange& r, const PortSwitch& row, const uint8_t* tint = nullptr) {
    if (r.on <= 0) return;
    say("[tolvex] %s room=%d 0x%08X:0x%08X%s (%s)", what, r.room, u32(r.lo), u32(r.hi), TintText(tint).text,
        row.name());
}

// Reports what readCells() has just stored, so it must run after it. Settings left at their
// neutral value print nothing; a plain run therefore adds no lines.
void announce() {
    const GfxDiagEnv& e = g_diag_env;
    const uint8_t* c = e.tint_rgba;
    if (g_diag_no_fog > 0) say("[tolvex] FOG DISABLED (HALVO_NO_FOG)");
    if (e.fog_linear_depth > 0) say("[tolvex] FOG LINEAR-DEPTH DIAGNOSTIC MODE (HALVO_FOG_USE_LINEAR_DEPTH)");
    if (e.force_point_filter > 0) say("[tolvex] POINT FILTER FORCED (HALVO_FORCE_POINT_FILTER)");
    if (e.force_linear_filter > 0) say("[tolvex] LINEAR FILTER FORCED (HALVO_FORCE_LINEAR_FILTER)");
    if (e.force_room_point_filter > 0) say("[tolvex] ROOM POINT FILTER FORCED (HALVO_FORCE_ROOM_POINT_FILTER)");
    if (e.no_ostra_filter > 0)
        say("[tolvex] Ostra SHADER FILTER DISABLED (HALVO_DISABLE_Ostra_FILTER/HALVO_DISABLE_Ostra_3POINT)");
    if (e.no_shader_clamp > 0) say("[tolvex] DIAG SHADER CLAMP DISABLED (HALVO_DIAG_DISABLE_SHADER_CLAMP)");
    if (e.no_shader_tile_mask > 0)
        say("[tolvex] DIAG SHADER TILE MASK DISABLED (HALVO_DIAG_DISABLE_SHADER_TILE_MASK)");
    if (e.convert_k4k5 > 0) say("[tolvex] DIAG K4/K5 CONVERT ENABLED (HALVO_DIAG_CONVERT_K4K5)");
    if (e.lod_fraction >= 0) say("[tolvex] DIAG LOD FRACTION OVERRIDE %d (HALVO_DIAG_LOD_FRACTION)", e.lod_fraction);
    if (e.shade_scale != 1.0f) say("[tolvex] DIAG SHADE SCALE %.3f (HALVO_DIAG_SHADE_SCALE)", e.shade_scale);
    if (e.wireframe > 0) say("[tolvex] WIREFRAME MODE (HALVO_WIREFRAME)");
    if (e.log_frame > 0) say("[tolvex] FRAME LOGGING (HALVO_LOG_FRAME)");
    if (e.trace_shards > 0) {
        say("[tolvex] SHARD TRACE ENABLED (HALVO_TRACE_SHARDS)");
        if (e.shards_after_frame > 0)
            say("[tolvex] SHARD TRACE AFTER FRAME %d (HALVO_TRACE_SHARDS_AFTER_FRAME)", e.shards_after_frame);
    }
    if (e.trace_fog_tris > 0) {
        say("[tolvex] FOG TRI TRACE ENABLED (HALVO_TRACE_FOG_TRIANGLES)");
        if (e.fog_after_frame > 0)
            say("[tolvex] FOG TRI TRACE AFTER FRAME %d (HALVO_TRACE_FOG_AFTER_FRAME)", e.fog_after_frame);
    }
    if (e.trace_tri_rejects > 0) {
        say("[tolvex] TRI REJECT TRACE ENABLED (HALVO_TRACE_TRI_REJECTS)");
        if (e.tri_rejects_after_frame > 0)
            say("[tolvex] TRI REJECT TRACE AFTER FRAME %d (HALVO_TRACE_TRI_REJECTS_AFTER_FRAME)",
                e.tri_rejects_after_frame);
        if (e.tri_rejects_room >= 0)
            say("[tolvex] TRI REJECT TRACE ROOM %d (HALVO_TRACE_TRI_REJECTS_ROOM)", e.tri_rejects_room);
    }
    if (e.trace_guard_tris > 0) say("[tolvex] GUARD TRI TRACE ENABLED (HALVO_TRACE_GUARD_TRIS)");
    if (e.trace_guard_pathology > 0) say("[tolvex] GUARD PATHOLOGY TRACE ENABLED (HALVO_TRACE_GUARD_PATHOLOGY)");
    if (e.dump_settex_spec)
        say("[tolvex] G_SETTEX TEXTURE DUMP spec=%s dir=%s (HALVO_DUMP_SETTEX_TEXTURES)", e.dump_settex_spec,
            settexDumpDir());
    if (e.swap_ia8_nibbles > 0)
        say("[tolvex] DIAG IA8 NIBBLE SWAP spec=%s (HALVO_DIAG_SWAP_IA8_NIBBLES)", e.ia8_swap_spec);
    // This switch has a cache and an announcement of its own; loading it here places its line
    // among the others instead of at the first texture that asks.
    gfx_diag_ia8_channel_mode_load();
    if (e.settex_mirror_tex1 > 0)
        say("[tolvex] DIAG G_SETTEX TEXEL1 MIRROR ENABLED (HALVO_DIAG_SETTEX_MIRROR_TEX1)");
    if (e.no_settex_linearize > 0)
        say("[tolvex] DIAG G_SETTEX LINEARIZE DISABLED (HALVO_DIAG_NO_SETTEX_LINEARIZE)");
    if (e.displaycast_materials > 0) {
        say("[tolvex] DISPLAY-CAST MATERIAL TRACE ENABLED budget=%d (HALVO_TRACE_DISPLAYCAST_MATERIALS)",
            e.displaycast_budget);
        if (e.displaycast_after_frame > 0)
            say("[tolvex] DISPLAY-CAST MATERIAL TRACE AFTER FRAME %d (HALVO_TRACE_DISPLAYCAST_MATERIALS_AFTER_FRAME)",
                e.displaycast_after_frame);
    }
    // Either switch opens the block, as both share the budget, the effect filter and the starting
    // frame.
    if (e.texgen_materials > 0 || e.texgen_logo > 0) {
        say("[tolvex] TEXGEN MATERIAL TRACE ENABLED budget=%d "
            "(HALVO_TRACE_TEXGEN_MATERIALS/HALVO_TRACE_QUELLSPAR_LOGO_MATERIALS)",
            e.texgen_budget);
        if (e.texgen_effect && *e.texgen_effect)
            say("[tolvex] TEXGEN MATERIAL TRACE EFFECT FILTER %s (HALVO_TRACE_TEXGEN_MATERIALS_EFFECT)",
                e.texgen_effect);
        if (e.texgen_after_frame > 0)
            say("[tolvex] TEXGEN MATERIAL TRACE AFTER FRAME %d (HALVO_TRACE_TEXGEN_MATERIALS_AFTER_FRAME)",
                e.texgen_after_frame);
    }
    if (e.glass_coverage > 0)
        say("[tolvex] GLASS SHARD COVERAGE TRACE ENABLED after=%d budget=%d (HALVO_TRACE_GLASS_SHARD_COVERAGE)",
            e.glass_coverage_after_frame, e.glass_coverage_budget);
    if (e.debug_cmd.on > 0)
        say("[tolvex] DEBUG CMD RANGE %p:%p (HALVO_DEBUG_CMD_RANGE)", ptr(e.debug_cmd.lo), ptr(e.debug_cmd.hi));
    sayRoomOffsets("DEBUG ROOM CMD RANGE", e.debug_room_cmd, sw::HALVO_DEBUG_ROOM_CMD_RANGE);
    sayRoomModes("DEBUG ROOM MODE", e.debug_room_mode, sw::HALVO_DEBUG_ROOM_MODE);
    sayRoomOffsets("TINT ROOM CMD RANGE", e.tint_room_cmd, sw::HALVO_TINT_ROOM_CMD_RANGE, c);
    sayRoomModes("TINT ROOM MODE", e.tint_room_mode, sw::HALVO_TINT_ROOM_MODE, c);
    if (e.tint_room_dl)
        say("[tolvex] TINT ROOM DL kind=%s rgba=(%u,%u,%u,%u) (HALVO_TINT_ROOM_DL)", kindName(e.tint_room_dl), c[0],
            c[1], c[2], c[3]);
    if (e.skip_room_dl) say("[tolvex] SKIP ROOM DL kind=%s (HALVO_SKIP_ROOM_DL)", kindName(e.skip_room_dl));
    if (e.tint_raw_mode.on > 0)
        say("[tolvex] TINT RAW MODE 0x%08X:0x%08X rgba=(%u,%u,%u,%u) (HALVO_TINT_RAW_MODE)", u32(e.tint_raw_mode.lo),
            u32(e.tint_raw_mode.hi), c[0], c[1], c[2], c[3]);
    if (e.skip_raw_mode.on > 0)
        say("[tolvex] SKIP RAW MODE 0x%08X:0x%08X (HALVO_SKIP_RAW_MODE)", u32(e.skip_raw_mode.lo),
            u32(e.skip_raw_mode.hi));
    if (e.tint_tex.on > 0)
        say("[tolvex] TINT TEX %u:%u rgba=(%u,%u,%u,%u) (HALVO_TINT_TEX)", u32(e.tint_tex.lo), u32(e.tint_tex.hi),
            c[0], c[1], c[2], c[3]);
    if (e.skip_tex.on > 0) say("[tolvex] SKIP TEX %u:%u (HALVO_SKIP_TEX)", u32(e.skip_tex.lo), u32(e.skip_tex.hi));
    if (e.tint_sky > 0) say("[tolvex] TINT SKY rgba=(%u,%u,%u,%u) (HALVO_TINT_SKY)", c[0], c[1], c[2], c[3]);
    if (e.skip_sky > 0) say("[tolvex] SKIP SKY (HALVO_SKIP_SKY)");
    if (e.clear_override > 0)
        say("[tolvex] CLEAR RGBA override=(%u,%u,%u,%u) (HALVO_CLEAR_RGBA)", e.clear_rgba[0], e.clear_rgba[1],
            e.clear_rgba[2], e.clear_rgba[3]);
    if (e.skip_cmd.on > 0)
        say("[tolvex] SKIP CMD RANGE %p:%p (HALVO_SKIP_CMD_RANGE)", ptr(e.skip_cmd.lo), ptr(e.skip_cmd.hi));
    sayRoomOffsets("SKIP ROOM CMD RANGE", e.skip_room_cmd, sw::HALVO_SKIP_ROOM_CMD_RANGE);
    sayRoomModes("SKIP ROOM MODE", e.skip_room_mode, sw::HALVO_SKIP_ROOM_MODE);
    if (e.only_cmd.on > 0)
        say("[tolvex] ONLY CMD RANGE %p:%p (HALVO_ONLY_CMD_RANGE)", ptr(e.only_cmd.lo), ptr(e.only_cmd.hi));
    sayRoomOffsets("ONLY ROOM CMD RANGE", e.only_room_cmd, sw::HALVO_ONLY_ROOM_CMD_RANGE);
    sayRoomModes("ONLY ROOM MODE", e.only_room_mode, sw::HALVO_ONLY_ROOM_MODE);
    if (e.debug_dl_room >= 0) say("[tolvex] DEBUG DL ROOM %d (HALVO_DEBUG_DL_ROOM)", e.debug_dl_room);
    if (e.trace_frame >= 0) say("[tolvex] TRACE on frame %d (HALVO_TRACE_FRAME)", e.trace_frame);
}

// ---- Gates read on first use ----

// One gate's reading, taken again only when the registry's readings change.
struct Gate {
    uint32_t generation = 0;
    int32_t on = -1;
    const char* text = nullptr;
    // A negative "on" means never read; the generation test catches readings that have changed
    // since.
    bool stale() const { return on < 0 || generation != g_port_env_generation; }
    void take(bool value, const char* t = nullptr) {
        generation = g_port_env_generation;
        on = value ? 1 : 0;
        text = t;
    }
};

// "keys" points into keyText of the same object. A filled Ia8Mode must therefore not be copied,
// since the copy would go on pointing into the first one.
struct Ia8Mode {
    uint32_t generation = 0;
    int32_t mode = -1;
    const char* keys = nullptr; // null: every key
    char keyText[256] = {};
};
Ia8Mode s_ia8;

struct ScaleGate {
    uint32_t generation = 0;
    // A negative value means not read yet, which works because scaleOf() does not return anything
    // below zero.
    float value = -1.0f;
};
ScaleGate s_roomAlphaScale;

Gate s_ccVerts, s_ccSamples, s_cvgMemory, s_zluMemory, s_stencil, s_a2c, s_texTraces;
// These three share the s_texTraces gate, so they are read together and go stale together.
bool s_textTex, s_texPipeline, s_texBytes;

// The frame last seen and the slots handed out in it. INT32_MIN differs from a normal frame
// number, so the first call starts a new count.
struct GuardBudget {
    int32_t frame = INT32_MIN;
    int32_t count = 0;
};
GuardBudget s_guardBudget;

constexpr int32_t kGuardTriLinesPerFrame = 48;

// An experiment's spec is read on its first test; "what" names it in its enabling line.
bool refresh(Gate& g, const PortSwitchText& row, const char* what) {
    // The announcement sits inside the stale branch: an enabled experiment is reported once per
    // reading and not once per triangle.
    if (g.stale()) {
        const char* t = row.text();
        g.take(port_env_value_on(t), t);
        if (g.on > 0) gfx_diag_err_line("[tolvex] DIAG %s ENABLED spec=%s (%s)", what, t, row.name());
    }
    return g.on > 0;
}

// Tests the gate first, so with the experiment off the spec is not parsed for the key.
bool experiment(Gate& g, const PortSwitchText& row, const char* what, uint64_t key) {
    return refresh(g, row, what) && gfx_diag_spec_matches(g.text, key);
}

// These names are shared by the per-key tests and gfx_diag_xlu_experiments_on(), so the enabling
// line reads the same whichever of them comes first.
constexpr const char* kCvgMemory = "XLU ZLU CVG MEMORY BLEND CC";
constexpr const char* kZluMemory = "XLU ZLU MEMORY BLEND CC";
constexpr const char* kStencil = "XLU COVERAGE STENCIL CC";
constexpr const char* kA2c = "XLU COVERAGE A2C";

void readTexTraces() {
    if (!s_texTraces.stale()) return;
    s_textTex = sw::HALVO_TRACE_TEXT_TEX.present();
    s_texPipeline = sw::HALVO_TRACE_TEX_PIPELINE.present();
    s_texBytes = sw::HALVO_TRACE_TEX_BYTES.present();
    // The gate serves only as a "has been read" mark here; true does not mean that one of the
    // traces is on.
    s_texTraces.take(true);
}

} // namespace

// ---- Syntaxes ----

bool gfx_parse_addr_range(const char* text, uint64_t* lo, uint64_t* hi) {
    // Accepts "0x100" or "0x100:0x200". On failure lo and hi keep their old values, which
    // rangeOf() relies on.
    if (!text) return false;
    uint64_t a = 0, b = 0;
    if (!rangeTail(text, &a, &b)) return false;
    *lo = a;
    *hi = b;
    return true;
}

// Reads "room:a" or "room:a:b": "12:0x40:0x80" is room 12 with 0x40 to 0x80, and "12:0x40" covers
// the single value 0x40. The outputs are written only if the whole text is valid.
bool gfx_parse_room_range(const char* text, int32_t* room, uint64_t* lo, uint64_t* hi) {
    if (!text) return false;
    const char* p = text;
    uint64_t r = 0;
    // The room must fit a signed 32-bit number, or the cast below would change it; a text without
    // a colon is refused too.
    if (!readU64(p, &r) || r > INT32_MAX || *p != ':') return false;
    uint64_t a = 0, b = 0;
    if (!rangeTail(p + 1, &a, &b)) return false;
    *room = static_cast<int32_t>(r);
    *lo = a;
    *hi = b;
    return true;
}

bool gfx_parse_rgba(const char* text, uint8_t out[4]) {
    if (!text) return false;
    // Parsing goes into this copy, so the caller's colour stays as it was on failure. Alpha is 255
    // unless a fourth number is given: "10,20,30" becomes (10,20,30,255).
    uint8_t c[4] = {0, 0, 0, 255};
    const char* p = text;
    for (int i = 0; i < 4; i++) {
        uint64_t v = 0;
        if (i == 3 && *p == '\0') break; // three components, with or without a trailing comma
        if (!readU64(p, &v) || v > 255) return false;
        c[i] = static_cast<uint8_t>(v);
        if (i == 3) break; // what follows the fourth is ignored
        // The text may end without a comma only from the third component on, so "10,20" fails here
        // at i = 1. Other characters, a blank included, are refused.
        if (*p == ',') p++;
        else if (*p != '\0' || i < 2) return false;
    }
    std::memcpy(out, c, 4);
    return true;
}

bool gfx_diag_u64_matches_list(const char* list, uint64_t key) { return listMatches(list, key, false, readU64); }

// Also takes semicolons between items, which the plain number list does not.
bool gfx_diag_texture_key_matches_list(const char* list, uint64_t key) {
    return listMatches(list, key, true, readU64);
}

// Uses the signed reader, so a list can name negative numbers and ranges that start below zero.
bool gfx_diag_texturenum_matches_list(const char* list, int32_t number) {
    return listMatches(list, number, false, readI32);
}

// Looks for an exact "WxH" item, so "32x64, 16X16" accepts 32 by 64 and 16 by 16. Ranges are not
// understood here, but a star accepts any size.
bool gfx_diag_size_matches_list(const char* list, int32_t width, int32_t height) {
    if (!list) return false;
    const char* p = list;
    auto sep = [](char c) { return c == ',' || isBlank(c); };
    while (*p) {
        while (*p && sep(*p)) p++;
        if (!*p) break;
        if (*p == '*') return true;
        int32_t w = 0, h = 0;
        bool wellFormed = false;
        if (readI32(p, &w) && (*p == 'x' || *p == 'X')) {
            p++;
            // The height must be followed by a separator or the end, so "32x64a" is malformed and
            // not taken as 32x64.
            wellFormed = readI32(p, &h) && (*p == '\0' || sep(*p));
            if (wellFormed && w == width && h == height) return true;
        }
        // A size that does not match ends at its separator; a malformed item at the next comma.
        if (!wellFormed)
            while (*p && *p != ',') p++;
    }
    return false;
}

bool gfx_diag_spec_matches(const char* spec, uint64_t key) {
    if (!port_env_value_on(spec)) return false;
    // The text "1" is an on switch for all keys and not the key 1, so this test has to come before
    // the list is parsed.
    if (std::strcmp(spec, "1") == 0 || std::strcmp(spec, "*") == 0) return true;
    return gfx_diag_u64_matches_list(spec, key);
}

// The stderr counterpart of say(): it adds the newline itself, so formats come without one.
void gfx_diag_err_line(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    vsay(stderr, fmt, ap);
    va_end(ap);
}

// The words must match exactly, in lower case. Anything else gives no kind, and the rule that uses
// it stays off.
int32_t gfx_diag_room_dl_kind(const char* text) {
    if (!text) return GFX_DIAG_DL_NONE;
    if (std::strcmp(text, "primary") == 0) return GFX_DIAG_DL_PRIMARY;
    if (std::strcmp(text, "secondary") == 0) return GFX_DIAG_DL_SECONDARY;
    if (std::strcmp(text, "all") == 0) return GFX_DIAG_DL_ALL;
    return GFX_DIAG_DL_NONE;
}

// ---- Reader and selections ----

void gfx_check_diag_env() {
    if (g_diag_no_fog >= 0 && s_cellsGeneration == g_port_env_generation) return;
    // Noted before the reading starts: if the generation moves during it, the next call sees the
    // difference and reads again.
    s_cellsGeneration = g_port_env_generation;
    readCells();
    announce();
}

// Puts the switches back to "not read" and resets the other diagnostic modules along with them.
// The texture trace flags keep their old values, but their gate is cleared, so they are read again
// before use.
void gfx_diag_env_reset() {
    g_diag_no_fog = -1;
    g_diag_env = GfxDiagEnv{};
    s_ia8 = Ia8Mode{};
    s_roomAlphaScale = ScaleGate{};
    // A new Gate must join this list, or it keeps its old reading after a reset until the registry
    // generation changes.
    for (Gate* g : {&s_ccVerts, &s_ccSamples, &s_cvgMemory, &s_zluMemory, &s_stencil, &s_a2c, &s_texTraces})
        *g = Gate{};
    s_guardBudget = GuardBudget{};
    gfx_diag_probe_reset();
    gfx_diag_material_reset();
    gfx_diag_effect_reset();
    gfx_diag_sky_reset();
    gfx_diag_shard_reset();
    gfx_diag_tri_reset();
    gfx_diag_frame_reset();
    gfx_diag_texdump_reset();
}

bool gfx_diag_focus_on() {
    const GfxDiagEnv& e = gfx_diag_env();
    return e.debug_cmd.on > 0 || e.debug_room_cmd.on > 0 || e.debug_dl_room >= 0;
}

// One matching rule is enough: the command address, the room, or the offset inside a room's list.
// The offset lookup comes last and runs only if the room already agrees.
bool gfx_diag_focus_matches(const void* cmd, int32_t room) {
    const GfxDiagEnv& e = gfx_diag_env();
    const uint64_t a = reinterpret_cast<uintptr_t>(cmd);
    if (e.debug_cmd.holds(a)) return true;
    if (e.debug_dl_room >= 0 && e.debug_dl_room == room) return true;
    if (e.debug_room_cmd.on > 0 && room == e.debug_room_cmd.room) {
        int32_t r = -1;
        const char* kind = nullptr;
        uint32_t offset = 0;
        if (gfx_diag_room_cmd_offset(cmd, &r, &kind, &offset) && e.debug_room_cmd.holds(r, offset)) return true;
    }
    return false;
}

namespace {

// What the skip and tint rules look at for the current triangle.
struct TriContext {
    uint64_t addr;
    bool inRoom;
    int32_t room;
    int32_t kind; // GFX_DIAG_DL_PRIMARY or _SECONDARY, 0 outside room lists
    uint32_t offset;
    uint32_t raw, eff;
    bool sky;
};

TriContext currentTriangle() {
    TriContext t{};
    t.addr = reinterpret_cast<uintptr_t>(g_diag_current_cmd_addr);
    const char* kind = nullptr;
    t.inRoom = gfx_diag_room_cmd_offset(g_diag_current_cmd_addr, &t.room, &kind, &t.offset);
    // Inside a room list, whatever is not named "secondary" counts as primary, a missing name
    // included. Zero outside room lists makes the kind tests below fail by themselves.
    t.kind = !t.inRoom ? 0 : (kind && std::strcmp(kind, "secondary") == 0 ? GFX_DIAG_DL_SECONDARY : GFX_DIAG_DL_PRIMARY);
    t.raw = zlu.other_mode_l;
    t.eff = zlu.other_mode_l_effective;
    t.sky = g_sky_tri_mode;
    return t;
}

// The raw render-mode word, or failing that the effective one, in the room's range.
bool modeIn(const GfxDiagRoomRange& r, const TriContext& t) { return r.holds(t.room, t.raw) || r.holds(t.room, t.eff); }

bool settexIn(const GfxDiagRange& r) {
    // The sign is tested before the cast: -1 would turn into the largest 64-bit number and could
    // fall into an open-ended range.
    return settex_active && settex_texturenum >= 0 && r.holds(static_cast<uint64_t>(settex_texturenum));
}

} // namespace

// Decides from the current command, render mode, texture and sky state, not from the vertices. A
// matching skip rule drops the triangle, and each active "only" rule drops what it does not cover,
// so several of them must be met together.
bool gfx_diag_triangle_skipped(const GfxLoadedVertex*, const GfxLoadedVertex*, const GfxLoadedVertex*) {
    const GfxDiagEnv& e = gfx_diag_env();
    if (e.any_skip <= 0) return false;
    const TriContext t = currentTriangle();
    if (e.skip_cmd.holds(t.addr)) return true;
    if (t.inRoom && e.skip_room_cmd.holds(t.room, t.offset)) return true;
    // An "only" rule that is off must be left out by its "on" flag first; otherwise its empty
    // range would drop every triangle.
    if (e.only_cmd.on > 0 && !e.only_cmd.holds(t.addr)) return true;
    if (t.inRoom && modeIn(e.skip_room_mode, t)) return true;
    // Kinds are compared as bits, so one test covers a single list kind or both of them.
    if ((e.skip_room_dl & t.kind) != 0) return true;
    if (e.skip_raw_mode.holds(t.raw)) return true;
    if (settexIn(e.skip_tex)) return true;
    if (e.skip_sky > 0 && t.sky) return true;
    // Geometry outside the room lists is dropped as well, because it cannot be in the wanted room
    // range.
    if (e.only_room_cmd.on > 0 && !(t.inRoom && e.only_room_cmd.holds(t.room, t.offset))) return true;
    if (e.only_room_mode.on > 0 &&
!(t.inRoom && modeIn(e.only_room_mode, t)))
        return true;
    return false;
}

// The colour is copied only on true; on false rgba is left as the caller had it. Rules are joined
// by "or", so the first match is enough.
bool gfx_diag_triangle_tinted(uint8_t rgba[4]) {
    const GfxDiagEnv& e = gfx_diag_env();
    if (e.any_tint <= 0) return false;
    const TriContext t = currentTriangle();
    const bool tinted = (t.inRoom && e.tint_room_cmd.holds(t.room, t.offset)) ||
                        (t.inRoom && modeIn(e.tint_room_mode, t)) ||
                        (e.tint_room_dl & t.kind) != 0 || e.tint_raw_mode.holds(t.raw) || settexIn(e.tint_tex) ||
                        (e.tint_sky > 0 && t.sky);
    if (tinted) std::memcpy(rgba, e.tint_rgba, 4);
    return tinted;
}

// ---- Gates ----

void gfx_diag_ia8_channel_mode_load() {
    Ia8Mode& m = s_ia8;
    if (m.mode >= 0 && m.generation == g_port_env_generation) return;
    m = Ia8Mode{};
    m.generation = g_port_env_generation;
    // Set before the text is looked at, so an empty or unknown setting is also remembered as read
    // and is not parsed again for each texture.
    m.mode = GFX_IA8_MODE_DEFAULT;
    const char* t = sw::HALVO_DIAG_IA8_CHANNEL_MODE.text();
    if (!t || !*t || std::strcmp(t, "0") == 0 || std::strcmp(t, "default") == 0) return;
    const char* colon = std::strchr(t, ':');
    // In "rgb:0x10,0x20" the word is the first 3 characters and the rest is the key list.
    const size_t n = colon ? static_cast<size_t>(colon - t) : std::strlen(t);
    // Comparing the lengths too keeps "rg" or "rgbx" from passing as "rgb".
    auto is = [&](const char* w) { return std::strlen(w) == n && std::strncmp(t, w, n) == 0; };
    if (is("rgb") || is("rgb-alpha") || is("rgb_from_alpha")) m.mode = GFX_IA8_MODE_RGB_FROM_ALPHA;
    else if (is("alpha") || is("alpha-intensity") || is("alpha_from_intensity"))
        m.mode = GFX_IA8_MODE_ALPHA_FROM_INTENSITY;
    else if (is("swap") || is("swap_nibbles")) m.mode = GFX_IA8_MODE_SWAP;
    if (m.mode == GFX_IA8_MODE_DEFAULT) return;
    // "rgb:" with nothing after the colon leaves keys null, which means all keys. A list longer
    // than 255 characters is cut off.
    if (colon && colon[1]) {
        std::snprintf(m.keyText, sizeof m.keyText, "%s", colon + 1);
        m.keys = m.keyText;
    }
    // Indexed by the mode value, so the order here must stay that of the GFX_IA8_MODE constants.
    static const char* const kNames[4] = {"default", "rgb_from_alpha", "alpha_from_intensity", "swap"};
    say("[tolvex] DIAG IA8 CHANNEL MODE mode=%s keys=%s (HALVO_DIAG_IA8_CHANNEL_MODE)", kNames[m.mode],
        m.keys ? m.keys : "*");
}

// Loads on demand, so it may be called before gfx_check_diag_env(). A key outside the list gets
// the default mode.
int32_t gfx_diag_ia8_channel_mode_for(uint64_t key) {
    gfx_diag_ia8_channel_mode_load();
    const Ia8Mode& m = s_ia8;
    if (m.mode == GFX_IA8_MODE_DEFAULT) return GFX_IA8_MODE_DEFAULT;
    return !m.keys || gfx_diag_texture_key_matches_list(m.keys, key) ? m.mode : GFX_IA8_MODE_DEFAULT;
}

// Caches the clamped scale, from 0 to 4 with 1 as neutral, and reports it once per reading if it
// differs from 1.
float gfx_diag_room_alpha_env_scale() {
    ScaleGate& g = s_roomAlphaScale;
    if (g.value < 0.0f || g.generation != g_port_env_generation) {
        g.generation = g_port_env_generation;
        g.value = scaleOf(sw::HALVO_DIAG_ROOM_ALPHA_ENV_SCALE);
        if (g.value != 1.0f)
            gfx_diag_err_line("[tolvex] DIAG ROOM ALPHA ENV SCALE %.4f (HALVO_DIAG_ROOM_ALPHA_ENV_SCALE)", g.value);
    }
    return g.value;
}

bool gfx_trace_settex_material_cc_verts_enabled() {
    if (s_ccVerts.stale()) {
        s_ccVerts.take(sw::HALVO_TRACE_SETTEX_MATERIAL_CC_VERTS.on());
        if (s_ccVerts.on > 0)
            gfx_diag_err_line("[tolvex] TRACE SETTEX MATERIAL CC VERTS ENABLED (HALVO_TRACE_SETTEX_MATERIAL_CC_VERTS)");
    }
    return s_ccVerts.on > 0;
}

bool gfx_trace_settex_material_cc_samples_enabled() {
    if (s_ccSamples.stale()) {
        s_ccSamples.take(sw::HALVO_TRACE_SETTEX_MATERIAL_CC_SAMPLES.on());
        if (s_ccSamples.on > 0)
            gfx_diag_err_line("[tolvex] TRACE SETTEX MATERIAL CC SAMPLES ENABLED (HALVO_TRACE_SETTEX_MATERIAL_CC_SAMPLES)");
    }
    return s_ccSamples.on > 0;
}

bool gfx_diag_xlu_zlu_cvg_memory_blend_cc_enabled(uint64_t combiner_id) {
    return experiment(s_cvgMemory, sw::HALVO_DIAG_XLU_ZLU_CVG_MEMORY_BLEND_CC,
                      kCvgMemory,
                      combiner_id);
}

bool gfx_diag_xlu_zlu_memory_blend_cc_enabled(uint64_t combiner_id) {
    return experiment(s_zluMemory, sw::HALVO_DIAG_XLU_ZLU_MEMORY_BLEND_CC,
                      kZluMemory,
                      combiner_id);
}

bool gfx_diag_xlu_coverage_stencil_cc_enabled(uint64_t combiner_id) {
    return experiment(s_stencil, sw::HALVO_DIAG_XLU_COVERAGE_STENCIL_CC,
                      kStencil,
                      combiner_id);
}

// Unlike the three tests above, this spec is compared with the raw render-mode word and not with a
// combiner id.
bool gfx_diag_xlu_coverage_a2c_enabled(uint32_t raw_render_mode) {
    return experiment(s_a2c, sw::HALVO_DIAG_XLU_COVERAGE_A2C,
                      kA2c, raw_render_mode);
}

bool gfx_diag_xlu_experiments_on() {
    // The four readings go into variables first, because joining the calls with "||" would stop at
    // the first one that is on and leave the others unread and unannounced.
    const bool a = refresh(s_cvgMemory, sw::HALVO_DIAG_XLU_ZLU_CVG_MEMORY_BLEND_CC, kCvgMemory);
    const bool b = refresh(s_zluMemory, sw::HALVO_DIAG_XLU_ZLU_MEMORY_BLEND_CC, kZluMemory);
    const bool c = refresh(s_stencil, sw::HALVO_DIAG_XLU_COVERAGE_STENCIL_CC, kStencil);
    const bool d = refresh(s_a2c, sw::HALVO_DIAG_XLU_COVERAGE_A2C, kA2c);
    return a || b || c || d;
}

bool gfx_critical_room_shard_logging_enabled() {
    const GfxDiagEnv& e = gfx_diag_env();
    // The shard trace brings this logging with it, so one switch is enough for both.
    return e.critical_room_shard_log > 0 || e.trace_shards > 0;
}

// True if at least one of the diagnostics listed below is on; a new trace that prints where a
// vertex came from has to be added to this list.
bool gfx_trace_vtx_source_enabled() {
    const GfxDiagEnv& e = gfx_diag_env();
    const bool focus = gfx_diag_focus_on();
    return e.trace_shards > 0 || e.trace_fog_tris > 0 || e.trace_tri_rejects > 0 || e.trace_guard_tris > 0 ||
           e.trace_guard_pathology > 0 || focus || gfx_trace_settex_material_cc_verts_enabled() ||
           sw::HALVO_EFFECT_TRI_TRACE.boolean(0);
}

// Each true hands out one of 48 slots in the current frame, so ask only when a line will be
// written. The 49th call in a frame gets false, and the next frame starts afresh.
bool gfx_guard_tri_trace_slot() {
    if (gfx_diag_env().trace_guard_tris <= 0 || !g_executing_guard_dl) return false;
    GuardBudget& b = s_guardBudget;
    if (b.frame != g_frame_count_diag) {
        b.frame = g_frame_count_diag;
        // The call that opens a new frame takes a slot itself, so the count starts at 1 and not at
        // 0.
        b.count = 1;
        return true;
    }
    if (b.count >= kGuardTriLinesPerFrame) return false;
    b.count++;
    return true;
}

bool gfx_trace_text_tex_enabled() {
    readTexTraces();
    return s_textTex;
}

// The switch is tested first, so the address lookup is skipped while the trace is off.
bool gfx_trace_text_tex_active(uintptr_t src_addr) { return gfx_trace_text_tex_enabled() && gfx_addr_is_font_data(src_addr); }

bool gfx_trace_tex_pipeline_enabled() {
    readTexTraces();
    return s_texPipeline;
}

bool gfx_trace_tex_bytes_enabled() {
    readTexTraces();
    return s_texBytes;
}
