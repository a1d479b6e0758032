// ui_launch_seam.cpp -- stand-in Launch Options panel: says what it will offer.
#include "launcher/ui_common.h"
#include "launcher/ui_launcher.h"
#include "launcher/ui_panels.h"
#include "launcher/ui_placeholder.h"

// Draws the Launch Options heading and a card of four lines; neither the state nor the action is
// touched, so the frame's action stays as launcherResetAction left it and no boot starts from
// here.
void LaunchPanel_draw(LauncherState&, LauncherAction&) {
    ui::SectionHeader("Launch Options", "What the engine starts with.");
    uiPlaceholderCard("##launchsoon", "Coming to this panel",
                      {"Boot to the front-end menu, or straight into one of the twenty solo stages.",
                       "Difficulty: Agent, Secret Agent or K4 Agent.",
                       "Multiplayer for 2 to 4 players.",
                       "A summary of the choice and the Play button."});
}
