// gfx_opengl_frame_seam.cpp -- the plainest frame start and end until the frame targets take over:
// the window's framebuffer, cleared to the clear colour.
#include <SDL.h>
#include <epoxy/gl.h>

#include "renderer/gfx_opengl.h"

void gfx_opengl_start_frame() {
    ++gfx_opengl_frame_count;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (SDL_Window* w = SDL_GL_GetCurrentWindow()) {
        int dw = 0, dh = 0;
        SDL_GL_GetDrawableSize(w, &dw, &dh);
        if (dw > 0 && dh > 0) {
            glViewport(0, 0, dw, dh);
            gfx_opengl_current_height = dh;
        }
    }
    glDisable(GL_SCISSOR_TEST);
    glDepthMask(GL_TRUE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(gfx_opengl_clear_color[0], gfx_opengl_clear_color[1], gfx_opengl_clear_color[2], 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void gfx_opengl_end_frame() {}

void gfx_opengl_on_resize() {}
