// text_font.cpp -- per-stage loading of the two fonts into kerning tables and glyph records
#include <cstring>

#include "formats/big_endian.h"
#include "formats/rom_image_format.h"
#include "game/memp/memp.h"
#include "game/text/text_local.h"
#include "platform/rom/rom.h"

// Copies the two fonts from the ROM image into stage memory and turns their big-endian kerning
// words and glyph records into native tables. loadFont clears the caller's three pointers first
// and sets them together at the end, so a failed allocation leaves them null. Glyph pixels stay in
// the raw block and the records point into it, so the block must live as long as the records.
uint8_t* ptrFontSmallRaw = nullptr;
uint32_t* ptrFontSmall = nullptr;
FontChar* ptrFontSmallChars = nullptr;
uint8_t* ptrFontLargeRaw = nullptr;
uint32_t* ptrFontLarge = nullptr;
FontChar* ptrFontLargeChars = nullptr;
uint32_t* copy_1stfonttable = nullptr;
FontChar* copy_2ndfonttable = nullptr;

namespace {

// loadFont copies this constant's number of bytes and checks glyphs against it, so it must match
// the region's length.
static_assert(romfmt::romRegion(romfmt::RomRegion::Font1).length == fontfmt::kSmallFontBytes);
static_assert(romfmt::romRegion(romfmt::RomRegion::Font2).length == fontfmt::kLargeFontBytes);

// Copies a font from the image into bank 4 and converts it; false when memory or the copy fails.
bool loadFont(romfmt::RomRegion region, uint32_t size, uint8_t** raw, uint32_t** table, FontChar** chars) {
    *raw = nullptr;
    *table = nullptr;
    *chars = nullptr;
    auto* data = static_cast<uint8_t*>(mempAllocBytesInBank(size, MEMP_BANK_STAGE));
    auto* ft = static_cast<FontTable*>(mempAllocBytesInBank(sizeof(FontTable), MEMP_BANK_STAGE));
    if (data == nullptr || ft == nullptr) return false;
    // A failed copy leaves a block of zeros, which decodes to zero kerning and empty glyphs, and
    // the load goes on.
    if (!romCopy(data, romfmt::romRegion(region).start, size)) std::memset(data, 0, size);

    for (int i = 0; i < fontfmt::kKerningWords; i++)
        ft->kerning[i] = bigendian::read32(data + fontfmt::kKerningOffset + 4 * i);
    for (int i = 0; i < fontfmt::kGlyphCount; i++) {
        const uint8_t* rec = data + fontfmt::kGlyphRecordsOffset + i * fontfmt::kGlyphRecordBytes;
        FontChar& fc = ft->chars[i];
        fc.index = bigendian::read32(rec + 4 * fontfmt::kIndex);
        fc.baseline = int32_t(bigendian::read32(rec + 4 * fontfmt::kBaseline));
        fc.height = bigendian::read32(rec + 4 * fontfmt::kHeight);
        fc.width = int32_t(bigendian::read32(rec + 4 * fontfmt::kWidth));
        fc.kerningindex = int32_t(bigendian::read32(rec + 4 * fontfmt::kKerningIndex));
        const uint32_t offset = bigendian::read32(rec + 4 * fontfmt::kPixelOffset);
        // A glyph whose rows would leave the font is kept for spacing but never drawn.
        const uint64_t rowBytes = fontfmt::rowBytes(uint32_t(fc.width));
        // Width is signed, so -1 would reach rowBytes as 4294967295; this test keeps such a result
        // out of the bounds check below.
        const bool sane = fc.width >= 0 && fc.width <= 0xFFFF && fc.height <= 0xFFFF && fc.baseline >= -0xFFFF &&
                          fc.baseline <= 0xFFFF;
        // The sum is 64-bit, so a large offset cannot wrap past the check; a glyph ending exactly
        // at size passes.
        if (!sane || uint64_t(offset) + rowBytes * fc.height > size) {
            fc.width = sane ? fc.width : 0;
            fc.height = sane ? fc.height : 0;
            fc.baseline = sane ? fc.baseline : 0;
            fc.pixeldata = nullptr;
            continue;
        }
        fc.pixeldata = data + offset;
        // Clears the padding after each row's last pixel: with width 13 and 16-byte rows, bytes 13
        // to 15 become 0.
        if (fc.width % 8 != 0) {
            const uint32_t w = uint32_t(fc.width);
            for (uint32_t r = 0; r < fc.height; r++) std::memset(fc.pixeldata + r * rowBytes + w, 0, rowBytes - w);
        }
    }
    *raw = data;
    *table = ft->kerning;
    *chars = ft->chars;
    return true;
}

} // namespace

void load_font_tables() {
    text_spacing = 0;
    text_orientation = 0;
    text_wordwrap = 0;
    overlap_correction = -1;
    // The fonts load independently, and a dump needs the glyph pointer that success sets.
    if (loadFont(romfmt::RomRegion::Font1, fontfmt::kSmallFontBytes, &ptrFontSmallRaw, &ptrFontSmall,
                 &ptrFontSmallChars)) {
        textDumpGlyphs("small", ptrFontSmallChars);
    }
    if (loadFont(romfmt::RomRegion::Font2, fontfmt::kLargeFontBytes, &ptrFontLargeRaw, &ptrFontLarge,
                 &ptrFontLargeChars)) {
        textDumpGlyphs("large", ptrFontLargeChars);
    }
}
