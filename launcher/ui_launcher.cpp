// ui_launcher.cpp -- one launcher frame: release banner, navigation column and the shown panel.
#include "launcher/ui_launcher.h"

#include <SDL.h>
#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "launcher/app_host.h"
#include "launcher/app_theme.h"
#include "launcher/ui_common.h"
#include "launcher/ui_panels.h"
#include "launcher/update_check.h"

namespace {

using PanelDrawFn = void (*)(LauncherState&, LauncherAction&);

// Builds one full-window launcher frame and returns what it asks the program to do. Launcher::draw
// resets a local action, takes in a dropped file, applies the start panel once and readies the ROM
// and mode choices, then draws the banner, the navigation column and the shown panel. One table
// ties a panel's label, start token and draw function to an index, which launcher.panel holds.
// Panels share LauncherState across frames, while the action lives for one frame. The state has to
// be zeroed or set by launcherInitDefaults before the first draw, as draw reads its flags.
struct PanelRow {
    const char* label;
    const char* token;
    PanelDrawFn draw;
};

// Row order is the navigation order and the meaning of Launcher::panel; a dropped file sets panel
// to 0, so the ROM row must stay first. A row left out would still compile, with null pointers in
// the last slot, so kLauncherPanelCount has to change together with the table.
constexpr PanelRow kPanels[kLauncherPanelCount] = {
    {"Game ROM", "rom", RomPanel_draw},
    {"Settings", "settings", SettingsPanel_draw},
    {"Launch Options", "launch", LaunchPanel_draw},
    {"Controls", "controls", BindingsPanel_draw},
    {"Modes & Toggles", "modes", ModesPanel_draw},
    {"Diagnostics", "diag", DiagPanel_draw},
    {"About", "about", AboutPanel_draw},
};

constexpr int kBannerTagBytes = 128;
constexpr float kBannerHeight = 44;
constexpr float kNavButtonHeight = 42;

ImVec4 withAlpha(ImVec4 c, float a) { return ImVec4(c.x, c.y, c.z, a); }

void drawReleaseBanner() {
    char tag[kBannerTagBytes];
    if (!UpdateCheck_bannerTag(tag, sizeof tag)) return;
    const ImGuiStyle& style = ImGui::GetStyle();
    ImGui::PushStyleColor(ImGuiCol_ChildBg, withAlpha(AppTheme::primary(), 0.16f));
    ImGui::PushStyleVar(ImGuiStyleVar_ChildRounding, 7);
    // Centre one row of buttons in the fixed-height strip.
    const float padY = std::max(0.0f, (kBannerHeight - ImGui::GetFrameHeight()) * 0.5f - 1);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(style.WindowPadding.x, padY));
    ImGui::BeginChild("##updatebanner", ImVec2(0, kBannerHeight), true, ImGuiWindowFlags_NoScrollbar);
    ImGui::AlignTextToFramePadding();
    ImGui::TextColored(AppTheme::accent(), "ORVEX %s is available", tag);
    ImGui::SameLine();
    // Right-aligns both buttons: with the content edge at 1000 and a spacing of 8, x is 734, so
    // the first button ends at 902 and the second runs from 910 to 1000. If a long tag already
    // reaches past x, the buttons follow the text instead of covering it.
    const float x = ImGui::GetWindowContentRegionMax().x - 168 - 90 - style.ItemSpacing.x;
    if (x > ImGui::GetCursorPosX()) ImGui::SetCursorPosX(x);
    if (ImGui::Button("Open releases page", ImVec2(168, 0))) SDL_OpenURL(kReleasesPageUrl);
    ImGui::SameLine();
    if (ImGui::Button("Dismiss", ImVec2(90, 0))) UpdateCheck_dismiss(tag);
    ImGui::EndChild();
    ImGui::PopStyleVar(2);
    ImGui::PopStyleColor();
    ui::Gap(8);
}

void drawNavigation(Launcher& launcher) {
    ImFont** fonts = AppTheme::fonts();
    ImGui::BeginChild("##nav", ImVec2(ui::kNavWidth(), 0), true);
    ui::Gap(4);
    ImGui::PushFont(fonts[1]);
    ImGui::TextColored(AppTheme::accent(), "ORVEX");
    ImGui::PopFont();
    ImGui::PushFont(fonts[2]);
    ui::TextSubtle("Native port launcher");
    ImGui::PopFont();
    ui::Gap(14);

    ImGui::PushStyleVar(ImGuiStyleVar_ButtonTextAlign, ImVec2(0.0f, 0.5f));
    ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 7);
    const ImVec4 primary = AppTheme::primary();
    for (int i = 0; i < kLauncherPanelCount; ++i) {
        // Taken before the button, because a click changes launcher.panel inside this pass.
        // Clicking row 2 while row 0 is shown has pushed one colour for row 2, and the pop must
        // still count one, not four.
        const bool shown = launcher.panel == i;
        if (shown) {
            ImGui::PushStyleColor(ImGuiCol_Button, withAlpha(primary, 0.22f));
            ImGui::PushStyleColor(ImGuiCol_ButtonHovered, withAlpha(primary, 0.30f));
            ImGui::PushStyleColor(ImGuiCol_ButtonActive, withAlpha(primary, 0.38f));
            ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1, 1, 1, 1));
        } else {
            ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0, 0, 0, 0));
        }
        if (ImGui::Button(kPanels[i].label, ImVec2(-1.0f, kNavButtonHeight))) launcher.panel = i;
        ImGui::PopStyleColor(shown ? 4 : 1);
        if (shown) {
            const ImVec2 min = ImGui::GetItemRectMin();
            const ImVec2 max = ImGui::GetItemRectMax();
            ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(min.x, min.y + 6), ImVec2(min.x + 3, max.y - 6),
                                                      ImGui::GetColorU32(AppTheme::accent()), 2.0f);
        }
        // Navigation by pad or keyboard starts on the shown panel's button.
        if (launcher.panel == i) ImGui::SetItemDefaultFocus();
    }
    ImGui::PopStyleVar(2);

    // Pushes the version line to the bottom: with 300 pixels left and a frame height of 20 the gap
    // is 280. In a short window the line just follows the buttons.
    const float fill = ImGui::GetContentRegionAvail().y - ImGui::GetFrameHeight();
    if (fill > 0) ui::Gap(fill);
    ImGui::PushFont(fonts[2]);
    ui::TextSubtle("v%s \xE2\x80\xA2 GL", kLauncherVersion);
    ImGui::PopFont();
    ImGui::EndChild();
}

} // namespace

void launcherInitDefaults(Launcher& launcher) {
    // Clears the once-only flags too, so the next draw initialises the panels and applies the
    // start panel again. Clearing by bytes holds only while Launcher has plain data members; a
    // std::string in it would be corrupted.
    std::memset(&launcher, 0, sizeof launcher);
    launcher.state.players = 2;
    launcher.state.shootLights = true;
    launcher.state.autoAim = true;
}

void launcherResetAction(LauncherAction& action) {
    std::memset(&action, 0, sizeof action);
    action.kind = LAUNCHER_ACTION_NONE;
    // Set after the clearing, since zero would pass for a given number.
    action.boot.levelId = -1;
    action.boot.difficulty = -1;
    action.boot.mpStage = -1;
}

int launcherPanelForToken(const char* token) {
    // std::getenv gives null for an unset variable, and Launcher::draw passes that straight in.
    if (!token) return -1;
    for (int i = 0; i < kLauncherPanelCount; ++i)
        if (std::strcmp(token, kPanels[i].token) == 0) return i;
    return -1;
}

const char* launcherPanelLabel(int index) {
    return index >= 0 && index < kLauncherPanelCount ? kPanels[index].label : "";
}

LauncherAction Launcher::draw(AppHost& host) {
    LauncherAction action;
    launcherResetAction(action);

    const std::string dropped = host.takeDroppedFile();
    if (!dropped.empty()) {
        RomPanel_setRom(state, dropped.c_str());
        panel = 0;
    }
    // Runs after the drop handling, so on the first frame a valid token wins over the switch to
    // panel 0. Without the flag each frame would undo the user's clicks.
    if (!startPanelApplied) {
        startPanelApplied = true;
        const int start = launcherPanelForToken(std::getenv("ORVEX_APP_PANEL"));
        if (start >= 0) panel = start;
    }
    RomPanel_ensureInit(state);
    // The saved modes apply to a boot whether or not their panel is ever opened.
    ModesPanel_ensureInit(state);

    const ImGuiViewport* vp = ImGui::GetMainViewport();
    // Position and size are set each frame, so the launcher follows the host window when that is
    // resized.
    ImGui::SetNextWindowPos(vp->WorkPos);
    ImGui::SetNextWindowSize(vp->WorkSize);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(14, 14));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0);
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                   ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoCollapse |
                                   ImGuiWindowFlags_NoBringToFrontOnFocus;
    ImGui::Begin("##launcher", nullptr, flags);

    drawReleaseBanner();
    drawNavigation(*this);

    ImGui::SameLine();
    ImGui::BeginChild("##content", ImVec2(0, 0), false);
    ui::Gap(2);
    // Drawn after the navigation, so a click there shows its panel in the same frame. An index
    // outside the table leaves the content area blank.
    if (panel >= 0 && panel < kLauncherPanelCount) kPanels[panel].draw(state, action);
    ImGui::EndChild();

    ImGui::End();
    ImGui::PopStyleVar(2);
    return action;
}

void SettingsPanel_draw(LauncherState&, LauncherAction&) {
    ui::SectionHeader("Settings", "Everything configurable \xE2\x80\x94 generated from the engine's config schema.");
    Settings_draw();
}

void AboutPanel_draw(LauncherState&, LauncherAction&) {
    ui::SectionHeader("About ORVEX",
                      "A native desktop port: the console game's own logic, drawn with OpenGL and played with SDL.");
    ImGui::TextWrapped("ORVEX ships no game data \xE2\x80\x94 bring your own ROM. This app is one portable codebase "
                       "(Dear ImGui rendered in-process) targeting macOS, Windows, and Linux.");
    ui::Gap(14);
    ui::TextSubtle("Renderer: OpenGL \xE2\x80\xA2 Licence: see the README that ships with the program");
    ui::Gap(4);
    ui::TextSubtle("Overlay: press F1 or the gamepad Back/View button in-game for live settings and quit.");
    ui::Gap(4);
    ui::TextSubtle("Fully controller-navigable: D-pad/stick to move, A to select, B to go back.");
}
