// The game's scripted events that controller emulation runs before each read, wired in by the engine.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/auto_events.h"
#include "engine/engine_hooks.h"
#include "game/random/random.h"
#include "platform/boot/crash.h"
#include "platform/config/config.h"
#include "platform/env/port_env.h"
#include "platform/input/input.h"
#include "engine/engine_entry.h"
#include "platform/sdl/platform_sdl.h"
#include "support/switches.h"

namespace {

uint8_t g_keys[512];
// The reported length has to match the size of g_keys, since a reader may index the array up to
// it.
const uint8_t* noKeys(int* n) {
    *n = 512;
    return g_keys;
}
uint32_t noButtons() { return 0; }
const InputDeviceSource kNoDevices = {noKeys, noButtons};

// Each test drives the events through a controller read: it sets g_frame_count_diag, calls read(),
// and looks at what changed. The frame an event sees is that counter plus one, so a script item
// for frame 3 acts when the counter is 2.
class AutoEvents : public ::testing::Test {
protected:
    void SetUp() override {
        std::memset(g_keys, 0, sizeof g_keys);
        platformReset();
        engineReset();
        port_env_reset_for_tests();
        // The idle devices and the engine's hooks go in after the resets, so that the reads of
        // each test start from the same state and take no input from a real keyboard or pad.
        inputSetDeviceSource(&kNoDevices);
        engineInstallHooks();
        g_frame_count_diag = 0;
        g_freezeInput = 0;
        g_deterministic = 0;
    }
    void TearDown() override {
        // Environment variables belong to the whole process, so a switch left set here would reach
        // the tests that follow.
        testsupport::clearSwitches({"HALVO_AUTO_EXIT_FRAME", "HALVO_AUTO_RNG_SEED_SCRIPT", "HALVO_AUTO_RNG_SEED_FRAME",
                                    "HALVO_AUTO_RNG_SEED"});
        inputSetGameHooks(nullptr);
        platformReset();
        engineReset();
        port_env_reset_for_tests();
        g_deterministic = 0;
    }
    ContPad read() {
        osContGetReadData(pads);
        return pads[0];
    }
    ContPad pads[4];
};

TEST_F(AutoEvents, RngSeedEventFiresOnItsFrame) {
    // Only the first item names a frame this test reaches; its seed is hexadecimal, so 0x10 is
    // expected as 16.
    testsupport::setSwitch("HALVO_AUTO_RNG_SEED_SCRIPT", "3:0x10,-1:5;x:7");
    uint64_t before = g_randomSeed;
    g_frame_count_diag = 1;
    read();
    EXPECT_EQ(g_randomSeed, before);
    g_frame_count_diag = 2;
    testing::internal::CaptureStderr();
    read();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(g_randomSeed, 0x10u);
    EXPECT_NE(err.find("[AUTO_RNG_SEED] frame=3 seed=0x0000000000000010"), std::string::npos);
    g_randomSeed = before;
}

TEST_F(AutoEvents, RngSeedFallbackServesOnlyWhenTheScriptGivesNone) {
    // The fallback variables stay set throughout and only the script varies. An unset script, 0
    // and the malformed x give no event, so the fallback seed is used; 5:7 gives one, so its 7
    // wins.
    struct Case {
        const char* script;
        uint64_t expected; // the seed after frame 5 was read
    } cases[] = {{nullptr, 0xABCDEF0123456789u}, {"0", 0xABCDEF0123456789u}, {"5:7", 7u}, {"x", 0xABCDEF0123456789u}};
    const uint64_t before = g_randomSeed;
    setenv("HALVO_AUTO_RNG_SEED_FRAME", "5", 1);
    setenv("HALVO_AUTO_RNG_SEED", "0xABCDEF0123456789", 1);
    testing::internal::CaptureStderr();
    for (const Case& c : cases) {
        // Both resets are needed in each round, because the variables are read once and their text
        // is kept; otherwise later cases would still run on the first script.
        autoEventsReset();
        port_env_reset_for_tests();
        if (c.script) setenv("HALVO_AUTO_RNG_SEED_SCRIPT", c.script, 1);
        else unsetenv("HALVO_AUTO_RNG_SEED_SCRIPT");
        // No case expects 1, so an event that fails to fire cannot pass for one that did.
        g_randomSeed = 1;
        g_frame_count_diag = 4;
        read();
        EXPECT_EQ(g_randomSeed, c.expected) << (c.script ? c.script : "(unset)");
    }
    testing::internal::GetCapturedStderr();
    g_randomSeed = before;
}

// Outside deterministic mode only the families of any mode act: the seed changes, the frame exit
// (deterministic only) never ends the run.
TEST_F(AutoEvents, OnlyAnyModeFamiliesActOutsideDeterministicRuns) {
    setenv("HALVO_AUTO_RNG_SEED_SCRIPT", "3:0x22", 1);
    setenv("HALVO_AUTO_EXIT_FRAME", "2", 1);
    const uint64_t before = g_randomSeed;
    testing::internal::CaptureStderr();
    // Counters 0 to 5 are frames 1 to 6, which covers seed frame 3 and goes well past exit frame
    // 2. An exit taken by mistake would end the test program itself.
    for (int32_t f = 0; f < 6; f++) {
        g_frame_count_diag = f;
        read();
    }
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(g_randomSeed, 0x22u);
    g_randomSeed = before;
}

TEST_F(AutoEvents, ExitFrameEndsADeterministicRunAfterThatFrame) {
    testsupport::setSwitch("HALVO_AUTO_EXIT_FRAME", "10");
    EXPECT_EQ(autoRunEndsAtRead(11), 0) << "a real-time run never ends on the exit frame";
    g_deterministic = 1;
    // The frame sync asks ahead so that it does not wait for a frame that will never come.
    EXPECT_EQ(autoRunEndsAtRead(10), 0);
    // The exit frame is still played in full: with 10 set, the run ends at the read of frame 11.
    EXPECT_EQ(autoRunEndsAtRead(11), 1);
    g_frame_count_diag = 9; // F = 10: not yet
    read();
    g_frame_count_diag = 10; // F = 11
    // The exit happens in a child process, so the test program survives it. Both the exit code 0
    // and the text on stderr are checked.
    EXPECT_EXIT(read(), ::testing::ExitedWithCode(0),
                "deterministic frame exit observed after frame 10; exiting");
}

} // namespace
