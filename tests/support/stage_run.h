// stage_run.h -- the built program on an image of the fixture stage, several runs at once: each in a
// folder of its own, the stage ("facility") from its start or the title screens from boot,
// deterministic, without fog or the remaster effects, a screenshot at a platform frame, with switches
// set for the run. Header-only: only
// executables that link the fixture builder include it.
#pragma once
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/run_program.h"
#include "support/temp_dir.h"
#include "tools/fixture/fixture.h"

namespace testsupport {

// The screenshot of platform frame n shows the renderer's frame n - 2: the first two platform frames
// pass while the stage loads.
inline constexpr int kPlatformFramesBeforeTheFirstPicture = 2;

struct StageShot {
    const fixture::Image* image = nullptr;
    int frame = 0;                  // platform frame of the screenshot
    std::vector<std::string> env;   // "NAME=value" set for the run
    std::vector<std::string> unset; // names removed for the run
    // What the run starts: the fixture stage, or with none the title screens from boot.
    std::vector<std::string> start = {"--level", "facility"};
    std::chrono::seconds limit{120};
    ProgramRun result;
    std::string bmp; // the screenshot's bytes; empty when the run wrote none
};

// Runs every shot at once and fills in its result and screenshot.
inline void runStageShots(std::vector<StageShot>& shots) {
    std::vector<TempDir> dirs(shots.size());
    std::vector<std::thread> threads;
    for (size_t i = 0; i < shots.size(); ++i) {
        StageShot& s = shots[i];
        std::string err;
        if (!fixture::fxWriteFile(*s.image, (dirs[i] / "fixture.z64").string(), fixture::ByteOrder::Z64, &err)) {
            s.result.log = "image not written: " + err;
            continue;
        }
        threads.emplace_back([&s, &dir = dirs[i]] {
            ProgramOptions options;
            options.unsetEnv = s.unset;
            options.setEnv = s.env;
            options.setEnv.push_back("HALVO_NO_FOG=1");
            options.limit = s.limit;
            std::vector<std::string> args = {"fixture.z64"};
            args.insert(args.end(), s.start.begin(), s.start.end());
            for (const std::string& a : {std::string("--deterministic"), std::string("--screenshot-frame"),
                                         std::to_string(s.frame), std::string("--screenshot-exit"),
                                         std::string("--config-override"), std::string("Video.RemasterFX=0")})
                args.push_back(a);
            s.result = runProgram(dir.str(), args, options);
            s.bmp = readFile(dir / "screenshot_000.bmp");
        });
    }
    for (std::thread& t : threads) t.join();
}

// One run of the standard image's stage in a small window (320 x 240 at render scale 1, no remaster
// effects), saving into its own folder: the screenshot of platform frame `frame`, empty when the run
// wrote none. The run's exit code is checked; its result goes to `run` when asked for.
inline std::string smallStageShot(const fixture::Image& image, int frame, const ProgramOptions& options,
                                  ProgramRun* run = nullptr) {
    TempDir dir;
    std::string err;
    if (!fixture::fxWriteFile(image, (dir / "fixture.z64").string(), fixture::ByteOrder::Z64, &err)) {
        ADD_FAILURE() << err;
        return {};
    }
    const ProgramRun r = runProgram(
        dir.str(),
        {"fixture.z64", "--savedir", ".", "--level", "facility", "--deterministic", "--screenshot-frame",
         std::to_string(frame), "--screenshot-exit", "--config-override", "Video.RemasterFX=0", "--config-override",
         "Video.WindowWidth=320", "--config-override", "Video.WindowHeight=240", "--config-override",
         "Video.RenderScale=1"},
        options);
    EXPECT_EQ(r.exitCode, 0) << r.log;
    if (run) *run = r;
    return readFile(dir / "screenshot_000.bmp");
}

} // namespace testsupport
