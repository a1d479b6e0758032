// gfx_diag_texdump.cpp -- texture diagnostics at conversion time: dumps of converted textures (colour,
// alpha, source bytes and a description) and the byte trace of texture-memory slots.
#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/env/switches.h"
#include "platform/fs/atomic_file.h"
#include "platform/savedir/savedir.h"
#include "renderer/gfx_diag.h"
#include "renderer/gfx_frame.h"
#include "renderer/gfx_state.h"
#include "renderer/gfx_tmem.h"

namespace {

// Writes chosen converted textures to files and prints short byte summaries of texture-memory
// loads. A dump goes through the key list, the frame threshold, the dump limit and a search for an
// equal earlier dump, and then produces a colour image, an alpha image, the source bytes and a
// text description under one base name. The table of earlier dumps and its count are shared state
// that lasts until the reset. The two byte and text traces do not touch that table and print from
// the load records and tile descriptors.
constexpr int32_t kDumpTableSize = 512;
constexpr int32_t kDumpDefaultLimit = 64;

// What makes two dumps the same. The frame is part of it, so a texture dumped once can be dumped
// again in a later frame; within a frame, a different decode size, format or image size also
// counts as new.
struct DumpIdentity {
    uint64_t key;
    int32_t decodeSize, decodeLine;
    uint32_t fmt, siz;
    int32_t frame, width, height;
    bool operator==(const DumpIdentity&) const = default;
};
// Entries at or beyond s_dumpCount are leftovers and are not compared. The table cannot overflow,
// because dumpLimit() never exceeds its size.
std::array<DumpIdentity, kDumpTableSize> s_dumps;
int32_t s_dumpCount = 0;

int32_t dumpLimit() {
    const int32_t n = sw::HALVO_DUMP_LOADED_TEXTURE_LIMIT.integer(kDumpDefaultLimit);
    // A setting of -5 becomes 0, which turns dumps off, and 1000 becomes 512, the room in the
    // table.
    return n < 0 ? 0 : (n > kDumpTableSize ? kDumpTableSize : n);
}

// The folder dumps go to: the switch's, else the save folder (never a fixed shared folder).
std::string dumpDir() {
    const char* dir = sw::HALVO_DUMP_LOADED_TEXTURE_DIR.text();
    if (dir && *dir) return dir;
    std::string save = savedirGet();
    // With no save folder either, dumps go to the current directory.
    if (save.empty()) return ".";
    // The size test keeps a bare "/" whole, while "/saves/" becomes "/saves".
    if (save.size() > 1 && save.back() == '/') save.pop_back(); // the names add their own "/"
    return save;
}

bool writeWhole(const char* path, const std::string& bytes) {
    return platformWriteFileAtomic(path, bytes.data(), bytes.size(), nullptr);
}

// The extremes start crossed over, so the first texel sets both. The sums hold red, green and blue
// of texels whose alpha is not zero.
struct AlphaStats {
    int32_t min = 255, max = 0, nonzero = 0;
    unsigned long long sum[3] = {0, 0, 0};
};

AlphaStats alphaStats(const uint8_t* rgba, size_t texels) {
    AlphaStats a;
    for (size_t i = 0; i < texels; i++) {
        const uint8_t* p = rgba + i * 4;
        if (p[3] < a.min) a.min = p[3];
        if (p[3] > a.max) a.max = p[3];
        // Fully transparent texels still count for min and max but not for the colour sums, where
        // their hidden colour would shift the average. Alphas 0, 128 and 255 give min 0, max 255
        // and nonzero 2.
        if (p[3] == 0) continue;
        a.nonzero++;
        for (int c = 0; c < 3; c++) a.sum[c] += p[c];
    }
    return a;
}

// The attribute lets the compiler check the arguments against the format; 2 and 3 are the
// positions of the format and of the first value.
void appendf(std::string& out, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void appendf(std::string& out, const char* fmt, ...) {
    // One call adds at most 1399 characters and cuts the rest, which is why long text is better
    // spread over several calls.
    char buf[1400];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    out += buf;
}

} // namespace

bool gfx_diag_dump_loaded_texture_enabled(uint64_t key) {
    const char* list = sw::HALVO_DUMP_LOADED_TEXTURES.text();
    if (!list || !*list) return false;
    // A negative threshold, which is also the default, means no waiting for a frame.
    const int32_t after = sw::HALVO_DUMP_LOADED_TEXTURES_AFTER_FRAME.integer(-1);
    if (after >= 0 && g_frame_count_diag < after) return false;
    return gfx_diag_texture_key_matches_list(list, key);
}

// Splits RGBA into two binary images, because P6 holds only colour and P5 only one grey channel,
// used here for alpha. The caller must supply w * h * 4 bytes and sizes that are not negative.
void gfx_diag_write_rgba_texture_dump(const char* ppmPath, const char* pgmPath, const uint8_t* rgba, int w, int h) {
    const size_t texels = static_cast<size_t>(w) * static_cast<size_t>(h);
    std::string ppm, pgm;
    appendf(ppm, "P6\n%d %d\n255\n", w, h);
    appendf(pgm, "P5\n%d %d\n255\n", w, h);
    ppm.reserve(ppm.size() + texels * 3);
    pgm.reserve(pgm.size() + texels);
    for (size_t i = 0; i < texels; i++) {
        // Takes three of the four bytes; the fourth goes to the grey image at the same texel
        // position.
        ppm.append(reinterpret_cast<const char*>(rgba + i * 4), 3);
        pgm += static_cast<char>(rgba[i * 4 + 3]);
    }
    // Each file stands alone: one that cannot be written leaves the other.
    writeWhole(ppmPath, ppm);
    writeWhole(pgmPath, pgm);
}

void gfx_diag_dump_loaded_texture(const char* stage, const GfxTexDumpSource& e, int slot, int td, uint32_t fmt,
                                  uint32_t siz, const uint8_t* rgba, int w, int h) {
    // Empty sources and images are turned away here, so the code below can rely on at least one
    // texel and a source address.
    if (!e.addr || !rgba || w < 1 || h < 1 || !gfx_diag_dump_loaded_texture_enabled(e.key)) return;
    const int32_t limit = dumpLimit();
    // The count does not fall by itself: once the limit is reached, dumping stops until the reset.
    if (limit == 0 || s_dumpCount >= limit) return;
    // Zero in a decode field means that the raw value applies. The full line has one step more:
    // with both full lines at 0 and a decode line of 16, it becomes 16.
    const uint32_t decodeSize = e.decode_size ? e.decode_size : e.raw_size;
    const uint32_t decodeLine = e.decode_line ? e.decode_line : e.raw_line;
    const uint32_t decodeFull = e.decode_full_line ? e.decode_full_line : (e.raw_full_line ? e.raw_full_line : decodeLine);
    const DumpIdentity id{e.key, static_cast<int32_t>(decodeSize), static_cast<int32_t>(decodeLine), fmt, siz,
                          g_frame_count_diag, w, h};
    for (int32_t i = 0; i < s_dumpCount; i++)
        if (s_dumps[i] == id) return;
    const int32_t index = s_dumpCount;
    // Recorded before the files are written, so a failed write is not tried again for the same
    // identity in this frame.
    s_dumps[s_dumpCount++] = id;

    char base[1024];
    // The running index keeps names apart even when key, slot and size agree. It starts at 0 again
    // after a reset.
    std::snprintf(base, sizeof base, "%s/halvo_loaded_tex_%04d_f%04d_%llx_slot%d_td%d_%dx%d_fmt%u_siz%u", dumpDir().c_str(),
                  index, g_frame_count_diag, static_cast<unsigned long long>(e.key), slot, td, w, h, fmt, siz);
    // Larger than base, so that the endings fit even after a folder name that fills the base
    // buffer.
    char ppmPath[1200], pgmPath[1200], srcPath[1200], infoPath[1200];
    std::snprintf(ppmPath, sizeof ppmPath, "%s.rgba.ppm", base);
    std::snprintf(pgmPath, sizeof pgmPath, "%s.alpha.pgm", base);
    std::snprintf(srcPath, sizeof srcPath, "%s.source.bin", base);
    std::snprintf(infoPath, sizeof infoPath, "%s.info.txt", base);

    const int32_t texels = w * h;
    const AlphaStats a = alphaStats(rgba, static_cast<size_t>(texels));
    gfx_diag_write_rgba_texture_dump(ppmPath, pgmPath, rgba, w, h);
    // The source file never reads past the bytes the load's region holds.
    const uint32_t srcBytes = e.raw_size < e.source_bytes ? e.raw_size : e.source_bytes;
    // Built with an explicit length, since texture bytes may contain zeros that would end a plain
    // C string.
    writeWhole(srcPath, std::string(reinterpret_cast<const char*>(e.addr), srcBytes));

    std::string info;
    // The test avoids dividing by zero for a fully transparent texture. The division drops the
    // remainder: a sum of 200 over 3 texels gives 66.
    const auto avg = [&](int c) { return a.nonzero ? a.sum[c] / static_cast<unsigned long long>(a.nonzero) : 0ull; };
    // The static_game_texture value is simply the top bit of the 64-bit cache key, which the shift
    // by 63 leaves as 0 or 1.
    appendf(info,
            "frame=%d\nstage=%s\nslot=%d\ntile_desc=%d\ncache_key=0x%llx\nsource_cache_key=0x%llx\naddr=%p\nsize=%dx%d\n"
            "fmt=%u\nsiz=%u\nraw_size=%u\nraw_line=%u\nraw_full_line=%u\ndecode_size=%u\ndecode_line=%u\n"
            "decode_full_line=%u\nstatic_game_texture=%d\nstatic_texture_has_lods=%d\nalpha_min=%d\nalpha_max=%d\n"
            "alpha_nonzero=%d/%d\navg_nonzero_rgb=%llu,%llu,%llu\n",
            g_frame_count_diag, stage, slot, td, static_cast<unsigned long long>(e.key),
            static_cast<unsigned long long>(e.source_key), reinterpret_cast<void*>(e.addr), w, h, fmt, siz, e.raw_size,
            e.raw_line, e.raw_full_line, decodeSize, decodeLine, decodeFull, static_cast<int>(e.key >> 63),
            e.has_levels ? 1 : 0, a.min, a.max, a.nonzero, texels, avg(0), avg(1), avg(2));
    appendf(info, "rgba_path=%s\nalpha_path=%s\nsource_path=%s\n", ppmPath, pgmPath, srcPath);
    // Four texels are 16 bytes, so a smaller image would be read past its end.
    if (texels > 3) {
        const uint8_t* p = rgba;
        appendf(info, "first4_rgba=(%u,%u,%u,%u),(%u,%u,%u,%u),(%u,%u,%u,%u),(%u,%u,%u,%u)\n", p[0], p[1], p[2], p[3],
                p[4], p[5], p[6], p[7], p[8], p[9], p[10], p[11], p[12], p[13], p[14], p[15]);
    }
    writeWhole(infoPath, info);

    std::fprintf(stderr,
                 "[LOADED_TEX_DUMP] frame=%d stage=%s key=0x%llx slot=%d td=%d %dx%d fmt=%u siz=%u "
                 "alpha[min=%d max=%d nonzero=%d/%d] paths=%s,%s,%s\n",
                 g_frame_count_diag, stage, static_cast<unsigned long long>(e.key), slot, td, w, h, fmt, siz, a.min,
                 a.max, a.nonzero, texels, ppmPath, pgmPath, infoPath);
    std::fflush(stderr);
}

// Both ends count, which makes 21 frames. The byte trace does not check this window itself; that
// is left to whoever calls it.
bool gfx_trace_texture_bytes_window() { return g_frame_count_diag >= 90 && g_frame_count_diag <= 110; }

void gfx_trace_texture_bytes(const char* stage, int slot, int td) {
    // A tile number outside 0 to 7 selects no tile; the slot argument is then used as given and
    // the tile fields print as 0.
    const GfxTileDescriptor* tile = td >= 0 && td <= 7 ? &zlu.tiles[td] : nullptr;
    // With a valid tile, the caller's slot is replaced by the record that belongs to the tile's
    // memory address.
    if (tile) slot = gfx_tmem_record_index(tile->tmem);
    // Any slot outside 0 to 511 falls back to record 0, and the line then shows slot 0, not the
    // number that was passed in.
    if (slot < 0 || slot >= 512) slot = 0;
    const GfxTmemLoad& r = zlu.tmem_loads[slot];
    const uint32_t line = tile ? r.line : 0;
    // Leaves before any byte is read, and ensures that the loop below sees at least one byte to
    // replace the starting lo and hi.
    if (!r.addr || r.size == 0) {
        std::fprintf(stderr, "[TEX-BYTES] stage=%s frame=%d slot=%d td=%d addr=%p size=%u line=%u EMPTY\n", stage,
                     g_frame_count_diag, slot, td, reinterpret_cast<void*>(r.addr), r.size, line);
        std::fflush(stderr);
        return;
    }
    // size is already cut at the end of the region the load lies in.
    const uint8_t* p = reinterpret_cast<const uint8_t*>(r.addr);
    uint8_t lo = 255, hi = 0;
    for (uint32_t i = 0; i < r.size; i++) {
        if (p[i] < lo) lo = p[i];
        if (p[i] > hi) hi = p[i];
    }
    // Two digits for each of up to 16 bytes and one terminator make 33.
    char first[33];
    const uint32_t n = r.size < 16 ? r.size : 16;
    // Each step writes two digits and a terminator, which the next step overwrites: bytes 0A and
    // FF end up as "0aff".
    for (uint32_t i = 0; i < n; i++) std::snprintf(first + i * 2, 3, "%02x", p[i]);
    first[n * 2] = '\0';
    std::fprintf(stderr,
                 "[TEX-BYTES] stage=%s frame=%d slot=%d td=%d addr=%p size=%u line=%u fmt=%u siz=%u tile_wh=%ux%u "
                 "min=%u max=%u first=%s\n",
                 stage, g_frame_count_diag, slot, td, reinterpret_cast<void*>(r.addr), r.size, line,
                 tile ? tile->fmt : 0u, tile ? tile->siz : 0u, tile ? tile->width : 0u, tile ? tile->height : 0u, lo, hi,
                 first);
    std::fflush(stderr);
}

// Setting the count to 0 is enough, because the search for an equal dump stops at the count.
void gfx_diag_texdump_reset() { s_dumpCount = 0; }

void gfx_trace_text_tex_import(const char* stage, int tile, int td, const GfxTmemLoad& r) {
    if (!gfx_trace_text_tex_active(r.addr)) return;
    // The same rule as for dumps: a decode value of 0 falls back to the raw one.
    const uint32_t decodeSize = r.decode_size ? r.decode_size : r.size;
    const uint32_t decodeLine = r.decode_line ? r.decode_line : r.line;
    const uint32_t decodeFullLine = r.full_line ? r.full_line : decodeLine;
    // Starts zeroed, so a tile number outside 0 to 7 prints zeros and does not index past the
    // tiles.
    GfxTileDescriptor d{};
    if (td >= 0 && td <= 7) d = zlu.tiles[td];
    std::fprintf(stderr,
                 "[TEXT-TEX] frame=%d stage=%s tile=%d td=%d addr=%p raw_size=%u raw_line=%u raw_full_line=%u "
                 "decode_size=%u decode_line=%u decode_full_line=%u tile_fmt=%u tile_siz=%u tile_wh=%ux%u\n",
                 g_frame_count_diag, stage, tile, td, reinterpret_cast<void*>(r.addr), r.size, r.line, r.full_line,
                 decodeSize, decodeLine, decodeFullLine, d.fmt, d.siz, d.width, d.height);
    std::fflush(stderr);
}
