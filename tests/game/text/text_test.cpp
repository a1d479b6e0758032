// Fonts and text drawing: conversion from fixture fonts, layout, clipping, glow, measuring, wrapping,
// the 2D state commands, the audit and the glyph dump.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "formats/big_endian.h"
#include "game/lang/lang.h"
#include "game/memp/memp.h"
#include "game/text/text.h"
#include "game/vi/vi.h"
#include "platform/boot/crash.h"
#include "platform/fs/run_outputs.h"
#include "platform/rom/rom.h"
#include "support/temp_dir.h"
#include "tools/fixture/fixture_text.h"
#include "support/boot_fixture.h"
#include "support/switches.h"

using namespace fixture;

namespace {

class Text : public testing::Test {
protected:
    Image img = fxNewImage();
    std::vector<Gfx> list = std::vector<Gfx>(4096);

    void SetUp() override {
        ASSERT_TRUE(fxPutFonts(img)) << img.error;
        loadFonts();
        // The screen edges are the start-up screen's: a front-end menu may have left the large one.
        viInit();
        viInitVideoSettings();
    }
    void TearDown() override { platformReleaseRom(); }
    // Loads the image through the image loader, lays out the banks and loads the fonts.
    void loadFonts() {
        ASSERT_EQ(testsupport::loadImageFile(img), "");
        ASSERT_TRUE(testsupport::freshPool());
        load_font_tables();
        ASSERT_NE(ptrFontSmallChars, nullptr);
    }
    const FontChar& small(char c) { return ptrFontSmallChars[c - '!']; }

    // Draws plain small text from (x, y) with a large box; returns the commands.
    std::vector<Gfx> draw(const char* s, int32_t* x, int32_t* y, int32_t cw = 320, int32_t ch = 240, int32_t off = 0) {
        Gfx* end = textRender(list.data(), x, y, s, ptrFontSmallChars, ptrFontSmall, 0x11223344, cw, ch, off, 0);
        return std::vector<Gfx>(list.data(), end);
    }
    std::vector<Gfx> draw(const char* s, int32_t x = 10, int32_t y = 20, int32_t cw = 320, int32_t ch = 240,
                          int32_t off = 0) {
        return draw(s, &x, &y, cw, ch, off);
    }
};

uint32_t op(const Gfx& g) { return uint32_t(g.w0 >> 24); }

// Left x of each textured rectangle in a list.
std::vector<int32_t> rectLefts(const std::vector<Gfx>& cmds) {
    std::vector<int32_t> xs;
    for (const Gfx& g : cmds) {
        if (op(g) == 0xE4) xs.push_back(int32_t((g.w1 >> 12) & 0xFFF) / 4);
    }
    return xs;
}

} // namespace

TEST_F(Text, FontsConvertIntoBankFour) {
    const FxGlyphSize a = fxFontGlyph(false, 'A');
    EXPECT_EQ(small('A').index, uint32_t('A'));
    EXPECT_EQ(small('A').baseline, a.baseline);
    EXPECT_EQ(small('A').height, a.height);
    EXPECT_EQ(small('A').width, int32_t(a.width));
    EXPECT_EQ(small('A').kerningindex, 'A' % 13);
    EXPECT_EQ(small('N').kerningindex, kFxPlainKerningClass);
    EXPECT_EQ(ptrFontSmall[('H' % 13) * 13 + 'B' % 13], uint32_t(-1));
    EXPECT_EQ(reinterpret_cast<FontTable*>(ptrFontSmall)->chars, ptrFontSmallChars);  // records follow the kerning
    EXPECT_TRUE(mempPtrIsInBank(ptrFontSmallRaw, MEMP_BANK_STAGE, fontfmt::kSmallFontBytes));
    EXPECT_TRUE(mempPtrIsInBank(ptrFontLargeRaw, MEMP_BANK_STAGE, fontfmt::kLargeFontBytes));
    EXPECT_EQ(ptrFontLargeChars['A' - '!'].height, fxFontGlyph(true, 'A').height);
    // Pixels point into the copy; row padding is cleared, the glyph's own pixels kept.
    const FontChar& c = small('C');  // narrower than its 8-byte rows
    ASSERT_GE(c.pixeldata, ptrFontSmallRaw);
    EXPECT_LT(c.pixeldata, ptrFontSmallRaw + fontfmt::kSmallFontBytes);
    ASSERT_LT(c.width, 8);
    const std::vector<uint8_t> file = fxFontBytes(false);
    const uint8_t* written = &file[uint32_t(c.pixeldata - ptrFontSmallRaw)];
    for (uint32_t r = 0; r < c.height; r++) {
        for (int x = 0; x < 8; x++) EXPECT_EQ(c.pixeldata[r * 8 + x], x < c.width ? written[r * 8 + x] : 0) << r << "," << x;
    }
    // Text state comes back to its defaults with every load.
    setTextSpacingInverted(2);
    setTextOverlapCorrection(5);
    loadFonts();
    EXPECT_EQ(text_spacing, 0);
    EXPECT_EQ(overlap_correction, -1);
}

TEST_F(Text, GlyphOutsideFontDataIsSkipped) {
    // Point 'C' at the last bytes of the font: its rows of 8 bytes do not fit.
    const uint32_t rec = romfmt::romRegion(romfmt::RomRegion::Font1).start + fontfmt::glyphRecordOffset('C');
    const uint32_t off = fontfmt::kSmallFontBytes - 16;
    bigendian::write32(&img.bytes[rec + 4 * fontfmt::kPixelOffset], off);
    loadFonts();
    EXPECT_EQ(small('C').pixeldata, nullptr);
    EXPECT_EQ(draw("C").size(), 1u);  // the colour only
    EXPECT_EQ(draw("D").size(), 12u);
}

TEST_F(Text, GlyphCommandsWordForWord) {
    // 'C' is kerned 0 against "H", so x' = 11 at pen (10, 20); one 8-byte word per row.
    const FxGlyphSize g = fxFontGlyph(false, 'C');
    ASSERT_LE(g.width, 8u);
    const uint64_t right = 11 + g.width, top = 20 + uint64_t(g.baseline), bottom = top + g.height;
    const uint64_t n = (8 * g.height + 1) / 2 - 1;
    int32_t x = 10, y = 20;
    const std::vector<Gfx> c = draw("C", &x, &y);
    ASSERT_EQ(c.size(), 12u);
    const uint64_t px = reinterpret_cast<uintptr_t>(small('C').pixeldata);
    const std::array<std::array<uint64_t, 2>, 12> want = {{
        {0xFA000000, 0x11223344},
        {0xBA000E02, 0},
        {0xFD900000, px},
        {0xF5900000, 0x07000000},
        {0xE6000000, 0},
        {0xF3000000, 0x07000000 + (n << 12) + 2048},
        {0xE7000000, 0},
        {0xF5880000 + (1 << 9), 0},
        {0xF2000000, (7 << 14) + ((g.height - 1) << 2)},
        {0xE4000000 + ((4 * right) << 12) + 4 * bottom, ((4 * 11) << 12) + 4 * top},
        {0xB4000000, 0},
        {0xB3000000, 0x04000400},
    }};
    for (size_t i = 0; i < want.size(); i++) {
        EXPECT_EQ(c[i].w0, want[i][0]) << i;
        EXPECT_EQ(c[i].w1, want[i][1]) << i;
    }
    EXPECT_EQ(x, int32_t(right));
    EXPECT_EQ(y, 20);
}

TEST_F(Text, SpaceResetsKerningToH) {
    const int32_t wA = small('A').width;
    // "A B": A kerned 1 against H, then 5 for the space, then B kerned -1 against H.
    int32_t x = 10, y = 20;
    const std::vector<Gfx> spaced = draw("A B", &x, &y);
    const int32_t aX = 10 - 1 + 1;
    const int32_t bX = aX + wA + 5 + 1 + 1;
    EXPECT_EQ(rectLefts(spaced), (std::vector<int32_t>{aX, bX}));
    EXPECT_EQ(x, bX + small('B').width);
    // "AB": B kerned 3 against A.
    EXPECT_EQ(rectLefts(draw("AB")), (std::vector<int32_t>{aX, aX + wA - 3 + 1}));
    // Spacing adds pixels before every glyph.
    setTextSpacingInverted(2);
    EXPECT_EQ(rectLefts(draw("AB")), (std::vector<int32_t>{aX + 2, aX + 2 + wA + 2 - 3 + 1}));
}

// A text's box starts at its pen, so a first glyph kerned left of it would be clipped: no glyph of the
// fixture fonts may be lost that way ("OPEN" once showed as "PEN").
TEST_F(Text, EveryGlyphIsDrawnAtTheStartOfAText) {
    for (int c = fontfmt::kFirstChar; c <= fontfmt::kLastChar; c++) {
        if (small(char(c)).pixeldata == nullptr) continue;
        const char text[2] = {char(c), 0};
        EXPECT_EQ(rectLefts(draw(text)).size(), 1u) << "'" << char(c) << "'";
    }
}

TEST_F(Text, LineBreaksAndOverlapCorrection) {
    const int32_t lh = small('|').baseline + int32_t(small('|').height);
    int32_t x = 10, y = 20;
    draw("AB\n", &x, &y);
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 20 + lh);
    setTextOverlapCorrection(8);
    x = 10;
    y = 20;
    draw("AB\n\n", &x, &y);
    EXPECT_EQ(y, 20 + lh + 8);
    // Glow drawing ignores the correction.
    x = 10;
    y = 20;
    std::vector<Gfx> buf(512);
    textRenderGlow(buf.data(), &x, &y, "AB\n\n", ptrFontSmallChars, ptrFontSmall, 1, 2, 320, 240, 0, 0);
    EXPECT_EQ(y, 20 + 2 * lh);
}

TEST_F(Text, ScreenAndBoxEdges) {
    // x' = 0 fails the screen test unless the text is rotated.
    EXPECT_EQ(draw("C", -1, 20).size(), 1u);
    setTextOrientation(1);
    const std::vector<Gfx> rotated = draw("C", -1, 20);
    ASSERT_EQ(rotated.size(), 12u);
    EXPECT_EQ(op(rotated[9]), 0xE5u);
    EXPECT_EQ(rotated[10].w1, uint64_t(small('C').height - 1) * 32);
    EXPECT_EQ(rotated[11].w1, 0x0400FC00u);
    setTextOrientation(0);
    // 'C' at x' = 11: a box whose right side is its right edge holds it, one pixel less drops its
    // rectangle but keeps its load commands.
    const int32_t w = small('C').width, baseline = small('C').baseline, h = int32_t(small('C').height);
    EXPECT_EQ(draw("C", 10, 20, w + 1).size(), 12u);
    EXPECT_EQ(draw("C", 10, 20, w).size(), 9u);
    // Bottom overflow is cut at the box: a box ending two rows above the glyph's bottom.
    const int32_t clipH = baseline + h - 2;
    ASSERT_GT(clipH, baseline);
    const std::vector<Gfx> cut = draw("C", 10, 20, 320, clipH);
    ASSERT_EQ(cut.size(), 12u);
    EXPECT_EQ(cut[9].w0 & 0xFFF, uint64_t(4 * (20 + clipH)));
    // Top overflow starts the texture lower: an offset that puts the top two rows above the box.
    const std::vector<Gfx> top = draw("C", 10, 20, 320, 240, -baseline - 2);
    ASSERT_EQ(top.size(), 12u);
    EXPECT_EQ(top[9].w1 & 0xFFF, 4u * 20);
    EXPECT_EQ(top[10].w1, 2u * 32);
    // Past the frame's right side (320 wide).
    EXPECT_EQ(draw("C", 320, 20, 320).size(), 1u);
}

TEST_F(Text, GlowDrawsNineRectangles) {
    int32_t x = 10, y = 20;
    std::vector<Gfx> buf(256);
    Gfx* end = textRenderGlow(buf.data(), &x, &y, "C", ptrFontSmallChars, ptrFontSmall, 0xAABBCCDD, 0x11111111, 320,
                              240, 0, 0);
    ASSERT_EQ(end - buf.data(), TEXT_GLOW_GLYPH_COMMANDS);
    EXPECT_EQ(buf[8].w0, 0xFA000000u);
    EXPECT_EQ(buf[8].w1, 0x11111111u);
    EXPECT_EQ(buf[33].w0, 0xFA000000u);
    EXPECT_EQ(buf[33].w1, 0xAABBCCDDu);
    const int ring[9][2] = {{-1, -1}, {-1, 0}, {-1, 1}, {0, -1}, {0, 1}, {1, -1}, {1, 0}, {1, 1}, {0, 0}};
    for (int i = 0; i < 9; i++) {
        const Gfx& r = buf[i < 8 ? 9 + 3 * i : 34];
        ASSERT_EQ(op(r), 0xE4u) << i;
        EXPECT_EQ((r.w1 >> 12) & 0xFFF, uint64_t(4 * (11 + ring[i][0]))) << i;
        EXPECT_EQ(r.w1 & 0xFFF, uint64_t(4 * (20 + small('C').baseline + ring[i][1]))) << i;
    }
}

TEST_F(Text, NullInputsLeaveTheListAlone) {
    int32_t x = 1, y = 1;
    EXPECT_EQ(textRender(list.data(), &x, &y, nullptr, ptrFontSmallChars, ptrFontSmall, 0, 320, 240, 0, 0), list.data());
    EXPECT_EQ(textRender(list.data(), &x, &y, "A", nullptr, ptrFontSmall, 0, 320, 240, 0, 0), list.data());
    int32_t h = 7, w = 7;
    textMeasure(&h, &w, "AB", ptrFontSmallChars, nullptr, 0);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(w, 0);
}

TEST_F(Text, Measure) {
    const int32_t lh = small('|').baseline + int32_t(small('|').height);
    int32_t h, w;
    textMeasure(&h, &w, "AB", ptrFontSmallChars, ptrFontSmall, 0);
    const int32_t ab = (-1 + 1) + small('A').width + (-3 + 1) + small('B').width;
    EXPECT_EQ(h, 0);
    EXPECT_EQ(w, ab);
    textMeasure(&h, &w, "AB\n", ptrFontSmallChars, ptrFontSmall, 0);
    EXPECT_EQ(h, lh);
    EXPECT_EQ(w, ab);
    textMeasure(&h, &w, "AB \n", ptrFontSmallChars, ptrFontSmall, 12);
    EXPECT_EQ(h, 12);
    EXPECT_EQ(w, ab);  // the trailing space adds nothing
    // The line after a break is kerned against the last glyph before it: A then B (3).
    textMeasure(&h, &w, "A\nB", ptrFontSmallChars, ptrFontSmall, 0);
    EXPECT_EQ(w, std::max(small('A').width, -3 + 1 + small('B').width));
}

TEST_F(Text, DamagedKerningWordsAreBoundedToSixteenBits) {
    // A kerned against H (the start of a text), then B against A, with damaged words in both places.
    uint32_t* k = ptrFontSmall;
    const int32_t classes = fontfmt::kKerningClasses;
    const struct {
        uint32_t hA, aB;
        int32_t kernA, kernB;
    } cases[] = {
        {0x80000000u, 0x7FFFFFFFu, INT16_MIN, INT16_MAX},
        {0x7FFFFFFFu, 0x80000000u, INT16_MAX, INT16_MIN},
        {0xFFFFFFFEu, 0xFFFF0000u, -2, INT16_MIN},
    };
    for (const auto& c : cases) {
        k[small('H').kerningindex * classes + small('A').kerningindex] = c.hA;
        k[small('A').kerningindex * classes + small('B').kerningindex] = c.aB;
        int32_t h, w;
        textMeasure(&h, &w, "AB", ptrFontSmallChars, ptrFontSmall, 0);
        EXPECT_EQ(w, (-c.kernA + 1) + small('A').width + (-c.kernB + 1) + small('B').width) << std::hex << c.hA;
    }
}

TEST_F(Text, WrapToWidth) {
    char out[64];
    setTextWordWrap(2);
    // "ABC" is 19 wide, "DEF" 22: together past 30, each alone within it.
    textWrapToWidth(30, "ABC DEF", out, sizeof out, ptrFontSmallChars, ptrFontSmall);
    EXPECT_STREQ(out, "ABC \n  DEF");
    setTextWordWrap(0);
    textWrapToWidth(300, "ABC DEF\nGH", out, sizeof out, ptrFontSmallChars, ptrFontSmall);
    EXPECT_STREQ(out, "ABC DEF\nGH");
    // The destination's capacity holds, NUL included.
    char tiny[5];
    textWrapToWidth(300, "ABC DEF", tiny, sizeof tiny, ptrFontSmallChars, ptrFontSmall);
    EXPECT_STREQ(tiny, "ABC ");
    // A word longer than the word buffer is cut to 71 bytes.
    std::string longWord(100, 'A');
    std::vector<char> big(256);
    textWrapToWidth(100000, (longWord + " B").c_str(), big.data(), uint32_t(big.size()), ptrFontSmallChars,
                    ptrFontSmall);
    EXPECT_EQ(std::string(big.data()), std::string(71, 'A') + " B");
}

TEST(TextState, TwoDimensionalPrologueEpilogueAndBoxes) {
    std::vector<Gfx> buf(32);
    Gfx* end = microcode_constructor(buf.data());
    ASSERT_EQ(end - buf.data(), 11);
    const uint32_t prologue[11][2] = {
        {0xE7000000, 0}, {0xBA001402, 0}, {0xBA000602, 0xC0}, {0xB900031D, 0x5041C8}, {0xFCFF97FF, 0xFF2DFEFF},
        {0xBA001301, 0}, {0xB9000002, 0}, {0xBA001001, 0},    {0xBA000903, 0xC00},    {0xBA000E02, 0},
        {0xBA000C02, 0x2000},
    };
    for (int i = 0; i < 11; i++) {
        EXPECT_EQ(buf[i].w0, prologue[i][0]) << i;
        EXPECT_EQ(buf[i].w1, prologue[i][1]) << i;
    }
    end = combiner_bayer_lod_perspective(buf.data());
    ASSERT_EQ(end - buf.data(), 4);
    EXPECT_EQ(buf[1].w1, 0x40u);
    EXPECT_EQ(buf[2].w0, 0xBA001301u);
    EXPECT_EQ(buf[2].w1, 0x80000u);
    EXPECT_EQ(buf[3].w1, 0x10000u);

    end = draw_blackbox_to_screen(buf.data(), 10, 20, 300, 1030);
    ASSERT_EQ(end - buf.data(), 6);
    EXPECT_EQ(buf[2].w1, 0u);
    EXPECT_EQ(buf[3].w0, 0xF6000000u + (300u << 14) + ((1030u & 0x3FF) << 2));
    EXPECT_EQ(buf[3].w1, (10u << 14) + (20u << 2));
    EXPECT_EQ(buf[4].w0, 0xB900031Du);
    EXPECT_EQ(buf[5].w1, 0xFF2DFEFFu);

    end = microcode_constructor_related_to_menus(buf.data(), 1, 2, 3, 4, 0x80808080);
    ASSERT_EQ(end - buf.data(), 5);
    EXPECT_EQ(buf[0].w1, 0x504240u);
    EXPECT_EQ(buf[1].w0, 0xFCFFFFFFu);
    EXPECT_EQ(buf[2].w1, 0x80808080u);
    EXPECT_EQ(buf[4].w0, 0xFCFF97FFu);
}

TEST_F(Text, AuditWritesJsonLines) {
    g_frame_count_diag = 0; // the records carry the frame; earlier tests in the process may have run some
    testsupport::TempDir dir;
    const std::string path = (dir / "audit.jsonl").string();
    testsupport::setSwitch("HALVO_TEXT_AUDIT", path.c_str());
    testsupport::setSwitch("HALVO_TEXT_GLYPH_AUDIT", "1");
    testsupport::setSwitch("HALVO_TEXT_AUDIT_BUDGET", "3");
    draw("C\"\n\x01", 10, 20);
    draw("C", 10, 20);  // past the budget: nothing more
    testsupport::setSwitch("HALVO_TEXT_AUDIT", nullptr);
    testsupport::setSwitch("HALVO_TEXT_GLYPH_AUDIT", nullptr);
    testsupport::setSwitch("HALVO_TEXT_AUDIT_BUDGET", nullptr);
    const std::string got = testsupport::readFile(path);
    // Budget 3: the render record and two glyphs; the second call finds none left.
    // 'C' at x' = 11, then '"' (kerned 0 against it) one pixel past its right edge.
    const FontChar& c = small('C');
    const FontChar& q = small('"');
    char glyph[1024];
    std::snprintf(glyph, sizeof glyph,
                  "{\"scope\":\"text\",\"event\":\"glyph\",\"kind\":\"plain\",\"frame\":0,\"x\":11,\"y\":20,"
                  "\"index\":67,\"baseline\":%d,\"width\":%d,\"height\":%u,\"kerningindex\":12,\"pixeldata\":\"%p\"}\n"
                  "{\"scope\":\"text\",\"event\":\"glyph\",\"kind\":\"plain\",\"frame\":0,\"x\":%d,\"y\":20,"
                  "\"index\":34,\"baseline\":%d,\"width\":%d,\"height\":%u,\"kerningindex\":12,\"pixeldata\":\"%p\"}\n",
                  c.baseline, c.width, c.height, static_cast<void*>(c.pixeldata), 12 + c.width, q.baseline, q.width,
                  q.height, static_cast<void*>(q.pixeldata));
    const std::string want =
        "{\"scope\":\"text\",\"event\":\"meta\",\"frame\":0,\"budget\":3}\n"
        "{\"scope\":\"text\",\"event\":\"render\",\"kind\":\"plain\",\"frame\":0,\"x\":10,\"y\":20,\"view_x\":320,"
        "\"view_y\":240,\"clip_x\":0,\"lineheight\":0,\"color\":\"0x11223344\",\"glow\":\"0x00000000\","
        "\"font\":\"small\",\"text\":\"C\\\"\\n\\u0001\"}\n" +
        std::string(glyph);
    EXPECT_EQ(got, want);
}

// The audit follows its switch through the run: set after text was drawn, it opens then; a change to
// another switch keeps the open file and its records; unset, it stops.
TEST_F(Text, AuditFollowsItsSwitchAndKeepsItsFileAcrossOtherChanges) {
    g_frame_count_diag = 0;
    draw("A");
    testsupport::TempDir dir;
    const std::string path = (dir / "audit.jsonl").string();
    testsupport::setSwitch("HALVO_TEXT_AUDIT", path.c_str());
    draw("B");
    testsupport::setSwitch("HALVO_TEXT_AUDIT_FRAME_MIN", "0");
    draw("C");
    testsupport::setSwitch("HALVO_TEXT_AUDIT", nullptr);
    testsupport::setSwitch("HALVO_TEXT_AUDIT_FRAME_MIN", nullptr);
    draw("D");
    const std::string got = testsupport::readFile(path);
    const auto rendered = [&](const char* text) {
        return got.find(std::string("\"text\":\"") + text + "\"}") != std::string::npos;
    };
    EXPECT_EQ(got.rfind("{\"scope\":\"text\",\"event\":\"meta\"", 0), 0u) << got;
    EXPECT_FALSE(rendered("A"));
    EXPECT_TRUE(rendered("B")) << got;
    EXPECT_TRUE(rendered("C")) << got;
    EXPECT_FALSE(rendered("D"));
}

TEST_F(Text, GlyphDumpWritesPgmFiles) {
    testsupport::TempDir dir;
    const std::string out = (dir / "glyphs").string();
    testsupport::setSwitch("HALVO_DUMP_TEXT_GLYPHS", out.c_str());
    testsupport::setSwitch("HALVO_DUMP_TEXT_GLYPH_CHARS", "C~ \x7f");
    loadFonts();
    testsupport::setSwitch("HALVO_DUMP_TEXT_GLYPHS", nullptr);
    testsupport::setSwitch("HALVO_DUMP_TEXT_GLYPH_CHARS", nullptr);
    // The glyph's rows as the builder wrote them, without their padding.
    const FxGlyphSize g = fxFontGlyph(false, 'C');
    const std::vector<uint8_t> file = fxFontBytes(false);
    const uint32_t at = uint32_t(small('C').pixeldata - ptrFontSmallRaw);
    std::string want = "P5\n" + std::to_string(g.width) + " " + std::to_string(g.height) + "\n255\n";
    for (uint32_t r = 0; r < g.height; r++) want.append(reinterpret_cast<const char*>(&file[at + r * 8]), g.width);
    EXPECT_EQ(testsupport::readFile(dir / "glyphs" / "small_43.pgm"), want);
    EXPECT_FALSE(testsupport::readFile(dir / "glyphs" / "large_7E.pgm").empty());
    int files = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir / "glyphs")) files += e.is_regular_file();
    EXPECT_EQ(files, 4);  // C and ~ of both fonts; space and DEL are not glyphs
}

// A glyph file that cannot be written (here a device in its place, refused before any write) is a
// failed output, with a line naming it; the other glyphs are still written.
TEST_F(Text, GlyphDumpThatCannotBeWrittenFailsTheRun) {
    testsupport::TempDir dir;
    std::filesystem::create_directory(dir / "glyphs");
    std::filesystem::create_symlink("/dev/full", dir / "glyphs" / "small_43.pgm");
    platformRunOutputsReset();
    testsupport::setSwitch("HALVO_DUMP_TEXT_GLYPHS", (dir / "glyphs").string().c_str());
    testsupport::setSwitch("HALVO_DUMP_TEXT_GLYPH_CHARS", "C");
    testing::internal::CaptureStderr();
    loadFonts();
    const std::string err = testing::internal::GetCapturedStderr();
    testsupport::setSwitch("HALVO_DUMP_TEXT_GLYPHS", nullptr);
    testsupport::setSwitch("HALVO_DUMP_TEXT_GLYPH_CHARS", nullptr);
    EXPECT_TRUE(platformOutputsFailed());
    EXPECT_NE(err.find("[TEXT-AUDIT] cannot write " + (dir / "glyphs" / "small_43.pgm").string() + ": not a regular file"),
              std::string::npos)
        << err;
    EXPECT_FALSE(testsupport::readFile(dir / "glyphs" / "large_43.pgm").empty());
    platformRunOutputsReset();
}

TEST_F(Text, TwoByteCharactersNeedTheGlyphCache) {
    // Without the Japanese texts both bytes are skipped and the pen stays.
    int32_t x = 10, y = 20;
    EXPECT_EQ(draw("\xC1\x02", &x, &y).size(), 1u);
    EXPECT_EQ(x, 10);

    j_text_trigger = 1;
    langInit();
    ASSERT_NE(g_JpnCacheCacheItems, nullptr);
    // 0xC1 0x02: code 0x2082, a two-cell glyph (15 x 16) drawn with palette 0.
    x = 10;
    const std::vector<Gfx> c = draw("\xC1\x02\xC1\x03", &x, &y);
    ASSERT_EQ(c.size(), 1u + 2 + 12 + 7 + 3 + 2 + 7 + 3);
    EXPECT_EQ(c[2].w0, 0xBA000E02u);
    EXPECT_EQ(c[2].w1, 0xC000u);
    EXPECT_EQ(c[3].w0, 0xFD100000u);
    EXPECT_EQ(c[5].w0, 0xF5000100u);
    EXPECT_EQ(c[7].w1, 0x0703C000u);
    EXPECT_EQ(c[11].w0, 0xF5000110u);
    const uint16_t* pal1 = reinterpret_cast<const uint16_t*>(uintptr_t(c[9].w1));
    EXPECT_EQ(pal1[0b0100], 0x5555);  // palette 1 shows the high two bits
    EXPECT_EQ(c[15].w0, 0xFD500000u);
    EXPECT_EQ(c[18].w1, 0x07000000u + ((4u * 16 - 1) << 12) + 2048);
    EXPECT_EQ(c[20].w1, 0x80200u);
    EXPECT_EQ(c[21].w1, 0x3C000u + (15u << 2));
    // The second code of the same cache slot: same pixels, palette 1, no palette reload.
    EXPECT_EQ(c[25].w0, 0xE7000000u);
    EXPECT_EQ(c[27].w1, c[15].w1);
    EXPECT_EQ(c[32].w1, 0x80200u | (1u << 20));
    EXPECT_EQ(x, 10 + 2 * (1 + 15));
    int32_t h, w;
    textMeasure(&h, &w, "\xC1\x02\x81\x02", ptrFontSmallChars, ptrFontSmall, 0);
    EXPECT_EQ(w, (1 + 15) + (1 + 11));
    j_text_trigger = 0;
}
