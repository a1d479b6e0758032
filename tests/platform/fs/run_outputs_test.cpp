// The exit code of a run whose outputs could not all be written: decided at the end, after the
// end-of-run writers ran and the streamed outputs were flushed.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/fs/regular_file.h"
#include "platform/fs/run_outputs.h"
#include "support/file_size_limit.h"
#include "support/temp_dir.h"
#include "support/text_lines.h"

namespace {

class RunOutputs : public ::testing::Test {
protected:
    void SetUp() override { platformRunOutputsReset(); }
    void TearDown() override { platformRunOutputsReset(); }
};

int s_finished = 0;
void finishWell() { ++s_finished; }
void finishBadly() {
    ++s_finished;
    platformOutputFailed(nullptr, "late.tape", "disk full");
}

} // namespace

TEST_F(RunOutputs, AFailedOutputTurnsOnlyASuccessIntoTheOutputFailureCode) {
    EXPECT_EQ(platformRunExitCode(0), 0);
    testing::internal::CaptureStderr();
    platformOutputFailed("[SIM-HASH]", "missing/h.json", "No such file or directory");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[SIM-HASH] cannot write missing/h.json: No such file or directory\n");
    const struct {
        int status, code;
    } cases[] = {{0, PLATFORM_EXIT_OUTPUT_FAILED}, {2, 2}, {4, 4}, {1, 1}};
    for (const auto& c : cases) EXPECT_EQ(platformRunExitCode(c.status), c.code) << c.status;
}

TEST_F(RunOutputs, EndOfRunWritersRunOnceBeforeTheCodeIsDecided) {
    s_finished = 0;
    platformOnRunEnd(finishWell);
    platformOnRunEnd(finishWell); // the same writer once
    EXPECT_EQ(platformRunExitCode(0), 0);
    EXPECT_EQ(s_finished, 1);
    EXPECT_EQ(platformRunExitCode(0), 0);
    EXPECT_EQ(s_finished, 1);

    platformOnRunEnd(finishBadly);
    EXPECT_EQ(platformRunExitCode(0), PLATFORM_EXIT_OUTPUT_FAILED);
    EXPECT_EQ(s_finished, 2);
}

TEST_F(RunOutputs, TracesThatCannotBeOpenedOrWrittenFailTheRun) {
    testsupport::TempDir dir;
    const std::string missing = (dir / "missing" / "trace.jsonl").string();
    testing::internal::CaptureStderr();
    EXPECT_EQ(platformOpenTraceFile(missing.c_str(), false), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[TRACE] cannot write " + missing + ": No such file or directory\n");
    EXPECT_TRUE(platformOutputsFailed());

    // A trace whose writes fail only when flushed (a full disk) is caught at the end.
    platformRunOutputsReset();
    FILE* full = std::fopen("/dev/full", "w");
    ASSERT_NE(full, nullptr);
    platformTrackOutputStream(full, "/dev/full");
    std::fputs("{\"frame\":1}\n", full);
    EXPECT_FALSE(platformOutputsFailed());
    testing::internal::CaptureStderr();
    EXPECT_EQ(platformRunExitCode(0), PLATFORM_EXIT_OUTPUT_FAILED);
    // (The capture flushes every stream first, so the system's reason may be gone by then.)
    EXPECT_EQ(testing::internal::GetCapturedStderr().rfind("[OUTPUT] cannot write /dev/full: ", 0), 0u);
    std::fclose(full);

    // A good trace, closed by its owner before the end, counts for nothing.
    platformRunOutputsReset();
    const std::string good = (dir / "good.jsonl").string();
    FILE* f = platformOpenTraceFile(good.c_str(), false);
    ASSERT_NE(f, nullptr);
    std::fputs("{}\n", f);
    platformForgetOutputStream(f);
    std::fclose(f);
    EXPECT_EQ(platformRunExitCode(0), 0);
    EXPECT_EQ(testsupport::readFile(good), "{}\n");
}

// A trace stream on a disk that fills: reported with its reason at the write that fails, once, and the
// lines after it go nowhere, so the file never holds a gap it does not show.
TEST_F(RunOutputs, AStreamWhoseWriteFailsIsReportedAtOnceAndTakesNoLaterLines) {
    testsupport::TempDir dir;
    const struct {
        const char* name;
        FILE* (*open)(const char* path);
    } opens[] = {
        {"trace.jsonl", [](const char* p) { return platformOpenTraceFile(p, false); }},
        {"dump.pcm", [](const char* p) { return platformOpenOutputStream(p, true); }},
    };
    for (const auto& o : opens) {
        SCOPED_TRACE(o.name);
        platformRunOutputsReset();
        const std::string path = (dir / o.name).string();
        FILE* f = o.open(path.c_str());
        ASSERT_NE(f, nullptr);
        platformTrackOutputStream(f, path.c_str());
        const std::string head(4096, 'h'); // written while there is room
        std::fputs(head.c_str(), f);
        ASSERT_EQ(std::fflush(f), 0);
        const std::string said = testsupport::captured([&] {
            {
                testsupport::FileSizeLimit disk(head.size() + 10);
                std::fputs((std::string(100, 'a') + "\n").c_str(), f);
                std::fflush(f);
            }
            std::fputs("later\n", f);
            std::fflush(f);
        });
        EXPECT_EQ(said, "[OUTPUT] cannot write " + path + ": File too large\n");
        EXPECT_EQ(testsupport::readFile(path), head + std::string(10, 'a'));
        // Reported once: neither the end of the run nor the owner's close says it again.
        EXPECT_EQ(testsupport::captured([&] {
                      EXPECT_EQ(platformRunExitCode(0), PLATFORM_EXIT_OUTPUT_FAILED);
                      platformCloseTraceFile(f);
                  }),
                  "");
    }
}

TEST_F(RunOutputs, AnOutputThatIsNotARegularFileIsRefusedAtOnceWithItsReason) {
    testsupport::TempDir dir;
    const std::string fifo = (dir / "pipe").string(), folder = (dir / "folder").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    // With a reader and without one: neither may be waited on or written into.
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    const struct {
        std::string path;
        const char* reason;
    } cases[] = {{fifo, "not a regular file"}, {"/dev/null", "not a regular file"}, {folder, "Is a directory"}};
    for (const auto& c : cases) {
        platformRunOutputsReset();
        testing::internal::CaptureStderr();
        EXPECT_EQ(platformOpenTraceFile(c.path.c_str(), false), nullptr) << c.path;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "[TRACE] cannot write " + c.path + ": " + c.reason + "\n");
        EXPECT_EQ(platformRunExitCode(0), PLATFORM_EXIT_OUTPUT_FAILED) << c.path;
        EXPECT_EQ(platformOpenOutputStream(c.path.c_str(), true), nullptr) << c.path;
        EXPECT_EQ(platformOpenRegularFileReason(errno), std::string(c.reason)) << c.path;
    }
    close(reader);
    EXPECT_EQ(platformOpenOutputFd(fifo.c_str(), false, 0, 0600), -1) << "no reader";
    EXPECT_EQ(errno, EINVAL);
}
