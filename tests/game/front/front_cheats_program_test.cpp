// The cheat menu in the built program: A taps reach mode select, the stick pushes the cursor down to
// the cheat row of a folder with three cheats unlocked, A opens their list, and A on the highlighted
// cheat shows it on, in red.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "support/bmp_picture.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "tests/game/front/folder_menu_program.h"
#include "tools/fixture/fixture_save.h"

namespace cheatprogram {

TEST(CheatMenuProgram, ACheatSwitchedOnShowsItsStateInRed) {
    testsupport::TempDir dir;
    fixture::FxSave save = fixture::fxFreshSave();
    save.positions[0]->cheats = 0x7; // cheats 2, 12 and 15
    // From boot, the tap at frame 184 picks folder 0 and mode select opens; the stick then brings the
    // cursor down to the cheat row before the tap at frame 200, the list opens, and the tap at frame 216
    // switches the highlighted cheat on.
    const testsupport::ProgramRun run = fronttest::runFolderMenus(
        dir, 21, &save, {"HALVO_AUTO_FRONTEND_DOWN=186:10", "HALVO_DIAG_MENU_SCREENSHOT_DELAY=20"});
    ASSERT_EQ(run.exitCode, 0) << run.log;
    ASSERT_NE(run.log.find("DIAG MENU SCREENSHOT capture frame="), std::string::npos) << run.log;
    EXPECT_NE(run.log.find("menu=21 "), std::string::npos) << run.log;

    const testsupport::BmpPicture shot(testsupport::readFile(dir / "screenshot_000.bmp"));
    ASSERT_TRUE(shot.ok());
    int left = shot.width(), right = -1, top = shot.height(), bottom = -1;
    for (int y = 0; y < shot.height(); y++)
        for (int x = 0; x < shot.width(); x++) {
            const testsupport::BmpPixel p = shot.at(x, y);
            if (p.r > 90 && p.g < 40 && p.b < 40) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
        }
    ASSERT_GE(right, left) << "no red text";
    // One short word: the one cheat switched on.
    EXPECT_LE(bottom - top, 24);
    EXPECT_LE(right - left, 48);
}

} // namespace cheatprogram
