// ui_settings.cpp -- the settings page, generated from the settings registry: one tab per section,
// one widget per setting, player settings first and expert ones folded away.
#include <imgui.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "launcher/app_theme.h"
#include "launcher/file_dialog.h"
#include "launcher/ui_common.h"
#include "launcher/ui_panels.h"
#include "platform/config/qelt_config.h"

namespace {

// The kinds a descriptor reports.
enum : int32_t { kKindInt = 0, kKindUint = 1, kKindFloat = 2, kKindEnum = 3, kKindString = 4 };

// These names are both the tab captions, in order, and the text matched exactly against each
// descriptor's section. A setting whose section is not listed here appears on no tab.
constexpr const char* kSections[] = {"Video", "Input", "Game", "Audio", "UI"};
constexpr int kPathFieldBytes = 512; // 511 bytes of the value and the terminator
constexpr int kPopupIdBytes = 80;
constexpr const char* kAdsSwitch = "Input.AdsEnabled";
constexpr const char* kAdsPrefix = "Input.Ads";

// ImGui's integer sliders take at most half the 32-bit range either way.
constexpr long long kSliderLimit = INT_MAX / 2;

// A failed "Save Settings" stays reported until the next save.
bool g_saveFailed = false;

// The last "Browse…" that could not set its folder, and why; shown under that setting's field
// until the next "Browse…".
enum class BrowseNote { None, NoTool, TooLong };
// One note serves the whole page, and g_browseNoteKey says which setting it belongs to, so a new
// "Browse…" on one field also removes the note under another.
BrowseNote g_browseNote = BrowseNote::None;
std::string g_browseNoteKey;

bool startsWith(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

// Turns a descriptor's float limit into an integer the slider accepts. As a float, kSliderLimit
// rounds up from 1073741823 to 1073741824, so a limit of 1073741824 takes the clamp and becomes
// 1073741823, while the next float below it, 1073741760, is converted as it is. Fractions are cut
// towards zero.
int sliderBound(float v) {
    // NaN fails both comparisons below and would reach the cast, where converting it to an integer
    // is undefined.
    if (std::isnan(v)) return 0;
    const long long n = v <= -static_cast<float>(kSliderLimit) ? -kSliderLimit
                        : v >= static_cast<float>(kSliderLimit) ? kSliderLimit
                                                                : static_cast<long long>(v);
    return static_cast<int>(n);
}

// The aim-down-sights settings only mean something while aiming down the sights is on.
bool dependsOnAdsSwitch(const QeltConfigDesc& d) {
    // The switch's own key also begins with the prefix. It is excluded because a switch that
    // greyed itself out could not be turned on again from this page.
    return startsWith(d.fullKey, kAdsPrefix) && std::strcmp(d.fullKey, kAdsSwitch) != 0 &&
           qelt_config_get_int(kAdsSwitch, 1) == 0;
}

// Changes the setting only when a folder was chosen and fits. A cancelled dialog leaves the value
// alone, but the previous note is already gone by then.
void browseForFolder(const QeltConfigDesc& d, const char* current) {
    g_browseNote = BrowseNote::None;
    std::string picked;
    // An empty setting is passed as null, so the dialog gets no starting folder rather than an
    // empty path.
    const FileDialogResult r = fileDialogChooseFolder(*current ? current : nullptr, &picked);
    if (r == FileDialogResult::Unavailable) {
        g_browseNote = BrowseNote::NoTool;
        g_browseNoteKey = d.fullKey;
    } else if (r == FileDialogResult::Chosen) {
        // A path cut to fit would name some other folder.
        if (d.capacity == 0 || picked.size() >= d.capacity) {
            g_browseNote = BrowseNote::TooLong;
            g_browseNoteKey = d.fullKey;
        } else {
            qelt_config_set_string(d.fullKey, picked.c_str());
        }
    }
}

// Shows the path in a read-only field, so it changes only through the two buttons. The "##path" ID
// is the same for every path setting and relies on the PushID in drawSection to stay unique.
void drawPathSetting(const QeltConfigDesc& d, const char* caption) {
    ImGui::TextUnformatted(caption);
    char value[kPathFieldBytes];
    qelt_config_get_string(d.fullKey, value, sizeof value);
    ImGui::SetNextItemWidth(ui::kControlWidth());
    ImGui::InputText("##path", value, sizeof value, ImGuiInputTextFlags_ReadOnly);
    ImGui::SameLine();
    if (ImGui::Button("Browse\xE2\x80\xA6")) browseForFolder(d, value);
    // Tests the text read at the start of this frame, so after a first successful "Browse…" the
    // "Clear" button appears on the next frame.
    if (value[0]) {
        ImGui::SameLine();
        if (ImGui::Button("Clear")) qelt_config_set_string(d.fullKey, "");
    }
}

// Under the field, why its last "Browse…" changed nothing.
void drawBrowseNote(const QeltConfigDesc& d) {
    if (g_browseNote == BrowseNote::None || g_browseNoteKey != d.fullKey) return;
    if (g_browseNote == BrowseNote::NoTool)
        ui::TextSubtle("No system folder dialog here (zenity or kdialog).");
    else
        ui::TextSubtle("That folder's path is longer than this setting can hold.");
}

// Picks the control from the descriptor's type and range. The descriptor is a snapshot taken this
// frame: an edit goes to the registry through a setter and comes back in the next frame's
// descriptor.
void drawWidget(const QeltConfigDesc& d, const char* caption) {
    switch (d.type) {
    case kKindEnum: {
        ImGui::SetNextItemWidth(ui::kControlWidth());
        if (ImGui::BeginCombo(caption, qelt_config_enum_token(d.fullKey, d.enumIndex))) {
            for (int k = 0; k < d.enumCount; ++k) {
                const bool selected = k == d.enumIndex;
                if (ImGui::Selectable(qelt_config_enum_token(d.fullKey, k), selected)) qelt_config_set_enum(d.fullKey, k);
                // Makes the current choice the focused entry when the list opens, so keyboard
                // navigation starts there.
                if (selected) ImGui::SetItemDefaultFocus();
            }
            // EndCombo belongs inside the if, since ImGui expects it only after BeginCombo
            // returned true.
            ImGui::EndCombo();
        }
        break;
    }
    case kKindString: drawPathSetting(d, caption); break;
    case kKindFloat: {
        float v = d.curFloat;
        ImGui::SetNextItemWidth(ui::kControlWidth());
        if (ImGui::SliderFloat(caption, &v, d.min, d.max, "%.2f")) qelt_config_set_float(d.fullKey, v);
        break;
    }
    case kKindInt:
    case kKindUint:
        // An integer setting with the range 0 to 1 is treated as a yes/no choice. Other ranges,
        // such as 0 to 2, get a slider.
        if (d.min == 0.0f && d.max == 1.0f) {
            // Any nonzero value shows as ticked, but an edit writes back exactly 0 or 1.
            bool on = d.curInt != 0;
            if (ImGui::Checkbox(caption, &on)) qelt_config_set_int(d.fullKey, on ? 1 : 0);
        } else {
            int v = d.curInt;
            ImGui::SetNextItemWidth(ui::kControlWidth());
            if (ImGui::SliderInt(caption, &v, sliderBound(d.min), sliderBound(d.max), "%d"))
                qelt_config_set_int(d.fullKey, v);
        }
        break;
    default: ImGui::TextDisabled("%s (unsupported type)", caption); break;
    }
}

// Draws the settings of one section that match the advanced flag. Called once with false and once
// with true, it covers each setting of the section without repeating one. Registry order is
// display order.
void drawSection(const char* section, bool advanced) {
    const int count = qelt_config_count();
    for (int i = 0; i < count; ++i) {
        QeltConfigDesc d;
        if (!qelt_config_get(i, &d)) continue;
        if (std::strcmp(d.section, section) != 0 || (d.advanced != 0) != advanced) continue;
        // The full key keeps ImGui IDs apart when two settings share a caption.
        ImGui::PushID(d.fullKey);
        const char* caption = d.label[0] ? d.label : d.key;
        // Evaluated once and kept, so BeginDisabled and EndDisabled stay paired whatever the
        // widget changes in between.
        const bool disabled = dependsOnAdsSwitch(d);
        if (disabled) ImGui::BeginDisabled();
        drawWidget(d, caption);
        if (!d.live) ui::RestartBadge();
        // Drawn after the restart badge, so that the badge is placed directly after the widget and
        // not after the note.
        if (d.type == kKindString) drawBrowseNote(d);
        if (d.help[0]) {
            ImGui::PushFont(AppTheme::fonts()[2]);
            ImGui::PushStyleColor(ImGuiCol_Text, AppTheme::subtle());
            ImGui::TextWrapped("%s", d.help);
            ImGui::PopStyleColor();
            ImGui::PopFont();
            ui::Gap(4);
        }
        if (disabled) ImGui::EndDisabled();
        ImGui::PopID();
    }
}

// Uses the same section and advanced tests as drawSection, so the expert header is not shown above
// an empty list.
bool sectionHasAdvanced(const char* section) {
    const int count = qelt_config_count();
    for (int i = 0; i < count; ++i) {
        QeltConfigDesc d;
        if (qelt_config_get(i, &d) && d.advanced && std::strcmp(d.section, section) == 0) return true;
    }
    return false;
}

// Resets player and expert settings alike, including expert ones whose header is folded. Nothing
// is written to disk here.
void resetSection(const char* section) {
    const int count = qelt_config_count();
    for (int i = 0; i < count; ++i) {
        QeltConfigDesc d;
        if (qelt_config_get(i, &d) && std::strcmp(d.section, section) == 0) qelt_config_reset_default(d.fullKey);
    }
}

void drawResetButton(const char* section) {
    char popupId[kPopupIdBytes];
    // Text before "##" is the visible title, and the whole string is the ID. For "Video" it comes
    // to 34 characters, well within the buffer; a much longer section name could be cut.
    std::snprintf(popupId, sizeof popupId, "Reset %s settings?##reset_%s", section, section);
    if (ImGui::Button("Reset to defaults")) ImGui::OpenPopup(popupId);
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("Restore this tab's settings to their defaults");
    // OpenPopup and this call must see the same ID stack and the same string, or the dialog never
    // appears. When it returns false, EndPopup must not be called.
    if (!ImGui::BeginPopupModal(popupId, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
    ImGui::Text("Reset all %s settings to their defaults?", section);
    ui::TextSubtle("Affects only the %s tab. Use \"Save Settings\" to keep it.", section);
    ui::Gap(8);
    if (ui::PrimaryButton("Reset", ImVec2(120, 0))) {
        resetSection(section);
        ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine();
    if (ImGui::Button("Cancel", ImVec2(120, 0))) ImGui::CloseCurrentPopup();
    // Gives the initial focus to "Cancel", the choice that changes nothing.
    ImGui::SetItemDefaultFocus();
    ImGui::EndPopup();
}

void drawOpenTab(const char* section) {
    ui::Gap(4);
    // A size of 0, 0 fills the space left in the window, so the settings scroll while the save row
    // and the tabs stay in place. EndChild is required whatever BeginChild returns.
    ImGui::BeginChild("##sec", ImVec2(0, 0), false);
    drawSection(section, false);
    if (sectionHasAdvanced(section)) {
        ui::Gap(14);
        if (ImGui::CollapsingHeader("Advanced (expert)")) {
            ui::TextSubtle("Dev/diagnostic tuning \xE2\x80\x94 the defaults are recommended.");
            ui::Gap(8);
            drawSection(section, true);
        }
    }
    ui::Gap(14);
    ImGui::Separator();
    ui::Gap(8);
    drawResetButton(section);
    ImGui::EndChild();
}

} // namespace

// Draws the save row, then the tabs. BeginTabItem returns true only for the selected tab, so one
// section's settings are read and drawn per frame. Edits reach the registry at once; only the save
// button calls qelt_config_save.
void Settings_draw() {
    // A result of 0 counts as failure. The flag outlives the frame because the button reports a
    // click for one frame only.
    if (ui::PrimaryButton("Save Settings", ImVec2(150, 36))) g_saveFailed = qelt_config_save() == 0;
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("Persist to halvo.ini");
    if (g_saveFailed) {
        ImGui::SameLine();
        ImGui::AlignTextToFramePadding();
        ImGui::TextColored(AppTheme::bad(), "Could not save halvo.ini.");
    }
    ImGui::SameLine();
    ImGui::AlignTextToFramePadding();
    ui::TextSubtle("Live settings apply instantly; \"restart\" settings apply next launch.");
    ui::Gap(8);
    if (!ImGui::BeginTabBar("##settingsTabs")) return;
    for (const char* section : kSections) {
        if (ImGui::BeginTabItem(section)) {
            drawOpenTab(section);
            ImGui::EndTabItem();
        }
    }
    ImGui::EndTabBar();
}
