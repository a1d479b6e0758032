// diag_log_test.cpp -- log capture in child processes (a process's descriptors 1 and 2 are taken for
// good): ring and file contents, the snapshot, rotation, the crash report, and what happens without a
// preference folder, a log file or a pipe.
#include <SDL.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "launcher/diag_log.h"
#include "platform/boot/crash.h"
#include "support/fresh_process.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testsupport::readFile;
using testsupport::TempDir;

// Numbered lines of exactly 64 bytes, so any lost, doubled or reordered chunk shows.
std::string generatedOutput(size_t bytes) {
    std::string out;
    char line[96];
    for (int i = 0; out.size() < bytes; ++i) {
        std::snprintf(line, sizeof line, "%08d %054d\n", i, i);
        out += line;
    }
    // Cuts the overshoot when the size is no multiple of 64. The sizes used here are: 300 KiB is
    // 4800 whole lines.
    out.resize(bytes);
    return out;
}

// The folder SDL gives the launcher for this XDG_DATA_HOME (it is made on the way).
fs::path prefFolderFor(const fs::path& dataHome) {
    // Set before the death test's statement runs, so the child inherits it and DiagLog_install
    // finds the same folder.
    setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
    char* pref = SDL_GetPrefPath("ORVEX", "ORVEX");
    // SDL returns null on failure, which becomes an empty path. The string is copied because
    // SDL_free releases it next.
    fs::path p = pref ? pref : "";
    SDL_free(pref);
    return p;
}

TEST(DiagLogDeathTest, TheRingKeepsTheNewest256KiBAndTheFileEverything) {
    TempDir home;
    const fs::path pref = prefFolderFor(home.path());
    ASSERT_FALSE(pref.empty());
    // 44 KiB more than the ring holds, so the oldest lines must drop out of the ring yet stay in
    // the file.
    const std::string all = generatedOutput(300 * 1024);
    // The child can report back only through its exit code and standard error, so the checks run
    // inside it, after DiagLog_stop has ended the capture. The 400 KiB buffer exceeds the ring and
    // gets all 262144 bytes. The 65536-byte one gets the newest 65535 and a terminator. If stdout
    // held its lines back in a buffer while stderr did not, the order would break.
    EXPECT_EXIT(
        {
            DiagLog_install();
            DiagLog_install(); // once only
            CHILD_CHECK(DiagLog_path() == (pref / "orvex.log").string());
            // Both streams, alternating by line: one pipe keeps them in the order written.
            for (size_t at = 0; at < all.size(); at += 64)
                std::fwrite(all.data() + at, 1, std::min<size_t>(64, all.size() - at), ((at / 64) % 2) ? stderr : stdout);
            DiagLog_stop();
            CHILD_CHECK(DiagLog_received() == all.size());
            static char ring[400 * 1024];
            CHILD_CHECK(DiagLog_snapshot(ring, sizeof ring) == 262144);
            CHILD_CHECK(std::string(ring) == all.substr(all.size() - 262144));
            CHILD_CHECK(readFile(pref / "orvex.log") == all);
            static char view[65536];
            CHILD_CHECK(DiagLog_snapshot(view, sizeof view) == 65535);
            CHILD_CHECK(std::string(view) == all.substr(all.size() - 65535));
            CHILD_CHECK(DiagLog_snapshot(nullptr, 100) == 0);
            CHILD_CHECK(DiagLog_snapshot(view, 0) == 0);
            CHILD_CHECK(DiagLog_snapshot(view, -5) == 0);
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
}

TEST(DiagLogDeathTest, ASnapshotOfAShortRingIsAllOfIt) {
    TempDir home;
    // Called for its side effect: the log goes under the temporary folder instead of the user's
    // own.
    prefFolderFor(home.path());
    // 100 KiB never fills the ring. The small buffer must get the newest 65535 bytes, and the
    // large one exactly 102400, with nothing from the unused part.
    EXPECT_EXIT(
        {
            DiagLog_install();
            const std::string all = generatedOutput(100 * 1024);
            std::fwrite(all.data(), 1, all.size(), stdout);
            DiagLog_stop();
            static char buf[65536];
            CHILD_CHECK(DiagLog_snapshot(buf, sizeof buf) == 65535);
            CHILD_CHECK(std::string(buf) == all.substr(all.size() - 65535));
            static char big[200 * 1024];
            CHILD_CHECK(DiagLog_snapshot(big, sizeof big) == 100 * 1024);
            CHILD_CHECK(std::string(big) == all);
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
}

TEST(DiagLogDeathTest, OutputWrittenJustBeforeExitReachesTheFile) {
    TempDir home;
    const fs::path pref = prefFolderFor(home.path());
    const std::string all = generatedOutput(200 * 1024);
    // There is no DiagLog_stop here, so a normal exit itself has to drain the capture. 200 KiB is
    // more than a Linux pipe holds by default, so the output must also be read while it is being
    // written.
    EXPECT_EXIT(
        {
            DiagLog_install();
            std::fwrite(all.data(), 1, all.size(), stdout);
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
    EXPECT_EQ(readFile(pref / "orvex.log"), all);
}

TEST(DiagLogDeathTest, ACrashAfterInstallLeavesItsReportInTheFile) {
    TempDir home;
    const fs::path pref = prefFolderFor(home.path());
    // The signal ends the child without exit handlers or DiagLog_stop, so the report has to reach
    // the file without them. KilledBySignal also requires the crash handler to let the signal kill
    // the process rather than exit.
    EXPECT_EXIT(
        {
            DiagLog_install();
            std::printf("before the crash\n");
            crashInstallHandlers();
            raise(SIGSEGV);
        },
        testing::KilledBySignal(SIGSEGV), "\\[CRASH\\] Signal 11");
    const std::string log = readFile(pref / "orvex.log");
    EXPECT_NE(log.find("[CRASH] Signal 11 (unrecoverable)\n"), std::string::npos) << log;
}

TEST(DiagLogDeathTest, EachInstallRotatesThePreviousLog) {
    TempDir home;
    const fs::path pref = prefFolderFor(home.path());
    ASSERT_TRUE(testsupport::writeFile(pref / "orvex.prev.log", "two runs ago\n"));
    ASSERT_TRUE(testsupport::writeFile(pref / "orvex.log", "last run\n"));
    EXPECT_EXIT(
        {
            DiagLog_install();
            std::printf("this run\n");
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
    // The last run's log has replaced the older one, whose text is gone, and the new log starts
    // empty instead of being appended to.
    EXPECT_EQ(readFile(pref / "orvex.prev.log"), "last run\n");
    EXPECT_EQ(readFile(pref / "orvex.log"), "this run\n");
}

TEST(DiagLogDeathTest, WithoutAPreferenceFolderTheLogGoesToTheWorkingFolder) {
    TempDir dir;
    // A regular file stands where the data and home folders should be. No folder can be created
    // beneath it, so SDL has no preference path to give.
    ASSERT_TRUE(testsupport::writeFile(dir / "not-a-folder", "x"));
    fs::create_directories(dir / "work");
    // The environment and working folder change only in the child, so later tests keep theirs.
    EXPECT_EXIT(
        {
            setenv("XDG_DATA_HOME", (dir / "not-a-folder").c_str(), 1);
            setenv("HOME", (dir / "not-a-folder").c_str(), 1);
            CHILD_CHECK(chdir((dir / "work").c_str()) == 0);
            DiagLog_install();
            CHILD_CHECK(DiagLog_path() == "orvex.log");
            std::printf("here\n");
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
    EXPECT_EQ(readFile(dir / "work" / "orvex.log"), "here\n");
}

TEST(DiagLogDeathTest, WithoutALogFileTheRingAndConsoleStillWork) {
    TempDir home;
    const fs::path pref = prefFolderFor(home.path());
    // Folders that are not empty can be neither removed nor renamed over, nor opened as the log.
    fs::create_directories(pref / "orvex.prev.log" / "kept");
    fs::create_directories(pref / "orvex.log" / "kept");
    // The text is printed to stdout, yet the pattern is matched against the child's standard
    // error: captured output is echoed to the console through the saved copy of descriptor 2.
    EXPECT_EXIT(
        {
            DiagLog_install();
            CHILD_CHECK(g_diagLogFileFd == -1);
            CHILD_CHECK(g_diagLogRealErrFd >= 0);
            std::printf("still captured\n");
            DiagLog_stop();
            static char buf[256];
            CHILD_CHECK(DiagLog_snapshot(buf, sizeof buf) > 0);
            CHILD_CHECK(std::string(buf) == "still captured\n");
            std::exit(0);
        },
        testing::ExitedWithCode(0), "still captured\n");
}

// Room for the log file and the copy of standard error, none for a pipe.
void installWithoutRoomForAPipe() {
    struct stat before{};
    fstat(2, &before);
    // open() returns the lowest free descriptor, so opening and closing one tells which number
    // comes next.
    const int next = open("/dev/null", O_RDONLY);
    close(next);
    rlimit old{};
    CHILD_CHECK(getrlimit(RLIMIT_NOFILE, &old) == 0);
    rlimit lim = old;
    // The limit is one above the highest number allowed. With next at 5 it becomes 7, leaving 5
    // and 6 for the log and the copy; the pipe needs two more. The hard limit stays as it was, so
    // the soft one can be raised again.
    lim.rlim_cur = static_cast<rlim_t>(next + 2);
    CHILD_CHECK(setrlimit(RLIMIT_NOFILE, &lim) == 0);
    DiagLog_install();
    // The sanitizers' own checks need descriptors too.
    CHILD_CHECK(setrlimit(RLIMIT_NOFILE, &old) == 0);
    struct stat after{};
    fstat(2, &after);
    // The same inode and device mean descriptor 2 still refers to the file it did before the
    // install.
    CHILD_CHECK(before.st_ino == after.st_ino && before.st_dev == after.st_dev);
    CHILD_CHECK(g_diagLogRealErrFd == -1);
    std::fprintf(stderr, "straight to the console\n");
    static char buf[64];
    CHILD_CHECK(DiagLog_snapshot(buf, sizeof buf) == 0);
    // Stopping must also work after an install that redirected nothing.
    DiagLog_stop();
    std::exit(0);
}

TEST(DiagLogDeathTest, WithoutAPipeNothingIsRedirected) {
    TempDir home;
    prefFolderFor(home.path());
    // The anchors span the child's whole standard error, so one extra message would fail the test.
    EXPECT_EXIT(installWithoutRoomForAPipe(), testing::ExitedWithCode(0), "^straight to the console\n$");
}

} // namespace
