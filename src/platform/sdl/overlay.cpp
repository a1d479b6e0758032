// overlay.cpp -- the launcher's overlay callbacks, called on the engine's behalf.
#include "platform/sdl/platform_sdl.h"

namespace {
PlatformOverlayHooks g_hooks = {nullptr, nullptr, nullptr};
int g_haveHooks = 0;
} // namespace

int platformSetOverlayHooks(const PlatformOverlayHooks* hooks) {
    if (hooks) {
        g_hooks = *hooks;
        g_haveHooks = 1;
    } else {
        g_haveHooks = 0; // the old copy stays but is no longer used
    }
    return g_haveHooks;
}

void platformOverlayProcessEvent(const SDL_Event* event) {
    if (g_haveHooks && g_hooks.processEvent) (void)g_hooks.processEvent(event);
}

int platformOverlayWantsInput() {
    if (!g_haveHooks || !g_hooks.wantsInput) return 0;
    return g_hooks.wantsInput();
}

void platformOverlayRender() {
    if (g_haveHooks && g_hooks.render) g_hooks.render();
}
