// The built program as a new player meets it: from an empty save folder, booted without --level and
// driven only by controller 1's buttons, the menus lead into the first mission's stage; a stage the
// image does not hold is refused with one line and the menu it was chosen from comes back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>

#include "support/bmp_picture.h"
#include "support/front_walk.h"
#include "tools/fixture/fixture_bg.h"
#include "tools/fixture/fixture_briefing.h"
#include "tools/fixture/fixture_stage.h"

namespace {

using testsupport::BmpPicture;
using testsupport::BmpPixel;
using fixture::fxstage::Surface;

constexpr int kWalkTitleStage = 90;
constexpr int kWalkMissionSelect = 7, kWalkMpOptions = 14;

std::string walkFileBytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

size_t walkCount(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// Pixels near either texel colour of a surface (5-bit channels widened as the texture import does).
int walkSurfacePixels(const BmpPicture& shot, Surface s) {
    int n = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            const BmpPixel p = shot.at(x, y);
            for (const auto& c : fixture::fxstage::kTexColours[int(s)])
                if (std::abs(p.r - c[0] * 255 / 31) <= 24 && std::abs(p.g - c[1] * 255 / 31) <= 24 &&
                    std::abs(p.b - c[2] * 255 / 31) <= 24) {
                    ++n;
                    break;
                }
        }
    return n;
}

int walkLitPixels(const BmpPicture& shot) {
    int n = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            const BmpPixel p = shot.at(x, y);
            if (p.r + p.g + p.b > 60) ++n;
        }
    return n;
}

TEST(FrontWalkProgram, AFreshFoldersMenusLeadIntoTheFirstMissionsStageWithThePlayerInIt) {
    testsupport::TempDir dir;
    const testsupport::ProgramRun r = testsupport::runFrontWalk(dir, {});
    ASSERT_EQ(r.exitCode, 0) << r.log;
    EXPECT_EQ(r.log.find("[BOSS]"), std::string::npos) << r.log;
    EXPECT_EQ(r.log.find("not found for stage"), std::string::npos) << r.log;

    const auto frames = testsupport::readFrontWalk(dir);
    const int inStage = testsupport::firstFrameInStage(frames, fixture::kFxMissionZeroStage);
    ASSERT_GE(inStage, 0) << "the menus never reached stage " << fixture::kFxMissionZeroStage;
    // The way there: file select, mission select and the briefing were each shown.
    bool seen[3] = {};
    for (const auto& w : frames)
        if (w.frame < inStage) {
            seen[0] |= w.menu == 5;
            seen[1] |= w.menu == kWalkMissionSelect;
            seen[2] |= w.menu == 10;
        }
    EXPECT_TRUE(seen[0] && seen[1] && seen[2]) << seen[0] << seen[1] << seen[2];

    const BmpPicture shot(walkFileBytes(dir / "screenshot_000.bmp"));
    ASSERT_TRUE(shot.ok());
    // The player's view of the rooms: the red floor, the green ceiling and the blue side walls.
    EXPECT_GT(walkSurfacePixels(shot, Surface::Floor), 2000);
    EXPECT_GT(walkSurfacePixels(shot, Surface::Ceiling), 2000);
    EXPECT_GT(walkSurfacePixels(shot, Surface::SideWall), 2000);
}

// The launcher's Play boots the image it finds without --level: the same menus, the same stage.
TEST(FrontWalkProgram, TheLaunchersPlayLeadsThroughTheMenusIntoTheStageToo) {
    testsupport::TempDir dir;
    std::string err;
    ASSERT_TRUE(fixture::fxWriteFile(testsupport::standardImage(), (dir / "fixture.z64").string(),
                                     fixture::ByteOrder::Z64, &err))
        << err;
    const std::string home = (dir / "home").string();
    std::filesystem::create_directories(home);
    testsupport::ProgramOptions options;
    options.limit = std::chrono::seconds(600);
    options.unsetEnv = {"APPDATA", "HALVO_PC_SELECTOR", "HALVO_AUTO_SELECT_LEVEL", "HALVO_AUTOLOAD_DAM",
                        "ORVEX_APP_PANEL", "ORVEX_APP_SMOKE_FRAMES", "ORVEX_APP_AUTOPLAY_LEVEL", "ORVEX_HANDHELD"};
    options.setEnv = {"SDL_AUDIODRIVER=dummy", "HOME=" + home, "XDG_DATA_HOME=" + home, "HALVO_UPDATE_CHECK=0",
                      "HALVO_REMASTER_FX=0", "ORVEX_APP_AUTOPLAY=1", "ORVEX_APP_SAVEDIR=" + dir.str(),
                      "ORVEX_BOOT_SCREENSHOT_FRAME=900",
                      // Not a deterministic run: its frames keep no fixed pace, so the taps go on longer
                      // (on into the stage, which they do not leave).
                      "HALVO_AUTO_A=" + testsupport::buttonTaps(8, 16, 600)};
    const testsupport::ProgramRun r = testsupport::runProgram(dir.str(), {}, options);
    ASSERT_EQ(r.exitCode, 0) << r.log;
    EXPECT_EQ(r.log.find("[BOSS]"), std::string::npos) << r.log;
    const BmpPicture shot(walkFileBytes(dir / "screenshot_000.bmp"));
    ASSERT_TRUE(shot.ok()) << r.log;
    EXPECT_GT(walkSurfacePixels(shot, Surface::Floor), 2000);
    EXPECT_GT(walkSurfacePixels(shot, Surface::Ceiling), 2000);
    EXPECT_GT(walkSurfacePixels(shot, Surface::SideWall), 2000);
}

TEST(FrontWalkProgram, AStageTheImageLacksIsRefusedWithOneLineAndMissionSelectComesBack) {
    testsupport::TempDir dir;
    fixture::Image img = testsupport::standardImage();
    ASSERT_TRUE(fixture::fxPutSlot(img, fixture::fxBgSlotForStage(fixture::kFxMissionZeroStage), {},
                                   fixture::Storage::Raw))
        << img.error;
    std::string err;
    ASSERT_TRUE(fixture::fxWriteFile(img, (dir / "lacking.z64").string(), fixture::ByteOrder::Z64, &err)) << err;
    testsupport::FrontWalk walk;
    walk.image = "lacking.z64";
    const testsupport::ProgramRun r = testsupport::runFrontWalk(dir, walk);
    ASSERT_EQ(r.exitCode, 0) << r.log;
    EXPECT_EQ(walkCount(r.log, "[BOSS] stage 33 is not in this image (bg/bg_dam_all_p.seg): back to the menu\n"), 1u)
        << r.log;
    EXPECT_EQ(r.log.find("load_bg_file"), std::string::npos) << "the stage never starts loading\n" << r.log;

    const auto frames = testsupport::readFrontWalk(dir);
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(testsupport::firstFrameInStage(frames, fixture::kFxMissionZeroStage), -1);
    EXPECT_EQ(frames.back().loadedStage, kWalkTitleStage);
    EXPECT_EQ(frames.back().menu, kWalkMissionSelect);
    const BmpPicture shot(walkFileBytes(dir / "screenshot_000.bmp"));
    ASSERT_TRUE(shot.ok());
    EXPECT_GT(walkLitPixels(shot), shot.width() * shot.height() / 10) << "a black screen";
}

// Mission select in a 640 x 480 window (the menus' 440 x 330 scaled by 16/11): a fresh folder offers
// the first mission alone, whose cell is tinted white with its upper-case grid label in white under it;
// the locked cells are near black.
TEST(FrontWalkProgram, MissionSelectTintsTheOfferedCellAndLabelsItInWhite) {
    testsupport::TempDir dir;
    testsupport::FrontWalk walk;
    walk.env = {"HALVO_AUTO_A=" + testsupport::buttonTaps(8, 16, 206)};
    walk.screenshotFrame = 240;
    walk.extraArgs = {"--config-override", "Video.WindowWidth=640", "--config-override", "Video.WindowHeight=480"};
    const testsupport::ProgramRun r = testsupport::runFrontWalk(dir, walk);
    ASSERT_EQ(r.exitCode, 0) << r.log;
    const auto frames = testsupport::readFrontWalk(dir);
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames.back().menu, kWalkMissionSelect);
    const BmpPicture shot(walkFileBytes(dir / "screenshot_000.bmp"));
    ASSERT_TRUE(shot.ok());
    ASSERT_EQ(shot.width(), 640);
    ASSERT_EQ(shot.height(), 480);
    const auto px = [](int v) { return v * 16 / 11; };
    const auto white = [](BmpPixel p) { return p.r > 245 && p.g > 245 && p.b > 245; };
    const auto dark = [](BmpPixel p) { return p.r < 40 && p.g < 40 && p.b < 40; };
    // Cell centres: columns 73, 142, ... and rows 62, 131, ...; the cursor's cross runs through the
    // first one's centre, so its corner quarter is read.
    EXPECT_TRUE(white(shot.at(px(73) - 8, px(62) - 8))) << "the offered mission's cell is highlighted";
    for (const auto& [cx, cy] : {std::pair{142, 62}, std::pair{352, 62}, std::pair{73, 131}, std::pair{352, 270}})
        EXPECT_TRUE(dark(shot.at(px(cx) - 8, px(cy) - 8))) << "locked cell at " << cx << "," << cy;
    // The label's line ends at the cell centre's y + 29 and starts at x - 31.
    int label = 0, labelElsewhere = 0;
    for (int y = px(62 + 29 - 12); y <= px(62 + 29); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            const bool lit = white(shot.at(x, y));
            if (x >= px(73 - 31) - 1 && x < px(73 - 31 + 60)) label += lit;
            else if (x >= px(142 - 31)) labelElsewhere += lit;
        }
    EXPECT_GT(label, 30) << "the first mission's label";
    EXPECT_EQ(labelElsewhere, 0) << "no label under a locked cell";
}

TEST(FrontWalkProgram, ALockedMultiplayerRowIsNamedAndAMissingStageReturnsToTheMultiplayerMenu) {
    // A fresh folder: the fixture stage's row is locked, so row 1 is taken, whose stage the image lacks.
    testsupport::TempDir dir;
    testsupport::FrontWalk walk;
    walk.env = {};
    walk.screenshotFrame = 120;
    walk.extraArgs = {"--players", "2", "--mp-stage", "facility"};
    const testsupport::ProgramRun r = testsupport::runFrontWalk(dir, walk);
    ASSERT_EQ(r.exitCode, 0) << r.log;
    EXPECT_EQ(walkCount(r.log, "[FRONT] multiplayer stage row 7 is locked in this save folder: taking row 1 (stage 38)\n"),
              1u)
        << r.log;
    EXPECT_EQ(walkCount(r.log, "[BOSS] stage 38 is not in this image (bg/bg_tmpl_all_p.seg): back to the menu\n"), 1u)
        << r.log;
    const auto frames = testsupport::readFrontWalk(dir);
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames.back().loadedStage, kWalkTitleStage);
    // The multiplayer menu opens (with one controller it then hands over to mode select, as it would
    // for any player left with one).
    bool menuShown = false;
    for (const auto& w : frames) menuShown |= w.loadedStage == kWalkTitleStage && w.menu == kWalkMpOptions;
    EXPECT_TRUE(menuShown);
}

} // namespace
