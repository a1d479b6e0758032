// The K44 options in the built program: A taps through file select, mode select, the mission grid and
// the difficulty list of a folder with K44 mode reach the four sliders, which show their start values.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/bmp_picture.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "tests/game/front/folder_menu_program.h"
#include "tools/fixture/fixture_save.h"

namespace k44program {

using testsupport::BmpPicture;
using testsupport::BmpPixel;

int grey(BmpPixel p) { return (p.r + p.g + p.b) / 3; }

TEST(K44OptionsProgram, TheSlidersShowTheirStartValuesUnderTheHeaderLines) {
    testsupport::TempDir dir;
    fixture::FxSave save = fixture::fxFreshSave();
    save.positions[0]->k44 = true;
    const testsupport::ProgramRun run = fronttest::runFolderMenus(dir, 9, &save, {"HALVO_DIAG_MENU_SCREENSHOT_DELAY=2"});
    ASSERT_EQ(run.exitCode, 0) << run.log;
    ASSERT_NE(run.log.find("DIAG MENU SCREENSHOT capture frame="), std::string::npos) << run.log;
    EXPECT_NE(run.log.find("menu=9 "), std::string::npos) << run.log;

    const BmpPicture shot(testsupport::readFile(dir / "screenshot_000.bmp"));
    ASSERT_TRUE(shot.ok());
    // The four tracks darken the folder's paper in four bands 33 menu units apart; they give the
    // menu's scale and place in the window (centred across it).
    double scale = 0, top = 0;
    for (int x = shot.width() / 3; x < shot.width() * 2 / 3 && scale == 0; x++) {
        std::vector<int> tops;
        int paper = -1;
        for (int y = 1; y < shot.height(); y++) {
            const int g = grey(shot.at(x, y)), above = grey(shot.at(x, y - 1));
            if (g > 150) paper = g;
            if (paper <= 0 || above <= 150 || g >= above - 20 || g <= 100) continue;
            // A track is a band that gives way to the lighter ground again a few pixels down; a
            // picture's edge, a letter's stroke or the grid's squares do not.
            bool band = false;
            for (int y2 = y + 5; y2 <= y + 25 && y2 < shot.height() && !band; y2++)
                band = grey(shot.at(x, y2)) > grey(shot.at(x, y2 - 1)) + 15;
            if (band) tops.push_back(y);
        }
        if (tops.size() == 4 && std::abs((tops[3] - tops[0]) - 3 * (tops[1] - tops[0])) <= 2) {
            scale = (tops[3] - tops[0]) / 99.0;
            top = tops[0] - 181 * scale;
        }
    }
    ASSERT_GT(scale, 0.5) << "no four tracks on the paper";
    const double left = (shot.width() - 440 * scale) / 2;
    const auto at = [&](double x, double y) { return shot.at(int(left + x * scale), int(top + y * scale)); };
    // Rows 1-3 hold 1.0: a bar over the track's first 94 units (to x 149) darkens it again. Probes keep
    // clear of the fixture folder's grey squares.
    constexpr int kRowTop[3] = {164, 197, 230};
    for (int r = 0; r < 3; r++) {
        SCOPED_TRACE(r);
        const int paper = grey(at(177, kRowTop[r] + 8)), track = grey(at(177, kRowTop[r] + 22.5)),
                  bar = grey(at(146, kRowTop[r] + 22.5));
        EXPECT_GT(paper, 150) << "the folder's paper";
        EXPECT_LT(track, paper - 20) << "the track darkens the paper";
        EXPECT_LT(bar, track - 20) << "the bar darkens the track again";
    }
}

} // namespace k44program
