// controls_window_test.cpp -- the launcher opened on Controls under Xvfb: a keyboard row armed with
// Space, the keys then read from the test's own keyboard state (pushed events do not change SDL's):
// Escape cancels, the Space still held binds nothing, the lowest key down wins, and the file the
// engine loads holds it at once.
#include <SDL.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "engine/boot_config.h"
#include "launcher/app_host.h"
#include "launcher/main_app.h"
#include "launcher/ui_launcher.h"
#include "launcher/ui_panels.h"
#include "platform/input/input.h"
#include "platform/savedir/savedir.h"
#include "shared_display.h"
#include "support/temp_dir.h"

namespace {

uint8_t g_keys[SDL_NUM_SCANCODES];
const uint8_t* testKeys(int* count) {
    *count = SDL_NUM_SCANCODES;
    return g_keys;
}

constexpr int kFireRow = 4;
constexpr int kFireDefault = 225;

ImGuiWindow* childWindow(const char* part) {
    ImGuiWindow* found = nullptr;
    for (ImGuiWindow* w : GImGui->Windows)
        if (w->Active && std::strstr(w->Name, part) && (!found || std::strlen(w->Name) < std::strlen(found->Name)))
            found = w;
    return found;
}

void pushSpace(SDL_EventType type, SDL_Window* window) {
    SDL_Event ev{};
    ev.type = type;
    ev.key.windowID = SDL_GetWindowID(window);
    ev.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    ev.key.keysym.scancode = SDL_SCANCODE_SPACE;
    ev.key.keysym.sym = SDLK_SPACE;
    ASSERT_EQ(SDL_PushEvent(&ev), 1);
}

class ControlsWindow : public ::testing::Test {
protected:
    void SetUp() override {
        oldCwd = std::filesystem::current_path();
        std::filesystem::create_directories(dir / "home");
        ASSERT_EQ(chdir(dir.str().c_str()), 0);
        setenv("HOME", (dir / "home").c_str(), 1);
        setenv("XDG_DATA_HOME", (dir / "home").c_str(), 1);
        setenv("ORVEX_APP_PANEL", "controls", 1);
        std::memset(g_keys, 0, sizeof g_keys);
        savedirResetForTest();
        testing::internal::CaptureStdout();
        savedirInit(nullptr); // the working directory
        testing::internal::GetCapturedStdout();
        inputResetForTests();
        RomPanel_resetForTest();
        BindingsPanel_resetForTest();
        BindingsPanel_setKeyboardSourceForTest(testKeys);
        ASSERT_TRUE(host.init("ORVEX", 1280, 800));
        shareddisplay::keepKeyboardAndPads();
        launcherInitDefaults(launcher);
    }
    void TearDown() override {
        unsetenv("ORVEX_APP_PANEL");
        BindingsPanel_resetForTest();
        inputResetForTests();
        SDL_SetEventFilter(nullptr, nullptr);
        host.shutdown();
        savedirResetForTest();
        std::filesystem::current_path(oldCwd);
    }

    bool frame() { return appLauncherFrame(host, launcher, [](const QeltBootConfig&) {}); }
    // Keyboard focus on the Fire row's button and Space on it, the key held in the keyboard state too.
    void armFireRow() {
        ImGuiWindow* content = childWindow("/##content_");
        ASSERT_NE(content, nullptr);
        const ImGuiID tabBar = ImHashStr("##controlsTabs", 0, content->ID);
        const ImGuiID table = ImHashStr("##binds", 0, ImHashStr("Keyboard", 0, tabBar));
        const int row = kFireRow;
        ImGui::SetFocusID(ImHashStr("###bind", 0, ImHashData(&row, sizeof row, table)), content);
        GImGui->NavDisableHighlight = false;
        g_keys[SDL_SCANCODE_SPACE] = 1;
        pushSpace(SDL_KEYDOWN, host.window);
        ASSERT_TRUE(frame());
        pushSpace(SDL_KEYUP, host.window);
        ASSERT_TRUE(frame());
    }
    std::string keyFile() { return testsupport::readFile(dir / "halvo_bindings.ini"); }

    testsupport::TempDir dir;
    std::filesystem::path oldCwd;
    AppHost host;
    Launcher launcher;
};

TEST_F(ControlsWindow, AKeyCaptureTakesTheLowestKeyPressedAfterEverythingWasUp) {
    ASSERT_TRUE(frame());
    ASSERT_TRUE(frame());
    EXPECT_EQ(launcher.panel, 3);

    // Escape while armed: the old binding stays, and Escape is never bound.
    armFireRow();
    g_keys[SDL_SCANCODE_SPACE] = 0;
    ASSERT_TRUE(frame());
    g_keys[SDL_SCANCODE_ESCAPE] = 1;
    ASSERT_TRUE(frame());
    g_keys[SDL_SCANCODE_ESCAPE] = 0;
    g_keys[SDL_SCANCODE_G] = 1;
    ASSERT_TRUE(frame());
    g_keys[SDL_SCANCODE_G] = 0;
    EXPECT_EQ(inputBindingScancode(kFireRow), kFireDefault);
    EXPECT_FALSE(std::filesystem::exists(dir / "halvo_bindings.ini"));

    // The Space that armed the row, still held, binds nothing; once everything was up, the lowest
    // scancode down wins.
    armFireRow();
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(frame());
    EXPECT_EQ(inputBindingScancode(kFireRow), kFireDefault);
    g_keys[SDL_SCANCODE_SPACE] = 0;
    ASSERT_TRUE(frame());
    g_keys[SDL_SCANCODE_S] = 1; // 22
    g_keys[SDL_SCANCODE_D] = 1; // 7
    ASSERT_TRUE(frame());
    EXPECT_EQ(inputBindingScancode(kFireRow), SDL_SCANCODE_D);
    EXPECT_NE(keyFile().find("fire=7\n"), std::string::npos) << keyFile();

    // The engine's loader, on a fresh table, reads it back.
    inputResetForTests();
    inputBindingLoad();
    EXPECT_EQ(inputBindingScancode(kFireRow), SDL_SCANCODE_D);
}

} // namespace
