// The tape hooks on the real controller rings, wired by the engine: every polled sample recorded as one
// tick stamped with the global timer, playback filling the ring the game reads, and a recording that
// cannot be written ending the process with 1.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/engine_hooks.h"
#include "game/joy/joy.h"
#include "game/lv/lv.h"
#include "platform/boot/crash.h"
#include "platform/config/config.h"
#include "platform/fs/atomic_file.h"
#include "platform/input/input.h"
#include "platform/sdl/platform_sdl.h"
#include "platform/tape/tape.h"
#include "support/cli.h"
#include "support/switches.h"
#include "support/temp_dir.h"
#include "tools/fixture/fixture_tape.h"

namespace {

using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

uint8_t g_keysInputTapeHooks[512];
const uint8_t* fakeKeys(int* n) {
    *n = 512;
    return g_keysInputTapeHooks;
}
uint32_t noMouse() { return 0; }
const InputDeviceSource kFakeSource = {fakeKeys, noMouse};
constexpr int SC_RETURN = 40; // A, in menus and in play

class TapeHooks : public ::testing::Test {
protected:
    void SetUp() override {
        engineInstallHooks();
        std::memset(g_keysInputTapeHooks, 0, sizeof g_keysInputTapeHooks);
        platformReset();
        inputSetDeviceSource(&kFakeSource);
        joyResetForTest();
        joyInit();
        joyCheckStatus(); // keyboard only: one controller
        savedTimer_ = g_GlobalTimer;
    }
    void TearDown() override {
        g_GlobalTimer = savedTimer_;
        g_frame_count_diag = 0;

        joyResetForTest();
        platformReset();
        platformSetGameHooks(nullptr);
        inputSetGameHooks(nullptr);
        inputTapeSetControllerHooks(nullptr);
        pcCommandLineReset();
        platformAtomicFileInjectFault(AtomicFileStage::None, 0);
    }
    void poll(bool aHeld) {
        g_keysInputTapeHooks[SC_RETURN] = aHeld ? 1 : 0;
        joyPoll();
    }
    // A poll as the frame after the given display-list count reads the controllers.
    void pollFrame(int32_t framesDrawn) {
        g_frame_count_diag = framesDrawn;
        joyPoll();
    }
    // The command line of a run with these options after the program name.
    void parse(std::vector<std::string> args) {
        args_ = std::move(args);
        args_.insert(args_.begin(), "halvo");
        argv_.clear();
        for (std::string& a : args_) argv_.push_back(a.data());
        ASSERT_EQ(pcParseCommandLine(int(argv_.size()), argv_.data()), PC_PARSE_CONTINUE);
        inputTapeSetSessionParams(g_pcStartRequest.level, g_pcStartRequest.difficulty);
    }
    TempDir dir;
    int32_t savedTimer_ = 0;
    std::vector<std::string> args_;
    std::vector<char*> argv_;
};

TEST_F(TapeHooks, EachPolledSampleIsOneTickStampedWithTheGlobalTimer) {
    const std::string path = (dir / "rec.tape").string();
    parse({"--record-tape", path, "--level", "facility", "--difficulty", "1"});
    // A recording freezes live input: the samples come from a button pattern, A on frames 1 and 3.
    testsupport::ScopedSwitch pattern("HALVO_AUTO_A", "1:1,3:1");
    testing::internal::CaptureStderr();
    g_GlobalTimer = 10;
    pollFrame(0);
    joyConsumeSamplesWrapper();
    g_GlobalTimer = 11;
    pollFrame(1); // two samples in one consume: two ticks with one timer
    pollFrame(2);
    joyConsumeSamplesWrapper();
    joyConsumeSamplesWrapper(); // nothing new: nothing recorded
    inputTapeFinishRecording();
    inputTapeFinishRecording(); // the writer is gone: nothing more
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "[INPUT-TAPE] recording -> " + path + " (level=34 diff=1 seed=0x12345678 controllers=1)\n" +
                       "[INPUT-TAPE] recording flushed to " + path + "\n");

    InputTape* t = inputTapeRead(path.c_str());
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->header.stage, 34u);
    EXPECT_EQ(t->header.difficulty, 1u);
    EXPECT_EQ(t->header.seed, 0x12345678u);
    EXPECT_EQ(t->header.channels, 4u);
    EXPECT_EQ(t->header.controllers, 1u);
    ASSERT_EQ(t->header.tickCount, 3u);
    const uint32_t timers[3] = {10, 11, 11};
    const uint16_t buttons[3] = {CONT_A, 0, CONT_A};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(t->timers[i], timers[i]) << i;
        EXPECT_EQ(t->channels[4 * i].buttons, buttons[i]) << i;
    }
    inputTapeFree(t);
}

TEST_F(TapeHooks, PlaybackFeedsTheRingTheGameReadsAndZeroesControllersTheTapeLacks) {
    fixture::FxTape fx = fixture::fxTwoTickTape();
    fx.channels = 1;
    fx.controllers = 2;
    ASSERT_TRUE(writeFile(dir / "one.tape", [&] {
        const std::vector<uint8_t> b = fixture::fxTapeBytes(fx);
        return std::string(b.begin(), b.end());
    }()));
    parse({"--play-tape", (dir / "one.tape").string(), "--level", "facility"});
    // Whatever the playback ring held before must not show.
    ContData* ring = joyGetContData(1);
    for (auto& slot : ring->samples)
        for (ContPad& p : slot) p = ContPad{0xFFFF, 55, 55, 8};
    testing::internal::CaptureStderr();
    g_GlobalTimer = 0;
    joyConsumeSamplesWrapper();
    joyConsumeSamplesWrapper();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.find("WARNING"), std::string::npos) << err;
    EXPECT_NE(err.find("[INPUT-TAPE] playback <- " + (dir / "one.tape").string() +
                       " (level=34 diff=0 ticks=2 controllers=2)\n"),
              std::string::npos)
        << err;
    EXPECT_EQ(joyGetContDataIndex(), 1);
    EXPECT_EQ(joyGetControllerCount(), 2);
    EXPECT_EQ(joyGetButtons(0, 0xFFFF), CONT_B); // the second tick
    EXPECT_EQ(joyGetButtonsPressedThisFrame(0, 0xFFFF), CONT_B);
    EXPECT_EQ(joyGetStickY(0), 80);
    for (int8_t c = 1; c < 4; ++c) {
        EXPECT_EQ(joyGetButtons(c, 0xFFFF), 0) << int(c);
        EXPECT_EQ(joyGetStickX(c), 0) << int(c);
        EXPECT_EQ(joyGetStickY(c), 0) << int(c);
        EXPECT_EQ(ring->samples[ring->newestConsumed][c].error, 0) << int(c);
    }
    EXPECT_EQ(ring->samples[ring->previousConsumed][0].buttons, CONT_A); // the first tick
}

TEST_F(TapeHooks, PlaybackWithoutDeterministicModeEndsTheRunWithTwo) {
    const std::vector<uint8_t> b = fixture::fxTapeBytes(fixture::fxTwoTickTape());
    ASSERT_TRUE(writeFile(dir / "t.tape", std::string(b.begin(), b.end())));
    const std::string path = (dir / "t.tape").string();
    EXPECT_EXIT(
        {
            inputTapeConfigurePlayback(path.c_str());
            g_deterministic = 0;
            joyConsumeSamplesWrapper();
            std::exit(9);
        },
        testing::ExitedWithCode(2), "--play-tape requires --deterministic");
}

TEST_F(TapeHooks, ARecordingThatCannotBeWrittenKeepsTheOldTapeAndEndsWithOne) {
    const std::string path = (dir / "old.tape").string();
    const std::vector<uint8_t> b = fixture::fxTapeBytes(fixture::fxTwoTickTape());
    const std::string old(b.begin(), b.end());
    ASSERT_TRUE(writeFile(path, old));
    EXPECT_EXIT(
        {
            parse({"--record-tape", path, "--level", "facility"});
            poll(true);
            joyConsumeSamplesWrapper();
            platformAtomicFileInjectFault(AtomicFileStage::Flush, EIO);
            std::exit(0); // the recording is written on the way out
        },
        testing::ExitedWithCode(1), "failed to flush recording to .*old.tape\n.*Input/output error");
    EXPECT_EQ(readFile(path), old);
    EXPECT_TRUE(testsupport::temporaryFilesIn(dir.path()).empty());
}

} // namespace
