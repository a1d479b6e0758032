// ui_bindings_standin.cpp -- stand-in Controls panel: says what it will offer.
#include "launcher/ui_common.h"
#include "launcher/ui_launcher.h"
#include "launcher/ui_panels.h"
#include "launcher/ui_placeholder.h"

// Draws the Controls heading and a card listing what the panel will offer; it leaves the launcher
// state and the action untouched, so no binding can be changed from here.
void BindingsPanel_draw(LauncherState&, LauncherAction&) {
    ui::SectionHeader("Controls", "Keyboard and gamepad bindings for player 1.");
    uiPlaceholderCard("##bindsoon", "Coming to this panel",
                      {"Every keyboard action with its key: click it, then press the new key.",
                       "Every gamepad action with its button or trigger, rebound the same way.",
                       "Reset to defaults; bindings are saved beside the settings."});
}
