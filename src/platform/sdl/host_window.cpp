// host_window.cpp -- the launcher's window and GL context, kept for the engine to adopt.
#include "platform/sdl/host_window.h"

namespace {
SDL_Window* s_hostWindow = nullptr;
void* s_hostGLContext = nullptr;
} // namespace

void platformSetHostWindow(SDL_Window* window, void* glContext) {
    s_hostWindow = window;
    s_hostGLContext = glContext;
}

int platformHasHostWindow() { return s_hostWindow != nullptr; }
SDL_Window* platformHostWindow() { return s_hostWindow; }
void* platformHostGLContext() { return s_hostGLContext; }
