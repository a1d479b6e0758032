// The crash hooks: the report reaches the crash outputs and the process ends by the signal it took.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <string>

#include "platform/boot/crash.h"
#include "platform/boot/halvo_sprintf.h"
#include "support/temp_dir.h"

// EXPECT_EXIT runs its block in a child process, so the raised signal kills the child and not the
// test program. The three globals are set before the block so that the child has them for its
// report. The fields left alone print as zero or, for null pointers, (nil).
TEST(CrashHooksDeathTest, ASegfaultPrintsTheReportAndEndsByTheSameSignal) {
    g_frame_count_diag = 42;
    g_lastDlOpcode = 0xB8;
    g_lastDlW0 = 0xB8000000;
    EXPECT_EXIT(
        {
            crashInstallHandlers();
            raise(SIGSEGV);
        },
        ::testing::KilledBySignal(SIGSEGV),
        "\\[CRASH\\] Signal 11 \\(unrecoverable\\)\n\\[CRASH-DL\\] frame=42 op=0xB8 w0=0xB8000000 w1=0x0 "
        "cmd=\\(nil\\) diag_cmd=\\(nil\\)\n\\[CRASH-TEX\\] addr=\\(nil\\) size_bytes=0 needed=0 fmt=0 siz=0 slot=0 tile=0");
}

TEST(CrashHooksDeathTest, TheReportGoesToTheLogDescriptorsWhenTheLauncherSetThem) {
    testsupport::TempDir dir;
    std::string log = (dir / "log.txt").string();
    EXPECT_EXIT(
        {
            g_diagLogFileFd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            crashInstallHandlers();
            abort();
        },
        ::testing::KilledBySignal(SIGABRT), "^$"); // nothing reaches standard error
    std::string text = testsupport::readFile(log);
    EXPECT_NE(text.find("[CRASH] Signal 6 (unrecoverable)"), std::string::npos) << text;
    EXPECT_NE(text.find("[CRASH-TEX] addr="), std::string::npos) << text;
}

TEST(HalvoSprintf, TheBoundedFormCutsAndTerminates) {
    char buf[8];
    // The full text "abcdef-1234" has 11 characters; 8 bytes hold 7 of them and the terminator.
    // The result is the 7 stored, where the standard snprintf would return 11.
    EXPECT_EQ(halvo_snprintf(buf, sizeof buf, "%s-%d", "abcdef", 1234), 7);
    EXPECT_STREQ(buf, "abcdef-");
    // With no room at all the result is 0, not the length of the text.
    EXPECT_EQ(halvo_snprintf(buf, 0, "x"), 0);
    char big[32];
    EXPECT_EQ(halvo_sprintf(big, "%03d:%s", 7, "ok"), 6);
    EXPECT_STREQ(big, "007:ok");
}
