// bindings.cpp -- the keyboard and gamepad binding tables and their two files in the save folder.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/fs/atomic_file.h"
#include "platform/fs/regular_file.h"
#include "platform/input/input_local.h"
#include "platform/savedir/savedir.h"

namespace {

constexpr const char* KEY_FILE = "halvo_bindings.ini";
constexpr const char* PAD_FILE = "halvo_gp_bindings.ini";
// Scancode 0 is SDL's unknown key and 511 is the last index of SDL's key state table.
constexpr int32_t SCANCODE_MIN = 1;
constexpr int32_t SCANCODE_MAX = 511;
// This is the highest button index a binding may hold, and it also sizes kGpButtonName.
constexpr int PAD_BUTTON_MAX = 20;
constexpr int LINE_CHUNK = 128; // lines are read 127 characters at a time

// One row of either table; fileName is the name before the equals sign in the file. In the gamepad
// table defaultScancode holds an encoded gamepad value instead of a scancode.
struct KeyAction {
    const char* fileName;
    const char* label;
    int32_t defaultScancode;
};

// The row index is the action number, so the order must match the KeyAction enum in cont_emu.cpp.
// Moving a row there or here makes a key drive another action.
constexpr KeyAction kKeyActions[INPUT_KEY_ACTIONS] = {
    {"forward", "Move Forward", 26}, {"back", "Move Back", 22}, {"left", "Strafe Left", 4},
    {"right", "Strafe Right", 7},    {"fire", "Fire", 225},     {"aim", "Aim", 229},
    {"reload", "Reload / Use", 21},  {"lean_l", "Lean Left", 20}, {"lean_r", "Lean Right", 8},
};

// The order must match the PadAction enum in cont_emu.cpp. Values from 0 to PAD_BUTTON_MAX are SDL
// button indexes; triggers are stored as GP_BIND_AXIS_BASE plus the axis.
constexpr KeyAction kPadActions[INPUT_PAD_ACTIONS] = {
    {"fire", "Fire", 1005},
    {"aim", "Aim", 1004},
    {"alt_fire", "Alt Fire", 10},
    {"look_l", "Look/Zoom (Ostra L)", 9},
    {"jump", "Jump (Ostra A)", 0},
    {"reload", "Reload / Use", 1},
    {"pause", "Pause / Watch (Ostra Start)", 6},
    {"weapon_next", "Next Weapon", 3},
    {"weapon_prev", "Previous Weapon", 8},
    {"crouch", "Crouch", 7},
    {"look_up", "Look Up", 11},
    {"look_down", "Look Down", 12},
    {"look_left", "Look Left", 13},
    {"look_right", "Look Right", 14},
};

// Indexed directly by SDL button number, so the entries follow the order of
// SDL_GameControllerButton.
constexpr const char* kGpButtonName[PAD_BUTTON_MAX + 1] = {
    "A",           "B",          "X",        "Y",         "Back",         "Guide",       "Start",
    "Left Stick Click", "Right Stick Click", "Left Bumper", "Right Bumper", "D-Pad Up", "D-Pad Down",
    "D-Pad Left",  "D-Pad Right", "Share",   "Paddle 1",  "Paddle 2",     "Paddle 3",    "Paddle 4",
    "Touchpad",
};

// The player's own choices. Forcing the defaults leaves this table alone, so they come back when
// the force is lifted, and saving still writes them.
int32_t g_binding[INPUT_KEY_ACTIONS];
bool g_initialized = false;
bool g_force = false;
int32_t g_gpBind[INPUT_PAD_ACTIONS];
bool g_gpInit = false;
bool g_gpForce = false;
// A binding file that is there but could not be read is never written over this run.
bool g_keyUnreadable = false;
bool g_padUnreadable = false;

// The public functions that use the table call this first, so no start-up call is needed. Later
// calls return at once and keep what was set or loaded.
void keyEnsure() {
    if (g_initialized) return;
    g_initialized = true;
    for (int i = 0; i < INPUT_KEY_ACTIONS; i++) g_binding[i] = kKeyActions[i].defaultScancode;
}

void padEnsure() {
    if (g_gpInit) return;
    g_gpInit = true;
    for (int i = 0; i < INPUT_PAD_ACTIONS; i++) g_gpBind[i] = kPadActions[i].defaultScancode;
}

// Does no range check of its own: callers run padEnsure and check the index first.
int32_t padBinding(int i) { return g_gpForce ? kPadActions[i].defaultScancode : g_gpBind[i]; }

// Leading white space and a sign, then digits; 0 when there are none; the rest ignored. False for a
// number beyond 32 bits, which would otherwise wrap onto a valid code (4294967297 onto 1).
bool lenientNumber(const char* text, int32_t* out) {
    // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would make
    // a good number look refused.
    errno = 0;
    const long long v = std::strtoll(text, nullptr, 10);
    if (errno == ERANGE || v < INT32_MIN || v > INT32_MAX) return false;
    *out = static_cast<int32_t>(v);
    return true;
}

// Reads "name=number" lines; take(action, number) stores a valid number and says whether it did.
// Entries refused for their number are reported with one line for the whole file.
template <typename Take>
void readBindingLines(FILE* f, const char* path, const KeyAction* actions, int count, Take take) {
    // Each piece fgets returns (127 characters at most) is read as a line of its own.
    char chunk[LINE_CHUNK];
    int refused = 0;
    // Only the first 127 characters of a longer line are read as its start; the remainder comes
    // back as the next piece and is matched on its own.
    while (std::fgets(chunk, sizeof chunk, f)) {
        size_t len = std::strlen(chunk);
        if (len > 0 && chunk[len - 1] == '\n') chunk[--len] = '\0';
        if (len > 0 && chunk[len - 1] == '\r') chunk[--len] = '\0';
        if (chunk[0] == '#') continue;
        char* eq = std::strchr(chunk, '=');
        // A line without an equals sign is skipped and not counted as refused.
        if (!eq) continue;
        *eq = '\0';
        // An unknown name matches no row and is passed over without a report. When a name appears
        // twice, the later accepted line wins.
        for (int i = 0; i < count; i++) {
            if (std::strcmp(chunk, actions[i].fileName) == 0) {
                int32_t v = 0;
                // A number beyond 32 bits never reaches take. For the keyboard, "fire=600" parses
                // but is above 511, so take refuses it, refused goes up by one and the action
                // keeps the binding it had.
                if (!lenientNumber(eq + 1, &v) || !take(i, v)) ++refused;
                break;
            }
        }
    }
    if (refused > 0)
        std::fprintf(stderr, "[INPUT] Ignored %d binding(s) in %s: number outside the allowed values.\n", refused, path);
}

// Buttons 4 and 5, Back and Guide, are not accepted from a file. The two triggers and the explicit
// "none" value are.
bool validPadFileValue(int32_t v) {
    return (v >= 0 && v <= 3) || (v >= 6 && v <= PAD_BUTTON_MAX) || v == GP_BIND_AXIS_BASE + SDL_CONTROLLER_AXIS_TRIGGERLEFT ||
           v == GP_BIND_AXIS_BASE + SDL_CONTROLLER_AXIS_TRIGGERRIGHT || v == GP_BIND_NONE;
}

// Opens a binding file for reading; a file that is there but cannot be read sets *unreadable and
// prints one line (a missing one is no news: the defaults hold).
FILE* openBindingFile(const char* path, bool* unreadable) {
    FILE* f = platformOpenRegularFile(path, "r");
    // errno must be read before any other call can change it, as it separates a missing file from
    // one that is there but unreadable.
    if (!f && errno != ENOENT) {
        *unreadable = true;
        std::fprintf(stderr, "[INPUT] Cannot read %s: %s; the default bindings hold and the file is not saved this "
                             "run.\n", path, platformOpenRegularFileReason(errno));
    }
    return f;
}

void saveTable(const char* fileName, const std::string& header, const KeyAction* actions, const int32_t* table,
               int count, const char* failFormat, bool unreadable) {
    char path[SAVEDIR_MAX_PATH];
    std::snprintf(path, sizeof path, "%s", savedirPath(fileName));
    // Writing now would replace the player's file with defaults it was never merged with.
    if (unreadable) {
        std::fprintf(stderr, "[INPUT] Not saving %s: it could not be read, so it is left as it is.\n", path);
        return;
    }
    // The whole text is built in memory first and handed over in one call, so the atomic writer
    // has the complete file before it replaces the old one.
    std::string text = header;
    char line[160];
    for (int i = 0; i < count; i++) {
        std::snprintf(line, sizeof line, "%s=%d\n", actions[i].fileName, table[i]);
        text += line;
    }
    AtomicFileError err;
    // failFormat must take two strings, the path and then the reason.
    if (!platformWriteFileAtomicEx(path, text.data(), text.size(), &err))
        std::fprintf(stderr, failFormat, path, platformAtomicFileReason(err));
}

} // namespace

// ---- Keyboard ----

int inputBindingCount() { return INPUT_KEY_ACTIONS; }

const char* inputActionLabel(int i) { return i >= 0 && i < INPUT_KEY_ACTIONS ? kKeyActions[i].label : "?"; }

// An index out of range gives 0, which the key test in cont_emu.cpp treats as not pressed.
int32_t inputBindingScancode(int i) {
    keyEnsure();
    if (i < 0 || i >= INPUT_KEY_ACTIONS) return 0;
    return g_force ? kKeyActions[i].defaultScancode : g_binding[i];
}

// Bad input is ignored and the old binding stays. Nothing checks for duplicates, so one key may
// serve two actions.
void inputBindingSet(int i, int32_t scancode) {
    keyEnsure();
    if (i < 0 || i >= INPUT_KEY_ACTIONS || scancode < SCANCODE_MIN || scancode > SCANCODE_MAX) return;
    g_binding[i] = scancode;
}

void inputBindingResetDefaults() {
    // Lowering the flag makes keyEnsure refill the table. The forced-defaults flag and the
    // unreadable mark are left as they are.
    g_initialized = false;
    keyEnsure();
}

void inputBindingForceDefaults(int flag) {
    keyEnsure();
    g_force = flag != 0;
}

// Entries in the file are laid over the current table; an action the file does not name keeps its
// present binding and is not set back to its default.
void inputBindingLoad() {
    keyEnsure();
    // Only regular files are read: a FIFO in their place would block the boot.
    char path[SAVEDIR_MAX_PATH];
    std::snprintf(path, sizeof path, "%s", savedirPath(KEY_FILE));
    // Cleared on each load, so a file that has become readable can be saved again.
    g_keyUnreadable = false;
    FILE* f = openBindingFile(path, &g_keyUnreadable);
    // The working directory is tried only when the save folder has no such file. An unreadable
    // file there does not fall back, so its bindings are not silently swapped for another set.
    if (!f && !g_keyUnreadable) {
        std::snprintf(path, sizeof path, "%s", KEY_FILE);
        f = platformOpenRegularFile(path, "r");
    }
    if (!f) return;
    readBindingLines(f, path, kKeyActions, INPUT_KEY_ACTIONS, [](int i, int32_t v) {
        if (v < SCANCODE_MIN || v > SCANCODE_MAX) return false;
        g_binding[i] = v;
        return true;
    });
    std::fclose(f);
}

void inputBindingSave() {
    keyEnsure();
    saveTable(KEY_FILE, "# ORVEX input bindings (action=SDL_scancode)\n", kKeyActions, g_binding, INPUT_KEY_ACTIONS,
              "[INPUT] Failed to save keyboard bindings to %s: %s\n", g_keyUnreadable);
}

// ---- Gamepad ----

int gamepadBindingCount() { return INPUT_PAD_ACTIONS; }

const char* gamepadActionLabel(int i) { return i >= 0 && i < INPUT_PAD_ACTIONS ? kPadActions[i].label : "?"; }

// The forced defaults apply here too, so the name shown matches the input that
// gamepadBindingActive tests.
const char* gamepadBindingName(int i) {
    padEnsure();
    if (i < 0 || i >= INPUT_PAD_ACTIONS) return "?";
    int32_t v = padBinding(i);
    if (v >= 0 && v <= PAD_BUTTON_MAX) return kGpButtonName[v];
    if (v == GP_BIND_AXIS_BASE + SDL_CONTROLLER_AXIS_TRIGGERLEFT) return "Left Trigger";
    if (v == GP_BIND_AXIS_BASE + SDL_CONTROLLER_AXIS_TRIGGERRIGHT) return "Right Trigger";
    if (v == GP_BIND_NONE) return "None";
    return "?";
}

// An action holds a single value, so setting a button replaces a trigger bound before, and the
// reverse.
void gamepadBindingSetButton(int i, int32_t button) {
    padEnsure();
    if (i < 0 || i >= INPUT_PAD_ACTIONS || button < 0 || button > PAD_BUTTON_MAX) return;
    g_gpBind[i] = button;
}

void gamepadBindingSetTrigger(int i, int32_t axis) {
    padEnsure();
    if (i < 0 || i >= INPUT_PAD_ACTIONS) return;
    if (axis != SDL_CONTROLLER_AXIS_TRIGGERLEFT && axis != SDL_CONTROLLER_AXIS_TRIGGERRIGHT) return;
    // The offset keeps axis numbers apart from button numbers: without it the left trigger, axis
    // 4, would read as button 4.
    g_gpBind[i] = GP_BIND_AXIS_BASE + axis;
}

void gamepadBindingResetDefaults() {
    g_gpInit = false;
    padEnsure();
}

void gamepadBindingForceDefaults(int flag) {
    padEnsure();
    g_gpForce = flag != 0;
}

// Reads the controller's state at the moment of the call and returns 1 or 0. It keeps no history,
// so callers that need one event per press must remember the previous result.
int gamepadBindingActive(SDL_GameController* controller, int i) {
    padEnsure();
    if (!controller || i < 0 || i >= INPUT_PAD_ACTIONS) return 0;
    int32_t v = padBinding(i);
    // None is tested before the range checks, so its value cannot be taken for an axis or a
    // button.
    if (v == GP_BIND_NONE) return 0;
    if (v >= GP_BIND_AXIS_BASE) {
        Sint16 a = SDL_GameControllerGetAxis(controller, static_cast<SDL_GameControllerAxis>(v - GP_BIND_AXIS_BASE));
        // A trigger is analogue; it counts as pressed once it is strictly above the threshold.
        return a > GP_TRIGGER_THRESHOLD ? 1 : 0;
    }
    if (v < 0) return 0;
    return SDL_GameControllerGetButton(controller, static_cast<SDL_GameControllerButton>(v)) ? 1 : 0;
}

// Unlike the keyboard load, this looks in the save folder only.
void gamepadBindingLoad() {
    padEnsure();
    char path[SAVEDIR_MAX_PATH];
    std::snprintf(path, sizeof path, "%s", savedirPath(PAD_FILE));
    g_padUnreadable = false;
    FILE* f = openBindingFile(path, &g_padUnreadable);
    if (!f) return;
    readBindingLines(f, path, kPadActions, INPUT_PAD_ACTIONS, [](int i, int32_t v) {
        if (!validPadFileValue(v)) return false;
        g_gpBind[i] = v;
        return true;
    });
    std::fclose(f);
}

void gamepadBindingSave() {
    padEnsure();
    char header[160];
    // The encoding constants are printed into the header so that someone editing the file by hand
    // can see how triggers and "none" are written.
    std::snprintf(header, sizeof header,
                  "# ORVEX gamepad bindings (action=encoded: button index, or %d+axis for LT/RT, %d=none)\n",
                  GP_BIND_AXIS_BASE, GP_BIND_NONE);
    saveTable(PAD_FILE, header, kPadActions, g_gpBind, INPUT_PAD_ACTIONS,
              "[INPUT] Failed to save gamepad bindings to %s: %s\n", g_padUnreadable);
}

// The tables themselves are not touched; with the flags down, the next use of either one refills
// it with defaults.
void inputBindingsReset() {
    g_initialized = g_force = false;
    g_gpInit = g_gpForce = false;
    g_keyUnreadable = g_padUnreadable = false;
}
