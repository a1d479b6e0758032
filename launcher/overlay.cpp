// overlay.cpp -- the in-game pause overlay: Resume, the live Settings page and two ways out, drawn
// over the game with the launcher's own ImGui context through the engine's three overlay hooks.
#include "launcher/overlay.h"

#include <SDL.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>
#include <imgui_impl_sdl.h>
#include <imgui_internal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "launcher/app_theme.h"
#include "launcher/diag_log.h"
#include "launcher/ui_common.h"
#include "launcher/ui_panels.h"
#include "platform/config/qelt_config.h"
#include "platform/input/input.h"
#include "platform/sdl/platform_sdl.h"

// Draws a menu over the running game and carries out its two exits. The engine calls in through
// three hooks: events feed ImGui and toggle the menu, a query reports whether it is open, and the
// render hook draws one complete ImGui frame while it is. Shared flags for open, pending
// confirmation and expanded settings decide the view. Both exits push an SDL quit event; returning
// to the launcher also sets a flag that makes the exit handler replace the process, using an
// environment copy that must be taken before boot variables are set.
extern char** environ;

namespace {

constexpr int kToggleButton = SDL_CONTROLLER_BUTTON_BACK;
constexpr int kBackButton = SDL_CONTROLLER_BUTTON_B;
constexpr const char* kSelfExe = "/proc/self/exe";
constexpr float kSettingsMargin = 24.0f; // above and below the expanded overlay, in UI units

// Variables that skip the launcher or set up a test: a restarted launcher must show itself.
constexpr const char* kDroppedOnRestart[] = {
    "ORVEX_APP_AUTOPLAY",     "ORVEX_HANDHELD",         "ORVEX_APP_SMOKE_FRAMES",         "ORVEX_BOOT_SCREENSHOT_FRAME",
    "ORVEX_APP_OVERLAY_TEST", "ORVEX_TEST_OVERLAY_OPEN_FRAME", "ORVEX_TEST_OVERLAY_CLOSE_FRAME",
};

bool g_open = false;
int32_t g_confirm = 0; // 0 main view, 1 "Return to Launcher", 2 "Quit to Desktop"
// Neither opening nor closing clears this, so a reopened overlay shows the settings page as it was
// left.
bool g_showSettings = false;
// Set on opening and used up by the first frame drawn, so the initial focus is given once and
// later navigation is not overridden.
bool g_justOpened = false;
bool g_prevRelMouse = false;
// Lives at namespace scope so that the address given to platformSetOverlayHooks stays valid after
// the install call returns.
PlatformOverlayHooks hooks;

int32_t s_frame = 0;
// The starting value -2 means the test variables have not been read yet; once they are, a negative
// number leaves that step off.
int32_t s_openFrame = -2;
int32_t s_closeFrame = -2;

bool s_relaunch = false;
SDL_Window* s_window = nullptr;
std::string s_programName = "halvo";
bool s_envKept = false;
std::vector<std::string> s_startEnv;
OverlayExecFn s_exec = nullptr;
OverlayLayout s_layout{};

// A frame number is plain decimal; anything else counts as unset.
int32_t testFrame(const char* name) {
    const char* v = std::getenv(name);
    if (!v || !*v) return -1;
    const char* p = v[0] == '-' ? v + 1 : v;
    if (!*p) return -1;
    long long n = 0;
    for (; *p; ++p) {
        if (*p < '0' || *p > '9') return -1;
        n = n * 10 + (*p - '0');
        // Tested after each digit, so n is at most INT32_MAX before the next multiplication by ten
        // and cannot overflow long long, however long the text is.
        if (n > INT32_MAX) return -1;
    }
    return static_cast<int32_t>(v[0] == '-' ? -n : n);
}

// A context alone is not enough: both backends must be attached, since event handling and drawing
// call straight into them.
bool imguiReady() {
    if (!ImGui::GetCurrentContext()) return false;
    const ImGuiIO& io = ImGui::GetIO();
    return io.BackendPlatformUserData != nullptr && io.BackendRendererUserData != nullptr;
}

void openOverlay() {
    g_open = true;
    g_confirm = 0;
    g_justOpened = true;
    // The game's mouse mode must be read before the next line turns it off; closeOverlay puts it
    // back.
    g_prevRelMouse = SDL_GetRelativeMouseMode() == SDL_TRUE;
    SDL_SetRelativeMouseMode(SDL_FALSE);
}

void closeOverlay() {
    g_open = false;
    g_confirm = 0;
    SDL_SetRelativeMouseMode(g_prevRelMouse ? SDL_TRUE : SDL_FALSE);
}

void toggleOverlay() {
    if (g_open)
        closeOverlay();
    else
        openOverlay();
}

// Undoes one level for each press. From a confirmation reached with the settings expanded, the
// first press returns to the main view, the second hides the settings and the third closes the
// overlay.
void stepBack() {
    if (g_confirm != 0)
        g_confirm = 0;
    else if (g_showSettings)
        g_showSettings = false;
    else
        closeOverlay();
}

bool onProcessEvent(const SDL_Event* event) {
    if (!event) return false;
    if (imguiReady()) ImGui_ImplSDL2_ProcessEvent(event);
    // Key repeats are ignored, otherwise holding F1 would flip the overlay open and shut.
    if (event->type == SDL_KEYDOWN && event->key.keysym.sym == SDLK_F1 && !event->key.repeat) {
        toggleOverlay();
    } else if (event->type == SDL_CONTROLLERBUTTONDOWN && event->cbutton.which == platformGetPad0InstanceId()) {
        if (event->cbutton.button == kToggleButton) {
            toggleOverlay();
        } else if (event->cbutton.button == kBackButton && g_open) {
            // With a popup open, such as a combo list, ImGui uses B to close that popup. Stepping
            // back as well would undo two levels with one press.
            const bool popupOpen = imguiReady() && ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel);
            if (!popupOpen) stepBack();
        }
    }
    // False on every path, even for an event that toggled the overlay; whether it is open is
    // reported separately by onWantsInput.
    return false;
}

int onWantsInput() { return g_open ? 1 : 0; }

void scriptedTestStep() {
    if (s_openFrame == -2) {
        s_openFrame = testFrame("ORVEX_TEST_OVERLAY_OPEN_FRAME");
        s_closeFrame = testFrame("ORVEX_TEST_OVERLAY_CLOSE_FRAME");
    }
    // Without an open frame the whole script is off, the close frame included, and the counter
    // stays at 0.
    if (s_openFrame < 0) return;
    if (s_frame == s_openFrame) {
        if (!g_open) openOverlay();
        std::fprintf(stderr, "[overlay-test] opened at frame %ld\n", static_cast<long>(s_frame));
    }
    // Checked after the open step, so equal frame numbers open and close the overlay within one
    // call and nothing is drawn.
    if (s_closeFrame >= 0 && s_frame == s_closeFrame) {
        if (g_open) closeOverlay();
        std::fprintf(stderr, "[overlay-test] closed at frame %ld\n", static_cast<long>(s_frame));
    }
    s_frame += 1;
}

// Keyboard and pad focus on the item just drawn, shown at once, so Space, Enter or A acts on it.
void focusLastItem() {
    // Must follow the item directly, because GetItemID refers to the last one submitted. The two
    // flags make the focus outline visible and keep a resting mouse pointer from taking the hover.
    ImGuiContext& g = *ImGui::GetCurrentContext();
    ImGui::SetFocusID(ImGui::GetItemID(), ImGui::GetCurrentWindow());
    g.NavDisableHighlight = false;
    g.NavDisableMouseHover = true;
}

OverlayRect rectOf(const char* what, ImVec2 min, ImVec2 max) { return OverlayRect{what, min.x, min.y, max.x, max.y}; }

void noteItem(const char* what) {
    // Once the array is full, further rectangles are dropped; only the recorded layout is
    // affected, not the item on screen.
    if (s_layout.count < int(std::size(s_layout.items)))
        s_layout.items[s_layout.count++] = rectOf(what, ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
}

// Subtle text wrapped at the content region's edge, so no word is cut at the window's border.
void wrappedSubtle(const char* what, const char* text) {
    ImGui::PushTextWrapPos(0.0f);
    ui::TextSubtle("%s", text);
    ImGui::PopTextWrapPos();
    noteItem(what);
}

// Two buttons on one line, narrowed in proportion when their sizes would run past the content region.
void fitPair(ImVec2& first, ImVec2& second) {
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    const float avail = ImGui::GetContentRegionAvail().x - spacing;
    const float wanted = first.x + second.x;
    // The second test also keeps the division below from dividing by zero. For widths 200 and 100
    // in a region of 158 with spacing 8, avail is 150 and k is 0.5, giving 100 and 50; flooring
    // keeps the sum within avail.
    if (wanted <= avail || wanted <= 0.0f) return;
    const float k = std::max(avail, 0.0f) / wanted;
    first.x = std::floor(first.x * k);
    second.x = std::floor(second.x * k);
}

void pushQuit() {
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    // SDL copies the event into its queue, so the local may go out of scope. The quit is handled
    // later, and the current overlay frame is still finished.
    SDL_PushEvent(&quit);
}

void drawConfirmation(bool focusFirst) {
    const char* label = g_confirm == 1 ? "Return to Launcher" : "Quit";
    wrappedSubtle("question", g_confirm == 1 ? "Return to the launcher? This ends the current game."
                                             : "Quit to desktop? This ends the current game.");
    ui::Gap(14);
    ImVec2 confirm = ui::kBtnWide(), cancel = ui::kBtnSecondary();
    fitPair(confirm, cancel);
    // Both end the engine through its quit path; the first also asks the exit handler to restart.
    if (ui::PrimaryButton(label, confirm)) {
        // Set before the quit is queued, because onExit reads it to tell a restart from a plain
        // exit.
        if (g_confirm == 1) s_relaunch = true;
        pushQuit();
    }
    noteItem(label);
    if (focusFirst) focusLastItem();
    ImGui::SameLine();
    if (ImGui::Button("Cancel", cancel)) g_confirm = 0;
    noteItem("Cancel");
}

void drawMainView(bool focusFirst) {
    const ImGuiStyle& style = ImGui::GetStyle();
    ImVec2 resume = ui::kBtnSecondary(), settings = ui::kBtnSecondary();
    fitPair(resume, settings);
    // Closing here does not cut the frame short: the remaining items are still submitted, and
    // drawing stops at the next render call.
    if (ui::PrimaryButton("Resume", resume)) closeOverlay();
    noteItem("Resume");
    if (focusFirst) focusLastItem();
    ImGui::SameLine();
    // One identifier for both labels, so the focus stays on the button when it flips.
    if (ImGui::Button(g_showSettings ? "Hide Settings###ovsettingsbtn" : "Settings###ovsettingsbtn", settings))
        g_showSettings = !g_showSettings;
    noteItem("Settings");
    ImVec2 back = ui::kBtnWide(), quit = ui::kBtnWide();
    if (g_showSettings) {
        ui::Gap(8);
        // All the height the window has left above the gap and the last row: the list shows as many
        // rows as the window holds.
        const float below = style.ItemSpacing.y + 14.0f + style.ItemSpacing.y + back.y; // gap, last row
        const float height = ImGui::GetContentRegionAvail().y - below;
        // The lower bound matters beyond looks: ImGui takes a zero or negative child height as
        // relative to the remaining space, not as empty.
        ImGui::BeginChild("##ovsettings", ImVec2(0, std::max(height, ImGui::GetFrameHeight())), true);
        Settings_draw();
        ImGui::EndChild();
        noteItem("##ovsettings");
    }
    ui::Gap(14);
    fitPair(back, quit);
    if (ImGui::Button("Return to Launcher", back)) g_confirm = 1;
    noteItem("Return to Launcher");
    ImGui::SameLine();
    if (ImGui::Button("Quit to Desktop", quit)) g_confirm = 2;
    noteItem("Quit to Desktop");
}

void onRender() {
    // Runs ahead of the open test, so frames are counted while the overlay is closed and the
    // script can open it.
    scriptedTestStep();
    if (!g_open || !imguiReady()) return;

    // Set before the ImGui frame begins, so the sizes computed below and the widgets use one
    // scale.
    AppTheme::setUiScale(qelt_config_get_float("UI.Scale", 1.0f));
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    ImGui::NewFrame();
    const float s = AppTheme::uiScale();

    const ImGuiViewport* vp = ImGui::GetMainViewport();
    ImGui::GetBackgroundDrawList()->AddRectFilled(vp->Pos, ImVec2(vp->Pos.x + vp->Size.x, vp->Pos.y + vp->Size.y),
                                                  IM_COL32(8, 9, 11, 180));

    const float width = s * (g_showSettings ? 720.0f : 440.0f);
    float height = s * (g_confirm != 0 ? 250.0f : g_showSettings ? 560.0f : 300.0f);
    // Expanded, the Settings page takes the viewport's height but a margin, so a tall window shows
    // more of the list than the fixed size would.
    if (g_confirm == 0 && g_showSettings) height = std::max(height, vp->Size.y - 2.0f * s * kSettingsMargin);
    ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + vp->Size.x * 0.5f, vp->Pos.y + vp->Size.y * 0.5f), ImGuiCond_Always,
                            ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(ImVec2(std::min(width, vp->Size.x), std::min(height, vp->Size.y)), ImGuiCond_Always);
    ImGui::Begin("##overlay", nullptr,
                 ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                     ImGuiWindowFlags_NoCollapse);

    ImGui::PushFont(AppTheme::fonts()[1]);
    ImGui::TextColored(AppTheme::accent(), "ORVEX");
    ImGui::PopFont();
    // Restarted for each drawn frame, so the recorded items describe the latest one instead of
    // piling up.
    s_layout.count = 0;
    const ImGuiWindow* window = ImGui::GetCurrentWindow();
    s_layout.content = rectOf("content", window->ContentRegionRect.Min, window->ContentRegionRect.Max);
    if (platformGetPlayerCount() < 2)
        wrappedSubtle("hint", "Paused  \xE2\x80\xA2  F1 / View to resume  \xE2\x80\xA2  gamepad: D-pad move, A select, B back");
    else
        wrappedSubtle("hint", "Overlay open \xE2\x80\x94 game keeps running (multiplayer)  \xE2\x80\xA2  F1 / View to "
                              "resume  \xE2\x80\xA2  gamepad: D-pad move, A select, B back");
    ui::Gap(8);
    ImGui::Separator();
    ui::Gap(14);

    const bool focusFirst = g_justOpened;
    g_justOpened = false;
    if (g_confirm != 0)
        drawConfirmation(focusFirst);
    else
        drawMainView(focusFirst);

    ImGui::End();
    // Needed even when Resume has just closed the overlay: NewFrame was already called, and each
    // one must be ended before the next.
    ImGui::Render();
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
}

void keepEnvironment() {
    s_startEnv.clear();
    // Copies the strings themselves, since later setenv or putenv calls can replace what environ
    // points to.
    for (char** e = environ; e && *e; ++e) s_startEnv.emplace_back(*e);
    s_envKept = true;
}

bool droppedOnRestart(const std::string& entry) {
    for (const char* name : kDroppedOnRestart) {
        const size_t n = std::strlen(name);
        // The equals sign must come right after the name, so "ORVEX_HANDHELD=1" is dropped while
        // "ORVEX_HANDHELD_X=1" is kept.
        if (entry.size() > n && entry.compare(0, n, name) == 0 && entry[n] == '=') return true;
    }
    return false;
}

// The quit path saved the settings; a requested restart replaces this process with a fresh launcher.
[[noreturn]] void onExit(int status) {
    if (!s_relaunch) std::exit(status);
    // Comes before the exec because the reader thread ends with the old program image, while
    // descriptors 1 and 2 are inherited. Left on the pipe, they would have no reader in the new
    // process.
    DiagLog_stop();
    std::fflush(nullptr);
    // Teardown runs from the inside out: the ImGui backends while their contexts still exist, then
    // the ImGui context, the GL context, the window and SDL itself.
    if (imguiReady()) {
        ImGui_ImplOpenGL3_Shutdown();
        ImGui_ImplSDL2_Shutdown();
    }
    if (ImGui::GetCurrentContext()) ImGui::DestroyContext();
    if (SDL_GLContext gl = SDL_GL_GetCurrentContext()) SDL_GL_DeleteContext(gl);
    if (s_window) SDL_DestroyWindow(s_window);
    s_window = nullptr;
    SDL_Quit();

    std::vector<std::string> env;
    for (const std::string& entry : s_startEnv)
        if (!droppedOnRestart(entry)) env.push_back(entry);
    std::vector<char*> envp;
    // Pointers are taken only once env is complete, since growing the vector moves its strings and
    // would leave earlier pointers dangling.
    for (std::string& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string name = s_programName;
    // Only the program name is passed on; the first run's other arguments are not repeated.
    char* argv[] = {name.data(), nullptr};
    s_exec(kSelfExe, argv, envp.data());
    // A successful execve does not return, so reaching this line means it failed and errno tells
    // why. The process then exits with the status it was given.
    std::fprintf(stderr, "[app] could not restart the launcher: %s\n", std::strerror(errno));
    std::exit(status);
}

} // namespace

void Overlay_keepStartEnvironment() {
    // The first copy wins. The call at the start of appMain precedes any boot setup, and the one
    // in Overlay_install then changes nothing.
    if (!s_envKept) keepEnvironment();
}

void Overlay_install(SDL_Window* window, const char* programPath) {
    Overlay_keepStartEnvironment();
    s_window = window;
    s_programName = programPath && *programPath ? programPath : "halvo";
    // Keeps a replacement set earlier through Overlay_setExecForTest.
    if (!s_exec) s_exec = execve;
    if (std::getenv("ORVEX_APP_OVERLAY_TEST")) g_open = true;
    hooks = PlatformOverlayHooks{onProcessEvent, onWantsInput, onRender};
    platformSetOverlayHooks(&hooks);
    platformSetExitHandler(onExit);
}

int Overlay_gamepadToggleButton() { return kToggleButton; }

void Overlay_setExecForTest(OverlayExecFn exec) { s_exec = exec ? exec : execve; }

const OverlayLayout& Overlay_lastLayoutForTest() { return s_layout; }

// Leaves s_exec and the hooks registered with the platform as they are; a test that replaced the
// exec function restores it by passing null to Overlay_setExecForTest.
void Overlay_resetForTest() {
    g_open = false;
    g_confirm = 0;
    g_showSettings = false;
    g_justOpened = false;
    g_prevRelMouse = false;
    s_frame = 0;
    s_openFrame = s_closeFrame = -2;
    s_relaunch = false;
    s_window = nullptr;
    s_programName = "halvo";
    s_envKept = false;
    s_startEnv.clear();
    s_layout = OverlayLayout{};
}
