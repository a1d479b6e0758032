// launcher_window.h -- the launcher's own window under test on a display that other tests' windows
// share: a folder of the test's own, keys pushed to the window, keyboard presses on a widget, and
// Play's hand-over to the engine recorded instead of a boot.
#pragma once
#include <SDL.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/boot_config.h"
#include "imgui_headless.h"
#include "launcher/app_host.h"
#include "launcher/main_app.h"
#include "launcher/ui_launcher.h"
#include "launcher/ui_panels.h"
#include "platform/config/config.h"
#include "platform/config/qelt_config.h"
#include "platform/savedir/savedir.h"
#include "support/temp_dir.h"
#include "tools/fixture/fixture.h"

extern char** environ;

namespace launcherwindow {

// Other tests' windows come and go on the same display: ours may lose the focus at any moment, which
// would clear the keys ImGui holds down and silence the controllers. Focus changes are dropped and
// controllers are heard in the background, so pushed input lands as it would for a user at the
// keyboard. The display's pointer lies wherever it was left; a pointer that moves hides the keyboard
// focus, so these users have no mouse.
inline void keepKeyboardAndPads() {
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    SDL_SetEventFilter(
        [](void*, SDL_Event* e) {
            return e->type == SDL_WINDOWEVENT && (e->window.event == SDL_WINDOWEVENT_FOCUS_LOST ||
                                                  e->window.event == SDL_WINDOWEVENT_FOCUS_GAINED)
                       ? 0
                       : 1;
        },
        nullptr);
    if (ImGui::GetCurrentContext()) ImGui::GetIO().ConfigFlags |= ImGuiConfigFlags_NoMouse;
}

// A key going down or up on the window, as SDL reports it from the keyboard.
inline void pushKey(SDL_Keycode key, SDL_Scancode code, bool down, bool repeat, SDL_Window* window) {
    SDL_Event ev{};
    ev.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    ev.key.windowID = SDL_GetWindowID(window);
    ev.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    ev.key.repeat = repeat ? 1 : 0;
    ev.key.keysym.scancode = code;
    ev.key.keysym.sym = key;
    ASSERT_EQ(SDL_PushEvent(&ev), 1);
}

// Keyboard focus on one widget, as navigation would put it there, then Space down and up on it with
// a frame after each; false once a frame ended the loop (no frame follows that one).
inline bool pressSpace(SDL_Window* window, ImGuiWindow* in, ImGuiID item, const std::function<bool()>& frame) {
    ImGui::SetFocusID(item, in);
    GImGui->NavDisableHighlight = false;
    pushKey(SDLK_SPACE, SDL_SCANCODE_SPACE, true, false, window);
    const bool on = frame();
    pushKey(SDLK_SPACE, SDL_SCANCODE_SPACE, false, false, window);
    return on && frame();
}

// The engine's entry as Play called it: its arguments and the environment it started with.
struct EngineCall {
    std::vector<std::string> args;
    std::vector<std::string> env;

    // A variable's value at the call; "unset" where it had none.
    std::string var(const char* name) const {
        const std::string prefix = std::string(name) + "=";
        for (const std::string& entry : env)
            if (entry.rfind(prefix, 0) == 0) return entry.substr(prefix.size());
        return "unset";
    }
};
inline EngineCall g_engine;

inline int recordEngine(int argc, char** argv) {
    g_engine.args.assign(argv, argv + argc);
    g_engine.env.clear();
    for (char** e = environ; *e; ++e) g_engine.env.push_back(*e);
    return 0;
}

// The working directory moved to a folder of the test's own, with HOME and XDG_DATA_HOME in "home"
// below it; the launcher's window is opened and closed by the test, where its set-up wants it.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        oldCwd = std::filesystem::current_path();
        std::filesystem::create_directories(dir / "home");
        ASSERT_EQ(chdir(dir.str().c_str()), 0);
        setenv("HOME", (dir / "home").c_str(), 1);
        setenv("XDG_DATA_HOME", (dir / "home").c_str(), 1);
    }
    void TearDown() override { std::filesystem::current_path(oldCwd); }

    void openWindow() {
        ASSERT_TRUE(host.init("ORVEX", 1280, 800));
        keepKeyboardAndPads();
    }
    void closeWindow() {
        SDL_SetEventFilter(nullptr, nullptr);
        host.shutdown();
    }
    // The settings registry as the program fills it, halvo.ini read from the working folder;
    // dropSettings puts the defaults back and empties it.
    void loadSettings() {
        savedirResetForTest();
        settingsClearForTest();
        testing::internal::CaptureStdout();
        qelt_config_init();
        testing::internal::GetCapturedStdout();
    }
    void dropSettings() {
        settingsResetAllToDefaults();
        settingsClearForTest();
        savedirResetForTest();
    }

    testsupport::TempDir dir;
    std::filesystem::path oldCwd;
    AppHost host;
};

// The launcher itself in that window, its frames run as the program runs them; Play boots through the
// engine's boot step in the same window and ends at recordEngine.
class LauncherTest : public WindowTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(WindowTest::SetUp());
        orvexEngineBootSetEntryForTest(recordEngine);
    }
    void TearDown() override {
        unsetenv("ORVEX_APP_PANEL");
        orvexEngineBootSetEntryForTest(nullptr);
        WindowTest::TearDown();
    }

    // A recognised image as game.z64 in the working folder, where a user keeps it beside the program.
    void putImageHere() {
        fixture::Image img = fixture::fxNewImage();
        img.bytes[0x3E] = 'E';
        ASSERT_TRUE(fixture::fxWriteFile(img, (dir / "game.z64").string(), fixture::ByteOrder::Z64));
    }
    // A launcher as the program starts it, opening on the panel a token names (nullptr: the first).
    void newLauncher(const char* panel) {
        if (panel) setenv("ORVEX_APP_PANEL", panel, 1);
        else unsetenv("ORVEX_APP_PANEL");
        RomPanel_resetForTest();
        launcherInitDefaults(launcher);
        booted = false;
        g_engine = {};
    }
    bool frame() {
        return appLauncherFrame(host, launcher, [&](const QeltBootConfig& cfg) {
            booted = true;
            appBootStep(host, "halvo", cfg);
        });
    }
    // Space on one widget of the launcher; false once a boot ended the loop.
    bool press(ImGuiWindow* in, ImGuiID item) {
        return pressSpace(host.window, in, item, [this] { return frame(); });
    }

    Launcher launcher;
    bool booted = false;
};

} // namespace launcherwindow
