// window_seam.cpp -- stand-in for the platform window and overlay hooks until they exist.
#include "platform/window/window_seam.h"

SDL_Window* g_sdlWindow = nullptr;

static void (*s_overlayRender)() = nullptr;

void windowSeamSetOverlayRender(void (*hook)()) { s_overlayRender = hook; }

void platformOverlayRender() {
    if (s_overlayRender) s_overlayRender();
}
