// overlay_standin.cpp -- stand-in overlay: installs no hooks.
#include "launcher/overlay.h"

void Overlay_install(SDL_Window*, const char*) {}
