// tex_decode.cpp -- the two texture record decoders (paletted zlib path and bit-packed path), the
// decoded layout (row padding, odd-row interleave), channel assembly and the level-size cache.
#include <cstring>

#include "formats/big_endian.h"
#include "formats/tex_format.h"
#include "game/rzip/rzip.h"
#include "game/tex/tex_local.h"

using namespace texfmt;

// Turns compressed texture records into texels laid out in rows padded to 8 bytes, either from
// inflated palette indexes or from bit-packed levels that each name their own encoding. Both
// decoders pass through startRecord, fill in the pool entry at the pool's cursor, then decode the
// stored levels or shrink further ones from level 0. Odd rows are interleaved last, because
// shrinking needs plain rows. Staging buffers and failure state are shared statics, so one decode
// must finish before another starts.
const uint8_t g_TexFormatNumChannels[13] = {4, 3, 3, 3, 2, 2, 1, 1, 1, 1, 1, 1, 1};
// Stored width of a texel, which is also the lookup entry width. The 24-bit and 15-bit formats
// widen to 32 and 16 bits when written out.
const uint8_t g_TexFormatBitsPerPixel[13] = {32, 16, 24, 15, 16, 8, 4, 8, 4, 16, 16, 16, 16};
// Number of values a channel can take, used as the Huffman symbol count and as the range given to
// texBlur.
const uint16_t g_TexFormatChannelSizes[13] = {256, 32, 256, 32, 256, 16, 8, 256, 16, 256, 16, 256, 16};
const uint8_t g_TexFormatDepths[13] = {3, 2, 3, 2, 2, 1, 0, 1, 0, 1, 0, 1, 0};
const uint8_t g_TexFormatQbxMappings[13] = {0, 0, 0, 0, 3, 3, 3, 4, 4, 2, 2, 2, 2};
// The top two bits are shifted down by 14 into modeInfo, so 0x8000 becomes 2 and 0xC000 becomes 3.
const uint16_t g_TexFormatLutModes[13] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0x8000, 0x8000, 0xC000, 0xC000};
// These formats carry a separate plane of one bit per texel, read after the channel samples.
const uint8_t g_TexFormatHas1BitAlpha[13] = {0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0};

TexCacheItem g_TexCacheItems[kTexCacheItems];
// Slot to be written next. It returns to 0 after the last slot, so older items are then
// overwritten.
int g_TexCacheCount = 0;

namespace {

constexpr uint32_t kZlibLevelTexels = 4096;
constexpr uint32_t kBpLevelTexels = 8192;
constexpr uint32_t kIndexAreaBytes = 2048;
constexpr uint32_t kSampleBytes = 8192;

// Fixed staging of one decode: nothing is allocated while decoding.
uint8_t s_indexArea[kIndexAreaBytes];
RzWorkArea s_rzipWork;
uint16_t s_palette[256];
// Holds either channel samples, one plane after another, or the lookup indexes of encodings 6 and
// 7.
uint8_t s_samples[kSampleBytes];
uint8_t s_alpha[kBpLevelTexels];
// One 32-bit slot per entry, sized for the largest count texBuildLookup accepts, which is reached
// with entries of up to 16 bits.
uint32_t s_lookup[kLookupBytes / 2];

const char* s_failure = nullptr;
bool s_noRoom = false;

void put16(uint8_t* p, uint32_t v) {
    uint16_t h = uint16_t(v);
    std::memcpy(p, &h, 2);
}
void put32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

} // namespace

// The first reason is kept, since later failures are often only its consequences. The false result
// lets callers fail in a single return statement.
bool texFail(const char* why) {
    if (!s_failure) s_failure = why;
    return false;
}
bool texFailNoRoom() {
    s_noRoom = true;
    return texFail("decoded texture larger than the pool's room");
}
void texClearFailure() {
    s_failure = nullptr;
    s_noRoom = false;
}
bool texFailed() { return s_failure != nullptr; }
const char* texDecodeFailure() { return s_failure; }
bool texDecodeWantedRoom() { return s_noRoom; }

// Swaps the two halves of each 8-byte group, or of each 16-byte group for 32-bit texels, in rows
// 1, 3, 5 and so on. Bytes 0-3 trade places with 4-7. Applying it twice restores the plain rows,
// so each level must pass through exactly once.
void texSwapAltRowBytes(uint8_t* level, int width, int height, int format) {
    if (format < 0 || format >= kFormatCount) return;
    const uint32_t rowBytes = texRowBytes(format, uint32_t(width));
    const uint32_t half = kFormatDepth[format] == 3 ? 8 : 4;
    uint8_t tmp[8];
    for (int y = 1; y < height; y += 2) {
        uint8_t* row = level + size_t(y) * rowBytes;
        for (uint32_t g = 0; g + 2 * half <= rowBytes; g += 2 * half) {
            std::memcpy(tmp, row + g, half);
            std::memcpy(row + g, row + g + half, half);
            std::memcpy(row + g + half, tmp, half);
        }
    }
}

// Packed index rows into 8-byte padded rows (formats 9-12).
uint32_t texAlignIndices(const uint8_t* packed, int width, int height, int format, uint8_t* dst) {
    // There is no capacity argument: the caller must have checked room for the padded rows.
    // Padding bytes in dst are left as they were.
    if (format < kFmtCI8Rgba || format > kFmtCI4Ia) return 0;
    const uint32_t in = texPackedIndexRowBytes(format, uint32_t(width));
    const uint32_t out = texRowBytes(format, uint32_t(width));
    for (int y = 0; y < height; ++y) std::memcpy(dst + size_t(y) * out, packed + size_t(y) * in, in);
    return out * uint32_t(height);
}

// Raw texels from the bit reader at the level's start; 0 for formats above 8.
uint32_t texReadUncompressed(uint8_t* dst, uint32_t dstCap, int width, int height, int format) {
    if (format > kFmtI4) return 0;
    const uint32_t rowBytes = texRowBytes(format, uint32_t(width));
    const uint32_t size = rowBytes * uint32_t(height);
    if (size > dstCap) return texFailNoRoom(), 0;
    for (int y = 0; y < height; ++y) {
        uint8_t* row = dst + size_t(y) * rowBytes;
        if (kFormatDepth[format] == 0) {
            // Each row starts on a whole byte of the stream's own count, so an odd width also
            // consumes the unused nibble: 5 texels take 3 bytes.
            for (int b = 0; b < (width + 1) / 2; ++b) row[b] = uint8_t(texReadBits(8));
            continue;
        }
        for (int x = 0; x < width; ++x) {
            switch (format) {
            case kFmtRGBA32: {
                // Two reads, because texReadBits refuses more than 24 bits at once.
                uint32_t rg = texReadBits(16);
                put32(row + 4 * x, (rg << 16) | texReadBits(16));
                break;
            }
            case kFmtRGB24: put32(row + 4 * x, (texReadBits(24) << 8) | 0xFF); break;
            case kFmtRGBA16:
            case kFmtIA16: put16(row + 2 * x, texReadBits(16)); break;
            case kFmtRGB15: put16(row + 2 * x, texReadBits(15) * 2 + 1); break;
            default: row[x] = uint8_t(texReadBits(8)); break;
            }
        }
    }
    return size;
}

// Texels from channel planes (plane c for channel c; plane 3 the alpha plane where there is one).
uint32_t texChannelsToPixels(const uint8_t* const planes[4], int width, int height, uint8_t* dst, uint32_t dstCap,
                             int format) {
    if (format > kFmtI4) return 0;
    const uint32_t rowBytes = texRowBytes(format, uint32_t(width));
    const uint32_t size = rowBytes * uint32_t(height);
    if (size > dstCap) return texFailNoRoom(), 0;
    for (int y = 0; y < height; ++y) {
        uint8_t* row = dst + size_t(y) * rowBytes;
        for (int x = 0; x < width; ++x) {
            const size_t i = size_t(y) * width + x;
            const uint32_t c0 = planes[0][i];
            const uint32_t c1 = planes[1] ? planes[1][i] : 0;
            const uint32_t c2 = planes[2] ? planes[2][i] : 0;
            const uint32_t a = planes[3] ? planes[3][i] : 0;
            switch (format) {
            case kFmtRGBA32: put32(row + 4 * x, c0 << 24 | c1 << 16 | c2 << 8 | a); break;
            case kFmtRGBA16: put16(row + 2 * x, c0 << 11 | c1 << 6 | c2 << 1 | (a & 1)); break;
            case kFmtRGB24: put32(row + 4 * x, c0 << 24 | c1 << 16 | c2 << 8 | 0xFF); break;
            case kFmtRGB15: put16(row + 2 * x, c0 << 11 | c1 << 6 | c2 << 1 | 1); break;
            case kFmtIA16: put16(row + 2 * x, c0 << 8 | c1); break;
            case kFmtIA8: row[x] = uint8_t(c0 << 4 | c1); break;
            case kFmtI8: row[x] = uint8_t(c0); break;
            case kFmtIA4:
            case kFmtI4: {
                // The 4-bit intensity-alpha format puts three intensity bits above the alpha bit:
                // intensity 5 with alpha 1 gives 11.
                const uint32_t nib = (format == kFmtIA4 ? (c0 << 1 | (a & 1)) : c0) & 0xF;
                uint8_t& b = row[x >> 1];
                // The even texel sets the high nibble and clears the low one, and the odd texel
                // then fills the low one. This relies on x running upwards, and leaves 0 in the
                // spare nibble of an odd width.
                b = (x & 1) ? uint8_t((b & 0xF0) | nib) : uint8_t(nib << 4);
                break;
            }
            }
        }
    }
    return size;
}

namespace {

// Where level-size cache entries of the current texture go (null when it is known already).
TexCacheItem* cacheItemFor(int texturenum, bool storedLevels) {
    if (!storedLevels) return nullptr;
    for (int i = 0; i < g_TexCacheCount; ++i)
        if (g_TexCacheItems[i].texturenum == texturenum) return nullptr;
    // The slot is cleared but not yet counted. finishCacheItem claims it after all stored levels
    // have decoded, so a failed record leaves the count alone and the next one takes the same
    // slot.
    TexCacheItem* item = &g_TexCacheItems[g_TexCacheCount];
    std::memset(item, 0, sizeof *item);
    return item;
}

void finishCacheItem(TexCacheItem* item, int texturenum) {
    if (!item) return;
    item->texturenum = uint16_t(texturenum);
    g_TexCacheCount = (g_TexCacheCount + 1) % kTexCacheItems;
}

void noteLevelSize(TexCacheItem* item, int level, int w, int h) {
    // Level 0 is not kept here, as its size is in the pool entry; level 1 goes to index 0.
    if (item && level >= 1 && level <= 7) {
        item->widths[level - 1] = uint8_t(w);
        item->heights[level - 1] = uint8_t(h);
    }
}

uint8_t levelInfo(int count, int format) {
    // Level count in bits 0-2, image format in bits 3-5, depth in bits 6-7. Five levels of format
    // 9 give 5 + 16 + 64 = 85.
    return uint8_t((count & 7) | (g_TexFormatQbxMappings[format] & 7) << 3 | (g_TexFormatDepths[format] & 3) << 6);
}

// One bit-packed level by its encoding; the level bytes, or 0 with the failure recorded.
uint32_t decodeLevel(int encoding, int format, int w, int h, uint8_t* dst, uint32_t cap) {
    const uint32_t wh = uint32_t(w) * uint32_t(h);
    const uint32_t channels = g_TexFormatNumChannels[format];
    const uint32_t range = g_TexFormatChannelSizes[format];
    const uint8_t* planes[4] = {};
    // Must run after the samples are decoded, because the alpha bits follow them in the stream.
    auto channelPlanes = [&]() {
        for (uint32_t c = 0; c < channels && c < 4; ++c) planes[c] = s_samples + c * wh;
        if (g_TexFormatHas1BitAlpha[format]) {
            texReadAlphaBits(s_alpha, wh);
            planes[3] = s_alpha;
        }
        return texChannelsToPixels(planes, w, h, dst, cap, format);
    };
    const uint32_t samples = channels * wh;
    switch (encoding) {
    case 0:
    case 1: return texReadUncompressed(dst, cap, w, h, format);
    case 2:
    case 4:
    case 8:
    case 9: {
        // Every channel takes a byte per texel, so four channels allow at most 2048 texels here,
        // fewer than the general level limit.
        if (samples > kSampleBytes) return texFail("channel samples beyond staging"), 0;
        // The predictor mode precedes the sample stream and is present only for encodings 8 and 9.
        // The 7 is a filler for the others, which skip texBlur.
        const int mode = encoding >= 8 ? int(texReadBits(kBpPredictorBits)) : 7;
        const bool ok = (encoding == 2 || encoding == 8) ? texInflateHuffman(s_samples, kSampleBytes, samples, range)
                                                          : texInflateRle(s_samples, kSampleBytes, samples);
        if (!ok) return 0;
        // The planes lie one below another, so they are handled as a single image of width w and
        // height channels * h.
        if (encoding >= 8) texBlur(s_samples, w, int(channels) * h, mode, int(range));
        return channelPlanes();
    }
    case 3:
        if (samples > kSampleBytes) return texFail("channel samples beyond staging"), 0;
        // Unlike encoding 2, each channel has its own weights and tree, and the remaining staging
        // room shrinks with every plane.
        for (uint32_t c = 0; c < channels; ++c)
            if (!texInflateHuffman(s_samples + c * wh, kSampleBytes - c * wh, wh, range)) return 0;
        return channelPlanes();
    case 5:
    case 6:
    case 7: {
        const int count = texBuildLookup(s_lookup, g_TexFormatBitsPerPixel[format]);
        if (count < 0) return 0;
        // Encoding 5 has fixed-width indexes in the stream. Encodings 6 and 7 first unpack them
        // into s_samples, and a Huffman index stream needs a table of at least 2 entries.
        if (encoding == 5) return texInflateLookup(w, h, dst, cap, s_lookup, count, format);
        if (wh * (count > 256 ? 2 : 1) > kSampleBytes) return texFail("lookup indexes beyond staging"), 0;
        const bool ok = encoding == 6 ? texInflateHuffman(s_samples, kSampleBytes, wh, uint32_t(count))
                                      : texInflateRle(s_samples, kSampleBytes, wh);
        if (!ok) return 0;
        return texInflateLookupFromBuffer(s_samples, w, h, dst, cap, s_lookup, count, format);
    }
    default: return texFail("unknown level encoding"), 0;
    }
}

// Builds levels 1 to count - 1 by shrinking, interleaving each source once its successor exists.
// Returns the new total and the number of levels kept.
uint32_t buildShrunkLevels(uint8_t* dst, uint32_t cap, uint32_t total, int count, int format, int w, int h,
                           bool paletted, int paletteCount, uint32_t indexLimit, int* kept) {
    // Level 0 must start at dst with plain rows, and total must be where the next level goes.
    uint32_t srcOff = 0;
    int k = 1;
    for (; k < count; ++k) {
        // Sizes halve rounding up, so 5 becomes 3, then 2, then 1.
        const int nw = (w + 1) >> 1, nh = (h + 1) >> 1;
        const uint32_t need = texLevelBytes(format, uint32_t(nw), uint32_t(nh));
        // Running out of index room is no failure: the levels built so far stay and kept tells how
        // many. Running out of dst is one.
        if (paletted && total + need > indexLimit) break;
        if (total + need > cap) return texFailNoRoom(), 0;
        const uint32_t n = paletted ? texShrinkPaletted(dst + srcOff, dst + total, w, h, format, s_palette, paletteCount)
                                    : texShrinkNonPaletted(dst + srcOff, dst + total, w, h, format);
        if (n == 0) break;
        // The source may be interleaved only now, as the shrink above has just read it in plain
        // order.
        texSwapAltRowBytes(dst + srcOff, w, h, format);
        srcOff = total;
        total += (n + 7) & ~7u;
        w = nw;
        h = nh;
    }
    // The last level built has no successor, so the loop never interleaved it. After an early
    // break, srcOff, w and h still describe that level.
    texSwapAltRowBytes(dst + srcOff, w, h, format);
    *kept = k;
    return total;
}

// What both record decoders set up first: the entry's level fields, how many levels the record
// stores, the level-size cache item and the bit reader over the payload.
struct TexRecordStart {
    TexPoolEntry* entry;
    int texnum;
    int toRead;
    TexCacheItem* item;
};

bool startRecord(const uint8_t* payload, const uint8_t* payloadEnd, int storedLevels, int levelCount, TexPool* pool,
                 TexRecordStart* r) {
    texClearFailure();
    // The entry is filled in place at the cursor and must already carry its texture number, which
    // is read from it here.
    TexPoolEntry* e = reinterpret_cast<TexPoolEntry*>(pool->entryCursor);
    r->entry = e;
    r->texnum = texEntryNumber(*e);
    // The count is stored in three bits, so 8 would turn into 0.
    if (levelCount > 7) return texFail("level count above 7"), false;
    e->levelInfo = uint8_t((e->levelInfo & ~7) | (levelCount & 7));
    e->modeInfo = uint8_t((e->modeInfo & ~4) | (storedLevels ? 4 : 0));
    // Without stored levels the record holds only level 0, whatever levelCount says; the rest are
    // then built by shrinking.
    r->toRead = storedLevels && levelCount ? levelCount : 1;
    r->item = cacheItemFor(r->texnum, storedLevels);
    texSetBitstring(payload, payloadEnd);
    return true;
}

} // namespace

uint32_t texInflateZlib(const uint8_t* payload, const uint8_t* payloadEnd, uint8_t* dst, uint32_t dstCap,
                        int storedLevels, int levelCount, TexPool* pool) {
    TexRecordStart r;
    if (!startRecord(payload, payloadEnd, storedLevels, levelCount, pool, &r)) return 0;
    // Header order is format, palette count minus 1, the palette entries, then width and height.
    auto [e, texnum, toRead, item] = r;
    const int format = int(texReadBits(8));
    if (format < kFmtCI8Rgba || format > kFmtCI4Ia) return texFail("zlib path format outside 9-12"), 0;
    const int paletteCount = int(texReadBits(8)) + 1;
    for (int i = 0; i < paletteCount; ++i) s_palette[i] = uint16_t(texReadBits(16));
    int w = int(texReadBits(8)), h = int(texReadBits(8));
    if (texBitsOverrun()) return texFail("header runs past the record"), 0;
    texStorePalette(texnum, s_palette, paletteCount);

    e->width = uint8_t(w);
    e->height = uint8_t(h);
    e->paletteEntriesMinus1 = uint8_t(paletteCount - 1);
    e->levelInfo = levelInfo(levelCount, format);
    e->modeInfo = uint8_t((g_TexFormatLutModes[format] >> 14) | (storedLevels ? 4 : 0));

    uint32_t total = 0;
    for (int level = 0; level < toRead; ++level) {
        // Level 0 takes its size from the header, while each later stored level starts with two
        // size bytes of its own.
        if (level > 0) {
            w = int(texReadBits(8));
            h = int(texReadBits(8));
            noteLevelSize(item, level, w, h);
        }
        if (uint32_t(w) * uint32_t(h) > kZlibLevelTexels) return texFail("level larger than its limit"), 0;
        if (texPackedIndexRowBytes(format, uint32_t(w)) * uint32_t(h) > kIndexAreaBytes)
            return texFail("level indexes overflow the index area"), 0;
        const uint32_t size = texLevelBytes(format, uint32_t(w), uint32_t(h));
        if (total + size > dstCap) return texFailNoRoom(), 0;
        // Every read so far was 8 or 16 bits wide, so no bits are pending and the cursor stands
        // exactly on the compressed stream.
        const uint8_t* stream = texBitsPosition();
        if (texBitsOverrun() || stream >= payloadEnd) return texFail("level stream missing"), 0;
        // Clearing first means that indexes a short stream does not supply are 0 and not those of
        // the previous level.
        std::memset(s_indexArea, 0, sizeof s_indexArea);
        rz_last_error = 0;
        decompressdata(stream, uint32_t(payloadEnd - stream), s_indexArea, kIndexAreaBytes, &s_rzipWork);
        if (rz_last_error != 0) return texFail("level indexes do not inflate"), 0;
        texAlignIndices(s_indexArea, w, h, format, dst + total);
        // Bit reading resumes at the position the inflater reports, where the next level's size
        // bytes are expected.
        texSetBitstring(rzipGetSomething(), payloadEnd);
        // With a level count of 0 the rows stay plain; portDumpTextureToPpm depends on the same
        // rule.
        if (storedLevels && levelCount > 0) texSwapAltRowBytes(dst + total, w, h, format);
        total += size;
    }
    finishCacheItem(item, texnum);

    if (!storedLevels) {
        if (levelCount >= 2) {
            int kept = levelCount;
            total = buildShrunkLevels(dst, dstCap, total, levelCount, format, w, h, true, paletteCount,
                                      kIndexAreaBytes, &kept);
            if (texFailed()) return 0;
            // Fewer levels may have been kept than the record asked for, so the entry's count is
            // replaced.
            e->levelInfo = uint8_t((e->levelInfo & ~7) | (kept & 7));
        } else if (levelCount == 1) {
            texSwapAltRowBytes(dst, w, h, format);
        }
    }

    // The palette follows the last level, rounded up to 8 bytes: 5 entries take 10 bytes and
    // occupy 16. Its entries are written big-endian.
    const uint32_t paletteBytes = (uint32_t(paletteCount) * 2 + 7) & ~7u;
    if (total + paletteBytes > dstCap) return texFailNoRoom(), 0;
    for (int i = 0; i < paletteCount; ++i) {
        bigendian::write16(dst + total + 2 * i, uint16_t(s_palette[i]));
    }
    return total + paletteBytes;
}

uint32_t texInflateNonZlib(const uint8_t* payload, const uint8_t* payloadEnd, uint8_t* dst, uint32_t dstCap,
                           int storedLevels, int levelCount, TexPool* pool) {
    TexRecordStart r;
    if (!startRecord(payload, payloadEnd, storedLevels, levelCount, pool, &r)) return 0;
    auto [e, texnum, toRead, item] = r;
    uint32_t total = 0;
    int format0 = 0, w = 0, h = 0;
    uint32_t level0Bytes = 0;
    for (int level = 0; level < toRead; ++level) {
        const int format = int(texReadBits(kBpFormatBits));
        w = int(texReadBits(kBpSizeBits));
        h = int(texReadBits(kBpSizeBits));
        const int encoding = int(texReadBits(kBpEncodingBits));
        if (texBitsOverrun()) return texFail("level header runs past the record"), 0;
        if (format >= kFormatCount) return texFail("bit-packed format above 12"), 0;
        // Every level has its own header, but only the format of level 0 describes the texture in
        // the entry and steers later shrinking.
        if (level == 0) {
            format0 = format;
            e->width = uint8_t(w);
            e->height = uint8_t(h);
            e->levelInfo = levelInfo(levelCount, format);
            e->modeInfo = uint8_t((g_TexFormatLutModes[format] >> 14) | (storedLevels ? 4 : 0));
        } else {
            noteLevelSize(item, level, w, h);
        }
        if (uint32_t(w) * uint32_t(h) > kBpLevelTexels) return texFail("level larger than its limit"), 0;
        const uint32_t size = decodeLevel(encoding, format, w, h, dst + total, dstCap - total);
        if (texFailed()) return 0;
        // The reader supplies zeros past the end, so a level can appear complete and only this
        // flag tells otherwise.
        if (texBitsOverrun()) return texFail("level data run past the record"), 0;
        // A level that decoded to nothing (a paletted format here) has no rows to interleave.
        if (storedLevels && levelCount > 0 && size) texSwapAltRowBytes(dst + total, w, h, format);
        if (level == 0) level0Bytes = size;
        total += (size + 7) & ~7u;
        // Each level header starts on a fresh byte, so the rest of the current one is dropped.
        texBitsAlignLevel();
    }
    finishCacheItem(item, texnum);

    // A level 0 without bytes gives nothing to shrink or interleave.
    if (!storedLevels && level0Bytes) {
        if (levelCount >= 2) {
            int kept = levelCount;
            total = buildShrunkLevels(dst, dstCap, total, levelCount, format0, w, h, false, 0, 0, &kept);
            if (texFailed()) return 0;
            e->levelInfo = uint8_t((e->levelInfo & ~7) | (kept & 7));
        } else if (levelCount == 1) {
            texSwapAltRowBytes(dst, w, h, format0);
        }
    }
    return total;
}
