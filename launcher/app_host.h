// app_host.h -- the one window of the run: SDL window, GL 3.3 core context and the ImGui context.
#pragma once
#include <cstdint>
#include <string>

struct SDL_Window;

struct AppHost {
    SDL_Window* window = nullptr;
    void* glContext = nullptr;
    bool imguiReady = false;
    bool ownsSdl = false;
    std::string droppedFile;

    AppHost() = default;
    AppHost(const AppHost&) = delete;
    AppHost& operator=(const AppHost&) = delete;

    bool init(const char* title, int width, int height);
    // mode: 0 auto, 1 on, 2 off; true when the window went full screen.
    bool applyLauncherFullscreen(int mode);
    void beginFrame();
    // Writes a 24-bit BMP of this frame to screenshotPath when it is not null.
    void endFrame(const char* screenshotPath = nullptr);
    bool pumpAndShouldQuit();
    std::string takeDroppedFile();
    int drawableWidth() const;
    int drawableHeight() const;
    float framebufferScale() const;
    void shutdown();
};

// The automatic full-screen rule: a dense display, or a small one.
bool appHostAutoFullscreenWanted(bool dpiKnown, float diagonalDpi, int boundsW, int boundsH);
// Writes tightly packed RGB rows, bottom row first, as a 24-bit BMP; false when the file cannot be written.
bool appWriteBmp24(const char* path, const uint8_t* rgbBottomUp, int width, int height);
