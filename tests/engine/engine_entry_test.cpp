// The engine entry: the boot's steps in order (seen by their effects), exit codes and the automation
// environment.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/engine_entry.h"
#include "platform/config/config.h"
#include "platform/savedir/savedir.h"
#include "support/switches.h"
#include "support/temp_dir.h"
#include "support/tree_dirs.h"

namespace {

// What the boot has done so far, seen from outside when each step starts.
struct BootEffects {
    bool parsed = false;         // the options are read
    bool saveDirMade = false;    // the --savedir folder exists
    bool settingsFile = false;   // halvo.ini was written into it (none was there to read)
    bool presetApplied = false;  // --remaster's rows are in the settings
    bool overridesApplied = false; // the environment and --config-override values are in the settings
    bool startLine = false;      // "[HALVO-PC] Starting..." is on standard output
    bool operator==(const BootEffects&) const = default;
};

std::ostream& operator<<(std::ostream& os, const BootEffects& e) {
    return os << "parsed=" << e.parsed << " saveDirMade=" << e.saveDirMade << " settingsFile=" << e.settingsFile
              << " presetApplied=" << e.presetApplied << " overridesApplied=" << e.overridesApplied
              << " startLine=" << e.startLine;
}

struct StepSeen {
    std::string step;
    BootEffects effects;
};

std::vector<StepSeen> g_seen;
std::filesystem::path g_saveDir;
std::filesystem::path g_stdoutFile;

int32_t intSetting(const char* key, int32_t* source) {
    const SettingRecord* r = settingsFind(key);
    *source = r ? r->overrideSource : -1;
    return r && r->storage ? *static_cast<const int32_t*>(r->storage) : INT32_MIN;
}

void recordEffects(const char* step) {
    BootEffects e;
    e.parsed = g_pcBootOptions.saveDir != nullptr;
    e.saveDirMade = std::filesystem::is_directory(g_saveDir);
    // The run is a preset run, which writes no halvo.ini: the settings step shows in its line instead.
    std::fflush(stdout);
    e.settingsFile = testsupport::readFile(g_stdoutFile).find("[CONFIG] No config file found") != std::string::npos;
    int32_t source = 0;
    e.presetApplied = intSetting("Video.Ssao", &source) == 1 && source == SETTING_SOURCE_REMASTER;
    int32_t envSource = 0, cliSource = 0;
    e.overridesApplied = intSetting("Video.WindowY", &envSource) == 23 && envSource == SETTING_SOURCE_ENV &&
                         intSetting("Video.Display", &cliSource) == 5;
    std::fflush(stdout);
    e.startLine = testsupport::readFile(g_stdoutFile).find("[HALVO-PC] Starting...") != std::string::npos;
    g_seen.push_back({step, e});
}

// Runs the entry with the given arguments in a temporary working directory and HOME.
class EngineEntry : public ::testing::Test {
protected:
    void SetUp() override {
        old_cwd_ = std::filesystem::current_path();
        ASSERT_EQ(chdir(dir_.str().c_str()), 0);
        setenv("HOME", dir_.str().c_str(), 1);
        testsupport::clearSwitches({"HALVO_BACKGROUND", "HALVO_NO_INPUT_GRAB", "HALVO_SHOW_AUTOMATION_WINDOW"});
        testsupport::setSwitch("HALVO_NO_CRASH_HANDLER", "1");
        pcCommandLineReset();
        g_seen.clear();
    }
    void TearDown() override {
        bootSetStepObserver(nullptr);
        savedirResetForTest(); // the folder chosen here goes with the temporary directory
        std::filesystem::current_path(old_cwd_);
    }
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

TEST_F(EngineEntry, BootStepsRunInTheirFixedOrder) {
    g_saveDir = dir_ / "saves";
    g_stdoutFile = dir_ / "stdout.txt";
    savedirResetForTest();
    testsupport::setSwitch("HALVO_WINDOW_Y", "23");
    bootSetStepObserver(recordEffects);
    // Standard output goes to a file the observer can read while the boot runs.
    std::fflush(stdout);
    const int savedOut = dup(1);
    const int file = open(g_stdoutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(file, 0);
    dup2(file, 1);
    close(file);
    testing::internal::CaptureStderr();
    const int rc = run({"--rom", "missing.z64", "--savedir", g_saveDir.string(), "--remaster", "--config-override",
                        "Video.Display=5"});
    const std::string err = testing::internal::GetCapturedStderr();
    std::fflush(stdout);
    dup2(savedOut, 1);
    close(savedOut);
    testsupport::setSwitch("HALVO_WINDOW_Y", nullptr);
    EXPECT_EQ(rc, 1);
    EXPECT_NE(err.find("[HALVO-PC] Failed to load ROM: missing.z64"), std::string::npos) << err;

    // Each step starts with exactly the effects of the steps before it.
    const std::vector<std::string> steps = {"parse", "tapes", "savedir", "settings", "presets", "env", "start-line", "rom"};
    BootEffects want;
    std::vector<StepSeen> expected;
    for (const std::string& step : steps) {
        expected.push_back({step, want});
        if (step == "parse") want.parsed = true;
        if (step == "savedir") want.saveDirMade = true;
        if (step == "settings") want.settingsFile = true;
        if (step == "presets") want.presetApplied = true;
        if (step == "env") want.overridesApplied = true;
        if (step == "start-line") want.startLine = true;
    }
    ASSERT_EQ(g_seen.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(g_seen[i].step, expected[i].step) << i;
        EXPECT_EQ(g_seen[i].effects, expected[i].effects) << "at the start of step " << expected[i].step;
    }
}

TEST_F(EngineEntry, AutomationRunsHideTheWindowUnlessAskedToShowIt) {
    EXPECT_EQ(run({"--trace-state", "t.jsonl", "--rom", "missing.z64"}), 1);
    ASSERT_NE(std::getenv("HALVO_BACKGROUND"), nullptr);
    EXPECT_STREQ(std::getenv("HALVO_NO_INPUT_GRAB"), "1");

    testsupport::clearSwitches({"HALVO_BACKGROUND", "HALVO_NO_INPUT_GRAB"});
    testsupport::setSwitch("HALVO_SHOW_AUTOMATION_WINDOW", "1");
    pcCommandLineReset();
    EXPECT_EQ(run({"--trace-state", "t.jsonl", "--rom", "missing.z64"}), 1);
    EXPECT_EQ(std::getenv("HALVO_BACKGROUND"), nullptr);
}

TEST_F(EngineEntry, InformationalRunsNeedNoImage) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(run({"--list-settings"}), 0);
    testing::internal::GetCapturedStdout();
    pcCommandLineReset();
    testing::internal::CaptureStdout();
    EXPECT_EQ(run({"--list-switches"}), 0);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("HALVO_VERBOSE "), std::string::npos) << out;
}

using EngineEntryDeathTest = EngineEntry;

TEST_F(EngineEntryDeathTest, NoImageFoundPrintsTheHelpAndExitsOne) {
    EXPECT_EXIT(std::exit(run({})), ::testing::ExitedWithCode(1),
                "\\[HALVO-PC\\] No Quellspar ROM found\\.\n  \\* Place your ROM next to the executable");
    // The file it sends the user to is one the project has.
    EXPECT_EXIT(std::exit(run({})), ::testing::ExitedWithCode(1), "own legally-dumped ROM \\(see README\\.md\\)");
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(testsupport::sourceDir()) / "README.md"));
}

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
