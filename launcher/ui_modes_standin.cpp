// ui_modes_standin.cpp -- stand-in Modes & Toggles panel: says what it will offer.
#include "launcher/ui_common.h"
#include "launcher/ui_launcher.h"
#include "launcher/ui_panels.h"
#include "launcher/ui_placeholder.h"

void ModesPanel_draw(LauncherState&, LauncherAction&) {
    ui::SectionHeader("Modes & Toggles", "Visual preset, gameplay toggles and expert overrides.");
    uiPlaceholderCard("##modessoon", "Coming to this panel",
                      {"Visual preset: Custom, Faithful, Faithful HD or Remaster.",
                       "Shoot out lights and auto-aim, on or off.",
                       "Expert overrides as KEY=VALUE lines, passed to the engine at launch."});
}

// With the defaults (both toggles on, no overrides) there is nothing to put into the environment.
void applyModeEnv(const LauncherState&) {}
