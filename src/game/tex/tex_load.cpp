// tex_load.cpp -- the texture table and its boot conversion, loading a texture number into a pool
// (found once, decoded once, named by a token) and the HUD's image-entry check.
#include <cstdio>
#include <cstring>

#include "formats/tex_format.h"
#include "game/tex/tex_local.h"
#include "platform/log/log_budget.h"
#include "platform/rom/rom.h"
#include "renderer/gfx_public.h"

using namespace texfmt;

// A row's word has two meanings over time: the record's size until image_entries_load has run, its
// offset afterwards. The class byte in the low 8 bits is the same in both.
TextureTableEntry g_Textures[kTableRows];
uint32_t g_TexNumToLoad = 0;
int invalid_tex_log_count = 0;

namespace {

constexpr int kMaxValidTexture = kTextureCount - 1;
constexpr int kInvalidLogLines = 20;
constexpr int kMalformedLogLines = 20;
constexpr int kHudLogLines = 16;
// Free room must exceed these figures before a decode starts, so a zlib record needs at least 2600
// bytes and a bit-packed one 4300.
constexpr uint32_t kZlibRoom = 2599;
constexpr uint32_t kBitPackedRoom = 4299;
constexpr uint32_t kPrefixBytes = 8;
// Bounds the walk over a display list that has no end command.
constexpr int kMaxListCommands = 100000;

LogBudget s_invalidLines{LogArea::Game, "tex_invalid_number", kInvalidLogLines};
LogBudget s_malformedLines{LogArea::Game, "tex_malformed_record", kMalformedLogLines};
LogBudget s_hudLines{LogArea::Game, "hud_image_entry_invalid", kHudLogLines};
bool s_converted = false;
uint8_t s_staging[kStagingBytes];

// The table as built: record sizes in bits 8-31, the class byte below them.
const bool s_tableBuilt = [] {
    for (int n = 0; n < kTextureCount; ++n) {
        const TexTableRow& r = kTexTableRows[n];
        // A record of 0x120 bytes with class byte 0x05 becomes the word 0x12005.
        g_Textures[n].word = (r.recordBytes << 8) | r.classByte;
        g_Textures[n].placement = r.placement;
        g_Textures[n].mask = r.mask;
    }
    // The marker row closes the table: it stops the conversion and then holds the end offset of
    // the last texture.
    g_Textures[kTextureCount].word = kEndMarkerWord;
    return true;
}();

// Addresses up to 0xFFFFFF serve as their own token; higher ones are exchanged for one through
// gfx_ptr_token.
uint32_t tokenFor(uint8_t* data) {
    if (reinterpret_cast<uintptr_t>(data) > 0xFFFFFF) return gfx_ptr_token(data);
    return uint32_t(reinterpret_cast<uintptr_t>(data));
}

// Overwrites the entry's texture number with the token, or with 0 for null data. The number is
// then gone from that entry: loading it again would take the token's low 16 bits for a number.
int giveToken(ImageEntry* entry, uint8_t* data) {
    const uint32_t t = data ? tokenFor(data) : 0;
    entry->texturenum = t;
    return int(t);
}

} // namespace

// Turns sizes into offsets with a running total, and must run before texLoad, which subtracts
// neighbouring offsets. Sizes 0x20 and 0x30 followed by the marker become offsets 0, 0x20 and
// 0x50. A second pass would add up offsets as if they were sizes, hence the flag.
void image_entries_load() {
    if (s_converted) return; // sizes become offsets exactly once
    s_converted = true;
    uint32_t total = 0;
    for (int n = 0; n < kTableRows; ++n) {
        const uint32_t word = g_Textures[n].word;
        const uint32_t cls = word & 0xFF;
        if ((word & ~0xFFu) == kEndMarkerWord) {
            g_Textures[n].word = cls | ((total & 0xFFFFFF) << 8);
            break;
        }
        g_Textures[n].word = cls | (total << 8);
        total += word >> 8;
    }
}

int texGetCompiledTableCount() { return kCompiledTableCount; }

// Usable before and after the conversion, which leaves the low 8 bits alone. Numbers outside the
// table give 0.
uint8_t texGetClassByte(int texturenum) {
    if (texturenum < 0 || texturenum > kMaxValidTexture) return 0;
    return uint8_t(g_Textures[texturenum].word & 0xFF);
}

// Turns the entry's number into a token for decoded pixels. A texture already in the pool is
// reused; otherwise its record is copied from ROM to the staging buffer, room is reserved at both
// ends of the pool, and the payload is decoded into the gap. When the number, the record's size or
// the room is no good, the entry gets the token of the pool's start. A null pool means the main
// pool.
int texLoad(ImageEntry* entry, TexPool* pool) {
    const int n = int(entry->texturenum & 0xFFFF);
    g_TexNumToLoad = uint32_t(n);
    if (!pool) pool = &g_MainTexPool;
    const bool mainPool = pool == &g_MainTexPool;

    // Also keeps the read of row n + 1 below inside the table: the highest valid number has the
    // marker row after it.
    if (n > kMaxValidTexture) {
        ++invalid_tex_log_count;
        if (s_invalidLines.take()) {
            std::fprintf(stderr,
                         "[TEXLOAD][RENDER-HEALTH] invalid texturenum=%d (max valid=%d); using blank pool texture.\n",
                         n, kMaxValidTexture);
            std::fflush(stderr);
        }
        return giveToken(entry, pool->start);
    }

    // For the main pool this covers retired chunks too, so a texture decoded before the arena grew
    // is not decoded again.
    if (TexPoolEntry* found = texFindInPool(n, pool)) return giveToken(entry, found->data);

    const uint32_t offset = g_Textures[n].word >> 8;
    const uint32_t next = g_Textures[n + 1].word >> 8;
    // The size is the distance to the next record: offsets 0x50 and 0x78 give 0x28 bytes. If next
    // were below offset the subtraction would wrap, which is why that case is refused below.
    const uint32_t recordBytes = next - offset;
    const uint32_t copyBytes = texCopyBytes(recordBytes);
    if (next < offset || recordBytes == 0 || copyBytes > kStagingBytes) {
        if (s_malformedLines.take()) {
            std::fprintf(stderr,
                         "[TEXLOAD][RENDER-HEALTH] texturenum=%d record of %u bytes does not fit the %u-byte "
                         "staging buffer; using blank pool texture.\n",
                         n, recordBytes, kStagingBytes);
            std::fflush(stderr);
        }
        return giveToken(entry, pool->start);
    }
    // The staging buffer is shared by successive loads, so bytes of the previous record are
    // cleared first.
    std::memset(s_staging, 0, copyBytes);
    // The copy starts at the 8-byte boundary at or below the record, and the remainder is skipped
    // afterwards: for offset 0x1235 it starts at 0x1230 and the record begins 5 bytes into the
    // buffer.
    romCopy(s_staging, kSegmentStart + (offset & ~7u), copyBytes);
    const uint8_t* record = s_staging + (offset & 7);
    const uint8_t header = record[0];
    const bool zlib = header & kHeaderZlibPath;

    // Allows one retry in a fresh chunk; a texture that does not fit there either ends as a hard
    // overflow instead of growing the arena without end.
    bool retried = false;
    for (;;) {
        uint32_t room = texFreeBytesInBuffer(pool);
        if (room <= (zlib ? kZlibRoom : kBitPackedRoom)) {
            // Growing refills the same g_MainTexPool record, so pool describes the fresh chunk
            // from here on. Other pools have a fixed size and overflow at once.
            if (!(mainPool && texArenaGrow())) {
                texHardOverflow(n, zlib, pool);
                return giveToken(entry, pool->start);
            }
        }

        // Reserve: the 8-byte prefix naming the texture, then the entry at the low end.
        const uint16_t num16 = uint16_t(n);
        std::memcpy(pool->dataCursor, &num16, 2);
        pool->dataCursor += kPrefixBytes;
        pool->entryCursor -= sizeof(TexPoolEntry);
        TexPoolEntry* e = reinterpret_cast<TexPoolEntry*>(pool->entryCursor);
        const uint16_t reservedBits = e->texturenum & 0xF000;
        std::memset(e, 0, sizeof *e);
        e->texturenum = uint16_t(reservedBits | n);
        // Set after the prefix was stepped over, so the texture's number lies in the 8 bytes just
        // before its pixels.
        e->data = pool->dataCursor;

        // Measured after both cursors have moved, so the limit given to the decoder ends where the
        // new entry begins.
        const uint32_t cap = uint32_t(pool->entryCursor - pool->dataCursor);
        const uint8_t* payload = record + 1;
        const uint8_t* payloadEnd = record + recordBytes;
        const int stored = (header & kHeaderStoredLevels) ? 1 : 0;
        const int count = header & kHeaderLevelMask;
        const uint32_t written = zlib ? texInflateZlib(payload, payloadEnd, e->data, cap, stored, count, pool)
                                      : texInflateNonZlib(payload, payloadEnd, e->data, cap, stored, count, pool);

        if (const char* why = texDecodeFailure()) {
            if (texDecodeWantedRoom()) {
                // Undo the reservation; the main arena may take it in a fresh chunk once.
                pool->entryCursor += sizeof(TexPoolEntry);
                pool->dataCursor -= kPrefixBytes;
                if (mainPool && !retried && texArenaGrow()) {
                    retried = true;
                    // The record is still intact in the staging buffer, so the second attempt
                    // reserves and decodes again without another ROM copy.
                    continue;
                }
                texHardOverflow(n, zlib, pool);
                return giveToken(entry, pool->start);
            }
            // A malformed record keeps its entry (so it is not decoded again) but shows no pixels.
            e->width = e->height = 0;
            e->levelInfo &= ~7;
            if (s_malformedLines.take()) {
                std::fprintf(stderr, "[TEXLOAD][RENDER-HEALTH] texturenum=%d malformed record (%s); no pixels.\n",
                             n, why);
                std::fflush(stderr);
            }
        }
        pool->dataCursor += written;
        // Counts pixels and prefix; the entry itself is not included.
        if (mainPool) texNoteFootprint(written + kPrefixBytes);
        return giveToken(entry, e->data);
    }
}

// Works on a temporary entry, so the token is dropped and the caller's number stays a number. What
// remains is the decoded texture in the pool, for later lookups to find.
void texLoadFromTextureNum(uint32_t texturenum, TexPool* pool) {
    ImageEntry copy{};
    copy.texturenum = texturenum;
    texLoad(&copy, pool);
}

void texLoadFromDisplayList(const Gfx* list, TexPool* pool) {
    if (!list) return;
    for (int i = 0; i < kMaxListCommands; ++i) {
        const Gfx& g = list[i];
        const uint8_t op = gfxOpcode(g);
        if (op == G_ENDDL) return;
        const uint32_t operand = uint32_t(g.w1);
        // Image operands that name a texture carry 0xABCD in the upper half and the number in the
        // lower: 0xABCD083A loads texture 2106. Other operands are passed over.
        if (op == G_SETTIMG && (operand >> 16) == 0xABCD) texLoadFromTextureNum(operand & 0xFFFF, pool);
    }
}

// Returns 1 for a usable entry and 0 otherwise, whether or not a line is still printed. The null
// test comes first because the others read the entry. A side of 160 passes and 161 fails. The
// index test expects a table number, so it belongs before texLoad puts a token there.
int portValidateImageEntry(const ImageEntry* entry, const char* tag) {
    const char* reason = nullptr;
    if (!entry) reason = "NULL entry";
    else if (entry->width == 0 || entry->height == 0) reason = "nonpositive dimensions";
    else if (entry->width > 160 || entry->height > 160) reason = "dimensions exceed HUD max";
    else if (entry->texturenum >= uint32_t(kTextureCount)) reason = "texture index outside compiled table";
    if (!reason) return 1;
    if (s_hudLines.take()) {
        std::fprintf(stderr, "[HUD][RENDER-HEALTH] image entry invalid (%s): %s (entry=%p index=%u w=%u h=%u)\n",
                     tag ? tag : "-", reason, static_cast<const void*>(entry), entry ? entry->texturenum : 0u,
                     entry ? unsigned(entry->width) : 0u, entry ? unsigned(entry->height) : 0u);
        std::fflush(stderr);
    }
    return 0;
}
