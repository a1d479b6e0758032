// A run that could not do what it was asked never ends with 0, in the program as scripts run it:
// outputs that cannot be written, option values that are not wholly what the option takes, and a
// save folder whose parents are missing.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/standard_image.h"
#include "support/temp_dir.h"
#include "support/text_lines.h"
#include "tools/fixture/fixture.h"

namespace fs = std::filesystem;

namespace {

using testsupport::ProgramOptions;
using testsupport::ProgramRun;
using testsupport::readFile;
using testsupport::runProgram;
using testsupport::TempDir;
using testsupport::writeFile;

// A small window at scale 1 keeps the software renderer's frames cheap; settings stay in the run's folder.
const std::vector<std::string> kQuickStage = {
    "fixture.z64", "--savedir", ".", "--level", "facility", "--deterministic", "--screenshot-frame", "3",
    "--screenshot-exit", "--config-override", "Video.WindowWidth=320", "--config-override",
    "Video.WindowHeight=240", "--config-override", "Video.RenderScale=1"};

ProgramOptions options(std::vector<std::string> env = {}) {
    ProgramOptions o;
    o.unsetEnv = {"HALVO_SIM_HASH_DUMP", "HALVO_AUDIO_TRACE", "HALVO_SIM_HASH_PER_REGION", "APPDATA"};
    o.setEnv = std::move(env);
    o.limit = std::chrono::seconds(300);
    return o;
}

bool writeImage(const TempDir& dir) {
    return fixture::fxWriteFile(testsupport::standardImage(), (dir / "fixture.z64").string(), fixture::ByteOrder::Z64);
}

// The lines of the log holding every one of the texts.
size_t linesWith(const std::string& log, const std::vector<std::string>& texts) {
    size_t n = 0;
    for (const std::string& line : testsupport::linesOf(log)) {
        bool all = true;
        for (const std::string& t : texts) all &= line.find(t) != std::string::npos;
        n += all;
    }
    return n;
}

std::vector<std::string> with(std::vector<std::string> args, const std::vector<std::string>& extra) {
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
}

// Runs the cases a few at a time: each is a program run of its own in a folder of its own.
template <typename Case>
void runInBatches(const std::vector<Case>& cases, const std::function<void(const Case&)>& one) {
    constexpr size_t kAtOnce = 4;
    for (size_t i = 0; i < cases.size(); i += kAtOnce) {
        std::vector<std::future<void>> batch;
        for (size_t j = i; j < cases.size() && j < i + kAtOnce; ++j)
            batch.push_back(std::async(std::launch::async, [&, j] { one(cases[j]); }));
        for (auto& f : batch) f.get();
    }
}

} // namespace

TEST(ProgramOutputs, AnOutputThatCannotBeWrittenFailsTheRunAndTheOthersAreStillWritten) {
    struct Output {
        const char* name;
        // The arguments or variables that ask for it at `path`.
        std::vector<std::string> (*args)(const std::string& path);
        std::vector<std::string> (*env)(const std::string& path);
    };
    const Output outputs[] = {
        {"state hash report", [](const std::string& p) { return std::vector<std::string>{"--sim-state-hash-out", p}; },
         [](const std::string&) { return std::vector<std::string>{}; }},
        {"state trace", [](const std::string& p) { return std::vector<std::string>{"--trace-state", p}; },
         [](const std::string&) { return std::vector<std::string>{}; }},
        {"tape", [](const std::string& p) { return std::vector<std::string>{"--record-tape", p}; },
         [](const std::string&) { return std::vector<std::string>{}; }},
        {"pool dump", [](const std::string&) { return std::vector<std::string>{"--sim-state-hash-out", "h.json"}; },
         [](const std::string& p) { return std::vector<std::string>{"HALVO_SIM_HASH_DUMP=" + p}; }},
        {"JSON-lines trace", [](const std::string&) { return std::vector<std::string>{}; },
         [](const std::string& p) { return std::vector<std::string>{"HALVO_AUDIO_TRACE=" + p}; }},
    };
    struct Kind {
        const char* name;
        const char* path;
        const char* reason;
        void (*make)(const TempDir& dir);
    };
    const Kind kinds[] = {
        {"missing folder", "missing/out", "No such file or directory", [](const TempDir&) {}},
        {"a file where the folder should be", "plain/out", "Not a directory",
         [](const TempDir& d) { writeFile(d / "plain", "x"); }},
        {"a folder where the file should be", "folder", "Is a directory",
         [](const TempDir& d) { fs::create_directory(d / "folder"); }},
    };
    struct Case {
        const Output* output;
        const Kind* kind;
    };
    std::vector<Case> cases;
    for (const Output& o : outputs)
        for (const Kind& k : kinds) cases.push_back({&o, &k});
    // The screenshot itself, with a folder of its name in the way.
    const Output screenshot = {"screenshot", [](const std::string&) { return std::vector<std::string>{}; },
                               [](const std::string&) { return std::vector<std::string>{}; }};
    const Kind shotFolder = {"a folder where the screenshot should be", "screenshot_000.bmp", "Is a directory",
                             [](const TempDir& d) { fs::create_directory(d / "screenshot_000.bmp"); }};
    cases.push_back({&screenshot, &shotFolder});

    runInBatches<Case>(cases, [&](const Case& c) {
        SCOPED_TRACE(std::string(c.output->name) + ", " + c.kind->name);
        TempDir dir;
        ASSERT_TRUE(writeImage(dir));
        c.kind->make(dir);
        const bool isHash = c.output == &outputs[0];
        // Another output of the same run, which must still be written.
        std::vector<std::string> args = with(kQuickStage, c.output->args(c.kind->path));
        if (!isHash && c.output != &outputs[3]) args = with(args, {"--sim-state-hash-out", "other.json"});
        if (isHash) args = with(args, {"--screenshot-label", "other"});
        const ProgramRun run = runProgram(dir.str(), args, options(c.output->env(c.kind->path)));
        EXPECT_EQ(run.exitCode, 1) << run.log; // "an output could not be written"
        EXPECT_EQ(linesWith(run.log, {c.kind->path, c.kind->reason}), 1u) << run.log;
        EXPECT_NE(run.log.find("Auto-screenshot complete, exiting."), std::string::npos) << run.log;
        if (c.output == &outputs[3]) {
            EXPECT_NE(readFile(dir / "h.json").find("\"hash\""), std::string::npos);
        } else if (isHash) {
            EXPECT_TRUE(fs::is_regular_file(dir / "screenshot_other.bmp"));
        } else {
            EXPECT_NE(readFile(dir / "other.json").find("\"hash\""), std::string::npos) << run.log;
        }
        if (c.output != &screenshot && !isHash) { EXPECT_TRUE(fs::is_regular_file(dir / "screenshot_000.bmp")); }
        EXPECT_TRUE(testsupport::temporaryFilesIn(dir.path()).empty());
    });
}

TEST(ProgramOutputs, OptionValuesAreReadWholeAndABadOneEndsTheRunBeforeAnythingStarts) {
    const std::string longLabel(300, 'l');
    const struct {
        std::vector<std::string> args;
        const char* line;
    } bad[] = {
        {{"--screenshot-frame", "12abc"}, "Invalid --screenshot-frame value '12abc'"},
        {{"--screenshot-frame", " 12"}, "Invalid --screenshot-frame value ' 12'"},
        {{"--screenshot-frame", "1e9"}, "Invalid --screenshot-frame value '1e9'"},
        {{"--screenshot-game-timer", "abc"}, "Invalid --screenshot-game-timer value 'abc'"},
        {{"--stage-id", "nonsense"}, "Invalid --stage-id value 'nonsense'"},
        {{"--screenshot-label", longLabel}, "Invalid --screenshot-label value"},
        {{"--screenshot-label", "shots/run1"}, "Invalid --screenshot-label value 'shots/run1'"},
        {{"--screenshot-frame", "3", "--level"}, "[HALVO-PC] --level needs a value."},
        {{"--config-override", "Video.FovY=7O"}, "[CONFIG] Video.FovY=7O is not a number"},
        {{"--config-set", "Video.Gamma=1,3"}, "[CONFIG] Video.Gamma=1,3 is not a number"},
        {{"--savedir", ""}, "[HALVO-PC] --savedir needs a folder; an empty value is refused."},
        {{"--faithful", "--config-set", "Video.FovY=70"},
         "[CONFIG] --faithful is a read-only session; --config-set/--reset-config cannot be saved in it"},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.line);
        TempDir dir;
        ASSERT_TRUE(writeImage(dir));
        ASSERT_TRUE(writeFile(dir / "halvo.ini", "[Video]\nGamma=1.2\n"));
        // An automation option keeps the launcher out of the way.
        const ProgramRun run =
            runProgram(dir.str(), with({"fixture.z64", "--savedir", ".", "--deterministic"}, c.args), options());
        EXPECT_EQ(run.exitCode, 2) << run.log;
        EXPECT_EQ(linesWith(run.log, {c.line}), 1u) << run.log;
        EXPECT_EQ(run.log.find("Starting..."), std::string::npos) << run.log;
        EXPECT_EQ(readFile(dir / "halvo.ini"), "[Video]\nGamma=1.2\n");
    }

    // The forms the options take still run: names and numbers of a stage, decimal frames and times.
    const struct {
        std::vector<std::string> args;
        const char* startLine;
        const char* picture;
    } good[] = {
        {{"--level", "34", "--screenshot-frame", "3", "--screenshot-label", "by-number_1.0"},
         "[HALVO-PC] Start stage: Facility (mission 2, LEVELID 34)", "screenshot_by-number_1.0.bmp"},
        {{"--level", "Facility", "--screenshot-game-timer", "0"}, "[HALVO-PC] Start stage: Facility",
         "screenshot_000.bmp"},
        {{"--stage-id", "34", "--screenshot-frame", "2"}, "[HALVO-PC] Start stage: Facility", "screenshot_000.bmp"},
    };
    std::vector<size_t> indexes = {0, 1, 2};
    runInBatches<size_t>(indexes, [&](const size_t& i) {
        const auto& c = good[i];
        SCOPED_TRACE(c.picture);
        TempDir dir;
        ASSERT_TRUE(writeImage(dir));
        std::vector<std::string> args = with({"fixture.z64", "--savedir", ".", "--deterministic", "--screenshot-exit",
                                              "--config-override", "Video.WindowWidth=320", "--config-override",
                                              "Video.WindowHeight=240", "--config-override", "Video.RenderScale=1"},
                                             c.args);
        const ProgramRun run = runProgram(dir.str(), args, options());
        EXPECT_EQ(run.exitCode, 0) << run.log;
        EXPECT_NE(run.log.find(c.startLine), std::string::npos) << run.log;
        EXPECT_TRUE(fs::is_regular_file(dir / c.picture)) << run.log;
    });
}

TEST(ProgramOutputs, ASaveFolderWithMissingParentsIsCreatedOrRefused) {
    TempDir dir;
    const ProgramRun made = runProgram(dir.str(), {"--savedir", "deep/er/saves", "--config-set", "Video.FovY=70"},
                                       options({"HOME=" + dir.str()}));
    EXPECT_EQ(made.exitCode, 0) << made.log;
    EXPECT_NE(readFile(dir / "deep/er/saves/halvo.ini").find("FovY=70\n"), std::string::npos) << made.log;

    ASSERT_TRUE(writeFile(dir / "plain", "x"));
    const ProgramRun refused = runProgram(dir.str(), {"--savedir", "plain/saves", "--config-set", "Video.FovY=70"},
                                          options({"HOME=" + dir.str()}));
    EXPECT_EQ(refused.exitCode, 2) << refused.log;
    EXPECT_EQ(linesWith(refused.log, {"[SAVEDIR] Cannot create the save folder plain/saves/: Not a directory"}), 1u)
        << refused.log;
    EXPECT_EQ(readFile(dir / "plain"), "x");
}

// A run asked for a screenshot that the scripted exit frame ends first has not written it: code 1 and
// one line. An exit frame after the screenshot changes nothing.
TEST(ProgramOutputs, AnExitFrameBeforeTheScreenshotFailsTheRun) {
    const struct {
        const char* exitFrame;
        bool screenshotExit; // a screenshot asked for without --screenshot-exit is missed all the same
        int exitCode;
        bool picture;
    } cases[] = {{"5", true, 1, false}, {"40", true, 0, true}, {"5", false, 1, false}, {"40", false, 0, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.exitFrame) + (c.screenshotExit ? " with --screenshot-exit" : ""));
        TempDir dir;
        ASSERT_TRUE(writeImage(dir));
        std::vector<std::string> args = kQuickStage;
        args[std::find(args.begin(), args.end(), "--screenshot-frame") - args.begin() + 1] = "20";
        if (!c.screenshotExit) args.erase(std::find(args.begin(), args.end(), "--screenshot-exit"));
        const ProgramRun run = runProgram(dir.str(), args, options({std::string("HALVO_AUTO_EXIT_FRAME=") + c.exitFrame}));
        EXPECT_EQ(run.exitCode, c.exitCode) << run.log;
        EXPECT_EQ(fs::exists(dir / "screenshot_000.bmp"), c.picture) << run.log;
        EXPECT_EQ(linesWith(run.log, {"[HALVO-PC] HALVO_AUTO_EXIT_FRAME=5 ended the run before --screenshot-frame 20: "
                                      "no screenshot was written"}),
                  c.picture ? 0u : 1u)
            << run.log;
    }
}

// Outputs that fail in ways a plain open does not show: a folder of outputs that is not there (never
// made for the run) and a disk that fills while the state trace is written (here a limit on file sizes,
// the run's log included, in place of a small disk).
TEST(ProgramOutputs, AMissingOutputFolderOrAFullDiskFailsTheRun) {
    const struct {
        const char* what;
        std::vector<std::string> env;
        std::vector<std::string> args;
        long fileSizeLimit;
        const char* line;
        size_t atLeast, atMost; // lines with `line`
    } cases[] = {
        // The series' line at every due frame (here every frame from 1 to 6).
        {"a series folder that is not there",
         {"HALVO_SCREENSHOT_SERIES_DIR=missing", "HALVO_SCREENSHOT_SERIES_EVERY=1"},
         {},
         0,
         " failed=fopen path=\"missing/capture_f",
         5,
         7},
        {"a manifest folder that is not there",
         {"HALVO_DUMP_TEXMANIFEST=1", "HALVO_DUMP_SETTEX_DIR=missing"},
         {},
         0,
         "gfx_texmanifest_emit: cannot open missing/halvo.texmanifest.csv for append; manifest rows will be retried",
         1,
         1},
        {"a state trace on a disk of 16 KiB", {}, {"--trace-state", "t.jsonl"}, 16 << 10,
         "[TRACE] cannot write t.jsonl: File too large", 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        ASSERT_TRUE(writeImage(dir));
        // No screenshot: its picture would not fit the small disk either.
        std::vector<std::string> args = {"fixture.z64", "--savedir", ".", "--level", "facility", "--deterministic",
                                         "--config-override", "Video.WindowWidth=320", "--config-override",
                                         "Video.WindowHeight=240", "--config-override", "Video.RenderScale=1"};
        args = with(args, c.args);
        ProgramOptions o = options(with(c.env, {"HALVO_AUTO_EXIT_FRAME=6"}));
        o.fileSizeLimit = c.fileSizeLimit;
        const ProgramRun run = runProgram(dir.str(), args, o);
        EXPECT_EQ(run.exitCode, 1) << run.log; // "an output could not be written"
        const size_t said = linesWith(run.log, {c.line});
        EXPECT_GE(said, c.atLeast) << run.log;
        EXPECT_LE(said, c.atMost) << run.log;
        EXPECT_FALSE(fs::exists(dir / "missing"));
        if (c.fileSizeLimit) { EXPECT_EQ(fs::file_size(dir / "t.jsonl"), size_t(c.fileSizeLimit)); }
    }
}
