// input_seam.cpp -- stand-in for the game-controller slots until the input module lands: no pads open.
#include <SDL.h>

#include <cstdint>

struct PlatformPad {
    SDL_GameController* controller;
    int32_t instanceId;
    int32_t slot;
};

PlatformPad g_pads[4] = {{nullptr, -1, 0}, {nullptr, -1, 1}, {nullptr, -1, 2}, {nullptr, -1, 3}};
SDL_GameController* g_gameController = nullptr;

void platformLoadControllerMappings() {}
int platformOpenPad(int) { return -1; }
