// modes_window_test.cpp -- the launcher opened on Modes & Toggles under Xvfb: keys choose a preset,
// turn a toggle off and press Play; the engine boots with both, and a later launcher that never
// shows the panel boots the same way.
#include <SDL.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/boot_config.h"
#include "launcher/app_config.h"
#include "launcher/app_host.h"
#include "launcher/main_app.h"
#include "launcher/ui_launcher.h"
#include "launcher/ui_panels.h"
#include "shared_display.h"
#include "support/temp_dir.h"
#include "tools/fixture/fixture.h"

namespace {

std::vector<std::string> g_engineArgs;
std::string g_lightsAtBoot;

int captureEngine(int argc, char** argv) {
    g_engineArgs.assign(argv, argv + argc);
    const char* lights = std::getenv("HALVO_SHOOT_OUT_LIGHTS");
    g_lightsAtBoot = lights ? lights : "unset";
    return 0;
}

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

class ModesWindow : public ::testing::Test {
protected:
    void SetUp() override {
        oldCwd = std::filesystem::current_path();
        std::filesystem::create_directories(dir / "home");
        fixture::Image img = fixture::fxNewImage();
        img.bytes[0x3E] = 'E';
        ASSERT_TRUE(fixture::fxWriteFile(img, (dir / "game.z64").string(), fixture::ByteOrder::Z64));
        ASSERT_EQ(chdir(dir.str().c_str()), 0);
        setenv("HOME", (dir / "home").c_str(), 1);
        setenv("XDG_DATA_HOME", (dir / "home").c_str(), 1);
        unsetenv("HALVO_SHOOT_OUT_LIGHTS");
        // A user who has chosen the image before.
        testsupport::writeFile(AppConfig::path(), "last_rom=./game.z64\n");
        orvexEngineBootSetEntryForTest(captureEngine);
        ASSERT_TRUE(host.init("ORVEX", 1280, 800));
        shareddisplay::keepKeyboardAndPads();
    }
    void TearDown() override {
        unsetenv("ORVEX_APP_PANEL");
        unsetenv("HALVO_SHOOT_OUT_LIGHTS");
        orvexEngineBootSetEntryForTest(nullptr);
        SDL_SetEventFilter(nullptr, nullptr);
        host.shutdown();
        std::filesystem::current_path(oldCwd);
    }

    void newLauncher(const char* panel) {
        if (panel) setenv("ORVEX_APP_PANEL", panel, 1);
        else unsetenv("ORVEX_APP_PANEL");
        RomPanel_resetForTest();
        launcherInitDefaults(launcher);
        booted = false;
        g_engineArgs.clear();
        g_lightsAtBoot.clear();
    }
    bool frame() {
        return appLauncherFrame(host, launcher, [&](const QeltBootConfig& cfg) {
            booted = true;
            appBootStep(host, "halvo", cfg);
        });
    }
    // Keyboard focus on a widget of the shown panel and Space on it; false once a boot ended the loop.
    bool press(const char* label) {
        ImGuiWindow* content = childWindow("/##content_");
        EXPECT_NE(content, nullptr);
        if (!content) return false;
        ImGui::SetFocusID(ImHashStr(label, 0, content->ID), content);
        GImGui->NavDisableHighlight = false;
        pushSpace(SDL_KEYDOWN, host.window);
        const bool on = frame();
        pushSpace(SDL_KEYUP, host.window);
        return on && frame();
    }

    testsupport::TempDir dir;
    std::filesystem::path oldCwd;
    AppHost host;
    Launcher launcher;
    bool booted = false;
};

TEST_F(ModesWindow, ChoicesMadeWithKeysBootNowAndAtTheNextLaunch) {
    newLauncher("modes");
    ASSERT_TRUE(frame());
    ASSERT_TRUE(frame());
    ASSERT_EQ(launcher.state.romValidation.ok, 1) << launcher.state.romValidation.message;
    ASSERT_TRUE(press("Faithful (1997 look)"));
    ASSERT_TRUE(press("Shoot out lights"));
    EXPECT_FALSE(press("Play"));
    ASSERT_TRUE(booted);

    const std::string prefs = testsupport::readFile(AppConfig::path());
    EXPECT_NE(prefs.find("mode_preset=1\n"), std::string::npos) << prefs;
    EXPECT_NE(prefs.find("hatch_shoot_lights=0\n"), std::string::npos) << prefs;
    const std::vector<std::string> expected = {"halvo", "--rom", "./game.z64", "--faithful"};
    EXPECT_EQ(g_engineArgs, expected);
    EXPECT_EQ(g_lightsAtBoot, "0");

    // The next launch opens on the Game ROM panel and never shows Modes & Toggles.
    unsetenv("HALVO_SHOOT_OUT_LIGHTS");
    newLauncher(nullptr);
    ASSERT_TRUE(frame());
    ASSERT_TRUE(frame());
    EXPECT_EQ(launcher.panel, 0);
    EXPECT_FALSE(press("Play"));
    ASSERT_TRUE(booted);
    EXPECT_EQ(g_engineArgs, expected);
    EXPECT_EQ(g_lightsAtBoot, "0");
}

} // namespace
