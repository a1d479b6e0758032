// gfx_opengl_util.h -- small GL helpers shared by the backend's files.
#pragma once
#include <epoxy/gl.h>

inline void gfx_gl_set_enabled(GLenum cap, bool on) {
    if (on) glEnable(cap);
    else glDisable(cap);
}

// Parameters of the backend's own single-level textures, on the texture bound to GL_TEXTURE_2D.
inline void gfx_gl_single_level_params(GLint filter) {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
}

// The step of a program build that failed.
enum class GfxGlBuildStep { vertex, fragment, link };

// Told of a failed step with its info log (at most 1,023 characters, `length` of them valid); each
// caller words its own line.
using GfxGlBuildFailure = void (*)(GfxGlBuildStep step, const char* log, int length, const char* vs, const char* fs);

// Compiles the vertex text, then the fragment text, and links them, binding the attribute `attrib`
// (when given) to location 0 first. Returns the program, or 0 after telling `failed` (when given) of
// the first step that failed; the shaders, and a program that did not link, are deleted either way.
GLuint gfx_gl_build_program(const char* vs, const char* fs, const char* attrib, GfxGlBuildFailure failed);
