// The state-trace files: which switch names which file, how each opens and reports, a failed open
// that fails the run and is never retried, and the shutdown.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "platform/diag/diag.h"
#include "platform/diag/diag_local.h"
#include "platform/fs/run_outputs.h"
#include "platform/os/os.h"
#include "support/switches.h"
#include "support/temp_dir.h"
#include "support/text_lines.h"

namespace fs = std::filesystem;

namespace {

using testsupport::readFile;
using testsupport::setSwitch;
using testsupport::TempDir;

constexpr const char* kTraceSwitches[] = {"HALVO_GUARD_ORACLE_TRACE", "HALVO_DUMP_MISSION_GATES",
                                          "HALVO_DUMP_STAGE_PADS", "HALVO_DUMP_STAGE_CHRS"};

// Each test runs in a folder of its own (the guard oracle's default file lands in the working
// folder) with no trace switch set and the trace files closed.
class PortTrace : public testing::Test {
protected:
    void SetUp() override {
        home_ = fs::current_path();
        fs::current_path(dir_.path());
        testsupport::clearSwitches(kTraceSwitches);
        pcSetTraceStatePath(nullptr);
        traceReset();
        platformRunOutputsReset();
    }
    void TearDown() override {
        traceReset();
        pcSetTraceStatePath(nullptr);
        testsupport::clearSwitches(kTraceSwitches);
        platformRunOutputsReset();
        fs::current_path(home_);
    }

    // What traceInit printed.
    static std::string init() { return testsupport::captured([] { traceInit(); }); }

    // The files the run wrote into its folder.
    std::string filesHere() const {
        std::string names;
        for (const auto& e : fs::directory_iterator(dir_.path())) names += e.path().filename().string() + " ";
        return names;
    }

    TempDir dir_;
    fs::path home_;
};

mode_t permissions(const char* path) {
    struct stat st {};
    return stat(path, &st) == 0 ? st.st_mode & 0777 : 0;
}

TEST_F(PortTrace, TheGuardOracleSwitchNamesItsFileByItsOwnRule) {
    const struct {
        const char* value; // null: unset
        const char* file;  // null: none
    } cases[] = {
        {nullptr, nullptr},
        {"", "guard_oracle_trace.jsonl"},
        {"1", "guard_oracle_trace.jsonl"},
        {"true", "guard_oracle_trace.jsonl"},
        {"TRUE", "guard_oracle_trace.jsonl"},
        {"0", "0"},
        {"x.jsonl", "x.jsonl"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value ? std::string("\"") + c.value + "\"" : "unset");
        traceReset();
        setSwitch("HALVO_GUARD_ORACLE_TRACE", c.value);
        if (!c.file) {
            EXPECT_EQ(traceGuardOraclePath(), nullptr);
            EXPECT_FALSE(portTraceActive());
            EXPECT_EQ(init(), "");
            EXPECT_EQ(filesHere(), "");
            continue;
        }
        ASSERT_NE(traceGuardOraclePath(), nullptr);
        EXPECT_STREQ(traceGuardOraclePath(), c.file);
        EXPECT_TRUE(portTraceActive());
        EXPECT_EQ(init(), std::string("[TRACE] Guard oracle trace -> ") + c.file + "\n");
        EXPECT_EQ(filesHere(), std::string(c.file) + " ");
        EXPECT_EQ(permissions(c.file), 0600u);
        EXPECT_GE(s_traceFd, 0);
        traceReset();
        fs::remove(c.file);
    }

    // Read once: a later change of the variable is not seen by this run.
    setSwitch("HALVO_GUARD_ORACLE_TRACE", "first.jsonl");
    EXPECT_STREQ(traceGuardOraclePath(), "first.jsonl");
    setenv("HALVO_GUARD_ORACLE_TRACE", "second.jsonl", 1);
    EXPECT_STREQ(traceGuardOraclePath(), "first.jsonl");
}

TEST_F(PortTrace, WithTheStateTraceGivenTheGuardOracleOpensNothingButKeepsTheHooksOn) {
    setSwitch("HALVO_GUARD_ORACLE_TRACE", "1");
    pcSetTraceStatePath("t.jsonl");
    EXPECT_TRUE(portTraceActive());
    EXPECT_EQ(init(), "[TRACE] State trace -> t.jsonl\n");
    EXPECT_EQ(filesHere(), "t.jsonl ");
    EXPECT_EQ(permissions("t.jsonl"), 0600u);

    pcSetTraceStatePath(nullptr);
    setSwitch("HALVO_GUARD_ORACLE_TRACE", nullptr);
    EXPECT_FALSE(portTraceActive());
}

TEST_F(PortTrace, EachStageDumpOpensItsFileAndTakesItsLines) {
    const struct {
        const char* name;
        const char* line;
        const char* (*path)();
        void (*write)(const char*, ...);
    } dumps[] = {
        {"HALVO_DUMP_MISSION_GATES", "[TRACE] Mission gates -> d.txt\n", traceMissionGateDumpPath,
         traceMissionGateDumpWriteLine},
        {"HALVO_DUMP_STAGE_PADS", "[TRACE] Stage pads -> d.txt\n", traceStagePadDumpPath, traceStagePadDumpWriteLine},
        {"HALVO_DUMP_STAGE_CHRS", "[TRACE] Stage chrs -> d.txt\n", traceStageChrDumpPath, traceStageChrDumpWriteLine},
    };
    for (const auto& d : dumps) {
        SCOPED_TRACE(d.name);
        traceReset();
        testsupport::clearSwitches(kTraceSwitches);

        // Set but empty: no file and no line, and its writer does nothing.
        setSwitch(d.name, "");
        EXPECT_EQ(d.path(), nullptr);
        EXPECT_EQ(init(), "");
        d.write("pad %d", 1);
        EXPECT_EQ(filesHere(), "");

        traceReset();
        setSwitch(d.name, "d.txt");
        ASSERT_TRUE(testsupport::writeFile(dir_ / "d.txt", "an earlier run's dump, longer than this one\n"));
        EXPECT_STREQ(d.path(), "d.txt");
        EXPECT_EQ(init(), d.line);
        EXPECT_FALSE(portTraceActive()); // the dumps alone turn on no hook
        d.write("pad %d at %s", 7, "x");
        d.write("end");
        portTraceShutdown();
        d.write("after the shutdown");
        EXPECT_EQ(readFile(dir_ / "d.txt"), "pad 7 at x\nend\n");
        fs::remove(dir_ / "d.txt");
    }
    EXPECT_FALSE(platformOutputsFailed());
}

TEST_F(PortTrace, AFileThatCannotBeOpenedIsReportedOnceFailsTheRunAndIsNotTriedAgain) {
    const struct {
        const char* what;
        const char* name; // the switch; null: the state trace path
        const char* line;
        bool hooksOn;
    } cases[] = {
        {"state trace", nullptr, "[TRACE] Failed to open missing/out for writing: No such file or directory\n", true},
        {"guard oracle", "HALVO_GUARD_ORACLE_TRACE",
         "[TRACE] Failed to open missing/out for guard oracle trace: No such file or directory\n", true},
        {"mission gates", "HALVO_DUMP_MISSION_GATES",
         "[TRACE] Failed to open missing/out for mission gate dump: No such file or directory\n", false},
        {"stage pads", "HALVO_DUMP_STAGE_PADS",
         "[TRACE] Failed to open missing/out for stage pad dump: No such file or directory\n", false},
        {"stage chrs", "HALVO_DUMP_STAGE_CHRS",
         "[TRACE] Failed to open missing/out for stage chr dump: No such file or directory\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        traceReset();
        platformRunOutputsReset();
        testsupport::clearSwitches(kTraceSwitches);
        pcSetTraceStatePath(nullptr);
        if (c.name) setSwitch(c.name, "missing/out");
        else pcSetTraceStatePath("missing/out");

        EXPECT_EQ(init(), c.line);
        EXPECT_TRUE(platformOutputsFailed());
        EXPECT_EQ(s_traceFd, -1);
        EXPECT_EQ(s_traceFileOpened, 0);
        // The hooks still record: they look at the paths asked for, not at the files.
        EXPECT_EQ(portTraceActive(), c.hooksOn);

        // Once the folder exists the file could be opened, but no traced frame tries again.
        fs::create_directory(dir_ / "missing");
        EXPECT_EQ(testsupport::captured([] {
                      traceInit();
                      portTraceFrame();
                  }),
                  "");
        EXPECT_FALSE(fs::exists(dir_ / "missing/out"));
        portTraceShutdown();
        fs::remove_all(dir_ / "missing");
    }
}

TEST_F(PortTrace, ASecondRunEmptiesTheTraceFile) {
    pcSetTraceStatePath("t.jsonl");
    init();
    ASSERT_GE(s_traceFd, 0);
    ASSERT_EQ(write(s_traceFd, "{\"frame\":1}\n", 12), 12);
    traceReset();
    EXPECT_EQ(readFile(dir_ / "t.jsonl"), "{\"frame\":1}\n");

    EXPECT_EQ(init(), "[TRACE] State trace -> t.jsonl\n");
    EXPECT_EQ(readFile(dir_ / "t.jsonl"), "");
    EXPECT_EQ(permissions("t.jsonl"), 0600u);
    // The launcher's children never inherit it.
    EXPECT_EQ(fcntl(s_traceFd, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
}

TEST_F(PortTrace, TheShutdownClosesTheTraceFilesOnlyOnceOneOpened) {
    pcSetTraceStatePath("t.jsonl");
    setSwitch("HALVO_DUMP_STAGE_PADS", "pads.txt");
    init();
    const int fd = s_traceFd;
    ASSERT_GE(fd, 0);
    ASSERT_NE(s_stagePadDumpFile, nullptr);
    traceStagePadDumpWriteLine("pad %d", 3);

    portTraceShutdown();
    EXPECT_EQ(s_traceFd, -1);
    EXPECT_EQ(fcntl(fd, F_GETFD), -1);
    EXPECT_EQ(errno, EBADF);
    EXPECT_EQ(s_stagePadDumpFile, nullptr);
    EXPECT_EQ(readFile(dir_ / "pads.txt"), "pad 3\n");
    EXPECT_FALSE(platformOutputsFailed());

    // Nothing of the trace family opened: a descriptor in the slot is not the shutdown's to close.
    traceReset();
    const int other = open("/dev/null", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    s_traceFd = other;
    portTraceShutdown();
    EXPECT_EQ(s_traceFd, other);
    EXPECT_NE(fcntl(other, F_GETFD), -1);
    close(other);
    s_traceFd = -1;
}

} // namespace
