// host_window.h -- the launcher's window and GL context, handed to the engine before it boots.
#pragma once

struct SDL_Window;

// Stored unchanged (kept by the launcher hand-over); the engine counts as hosted while the window is not null.
void platformSetHostWindow(SDL_Window* window, void* glContext);
int platformHasHostWindow();
SDL_Window* platformHostWindow();
void* platformHostGLContext();
