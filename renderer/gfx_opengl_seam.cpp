// gfx_opengl_seam.cpp -- minimal OpenGL backend: clears the window to the clear colour each frame;
// everything else does nothing. Stands in until the full backend exists.
#include "renderer/gfx_opengl_seam.h"

#include <epoxy/gl.h>

namespace {
// Nearly all the backend table's entries do nothing, and those that return a value report false,
// zero or null. The exceptions clear the window at frame start and read pixels back. The clear
// colour is held in this array, so a new one shows from the next frame start.
float s_clear[3] = {0, 0, 0};

bool zRange() { return false; }
void noProgram(GfxShaderProgram*) {}
GfxShaderProgram* noCreate(uint64_t, uint32_t) { return nullptr; }
void noInfo(GfxShaderProgram*, uint8_t* n, bool used[2]) {
    // Writes zero inputs and no textures, so the caller has no stale values to act on; either
    // pointer may be null.
    if (n) *n = 0;
    if (used) used[0] = used[1] = false;
}
uint32_t noNewTexture() { return 0; }
void noDelete(uint32_t) {}
void noSelect(int, uint32_t) {}
bool noUpload(const uint8_t*, int, int) { return false; }
void noSampler(int, bool, uint32_t, uint32_t) {}
void noDepth(bool, bool, bool, bool, uint16_t) {}
void noRect(int, int, int, int) {}
void noBlend(uint32_t) {}
void noDraw(float*, size_t, size_t) {}
bool readRgb(int x, int y, int w, int h, uint8_t* out) {
    if (w < 1 || h < 1 || !out) return false;
    // GL pads rows to 4 bytes by default: 3 pixels would take 12 bytes, not 9.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, w, h, GL_RGB, GL_UNSIGNED_BYTE, out);
    return glGetError() == GL_NO_ERROR;
}
void nothing() {}
void startFrame() {
    glDisable(GL_SCISSOR_TEST);
    glClearColor(s_clear[0], s_clear[1], s_clear[2], 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}
} // namespace

GfxBackendApi gfx_opengl_api = {
    zRange, noProgram, noProgram, noCreate, noCreate, noInfo, noNewTexture, noDelete, noSelect, noUpload,
    noSampler, noDepth, noRect, noRect, noBlend, noDraw, readRgb, nothing, nothing, startFrame, nothing,
    nothing, nullptr,
};

void gfx_opengl_set_clear_color(float r, float g, float b) {
    s_clear[0] = r;
    s_clear[1] = g;
    s_clear[2] = b;
}

int gfx_opengl_max_offscreen_dim() { return 0; }
