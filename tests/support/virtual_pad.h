// virtual_pad.h -- an SDL virtual game controller whose rumble requests are counted, and the fixture
// its tests start from. Header-only: only executables that link the platform include it.
#pragma once
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "platform/config/config.h"
#include "platform/config/settings_storage.h"
#include "platform/input/input.h"
#include "support/settings_override.h"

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

// Game controllers on, the input module clean, rumble on at full intensity outside deterministic runs;
// the virtual pads are detached afterwards. What the pads print is swallowed.
class VirtualPadTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
        inputReset();
        g_rumble = {};
        g_deterministic = 0;
        testsupport::settingsDefaults(); // rumble on at full strength
        testing::internal::CaptureStdout();
    }
    void TearDown() override {
        testing::internal::GetCapturedStdout();
        inputReset();
        while (SDL_NumJoysticks() > 0) SDL_JoystickDetachVirtual(0);
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
        testsupport::settingsDefaults();
    }
};

} // namespace testsupport
