// overlay.h -- the in-game pause overlay the launcher leaves behind when it boots the engine.
#pragma once

struct SDL_Window;

void Overlay_install(SDL_Window* window, const char* programPath);
