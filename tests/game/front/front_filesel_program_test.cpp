// File select in the built program, reached by the first pass from boot with A pressed on each screen:
// the screenshot shows the four folders on the eye, the copy and erase pictures, the banner and the
// cursor, a folder with progress shows its difficulty under it, A on the pre-placed cursor goes on to
// mode select, and copy and erase steered by the stick rewrite the EEPROM file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "formats/save_format.h"
#include "game/file/file.h"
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

struct MenuRun {
    int menu = 5;
    bool progress = false; // folder 1 has progress
    testsupport::TempDir dir;
    testsupport::ProgramRun result;
};

void runAll(std::vector<MenuRun>& runs) {
    std::vector<std::thread> threads;
    for (MenuRun& r : runs) {
        threads.emplace_back([&r] {
            // A tapped every 16 frames walks the first pass (the legal screen waits out its ticks); the
            // first tap on file select picks the pre-placed folder.
            fixture::FxSave save = fixture::fxFreshSave();
            for (int32_t s = 0; s <= 4; s++) save.positions[1]->times.push_back({s, 1, 100});
            r.result = fronttest::runFolderMenus(r.dir, r.menu, r.progress ? &save : nullptr);
        });
    }
    for (std::thread& t : threads) t.join();
}

bool isFolder(BmpPixel p) { return fronttest::isFolderPicture(p); }
bool isPaperText(BmpPixel p) { return fronttest::colourNear(p, 235, 216, 121, 20); }

// Where the menu screen lies in the screenshot, from the folders' extent: folder 0's left edge to
// folder 1's right edge and folder 0's top to folder 2's bottom.
struct Frame {
    double left = 0, top = 0, scale = 0;
    int x(double menuX) const { return int(left + menuX * scale); }
    int y(double menuY) const { return int(top + menuY * scale); }
};

// The folders' centres on the 440 x 330 menu screen (60 degrees, 4000 away, folder model at 0.37).
constexpr double kCentres[4][2] = {{155.7, 107.8}, {348.6, 107.8}, {91.4, 179.3}, {284.3, 179.3}};
constexpr double kHalfW = 1000 * 0.37 / 4000 * 285.79, kHalfH = 800 * 0.37 / 4000 * 285.79;

Frame locate(const BmpPicture& shot) {
    int left = shot.width(), right = -1, top = shot.height(), bottom = -1;
    for (int y = 0; y < shot.height(); y++)
        for (int x = 0; x < shot.width(); x++)
            if (isFolder(shot.at(x, y))) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    Frame f;
    if (right < left) return f;
    const double menuLeft = kCentres[2][0] - kHalfW, menuRight = kCentres[1][0] + kHalfW;
    const double menuTop = kCentres[0][1] - kHalfH;
    f.scale = (right - left + 1) / (menuRight - menuLeft);
    f.left = left - menuLeft * f.scale;
    f.top = top - menuTop * f.scale;
    return f;
}

TEST(FileSelectProgram, TheFoldersLieOnTheEyeAndAFolderWithProgressShowsItsDifficulty) {
    std::vector<MenuRun> runs(3);
    runs[1].progress = true;
    runs[2].menu = 6;
    runAll(runs);
    if (testing::Test::HasFatalFailure()) return;

    for (const MenuRun& r : runs) {
        SCOPED_TRACE("menu " + std::to_string(r.menu) + (r.progress ? " with progress" : ""));
        ASSERT_EQ(r.result.exitCode, 0) << r.result.log;
        EXPECT_NE(r.result.log.find("DIAG MENU SCREENSHOT capture frame="), std::string::npos) << r.result.log;
        EXPECT_NE(r.result.log.find("menu=" + std::to_string(r.menu) + " "), std::string::npos);
    }

    for (const MenuRun& r : runs) {
        if (r.menu != 5) continue;
        SCOPED_TRACE(r.progress ? "with progress" : "empty folder");
        const std::string bytes = testsupport::readFile(r.dir / "screenshot_000.bmp");
        const BmpPicture shot(bytes);
        ASSERT_TRUE(shot.ok());
        const Frame f = locate(shot);
        ASSERT_GT(f.scale, 0.5) << "no folder on screen";
        const auto pixel = [&](double x, double y) {
            return shot.at(std::clamp(f.x(x), 0, shot.width() - 1), std::clamp(f.y(y), 0, shot.height() - 1));
        };
        for (const auto& c : kCentres) EXPECT_TRUE(isFolder(pixel(c[0], c[1]))) << c[0] << ", " << c[1];
        EXPECT_FALSE(isFolder(pixel(252, 108))) << "between folders 0 and 1";

        // The copy and erase pictures and the banner, white on the eye's dark bottom rows; the gaps
        // beside them are not.
        const auto white = [](BmpPixel p) { return p.r > 230 && p.g > 230 && p.b > 230; };
        for (const auto& [x, y] : {std::pair{225.0, 285.0}, {335.0, 285.0}, {110.0, 285.0}, {60.0, 285.0}, {160.0, 285.0}})
            EXPECT_TRUE(white(pixel(x, y))) << x << ", " << y;
        for (const auto& [x, y] : {std::pair{110.0, 300.0}, {225.0, 303.0}, {200.0, 285.0}})
            EXPECT_FALSE(white(pixel(x, y))) << x << ", " << y;

        // Yellow text in the band under a folder: 21 to 37 menu pixels below its centre.
        const auto textUnder = [&](int folder) {
            int n = 0;
            for (double y = kCentres[folder][1] + 23; y < kCentres[folder][1] + 37; y += 0.5)
                for (double x = kCentres[folder][0] - 40; x < kCentres[folder][0] + 40; x += 0.5)
                    n += isPaperText(pixel(x, y));
            return n;
        };
        EXPECT_EQ(textUnder(0), 0);
        if (r.progress) {
            EXPECT_GT(textUnder(1), 0);
        } else {
            EXPECT_EQ(textUnder(1), 0);
        }

        // The cursor, pre-placed one left of folder 0's anchor and 20 below it, is the crosshair: white
        // arms either side of a clear centre.
        const double ax = kCentres[0][0] - 1, ay = kCentres[0][1] + 20;
        const auto arm = [&](double dx, double dy) {
            int n = 0;
            for (double d = -1; d <= 1; d += 0.5) n += white(pixel(ax + dx + (dy ? d : 0), ay + dy + (dx ? d : 0)));
            return n;
        };
        for (auto [dx, dy] : {std::pair{-10.0, 0.0}, {10.0, 0.0}, {0.0, -10.0}, {0.0, 10.0}})
            EXPECT_GT(arm(dx, dy), 0) << "arm at " << dx << ", " << dy;
        EXPECT_FALSE(white(pixel(ax, ay))) << "the centre is clear";
    }
}

// The slot at a position of the EEPROM file a run left in its folder.
SaveSlot slotOnFile(const testsupport::TempDir& dir, int32_t position) {
    SaveSlot s{};
    const std::string bytes = testsupport::readFile(dir / "halvo_eeprom.bin");
    if (bytes.size() >= savefmt::positionAt(position) + savefmt::kSlotBytes)
        std::memcpy(s.bytes, bytes.data() + savefmt::positionAt(position), savefmt::kSlotBytes);
    return s;
}
bool lastStageDone(const SaveSlot& s) { return fileGetSaveStageCompletedForDifficulty(&s, 4, 1); }

// Presses after the first pass, which reaches file select at frame 175 with the cursor on folder 0
// (154.7, 127.8). A full stick moves it 17.25 a frame (5.75 a tick, three ticks a frame here).
struct Steering {
    std::string a, right, back, forward;
};

std::vector<std::string> steer(const Steering& s) {
    std::string a = "HALVO_AUTO_A=";
    for (int f = 8; f <= 168; f += 16) a += std::to_string(f) + ":1,";
    return {a + s.a, "HALVO_AUTO_RIGHT=" + s.right, "HALVO_AUTO_BACK=" + s.back,
            "HALVO_AUTO_FORWARD=" + s.forward};
}

TEST(FileSelectProgram, CopyAndEraseSteeredByTheStickRewriteTheEepromFile) {
    // Folders 0-3 in positions 0-3; folder 1 has finished every stage up to 4.
    fixture::FxSave save = fixture::fxFreshSave();
    for (int32_t s = 0; s <= 4; s++) save.positions[1]->times.push_back({s, 1, 100});
    // Copy: onto COPY at (241, 283) and A; up to folder 1 at (345, 111) and A.
    // Erase: onto ERASE at (344, 283) and A; up to folder 1 and A; the stick right picks the erasing
    // answer, and A.
    const Steering copy{"194:1,215:1", "180:5,200:6", "180:9", "200:10"};
    const Steering erase{"194:1,215:1,226:1", "180:11,220:1", "180:9", "200:10"};
    struct Run {
        Steering steering;
        testsupport::TempDir dir;
        testsupport::ProgramRun result;
    } runs[2] = {{copy, {}, {}}, {erase, {}, {}}};
    std::vector<std::thread> threads;
    for (Run& r : runs)
        threads.emplace_back([&r, &save] {
            std::vector<std::string> env = steer(r.steering);
            // The screenshot that ends the run: file select after the last press.
            env.push_back("HALVO_DIAG_MENU_SCREENSHOT_DELAY=55");
            r.result = fronttest::runFolderMenus(r.dir, 5, &save, env);
        });
    for (std::thread& t : threads) t.join();
    for (const Run& r : runs) {
        ASSERT_EQ(r.result.exitCode, 0) << r.result.log;
        EXPECT_NE(r.result.log.find("DIAG MENU SCREENSHOT capture frame=233 menu=5 "), std::string::npos)
            << r.result.log;
    }

    // Copy: folder 0, the first without progress, holds folder 1's in its own slot; folder 1 keeps it.
    const SaveSlot copied = slotOnFile(runs[0].dir, 0);
    EXPECT_EQ(fileGetSaveFolder(&copied), 0);
    EXPECT_TRUE(lastStageDone(copied));
    EXPECT_TRUE(lastStageDone(slotOnFile(runs[0].dir, 1)));
    EXPECT_FALSE(lastStageDone(slotOnFile(runs[0].dir, 2)));

    // Erase: folder 1's slot rewritten in place without progress (byte 8: folder 1, character 1);
    // folder 0 untouched.
    const SaveSlot erased = slotOnFile(runs[1].dir, 1);
    EXPECT_EQ(erased.bytes[8], 1 * 33);
    EXPECT_FALSE(lastStageDone(erased));
    EXPECT_FALSE(lastStageDone(slotOnFile(runs[1].dir, 0)));
    EXPECT_EQ(slotOnFile(runs[1].dir, 0).bytes[8] & savefmt::kFolderMask, 0);
}

} // namespace
