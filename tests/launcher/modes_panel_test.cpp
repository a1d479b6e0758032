// modes_panel_test.cpp -- the Modes & Toggles panel: what it reads from the preferences, what it
// saves, and what it puts into the environment before a boot, down to the game's auto-aim option.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "game/front/front_rules.h"
#include "imgui_headless.h"
#include "launcher/app_config.h"
#include "launcher/ui_launcher.h"
#include "launcher/ui_panels.h"
#include "platform/env/port_env.h"
#include "platform/fs/atomic_file.h"
#include "support/temp_dir.h"

namespace {

const char* const kWritten[] = {"HALVO_SHOOT_OUT_LIGHTS", "HALVO_AUTOAIM_ASSIST", "HALVO_AUTO_AIM", "HALVO_NO_VSYNC",
                                "HALVO_ONLY_NAME", "HALVO_X", "HALVO_Y", "HALVO_Y ", "HALVO_Z"};

class Modes : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : kWritten) unsetenv(name);
        setenv("XDG_DATA_HOME", dir.str().c_str(), 1);
        AppConfig::load();
        Launcher l;
        launcherInitDefaults(l);
        state = l.state;
    }
    void TearDown() override {
        for (const char* name : kWritten) unsetenv(name);
        platformAtomicFileInjectFault(AtomicFileStage::None, 0);
    }
    void prefs(const std::string& text) {
        testsupport::writeFile(AppConfig::path(), "# ORVEX app preferences\n" + text);
        state.modesInit = false;
        ModesPanel_ensureInit(state);
    }
    static std::string env(const char* name) {
        const char* v = std::getenv(name);
        return v ? std::string("=") + v : "unset";
    }
    testsupport::TempDir dir;
    LauncherState state;
};

TEST_F(Modes, OverrideLinesSetOnlyTheirHalvoVariables) {
    const char* path = std::getenv("PATH");
    const std::string oldPath = path ? path : "";
    struct Case {
        const char* text;
        const char* name;
        const char* expect; // "unset" or "=value"
    };
    const Case cases[] = {
        {"  HALVO_NO_VSYNC=1  \n#  HALVO_NO_VSYNC=2\nPATH=/nowhere\nHALVO_ONLY_NAME\n", "HALVO_NO_VSYNC", "=1"},
        {"  HALVO_NO_VSYNC=1  \n#  HALVO_NO_VSYNC=2\nPATH=/nowhere\nHALVO_ONLY_NAME\n", "HALVO_ONLY_NAME", "unset"},
        {"#HALVO_NO_VSYNC=1", "HALVO_NO_VSYNC", "unset"},
        {"HALVO_X=a=b", "HALVO_X", "=a=b"},              // everything after the first "="
        {"HALVO_Y =2", "HALVO_Y ", "=2"},                // the blank stays in the name...
        {"HALVO_Y =2", "HALVO_Y", "unset"},              // ...so no switch reads it
        {"\tHALVO_Z=\r\nHALVO_X=1\r", "HALVO_Z", "="},   // an empty value; CRLF lines
        {"\tHALVO_Z=\r\nHALVO_X=1\r", "HALVO_X", "=1"},
        {"", "HALVO_NO_VSYNC", "unset"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        for (const char* name : kWritten) unsetenv(name);
        std::snprintf(state.advancedEnv, sizeof state.advancedEnv, "%s", c.text);
        applyModeEnv(state);
        EXPECT_EQ(env(c.name), c.expect);
        EXPECT_EQ(env("PATH"), "=" + oldPath);
        EXPECT_EQ(env("HALVO_SHOOT_OUT_LIGHTS"), "unset") << "a toggle that is on sets nothing";
    }
}

TEST_F(Modes, StoredChoicesReadAsTheyWereMeant) {
    prefs("hatch_auto_aim=00\nhatch_shoot_lights=0\nmode_preset=3\n");
    EXPECT_TRUE(state.autoAim) << "only the single digit 0 means off";
    EXPECT_FALSE(state.shootLights);
    EXPECT_EQ(state.preset, 3);
    for (const char* preset : {"7", "2x", "-1", "", "99999999999"}) {
        prefs(std::string("mode_preset=") + preset + "\n");
        EXPECT_EQ(state.preset, 0) << preset;
        EXPECT_TRUE(state.shootLights);
    }
    prefs("advanced_env=" + std::string(3000, 'x') + "\n");
    EXPECT_EQ(std::strlen(state.advancedEnv), 2047u);

    // Read once per run.
    testsupport::writeFile(AppConfig::path(), "mode_preset=2\n");
    ModesPanel_ensureInit(state);
    EXPECT_EQ(state.preset, 0);
}

TEST_F(Modes, TogglesOffReachTheEngineAndTheGame) {
    state.shootLights = false;
    state.autoAim = false;
    std::snprintf(state.advancedEnv, sizeof state.advancedEnv, "HALVO_NO_VSYNC=1");
    applyModeEnv(state);
    EXPECT_EQ(env("HALVO_SHOOT_OUT_LIGHTS"), "=0");
    EXPECT_EQ(env("HALVO_AUTOAIM_ASSIST"), "=0");
    EXPECT_EQ(env("HALVO_AUTO_AIM"), "unset") << "that name is the aim button's scripted pattern";

    // On again after a boot that failed: the variable stays as it was.
    state.shootLights = true;
    applyModeEnv(state);
    EXPECT_EQ(env("HALVO_SHOOT_OUT_LIGHTS"), "=0");

    // An override line wins over its toggle.
    state.shootLights = false;
    std::snprintf(state.advancedEnv, sizeof state.advancedEnv, "HALVO_SHOOT_OUT_LIGHTS=1");
    applyModeEnv(state);
    EXPECT_EQ(env("HALVO_SHOOT_OUT_LIGHTS"), "=1");

    // The game's side: the stage start turns its auto-aim option off.
    port_env_reset_for_tests();
    cur_player_set_autoaim(1);
    frontApplyLauncherAutoAim();
    EXPECT_EQ(cur_player_get_autoaim(), 0);
    port_env_reset_for_tests();
    cur_player_set_autoaim(1);
}

// A boot after a switch was already read (a failed boot, a stage start) still sees what the panel
// writes: the write goes through the switch registry.
TEST_F(Modes, AToggleWrittenAfterTheSwitchWasReadStillReachesTheGame) {
    port_env_reset_for_tests();
    cur_player_set_autoaim(1);
    frontApplyLauncherAutoAim(); // reads the switch while it is unset
    EXPECT_EQ(cur_player_get_autoaim(), 1);
    state.autoAim = false;
    applyModeEnv(state);
    frontApplyLauncherAutoAim();
    EXPECT_EQ(cur_player_get_autoaim(), 0);
    port_env_reset_for_tests();
    cur_player_set_autoaim(1);
}

// The panel itself, on a headless ImGui context, used with the mouse.
class ModesPanel : public Modes {
protected:
    void draw() {
        ImGui::PushID("panel");
        ModesPanel_draw(state, action);
        ImGui::PopID();
    }
    std::string frame() {
        launcherResetAction(action);
        return panel.frame([this] { draw(); });
    }
    std::string click(const char* label) {
        ImGuiWindow* host = headless::window("host");
        launcherResetAction(action);
        return panel.click(host, headless::Panel::id(host, {"panel", label}), [this] { draw(); });
    }
    headless::Panel panel;
    LauncherAction action;
};

TEST_F(ModesPanel, EveryChoiceIsSavedAtOnce) {
    EXPECT_NE(frame().find("( ) Faithful (1997 look)"), std::string::npos);
    click("Faithful (1997 look)");
    EXPECT_EQ(state.preset, 1);
    click("Shoot out lights");
    EXPECT_FALSE(state.shootLights);
    const std::string saved = testsupport::readFile(AppConfig::path());
    EXPECT_NE(saved.find("mode_preset=1\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("hatch_shoot_lights=0\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("hatch_auto_aim=1\n"), std::string::npos) << saved;

    // The override text is saved when the field is left after an edit.
    const std::string open = click("Advanced (expert, unsupported)");
    EXPECT_NE(open.find("Raw HALVO_* overrides"), std::string::npos) << open;
    ImGuiWindow* host = headless::window("host");
    const ImGuiID field = headless::Panel::id(host, {"panel", "##adv"});
    panel.click(host, field, [this] { draw(); });
    ImGui::GetIO().AddInputCharactersUTF8("HALVO_NO_VSYNC=1");
    frame();
    EXPECT_EQ(testsupport::readFile(AppConfig::path()).find("advanced_env=HALVO"), std::string::npos)
        << "not while typing";
    panel.clickAt(ImVec2(1200, 780), [this] { draw(); }); // somewhere empty
    EXPECT_NE(testsupport::readFile(AppConfig::path()).find("advanced_env=HALVO_NO_VSYNC=1\n"), std::string::npos);
}

TEST_F(ModesPanel, AChoiceThatCannotBeSavedStillHoldsForThisRun) {
    frame();
    click("Remaster (modern post-FX)");
    const std::string before = testsupport::readFile(AppConfig::path());
    platformAtomicFileInjectFault(AtomicFileStage::Replace, EACCES);
    testing::internal::CaptureStderr();
    click("Faithful HD");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("[app] could not save " + AppConfig::path() + ": "), std::string::npos) << err;
    EXPECT_EQ(testsupport::readFile(AppConfig::path()), before);
    EXPECT_EQ(state.preset, 2);
}

} // namespace
