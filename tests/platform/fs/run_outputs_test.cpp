// The exit code of a run whose outputs could not all be written: decided at the end, after the
// end-of-run writers ran and the streamed outputs were flushed.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/fs/regular_file.h"
#include "platform/fs/run_outputs.h"
#include "support/temp_dir.h"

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
    FILE* full = platformOpenTraceFile("/dev/full", false);
    ASSERT_NE(full, nullptr);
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
