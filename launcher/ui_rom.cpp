// ui_rom.cpp -- the Game ROM panel: found images, the system dialog, the in-app browser and the verdict card.
#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "launcher/app_config.h"
#include "launcher/app_theme.h"
#include "launcher/file_dialog.h"
#include "launcher/romscan.h"
#include "launcher/ui_common.h"
#include "launcher/ui_launcher.h"
#include "launcher/ui_panels.h"

namespace {

// Lets the player pick a cartridge image and shows the verdict on it. The remembered path, a
// dropped file, the system dialog, the found list and the in-app browser all end in
// RomPanel_setRom, which stores the path and its validation together. The chosen image lives in
// LauncherState, while the scan result and the browser live in file-level variables, so they last
// between frames and are shared by the whole process. RomPanel_draw draws the browser or the found
// list, never both, then the verdict card and the Play button.
constexpr size_t kMaxFound = 64;
constexpr int kBrowserLabelBytes = 1200;
constexpr double kMiB = 1048576.0;

bool g_scanDone = false;
std::vector<std::string> g_found;
bool g_browserOpen = false;
std::string g_browserDir;
std::vector<romscan::Entry> g_browserEntries;
bool g_noSystemDialog = false; // the last Choose press found neither zenity nor kdialog

std::string fileName(const std::string& path) {
    // Cuts at either separator whatever the platform: "C:\roms\a.z64" gives "a.z64", and a bare
    // name comes back whole.
    const size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

void browse(const std::string& dir) {
    g_browserDir = dir;
    romscan::listDir(g_browserDir, g_browserEntries, true);
}

// The start folder is that of the chosen image, else of the first one found, else HOME, else the
// working folder.
void openBrowser(const LauncherState& state) {
    if (state.romPath[0]) {
        browse(romscan::dirName(state.romPath));
    } else if (g_found.empty()) {
        const char* home = std::getenv("HOME");
        browse(home && *home ? home : ".");
    } else {
        browse(romscan::dirName(g_found.front()));
    }
    g_browserOpen = true;
}

enum class EntryIcon { Parent, Folder, Image };

// The font has no pictographs, so the browser's row icons are drawn.
void drawEntryIcon(EntryIcon icon, ImVec2 at, float size) {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    // Points are fractions of the size, measured from the top-left corner, so the shapes scale
    // with the text.
    const float s = size;
    const ImU32 accent = ImGui::GetColorU32(AppTheme::accent());
    const ImU32 primary = ImGui::GetColorU32(AppTheme::primary());
    switch (icon) {
    case EntryIcon::Parent: {
        const ImVec2 pts[] = {ImVec2(at.x + s * 0.85f, at.y + s * 0.9f), ImVec2(at.x + s * 0.85f, at.y + s * 0.35f),
                              ImVec2(at.x + s * 0.2f, at.y + s * 0.35f)};
        dl->AddPolyline(pts, 3, ImGui::GetColorU32(AppTheme::subtle()), 0, 2.0f);
        dl->AddTriangleFilled(ImVec2(at.x, at.y + s * 0.35f), ImVec2(at.x + s * 0.35f, at.y + s * 0.1f),
                              ImVec2(at.x + s * 0.35f, at.y + s * 0.6f), ImGui::GetColorU32(AppTheme::subtle()));
        break;
    }
    case EntryIcon::Folder:
        dl->AddRectFilled(ImVec2(at.x, at.y + s * 0.1f), ImVec2(at.x + s * 0.45f, at.y + s * 0.3f), accent, 2.0f);
        dl->AddRectFilled(ImVec2(at.x, at.y + s * 0.25f), ImVec2(at.x + s, at.y + s * 0.9f), accent, 2.0f);
        break;
    case EntryIcon::Image:
        dl->AddRectFilled(ImVec2(at.x + s * 0.05f, at.y), ImVec2(at.x + s * 0.95f, at.y + s), primary, 2.0f);
        dl->AddRectFilled(ImVec2(at.x + s * 0.22f, at.y + s * 0.18f), ImVec2(at.x + s * 0.78f, at.y + s * 0.55f),
                          ImGui::GetColorU32(AppTheme::hex(0xDDE6F3)), 1.0f);
        break;
    }
}

void drawFoundList(LauncherState& state) {
    ImGui::PushFont(AppTheme::fonts()[2]);
    ImGui::TextUnformatted("Detected ROMs");
    ImGui::PopFont();
    ui::CardBegin("##romfound", AppTheme::primary(), 96 * AppTheme::uiScale());
    std::string chosen;
    for (const std::string& path : g_found) {
        // The path serves as the ID, since images in different folders may share a file name.
        ImGui::PushID(path.c_str());
        // Limited to the width of the name; a full-width row would leave no place for the folder
        // beside it.
        if (ImGui::Selectable(fileName(path).c_str(), path == state.romPath, 0,
                              ImVec2(ImGui::CalcTextSize(fileName(path).c_str()).x, 0)))
            chosen = path;
        // An image in the working folder has no folder to show: a lone "." reads as a stray mark.
        const std::string folder = romscan::dirName(path);
        if (folder != ".") {
            ImGui::SameLine();
            ImGui::PushFont(AppTheme::fonts()[2]);
            ui::TextSubtle("  %s", folder.c_str());
            ImGui::PopFont();
        }
        ImGui::PopID();
    }
    ui::CardEnd();
    ui::Gap(8);
    if (!chosen.empty()) RomPanel_setRom(state, chosen.c_str());
}

void drawBrowser(LauncherState& state) {
    ImGui::PushFont(AppTheme::fonts()[2]);
    ui::TextSubtle("%s", g_browserDir.c_str());
    ImGui::PopFont();
    ui::CardBegin("##rombrowser", AppTheme::primary(), 220 * AppTheme::uiScale());
    if (g_browserEntries.empty()) ui::TextSubtle("(empty or unreadable)");
    // Clicks are only noted in the loop: browse refills g_browserEntries, which would invalidate
    // the entry and the iteration still running over it.
    std::string navigateTo;
    std::string chosen;
    const float icon = ImGui::GetTextLineHeight() * 0.8f;
    char label[kBrowserLabelBytes];
    for (const romscan::Entry& e : g_browserEntries) {
        ImGui::PushID(e.path.c_str());
        // Room for the drawn icon before the name.
        std::snprintf(label, sizeof label, "      %s", e.name.c_str());
        // Taken before Selectable moves the cursor; the icon itself is drawn afterwards, so it
        // lies over the row's highlight.
        const ImVec2 at = ImGui::GetCursorScreenPos();
        if (ImGui::Selectable(label)) {
            if (e.isDir)
                navigateTo = e.path;
            else
                chosen = e.path;
        }
        const EntryIcon kind = e.name == ".." && e.isDir ? EntryIcon::Parent : e.isDir ? EntryIcon::Folder : EntryIcon::Image;
        // Centres the icon on the text line: a line of 20 gives an icon of 16 and an offset of 2.
        drawEntryIcon(kind, ImVec2(at.x + 2, at.y + (ImGui::GetTextLineHeight() - icon) * 0.5f), icon);
        ImGui::PopID();
    }
    ui::CardEnd();
    ui::Gap(8);
    if (!navigateTo.empty()) browse(navigateTo);
    if (!chosen.empty()) {
        RomPanel_setRom(state, chosen.c_str());
        g_browserOpen = false;
    }
}

// What the verdict card's content needs: name, gap, wrapped message, gap, two small lines.
float verdictCardHeight(const char* message) {
    const ImGuiStyle& style = ImGui::GetStyle();
    const float scale = ImGui::GetIO().FontGlobalScale;
    ImFont** fonts = AppTheme::fonts();
    const float wrap = ImGui::GetContentRegionAvail().x - style.WindowPadding.x * 2;
    const float messageHeight = ImGui::CalcTextSize(message, nullptr, false, wrap).y;
    // Five spacings separate the six items, and the 8 covers the two gaps of 4. With padding 8,
    // spacing 4, a heading of 24, a message of 20 and small text of 14 at scale 1 this is 16 + 24
    // + 20 + 28 + 8 + 20 + 2 = 118.
    return style.WindowPadding.y * 2 + fonts[1]->FontSize * scale + messageHeight + 2 * fonts[2]->FontSize * scale +
           8 + style.ItemSpacing.y * 5 + 2;
}

void drawImageCard(const LauncherState& state) {
    const float height = 140 * AppTheme::uiScale();
    if (!state.romPath[0]) {
        ui::CardBegin("##romempty", AppTheme::subtle(), height);
        ui::Gap(14);
        ImGui::PushFont(AppTheme::fonts()[1]);
        ImGui::TextUnformatted("No ROM selected");
        ImGui::PopFont();
        ui::Gap(4);
        ui::TextSubtle("Pick a detected ROM above, browse in app, or click \"Choose ROM...\".");
        ui::CardEnd();
        ui::Gap(14);
        return;
    }
    const QeltRomValidation& v = state.romValidation;
    const ImVec4 colour = v.ok ? AppTheme::good() : AppTheme::bad();
    // The measured height counts only for a long message: at a uiScale of 1 a need of 118 still
    // gives 140, but a message 60 taller raises the card to 178.
    ui::CardBegin("##romcard", colour, std::max(height, verdictCardHeight(v.message)));
    ImGui::PushFont(AppTheme::fonts()[1]);
    ImGui::TextUnformatted(fileName(state.romPath).c_str());
    ImGui::PopFont();
    ui::Gap(4);
    ImGui::PushStyleColor(ImGuiCol_Text, colour);
    ImGui::TextWrapped("%s", v.message);
    ImGui::PopStyleColor();
    ui::Gap(4);
    ImGui::PushFont(AppTheme::fonts()[2]);
    // kMiB is a double, so the division keeps its fraction: 12582912 bytes show as 12.0 MB.
    ui::TextSubtle("Region %s   \xE2\x80\xA2   %s   \xE2\x80\xA2   %.1f MB", v.region, v.format, v.size / kMiB);
    ui::TextSubtle("%s", state.romPath);
    ImGui::PopFont();
    ui::CardEnd();
    ui::Gap(14);
}

} // namespace

void RomPanel_ensureInit(LauncherState& state) {
    if (state.romPanelInit) return;
    state.romPanelInit = true;
    AppConfig::load();
    const std::string last = AppConfig::get("last_rom", "");
    // The remembered image is validated again, because the file may have moved or changed since it
    // was saved.
    if (!last.empty()) RomPanel_setRom(state, last.c_str());
}

// Keeps a rejected path as well, so the card can show its message, yet only an accepted one
// replaces last_rom. The path must not point into state.romPath, as snprintf does not allow
// overlapping buffers.
void RomPanel_setRom(LauncherState& state, const char* path) {
    if (!path) return;
    std::snprintf(state.romPath, sizeof state.romPath, "%s", path);
    // Checks the stored copy, which is cut at 1023 characters, so the verdict is about the path
    // kept in the state.
    state.romValidation = qelt_validate_rom(state.romPath);
    if (state.romValidation.ok) {
        AppConfig::set("last_rom", state.romPath);
        AppConfig::save();
    }
}

// Leaves LauncherState alone: romPanelInit and the chosen path have to be reset by whoever owns
// the state.
void RomPanel_resetForTest() {
    g_scanDone = false;
    g_found.clear();
    g_browserOpen = false;
    g_browserDir.clear();
    g_browserEntries.clear();
    g_noSystemDialog = false;
}

void RomPanel_draw(LauncherState& state, LauncherAction& action) {
    ui::SectionHeader("Game ROM", "Provide your own legally-dumped Quellspar K44 cartridge (.z64 / .qzo / .v64).");
    // The scan waits for the first draw of this panel and its result is then kept, so images added
    // later are not listed.
    if (!g_scanDone) {
        g_scanDone = true;
        g_found = romscan::scanDirsForRoms(romscan::defaultScanDirs(nullptr), kMaxFound);
    }

    if (ImGui::Button(state.romPath[0] ? "Change ROM..." : "Choose ROM...", ui::kBtnSecondary())) {
        std::string picked;
        const FileDialogResult r = fileDialogOpen("Ostra console ROM", "z64,qzo,v64", nullptr, &picked);
        // Set anew on each press, so a later press that does get a dialog clears the notice.
        g_noSystemDialog = r == FileDialogResult::Unavailable;
        if (r == FileDialogResult::Chosen) RomPanel_setRom(state, picked.c_str());
        // Without a system dialog the in-app browser stands in for it.
        if (g_noSystemDialog && !g_browserOpen) openBrowser(state);
    }
    ImGui::SameLine();
    if (ImGui::Button(g_browserOpen ? "Close browser" : "Browse in app...", ui::kBtnSecondary())) {
        if (g_browserOpen)
            g_browserOpen = false;
        else
            openBrowser(state);
    }
    ui::TextSubtle("Or drag a ROM file onto the window.");
    if (g_noSystemDialog) ui::TextSubtle("No system file dialog here (zenity or kdialog); the in-app browser is used instead.");
    ui::Gap(8);

    if (g_browserOpen)
        drawBrowser(state);
    else if (!g_found.empty())
        drawFoundList(state);

    drawImageCard(state);
    PlayButton_draw(state, action);
}
