// window_seam.h -- stand-in for the platform window and overlay hooks until they exist.
#pragma once
#include <SDL.h>

// The engine's SDL window (null until it is opened).
extern SDL_Window* g_sdlWindow;
// Calls the installed overlay render hook, if any.
void platformOverlayRender();
// Test control: the hook the stand-in calls.
void windowSeamSetOverlayRender(void (*hook)());
