// Outputs named at a FIFO, a device or a folder: the program refuses each with one line naming the path
// and why, never waits on it, and ends the run with the output-failure code.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/standard_image.h"
#include "support/temp_dir.h"
#include "support/text_lines.h"
#include "tools/fixture/fixture.h"

namespace {

using testsupport::countOf;
using testsupport::ProgramOptions;
using testsupport::ProgramRun;
using testsupport::TempDir;

// Runs the real program once per case, with an output switch or argument pointed at something that
// isn't a regular file, and reads the exit code and the log. The test builds a folder per case
// holding an image, a FIFO and a directory, starts the runs in parallel through run(), and
// collects them in order. The FIFO readers must stay open until the last run has ended.
struct Case {
    const char* name;
    std::vector<std::string> env;
    std::vector<std::string> args;
    const char* line;
};

// The case's paths are relative, so the program is started with the case's folder. Frame-count
// switches inherited from the caller are unset, and the dummy audio driver and a HOME inside the
// folder keep the run apart from the machine's sound and the user's files.
ProgramRun run(const TempDir& dir, const Case& c) {
    ProgramOptions o;
    o.unsetEnv = {"APPDATA", "HALVO_AUDIO", "HALVO_AUDIO_DUMP_FRAMES", "HALVO_MUSIC_AUDIO_DUMP_FRAMES"};
    o.setEnv = c.env;
    o.setEnv.push_back("SDL_AUDIODRIVER=dummy");
    o.setEnv.push_back("HOME=" + dir.str());
    // Bounds a run that would otherwise wait on the pipe without end.
    o.limit = std::chrono::seconds(120);
    std::vector<std::string> args = {"image.z64", "--savedir", ".", "--level", "facility", "--deterministic",
                                     "--screenshot-frame", "3", "--screenshot-exit",
                                     "--config-override", "Video.WindowWidth=320", "--config-override",
                                     "Video.WindowHeight=240"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    return testsupport::runProgram(dir.str(), args, o);
}

} // namespace

TEST(HostileOutputProgram, AFifoDeviceOrFolderNamedAsAnOutputIsRefusedWithOneLineAndCodeOne) {
    const Case cases[] = {
        {"audio dump at a FIFO", {"HALVO_AUDIO_DUMP=pipe"}, {}, "[TRACE] cannot write pipe: not a regular file\n"},
        {"music dump at a FIFO", {"HALVO_MUSIC_AUDIO_DUMP=pipe"}, {}, "[TRACE] cannot write pipe: not a regular file\n"},
        {"audio dump at a device", {"HALVO_AUDIO_DUMP=/dev/null"}, {},
         "[TRACE] cannot write /dev/null: not a regular file\n"},
        {"state trace at a FIFO", {}, {"--trace-state", "pipe"},
         "[TRACE] Failed to open pipe for writing: not a regular file\n"},
        {"audio trace at a folder", {"HALVO_AUDIO_TRACE=folder"}, {}, "[TRACE] cannot write folder: Is a directory\n"},
    };
    // Sized once and never grown, because the tasks hold references to its elements. It is also
    // declared before the futures: on an early return these are destroyed first and wait for their
    // tasks, so the folders outlive the programs using them.
    std::vector<TempDir> dirs(std::size(cases));
    std::vector<int> readers;
    std::vector<std::future<ProgramRun>> runs;
    for (size_t i = 0; i < std::size(cases); i++) {
        const TempDir& d = dirs[i];
        std::string err;
        ASSERT_TRUE(fixture::fxWriteFile(testsupport::standardImage(), (d / "image.z64").string(),
                                         fixture::ByteOrder::Z64, &err))
            << err;
        ASSERT_EQ(mkfifo((d / "pipe").c_str(), 0600), 0);
        ASSERT_EQ(mkdir((d / "folder").c_str(), 0700), 0);
        // A reader holds the FIFO open, so a writer that took it would fill it and wait for ever.
        readers.push_back(open((d / "pipe").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
        ASSERT_GE(readers.back(), 0);
        // The case is copied into the task and the folder is taken by reference.
        runs.push_back(std::async(std::launch::async, [&d, c = cases[i]] { return run(d, c); }));
    }
    for (size_t i = 0; i < std::size(cases); i++) {
        const ProgramRun r = runs[i].get();
        EXPECT_EQ(r.exitCode, 1) << cases[i].name << "\n" << r.log;
        EXPECT_EQ(countOf(r.log, cases[i].line), 1u) << cases[i].name << "\n" << r.log;
        // Shows that the refusal didn't cut the run short: it still reached its screenshot and
        // exited by itself.
        EXPECT_NE(r.log.find("Auto-screenshot complete, exiting."), std::string::npos) << cases[i].name;
    }
    for (int fd : readers) close(fd);
}
