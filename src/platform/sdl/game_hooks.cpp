// game_hooks.cpp -- the game's readers and actions the window, frame and screenshot code use,
// installed by the engine, and the renderer's resize hook.
#include "platform/sdl/platform_sdl.h"

namespace {
// Forwards calls from the platform code to callbacks the engine installs. Each reader returns a
// neutral value and each action does nothing while its callback is missing, so frame and window
// code can run before any are set.
PlatformGameHooks s_game = {};
void (*s_resize)(int32_t, int32_t) = nullptr;
} // namespace

// The table is copied, so the caller's need not outlive the call; null removes all the game
// callbacks.
void platformSetGameHooks(const PlatformGameHooks* hooks) { s_game = hooks ? *hooks : PlatformGameHooks{}; }

int32_t platformGameGlobalTimer() { return s_game.globalTimer ? s_game.globalTimer() : 0; }
int32_t platformGameStageClockTicks() { return s_game.stageClockTicks ? s_game.stageClockTicks() : 0; }
int platformGameDemoPlaying() { return s_game.demoPlaying ? s_game.demoPlaying() : 0; }
int platformGameRunEndsAtRead(int32_t frame) { return s_game.runEndsAtRead ? s_game.runEndsAtRead(frame) : 0; }

void platformGameRequestLevel(int32_t stage) {
    if (s_game.requestLevel) s_game.requestLevel(stage);
}

PlatformFrontEndState platformGameFrontEndState() {
    // Filled with defaults first, so a missing callback, or a field it leaves alone, still gives
    // defined values.
    PlatformFrontEndState st{-1, 0, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0, -1, -1, -1, -1};
    if (s_game.frontEndState) s_game.frontEndState(&st);
    return st;
}

void platformSetWindowResizeHook(void (*hook)(int32_t, int32_t)) { s_resize = hook; }

void platformWindowResized(int32_t width, int32_t height) {
    if (s_resize) s_resize(width, height);
}
