// gfx_import.cpp -- converts a tile's loaded bytes of any console texel format to RGBA8, with the
// font coverage masks and the intro tint, and binds the result through the texture cache.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/boot/crash.h"
#include "platform/env/switches.h"
#include "platform/log/log_budget.h"
#include "renderer/gfx_diag.h"
#include "renderer/gfx_backend_api.h"
#include "renderer/gfx_emit.h"
#include "renderer/gfx_frame.h"
#include "renderer/gfx_game.h"
#include "renderer/gfx_state.h"
#include "renderer/gfx_texture_cache.h"
#include "renderer/gfx_tmem.h"

namespace {

// Switches read on the drawing paths.

constexpr uint32_t kMaxDecodeBytes = 0x40000;
// Byte lengths of the two raw fonts. gfx_addr_is_font_data takes them as the ends of its address
// ranges, so they must match the font data.
constexpr size_t kFontSmallBytes = 9392;
constexpr size_t kFontLargeBytes = 13632;

// One scratch buffer serves every conversion and each import overwrites it, so its contents hold
// only until the next one.
uint8_t* tex_decode_buf = nullptr;
size_t tex_decode_buf_size = 0;

LogBudget s_rejectLogs{LogArea::Renderer, "tex_reject", 5};
LogBudget s_failLogs{LogArea::Renderer, "tex_import_fail", 20};
LogBudget s_oomLogs{LogArea::Renderer, "tex_import_oom", 8};
LogBudget s_recoverLogs{LogArea::Renderer, "tex_fmt_recover", 8};

// A font switch's number as atoi reads it (unset or empty: the default), kept within [lo, hi].
int fontSwitch(const PortSwitchDec& s, int def, int lo, int hi) {
    // Clamped as a 64-bit number before narrowing, so a huge setting lands on hi instead of
    // wrapping.
    return static_cast<int>(std::clamp<int64_t>(s.loose().value_or(def), lo, hi));
}

// The font coverage ramp: texel values up to the cutoff are clear, from the white point on opaque.
struct FontRamp {
    int cutoff, white;
};

FontRamp fontRamp() {
    const int k = fontSwitch(sw::HALVO_FONT_ALPHA_CUTOFF, 32, 0, 254);
    int w = fontSwitch(sw::HALVO_FONT_ALPHA_WHITE_POINT, 224, 1, 255);
    // Keeps white above the cutoff, since coverage divides by their difference. Cutoff 254 with
    // white 224 becomes 254 and 255.
    if (w <= k) w = k + 1;
    return {k, w};
}

int fontUpscale() { return fontSwitch(sw::HALVO_FONT_UPSCALE, 3, 1, 8); }

bool traceTex() { return sw::HALVO_TRACE_TEX.present(); }

uint8_t coverage(uint8_t b, const FontRamp& r) {
    const int k = r.cutoff, w = r.white;
    if (b <= k) return 0;
    // Linear between the two ends, rounded to nearest. With cutoff 32 and white 224, b = 128 gives
    // (96 * 255 + 96) / 192 = 128; values above 224 exceed 255 and are capped below.
    const int c = ((b - k) * 255 + (w - k) / 2) / (w - k);
    return static_cast<uint8_t>(c > 255 ? 255 : c);
}

// Grows by doubling from 64 KiB, so a need of 100000 gives 131072. Growth may move the buffer:
// take pointers into it only after the call. On failure the old buffer and its size stay valid.
bool growBuffer(size_t need) {
    if (need <= tex_decode_buf_size) return true;
    size_t cap = tex_decode_buf_size ? tex_decode_buf_size : 65536;
    while (cap < need) cap *= 2;
    auto* grown = static_cast<uint8_t*>(std::realloc(tex_decode_buf, cap));
    if (!grown) {
        if (s_oomLogs.take()) {
            std::printf("[TEX-DECODE-OOM] need=%zu current=%zu\n", need, tex_decode_buf_size);
        }
        return false;
    }
    tex_decode_buf = grown;
    tex_decode_buf_size = cap;
    return true;
}

} // namespace

// The pairs the converter handles. siz 0 to 3 means 4, 8, 16 and 32 bits per texel; fmt 0 is RGBA,
// 2 colour-indexed, 3 intensity with alpha, 4 intensity alone.
bool gfx_texel_format_valid(int fmt, int siz) {
    switch (fmt) {
    case 0: return siz == 2 || siz == 3;
    case 2: return siz == 0 || siz == 1;
    case 3: return siz <= 2;
    case 4: return siz == 0 || siz == 1;
    default: return false;
    }
}

namespace {

// Texture 0 on the unit; unless kept, the node bound there leaves the cache.
void unbindUnit(int unit, bool keepCached = false) {
    GfxTextureCacheNode* n = rendering_state.texture_nodes[unit];
    // A node left behind after a failed upload would be found again by its key and taken for a
    // finished texture.
    if (n && n->in_use && !keepCached) gfx_texture_cache_discard_node(n);
    if (gfx_rapi) gfx_rapi->select_texture(unit, 0);
    rendering_state.texture_nodes[unit] = nullptr;
    rendering_state.texture_ids[unit] = 0;
}

void putRgba16(uint8_t* o, uint16_t v) {
    // Widens 5 bits to 8 so that 31 reaches 255; 16 becomes 131. The lowest bit alone decides
    // between clear and opaque.
    o[0] = static_cast<uint8_t>((v >> 11) * 255 / 31);
    o[1] = static_cast<uint8_t>(((v >> 6) & 31) * 255 / 31);
    o[2] = static_cast<uint8_t>(((v >> 1) & 31) * 255 / 31);
    o[3] = (v & 1) ? 255 : 0;
}

// Alpha takes the value too, so intensity texels also act as their own coverage.
void putGrey(uint8_t* o, uint8_t v) { o[0] = o[1] = o[2] = o[3] = v; }

// A palette index: entries beyond the palette take entry 0; without a palette the index is grey.
void putIndexed(uint8_t* o, const GfxTexelPalette& pal, uint32_t index, uint8_t greyValue) {
    if (!pal.entries || pal.count == 0) {
        o[0] = o[1] = o[2] = greyValue;
        o[3] = 255;
        return;
    }
    const uint16_t e = pal.entries[index < pal.count ? index : 0];
    // An ia entry holds intensity in its high byte and alpha in its low one: 0x80FF is grey 128,
    // opaque. Other entries are read like 16-bit RGBA texels.
    if (pal.ia) {
        o[0] = o[1] = o[2] = static_cast<uint8_t>(e >> 8);
        o[3] = static_cast<uint8_t>(e & 255);
    } else {
        putRgba16(o, e);
    }
}

// Bilinear upscale of the coverage grid by f; texels outside the grid count as 0.
bool uploadUpscaledFont(const GfxTexelSource& src, uint32_t tpr, uint32_t rows, int f) {
    const size_t grid = static_cast<size_t>(tpr) * rows;
    const size_t outW = tpr * f, outH = rows * f;
    // Grid and output share one allocation, because a second growth could move the first part. A
    // 16 by 8 glyph image at f = 3 needs 128 + 48 * 24 * 4 = 4736 bytes.
    if (!growBuffer(grid + outW * outH * 4)) return false;
    uint8_t* cov = tex_decode_buf;
    uint8_t* out = tex_decode_buf + grid;
    const FontRamp ramp = fontRamp();
    for (uint32_t y = 0; y < rows; ++y) {
        for (uint32_t x = 0; x < tpr; ++x) {
            // Source rows lie stride bytes apart while the grid is packed. Bytes past the region
            // count as 0. The ramp is applied before interpolation, so the blended edges are not
            // cut off again.
            const size_t o = static_cast<size_t>(y) * src.stride + x;
            cov[static_cast<size_t>(y) * tpr + x] = coverage(o < src.avail ? src.base[o] : 0, ramp);
        }
    }
    auto at = [&](long x, long y) -> float {
        if (x < 0 || y < 0 || x >= static_cast<long>(tpr) || y >= static_cast<long>(rows)) return 0.0f;
        return cov[static_cast<size_t>(y) * tpr + static_cast<size_t>(x)];
    };
    for (size_t y = 0; y < outH; ++y) {
        // Maps the centre of an output pixel back to the grid. At f = 3, rows 0, 1 and 2 land on
        // -0.33, 0 and 0.33, so the middle one reproduces its source row exactly.
        const float gy = (static_cast<float>(y) + 0.5f) / f - 0.5f;
        // A cast rounds toward zero, so negative positions are set to -1 by hand. They never fall
        // below -0.5, which makes -1 their floor.
        const long y0 = gy < 0 ? -1 : static_cast<long>(gy);
        const float fy = gy - static_cast<float>(y0);
        for (size_t x = 0; x < outW; ++x) {
            const float gx = (static_cast<float>(x) + 0.5f) / f - 0.5f;
            const long x0 = gx < 0 ? -1 : static_cast<long>(gx);
            const float fx = gx - static_cast<float>(x0);
            // Blends the four neighbours, first across and then down. Beside the left edge at f =
            // 3, an opaque column gives 255 * 0.67 = 170, so borders fade toward clear.
            const float v = (at(x0, y0) * (1 - fx) + at(x0 + 1, y0) * fx) * (1 - fy) +
                            (at(x0, y0 + 1) * (1 - fx) + at(x0 + 1, y0 + 1) * fx) * fy;
            int c = static_cast<int>(v + 0.5f);
            c = c < 0 ? 0 : (c > 255 ? 255 : c);
            uint8_t* o = out + (y * outW + x) * 4;
            putGrey(o, static_cast<uint8_t>(c));
        }
    }
    // False also covers a failed upload; import_texture then tries the plain size.
    return gfx_rapi->upload_texture(out, static_cast<int>(outW), static_cast<int>(outH));
}

// The diagnostic IA8 choices over decoded texels (intensity in red, green and blue, alpha in alpha):
// the channel mode for the keys it lists, else the nibble swap for the keys its spec names.
int32_t applyIa8Diag(uint8_t* px, size_t texels, uint64_t key) {
    int32_t mode = gfx_diag_ia8_channel_mode_for(key);
    const GfxDiagEnv& e = gfx_diag_env();
    // The swap switch counts only when no channel mode claimed this key. A spec of 1 or * covers
    // every key, others are matched as a list.
    if (mode == GFX_IA8_MODE_DEFAULT && e.swap_ia8_nibbles > 0) {
        const char* spec = e.ia8_swap_spec;
        const bool all = std::strcmp(spec, "1") == 0 || std::strcmp(spec, "*") == 0;
        if (all || gfx_diag_texture_key_matches_list(spec, key)) mode = GFX_IA8_MODE_SWAP;
    }
    if (mode == GFX_IA8_MODE_DEFAULT) return mode;
    for (size_t i = 0; i < texels; ++i, px += 4) {
        // Both values are saved first, since the colour write would destroy the intensity that
        // alpha needs. The two one-way modes each skip one write; the swap does both.
        const uint8_t intensity = px[0], alpha = px[3];
        if (mode != GFX_IA8_MODE_ALPHA_FROM_INTENSITY) px[0] = px[1] = px[2] = alpha;
        if (mode != GFX_IA8_MODE_RGB_FROM_ALPHA) px[3] = intensity;
    }
    return mode;
}

// The dump's name for a conversion; an IA8 texture under a channel mode is named by the mode.
const char* importStage(int fmt, int siz, int32_t ia8Mode) {
    if (fmt == 3 && siz == 1 && ia8Mode != GFX_IA8_MODE_DEFAULT)
        return ia8Mode == GFX_IA8_MODE_RGB_FROM_ALPHA          ? "rgb_from_alpha"
               : ia8Mode == GFX_IA8_MODE_ALPHA_FROM_INTENSITY ? "alpha_from_intensity"
                                                               : "swap";
    // siz stays below 4, so the pair packs into one number without clashes. Among the valid pairs
    // only 8-bit colour-indexed, 2 * 4 + 1, reaches the default.
    switch (fmt * 4 + siz) {
    case 0 * 4 + 2: return "import_texture_rgba16";
    case 0 * 4 + 3: return "import_texture_rgba32";
    case 3 * 4 + 0: return "import_texture_ia4";
    case 3 * 4 + 1: return "import_texture_ia8";
    case 3 * 4 + 2: return "import_texture_ia16";
    case 4 * 4 + 0: return "import_texture_i4";
    case 4 * 4 + 1: return "import_texture_i8";
    case 2 * 4 + 0: return "import_texture_ci4";
    default: return "import_texture_ci8";
    }
}

// Hands converted texels to the texture dump, when it wants this key.
void dumpConverted(const GfxTmemLoad& rec, size_t avail, int unit, int tile, int fmt, int siz, int32_t ia8Mode,
                   const uint8_t* px, uint32_t w, uint32_t h) {
    if (!gfx_diag_dump_loaded_texture_enabled(rec.key)) return;
    const GfxTexDumpSource src{rec.key,        rec.base_key,    rec.addr,        rec.orig_size,
                               rec.line,       rec.full_line,   rec.decode_size, rec.render_line,
                               rec.decode_line, static_cast<uint32_t>(avail), rec.has_levels != 0};
    gfx_diag_dump_loaded_texture(importStage(fmt, siz, ia8Mode), src, unit, tile, static_cast<uint32_t>(fmt),
                                 static_cast<uint32_t>(siz), px, static_cast<int>(w), static_cast<int>(h));
}

} // namespace

// Writes tpr * rows * 4 bytes at out, with no gap between rows whatever the source stride.
// row_bytes bounds each source row, so a texel beyond it never picks up bytes of the gap or of the
// next row. A negative tint means none; font and tint affect 8-bit intensity texels only.
void gfx_convert_texels_rgba8(const GfxTexelSource& src, int fmt, int siz, uint32_t tpr, uint32_t rows,
                              uint32_t row_bytes, const GfxTexelPalette& pal, int palette_number, bool font, int tint,
                              uint8_t* out) {
    const FontRamp ramp = font ? fontRamp() : FontRamp{0, 1};
    for (uint32_t y = 0; y < rows; ++y) {
        uint8_t* row = out + static_cast<size_t>(y) * tpr * 4;
        for (uint32_t x = 0; x < tpr; ++x) {
            uint8_t* o = row + x * 4;
            if (siz == 2) {
                // A texel not wholly inside the row becomes transparent black: with row_bytes 7,
                // texel 3 would need bytes 6 and 7.
                if (x * 2 + 2 > row_bytes) { putGrey(o, 0); continue; }
                const uint16_t v = src.u16(y, x * 2);
                if (fmt == 0) putRgba16(o, v);
                else {
                    o[0] = o[1] = o[2] = static_cast<uint8_t>(v >> 8);
                    o[3] = static_cast<uint8_t>(v & 255);
                }
            } else if (siz == 3) {
                if (x * 4 + 4 > row_bytes) { putGrey(o, 0); continue; }
                const uint32_t v = src.u32(y, x * 4);
                o[0] = static_cast<uint8_t>(v >> 24);
                o[1] = static_cast<uint8_t>(v >> 16);
                o[2] = static_cast<uint8_t>(v >> 8);
                o[3] = static_cast<uint8_t>(v);
            } else if (siz == 1) {
                const uint8_t b = x < row_bytes ? src.byte(y, x) : 0;
                if (fmt == 3) {
                    // Times 17 spreads 4 bits over the full byte: 15 gives 255, 8 gives 136.
                    o[0] = o[1] = o[2] = static_cast<uint8_t>((b >> 4) * 17);
                    o[3] = static_cast<uint8_t>((b & 15) * 17);
                } else if (fmt == 4) {
                    uint8_t v = font ? coverage(b, ramp) : b;
                    // The tint scales the value after the font ramp, so it does not shift the
                    // cutoff: 200 under tint 128 becomes 100.
                    if (tint >= 0) v = static_cast<uint8_t>(v * tint / 255);
                    putGrey(o, v);
                } else {
                    putIndexed(o, pal, b, b);
                }
            } else {
                const uint8_t b = (x >> 1) < row_bytes ? src.byte(y, x >> 1) : 0;
                // Two texels share a byte, the even one in the high half: 0xA3 holds 10, then 3.
                const uint8_t n = (x & 1) ? (b & 15) : (b >> 4);
                if (fmt == 3) {
                    // Three bits of intensity and one of alpha: n = 11 gives grey 5 * 36 = 180,
                    // opaque. The brightest step, 7, gives 252.
                    o[0] = o[1] = o[2] = static_cast<uint8_t>((n >> 1) * 36);
                    o[3] = (n & 1) ? 255 : 0;
                } else if (fmt == 4) {
                    putGrey(o, static_cast<uint8_t>(n * 17));
                } else {
                    // The palette number selects a bank of 16 entries: palette 2 with n = 5 reads
                    // entry 37. 8-bit texels index the whole palette and ignore the number.
                    putIndexed(o, pal, ((palette_number & 15) * 16 + n) & 255, static_cast<uint8_t>(n * 17));
                }
            }
        }
    }
}

uint8_t gfx_font_i8_coverage(uint8_t b) { return coverage(b, fontRamp()); }

bool gfx_addr_is_font_data(uintptr_t addr) {
    const auto in = [addr](const uint8_t* p, size_t n) {
        // The end is exclusive, and a font whose pointer is null matches no address.
        return p && addr >= reinterpret_cast<uintptr_t>(p) && addr < reinterpret_cast<uintptr_t>(p) + n;
    };
    return in(*gfx_game.ptrFontSmallRaw, kFontSmallBytes) || in(*gfx_game.ptrFontLargeRaw, kFontLargeBytes);
}


namespace {

// Digest of everything an image's decoded texels come from: its rows of bytes (as far as the region
// holds them), the palette for colour-indexed texels, and the intro tint.
uint64_t contentDigest(uintptr_t addr, size_t avail, uint32_t rows, uint32_t renderLine, uint32_t stride,
                       bool palette, int tint) {
    uint64_t h = 1469598103934665603ull;
    const auto mix = [&h](const uint8_t* p, size_t n) {
        // Each byte is mixed in before the multiplication, so the result depends on the order of
        // the bytes as well as their values.
        for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
    };
    // The last row adds only its own bytes, not the gap after it: 4 rows of 8 bytes at stride 16
    // span 3 * 16 + 8 = 56. Gaps between rows are hashed too.
    const uint64_t span = rows ? uint64_t(rows - 1) * stride + renderLine : 0;
    mix(reinterpret_cast<const uint8_t*>(addr), static_cast<size_t>(span < avail ? span : avail));
    // Hashes the whole palette, not just the bank in use, so a change in another bank also counts
    // as new content.
    if (palette) mix(reinterpret_cast<const uint8_t*>(zlu.palette_entries), sizeof zlu.palette_entries);
    mix(reinterpret_cast<const uint8_t*>(&tint), sizeof tint);
    return h;
}

} // namespace

// Works from the tile's descriptor and the load record of its texture memory. It settles the
// footprint and refuses one that does not fit, builds the cache key, and returns early on a
// current hit. Otherwise it converts into the scratch buffer and uploads. Checks come before the
// lookup, so a refused footprint never creates a node.
void import_texture(int unit, int tile) {
    const GfxTileDescriptor& td = zlu.tiles[tile & 7];
    const GfxTmemLoad& rec = zlu.tmem_loads[gfx_tmem_record_index(td.tmem)];
    if (rec.refused) {
        // The texture bound before belongs to another load: the draw goes untextured.
        unbindUnit(unit, true);
        return;
    }
    // Nothing was loaded here, so the unit's present binding is left alone.
    if (!rec.addr || rec.size == 0) return;

    // Zero in the optional fields means not set, and the plain load values take over. renderLine
    // is the width of a row in bytes, stride the distance from one row to the next.
    const uint32_t decodeSize = rec.decode_size ? rec.decode_size : rec.size;
    const uint32_t renderLine = rec.render_line ? rec.render_line : rec.line;
    const uint32_t stride = rec.decode_line ? rec.decode_line : (rec.full_line ? rec.full_line : renderLine);
    // Bytes the source region holds from the load's first byte on.
    const size_t avail = rec.src_end > rec.addr ? rec.src_end - rec.addr : rec.size;
    if (rec.line == 0 && !rec.render_line) return;
    const uint32_t limit = rec.size < kMaxDecodeBytes ? rec.size : kMaxDecodeBytes;
    // The image must be a whole number of rows, no larger than the load or kMaxDecodeBytes, and
    // its rows may not overlap. The zero test on renderLine has to stand before the remainder,
    // which would divide by it.
    bool reject = rec.line == 0 || renderLine == 0 || decodeSize > limit || decodeSize < renderLine ||
                  decodeSize % renderLine != 0 || stride < renderLine;
    if (!reject) {
        // Rows spaced wider than they are would read past the region the image lies in.
        const uint64_t rowsNeeded = decodeSize / renderLine;
        // Decoding 256 bytes in rows of 32 makes 8 rows; at stride 64 they need 7 * 64 + 32 = 480
        // bytes. The product is taken in 64 bits so that it cannot wrap.
        reject = (rowsNeeded - 1) * stride + renderLine > avail;
    }
    if (reject) {
        if (s_rejectLogs.take()) {
            std::printf("[TEX-REJECT] invalid footprint addr=%p size=%u line=%u full_line=%u raw_size=%u raw_line=%u "
                        "slot=%d tile=%d frame=%d\n",
                        reinterpret_cast<void*>(rec.addr), decodeSize, renderLine, rec.full_line, rec.size, rec.line,
                        unit, tile, g_frame_count_diag);
        }
        unbindUnit(unit);
        return;
    }
    const uint32_t rows = decodeSize / renderLine;
    // The top bit of the key marks a game texture; the low 12 bits of its base key are its number
    // in the texture pool.
    const bool game = (rec.key >> 63) != 0;

    int fmt = td.fmt, siz = td.siz;
    // An invalid pair on a game texture is replaced by the pool's own. Only the local copies
    // change, not the tile descriptor, so this repeats at each import until the tile is set again.
    if (!gfx_texel_format_valid(fmt, siz) && game) {
        if (GfxTexPoolHit pe{}; gfx_game.gfx_texpool_find_number(static_cast<uint32_t>(rec.base_key & 0xFFF), &pe)) {
            const int nf = pe.fmt, ns = pe.siz;
            if (traceTex() && s_recoverLogs.take()) {
                std::printf("[TEX-FMT-RECOVER] token=0x%x stale fmt=%u siz=%u -> fmt=%u siz=%u\n",
                            static_cast<unsigned>(rec.base_key & 0xFFFFFFFFu), fmt, siz, nf, ns);
            }
            fmt = nf;
            siz = ns;
        }
    }
    if (fmt == 4 && siz == 1 && gfx_trace_texture_bytes_window() && gfx_trace_tex_bytes_enabled())
        gfx_trace_texture_bytes("import_i8", unit, tile);
    // A line of 32 bytes holds 8 texels at 32 bits, 16 at 16 bits, 32 at 8 bits and 64 at 4 bits.
    uint32_t tpr = siz == 2 ? renderLine / 2 : siz == 3 ? renderLine / 4 : siz == 1 ? renderLine : renderLine * 2;
    // A line shorter than one texel divides to 0; the tile's width then stands in.
    if (tpr == 0 && siz >= 2) tpr = td.width;

    g_diag_tex_addr = reinterpret_cast<const void*>(rec.addr);
    g_diag_tex_size_bytes = decodeSize;
    g_diag_tex_fmt = static_cast<uint8_t>(fmt);
    g_diag_tex_siz = static_cast<uint8_t>(siz);
    g_diag_tex_slot = static_cast<uint8_t>(unit);
    g_diag_tex_tile = static_cast<uint8_t>(tile);
    g_diag_tex_needed = siz == 3 ? (rows - 1) * stride + renderLine : 0;

    GfxTextureKey key{};
    key.key = rec.key;
    key.base_key = rec.base_key;
    key.fmt = static_cast<uint8_t>(fmt);
    key.siz = static_cast<uint8_t>(siz);
    key.decode_size = decodeSize;
    key.render_line = renderLine;
    key.decode_line = stride;
    key.texels_per_row = static_cast<uint16_t>(tpr);
    key.rows = static_cast<uint16_t>(rows);
    // Palette fields stay zero for other formats, so a palette change does not give their textures
    // new cache entries.
    if (fmt == 2) {
        key.palette_a = zlu.palette_src[0];
        key.palette_b = zlu.palette_src[1];
        key.palette_number = td.palette;
        key.tlut_code = static_cast<uint8_t>(zlu.tlut_mode >> 14);
    }
    const bool font = fmt == 4 && siz == 1 && gfx_addr_is_font_data(rec.addr);
    if (fmt == 4 && siz <= 1)
        gfx_trace_text_tex_import(siz == 0 ? "import_i4" : font ? "import_i8_font" : "import_i8", unit, tile, rec);
    // -1 means no tint, since 0 is a real one that blackens the texture. Only a grey primitive
    // colour qualifies, as one factor scales all channels.
    int tint = -1;
    if (fmt == 4 && siz == 1 && unit == 0 && gfx_is_eye_intro_strip_material(tile) &&
        zlu.prim_color.r == zlu.prim_color.g && zlu.prim_color.g == zlu.prim_color.b)
        tint = zlu.prim_color.r;
    // A lambda, so the bytes are hashed only for a new node or a stale hit. Game textures always
    // digest to 0, so a stale one compares equal and is kept.
    const auto content = [&] {
        return game ? 0 : contentDigest(rec.addr, avail, rows, renderLine, stride, fmt == 2, tint);
    };
    // A dump that bypasses the cache sees every import of its textures, not just the first; the copy
    // the other unit draws with stays.
    if (sw::HALVO_DUMP_LOADED_TEXTURES_BYPASS_CACHE.present() && gfx_diag_dump_loaded_texture_enabled(rec.key))
        gfx_texture_cache_drop(key, 1 - unit);
    GfxTextureCacheNode* node = nullptr;
    if (gfx_texture_cache_lookup_or_insert(unit, key, &node)) {
        // A texture whose source was loaded again is kept while the bytes are the same; otherwise the new
        // bytes go into it.
        GfxTextureCacheNode* hit = rendering_state.texture_nodes[unit];
        // A hit that is not stale ends here without reading the source, which is the usual path
        // for a repeated draw.
        if (!hit || !hit->stale) return;
        // Cleared before the comparison, so an unchanged texture is hashed once per reload and not
        // at each draw.
        hit->stale = 0;
        const uint64_t now = content();
        if (hit->content == now) return;
        hit->content = now;
    } else {
        // Recorded before the upload; should that fail, unbindUnit at the end discards the node
        // and its digest with it.
        node->content = content();
    }

    bool ok = false;
    if (gfx_texel_format_valid(fmt, siz) && tpr > 0 && gfx_rapi) {
        // The flag for level data needs a game texture whose rows are at least 8 bytes apart, or
        // 16 for 32-bit texels.
        const GfxTexelSource src{reinterpret_cast<const uint8_t*>(rec.addr), avail, stride, game,
                         game && rec.has_levels && stride > (siz == 3 ? 15u : 7u), siz == 3};
        const int upscale = font ? fontUpscale() : 1;
        // If this fails, ok stays false and the block below makes the texture at its plain size,
        // still with the font ramp. An upscaled texture skips the dump.
        if (font && upscale > 1 && rows >= 1) ok = uploadUpscaledFont(src, tpr, rows, upscale);
        if (!ok) {
            const size_t bytes = static_cast<size_t>(tpr) * rows * 4;
            if (growBuffer(bytes)) {
                // Mode 0xC000 makes putIndexed read entries as intensity and alpha; other modes
                // read them as 16-bit RGBA.
                const GfxTexelPalette pal{zlu.palette_entries, 256, zlu.tlut_mode == 0xC000};
                gfx_convert_texels_rgba8(src, fmt, siz, tpr, rows, renderLine, pal, td.palette, font, tint,
                                         tex_decode_buf);
                int32_t ia8Mode = GFX_IA8_MODE_DEFAULT;
                // The diagnostic change comes before the dump and the upload, so the dumped image
                // is the one drawn.
                if (fmt == 3 && siz == 1)
                    ia8Mode = applyIa8Diag(tex_decode_buf, static_cast<size_t>(tpr) * rows, rec.key);
                dumpConverted(rec, avail, unit, tile, fmt, siz, ia8Mode, tex_decode_buf, tpr, rows);
                ok = gfx_rapi->upload_texture(tex_decode_buf, static_cast<int>(tpr), static_cast<int>(rows));
            }
        }
    }
    if (ok) return;
    if (s_failLogs.take()) {
        std::printf("[TEX-UPLOAD-FAIL] frame=%d slot=%d tile=%d fmt=%u siz=%u addr=%p size=%u line=%u key=0x%llx\n",
                    g_frame_count_diag, unit, tile, fmt, siz, reinterpret_cast<void*>(rec.addr), decodeSize,
                    renderLine, static_cast<unsigned long long>(rec.key));
        gfx_game.texDebugDumpRecentFireEvents(stdout);
    }
    // Removing the node makes the next import of this key a miss, so it converts again instead of
    // drawing an empty texture.
    unbindUnit(unit);
}
