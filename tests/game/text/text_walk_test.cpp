// A line of text from the fixture font, drawn into a PC list and walked by the renderer's frame driver:
// the glyph's image, load and rectangle reach the handlers as the text module meant them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/gfximports/gfx_imports.h"
#include "game/fog/fog.h"
#include "game/memp/memp.h"
#include "game/text/text.h"
#include "platform/rom/rom.h"
#include "renderer/gfx_address_map.h"
#include "renderer/gfx_backend_recording.h"
#include "renderer/gfx_frame.h"
#include "renderer/gfx_handlers.h"
#include "renderer/gfx_regions.h"
#include "renderer/gfx_state.h"
#include "support/temp_dir.h"
#include "support/renderer_fixture.h"
#include "text_fixture.h"
#include "tools/fixture/fixture_text.h"
#include "support/gfx_standins.h"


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
