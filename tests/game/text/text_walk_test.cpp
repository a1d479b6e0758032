// A line of text from the fixture font, drawn into a PC list and walked by the renderer's frame driver:
// the glyph's image, load and rectangle reach the handlers as the text module meant them, and the
// text-texture trace names the glyph loads from either font.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "game/gfximports/gfx_imports.h"
#include "game/fog/fog.h"
#include "game/memp/memp.h"
#include "game/text/text.h"
#include "platform/rom/rom.h"
#include "renderer/gfx_address_map.h"
#include "renderer/gfx_backend_recording.h"
#include "renderer/gfx_diag.h"
#include "renderer/gfx_frame.h"
#include "renderer/gfx_handlers.h"
#include "renderer/gfx_regions.h"
#include "renderer/gfx_state.h"
#include "support/temp_dir.h"
#include "support/renderer_fixture.h"
#include "support/standard_image.h"
#include "support/switches.h"
#include "support/text_lines.h"
#include "text_fixture.h"
#include "tools/fixture/fixture_text.h"


// Every case starts from the renderer as at start-up, whatever ran before it in the process.
using TextWalk = testsupport::RendererTest;

TEST_F(TextWalk, GlyphLoadsAndRectanglesReachTheHandlers) {
    ASSERT_NO_FATAL_FAILURE(textFixtureLoadFontsAndResetRenderer());
    gfx_init_with_backend(&gfx_recording_api, gameGfxImports());

    std::vector<Gfx> list(64);
    int32_t x = 10, y = 20;
    Gfx* end = microcode_constructor(list.data());
    end = textRender(end, &x, &y, "CD", ptrFontSmallChars, ptrFontSmall, 0xFFFFFFFF, 320, 240, 0, 0);
    end = combiner_bayer_lod_perspective(end);
    *end = Gfx{0xB8000000u, 0};
    gfx_recording_answers().program_textures[0] = true;
    gfx_run_dl(list.data());

    const FontChar& c = ptrFontSmallChars['C' - '!'];
    const FontChar& d = ptrFontSmallChars['D' - '!'];
    // The image command of the last glyph is the one left in force: 16-bit units, its full pointer.
    EXPECT_EQ(zlu.texture_to_load.siz, 2);
    EXPECT_EQ(zlu.texture_to_load.addr, reinterpret_cast<uintptr_t>(d.pixeldata));
    EXPECT_EQ(gfx_ptr_lookup(gfx_ptr_token(c.pixeldata)), reinterpret_cast<uintptr_t>(c.pixeldata));

    // Each glyph's rectangle samples its own image: two textures imported and uploaded.
    EXPECT_EQ(gfx_recording_texts(GfxRecSlot::upload_texture).size(), 2u);
    platformReleaseRom();
}

// With the text-texture trace on, a glyph from each of the standard image's fonts is traced as the
// renderer loads it: every line names the first byte of a glyph image, which lies inside its font.
TEST_F(TextWalk, GlyphLoadsFromEitherFontAreTraced) {
    ASSERT_EQ(testsupport::loadImageFile(testsupport::standardImage()), "");
    ASSERT_TRUE(testsupport::freshPool());
    load_font_tables();
    ASSERT_NE(ptrFontLargeChars, nullptr);
    testsupport::setSwitch("HALVO_TRACE_TEXT_TEX", "1");
    gfx_init_with_backend(&gfx_recording_api, gameGfxImports());
    gfx_diag_env_reset();
    gfx_recording_answers().program_textures[0] = true;

    std::vector<Gfx> list(64);
    int32_t x = 10, y = 20;
    Gfx* end = microcode_constructor(list.data());
    end = textRender(end, &x, &y, "C", ptrFontSmallChars, ptrFontSmall, 0xFFFFFFFF, 320, 240, 0, 0);
    end = textRender(end, &x, &y, "D", ptrFontLargeChars, ptrFontLarge, 0xFFFFFFFF, 320, 240, 0, 0);
    end = combiner_bayer_lod_perspective(end);
    *end = Gfx{0xB8000000u, 0};
    const std::string err = testsupport::captured([&] { gfx_run_dl(list.data()); });

    const uint8_t* small = ptrFontSmallChars['C' - '!'].pixeldata;
    const uint8_t* large = ptrFontLargeChars['D' - '!'].pixeldata;
    ASSERT_TRUE(small >= ptrFontSmallRaw && small < ptrFontSmallRaw + 9392);
    ASSERT_TRUE(large >= ptrFontLargeRaw && large < ptrFontLargeRaw + 13632);
    const auto text = [](const void* p) {
        char b[32];
        std::snprintf(b, sizeof b, "%p", p);
        return std::string(b);
    };
    std::vector<std::string> traced;
    for (const std::string& line : testsupport::linesOf(err)) {
        if (line.rfind("[TEXT-TEX] ", 0) != 0) continue;
        const size_t at = line.find(" addr=") + 6;
        const std::string addr = line.substr(at, line.find(' ', at) - at);
        if (traced.empty() || traced.back() != addr) traced.push_back(addr);
    }
    EXPECT_EQ(traced, (std::vector<std::string>{text(small), text(large)})) << err;
    platformReleaseRom();
}
