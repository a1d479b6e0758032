// The PCM dumps in the program as a script runs it: both dumps of a stage run end complete, and a dump
// that cannot be written fails the run.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/standard_image.h"
#include "support/temp_dir.h"
#include "support/text_lines.h"
#include "tools/fixture/fixture.h"

namespace fs = std::filesystem;

namespace {

using testsupport::countOf;
using testsupport::ProgramOptions;
using testsupport::ProgramRun;
using testsupport::TempDir;

ProgramRun stageRun(const TempDir& dir, int frame, std::vector<std::string> env) {
    std::string err;
    if (!fixture::fxWriteFile(testsupport::standardImage(), (dir / "image.z64").string(), fixture::ByteOrder::Z64,
                              &err))
        return ProgramRun{-1, "image not written: " + err};
    ProgramOptions o;
    o.unsetEnv = {"APPDATA", "HALVO_AUDIO", "HALVO_AUDIO_DUMP_FRAMES", "HALVO_MUSIC_AUDIO_DUMP_FRAMES"};
    o.setEnv = std::move(env);
    o.setEnv.push_back("SDL_AUDIODRIVER=dummy");
    o.setEnv.push_back("HOME=" + dir.str());
    o.limit = std::chrono::seconds(300);
    return testsupport::runProgram(dir.str(),
                                   {"image.z64", "--savedir", ".", "--level", "facility", "--deterministic",
                                    "--screenshot-frame", std::to_string(frame), "--screenshot-exit",
                                    "--config-override", "Video.WindowWidth=320", "--config-override",
                                    "Video.WindowHeight=240", "--config-override", "Video.RenderScale=1"},
                                   o);
}

} // namespace

TEST(AudioDumpProgram, BothDumpsOfAStageRunEndCompleteAndAnUnwritableOneFailsTheRun) {
    TempDir good, bad;
    auto goodRun = std::async(std::launch::async, [&] {
        return stageRun(good, 40,
                        {"HALVO_AUDIO_DUMP=a.pcm", "HALVO_AUDIO_DUMP_FRAMES=12", "HALVO_MUSIC_AUDIO_DUMP=m.pcm",
                         "HALVO_MUSIC_AUDIO_DUMP_FRAMES=12"});
    });
    auto badRun = std::async(std::launch::async, [&] { return stageRun(bad, 3, {"HALVO_AUDIO_DUMP=missing/a.pcm"}); });

    const ProgramRun run = goodRun.get();
    EXPECT_EQ(run.exitCode, 0) << run.log;
    EXPECT_EQ(countOf(run.log, "[TRACE] Audio PCM dump -> a.pcm (12 frames)\n"), 1u) << run.log;
    EXPECT_EQ(countOf(run.log, "[TRACE] Music audio PCM dump -> m.pcm (12 frames)\n"), 1u) << run.log;
    EXPECT_EQ(countOf(run.log, "[TRACE] Audio dump complete (12 frames)\n"), 1u) << run.log;
    EXPECT_EQ(countOf(run.log, "[TRACE] Music audio dump complete (12 frames)\n"), 1u) << run.log;
    const auto audio = fs::file_size(good / "a.pcm"), music = fs::file_size(good / "m.pcm");
    EXPECT_GT(audio, 0u);
    EXPECT_EQ(audio % 4, 0u);
    // Both take the same twelve frames, before and after the sound effects.
    EXPECT_EQ(music, audio);

    const ProgramRun failed = badRun.get();
    EXPECT_EQ(failed.exitCode, 1) << failed.log;
    EXPECT_EQ(countOf(failed.log, "missing/a.pcm"), 1u) << failed.log;
    EXPECT_EQ(countOf(failed.log, "[TRACE] cannot write missing/a.pcm: No such file or directory\n"), 1u) << failed.log;
    EXPECT_NE(failed.log.find("Auto-screenshot complete, exiting."), std::string::npos) << failed.log;
}
