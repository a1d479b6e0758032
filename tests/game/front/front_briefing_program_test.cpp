// The front end end to end in the built program: from boot on an empty save folder, A taps pass the legal
// screen, the logos and the intro, pick folder 0, solo, mission 0 and difficulty 2, and the briefing opens
// on its objectives; a second run over the same folder goes the same way and leaves the save file as it was.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/bmp_picture.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "tests/game/front/folder_menu_program.h"
#include "tools/fixture/fixture_model.h"
#include "tools/fixture/fixture_save.h"
#include "tools/fixture/fixture_wallet.h"

namespace {

using testsupport::BmpPicture;
using testsupport::BmpPixel;

bool dark(BmpPixel p) { return p.r < 70 && p.g < 70 && p.b < 70; }

// Dark pixels in a box of the menu screen.
int darkPixels(const BmpPicture& shot, const fronttest::MenuFrame& f, double x0, double y0, double x1, double y1) {
    int n = 0;
    for (int y = f.y(y0); y <= f.y(y1); y++)
        for (int x = f.x(x0); x <= f.x(x1); x++)
            if (x >= 0 && y >= 0 && x < shot.width() && y < shot.height()) n += dark(shot.at(x, y));
    return n;
}

testsupport::ProgramRun runToBriefing(const testsupport::TempDir& dir, const fixture::Image* image = nullptr) {
    // Presses one frame in every ten: as many as a pattern holds.
    fronttest::FolderMenuPresses taps;
    taps.first = 8;
    taps.every = 10;
    taps.last = 8 + 10 * 128;
    taps.exitFrame = 1500;
    return fronttest::runFolderMenus(dir, 10, nullptr,
                                     {"HALVO_TRACE_FILESELECT_BOUNDS=1", "HALVO_TRACE_MISSION_SELECT_VERTS=1",
                                      "HALVO_DIAG_MENU_SCREENSHOT_DELAY=2"},
                                     taps, image);
}

void expectTheRoute(const testsupport::ProgramRun& run) {
    ASSERT_EQ(run.exitCode, 0) << run.log;
    const std::string& log = run.log;
    EXPECT_NE(log.find("[FILESEL_BOUNDS]"), std::string::npos) << log;
    EXPECT_NE(log.find("folder=0 bbox="), std::string::npos) << log;
    EXPECT_NE(log.find("[MISSION-VERTS] highlighted=0 numVertices=80 quads=20"), std::string::npos) << log;
    EXPECT_NE(log.find("[MISSION-VERTS] quad=00 unlocked=2 "), std::string::npos) << log;
    for (int q = 1; q < 20; q++) {
        char line[64];
        std::snprintf(line, sizeof line, "[MISSION-VERTS] quad=%02d unlocked=-1 ", q);
        EXPECT_NE(log.find(line), std::string::npos) << line;
    }
    const size_t matched = log.find("[SDL] DIAG MENU SCREENSHOT matched");
    ASSERT_NE(matched, std::string::npos) << log;
    EXPECT_NE(log.find("menu=10 ", matched), std::string::npos) << log;
}

TEST(BriefingProgram, FromBootTheTapsReachTheBriefingAndTheSaveFileStaysAsValidated) {
    testsupport::TempDir dir;
    const testsupport::ProgramRun first = runToBriefing(dir);
    expectTheRoute(first);
    if (testing::Test::HasFatalFailure()) return;

    const BmpPicture shot(testsupport::readFile(dir / "screenshot_000.bmp"));
    ASSERT_TRUE(shot.ok());
    const fronttest::MenuFrame f = fronttest::locateFolder(shot);
    ASSERT_GT(f.scale, 0.5) << "no folder on screen";
    // The page title at (55, 143) and the first objective's letter and text at (55, 167) and (75, 167), in
    // black on the folder's paper; the paper right of them is clear. The title's box starts below the grid
    // cell above it.
    EXPECT_GT(darkPixels(shot, f, 55, 148, 120, 158), 20) << "page title";
    EXPECT_GT(darkPixels(shot, f, 55, 169, 70, 181), 5) << "letter a.";
    EXPECT_GT(darkPixels(shot, f, 75, 169, 200, 181), 20) << "first objective";
    EXPECT_EQ(darkPixels(shot, f, 260, 148, 330, 181), 0) << "paper";

    const std::string saved = testsupport::readFile(dir / "halvo_eeprom.bin");
    const std::vector<uint8_t> freshBytes = fixture::fxSaveBytes(fixture::fxFreshSave());
    const std::string fresh(freshBytes.begin(), freshBytes.end());
    ASSERT_EQ(saved.size(), fresh.size());
    EXPECT_EQ(saved.substr(0, 512), fresh.substr(0, 512)) << "a valid header and folders 0-3";

    std::filesystem::remove(dir / "screenshot_000.bmp");
    const testsupport::ProgramRun second = runToBriefing(dir);
    expectTheRoute(second);
    EXPECT_TRUE(std::filesystem::exists(dir / "screenshot_000.bmp"));
    EXPECT_EQ(testsupport::readFile(dir / "halvo_eeprom.bin"), saved);
}

// Mission select draws the grid from a tinted copy in frame memory; leaving it gives the grid its own
// vertices back. On a folder whose grid hangs from the root, so that the briefing draws it too, the
// briefing's squares stand in their own colour, not in whatever later frames wrote over the copy; on the
// standard folder, whose grid only mission select shows, the briefing shows the paper there.
TEST(BriefingProgram, TheBriefingDrawsTheGridInItsOwnColourOrNotAtAll) {
    fixture::Image atRoot = testsupport::standardImage();
    fixture::fxwallet::Variant variant;
    variant.gridAtRoot = true;
    ASSERT_TRUE(fixture::fxPutModel(atRoot, fixture::fxwallet::kFile, fixture::fxWalletModel(variant))) << atRoot.error;
    testsupport::TempDir rootDir, standardDir;
    testsupport::ProgramRun runs[2];
    {
        std::thread a([&] { runs[0] = runToBriefing(rootDir, &atRoot); });
        std::thread b([&] { runs[1] = runToBriefing(standardDir); });
        a.join();
        b.join();
    }
    for (const testsupport::ProgramRun& run : runs) expectTheRoute(run);
    if (testing::Test::HasFatalFailure()) return;

    // Mission 8's cell (282, 131) and mission 18's (282, 270), away from the texts.
    constexpr double kCells[2][2] = {{282, 131}, {282, 270}};
    constexpr uint32_t c = fixture::fxwallet::kCellColour;
    for (int i = 0; i < 2; i++) {
        SCOPED_TRACE(i == 0 ? "grid at the root" : "the standard folder");
        const BmpPicture shot(testsupport::readFile((i == 0 ? rootDir : standardDir) / "screenshot_000.bmp"));
        ASSERT_TRUE(shot.ok());
        const fronttest::MenuFrame f = fronttest::locateFolder(shot);
        ASSERT_GT(f.scale, 0.5) << "no folder on screen";
        for (const auto& cell : kCells) {
            const BmpPixel p = shot.at(f.x(cell[0]), f.y(cell[1]));
            if (i == 0) {
                EXPECT_TRUE(fronttest::colourNear(p, c >> 24, c >> 16 & 0xFF, c >> 8 & 0xFF, 24))
                    << p.r << " " << p.g << " " << p.b;
            } else {
                EXPECT_FALSE(dark(p)) << p.r << " " << p.g << " " << p.b;
                EXPECT_FALSE(fronttest::colourNear(p, c >> 24, c >> 16 & 0xFF, c >> 8 & 0xFF, 24))
                    << p.r << " " << p.g << " " << p.b;
            }
        }
    }
}

} // namespace
