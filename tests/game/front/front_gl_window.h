// front_gl_window.h -- a front-end screen drawn through the real GL backend: a window of the screen's
// size over the booted standard image, the renderer started on it with the screen's view, and its
// pixels read back from the top-left.
#pragma once
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include "game/dyn/dyn.h"
#include "game/gfximports/gfx_imports.h"
#include "game/player/player.h"
#include "game/tex/tex.h"
#include "game/vi/vi.h"
#include "platform/rom/rom.h"
#include "platform/sdl/platform_sdl.h"
#include "renderer/gfx_frame.h"
#include "renderer/gfx_opengl.h"
#include "support/boot_fixture.h"
#include "support/gl_window.h"
#include "support/player_standin.h"
#include "support/settings_override.h"
#include "support/standard_image.h"

namespace fronttest {

struct Rgb {
    int r, g, b;
};

class FrontGlWindow {
public:
    // `release` runs after the last frame ends, before the window goes.
    FrontGlWindow(int width, int height, void (*release)() = nullptr) : w_(width), h_(height), release_(release), win_(width, height) {}
    bool open() {
        if (!win_.ok()) return false;
        if (testsupport::bootImage(testsupport::standardImage()) != "" || !testsupport::freshPool()) return false;
        testing::internal::CaptureStdout();
        image_entries_load();
        set_mt_tex_alloc();
        texReset();
        testing::internal::GetCapturedStdout();
        dynInitMemory();
        g_sdlWindow = win_.window();
        testsupport::settingsDefaults();
        if (!testsupport::configOverride({"Video.RenderScale=1", "Video.RemasterFX=0"})) return false;
        gfx_init_with_backend(&gfx_opengl_api, gameGfxImports());
        gfx_set_clear_color(0, 0, 0);
        testsupport::playerViewStandInReset();
        init_player_data_ptrs_construct_viewports(1);
        viInit();
        viInitVideoSettings();
        viSetXY(int16_t(w_), int16_t(h_));
        viSetBuf(int16_t(w_), int16_t(h_));
        viSetViewSize(int16_t(w_), int16_t(h_));
        viSetViewPosition(0, 0);
        viSetFovY(60);
        viSetAspect(4.0f / 3.0f);
        return true;
    }
    ~FrontGlWindow() {
        gfx_end_frame();
        if (release_) release_();
        g_sdlWindow = nullptr;
        gfx_rapi = nullptr; // the context goes with the window
        g_MainTexPool = {};
        platformReleaseRom();
    }
    Rgb pixel(int x, int yFromTop) const {
        uint8_t p[4] = {};
        glReadBuffer(GL_BACK);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(x, h_ - 1 - yFromTop, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
        return {p[0], p[1], p[2]};
    }

private:
    int w_, h_;
    void (*release_)();
    testsupport::GlWindow win_;
};

} // namespace fronttest
