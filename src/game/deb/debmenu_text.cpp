// debmenu_text.cpp -- the debug text grid: cursor, colours and their palette ring, printing, and the
// per-frame drawing under the display list's free space.
#include <cstring>
#include <iterator>

#include "formats/gfx_qzo_words.h"
#include "game/deb/debmenu_local.h"
#include "game/dyn/dyn.h"
#include "game/random/random.h"
#include "game/vi/vi.h"
#include "renderer/gfx_public.h"

// Keeps a grid of characters with palette indices and turns it into textured rectangles when
// drawn. Printing goes through writeOne, which stores a cell at the cursor and moves the cursor
// on, while paletteIndexForCurrent finds or claims a ring slot for the current pair of colours.
// Position and colours therefore have to be set before the text they apply to, and text stays in
// the grid until debmenuReset or an overwrite. debmenuDraw first prices the whole grid against the
// free display list space, then thins the glyphs at random when they do not fit.
std::array<DebugTextCell, DEBMENU_COLUMNS * DEBMENU_ROWS> g_DebugMenuTextBuffer;
int32_t g_DebugMenuTextCurrentX = 24, g_DebugMenuTextCurrentY = 16;
int32_t g_DebugMenuTextStartX = 5, g_DebugMenuTextStartY = 1;
Gfx g_DebugMenuPrimitiveColor = gfxMakeWords(qzo::kPrimColor, 0xFFFFFF00u);
Gfx g_DebugMenuEnvironmentColor = gfxMakeWords(qzo::kEnvColor, 0);
int32_t g_DebugMenuCurrentColorIndex;
int32_t g_DebugMenuPercentage = 255;
std::array<Gfx, DEBMENU_SETUP_COMMANDS> g_DebugMenuTextureDisplayList;

namespace {

struct GlyphRows {
    int32_t character;
    const char* rows;
};
constexpr GlyphRows kGlyphs[] = {
#define DEB_GLYPH(character, rows) {character, rows},
#include "data/deb_font.def"
#undef DEB_GLYPH
};
// Ninety-six glyphs make three rows of 32, the layout that glyphImage and glyphRectangle both
// compute.
static_assert(std::size(kGlyphs) == 96);

constexpr uint8_t hexDigit(char c) { return uint8_t(c <= '9' ? c - '0' : c - 'A' + 10); }

// Set texels are white and opaque (intensity and alpha in one byte).
constexpr std::array<uint8_t, DEBMENU_TEXTURE_W * DEBMENU_TEXTURE_H> glyphImage() {
    std::array<uint8_t, DEBMENU_TEXTURE_W * DEBMENU_TEXTURE_H> image{};
    for (const GlyphRows& g : kGlyphs) {
        // 'A' is 65, so it goes to column 65 % 32 = 1 and row (65 - 32) / 32 = 1. glyphRectangle
        // has to use the same sums to find it again.
        const int32_t s = (g.character % 32) * DEBMENU_GLYPH_W, t = (g.character - 32) / 32 * DEBMENU_GLYPH_H;
        for (int32_t row = 0; row < DEBMENU_GLYPH_H; ++row) {
            // One hex digit is one row of four pixels, highest bit leftmost: 'A' is binary 1010
            // and sets columns 0 and 2.
            const uint8_t bits = hexDigit(g.rows[row]);
            for (int32_t col = 0; col < DEBMENU_GLYPH_W; ++col)
                if (bits & (8 >> col)) image[size_t((t + row) * DEBMENU_TEXTURE_W + s + col)] = 0xFF;
        }
    }
    return image;
}

} // namespace

std::array<uint8_t, DEBMENU_TEXTURE_W * DEBMENU_TEXTURE_H> g_DebugMenuTexture = glyphImage();

namespace {

// Unused entries hold real colour commands, so a pair that matches them still sets its colours.
constexpr std::array<Gfx, DEBMENU_PALETTE_SIZE> paletteOf(uint32_t word) {
    std::array<Gfx, DEBMENU_PALETTE_SIZE> a{};
    for (Gfx& g : a) g = gfxMakeWords(word, 0);
    return a;
}

// Alpha goes in inverted, so an a of 0 is opaque: (255, 128, 0, 0) gives 0xFF8000FF. Components
// are masked to a byte, so 256 wraps to 0.
uint32_t colourOperand(int32_t r, int32_t g, int32_t b, int32_t a) {
    return uint32_t(r & 0xFF) << 24 | uint32_t(g & 0xFF) << 16 | uint32_t(b & 0xFF) << 8 | uint32_t((255 - a) & 0xFF);
}

// Returns the first slot that already holds both current colours. When there is none, the pair
// overwrites the slot at the ring position, and cells that still carry that index are drawn in the
// new colours from then on.
uint8_t paletteIndexForCurrent() {
    for (int32_t i = 0; i < DEBMENU_PALETTE_SIZE; ++i) {
        // Comparing w1 is enough, since the command word in w0 is the same throughout each array.
        if (g_DHudFgGbiPtrs[size_t(i)].w1 == g_DebugMenuPrimitiveColor.w1 &&
            g_DHudBgGbiPtrs[size_t(i)].w1 == g_DebugMenuEnvironmentColor.w1)
            return uint8_t(i);
    }
    const int32_t i = g_DebugMenuCurrentColorIndex;
    g_DHudFgGbiPtrs[size_t(i)] = g_DebugMenuPrimitiveColor;
    g_DHudBgGbiPtrs[size_t(i)] = g_DebugMenuEnvironmentColor;
    g_DebugMenuCurrentColorIndex = (i + 1) % DEBMENU_PALETTE_SIZE;
    return uint8_t(i);
}

// Stores one character at the cursor and advances it. A zero byte is stored only if storesEmpty is
// set, which is how debmenuWriteChar can blank a cell; a space is stored as a glyph and costs
// commands like any other.
void writeOne(uint8_t c, bool storesEmpty) {
    const int32_t columns = (viGetX() - 13) / DEBMENU_GLYPH_W;
    const int32_t rows = (viGetY() - 10) / DEBMENU_GLYPH_H;
    const int32_t x = g_DebugMenuTextCurrentX, y = g_DebugMenuTextCurrentY;
    const bool printable = c >= 32 && c <= 126;
    // Large frames reach past the grid: such cells are skipped, the cursor still moves.
    if ((printable || (storesEmpty && c == 0)) && x >= 0 && x < DEBMENU_COLUMNS && y >= 0 && y < DEBMENU_ROWS)
        debmenuCell(x, y) = DebugTextCell{c, paletteIndexForCurrent()};
    // The cursor moves for unprintable bytes too. A line break also takes this step, but the reset
    // below discards it.
    ++g_DebugMenuTextCurrentX;
    if (c == '\r' || c == '\n' || g_DebugMenuTextCurrentX >= columns) {
        g_DebugMenuTextCurrentX = g_DebugMenuTextStartX;
        // Past the last row the cursor returns to the start row, and new text replaces what stands
        // there.
        if (++g_DebugMenuTextCurrentY >= rows) g_DebugMenuTextCurrentY = g_DebugMenuTextStartY;
    }
}

// The glyph image is loaded as 16-bit texels and drawn as 8-bit intensity-alpha.
constexpr uint32_t kLoadTexels = DEBMENU_TEXTURE_W * DEBMENU_TEXTURE_H / 2;
// The length of a texture row in 64-bit words, at one byte per texel.
constexpr uint32_t kLineWords = DEBMENU_TEXTURE_W / 8;
// The step per 64-bit word in units of 1/2048 row, rounded up so that the row count turns over in
// time; a row of 16 words would give 128.
constexpr uint32_t kLoadDxt = (2048 + kLineWords - 1) / kLineWords;
constexpr uint32_t kFmtIA = 3, kSiz8 = 1, kSiz16 = 2, kLoadTile = 7;

void buildSetupList() {
    using qzo::word;
    const Gfx list[DEBMENU_SETUP_COMMANDS] = {
        gfxMakeWords(qzo::kPipeSync, 0),
        gfxMakeWords(qzo::kCycleType, qzo::kCycle1),
        gfxMakeWords(qzo::kColourDither, qzo::kDitherOff),
        gfxMakeWords(qzo::kRenderMode, 0x500A4240u),
        gfxMakeWords(qzo::kCombinePrimToEnvByTexel.w0, qzo::kCombinePrimToEnvByTexel.w1),
        gfxMakeWords(qzo::kTexturePersp, qzo::kPerspOff),
        gfxMakeWords(qzo::kAlphaCompare, qzo::kAlphaCompareOff),
        gfxMakeWords(word(G_SETTIMG, kFmtIA << 21 | kSiz16 << 19), gfx_pointer_word(g_DebugMenuTexture.data())),
        gfxMakeWords(word(G_SETTILE, kFmtIA << 21 | kSiz16 << 19), kLoadTile << 24),
        gfxMakeWords(qzo::kLoadSync, 0),
        gfxMakeWords(word(G_LOADBLOCK), kLoadTile << 24 | (kLoadTexels - 1) << 12 | kLoadDxt),
        gfxMakeWords(qzo::kPipeSync, 0),
        gfxMakeWords(word(G_SETTILE, kFmtIA << 21 | kSiz8 << 19 | kLineWords << 9), 0),
        gfxMakeWords(word(G_SETTILESIZE), uint32_t(DEBMENU_TEXTURE_W - 1) << 14 | uint32_t(DEBMENU_TEXTURE_H - 1) << 2),
        gfxMakeWords(qzo::kLoadSync, 0),
        gfxMakeCommand(G_ENDDL),
    };
    std::memcpy(g_DebugMenuTextureDisplayList.data(), list, sizeof list);
    gfx_register_static_pc_dl(g_DebugMenuTextureDisplayList.data(), sizeof list);
    // The glyphs live in static memory, which the renderer refuses to load from unless told of it;
    // its reset forgets the range, so every draw names it again.
    gfx_register_texture_source_region(g_DebugMenuTexture.data(), g_DebugMenuTexture.size());
}

// Emits exactly three commands, the price debmenuDraw reckons per glyph. Screen positions carry
// two fraction bits and texture positions five. The character must be 32 or above, which holds for
// the nonzero cells writeOne stores.
Gfx* glyphRectangle(Gfx* gdl, int32_t x, int32_t y, uint8_t c) {
    const uint32_t ulx = uint32_t(x * DEBMENU_GLYPH_W) << 2, uly = uint32_t(y * DEBMENU_GLYPH_H) << 2;
    const uint32_t lrx = ulx + (DEBMENU_GLYPH_W << 2), lry = uly + (DEBMENU_GLYPH_H << 2);
    const uint32_t s = uint32_t((c % 32) * DEBMENU_GLYPH_W) << 5, t = uint32_t((c - 32) / 32 * DEBMENU_GLYPH_H) << 5;
    gdl = gfxPutWords(gdl, qzo::word(G_TEXRECT, lrx << 12 | lry), uint64_t(ulx) << 12 | uly);
    gdl = gfxPutWords(gdl, qzo::word(G_RDPHALF_1), uint64_t(s) << 16 | t);
    return gfxPutWords(gdl, qzo::word(G_RDPHALF_2), 0x04000400u); // steps of 1.0
}

} // namespace

std::array<Gfx, DEBMENU_PALETTE_SIZE> g_DHudFgGbiPtrs = paletteOf(qzo::kPrimColor);
std::array<Gfx, DEBMENU_PALETTE_SIZE> g_DHudBgGbiPtrs = paletteOf(qzo::kEnvColor);

void debmenuBootStub() {}

void debmenuInit() { debmenuReset(); }

// Empties the grid and sends the cursor home. Colours, start margins and the ring's entries stay
// as they are, so a pair used before can still be found; the next new pair takes slot 0.
void debmenuReset() {
    const DebugTextCell empty{0, paletteIndexForCurrent()};
    g_DebugMenuTextBuffer.fill(empty);
    g_DebugMenuCurrentColorIndex = 0;
    g_DebugMenuTextCurrentX = g_DebugMenuTextStartX;
    g_DebugMenuTextCurrentY = g_DebugMenuTextStartY;
}

void debmenuSetPos(int32_t x, int32_t y) {
    g_DebugMenuTextCurrentX = x + g_DebugMenuTextStartX;
    g_DebugMenuTextCurrentY = y + g_DebugMenuTextStartY;
}

void debmenuSetFgColour(int32_t r, int32_t g, int32_t b, int32_t a) { g_DebugMenuPrimitiveColor.w1 = colourOperand(r, g, b, a); }
void debmenuSetEnvColor(int32_t r, int32_t g, int32_t b, int32_t a) { g_DebugMenuEnvironmentColor.w1 = colourOperand(r, g, b, a); }

void debmenuPrintString(const char* text) {
    if (!text) return;
    for (; *text; ++text) writeOne(uint8_t(*text), false);
}

void debmenuWriteChar(uint8_t c) { writeOne(c, true); }

void debmenuSetPositionAndWriteChar(int32_t x, int32_t y, uint8_t c) {
    debmenuSetPos(x, y);
    debmenuWriteChar(c);
}

void debmenuSetPositionAndWriteString(int32_t x, int32_t y, const char* text) {
    debmenuSetPos(x, y);
    debmenuPrintString(text);
}

Gfx* debmenuDraw(Gfx* gdl) {
    // Cost in commands: three per glyph, two per colour change, in drawing order.
    int64_t cost = 0;
    // No byte index equals -1, so the first glyph always counts a colour change.
    int32_t previous = -1;
    for (int32_t y = 0; y < DEBMENU_ROWS; ++y) {
        for (int32_t x = 0; x < DEBMENU_COLUMNS; ++x) {
            const DebugTextCell cell = debmenuCell(x, y);
            if (cell.character == 0) continue;
            cost += 3;
            if (cell.palette != previous) cost += 2;
            previous = cell.palette;
        }
    }
    // An empty grid returns before any random number is drawn, so it leaves the random sequence
    // alone.
    if (cost == 0) return gdl;

    const int64_t room = dynGetFreeGfx(gdl) - DEBMENU_FREE_RESERVE;
    // The result is a threshold for a random byte. A room of 500 for a cost of 1000 gives 127, so
    // about half the glyphs pass; 256 lets all 256 byte values pass, which 255 would not.
    g_DebugMenuPercentage = room <= 0 ? 0 : room >= cost ? 256 : int32_t(room * 255 / cost);

    buildSetupList();
    gdl = gfxPutWords(gdl, qzo::kCall, reinterpret_cast<uintptr_t>(g_DebugMenuTextureDisplayList.data()));
    previous = -1;
    for (int32_t y = 0; y < DEBMENU_ROWS; ++y) {
        for (int32_t x = 0; x < DEBMENU_COLUMNS; ++x) {
            const DebugTextCell cell = debmenuCell(x, y);
            if (cell.character == 0) continue;
            // Colours are emitted before the random test, so they stay right for the following
            // glyphs even if this one is dropped.
            if (cell.palette != previous) {
                *gdl++ = g_DHudFgGbiPtrs[cell.palette % DEBMENU_PALETTE_SIZE];
                *gdl++ = g_DHudBgGbiPtrs[cell.palette % DEBMENU_PALETTE_SIZE];
                previous = cell.palette;
            }
            // Drawn for every glyph, even at a full budget: debug text moves the random sequence.
            const uint32_t r = randomGetNext();
            // The budget is only an average, so the space left is measured again before each
            // glyph.
            if (int32_t(r & 0xFF) < g_DebugMenuPercentage && dynGetFreeGfx(gdl) >= DEBMENU_FREE_THRESHOLD)
                gdl = glyphRectangle(gdl, x, y, cell.character);
        }
    }
    return gdl;
}
