// settings_panel_test.cpp -- the settings page generated from a small registry of our own, drawn on a
// headless ImGui context and used with the mouse: widgets by kind, dependents of aim-down-sights,
// the expert tier, resetting one tab, saving, and "Browse…" with and without a dialog program.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>

#include "imgui_headless.h"
#include "launcher/ui_panels.h"
#include "platform/config/config.h"
#include "platform/config/qelt_config.h"
#include "platform/fs/atomic_file.h"
#include "platform/savedir/savedir.h"
#include "support/temp_dir.h"

namespace {

// Binds plain globals to a registry, draws the page from it frame by frame, and checks the drawn
// text, the globals and halvo.ini in a temporary folder. The fixture registers, resets and saves
// before the first frame, so a test starts from defaults with a file that matches them. Registry,
// save folder, injected fault and PATH belong to the whole process, which is why TearDown puts
// them back. Clicks find a widget by the ImGui ID hashed from its window, key and label, so the
// window has to be drawn before it is used. FolderDialog adds a private PATH whose scripts play
// the dialog programs.
constexpr ConfigEnumOption kPair[] = {{"alpha", 0}, {"beta", 1}};
// Counts the terminating zero, so the longest folder that fits has 23 characters.
constexpr size_t kFolderCapacity = 24;

// The registry writes through pointers to these, so a test reads them directly to see what a click
// did. They outlive each test and are therefore reset in SetUp.
int32_t g_flag, g_three, g_bare, g_pair, g_expert, g_adsOn, g_adsZoom, g_lives, g_volume, g_echo;
float g_gamma;
char g_folder[kFolderCapacity];

// Every kind of widget the page draws, in sections of the page's own names.
void registerSchema() {
    settingsClearForTest();
    settingsRegisterInt("Video.Flag", &g_flag, 0, 0, 1, SETTING_SCOPE_LIVE, nullptr, nullptr, "Flag", nullptr);
    settingsRegisterInt("Video.Three", &g_three, 0, 0, 2, SETTING_SCOPE_LIVE, nullptr, nullptr, "Three", nullptr);
    // No option table and a count of zero: the page must draw this entry without reading a token
    // for its value.
    settingsRegisterEnum("Video.Bare", &g_bare, 0, nullptr, 0, SETTING_SCOPE_LIVE, nullptr, nullptr, "Bare", nullptr);
    settingsRegisterEnum("Video.Pair", &g_pair, 0, kPair, 2, SETTING_SCOPE_LIVE, nullptr, nullptr, "Pair", nullptr);
    settingsRegisterFloat("Video.Gamma", &g_gamma, 1.0f, 0.5f, 2.5f, SETTING_SCOPE_LIVE, nullptr, nullptr, "",
                          "Brightness curve of the picture.");
    settingsRegisterString("Video.Folder", g_folder, sizeof g_folder, "", SETTING_SCOPE_RESTART, nullptr, nullptr,
                           "Folder", nullptr);
    settingsRegisterInt("Video.Expert", &g_expert, 0, 0, 1, SETTING_SCOPE_LIVE, nullptr, nullptr, "Expert", nullptr);
    settingsMarkAdvanced("Video.Expert");
    // Neither registration mentions the other setting; that AdsZoom depends on AdsEnabled is the
    // page's own knowledge.
    settingsRegisterInt("Input.AdsEnabled", &g_adsOn, 0, 0, 1, SETTING_SCOPE_LIVE, nullptr, nullptr, "Aim down sights",
                        nullptr);
    settingsRegisterInt("Input.AdsZoom", &g_adsZoom, 0, 0, 1, SETTING_SCOPE_LIVE, nullptr, nullptr, "Zoom while aiming",
                        nullptr);
    // The Game section has this one entry and nothing marked advanced, which the test of the
    // expert header relies on.
    settingsRegisterInt("Game.Lives", &g_lives, 3, 1, 9, SETTING_SCOPE_RESTART, nullptr, nullptr, "Lives", nullptr);
    settingsRegisterInt("Audio.Volume", &g_volume, 80, 0, 100, SETTING_SCOPE_LIVE, nullptr, nullptr, "Volume", nullptr);
    settingsRegisterInt("Audio.Echo", &g_echo, 0, 0, 1, SETTING_SCOPE_LIVE, nullptr, nullptr, "Echo", nullptr);
    settingsMarkAdvanced("Audio.Echo");
}

class SettingsPage : public ::testing::Test {
protected:
    // Order matters: the save folder is pointed at the temporary directory before anything is
    // saved, and the globals are reset after registration because they still hold the previous
    // test's values. The closing save gives later comparisons a halvo.ini to start from. PATH is
    // remembered here, before FolderDialog replaces it.
    void SetUp() override {
        const char* p = std::getenv("PATH");
        savedPath = p ? p : "";
        savedirResetForTest();
        testing::internal::CaptureStdout();
        savedirInit(dir.str().c_str());
        registerSchema();
        settingsResetAllToDefaults();
        qelt_config_save();
        testing::internal::GetCapturedStdout();
        // A new tab bar picks its first tab at the end of its first frame.
        frame();
    }
    void TearDown() override {
        setenv("PATH", savedPath.c_str(), 1);
        // Cleared here as well, so that a test which stops early cannot make the saves of the next
        // one fail.
        platformAtomicFileInjectFault(AtomicFileStage::None, 0);
        settingsClearForTest();
        savedirResetForTest();
    }

    std::string frame() { return panel.frame(Settings_draw); }
    // ImGui names a child window after its parent, a slash, its own name and an ID, so this
    // fragment is the middle of the full name.
    ImGuiWindow* section() { return headless::window("/##sec_"); }
    ImGuiWindow* host() { return headless::window("host"); }
    // Clicks a widget of the open tab, found by its full key and label.
    std::string clickSetting(const char* fullKey, const char* label) {
        // The label is hashed on top of the key, so "Browse…" and "Clear" can both sit under one
        // setting, and equal labels under different settings stay apart.
        return panel.click(section(), headless::Panel::id(section(), {fullKey, label}), Settings_draw);
    }
    // A tab's ID is its name hashed with the tab bar's ID as the seed, not the window's, so the
    // bar's ID is worked out first.
    std::string openTab(const char* name) {
        ImGuiWindow* h = host();
        const ImGuiID bar = headless::Panel::id(h, {"##settingsTabs"});
        return panel.click(h, ImHashStr(name, 0, bar), Settings_draw);
    }

    testsupport::TempDir dir;
    std::string savedPath;
    headless::Panel panel;
};

// The line of the page's text that holds `what`, empty when none does.
std::string lineWith(const std::string& text, const std::string& what) {
    // Only the first match counts. In "a\nbcd\ne", looking for "c" gives at 3, start 1 and end 5,
    // so three characters from index 2: "bcd". A missing newline on either side stands for the
    // beginning or the end of the text.
    const size_t at = text.find(what);
    if (at == std::string::npos) return "";
    const size_t start = text.rfind('\n', at);
    const size_t end = text.find('\n', at);
    return text.substr(start == std::string::npos ? 0 : start + 1,
                       (end == std::string::npos ? text.size() : end) - (start == std::string::npos ? 0 : start + 1));
}

TEST_F(SettingsPage, EachKindGetsItsWidget) {
    frame();
    const std::string text = frame();
    struct Case {
        const char* label;
        const char* line;
    };
    const Case cases[] = {
        {"Flag", "[ ] Flag"},            // int 0..1: a checkbox
        {"Three", "{ 0 } Three"},        // int 0..2: a slider
        {"Pair", "{ alpha } Pair"},      // enum: the current option's token
        {"Gamma", "{ 1.00 } Gamma"},     // float: two decimals; no label, so the short key
        {"Brightness", "Brightness curve of the picture."},
        {"Browse", "{ } [ Browse\xE2\x80\xA6 ] [ restart ]"}, // a restart setting: its badge
    };
    // The whole line is compared, so an extra badge or button beside a widget fails the case too.
    for (const Case& c : cases) EXPECT_EQ(lineWith(text, c.label), c.line) << text;
    EXPECT_EQ(lineWith(text, "Expert"), "") << "the expert tier starts folded away";
    EXPECT_EQ(lineWith(text, "Lives"), "") << "only the open tab is drawn";
    // Its value 0 would be "alpha" in the other enum's table; nothing of that may show here.
    EXPECT_EQ(lineWith(text, "Bare").find("alpha"), std::string::npos);

    // The checkbox flips; the slider takes the value under the mouse, its right end the maximum.
    clickSetting("Video.Flag", "Flag");
    EXPECT_EQ(g_flag, 1);
    ImGuiWindow* sec = section();
    const ImVec2 mid = panel.centreOf(sec, headless::Panel::id(sec, {"Video.Three", "Three"}), Settings_draw);
    // ImGui keeps one such rectangle per window and layer, relative to the window, so it is read
    // right after centreOf has dealt with the slider and then converted to screen coordinates.
    const ImVec2 end = headless::Panel::toScreen(sec, sec->NavRectRel[0].Max);
    // Two pixels inside the right edge still hits the slider, and rounds to the top of its 0 to 2
    // range.
    panel.clickAt(ImVec2(end.x - 2, mid.y), Settings_draw);
    EXPECT_EQ(g_three, 2);
}

TEST_F(SettingsPage, AnEnumWithoutOptionsListsNothing) {
    frame();
    clickSetting("Video.Pair", "Pair");
    std::string open = frame();
    EXPECT_NE(open.find("alpha"), std::string::npos);
    EXPECT_NE(open.find("beta"), std::string::npos);
    // The first list has to be gone before the next click, or the popup checks below could find it
    // instead of the empty one.
    ImGui::ClosePopupsExceptModals();
    frame();

    clickSetting("Video.Bare", "Bare");
    open = frame();
    // With these flags the name is ignored and a popup at any level counts, so the test need not
    // know the combo's popup ID.
    EXPECT_TRUE(ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel));
    ImGuiWindow* list = GImGui->OpenPopupStack.back().Window;
    ASSERT_NE(list, nullptr);
    // ImGui moves CursorMaxPos on with each item laid out; if it still equals the start position,
    // no row was submitted.
    EXPECT_EQ(list->DC.CursorMaxPos.y, list->DC.CursorStartPos.y) << "the list holds no entry";
    EXPECT_EQ(g_bare, 0);
}

TEST_F(SettingsPage, TheExpertHeaderShowsOnlyWhereThereAreExpertSettings) {
    frame();
    EXPECT_NE(frame().find("Advanced (expert)"), std::string::npos);
    ImGuiWindow* sec = section();
    // The click returns the page's text, so the unfolded content can be checked without another
    // frame.
    const std::string expanded = panel.click(sec, headless::Panel::id(sec, {"Advanced (expert)"}), Settings_draw);
    EXPECT_NE(expanded.find("[ ] Expert"), std::string::npos) << expanded;
    EXPECT_NE(expanded.find("Dev/diagnostic tuning"), std::string::npos);

    openTab("Game");
    const std::string game = frame();
    EXPECT_NE(game.find("Lives"), std::string::npos) << game;
    EXPECT_EQ(game.find("Advanced (expert)"), std::string::npos) << game;
    // Flag belongs to Video; its absence shows that the tab really changed, so the missing header
    // is not just an old page.
    EXPECT_EQ(game.find("Flag"), std::string::npos);
}

// The strongest alpha drawn inside a rectangle of a window in the last frame: text at full strength
// reads 255, greyed-out text less.
int strongestAlpha(ImGuiWindow* window, const ImRect& rect) {
    int best = 0;
    // A vertex colour packs four bytes into one integer; shifting and masking leaves the alpha, so
    // with alpha in the top byte 0x80FFFFFF gives 128. The maximum is taken because the faint
    // edges of smoothed shapes would pull any other measure down.
    for (const ImDrawVert& v : window->DrawList->VtxBuffer)
        if (rect.Contains(v.pos)) best = std::max(best, int(v.col >> IM_COL32_A_SHIFT & 0xFF));
    return best;
}

TEST_F(SettingsPage, AimDownSightsOffDisablesItsDependentsNotItself) {
    openTab("Input");
    ImGuiWindow* sec = section();
    const ImGuiID zoom = headless::Panel::id(sec, {"Input.AdsZoom", "Zoom while aiming"});
    // Called for its effect, not its result: afterwards the window's navigation rectangle is that
    // of the zoom checkbox.
    panel.centreOf(sec, zoom, Settings_draw);
    // Kept in screen coordinates and used again after the switch, which works because enabling the
    // checkbox does not move it.
    const ImRect zoomRect(headless::Panel::toScreen(sec, sec->NavRectRel[0].Min),
                          headless::Panel::toScreen(sec, sec->NavRectRel[0].Max));
    frame();
    EXPECT_LT(strongestAlpha(sec, zoomRect), 255) << "greyed out while aiming down the sights is off";
    panel.click(sec, zoom, Settings_draw);
    EXPECT_EQ(g_adsZoom, 0) << "and deaf to the mouse";

    // Switched on: the dependent is drawn at full strength in the same frame, and takes clicks.
    panel.click(sec, headless::Panel::id(sec, {"Input.AdsEnabled", "Aim down sights"}), Settings_draw);
    EXPECT_EQ(g_adsOn, 1) << "the switch itself stays usable";
    // Measured without another frame() after the click, so a dependent that lagged one frame
    // behind its switch would fail.
    EXPECT_EQ(strongestAlpha(sec, zoomRect), 255);
    panel.click(sec, zoom, Settings_draw);
    EXPECT_EQ(g_adsZoom, 1);
}

TEST_F(SettingsPage, ResettingOneTabLeavesTheOthersAndTheFileUntilSaved) {
    // These setters change the registry only. The explicit save below puts the values in the file,
    // so that file and defaults differ when the tab is reset.
    qelt_config_set_int("Audio.Volume", 10);
    qelt_config_set_int("Audio.Echo", 1);
    qelt_config_set_int("Video.Three", 2);
    testing::internal::CaptureStdout();
    qelt_config_save();
    testing::internal::GetCapturedStdout();
    const std::string saved = testsupport::readFile(dir / "halvo.ini");
    ASSERT_NE(saved.find("Volume=10"), std::string::npos) << saved;

    frame();
    openTab("Audio");
    ImGuiWindow* sec = section();
    panel.click(sec, headless::Panel::id(sec, {"Reset to defaults"}), Settings_draw);
    // The question is read from the frame after the click that asked for it.
    const std::string asked = frame();
    EXPECT_NE(asked.find("Reset all Audio settings to their defaults?"), std::string::npos) << asked;
    EXPECT_NE(asked.find("Affects only the Audio tab."), std::string::npos);
    // The window's name includes the part after "##", which ImGui does not display but does use to
    // tell windows apart.
    ImGuiWindow* popup = headless::window("Reset Audio settings?##reset_Audio");
    ASSERT_NE(popup, nullptr);
    panel.click(popup, headless::Panel::id(popup, {"Reset"}), Settings_draw);
    EXPECT_EQ(g_volume, 80);
    EXPECT_EQ(g_echo, 0) << "the expert tier of the tab too";
    EXPECT_EQ(g_three, 2) << "another tab";
    // The reset works on memory alone; the player can still leave the saved values as they were by
    // not saving.
    EXPECT_EQ(testsupport::readFile(dir / "halvo.ini"), saved);
    EXPECT_FALSE(ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel));

    testing::internal::CaptureStdout();
    // The save button lies in the host window, outside the tab's child, so its ID is hashed from
    // the host.
    ImGuiWindow* h = host();
    panel.click(h, headless::Panel::id(h, {"Save Settings"}), Settings_draw);
    testing::internal::GetCapturedStdout();
    const std::string now = testsupport::readFile(dir / "halvo.ini");
    EXPECT_NE(now.find("Volume=80"), std::string::npos) << now;
    EXPECT_NE(now.find("Three=2"), std::string::npos) << now;
}

TEST_F(SettingsPage, CancelKeepsTheTab) {
    // Not the default of 80, so a reset by mistake would show in the value.
    qelt_config_set_int("Audio.Volume", 10);
    frame();
    openTab("Audio");
    ImGuiWindow* sec = section();
    panel.click(sec, headless::Panel::id(sec, {"Reset to defaults"}), Settings_draw);
    frame();
    ImGuiWindow* popup = headless::window("Reset Audio settings?##reset_Audio");
    ASSERT_NE(popup, nullptr);
    // With the focus here, a confirming key pressed too early closes the question and changes
    // nothing.
    EXPECT_EQ(GImGui->NavId, headless::Panel::id(popup, {"Cancel"})) << "Cancel has the first focus";
    panel.click(popup, headless::Panel::id(popup, {"Cancel"}), Settings_draw);
    EXPECT_EQ(g_volume, 10);
}

TEST_F(SettingsPage, AFailedSaveKeepsTheFileAndSaysSoUntilTheNextSave) {
    // Set after SetUp's save, so memory holds 2 while the file still has 0; a write that got
    // through would change the file.
    qelt_config_set_int("Video.Three", 2);
    const std::string before = testsupport::readFile(dir / "halvo.ini");
    frame();
    ImGuiWindow* h = host();
    const ImGuiID save = headless::Panel::id(h, {"Save Settings"});
    // Makes the write stage fail as on a full disk. It stays in force until it is set back to None
    // below.
    platformAtomicFileInjectFault(AtomicFileStage::Write, ENOSPC);
    testing::internal::CaptureStdout();
    panel.click(h, save, Settings_draw);
    const std::string out = testing::internal::GetCapturedStdout();
    std::string text = frame();
    EXPECT_NE(out.find("[CONFIG] Failed to"), std::string::npos) << out;
    EXPECT_NE(lineWith(text, "Save Settings").find("Could not save halvo.ini."), std::string::npos) << text;
    EXPECT_EQ(testsupport::readFile(dir / "halvo.ini"), before);
    // A failed save also has to remove the temporary file it was writing, not only spare the real
    // one.
    EXPECT_TRUE(testsupport::temporaryFilesIn(dir.path()).empty());
    EXPECT_NE(frame().find("Could not save halvo.ini."), std::string::npos) << "it stays until the next save";

    platformAtomicFileInjectFault(AtomicFileStage::None, 0);
    testing::internal::CaptureStdout();
    panel.click(h, save, Settings_draw);
    testing::internal::GetCapturedStdout();
    text = frame();
    EXPECT_EQ(text.find("Could not save"), std::string::npos) << text;
    EXPECT_NE(testsupport::readFile(dir / "halvo.ini").find("Three=2"), std::string::npos);
}

class FolderDialog : public SettingsPage {
protected:
    // The base goes first because it remembers the real PATH, which its TearDown restores. With
    // only the tools folder on PATH, a zenity or kdialog installed on the machine cannot be found.
    void SetUp() override {
        SettingsPage::SetUp();
        setenv("PATH", tools.str().c_str(), 1);
    }
    // A stand-in dialog program that writes its arguments, one a line, and answers with `reply`.
    void install(const std::string& name, const std::string& reply) {
        // The interpreter is given by its full path and the script relies on what the shell has
        // built in, since PATH leads nowhere else. The reply stands between single quotes, so it
        // must not contain one.
        const std::string path = (tools / name).string();
        testsupport::writeFile(path, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" +
                                         (tools / "args").string() + "\"\nprintf '%s\\n' '" + reply + "'\n");
        // The dialog is started as a program, which needs the execute permission.
        chmod(path.c_str(), 0755);
    }
    std::string browse() {
        // Draws the page once more so that the button is laid out with the current value before it
        // is clicked.
        frame();
        return clickSetting("Video.Folder", "Browse\xE2\x80\xA6");
    }
    // The script overwrites this file on each run, so it holds the arguments of the latest call
    // only.
    std::string args() { return testsupport::readFile(tools / "args"); }
    testsupport::TempDir tools;
};

TEST_F(FolderDialog, TheChosenFolderBecomesTheValueAndStartsTheNextChoice) {
    install("zenity", "/data/decor");
    browse();
    EXPECT_STREQ(g_folder, "/data/decor");
    EXPECT_EQ(args(), "--file-selection\n--directory\n--title=Choose a folder\n");
    browse();
    // The stored folder is now passed as the start; the slash at the end makes zenity open that
    // folder rather than select it in its parent.
    EXPECT_EQ(args(), "--file-selection\n--directory\n--title=Choose a folder\n--filename=/data/decor/\n");

    // "Clear" empties it; kdialog serves when zenity is absent, each value its own argument.
    clickSetting("Video.Folder", "Clear");
    EXPECT_STREQ(g_folder, "");
    // While both exist zenity is preferred, so it has to go before kdialog gets its turn.
    std::remove((tools / "zenity").c_str());
    install("kdialog", "/from kdialog");
    qelt_config_set_string("Video.Folder", "-odd");
    browse();
    EXPECT_EQ(args(), "--getexistingdirectory\n./-odd\n") << "a start folder never reads as an option";
    EXPECT_STREQ(g_folder, "/from kdialog");
}

// Nothing is installed, so the tools folder is empty and neither program can be found.
TEST_F(FolderDialog, WithoutADialogProgramNothingChangesAndTheLineShows) {
    qelt_config_set_string("Video.Folder", "/kept");
    const std::string text = browse();
    EXPECT_STREQ(g_folder, "/kept");
    EXPECT_NE(text.find("No system folder dialog here (zenity or kdialog)."), std::string::npos) << text;
}

TEST_F(FolderDialog, APathLongerThanTheSettingHoldsIsRefusedNotCut) {
    qelt_config_set_string("Video.Folder", "/kept");
    // One slash and 23 letters make 24 characters, 25 bytes with the terminator, for a buffer of
    // 24.
    install("zenity", std::string("/") + std::string(kFolderCapacity - 1, 'x')); // one byte too many
    const std::string text = browse();
    EXPECT_STREQ(g_folder, "/kept");
    EXPECT_NE(text.find("longer than this setting can hold"), std::string::npos) << text;

    // One slash and 22 letters make 23 characters, which with the terminator fill the buffer.
    install("zenity", std::string("/") + std::string(kFolderCapacity - 2, 'y')); // fits exactly
    browse();
    EXPECT_EQ(std::string(g_folder), "/" + std::string(kFolderCapacity - 2, 'y'));
}

} // namespace
