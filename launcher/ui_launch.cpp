// ui_launch.cpp -- the Launch Options panel, the shared Play button and the boot record it fills.
#include <imgui.h>

#include <cstdio>

#include "launcher/app_theme.h"
#include "launcher/ui_common.h"
#include "launcher/ui_launcher.h"
#include "launcher/ui_panels.h"
#include "platform/config/config.h"

// The stage rows are the engine's own start-stage table, so the token a row passes is always one the
// engine's --level takes for that same row.
static_assert(kLaunchLevelCount == PC_NUM_START_STAGES);

namespace {

// Lets the user choose how the engine starts and turns that choice into a boot record. The panel's
// widgets edit LauncherState in place, and PlayButton_draw reads the same state for its summary
// and, on a click, for the action it fills in. Level index 0 stands for the menu and 1 up to
// kLaunchLevelCount for the rows of the stage table. Multiplayer takes precedence over a chosen
// level in both the summary and the boot record.
constexpr const char* kDifficulties[] = {"Agent", "Secret Agent", "K4 Agent"};
constexpr int kDifficultyCount = 3;
constexpr int kSummaryBytes = 96;

const char* difficultyName(int d) { return d >= 0 && d < kDifficultyCount ? kDifficulties[d] : "?"; }

} // namespace

// The index is one higher than the table row: 1 reads kPcStartStages[0]. For 0, the menu, and for
// values out of range the result is null, which callers take as no level.
const char* launchLevelToken(int levelIndex) {
    return levelIndex >= 1 && levelIndex <= kLaunchLevelCount ? kPcStartStages[levelIndex - 1].slug : nullptr;
}

const char* launchLevelName(int levelIndex) {
    return levelIndex >= 1 && levelIndex <= kLaunchLevelCount ? kPcStartStages[levelIndex - 1].name : nullptr;
}

// Only the fields of the chosen mode are written; the others keep what the caller put there. A
// menu boot therefore sets neither a level nor a difficulty.
void fillBoot(const LauncherState& state, QeltBootConfig& boot) {
    boot.preset = state.preset;
    if (state.multiplayer) {
        boot.multiplayer = 1;
        boot.numPlayers = state.players;
    } else if (const char* token = launchLevelToken(state.levelIndex)) {
        boot.levelToken = token;
        boot.difficulty = state.difficulty;
    }
    // Runs for every mode, the menu boot included.
    applyModeEnv(state);
}

// Returns snprintf's count, which is the full length wanted and can exceed what fits in buf.
int launchSummary(const LauncherState& state, char* buf, size_t size) {
    if (state.multiplayer) return std::snprintf(buf, size, "Multiplayer \xE2\x80\xA2 %d players", state.players);
    if (const char* name = launchLevelName(state.levelIndex))
        return std::snprintf(buf, size, "%s \xE2\x80\xA2 %s", name, difficultyName(state.difficulty));
    return std::snprintf(buf, size, "Boot to menu");
}

void PlayButton_draw(LauncherState& state, LauncherAction& action) {
    char summary[kSummaryBytes];
    launchSummary(state, summary, sizeof summary);
    // Without a valid image the button is greyed out and the function returns early, so the action
    // is left as it was.
    if (!state.romValidation.ok) {
        ImGui::BeginDisabled();
        ImGui::Button("Play", ui::kBtnPrimary());
        ImGui::EndDisabled();
        ui::Gap(4);
        ui::TextSubtle("Select a valid ROM on the Game ROM tab first.");
        return;
    }
    if (ui::PrimaryButton("Play", ui::kBtnPrimary())) {
        action.kind = LAUNCHER_ACTION_LAUNCH;
        action.boot.romPath = state.romPath;
        fillBoot(state, action.boot);
    }
    ui::Gap(4);
    ui::TextSubtle("Will boot: %s", summary);
}

void LaunchPanel_draw(LauncherState& state, LauncherAction& action) {
    ui::SectionHeader("Launch Options", "Boot to the menu, jump straight to a level, or start multiplayer.");
    ImGui::Checkbox("Multiplayer", &state.multiplayer);
    ui::Gap(8);
    // The level index is not cleared while multiplayer is on, so the earlier choice is back when
    // the box is unticked.
    if (state.multiplayer) {
        ImGui::SetNextItemWidth(ui::kControlWidth());
        ImGui::SliderInt("Players", &state.players, 2, 4, "%d");
        ui::TextSubtle("Split-screen deathmatch on the default stage.");
    } else {
        ImGui::SetNextItemWidth(ui::kControlWidth());
        // An index beyond the table has no name, so the preview falls back to the menu text.
        const char* preview = state.levelIndex > 0 ? launchLevelName(state.levelIndex) : "Boot to menu";
        if (ImGui::BeginCombo("Start at", preview ? preview : "Boot to menu")) {
            // One row more than there are stages: row 0 is the menu, and row 3 shows
            // kPcStartStages[2].
            for (int row = 0; row <= kLaunchLevelCount; ++row) {
                const bool selected = state.levelIndex == row;
                if (ImGui::Selectable(row == 0 ? "Boot to menu" : kPcStartStages[row - 1].name, selected)) state.levelIndex = row;
                if (selected) ImGui::SetItemDefaultFocus();
            }
            ImGui::EndCombo();
        }
        // Difficulty is offered only with a level, the one case in which fillBoot passes it on.
        if (state.levelIndex > 0) {
            ImGui::SetNextItemWidth(ui::kControlWidth());
            ImGui::Combo("Difficulty", &state.difficulty, kDifficulties, kDifficultyCount);
        }
    }
    ui::Gap(22);
    PlayButton_draw(state, action);
}
