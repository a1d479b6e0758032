// ui_modes.cpp -- the Modes & Toggles panel: the visual preset, two gameplay toggles and expert HALVO_*
// overrides, kept in the launcher's preferences and put into the environment right before a boot.
#include <imgui.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "launcher/app_config.h"
#include "launcher/ui_common.h"
#include "launcher/ui_launcher.h"
#include "launcher/ui_panels.h"
#include "platform/env/switches.h"

namespace {

// Turns the preset, two toggles and free-form override text into saved preferences and, at boot,
// into environment settings. ModesPanel_ensureInit fills the state once from the preferences,
// ModesPanel_draw edits that state and saves after a change, and applyModeEnv reads it without
// changing it. The preset is only stored here, as applyModeEnv handles just the toggles and the
// overrides. A stored preset or toggle that cannot be read falls back to its default.
constexpr const char* kPresetLabels[] = {"Custom (use Settings)", "Faithful (1997 look)", "Faithful HD",
                                         "Remaster (modern post-FX)"};
constexpr int kPresetCount = 4;
constexpr float kAdvancedFieldHeight = 140;
constexpr const char* kBlanks = " \t\r";

// A preset is written as a plain decimal; anything else, or a number that names no preset, is Custom.
int presetFrom(const std::string& text) {
    // Three digits at most keep v at 999 or below, so the sum cannot overflow. "2" and "002" both
    // give 2, while "12" names no preset and gives 0.
    if (text.empty() || text.size() > 3) return 0;
    int v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return 0;
        v = v * 10 + (c - '0');
    }
    return v < kPresetCount ? v : 0;
}

// Only the single digit "0" turns a toggle off.
bool toggleFrom(const std::string& text) { return text != "0"; }

void save(const LauncherState& state) {
    AppConfig::set("mode_preset", std::to_string(state.preset));
    AppConfig::set("hatch_shoot_lights", state.shootLights ? "1" : "0");
    AppConfig::set("hatch_auto_aim", state.autoAim ? "1" : "0");
    AppConfig::set("advanced_env", std::string(state.advancedEnv, strnlen(state.advancedEnv, sizeof state.advancedEnv)));
    AppConfig::save();
}

// One "NAME=VALUE" line; the name keeps any blank before the "=" (it then names no switch).
void applyOverrideLine(std::string_view line) {
    const size_t first = line.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) return;
    // Trims both ends, so "  NAME=1 \r" becomes "NAME=1"; the carriage return comes with text that
    // has Windows line ends.
    line = line.substr(first, line.find_last_not_of(kBlanks) - first + 1);
    if (line.front() == '#') return;
    // The first "=" splits the line, so a value may hold more of them: "NAME=a=b" splits into NAME
    // and "a=b".
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) return;
    const std::string name(line.substr(0, eq));
    if (name.compare(0, std::strlen(kPortSwitchPrefix), kPortSwitchPrefix) != 0) return;
    port_env_set(name.c_str(), std::string(line.substr(eq + 1)).c_str());
}

void toggle(LauncherState& state, const char* label, bool* value, const char* tooltip) {
    if (ImGui::Checkbox(label, value)) save(state);
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", tooltip);
}

} // namespace

void ModesPanel_ensureInit(LauncherState& state) {
    // Both Launcher::draw and ModesPanel_draw call this; without the flag each frame would load
    // the preferences over the user's edits.
    if (state.modesInit) return;
    state.modesInit = true;
    AppConfig::load();
    state.preset = presetFrom(AppConfig::get("mode_preset", "0"));
    state.shootLights = toggleFrom(AppConfig::get("hatch_shoot_lights", "1"));
    state.autoAim = toggleFrom(AppConfig::get("hatch_auto_aim", "1"));
    std::snprintf(state.advancedEnv, sizeof state.advancedEnv, "%s", AppConfig::get("advanced_env", "").c_str());
}

void ModesPanel_draw(LauncherState& state, LauncherAction& action) {
    ModesPanel_ensureInit(state);
    ui::SectionHeader("Modes & Toggles", "Pick a visual preset and gameplay hatches; expert env overrides below.");

    ImGui::TextUnformatted("Visual preset");
    ui::Gap(4);
    for (int i = 0; i < kPresetCount; ++i) {
        if (ImGui::RadioButton(kPresetLabels[i], state.preset == i)) {
            state.preset = i;
            save(state);
        }
    }

    ui::Gap(14);
    ImGui::TextUnformatted("Gameplay toggles");
    ui::Gap(4);
    toggle(state, "Shoot out lights", &state.shootLights, "Bullets can destroy light fixtures.");
    toggle(state, "Auto-aim assist", &state.autoAim, "Ostra auto-aim targeting assist.");

    ui::Gap(14);
    if (ImGui::CollapsingHeader("Advanced (expert, unsupported)")) {
        ui::TextSubtle("Raw HALVO_* overrides, one KEY=VALUE per line. Applied at launch.");
        ui::Gap(4);
        ImGui::InputTextMultiline("##adv", state.advancedEnv, sizeof state.advancedEnv, ImVec2(-1, kAdvancedFieldHeight));
        // Saves once when the field is left after an edit, not on each keystroke; applyModeEnv
        // reads the buffer itself, not the saved copy.
        if (ImGui::IsItemDeactivatedAfterEdit()) save(state);
    }

    ui::Gap(22);
    PlayButton_draw(state, action);
}

void applyModeEnv(const LauncherState& state) {
    // Only a switched-off toggle is written; one left on keeps whatever the environment already
    // says.
    if (!state.shootLights) port_switch_set(sw::HALVO_SHOOT_OUT_LIGHTS, "0");
    // The engine's own auto-aim switch; HALVO_AUTO_AIM is the aim button's scripted pattern.
    if (!state.autoAim) port_switch_set(sw::HALVO_AUTOAIM_ASSIST, "0");
    // Overrides come after the toggles and in line order, so a line naming the same switch is
    // applied last.
    const std::string_view text(state.advancedEnv, strnlen(state.advancedEnv, sizeof state.advancedEnv));
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        applyOverrideLine(text.substr(start, end - start));
        // Steps past the newline. For "A\nB" the starts are 0, 2 and 4, and 4 ends the loop as the
        // size is 3; an empty line becomes an empty view, which applyOverrideLine drops.
        start = end + 1;
    }
}
