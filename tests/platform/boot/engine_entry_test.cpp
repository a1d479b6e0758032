// The engine entry: boot order, exit codes and the automation environment.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/boot/engine_entry.h"
#include "platform/config/config.h"
#include "support/switches.h"
#include "support/temp_dir.h"

namespace {

// The boot calls its step observer with a name, recordStep appends it here, and a test compares
// the list as a whole. The observer is a plain function pointer, so the list has to be a global;
// SetUp empties it for the next test.
std::vector<std::string> g_steps;

void recordStep(const char* s) { g_steps.push_back(s); }

// Runs the entry with the given arguments in a temporary working directory and HOME.
class EngineEntry : public ::testing::Test {
protected:
    // The old folder is noted before chdir, because TearDown has to leave the temporary folder
    // before dir_ is destroyed.
    void SetUp() override {
        old_cwd_ = std::filesystem::current_path();
        ASSERT_EQ(chdir(dir_.str().c_str()), 0);
        setenv("HOME", dir_.str().c_str(), 1);
        testsupport::clearSwitches({"HALVO_BACKGROUND", "HALVO_NO_INPUT_GRAB", "HALVO_SHOW_AUTOMATION_WINDOW"});
        testsupport::setSwitch("HALVO_NO_CRASH_HANDLER", "1");
        // Parsed options live in globals that outlast a run, so what an earlier test parsed has to
        // be cleared here.
        pcCommandLineReset();
        g_steps.clear();
    }
    void TearDown() override {
        bootSetStepObserver(nullptr);
        std::filesystem::current_path(old_cwd_);
    }
    // The entry wants a C argument list. The pointers are taken after the insert, which may move
    // the strings, and the closing null is not counted in argc.
    int run(std::vector<std::string> args) {
        args.insert(args.begin(), "halvo");
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        return orvex_headless_main(int(args.size()), argv.data());
    }
    testsupport::TempDir dir_;
    std::filesystem::path old_cwd_;
};

} // namespace

// The missing image makes the run return 1 at the "rom" step, so the list ends there and no game
// starts.
TEST_F(EngineEntry, BootStepsRunInTheirFixedOrder) {
    bootSetStepObserver(recordStep);
    testing::internal::CaptureStderr();
    EXPECT_EQ(run({"--rom", "missing.z64"}), 1);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("[HALVO-PC] Failed to load ROM: missing.z64"), std::string::npos) << err;
    const std::vector<std::string> want = {"parse", "tapes", "savedir", "settings", "presets", "env", "start-line", "rom"};
    EXPECT_EQ(g_steps, want);
}

TEST_F(EngineEntry, AutomationRunsHideTheWindowUnlessAskedToShowIt) {
    EXPECT_EQ(run({"--trace-state", "t.jsonl", "--rom", "missing.z64"}), 1);
    ASSERT_NE(std::getenv("HALVO_BACKGROUND"), nullptr);
    EXPECT_STREQ(std::getenv("HALVO_NO_INPUT_GRAB"), "1");

    // The first run set these variables in this very process. Left in place, they would make the
    // last check fail whatever the second run did.
    testsupport::clearSwitches({"HALVO_BACKGROUND", "HALVO_NO_INPUT_GRAB"});
    testsupport::setSwitch("HALVO_SHOW_AUTOMATION_WINDOW", "1");
    pcCommandLineReset();
    EXPECT_EQ(run({"--trace-state", "t.jsonl", "--rom", "missing.z64"}), 1);
    EXPECT_EQ(std::getenv("HALVO_BACKGROUND"), nullptr);
}

// The temporary folder holds no image, yet the result is 0. The capture just keeps the list of
// settings out of the test's output.
TEST_F(EngineEntry, InformationalRunsNeedNoImage) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(run({"--list-settings"}), 0);
    testing::internal::GetCapturedStdout();
}

using EngineEntryDeathTest = EngineEntry;

TEST_F(EngineEntryDeathTest, NoImageFoundPrintsTheHelpAndExitsOne) {
    // run returns its code, and std::exit turns that into the child's exit status. Working folder
    // and HOME are both the empty temporary folder, so the search comes back without an image.
    EXPECT_EXIT(std::exit(run({})), ::testing::ExitedWithCode(1),
                "\\[HALVO-PC\\] No Quellspar ROM found\\.\n  \\* Place your ROM next to the executable");
}

// The messages are regular expressions, hence the escaped parentheses. No case names an image, so
// a 2 here also shows that these conflicts are reported ahead of the missing image, which would
// give 1.
TEST_F(EngineEntryDeathTest, ConflictingTapesAndPresetsExitTwo) {
    struct Case { std::vector<std::string> args; const char* message; };
    const Case cases[] = {
        {{"--record-tape", "a.tape", "--play-tape", "b.tape"}, "--record-tape and --play-tape are mutually exclusive"},
        {{"--record-tape", "a.tape"}, "--record-tape/--play-tape require --level \\(direct boot\\)"},
        {{"--faithful", "--remaster"}, "--faithful, --faithful-hd, and --remaster are mutually exclusive"},
    };
    for (const Case& c : cases) {
        pcCommandLineReset();
        EXPECT_EXIT(std::exit(run(c.args)), ::testing::ExitedWithCode(2), c.message) << c.args[0];
    }
}
