// Controller emulation: presence, keyboard tables, scripted patterns, the overlay gate, frozen
// input and the game's hooks around each read.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include <string>
#include <vector>

#include "platform/automation/automation.h"
#include "platform/config/config.h"
#include "platform/env/port_env.h"
#include "platform/input/input_local.h"
#include "support/switches.h"

namespace {

// Feeds controller emulation a made-up keyboard, mouse, overlay and game, and checks the pad
// sample that comes out. A test sets the fake keys, the frame counter or a script variable, calls
// read, and compares buttons, sticks, the mouse delta or what the game hooks recorded. These
// inputs are globals or environment variables, so the fixture resets them around each test. Script
// frames run one ahead of g_frame_count_diag: a counter of 4 is script frame 5. Two tests call the
// script parsers directly, without the fixture.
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
// Holds the frame number of each event hook call in order, so both a missing and a repeated call
// show up.
std::vector<int32_t> g_eventFrames;
int g_reloads;
const InputGameHooks kGame = {
    [] { return g_frontEnd; },
    [](int32_t frame) { g_eventFrames.push_back(frame); },
    [] { g_reloads++; },
    nullptr,
};

// SDL scancodes, used as indexes into g_keys.
constexpr int SC_W = 26, SC_S = 22, SC_RETURN = 40, SC_TAB = 43, SC_UP = 82;

// TearDown clears these variables. A test that sets another one must add it here, or its script
// carries on into the next test.
const char* const kVars[] = {"HALVO_AUTO_FORWARD", "HALVO_AUTO_FIRE",      "HALVO_AUTO_LOOK_STEP",
                             "HALVO_AUTO_LOOK_RIGHT", "HALVO_AUTO_WEAPON_NEXT", "HALVO_AUTO_EXIT_FRAME",
                             "HALVO_AUTO_RNG_SEED_SCRIPT", "HALVO_AUTO_CROUCH", "HALVO_AUTO_RELOAD"};

class ContEmu : public ::testing::Test {
protected:
    void SetUp() override {
        std::memset(g_keys, 0, sizeof g_keys);
        g_mouse = 0;
        g_overlayOpen = 0;
        inputReset();
        // The text of a variable is kept from its first read, so without this a script set by the
        // test could be missed in favour of an earlier one.
        port_env_reset_for_tests();
        // Installed after the resets; tests that reset emulation midway install it again in the
        // same order.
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
        testsupport::clearSwitches(kVars);
        platformSetOverlayHooks(nullptr);
        inputReset();
        port_env_reset_for_tests();
        g_freezeInput = 0;
        g_deterministic = 0;
        inputSetGameHooks(nullptr);
    }
    // Samples all four controllers and returns a copy of the first; the others stay in pads for
    // tests that look at them. Each call is a full read that runs the game's hooks and uses up
    // wheel movement, so call it once for each sample wanted.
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
    // Bit 0 stands for the first controller, so 1 means that port alone has one.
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

    // The keys no binding moves, each held alone: one button each, and no stick.
    struct FixedKey { int scancode; uint16_t buttons; };
    // By SDL scancode: 40 Return, 43 Tab, 226 left Alt, 9 F, 42 Backspace, 82 to 79 the arrows up,
    // down, left and right, and 12, 14, 13, 15 the keys I, K, J and L.
    const FixedKey fixedKeys[] = {
        {40, CONT_A},          {43, CONT_START},     {226, CONT_L},          {9, CONT_B},
        {42, CONT_B},          {82, CONT_C_UP},      {81, CONT_C_DOWN},      {80, CONT_C_LEFT},
        {79, CONT_C_RIGHT},    {12, CONT_DPAD_UP},   {14, CONT_DPAD_DOWN},   {13, CONT_DPAD_LEFT},
        {15, CONT_DPAD_RIGHT},
    };
    // The right button held above would add CONT_R to each row.
    g_mouse = 0;
    for (const FixedKey& k : fixedKeys) {
        std::memset(g_keys, 0, sizeof g_keys);
        g_keys[k.scancode] = 1;
        p = read();
        EXPECT_EQ(p.buttons, k.buttons) << "scancode " << k.scancode;
        EXPECT_EQ(p.stickX, 0) << "scancode " << k.scancode;
        EXPECT_EQ(p.stickY, 0) << "scancode " << k.scancode;
    }
}

// Alt+Return toggles fullscreen in the event pump; that Return must not press A as well, in play
// (where left Alt is still L) or in the menus.
TEST_F(ContEmu, ReturnWithAltHeldIsTheWindowsAndPressesNoA) {
    constexpr int kLeftAlt = 226, kRightAlt = 230;
    struct Case {
        const char* what;
        int frontEnd;
        int alt; // scancode held with Return, 0 none
        uint16_t buttons;
    };
    const Case cases[] = {
        {"play, Return alone", 0, 0, CONT_A},
        {"play, left Alt", 0, kLeftAlt, CONT_L},
        {"play, right Alt", 0, kRightAlt, 0},
        {"menus, Return alone", 1, 0, CONT_A},
        {"menus, left Alt", 1, kLeftAlt, 0},
        {"menus, right Alt", 1, kRightAlt, 0},
    };
    for (const Case& c : cases) {
        std::memset(g_keys, 0, sizeof g_keys);
        g_frontEnd = c.frontEnd;
        g_keys[SC_RETURN] = 1;
        if (c.alt) g_keys[c.alt] = 1;
        EXPECT_EQ(read().buttons, c.buttons) << c.what;
    }
    // Alt let go while Return stays held: Return is the controller's again.
    g_keys[kRightAlt] = 0;
    EXPECT_EQ(read().buttons, CONT_A);
}

TEST_F(ContEmu, RealAndScriptedForwardClampTo80) {
    testsupport::setSwitch("HALVO_AUTO_FORWARD", "1:5");
    g_keys[SC_W] = 1;
    // The key and the script each push the stick to 80 on their own, and together they must still
    // read 80, not 160.
    g_frame_count_diag = 2; // F = 3
    EXPECT_EQ(read().stickY, 80);
    g_keys[SC_W] = 0;
    EXPECT_EQ(read().stickY, 80);
    g_frame_count_diag = 10; // outside 1..5
    EXPECT_EQ(read().stickY, 0);
}

TEST_F(ContEmu, FrontEndTableIgnoresBindingsAndTheWheel) {
    g_frontEnd = 1;
    // In menus the up arrow gives the D-pad, C-up and the stick at once; in play it gives C-up
    // alone.
    g_keys[SC_UP] = 1;
    g_keys[SC_TAB] = 1;
    g_mouseWheelY = 4;
    ContPad p = read();
    EXPECT_EQ(p.buttons, CONT_DPAD_UP | CONT_C_UP | CONT_START);
    EXPECT_EQ(p.stickY, 80);
    EXPECT_EQ(g_pcWeaponCycleForward, 0);
    // Wheel movement kept from the menus would change weapons as soon as play began.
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
    // This read, made while the overlay is open, is the one that sees Return go down; the pad gets
    // nothing from it.
    EXPECT_EQ(read().buttons, 0);
    g_overlayOpen = 0; // Return closed it and is still held
    EXPECT_EQ(read().buttons, 0);
    // Read twice because the block lasts until the key is released, not for a single read.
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
    testsupport::setSwitch("HALVO_AUTO_FIRE", "1");
    // The earlier read has already looked at the script variables, so both the parsed patterns and
    // the kept text must go before HALVO_AUTO_FIRE can take effect. W and Return are still held,
    // which shows that only the scripted Z gets through.
    inputEmulationReset();
    port_env_reset_for_tests();
    inputSetDeviceSource(&kFake);
    EXPECT_EQ(read().buttons, CONT_Z);
}

// The step is held between 1 and 64, and is 12 when the variable is not set: 100 gives 64 and 0
// gives 1.
TEST_F(ContEmu, LookStepIsClamped) {
    struct Case {
        const char* step;
        int32_t delta;
    } cases[] = {{"100", 64}, {"0", 1}, {nullptr, 12}};
    testsupport::setSwitch("HALVO_AUTO_LOOK_RIGHT", "1:3");
    for (const Case& c : cases) {
        inputEmulationReset();
        port_env_reset_for_tests();
        inputSetDeviceSource(&kFake);
        if (c.step) testsupport::setSwitch("HALVO_AUTO_LOOK_STEP", c.step);
        else testsupport::setSwitch("HALVO_AUTO_LOOK_STEP", nullptr);
        read();
        int32_t x = 0, y = 0;
        platformGetMouseDelta(&x, &y);
        EXPECT_EQ(x, c.delta) << (c.step ? c.step : "unset");
        // Fetching the delta empties it, so a second call without a new read finds no movement.
        platformGetMouseDelta(&x, &y);
        EXPECT_EQ(x, 0);
    }
}

TEST_F(ContEmu, CrouchPatternRequestsOnceWhenItStarts) {
    // Covers frames 2, 3 and 4, which are counters 1, 2 and 3. Only the first of them may ask for
    // a crouch.
    testsupport::setSwitch("HALVO_AUTO_CROUCH", "2:3");
    for (int frame = 0; frame < 6; frame++) {
        g_frame_count_diag = frame;
        // Cleared before each read so that the check sees this frame's request and not one left
        // from an earlier pass.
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
    // Covers frames 2 and 3. Unlike crouch, reload is asked for on each frame of the range, hence
    // two calls.
    testsupport::setSwitch("HALVO_AUTO_RELOAD", "2:2");
    for (int frame = 0; frame < 5; frame++) {
        g_frame_count_diag = frame; // F = frame + 1
        read();
    }
    testsupport::setSwitch("HALVO_AUTO_RELOAD", nullptr);
    EXPECT_EQ(g_reloads, 2) << "frames 2 and 3";
}

// An item is a start frame and an optional length. Without a length it lasts two frames, so "5"
// covers 5 and 6; a length of 0 counts as 1. An item with no number ends the list, so "4,x,20"
// loses 20, but a bad length only shortens its own item: "4:x,20" covers 4, 20 and 21.
TEST(ScriptPattern, RangesAndMalformedEntries) {
    // The last rows guard the arithmetic: a range that starts at 2147483647 or has a length beyond
    // 64 bits must still include that last frame, not wrap to a negative end. A lone "0" means no
    // pattern.
    struct Case {
        const char* text;
        int32_t frame;
        int expected;
    } cases[] = {
        {"5", 5, 1},       {"5", 6, 1},          {"5", 7, 0},  {"5:1", 6, 0}, {"5:0", 5, 1},
        {"1,10:3", 12, 1}, {"1 \t 10:3", 13, 0}, {"0", 0, 0},  {"", 0, 0},    {"4,x,20", 20, 0},
        {"4:x,20", 4, 1},  {"4:x,20", 5, 0},     {"4:x,20", 21, 1},
        {"-3:2", -2, 1},   {"2147483647", 2147483647, 1},    {"5:99999999999999999999", 2147483647, 1},
    };
    testing::internal::CaptureStderr();
    for (const Case& c : cases) {
        PcScriptedPattern p{};
        autoParsePattern(&p, c.text, "HALVO_TEST_PATTERN");
        EXPECT_EQ(pcScriptedInputPatternActive(&p, nullptr, c.frame), c.expected) << c.text << " @" << c.frame;
    }
    testing::internal::GetCapturedStderr();
}

// The fire pattern as the game receives it: Z held on the frames the variable lists.
TEST_F(ContEmu, FirePatternHoldsZOnItsFrames) {
    // Items are separated by commas. Text after a length is dropped up to the next comma, so
    // "100:3 200" never reaches 200, and nothing is reported. An empty or non-numeric item ends
    // the list and is reported, while a comma at the very end is fine.
    struct Case {
        const char* text;
        std::vector<int32_t> held;
        bool reported; // one "[AUTO]" line for a pattern cut short
    } cases[] = {
        {"100", {100, 101}, false},
        {"100:1", {100}, false},
        {"100:0", {100}, false},
        {"100:", {100}, false},
        {"100:-4", {100}, false},
        {"100:3 200", {100, 101, 102}, false}, // the rest of the item is skipped
        {"100:3, 200", {100, 101, 102, 200, 201}, false},
        {" \t100:1,\t 200:1,", {100, 200}, false},
        {"100:1junk,200:1", {100, 200}, false},
        {"100:1,x,200", {100}, true},
        {"100:1,,200", {100}, true},
        {"0", {}, false},
    };
    g_freezeInput = 1;
    for (const Case& c : cases) {
        inputEmulationReset();
        port_env_reset_for_tests();
        inputSetDeviceSource(&kFake);
        setenv("HALVO_AUTO_FIRE", c.text, 1);
        std::vector<int32_t> held;
        // The pattern is parsed during the reads, so the capture has to start before the loop to
        // catch the report.
        testing::internal::CaptureStderr();
        for (int32_t f = 95; f <= 205; f++) {
            g_frame_count_diag = f - 1;
            if (read().buttons & CONT_Z) held.push_back(f);
        }
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(held, c.held) << c.text;
        EXPECT_EQ(err.find("[AUTO] HALVO_AUTO_FIRE:") != std::string::npos, c.reported) << c.text << "\n" << err;
    }
}

TEST_F(ContEmu, PatternIgnoresRangesPastItsCapacity) {
    std::string text;
    // Builds one range more than fits, each a single frame and ten frames apart: with room for
    // 128, the last one kept is frame 1280 and the one dropped is frame 1290.
    for (int i = 0; i <= AUTO_PATTERN_MAX_RANGES; i++) text += std::to_string(10 * (i + 1)) + ":1,";
    setenv("HALVO_AUTO_FIRE", text.c_str(), 1);
    g_freezeInput = 1;
    testing::internal::CaptureStderr();
    g_frame_count_diag = 10 * AUTO_PATTERN_MAX_RANGES - 1;
    EXPECT_EQ(read().buttons, CONT_Z) << "the 128th range holds";
    g_frame_count_diag = 10 * (AUTO_PATTERN_MAX_RANGES + 1) - 1;
    EXPECT_EQ(read().buttons, 0) << "the 129th is ignored";
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("[AUTO] HALVO_AUTO_FIRE: no room for more than 128 ranges"), std::string::npos) << err;
}

TEST_F(ContEmu, PatternIsReadOnceForTheRun) {
    setenv("HALVO_AUTO_FIRE", "3:1", 1);
    g_freezeInput = 1;
    g_frame_count_diag = 2;
    EXPECT_EQ(read().buttons, CONT_Z);
    // The new text would cover frame 4, the old one covers only frame 3. The kept text is
    // deliberately not reset here, so the read on frame 4 must give no Z.
    setenv("HALVO_AUTO_FIRE", "3:5", 1);
    inputEmulationReset(); // even a fresh parse sees the text of the first read
    inputSetDeviceSource(&kFake);
    g_frame_count_diag = 3;
    EXPECT_EQ(read().buttons, 0);
}

TEST(ScriptEvents, ObjectTagAndStageFlagScripts) {
    PcScriptedObjectTagEvent tags[4];
    int32_t count = 0;
    testing::internal::CaptureStderr();
    // Tags may be hexadecimal, and a third field sets the amount, otherwise the default of 5.0
    // applies. The item ";bad" stops the parse, so 30:1 is lost although it is well formed.
    int32_t n = pcParseScriptedObjectTagEvents("10:0x20 12:5:2.5;bad 30:1", tags, &count, 5.0f, "TAGS");
    std::string err = testing::internal::GetCapturedStderr();
    ASSERT_EQ(n, 2);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(tags[0].tag, 0x20);
    EXPECT_FLOAT_EQ(tags[0].amount, 5.0f);
    EXPECT_FLOAT_EQ(tags[1].amount, 2.5f);
    EXPECT_NE(err.find("[AUTO] TAGS: the list ends at the malformed item ';bad'; 2 event(s) kept"), std::string::npos)
        << err;
    // A second list appends after the first; a full array keeps what fits.
    n = pcParseScriptedObjectTagEvents("40:1,041:2,42:3", tags, &count, 5.0f, "TAGS");
    EXPECT_EQ(n, 2);
    EXPECT_EQ(count, 4);
    EXPECT_EQ(tags[3].ev.frame, 33) << "the frame takes the automatic base";
    PcScriptedStageFlagEvent flags[4];
    // The flag events go into their own array, so the count must start again at 0 or they would be
    // appended after slots never filled.
    count = 0;
    n = pcParseScriptedStageFlagEvents("7:0x100,8:3\t9:-1", flags, &count, "FLAGS");
    ASSERT_EQ(n, 3);
    EXPECT_EQ(flags[0].flags, 0x100u);
    EXPECT_EQ(flags[1].ev.frame, 8);
    // A value of -1 sets all 32 flag bits.
    EXPECT_EQ(flags[2].flags, 0xFFFFFFFFu);
    // Three events leave one slot free, so the 0 comes from the text "0" meaning no events, not
    // from a full array.
    EXPECT_EQ(pcParseScriptedStageFlagEvents("0", flags, &count, "FLAGS"), 0);
}

} // namespace
