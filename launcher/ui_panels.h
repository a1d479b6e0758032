// ui_panels.h -- the launcher panels that the panel frame draws from its table.
#pragma once

struct LauncherState;
struct LauncherAction;

// Game ROM panel.
void RomPanel_ensureInit(LauncherState& state);
void RomPanel_setRom(LauncherState& state, const char* path);
void RomPanel_draw(LauncherState& state, LauncherAction& action);

void LaunchPanel_draw(LauncherState& state, LauncherAction& action);
void BindingsPanel_draw(LauncherState& state, LauncherAction& action);
void ModesPanel_draw(LauncherState& state, LauncherAction& action);
void DiagPanel_draw(LauncherState& state, LauncherAction& action);
// The settings page body, generated from the settings registry (also used by the in-game overlay).
void Settings_draw();
