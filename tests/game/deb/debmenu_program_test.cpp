// The debug menu in the built program on the fixture stage, driven by button patterns: C-up with C-down
// opens it over the view, "tavo die" kills the player, "invincible" first keeps the player alive, and
// after Start closes it the player walks again.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "support/bmp_picture.h"
#include "support/run_program.h"
#include "support/standard_image.h"
#include "support/temp_dir.h"
#include "support/text_lines.h"
#include "tools/fixture/fixture.h"

namespace {

using nlohmann::json;

constexpr int kForwardFrom = 80;
constexpr int kLastFrame = 160;

struct MenuRun {
    std::vector<std::string> env;
    testsupport::ProgramRun result;
    std::vector<json> lines;
    int greyPixels = -1;
};

void runAll(std::vector<MenuRun>& runs) {
    std::vector<testsupport::TempDir> dirs(runs.size());
    std::vector<std::thread> threads;
    for (size_t i = 0; i < runs.size(); ++i) {
        ASSERT_TRUE(fixture::fxWriteFile(testsupport::standardImage(), (dirs[i] / "image.z64").string(),
                                         fixture::ByteOrder::Z64));
        threads.emplace_back([&run = runs[i], &dir = dirs[i]] {
            testsupport::ProgramOptions options;
            options.unsetEnv = {"HALVO_AUTO_A", "HALVO_AUTO_START", "HALVO_AUTO_DPAD_UP", "HALVO_AUTO_DPAD_DOWN",
                                "HALVO_AUTO_DPAD_LEFT", "HALVO_AUTO_DPAD_RIGHT", "HALVO_AUTO_FORWARD",
                                "HALVO_TRACE_FLOW_ONLY"};
            options.setEnv = run.env;
            for (const char* v : {"SDL_AUDIODRIVER=dummy", "HALVO_NO_FOG=1", "HALVO_AUTO_CUP=60:1",
                                  "HALVO_AUTO_CDOWN=60:1"})
                options.setEnv.push_back(v);
            options.limit = std::chrono::seconds(300);
            run.result = testsupport::runProgram(
                dir.str(),
                {"image.z64", "--savedir", ".", "--level", "facility", "--deterministic", "--trace-state", "s.jsonl",
                 "--screenshot-frame", std::to_string(kLastFrame), "--screenshot-exit", "--config-override",
                 "Video.RemasterFX=0", "--config-override", "Video.WindowWidth=320", "--config-override",
                 "Video.WindowHeight=240"},
                options);
            for (const std::string& line : testsupport::fileLines(dir / "s.jsonl"))
                run.lines.push_back(json::parse(line, nullptr, false));
            const testsupport::BmpPicture pic(testsupport::readFile(dir / "screenshot_000.bmp"));
            if (!pic.ok()) return;
            // The labels' light grey (192, 192, 192); the fixture stage has no grey surfaces.
            run.greyPixels = 0;
            for (int y = 0; y < pic.height(); ++y)
                for (int x = 0; x < pic.width(); ++x) {
                    const testsupport::BmpPixel p = pic.at(x, y);
                    run.greyPixels += p.r > 150 && p.r < 230 && std::abs(p.r - p.g) < 16 && std::abs(p.g - p.b) < 16;
                }
        });
    }
    for (std::thread& t : threads) t.join();
}

// The last line of a frame before `frame`, and the run's last line.
const json& lineBefore(const MenuRun& run, int frame) {
    const json* found = &run.lines.front();
    for (const json& l : run.lines)
        if (l.is_object() && l["f"].get<int>() < frame) found = &l;
    return *found;
}

int rightHandWeapon(const json& line) { return line["watch"]["hands"]["weapon"][1].get<int>(); }
double forwardMoved(const MenuRun& run) {
    return run.lines.back()["pos"][2].get<double>() - lineBefore(run, kForwardFrom)["pos"][2].get<double>();
}

TEST(DebugMenuProgram, TavoDieKillsAndInvincibleFirstKeepsThePlayerWalking) {
    std::vector<MenuRun> runs(3);
    // From "move view": up wraps to "tavo die"; Start runs it and closes.
    runs[0].env = {"HALVO_AUTO_DPAD_UP=62:1", "HALVO_AUTO_START=64:1", "HALVO_AUTO_FORWARD=80:40"};
    // Up to "tavo die", right to "visible", up to "invincible", A; down to "visible", left to "tavo die",
    // Start. The Start that closes the menu does not also open the watch.
    runs[1].env = {"HALVO_AUTO_DPAD_UP=62:1,66:1", "HALVO_AUTO_DPAD_RIGHT=64:1", "HALVO_AUTO_A=68:1",
                   "HALVO_AUTO_DPAD_DOWN=70:1", "HALVO_AUTO_DPAD_LEFT=72:1", "HALVO_AUTO_START=74:1",
                   "HALVO_AUTO_FORWARD=80:40"};
    // Opened and left open, the player standing where the dead one fell.
    runs[2].env = {};
    runAll(runs);
    for (const MenuRun& run : runs) {
        ASSERT_EQ(run.result.exitCode, 0) << run.result.log;
        ASSERT_GT(run.lines.size(), size_t(kLastFrame - 10));
        for (const json& l : run.lines) ASSERT_TRUE(l.is_object()) << "every trace line parses";
        ASSERT_EQ(rightHandWeapon(lineBefore(run, 60)), 4) << "the pistol before the menu opens";
    }
    const MenuRun &die = runs[0], &invincible = runs[1], &open = runs[2];
    EXPECT_EQ(rightHandWeapon(die.lines.back()), 0) << "the dead player's hands are empty";
    EXPECT_LT(forwardMoved(die), 1.0) << "and it does not walk";
    EXPECT_EQ(rightHandWeapon(invincible.lines.back()), 4) << "an invincible player is not killed";
    EXPECT_GT(forwardMoved(invincible), 50.0) << "and walks once the menu is closed";

    EXPECT_GT(open.greyPixels, 1000) << "the labels over the view while the menu is open";
    EXPECT_LT(die.greyPixels, 100) << "nothing of the menu after Start closed it";
}

} // namespace
