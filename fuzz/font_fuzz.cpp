// font_fuzz.cpp -- libFuzzer entry: arbitrary bytes as the two fonts of an image (the small font's
// bytes first, then the large one's, the rest zero), converted as a stage load does; then a text of
// every printable character and of the input's own bytes is measured, wrapped and drawn with each. A
// glyph is drawn only from inside its font. Seeds: fuzz/corpus/font.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "formats/rom_image_format.h"
#include "game/memp/memp.h"
#include "game/text/text.h"
#include "platform/rom/rom.h"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

constexpr romfmt::RomRegionRow kSmall = romfmt::romRegion(romfmt::RomRegion::Font1);
constexpr romfmt::RomRegionRow kLarge = romfmt::romRegion(romfmt::RomRegion::Font2);

std::vector<uint8_t>& image() {
    static std::vector<uint8_t> bytes(std::max(kSmall.start + kSmall.length, kLarge.start + kLarge.length));
    return bytes;
}

void freshStageBank() {
    static const bool acquired = mempPoolAcquire() != nullptr;
    check(acquired);
    mempResetForRun();
    tokenSetString("");
    mempCheckMemflagTokens(mempPoolBase(), MEMP_POOL_SIZE);
    mempResetBank(MEMP_BANK_PERMANENT);
    mempResetBank(MEMP_BANK_STAGE);
}

void checkGlyphs(const FontChar* chars, const uint8_t* raw, uint32_t size) {
    check(chars != nullptr && raw != nullptr);
    for (int i = 0; i < fontfmt::kGlyphCount; ++i) {
        const FontChar& g = chars[i];
        if (!g.pixeldata) continue;
        check(g.width >= 0 && g.pixeldata >= raw);
        const uint64_t end = uint64_t(g.pixeldata - raw) + uint64_t(fontfmt::rowBytes(uint32_t(g.width))) * g.height;
        check(end <= size);
    }
}

void useFont(const FontChar* chars, const uint32_t* kerning, const std::string& text) {
    int32_t height = 0, width = 0;
    textMeasure(&height, &width, text.c_str(), chars, kerning, 0);
    std::vector<char> wrapped(text.size() * 2 + 64);
    textWrapToWidth(120, text.c_str(), wrapped.data(), uint32_t(wrapped.size()), chars, kerning);
    static std::vector<Gfx> list;
    list.resize((text.size() + 1) * TEXT_GLOW_GLYPH_COMMANDS + 64);
    int32_t x = 10, y = 20;
    Gfx* end = textRender(list.data(), &x, &y, text.c_str(), chars, kerning, 0xFFFFFFFF, 300, 220, 0, 0);
    check(end >= list.data() && end <= list.data() + list.size());
    x = 10, y = 20;
    end = textRenderGlow(list.data(), &x, &y, wrapped.data(), chars, kerning, 0xFFFFFFFF, 0x00FF00FF, 300, 220, 0, 0);
    check(end >= list.data() && end <= list.data() + list.size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kSmall.length + kLarge.length) return 0;
    std::vector<uint8_t>& img = image();
    std::memset(img.data() + kSmall.start, 0, kSmall.length);
    std::memset(img.data() + kLarge.start, 0, kLarge.length);
    const size_t small = std::min<size_t>(size, kSmall.length);
    std::memcpy(img.data() + kSmall.start, data, small);
    std::memcpy(img.data() + kLarge.start, data + small, size - small);
    uint8_t* ownData = g_romData;
    const uint32_t ownSize = g_romSize;
    g_romData = img.data();
    g_romSize = uint32_t(img.size());
    freshStageBank();
    load_font_tables();
    checkGlyphs(ptrFontSmallChars, ptrFontSmallRaw, fontfmt::kSmallFontBytes);
    checkGlyphs(ptrFontLargeChars, ptrFontLargeRaw, fontfmt::kLargeFontBytes);
    std::string text;
    for (char c = ' '; c <= '~'; ++c) text += c;
    text += '\n';
    text.append(reinterpret_cast<const char*>(data), std::min<size_t>(size, 256));
    text = text.c_str(); // up to the input's first zero byte
    useFont(ptrFontSmallChars, ptrFontSmall, text);
    useFont(ptrFontLargeChars, ptrFontLarge, text);
    g_romData = ownData;
    g_romSize = ownSize;
    return 0;
}
