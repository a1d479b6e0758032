// The built program on the fixture image, with the sound player on SDL's dummy driver: the stage's
// background list raises the alarm two seconds in, and the sound trace shows the alarm sound submitted
// and, 1,800 ticks later, that same sound released for good.
#include <gtest/gtest.h>

#include <string>

#include "support/run_program.h"
#include "support/standard_image.h"
#include "support/temp_dir.h"
#include "support/text_lines.h"
#include "tools/fixture/fixture.h"

namespace {

std::string field(const std::string& line, const std::string& name) {
    const std::string key = "\"" + name + "\":";
    const size_t at = line.find(key);
    if (at == std::string::npos) return {};
    size_t from = at + key.size();
    const bool quoted = line[from] == '"';
    if (quoted) ++from;
    const size_t end = line.find_first_of(quoted ? "\"" : ",}", from);
    return line.substr(from, end - from);
}

TEST(AlarmProgram, TheBackgroundListsAlarmIsSubmittedAndReleased1800TicksLater) {
    testsupport::TempDir dir;
    std::string err;
    ASSERT_TRUE(fixture::fxWriteFile(testsupport::standardImage(), (dir / "fixture.z64").string(),
                                     fixture::ByteOrder::Z64, &err))
        << err;
    testsupport::ProgramOptions options;
    // Four ticks a frame and a small window keep the 1,800 ticks short to run.
    options.setEnv = {"SDL_AUDIODRIVER=dummy", "HALVO_DETERMINISTIC_SPEEDFRAMES=4",
                      "HALVO_SFX_TRACE_JSONL=" + (dir / "sfx.jsonl").string()};
    const testsupport::ProgramRun run = testsupport::runProgram(
        dir.str(),
        {"fixture.z64", "--level", "facility", "--deterministic", "--screenshot-frame", "560", "--screenshot-exit",
         "--config-override", "Video.RemasterFX=0", "--config-override", "Video.WindowWidth=320", "--config-override",
         "Video.WindowHeight=240", "--config-override", "Video.RenderScale=1"},
        options);
    ASSERT_EQ(run.exitCode, 0) << run.log;

    // The alarm repeats its sound on one state; stopping it releases that state a last time.
    std::string state;
    int firstSubmit = -1, lastSubmit = -1, lastRelease = -1, lastFrame = -1;
    for (const std::string& line : testsupport::fileLines(dir / "sfx.jsonl")) {
        const std::string event = field(line, "event"), frame = field(line, "frame");
        if (!frame.empty()) lastFrame = std::stoi(frame);
        if (event == "sndp_submit" && field(line, "sound") == "163") {
            if (state.empty()) {
                state = field(line, "state");
                firstSubmit = lastFrame;
            }
            lastSubmit = lastFrame;
        } else if (event == "sndp_release" && !state.empty() && field(line, "state") == state) {
            lastRelease = lastFrame;
        }
    }
    ASSERT_FALSE(state.empty()) << "the alarm was never submitted";
    // Raised once the stage clock passed two seconds (120 ticks).
    EXPECT_GT(firstSubmit, 120);
    EXPECT_LT(firstSubmit, 130);
    // Stopped 1,800 ticks on, to within the frame's four ticks, and not heard again in the run's 300 or
    // so ticks after.
    EXPECT_GE(lastRelease - firstSubmit, 1800 - 8);
    EXPECT_LE(lastRelease - firstSubmit, 1800);
    EXPECT_LT(lastSubmit, lastRelease);
}

} // namespace
