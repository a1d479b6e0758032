// pads.cpp -- game-controller slots and mapping files, pad queries, mouse motion and wheel,
// stick mapping with its deadzones, rumble and the weapon-cycle queue.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/config/config.h"
#include "platform/env/switches.h"
#include "platform/input/input_local.h"
#include "platform/savedir/savedir.h"

// Keeps up to four SDL game controllers in fixed slots that stand for players, and turns stick,
// mouse and rumble values into the ranges their users expect. Opening takes the lowest free slot
// and closing empties it without moving the others; both then refresh the separate pointer to slot
// 0's controller. Button, stick and trigger queries go through padAt, so an empty or out-of-range
// slot reads as zero. Mouse motion, wheel steps and queued weapon steps are used up by reading
// them, so each should have one reader.
PlatformPad g_pads[PLATFORM_MAX_PADS] = {{nullptr, -1, 0}, {nullptr, -1, 1}, {nullptr, -1, 2}, {nullptr, -1, 3}};
SDL_GameController* g_gameController = nullptr;
int32_t g_pcWeaponCycleForward = 0;
int32_t g_pcWeaponCycleBack = 0;

namespace {

constexpr const char* MAPPING_FILE = "gamecontrollerdb.txt";
constexpr size_t MAPPING_PATH_SIZE = 1100;
constexpr int16_t RIGHT_STICK_RADIAL_THRESHOLD = 1638;
constexpr int16_t RIGHT_STICK_SQUARE_THRESHOLD = 8000;
constexpr float STICK_FULL = 32767.0f;
constexpr int32_t CONSOLE_STICK_MAX = 80;

SDL_GameController* padAt(int slot) {
    if (slot < 0 || slot >= PLATFORM_MAX_PADS) return nullptr;
    return g_pads[slot].controller;
}

int32_t clampStick(int32_t v) { return v < -CONSOLE_STICK_MAX ? -CONSOLE_STICK_MAX : v > CONSOLE_STICK_MAX ? CONSOLE_STICK_MAX : v; }

// Adds the mappings of one file; the number added, or 0 when the file is missing or unreadable.
int addMappingsFrom(const char* path) {
    if (!path || !*path) return 0;
    SDL_RWops* rw = SDL_RWFromFile(path, "rb");
    if (!rw) return 0;
    // The 1 hands the stream to SDL, which closes it whether or not parsing succeeds, so it must
    // not be closed here.
    int n = SDL_GameControllerAddMappingsFromRW(rw, 1);
    return n > 0 ? n : 0;
}

} // namespace

// ---- Slots ----

void platformLoadControllerMappings() {
    // Sources load in rising precedence: a later file's mapping for the same controller replaces
    // an earlier one, which lets the save directory override the others.
    bool any = false;
    if (char* base = SDL_GetBasePath()) {
        char path[MAPPING_PATH_SIZE];
        int len = std::snprintf(path, sizeof path, "%s%s", base, MAPPING_FILE);
        SDL_free(base);
        // A path cut short by the buffer could name some other file, so it is skipped.
        if (len > 0 && static_cast<size_t>(len) < sizeof path) {
            int n = addMappingsFrom(path);
            if (n > 0) {
                std::printf("[SDL] Loaded %d controller mapping(s) from %s (%s)\n", n, path, "bundle/exe dir");
                any = true;
            }
        }
    }
    int n = addMappingsFrom(MAPPING_FILE);
    if (n > 0) {
        std::printf("[SDL] Loaded %d controller mapping(s) from %s (%s)\n", n, MAPPING_FILE, "cwd");
        any = true;
    }
    const char* saved = savedirPath(MAPPING_FILE);
    if (saved && *saved) {
        char path[MAPPING_PATH_SIZE];
        std::snprintf(path, sizeof path, "%s", saved);
        n = addMappingsFrom(path);
        if (n > 0) {
            std::printf("[SDL] Loaded %d controller mapping(s) from %s (%s)\n", n, path, "savedir override");
            any = true;
        }
    }
    if (!any) std::printf("[SDL] No gamecontrollerdb.txt found; using SDL built-in mappings\n");
}

int platformOpenPad(int deviceIndex) {
    if (!SDL_IsGameController(deviceIndex)) return -1;
    SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(deviceIndex);
    // A device that already holds a slot is refused, so one controller cannot act as two players.
    for (const PlatformPad& p : g_pads)
        if (p.controller && p.instanceId == id) return -1;
    int slot = -1;
    for (int i = 0; i < PLATFORM_MAX_PADS && slot < 0; i++)
        if (!g_pads[i].controller) slot = i;
    if (slot < 0) return -1;
    SDL_GameController* gc = SDL_GameControllerOpen(deviceIndex);
    if (!gc) return -1;
    // The instance id is kept because device indices shift as devices come and go, while removal
    // is matched by instance id.
    g_pads[slot] = PlatformPad{gc, SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(gc)), slot};
    const char* name = SDL_GameControllerName(gc);
    std::printf("[SDL] Gamepad connected (P%d): %s\n", slot + 1, name ? name : "");
    g_gameController = g_pads[0].controller;
    return slot;
}

int platformClosePadByInstanceId(int32_t instanceId) {
    int found = -1;
    for (int slot = 0; slot < PLATFORM_MAX_PADS && found < 0; slot++) {
        PlatformPad& pad = g_pads[slot];
        if (pad.controller && pad.instanceId == instanceId) {
            std::printf("[SDL] Gamepad disconnected (P%d)\n", slot + 1);
            SDL_GameControllerClose(pad.controller);
            pad.controller = nullptr;
            pad.instanceId = -1;
            found = slot;
        }
    }
    // Slot 0 may just have been emptied; without this the pointer would still refer to a closed
    // controller.
    g_gameController = g_pads[0].controller;
    return found;
}

void platformResetPads() {
    for (int i = 0; i < PLATFORM_MAX_PADS; i++) {
        if (g_pads[i].controller) SDL_GameControllerClose(g_pads[i].controller);
        g_pads[i] = PlatformPad{nullptr, -1, i};
    }
    g_gameController = nullptr;
}

int platformGetPadCount() {
    int n = 0;
    for (const PlatformPad& p : g_pads)
        if (p.controller) n++;
    return n;
}

int32_t platformGetPad0InstanceId() { return g_pads[0].controller ? g_pads[0].instanceId : -1; }

// Without a hook, or with an answer below 1, the count is 1, so callers can rely on at least one
// player.
int platformGetPlayerCount() {
    const InputGameHooks& game = inputGameHooks();
    int n = game.playerCount ? game.playerCount() : 1;
    return n < 1 ? 1 : n;
}

// ---- Pad queries ----

uint32_t platformGetPadButtons(int slot) {
    SDL_GameController* gc = padAt(slot);
    if (!gc) return 0;
    uint32_t bits = 0;
    // Bit b is SDL button number b: A (0) gives 0x1, B (1) gives 0x2, and both held give 0x3.
    for (int b = 0; b < PLATFORM_PAD_BUTTONS; b++)
        if (SDL_GameControllerGetButton(gc, static_cast<SDL_GameControllerButton>(b))) bits |= 1u << b;
    return bits;
}

// Raw SDL values with no deadzone, y growing downward; pcMapMovementStickOstra applies the
// deadzone and flips y.
void platformGetPadLeftStick(int slot, int16_t* x, int16_t* y) {
    SDL_GameController* gc = padAt(slot);
    if (x) *x = gc ? SDL_GameControllerGetAxis(gc, SDL_CONTROLLER_AXIS_LEFTX) : 0;
    if (y) *y = gc ? SDL_GameControllerGetAxis(gc, SDL_CONTROLLER_AXIS_LEFTY) : 0;
}

void platformGetPadTriggers(int slot, int16_t* left, int16_t* right) {
    SDL_GameController* gc = padAt(slot);
    if (left) *left = gc ? SDL_GameControllerGetAxis(gc, SDL_CONTROLLER_AXIS_TRIGGERLEFT) : 0;
    if (right) *right = gc ? SDL_GameControllerGetAxis(gc, SDL_CONTROLLER_AXIS_TRIGGERRIGHT) : 0;
}

void platformGetPadRightStick(int slot, int16_t* x, int16_t* y) {
    SDL_GameController* gc = padAt(slot);
    // Radial mode lowers the per-axis cut to about 5% of full travel. A reading of 7000 gives 7000
    // in radial mode and 0 otherwise; values past the cut are not rescaled.
    int16_t t = g_pcGamepadRadialDeadzone ? RIGHT_STICK_RADIAL_THRESHOLD : RIGHT_STICK_SQUARE_THRESHOLD;
    auto read = [&](SDL_GameControllerAxis axis) -> int16_t {
        if (!gc) return 0;
        int16_t v = SDL_GameControllerGetAxis(gc, axis);
        return (v > -t && v < t) ? 0 : v;
    };
    if (x) *x = read(SDL_CONTROLLER_AXIS_RIGHTX);
    if (y) *y = read(SDL_CONTROLLER_AXIS_RIGHTY);
}

// Reads slot 0 with the 8000 cut whatever the radial setting says, unlike
// platformGetPadRightStick.
void platformGetRightStick(int16_t* x, int16_t* y) {
    SDL_GameController* gc = padAt(0);
    auto read = [&](SDL_GameControllerAxis axis) -> int16_t {
        if (!gc) return 0;
        int16_t v = SDL_GameControllerGetAxis(gc, axis);
        return std::abs(static_cast<int32_t>(v)) < RIGHT_STICK_SQUARE_THRESHOLD ? 0 : v;
    };
    int16_t rx = read(SDL_CONTROLLER_AXIS_RIGHTX);
    int16_t ry = read(SDL_CONTROLLER_AXIS_RIGHTY);
    if (x) *x = rx;
    if (y) *y = ry;
}

// ---- Mouse ----

void platformGetMouseDelta(int32_t* x, int32_t* y) {
    int32_t dx = g_pcScriptedMouseDeltaX, dy = g_pcScriptedMouseDeltaY;
    // A freeze holds back real motion but lets the scripted look through.
    if (!g_freezeInput) {
        dx += g_mouseDeltaX;
        dy += g_mouseDeltaY;
        if (g_mouseDeltaX || g_mouseDeltaY) inputNoteBesidePads(INPUT_BESIDE_PADS_LOOK);
    }
    if (x) *x = dx;
    if (y) *y = dy;
    // Cleared even while frozen, so motion made during a freeze is discarded instead of arriving
    // as one jump afterwards.
    g_mouseDeltaX = g_mouseDeltaY = 0;
    g_pcScriptedMouseDeltaX = g_pcScriptedMouseDeltaY = 0;
}

int32_t platformGetMouseWheel() {
    int32_t n = g_mouseWheelY;
    g_mouseWheelY = 0;
    return n;
}

// ---- Rumble ----

int platformRumblePlayer(int32_t player, float seconds) {
    // Written as a negated comparison because NaN fails every comparison and so lands here too.
    if (!(seconds >= 0.0f)) seconds = 0.0f; // negative or not a number
    uint16_t strength;
    // An out-of-range intensity is also corrected in the setting itself, not just for this call.
    if (g_pcRumbleIntensity < 0) {
        g_pcRumbleIntensity = 0;
        strength = 0;
    } else if (g_pcRumbleIntensity > 100) {
        g_pcRumbleIntensity = 100;
        strength = 65535;
    } else {
        // Scales 0..100 to SDL's 16-bit range, rounding to nearest: 50 gives 32767.5 + 0.5 =
        // 32768.
        strength = static_cast<uint16_t>(g_pcRumbleIntensity * 65535.0 / 100.0 + 0.5);
    }
    double msD = static_cast<double>(seconds) * 1000.0 + 0.5;
    // Converting a double too large for uint32_t is undefined, so long or infinite durations are
    // capped first. 0.25 s gives 250 ms.
    uint32_t ms = msD >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<uint32_t>(msD);
    if (ms == 0) ms = 1;
    SDL_GameController* gc = padAt(player);
    // Traced ahead of the checks below, so requests that are then suppressed show up as well.
    if (sw::HALVO_TRACE_RUMBLE.integer(0) != 0) {
        std::fprintf(stderr, "[RUMBLE] player=%d duration=%.3fs strength=%u ms=%u (rumble=%d intensity=%d det=%d pad=%s)\n",
                     player, static_cast<double>(seconds), static_cast<unsigned>(strength), ms, g_pcRumble,
                     g_pcRumbleIntensity, g_deterministic, gc ? "yes" : "none");
    }
    // Returns 0 when nothing is sent, and SDL also returns 0 on success, so 0 does not prove that
    // the pad shook.
    if (g_deterministic || !g_pcRumble || g_pcRumbleIntensity <= 0 || !gc) return 0;
    return SDL_GameControllerRumble(gc, strength, strength, ms);
}

void platformRumbleStopAll() {
    // platformRumblePlayer starts nothing in deterministic mode, so there is nothing to stop.
    if (g_deterministic) return;
    for (const PlatformPad& p : g_pads)
        if (p.controller) SDL_GameControllerRumble(p.controller, 0, 0, 0);
}

// ---- Stick mapping ----

void platformApplyRadialDeadzone(float* x, float* y, float deadzone, int32_t enable) {
    if (!x || !y || !enable) return;
    float len = std::sqrt(*x * *x + *y * *y);
    // The second test keeps a centred stick from dividing by zero when the deadzone is 0.
    if (len <= deadzone || len <= 0.0f) {
        *x = *y = 0.0f;
        return;
    }
    // Stretches the range beyond the deadzone back to 0..1 and keeps the direction. With deadzone
    // 0.2, (0.6, 0) becomes (0.5, 0); a corner (1, 1) is capped to length 1, about (0.71, 0.71).
    float scaled = std::fmin((len - deadzone) / (1.0f - deadzone), 1.0f) / len;
    *x *= scaled;
    *y *= scaled;
}

void pcMapMovementStickOstra(int32_t rawX, int32_t rawY, float deadzone, int32_t radial, int32_t squareDeadzone,
                             int8_t* outX, int8_t* outY) {
    int32_t ox = 0, oy = 0;
    if (radial) {
        float fx = static_cast<float>(rawX) / STICK_FULL;
        // SDL's y grows downward while the console's grows forward, hence the negation here and in
        // the square branch.
        float fy = static_cast<float>(-rawY) / STICK_FULL;
        float len = std::sqrt(fx * fx + fy * fy);
        if (len > deadzone && len > 0.0f) {
            // A full diagonal is held to the circle: each axis comes to 0.707 * 80, truncated to
            // 56.
            float s = std::fmin((len - deadzone) / (1.0f - deadzone), 1.0f) / len;
            ox = clampStick(static_cast<int32_t>(fx * s * CONSOLE_STICK_MAX));
            oy = clampStick(static_cast<int32_t>(fy * s * CONSOLE_STICK_MAX));
        }
    } else {
        // Each axis is cut on its own and not rescaled, so output jumps at the edge: 8000 gives 0
        // with a deadzone of 8000, and 8001 gives 19.
        if (rawX > squareDeadzone || rawX < -squareDeadzone) ox = clampStick(rawX * CONSOLE_STICK_MAX / 32767);
        if (rawY > squareDeadzone || rawY < -squareDeadzone) oy = clampStick(-rawY * CONSOLE_STICK_MAX / 32767);
    }
    if (outX) *outX = static_cast<int8_t>(ox);
    if (outY) *outY = static_cast<int8_t>(oy);
}

// ---- Weapon-cycle queue ----

void pcQueueWeaponCycleSteps(int32_t* counter, int32_t n) {
    if (!counter || n <= 0) return;
    // The sum is made in 64 bits so a large n cannot overflow before the cap: 4 queued plus 3
    // gives 5.
    int64_t v = static_cast<int64_t>(*counter) + n;
    *counter = v > WEAPON_CYCLE_MAX_STEPS ? WEAPON_CYCLE_MAX_STEPS : static_cast<int32_t>(v);
}

// Takes one step per call, so three queued steps need three calls; 0 means the queue was empty.
int pcDrainWeaponCycleStep(int32_t* counter) {
    if (!counter || *counter <= 0) return 0;
    (*counter)--;
    return 1;
}

void inputPadsReset() {
    platformResetPads();
    g_pcWeaponCycleForward = g_pcWeaponCycleBack = 0;
}
