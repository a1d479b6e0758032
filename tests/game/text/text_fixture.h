// text_fixture.h -- a fixture image with the two fonts loaded, and the renderer reset, for text tests.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "game/fog/fog.h"
#include "game/memp/memp.h"
#include "game/text/text.h"
#include "game/vi/vi.h"
#include "platform/rom/rom.h"
#include "renderer/gfx_frame.h"
#include "renderer/gfx_regions.h"
#include "support/temp_dir.h"
#include "tools/fixture/fixture_text.h"
#include "support/boot_fixture.h"

// Loads a fixture image holding the fonts, lays the banks out and loads the font tables; then resets
// the renderer and the console screen. Call with ASSERT_NO_FATAL_FAILURE.
inline void textFixtureLoadFontsAndResetRenderer() {
    fixture::Image img = fixture::fxNewImage();
    ASSERT_TRUE(fixture::fxPutFonts(img)) << img.error;
    ASSERT_EQ(testsupport::loadImageFile(img), "");
    ASSERT_TRUE(testsupport::freshPool());
    load_font_tables();
    ASSERT_NE(ptrFontSmallChars, nullptr);

    gfx_reset();
    // The console screen as at start-up: a front-end menu may have left the large one.
    viInit();
    viInitVideoSettings();
}
