// gfx_settex.cpp -- textures bound by number: pool texture to RGBA8, upload (or a pack's image),
// the insertion-ordered cache, tile states, the room-list queries and the texture manifest.
#include "renderer/gfx_settex.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bitset>
#include <vector>

#include "platform/boot/crash.h"
#include "platform/env/switches.h"
#include "platform/fs/regular_file.h"
#include "platform/fs/run_outputs.h"
#include "platform/log/log_budget.h"
#include "platform/savedir/savedir.h"
#include "renderer/gfx_backend_api.h"
#include "renderer/gfx_command.h"
#include "renderer/gfx_diag.h"
#include "renderer/gfx_emit.h"
#include "renderer/gfx_frame.h"
#include "renderer/gfx_game.h"
#include "renderer/gfx_regions.h"
#include "renderer/gfx_state.h"
#include "renderer/gfx_texture_cache.h"
#include "renderer/texture_pack.h"

namespace {

// Switches read on the drawing paths.

} // namespace

// These globals describe the bound texture. setStateFrom() copies them from a cache entry,
// gfx_settex_configure_tiles() fills the command's fields and the tile states,
// gfx_settex_clear_state() resets them all, and gfx_settex_end_binding() resets only some.
bool settex_active = false;
int32_t settex_texturenum = -1;
uint32_t settex_gl_tex_id = 0;
float settex_tex_w = 0.0f, settex_tex_h = 0.0f;
uint32_t settex_fmt = 0, settex_siz = 0;
uint8_t settex_type = 0, settex_offset = 0, settex_min_lod = 0;
// Borrowed from the bound cache entry, which owns the memory, so it must not be freed through this
// name. It is null unless keepCopy() held when the texture was loaded.
uint8_t* settex_rgba_pixels = nullptr;
uint32_t settex_rgba_w = 0, settex_rgba_h = 0;
GfxSettexTileState settex_tile_state[2];

// Entries 0 to settex_cache_count - 1 are in use, oldest first. dropOldest() shifts them all down
// by one, so neither an index nor a reference into the array keeps naming the same entry across a
// load.
GfxSettexCacheEntry settex_cache[GFX_SETTEX_CACHE_SIZE];
int32_t settex_cache_count = 0;

namespace {

constexpr const char* kManifestName = "halvo.texmanifest.csv";
// The column order must stay in step with the format string in gfx_texmanifest_format_row().
constexpr const char* kManifestHeader = "token,w,h,fmt,siz,avgRGB,tileable,draw_class\n";

// A bit is set only after the row has been written and the file closed without error, so a number
// whose file could not be opened stays eligible for a later attempt.
std::bitset<GFX_SETTEX_MANIFEST_MARKS> s_manifestMarks;
LogBudget s_manifestLine{LogArea::Renderer, "texmanifest_open", 1};
// Set once a write into the manifest failed: the rows after it stay out of the file for the run.
bool s_manifestWriteFailed = false;
constexpr int32_t kSettexEventLinesPerFrame = 96;
LogBudget s_settexEventLines{LogArea::Renderer, "settex_event_lines", kSettexEventLinesPerFrame};

// The one texture whose upload the GPU check reads back.
constexpr int32_t kVerifyGpuTexture = 1988;

// Reads the texture back and compares it with the texels sent, in one line naming the first texel that
// differs. The check runs once per upload of that texture, so its buffer is made for it.
void verifyUpload(int32_t n, uint32_t id, const uint8_t* sent, int w, int h) {
    std::vector<uint8_t> back(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    // A backend may lack the read-back function, so the pointer is tested before the call.
    if (!gfx_rapi->read_texture_rgba || !gfx_rapi->read_texture_rgba(id, w, h, back.data())) {
        std::fprintf(stderr, "[VERIFY-GPU] tex=%d id=%u size=%dx%d read-back failed\n", n, id, w, h);
        return;
    }
    size_t mismatches = 0, first = 0;
    for (size_t i = 0; i < back.size() / 4; i++) {
        // Whole RGBA texels are compared, so a texel with several wrong channels counts as one
        // mismatch.
        if (std::memcmp(&back[i * 4], sent + i * 4, 4) == 0) continue;
        if (mismatches++ == 0) first = i;
    }
    if (mismatches == 0) {
        std::fprintf(stderr, "[VERIFY-GPU] tex=%d id=%u size=%dx%d mismatches=0\n", n, id, w, h);
        return;
    }
    const uint8_t* c = sent + first * 4;
    const uint8_t* g = &back[first * 4];
    // The texel index runs row by row, so the remainder by the width is x and the quotient is y:
    // index 70 in a 32-wide texture is reported as (6,2).
    std::fprintf(stderr,
                 "[VERIFY-GPU] tex=%d id=%u size=%dx%d mismatches=%zu first=(%d,%d) cpu=(%u,%u,%u,%u) "
                 "gpu=(%u,%u,%u,%u)\n",
                 n, id, w, h, mismatches, static_cast<int>(first % static_cast<size_t>(w)),
                 static_cast<int>(first / static_cast<size_t>(w)), c[0], c[1], c[2], c[3], g[0], g[1], g[2], g[3]);
}

// The traces and dumps that read a bound texture's pixels need a copy of them.
bool keepCopy() {
    return sw::HALVO_TRACE_SETTEX_PIXEL.text() != nullptr || gfx_diag_env().dump_settex_spec ||
           gfx_trace_settex_material_cc_samples_enabled();
}

// Counts the bits needed to index n texels, at most 8: 32 gives 5 (31 is 11111 in binary), 33
// gives 6, 512 is capped at 8, and 0 or 1 gives 0.
uint8_t maskBits(uint32_t n) {
    if (n <= 1) return 0;
    uint8_t b = 0;
    for (uint32_t v = n - 1; v; v >>= 1) b++;
    return b > 8 ? 8 : b;
}

// Rounds a row up to whole 8-byte words, holding 8 texels for siz 1, 16 for siz 0 and 4 otherwise.
// A width of 20 takes 3 words (24 bytes) at siz 1 and 2 words (16 bytes) at siz 0.
uint32_t lineBytes(uint32_t w, uint32_t siz) {
    const uint32_t k = siz == 1 ? (w + 7) >> 3 : siz == 0 ? (w + 15) >> 4 : (w + 3) >> 2;
    return k * 8;
}

// The command's codes 1 and 2 are the reverse of the tile state's bits: 1 becomes clamp (2), 2
// becomes mirror (1), and 0 or 3 becomes plain wrapping.
uint8_t wrapCode(uint32_t mode) { return mode == 1 ? 2 : mode == 2 ? 1 : 0; }

uint32_t texelsPerRow(uint32_t line, uint32_t siz) {
    return siz == 2 ? line / 2 : siz == 3 ? line / 4 : siz == 1 ? line : line * 2;
}

// Padded pitch of a pool row and the tight row it holds.
uint32_t poolPitch(uint32_t w, uint32_t siz) {
    // Rows are padded to 8 bytes, or 16 for siz 3. A width of 5 occupies 16 bytes at siz 2 (10
    // used) and 32 at siz 3 (20 used). The odd-row exchange in gfx_handle_settex() relies on this
    // padding.
    switch (siz) {
    case 2: return (2 * w + 7) & ~7u;
    case 3: return (4 * w + 15) & ~15u;
    case 1: return (w + 7) & ~7u;
    default: return ((w + 15) >> 4) * 8;
    }
}
uint32_t tightRow(uint32_t w, uint32_t siz) {
    // The default case packs two texels to a byte and rounds an odd width up, so 5 texels take 3
    // bytes.
    switch (siz) {
    case 2: return 2 * w;
    case 3: return 4 * w;
    case 1: return w;
    default: return (w + 1) >> 1;
    }
}

// There are eight tile descriptors; an index outside 0 to 7 falls back to tile 0, as with first
// tile 7 and unit 1.
int tileIndex(int first_tile, int unit) {
    const int t = first_tile + unit;
    return t >= 8 || t < 0 ? 0 : t;
}

// The SETTEX state a unit is compared with: unit 1's when valid, else unit 0's; null when invalid.
const GfxSettexTileState* stateOfUnit(int unit) {
    if (unit == 1 && settex_tile_state[1].valid) return &settex_tile_state[1];
    return settex_tile_state[0].valid ? &settex_tile_state[0] : nullptr;
}

// The room list's own tile when the command lies in a room list and describes the bound texture.
const GfxTileDescriptor* roomListMatch(int first_tile, int unit) {
    // Texture rectangles never match, nor does anything while no SETTEX binding is active.
    if (!settex_active || g_texrect_uv_mode) return nullptr;
    int32_t room = -1;
    const char* kind = nullptr;
    uint32_t offset = 0;
    // The call is used only for its yes or no; the room, kind and offset it fills in are not read.
    if (!gfx_diag_room_cmd_offset(g_diag_current_cmd_addr, &room, &kind, &offset)) return nullptr;
    const GfxSettexTileState* s = stateOfUnit(unit);
    if (!s) return nullptr;
    const GfxTileDescriptor& t = zlu.tiles[tileIndex(first_tile, unit)];
    // lrs and lrt are left out of the comparison, so on a match they are the only fields in which
    // the list's tile can differ from the SETTEX state. A zero line size is refused because the
    // row width is later derived from it.
    const bool same = t.fmt == s->fmt && t.siz == s->siz && t.cms == s->cms && t.cmt == s->cmt &&
                      t.masks == s->masks && t.maskt == s->maskt && t.shifts == s->shifts &&
                      t.shiftt == s->shiftt && t.uls == s->uls && t.ult == s->ult && t.tmem == s->tmem &&
                      t.width == s->width && t.height == s->height && t.line_size_bytes != 0 &&
                      t.line_size_bytes == s->line;
    return same ? &t : nullptr;
}

// Sizes are kept as floats, so they are rounded to the nearest integer; zero and negative sizes
// give 0, which callers read as unknown.
uint32_t roundedSize(float v) { return v > 0.0f ? static_cast<uint32_t>(std::lround(v)) : 0u; }

// Does not touch the type, offset, minimum level or tile states. Those depend on the command
// words, so each caller must also run gfx_settex_configure_tiles().
void setStateFrom(const GfxSettexCacheEntry& e) {
    settex_active = true;
    settex_texturenum = static_cast<int32_t>(e.texture_number);
    settex_gl_tex_id = e.texture_id;
    settex_tex_w = e.width;
    settex_tex_h = e.height;
    settex_fmt = e.fmt;
    settex_siz = e.siz;
    settex_rgba_pixels = e.pixels;
    settex_rgba_w = e.rgba_width;
    settex_rgba_h = e.rgba_height;
}

// Opens the manifest for appending; `fresh` tells whether this call created it.
int openManifest(char* path, size_t cap, bool* fresh) {
    const char* dir = sw::HALVO_DUMP_SETTEX_DIR.text();
    if (dir && *dir) std::snprintf(path, cap, "%s/%s", dir, kManifestName);
    else std::snprintf(path, cap, "%s", savedirPath(kManifestName));
    // A regular file only: a FIFO named here would block the frame.
    const int fd = platformOpenOutputFd(path, true, O_NOFOLLOW, 0644);
    // Freshness is judged by size, so an existing empty file counts as fresh too and also receives
    // the header.
    struct stat st {};
    *fresh = fd >= 0 && fstat(fd, &st) == 0 && st.st_size == 0;
    return fd;
}

// write() may accept only part of the text, so the loop continues from where it stopped, and a
// call interrupted by a signal is repeated. On failure some of the text may already be in the
// file.
bool writeAll(int fd, const char* text) {
    size_t left = std::strlen(text);
    while (left) {
        const ssize_t n = write(fd, text, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        text += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

void emitManifestRow(int32_t n, const uint8_t* rgba, uint32_t w, uint32_t h, uint32_t fmt, uint32_t siz) {
    // The range test must come before the mark lookup, because std::bitset::test throws on an
    // index past its size.
    if (!sw::HALVO_DUMP_TEXMANIFEST.present() || n < 0 || n >= GFX_SETTEX_MANIFEST_MARKS ||
        s_manifestMarks.test(static_cast<size_t>(n)) || s_manifestWriteFailed)
        return;
    char path[SAVEDIR_MAX_PATH + 64];
    bool fresh = false;
    const int fd = openManifest(path, sizeof path, &fresh);
    if (fd < 0) {
        // Retried at the next row, but a run that was asked for the manifest and could not open it fails.
        if (s_manifestLine.take()) {
            std::fprintf(stderr, "gfx_texmanifest_emit: cannot open %s for append; manifest rows will be retried\n",
                         path);
            platformOutputFailed(nullptr, path, platformOpenRegularFileReason(errno));
        }
        return;
    }
    char row[160];
    // The row carries no line end, so the newline is appended here, bounded by the space left
    // before the terminator.
    gfx_texmanifest_format_row(n, rgba, w, h, fmt, siz, g_current_draw_class, row, sizeof row);
    std::strncat(row, "\n", sizeof row - std::strlen(row) - 1);
    // The header goes only into an empty file, and the row is not attempted when the header
    // failed.
    bool ok = (!fresh || writeAll(fd, kManifestHeader)) && writeAll(fd, row);
    // errno is saved before close(), which may overwrite it. A close error is reported only when
    // both writes succeeded, so the first failure is the one named.
    int why = ok ? 0 : errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        why = errno;
    }
    if (!ok) {
        s_manifestWriteFailed = true;
        platformOutputFailed("gfx_texmanifest_emit:", path, why ? std::strerror(why) : "write error");
        return;
    }
    s_manifestMarks.set(static_cast<size_t>(n));
}

// Frees what a miss allocated and leaves the binding cleared.
void failMiss(uint8_t* rgba, uint8_t* tight, const char* event, const char* note) {
    std::free(rgba);
    std::free(tight);
    // Logged before the state is cleared, so that the line still shows the number a caller stored
    // in settex_texturenum. Callers with nothing allocated pass null, which free() accepts.
    gfx_log_settex_event(event, note);
    gfx_settex_clear_state();
}

// True when an entry from `first` on holds the same pack picture's texture as `e`, which must then stay.
bool textureSharedBeyond(const GfxSettexCacheEntry& e, int first) {
    // Without a pack picture an entry is the sole holder of its texture, so the scan is needed
    // only for pack textures.
    if (!e.pack_picture) return false;
    for (int i = first; i < settex_cache_count; ++i)
        if (settex_cache[i].valid && settex_cache[i].texture_id == e.texture_id) return true;
    return false;
}

// The texture already made of this pack picture by another number, or 0.
uint32_t sharedPackTexture(uint64_t picture) {
    for (int i = 0; i < settex_cache_count; ++i)
        if (settex_cache[i].valid && settex_cache[i].pack_picture == picture) return settex_cache[i].texture_id;
    return 0;
}

// Makes room for one more entry by dropping the oldest (first inserted, regardless of use); true
// when that entry was the bound texture, whose state is then cleared. The texture `keep` is not
// deleted: the entry being made shares it.
bool dropOldest(uint32_t keep) {
    // What is already batched may still use the oldest texture, so it is drawn before that texture
    // is unbound or deleted.
    gfx_flush();
    GfxSettexCacheEntry& old = settex_cache[0];
    for (int u = 0; u < 2; ++u) {
        // Id 0 means no texture; without this test an entry holding id 0 would match every empty
        // unit.
        if (old.texture_id == 0 || rendering_state.texture_ids[u] != old.texture_id) continue;
        if (gfx_rapi) gfx_rapi->select_texture(u, 0);
        rendering_state.texture_ids[u] = 0;
        rendering_state.texture_nodes[u] = nullptr;
        zlu.textures_changed[u] = 1;
    }
    // The number is compared as well as the id, because several numbers can share one pack texture
    // and only the bound number's state should be cleared. This is settled before the shift below,
    // after which slot 0 holds another entry.
    const bool bound = settex_active && settex_gl_tex_id == old.texture_id &&
                       settex_texturenum == static_cast<int32_t>(old.texture_number);
    if (bound) gfx_settex_clear_state();
    // Slot 0 is the entry being dropped, so the search for other holders starts at 1. The entry
    // being made is not in the cache yet, which is why its id has to be passed as `keep`.
    if (gfx_rapi && old.texture_id && old.texture_id != keep && !textureSharedBeyond(old, 1))
        gfx_rapi->delete_texture(old.texture_id);
    std::free(old.pixels);
    // With a full cache, slots 1 to 2047 move down to 0 to 2046 and the count becomes 2047. Slot
    // 2047 still holds a duplicate of the last entry, so it is blanked; otherwise two slots would
    // claim one pixel copy.
    std::memmove(&settex_cache[0], &settex_cache[1], sizeof(GfxSettexCacheEntry) * (GFX_SETTEX_CACHE_SIZE - 1));
    settex_cache_count--;
    settex_cache[settex_cache_count] = GfxSettexCacheEntry{};
    return bound;
}

} // namespace

// Resets only the description of the binding. The cache, the backend's selected textures and the
// renderer's record of them are left as they are.
void gfx_settex_clear_state() {
    settex_active = false;
    settex_texturenum = -1;
    settex_gl_tex_id = 0;
    settex_tex_w = settex_tex_h = 0.0f;
    settex_fmt = settex_siz = 0;
    settex_rgba_pixels = nullptr;
    settex_rgba_w = settex_rgba_h = 0;
    settex_type = settex_offset = settex_min_lod = 0;
    settex_tile_state[0] = settex_tile_state[1] = GfxSettexTileState{};
}

// Unlike gfx_settex_clear_state(), this leaves the texture id, sizes, format and pixel pointer in
// place, so code reading those must check settex_active first. The event is logged before the
// reset so that it shows the binding being ended; a null event logs nothing.
void gfx_settex_end_binding(const char* event) {
    const bool was = settex_active;
    if (was && event) gfx_log_settex_event(event, nullptr);
    settex_active = false;
    settex_texturenum = -1;
    settex_type = settex_offset = settex_min_lod = 0;
    settex_tile_state[0] = settex_tile_state[1] = GfxSettexTileState{};
}

// A token carries the base's upper 16 bits and the texture number in its lower 16. Words that need
// more than 32 bits are rejected first, so a wide host address is never mistaken for one.
bool gfx_settex_token_names_binding(uint64_t w1) {
    return settex_active && settex_texturenum >= 0 && w1 < (1ull << 32) &&
           (w1 >> 16) == (GFX_TEXTURE_TOKEN_BASE >> 16) && (w1 & 0xFFFF) == static_cast<uint64_t>(settex_texturenum);
}

void gfx_log_settex_event(const char* event, const char* note) {
    if (!sw::HALVO_TRACE_SETTEX.present() || g_frame_count_diag < sw::HALVO_TRACE_SETTEX_AFTER_FRAME.integer(0)) return;
    // The budget is drawn on only after the switch and frame tests pass, so suppressed events do
    // not use up the frame's lines.
    if (!s_settexEventLines.take(static_cast<uint32_t>(g_frame_count_diag))) return;
    const GfxSettexTileState& t0 = settex_tile_state[0];
    const GfxSettexTileState& t1 = settex_tile_state[1];
    // The masks keep the tile index within 0 to 7 and the load index within 0 to 511, whatever the
    // current tile holds.
    const GfxTmemLoad& l0 = zlu.tmem_loads[zlu.tiles[zlu.first_tile & 7].tmem & 511];
    const GfxTmemLoad& l1 = zlu.tmem_loads[zlu.tiles[(zlu.first_tile + 1) & 7].tmem & 511];
    std::fprintf(stderr,
                 "[SETTEX-%s] frame=%d cmd=%p drawclass=%s active=%d texnum=%d gl=%u skip=%d first_tile=%u "
                 "tex_wh=%.0fx%.0f line0=%u line1=%u type=%u off=%u min=%u "
                 "st0={v=%d cms=%u cmt=%u sh=%u,%u uls=%u ult=%u} st1={v=%d cms=%u cmt=%u sh=%u,%u uls=%u ult=%u} "
                 "load0={addr=%p size=%u key=0x%llx} load1={addr=%p size=%u key=0x%llx} combine=0x%016llx "
                 "oml=0x%08x omh=0x%08x %s\n",
                 event, g_frame_count_diag, g_diag_current_cmd_addr, gfx_draw_class_name(g_current_draw_class),
                 settex_active ? 1 : 0, settex_texturenum, settex_gl_tex_id, zlu.texture_to_load.skip, zlu.first_tile,
                 settex_tex_w, settex_tex_h, t0.line, t1.line, settex_type, settex_offset, settex_min_lod, t0.valid,
                 t0.cms, t0.cmt, t0.shifts, t0.shiftt, t0.uls, t0.ult, t1.valid, t1.cms, t1.cmt, t1.shifts, t1.shiftt,
                 t1.uls, t1.ult, reinterpret_cast<void*>(l0.addr), l0.size, static_cast<unsigned long long>(l0.key),
                 reinterpret_cast<void*>(l1.addr), l1.size, static_cast<unsigned long long>(l1.key),
                 static_cast<unsigned long long>(zlu.combine_mode), zlu.other_mode_l, zlu.other_mode_h,
                 note ? note : "");
    std::fflush(stderr);
}

void gfx_settex_cache_clear() {
    for (int i = 0; i < settex_cache_count && i < GFX_SETTEX_CACHE_SIZE; ++i) {
        GfxSettexCacheEntry& e = settex_cache[i];
        // Looking only at later entries leaves the deletion to the last holder. If slots 3 and 9
        // share a texture, slot 3 finds slot 9 and keeps it, then slot 9 finds no other and
        // deletes it.
        if (e.valid && e.texture_id && gfx_rapi && !textureSharedBeyond(e, i + 1)) gfx_rapi->delete_texture(e.texture_id);
        std::free(e.pixels);
        e = GfxSettexCacheEntry{};
    }
    settex_cache_count = 0;
    // The binding may still name a texture just deleted and pixels just freed, so it is cleared
    // with the cache.
    gfx_settex_clear_state();
}

void gfx_settex_configure_tiles(uint32_t w0, uint32_t w1, int32_t texture_number, uint32_t w, uint32_t h,
                                uint32_t fmt, uint32_t siz, uint8_t levels, uint8_t stored_levels) {
    // The first word holds the type in bits 0-2, the t shift in 10-13, the s shift in 14-17, the
    // offset code in 18-19, and the t and s wrap modes in 20-21 and 22-23. The top byte of the
    // second word is the minimum level.
    settex_type = static_cast<uint8_t>(w0 & 7);
    settex_offset = static_cast<uint8_t>((w0 >> 18) & 3);
    settex_min_lod = static_cast<uint8_t>(w1 >> 24);
    settex_tile_state[0] = settex_tile_state[1] = GfxSettexTileState{};
    // With a zero size both units stay invalid, though the type, offset and minimum level have
    // been set.
    if (w == 0 || h == 0) return;

    const uint8_t cms = wrapCode((w0 >> 22) & 3), cmt = wrapCode((w0 >> 20) & 3);
    const uint8_t masks = maskBits(w), maskt = maskBits(h);
    const uint32_t line = lineBytes(w, siz);
    // The origin is in quarter texels, so 2 is half a texel. It applies only to offset code 2 on a
    // texture without stored levels.
    const uint16_t o = (settex_offset == 2 && !stored_levels) ? 2 : 0;

    GfxSettexTileState base{};
    base.valid = 1;
    base.fmt = static_cast<uint8_t>(fmt);
    base.siz = static_cast<uint8_t>(siz);
    base.masks = masks;
    base.maskt = maskt;
    base.uls = base.ult = o;
    // The lower-right corner is the last texel in quarter-texel units: a width of 32 gives 124, or
    // 126 with the half-texel origin.
    base.lrs = static_cast<uint16_t>(o + 4 * w - 4);
    base.lrt = static_cast<uint16_t>(o + 4 * h - 4);
    base.width = w;
    base.height = h;
    base.line = line;

    // For types 0 and 1, unit 0 gets the tile narrowed by the table, with the command's shifts and
    // plain wrapping, while unit 1 gets the full texture with the command's wrap modes and no
    // shift. Other types put the texture on unit 0 and its next level, if it has one, on unit 1.
    if ((settex_type & 6) == 0) {
        // The table's placement and mask bytes narrow unit 0's tile (the table ends before 3,000).
        uint8_t adjMasks = masks, adjMaskt = maskt;
        uint16_t tmem = 0;
        uint8_t placement = 0, mask = 0;
        if (texture_number >= 0 && texture_number <= 3000 &&
            gfx_game.gfx_textable_placement(texture_number, &placement, &mask)) {
            // The low four bits narrow s and the high four narrow t, never below 0. A 32 by 32
            // texture has masks 5 and 5; mask byte 0x21 makes them 4 and 3, so it repeats every 16
            // texels across and 8 down.
            const int dS = mask & 15, dT = mask >> 4;
            adjMasks = static_cast<uint8_t>(masks > dS ? masks - dS : 0);
            adjMaskt = static_cast<uint8_t>(maskt > dT ? maskt - dT : 0);
            // The placement's high four bits count texture rows and its low four add 8-byte words.
            // Placement 0x23 with 16-byte rows gives 2 * 16 / 8 + 3 = 7 words.
            tmem = static_cast<uint16_t>((placement >> 4) * line / 8 + (placement & 15));
        }
        GfxSettexTileState& u0 = settex_tile_state[0];
        u0 = base;
        u0.masks = adjMasks;
        u0.maskt = adjMaskt;
        u0.shifts = static_cast<uint8_t>((w0 >> 14) & 15);
        u0.shiftt = static_cast<uint8_t>((w0 >> 10) & 15);
        u0.tmem = tmem;
        GfxSettexTileState& u1 = settex_tile_state[1];
        u1 = base;
        u1.cms = cms;
        u1.cmt = cmt;
        return;
    }

    GfxSettexTileState& u0 = settex_tile_state[0];
    u0 = base;
    u0.cms = cms;
    u0.cmt = cmt;
    GfxSettexTileState& u1 = settex_tile_state[1];
    // Copied before the level test, so a texture with a single level is described identically on
    // both units.
    u1 = u0;
    if (levels <= 1) return;
    // The next level is half the size, rounded up: 33 by 16 becomes 17 by 8, with masks 5 and 3.
    // The shift of 1 set below halves the coordinates to suit it.
    const uint32_t w1l = (w + 1) >> 1 ? (w + 1) >> 1 : 1, h1l = (h + 1) >> 1 ? (h + 1) >> 1 : 1;
    u1.masks = maskBits(w1l);
    u1.maskt = maskBits(h1l);
    u1.shifts = u1.shiftt = 1;
    u1.line = lineBytes(w1l, siz);
    u1.lrs = static_cast<uint16_t>(o + 4 * w1l - 4);
    u1.lrt = static_cast<uint16_t>(o + 4 * h1l - 4);
    u1.width = w1l;
    u1.height = h1l;
}

int gfx_get_settex_effective_tile_state(int first_tile, int unit, GfxSettexTileState* out) {
    // The tile's own lrs and lrt are handed back here; the other fields already equal the SETTEX
    // state.
    if (const GfxTileDescriptor* t = roomListMatch(first_tile, unit)) {
        *out = GfxSettexTileState{1,        t->fmt,    t->siz,   t->cms,  t->cmt,   t->masks, t->maskt,
                                  t->shifts, t->shiftt, t->uls,   t->ult,  t->lrs,   t->lrt,   t->width,
                                  t->height, t->line_size_bytes, t->tmem};
        return 1;
    }
    // Unit 1 falls back to unit 0's state when its own is invalid. The output is written in every
    // case, zeroed when there is no valid state.
    const GfxSettexTileState* s = unit == 1 ? stateOfUnit(1)
                                            : (settex_tile_state[0].valid ? &settex_tile_state[0] : nullptr);
    *out = s ? *s : GfxSettexTileState{};
    return 0;
}

void gfx_get_settex_authoritative_render_dimensions(int first_tile, int unit, uint32_t* width, uint32_t* height) {
    const GfxTileDescriptor* t = roomListMatch(first_tile, unit);
    if (!t) return;
    // The width comes from the row's byte length, so it includes padding: a 20-texel row at siz 1
    // takes 24 bytes and reports 24. The tile's own width is used only if this gives 0.
    uint32_t w = texelsPerRow(t->line_size_bytes, t->siz);
    if (w == 0) w = t->width;
    // The height is the bound texture's, with the tile's as the fallback. Both outputs are written
    // together, and only when neither is 0.
    uint32_t h = roundedSize(settex_tex_h);
    if (h == 0) h = t->height;
    if (w && h) {
        *width = w;
        *height = h;
    }
}

bool gfx_shader_clamp_needed_for_settex(int first_tile, int unit, int axis, const GfxSettexTileState* st) {
    if (!st || !st->valid || gfx_diag_env().no_shader_clamp > 0) return false;
    const uint8_t code = axis ? st->cmt : st->cms;
    // On a room-list match the clamp bit alone decides, with no comparison of sizes.
    if (roomListMatch(first_tile, unit)) return (code & 2) != 0;
    if (!(code & 2)) return false;
    // Clamp together with mirror is always left to the shader. Clamp alone needs it only when the
    // tile's size differs from the texture's: a 32-wide texture is false for a 32-wide tile and
    // true for unit 1's 16-wide second level.
    if (code & 1) return true;
    const uint32_t size = axis ? st->height : st->width;
    const uint32_t tex = roundedSize(axis ? settex_tex_h : settex_tex_w);
    return size && tex && size != tex;
}

void gfx_texmanifest_format_row(int32_t n, const uint8_t* rgba, uint32_t w, uint32_t h, uint32_t fmt, uint32_t siz,
                                int32_t draw_class, char* out, unsigned out_size) {
    uint64_t sum[3] = {0, 0, 0}, count = 0;
    for (size_t i = 0; i < static_cast<size_t>(w) * h; ++i) {
        const uint8_t* p = rgba + i * 4;
        // Fully transparent texels are left out of the average, so their hidden colour does not
        // affect it. If nothing else remains, the count is 0 and the colour is written as 000000
        // without dividing.
        if (!p[3]) continue;
        for (int c = 0; c < 3; ++c) sum[c] += p[c];
        count++;
    }
    char avg[8];
    if (count) {
        std::snprintf(avg, sizeof avg, "%02x%02x%02x", static_cast<unsigned>(sum[0] / count),
                      static_cast<unsigned>(sum[1] / count), static_cast<unsigned>(sum[2] / count));
    } else {
        std::snprintf(avg, sizeof avg, "000000");
    }
    int tileable = 0;
    // Tileable means that opposite edges look alike: first column against last, and first row
    // against last. Textures under 8 texels on either side are reported as 0 without a comparison.
    if (w >= 8 && h >= 8) {
        uint64_t cols = 0, rows = 0;
        for (uint32_t y = 0; y < h; ++y)
            for (int c = 0; c < 3; ++c) {
                const int a = rgba[(static_cast<size_t>(y) * w) * 4 + c];
                const int b = rgba[(static_cast<size_t>(y) * w + w - 1) * 4 + c];
                cols += static_cast<uint64_t>(a > b ? a - b : b - a);
            }
        for (uint32_t x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) {
                const int a = rgba[static_cast<size_t>(x) * 4 + c];
                const int b = rgba[(static_cast<size_t>(h - 1) * w + x) * 4 + c];
                rows += static_cast<uint64_t>(a > b ? a - b : b - a);
            }
        // The sum is divided by the number of channel comparisons, three per texel along the edge.
        // For a height of 16 that is 48, so a total of 959 passes and 960, exactly 20 on average,
        // does not. Alpha is not compared.
        const double colDiff = static_cast<double>(cols) / (3.0 * h);
        const double rowDiff = static_cast<double>(rows) / (3.0 * w);
        tileable = colDiff < 20.0 && rowDiff < 20.0;
    }
    std::snprintf(out, out_size, "tok%04d,%d,%d,%u,%u,%s,%d,%s", n, static_cast<int>(w), static_cast<int>(h), fmt, siz,
                  avg, tileable, gfx_draw_class_name(draw_class));
}

void gfx_handle_settex(uint32_t w0, uint32_t w1) {
    // Cleared ahead of the disable test and the lookups, so it is reset on every path, failures
    // included.
    zlu.texture_to_load.skip = 0;
    if (sw::HALVO_DISABLE_SETTEX.present()) {
        gfx_settex_clear_state();
        gfx_log_settex_event("DISABLED", "global disable");
        return;
    }
    // Twelve bits give 0 to 4095, which is exactly the range covered by the manifest marks.
    const int32_t n = static_cast<int32_t>(w1 & 0xFFF);
    for (int i = 0; i < settex_cache_count; ++i) {
        const GfxSettexCacheEntry& e = settex_cache[i];
        // A hit leaves the entry in its place, so a texture's age in the cache counts from its
        // load and not from its last use.
        if (!e.valid || e.texture_number != static_cast<uint32_t>(n)) continue;
        setStateFrom(e);
        // The tile states are worked out again on a hit, because the same texture can be named
        // with different wrap, shift and offset bits. No backend call is made on this path.
        gfx_settex_configure_tiles(w0, w1, n, static_cast<uint32_t>(e.width), static_cast<uint32_t>(e.height), e.fmt,
                                   e.siz, e.levels, e.stored_levels);
        gfx_log_settex_event("CACHE-HIT", nullptr);
        return;
    }

    GfxTexPoolHit hit{};
    const GfxTexPoolHit* pe = gfx_game.gfx_texpool_load_number(static_cast<uint32_t>(n), &hit) ? &hit : nullptr;
    const uint32_t fmt = pe ? static_cast<uint32_t>(pe->fmt) : 0;
    const uint32_t siz = pe ? static_cast<uint32_t>(pe->siz) : 0;
    if (!pe || !pe->data || pe->width == 0 || pe->height == 0 ||
        !gfx_texel_format_valid(static_cast<int>(fmt), static_cast<int>(siz))) {
        // Stored only so that the trace line names the number; failMiss() then resets it to -1.
        settex_texturenum = n;
        failMiss(nullptr, nullptr, "MISS", "tex pool lookup failed");
        return;
    }
    const uint32_t w = pe->width, h = pe->height;
    const uint8_t levels = static_cast<uint8_t>(pe->level_count);
    const uint8_t stored = static_cast<uint8_t>(pe->stored_levels);
    gfx_settex_configure_tiles(w0, w1, n, w, h, fmt, siz, levels, stored);

    // Held here until the cache entry takes it over. Before that, failMiss() frees it on an upload
    // failure, and it is freed after the upload when no copy is wanted.
    auto* rgba = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(w) * h * 4));
    if (!rgba) {
        failMiss(nullptr, nullptr, "OOM", nullptr);
        return;
    }

    // Pool rows are padded and, with levels, odd rows are in texture-memory order; make them tight.
    const uint32_t pitch = poolPitch(w, siz), tight = tightRow(w, siz);
    const bool exchange = levels != 0;
    uint8_t* tightBuf = nullptr;
    if (gfx_diag_env().no_settex_linearize <= 0) {
        tightBuf = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(tight) * h + 1));
        // Without the tight copy the texels are read from the pool's own rows, as with linearizing off.
        if (!tightBuf) gfx_log_settex_event("MISS", "texture linearization failed");
    }
    GfxTexelSource src{};
    if (tightBuf) {
        const uint32_t flip = siz == 3 ? 8u : 4u;
        for (uint32_t y = 0; y < h; ++y) {
            const uint8_t* row = reinterpret_cast<const uint8_t*>(pe->data) + static_cast<size_t>(y) * pitch;
            uint8_t* dst = tightBuf + static_cast<size_t>(y) * tight;
            if (exchange && (y & 1)) {
                // The exchange swaps the halves of each 8-byte group, or of each 16-byte group at
                // siz 3: with flip 4, byte 0 comes from 4 and byte 5 from 1. It can read past the
                // tight row but not past the padded one: 10 tight bytes have a pitch of 16, and
                // byte 9 comes from 13.
                for (uint32_t k = 0; k < tight; ++k) dst[k] = row[k ^ flip];
            } else {
                std::memcpy(dst, row, tight);
            }
        }
        src = GfxTexelSource{tightBuf, static_cast<size_t>(tight) * h, tight, true, false, false};
    } else {
        // Here the rows keep their padding and order, so the pool's pitch and the exchange flags
        // are passed on, where the tight copy passes false for both.
        src = GfxTexelSource{reinterpret_cast<const uint8_t*>(pe->data), static_cast<size_t>(pitch) * h, pitch, true,
                             exchange, siz == 3};
    }
    int palCount = 0;
    // Only fmt 2 asks for a palette; a null palette or a count that is not positive is passed on
    // as 0 entries.
    const uint16_t* palEntries = fmt == 2 ? gfx_game.texGetPalette(n, &palCount) : nullptr;
    const GfxTexelPalette pal{palEntries, palEntries && palCount > 0 ? static_cast<uint32_t>(palCount) : 0u,
                              pe->palette_mode == 3};
    gfx_convert_texels_rgba8(src, static_cast<int>(fmt), static_cast<int>(siz), w, h, tight, pal, 0, false, -1, rgba);

    // Done before a pack image is looked for, so the row describes the pool's own texels and size.
    emitManifestRow(n, rgba, w, h, fmt, siz);

    // Unit 0's texture is about to change, so what was batched with the previous one has to be
    // drawn first.
    gfx_flush();
    // A pack picture linked under several numbers is uploaded once, its texture shared by them.
    const uint8_t* packPixels = nullptr;
    int packW = 0, packH = 0;
    const bool packed =
        gfx_rapi && texture_pack_enabled() && texture_pack_try_load(n, &packPixels, &packW, &packH) && packPixels;
    // Read straight after the load, since it reports on the last picture loaded.
    const uint64_t packPicture = packed ? texture_pack_last_picture() : 0;
    const uint32_t sharedId = packed ? sharedPackTexture(packPicture) : 0;
    const uint32_t id = sharedId ? sharedId : gfx_rapi ? gfx_rapi->new_texture() : 0;
    if (gfx_rapi) gfx_rapi->select_texture(0, id);
    rendering_state.texture_ids[0] = id;
    rendering_state.texture_nodes[0] = nullptr;

    bool uploaded = sharedId != 0, fromPack = sharedId != 0;
    // If the pack image fails to upload, fromPack goes back to false and the pool's texels are
    // tried on the same texture. The entry then records no pack picture, so no other number will
    // share it.
    if (!uploaded && packed) uploaded = fromPack = gfx_rapi->upload_texture(packPixels, packW, packH);
    if (!uploaded && gfx_rapi) uploaded = gfx_rapi->upload_texture(rgba, static_cast<int>(w), static_cast<int>(h));
    // Without a backend nothing counts as uploaded, so this return also guarantees that gfx_rapi
    // is set for the unchecked calls below.
    if (!uploaded) {
        if (id != 0 && gfx_rapi) gfx_rapi->select_texture(0, 0);
        rendering_state.texture_ids[0] = 0;
        rendering_state.texture_nodes[0] = nullptr;
        rendering_state.sampler_linear[0] = rendering_state.sampler_cms[0] = rendering_state.sampler_cmt[0] = 0;
        zlu.textures_changed[0] = 1;
        // The id is never a shared one here, because sharing counts as uploaded, so deleting it
        // cannot take a texture from another entry. It is deselected above before it goes.
        if (gfx_rapi && id) gfx_rapi->delete_texture(id);
        settex_texturenum = n;
        failMiss(rgba, tightBuf, "UPLOAD-FAIL", nullptr);
        return;
    }
    // A texture shared with an earlier number was checked when it was uploaded.
    if (n == kVerifyGpuTexture && sharedId == 0 && sw::HALVO_VERIFY_GPU.present()) {
        // The comparison must use the pixels and size actually sent, which differ between a pack
        // image and the pool's texture.
        if (fromPack)
            verifyUpload(n, id, packPixels, packW, packH);
        else
            verifyUpload(n, id, rgba, static_cast<int>(w), static_cast<int>(h));
    }
    // The backend's sampler and the renderer's record of it are set to the same values, so that
    // later comparisons against the record hold.
    gfx_rapi->set_sampler_parameters(0, false, 0, 0);
    rendering_state.sampler_linear[0] = rendering_state.sampler_cms[0] = rendering_state.sampler_cmt[0] = 0;
    std::free(tightBuf);
    if (!keepCopy()) {
        std::free(rgba);
        rgba = nullptr;
    }

    // Clearing a dropped binding also cleared the tile states just worked out for this texture.
    const bool cleared = settex_cache_count >= GFX_SETTEX_CACHE_SIZE && dropOldest(id);
    // The cache was full only if dropOldest() has just freed the last slot, so the index is always
    // below GFX_SETTEX_CACHE_SIZE.
    GfxSettexCacheEntry& e = settex_cache[settex_cache_count++];
    // The size stored is the pool texture's even when a pack image was uploaded, so tile sizes and
    // coordinates do not depend on the pack's resolution. The copy's size is 0 when no copy is
    // kept.
    e = GfxSettexCacheEntry{static_cast<uint32_t>(n),
                            id,
                            static_cast<float>(w),
                            static_cast<float>(h),
                            fmt,
                            siz,
                            levels,
                            stored,
                            rgba,
                            rgba ? w : 0u,
                            rgba ? h : 0u,
                            1,
                            fromPack ? packPicture : 0u};
    setStateFrom(e);
    if (cleared) gfx_settex_configure_tiles(w0, w1, n, w, h, fmt, siz, levels, stored);
    gfx_log_settex_event("LOAD", nullptr);
}

// The texture cache and the binding are not touched. Rows are written on cache misses only, so a
// number still cached gets another row only after its entry has gone and it is loaded again.
void gfx_settex_reset() {
    s_manifestMarks.reset();
    s_manifestWriteFailed = false;
}
