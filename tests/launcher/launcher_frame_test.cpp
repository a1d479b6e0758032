// launcher_frame_test.cpp -- the panel frame drawn on a headless ImGui context: start panel, drops, actions.
#include <gtest/gtest.h>
#include <imgui.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "imgui_headless.h"
#include "launcher/app_config.h"
#include "launcher/app_host.h"
#include "launcher/ui_launcher.h"
#include "launcher/ui_panels.h"
#include "support/temp_dir.h"
#include "tools/fixture/fixture.h"

namespace {

// Runs the whole launcher frame without a window and checks the panel, state and action that
// result. Set-up points the home and data folders at a temporary one before the launcher gets its
// defaults, so searches and preferences stay inside it. A test then changes the environment, the
// state or the host's dropped file and calls frame() to let the launcher react.
class LauncherFrame : public ::testing::Test {
protected:
    void SetUp() override {
        // A value inherited from the shell would otherwise choose the first panel.
        unsetenv("ORVEX_APP_PANEL");
        // The Game ROM panel scans the home folders and reads the preferences: keep both in a temp folder.
        setenv("HOME", home.str().c_str(), 1);
        setenv("XDG_DATA_HOME", home.str().c_str(), 1);
        // The panel keeps state outside the launcher object, so a new fixture alone would not
        // clear it.
        RomPanel_resetForTest();
        headless::newContext();
        launcherInitDefaults(launcher);
    }
    void TearDown() override {
        unsetenv("ORVEX_APP_PANEL");
        ImGui::DestroyContext();
    }
    LauncherAction frame() {
        ImGui::NewFrame();
        LauncherAction a = launcher.draw(host);
        ImGui::Render();
        return a;
    }

    // Declared first and so destroyed last, after the launcher and the host.
    testsupport::TempDir home;
    AppHost host; // no window: the frame only takes dropped files from it
    Launcher launcher;
};

TEST_F(LauncherFrame, StartsWithTheDefaultsAndAnEmptyAction) {
    EXPECT_EQ(launcher.state.players, 2);
    EXPECT_TRUE(launcher.state.shootLights);
    EXPECT_TRUE(launcher.state.autoAim);
    EXPECT_EQ(launcher.state.preset, 0);
    const LauncherAction a = frame();
    EXPECT_EQ(a.kind, LAUNCHER_ACTION_NONE);
    EXPECT_EQ(a.boot.romPath, nullptr);
    EXPECT_EQ(a.boot.levelId, -1);
    EXPECT_EQ(a.boot.difficulty, -1);
    EXPECT_EQ(a.boot.mpStage, -1);
    EXPECT_EQ(a.boot.multiplayer, 0);
    EXPECT_EQ(launcher.panel, 0);
}

TEST_F(LauncherFrame, StartPanelTokenMatchesExactlyAndIsReadOnce) {
    setenv("ORVEX_APP_PANEL", "diag", 1);
    frame();
    EXPECT_EQ(launcher.panel, 5);
    setenv("ORVEX_APP_PANEL", "about", 1);
    frame();
    // Still 5: "about" would have given 6, but the variable was already read.
    EXPECT_EQ(launcher.panel, 5);

    for (const char* other : {"DIAG", "5", "", "settings "}) {
        // Puts the panel back from 5 and tries the token as at a start; "settings " fails on its
        // trailing blank alone.
        launcherInitDefaults(launcher);
        setenv("ORVEX_APP_PANEL", other, 1);
        frame();
        EXPECT_EQ(launcher.panel, 0) << '"' << other << '"';
    }
}

TEST_F(LauncherFrame, EveryPanelDrawsAndHasItsToken) {
    // The order is the panel index. A panel added without a token here leaves a null entry at the
    // end.
    const char* tokens[kLauncherPanelCount] = {"rom", "settings", "launch", "controls", "modes", "diag", "about"};
    for (int i = 0; i < kLauncherPanelCount; ++i) {
        EXPECT_EQ(launcherPanelForToken(tokens[i]), i);
        launcher.panel = i;
        EXPECT_EQ(frame().kind, LAUNCHER_ACTION_NONE) << launcherPanelLabel(i);
    }
    EXPECT_STREQ(launcherPanelLabel(4), "Modes & Toggles");
}

TEST_F(LauncherFrame, ADroppedFileShowsTheRomPanelWithThatPath) {
    // Starts away from panel 0, so the switch to it can be seen.
    launcher.panel = 1;
    frame();
    host.droppedFile = "/tmp/not-an-image.txt";
    frame();
    EXPECT_EQ(launcher.panel, 0);
    EXPECT_STREQ(launcher.state.romPath, "/tmp/not-an-image.txt");
    EXPECT_EQ(launcher.state.romValidation.ok, 0);
    EXPECT_TRUE(host.droppedFile.empty());
}

TEST_F(LauncherFrame, TheLastRecognisedImageComesBackAndAFailedDropDoesNotReplaceIt) {
    const std::string image = (home / "game.z64").string();
    // Written in V64 byte order under a .z64 name, so the "v64" expected below has to come from
    // the content, not the extension.
    ASSERT_TRUE(fixture::fxWriteFile(fixture::fxNewImage(), image, fixture::ByteOrder::V64));
    AppConfig::load();
    AppConfig::set("last_rom", image);
    AppConfig::save();

    frame();
    EXPECT_EQ(launcher.state.romPath, image);
    EXPECT_EQ(launcher.state.romValidation.ok, 1);
    EXPECT_STREQ(launcher.state.romValidation.format, "v64");

    host.droppedFile = (home / "notes.txt").string();
    frame();
    EXPECT_EQ(launcher.state.romValidation.ok, 0);
    // Read again from disk, so the check sees what was saved and not just the values in memory.
    AppConfig::load();
    EXPECT_EQ(AppConfig::get("last_rom", ""), image);
}

} // namespace
