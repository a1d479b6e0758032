// events.cpp -- the per-frame event pump: engine keys, mouse capture, hot-plug, fly camera and mute.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/env/switches.h"
#include "platform/sdl/sdl_local.h"

// Turns queued SDL events into global flags, sums and calls. platformPollEvents shows each event
// to the overlay, drops the input the overlay claims and passes the rest to the window, key and
// mouse handling. Mouse motion counts only while the pointer is captured, and then either steers
// the fly camera or adds to the deltas. The pump sets or adds to its flags and sums but does not
// zero them, so they last across polls until other code does. Mute state is kept here too, changed
// by the M key or by the frame list that the frame sync works through.
int32_t g_mouseGrabbed = 0;
int32_t g_mouseDeltaX = 0;
int32_t g_mouseDeltaY = 0;
int32_t g_mouseWheelY = 0;
int32_t g_pcEscapePressed = 0;
int32_t g_pcCrouchToggle = 0;
int32_t g_pcMouseRegrabFrame = 0;
int32_t g_sdlQuit = 0;
int32_t g_screenshotRequested = 0;
float g_pcCamX = 0.0f;
float g_pcCamY = 50.0f;
float g_pcCamZ = -400.0f;
float g_pcCamYaw = 0.0f;
float g_pcCamPitch = 0.0f;
// Indexed by the key's distance from F3, so F3 picks 33 and F12 picks 41. The ten entries must
// match the F3 to F12 range tested in handleKeyDown.
const int32_t levelMap[10] = {33, 34, 35, 36, 9, 20, 26, 43, 37, 41};

// -1 means undecided: the first toggle asks the audio code for the starting state. After that it
// is 0 or 1.
int32_t g_audioMuted = -1;
// Runs parallel to the fired flags below; only the first g_autoMuteToggleCount slots of both hold
// entries.
int32_t g_autoMuteToggleFrames[kMaxAutoMuteToggles];
int32_t g_autoMuteToggleFired[kMaxAutoMuteToggles];
int32_t g_autoMuteToggleCount = 0;

namespace {

constexpr float kLookScale = 0.003f;
// Just short of a quarter turn (about 1.571 radians), so the view cannot tip over straight up or
// down.
constexpr float kPitchLimit = 1.5f;
// Distance per poll for a held key. No elapsed time enters, so the flying speed follows the frame
// rate.
constexpr float kFlyStep = 50.0f;

void printControlsHelp() {
    static const char* const kLines[] = {
        "",
        "=== CONTROLS ===",
        "WASD        Move",
        "Mouse       Look",
        "L Click     Fire",
        "R Click     Aim (hold)",
        "Scroll      Cycle weapon",
        "R           Reload",
        "F           Interact",
        "C / LCtrl   Crouch toggle",
        "Q / E       Lean L/R (aim mode)",
        "Esc         Pause",
        "Tab         Watch menu",
        "M           Mute audio",
        "H           Show this help",
        "",
        "GAMEPAD: LT=Aim RT=Fire Y=Next weapon R3=Prev weapon L3=Crouch",
        "         Back/View=Overlay (settings)  Start=Watch",
        "================",
    };
    for (const char* line : kLines) std::printf("%s\n", line);
}

void handleWindowEvent(const SDL_WindowEvent& w) {
    switch (w.event) {
    case SDL_WINDOWEVENT_FOCUS_GAINED: platformSetSwapIntervalFromSettings(); break;
    // In the background, swaps stop waiting for the display; gaining focus puts the configured
    // interval back.
    case SDL_WINDOWEVENT_FOCUS_LOST: SDL_GL_SetSwapInterval(0); break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        platformWindowResized(w.data1, w.data2);
        platformRememberWindowGeometry();
        break;
    case SDL_WINDOWEVENT_MOVED: platformRememberWindowGeometry(); break;
    default: break;
    }
}

void requestLevel(int keyIndex) {
    // For this run only: a start level would boot the stage again at every return to the title.
    int stage = levelMap[keyIndex];
    platformGameRequestLevel(stage);
    std::printf("[SDL] Level switch requested: LEVELID %d (F%d)\n", stage, keyIndex + 3);
}

void handleKeyDown(const SDL_KeyboardEvent& k) {
    SDL_Keycode sym = k.keysym.sym;
    bool repeat = k.repeat != 0;
    if (sym == SDLK_RETURN && (k.keysym.mod & KMOD_ALT)) {
        g_windowMode = g_windowMode == 0 ? g_preferredFullscreenMode : 0;
        platformApplyWindowMode();
        return;
    }
    // SDL numbers these keycodes consecutively, so subtracting F3 gives 0 to 9. F1 and F2 have
    // their own cases below.
    if (sym >= SDLK_F3 && sym <= SDLK_F12) {
        requestLevel(static_cast<int>(sym - SDLK_F3));
        return;
    }
    switch (sym) {
    case SDLK_ESCAPE:
        // A held key would otherwise act as two presses: the first releases the mouse and reports
        // 1, the repeat finds it free and reports 2.
        if (repeat) break;
        if (g_mouseGrabbed) {
            g_pcEscapePressed = 1;
            SDL_SetRelativeMouseMode(SDL_FALSE);
            g_mouseGrabbed = 0;
        } else {
            g_pcEscapePressed = 2;
        }
        break;
    case SDLK_BACKQUOTE: debugDumpRequest(); break;
    case SDLK_c:
    case SDLK_LCTRL:
        if (!repeat) g_pcCrouchToggle = 1;
        break;
    case SDLK_h:
        if (!repeat) printControlsHelp();
        break;
    case SDLK_m:
        if (!repeat) platformToggleAudioMute("M key toggle");
        break;
    case SDLK_F1:
        g_pcDebugFlyCamera = !g_pcDebugFlyCamera;
        std::printf("[SDL] Fly camera %s (F1 toggle)\n", g_pcDebugFlyCamera ? "ON" : "OFF — gameplay input active");
        break;
    case SDLK_F2: g_screenshotRequested = 1; break;
    default: break;
    }
}

void handleEvent(const SDL_Event& e) {
    switch (e.type) {
    case SDL_QUIT: g_sdlQuit = 1; break;
    case SDL_WINDOWEVENT: handleWindowEvent(e.window); break;
    case SDL_KEYDOWN: handleKeyDown(e.key); break;
    case SDL_MOUSEMOTION:
        if (!g_mouseGrabbed) break;
        if (g_pcDebugFlyCamera) {
            g_pcCamYaw += e.motion.xrel * kLookScale;
            // SDL counts yrel downward, so moving the mouse down lowers the pitch: 100 counts down
            // from 0 give -0.3.
            g_pcCamPitch = std::clamp(g_pcCamPitch - e.motion.yrel * kLookScale, -kPitchLimit, kPitchLimit);
        } else {
            // One poll can bring several motion events, so they are summed: 3 then 4 gives 7.
            g_mouseDeltaX += e.motion.xrel;
            g_mouseDeltaY += e.motion.yrel;
        }
        break;
    case SDL_MOUSEBUTTONDOWN:
        if (!g_disableInputGrab && !g_mouseGrabbed) {
            SDL_SetRelativeMouseMode(SDL_TRUE);
            g_mouseGrabbed = 1;
            // Raised only by the click that starts the capture; clicks while already captured
            // leave it alone.
            g_pcMouseRegrabFrame = 1;
        }
        break;
    case SDL_MOUSEWHEEL:
        // With flipped (natural) scrolling SDL reports the opposite sign, so a flipped -1 is added
        // as 1.
        g_mouseWheelY += e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
        break;
    // SDL puts a device index in this event but an instance id in the removal event, hence the two
    // different calls.
    case SDL_CONTROLLERDEVICEADDED: platformOpenPad(e.cdevice.which); break;
    case SDL_CONTROLLERDEVICEREMOVED: platformClosePadByInstanceId(e.cdevice.which); break;
    default: break;
    }
}

// While the overlay owns the input, only these still reach the engine.
bool passesOverlayGate(const SDL_Event& e) {
    return e.type == SDL_QUIT || e.type == SDL_WINDOWEVENT || e.type == SDL_CONTROLLERDEVICEADDED ||
           e.type == SDL_CONTROLLERDEVICEREMOVED;
}

void moveFlyCamera() {
    // Reads held keys by physical position, so the movement keys keep their places on other
    // keyboard layouts. It runs after the event loop, which has brought this state up to date.
    const Uint8* keys = SDL_GetKeyboardState(nullptr);
    if (!keys) return;
    float s = std::sin(g_pcCamYaw), c = std::cos(g_pcCamYaw);
    // Pitch is left out, so these moves stay level. At yaw 0 the sine is 0 and the cosine 1: W
    // changes Z by -50 and D changes X by 50.
    if (keys[SDL_SCANCODE_W]) { g_pcCamX -= kFlyStep * s; g_pcCamZ -= kFlyStep * c; }
    if (keys[SDL_SCANCODE_S]) { g_pcCamX += kFlyStep * s; g_pcCamZ += kFlyStep * c; }
    if (keys[SDL_SCANCODE_A]) { g_pcCamX -= kFlyStep * c; g_pcCamZ += kFlyStep * s; }
    if (keys[SDL_SCANCODE_D]) { g_pcCamX += kFlyStep * c; g_pcCamZ -= kFlyStep * s; }
    if (keys[SDL_SCANCODE_SPACE]) g_pcCamY -= kFlyStep;
    if (keys[SDL_SCANCODE_LSHIFT]) g_pcCamY += kFlyStep;
}

} // namespace

void platformPollEvents() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        // The event itself may open or close the overlay, so both sides are tested. The key that
        // closes it gives before 1 and after 0 and is still kept from the engine.
        int before = platformOverlayWantsInput();
        platformOverlayProcessEvent(&e);
        int after = platformOverlayWantsInput();
        if ((before || after) && !passesOverlayGate(e)) continue;
        handleEvent(e);
    }
    if (g_pcDebugFlyCamera) moveFlyCamera();
}

// Discards pending events without showing them to the overlay or the handlers, and also forgets a
// quit noted by an earlier poll.
void platformDrainEvents() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
    }
    g_sdlQuit = 0;
}

int platformShouldQuit() { return g_sdlQuit; }

void platformToggleAudioMute(const char* source) {
    // Settles the undecided state first: if audio started muted, current is 1 and this first
    // toggle unmutes.
    int current = g_audioMuted < 0 ? (portAudioShouldStartMuted() ? 1 : 0) : g_audioMuted;
    g_audioMuted = current ? 0 : 1;
    uint32_t dev = uint32_t(portAudioGetDevice());
    uint32_t ai = uint32_t(portAiGetDevice());
    if (dev) SDL_PauseAudioDevice(dev, g_audioMuted);
    // When both outputs share one device, it has already been switched above. An id of 0 means no
    // device is open.
    if (ai && ai != dev) SDL_PauseAudioDevice(ai, g_audioMuted);
    std::printf("[AUDIO] %s (%s)\n", g_audioMuted ? "MUTED" : "UNMUTED", source ? source : "");
    if (sw::HALVO_AUDIO_MUTE_TRACE.on()) {
        std::printf("[AUDIO_MUTE_TRACE] frame=%d source=%s muted=%d audio_dev=%u ai_dev=%u unified=%d\n",
                    g_frameSyncCallCount, source ? source : "", g_audioMuted, dev, ai, (dev != 0 && dev == ai) ? 1 : 0);
    }
}

// Appends to the list, so several calls add up: "120, 300;450" adds three frames. Values that are
// negative, too large or beyond the capacity are skipped, and reading goes on.
void platformParseAutoMuteToggleValue(const char* text) {
    if (!text) return;
    const char* p = text;
    for (;;) {
        while (*p == ' ' || *p == '\t' || *p == ',' || *p == ';') ++p;
        if (*p == '\0') break;
        char* end = nullptr;
        long v = std::strtol(p, &end, 10);
        // No digits were consumed, so p would not move and the loop would never end. "60,x,90"
        // therefore keeps only 60.
        if (end == p) break;
        if (v >= 0 && v <= INT32_MAX && g_autoMuteToggleCount < kMaxAutoMuteToggles) {
            g_autoMuteToggleFrames[g_autoMuteToggleCount] = static_cast<int32_t>(v);
            g_autoMuteToggleFired[g_autoMuteToggleCount] = 0;
            g_autoMuteToggleCount += 1;
        }
        p = end;
    }
}

void platformEventsResetState() {
    g_mouseGrabbed = g_mouseDeltaX = g_mouseDeltaY = g_mouseWheelY = 0;
    g_pcEscapePressed = g_pcCrouchToggle = g_pcMouseRegrabFrame = 0;
    g_sdlQuit = g_screenshotRequested = 0;
    g_pcCamX = 0.0f;
    g_pcCamY = 50.0f;
    g_pcCamZ = -400.0f;
    g_pcCamYaw = g_pcCamPitch = 0.0f;
    g_audioMuted = -1;
    // Old array entries may stay, since nothing reads past the count and the parser clears the
    // fired flag of each slot it fills.
    g_autoMuteToggleCount = 0;
}
