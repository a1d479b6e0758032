// settings_window_test.cpp -- the launcher opened on its Settings panel under Xvfb: keys pressed on
// a checkbox and on "Save Settings" reach halvo.ini in the working directory, which the program
// itself then reads back.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cstring>
#include <string>

#include "launcher_window.h"
#include "platform/config/qelt_config.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

// The first player-tier on/off setting of the Video tab, the tab the panel opens on.
bool firstVideoCheckbox(QeltConfigDesc* out) {
    // Each step overwrites the caller's descriptor, so after a false result it holds some other
    // setting and must not be used.
    for (int i = 0; i < qelt_config_count(); ++i) {
        if (qelt_config_get(i, out) && std::strcmp(out->section, "Video") == 0 && !out->advanced &&
            out->type == 0 && out->min == 0.0f && out->max == 1.0f)
            return true;
    }
    return false;
}

class SettingsWindow : public launcherwindow::LauncherTest {
protected:
    void SetUp() override {
        // A fatal assertion leaves only the function it is in; the wrapper makes SetUp stop too,
        // instead of going on without a window.
        ASSERT_NO_FATAL_FAILURE(LauncherTest::SetUp());
        ASSERT_NO_FATAL_FAILURE(openWindow());
        loadSettings();
        newLauncher("settings");
    }
    void TearDown() override {
        closeWindow();
        dropSettings();
        LauncherTest::TearDown();
    }
};

TEST_F(SettingsWindow, KeysTickASettingAndSaveItForTheNextRun) {
    QeltConfigDesc d;
    ASSERT_TRUE(firstVideoCheckbox(&d));
    const int32_t before = qelt_config_get_int(d.fullKey, -1);
    // An entry without a label is drawn under its short key, and the widget's ID depends on the
    // text drawn.
    const std::string caption = d.label[0] ? d.label : d.key;
    ASSERT_TRUE(frame());
    ASSERT_TRUE(frame());
    EXPECT_EQ(launcher.panel, 1);

    ImGuiWindow* sec = headless::window("/##sec_");
    ASSERT_NE(sec, nullptr) << "the Video tab's content is missing";
    // The ID is nested: the window's ID seeds the key's hash, which in turn seeds the caption's.
    EXPECT_TRUE(press(sec, ImHashStr(caption.c_str(), 0, ImHashStr(d.fullKey, 0, sec->ID))));
    const int32_t after = qelt_config_get_int(d.fullKey, -1);
    // Pressing a checkbox flips it: any non-zero value becomes 0, and 0 becomes 1.
    EXPECT_EQ(after, before ? 0 : 1) << d.fullKey;

    ImGuiWindow* content = headless::window("/##content_");
    ASSERT_NE(content, nullptr);
    testing::internal::CaptureStdout();
    EXPECT_TRUE(press(content, ImHashStr("Save Settings", 0, content->ID)));
    testing::internal::GetCapturedStdout();
    // The file has the section in brackets, so its lines carry only the part after the dot.
    const std::string key = std::strchr(d.fullKey, '.') + 1;
    // The newline is part of the search, so a value of 1 does not match a line that says 10.
    const std::string line = key + "=" + std::to_string(after) + "\n";
    const std::string ini = testsupport::readFile(dir / "halvo.ini");
    EXPECT_NE(ini.find("[Video]"), std::string::npos) << ini;
    EXPECT_NE(ini.find(line), std::string::npos) << ini;

    // A separate process started in the same folder shares no memory with this one, so the value
    // can reach it only through the file.
    const testsupport::ProgramRun dump = testsupport::runProgram(dir.str(), {"--dump-config"});
    ASSERT_EQ(dump.exitCode, 0) << dump.log;
    EXPECT_NE(dump.log.find(line), std::string::npos) << dump.log;
}

} // namespace
