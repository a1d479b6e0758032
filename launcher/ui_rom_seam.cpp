// ui_rom_seam.cpp -- stand-in Game ROM panel: takes dropped files and says what the panel will offer.
#include <imgui.h>

#include <cstdio>

#include "launcher/app_theme.h"
#include "launcher/ui_common.h"
#include "launcher/ui_launcher.h"
#include "launcher/ui_panels.h"
#include "launcher/ui_placeholder.h"

// Takes an image dropped on the window, validates it and shows the path with its verdict.
// Launcher::draw hands the dropped path to RomPanel_setRom, which fills the state, and
// RomPanel_draw only reads that state. Preferences are neither read nor written, so the choice
// lasts as long as the LauncherState does; RomPanel_ensureInit just raises its flag.
void RomPanel_ensureInit(LauncherState& state) { state.romPanelInit = true; }

void RomPanel_setRom(LauncherState& state, const char* path) {
    if (!path) return;
    std::snprintf(state.romPath, sizeof state.romPath, "%s", path);
    // Path and verdict change together; checking the stored copy keeps the verdict true to a path
    // cut at 1023 characters.
    state.romValidation = qelt_validate_rom(state.romPath);
}

void RomPanel_draw(LauncherState& state, LauncherAction&) {
    ui::SectionHeader("Game ROM", "Choose the cartridge image the engine will load.");
    ImGui::PushStyleColor(ImGuiCol_ChildBg, AppTheme::hex(0x1C1C1E));
    // Room for three rows in either branch: with rows of 20 and padding of 8 the height is 60 + 16
    // = 76.
    ui::CardBegin("##romchosen", state.romPath[0] ? AppTheme::accent() : AppTheme::surface(),
                  ImGui::GetTextLineHeightWithSpacing() * 3 + ImGui::GetStyle().WindowPadding.y * 2);
    if (state.romPath[0]) {
        ImGui::TextUnformatted("Chosen image");
        ImGui::TextWrapped("%s", state.romPath);
        ui::TextSubtle("%s", state.romValidation.message);
    } else {
        ImGui::TextUnformatted("No image chosen yet");
        ui::TextSubtle("Drop a .z64, .v64 or .qzo file onto this window.");
        ui::TextSubtle("The program ships no game data: the image is yours to supply.");
    }
    ui::CardEnd();
    ImGui::PopStyleColor();
    ui::Gap(10);
    uiPlaceholderCard("##romsoon", "Coming to this panel",
                      {"Images found in this folder, Downloads, Documents, Desktop and your home folder.",
                       "Browse with the system file dialog or the built-in folder browser.",
                       "A one-line verdict for the chosen image: size, byte order, region and title.",
                       "The Play button, enabled once the image is recognised."});
}
