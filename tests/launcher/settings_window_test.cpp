// settings_window_test.cpp -- the launcher opened on its Settings panel under Xvfb: keys pressed on
// a checkbox and on "Save Settings" reach halvo.ini in the working directory, which the program
// itself then reads back.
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
#include "platform/config/config.h"
#include "platform/config/qelt_config.h"
#include "platform/savedir/savedir.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "shared_display.h"

namespace {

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

// The first player-tier on/off setting of the Video tab, the tab the panel opens on.
bool firstVideoCheckbox(QeltConfigDesc* out) {
    for (int i = 0; i < qelt_config_count(); ++i) {
        if (qelt_config_get(i, out) && std::strcmp(out->section, "Video") == 0 && !out->advanced &&
            out->type == 0 && out->min == 0.0f && out->max == 1.0f)
            return true;
    }
    return false;
}

class SettingsWindow : public ::testing::Test {
protected:
    void SetUp() override {
        oldCwd = std::filesystem::current_path();
        std::filesystem::create_directories(dir / "home");
        ASSERT_EQ(chdir(dir.str().c_str()), 0);
        setenv("HOME", (dir / "home").c_str(), 1);
        setenv("XDG_DATA_HOME", (dir / "home").c_str(), 1);
        setenv("ORVEX_APP_PANEL", "settings", 1);
        RomPanel_resetForTest();
        ASSERT_TRUE(host.init("ORVEX", 1280, 800));
        shareddisplay::keepKeyboardAndPads();
        savedirResetForTest();
        settingsClearForTest();
        testing::internal::CaptureStdout();
        qelt_config_init();
        testing::internal::GetCapturedStdout();
        launcherInitDefaults(launcher);
    }
    void TearDown() override {
        unsetenv("ORVEX_APP_PANEL");
        SDL_SetEventFilter(nullptr, nullptr);
        host.shutdown();
        settingsResetAllToDefaults();
        settingsClearForTest();
        savedirResetForTest();
        std::filesystem::current_path(oldCwd);
    }

    bool frame() {
        return appLauncherFrame(host, launcher, [](const QeltBootConfig&) {});
    }
    // Puts the keyboard focus on one item and presses Space on it.
    void press(ImGuiWindow* window, ImGuiID id) {
        ImGui::SetFocusID(id, window);
        GImGui->NavDisableHighlight = false;
        pushSpace(SDL_KEYDOWN, host.window);
        ASSERT_TRUE(frame());
        pushSpace(SDL_KEYUP, host.window);
        ASSERT_TRUE(frame());
    }

    testsupport::TempDir dir;
    std::filesystem::path oldCwd;
    AppHost host;
    Launcher launcher;
};

TEST_F(SettingsWindow, KeysTickASettingAndSaveItForTheNextRun) {
    QeltConfigDesc d;
    ASSERT_TRUE(firstVideoCheckbox(&d));
    const int32_t before = qelt_config_get_int(d.fullKey, -1);
    const std::string caption = d.label[0] ? d.label : d.key;
    ASSERT_TRUE(frame());
    ASSERT_TRUE(frame());
    EXPECT_EQ(launcher.panel, 1);

    ImGuiWindow* sec = childWindow("/##sec_");
    ASSERT_NE(sec, nullptr) << "the Video tab's content is missing";
    press(sec, ImHashStr(caption.c_str(), 0, ImHashStr(d.fullKey, 0, sec->ID)));
    const int32_t after = qelt_config_get_int(d.fullKey, -1);
    EXPECT_EQ(after, before ? 0 : 1) << d.fullKey;

    ImGuiWindow* content = childWindow("/##content_");
    ASSERT_NE(content, nullptr);
    testing::internal::CaptureStdout();
    press(content, ImHashStr("Save Settings", 0, content->ID));
    testing::internal::GetCapturedStdout();
    const std::string key = std::strchr(d.fullKey, '.') + 1;
    const std::string line = key + "=" + std::to_string(after) + "\n";
    const std::string ini = testsupport::readFile(dir / "halvo.ini");
    EXPECT_NE(ini.find("[Video]"), std::string::npos) << ini;
    EXPECT_NE(ini.find(line), std::string::npos) << ini;

    const testsupport::ProgramRun dump = testsupport::runProgram(dir.str(), {"--dump-config"});
    ASSERT_EQ(dump.exitCode, 0) << dump.log;
    EXPECT_NE(dump.log.find(line), std::string::npos) << dump.log;
}

} // namespace
