// The built program on the fixture stage with the forced settings preview: where the panel lies the
// scene is darkened toward the panel colour at its alpha, the rule under the title is gold, and the
// preview's line is printed once. (The frame-rate box hides from every capture; it is checked in process.)
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "support/bmp_picture.h"
#include "support/run_program.h"
#include "support/standard_image.h"
#include "support/temp_dir.h"
#include "tools/fixture/fixture.h"

namespace {

struct Shot {
    testsupport::ProgramRun program;
    std::string bmp;
};

Shot shoot(bool forced) {
    testsupport::TempDir dir;
    Shot shot;
    std::string err;
    if (!fixture::fxWriteFile(testsupport::standardImage(), (dir / "fixture.z64").string(), fixture::ByteOrder::Z64,
                              &err)) {
        shot.program.log = "image not written: " + err;
        return shot;
    }
    testsupport::ProgramOptions options;
    options.setEnv = {"SDL_AUDIODRIVER=dummy"};
    if (forced) options.setEnv.push_back("HALVO_SETTINGS_MENU_FORCE=1");
    else options.unsetEnv = {"HALVO_SETTINGS_MENU_FORCE"};
    // Deterministic, so that both runs show the same scene; no post-processing and no minimap over the panel.
    shot.program = testsupport::runProgram(
        dir.str(), {"fixture.z64", "--savedir", ".", "--level", "facility", "--deterministic", "--screenshot-frame", "60",
                    "--screenshot-exit", "--config-override", "Video.RemasterFX=0", "--config-override",
                    "Input.MinimapEnabled=0"},
        options);
    shot.bmp = testsupport::readFile(dir / "screenshot_000.bmp");
    return shot;
}

size_t occurrences(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size()) ++n;
    return n;
}

TEST(SettingsOverlayProgram, TheForcedPanelDarkensTheSceneAndShowsItsGoldRule) {
    Shot with, without;
    std::thread a([&] { with = shoot(true); });
    std::thread b([&] { without = shoot(false); });
    a.join();
    b.join();
    ASSERT_EQ(with.program.exitCode, 0) << with.program.log;
    ASSERT_EQ(without.program.exitCode, 0) << without.program.log;
    EXPECT_EQ(occurrences(with.program.log, "[settings-menu] HALVO_SETTINGS_MENU_FORCE=1: force-rendering overlay "
                                            "preview page\n"),
              1u);
    EXPECT_EQ(occurrences(without.program.log, "[settings-menu]"), 0u);

    const testsupport::BmpPicture on(with.bmp), off(without.bmp);
    ASSERT_TRUE(on.ok() && off.ok());
    ASSERT_EQ(on.width(), off.width());
    ASSERT_EQ(on.height(), off.height());
    // What changed is the panel: on the one-player view (320 x 220 at (0, 10) of the 320 x 240 frame) it
    // runs from (40, 32) to (280, 208), 240 x 176. How the frame maps onto the window is the renderer's
    // business, so the panel is found in the picture and the rest is placed from it.
    const int w = on.width(), h = on.height();
    int left = w, right = -1, top = h, bottom = -1;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const testsupport::BmpPixel p = on.at(x, y), q = off.at(x, y);
            if (p.r == q.r && p.g == q.g && p.b == q.b) continue;
            left = std::min(left, x), right = std::max(right, x);
            top = std::min(top, y), bottom = std::max(bottom, y);
        }
    ASSERT_GE(right, left) << "no panel drawn";
    const double scale = (right - left + 1) / 240.0;
    EXPECT_NEAR((bottom - top + 1) / scale, 176.0, 2.0) << "the panel's height for its width";
    EXPECT_LE(std::abs(left - (w - 1 - right)), 2) << "centred across the view";
    EXPECT_GT(scale, 1.0);
    // Frame point (x, y) in the picture.
    const auto px = [&](double x) { return left + int((x - 40) * scale + 0.5); };
    const auto py = [&](double y) { return top + int((y - 32) * scale + 0.5); };

    // Where nothing but the panel lies (above the title's mark; right of the rows' boxes), each pixel is
    // the scene blended toward (14, 16, 24) at 216/255.
    const auto expectDarkened = [&](int x0, int y0, int x1, int y1) {
        int checked = 0, wrong = 0;
        for (int y = py(y0); y < py(y1); ++y)
            for (int x = px(x0); x < px(x1); ++x) {
                const testsupport::BmpPixel p = on.at(x, y), q = off.at(x, y);
                const int want[3] = {(q.r * 39 + 14 * 216 + 127) / 255, (q.g * 39 + 16 * 216 + 127) / 255,
                                     (q.b * 39 + 24 * 216 + 127) / 255};
                ++checked;
                if (std::abs(p.r - want[0]) > 3 || std::abs(p.g - want[1]) > 3 || std::abs(p.b - want[2]) > 3) {
                    if (++wrong <= 3)
                        ADD_FAILURE() << "(" << x << ", " << y << "): " << p.r << "," << p.g << "," << p.b << " for "
                                      << want[0] << "," << want[1] << "," << want[2] << " over " << q.r << "," << q.g
                                      << "," << q.b;
                }
            }
        EXPECT_GT(checked, 0);
        EXPECT_EQ(wrong, 0) << "of " << checked;
    };
    expectDarkened(41, 33, 279, 40);
    expectDarkened(272, 112, 279, 207); // below the highlight of row 2 (y = 98)

    // The rule's rows hold the gold 0xF2B84A across the panel.
    int gold = 0;
    for (int y = py(57); y < py(61); ++y)
        for (int x = px(60); x < px(260); ++x) {
            const testsupport::BmpPixel p = on.at(x, y);
            gold += std::abs(p.r - 0xF2) <= 4 && std::abs(p.g - 0xB8) <= 4 && std::abs(p.b - 0x4A) <= 4;
        }
    EXPECT_GE(gold, px(260) - px(60)) << "a gold line at least one pixel high across the panel";
}

} // namespace
