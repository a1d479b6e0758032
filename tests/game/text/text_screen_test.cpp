// Words drawn with the fixture fonts reach the screen through the real GL backend with the letter
// shapes of the packaged font: the picture is checked against glyph coverage computed here, with
// stb_truetype, from the font file the fixture builder read.
#include <epoxy/gl.h>
#include <gtest/gtest.h>
#include <stb_truetype.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "game/gfximports/gfx_imports.h"
#include "game/text/text.h"
#include "platform/rom/rom.h"
#include "platform/sdl/platform_sdl.h"
#include "renderer/gfx_frame.h"
#include "renderer/gfx_opengl.h"
#include "renderer/gfx_texunits.h"
#include "support/settings_override.h"
#include "support/gl_window.h"
#include "support/renderer_fixture.h"
#include "text_fixture.h"
#include "tools/fixture/fixture_text.h"

namespace {

constexpr int kW = 320, kH = 240;

// One intensity per pixel of the frame, rows from the top.
using Picture = std::vector<int>;

// The word laid out as the text module lays it out (each glyph one pixel after the last one's
// advance; the fixture kerns none of the letter pairs used here), each glyph the packaged font's own rasterisation at the
// font's cell size: ink placed from the pen's origin, the top of the ascent at the pen's y, cut to
// the advance rounded to whole pixels.
void addWordCoverage(Picture& pic, const std::vector<uint8_t>& ttf, int cellPixels, const char* word, int penX,
                     int penY) {
    stbtt_fontinfo font;
    ASSERT_TRUE(stbtt_InitFont(&font, ttf.data(), stbtt_GetFontOffsetForIndex(ttf.data(), 0)));
    const float scale = stbtt_ScaleForPixelHeight(&font, float(cellPixels));
    int ascent = 0, descent = 0, gap = 0;
    stbtt_GetFontVMetrics(&font, &ascent, &descent, &gap);
    const int originY = penY + int(std::lround(float(ascent) * scale));
    int x = penX;
    for (const char* p = word; *p; ++p) {
        const int left = x + 1;
        int advance = 0, bearing = 0, x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        stbtt_GetCodepointHMetrics(&font, *p, &advance, &bearing);
        stbtt_GetCodepointBitmapBox(&font, *p, scale, scale, &x0, &y0, &x1, &y1);
        const int cellW = std::max(1, int(std::lround(float(advance) * scale)));
        std::vector<uint8_t> ink(size_t((x1 - x0) * (y1 - y0)));
        stbtt_MakeCodepointBitmap(&font, ink.data(), x1 - x0, y1 - y0, x1 - x0, scale, scale, *p);
        for (int row = y0; row < y1; ++row) {
            for (int col = std::max(x0, 0); col < std::min(x1, cellW); ++col) {
                pic[size_t((originY + row) * kW + left + col)] = ink[size_t((row - y0) * (x1 - x0) + col - x0)];
            }
        }
        x = left + cellW;
    }
}

// What the screen shows of a glyph intensity b drawn white over black: the renderer's font coverage
// with its default cutoff 32 and white point 224.
int shown(int b) { return b <= 32 ? 0 : std::min(255, ((b - 32) * 255 + 96) / 192); }

// Pixels whose value differs from what the glyph coverage shows by more than rounding explains.
int mismatches(const Picture& got, const Picture& coverage) {
    int n = 0;
    for (size_t i = 0; i < got.size(); ++i) n += std::abs(got[i] - shown(coverage[i])) > 2;
    return n;
}

// Every case starts from the renderer as at start-up, whatever ran before it in the process.
using TextScreen = testsupport::RendererTest;

TEST_F(TextScreen, WordsShowTheLetterShapesOfThePackagedFont) {
    testsupport::GlWindow win(kW, kH);
    ASSERT_TRUE(win.ok()) << win.error();
    ASSERT_NO_FATAL_FAILURE(textFixtureLoadFontsAndResetRenderer());
    std::ifstream f(fixture::fxFontFile(), std::ios::binary);
    const std::vector<uint8_t> ttf((std::istreambuf_iterator<char>(f)), {});
    ASSERT_FALSE(ttf.empty()) << fixture::fxFontFile();

    // The picture as drawn: one pixel per frame unit, no output pass, so the clear colour stays exact.
    // Glyph texels are point sampled: the software rasteriser's anisotropic filter smears even
    // unscaled texels sideways, which would hide the letter shapes this test is about.
    testsupport::setSwitch("HALVO_FONT_POINT", "1");
    g_sdlWindow = win.window();
    testsupport::settingsDefaults();
    ASSERT_TRUE(testsupport::configOverride({"Video.RenderScale=1", "Video.RemasterFX=0"}));
    gfx_init_with_backend(&gfx_opengl_api, gameGfxImports());
    gfx_set_clear_color(0, 0, 0);

    struct Word {
        const char* text;
        const char* swapped; // two letters exchanged
        bool large;
        int x, y;
    };
    const Word words[] = {{"Glyph", "Gylph", false, 40, 60}, {"Glyph", "Glpyh", true, 40, 140}};
    std::vector<Gfx> list(256);
    Gfx* end = microcode_constructor(list.data());
    for (const Word& w : words) {
        int32_t x = w.x, y = w.y;
        end = textRender(end, &x, &y, w.text, w.large ? ptrFontLargeChars : ptrFontSmallChars,
                         w.large ? ptrFontLarge : ptrFontSmall, 0xFFFFFFFF, kW, kH, 0, 0);
    }
    end = combiner_bayer_lod_perspective(end);
    *end = gfxMakeCommand(G_ENDDL);
    gfx_run_dl(list.data());
    glFinish();

    std::vector<uint8_t> px(size_t(kW) * kH * 4);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kW, kH, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    Picture got(size_t(kW) * kH);
    for (int row = 0; row < kH; ++row)
        for (int col = 0; col < kW; ++col) got[size_t(row * kW + col)] = px[(size_t(kH - 1 - row) * kW + col) * 4];

    auto coverage = [&](int swappedWord) {
        Picture pic(size_t(kW) * kH, 0);
        for (int i = 0; i < 2; ++i) {
            const Word& w = words[i];
            addWordCoverage(pic, ttf, w.large ? fixture::kFxLargeFontPixels : fixture::kFxSmallFontPixels,
                            i == swappedWord ? w.swapped : w.text, w.x, w.y);
        }
        return pic;
    };
    EXPECT_EQ(mismatches(got, coverage(-1)), 0) << "the words do not read as the packaged font writes them";
    for (int i = 0; i < 2; ++i)
        EXPECT_GT(mismatches(got, coverage(i)), 20) << words[i].swapped << " would pass for " << words[i].text;

    testsupport::setSwitch("HALVO_FONT_POINT", nullptr);
    g_sdlWindow = nullptr;
    gfx_rapi = nullptr; // the context goes with the window
    platformReleaseRom();
}

} // namespace
