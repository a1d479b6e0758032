// window.cpp -- SDL start-up, the window and its GL context, window modes, geometry and shutdown.
#include <epoxy/gl.h>

#include <algorithm>
#include <cstdlib>

#include "platform/sdl/sdl_local.h"
#include "platform/env/switches.h"

// Brings up SDL, a window and an OpenGL 3.3 core context, applies window modes and tears it all
// down again. platformInitSDL either adopts the launcher's window and context or creates its own,
// and s_adopted remembers which, because only an own window is destroyed here. Settings flow both
// ways: the g_cfg values place and size the window, and platformShutdownSDL reads its geometry
// back into them before saving. Failures return -1, and once running, frames are presented through
// platformSwapWindow.
SDL_Window* g_sdlWindow = nullptr;
SDL_GLContext g_glContext = nullptr;
int32_t g_preferredFullscreenMode = 1;
int32_t g_forceNoVsync = 0;
int32_t g_backgroundWindow = 0;
int32_t g_disableInputGrab = 0;
int32_t g_pcDebugFlyCamera = 0;

namespace {

// Bounds for the HALVO_WINDOW_SIZE override; a size from the settings is not clamped to them here.
constexpr int kMinWindowW = 320, kMaxWindowW = 3840;
constexpr int kMinWindowH = 240, kMaxWindowH = 2160;
constexpr int kHandheldW = 640, kHandheldH = 480;
// libepoxy reports a version as major * 10 + minor, so 33 is OpenGL 3.3.
constexpr int kGlMinVersion = 33;

bool s_adopted = false; // the launcher owns window, context and SDL

// The configured display when it exists, else 0. If SDL reports no display at all, the result is
// still 0, without a message.
int chosenDisplay() {
    int n = SDL_GetNumVideoDisplays();
    if (g_cfgDisplayIndex >= 0 && g_cfgDisplayIndex < n) return g_cfgDisplayIndex;
    if (n > 0) std::fprintf(stderr, "[SDL] Display index %d is not available; using display 0 of %d.\n", g_cfgDisplayIndex, n);
    return 0;
}

// The display's usable area, else its full bounds; false when neither can be read.
bool displayArea(int display, SDL_Rect* area) {
    return SDL_GetDisplayUsableBounds(display, area) == 0 || SDL_GetDisplayBounds(display, area) == 0;
}

// Digits beyond the limit are consumed but not added, so a long number cannot overflow:
// "123456789" yields 1234567 and parsing goes on after the last digit.
bool parseCount(const char*& p, long* out) {
    if (*p < '0' || *p > '9') return false;
    long v = 0;
    while (*p >= '0' && *p <= '9') {
        if (v < 1000000) v = v * 10 + (*p - '0');
        ++p;
    }
    *out = v;
    return true;
}

// Copes with a half-finished start, as either pointer may be null. The context goes before its
// window, and the nulls keep platformShutdownSDL from destroying them twice.
void destroyOwnWindow() {
    screenshotForgetPresentedFrame();
    if (g_glContext) SDL_GL_DeleteContext(g_glContext);
    if (g_sdlWindow) SDL_DestroyWindow(g_sdlWindow);
    g_glContext = nullptr;
    g_sdlWindow = nullptr;
    SDL_Quit();
}

// Mappings are loaded before any device is opened, so that they are known when the pads open.
void openControllers() {
    platformLoadControllerMappings();
    platformResetPads();
    int n = SDL_NumJoysticks();
    for (int i = 0; i < n; ++i) {
        // One device failing to open does not end the search; it ends only when no pad slot is
        // free, a negative instanceId marking a free one.
        if (platformOpenPad(i) < 0) {
            bool full = true;
            for (const PlatformPad& p : g_pads) full = full && p.instanceId >= 0;
            if (full) break;
        }
    }
    g_gameController = g_pads[0].controller;
}

} // namespace

// Accepts 'x' or 'X'. Null, zero or trailing text fails and leaves width and height as they were.
bool sdlParseWindowSize(const char* text, int* width, int* height) {
    if (!text) return false;
    const char* p = text;
    long w = 0, h = 0;
    if (!parseCount(p, &w) || (*p != 'x' && *p != 'X')) return false;
    ++p;
    if (!parseCount(p, &h)) return false;
    while (*p == ' ' || *p == '\t') ++p;
    if (*p != '\0' || w < 1 || h < 1) return false;
    *width = static_cast<int>(w);
    *height = static_cast<int>(h);
    return true;
}

int sdlFindDisplayMode(const SDL_DisplayMode* modes, int count, int width, int height, int refresh) {
    for (int i = 0; i < count; ++i) {
        if (modes[i].w == width && modes[i].h == height && (refresh < 1 || modes[i].refresh_rate == refresh)) return i;
    }
    return -1;
}

// The force switch beats the setting. Modes other than 0 and 1 ask for adaptive sync (-1), which
// not all drivers offer, and drop to plain vsync when it is refused. It acts on the current
// context, so one must be current.
void platformSetSwapIntervalFromSettings() {
    if (g_forceNoVsync || g_vsyncMode == 0) {
        SDL_GL_SetSwapInterval(0);
    } else if (g_vsyncMode == 1) {
        SDL_GL_SetSwapInterval(1);
    } else if (SDL_GL_SetSwapInterval(-1) != 0) {
        SDL_GL_SetSwapInterval(1);
    }
}

void platformGetConfiguredWindowPosition(int* x, int* y) {
    int display = chosenDisplay();
    // One negative coordinate is enough to centre the window on both axes.
    if (g_cfgWindowX < 0 || g_cfgWindowY < 0) {
        *x = SDL_WINDOWPOS_CENTERED_DISPLAY(display);
        *y = SDL_WINDOWPOS_CENTERED_DISPLAY(display);
        return;
    }
    // The stored position is relative to the display's area. With an area at x = 1920 that is 1920
    // wide and a 1280-wide window, a stored 1000 is cut to 640 and gives 2560, so the window stays
    // on the display. A window larger than the area gets offset 0.
    SDL_Rect area{};
    if (!displayArea(display, &area)) {
        *x = g_cfgWindowX;
        *y = g_cfgWindowY;
        return;
    }
    int w = g_cfgWindowW, h = g_cfgWindowH;
    // An open window may have been resized since the settings were read, so its real size counts.
    if (g_sdlWindow) SDL_GetWindowSize(g_sdlWindow, &w, &h);
    *x = area.x + std::clamp(g_cfgWindowX, 0, std::max(area.w - w, 0));
    *y = area.y + std::clamp(g_cfgWindowY, 0, std::max(area.h - h, 0));
}

// The counterpart of platformGetConfiguredWindowPosition: stores size, display and position from
// the live window, the position relative to the display's area. Only a plain window counts, as a
// fullscreen one would overwrite the user's size.
void platformRememberWindowGeometry() {
    // A hidden automation window was never placed by the user; its geometry is not worth keeping.
    if (!g_sdlWindow || g_windowMode != 0 || g_backgroundWindow) return;
    if (SDL_GetWindowFlags(g_sdlWindow) & SDL_WINDOW_FULLSCREEN) return;
    int x = 0, y = 0, w = 0, h = 0;
    SDL_GetWindowPosition(g_sdlWindow, &x, &y);
    SDL_GetWindowSize(g_sdlWindow, &w, &h);
    int display = SDL_GetWindowDisplayIndex(g_sdlWindow);
    if (display < 0) display = chosenDisplay();
    g_cfgWindowW = w;
    g_cfgWindowH = h;
    g_cfgDisplayIndex = display;
    SDL_Rect area{};
    if (displayArea(display, &area)) {
        // With the area at x = 1920, a window at 2560 is stored as 640, which the next start turns
        // back into 2560.
        g_cfgWindowX = x - area.x;
        g_cfgWindowY = y - area.y;
    } else {
        g_cfgWindowX = x;
        g_cfgWindowY = y;
    }
}

// Chooses the mode exclusive fullscreen will use: the configured one, else the desktop's. It does
// not enter fullscreen itself. Returns 0 once a mode is set, -1 without a window or when SDL
// refuses.
int platformApplyFullscreenDisplayMode() {
    if (!g_sdlWindow) return -1;
    int display = chosenDisplay();
    SDL_DisplayMode mode{};
    bool found = false;
    // A width or height of 0 means no mode was configured, so the desktop mode is used without a
    // warning.
    if (g_cfgFullscreenW > 0 && g_cfgFullscreenH > 0) {
        int n = SDL_GetNumDisplayModes(display);
        for (int i = 0; i < n && !found; ++i) {
            SDL_DisplayMode m{};
            if (SDL_GetDisplayMode(display, i, &m) == 0 &&
                sdlFindDisplayMode(&m, 1, g_cfgFullscreenW, g_cfgFullscreenH, g_cfgFullscreenRefresh) == 0) {
                mode = m;
                found = true;
            }
        }
        if (!found) {
            std::fprintf(stderr, "[SDL] Fullscreen mode %dx%d@%dHz is not available on display %d; using SDL default.\n",
                         g_cfgFullscreenW, g_cfgFullscreenH, g_cfgFullscreenRefresh, display);
        }
    }
    if (!found && SDL_GetDesktopDisplayMode(display, &mode) != 0) {
        std::fprintf(stderr, "[SDL] Could not query desktop display mode for display %d: %s\n", display, SDL_GetError());
        return -1;
    }
    if (SDL_SetWindowDisplayMode(g_sdlWindow, &mode) != 0) {
        std::fprintf(stderr, "[SDL] Failed to set fullscreen mode %dx%d@%dHz: %s\n", mode.w, mode.h, mode.refresh_rate,
                     SDL_GetError());
        return -1;
    }
    return 0;
}

void platformApplyWindowMode() {
    if (!g_sdlWindow) return;
    // Remembers the last fullscreen kind in use, so going windowed does not lose it.
    if (g_windowMode != 0) g_preferredFullscreenMode = g_windowMode;
    int x = 0, y = 0;
    platformGetConfiguredWindowPosition(&x, &y);
    // Moved before going fullscreen, because SDL uses the display the window is on.
    SDL_SetWindowPosition(g_sdlWindow, x, y);
    if (g_windowMode == 2) {
        // Fullscreen is tried only after its display mode was set; a failure of either step leads
        // to the borderless fallback.
        if (platformApplyFullscreenDisplayMode() != 0 || SDL_SetWindowFullscreen(g_sdlWindow, SDL_WINDOW_FULLSCREEN) != 0) {
            std::fprintf(stderr,
                         "[SDL] Exclusive fullscreen unavailable (%s); falling back to borderless desktop fullscreen.\n",
                         SDL_GetError());
            if (SDL_SetWindowFullscreen(g_sdlWindow, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0)
                std::fprintf(stderr, "[SDL] Borderless fallback also failed: %s\n", SDL_GetError());
        }
    } else {
        // Clears a mode left from exclusive fullscreen, so SDL goes back to its default for this
        // window.
        SDL_SetWindowDisplayMode(g_sdlWindow, nullptr);
        Uint32 flags = g_windowMode == 1 ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0;
        if (SDL_SetWindowFullscreen(g_sdlWindow, flags) != 0) {
            std::fprintf(stderr, "[SDL] Failed to apply window mode %d: %s\n", g_windowMode, SDL_GetError());
            return;
        }
    }
    // The size is read back because the window system has the last word on it, and the renderer's
    // hook needs the real one.
    int w = 0, h = 0;
    SDL_GetWindowSize(g_sdlWindow, &w, &h);
    platformWindowResized(w, h);
}

// Order matters here: switches adjust the settings, SDL starts, GL attributes are set, the window
// and context follow, and only then the mode, swap interval, pads and frame hook. Returns 0 on
// success and -1 on failure.
int platformInitSDL() {
    g_pcDebugFlyCamera = sw::HALVO_FLYCAM.present();
    g_forceNoVsync = sw::HALVO_NO_VSYNC.present();
    g_backgroundWindow = sw::HALVO_BACKGROUND.on();
    bool noGrabSwitch = sw::HALVO_NO_INPUT_GRAB.on();
    // A hidden window must not capture the mouse, so background mode implies no grab.
    g_disableInputGrab = g_backgroundWindow || noGrabSwitch;

    if (const char* size = sw::HALVO_WINDOW_SIZE.text()) {
        int w = 0, h = 0;
        if (sdlParseWindowSize(size, &w, &h)) {
            // Out-of-range sizes are pulled in, not refused: 100x100 becomes 320x240.
            g_cfgWindowW = std::clamp(w, kMinWindowW, kMaxWindowW);
            g_cfgWindowH = std::clamp(h, kMinWindowH, kMaxWindowH);
            std::fprintf(stderr, "[SDL] Window size override %dx%d (HALVO_WINDOW_SIZE)\n", g_cfgWindowW, g_cfgWindowH);
        } else {
            std::fprintf(stderr, "[SDL] Ignoring invalid HALVO_WINDOW_SIZE=%s\n", size);
        }
    }
    // Applied after the size override, so the handheld size and borderless fullscreen win over it.
    if (sw::ORVEX_HANDHELD.on()) {
        g_cfgWindowW = kHandheldW;
        g_cfgWindowH = kHandheldH;
        g_windowMode = 1;
        g_disableInputGrab = 1;
    }

    if (SDL_Init(SDL_INIT_TIMER | SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER) != 0) {
        std::fprintf(stderr, "[SDL] Init failed: %s\n", SDL_GetError());
        return -1;
    }
    // Checked only when a window must be created here; a host window already has its display.
    if (!platformHasHostWindow() && platformRefuseMissingDisplay("[SDL]")) {
        SDL_Quit();
        return -1;
    }
    // SDL reads these attributes when it creates the window and context, so they must be set
    // before both.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);

    bool diagNoHiDpi = sw::HALVO_DIAG_DISABLE_HIGHDPI.on();
    s_adopted = platformHasHostWindow() != 0;
    if (s_adopted) {
        SDL_Window* win = platformHostWindow();
        SDL_GLContext ctx = platformHostGLContext();
        // A failed adoption returns without destroying anything, since the window and context
        // belong to the launcher.
        if (!win || !ctx || SDL_GL_MakeCurrent(win, ctx) != 0) {
            std::fprintf(stderr, "[SDL] Host window/context adoption failed\n");
            return -1;
        }
        g_sdlWindow = win;
        g_glContext = ctx;
        std::printf("[SDL] Adopted app-shell window/context (%p / %p)\n", static_cast<void*>(win), ctx);
    } else {
        int x = 0, y = 0;
        platformGetConfiguredWindowPosition(&x, &y);
        Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | (g_backgroundWindow ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN);
        if (g_cfgHiDpi && !diagNoHiDpi) flags |= SDL_WINDOW_ALLOW_HIGHDPI;
        g_sdlWindow = SDL_CreateWindow("ORVEX", x, y, g_cfgWindowW, g_cfgWindowH, flags);
        if (!g_sdlWindow) {
            std::fprintf(stderr, "[SDL] Window creation failed: %s\n", SDL_GetError());
            destroyOwnWindow();
            return -1;
        }
        g_glContext = SDL_GL_CreateContext(g_sdlWindow);
        if (!g_glContext) {
            std::fprintf(stderr, "[SDL] GL context creation failed: %s\n", SDL_GetError());
            destroyOwnWindow();
            return -1;
        }
        SDL_GL_MakeCurrent(g_sdlWindow, g_glContext);
    }

    // A background window stays hidden and windowed whatever mode is configured.
    if (!g_backgroundWindow) platformApplyWindowMode();

    // libepoxy resolves entry points on first use; what can fail is a context below 3.3.
    if (epoxy_gl_version() < kGlMinVersion) {
        std::fprintf(stderr, "[SDL] Failed to load OpenGL functions via libepoxy\n");
        if (!s_adopted) destroyOwnWindow();
        return -1;
    }

    // Needs the context made current above, since the swap interval belongs to it.
    platformSetSwapIntervalFromSettings();
    if (g_forceNoVsync) std::printf("[SDL] VSync disabled (HALVO_NO_VSYNC)\n");

    // Starts frame timing from now, so start-up time is not counted as part of the first frame.
    g_lastFrameTime = platformClock().ticksMs();
    std::printf("[SDL] Window created (OpenGL %s, GLSL %s)\n", reinterpret_cast<const char*>(glGetString(GL_VERSION)),
                reinterpret_cast<const char*>(glGetString(GL_SHADING_LANGUAGE_VERSION)));
    if (g_cfgHiDpi && diagNoHiDpi) std::printf("[SDL] HiDPI window mode disabled (HALVO_DIAG_DISABLE_HIGHDPI)\n");
    else if (!g_cfgHiDpi) std::printf("[SDL] HiDPI window mode disabled (Video.HiDPI=0)\n");
    if (g_backgroundWindow) std::printf("[SDL] Background window mode enabled (HALVO_BACKGROUND)\n");
    if (noGrabSwitch) std::printf("[SDL] Input grab disabled (HALVO_NO_INPUT_GRAB)\n");

    openControllers();
    // From now on every blocking wait on the frame queue produces a paced platform frame.
    osSetFrameSyncHook(platformFrameSync);
    return 0;
}

void platformSetWindowTitle(const char* title) {
    if (g_sdlWindow && title) SDL_SetWindowTitle(g_sdlWindow, title);
}

void platformSwapWindow() {
    if (!g_sdlWindow) return;
    int w = 0, h = 0;
    // The copy is made in pixels, so the drawable size is needed and not the window size.
    SDL_GL_GetDrawableSize(g_sdlWindow, &w, &h);
    // Must precede the swap, after which the back buffer's content is undefined.
    screenshotBeforeSwap(w, h);
    SDL_GL_SwapWindow(g_sdlWindow);
}

// Geometry is read while the window still exists and saved at once. Pads are reset before SDL
// itself goes, and the frame hook is removed so later waits no longer run platform frames.
void platformShutdownSDL() {
    platformRememberWindowGeometry();
    configSave();
    platformResetPads();
    osSetFrameSyncHook(nullptr);
    if (s_adopted) return; // the launcher keeps its window, context and SDL
    if (g_sdlWindow || g_glContext) destroyOwnWindow();
}

// Works with or without a running SDL: it starts the video subsystem if needed and then stops only
// what it started. A null stream means stdout. Returns 1 when the list was printed, 0 on failure.
int platformPrintDisplays(FILE* stream) {
    FILE* out = stream ? stream : stdout;
    bool started = false;
    if (!SDL_WasInit(SDL_INIT_VIDEO)) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            std::fprintf(stderr, "[SDL] Failed to initialize video for display listing: %s\n", SDL_GetError());
            return 0;
        }
        started = true;
    }
    int n = SDL_GetNumVideoDisplays();
    if (n < 0) {
        std::fprintf(stderr, "[SDL] Failed to enumerate displays: %s\n", SDL_GetError());
        if (started) SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return 0;
    }
    std::fprintf(out, "SDL displays (%d):\n", n);
    for (int i = 0; i < n; ++i) {
        const char* name = SDL_GetDisplayName(i);
        // Zeroed first, so a query that fails prints zeros instead of leftovers from the stack.
        SDL_Rect b{}, u{};
        SDL_DisplayMode cur{};
        SDL_GetDisplayBounds(i, &b);
        SDL_GetDisplayUsableBounds(i, &u);
        SDL_GetCurrentDisplayMode(i, &cur);
        std::fprintf(out, "  [%d] %s bounds=%dx%d+%d+%d usable=%dx%d+%d+%d current=%dx%d@%dHz\n", i,
                     name ? name : "(unnamed)", b.w, b.h, b.x, b.y, u.w, u.h, u.x, u.y, cur.w, cur.h, cur.refresh_rate);
        int modes = SDL_GetNumDisplayModes(i);
        // One display without a mode list does not end the listing; the next display still
        // follows.
        if (modes < 0) {
            std::fprintf(out, "      modes: unavailable (%s)\n", SDL_GetError());
            continue;
        }
        for (int m = 0; m < modes; ++m) {
            SDL_DisplayMode dm{};
            if (SDL_GetDisplayMode(i, m, &dm) != 0) continue;
            std::fprintf(out, "      mode[%d] %dx%d@%dHz %s\n", m, dm.w, dm.h, dm.refresh_rate,
                         SDL_GetPixelFormatName(dm.format));
        }
    }
    if (started) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return 1;
}
