// front_walk.h -- the built program driven through the front end by controller 1's button patterns
// alone, from an empty save folder: the state trace says which menu and stage each frame shows.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/standard_image.h"
#include "support/temp_dir.h"
#include "support/text_lines.h"
#include "tools/fixture/fixture.h"

namespace testsupport {

// A button pattern of one-frame taps: at `first`, then every `every` frames before `last`.
inline std::string buttonTaps(int first, int every, int last) {
    std::string pattern;
    for (int f = first; f < last; f += every) pattern += (pattern.empty() ? "" : ",") + std::to_string(f) + ":1";
    return pattern;
}

struct FrontWalk {
    // A tapped from boot through the legal screen, the logos, the intro, file select (a new folder),
    // mode select (solo), mission select (the first row), difficulty select and the briefing's pages;
    // the last tap (frame 312) starts the stage, which the standard image shows from frame 319.
    std::vector<std::string> env = {"HALVO_AUTO_A=" + buttonTaps(8, 16, 320)};
    int screenshotFrame = 480;
    std::vector<std::string> extraArgs; // after the image and the run's own options
    // Empty: the standard image.
    std::string image;
};

// Where the walk's state trace lands in the run's folder.
inline constexpr const char* kFrontWalkTrace = "front_walk.trace";

// Writes the image into `dir` (unless the walk names one) and runs the program there without
// `--level`: deterministic, post-processing off, the save folder `dir`, the state trace written and a
// screenshot at the walk's frame that ends the run.
inline ProgramRun runFrontWalk(const TempDir& dir, const FrontWalk& walk) {
    std::string image = walk.image;
    if (image.empty()) {
        image = "fixture.z64";
        std::string err;
        if (!fixture::fxWriteFile(standardImage(), (dir / image).string(), fixture::ByteOrder::Z64, &err)) {
            ADD_FAILURE() << err;
            return {};
        }
    }
    ProgramOptions options;
    // The intro's rows are drawn in software: slow on a loaded machine.
    options.limit = std::chrono::seconds(600);
    options.unsetEnv = {"APPDATA", "HALVO_PC_SELECTOR", "HALVO_AUTO_SELECT_LEVEL", "HALVO_AUTOLOAD_DAM"};
    options.setEnv = {"SDL_AUDIODRIVER=dummy"};
    options.setEnv.insert(options.setEnv.end(), walk.env.begin(), walk.env.end());
    std::vector<std::string> args = {image,
                                     "--savedir",
                                     ".",
                                     "--deterministic",
                                     "--trace-state",
                                     kFrontWalkTrace,
                                     "--screenshot-frame",
                                     std::to_string(walk.screenshotFrame),
                                     "--screenshot-exit",
                                     "--config-override",
                                     "Video.RemasterFX=0"};
    args.insert(args.end(), walk.extraArgs.begin(), walk.extraArgs.end());
    return runProgram(dir.str(), args, options);
}

// One frame of a state trace: the front end's menu and loaded stage, and whether a player is in play.
struct WalkFrame {
    int frame = -1, menu = -2, loadedStage = -2;
    bool player = false;
};

inline int traceNumber(const std::string& line, const std::string& key, int fallback) {
    const size_t at = line.find("\"" + key + "\":");
    if (at == std::string::npos) return fallback;
    return std::atoi(line.c_str() + at + key.size() + 3);
}

// Every frame of the trace, in order.
inline std::vector<WalkFrame> readFrontWalk(const TempDir& dir) {
    std::vector<WalkFrame> frames;
    for (const std::string& line : testsupport::fileLines(dir / kFrontWalkTrace)) {
        WalkFrame w;
        w.frame = traceNumber(line, "f", -1);
        w.player = traceNumber(line, "p", 0) > 0;
        const size_t front = line.find("\"front\":{");
        if (front != std::string::npos) {
            const std::string tail = line.substr(front);
            w.menu = traceNumber(tail, "menu", -2);
            w.loadedStage = traceNumber(tail, "loaded_stage", -2);
        }
        frames.push_back(w);
    }
    return frames;
}

// The first frame that shows `stage` loaded with a player in it; -1 when none does.
inline int firstFrameInStage(const std::vector<WalkFrame>& frames, int stage) {
    for (const WalkFrame& w : frames)
        if (w.player && w.loadedStage == stage) return w.frame;
    return -1;
}

} // namespace testsupport
