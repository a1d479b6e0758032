// ui_launcher.h -- the launcher's shared state, one frame's result and the panel frame.
#pragma once
#include <cstdint>

#include "platform/rom/rom_validate.h"
#include "engine/boot_config.h"

struct AppHost;

// Read and written by every panel; main zeroes it before the first frame.
struct LauncherState {
    char romPath[1024];
    QeltRomValidation romValidation;
    bool romPanelInit;
    int32_t levelIndex; // 0 boots to the menu, 1..20 a stage row
    int32_t difficulty; // 0 Agent, 1 Secret Agent, 2 K4 Agent
    bool multiplayer;
    int32_t players; // 2..4
    int32_t preset;  // 0 Custom, 1 Faithful, 2 Faithful HD, 3 Remaster
    bool shootLights;
    bool autoAim;
    char advancedEnv[2048]; // KEY=VALUE lines
    bool modesInit;
};

enum : int32_t { LAUNCHER_ACTION_NONE = 0, LAUNCHER_ACTION_LAUNCH = 1, LAUNCHER_ACTION_QUIT = 2 };

struct LauncherAction {
    int32_t kind;
    QeltBootConfig boot;
};

constexpr int kLauncherPanelCount = 7;
constexpr const char* kLauncherVersion = "0.4.0-alpha.3";

struct Launcher {
    LauncherState state;
    int32_t panel; // 0..6, index into the panel table
    bool startPanelApplied;

    // One launcher frame, between the host's beginFrame and endFrame.
    LauncherAction draw(AppHost& host);
};

// The state main starts from: everything zero, two players, both toggles on.
void launcherInitDefaults(Launcher& launcher);
// Nothing to do, no texts, and -1 for the numbers that mean "not given".
void launcherResetAction(LauncherAction& action);
// The panel index of a start-panel token (exact match), -1 for anything else.
int launcherPanelForToken(const char* token);
const char* launcherPanelLabel(int index);

void SettingsPanel_draw(LauncherState& state, LauncherAction& action);
void AboutPanel_draw(LauncherState& state, LauncherAction& action);
