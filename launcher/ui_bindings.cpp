// ui_bindings.cpp -- the Controls panel: player 1's keyboard and gamepad bindings, rebound by
// capture (click a binding, then press the key or button) and saved after every change.
#include <SDL.h>
#include <imgui.h>

#include <string>

#include "launcher/overlay.h"
#include "launcher/ui_common.h"
#include "launcher/ui_panels.h"
#include "platform/input/input.h"

namespace {

constexpr int kScancodeFirst = 4;
constexpr int kScancodeLast = 511;
constexpr int kButtonLast = 20;
constexpr int kGuideButton = SDL_CONTROLLER_BUTTON_GUIDE;
constexpr int kTriggerPressed = 8000;
constexpr float kActionColumn = 200, kBindingColumn = 240, kBindingButton = 220;
const ImVec2 kResetSize(220, 36);
constexpr int kPadRowIdBase = 1000;

int32_t g_keyCapturing = -1;
// A keyboard capture takes nothing until every key has been up once: the Space or Enter that armed
// it from the keyboard is still down then.
bool g_keyWaitRelease = false;
int32_t g_padCapturing = -1;
bool g_waitRelease = false;
SDL_GameController* g_gc = nullptr;
// The engine reads the binding files only when it boots; the panel shows and rewrites what they hold.
bool g_filesLoaded = false;
BindingsKeyboardFn g_keyboard = nullptr;

const uint8_t* keyboardState(int* count) {
    *count = 0;
    return g_keyboard ? g_keyboard(count) : SDL_GetKeyboardState(count);
}

bool escapeDown() {
    int count = 0;
    const uint8_t* keys = keyboardState(&count);
    return keys && SDL_SCANCODE_ESCAPE < count && keys[SDL_SCANCODE_ESCAPE];
}

// The lowest scancode down in the range a binding may take, -1 for none.
int lowestKeyDown() {
    int count = 0;
    const uint8_t* keys = keyboardState(&count);
    if (!keys) return -1;
    for (int code = kScancodeFirst; code <= kScancodeLast && code < count; ++code)
        if (keys[code]) return code;
    return -1;
}

void keyboardCaptureStep() {
    if (g_keyCapturing < 0) return;
    if (escapeDown()) {
        g_keyCapturing = -1;
        return;
    }
    const int code = lowestKeyDown();
    if (g_keyWaitRelease) {
        if (code < 0) g_keyWaitRelease = false;
        return;
    }
    if (code < 0) return;
    inputBindingSet(g_keyCapturing, code);
    inputBindingSave();
    g_keyCapturing = -1;
}

// One binding button: its text changes while it captures, its identifier does not.
bool bindingButton(const char* text, bool capturing) {
    const std::string label = std::string(text) + "###bind";
    if (capturing) ui::PushPrimaryButtonColors();
    const bool clicked = ImGui::Button(label.c_str(), ImVec2(kBindingButton, 0));
    if (capturing) ui::PopPrimaryButtonColors();
    return clicked;
}

void setupBindingColumns(const char* second) {
    ImGui::TableSetupColumn("Action", ImGuiTableColumnFlags_WidthFixed, kActionColumn);
    ImGui::TableSetupColumn(second, ImGuiTableColumnFlags_WidthFixed, kBindingColumn);
    ImGui::TableHeadersRow();
}

// One table row: the action and its binding button. A click arms the row's capture, which first waits
// for everything to be released, or cancels it when this row is the one capturing; `ignoreClick`
// drops a click the capturing press itself made.
void bindingRow(int row, const char* action, const char* binding, const char* prompt, int& capturing,
                bool& waitRelease, bool ignoreClick) {
    ImGui::TableNextRow();
    ImGui::TableSetColumnIndex(0);
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(action);
    ImGui::TableSetColumnIndex(1);
    const bool armed = capturing == row;
    if (bindingButton(armed ? prompt : binding, armed) && !ignoreClick) {
        if (armed) {
            capturing = -1;
        } else {
            capturing = row;
            waitRelease = true;
        }
    }
}

void drawKeyboardTab() {
    ui::Gap(8);
    keyboardCaptureStep();
    if (ImGui::BeginTable("##binds", 2, ImGuiTableFlags_SizingFixedFit)) {
        setupBindingColumns("Key");
        for (int i = 0; i < inputBindingCount(); ++i) {
            ImGui::PushID(i);
            const char* name = SDL_GetScancodeName(static_cast<SDL_Scancode>(inputBindingScancode(i)));
            bindingRow(i, inputActionLabel(i), name && *name ? name : "?", "Press a key...", g_keyCapturing,
                       g_keyWaitRelease, false);
            ImGui::PopID();
        }
        ImGui::EndTable();
    }
    ui::Gap(14);
    if (ImGui::Button("Reset Keyboard to Defaults", kResetSize)) {
        inputBindingResetDefaults();
        inputBindingSave();
        g_keyCapturing = -1;
    }
    ui::Gap(14);
    ui::TextSubtle("Fixed keys: F / Backspace = Reload, Left / Right arrows = lean, I/J/K/L = C-aim, Enter = A, "
                   "Tab = Start, Esc = pause.");
}

void keepController() {
    if (g_gc && !SDL_GameControllerGetAttached(g_gc)) {
        SDL_GameControllerClose(g_gc);
        g_gc = nullptr;
    }
    if (g_gc) return;
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
        if (!SDL_IsGameController(i)) continue;
        g_gc = SDL_GameControllerOpen(i);
        if (g_gc) return;
    }
}

bool buttonDown(int button) {
    return SDL_GameControllerGetButton(g_gc, static_cast<SDL_GameControllerButton>(button)) != 0;
}

bool triggerDown(SDL_GameControllerAxis axis) { return SDL_GameControllerGetAxis(g_gc, axis) > kTriggerPressed; }

// True when a binding was taken in this frame.
bool padCaptureStep() {
    if (g_padCapturing < 0) return false;
    if (escapeDown()) {
        g_padCapturing = -1;
        return false;
    }
    if (!g_gc) return false;
    const bool right = triggerDown(SDL_CONTROLLER_AXIS_TRIGGERRIGHT);
    const bool left = triggerDown(SDL_CONTROLLER_AXIS_TRIGGERLEFT);
    bool anyButton = false;
    for (int b = 0; b <= kButtonLast; ++b) anyButton = anyButton || buttonDown(b);
    if (g_waitRelease) {
        if (!anyButton && !left && !right) g_waitRelease = false;
        return false;
    }
    if (right) {
        gamepadBindingSetTrigger(g_padCapturing, SDL_CONTROLLER_AXIS_TRIGGERRIGHT);
    } else if (left) {
        gamepadBindingSetTrigger(g_padCapturing, SDL_CONTROLLER_AXIS_TRIGGERLEFT);
    } else {
        int taken = -1;
        for (int b = 0; b <= kButtonLast && taken < 0; ++b)
            if (b != Overlay_gamepadToggleButton() && b != kGuideButton && buttonDown(b)) taken = b;
        if (taken < 0) return false;
        gamepadBindingSetButton(g_padCapturing, taken);
    }
    gamepadBindingSave();
    g_padCapturing = -1;
    return true;
}

void drawGamepadTab() {
    ui::Gap(8);
    keepController();
    const bool captured = padCaptureStep();
    if (ImGui::BeginTable("##gpbinds", 2, ImGuiTableFlags_SizingFixedFit)) {
        setupBindingColumns("Button");
        for (int i = 0; i < gamepadBindingCount(); ++i) {
            ImGui::PushID(i + kPadRowIdBase);
            // The press that made a binding must not also click the button under the cursor.
            bindingRow(i, gamepadActionLabel(i), gamepadBindingName(i), "Press a button...", g_padCapturing,
                       g_waitRelease, captured);
            ImGui::PopID();
        }
        ImGui::EndTable();
    }
    ui::Gap(14);
    if (ImGui::Button("Reset Gamepad to Defaults", kResetSize)) {
        gamepadBindingResetDefaults();
        gamepadBindingSave();
        g_padCapturing = -1;
    }
    if (!g_gc) ui::TextSubtle("No gamepad detected \xE2\x80\x94 connect a controller to rebind.");
    ui::Gap(14);
    ui::TextSubtle("Sticks are fixed: left stick = move, right stick = look/aim. X is a fixed alternate for Reload.");
    ui::TextSubtle("The Back/View button opens the in-game overlay (with F1); it and the Guide button cannot be bound to "
                   "game actions. Previous Weapon moved to the Right-Stick click.");
    ui::TextSubtle("Player 2\xE2\x80\x93" "4 pads use fixed defaults (multiplayer rebinding is out of scope).");
}

} // namespace

void BindingsPanel_draw(LauncherState&, LauncherAction&) {
    if (!g_filesLoaded) {
        g_filesLoaded = true;
        inputBindingLoad();
        gamepadBindingLoad();
    }
    ui::SectionHeader("Controls", "Click a binding, then press a key or button to rebind. Esc cancels.");
    if (!ImGui::BeginTabBar("##controlsTabs")) return;
    if (ImGui::BeginTabItem("Keyboard")) {
        drawKeyboardTab();
        ImGui::EndTabItem();
    }
    if (ImGui::BeginTabItem("Gamepad")) {
        drawGamepadTab();
        ImGui::EndTabItem();
    }
    ImGui::EndTabBar();
}

void BindingsPanel_setKeyboardSourceForTest(BindingsKeyboardFn source) { g_keyboard = source; }

void BindingsPanel_resetForTest() {
    g_keyCapturing = g_padCapturing = -1;
    g_keyWaitRelease = g_waitRelease = false;
    if (g_gc) SDL_GameControllerClose(g_gc);
    g_gc = nullptr;
    g_filesLoaded = false;
    g_keyboard = nullptr;
}
