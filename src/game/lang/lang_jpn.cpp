// lang_jpn.cpp -- the Japanese glyph cache: 124 aged entries of 96-byte pixel slots
#include "formats/rom_image_format.h"
#include "game/lang/lang.h"
#include "platform/rom/rom.h"

// Keeps recently used Japanese glyphs in memory and copies them from ROM on a miss. Each 16-bit
// entry holds a 14-bit key above a 2-bit age. A hit or a load sets the age to 2, langTick lowers
// it, and only entries at age 0 are replaced. langInit allocates both arrays; without them lookups
// return null.
uint16_t* g_JpnCacheCacheItems = nullptr;
uint8_t* g_JpnCharCachePixels = nullptr;

namespace {

constexpr uint16_t kAgeMask = 3;
constexpr uint16_t kAgeJustUsed = 2;
constexpr uint32_t kTwoCellGlyphBytes = 128;

uint16_t keyOf(uint16_t entry) { return uint16_t(entry >> 2); }
uint16_t ageOf(uint16_t entry) { return uint16_t(entry & kAgeMask); }
// Key 5 becomes (5 << 2) | 2 = 22.
uint16_t makeEntry(uint16_t key) { return uint16_t((key << 2) | kAgeJustUsed); }

} // namespace

uint8_t* langGetJpnCharPixels(uint16_t code) {
    uint16_t* items = g_JpnCacheCacheItems;
    uint8_t* pixels = g_JpnCharCachePixels;
    if (items == nullptr || pixels == nullptr) return nullptr;
    // Bit 0 is dropped, so codes 2 and 3 share key 1. Bit 0x2000 survives as 0x1000, which keeps
    // the two kinds of glyph from matching each other's entries.
    const uint16_t k = uint16_t((code >> 1) & 0x3FFF);

    if ((code & 0x2000) == 0) {
        int freeSlot = -1;
        for (int i = 0; i < LANG_JPN_CACHE_ENTRIES; i++) {
            if (keyOf(items[i]) == k) {
                items[i] = makeEntry(k);
                return pixels + i * LANG_JPN_SLOT_BYTES;
            }
            // The scan goes on after finding a free entry, because the glyph may still be cached
            // further along.
            if (ageOf(items[i]) == 0) freeSlot = i;
        }
        if (freeSlot < 0) return pixels;
        items[freeSlot] = makeEntry(k);
        uint8_t* slot = pixels + freeSlot * LANG_JPN_SLOT_BYTES;
        romCopy(slot, romfmt::romRegion(romfmt::RomRegion::JfontCharData).start + uint32_t(code >> 1) * LANG_JPN_SLOT_BYTES,
                LANG_JPN_SLOT_BYTES);
        return slot;
    }

    int freePair = -1;
    for (int i = 0; i + 1 < LANG_JPN_CACHE_ENTRIES; i++) {
        // A 128-byte glyph overruns one 96-byte slot, so it needs two neighbours with the same
        // key.
        if (keyOf(items[i]) == k && keyOf(items[i + 1]) == k) {
            items[i] = items[i + 1] = makeEntry(k);
            return pixels + i * LANG_JPN_SLOT_BYTES;
        }
        if (ageOf(items[i]) == 0 && ageOf(items[i + 1]) == 0) freePair = i;
    }
    if (freePair < 0) return pixels;
    items[freePair] = items[freePair + 1] = makeEntry(k);
    uint8_t* slot = pixels + freePair * LANG_JPN_SLOT_BYTES;
    // 128 bytes: the whole first slot and the first 32 bytes of its neighbour.
    romCopy(slot, romfmt::romRegion(romfmt::RomRegion::EfontCharData).start + uint32_t(k & 0xFFF) * kTwoCellGlyphBytes,
            kTwoCellGlyphBytes);
    return slot;
}

void langTick() {
    if (!j_text_trigger || g_JpnCacheCacheItems == nullptr) return;
    for (int i = 0; i < LANG_JPN_CACHE_ENTRIES; i++) {
        // Skipping age 0 keeps the subtraction from borrowing out of the key: 22 goes to 21, then
        // 20, and is free after two ticks.
        if (ageOf(g_JpnCacheCacheItems[i]) != 0) g_JpnCacheCacheItems[i]--;
    }
}
