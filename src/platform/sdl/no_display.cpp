// no_display.cpp -- tells a machine without a display from one where the user chose an off-screen driver.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <strings.h>

#include "platform/sdl/host_window.h"

bool platformRefuseMissingDisplay(const char* tag) {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver) return false;
    if (strcasecmp(driver, "offscreen") != 0 && strcasecmp(driver, "dummy") != 0) return false;
    // A user who asked for the off-screen driver gets it (scripted runs, tests).
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    if (asked && *asked) return false;
    std::fprintf(stderr,
                 "%s No display found (SDL fell back to its \"%s\" video driver). Run headless with an automation "
                 "option such as --deterministic --screenshot-frame 12 --screenshot-exit, or under xvfb-run -a.\n",
                 tag, driver);
    return true;
}
