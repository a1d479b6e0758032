// modes_window_test.cpp -- the launcher opened on Modes & Toggles under Xvfb: keys choose a preset,
// turn a toggle off and press Play; the engine boots with both, and a later launcher that never
// shows the panel boots the same way.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "launcher/app_config.h"
#include "launcher_window.h"
#include "support/temp_dir.h"

namespace {

using launcherwindow::g_engine;

class ModesWindow : public launcherwindow::LauncherTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(LauncherTest::SetUp());
        ASSERT_NO_FATAL_FAILURE(putImageHere());
        unsetenv("HALVO_SHOOT_OUT_LIGHTS");
        // A user who has chosen the image before.
        testsupport::writeFile(AppConfig::path(), "last_rom=./game.z64\n");
        ASSERT_NO_FATAL_FAILURE(openWindow());
    }
    void TearDown() override {
        unsetenv("HALVO_SHOOT_OUT_LIGHTS");
        closeWindow();
        LauncherTest::TearDown();
    }

    using LauncherTest::press;
    // Keyboard focus on a widget of the shown panel and Space on it; false once a boot ended the loop.
    bool press(const char* label) {
        ImGuiWindow* content = headless::window("/##content_");
        EXPECT_NE(content, nullptr);
        if (!content) return false;
        return press(content, ImHashStr(label, 0, content->ID));
    }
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
    EXPECT_EQ(g_engine.args, expected);
    EXPECT_EQ(g_engine.var("HALVO_SHOOT_OUT_LIGHTS"), "0");

    // The next launch opens on the Game ROM panel and never shows Modes & Toggles.
    unsetenv("HALVO_SHOOT_OUT_LIGHTS");
    newLauncher(nullptr);
    ASSERT_TRUE(frame());
    ASSERT_TRUE(frame());
    EXPECT_EQ(launcher.panel, 0);
    EXPECT_FALSE(press("Play"));
    ASSERT_TRUE(booted);
    EXPECT_EQ(g_engine.args, expected);
    EXPECT_EQ(g_engine.var("HALVO_SHOOT_OUT_LIGHTS"), "0");
}

} // namespace
