// text.cpp -- text layout and drawing: glyph loads and clipped rectangles, glow, measuring, wrapping
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "formats/gfx_qzo_words.h"
#include "game/lang/lang.h"
#include "game/text/text_local.h"
#include "game/vi/vi.h"
#include "renderer/gfx_public.h"

// Turns strings into display-list commands that load and place bitmap glyphs, and measures and
// wraps strings with the same fonts. Both render functions go through drawText, which walks the
// bytes, keeps the pen and, for a visible glyph, appends a texture load followed by its
// rectangles. The globals below are read while drawing, measuring or wrapping, so a setter affects
// later calls until the value changes again. microcode_constructor sets the modes that text
// drawing relies on, and the two box functions put the text combine mode back when they finish.
int32_t text_spacing = 0;
int32_t text_orientation = 0;
// The number of spaces put in front of a line that textWrapToWidth breaks, not an on/off switch.
int32_t text_wordwrap = 0;
// Zero or more is the pen step for an empty line of plain text; a negative value turns this off,
// so an empty line moves by the full line height.
int32_t overlap_correction = -1;

namespace {

constexpr int32_t kSpaceAdvance = 5;
// The glyph that stands in as the previous one at the start of a string and after a space or
// control byte, so kerning always has a left neighbour.
constexpr uint8_t kResetPrev = 'H';
// With the Japanese texts on, lines are never shorter than the two-byte glyphs.
constexpr int32_t kJpnMinLineHeight = 14;

enum class Mode { Plain, Glow };

// Glyph texels: intensity rows loaded as 16-bit and read as 8-bit; the two-byte glyphs' indexes
// loaded as 16-bit and read as 4-bit.
constexpr uint32_t kI16 = qzo::texel(qzo::kFmtI, qzo::kSize16), kI8 = qzo::texel(qzo::kFmtI, qzo::kSize8);
constexpr uint32_t kCi16 = qzo::texel(qzo::kFmtCi, qzo::kSize16), kCi4 = qzo::texel(qzo::kFmtCi, qzo::kSize4);

// Two-byte glyphs come from the Japanese glyph cache as 4-bit texels, one 8-byte word per row.
// Two codes share a cache slot: palette 0 shows the texels' low two bits, palette 1 the high two.
constexpr int32_t kJpnOneCellWidth = 11;
constexpr uint32_t kJpnOneCellHeight = 12;  // 96-byte slot
constexpr int32_t kJpnTwoCellWidth = 15;
constexpr uint32_t kJpnTwoCellHeight = 16;  // 128 bytes
constexpr int32_t kJpnBaseline = 0;
constexpr uint32_t kJpnLastCode = 966;
constexpr uint16_t kJpnFallbackGlyph = 2;
constexpr uint32_t kJpnFallbackIndex = 130;

// Spreads two bits of the index over all 16 bits: 0 to 3 become 0, 0x5555, 0xAAAA and 0xFFFF.
// Index 6 (binary 0110) gives 0xAAAA with shift 0 and 0x5555 with shift 2.
constexpr std::array<uint16_t, 16> makePalette(int shift) {
    std::array<uint16_t, 16> p{};
    for (int i = 0; i < 16; i++) p[i] = uint16_t(((i >> shift) & 3) * 0x5555);
    return p;
}
constexpr std::array<uint16_t, 16> kJpnPalettes[2] = {makePalette(0), makePalette(2)};

// The record a two-byte character is drawn with, or false when it cannot be drawn.
bool jpnGlyph(uint8_t b0, uint8_t b1, FontChar* out) {
    if (!j_text_trigger) return false;
    // Seven bits come from each byte, so 0x87 0xC6 gives 7 * 128 + 70 = 966, the last code with a
    // glyph of its own.
    const uint32_t code = uint32_t(b0 & 0x7F) * 128 + (b1 & 0x7F);
    // The two-cell flag of the first byte lands in bit 13 of the code, so it is masked off before
    // the range test.
    const bool fallback = (code & 0x1FFF) > kJpnLastCode;
    const uint16_t cacheCode = fallback ? kJpnFallbackGlyph : uint16_t(code);
    uint8_t* pixels = langGetJpnCharPixels(cacheCode);
    if (pixels == nullptr) return false;
    const bool twoCell = (b0 & 0x40) != 0;
    *out = FontChar{fallback ? kJpnFallbackIndex : code + 128,
                    kJpnBaseline,
                    twoCell ? kJpnTwoCellHeight : kJpnOneCellHeight,
                    twoCell ? kJpnTwoCellWidth : kJpnOneCellWidth,
                    0,
                    pixels};
    return true;
}

// The clip area in pixels: its corner is the pen position at the start of the string, and newlines
// return to that left edge.
struct Box {
    int32_t sx, sy, cw, ch;
};

// Writes one command and returns the next slot. Nothing here checks for room, so the caller must
// have reserved enough commands.
Gfx* put(Gfx* g, uint32_t w0, uint64_t w1) {
    g->w0 = w0;
    g->w1 = w1;
    return g + 1;
}

// Rectangle corners are passed in quarter pixels and cut to 12 bits, so pixel 100 becomes 400, and
// an out-of-range value wraps instead of spilling into the neighbouring field.
uint32_t f12(int32_t v) { return uint32_t(v) & 0xFFFu; }

bool isGlyphByte(uint8_t c) { return c >= fontfmt::kFirstChar && c <= fontfmt::kLastChar; }

// The byte must have passed isGlyphByte or be a known glyph constant; there is no range check on
// the index.
const FontChar* glyphOf(const FontChar* chars, uint8_t c) { return &chars[c - fontfmt::kFirstChar]; }

int32_t kerning(const uint32_t* k, int32_t prev, int32_t cur) {
    // Classes come from the font data; anything outside the table does not kern.
    // A font's kerning is a few pixels: a word beyond 16 bits is damaged data, bounded so that pen
    // positions stay far from overflowing.
    if (prev < 0 || prev >= fontfmt::kKerningClasses || cur < 0 || cur >= fontfmt::kKerningClasses) return 0;
    return std::clamp(int32_t(k[prev * fontfmt::kKerningClasses + cur]), int32_t(INT16_MIN), int32_t(INT16_MAX));
}

// The pen position at which glyph `g` is drawn after `prev`.
int32_t glyphX(int32_t x, const uint32_t* k, const FontChar* prev, const FontChar* g) {
    // Kerning is subtracted, so a larger table value pulls glyphs together. With the pen at 100,
    // no spacing and kerning 2, the glyph starts at 99.
    return x - text_spacing - kerning(k, prev->kerningindex, g->kerningindex) + 1;
}

int32_t lineHeightOf(const FontChar* chars, int32_t lineHeight) {
    // Zero asks for the font's own height: the top offset of the reference glyph plus its rows.
    if (lineHeight == 0) {
        const FontChar* bar = glyphOf(chars, fontfmt::kLineHeightChar);
        lineHeight = bar->baseline + int32_t(bar->height);
    }
    if (j_text_trigger && lineHeight < kJpnMinLineHeight) lineHeight = kJpnMinLineHeight;
    return lineHeight;
}

// The eight commands that load a glyph's 8-bit intensity rows into tile 0.
Gfx* emitGlyphLoad(Gfx* g, const FontChar* gl) {
    // Rows are padded to whole 8-byte words, with at least one word: a 9-pixel glyph takes two.
    const int32_t words = (gl->width + 7) / 8;
    const uint32_t w = words < 1 ? 1 : uint32_t(words);
    const uint32_t h = gl->height;
    // Counts 16-bit texels less one, as the block load expects. Two words by 10 rows is 160 bytes,
    // or 80 texels, giving 79; the cap of 2047 is the most one load can take.
    uint64_t units = (uint64_t(8) * w * h + 1) / 2;
    units = units > 0 ? units - 1 : 0;
    const uint32_t n = units > 2047 ? 2047 : uint32_t(units);
    // The row step is 2048 / w rounded up, so the counter passes a whole row after w words. For w
    // = 3 it is 683, and 3 * 683 = 2049; rounding down would give 2046 and start the next row a
    // word late.
    const uint32_t d = (2047 + w) / w;
    gfx_ptr_token(gl->pixeldata);
    // A two-byte glyph earlier in the string leaves palette lookup on, which would break these
    // intensity texels.
    g = put(g, qzo::kTextureLut, 0);
    g = put(g, qzo::kSetTextureImage | kI16, reinterpret_cast<uintptr_t>(gl->pixeldata));
    g = put(g, qzo::kSetTile | kI16, 0x07000000);
    g = put(g, qzo::kLoadSync, 0);
    g = put(g, qzo::kLoadBlock, 0x07000000u + (n << 12) + d);
    g = put(g, qzo::kPipeSync, 0);
    g = put(g, qzo::kSetTile | kI8 | qzo::tileLayout(w & 0x1FF), 0);
    g = put(g, qzo::kSetTileSize, (((8 * w - 1) & 0xFFF) << 14) + (((h - 1) & 0x3FF) << 2));
    return g;
}

// Loads a two-byte glyph's texels (and, first in a string, both palettes) into tile 0.
Gfx* emitJpnGlyphLoad(Gfx* g, const FontChar* gl, bool* palettesLoaded) {
    g = put(g, qzo::kPipeSync, 0);
    g = put(g, qzo::kTextureLut, 0xC000);
    // The flag belongs to one drawText call, so the palettes are loaded once per string that draws
    // a two-byte glyph and are loaded again for the next string.
    if (!*palettesLoaded) {
        *palettesLoaded = true;
        for (int p = 0; p < 2; p++) {
            gfx_ptr_token(kJpnPalettes[p].data());
            g = put(g, qzo::kSetTextureImage | qzo::kTexelRgba16, reinterpret_cast<uintptr_t>(kJpnPalettes[p].data()));
            g = put(g, qzo::kTileSync, 0);
            g = put(g, qzo::kSetTile | qzo::tileLayout(0, p == 0 ? 0x100 : 0x110), 0x07000000);
            g = put(g, qzo::kLoadSync, 0);
            g = put(g, qzo::kLoadTlut, 0x0703C000);
            g = put(g, qzo::kPipeSync, 0);
        }
    }
    // A row of 8 bytes is four 16-bit texels, so 12 rows give 47 and 16 rows give 63.
    const uint32_t n = 4 * gl->height - 1 > 2047 ? 2047 : 4 * gl->height - 1;
    gfx_ptr_token(gl->pixeldata);
    g = put(g, qzo::kSetTextureImage | kCi16, reinterpret_cast<uintptr_t>(gl->pixeldata));
    g = put(g, qzo::kSetTile | kCi16, 0x07000000);
    g = put(g, qzo::kLoadSync, 0);
    g = put(g, qzo::kLoadBlock, 0x07000000u + (n << 12) + 2048);
    g = put(g, qzo::kPipeSync, 0);
    // The low bit of the index picks the palette, and so which of the two glyphs sharing the cache
    // slot shows.
    g = put(g, qzo::kSetTile | kCi4 | qzo::tileLayout(1), 0x80200u | ((gl->index & 1) << 20));
    return put(g, qzo::kSetTileSize, 0x3C000u + ((gl->height - 1) << 2));
}

// One glyph rectangle with its top-left at (xp, top), clipped to the box. `penY` is the pen's y
// plus the vertical offset, which the rotated form is measured from.
Gfx* emitGlyphRect(Gfx* g, const Box& box, const FontChar* gl, int32_t xp, int32_t top, int32_t penY, bool rotate) {
    const int32_t right = xp + gl->width;
    // There is no horizontal clipping: a glyph that would cross the right edge is dropped whole.
    // The left edge is tested by inBox on the unshifted glyph, so a glow copy can start one pixel
    // outside it.
    if (right > box.sx + box.cw) return g;
    const int32_t height = int32_t(gl->height);
    int32_t bottom = top + height;
    int32_t skip = 0;
    bool whole = true;
    if (top < box.sy) {
        if (bottom < box.sy) return g;
        // Rows above the box are skipped in the texture as well, or the glyph would slide down
        // instead of being cut. With the box at 50 and the top at 46, drawing starts at row 4.
        skip = box.sy - top;
        top = box.sy;
        whole = false;
    } else if (bottom > box.sy + box.ch) {
        if (top > box.sy + box.ch) return g;
        bottom = box.sy + box.ch;
        whole = false;
    }
    // Only a glyph that needs no vertical clipping takes the flipped form; a clipped one is drawn
    // upright even with the orientation set.
    if (whole && rotate) {
        // Here the baseline is subtracted and the glyph extends upwards from the result, from base
        // - height to base.
        const int32_t base = penY - gl->baseline;
        g = put(g, qzo::kTexRectFlip + (f12(4 * base) << 12) + f12(4 * right), (uint64_t(f12(4 * (base - height))) << 12) + f12(4 * xp));
        // Texture positions count 32 per texel. The flipped form starts at the last row and steps
        // backwards, so 10 rows start at 9 * 32 = 288.
        g = put(g, qzo::kRdpHalf1, uint32_t(height - 1) * 32);
        return put(g, qzo::kRdpHalf2, 0x0400FC00);
    }
    g = put(g, qzo::kTexRect + (f12(4 * right) << 12) + f12(4 * bottom), (uint64_t(f12(4 * xp)) << 12) + f12(4 * top));
    g = put(g, qzo::kRdpHalf1, uint32_t(skip) * 32);
    return put(g, qzo::kRdpHalf2, 0x04000400);
}

// There is no test against the top of the screen. The lower limit of 1 on x keeps the leftmost
// glow copy at column 0 or later.
bool onScreen(int32_t xp, int32_t top) { return xp >= 1 && xp <= viGetX() && top <= viGetY(); }

// Edges are inclusive and the glyph's right side is not tested, so a glyph can pass here, be
// loaded and still get no rectangle from emitGlyphRect.
bool inBox(const Box& box, int32_t xp, int32_t top, int32_t bottom) {
    return xp <= box.sx + box.cw && top <= box.sy + box.ch && xp >= box.sx && bottom >= box.sy;
}

Gfx* drawText(Mode mode, Gfx* g, int32_t* x, int32_t* y, const char* text, const FontChar* chars, const uint32_t* k,
              uint32_t color, uint32_t glow, int32_t clipWidth, int32_t clipHeight, int32_t yOffset, int32_t lineHeight) {
    // A missing font or text leaves the pen and the command list untouched.
    if (chars == nullptr || k == nullptr || text == nullptr) return g;
    const char* kind = mode == Mode::Plain ? "plain" : "glow";
    if (textAuditActive()) {
        textAuditRender(kind, *x, *y, clipWidth, clipHeight, yOffset, lineHeight, color,
                        mode == Mode::Glow ? glow : 0, chars, text);
    }
    // Plain text sets its colour once for the string; glow switches between two colours at each
    // glyph, so it sets them in drawGlyph.
    if (mode == Mode::Plain) g = put(g, qzo::kPrimColor, color);
    const Box box{*x, *y, clipWidth, clipHeight};
    const int32_t lh = lineHeightOf(chars, lineHeight);
    const FontChar* prev = glyphOf(chars, kResetPrev);
    int32_t px = *x, py = *y;
    bool palettesLoaded = false;

    // Draws one glyph at x' when visible and moves the pen past it.
    auto drawGlyph = [&](const FontChar* gl, int32_t xp, bool twoByte) -> Gfx* {
        const int32_t penY = py + yOffset;
        const int32_t top = penY + gl->baseline;
        const int32_t bottom = top + int32_t(gl->height);
        // Plain text with an orientation set skips the screen test and is limited by the box
        // alone.
        const bool screenTest = mode == Mode::Glow || !text_orientation;
        const bool visible = (!screenTest || onScreen(xp, top)) && inBox(box, xp, top, bottom);
        // The pen moves before the visibility test, so glyphs that are not drawn still take up
        // their width.
        px = xp + gl->width;
        if (!visible || gl->pixeldata == nullptr) return g;
        // textAuditActive must come first: it refreshes the glyph flag and ensures that a file is
        // open for textAuditGlyph.
        if (textAuditActive() && textAuditGlyphsOn()) textAuditGlyph(kind, xp, penY, gl);
        g = twoByte ? emitJpnGlyphLoad(g, gl, &palettesLoaded) : emitGlyphLoad(g, gl);
        const bool rotate = text_orientation != 0;
        if (mode == Mode::Plain) return emitGlyphRect(g, box, gl, xp, top, penY, rotate);
        static constexpr int8_t kRing[8][2] = {{-1, -1}, {-1, 0}, {-1, 1}, {0, -1}, {0, 1}, {1, -1}, {1, 0}, {1, 1}};
        g = put(g, qzo::kPrimColor, glow);
        // One texture load serves all nine rectangles. The eight shifted copies go first so that
        // the body covers them, and penY shifts too because the rotated form is placed from it.
        for (const auto& d : kRing) g = emitGlyphRect(g, box, gl, xp + d[0], top + d[1], penY + d[1], rotate);
        g = put(g, qzo::kPrimColor, color);
        return emitGlyphRect(g, box, gl, xp, top, penY, rotate);
    };

    for (const uint8_t* p = reinterpret_cast<const uint8_t*>(text); *p != 0; p++) {
        const uint8_t c = *p;
        if (c == ' ') {
            px += kSpaceAdvance;
            prev = glyphOf(chars, kResetPrev);
        } else if (c == '\n') {
            // The pen still at the left edge means the line was empty, as with the second of two
            // newlines.
            if (mode == Mode::Plain && overlap_correction >= 0 && px == box.sx) {
                py += overlap_correction;
            } else {
                py += lh;
            }
            px = box.sx;
            prev = glyphOf(chars, kResetPrev);
        } else if (isGlyphByte(c)) {
            const FontChar* gl = glyphOf(chars, c);
            g = drawGlyph(gl, glyphX(px, k, prev, gl), false);
            prev = gl;
        } else if (c >= 0x80) {
            // Without the Japanese glyph cache both bytes are skipped.
            FontChar jp;
            // A two-byte glyph kerns against its own class and leaves prev alone. A lead byte
            // right before the terminator is dropped, and the second byte is skipped only if
            // present, so the loop cannot run past the end.
            if (p[1] != 0 && jpnGlyph(c, p[1], &jp)) g = drawGlyph(&jp, glyphX(px, k, &jp, &jp), true);
            if (p[1] != 0) p++;
        } else {
            prev = glyphOf(chars, kResetPrev);
        }
    }
    *x = px;
    *y = py;
    return g;
}

// Width of a text under the measuring rules; `lines` gets the number of line breaks.
void measure(const uint8_t* p, const FontChar* chars, const uint32_t* k, int32_t* width, int32_t* lines) {
    const FontChar* prev = glyphOf(chars, kResetPrev);
    int32_t x = 0, widest = 0, breaks = 0;
    for (; *p != 0; p++) {
        const uint8_t c = *p;
        if (c == ' ') {
            // A space just before a newline does not widen the line, while one at the end of the
            // text does.
            if (p[1] != '\n') x += kSpaceAdvance;
            prev = glyphOf(chars, kResetPrev);
        } else if (c == '\n') {
            if (x > widest) widest = x;
            x = 0;
            breaks++;
        } else if (isGlyphByte(c)) {
            const FontChar* gl = glyphOf(chars, c);
            x = glyphX(x, k, prev, gl) + gl->width;
            prev = gl;
        } else if (c >= 0x80) {
            // The width comes from the lead byte alone, without a cache lookup. With no spacing or
            // kerning it adds 12 for one cell and 16 for two; without the Japanese texts it adds
            // nothing, just as drawText draws nothing.
            if (j_text_trigger) x += 1 - text_spacing - kerning(k, 0, 0) + (c > 0xBF ? kJpnTwoCellWidth : kJpnOneCellWidth);
            if (p[1] != 0) p++;
        } else {
            prev = glyphOf(chars, kResetPrev);
        }
    }
    if (x > widest) widest = x;
    *width = widest;
    *lines = breaks;
}

} // namespace

void textrelatedInit_REMOVED() {}

// The sign is flipped because glyphX subtracts the spacing: passing 2 stores -2 and sets glyphs 2
// pixels further apart.
void setTextSpacingInverted(int32_t n) { text_spacing = -n; }
void setTextOrientation(int32_t n) { text_orientation = n; }
void setTextWordWrap(int32_t n) { text_wordwrap = n; }
void setTextOverlapCorrection(int32_t n) { overlap_correction = n; }

Gfx* textRender(Gfx* gdl, int32_t* x, int32_t* y, const char* text, const FontChar* chars, const uint32_t* kerning,
                uint32_t color, int32_t clipWidth, int32_t clipHeight, int32_t yOffset, int32_t lineHeight) {
    return drawText(Mode::Plain, gdl, x, y, text, chars, kerning, color, 0, clipWidth, clipHeight, yOffset, lineHeight);
}

Gfx* textRenderGlow(Gfx* gdl, int32_t* x, int32_t* y, const char* text, const FontChar* chars,
                    const uint32_t* kerning, uint32_t color, uint32_t glowColor, int32_t clipWidth,
                    int32_t clipHeight, int32_t yOffset, int32_t lineHeight) {
    return drawText(Mode::Glow, gdl, x, y, text, chars, kerning, color, glowColor, clipWidth, clipHeight, yOffset,
                    lineHeight);
}

// Height counts line breaks, not lines: at a line height of 12, a single line gives 0 and two
// lines give 12.
void textMeasure(int32_t* height, int32_t* width, const char* text, const FontChar* chars, const uint32_t* kerning,
                 int32_t lineHeight) {
    *height = 0;
    *width = 0;
    if (chars == nullptr || kerning == nullptr || text == nullptr || *text == 0) return;
    int32_t lines = 0;
    measure(reinterpret_cast<const uint8_t*>(text), chars, kerning, width, &lines);
    *height = lines * lineHeightOf(chars, lineHeight);
}

// Works greedily, one word at a time: it measures a word alone, adds it to the line so far and
// breaks in front of it if the sum exceeds the width. A single word wider than the limit is not
// split, so its line still overruns.
void textWrapToWidth(int32_t width, const char* src, char* dst, uint32_t dstCap, const FontChar* chars,
                     const uint32_t* kerning) {
    if (dst == nullptr || dstCap == 0) return;
    uint32_t out = 0;
    auto emit = [&](char c) {
        // One byte stays free for the terminator; output beyond that is dropped silently, which
        // keeps the final write to dst[out] in range.
        if (out + 1 < dstCap) dst[out++] = c;
    };
    if (src == nullptr || chars == nullptr || kerning == nullptr) {
        dst[0] = 0;
        return;
    }
    char word[TEXT_WRAP_WORD_BYTES];
    int32_t lineWidth = 0;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(src);
    for (;;) {
        uint32_t len = 0;
        for (; *p >= '!'; p++) {
            // An overlong word loses its tail, but p still moves past all of it, so the tail does
            // not turn into a second word.
            if (len + 1 < TEXT_WRAP_WORD_BYTES) word[len++] = char(*p);
        }
        word[len] = 0;
        int32_t wordWidth = 0, lines = 0;
        measure(reinterpret_cast<const uint8_t*>(word), chars, kerning, &wordWidth, &lines);
        lineWidth += wordWidth;
        const uint8_t end = *p;
        if (lineWidth > width) {
            emit('\n');
            for (int32_t i = 0; i < text_wordwrap; i++) emit(' ');
            for (uint32_t i = 0; i < len; i++) emit(word[i]);
            if (end == '\n') {
                emit('\n');
                lineWidth = 0;
            } else if (end == ' ') {
                emit(' ');
                // The new line already holds the indent, the word and the space: a 40-pixel word
                // with an indent of 2 starts it at 40 + 10 + 5 = 55.
                lineWidth = wordWidth + kSpaceAdvance * text_wordwrap + kSpaceAdvance;
            }
        } else {
            for (uint32_t i = 0; i < len; i++) emit(word[i]);
            if (end == '\n') {
                emit('\n');
                lineWidth = 0;
            } else if (end == ' ') {
                emit(' ');
                lineWidth += kSpaceAdvance;
            }
        }
        // Any other control byte ends the word and is dropped.
        if (end == 0) break;
        // Steps over the byte that ended the word; the test above must come first, or p would pass
        // the terminator.
        p++;
    }
    dst[out] = 0;
}

// Call this before drawing text: drawText emits no combine mode of its own and relies on this one,
// in which the primitive colour tints the glyph's alpha.
Gfx* microcode_constructor(Gfx* g) {
    static constexpr uint64_t kPrologue[11][2] = {
        {qzo::kPipeSync, 0},
        {qzo::kCycleType, qzo::kCycle1},
        {qzo::kColourDither, qzo::kDitherOff},
        {qzo::kRenderMode, 0x5041C8},
        {qzo::kCombinePrimTexelAlpha.w0, qzo::kCombinePrimTexelAlpha.w1},
        {qzo::kTexturePersp, qzo::kPerspOff},
        {qzo::kAlphaCompare, qzo::kAlphaCompareOff},
        {qzo::kTextureLod, qzo::kLodOff},
        {qzo::kTextureConvert, qzo::kConvertFiltered},
        {qzo::kTextureLut, qzo::kLutNone},
        {qzo::kTextureFilter, qzo::kFilterBilinear},
    };
    for (const auto& c : kPrologue) g = put(g, c[0], c[1]);
    return g;
}

// Changes three modes that microcode_constructor turns off; calling that function again restores
// them.
Gfx* combiner_bayer_lod_perspective(Gfx* g) {
    g = put(g, qzo::kPipeSync, 0);
    g = put(g, qzo::kColourDither, 0x40);
    g = put(g, qzo::kTexturePersp, 0x80000);
    return put(g, qzo::kTextureLod, 0x10000);
}

namespace {

// Takes whole pixels, with the lower right corner in the first word. Each coordinate keeps 10
// bits, so 1024 wraps to 0 and negative values wrap too.
Gfx* fillRect(Gfx* g, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    return put(g, qzo::kFillRect + ((uint32_t(x1) & 0x3FF) << 14) + ((uint32_t(y1) & 0x3FF) << 2),
               ((uint32_t(x0) & 0x3FF) << 14) + ((uint32_t(y0) & 0x3FF) << 2));
}

} // namespace

Gfx* draw_blackbox_to_screen(Gfx* g, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    g = put(g, qzo::kRenderMode, 0x504240);
    // The primitive colour alone fills the rectangle, so no texture has to be loaded.
    g = put(g, qzo::kCombinePrimitive.w0, qzo::kCombinePrimitive.w1);
    g = put(g, qzo::kPrimColor, 0);
    g = fillRect(g, x0, y0, x1, y1);
    g = put(g, qzo::kRenderMode, 0x504240);
    // Without this, glyphs drawn next would come out as solid rectangles. The render mode stays at
    // the box's value, not the one microcode_constructor sets.
    return put(g, qzo::kCombinePrimTexelAlpha.w0, qzo::kCombinePrimTexelAlpha.w1);
}

// Leaves the given colour set as the primitive colour, and like draw_blackbox_to_screen it leaves
// its own render mode in force.
Gfx* microcode_constructor_related_to_menus(Gfx* g, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t color) {
    g = put(g, qzo::kRenderMode, 0x504240);
    g = put(g, qzo::kCombinePrimitive.w0, qzo::kCombinePrimitive.w1);
    g = put(g, qzo::kPrimColor, color);
    g = fillRect(g, x0, y0, x1, y1);
    return put(g, qzo::kCombinePrimTexelAlpha.w0, qzo::kCombinePrimTexelAlpha.w1);
}
