// cont_emu.cpp -- the console's controller services: presence from the open game controllers,
// and each controller read built from scripted patterns, keyboard, mouse and game controllers,
// after the game's hook has run the scripted events of that frame.
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "platform/automation/automation.h"
#include "platform/config/config.h"
#include "platform/input/input_local.h"

// Raised to 1 by a scripted crouch, the crouch toggle or the first controller's crouch button.
// Controller reads never lower it; in this file only inputEmulationReset does.
int32_t g_pcCrouchRequest = 0;
// Both deltas are recomputed whenever a scripted sample is built, so they return to 0 on the first
// read after the look patterns end.
int32_t g_pcScriptedMouseDeltaX = 0;
int32_t g_pcScriptedMouseDeltaY = 0;

namespace {

// Full stick deflection. It lies inside the int8_t range of the stick fields, so a clamped value
// can be cast without wrapping.
constexpr int32_t STICK_MAX = 80;
constexpr int32_t LOOK_STEP_DEFAULT = 12;
constexpr int32_t LOOK_STEP_MIN = 1;
constexpr int32_t LOOK_STEP_MAX = 64;

// SDL scancodes the fixed tables use.
enum : int {
    // These keys are fixed and cannot be rebound; gameplay uses them beside the bindings.
    SC_A = 4, SC_D = 7, SC_F = 9, SC_I = 12, SC_J = 13, SC_K = 14, SC_L = 15, SC_S = 22, SC_W = 26,
    SC_RETURN = 40, SC_BACKSPACE = 42, SC_TAB = 43, SC_SPACE = 44,
    SC_RIGHT = 79, SC_LEFT = 80, SC_DOWN = 81, SC_UP = 82, SC_LALT = 226, SC_RALT = 230,
};

// These values index the keyboard table in bindings.cpp and must keep its order.
enum KeyAction : int { KA_FORWARD = 0, KA_BACK, KA_LEFT, KA_RIGHT, KA_FIRE, KA_AIM, KA_RELOAD, KA_LEAN_L, KA_LEAN_R };
// These values index the gamepad table in bindings.cpp and must keep its order.
enum PadAction : int {
    PA_FIRE = 0, PA_AIM, PA_ALT_FIRE, PA_LOOK_L, PA_JUMP, PA_RELOAD, PA_PAUSE, PA_WEAPON_NEXT, PA_WEAPON_PREV,
    PA_CROUCH, PA_LOOK_UP, PA_LOOK_DOWN, PA_LOOK_LEFT, PA_LOOK_RIGHT,
};

// ---- Game hooks ----

InputGameHooks s_game = {};

// ---- Device source ----

const uint8_t* sdlKeyboardState(int* numkeys) { return SDL_GetKeyboardState(numkeys); }
uint32_t sdlMouseButtons() { return SDL_GetMouseState(nullptr, nullptr); }
InputDeviceSource s_source = {sdlKeyboardState, sdlMouseButtons};

// ---- Scripted patterns ----

enum Pattern : int {
    // The order must match kPatternVars, because one index picks both the pattern's state and its
    // switch. P_COUNT sizes both arrays.
    P_RELOAD, P_FIRE, P_AIM, P_A, P_B, P_START, P_L, P_R, P_CUP, P_CDOWN, P_CLEFT, P_CRIGHT, P_CROUCH,
    P_DPAD_UP, P_DPAD_DOWN, P_DPAD_LEFT, P_DPAD_RIGHT,
    P_MENU_RIGHT, P_MENU_LEFT, P_MENU_DOWN, P_MENU_UP, P_FE_RIGHT, P_FE_LEFT, P_FE_DOWN, P_FE_UP,
    P_FORWARD, P_BACK, P_LEFT, P_RIGHT, P_LOOK_LEFT, P_LOOK_RIGHT, P_LOOK_UP, P_LOOK_DOWN,
    P_WEAPON_NEXT, P_WEAPON_PREV, P_COUNT,
};

constexpr const PortSwitchText* kPatternVars[P_COUNT] = {
    &sw::HALVO_AUTO_RELOAD, &sw::HALVO_AUTO_FIRE, &sw::HALVO_AUTO_AIM, &sw::HALVO_AUTO_A, &sw::HALVO_AUTO_B,
    &sw::HALVO_AUTO_START, &sw::HALVO_AUTO_L, &sw::HALVO_AUTO_R, &sw::HALVO_AUTO_CUP, &sw::HALVO_AUTO_CDOWN,
    &sw::HALVO_AUTO_CLEFT, &sw::HALVO_AUTO_CRIGHT, &sw::HALVO_AUTO_CROUCH, &sw::HALVO_AUTO_DPAD_UP,
    &sw::HALVO_AUTO_DPAD_DOWN, &sw::HALVO_AUTO_DPAD_LEFT, &sw::HALVO_AUTO_DPAD_RIGHT, &sw::HALVO_AUTO_MENU_RIGHT,
    &sw::HALVO_AUTO_MENU_LEFT, &sw::HALVO_AUTO_MENU_DOWN, &sw::HALVO_AUTO_MENU_UP, &sw::HALVO_AUTO_FRONTEND_RIGHT,
    &sw::HALVO_AUTO_FRONTEND_LEFT, &sw::HALVO_AUTO_FRONTEND_DOWN, &sw::HALVO_AUTO_FRONTEND_UP,
    &sw::HALVO_AUTO_FORWARD, &sw::HALVO_AUTO_BACK, &sw::HALVO_AUTO_LEFT, &sw::HALVO_AUTO_RIGHT,
    &sw::HALVO_AUTO_LOOK_LEFT, &sw::HALVO_AUTO_LOOK_RIGHT, &sw::HALVO_AUTO_LOOK_UP, &sw::HALVO_AUTO_LOOK_DOWN,
    &sw::HALVO_AUTO_WEAPON_NEXT, &sw::HALVO_AUTO_WEAPON_PREV,
};

// Per-pattern state, handed to pcScriptedInputPatternActive together with the matching switch.
PcScriptedPattern s_patterns[P_COUNT];
int32_t s_lookStep = LOOK_STEP_DEFAULT;
bool s_lookStepRead = false;
// Gathers bits for input that acts outside the controller record, such as look, crouch and weapon
// steps. Bits are only added until inputEmulationReset clears them.
uint32_t s_besidePads = 0;
int s_prevCrouchPattern = 0;

// A controller record still being built. The axes are wide because several sources add to them: a
// script and a key both pushing forward give 160, which is clamped to 80 at the end.
struct Sample {
    uint16_t buttons;
    int32_t x;
    int32_t y;
};

int32_t clampStick(int32_t v) { return v < -STICK_MAX ? -STICK_MAX : v > STICK_MAX ? STICK_MAX : v; }

int active(int p, int32_t f) { return pcScriptedInputPatternActive(&s_patterns[p], kPatternVars[p], f); }

// Besides returning buttons and stick, this queues weapon steps, raises the crouch request and
// sets the look deltas. Those effects stand even when the caller later drops the sample, and a
// second call in one frame would repeat the weapon steps.
Sample buildScriptedSample(int32_t f, bool frontEnd) {
    Sample s{0, 0, 0};
    if (active(P_RELOAD, f)) {
        s_besidePads |= INPUT_BESIDE_PADS_RELOAD;
        // A scripted reload presses no button: it goes straight to the game through the hook, if
        // one is installed.
        if (s_game.reloadHands) s_game.reloadHands();
    }
    if (active(P_FIRE, f)) s.buttons |= CONT_Z;
    if (active(P_AIM, f)) s.buttons |= CONT_R;
    if (active(P_A, f)) s.buttons |= CONT_A;
    if (active(P_B, f)) s.buttons |= CONT_B;
    if (active(P_START, f)) s.buttons |= CONT_START;
    if (active(P_L, f)) s.buttons |= CONT_L;
    if (active(P_R, f)) s.buttons |= CONT_R;
    if (active(P_CUP, f)) s.buttons |= CONT_C_UP;
    if (active(P_CDOWN, f)) s.buttons |= CONT_C_DOWN;
    if (active(P_CLEFT, f)) s.buttons |= CONT_C_LEFT;
    if (active(P_CRIGHT, f)) s.buttons |= CONT_C_RIGHT;
    int crouch = active(P_CROUCH, f);
    // Fires on the rising edge only: a pattern active for frames 10 to 12 makes one request, at
    // frame 10.
    if (crouch && !s_prevCrouchPattern && !frontEnd) {
        g_pcCrouchRequest = 1;
        s_besidePads |= INPUT_BESIDE_PADS_CROUCH;
    }
    // Updated in the front end too, so a pattern already active when gameplay starts is not taken
    // for a new press.
    s_prevCrouchPattern = crouch;
    if (active(P_DPAD_UP, f)) s.buttons |= CONT_DPAD_UP;
    if (active(P_DPAD_DOWN, f)) s.buttons |= CONT_DPAD_DOWN;
    if (active(P_DPAD_LEFT, f)) s.buttons |= CONT_DPAD_LEFT;
    if (active(P_DPAD_RIGHT, f)) s.buttons |= CONT_DPAD_RIGHT;
    if (frontEnd) {
        // Menu patterns act only in the front end. Each presses the D-pad and C button of its
        // direction and also pushes the stick.
        for (int p : {P_MENU_RIGHT, P_MENU_LEFT, P_MENU_DOWN, P_MENU_UP, P_FE_RIGHT, P_FE_LEFT, P_FE_DOWN, P_FE_UP}) {
            if (!active(p, f)) continue;
            switch (p) {
            case P_MENU_RIGHT: case P_FE_RIGHT: s.buttons |= CONT_DPAD_RIGHT | CONT_C_RIGHT; s.x += STICK_MAX; break;
            case P_MENU_LEFT: case P_FE_LEFT: s.buttons |= CONT_DPAD_LEFT | CONT_C_LEFT; s.x -= STICK_MAX; break;
            case P_MENU_DOWN: case P_FE_DOWN: s.buttons |= CONT_DPAD_DOWN | CONT_C_DOWN; s.y -= STICK_MAX; break;
            default: s.buttons |= CONT_DPAD_UP | CONT_C_UP; s.y += STICK_MAX; break;
            }
        }
    }
    if (active(P_FORWARD, f)) s.y += STICK_MAX;
    if (active(P_BACK, f)) s.y -= STICK_MAX;
    if (active(P_LEFT, f)) s.x -= STICK_MAX;
    if (active(P_RIGHT, f)) s.x += STICK_MAX;
    int lookLeft = active(P_LOOK_LEFT, f), lookRight = active(P_LOOK_RIGHT, f);
    int lookUp = active(P_LOOK_UP, f), lookDown = active(P_LOOK_DOWN, f);
    // Opposite directions cancel out. Positive X looks right and positive Y looks down, as with
    // mouse movement.
    g_pcScriptedMouseDeltaX = s_lookStep * (lookRight - lookLeft);
    g_pcScriptedMouseDeltaY = s_lookStep * (lookDown - lookUp);
    if (g_pcScriptedMouseDeltaX || g_pcScriptedMouseDeltaY) s_besidePads |= INPUT_BESIDE_PADS_LOOK;
    const int next = active(P_WEAPON_NEXT, f), prev = active(P_WEAPON_PREV, f);
    // There is no edge test here: each read while the pattern is active queues another step,
    // unlike the first controller's weapon buttons.
    if (next) pcQueueWeaponCycleSteps(&g_pcWeaponCycleForward, 1);
    if (prev) pcQueueWeaponCycleSteps(&g_pcWeaponCycleBack, 1);
    if (next || prev) s_besidePads |= INPUT_BESIDE_PADS_WEAPON_CYCLE;
    // Clamped here as well as at the end of the read, because the frozen-input path casts these
    // values directly; an unclamped 160 would become -96 as int8_t.
    s.x = clampStick(s.x);
    s.y = clampStick(s.y);
    return s;
}

// ---- Real input ----

bool s_overlayWasOpen = false;
// Set when the overlay closes and held until the confirming keys and the controller are released.
bool s_releaseLatch = false;
int s_prevEdge[3]; // next weapon, previous weapon, crouch

struct Keys {
    const uint8_t* state;
    int count;
    // The bounds test matters because bindings go up to 511 while the device source may supply a
    // shorter table. Scancode 0, returned for a bad action, is never down.
    bool down(int scancode) const { return state && scancode > 0 && scancode < count && state[scancode] != 0; }
};

// Runs when the overlay opens and again when it closes, so Escape, crouch and wheel input made
// around it does not act in the game.
void clearLatchesForOverlay() {
    g_pcEscapePressed = 0;
    g_pcCrouchToggle = 0;
    s_prevEdge[0] = s_prevEdge[1] = s_prevEdge[2] = 0;
    (void)platformGetMouseWheel();
}

bool padAnyDown(SDL_GameController* gc) {
    if (!gc) return false;
    // Sticks are left out, so a stick that rests off centre cannot keep the release latch set.
    for (int b = 0; b < PLATFORM_PAD_BUTTONS; b++)
        if (SDL_GameControllerGetButton(gc, static_cast<SDL_GameControllerButton>(b))) return true;
    return SDL_GameControllerGetAxis(gc, SDL_CONTROLLER_AXIS_TRIGGERLEFT) > GP_TRIGGER_THRESHOLD ||
           SDL_GameControllerGetAxis(gc, SDL_CONTROLLER_AXIS_TRIGGERRIGHT) > GP_TRIGGER_THRESHOLD;
}

// False when the read must give all-zero records.
bool overlayGate(const Keys& keys) {
    bool w = platformOverlayWantsInput() != 0;
    // Only a change of state clears the latches. Opening ends the read at once; closing sets the
    // release latch and goes on to test it in the same read.
    if (w != s_overlayWasOpen) {
        clearLatchesForOverlay();
        s_overlayWasOpen = w;
        if (w) return false;
        s_releaseLatch = true;
    } else if (w) {
        return false;
    }
    // Example: Return closes the overlay and stays down for three reads. All three give zero
    // records, and the first read after the release lowers the latch and passes input again.
    if (s_releaseLatch) {
        // The press that closed the overlay reaches the game only once released.
        if (keys.down(SC_RETURN) || keys.down(SC_SPACE) || keys.down(SC_BACKSPACE) || padAnyDown(g_gameController))
            return false;
        s_releaseLatch = false;
    }
    return true;
}

// The latch is consumed as it is read, so one Escape press gives the button for a single read: 1
// becomes Start and 2 becomes B.
void applyEscapeLatch(Sample& s) {
    if (g_pcEscapePressed == 1) s.buttons |= CONT_START;
    else if (g_pcEscapePressed == 2) s.buttons |= CONT_B;
    g_pcEscapePressed = 0;
}

// Alt+Return is the event pump's fullscreen toggle: that Return is a window command, not a button.
bool returnForController(const Keys& k) { return k.down(SC_RETURN) && !k.down(SC_LALT) && !k.down(SC_RALT); }

// Menus use fixed keys and ignore the bindings, so a poor set of bindings cannot lock the player
// out of them. The results are added to what the scripts already put in the sample.
void applyFrontEndKeys(const Keys& k, Sample& s) {
    if (returnForController(k) || k.down(SC_SPACE)) s.buttons |= CONT_A;
    if (k.down(SC_TAB)) s.buttons |= CONT_START;
    if (k.down(SC_BACKSPACE)) s.buttons |= CONT_B;
    // The arrow and the letter share one test, so holding both still adds a single full
    // deflection.
    if (k.down(SC_UP) || k.down(SC_W)) { s.buttons |= CONT_DPAD_UP | CONT_C_UP; s.y += STICK_MAX; }
    if (k.down(SC_DOWN) || k.down(SC_S)) { s.buttons |= CONT_DPAD_DOWN | CONT_C_DOWN; s.y -= STICK_MAX; }
    if (k.down(SC_LEFT) || k.down(SC_A)) { s.buttons |= CONT_DPAD_LEFT | CONT_C_LEFT; s.x -= STICK_MAX; }
    if (k.down(SC_RIGHT) || k.down(SC_D)) { s.buttons |= CONT_DPAD_RIGHT | CONT_C_RIGHT; s.x += STICK_MAX; }
    if (k.down(SC_I)) s.buttons |= CONT_DPAD_UP;
    if (k.down(SC_K)) s.buttons |= CONT_DPAD_DOWN;
    if (k.down(SC_J)) s.buttons |= CONT_DPAD_LEFT;
    if (k.down(SC_L)) s.buttons |= CONT_DPAD_RIGHT;
    applyEscapeLatch(s);
    // The mouse buttons, wheel and crouch are not used in menus. Their pending state is dropped
    // here so that it does not act on the first gameplay read.
    g_pcMouseRegrabFrame = 0;
    g_pcCrouchToggle = 0;
    (void)platformGetMouseWheel();
}

void applyGameplayKeys(const Keys& k, Sample& s) {
    // The binding is looked up on each call, so a rebind or forced defaults take effect at the
    // next read.
    auto bound = [&](int action) { return k.down(inputBindingScancode(action)); };
    if (returnForController(k)) s.buttons |= CONT_A;
    if (k.down(SC_TAB)) s.buttons |= CONT_START;
    if (bound(KA_RELOAD) || k.down(SC_F) || k.down(SC_BACKSPACE)) s.buttons |= CONT_B;
    if (bound(KA_FIRE)) s.buttons |= CONT_Z;
    if (bound(KA_AIM)) s.buttons |= CONT_R;
    // Left Alt is a button of its own here and also stops Return from counting as A.
    if (k.down(SC_LALT)) s.buttons |= CONT_L;
    if (bound(KA_LEAN_L) || k.down(SC_LEFT)) s.buttons |= CONT_C_LEFT;
    if (bound(KA_LEAN_R) || k.down(SC_RIGHT)) s.buttons |= CONT_C_RIGHT;
    if (k.down(SC_UP)) s.buttons |= CONT_C_UP;
    if (k.down(SC_DOWN)) s.buttons |= CONT_C_DOWN;
    if (k.down(SC_I)) s.buttons |= CONT_DPAD_UP;
    if (k.down(SC_K)) s.buttons |= CONT_DPAD_DOWN;
    if (k.down(SC_J)) s.buttons |= CONT_DPAD_LEFT;
    if (k.down(SC_L)) s.buttons |= CONT_DPAD_RIGHT;
    // Opposite keys add and subtract the same amount, so holding both leaves that axis unchanged.
    if (bound(KA_FORWARD)) s.y += STICK_MAX;
    if (bound(KA_BACK)) s.y -= STICK_MAX;
    if (bound(KA_LEFT)) s.x -= STICK_MAX;
    if (bound(KA_RIGHT)) s.x += STICK_MAX;
    // Skips the mouse buttons for one read only; if the button is still held at the next read, it
    // counts.
    if (g_pcMouseRegrabFrame) {
        g_pcMouseRegrabFrame = 0; // the click that captured the mouse again does not fire
    } else {
        uint32_t mb = inputMouseButtons();
        if (mb & SDL_BUTTON_LMASK) s.buttons |= CONT_Z;
        if (mb & SDL_BUTTON_RMASK) s.buttons |= CONT_R;
        if (mb & SDL_BUTTON_MMASK) s.buttons |= CONT_B;
    }
    applyEscapeLatch(s);
    int32_t wheel = platformGetMouseWheel();
    // Each unit of the wheel is one step, and the sign picks the queue: a reading of -2 queues two
    // steps back.
    if (wheel > 0) pcQueueWeaponCycleSteps(&g_pcWeaponCycleForward, wheel);
    else if (wheel < 0) pcQueueWeaponCycleSteps(&g_pcWeaponCycleBack, -wheel);
    if (wheel) s_besidePads |= INPUT_BESIDE_PADS_WEAPON_CYCLE;
    // Turns the latched toggle into a request and clears it, so one press is not repeated on later
    // reads.
    if (g_pcCrouchToggle) {
        g_pcCrouchRequest = 1;
        g_pcCrouchToggle = 0;
        s_besidePads |= INPUT_BESIDE_PADS_CROUCH;
    }
}

// The mapped stick is added to the sample, not written over it, so the caller must clamp the sum.
void addMappedStick(int slot, Sample& s) {
    int16_t x = 0, y = 0;
    platformGetPadLeftStick(slot, &x, &y);
    int8_t mx = 0, my = 0;
    pcMapMovementStickOstra(x, y, g_pcGamepadDeadzone, g_pcGamepadRadialDeadzone, STICK_SQUARE_DEADZONE, &mx, &my);
    s.x += mx;
    s.y += my;
}

// The bound actions join the keyboard and mouse input already in the sample, so both can be used
// together. With no controller open the sample is left as it was.
void applyFirstController(Sample& s, bool frontEnd) {
    SDL_GameController* gc = g_gameController;
    if (!gc) return;
    auto on = [&](int action) { return gamepadBindingActive(gc, action) != 0; };
    if (on(PA_JUMP)) s.buttons |= CONT_A;
    // The X button acts as B whatever the reload action is bound to.
    if (on(PA_RELOAD) || SDL_GameControllerGetButton(gc, SDL_CONTROLLER_BUTTON_X)) s.buttons |= CONT_B;
    if (on(PA_PAUSE)) s.buttons |= CONT_START;
    if (on(PA_LOOK_L)) s.buttons |= CONT_L;
    if (on(PA_FIRE) || on(PA_ALT_FIRE)) s.buttons |= CONT_Z;
    if (on(PA_AIM)) s.buttons |= CONT_R;
    if (on(PA_LOOK_UP)) s.buttons |= CONT_DPAD_UP;
    if (on(PA_LOOK_DOWN)) s.buttons |= CONT_DPAD_DOWN;
    if (on(PA_LOOK_LEFT)) s.buttons |= CONT_DPAD_LEFT;
    if (on(PA_LOOK_RIGHT)) s.buttons |= CONT_DPAD_RIGHT;
    if (!frontEnd) {
        // The order here fixes the meaning of the s_prevEdge slots and of the index tests in the
        // loop below.
        const int actions[3] = {PA_WEAPON_NEXT, PA_WEAPON_PREV, PA_CROUCH};
        for (int i = 0; i < 3; i++) {
            int now = on(actions[i]) ? 1 : 0;
            // Acts on the press alone: holding next weapon for three reads queues one step, and it
            // must be released before it can queue another.
            if (now && !s_prevEdge[i]) {
                if (i == 0) pcQueueWeaponCycleSteps(&g_pcWeaponCycleForward, 1);
                else if (i == 1) pcQueueWeaponCycleSteps(&g_pcWeaponCycleBack, 1);
                else g_pcCrouchRequest = 1;
            }
            s_prevEdge[i] = now;
        }
    }
    addMappedStick(0, s);
}

// Controllers after the first use a fixed layout: the bindings, the keyboard and the scripts do
// not reach them. Right shoulder and right trigger both give Z.
void fillOtherController(int slot, ContPad& out) {
    SDL_GameController* gc = (slot >= 0 && slot < PLATFORM_MAX_PADS) ? g_pads[slot].controller : nullptr;
    // Cleared before the early return, so a slot without a controller yields a neutral record.
    out = ContPad{0, 0, 0, 0};
    if (!gc) return;
    auto btn = [&](SDL_GameControllerButton b) { return SDL_GameControllerGetButton(gc, b) != 0; };
    Sample s{0, 0, 0};
    if (btn(SDL_CONTROLLER_BUTTON_A)) s.buttons |= CONT_A;
    if (btn(SDL_CONTROLLER_BUTTON_B) || btn(SDL_CONTROLLER_BUTTON_X)) s.buttons |= CONT_B;
    if (btn(SDL_CONTROLLER_BUTTON_START)) s.buttons |= CONT_START;
    if (btn(SDL_CONTROLLER_BUTTON_LEFTSHOULDER)) s.buttons |= CONT_L;
    if (btn(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER)) s.buttons |= CONT_Z;
    if (btn(SDL_CONTROLLER_BUTTON_DPAD_UP)) s.buttons |= CONT_DPAD_UP;
    if (btn(SDL_CONTROLLER_BUTTON_DPAD_DOWN)) s.buttons |= CONT_DPAD_DOWN;
    if (btn(SDL_CONTROLLER_BUTTON_DPAD_LEFT)) s.buttons |= CONT_DPAD_LEFT;
    if (btn(SDL_CONTROLLER_BUTTON_DPAD_RIGHT)) s.buttons |= CONT_DPAD_RIGHT;
    int16_t lt = 0, rt = 0;
    platformGetPadTriggers(slot, &lt, &rt);
    if (lt > GP_TRIGGER_THRESHOLD) s.buttons |= CONT_R;
    if (rt > GP_TRIGGER_THRESHOLD) s.buttons |= CONT_Z;
    addMappedStick(slot, s);
    out.buttons = s.buttons;
    out.stickX = static_cast<int8_t>(clampStick(s.x));
    out.stickY = static_cast<int8_t>(clampStick(s.y));
}

void fillPresence(uint8_t* mask, ContStatus* status) {
    int k = platformGetPadCount();
    if (k < 1) k = 1; // controller 1 stands for keyboard and mouse
    if (k > JOY_MAX_CONTROLLERS) k = JOY_MAX_CONTROLLERS;
    // One bit per controller from bit 0 up: three controllers give (1 << 3) - 1 = 7.
    if (mask) *mask = static_cast<uint8_t>((1u << k) - 1);
    if (status) {
        // Every slot is written, and those past the count are marked as not responding, so no old
        // status is left behind.
        for (int i = 0; i < JOY_MAX_CONTROLLERS; i++) {
            bool present = i < k;
            status[i] = ContStatus{present ? CONT_TYPE_NORMAL : uint16_t{0}, 0,
                                   present ? uint8_t{0} : CONT_NO_RESPONSE_ERROR};
        }
    }
}

// Stands in for the completion interrupt: the caller's next receive finds a message.
void postEmpty(MesgQueue* mq) {
    // A queue without storage or with no free place is left alone. Sending does not block, since
    // the caller is the one that would drain it.
    if (!mq || !mq->msg || mq->validCount >= mq->msgCount) return;
    osSendMesg(mq, nullptr, OS_MESG_NOBLOCK);
}

} // namespace

uint32_t inputBesidePadsUsed() { return s_besidePads; }
void inputNoteBesidePads(uint32_t bits) { s_besidePads |= bits; }

// The hooks are copied, so the caller's structure need not outlive the call. Null removes them
// all, and users of a hook must therefore test it first.
void inputSetGameHooks(const InputGameHooks* hooks) { s_game = hooks ? *hooks : InputGameHooks{}; }
const InputGameHooks& inputGameHooks() { return s_game; }

// A missing state always comes with a count of 0, so a caller that bounds its index by the count
// does not touch a null table.
const uint8_t* inputKeyboardState(int* numkeys) {
    int n = 0;
    const uint8_t* state = s_source.keyboardState ? s_source.keyboardState(&n) : nullptr;
    if (numkeys) *numkeys = state ? n : 0;
    return state;
}

uint32_t inputMouseButtons() { return s_source.mouseButtons ? s_source.mouseButtons() : 0; }

// Replaces both keyboard and mouse readers at once; null goes back to the SDL ones. A source may
// leave either function null, which reads as nothing pressed.
void inputSetDeviceSource(const InputDeviceSource* source) {
    s_source = source ? *source : InputDeviceSource{sdlKeyboardState, sdlMouseButtons};
}

int32_t osContInit(MesgQueue* mq, uint8_t* mask, ContStatus* status) {
    fillPresence(mask, status);
    postEmpty(mq);
    return 0;
}

// Nothing is started: the status is worked out when osContGetQuery is called, and the message just
// lets a waiting caller go on.
int32_t osContStartQuery(MesgQueue* mq) {
    postEmpty(mq);
    return 0;
}

int32_t osContGetQuery(ContStatus* status) {
    fillPresence(nullptr, status);
    return 0;
}

// The controllers are sampled in osContGetReadData, not here.
int32_t osContStartReadData(MesgQueue* mq) {
    postEmpty(mq);
    return 0;
}

// These calls have no work to do here and report success, so the game carries on.
int32_t osContReset(MesgQueue*, ContStatus*) { return 0; }
void osContSetCh(uint8_t) {}
int32_t osMotorInit(MesgQueue*, void*, int32_t) { return 0; }
int32_t osMotorStart(void*) { return 0; }
int32_t osMotorStop(void*) { return 0; }

int32_t osContGetReadData(ContPad* pads) {
    // The switch is read once, on the first call. A value outside 1 to 64 is pulled to the nearest
    // limit, so 100 becomes 64; without a usable value the default of 12 stays.
    if (!s_lookStepRead) {
        s_lookStepRead = true;
        int32_t v = LOOK_STEP_DEFAULT;
        if (autoEnvInt(sw::HALVO_AUTO_LOOK_STEP, 10, &v))
            s_lookStep = v < LOOK_STEP_MIN ? LOOK_STEP_MIN : v > LOOK_STEP_MAX ? LOOK_STEP_MAX : v;
    }
    if (!pads) return 0;
    // All records start at zero, so each early return below leaves neutral input instead of what
    // the caller had in the array.
    for (int i = 0; i < JOY_MAX_CONTROLLERS; i++) pads[i] = ContPad{0, 0, 0, 0};

    int32_t f = g_frame_count_diag + 1;
    // Asked before the hook runs, so one answer holds for the whole read even if the hook changes
    // screens.
    bool frontEnd = s_game.frontEndActive && s_game.frontEndActive() != 0;
    // The hook must run before the patterns are evaluated, and both are given the same frame
    // number.
    if (s_game.beforeRead) s_game.beforeRead(f);
    Sample s = buildScriptedSample(f, frontEnd);

    // With input frozen only the scripted sample reaches controller 1. Keyboard, mouse,
    // controllers and the overlay are not consulted, so what the player touches cannot alter the
    // run.
    if (g_freezeInput) {
        pads[0] = ContPad{s.buttons, static_cast<int8_t>(s.x), static_cast<int8_t>(s.y), 0};
        return 0;
    }
    // The records stay zero while the debug camera flies, but the scripted sample has already been
    // built, so its weapon, crouch and look effects still happen.
    if (g_pcDebugFlyCamera) return 0;

    Keys keys;
    keys.state = inputKeyboardState(&keys.count);
    // A closed gate also discards the scripted buttons and stick for this read.
    if (!overlayGate(keys)) return 0;

    if (frontEnd) applyFrontEndKeys(keys, s);
    else applyGameplayKeys(keys, s);
    applyFirstController(s, frontEnd);

    // Clamped again because keys and the controller have been added since: script 80 plus key 80
    // plus the stick would not fit in int8_t.
    pads[0] = ContPad{s.buttons, static_cast<int8_t>(clampStick(s.x)), static_cast<int8_t>(clampStick(s.y)), 0};
    for (int c = 1; c < JOY_MAX_CONTROLLERS; c++) fillOtherController(c, pads[c]);
    return 0;
}

// Puts the scripted, overlay and edge state back to its starting values and restores the SDL
// device source. The game hooks stay installed.
void inputEmulationReset() {
    for (PcScriptedPattern& p : s_patterns) p = PcScriptedPattern{};
    s_lookStep = LOOK_STEP_DEFAULT;
    // Lowered so that the next controller read looks up the look step again.
    s_lookStepRead = false;
    s_besidePads = 0;
    s_prevCrouchPattern = 0;
    s_overlayWasOpen = false;
    s_releaseLatch = false;
    s_prevEdge[0] = s_prevEdge[1] = s_prevEdge[2] = 0;
    g_pcCrouchRequest = 0;
    g_pcScriptedMouseDeltaX = g_pcScriptedMouseDeltaY = 0;
    s_source = InputDeviceSource{sdlKeyboardState, sdlMouseButtons};
}

// Resets the emulation, the bindings and the open controllers together. The bindings return to
// their defaults at their next use, and the files are not loaded again here.
void inputReset() {
    inputEmulationReset();
    inputBindingsReset();
    inputPadsReset();
}
