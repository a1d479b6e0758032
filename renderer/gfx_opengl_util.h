// gfx_opengl_util.h -- small GL state helpers shared by the backend's files.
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
