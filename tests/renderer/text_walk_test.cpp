// A line of text from the fixture font, drawn into a PC list and walked by the renderer's frame driver:
// the glyph's image, load and rectangle reach the handlers as the text module meant them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/fog/fog_env_seam.h"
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
#include "tools/fixture/fixture_text.h"

namespace {

// Gathers the argument lists of every logged call to one handler, in call order. Each inner vector
// holds just that call's nargs values, so an index into it is the position of the handler's
// argument.
std::vector<std::vector<int64_t>> callsNamed(const char* name) {
    std::vector<std::vector<int64_t>> out;
    for (size_t i = 0; i < gfx_seam_log_kept(); i++) {
        const GfxSeamCall& c = gfx_seam_log()[i];
        if (std::string(c.name) == name) out.emplace_back(c.args, c.args + c.nargs);
    }
    return out;
}

} // namespace

TEST(TextWalk, GlyphLoadsAndRectanglesReachTheHandlers) {
    fixture::Image img = fixture::fxNewImage();
    ASSERT_TRUE(fixture::fxPutFonts(img)) << img.error;
    testsupport::TempDir dir;
    const std::string path = (dir / "fixture.z64").string();
    ASSERT_TRUE(fixture::fxWriteFile(img, path, fixture::ByteOrder::Z64));
    testing::internal::CaptureStdout();
    ASSERT_EQ(platformInitRom(path.c_str()), 0);
    testing::internal::GetCapturedStdout();
    // The pool has to exist and its banks be reset before load_font_tables runs, because the glyph
    // tables used below come from that call.
    ASSERT_NE(mempPoolAcquire(), nullptr);
    mempResetForRun();
    tokenSetString("");
    mempCheckMemflagTokens(mempPoolBase(), MEMP_POOL_SIZE);
    mempResetBank(MEMP_BANK_PERMANENT);
    mempResetBank(MEMP_BANK_STAGE);
    load_font_tables();
    ASSERT_NE(ptrFontSmallChars, nullptr);

    gfx_frame_reset_for_tests();
    gfx_walker_reset_for_tests();
    gfx_regions_reset_for_tests();
    fogEnvSeamSet(nullptr);
    gfx_init_with_backend(&gfx_recording_api);
    // Emptied after the backend is initialised, so the calls counted below come from this list
    // alone.
    gfx_seam_log_reset();

    std::vector<Gfx> list(64);
    int32_t x = 10, y = 20;
    Gfx* end = microcode_constructor(list.data());
    // Each builder returns the next free slot, and the end command goes where the last one
    // stopped. The list has 64 slots for all of it.
    end = textRender(end, &x, &y, "CD", ptrFontSmallChars, ptrFontSmall, 0xFFFFFFFF, 320, 240, 0, 0);
    end = combiner_bayer_lod_perspective(end);
    *end = Gfx{0xB8000000u, 0};
    gfx_run_dl(list.data());

    // The font table starts at '!' (33), so 'C' (67) is entry 34 and 'D' (68) is entry 35.
    const FontChar& c = ptrFontSmallChars['C' - '!'];
    const FontChar& d = ptrFontSmallChars['D' - '!'];
    const auto images = callsNamed("gfx_dp_set_texture_image");
    // An assertion rather than an expectation, since the lines below index both entries.
    ASSERT_EQ(images.size(), 2u);
    // Intensity, 16-bit units, the glyph's full pointer.
    EXPECT_EQ(images[0][0], 4);
    EXPECT_EQ(images[0][1], 2);
    EXPECT_EQ(uintptr_t(images[0][3]), reinterpret_cast<uintptr_t>(c.pixeldata));
    EXPECT_EQ(uintptr_t(images[1][3]), reinterpret_cast<uintptr_t>(d.pixeldata));
    // The pointer must survive being turned into a token and looked up again.
    EXPECT_EQ(gfx_ptr_lookup(gfx_ptr_token(c.pixeldata)), reinterpret_cast<uintptr_t>(c.pixeldata));

    const auto rects = callsNamed("gfx_dp_texture_rectangle");
    ASSERT_EQ(rects.size(), 2u);
    // 'C' at x' = 11, rows 21-28, 4 wide; 'D' right after it, 5 wide. Quarter pixels, tile 0.
    EXPECT_EQ(rects[0][0], 4 * 11);
    // In quarter pixels the top edge is 84 and the bottom edge 112.
    EXPECT_EQ(rects[0][1], 4 * 21);
    EXPECT_EQ(rects[0][2], 4 * (11 + c.width));
    EXPECT_EQ(rects[0][3], 4 * 28);
    EXPECT_EQ(rects[0][4], 0);
    // One pixel separates the glyphs: 11 + 4 + 1 = 16, so 'D' runs from 64 to 84 in quarter
    // pixels, its width being 5.
    EXPECT_EQ(rects[1][0], 4 * (11 + c.width + 1));
    EXPECT_EQ(rects[1][2], 4 * (11 + c.width + 1 + d.width));
    EXPECT_EQ(rects[1][9], 0);  // not flipped

    // Two glyphs need two loads, matching the two images and two rectangles above.
    const auto blocks = callsNamed("gfx_dp_load_block");
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0][0], 7);
    platformReleaseRom();
}
