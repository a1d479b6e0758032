// gfx_minimap_overlay.cpp -- lends the minimap overlay the backend's one program builder and the
// renderer's scene size.
#include "renderer/gfx_minimap_overlay.h"

#include "renderer/gfx_opengl_util.h"
#include "renderer/gfx_state.h"

namespace {

// The builder's failure callback carries no context: the overlay's is kept for the one build.
MinimapBuildFailure s_failed = nullptr;

void failed(GfxGlBuildStep step, const char* log, int length, const char*, const char*) {
    if (s_failed) s_failed(step == GfxGlBuildStep::link ? MinimapBuildStep::link : MinimapBuildStep::compile, log, length);
}

uint32_t buildProgram(const char* vs, const char* fs, MinimapBuildFailure onFailure) {
    s_failed = onFailure;
    const GLuint program = gfx_gl_build_program(vs, fs, nullptr, failed);
    s_failed = nullptr;
    return program;
}

} // namespace

MinimapOverlayImports gfx_minimap_overlay_imports() {
    return {buildProgram, int32_t(gfx_current_dimensions.width), int32_t(gfx_current_dimensions.height)};
}

void gfx_minimap_overlay_draw() { minimap_overlay_draw_queued_frames(gfx_minimap_overlay_imports()); }
