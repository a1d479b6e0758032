// text_local.h -- what the text module's files share: the audit and the glyph dump
#pragma once

#include <cstdint>

#include "game/text/text.h"

// True while audit records may be written (file open, budget left, frame in the window).
bool textAuditActive();
bool textAuditGlyphsOn();
void textAuditRender(const char* kind, int32_t x, int32_t y, int32_t clipWidth, int32_t clipHeight, int32_t yOffset,
                     int32_t lineHeight, uint32_t color, uint32_t glow, const FontChar* chars, const char* text);
void textAuditGlyph(const char* kind, int32_t x, int32_t y, const FontChar* g);

// Writes the font's glyphs as PGM files when the dump directory is set.
void textDumpGlyphs(const char* fontName, const FontChar* chars);
