// virtual_pad.h -- an SDL virtual game controller whose rumble requests are counted.
#pragma once
#include <SDL.h>

#include <cstdint>
#include <cstring>

namespace testsupport {

struct RumbleCall {
    int count;
    uint16_t low, high;
};
inline RumbleCall g_rumble;

inline int virtualRumble(void*, Uint16 low, Uint16 high) {
    g_rumble.count++;
    g_rumble.low = low;
    g_rumble.high = high;
    return 0;
}

// A virtual game controller; its device index.
inline int attachPad() {
    SDL_VirtualJoystickDesc desc;
    std::memset(&desc, 0, sizeof desc);
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.name = "halvo test pad";
    desc.Rumble = virtualRumble;
    return SDL_JoystickAttachVirtualEx(&desc);
}

} // namespace testsupport
