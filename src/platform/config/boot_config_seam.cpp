// boot_config_seam.cpp -- stand-in for the launcher hand-over until the command-line module lands.
#include "platform/config/boot_config.h"

#include <cstdio>

#include "platform/boot/engine_entry.h"

namespace {
SDL_Window* s_hostWindow = nullptr;
void* s_hostGLContext = nullptr;
int (*s_entry)(int, char**) = nullptr;
} // namespace

// Passes only the image path on; the real hand-over builds the whole argument vector.
int orvex_engine_boot(const QeltBootConfig* config) {
    char* argv[4] = {const_cast<char*>("halvo"), nullptr, nullptr, nullptr};
    int argc = 1;
    if (config && config->romPath && *config->romPath) {
        argv[argc++] = const_cast<char*>("--rom");
        argv[argc++] = const_cast<char*>(config->romPath);
    }
    return s_entry ? s_entry(argc, argv) : orvex_headless_main(argc, argv);
}

void orvexEngineBootSetEntryForTest(int (*entry)(int, char**)) { s_entry = entry; }

void platformSetHostWindow(SDL_Window* window, void* glContext) {
    s_hostWindow = window;
    s_hostGLContext = glContext;
}

int platformHasHostWindow() { return s_hostWindow != nullptr; }
SDL_Window* platformHostWindow() { return s_hostWindow; }
void* platformHostGLContext() { return s_hostGLContext; }
