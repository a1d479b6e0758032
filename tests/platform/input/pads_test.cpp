// Game-controller slots with SDL virtual joysticks (hot-plug, rumble), the stick mapping and its
// deadzones, rumble strength, the mouse and the weapon-cycle queue.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "platform/config/config.h"
#include "platform/savedir/savedir.h"
#include "support/temp_dir.h"
#include "support/virtual_pad.h"
#include "platform/input/input_local.h"
#include "support/switches.h"

namespace {

// Opens SDL virtual joysticks in controller slots, moves their buttons and axes, and checks the
// resulting controller samples, log lines and recorded rumble. The fixture's setters feed SDL, and
// a following osContGetReadData turns that state into a sample. A pad must be open in the slot
// before a setter is used, because the joystick is reached through g_pads. Standard output is
// already being captured when a test body starts, so a test that takes the text starts a new
// capture before it ends. The stick, weapon-cycle and mouse tests call their functions directly
// and need no pad.
class Pads : public testsupport::VirtualPadTest {
protected:
    // Sets a button or axis of the pad in a slot and lets SDL see it.
    void setButton(int slot, SDL_GameControllerButton b, bool down) {
        // The controller button's enum value doubles as the raw joystick button index, which works
        // only while the virtual pad's mapping numbers its buttons in the same order.
        SDL_JoystickSetVirtualButton(SDL_GameControllerGetJoystick(g_pads[slot].controller), b, down ? 1 : 0);
        // The virtual setter only stores the value; controller reads see it after this update.
        SDL_GameControllerUpdate();
    }
    void setAxis(int slot, SDL_GameControllerAxis a, int16_t v) {
        SDL_JoystickSetVirtualAxis(SDL_GameControllerGetJoystick(g_pads[slot].controller), a, v);
        SDL_GameControllerUpdate();
    }
};

TEST_F(Pads, HotPlugKeepsSlotsFixed) {
    for (int i = 0; i < 3; i++) ASSERT_EQ(platformOpenPad(testsupport::attachPad()), i);
    EXPECT_EQ(platformOpenPad(0), -1); // already open
    // Copied before the close, because closing clears the slot's record.
    int32_t second = g_pads[1].instanceId;
    EXPECT_EQ(platformClosePadByInstanceId(second), 1);
    EXPECT_EQ(platformGetPadCount(), 2);
    EXPECT_EQ(g_pads[1].controller, nullptr);
    EXPECT_EQ(g_gameController, g_pads[0].controller);
    // The freed slot 1 is filled before the unused slot 3, so the other players keep their
    // numbers.
    EXPECT_EQ(platformOpenPad(testsupport::attachPad()), 1);
    EXPECT_EQ(platformOpenPad(testsupport::attachPad()), 3);
    EXPECT_EQ(platformOpenPad(testsupport::attachPad()), -1); // a fifth controller
    // Taking the text ends the capture. Messages count players from 1, so slot 1 appears as P2.
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("[SDL] Gamepad connected (P2): "), std::string::npos);
    EXPECT_NE(out.find("[SDL] Gamepad disconnected (P2)"), std::string::npos);
    testing::internal::CaptureStdout();

    // Three open: records 1..3 present, record 4 answers no.
    platformClosePadByInstanceId(g_pads[3].instanceId);
    uint8_t mask = 0;
    ContStatus st[4];
    osContInit(nullptr, &mask, st);
    // One bit per slot: slots 0, 1 and 2 give 1 + 2 + 4 = 7.
    EXPECT_EQ(mask, 7);
    EXPECT_EQ(st[2].type, CONT_TYPE_NORMAL);
    EXPECT_EQ(st[3].error, CONT_NO_RESPONSE_ERROR);
}

TEST_F(Pads, ControllersReachTheirSamples) {
    ASSERT_EQ(platformOpenPad(testsupport::attachPad()), 0);
    ASSERT_EQ(platformOpenPad(testsupport::attachPad()), 1);
    setButton(0, SDL_CONTROLLER_BUTTON_A, true);              // jump: A
    setAxis(0, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 20000);     // fire: Z
    setAxis(0, SDL_CONTROLLER_AXIS_LEFTY, -32768);           // full up
    setButton(1, SDL_CONTROLLER_BUTTON_X, true);              // B on the fixed mapping
    setAxis(1, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 8001);       // R
    setAxis(1, SDL_CONTROLLER_AXIS_LEFTX, 32767);
    ContPad pads[4];
    osContGetReadData(pads);
    EXPECT_EQ(pads[0].buttons, CONT_A | CONT_Z);
    // SDL's up is negative and the sample's is positive, so -32768 becomes +80.
    EXPECT_EQ(pads[0].stickY, 80);
    EXPECT_EQ(pads[1].buttons, CONT_B | CONT_R);
    EXPECT_EQ(pads[1].stickX, 80);
    // The array starts uninitialised, so this also shows that the read fills the record of an
    // empty slot.
    EXPECT_EQ(pads[2].buttons, 0);
    // This mask holds SDL's own button bits; the held trigger is an axis and adds none.
    EXPECT_EQ(platformGetPadButtons(0), 1u << SDL_CONTROLLER_BUTTON_A);

    // Next weapon is edge-triggered: one step while held.
    setButton(0, SDL_CONTROLLER_BUTTON_Y, true);
    // The first read sees the press; the second finds Y still down and must not count it again.
    osContGetReadData(pads);
    osContGetReadData(pads);
    EXPECT_EQ(g_pcWeaponCycleForward, 1);
}

// The stick settings, written as --config-override, seen in the controller sample: the deadzone's size
// and whether it is radial (the square one is the console's fixed 8,000).
TEST_F(Pads, StickSettingsReachTheSample) {
    ASSERT_EQ(platformOpenPad(testsupport::attachPad()), 0);
    setAxis(0, SDL_CONTROLLER_AXIS_LEFTX, 18842); // 0.575 of the way out
    // Radial rescales what lies beyond the deadzone: (0.575 - 0.15) / 0.85 = 0.5, and half of 80
    // is 40. At 0.6 the stick is inside, giving 0. Square ignores the 0.6 and does not rescale:
    // 18842 x 80 / 32767 = 46.
    struct Case {
        std::vector<const char*> settings;
        int8_t stickX;
    } cases[] = {
        {{"Input.GamepadDeadzone=0.15", "Input.GamepadRadialDeadzone=1"}, 40},
        {{"Input.GamepadDeadzone=0.6", "Input.GamepadRadialDeadzone=1"}, 0},
        {{"Input.GamepadDeadzone=0.6", "Input.GamepadRadialDeadzone=0"}, 46},
    };
    for (const Case& c : cases) {
        for (const char* t : c.settings) ASSERT_TRUE(testsupport::configOverride({t})) << t;
        ContPad pads[4];
        osContGetReadData(pads);
        EXPECT_EQ(pads[0].stickX, c.stickX) << c.settings[0] << " " << c.settings[1];
    }
}

TEST_F(Pads, RumbleStrengthAndStoredIntensity) {
    ASSERT_EQ(platformOpenPad(testsupport::attachPad()), 0);
    // Intensity is clamped to 0..100 before it is stored, then scales 65535: 50 gives 32767.5,
    // rounded up to 32768. At 0 no rumble is sent.
    struct Case {
        int32_t intensity;
        int32_t stored;
        uint16_t strength;
        bool sent;
    } cases[] = {{150, 100, 65535, true}, {50, 50, 32768, true}, {-5, 0, 0, false}};
    for (const Case& c : cases) {
        // Cleared each round, so that a count left by the round before cannot pass for this one's.
        testsupport::g_rumble = {};
        const std::string setting = "Input.RumbleIntensity=" + std::to_string(c.intensity);
        ASSERT_TRUE(testsupport::configOverride({setting.c_str()}));
        platformRumblePlayer(0, 0.25f);
        EXPECT_EQ(g_pcRumbleIntensity, c.stored);
        EXPECT_EQ(testsupport::g_rumble.count > 0, c.sent) << c.intensity;
        if (c.sent) {
            EXPECT_EQ(testsupport::g_rumble.low, c.strength) << c.intensity;
        }
        platformRumbleStopAll();
    }
    // Off with the setting off, in deterministic runs, for empty slots and while a replay is installed.
    ASSERT_TRUE(testsupport::configOverride({"Input.RumbleIntensity=100", "Input.Rumble=0"}));
    // The last case left the intensity at 0, which alone would silence the pad; the checks from
    // here on need it back at 100.
    testsupport::g_rumble = {};
    platformRumblePlayer(0, 1.0f);
    EXPECT_EQ(testsupport::g_rumble.count, 0);
    ASSERT_TRUE(testsupport::configOverride({"Input.Rumble=1"}));
    g_deterministic = 1;
    testsupport::g_rumble = {};
    platformRumblePlayer(0, 1.0f);
    // Back to 0 before the next call, so that only the empty slot can explain its silence.
    g_deterministic = 0;
    platformRumblePlayer(2, 1.0f);
    EXPECT_EQ(testsupport::g_rumble.count, 0);
}

TEST_F(Pads, MappingFilesAddToSdlsAndSayWhereFrom) {
    testsupport::TempDir save;
    savedirResetForTest();
    savedirInit((save / "").string().c_str());
    platformLoadControllerMappings();
    std::string none = testing::internal::GetCapturedStdout();
    EXPECT_NE(none.find("[SDL] No gamecontrollerdb.txt found; using SDL built-in mappings"), std::string::npos);

    // The comment line is not counted, and SDL takes only mappings for the running platform, so
    // the expected count of 1 belongs to Linux.
    testsupport::writeFile(save / "gamecontrollerdb.txt",
                           "# test\n030000001234000078560000010000,Halvo Mapping Pad,a:b0,b:b1,platform:Linux,\n");
    testing::internal::CaptureStdout();
    platformLoadControllerMappings();
    std::string out = testing::internal::GetCapturedStdout();
    testing::internal::CaptureStdout();
    // Drops the save directory's path while the temporary directory still exists.
    savedirResetForTest();
    EXPECT_NE(out.find("[SDL] Loaded 1 controller mapping(s) from " + (save / "gamecontrollerdb.txt").string() +
                       " (savedir override)"),
              std::string::npos)
        << out;
}

TEST_F(Pads, RumbleTraceShowsTheRoundedDuration) {
    testsupport::setSwitch("HALVO_TRACE_RUMBLE", "1");
    testing::internal::CaptureStderr();
    // 0.4 ms would round to 0, but the trace shows ms=1, so a positive duration lasts at least a
    // millisecond. No pad is open, and the line is printed all the same.
    platformRumblePlayer(1, 0.0004f);
    std::string err = testing::internal::GetCapturedStderr();
    testsupport::setSwitch("HALVO_TRACE_RUMBLE", nullptr);
    EXPECT_NE(err.find("[RUMBLE] player=1 duration=0.000s strength=65535 ms=1 (rumble=1 intensity=100 det=0 pad=none)"),
              std::string::npos)
        << err;
}

TEST(StickMapping, SquareAndRadialDeadzones) {
    // The square form jumps at its edge: 8000 gives 0, while 8001 x 80 / 32767 = 19.5 is cut to
    // 19. In the radial form 3277 is 0.10 of the way, inside 0.15.
    struct Case {
        int32_t raw;
        int radial;
        int8_t out;
    } cases[] = {
        {8000, 0, 0}, {8001, 0, 19}, {32767, 0, 80}, {-32768, 0, -80},
        {3277, 1, 0}, {32767, 1, 80}, {18842, 1, 40},
    };
    for (const Case& c : cases) {
        // 99 lies outside the -80..80 range, so an output left unwritten would show.
        int8_t x = 99, y = 99;
        pcMapMovementStickOstra(c.raw, 0, 0.15f, c.radial, STICK_SQUARE_DEADZONE, &x, &y);
        EXPECT_EQ(x, c.out) << c.raw << (c.radial ? " radial" : " square");
        EXPECT_EQ(y, 0);
    }
    int8_t x, y;
    pcMapMovementStickOstra(0, 32767, 0.15f, 0, STICK_SQUARE_DEADZONE, &x, &y);
    EXPECT_EQ(y, -80); // SDL's down is the console's back

    float fx = 0.5f, fy = 0.0f;
    // (0.5 - 0.2) / (1 - 0.2) = 0.375.
    platformApplyRadialDeadzone(&fx, &fy, 0.2f, 1);
    EXPECT_NEAR(fx, 0.375f, 1e-6);
    fx = 0.1f;
    platformApplyRadialDeadzone(&fx, &fy, 0.2f, 1);
    EXPECT_EQ(fx, 0.0f);
}

TEST(WeaponCycle, QueueCapsAtFiveAndDrainsOneStep) {
    int32_t counter = 0;
    pcQueueWeaponCycleSteps(&counter, 6);
    EXPECT_EQ(counter, 5);
    // A negative step count leaves the queue as it was.
    pcQueueWeaponCycleSteps(&counter, -2);
    EXPECT_EQ(counter, 5);
    EXPECT_EQ(pcDrainWeaponCycleStep(&counter), 1);
    EXPECT_EQ(counter, 4);
    counter = 0;
    EXPECT_EQ(pcDrainWeaponCycleStep(&counter), 0);
    // A null counter is accepted and reads as an empty queue.
    EXPECT_EQ(pcDrainWeaponCycleStep(nullptr), 0);
}

TEST(Mouse, DeltaAndWheelClearAfterReading) {
    g_mouseDeltaX = 5;
    g_mouseDeltaY = -3;
    g_pcScriptedMouseDeltaX = 12;
    int32_t x, y;
    platformGetMouseDelta(&x, &y);
    // Real and scripted movement are added: 5 + 12 = 17. The read consumes both, so the next one
    // returns 0.
    EXPECT_EQ(x, 17);
    EXPECT_EQ(y, -3);
    platformGetMouseDelta(&x, &y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    // Freezing holds back the real mouse's 5 but lets the scripted 2 through.
    g_freezeInput = 1;
    g_mouseDeltaX = 5;
    g_pcScriptedMouseDeltaX = 2;
    platformGetMouseDelta(&x, &y);
    g_freezeInput = 0;
    EXPECT_EQ(x, 2);
    g_mouseWheelY = -2;
    EXPECT_EQ(platformGetMouseWheel(), -2);
    EXPECT_EQ(platformGetMouseWheel(), 0);
}

} // namespace
