// host_window.h -- the launcher's window and GL context, handed to the engine before it boots.
#pragma once

struct SDL_Window;

// Stored unchanged (kept by the launcher hand-over); the engine counts as hosted while the window is not null.
void platformSetHostWindow(SDL_Window* window, void* glContext);
int platformHasHostWindow();
SDL_Window* platformHostWindow();
void* platformHostGLContext();

// After SDL's video subsystem started: true when SDL fell back to an off-screen driver ("offscreen"
// or "dummy") that SDL_VIDEODRIVER did not ask for, i.e. there is no display to show a window on.
// Prints one line saying so (prefixed with `tag`) and how to run without one.
bool platformRefuseMissingDisplay(const char* tag);
