// newcomer_test.cpp -- a first start under Xvfb: the launcher finds an image in the working directory,
// shows it as ready, and Play hands the same window to the engine. Input arrives as pushed SDL key events.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <filesystem>
#include <string>
#include <vector>

#include "launcher/app_config.h"
#include "launcher/app_host.h"
#include "launcher/ui_launcher.h"
#include "launcher/ui_panels.h"
#include "imgui_headless.h"
#include "launcher_window.h"
#include "support/temp_dir.h"

namespace {

using launcherwindow::g_engine;

class Newcomer : public launcherwindow::LauncherTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(LauncherTest::SetUp());
        ASSERT_NO_FATAL_FAILURE(putImageHere());
        ASSERT_NO_FATAL_FAILURE(openWindow());
        newLauncher(nullptr);
    }
    void TearDown() override {
        closeWindow();
        LauncherTest::TearDown();
    }
};

TEST_F(Newcomer, FindsTheImageShowsItReadyAndPlayBootsInTheSameWindow) {
    ASSERT_TRUE(frame());
    ASSERT_TRUE(frame());
    EXPECT_EQ(launcher.state.romValidation.ok, 0); // nothing chosen yet: Play is disabled

    ImGuiWindow* found = headless::window("/##romfound_");
    ASSERT_NE(found, nullptr) << "the Detected ROMs card is missing";
    const ImGuiID row = ImHashStr("game.z64", 0, ImHashStr("./game.z64", 0, found->ID));
    ASSERT_TRUE(press(found, row));
    EXPECT_STREQ(launcher.state.romPath, "./game.z64");
    ASSERT_EQ(launcher.state.romValidation.ok, 1) << launcher.state.romValidation.message;
    EXPECT_EQ(AppConfig::get("last_rom", ""), "./game.z64");

    ImGuiWindow* content = headless::window("/##content_");
    ASSERT_NE(content, nullptr);
    EXPECT_FALSE(press(content, ImHashStr("Play", 0, content->ID)));
    EXPECT_TRUE(booted);
    EXPECT_EQ(g_engine.args, (std::vector<std::string>{"halvo", "--rom", "./game.z64"}));
    EXPECT_EQ(platformHostWindow(), host.window);
    EXPECT_EQ(platformHostGLContext(), host.glContext);
}

// The Detected ROMs card, drawn headless: each image's name with its folder, an image in the working
// folder with no folder text of its own (a lone "." read as a stray mark).
class DetectedRoms : public launcherwindow::WindowTest {};

TEST_F(DetectedRoms, EachRowShowsItsFolderAndOneInTheWorkingFolderShowsNone) {
    std::filesystem::create_directories(dir / "home" / "Downloads");
    testsupport::writeFile(dir / "game.z64", "");
    testsupport::writeFile(dir / "home" / "Downloads" / "other.v64", "");
    RomPanel_resetForTest();
    headless::Panel panel;
    LauncherState state{};
    LauncherAction action{};
    const std::string shown = panel.frame([&] { RomPanel_draw(state, action); });
    RomPanel_resetForTest();
    const std::string found = shown.substr(shown.find("Detected ROMs"));
    EXPECT_NE(found.find("game.z64\n"), std::string::npos) << found;
    EXPECT_NE(found.find("other.v64   " + (dir / "home" / "Downloads").string() + "\n"), std::string::npos) << found;
    EXPECT_EQ(found.find(" .\n"), std::string::npos) << found;
}

} // namespace
