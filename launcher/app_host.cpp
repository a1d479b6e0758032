// app_host.cpp -- creates and drives the launcher's window, GL context and Dear ImGui backends.
#include "launcher/app_host.h"

#include <SDL.h>
#include <epoxy/gl.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>
#include <imgui_impl_sdl.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "launcher/app_theme.h"
#include "platform/fs/regular_file.h"
#include "platform/image/bmp.h"
#include "platform/sdl/host_window.h"

namespace {

// Brings up the launcher window and frames each round of ImGui drawing. init builds SDL, the
// window, the GL context, the ImGui context, the theme and the two backends in that order, since
// each step uses the ones before it, and shutdown releases them according to what the members
// record. Per frame, beginFrame opens and clears, the caller submits its widgets, and endFrame
// renders, saves a picture if asked, and swaps. The event pump feeds ImGui and keeps the latest
// dropped file until it is taken.
constexpr float kAutoFullscreenDpi = 180.0f;
constexpr int kSmallDisplaySide = 800;

} // namespace

// Density counts only when it was really read; otherwise the shorter side decides, so rotation
// does not matter. 1280x800 and 800x1280 both qualify, while 1920x1080 at 96 dpi does not. Both
// limits are inclusive.
bool appHostAutoFullscreenWanted(bool dpiKnown, float diagonalDpi, int boundsW, int boundsH) {
    if (dpiKnown && diagonalDpi >= kAutoFullscreenDpi) return true;
    const int shorter = std::min(boundsW, boundsH);
    // The lower bound keeps empty or negative bounds from passing as a small display.
    return shorter >= 1 && shorter <= kSmallDisplaySide;
}

bool appWriteBmp24(const char* path, const uint8_t* rgb, int width, int height) {
    FILE* f = platformOpenOutputStream(path, false);
    if (!f) return false;
    const std::vector<uint8_t> file = bmpEncode24(rgb, width, height);
    const bool ok = std::fwrite(file.data(), 1, file.size(), f) == file.size();
    // fclose is tested first so the stream is closed even after a short write; it also flushes, so
    // a late write error still makes the result false.
    return std::fclose(f) == 0 && ok;
}

bool AppHost::init(const char* title, int width, int height) {
    // If video is already running, its starter keeps ownership: ownsSdl stays false and shutdown
    // leaves SDL up.
    if (!SDL_WasInit(SDL_INIT_VIDEO)) {
        if (SDL_Init(SDL_INIT_TIMER | SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER) != 0) {
            std::fprintf(stderr, "[app] SDL_Init failed: %s\n", SDL_GetError());
            return false;
        }
        // Set before the display check, so that shutdown still quits SDL when that check ends init
        // early.
        ownsSdl = true;
        if (platformRefuseMissingDisplay("[app]")) return false;
    }
    // SDL applies these attributes when it creates the window and context, so they must come
    // first.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);

    window = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                              SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window) {
        std::fprintf(stderr, "[app] SDL_CreateWindow failed: %s\n", SDL_GetError());
        return false;
    }
    glContext = SDL_GL_CreateContext(window);
    if (!glContext) {
        std::fprintf(stderr, "[app] SDL_GL_CreateContext failed: %s\n", SDL_GetError());
        return false;
    }
    SDL_GL_MakeCurrent(window, glContext);
    // The result is ignored: a driver that refuses vertical sync does not stop start-up.
    SDL_GL_SetSwapInterval(1);

    // libepoxy resolves entry points on first use; check that a 3.3 context is really current.
    if (epoxy_gl_version() < 33) {
        std::fprintf(stderr, "[app] libepoxy GL load failed\n");
        return false;
    }

    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard | ImGuiConfigFlags_NavEnableGamepad;
    // A null name keeps ImGui from reading or writing its own layout file.
    io.IniFilename = nullptr;

    // Needs the window to measure the scale and the ImGui context to hold the style and fonts.
    AppTheme::setup(framebufferScale());

    if (!ImGui_ImplSDL2_InitForOpenGL(window, glContext)) {
        std::fprintf(stderr, "[app] ImGui_ImplSDL2_InitForOpenGL failed\n");
        return false;
    }
    if (!ImGui_ImplOpenGL3_Init("#version 330 core")) {
        std::fprintf(stderr, "[app] ImGui_ImplOpenGL3_Init failed\n");
        return false;
    }
    // Set only after both backends are up, because shutdown tears both down on this one flag.
    imguiReady = true;
    return true;
}

bool AppHost::applyLauncherFullscreen(int mode) {
    if (!window) return false;
    if (mode == 2) return false;
    // Any value other than 1 or 2 takes the automatic road. Unreadable bounds give up, but an
    // unreadable density only leaves the decision to the size test.
    if (mode != 1) {
        int display = SDL_GetWindowDisplayIndex(window);
        if (display < 0) display = 0;
        SDL_Rect bounds;
        if (SDL_GetDisplayBounds(display, &bounds) != 0) return false;
        float ddpi = 0.0f;
        const bool dpiKnown = SDL_GetDisplayDPI(display, &ddpi, nullptr, nullptr) == 0;
        if (!appHostAutoFullscreenWanted(dpiKnown, ddpi, bounds.w, bounds.h)) return false;
    }
    if (SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) {
        std::fprintf(stderr, "[app] launcher fullscreen failed: %s\n", SDL_GetError());
        return false;
    }
    std::fprintf(stderr, "[app] launcher: borderless fullscreen (mode=%d)\n", mode);
    return true;
}

void AppHost::beginFrame() {
    // Both backends go before ImGui::NewFrame, which relies on the display size and input they
    // provide.
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    ImGui::NewFrame();
    // The viewport is in drawable pixels, which outnumber window units on a high-density display.
    glViewport(0, 0, drawableWidth(), drawableHeight());
    glClearColor(0.06f, 0.07f, 0.09f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void AppHost::endFrame(const char* screenshotPath) {
    ImGui::Render();
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    const int w = drawableWidth();
    const int h = drawableHeight();
    if (screenshotPath && w > 0 && h > 0) {
        // Read the back buffer before the swap; its content is undefined afterwards.
        std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
        // The default alignment of 4 would pad rows: 5 pixels take 15 bytes but would be stored as
        // 16, overrunning a buffer sized w * h * 3.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadBuffer(GL_BACK);
        glReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
        if (!appWriteBmp24(screenshotPath, rgb.data(), w, h)) {
            std::fprintf(stderr, "[app] could not open %s\n", screenshotPath);
        } else {
            std::fprintf(stderr, "[app] wrote %s (%dx%d)\n", screenshotPath, w, h);
        }
    }
    SDL_GL_SwapWindow(window);
}

bool AppHost::pumpAndShouldQuit() {
    bool quit = false;
    SDL_Event ev;
    // The queue is drained even after a quit is seen, so the remaining events still reach ImGui.
    while (SDL_PollEvent(&ev)) {
        if (imguiReady) ImGui_ImplSDL2_ProcessEvent(&ev);
        if (ev.type == SDL_QUIT) quit = true;
        // SDL_QUIT normally follows only the closing of the last window, so this window's own
        // close is matched by its id.
        if (ev.type == SDL_WINDOWEVENT && ev.window.event == SDL_WINDOWEVENT_CLOSE && window &&
            ev.window.windowID == SDL_GetWindowID(window))
            quit = true;
        // SDL hands over the path's memory, so it is freed here after copying. A second drop
        // before takeDroppedFile replaces the first.
        if (ev.type == SDL_DROPFILE && ev.drop.file) {
            droppedFile = ev.drop.file;
            SDL_free(ev.drop.file);
        }
    }
    return quit;
}

std::string AppHost::takeDroppedFile() {
    std::string path;
    // Swapping empties the member, so each drop is handed out once; an empty result means nothing
    // is waiting.
    path.swap(droppedFile);
    return path;
}

int AppHost::drawableWidth() const {
    if (!window) return 0;
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window, &w, &h);
    return w;
}

int AppHost::drawableHeight() const {
    if (!window) return 0;
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window, &w, &h);
    return h;
}

float AppHost::framebufferScale() const {
    if (!window) return 1.0f;
    int ww = 0, wh = 0;
    SDL_GetWindowSize(window, &ww, &wh);
    // Avoids dividing by zero. Normally a 2560 pixel drawable in a 1280 unit window gives 2.0.
    if (ww <= 0) return 1.0f;
    return static_cast<float>(drawableWidth()) / static_cast<float>(ww);
}

void AppHost::shutdown() {
    // The backends go while the GL context still exists, since the renderer deletes its GL
    // objects. Each member is reset as it is released, so a second call does nothing.
    if (imguiReady) {
        ImGui_ImplOpenGL3_Shutdown();
        ImGui_ImplSDL2_Shutdown();
        ImGui::DestroyContext();
        imguiReady = false;
    }
    if (glContext) {
        SDL_GL_DeleteContext(glContext);
        glContext = nullptr;
    }
    if (window) {
        SDL_DestroyWindow(window);
        window = nullptr;
    }
    if (ownsSdl) {
        SDL_Quit();
        ownsSdl = false;
    }
}
