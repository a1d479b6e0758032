// Input tapes and the state hash in the program as users run it, on the standard fixture image and
// stage: tapes that do not fit the run are refused with their reason, played tapes end the run with
// their code, and a recorded run replays in another process to the same hash.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "support/hash_report.h"
#include "support/run_program.h"
#include "support/standard_image.h"
#include "support/temp_dir.h"
#include "support/text_pattern.h"
#include "tools/fixture/fixture.h"
#include "tools/fixture/fixture_setup.h"
#include "tools/fixture/fixture_stage.h"
#include "tools/fixture/fixture_tape.h"
#include "formats/input_tape_format.h"

namespace {

using fixture::FxTape;
using testsupport::ProgramOptions;
using testsupport::ProgramRun;
using testsupport::readFile;
using testsupport::runProgram;
using testsupport::TempDir;
using testsupport::writeFile;

// A small window at scale 1 keeps the software renderer's frames cheap; the settings file stays out of
// the way of the user's.
const std::vector<std::string> kSmallWindow = {"--savedir", ".", "--config-override", "Video.WindowWidth=320",
                                               "--config-override", "Video.WindowHeight=240", "--config-override",
                                               "Video.RenderScale=1"};

ProgramOptions options(std::vector<std::string> env = {}) {
    ProgramOptions o;
    o.unsetEnv = {"HALVO_AUTO_FORWARD", "HALVO_AUTO_LEFT", "HALVO_AUTO_FIRE", "HALVO_AUTO_RELOAD",
                  "HALVO_AUTO_LOOK_RIGHT", "HALVO_AUTO_RNG_SEED_SCRIPT", "HALVO_SIM_HASH_PER_REGION",
                  "HALVO_SIM_HASH_EVERY_FRAME", "HALVO_SIM_HASH_DUMP", "HALVO_DETERMINISTIC_SPEEDFRAMES",
                  "HALVO_UNCAP_FUZZ"};
    o.setEnv = std::move(env);
    o.limit = std::chrono::seconds(300);
    return o;
}

bool writeImage(const TempDir& dir) {
    return fixture::fxWriteFile(testsupport::standardImage(), (dir / "fixture.z64").string(), fixture::ByteOrder::Z64);
}

// The standard image with its guard on the setup's patrol list instead of the idle one.
bool writePatrolImage(const TempDir& dir) {
    fixture::Image img = testsupport::standardImage();
    fixture::FxSetupOptions setup = fixture::fxStageSetup();
    const auto list = fixture::fxStageObjectList(fixture::fxstage::kGuardPatrolList);
    std::copy(list.begin(), list.end(), setup.extraPropDefs.begin());
    return fixture::fxPutStageSetups(img, setup, fixture::fxStageMpSetup()) &&
           fixture::fxWriteFile(img, (dir / "fixture.z64").string(), fixture::ByteOrder::Z64);
}

bool writeTape(const TempDir& dir, const std::string& name, const std::vector<uint8_t>& bytes) {
    return writeFile(dir / name, std::string(bytes.begin(), bytes.end()));
}

ProgramRun play(const TempDir& dir, const std::string& tape, std::vector<std::string> extra = {},
                std::vector<std::string> env = {}) {
    std::vector<std::string> args = {"fixture.z64", "--level", "facility", "--play-tape", tape};
    args.insert(args.end(), kSmallWindow.begin(), kSmallWindow.end());
    args.insert(args.end(), extra.begin(), extra.end());
    return runProgram(dir.str(), args, options(std::move(env)));
}

std::string hashOf(const std::string& report) { return testsupport::hashOfReport(report); }

// The report's "frame", or -1 when it has none.
int frameOf(const std::string& report) {
    const std::vector<std::string> m = testsupport::TextPattern("\"frame\": (-?[0-9]+),").search(report);
    return m.empty() ? -1 : std::stoi(m[1]);
}

size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

FxTape twoTicks(void (*edit)(FxTape&)) {
    FxTape t = fixture::fxTwoTickTape();
    if (edit) edit(t);
    return t;
}

TEST(InputTapeRun, TapesThatDoNotFitTheRunAreRefusedAndPlayedTapesEndWithTheirCode) {
    TempDir dir;
    ASSERT_TRUE(writeImage(dir));
    const std::vector<uint8_t> good = fixture::fxTapeBytes(fixture::fxTwoTickTape());
    const struct {
        const char* what;
        std::vector<uint8_t> tape;
        int exitCode;
        std::vector<std::string> lines; // each once
        std::vector<std::string> absent;
    } cases[] = {
        {"version 2", fixture::fxTapeBytes(twoTicks([](FxTape& t) { t.version = 2; })), 2,
         {"[INPUT-TAPE] ERROR: cannot read tape t.tape: version 2, expected 1\n"},
         {"playback <-"}},
        {"channels 0", fixture::fxTapeBytes(twoTicks([](FxTape& t) { t.channels = 0; })), 2,
         {"[INPUT-TAPE] ERROR: cannot read tape t.tape: 0 channels, expected 1 to 4\n"},
         {}},
        {"channels 5", fixture::fxTapeBytes(twoTicks([](FxTape& t) { t.channels = 5; })), 2,
         {"[INPUT-TAPE] ERROR: cannot read tape t.tape: 5 channels, expected 1 to 4\n"},
         {}},
        {"wrong magic", fixture::fxTapeBytes(twoTicks([](FxTape& t) { t.magic = "HKVTAPE0"; })), 2,
         {"[INPUT-TAPE] ERROR: cannot read tape t.tape: not an input tape (bad magic)\n"},
         {}},
        {"16,777,217 ticks", fixture::fxTapeBytes(twoTicks([](FxTape& t) { t.tickCount = 0x1000001; })), 2,
         {"[INPUT-TAPE] ERROR: cannot read tape t.tape: 16777217 ticks, more than a tape holds (16777216)\n"},
         {}},
        {"16,777,216 ticks in a short file", fixture::fxTapeBytes(twoTicks([](FxTape& t) { t.tickCount = 0x1000000; })),
         2,
         {"[INPUT-TAPE] ERROR: cannot read tape t.tape: truncated: 88 bytes, 16777216 ticks need 335544368\n"},
         {"more than a tape holds"}},
        {"one record short", std::vector<uint8_t>(good.begin(), good.end() - 20), 2,
         {"[INPUT-TAPE] ERROR: cannot read tape t.tape: truncated: 68 bytes, 2 ticks need 88\n"},
         {}},
        {"another stage", fixture::fxTapeBytes(twoTicks([](FxTape& t) { t.stage = 35; })), 2,
         {"[INPUT-TAPE] ERROR: tape level 35 != requested --level 34\n"}, {"playback <-", "playback complete"}},
        // Played at another difficulty than it was recorded at, the replay would drift from its first tick.
        {"another difficulty", fixture::fxTapeBytes(twoTicks([](FxTape& t) { t.difficulty = 2; })), 2,
         {"[INPUT-TAPE] ERROR: tape difficulty 2 != this run's difficulty 0; play it with --difficulty 2\n"},
         {"playback <-", "playback complete"}},
        {"another seed", fixture::fxTapeBytes(twoTicks([](FxTape& t) { t.seed = 1; })), 2,
         {"[INPUT-TAPE] ERROR: tape seed 0x0000000000000001 != deterministic seed 0x0000000012345678\n"}, {}},
        {"trailing bytes", fixture::fxTapeBytes(twoTicks([](FxTape& t) { t.trailingBytes = 7; })), 0,
         {"[INPUT-TAPE] playback <- t.tape (level=34 diff=0 ticks=2 controllers=1)\n",
          "[INPUT-TAPE] playback complete: 2 ticks consumed\n"},
         {"WARNING"}},
        {"one channel", fixture::fxTapeBytes(twoTicks([](FxTape& t) { t.channels = 1; })), 0,
         {"[INPUT-TAPE] playback complete: 2 ticks consumed\n"}, {}},
        // A header the run cannot play, or nothing to play: refused before the first tick.
        {"no ticks", fixture::fxTapeBytes(twoTicks([](FxTape& t) { t.ticks.clear(); })), 2,
         {"[INPUT-TAPE] ERROR: cannot read tape t.tape: no ticks\n"}, {"playback complete"}},
        {"timer rate 30", fixture::fxTapeBytes(twoTicks([](FxTape& t) { t.timerRate = 30; })), 2,
         {"[INPUT-TAPE] ERROR: cannot read tape t.tape: a timer rate of 30, expected 60\n"}, {"playback <-"}},
        {"reserved word set", fixture::fxTapeBytes(twoTicks([](FxTape& t) { t.reserved = 7; })), 2,
         {"[INPUT-TAPE] ERROR: cannot read tape t.tape: reserved word 0x00000007, expected 0\n"}, {"playback <-"}},
        {"0 controllers", fixture::fxTapeBytes(twoTicks([](FxTape& t) { t.controllers = 0; })), 2,
         {"[INPUT-TAPE] ERROR: cannot read tape t.tape: 0 controllers, expected 1 to 4\n"}, {"playback <-"}},
        {"100 controllers", fixture::fxTapeBytes(twoTicks([](FxTape& t) { t.controllers = 100; })), 2,
         {"[INPUT-TAPE] ERROR: cannot read tape t.tape: 100 controllers, expected 1 to 4\n"}, {"playback <-"}},
        {"0xFFFFFFFF controllers", fixture::fxTapeBytes(twoTicks([](FxTape& t) { t.controllers = 0xFFFFFFFF; })), 2,
         {"[INPUT-TAPE] ERROR: cannot read tape t.tape: 4294967295 controllers, expected 1 to 4\n"}, {"playback <-"}},
        {"two samples in one poll",
         fixture::fxTapeBytes(twoTicks([](FxTape& t) {
             t.ticks.resize(5);
             const uint32_t timers[5] = {0, 0, 1, 1, 2};
             for (int i = 0; i < 5; ++i) t.ticks[i].timer = timers[i];
         })),
         4,
         {"[INPUT-TAPE] WARNING: tick misalignment at record ",
          "[INPUT-TAPE] playback complete: 5 ticks consumed (TICK MISALIGNMENT DETECTED)\n"},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(writeTape(dir, "t.tape", c.tape));
        const ProgramRun run = play(dir, "t.tape");
        EXPECT_EQ(run.exitCode, c.exitCode) << run.log;
        for (const std::string& line : c.lines) EXPECT_EQ(count(run.log, line), 1u) << line << "\n" << run.log;
        for (const std::string& text : c.absent) EXPECT_EQ(count(run.log, text), 0u) << text << "\n" << run.log;
    }
}

TEST(InputTapeRun, TheEndOfATapeWritesTheHashReportOfTheReplay) {
    TempDir dir;
    ASSERT_TRUE(writeImage(dir));
    ASSERT_TRUE(writeTape(dir, "t.tape", fixture::fxTapeBytes(fixture::fxTwoTickTape())));
    const ProgramRun run = play(dir, "t.tape", {"--sim-state-hash-out", "h.json"});
    ASSERT_EQ(run.exitCode, 0) << run.log;
    const std::string report = readFile(dir / "h.json");
    EXPECT_NE(report.find("\"replay\": \"tape\""), std::string::npos) << report;
    ASSERT_FALSE(hashOf(report).empty()) << report;
    EXPECT_NE(run.log.find("[SIM-HASH] " + hashOf(report) + " frame="), std::string::npos) << run.log;
    EXPECT_NE(run.log.find(" replay=tape regions=27 -> h.json\n"), std::string::npos) << run.log;
    // The hash comes after playback has reported its end.
    EXPECT_LT(run.log.find("playback complete"), run.log.find("[SIM-HASH]"));
}

// A tape that ends before the screenshot it was asked for has not written it: one line, code 1. Without a
// screenshot asked for, the same tape ends with 0 (the table above).
TEST(InputTapeRun, ATapeEndingBeforeItsScreenshotFrameFailsTheRunWithOneLine) {
    TempDir dir;
    ASSERT_TRUE(writeImage(dir));
    ASSERT_TRUE(writeTape(dir, "t.tape", fixture::fxTapeBytes(fixture::fxTwoTickTape())));
    for (const bool exitWithIt : {true, false}) {
        SCOPED_TRACE(exitWithIt);
        std::vector<std::string> extra = {"--screenshot-frame", "500"};
        if (exitWithIt) extra.push_back("--screenshot-exit");
        const ProgramRun run = play(dir, "t.tape", extra);
        EXPECT_EQ(run.exitCode, 1) << run.log;
        EXPECT_EQ(count(run.log, "[HALVO-PC] The tape's end ended the run before --screenshot-frame 500: no "
                                 "screenshot was written\n"),
                  1u)
            << run.log;
        EXPECT_EQ(count(run.log, "playback complete: 2 ticks consumed\n"), 1u) << run.log;
    }
}

// A run of 40 frames recorded into t.tape, its hash report in a.json.
std::vector<std::string> recordFortyFrames() {
    std::vector<std::string> rec = {"fixture.z64",        "--level", "facility", "--record-tape", "t.tape",
                                    "--sim-state-hash-out", "a.json", "--screenshot-frame", "40",
                                    "--screenshot-exit"};
    rec.insert(rec.end(), kSmallWindow.begin(), kSmallWindow.end());
    return rec;
}

TEST(InputTapeRun, ARecordedRunReplaysInAnotherProcessToTheSameHash) {
    TempDir dir;
    ASSERT_TRUE(writeImage(dir));
    const std::vector<std::string> rec = recordFortyFrames();
    // Forward for a while, then a strafe: input the tape must carry, none of it the kind that bypasses
    // the controller samples (look, crouch, reload, weapon cycling).
    const ProgramRun recorded =
        runProgram(dir.str(), rec,
                   options({"HALVO_AUTO_FORWARD=1:25", "HALVO_AUTO_RIGHT=10:20", "HALVO_SIM_HASH_PER_REGION=1"}));
    ASSERT_EQ(recorded.exitCode, 0) << recorded.log;
    EXPECT_EQ(count(recorded.log, "[INPUT-TAPE] recording flushed to t.tape\n"), 1u) << recorded.log;
    const std::string a = hashOf(readFile(dir / "a.json"));
    ASSERT_FALSE(a.empty());

    const std::vector<std::string> perRegion = {"HALVO_SIM_HASH_PER_REGION=1"};
    const ProgramRun first = play(dir, "t.tape", {"--sim-state-hash-out", "b.json"}, perRegion);
    ASSERT_EQ(first.exitCode, 0) << first.log;
    EXPECT_EQ(count(first.log, "WARNING"), 0u) << first.log;
    // On a mismatch the region lines of both runs show where the states part.
    EXPECT_EQ(hashOf(readFile(dir / "b.json")), a) << recorded.log << first.log;
    // Both reports name the frame the recording's screenshot was taken on, and so do their lines.
    EXPECT_EQ(frameOf(readFile(dir / "a.json")), 40);
    EXPECT_EQ(frameOf(readFile(dir / "b.json")), 40) << first.log;
    EXPECT_EQ(count(first.log, " frame=40 replay=tape regions=27 -> b.json\n"), 1u) << first.log;

    const ProgramRun second = play(dir, "t.tape", {"--sim-state-hash-out", "c.json"}, perRegion);
    ASSERT_EQ(second.exitCode, 0) << second.log;
    EXPECT_EQ(hashOf(readFile(dir / "c.json")), a) << recorded.log << second.log;

    // A seed scripted into the replay changes the state the hash sees. The hash takes any word from 2^32
    // up to 2^47 for a pointer, and the generator's state crosses 2^32 whenever the state before it was
    // odd, so about half the seeds end where the hash cannot tell them from the recorded run's; of a few
    // seeds tried in turn, one must show.
    std::string d;
    for (uint64_t seed = 5; seed < 13 && (d.empty() || d == a); ++seed) {
        char script[32];
        std::snprintf(script, sizeof script, "10:0x%llx", static_cast<unsigned long long>(seed));
        const ProgramRun reseeded = play(dir, "t.tape", {"--sim-state-hash-out", "d.json"},
                                         {std::string("HALVO_AUTO_RNG_SEED_SCRIPT=") + script});
        ASSERT_EQ(reseeded.exitCode, 0) << reseeded.log;
        char line[64];
        std::snprintf(line, sizeof line, "[AUTO_RNG_SEED] frame=10 seed=0x%016llX",
                      static_cast<unsigned long long>(seed));
        EXPECT_NE(reseeded.log.find(line), std::string::npos) << reseeded.log;
        d = hashOf(readFile(dir / "d.json"));
        EXPECT_FALSE(d.empty());
    }
    EXPECT_NE(d, a);
}

// Each kind of input recorded on its own: what the pads carry replays to the recording's hash from the
// tape alone; look and reload reach the game beside the pads, so their recordings end with code 1 and a
// line naming what the tape misses, and replay to the recorded hash only with the same variables.
TEST(InputTapeRun, EachKindOfInputReplaysToItsRecordingsHash) {
    TempDir dir;
    ASSERT_TRUE(writeImage(dir));
    const struct {
        const char* what;
        std::vector<std::string> onTape;   // patterns whose input the tape carries
        std::vector<std::string> beside;   // patterns whose input it cannot carry
        const char* missing;               // named by the recording's line
    } cases[] = {
        {"forward", {"HALVO_AUTO_FORWARD=1:25"}, {}, nullptr},
        {"look", {}, {"HALVO_AUTO_LOOK_RIGHT=5:20"}, "look"},
        {"fire", {"HALVO_AUTO_FIRE=5:10"}, {}, nullptr},
        // Two shots first, so that the reload has rounds to put back.
        {"reload", {"HALVO_AUTO_FIRE=5:6"}, {"HALVO_AUTO_RELOAD=25:2"}, "reload"},
        {"left", {"HALVO_AUTO_LEFT=5:20"}, {}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> env = c.onTape;
        env.insert(env.end(), c.beside.begin(), c.beside.end());
        const ProgramRun recorded = runProgram(dir.str(), recordFortyFrames(), options(env));
        ASSERT_EQ(recorded.exitCode, c.missing ? 1 : 0) << recorded.log;
        EXPECT_EQ(count(recorded.log, "[INPUT-TAPE] recording flushed to t.tape\n"), 1u) << recorded.log;
        const std::string line = c.missing ? std::string("[INPUT-TAPE] ERROR: t.tape holds only the controller pads; "
                                                         "this run's ") + c.missing + " will not replay from it\n"
                                           : std::string("holds only the controller pads");
        EXPECT_EQ(count(recorded.log, line), c.missing ? 1u : 0u) << recorded.log;
        const std::string a = hashOf(readFile(dir / "a.json"));
        ASSERT_FALSE(a.empty());

        // The replay gets the variables of the input beside the pads again, never those on the tape.
        const ProgramRun replay = play(dir, "t.tape", {"--sim-state-hash-out", "b.json"}, c.beside);
        ASSERT_EQ(replay.exitCode, 0) << replay.log;
        EXPECT_EQ(hashOf(readFile(dir / "b.json")), a) << recorded.log << replay.log;
        if (!c.missing) continue;
        const ProgramRun bare = play(dir, "t.tape", {"--sim-state-hash-out", "c.json"});
        ASSERT_EQ(bare.exitCode, 0) << bare.log;
        EXPECT_NE(hashOf(readFile(dir / "c.json")), a) << "the tape alone does not hold the " << c.missing;
    }
}

// The forward walk moves the player, whose state the hash covers: replaying the recorded walk gives the
// recorded hash, and the same tape with one stick sample of the walk pulled back to neutral another.
// Walking and firing the held pistol, shots, beams and all, replays to the same hash.
TEST(InputTapeRun, AWalkFiringThePistolReplaysToTheSameHash) {
    TempDir dir;
    ASSERT_TRUE(writeImage(dir));
    std::vector<std::string> rec = recordFortyFrames();
    rec.push_back("--deterministic");
    const ProgramRun recorded =
        runProgram(dir.str(), rec, options({"HALVO_AUTO_FORWARD=1:30", "HALVO_AUTO_FIRE=20:15"}));
    ASSERT_EQ(recorded.exitCode, 0) << recorded.log;
    const std::string a = hashOf(readFile(dir / "a.json"));
    ASSERT_FALSE(a.empty());
    const ProgramRun replay = play(dir, "t.tape", {"--deterministic", "--sim-state-hash-out", "b.json"});
    ASSERT_EQ(replay.exitCode, 0) << replay.log;
    EXPECT_EQ(hashOf(readFile(dir / "b.json")), a) << recorded.log << replay.log;
}

// Edits of a recorded walk's tape each replay to another hash: the stick pulled back on one tick of the
// walk, the stick pushed sideways (beyond its range) on ten ticks after it, the trigger held there.
// Stick x is edited where the stick is otherwise idle: while the head model walks the player forward
// its sideways input is zero, so the sideways speed moves the player only when the head model gives no
// motion (standing) or with the synthetic walk; an edit of stick x during the walk rightly changes nothing.
TEST(InputTapeRun, EditsOfARecordedWalksTapeReplayToAnotherHash) {
    TempDir dir;
    ASSERT_TRUE(writeImage(dir));
    const std::vector<std::string> rec = recordFortyFrames();
    const ProgramRun recorded = runProgram(dir.str(), rec, options({"HALVO_AUTO_FORWARD=1:25"}));
    ASSERT_EQ(recorded.exitCode, 0) << recorded.log;
    const std::string a = hashOf(readFile(dir / "a.json"));
    ASSERT_FALSE(a.empty());
    const ProgramRun same = play(dir, "t.tape", {"--sim-state-hash-out", "b.json"});
    ASSERT_EQ(same.exitCode, 0) << same.log;
    EXPECT_EQ(hashOf(readFile(dir / "b.json")), a) << same.log;

    const std::string tape = readFile(dir / "t.tape");
    ASSERT_GE(tape.size(), tapefmt::kHeaderBytes);
    const uint32_t channels = uint8_t(tape[tapefmt::kChannelsAt]);
    const size_t rec1 = tapefmt::recordBytes(channels);
    const size_t stickY = tapefmt::channelAt(0) + 3;
    std::vector<size_t> forward;
    for (size_t at = tapefmt::kHeaderBytes; at + rec1 <= tape.size(); at += rec1)
        if (int8_t(tape[at + stickY]) > 0) forward.push_back(at);
    ASSERT_GE(forward.size(), 3u) << "the tape holds the forward walk";
    const size_t after = forward.back() + 2 * rec1; // ten idle ticks start here
    ASSERT_LE(after + 10 * rec1, tape.size());
    const struct {
        const char* what;
        void (*edit)(std::string& t, size_t middle, size_t after, size_t rec1);
    } edits[] = {
        // Not the first tick: the stage's first ticks run before the player's first movement tick.
        {"stick y of the walk's middle tick to neutral",
         [](std::string& t, size_t middle, size_t, size_t) { t[middle + tapefmt::channelAt(0) + 3] = 0; }},
        {"stick x to +127 on ten ticks after the walk",
         [](std::string& t, size_t, size_t after, size_t rec1) {
             for (int i = 0; i < 10; ++i) t[after + i * rec1 + tapefmt::channelAt(0) + 2] = 127;
         }},
        {"the trigger held on ten ticks after the walk",
         [](std::string& t, size_t, size_t after, size_t rec1) {
             // Buttons are little-endian: Z (0x2000) is bit 5 of the second byte.
             for (int i = 0; i < 10; ++i) t[after + i * rec1 + tapefmt::channelAt(0) + 1] |= 0x20;
         }},
    };
    for (const auto& e : edits) {
        SCOPED_TRACE(e.what);
        std::string changed = tape;
        e.edit(changed, forward[forward.size() / 2], after, rec1);
        ASSERT_TRUE(writeFile(dir / "changed.tape", changed));
        const ProgramRun run = play(dir, "changed.tape", {"--sim-state-hash-out", "c.json"});
        ASSERT_EQ(run.exitCode, 0) << run.log;
        const std::string c = hashOf(readFile(dir / "c.json"));
        EXPECT_FALSE(c.empty());
        EXPECT_NE(c, a);
    }
}

// A guard on the patrol list walks from its first tick: a recorded run of 300 frames replays to the same hash
// (chr slots and prop pool included), and its picture at frame 300 is not the one at frame 30.
TEST(InputTapeRun, ThePatrollingGuardReplaysToTheSameHashAndMovesOnScreen) {
    TempDir dir;
    ASSERT_TRUE(writePatrolImage(dir));
    std::vector<std::string> rec = {"fixture.z64", "--level", "facility", "--record-tape", "t.tape",
                                    "--sim-state-hash-out", "a.json", "--screenshot-frame", "300",
                                    "--screenshot-exit", "--config-override", "Video.RemasterFX=0"};
    rec.insert(rec.end(), kSmallWindow.begin(), kSmallWindow.end());
    const ProgramRun recorded = runProgram(dir.str(), rec, options({"HALVO_SIM_HASH_PER_REGION=1"}));
    ASSERT_EQ(recorded.exitCode, 0) << recorded.log;
    const std::string late = readFile(dir / "screenshot_000.bmp");
    const std::string a = hashOf(readFile(dir / "a.json"));
    ASSERT_FALSE(a.empty());
    EXPECT_NE(recorded.log.find(" pool "), std::string::npos) << recorded.log;
    EXPECT_NE(recorded.log.find(" prop_pool "), std::string::npos) << recorded.log;

    const ProgramRun replay = play(dir, "t.tape", {"--sim-state-hash-out", "b.json"}, {"HALVO_SIM_HASH_PER_REGION=1"});
    ASSERT_EQ(replay.exitCode, 0) << replay.log;
    EXPECT_EQ(hashOf(readFile(dir / "b.json")), a) << recorded.log << replay.log;

    std::vector<std::string> early = {"fixture.z64", "--level", "facility", "--screenshot-frame", "30",
                                      "--screenshot-exit", "--config-override", "Video.RemasterFX=0"};
    early.insert(early.end(), kSmallWindow.begin(), kSmallWindow.end());
    const ProgramRun shot = runProgram(dir.str(), early, options());
    ASSERT_EQ(shot.exitCode, 0) << shot.log;
    const std::string first = readFile(dir / "screenshot_000.bmp");
    ASSERT_EQ(first.size(), late.size());
    EXPECT_NE(first, late) << "the guard walked between frame 30 and frame 300";
}

} // namespace
