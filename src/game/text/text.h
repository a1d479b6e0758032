// text.h -- the two bitmap fonts, text layout, measuring and wrapping, and the 2D drawing commands
#pragma once

#include <cstdint>

#include "formats/font_format.h"
#include "game/dyn/dyn_gfx_command.h"

// One converted glyph. `pixeldata` points into the bank-4 copy of the font; null for a glyph
// whose pixels would lie outside the font data (it is never drawn).
struct FontChar {
    uint32_t index;
    int32_t baseline;
    uint32_t height;
    int32_t width;
    int32_t kerningindex;
    uint8_t* pixeldata;
};

// A converted font: the kerning table, then the glyph records of '!' to '~'.
struct FontTable {
    uint32_t kerning[fontfmt::kKerningWords];
    FontChar chars[fontfmt::kGlyphCount];
};

extern uint8_t* ptrFontSmallRaw;
extern uint32_t* ptrFontSmall;  // the converted table, kerning first
extern FontChar* ptrFontSmallChars;
extern uint8_t* ptrFontLargeRaw;
extern uint32_t* ptrFontLarge;
extern FontChar* ptrFontLargeChars;
// The font pair the bottom messages and the menus draw with: the small font after every stage load.
extern uint32_t* copy_1stfonttable;
extern FontChar* copy_2ndfonttable;

extern int32_t text_spacing;
extern int32_t text_orientation;
extern int32_t text_wordwrap;
extern int32_t overlap_correction;

// The word buffer of textWrapToWidth; longer words are cut to one byte less.
constexpr uint32_t TEXT_WRAP_WORD_BYTES = 72;
// Commands one glyph costs: plain and glow.
constexpr int TEXT_GLYPH_COMMANDS = 11;
constexpr int TEXT_GLOW_GLYPH_COMMANDS = 37;

// Stage load: resets the text state, copies both fonts into bank 4, converts them, runs the glyph dump.
void load_font_tables();
void textrelatedInit_REMOVED();

void setTextSpacingInverted(int32_t n);
void setTextOrientation(int32_t n);
void setTextWordWrap(int32_t n);
void setTextOverlapCorrection(int32_t n);

// Draws `text` from the pen (x, y), clipped to the box from the start pen to start + clip size;
// leaves the pen after the last character. Returns the cursor after the appended commands.
Gfx* textRender(Gfx* gdl, int32_t* x, int32_t* y, const char* text, const FontChar* chars, const uint32_t* kerning,
                uint32_t color, int32_t clipWidth, int32_t clipHeight, int32_t yOffset, int32_t lineHeight);
Gfx* textRenderGlow(Gfx* gdl, int32_t* x, int32_t* y, const char* text, const FontChar* chars,
                    const uint32_t* kerning, uint32_t color, uint32_t glowColor, int32_t clipWidth,
                    int32_t clipHeight, int32_t yOffset, int32_t lineHeight);
void textMeasure(int32_t* height, int32_t* width, const char* text, const FontChar* chars, const uint32_t* kerning,
                 int32_t lineHeight);
// Copies `src` into `dst` (room for `dstCap` bytes, NUL included) with line breaks inserted so that
// lines stay within `width` pixels.
void textWrapToWidth(int32_t width, const char* src, char* dst, uint32_t dstCap, const FontChar* chars,
                     const uint32_t* kerning);

Gfx* microcode_constructor(Gfx* gdl);
Gfx* combiner_bayer_lod_perspective(Gfx* gdl);
Gfx* draw_blackbox_to_screen(Gfx* gdl, int32_t x0, int32_t y0, int32_t x1, int32_t y1);
Gfx* microcode_constructor_related_to_menus(Gfx* gdl, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t color);
