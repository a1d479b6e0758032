// gfx_tmem.cpp -- texture image, tile descriptors and texture-memory loads: the commands record
// where loaded bytes come from (bounded by the known memory they lie in) and copy only palettes.
#include "renderer/gfx_diag.h"
#include "renderer/gfx_tmem.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "formats/big_endian.h"
#include "platform/env/switches.h"
#include "platform/log/log_budget.h"
#include "platform/rom/rom.h"
#include "renderer/gfx_address_map.h"
#include "renderer/gfx_combiner.h"
#include "renderer/gfx_emit.h"
#include "renderer/gfx_frame.h"
#include "renderer/gfx_game.h"
#include "renderer/gfx_handlers.h"
#include "renderer/gfx_regions.h"
#include "renderer/gfx_settex.h"
#include "renderer/gfx_state.h"

namespace {

// Switches read on the drawing paths.

} // namespace

// Counts every refused load since the last reset; printing stops after the first kRefusalLogLimit
// of them, but the count goes on.
uint32_t g_gfx_tmem_refused_loads = 0;

namespace {

constexpr uint32_t kRefusalLogLimit = 8;
constexpr uint32_t kMaxGameTextureNumber = 3000;
// A key with this bit set belongs to a game texture, whose bytes do not change, so the tile size
// command leaves its cache entry unmarked.
constexpr uint64_t kGameTextureBit = 1ull << 63;

GfxSourceRegion s_registered[GFX_MAX_TEXTURE_SOURCE_REGIONS];
int s_registeredCount = 0;
const char* s_lastDecision = "";
LogBudget s_footprintLines{LogArea::Renderer, "tex_footprint", 256};

bool tracePipeline() { return gfx_trace_tex_pipeline_enabled(); }
bool stridedFootprintOff() { return sw::HALVO_DISABLE_LOADBLOCK_STRIDED_FOOTPRINT.present(); }
// Off only for a value beginning with '0'.
bool clampSubload() {
    const char* v = sw::HALVO_TILESIZE_CLAMP_SUBLOAD.text();
    return !(v && v[0] == '0');
}
bool traceFootprint() {
    if (!sw::HALVO_TRACE_TEX_FOOTPRINT.present()) return false;
    const int32_t budget = sw::HALVO_TRACE_TEX_FOOTPRINT_BUDGET.integer(256);
    s_footprintLines.setLines(budget);
    return s_footprintLines.take();
}

// The eye strip's rows go through these commands hundreds of times a frame: a run shows its first ones.
LogBudget s_eyeTileLines{LogArea::Renderer, "eye_tile", 96};

// One line per tile or load command while the eye-strip combiner is set: the tile as the command left
// it, its load record and whether the tile now passes the eye-strip material test.
void traceEyeTile(const char* command, uint8_t tile) {
    if (zlu.combine_mode != GFX_CC_WORD_EYE_STRIP || !sw::HALVO_TRACE_EYE_TILE.present()) return;
    if (!s_eyeTileLines.take()) return;
    const GfxTileDescriptor& t = zlu.tiles[tile & 7];
    const GfxTmemLoad& r = zlu.tmem_loads[gfx_tmem_record_index(t.tmem)];
    std::fprintf(stderr,
                 "[EYE-TILE] frame=%d cmd=%s tile=%u fmt=%u siz=%u line=%u tmem=%u size=%ux%u load_addr=%p "
                 "load_size=%u load_line=%u eye=%d\n",
                 g_frame_count_diag, command, tile & 7u, t.fmt, t.siz, t.line_size_bytes, t.tmem, t.width, t.height,
                 reinterpret_cast<void*>(r.addr), r.size, r.full_line ? r.full_line : r.line,
                 gfx_is_eye_intro_strip_material(tile & 7) ? 1 : 0);
}

bool within(uintptr_t addr, uintptr_t start, size_t length, GfxSourceRegion* out) {
    // Subtracting after the addr < start test keeps the comparison from wrapping, and `out` is
    // left alone on failure.
    if (start == 0 || length == 0 || addr < start || addr - start >= length) return false;
    *out = GfxSourceRegion{start, start + length};
    return true;
}

GfxTmemLoad& recordOf(const GfxTileDescriptor& t) { return zlu.tmem_loads[gfx_tmem_record_index(t.tmem)]; }

// Either unit may sample the changed tile, so both are flagged; the bind imports a unit's texture
// again and clears its flag.
void texturesChanged() { zlu.textures_changed[0] = zlu.textures_changed[1] = 1; }

void refuse(const char* command, uint8_t tile, uintptr_t addr) {
    if (g_gfx_tmem_refused_loads++ < kRefusalLogLimit)
        std::fprintf(stderr, "[GFX-TMEM] %s refused: tile=%u source=%p lies outside known memory\n", command,
                     tile, reinterpret_cast<void*>(addr));
}

// Points the record at `offset` bytes into the current image, wanting `want` bytes; the read is cut
// at the end of the memory the image lies in. A null image records a null source; an image outside
// every known region, or an offset past its region, is refused: a null source marked refused.
void placeSource(GfxTmemLoad& r, uint32_t offset, uint32_t want, const char* command, uint8_t tile) {
    const uintptr_t image = zlu.texture_to_load.addr;
    // Even a null or refused source keeps the wanted size, so readers must test the address, not
    // the size.
    r.size = want;
    r.addr = 0;
    r.src_start = r.src_end = 0;
    r.refused = 0;
    if (image == 0) return;
    GfxSourceRegion reg{};
    // The image lies below reg.end once the region is found, so the subtraction cannot wrap. An
    // offset equal to the remaining length is already outside.
    if (!gfx_tmem_source_region(image, &reg) || offset >= reg.end - image) {
        refuse(command, tile, image + offset);
        r.refused = 1;
        return;
    }
    r.addr = image + offset;
    r.src_start = reg.start;
    r.src_end = reg.end;
    // With 256 bytes wanted and 100 left in the region, the size becomes 100; the callers keep the
    // full request in orig_size.
    r.size = static_cast<uint32_t>(std::min<uintptr_t>(want, reg.end - r.addr));
}

// Zero in these fields means no footprint has been chosen, and the sampling code then falls back
// to the load's own size and line.
void clearFootprint(GfxTmemLoad& r) { r.decode_size = r.decode_line = r.render_line = 0; }

// The first step of both texel loads: a load that follows an image kept back for the texture bound
// by number does nothing.
bool skipForSettex(const char* line, const char* event, uint8_t tile) {
    // The skip works once: it is cleared here, so the next load goes through. When no texture is
    // bound by number the load proceeds and the mark stays.
    if (!(zlu.texture_to_load.skip && settex_active)) return false;
    zlu.texture_to_load.skip = 0;
    gfx_log_settex_event(event, nullptr);
    if (tracePipeline()) std::fprintf(stderr, "%s tile=%u settex=%d\n", line, tile, settex_texturenum);
    return true;
}

// Cached textures decoded from the image are checked before their next use, since its bytes may have
// changed (game textures do not).
void forgetCachedImage() {
    const GfxTextureToLoad& img = zlu.texture_to_load;
    if (!img.is_game_texture && img.identity != 0)
        gfx_texture_cache_mark_stale(gfx_texture_cache_match_texture_key, img.identity);
}

// Bytes of t texels of size class s (a 4-bit texel is half a byte).
uint32_t texelBytes(uint32_t t, uint32_t s) { return (t << s) >> 1; }

} // namespace

bool gfx_tmem_source_region(uintptr_t addr, GfxSourceRegion* out) {
    if (addr == 0 || !out) return false;
    uintptr_t s = 0, e = 0;
    // Regions are tried in a fixed order and the first that holds the address sets the bound, so a
    // narrower region found early cuts reads sooner than the wide memory pool tried last. The
    // texture pool's answer is used only if its range really holds the address.
    if (gfx_game.gfx_texpool_region_of(addr, &s, &e) && addr >= s && addr < e) {
        *out = GfxSourceRegion{s, e};
        return true;
    }
    const void* start = nullptr;
    size_t length = 0;
    gfx_get_pc_dl_range(&start, &length);
    if (within(addr, reinterpret_cast<uintptr_t>(start), length, out)) return true;
    gfx_get_pc_vtx_range(&start, &length);
    if (within(addr, reinterpret_cast<uintptr_t>(start), length, out)) return true;
    for (int i = 0; i < s_registeredCount; i++)
        if (within(addr, s_registered[i].start, s_registered[i].end - s_registered[i].start, out)) return true;
    if (within(addr, reinterpret_cast<uintptr_t>(g_romData), g_romData ? g_romSize : 0, out)) return true;
    return within(addr, reinterpret_cast<uintptr_t>(gfx_game.mempPoolBase()), gfx_game.mempPoolSize(), out);
}

void gfx_register_texture_source_region(const void* start, size_t length) {
    const uintptr_t a = reinterpret_cast<uintptr_t>(start);
    // A range whose end would wrap past the top of the address space is dropped along with null
    // and empty ones, since later tests subtract start from end.
    if (!start || length == 0 || a + length < a) return;
    // Registering the same range twice keeps one entry, so a single unregister removes it however
    // often it was added. Overlapping ranges are separate entries.
    for (int i = 0; i < s_registeredCount; i++)
        if (s_registered[i].start == a && s_registered[i].end == a + length) return;
    if (s_registeredCount >= GFX_MAX_TEXTURE_SOURCE_REGIONS) {
        std::fprintf(stderr, "[GFX-TMEM] texture data region %p not registered: all %d slots in use\n", start,
                     GFX_MAX_TEXTURE_SOURCE_REGIONS);
        return;
    }
    s_registered[s_registeredCount++] = GfxSourceRegion{a, a + length};
}

void gfx_unregister_texture_source_region(const void* start, size_t length) {
    const uintptr_t a = reinterpret_cast<uintptr_t>(start);
    // Start and length must both equal the registered ones; a partial match removes nothing.
    for (int i = 0; i < s_registeredCount; i++)
        if (s_registered[i].start == a && s_registered[i].end == a + length) {
            // The look-up takes the first region holding an address, so the order is kept.
            std::copy(s_registered + i + 1, s_registered + s_registeredCount, s_registered + i);
            s_registeredCount--;
            return;
        }
}

const char* gfx_tmem_last_footprint_decision() { return s_lastDecision; }

void gfx_tmem_reset() {
    s_registeredCount = 0;
    g_gfx_tmem_refused_loads = 0;
    s_lastDecision = "";
}

void gfx_dp_set_texture_image(uint32_t, uint32_t siz, uint32_t width, uintptr_t addr, uint64_t identity,
                              bool is_game_texture, bool has_levels) {
    GfxTextureToLoad& t = zlu.texture_to_load;
    t.addr = addr;
    t.siz = static_cast<uint8_t>(siz);
    t.width_field = width;
    t.identity = identity;
    t.is_game_texture = is_game_texture ? 1 : 0;
    t.has_levels = has_levels ? 1 : 0;
    // Other images get a number above kMaxGameTextureNumber, so the palette load never looks up a
    // pool palette for them.
    t.texture_number = is_game_texture ? static_cast<uint32_t>(identity) : 0xFFFFFFFFu;
    // A new image cancels a pending skip, so code that wants the next load skipped has to set the
    // mark after this call.
    t.skip = 0;
    if (tracePipeline())
        std::fprintf(stderr, "[TEX-SETTIMG] addr=%p siz=%u width=%u identity=0x%" PRIx64 " game=%u levels=%u\n",
                     reinterpret_cast<void*>(addr), siz, width + 1, identity, t.is_game_texture, t.has_levels);
}

void gfx_dp_set_tile(uint8_t fmt, uint32_t siz, uint32_t line, uint32_t tmem, uint8_t tile, uint32_t palette,
                     uint32_t cmt, uint32_t maskt, uint32_t shiftt, uint32_t cms, uint32_t masks, uint32_t shifts) {
    GfxTileDescriptor& t = zlu.tiles[tile & 7];
    t.fmt = fmt;
    t.siz = static_cast<uint8_t>(siz);
    // `line` counts 8-byte words: 8 becomes 64 bytes. A 0 stays 0 until the tile size command
    // fills it from the rectangle.
    t.line_size_bytes = line * 8;
    t.tmem = static_cast<uint16_t>(tmem);
    t.palette = static_cast<uint8_t>(palette);
    t.cmt = static_cast<uint8_t>(cmt);
    t.maskt = static_cast<uint8_t>(maskt);
    t.shiftt = static_cast<uint8_t>(shiftt);
    t.cms = static_cast<uint8_t>(cms);
    t.masks = static_cast<uint8_t>(masks);
    t.shifts = static_cast<uint8_t>(shifts);
    texturesChanged();
    traceEyeTile("settile", tile);
}

void gfx_dp_load_block(uint8_t tile, uint32_t lrs) {
    tile &= 7;
    if (skipForSettex("[TEX-SKIP-LOADBLOCK]", "LOADBLOCK-SKIP", tile)) return;
    forgetCachedImage();
    const GfxTextureToLoad& img = zlu.texture_to_load;
    // lrs is the index of the last texel, so 1023 means 1024 texels, or 2048 bytes at siz 2 and
    // 4096 at siz 3.
    const uint32_t n = lrs + 1;
    const uint32_t bytes = img.siz == 2 ? n << 1 : img.siz == 3 ? n << 2 : n;
    GfxTmemLoad& r = recordOf(zlu.tiles[tile]);
    // Clearing the whole record also drops the footprint of the previous load, which would not fit
    // these bytes.
    r = GfxTmemLoad{};
    placeSource(r, 0, bytes, "LOADBLOCK", tile);
    r.key = r.base_key = img.identity;
    // A block has no rows of its own, so the whole length stands as the line. orig_size equal to
    // full_size is how the tile size command recognises contiguous data it may split into rows.
    r.orig_size = r.full_size = r.full_line = r.line = bytes;
    r.has_levels = img.has_levels;
    if (tracePipeline())
        std::fprintf(stderr, "[TEX-LOADBLOCK] tile=%u tmem=%u addr=%p bytes=%u size=%u key=0x%" PRIx64 "\n", tile,
                     zlu.tiles[tile].tmem, reinterpret_cast<void*>(r.addr), bytes, r.size, r.key);
    if (gfx_trace_texture_bytes_window() && gfx_trace_tex_bytes_enabled()) gfx_trace_texture_bytes("loadblock", 0, tile);
    gfx_trace_text_tex_import("loadblock", tile, 0, r);
    texturesChanged();
    gfx_settex_end_binding("LOADBLOCK-CLEAR");
    traceEyeTile("loadblock", tile);
}

void gfx_dp_load_tile(uint8_t tile, uint32_t uls, uint32_t ult, uint32_t lrs, uint32_t lrt) {
    tile &= 7;
    if (skipForSettex("[TEX-SKIP-LOADTILE]", "LOADTILE-SKIP", tile)) return;
    GfxTileDescriptor& t = zlu.tiles[tile];
    GfxTmemLoad& r = recordOf(t);
    t.uls = static_cast<uint16_t>(uls);
    t.ult = static_cast<uint16_t>(ult);
    t.lrs = static_cast<uint16_t>(lrs);
    t.lrt = static_cast<uint16_t>(lrt);
    if (lrs < uls || lrt < ult) {
        r = GfxTmemLoad{};
        t.width = t.height = 0;
        gfx_log_settex_event("LOADTILE-INVALID", "inverted tile rectangle");
        texturesChanged();
        gfx_settex_end_binding("LOADTILE-CLEAR");
        return;
    }
    const GfxTextureToLoad& img = zlu.texture_to_load;
    const uint32_t s = img.siz;
    const uint32_t w = ((lrs - uls) >> 2) + 1, h = ((lrt - ult) >> 2) + 1;
    const uint32_t line = texelBytes(w, s);
    const uint32_t fullLine = texelBytes(img.width_field + 1, s);
    const uint32_t offset = (ult >> 2) * fullLine + texelBytes(uls >> 2, s);
    forgetCachedImage();
    r = GfxTmemLoad{};
    placeSource(r, offset, h * line, "LOADTILE", tile);
    // Adding the offset gives windows at different offsets of one image their own cache keys,
    // while base_key still names the image.
    r.key = img.identity + offset;
    r.base_key = img.identity;
    r.orig_size = h * line;
    // orig_size is below full_size when the window is narrower than the image; the tile size
    // command then steps rows by full_line.
    r.full_size = h * fullLine;
    r.full_line = fullLine;
    r.line = line;
    r.has_levels = img.has_levels;
    t.width = static_cast<uint16_t>((lrs >> 2) + 1);
    t.height = static_cast<uint16_t>((lrt >> 2) + 1);
    if (tracePipeline())
        std::fprintf(stderr,
                     "[TEX-LOADTILE] tile=%u tmem=%u addr=%p offset=%u line=%u full_line=%u rows=%u size=%u "
                     "key=0x%" PRIx64 "\n",
                     tile, t.tmem, reinterpret_cast<void*>(r.addr), offset, line, fullLine, h, r.size, r.key);
    texturesChanged();
    gfx_settex_end_binding("LOADTILE-CLEAR");
    traceEyeTile("loadtile", tile);
}

void gfx_dp_set_tile_size(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt) {
    tile &= 7;
    GfxTileDescriptor& t = zlu.tiles[tile];
    t.uls = uls;
    t.ult = ult;
    t.lrs = lrs;
    t.lrt = lrt;
    const int index = gfx_tmem_record_index(t.tmem);
    GfxTmemLoad& r = zlu.tmem_loads[index];
    if (lrs < uls || lrt < ult) {
        t.width = t.height = 0;
        clearFootprint(r);
        texturesChanged();
        traceEyeTile("settilesize", tile);
        return;
    }
    t.width = static_cast<uint16_t>(((lrs - uls) >> 2) + 1);
    t.height = static_cast<uint16_t>(((lrt - ult) >> 2) + 1);
    // Bytes one row of the rectangle needs. At siz 0 an odd texel rounds up: 0 to 16 is five
    // texels, and (16 >> 3) + 1 = 3 bytes.
    const uint32_t rectLine = t.siz == 2   ? t.width * 2u
                              : t.siz == 3 ? t.width * 4u
                              : t.siz == 1 ? t.width
                                           : ((lrs - uls) >> 3) + 1u;
    // Stays in the descriptor until the tile is set again, and guarantees that the modulo tests
    // below never divide by 0.
    if (t.line_size_bytes == 0) t.line_size_bytes = rectLine;
    const uint32_t tileLine = t.line_size_bytes;
    const bool lod = zlu.tex_lod_enabled && zlu.texture_levels != 0;
    const uint32_t h = t.height;

    // A smaller level of detail loaded with level 0 in one block: this tile reads a window of it.
    const GfxTmemLoad& r0 = zlu.tmem_loads[0];
    if (tile >= 1 && lod && t.tmem >= 1 && t.tmem <= 511 && r0.addr != 0 && r0.size != 0) {
        // Texture memory is addressed in 8-byte words: tmem 256 starts 2048 bytes into the load,
        // and 16 rows of 32 bytes span 512. The sums are 64-bit so they cannot wrap.
        const uint64_t at = uint64_t(t.tmem) * 8, span = uint64_t(h) * tileLine;
        // A window that runs past the loaded bytes is not taken, and the tile keeps its existing
        // record.
        if (at < r0.size && at + span <= r0.size) {
            const uintptr_t addr = r0.addr + static_cast<uintptr_t>(at);
            const uint64_t key = r0.key + at;
            const uint32_t size = static_cast<uint32_t>(span);
            const bool same = r.addr == addr && r.size == size && r.line == tileLine && r.key == key &&
                              r.base_key == r0.base_key;
            if (!(key & kGameTextureBit)) gfx_texture_cache_mark_stale(gfx_texture_cache_match_texture_key, key);
            GfxTmemLoad win = r;
            win.addr = addr;
            win.key = key;
            win.base_key = r0.base_key;
            win.has_levels = r0.has_levels;
            win.orig_size = win.full_size = win.size = size;
            win.full_line = win.line = tileLine;
            win.src_start = r0.src_start;
            win.src_end = r0.src_end;
            win.refused = 0;
            if (!same) clearFootprint(win);
            r = win;
        }
    }

    // The decode footprint: how many rows of how many bytes, taken how far apart.
    const uint32_t S = r.size;
    uint32_t rows = 0, renderLine = 0;
    const char* decision = "tile_rect";
    bool chosen = false, strided = false;
    if (S == 0) {
        rows = h, renderLine = rectLine, chosen = true;
    } else if (lod) {
        if (tileLine >= rectLine && S >= tileLine) {
            // Reads the tile's own rows, h of them if they were all loaded, otherwise as many
            // whole rows as there are.
            if (S >= tileLine * h) rows = h, renderLine = tileLine, decision = "lod_render_line", chosen = true;
            else if (S % tileLine == 0)
                rows = S / tileLine, renderLine = tileLine, decision = "render_line_full", chosen = true;
        }
    } else {
        // 2048 bytes over 16 rows leave 128 bytes each; a 64-byte rectangle row then decodes 1024
        // bytes with rows 128 apart. A tightly packed block passes as well, with S / h equal to
        // rectLine.
        if (r.orig_size == r.full_size && S % h == 0 && S / h >= rectLine) {
            // Several rows side by side in one block: rect-sized rows taken S / h apart.
            if (!stridedFootprintOff()) strided = true;
            else decision = "strided_loadblock_disabled";
        }
        // All loaded rows are decoded, even beyond the rectangle: 2048 bytes at a 64-byte line
        // give 32 rows for a height of 24, where 2048 % 24 rules out the strided case.
        if (!strided && tileLine >= rectLine && S >= tileLine && S % tileLine == 0)
            rows = S / tileLine, renderLine = tileLine, decision = "render_line_full", chosen = true;
    }
    if (strided) {
        r.decode_size = h * rectLine;
        r.render_line = rectLine;
        r.decode_line = S / h;
        decision = "strided_loadblock";
    } else {
        if (!chosen) {
            // The rectangle is larger than the data. With a 128-byte rectangle row, a 64-byte tile
            // line, 1024 bytes and height 32, this decodes 16 rows of 64 bytes instead of 32 rows
            // of 128.
            if (tileLine < rectLine && S % tileLine == 0 && S < rectLine * h && clampSubload())
                rows = std::min(S / tileLine, h), renderLine = tileLine, decision = "subload_clamp";
            else
                rows = h, renderLine = rectLine;
        }
        // Rows of a narrow window lie a whole image row apart in memory, so the step is full_line
        // while render_line stays the decoded width.
        r.decode_line = r.orig_size < r.full_size ? std::max(renderLine, r.full_line) : renderLine;
        r.decode_size = rows * renderLine;
        r.render_line = renderLine;
    }
    s_lastDecision = decision;
    if (traceFootprint()) {
        std::fprintf(stderr,
                     "[TEX-FOOTPRINT] tile=%u tmem=%u size=%u rows=%u rect_line=%u tile_line=%u decode_size=%u "
                     "render_line=%u decode_line=%u decision=%s\n",
                     tile, t.tmem, S, h, rectLine, tileLine, r.decode_size, r.render_line, r.decode_line,
                     s_lastDecision);
    }
    texturesChanged();
    traceEyeTile("settilesize", tile);
}

void gfx_dp_load_tlut(uint8_t tile, uint32_t uls, uint32_t ult, uint32_t lrs, uint32_t lrt) {
    tile &= 7;
    // Cached textures made with the outgoing palettes have to be checked again. The addresses are
    // cleared before the rectangle test, so an inverted load leaves neither set.
    for (uintptr_t& src : zlu.palette_src) {
        if (src) gfx_texture_cache_mark_stale(gfx_texture_cache_match_palette_addr, src);
        src = 0;
    }
    GfxTileDescriptor& t = zlu.tiles[tile];
    t.uls = static_cast<uint16_t>(uls);
    t.ult = static_cast<uint16_t>(ult);
    t.lrs = static_cast<uint16_t>(lrs);
    t.lrt = static_cast<uint16_t>(lrt);
    if (lrs < uls || lrt < ult) {
        texturesChanged();
        return;
    }
    const GfxTextureToLoad& img = zlu.texture_to_load;
    // Palette corners count whole entries, not quarter texels: uls 0 to lrs 255 on one row is 256
    // entries.
    uint32_t count = (lrs - uls + 1) * (lrt - ult + 1);
    const uint32_t start = (img.width_field + 1) * ult + uls;
    // Palettes sit in the upper half of texture memory, so tmem 272 writes from entry 16;
    // positions outside 256 to 511 write from entry 0.
    const int32_t b = static_cast<int32_t>(t.tmem) - 256;
    const uint32_t base = b >= 0 && b <= 255 ? static_cast<uint32_t>(b) : 0;
    count = std::min(count, 256 - base);

    // The palette stored with a pool texture, in host order.
    const uint16_t* hostSrc = nullptr;
    if (img.is_game_texture && img.texture_number <= kMaxGameTextureNumber) {
        int n = 0;
        const uint16_t* pal = gfx_game.texGetPalette(static_cast<int>(img.texture_number), &n);
        n = std::min(n, 256);
        if (pal && n >= 1) {
            const uint32_t un = static_cast<uint32_t>(n);
            // A start inside the palette takes the rest from there. A start beyond it is ignored
            // and the copy begins at entry 0, cut to the palette's length: 16 entries, start 32
            // and count 256 copy 16.
            if (start < un) hostSrc = pal + start, count = std::min(count, un - start);
            else if (count <= un) hostSrc = pal;
            else hostSrc = pal, count = un;
        }
    }
    uintptr_t source = 0;
    uint32_t readable = 0; // entries that may be read from `source`
    if (hostSrc) {
        source = reinterpret_cast<uintptr_t>(hostSrc);
        std::memcpy(&zlu.palette_entries[base], hostSrc, size_t(count) * 2);
    } else if (img.addr != 0) {
        GfxSourceRegion reg{};
        const uint64_t offset = uint64_t(start) * 2;
        if (gfx_tmem_source_region(img.addr, &reg) && offset < reg.end - img.addr) {
            source = img.addr + static_cast<uintptr_t>(offset);
            // Division drops an odd last byte, so a half entry is never read.
            readable = static_cast<uint32_t>(std::min<uintptr_t>(count, (reg.end - source) / 2));
        } else {
            // `readable` stays 0 here, so the loop below fills zeros and never follows the null
            // source.
            refuse("LOADTLUT", tile, img.addr + static_cast<uintptr_t>(offset));
        }
        // Big-endian entries from image memory; those past the region's end read as 0.
        const uint8_t* p = reinterpret_cast<const uint8_t*>(source);
        for (uint32_t i = 0; i < count; i++)
            zlu.palette_entries[base + i] = i < readable ? bigendian::read16(p + 2 * i) : 0;
    } else {
        std::memset(&zlu.palette_entries[base], 0, size_t(count) * 2);
    }
    if (source) {
        if (t.tmem == 256) {
            zlu.palette_src[0] = source;
            // A full palette fills both halves, and the second begins 128 entries, or 256 bytes,
            // after the first.
            if (count == 256) zlu.palette_src[1] = source + 256;
        } else {
            zlu.palette_src[1] = source;
        }
    }
    if (tracePipeline())
        std::fprintf(stderr, "[TEX-TLUT-STATIC] tile=%u tmem=%u start=%u count=%u base=%u src=%p from=%s\n", tile,
                     t.tmem, start, count, base, reinterpret_cast<void*>(source),
                     hostSrc ? "pool" : source ? "image" : "none");
    texturesChanged();
}
