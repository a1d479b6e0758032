// The program run the way users and scripts run it: a fixture image booted headless, the stage loop
// run for some frames through the real window, backend and renderer, the screenshot written, exit 0.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <ostream>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.h"
#include "tools/fixture/fixture.h"

namespace fixture {
// Test names and failure messages show the order by name.
void PrintTo(ByteOrder order, std::ostream* os) {
    const char* names[] = {"z64", "v64", "qzo"};
    *os << names[static_cast<int>(order)];
}
} // namespace fixture

namespace {

constexpr int kShotWidth = 640;
constexpr int kShotHeight = 480;
constexpr auto kRunLimit = std::chrono::seconds(120);

// The stage's stand-in scene as it draws today: the frame cleared to one colour. The default 16:9
// window fits the 4:3 picture as a 640x360 band between black bars of 60 rows.
constexpr uint8_t kSceneRgb[3] = {0x30, 0x60, 0x90};
constexpr uint8_t kBarRgb[3] = {0, 0, 0};
constexpr int kBandTop = 60;
constexpr int kBandBottom = 420;

struct ProgramRun {
    int exitCode = -1;
    std::string log;
};

// Runs the built program in `dir` with the given arguments; output goes to a log file there.
ProgramRun runProgram(const std::string& dir, const std::vector<std::string>& args) {
    ProgramRun run;
    const char* bin = std::getenv("HALVO_BINARY_DIR");
    if (!bin) {
        run.log = "HALVO_BINARY_DIR is not set";
        return run;
    }
    const std::string exe = std::string(bin) + "/halvo";
    const std::string logPath = dir + "/run.log";
    std::vector<std::string> argvText = {exe};
    argvText.insert(argvText.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argvText) argv.push_back(a.data());
    argv.push_back(nullptr);

    const pid_t pid = fork();
    if (pid == 0) {
        int fd = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || chdir(dir.c_str()) != 0) _exit(126);
        dup2(fd, 1);
        dup2(fd, 2);
        execv(exe.c_str(), argv.data());
        _exit(127);
    }
    if (pid < 0) return run;
    const auto deadline = std::chrono::steady_clock::now() + kRunLimit;
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            run.log = "timed out\n";
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
    run.log += testsupport::readFile(logPath);
    return run;
}

uint32_t le32(const std::string& b, size_t at) {
    return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
           uint32_t(uint8_t(b[at + 3])) << 24;
}

class EndToEnd : public testing::TestWithParam<fixture::ByteOrder> {};

TEST_P(EndToEnd, FixtureImageBootsRunsFramesAndWritesTheExpectedPicture) {
    testsupport::TempDir dir;
    fixture::Image img = fixture::fxStandardImage();
    std::string err;
    const char* names[] = {"fixture.z64", "fixture.v64", "fixture.qzo"};
    const std::string name = names[static_cast<int>(GetParam())];
    ASSERT_TRUE(fixture::fxWriteFile(img, (dir / name).string(), GetParam(), &err)) << err;

    // Post-processing off: the picture is then exact.
    const ProgramRun run = runProgram(dir.str(), {name, "--deterministic", "--screenshot-frame", "12", "--screenshot-exit",
                                           "--config-override", "Video.RemasterFX=0"});
    ASSERT_EQ(run.exitCode, 0) << run.log;
    EXPECT_NE(run.log.find("[SDL] Screenshot saved: screenshot_000.bmp"), std::string::npos) << run.log;
    EXPECT_NE(run.log.find("[HALVO-PC] Auto-screenshot complete, exiting."), std::string::npos) << run.log;
    const char* converted[] = {nullptr, "[ROM] Detected .v64 byte-swapped format", "[ROM] Detected .qzo little-endian format"};
    if (const char* line = converted[static_cast<int>(GetParam())]) {
        EXPECT_NE(run.log.find(line), std::string::npos) << run.log;
    }
    EXPECT_FALSE(testsupport::readFile(dir / "halvo.ini").empty()) << "the working directory is the save folder";

    const std::string bmp = testsupport::readFile(dir / "screenshot_000.bmp");
    const size_t rowBytes = kShotWidth * 3;
    ASSERT_EQ(bmp.size(), 54 + rowBytes * kShotHeight);
    ASSERT_EQ(bmp.substr(0, 2), "BM");
    ASSERT_EQ(le32(bmp, 18), uint32_t(kShotWidth));
    ASSERT_EQ(le32(bmp, 22), uint32_t(kShotHeight));
    int wrong = 0;
    std::string firstWrong;
    for (int y = 0; y < kShotHeight; ++y) {
        for (int x = 0; x < kShotWidth; ++x) {
            const size_t at = 54 + size_t(y) * rowBytes + size_t(x) * 3; // stored blue, green, red
            const uint8_t b = uint8_t(bmp[at]), g = uint8_t(bmp[at + 1]), r = uint8_t(bmp[at + 2]);
            const uint8_t* want = (y >= kBandTop && y < kBandBottom) ? kSceneRgb : kBarRgb;
            if (r == want[0] && g == want[1] && b == want[2]) continue;
            if (wrong++ == 0)
                firstWrong = "(" + std::to_string(x) + "," + std::to_string(y) + ") = " + std::to_string(r) + "," +
                             std::to_string(g) + "," + std::to_string(b);
        }
    }
    EXPECT_EQ(wrong, 0) << "first differing pixel " << firstWrong;
}

std::string orderName(const testing::TestParamInfo<fixture::ByteOrder>& info) {
    const char* names[] = {"Z64", "V64", "Qzo"};
    return names[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, EndToEnd,
                         testing::Values(fixture::ByteOrder::Z64, fixture::ByteOrder::V64, fixture::ByteOrder::Qzo),
                         orderName);

} // namespace
