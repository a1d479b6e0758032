// Controller emulation: presence, keyboard tables, scripted patterns, the overlay gate, frozen
// input and the game's hooks around each read.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include <vector>

#include "platform/automation/automation.h"
#include "platform/config/config.h"
#include "platform/input/input_local.h"

namespace {

uint8_t g_keys[512];
uint32_t g_mouse;
const uint8_t* fakeKeys(int* n) {
    *n = 512;
    return g_keys;
}
uint32_t fakeMouse() { return g_mouse; }
const InputDeviceSource kFake = {fakeKeys, fakeMouse};

int g_overlayOpen;
int overlayWants() { return g_overlayOpen; }

// The game as controller emulation sees it through its hooks.
int g_frontEnd;
std::vector<int32_t> g_eventFrames;
int g_reloads;
const InputGameHooks kGame = {
    [] { return g_frontEnd; },
    [](int32_t frame) { g_eventFrames.push_back(frame); },
    [] { g_reloads++; },
    nullptr,
};

constexpr int SC_W = 26, SC_S = 22, SC_RETURN = 40, SC_TAB = 43, SC_UP = 82;

const char* const kVars[] = {"HALVO_AUTO_FORWARD", "HALVO_AUTO_FIRE",      "HALVO_AUTO_LOOK_STEP",
                             "HALVO_AUTO_LOOK_RIGHT", "HALVO_AUTO_WEAPON_NEXT", "HALVO_AUTO_EXIT_FRAME",
                             "HALVO_AUTO_RNG_SEED_SCRIPT", "HALVO_AUTO_CROUCH"};

class ContEmu : public ::testing::Test {
protected:
    void SetUp() override {
        std::memset(g_keys, 0, sizeof g_keys);
        g_mouse = 0;
        g_overlayOpen = 0;
        inputResetForTests();
        inputSetDeviceSource(&kFake);
        PlatformOverlayHooks hooks{nullptr, overlayWants, nullptr};
        platformSetOverlayHooks(&hooks);
        g_frame_count_diag = 0;
        g_freezeInput = 0;
        g_deterministic = 0;
        g_frontEnd = 0;
        g_eventFrames.clear();
        g_reloads = 0;
        inputSetGameHooks(&kGame);
        g_pcWeaponCycleForward = g_pcWeaponCycleBack = 0;
    }
    void TearDown() override {
        for (const char* v : kVars) unsetenv(v);
        platformSetOverlayHooks(nullptr);
        inputResetForTests();
        g_freezeInput = 0;
        g_deterministic = 0;
        inputSetGameHooks(nullptr);
    }
    ContPad read() {
        osContGetReadData(pads);
        return pads[0];
    }
    ContPad pads[4];
};

TEST_F(ContEmu, PresenceWithNoControllerIsKeyboardOnly) {
    uint8_t mask = 0;
    ContStatus st[4];
    MesgQueue q;
    OSMesg slots[2];
    osCreateMesgQueue(&q, slots, 2);
    osContInit(&q, &mask, st);
    EXPECT_EQ(mask, 1);
    EXPECT_EQ(st[0].type, CONT_TYPE_NORMAL);
    EXPECT_EQ(st[0].error, 0);
    for (int i = 1; i < 4; i++) {
        EXPECT_EQ(st[i].type, 0);
        EXPECT_EQ(st[i].error, CONT_NO_RESPONSE_ERROR);
    }
    // The completion was posted, and a full queue is left alone.
    osContStartQuery(&q);
    osContStartReadData(&q);
    EXPECT_EQ(q.validCount, 2);
}

TEST_F(ContEmu, GameplayKeysAndBindingsBuildTheSample) {
    g_keys[SC_W] = 1;
    g_keys[SC_S] = 1;
    EXPECT_EQ(read().stickY, 0); // forward and back cancel
    g_keys[SC_S] = 0;
    g_keys[SC_RETURN] = 1;
    g_keys[225] = 1; // left Shift: fire
    g_mouse = SDL_BUTTON_RMASK;
    ContPad p = read();
    EXPECT_EQ(p.stickY, 80);
    EXPECT_EQ(p.buttons, CONT_A | CONT_Z | CONT_R);
    // Controllers 2..4 with no game controller stay empty.
    EXPECT_EQ(pads[1].buttons, 0);
    EXPECT_EQ(pads[1].stickX, 0);
}

TEST_F(ContEmu, RealAndScriptedForwardClampTo80) {
    setenv("HALVO_AUTO_FORWARD", "1:5", 1);
    g_keys[SC_W] = 1;
    g_frame_count_diag = 2; // F = 3
    EXPECT_EQ(read().stickY, 80);
    g_keys[SC_W] = 0;
    EXPECT_EQ(read().stickY, 80);
    g_frame_count_diag = 10; // outside 1..5
    EXPECT_EQ(read().stickY, 0);
}

TEST_F(ContEmu, FrontEndTableIgnoresBindingsAndTheWheel) {
    g_frontEnd = 1;
    g_keys[SC_UP] = 1;
    g_keys[SC_TAB] = 1;
    g_mouseWheelY = 4;
    ContPad p = read();
    EXPECT_EQ(p.buttons, CONT_DPAD_UP | CONT_C_UP | CONT_START);
    EXPECT_EQ(p.stickY, 80);
    EXPECT_EQ(g_pcWeaponCycleForward, 0);
    EXPECT_EQ(g_mouseWheelY, 0); // discarded
    // Out of the front end (the menu that runs a stage, say) the wheel queues steps.
    g_frontEnd = 0;
    g_mouseWheelY = 6;
    read();
    EXPECT_EQ(g_pcWeaponCycleForward, WEAPON_CYCLE_MAX_STEPS);
}

TEST_F(ContEmu, PressThatClosesTheOverlayWaitsForRelease) {
    g_overlayOpen = 1;
    g_keys[SC_RETURN] = 1;
    EXPECT_EQ(read().buttons, 0);
    g_overlayOpen = 0; // Return closed it and is still held
    EXPECT_EQ(read().buttons, 0);
    EXPECT_EQ(read().buttons, 0);
    g_keys[SC_RETURN] = 0;
    g_keys[SC_W] = 1;
    EXPECT_EQ(read().stickY, 80);
}

TEST_F(ContEmu, FrozenInputTakesOnlyScriptedButtons) {
    g_freezeInput = 1;
    g_keys[SC_W] = 1;
    g_keys[SC_RETURN] = 1;
    ContPad p = read();
    EXPECT_EQ(p.buttons, 0);
    EXPECT_EQ(p.stickY, 0);
    setenv("HALVO_AUTO_FIRE", "1", 1);
    inputEmulationResetForTests();
    inputSetDeviceSource(&kFake);
    EXPECT_EQ(read().buttons, CONT_Z);
}

TEST_F(ContEmu, LookStepIsClamped) {
    struct Case {
        const char* step;
        int32_t delta;
    } cases[] = {{"100", 64}, {"0", 1}, {nullptr, 12}};
    setenv("HALVO_AUTO_LOOK_RIGHT", "1:3", 1);
    for (const Case& c : cases) {
        inputEmulationResetForTests();
        inputSetDeviceSource(&kFake);
        if (c.step) setenv("HALVO_AUTO_LOOK_STEP", c.step, 1);
        else unsetenv("HALVO_AUTO_LOOK_STEP");
        read();
        int32_t x = 0, y = 0;
        platformGetMouseDelta(&x, &y);
        EXPECT_EQ(x, c.delta) << (c.step ? c.step : "unset");
        platformGetMouseDelta(&x, &y);
        EXPECT_EQ(x, 0);
    }
}

TEST_F(ContEmu, CrouchPatternRequestsOnceWhenItStarts) {
    setenv("HALVO_AUTO_CROUCH", "2:3", 1);
    for (int frame = 0; frame < 6; frame++) {
        g_frame_count_diag = frame;
        g_pcCrouchRequest = 0;
        read();
        EXPECT_EQ(g_pcCrouchRequest, frame == 1 ? 1 : 0) << frame;
    }
}

TEST_F(ContEmu, EachReadRunsTheGamesEventsOfItsFrameFirst) {
    g_frame_count_diag = 4;
    read();
    g_frame_count_diag = 5;
    read();
    EXPECT_EQ(g_eventFrames, (std::vector<int32_t>{5, 6})) << "F is the diagnostic frame count plus 1";
}

TEST_F(ContEmu, ReloadPatternAsksTheGameToReloadOnItsFrames) {
    setenv("HALVO_AUTO_RELOAD", "2:2", 1);
    for (int frame = 0; frame < 5; frame++) {
        g_frame_count_diag = frame; // F = frame + 1
        read();
    }
    unsetenv("HALVO_AUTO_RELOAD");
    EXPECT_EQ(g_reloads, 2) << "frames 2 and 3";
}

TEST(ScriptPattern, RangesAndMalformedEntries) {
    struct Case {
        const char* text;
        int32_t frame;
        int expected;
    } cases[] = {
        {"5", 5, 1},       {"5", 6, 1},      {"5", 7, 0},         {"5:1", 6, 0}, {"5:0", 5, 1},
        {"1,10:3", 12, 1}, {"1 \t 10:3", 13, 0}, {"0", 0, 0},     {"", 0, 0},    {"4,x,20", 20, 0},
    };
    for (const Case& c : cases) {
        setenv("HALVO_TEST_PATTERN", c.text, 1);
        PcScriptedPattern p{};
        EXPECT_EQ(pcScriptedInputPatternActive(&p, "HALVO_TEST_PATTERN", c.frame), c.expected)
            << c.text << " @" << c.frame;
    }
    unsetenv("HALVO_TEST_PATTERN");
}

TEST(ScriptEvents, ObjectTagAndStageFlagScripts) {
    PcScriptedObjectTagEvent tags[4];
    int n = pcParseScriptedObjectTagEvents("10:0x20 12:5:2.5;bad 30:1", 5.0f, tags, 4);
    ASSERT_EQ(n, 2);
    EXPECT_EQ(tags[0].tag, 0x20);
    EXPECT_FLOAT_EQ(tags[0].amount, 5.0f);
    EXPECT_FLOAT_EQ(tags[1].amount, 2.5f);
    PcScriptedStageFlagEvent flags[4];
    n = pcParseScriptedStageFlagEvents("7:0x100,8:3", flags, 4);
    ASSERT_EQ(n, 2);
    EXPECT_EQ(flags[0].flags, 0x100u);
    EXPECT_EQ(flags[1].frame, 8);
}

} // namespace
