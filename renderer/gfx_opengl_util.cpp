// gfx_opengl_util.cpp -- building a GL program from its two texts, shared by every program the backend makes.
#include "renderer/gfx_opengl_util.h"

namespace {

// Builds a program in a fixed order, vertex stage, fragment stage, then link, and stops at the
// first failure. Each failing step reads its info log into a stack buffer, passes it to the
// optional callback and deletes the GL objects made so far.
constexpr GLsizei kLogCapacity = 1024;

GLuint compileStage(GLenum kind, const char* src, GfxGlBuildStep step, const char* vs, const char* fs,
                    GfxGlBuildFailure failed) {
    GLuint sh = glCreateShader(kind);
    glShaderSource(sh, 1, &src, nullptr);
    glCompileShader(sh);
    GLint ok = GL_FALSE;
    glGetShaderiv(sh, GL_COMPILE_STATUS, &ok);
    if (ok == GL_TRUE) return sh;
    if (failed) {
        char log[kLogCapacity];
        GLsizei n = 0;
        glGetShaderInfoLog(sh, kLogCapacity, &n, log);
        // Keeps the index for the terminator inside the buffer: a reported length of 1024 becomes
        // 1023 and a negative one 0.
        n = n < 0 ? 0 : (n >= kLogCapacity ? kLogCapacity - 1 : n);
        log[n] = '\0';
        failed(step, log, int(n), vs, fs);
    }
    glDeleteShader(sh);
    return 0;
}

} // namespace

GLuint gfx_gl_build_program(const char* vs, const char* fs, const char* attrib, GfxGlBuildFailure failed) {
    const GLuint v = compileStage(GL_VERTEX_SHADER, vs, GfxGlBuildStep::vertex, vs, fs, failed);
    if (!v) return 0;
    const GLuint f = compileStage(GL_FRAGMENT_SHADER, fs, GfxGlBuildStep::fragment, vs, fs, failed);
    if (!f) {
        glDeleteShader(v);
        return 0;
    }
    GLuint prog = glCreateProgram();
    glAttachShader(prog, v);
    glAttachShader(prog, f);
    // Attribute bindings take effect at link time, so this must come before glLinkProgram.
    if (attrib) glBindAttribLocation(prog, 0, attrib);
    glLinkProgram(prog);
    // The shaders are still attached, so GL only marks them here and frees them together with the
    // program.
    glDeleteShader(v);
    glDeleteShader(f);
    GLint ok = GL_FALSE;
    glGetProgramiv(prog, GL_LINK_STATUS, &ok);
    if (ok == GL_TRUE) return prog;
    if (failed) {
        char log[kLogCapacity];
        GLsizei n = 0;
        glGetProgramInfoLog(prog, kLogCapacity, &n, log);
        n = n < 0 ? 0 : (n >= kLogCapacity ? kLogCapacity - 1 : n);
        log[n] = '\0';
        failed(GfxGlBuildStep::link, log, int(n), vs, fs);
    }
    glDeleteProgram(prog);
    return 0;
}
