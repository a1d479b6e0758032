// The built program on the fixture stage with a decor set of one panel placed twice: the load's summary
// line on standard error, and the panel's texture colour in the screenshot where the near placement
// stands across the line of sight; a run without decor shows none of that colour.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "support/bmp_picture.h"
#include "support/decor_models.h"
#include "support/run_program.h"
#include "support/standard_image.h"
#include "support/temp_dir.h"
#include "tools/fixture/fixture.h"

namespace {

constexpr int kShotFrame = 60;
constexpr uint32_t kPanelRgba = 0x00FFFFFF; // cyan: nothing on the stage comes near it

struct Played {
    testsupport::ProgramRun program;
    std::string bmp;
};

Played play(const std::vector<std::string>& extra) {
    testsupport::TempDir dir;
    Played run;
    std::string err;
    if (!fixture::fxWriteFile(testsupport::standardImage(), (dir / "fixture.z64").string(), fixture::ByteOrder::Z64,
                              &err)) {
        run.program.log = "image not written: " + err;
        return run;
    }
    testsupport::ProgramOptions options;
    options.setEnv = {"SDL_AUDIODRIVER=dummy", "HALVO_NO_FOG=1"};
    std::vector<std::string> args = {"fixture.z64",        "--savedir",           ".",
                                     "--level",            "facility",           "--deterministic",
                                     "--screenshot-frame", std::to_string(kShotFrame), "--screenshot-exit",
                                     "--config-override",  "Video.RemasterFX=0"};
    args.insert(args.end(), extra.begin(), extra.end());
    run.program = testsupport::runProgram(dir.str(), args, options);
    run.bmp = testsupport::readFile(dir / "screenshot_000.bmp");
    return run;
}

bool isPanel(const testsupport::BmpPixel& p) { return p.r < 60 && p.g > 200 && p.b > 200; }

TEST(DecorProgram, APlacedPanelShowsItsTextureWhereItStands) {
    testsupport::TempDir decor;
    ASSERT_TRUE(testsupport::writeDecorPng((decor / "cyan.png").string(), 64, 64, kPanelRgba));
    ASSERT_TRUE(testsupport::writeDecorModel((decor / "panel.gltf").string(), {testsupport::decorPanel("cyan.png")},
                                             testsupport::DecorFileKind::GltfExternalBin));
    // The start pad stands at (-60, 0, 150) with the eye 172 above it, looking along +z: the near panel
    // (120 x 120 units) stands across that line 300 units ahead, the far one right of the row further on.
    ASSERT_TRUE(testsupport::writeFile(decor / "facility.decor.txt",
                                       "# one model, two places\nmodel panel panel.gltf\n"
                                       "place panel -60 100 450 0 60\nplace panel 150 60 1200 30 40\n"));

    Played on, off;
    std::thread a([&] {
        on = play({"--config-override", "Video.SceneDecor=1", "--config-override", "Video.SceneDecorDir=" + decor.str()});
    });
    std::thread b([&] { off = play({}); });
    a.join();
    b.join();
    ASSERT_EQ(on.program.exitCode, 0) << on.program.log;
    ASSERT_EQ(off.program.exitCode, 0) << off.program.log;
    const std::string summary = "[DECOR] " + decor.str() + "/facility.decor.txt: 1 model(s), 2 instance(s), 8 triangles/frame";
    EXPECT_NE(on.program.log.find(summary), std::string::npos) << on.program.log;
    EXPECT_EQ(on.program.log.find("[DECOR] WARN"), std::string::npos) << on.program.log;
    EXPECT_EQ(off.program.log.find("[DECOR]"), std::string::npos) << off.program.log;

    const testsupport::BmpPicture with(on.bmp), without(off.bmp);
    ASSERT_TRUE(with.ok() && without.ok());
    const int w = with.width(), h = with.height();
    int panel = 0, panelWithout = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            panel += isPanel(with.at(x, y));
            panelWithout += isPanel(without.at(x, y));
        }
    EXPECT_EQ(panelWithout, 0);
    const testsupport::BmpPixel centre = with.at(w / 2, h / 2);
    EXPECT_TRUE(isPanel(centre)) << centre.r << "," << centre.g << "," << centre.b;
    // The near panel alone covers a good part of the view's middle.
    EXPECT_GT(panel, w * h / 20) << panel;
}

} // namespace
