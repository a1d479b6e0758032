// The built program on the fixture stage with the minimap on and off: the overlay's summary says it
// drew the one queued snapshot over the stage's floor cache, and the two pictures differ only in a
// square at the top right of the view (the map, its halo and its shadow).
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
#include "tools/fixture/fixture_stage.h"

namespace {

constexpr int kShotFrame = 120;

struct Played {
    testsupport::ProgramRun program;
    std::string bmp;
    std::string summary;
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
    options.setEnv = {"SDL_AUDIODRIVER=dummy", "HALVO_MINIMAP_OVERLAY_DUMP=o.json"};
    options.unsetEnv = {"HALVO_MINIMAP_DUMP"};
    std::vector<std::string> args = {"fixture.z64",           "--savedir",     ".", "--level", "facility", "--deterministic",
                                     "--screenshot-frame",    std::to_string(kShotFrame), "--screenshot-exit",
                                     "--config-override",     "Video.RemasterFX=0"};
    args.insert(args.end(), extra.begin(), extra.end());
    run.program = testsupport::runProgram(dir.str(), args, options);
    run.bmp = testsupport::readFile(dir / "screenshot_000.bmp");
    run.summary = testsupport::readFile(dir / "o.json");
    return run;
}

std::string field(const std::string& json, const std::string& key) {
    const size_t at = json.find("\"" + key + "\": ");
    if (at == std::string::npos) return "?";
    const size_t from = at + key.size() + 4, to = json.find_first_of(",\n", from);
    return json.substr(from, to - from);
}

TEST(MinimapProgram, TheMapSquareSitsAtTheTopRightOfTheViewAndNothingElseChanges) {
    Played on, off;
    std::thread a([&] { on = play({}); });
    std::thread b([&] { off = play({"--config-override", "Input.MinimapEnabled=0"}); });
    a.join();
    b.join();
    ASSERT_EQ(on.program.exitCode, 0) << on.program.log;
    ASSERT_EQ(off.program.exitCode, 0) << off.program.log;

    EXPECT_EQ(field(on.summary, "status"), "\"drawn\"") << on.summary;
    EXPECT_EQ(field(on.summary, "queued_frames"), "1");
    EXPECT_EQ(field(on.summary, "drawn_frames"), "1");
    EXPECT_EQ(field(on.summary, "cache_ready"), "1");
    EXPECT_EQ(field(on.summary, "cache_poly_count"), std::to_string(fixture::fxstage::kRooms)) << "a floor per room";
    // The object to destroy is objective 1's, which applies from a difficulty above the run's.
    EXPECT_EQ(field(on.summary, "objective_pins"), "1") << "the key";
    // Nothing is queued while the minimap is off, so the pass has nothing to say but that.
    EXPECT_EQ(field(off.summary, "status"), "\"no_queue\"") << off.summary;
    EXPECT_EQ(field(off.summary, "queued_frames"), "0");

    const testsupport::BmpPicture with(on.bmp), without(off.bmp);
    ASSERT_TRUE(with.ok() && without.ok());
    ASSERT_EQ(with.width(), without.width());
    ASSERT_EQ(with.height(), without.height());
    const int w = with.width(), h = with.height();
    int left = w, right = -1, top = h, bottom = -1, changed = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const testsupport::BmpPixel p = with.at(x, y), q = without.at(x, y);
            if (p.r == q.r && p.g == q.g && p.b == q.b) continue;
            ++changed;
            left = std::min(left, x), right = std::max(right, x);
            top = std::min(top, y), bottom = std::max(bottom, y);
        }
    ASSERT_GT(changed, 0) << "no map drawn";
    // Everything that changed lies in one square at the top right (its side a fifth of the view's height
    // or so, the shadow a few pixels more), and most of that square changed.
    const int side = right - left + 1, depth = bottom - top + 1;
    EXPECT_GT(left, w * 3 / 4) << left;
    EXPECT_GE(right, w - 12) << right;
    EXPECT_LT(bottom, h / 2) << bottom;
    EXPECT_LE(std::abs(side - depth), 4) << side << " x " << depth;
    EXPECT_GT(changed, side * depth * 3 / 4);
}

} // namespace
