// Mission select in the built program: A taps through file select and mode select reach the grid on the
// open folder, where only the missions the folder offers are lit, and A on a cell opens the difficulty
// list.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "support/bmp_picture.h"
#include "tests/game/front/folder_menu_program.h"
#include "support/run_program.h"
#include "support/standard_image.h"
#include "support/temp_dir.h"
#include "tools/fixture/fixture.h"
#include "tools/fixture/fixture_save.h"
#include "tools/fixture/fixture_wallet.h"

namespace {

using testsupport::BmpPicture;
using testsupport::BmpPixel;

struct GridRun {
    int menu = 7;
    int timedStages = 0; // folder 0: stages 0 .. n-1 completed at difficulty 0
    testsupport::TempDir dir;
    testsupport::ProgramRun result;
};

void runGrids(std::vector<GridRun>& runs) {
    std::vector<std::thread> threads;
    for (GridRun& r : runs) {
        threads.emplace_back([&r] {
            // A taps: folder 0 on file select, solo on mode select, then the mission under the cursor.
            fixture::FxSave save = fixture::fxFreshSave();
            for (int32_t s = 0; s < r.timedStages; s++) save.positions[0]->times.push_back({s, 0, 100});
            r.result = fronttest::runFolderMenus(r.dir, r.menu, &save, {"HALVO_DIAG_MENU_SCREENSHOT_DELAY=2"});
        });
    }
    for (std::thread& t : threads) t.join();
}

TEST(MissionSelectProgram, TheGridLightsTheMissionsTheFolderOffers) {
    std::vector<GridRun> runs(3);
    runs[1].timedStages = 6;
    runs[2].menu = 8;
    runGrids(runs);
    if (testing::Test::HasFatalFailure()) return;

    for (const GridRun& r : runs) {
        SCOPED_TRACE("menu " + std::to_string(r.menu) + ", " + std::to_string(r.timedStages) + " stages timed");
        ASSERT_EQ(r.result.exitCode, 0) << r.result.log;
        EXPECT_NE(r.result.log.find("DIAG MENU SCREENSHOT capture frame="), std::string::npos) << r.result.log;
        EXPECT_NE(r.result.log.find("menu=" + std::to_string(r.menu) + " "), std::string::npos) << r.result.log;
    }

    for (const GridRun& r : runs) {
        if (r.menu != 7) continue;
        SCOPED_TRACE(std::to_string(r.timedStages) + " stages timed");
        const BmpPicture shot(testsupport::readFile(r.dir / "screenshot_000.bmp"));
        ASSERT_TRUE(shot.ok());
        const fronttest::MenuFrame f = fronttest::locateFolder(shot);
        ASSERT_GT(f.scale, 0.5) << "no folder on screen";
        constexpr double kX[5] = {73, 142, 212, 282, 352}, kY[4] = {62, 131, 201, 270};
        std::string lit;
        for (int m = 0; m < 20; m++) {
            // Above and left of the cell's centre: clear of its label and of the cursor.
            const BmpPixel p = shot.at(std::clamp(f.x(kX[m % 5] - 12), 0, shot.width() - 1),
                                       std::clamp(f.y(kY[m / 5] - 12), 0, shot.height() - 1));
            const int grey = (p.r + p.g + p.b) / 3;
            lit += grey >= 80 ? 'L' : grey <= 40 ? '.' : '?';
        }
        EXPECT_EQ(lit, r.timedStages ? "LLLLLLL............." : "L...................");
    }
}

} // namespace
