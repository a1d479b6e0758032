// gl_window.h -- a real hidden SDL window with an OpenGL 3.3 core context, for tests under Xvfb.
#pragma once
#include <SDL.h>
#include <cstdint>
#include <string>

namespace testsupport {

class GlWindow {
public:
    GlWindow(int width = 64, int height = 64);
    ~GlWindow();
    GlWindow(const GlWindow&) = delete;
    GlWindow& operator=(const GlWindow&) = delete;

    bool ok() const { return context_ != nullptr; }
    const std::string& error() const { return error_; }
    SDL_Window* window() const { return window_; }
    SDL_GLContext context() const { return context_; }

    // RGBA of one pixel of the back buffer, origin at the bottom left.
    uint32_t readPixel(int x, int y) const;

private:
    SDL_Window* window_ = nullptr;
    SDL_GLContext context_ = nullptr;
    std::string error_;
};

} // namespace testsupport
