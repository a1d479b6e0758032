// sdl_events_seam.cpp -- stand-in for the event pump's input state and the overlay hooks until the
// window module lands: nothing pressed, no motion, overlay hooks as installed.
#include "platform/input/input_local.h"

int32_t g_pcEscapePressed = 0;
int32_t g_pcCrouchToggle = 0;
int32_t g_pcMouseRegrabFrame = 0;
int32_t g_mouseDeltaX = 0;
int32_t g_mouseDeltaY = 0;
int32_t g_mouseWheelY = 0;
int32_t g_pcDebugFlyCamera = 0;

namespace {
PlatformOverlayHooks s_hooks;
}

int platformSetOverlayHooks(const PlatformOverlayHooks* hooks) {
    s_hooks = hooks ? *hooks : PlatformOverlayHooks{};
    return 1;
}

int platformOverlayWantsInput() { return s_hooks.wantsInput ? s_hooks.wantsInput() : 0; }
