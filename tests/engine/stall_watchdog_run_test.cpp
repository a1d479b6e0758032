// The stall watchdog in the program as users run it: the synthetic stall of HALVO_WATCHDOG_TEST gets
// its two reports, on standard error and in the save folder's log, and the run then goes on to its end.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>

#include "support/run_program.h"
#include "support/standard_image.h"
#include "support/temp_dir.h"
#include "tools/fixture/fixture.h"

namespace {

using testsupport::ProgramOptions;
using testsupport::ProgramRun;
using testsupport::readFile;
using testsupport::runProgram;
using testsupport::TempDir;

int countStallWatchdogRun(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// Reports whose frozen heartbeat lies within 10 of the synthetic stall's. A software-rendered first
// frame on a busy machine can take longer than 2 s too, and the watchdog rightly reports that as well.
int reportsNear600(const std::string& text) {
    const std::string head = "[WATCHDOG] SIM STALL: heartbeat frozen for ~";
    int n = 0;
    for (size_t at = text.find(head); at != std::string::npos; at = text.find(head, at + 1)) {
        const size_t hb = text.find("(hb=", at);
        if (hb == std::string::npos) break;
        const long value = std::strtol(text.c_str() + hb + 4, nullptr, 10);
        n += value >= 590 && value <= 610;
    }
    return n;
}

TEST(StallWatchdogRun, TheSyntheticStallGetsTwoReportsAndTheRunGoesOn) {
    TempDir dir;
    ASSERT_TRUE(fixture::fxWriteFile(testsupport::standardImage(), (dir / "fixture.z64").string(),
                                     fixture::ByteOrder::Z64));
    ProgramOptions options;
    options.unsetEnv = {"HALVO_NO_WATCHDOG"};
    options.setEnv = {"HALVO_WATCHDOG_TEST=1", "HALVO_WATCHDOG_STALL_SECS=2"};
    // The game sleeps (3 x 2 + 2) s at its 600th frame; the rest is 700 frames of a small window.
    options.limit = std::chrono::seconds(300);
    const ProgramRun run = runProgram(
        dir.str(),
        {"fixture.z64", "--savedir", ".", "--level", "facility", "--deterministic", "--screenshot-frame", "700",
         "--screenshot-exit", "--config-override", "Video.RemasterFX=0", "--config-override", "Video.WindowWidth=320",
         "--config-override", "Video.WindowHeight=240", "--config-override", "Video.RenderScale=1"},
        options);
    ASSERT_EQ(run.exitCode, 0) << run.log;
    const std::string& log = run.log;

    // Both reports come while the game sleeps, after its last beat (heartbeat 601), and no third.
    const size_t sleeping = log.find("[WATCHDOG-TEST] synthetic sim stall: sleeping 8000 ms at heartbeat 600\n");
    const size_t first = log.find("[WATCHDOG] SIM STALL: heartbeat frozen for ~2s (hb=601 ");
    const size_t second = log.find("[WATCHDOG] SIM STALL: heartbeat frozen for ~4s (hb=601 ");
    const size_t over = log.find("[WATCHDOG-TEST] synthetic stall over; sim resumes\n");
    ASSERT_NE(sleeping, std::string::npos) << log;
    ASSERT_NE(first, std::string::npos) << log;
    ASSERT_NE(second, std::string::npos) << log;
    ASSERT_NE(over, std::string::npos) << log;
    EXPECT_LT(sleeping, first);
    EXPECT_LT(first, second);
    EXPECT_LT(second, over);
    EXPECT_EQ(reportsNear600(log), 2) << log;
    EXPECT_NE(log.find("[WATCHDOG] end of stall dump 2/2 (process left running for capture)"), std::string::npos);
    // The run went on past the stall to its screenshot.
    EXPECT_NE(log.find("Auto-screenshot complete", over), std::string::npos) << log;
    EXPECT_FALSE(readFile(dir / "screenshot_000.bmp").empty());

    // The log holds the same two reports.
    const std::string saved = readFile(dir / "stall_watchdog.log");
    EXPECT_EQ(reportsNear600(saved), 2) << saved;
    EXPECT_EQ(countStallWatchdogRun(saved, "[WATCHDOG] SIM STALL"), countStallWatchdogRun(log, "[WATCHDOG] SIM STALL"));
    const size_t report = saved.find("\n[WATCHDOG] SIM STALL: heartbeat frozen for ~4s (hb=601 ");
    ASSERT_NE(report, std::string::npos) << saved;
    const std::string lastReport = saved.substr(report, saved.find("dump 2/2 (process", report) - report);
    EXPECT_NE(log.find(lastReport), std::string::npos);
    EXPECT_EQ(countStallWatchdogRun(lastReport, "[WATCHDOG]   hb="), 120);

    // The engine hands over the stage's state: the fixture stage, its props and guards, a clean list.
    const size_t crumb = lastReport.find("[WATCHDOG]   hb=600 ");
    ASSERT_NE(crumb, std::string::npos);
    const std::string line = lastReport.substr(crumb, lastReport.find('\n', crumb) - crumb);
    const auto field = [&line](const char* name) {
        const size_t at = line.find(std::string(" ") + name + "=");
        return at == std::string::npos ? -1L : std::strtol(line.c_str() + at + std::strlen(name) + 2, nullptr, 10);
    };
    EXPECT_EQ(field("stage"), 34) << line;
    EXPECT_GT(field("props"), 0) << line;
    EXPECT_EQ(field("walk"), 0) << line;
    EXPECT_GT(field("chrs"), 0) << line;
    EXPECT_NE(lastReport.find("[WATCHDOG] active-list integrity: OK (" + std::to_string(field("props")) +
                              " node(s), no cycle)\n"),
              std::string::npos);
}

} // namespace
