// ui_panels.h -- the launcher panels that the panel frame draws from its table, and the Play button.
#pragma once
#include <cstddef>
#include <cstdint>

struct LauncherState;
struct LauncherAction;
struct QeltBootConfig;

// Game ROM panel.
void RomPanel_ensureInit(LauncherState& state);
void RomPanel_setRom(LauncherState& state, const char* path);
void RomPanel_draw(LauncherState& state, LauncherAction& action);
// Forgets the once-per-process scan and the browser, so a test can start the panel afresh.
void RomPanel_resetForTest();

// Launch Options panel and the Play button shared by three panels.
void LaunchPanel_draw(LauncherState& state, LauncherAction& action);
void PlayButton_draw(LauncherState& state, LauncherAction& action);
// Completes a boot record from the state: preset, then multiplayer or a stage and difficulty.
void fillBoot(const LauncherState& state, QeltBootConfig& boot);
// The one-line summary of what Play starts; returns the formatted length.
int launchSummary(const LauncherState& state, char* buf, size_t size);
constexpr int kLaunchLevelCount = 20;
const char* launchLevelToken(int levelIndex); // 1..20, null otherwise
const char* launchLevelName(int levelIndex);

void BindingsPanel_draw(LauncherState& state, LauncherAction& action);
// Where a keyboard capture reads the keys down, indexed by SDL scancode (SDL's own state when null);
// pushed key events do not change SDL's, so tests give theirs.
using BindingsKeyboardFn = const uint8_t* (*)(int* count);
void BindingsPanel_setKeyboardSourceForTest(BindingsKeyboardFn source);
// No capture armed, no controller held, binding files unread (tests).
void BindingsPanel_resetForTest();
// The Modes & Toggles choices from the preferences, read once per run.
void ModesPanel_ensureInit(LauncherState& state);
void ModesPanel_draw(LauncherState& state, LauncherAction& action);
// Puts the mode toggles and expert overrides into the process environment before a boot.
void applyModeEnv(const LauncherState& state);
void DiagPanel_draw(LauncherState& state, LauncherAction& action);
// The settings page body, generated from the settings registry (also used by the in-game overlay).
void Settings_draw();
