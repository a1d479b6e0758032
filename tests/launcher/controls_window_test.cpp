// controls_window_test.cpp -- the launcher opened on Controls under Xvfb: a keyboard row armed with
// Space, the keys then read from the test's own keyboard state (pushed events do not change SDL's):
// Escape cancels, the Space still held binds nothing, the lowest key down wins, and the file the
// engine loads holds it at once.
#include <SDL.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "launcher/ui_panels.h"
#include "launcher_window.h"
#include "platform/input/input.h"
#include "platform/savedir/savedir.h"
#include "support/temp_dir.h"

namespace {

uint8_t g_keysControlsWindow[SDL_NUM_SCANCODES];
const uint8_t* testKeysControlsWindow(int* count) {
    *count = SDL_NUM_SCANCODES;
    return g_keysControlsWindow;
}

constexpr int kFireRow = 4;
constexpr int kFireDefault = 225;

class ControlsWindow : public launcherwindow::LauncherTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(LauncherTest::SetUp());
        std::memset(g_keysControlsWindow, 0, sizeof g_keysControlsWindow);
        savedirResetForTest();
        testing::internal::CaptureStdout();
        savedirInit(nullptr); // the working directory
        testing::internal::GetCapturedStdout();
        inputReset();
        BindingsPanel_resetForTest();
        BindingsPanel_setKeyboardSourceForTest(testKeysControlsWindow);
        ASSERT_NO_FATAL_FAILURE(openWindow());
        newLauncher("controls");
    }
    void TearDown() override {
        BindingsPanel_resetForTest();
        inputReset();
        closeWindow();
        savedirResetForTest();
        LauncherTest::TearDown();
    }

    // Keyboard focus on the Fire row's button and Space on it, the key held in the keyboard state too.
    void armFireRow() {
        ImGuiWindow* content = headless::window("/##content_");
        ASSERT_NE(content, nullptr);
        const ImGuiID tabBar = ImHashStr("##controlsTabs", 0, content->ID);
        const ImGuiID table = ImHashStr("##binds", 0, ImHashStr("Keyboard", 0, tabBar));
        const int row = kFireRow;
        g_keysControlsWindow[SDL_SCANCODE_SPACE] = 1;
        ASSERT_TRUE(press(content, ImHashStr("###bind", 0, ImHashData(&row, sizeof row, table))));
    }
    std::string keyFile() { return testsupport::readFile(dir / "halvo_bindings.ini"); }
};

TEST_F(ControlsWindow, AKeyCaptureTakesTheLowestKeyPressedAfterEverythingWasUp) {
    ASSERT_TRUE(frame());
    ASSERT_TRUE(frame());
    EXPECT_EQ(launcher.panel, 3);

    // Escape while armed: the old binding stays, and Escape is never bound.
    armFireRow();
    g_keysControlsWindow[SDL_SCANCODE_SPACE] = 0;
    ASSERT_TRUE(frame());
    g_keysControlsWindow[SDL_SCANCODE_ESCAPE] = 1;
    ASSERT_TRUE(frame());
    g_keysControlsWindow[SDL_SCANCODE_ESCAPE] = 0;
    g_keysControlsWindow[SDL_SCANCODE_G] = 1;
    ASSERT_TRUE(frame());
    g_keysControlsWindow[SDL_SCANCODE_G] = 0;
    EXPECT_EQ(inputBindingScancode(kFireRow), kFireDefault);
    EXPECT_FALSE(std::filesystem::exists(dir / "halvo_bindings.ini"));

    // The Space that armed the row, still held, binds nothing; once everything was up, the lowest
    // scancode down wins.
    armFireRow();
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(frame());
    EXPECT_EQ(inputBindingScancode(kFireRow), kFireDefault);
    g_keysControlsWindow[SDL_SCANCODE_SPACE] = 0;
    ASSERT_TRUE(frame());
    g_keysControlsWindow[SDL_SCANCODE_S] = 1; // 22
    g_keysControlsWindow[SDL_SCANCODE_D] = 1; // 7
    ASSERT_TRUE(frame());
    EXPECT_EQ(inputBindingScancode(kFireRow), SDL_SCANCODE_D);
    EXPECT_NE(keyFile().find("fire=7\n"), std::string::npos) << keyFile();

    // The engine's loader, on a fresh table, reads it back.
    inputReset();
    inputBindingLoad();
    EXPECT_EQ(inputBindingScancode(kFireRow), SDL_SCANCODE_D);
}

} // namespace
