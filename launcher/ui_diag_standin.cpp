// ui_diag_standin.cpp -- stand-in Diagnostics panel: says what it will offer.
#include "launcher/ui_common.h"
#include "launcher/ui_launcher.h"
#include "launcher/ui_panels.h"
#include "launcher/ui_placeholder.h"

// Draws the Diagnostics heading and a card listing what the panel will offer; it leaves the
// launcher state and the action untouched and neither reads a log nor writes an export.
void DiagPanel_draw(LauncherState&, LauncherAction&) {
    ui::SectionHeader("Diagnostics", "The session's log and a one-click export.");
    uiPlaceholderCard("##diagsoon", "Coming to this panel",
                      {"The live log of this session: everything the launcher and the engine print.",
                       "Export a folder with the logs, both settings files and a short system description."});
}
