// bindings_panel_test.cpp -- the Controls panel on a headless ImGui context with SDL virtual
// controllers: what hand-edited binding files show, which press a gamepad capture takes, and the
// files it writes.
#include <SDL.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cerrno>
#include <filesystem>
#include <cstring>
#include <string>

#include "imgui_headless.h"
#include "launcher/ui_launcher.h"
#include "launcher/ui_panels.h"
#include "platform/fs/atomic_file.h"
#include "platform/input/input.h"
#include "platform/savedir/savedir.h"
#include "support/temp_dir.h"
#include "support/virtual_pad.h"

namespace {

// Keyboard state indexed by scancode, the shape SDL_GetKeyboardState returns. A test sets an entry
// to 1 for a held key and the panel reads it through testKeys. The array outlives each test, which
// is why SetUp clears it.
uint8_t g_keys[SDL_NUM_SCANCODES];
const uint8_t* testKeys(int* count) {
    *count = SDL_NUM_SCANCODES;
    return g_keys;
}

// These index the gamepad table only. The keyboard table has another order: Fire is row 0 here but
// row 4 there.
constexpr int kFire = 0;   // gamepad rows
constexpr int kJump = 4;
constexpr int kReload = 5;

// One row of a binding table as the panel shows it.
std::string cell(const std::string& action, const std::string& binding) { return "| " + action + " | [ " + binding + " ] |"; }

// Gives each test its own save folder, default bindings, a fresh panel and no keys held. The
// panel, the bindings and the save folder are process-wide state, so both SetUp and TearDown reset
// them.
class Controls : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
        std::memset(g_keys, 0, sizeof g_keys);
        // The previous folder has to be forgotten before savedirInit points at this test's, where
        // the binding files are written and read back.
        savedirResetForTest();
        testing::internal::CaptureStdout();
        savedirInit(dir.str().c_str());
        testing::internal::GetCapturedStdout();
        inputReset();
        BindingsPanel_resetForTest();
        BindingsPanel_setKeyboardSourceForTest(testKeys);
        Launcher l;
        launcherInitDefaults(l);
        state = l.state;
    }
    void TearDown() override {
        BindingsPanel_resetForTest();
        inputReset();
        // The fault armed by the failed-save test is process-wide and would otherwise reach later
        // tests.
        platformAtomicFileInjectFault(AtomicFileStage::None, 0);
        while (SDL_NumJoysticks() > 0) SDL_JoystickDetachVirtual(0);
        // Balances the SDL_InitSubSystem in SetUp, after the virtual devices were detached while
        // the subsystem was still up.
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
        savedirResetForTest();
    }

    void draw() {
        launcherResetAction(action);
        BindingsPanel_draw(state, action);
    }
    // Runs one frame and returns its text, which the tests search for cell() strings. Input is
    // changed first and this called afterwards, so that the panel sees the change.
    std::string frame() {
        return panel.frame([this] { draw(); });
    }
    ImGuiWindow* host() { return headless::window("host"); }
    ImGuiID tabBar() { return headless::Panel::id(host(), {"##controlsTabs"}); }
    std::string openGamepadTab() {
        frame(); // a new tab bar picks its first tab at the end of its first frame
        return panel.click(host(), ImHashStr("Gamepad", 0, tabBar()), [this] { draw(); });
    }
    // The binding button of a row: the open tab, its table and the row each have their own scope.
    ImGuiID rowButton(const char* tab, const char* table, int scope) {
        // ImGui seeds each ID with its parent's, so the chain has to follow the nesting: tab bar,
        // tab, table, row, button. The row is hashed as the raw bytes of an int, as PushID(int)
        // does. Text from "###" on replaces what stands before it, so the ID stays the same while
        // the visible label changes to "Press a button...".
        const ImGuiID t = ImHashStr(table, 0, ImHashStr(tab, 0, tabBar()));
        return ImHashStr("###bind", 0, ImHashData(&scope, sizeof scope, t));
    }
    std::string clickKeyRow(int row) {
        return panel.click(host(), rowButton("Keyboard", "##binds", row), [this] { draw(); });
    }
    std::string clickPadRow(int row) {
        // Gamepad rows are scoped from 1000 up: kJump, row 4, is hashed as 1004.
        return panel.click(host(), rowButton("Gamepad", "##gpbinds", row + 1000), [this] { draw(); });
    }

    // A virtual controller, as SDL reports it once it is plugged in.
    SDL_Joystick* attach() {
        const int device = testsupport::attachPad();
        // A non-fatal check, because ASSERT_ macros cannot be used in a function that returns a
        // value.
        EXPECT_GE(device, 0) << SDL_GetError();
        pad = SDL_JoystickOpen(device);
        return pad;
    }
    void button(SDL_GameControllerButton b, bool down) {
        SDL_JoystickSetVirtualButton(pad, b, down ? 1 : 0);
        // The setter only stores the value on the virtual device; the update makes it visible to
        // the next frame's controller reads.
        SDL_GameControllerUpdate();
    }
    void axis(SDL_GameControllerAxis a, int16_t v) {
        SDL_JoystickSetVirtualAxis(pad, a, v);
        SDL_GameControllerUpdate();
    }
    std::string padFile() { return testsupport::readFile(dir / "halvo_gp_bindings.ini"); }

    testsupport::TempDir dir;
    headless::Panel panel;
    LauncherState state;
    LauncherAction action;
    // Handle from the latest attach(). button() and axis() act on it, so they need an attach()
    // before them.
    SDL_Joystick* pad = nullptr;
};

TEST_F(Controls, HandEditedFilesShowTheirValidValuesAndACaptureKeepsThem) {
    const std::string longLine = "left=" + std::string(195, '9'); // 200 bytes, a number beyond 32 bits
    // Besides the long line, each bad entry fails differently: 9999 lies beyond SDL's scancodes,
    // "abc" is no number and "sprint" is no known action. The CRLF endings must not spoil the good
    // values.
    testsupport::writeFile(dir / "halvo_bindings.ini", "forward=20\r\n" + longLine + "\r\nright=9\r\nfire=9999\r\n"
                                                           "aim=abc\r\nsprint=5\r\n");
    // SDL numbers Back as 4, which cannot be bound, so Jump shows its default A and is saved as 0.
    // Reload's 2 is X and is kept.
    testsupport::writeFile(dir / "halvo_gp_bindings.ini", "jump=4\r\nreload=2\r\n");
    testing::internal::CaptureStderr();
    frame();
    const std::string keyboard = frame();
    testing::internal::GetCapturedStderr();
    struct Row {
        const char* label;
        const char* shown;
    };
    const Row rows[] = {
        {"Move Forward", "Q"},                          // 20, from the file
        {"Strafe Left", SDL_GetScancodeName(SDL_Scancode(4))}, // the long line is refused: the default
        {"Strafe Right", "F"},                          // 9, after the long line
        {"Fire", SDL_GetScancodeName(SDL_Scancode(225))},
        {"Aim", SDL_GetScancodeName(SDL_Scancode(229))},
    };
    for (const Row& r : rows) EXPECT_NE(keyboard.find(cell(r.label, r.shown)), std::string::npos) << r.label << "\n" << keyboard;

    // A capture writes the whole file: the file's valid values, defaults elsewhere, the new key.
    clickKeyRow(8);
    frame(); // every key is up once
    // P is scancode 19, the value expected below for lean_r.
    g_keys[SDL_SCANCODE_P] = 1;
    frame();
    const std::string keys = testsupport::readFile(dir / "halvo_bindings.ini");
    for (const char* line : {"forward=20\n", "left=4\n", "right=9\n", "fire=225\n", "aim=229\n", "lean_r=19\n"})
        EXPECT_NE(keys.find(line), std::string::npos) << line << keys;
    // Unlike the valid values, a name that is not an action is not carried into the rewritten
    // file.
    EXPECT_EQ(keys.find("sprint"), std::string::npos);

    const std::string gamepad = openGamepadTab();
    EXPECT_NE(gamepad.find(cell("Jump (Ostra A)", "A")), std::string::npos) << gamepad;
    EXPECT_NE(gamepad.find(cell("Reload / Use", "X")), std::string::npos) << gamepad;
    attach();
    frame();
    clickPadRow(kFire);
    frame();
    button(SDL_CONTROLLER_BUTTON_Y, true);
    frame();
    const std::string pads = padFile();
    for (const char* line : {"fire=3\n", "jump=0\n", "reload=2\n"}) EXPECT_NE(pads.find(line), std::string::npos) << line << pads;
}

TEST_F(Controls, TheRightTriggerWinsOverAButtonHeldWithIt) {
    attach();
    openGamepadTab();
    clickPadRow(kJump);
    frame(); // nothing was down when it was armed
    axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 20000);
    // Both inputs go down between two frames, so the panel sees them together and its own priority
    // decides, not the order of these calls.
    button(SDL_CONTROLLER_BUTTON_A, true);
    frame();
    EXPECT_STREQ(gamepadBindingName(kJump), "Right Trigger");
    // The right trigger is SDL axis 5 and is written as 1005, clear of the button numbers such as
    // 3 for Y.
    EXPECT_NE(padFile().find("jump=1005\n"), std::string::npos) << padFile();
    EXPECT_NE(frame().find(cell("Jump (Ostra A)", "Right Trigger")), std::string::npos);
}

TEST_F(Controls, BackAndGuideAreNeverTakenAndTheCaptureWaits) {
    attach();
    openGamepadTab();
    clickPadRow(kReload);
    frame();
    for (SDL_GameControllerButton b : {SDL_CONTROLLER_BUTTON_BACK, SDL_CONTROLLER_BUTTON_GUIDE}) {
        button(b, true);
        const std::string shown = frame();
        EXPECT_NE(shown.find(cell("Reload / Use", "Press a button...")), std::string::npos) << shown;
        button(b, false);
        frame();
    }
    // Neither press may change the default or cause a save. The Y press below then shows that the
    // capture was still armed.
    EXPECT_STREQ(gamepadBindingName(kReload), "B");
    EXPECT_FALSE(std::filesystem::exists(dir / "halvo_gp_bindings.ini"));
    button(SDL_CONTROLLER_BUTTON_Y, true);
    frame();
    EXPECT_STREQ(gamepadBindingName(kReload), "Y");
}

TEST_F(Controls, TheButtonThatArmedACaptureCountsOnlyOnceReleased) {
    attach();
    openGamepadTab();
    button(SDL_CONTROLLER_BUTTON_A, true); // the press that activates the row
    clickPadRow(kFire);
    frame();
    frame();
    EXPECT_STREQ(gamepadBindingName(kFire), "Right Trigger") << "A is still held";
    button(SDL_CONTROLLER_BUTTON_A, false);
    // The panel needs one frame with everything up. Were B pressed before this frame, it would
    // never see one.
    frame();
    button(SDL_CONTROLLER_BUTTON_B, true);
    frame();
    EXPECT_STREQ(gamepadBindingName(kFire), "B");
}

TEST_F(Controls, AnUnpluggedControllerLeavesTheCaptureArmed) {
    attach();
    openGamepadTab();
    clickPadRow(kFire);
    frame();
    SDL_JoystickClose(pad);
    SDL_JoystickDetachVirtual(0);
    SDL_GameControllerUpdate();
    const std::string detached = frame();
    EXPECT_NE(detached.find("No gamepad detected"), std::string::npos) << detached;
    EXPECT_NE(detached.find(cell("Fire", "Press a button...")), std::string::npos) << detached;

    // Replaces the closed handle in pad, so that button() drives the new device. The frame after
    // it also shows the panel the new pad with nothing down.
    attach();
    const std::string back = frame();
    EXPECT_EQ(back.find("No gamepad detected"), std::string::npos) << back;
    button(SDL_CONTROLLER_BUTTON_X, true);
    frame();
    EXPECT_STREQ(gamepadBindingName(kFire), "X");
}

TEST_F(Controls, EscapeCancelsAGamepadCapture) {
    attach();
    openGamepadTab();
    clickPadRow(kFire);
    frame();
    g_keys[SDL_SCANCODE_ESCAPE] = 1;
    frame();
    g_keys[SDL_SCANCODE_ESCAPE] = 0;
    // X would be bound here if Escape had left the capture armed.
    button(SDL_CONTROLLER_BUTTON_X, true);
    frame();
    EXPECT_STREQ(gamepadBindingName(kFire), "Right Trigger");
}

TEST_F(Controls, ABindingThatCannotBeSavedKeepsTheOldFile) {
    testsupport::writeFile(dir / "halvo_bindings.ini", "fire=20\n");
    testsupport::writeFile(dir / "halvo_gp_bindings.ini", "fire=3\n");
    frame();
    // One injection covers both saves below, keyboard and gamepad; TearDown clears it.
    platformAtomicFileInjectFault(AtomicFileStage::Write, ENOSPC);
    testing::internal::CaptureStderr();
    clickKeyRow(0);
    frame();
    g_keys[SDL_SCANCODE_W] = 1;
    frame();
    g_keys[SDL_SCANCODE_W] = 0;
    attach();
    openGamepadTab();
    clickPadRow(kFire);
    frame();
    button(SDL_CONTROLLER_BUTTON_A, true);
    frame();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("[INPUT] Failed to save keyboard bindings to "), std::string::npos) << err;
    EXPECT_NE(err.find("[INPUT] Failed to save gamepad bindings to "), std::string::npos) << err;
    // Both files must keep their original bytes. A save that truncated its target before writing
    // would fail here, as would one that left its temporary file behind.
    EXPECT_EQ(testsupport::readFile(dir / "halvo_bindings.ini"), "fire=20\n");
    EXPECT_EQ(padFile(), "fire=3\n");
    EXPECT_TRUE(testsupport::temporaryFilesIn(dir.path()).empty());
}

} // namespace
