// overlay.h -- the in-game pause overlay the launcher leaves behind when it boots the engine.
#pragma once

struct SDL_Window;

// Keeps the process environment as the program started with it (the first call only), so that
// "Return to Launcher" restarts without the variables the launcher set for the boot.
void Overlay_keepStartEnvironment();
// Hands the overlay hooks to the engine and installs the exit handler that restarts the launcher
// when the user asked for it. programPath (may be null) is the name the restart runs under.
void Overlay_install(SDL_Window* window, const char* programPath);
// The game-controller button (Back) that opens and closes the overlay; it is never bound to an action.
int Overlay_gamepadToggleButton();

// The exec call of the restart; tests record it. Null restores execve.
using OverlayExecFn = int (*)(const char* path, char* const argv[], char* const envp[]);
void Overlay_setExecForTest(OverlayExecFn exec);
// Back to the state before the first install: closed, test frames unread, no restart asked for.
void Overlay_resetForTest();
// What the last drawn frame laid out (the hint, the question, each button, the Settings section) and
// the window's content region, in screen pixels.
struct OverlayRect {
    const char* what;
    float minX, minY, maxX, maxY;
};
struct OverlayLayout {
    OverlayRect content;
    OverlayRect items[8];
    int count;
};
const OverlayLayout& Overlay_lastLayoutForTest();
