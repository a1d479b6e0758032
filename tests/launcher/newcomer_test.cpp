// newcomer_test.cpp -- a first start under Xvfb: the launcher finds an image in the working directory,
// shows it as ready, and Play hands the same window to the engine. Input arrives as pushed SDL key events.
#include <SDL.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "launcher/app_config.h"
#include "launcher/app_host.h"
#include "launcher/main_app.h"
#include "launcher/ui_launcher.h"
#include "launcher/ui_panels.h"
#include "engine/boot_config.h"
#include "support/temp_dir.h"
#include "tools/fixture/fixture.h"

namespace {

std::vector<std::string> g_engineArgs;

int captureEngine(int argc, char** argv) {
    g_engineArgs.assign(argv, argv + argc);
    return 0;
}

// The launcher's child window whose name holds `part` (ImGui names children "parent/child_id").
ImGuiWindow* childWindow(const char* part) {
    ImGuiWindow* found = nullptr;
    for (ImGuiWindow* w : GImGui->Windows)
        if (std::strstr(w->Name, part) && (!found || std::strlen(w->Name) < std::strlen(found->Name))) found = w;
    return found;
}

void pushKey(SDL_EventType type, SDL_Window* window) {
    SDL_Event ev{};
    ev.type = type;
    ev.key.windowID = SDL_GetWindowID(window);
    ev.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    ev.key.keysym.scancode = SDL_SCANCODE_SPACE;
    ev.key.keysym.sym = SDLK_SPACE;
    ASSERT_EQ(SDL_PushEvent(&ev), 1);
}

class Newcomer : public ::testing::Test {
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
        unsetenv("ORVEX_APP_PANEL");
        RomPanel_resetForTest();
        orvexEngineBootSetEntryForTest(captureEngine);
        ASSERT_TRUE(host.init("ORVEX", 1280, 800));
        launcherInitDefaults(launcher);
    }
    void TearDown() override {
        orvexEngineBootSetEntryForTest(nullptr);
        host.shutdown();
        std::filesystem::current_path(oldCwd);
    }

    bool frame() {
        return appLauncherFrame(host, launcher, [&](const QeltBootConfig& cfg) {
            booted = true;
            appBootStep(host, "halvo", cfg);
        });
    }

    // Focuses one item, as keyboard navigation would, and presses Space on it; false once a boot ended the loop.
    bool activate(ImGuiWindow* window, ImGuiID id) {
        ImGui::SetFocusID(id, window);
        GImGui->NavDisableHighlight = false;
        pushKey(SDL_KEYDOWN, host.window);
        const bool on = frame();
        pushKey(SDL_KEYUP, host.window);
        return on && frame();
    }

    testsupport::TempDir dir;
    std::filesystem::path oldCwd;
    AppHost host;
    Launcher launcher;
    bool booted = false;
};

TEST_F(Newcomer, FindsTheImageShowsItReadyAndPlayBootsInTheSameWindow) {
    ASSERT_TRUE(frame());
    ASSERT_TRUE(frame());
    EXPECT_EQ(launcher.state.romValidation.ok, 0); // nothing chosen yet: Play is disabled

    ImGuiWindow* found = childWindow("/##romfound_");
    ASSERT_NE(found, nullptr) << "the Detected ROMs card is missing";
    const ImGuiID row = ImHashStr("game.z64", 0, ImHashStr("./game.z64", 0, found->ID));
    ASSERT_TRUE(activate(found, row));
    EXPECT_STREQ(launcher.state.romPath, "./game.z64");
    ASSERT_EQ(launcher.state.romValidation.ok, 1) << launcher.state.romValidation.message;
    EXPECT_EQ(AppConfig::get("last_rom", ""), "./game.z64");

    ImGuiWindow* content = childWindow("/##content_");
    ASSERT_NE(content, nullptr);
    EXPECT_FALSE(activate(content, ImHashStr("Play", 0, content->ID)));
    EXPECT_TRUE(booted);
    EXPECT_EQ(g_engineArgs, (std::vector<std::string>{"halvo", "--rom", "./game.z64"}));
    EXPECT_EQ(platformHostWindow(), host.window);
    EXPECT_EQ(platformHostGLContext(), host.glContext);
}

} // namespace
