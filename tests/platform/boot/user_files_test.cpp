// The program run against the user's files the way hostile or careless use meets them: a FIFO where a
// file should be, two instances saving the settings at once, and the settings a scripted run leaves.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/run_program.h"
#include "support/temp_dir.h"
#include "tools/fixture/fixture.h"

namespace {

using testsupport::ProgramOptions;
using testsupport::ProgramRun;
using testsupport::readFile;
using testsupport::runProgram;
using testsupport::TempDir;
using testsupport::writeFile;

ProgramOptions quickRun(const TempDir& dir) {
    ProgramOptions o;
    o.unsetEnv = {"APPDATA", "HALVO_FOV_Y", "HALVO_CUTSCENE_FOV_Y"};
    o.setEnv = {"HOME=" + dir.str()};
    o.limit = std::chrono::seconds(30);
    return o;
}

bool writeFixture(const TempDir& dir) {
    std::string err;
    return fixture::fxWriteFile(fixture::fxStandardImage(), (dir / "fixture.z64").string(), fixture::ByteOrder::Z64,
                                &err);
}

// The value lines of a settings file's section ("FovY=75"), in order.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

} // namespace

TEST(UserFiles, AFifoInPlaceOfAFileIsRefusedWithoutWaitingOnIt) {
    const struct {
        const char* fifo;
        std::vector<std::string> args;
        int exitCode;
        const char* line;
    } cases[] = {
        {"fifo.z64", {"--rom", "fifo.z64", "--deterministic", "--screenshot-frame", "3", "--screenshot-exit"}, 1,
         "[ROM] Failed to open: fifo.z64"},
        {"halvo.z64", {"--deterministic", "--screenshot-frame", "3", "--screenshot-exit"}, 1,
         "[HALVO-PC] No Quellspar ROM found."},
        // There but not readable: not taken for missing, and not written over.
        {"halvo.ini", {"--savedir", ".", "--config-set", "Video.FovY=70"}, 1,
         "[CONFIG] Cannot read ./halvo.ini: not a regular file; running on the defaults"},
        {"halvo_bindings.ini", {"--savedir", ".", "--config-set", "Video.FovY=70"}, 0, "[CONFIG] Saved"},
        {"halvo_gp_bindings.ini", {"--savedir", ".", "--config-set", "Video.FovY=70"}, 0, "[CONFIG] Saved"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fifo);
        TempDir dir;
        ASSERT_EQ(mkfifo((dir / c.fifo).c_str(), 0600), 0);
        const ProgramRun run = runProgram(dir.str(), c.args, quickRun(dir));
        EXPECT_EQ(run.exitCode, c.exitCode) << run.log;
        EXPECT_NE(run.log.find(c.line), std::string::npos) << run.log;
    }
}

TEST(UserFiles, TwoInstancesSavingAtOnceLeaveOneWholeSettingsFile) {
    TempDir dir;
    // Two edits whose files differ in length, so that a mix of the two would show.
    const std::vector<std::string> edits[2] = {
        {"--savedir", ".", "--config-set", "Video.TexturePack=" + std::string(900, 'p')},
        {"--savedir", ".", "--config-set", "Video.FovY=80"},
    };
    ASSERT_EQ(runProgram(dir.str(), edits[1], quickRun(dir)).exitCode, 0);
    const std::vector<std::string> whole = linesOf(readFile(dir / "halvo.ini"));
    ASSERT_GT(whole.size(), 10u);
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        int codes[2] = {-1, -1};
        std::thread other([&] { codes[0] = runProgram(dir.str(), edits[0], quickRun(dir)).exitCode; });
        codes[1] = runProgram(dir.str(), edits[1], quickRun(dir)).exitCode;
        other.join();
        EXPECT_EQ(codes[0], 0);
        EXPECT_EQ(codes[1], 0);
        // One complete text: every line of a whole file once, in order (only the values differ).
        const std::vector<std::string> now = linesOf(readFile(dir / "halvo.ini"));
        ASSERT_EQ(now.size(), whole.size());
        for (size_t i = 0; i < now.size(); ++i) {
            const size_t eq = whole[i].find('=');
            if (whole[i].empty() || whole[i][0] == '#' || whole[i][0] == '[' || eq == std::string::npos)
                EXPECT_EQ(now[i], whole[i]);
            else
                EXPECT_EQ(now[i].substr(0, eq + 1), whole[i].substr(0, eq + 1));
        }
        EXPECT_TRUE(testsupport::temporaryFilesIn(dir.path()).empty());
    }
}

TEST(UserFiles, ADeterministicRunKeepsTheUsersFieldOfViewAndAnOverrideIsSaved) {
    const struct {
        std::vector<std::string> extra;
        const char* fovLine;
        bool pinned;
    } cases[] = {
        {{}, "FovY=75", true},
        {{"--config-override", "Video.FovY=80"}, "FovY=80", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fovLine);
        TempDir dir;
        ASSERT_TRUE(writeFixture(dir));
        ASSERT_TRUE(writeFile(dir / "halvo.ini", "[Video]\nFovY=75\nCutsceneFovY=70\n"));
        std::vector<std::string> args = {"fixture.z64", "--savedir", ".", "--deterministic", "--screenshot-frame", "2",
                                         "--screenshot-exit"};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        ProgramOptions o = quickRun(dir);
        o.limit = std::chrono::seconds(120);
        const ProgramRun run = runProgram(dir.str(), args, o);
        ASSERT_EQ(run.exitCode, 0) << run.log;
        EXPECT_EQ(run.log.find("[CONFIG] --deterministic: Video.FovY=75.000 differs") != std::string::npos, c.pinned)
            << run.log;
        EXPECT_NE(run.log.find("[CONFIG] --deterministic: Video.CutsceneFovY=70.000 differs"), std::string::npos);
        const std::vector<std::string> saved = linesOf(readFile(dir / "halvo.ini"));
        EXPECT_NE(std::find(saved.begin(), saved.end(), c.fovLine), saved.end());
        EXPECT_NE(std::find(saved.begin(), saved.end(), "CutsceneFovY=70"), saved.end());
    }
}
