// The fixture stage's frames as the program runs them (world tick, view ticks, frame render pass into
// the frame arena, frame driver, GL backend, window swap), uncapped, in turns with two floors on the
// same window: an empty clear-and-swap loop, and the stage frame's own draws (every draw the backend made,
// with its vertices, texture and GL state, captured once) replayed through one bare program; reports
// each per frame and the stage's ratio to both. The ratio to the replay is printed only when the
// replay draws as much as the frame: all of its draws, over the same pixels. A fourth loop draws the
// same stage frames straight into the window, without the scene target, to show what that costs.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <SDL.h>

#include <chrono>
#include <cstdlib>
#include <cstddef>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/config/settings_storage.h"
#include "platform/env/switches.h"
#include "platform/sdl/platform_sdl.h"
#include "game/gfximports/gfx_imports.h"
#include "renderer/gfx_frame.h"
#include "renderer/gfx_opengl.h"
#include "support/gl_window.h"
#include "support/stage_frames.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kFrames = 300;    // of each loop
constexpr int kTurnFrames = 10; // frames of one loop before the next takes its turn

double coveredPixels();

// One frame of the stage; `covered`, when given, gets the picture's covered pixels before the swap.
ptrdiff_t runFrame(double* covered = nullptr) {
    Gfx* end = nullptr;
    Gfx* master = testsupport::stageFrameBuild(&end);
    gfx_run_dl(master);
    if (covered) *covered = coveredPixels();
    testsupport::stageFrameFinish();
    return end - master;
}

// Wall and processor time of a loop over its turns, per frame: the processor time (every thread of the
// process, the driver's included) moves far less than the wall time when the machine is shared.
struct Clock {
    std::chrono::steady_clock::time_point wall;
    double cpu = 0;
    static Clock now() {
        glFinish();
        timespec ts{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
        return Clock{std::chrono::steady_clock::now(), double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6};
    }
    struct Sum {
        double wallMs = 0, cpuMs = 0;
        // Adds the time since `from`; returns now.
        Clock add(const Clock& from) {
            const Clock to = now();
            wallMs += std::chrono::duration<double, std::milli>(to.wall - from.wall).count();
            cpuMs += to.cpu - from.cpu;
            return to;
        }
        double wallMsPerFrame() const { return wallMs / kFrames; }
        double cpuMsPerFrame() const { return cpuMs / kFrames; }
    };
};

// ---- The stage frame's draws, captured from the backend and replayed bare ----

// One draw as the backend made it: the vertices, where the bare program's inputs lie in them, and
// the GL state it ran under.
struct CapturedDraw {
    std::vector<float> vertices;
    GLsizei stride = 0;   // bytes per vertex
    int texCoordAt = -1;  // float offset of unit 0's coordinates; -1: the program samples no texture
    int colourAt = -1;    // float offset of the first combiner input; -1: none
    GLint colourSize = 4;
    GLint texture = 0;
    GLint viewport[4] = {}, scissor[4] = {};
    GLboolean scissorOn = GL_FALSE, blendOn = GL_FALSE, depthOn = GL_FALSE, depthWrite = GL_FALSE,
              offsetOn = GL_FALSE, cullOn = GL_FALSE;
    GLint blendSrc = GL_ONE, blendDst = GL_ZERO, depthFunc = GL_LESS, cullFace = GL_BACK;
    GLfloat offsetFactor = 0, offsetUnits = 0;
};

std::vector<CapturedDraw> s_captured;
bool s_capturing = false;

// The float offset of a named input of the backend's program, -1 when the program lacks it.
int attribOffset(const GfxShaderProgram* prg, const char* name, GLint* size) {
    const GLint loc = glGetAttribLocation(prg->program, name);
    if (loc < 0) return -1;
    int at = 0;
    for (int i = 0; i < prg->num_attribs; ++i) {
        if (prg->attrib_locations[i] == loc) {
            if (size) *size = prg->attrib_sizes[i];
            return at;
        }
        at += prg->attrib_sizes[i];
    }
    return -1;
}

void captureDraw(float buf[], size_t floats, size_t tris) {
    const GfxShaderProgram* prg = gfx_opengl_current_program;
    if (s_capturing && tris > 0) {
        CapturedDraw d;
        d.vertices.assign(buf, buf + floats);
        d.stride = GLsizei(floats / (3 * tris) * sizeof(float));
        if (prg && prg->used_textures[0]) d.texCoordAt = attribOffset(prg, "aTexCoord0", nullptr);
        if (prg) d.colourAt = attribOffset(prg, "aInput1", &d.colourSize);
        GLint active = 0;
        glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
        glActiveTexture(GL_TEXTURE0);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &d.texture);
        glActiveTexture(GLenum(active));
        glGetIntegerv(GL_VIEWPORT, d.viewport);
        glGetIntegerv(GL_SCISSOR_BOX, d.scissor);
        d.scissorOn = glIsEnabled(GL_SCISSOR_TEST);
        d.blendOn = glIsEnabled(GL_BLEND);
        glGetIntegerv(GL_BLEND_SRC_RGB, &d.blendSrc);
        glGetIntegerv(GL_BLEND_DST_RGB, &d.blendDst);
        d.depthOn = glIsEnabled(GL_DEPTH_TEST);
        glGetBooleanv(GL_DEPTH_WRITEMASK, &d.depthWrite);
        glGetIntegerv(GL_DEPTH_FUNC, &d.depthFunc);
        d.offsetOn = glIsEnabled(GL_POLYGON_OFFSET_FILL);
        glGetFloatv(GL_POLYGON_OFFSET_FACTOR, &d.offsetFactor);
        glGetFloatv(GL_POLYGON_OFFSET_UNITS, &d.offsetUnits);
        d.cullOn = glIsEnabled(GL_CULL_FACE);
        glGetIntegerv(GL_CULL_FACE_MODE, &d.cullFace);
        s_captured.push_back(std::move(d));
    }
    gfx_opengl_api.draw_triangles(buf, floats, tris);
}

// The backend's table with its drawing slot recording each draw before making it. A draw that takes
// another slot is not captured, and the count check below then refuses the ratio.
GfxBackendApi capturingApi() {
    GfxBackendApi api = gfx_opengl_api;
    api.draw_triangles = captureDraw;
    return api;
}

// The colour the captured frame cleared to; the replay clears to it too.
float s_clear[3] = {0, 0, 0};

// Pixels of the frame drawn so far on the window that are not the clear colour: the replay must cover
// what the stage covers, or it would be a cheaper picture rather than the same draws.
double coveredPixels() {
    glFinish();
    std::vector<uint8_t> px(size_t(kWidth) * kHeight * 4);
    GLint readFb = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFb);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    int clear[3];
    for (int c = 0; c < 3; ++c) clear[c] = int(s_clear[c] * 255.0f + 0.5f);
    size_t n = 0;
    for (size_t i = 0; i < px.size(); i += 4) {
        bool differs = false;
        for (int c = 0; c < 3; ++c) differs = differs || std::abs(int(px[i + size_t(c)]) - clear[c]) > 1;
        n += differs;
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(readFb));
    return double(n);
}

GLuint compile(GLenum kind, const char* text) {
    const GLuint sh = glCreateShader(kind);
    glShaderSource(sh, 1, &text, nullptr);
    glCompileShader(sh);
    GLint ok = 0;
    glGetShaderiv(sh, GL_COMPILE_STATUS, &ok);
    return ok ? sh : 0;
}

// The vertex array and array buffer bound when made, bound again when gone: the backend draws through
// the ones it bound at start-up.
struct BackendBindings {
    GLint vao = 0, buffer = 0;
    BackendBindings() {
        glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vao);
        glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &buffer);
    }
    ~BackendBindings() {
        glBindVertexArray(GLuint(vao));
        glBindBuffer(GL_ARRAY_BUFFER, GLuint(buffer));
    }
    BackendBindings(const BackendBindings&) = delete;
    BackendBindings& operator=(const BackendBindings&) = delete;
};

// The simplest program that still draws what the stage drew: position, the first texture's sample
// and the first combiner input as a colour. The frame's vertices go into one buffer made once, each
// draw's at its own offset.
struct BareReplay {
    GLuint program = 0, vao = 0, vbo = 0, white = 0;
    GLint posLoc = -1, uvLoc = -1, colourLoc = -1;

    bool init(const std::vector<CapturedDraw>& draws) {
        const GLuint vs = compile(GL_VERTEX_SHADER, "#version 330 core\n"
                                                    "in vec4 aPos; in vec2 aUv; in vec4 aColour;\n"
                                                    "out vec2 vUv; out vec4 vColour;\n"
                                                    "void main() { vUv = aUv; vColour = aColour; gl_Position = aPos; }\n");
        const GLuint fs = compile(GL_FRAGMENT_SHADER, "#version 330 core\n"
                                                      "uniform sampler2D uTex; in vec2 vUv; in vec4 vColour;\n"
                                                      "out vec4 oColour;\n"
                                                      "void main() { oColour = texture(uTex, vUv) * vColour; }\n");
        if (!vs || !fs) return false;
        program = glCreateProgram();
        glAttachShader(program, vs);
        glAttachShader(program, fs);
        glLinkProgram(program);
        glDeleteShader(vs);
        glDeleteShader(fs);
        GLint ok = 0;
        glGetProgramiv(program, GL_LINK_STATUS, &ok);
        if (!ok) return false;
        posLoc = glGetAttribLocation(program, "aPos");
        uvLoc = glGetAttribLocation(program, "aUv");
        colourLoc = glGetAttribLocation(program, "aColour");
        glGenVertexArrays(1, &vao);
        glGenBuffers(1, &vbo);
        size_t bytes = 0;
        for (const CapturedDraw& d : draws) bytes += d.vertices.size() * sizeof(float);
        const BackendBindings backend;
        glBindBuffer(GL_ARRAY_BUFFER, vbo);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(bytes), nullptr, GL_STREAM_DRAW);
        // Untextured draws sample one white texel.
        const uint8_t texel[4] = {255, 255, 255, 255};
        glGenTextures(1, &white);
        glBindTexture(GL_TEXTURE_2D, white);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glUseProgram(program);
        glUniform1i(glGetUniformLocation(program, "uTex"), 0);
        return posLoc >= 0;
    }

    static void toggle(GLenum cap, GLboolean on) { on ? glEnable(cap) : glDisable(cap); }

    // One frame of the captured draws, sending only the state that changes between them, then the swap;
    // `covered`, when given, gets the picture's covered pixels before the swap.
    void frame(SDL_Window* window, const std::vector<CapturedDraw>& draws, double* covered = nullptr) const {
        const BackendBindings backend;
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDisable(GL_SCISSOR_TEST);
        glDepthMask(GL_TRUE);
        glClearColor(s_clear[0], s_clear[1], s_clear[2], 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glUseProgram(program);
        glBindVertexArray(vao);
        glBindBuffer(GL_ARRAY_BUFFER, vbo);
        glActiveTexture(GL_TEXTURE0);
        glEnableVertexAttribArray(GLuint(posLoc));
        const CapturedDraw* prev = nullptr;
        size_t offset = 0;
        for (const CapturedDraw& d : draws) {
            auto changed = [&](auto field) { return !prev || prev->*field != d.*field; };
            if (!prev || std::memcmp(prev->viewport, d.viewport, sizeof d.viewport))
                glViewport(d.viewport[0], d.viewport[1], d.viewport[2], d.viewport[3]);
            if (!prev || std::memcmp(prev->scissor, d.scissor, sizeof d.scissor))
                glScissor(d.scissor[0], d.scissor[1], d.scissor[2], d.scissor[3]);
            if (changed(&CapturedDraw::scissorOn)) toggle(GL_SCISSOR_TEST, d.scissorOn);
            if (changed(&CapturedDraw::blendOn)) toggle(GL_BLEND, d.blendOn);
            if (changed(&CapturedDraw::blendSrc) || changed(&CapturedDraw::blendDst))
                glBlendFunc(GLenum(d.blendSrc), GLenum(d.blendDst));
            if (changed(&CapturedDraw::depthOn)) toggle(GL_DEPTH_TEST, d.depthOn);
            if (changed(&CapturedDraw::depthWrite)) glDepthMask(d.depthWrite);
            if (changed(&CapturedDraw::depthFunc)) glDepthFunc(GLenum(d.depthFunc));
            if (changed(&CapturedDraw::offsetOn)) toggle(GL_POLYGON_OFFSET_FILL, d.offsetOn);
            if (changed(&CapturedDraw::offsetFactor) || changed(&CapturedDraw::offsetUnits))
                glPolygonOffset(d.offsetFactor, d.offsetUnits);
            if (changed(&CapturedDraw::cullOn)) toggle(GL_CULL_FACE, d.cullOn);
            if (changed(&CapturedDraw::cullFace)) glCullFace(GLenum(d.cullFace));
            const GLuint texture = d.texCoordAt >= 0 ? GLuint(d.texture) : white;
            if (!prev || (prev->texCoordAt >= 0 ? GLuint(prev->texture) : white) != texture)
                glBindTexture(GL_TEXTURE_2D, texture);

            const size_t bytes = d.vertices.size() * sizeof(float);
            glBufferSubData(GL_ARRAY_BUFFER, GLintptr(offset), GLsizeiptr(bytes), d.vertices.data());
            input(posLoc, 0, 4, d.stride, offset, 0.0f);
            input(uvLoc, d.texCoordAt, 2, d.stride, offset, 0.0f);
            input(colourLoc, d.colourAt, d.colourSize, d.stride, offset, 1.0f);
            glDrawArrays(GL_TRIANGLES, 0, GLsizei(bytes / size_t(d.stride)));
            offset += bytes;
            prev = &d;
        }
        if (covered) *covered = coveredPixels();
        SDL_GL_SwapWindow(window);
    }

    // An input read from the vertices at float offset `at` past the draw's first byte `base`, or held at
    // `constant` when they lack it.
    static void input(GLint loc, int at, GLint size, GLsizei stride, size_t base, float constant) {
        if (loc < 0) return;
        if (at < 0) {
            glDisableVertexAttribArray(GLuint(loc));
            glVertexAttrib4f(GLuint(loc), constant, constant, constant, 1.0f);
            return;
        }
        glEnableVertexAttribArray(GLuint(loc));
        glVertexAttribPointer(GLuint(loc), size, GL_FLOAT, GL_FALSE, stride,
                              reinterpret_cast<const void*>(base + size_t(at) * sizeof(float)));
    }
};

void BM_FixtureStageVsClearSwap(benchmark::State& state) {
    testsupport::GlWindow win(kWidth, kHeight);
    if (!win.ok()) {
        state.SkipWithError("no GL context");
        return;
    }
    SDL_GL_SetSwapInterval(0);
    SDL_Window* const previous = g_sdlWindow;
    const int32_t remasterFx = g_pcRemasterFX;
    const float renderScale = g_pcRenderScale;
    // Post-processing off, as in the end-to-end runs whose picture is exact (on a software GL the
    // output pass alone costs many times the frame), and the scene at the window's size, the size the
    // replay draws at.
    g_pcRemasterFX = 0;
    g_pcRenderScale = 1.0f;
    g_sdlWindow = win.window();
    GfxBackendApi capturing = capturingApi();
    gfx_init_with_backend(&capturing, gameGfxImports());
    std::string skip;
    if (!testsupport::stageFramesLoad()) skip = "fixture image did not load";

    // The first frames load the rooms, build the programs and let the view settle; things keep
    // appearing for the first time (counters, the held weapon) until about frame 16, so the replay
    // copies a frame only once the draw count has held for kSteadyFrames, and every draw the
    // backend made in it.
    constexpr int kMinSettleFrames = 30, kMaxSettleFrames = 120, kSteadyFrames = 10;
    ptrdiff_t commands = 0;
    uint64_t stageDraws = 0;
    if (skip.empty()) {
        uint64_t last = 0;
        int steady = 0;
        for (int i = 0; i < kMaxSettleFrames && (i < kMinSettleFrames || steady < kSteadyFrames); ++i) {
            const uint64_t before = gfx_opengl_counters.draw_calls;
            runFrame();
            const uint64_t draws = gfx_opengl_counters.draw_calls - before;
            steady = draws == last ? steady + 1 : 0;
            last = draws;
        }
        s_captured.clear();
        s_capturing = true;
        const uint64_t before = gfx_opengl_counters.draw_calls;
        commands = runFrame();
        stageDraws = gfx_opengl_counters.draw_calls - before;
        s_capturing = false;
        std::memcpy(s_clear, gfx_opengl_clear_color, sizeof s_clear);
    }
    gfx_rapi = &gfx_opengl_api;
    BareReplay replay;
    if (skip.empty() && !replay.init(s_captured)) skip = "the bare replay program did not build";

    // The window loop turns room coverage memory off, the one thing that asks for a scene target in
    // these frames; its own first frames (new draw states for the driver) are not timed.
    const char* const cvgOff = sw::HALVO_DISABLE_ROOM_XLU_CVG_MEMORY.text();
    const std::string cvgOffBefore = cvgOff ? cvgOff : "0";
    auto intoWindow = [&cvgOffBefore](bool on) {
        port_switch_set(sw::HALVO_DISABLE_ROOM_XLU_CVG_MEMORY, on ? "1" : cvgOffBefore.c_str());
    };
    if (skip.empty()) {
        intoWindow(true);
        for (int i = 0; i < kTurnFrames; ++i) runFrame();
        intoWindow(false);
    }

    double replayCovered = 0, stageCovered = 0;
    // The four loops run in turns of kTurnFrames frames each, so that a change in the machine's load
    // falls on all of them alike; each loop's time is the sum over its turns.
    Clock::Sum empty, stage, bare, window;
    uint64_t timedDraws = 0; // the backend's draws over the timed stage frames
    for (auto _ : state) {
        if (!skip.empty()) break;
        // The replay's own first frame (program, buffer growth) is not timed.
        replay.frame(win.window(), s_captured);
        for (int turn = 0; turn < kFrames / kTurnFrames; ++turn) {
            Clock t = Clock::now();
            for (int i = 0; i < kTurnFrames; ++i) {
                glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
                glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
                SDL_GL_SwapWindow(win.window());
            }
            t = empty.add(t);
            const uint64_t before = gfx_opengl_counters.draw_calls;
            for (int i = 0; i < kTurnFrames; ++i) commands = runFrame();
            timedDraws += gfx_opengl_counters.draw_calls - before;
            t = stage.add(t);
            for (int i = 0; i < kTurnFrames; ++i) replay.frame(win.window(), s_captured);
            t = bare.add(t);
            intoWindow(true);
            for (int i = 0; i < kTurnFrames; ++i) runFrame();
            window.add(t);
            intoWindow(false);
        }
        replay.frame(win.window(), s_captured, &replayCovered);
        runFrame(&stageCovered);
    }
    const double emptyMs = empty.wallMsPerFrame(), sceneMs = stage.wallMsPerFrame(), replayMs = bare.wallMsPerFrame();
    const double sceneCpu = stage.cpuMsPerFrame(), replayCpu = bare.cpuMsPerFrame();
    const double coverage = stageCovered > 0 ? replayCovered / stageCovered : 0.0;
    // The timed frames must draw no more than the frame the replay copied, or the floor would be a
    // smaller frame than the ones it is compared with.
    const double timedDrawsPerFrame = double(timedDraws) / kFrames;
    if (skip.empty() && (s_captured.size() < stageDraws || double(s_captured.size()) < timedDrawsPerFrame))
        skip = "the replay holds " + std::to_string(s_captured.size()) + " draws, the frame " +
               std::to_string(stageDraws) + " and the timed frames " + std::to_string(timedDrawsPerFrame) +
               " a frame";
    if (skip.empty() && coverage < 0.95)
        skip = "the replay covers " + std::to_string(coverage) + " of the frame's pixels";
    if (skip.empty()) {
        state.counters["stage_ms_per_frame"] = sceneMs;
        state.counters["clear_swap_ms_per_frame"] = emptyMs;
        state.counters["stage_commands"] = double(commands); // shows the whole frame was built
        state.counters["stage_draws"] = timedDrawsPerFrame;
        state.counters["ratio"] = emptyMs > 0 ? sceneMs / emptyMs : 0.0;
        state.counters["replay_ms_per_frame"] = replayMs;
        state.counters["replay_draws"] = double(s_captured.size());
        state.counters["replay_coverage"] = coverage;
        state.counters["ratio_to_replay"] = replayMs > 0 ? sceneMs / replayMs : 0.0;
        state.counters["cpu_ratio_to_replay"] = replayCpu > 0 ? sceneCpu / replayCpu : 0.0;
        state.counters["window_ms_per_frame"] = window.wallMsPerFrame();
        state.counters["window_ratio_to_replay"] = replayMs > 0 ? window.wallMsPerFrame() / replayMs : 0.0;
        state.counters["window_cpu_ratio_to_replay"] = replayCpu > 0 ? window.cpuMsPerFrame() / replayCpu : 0.0;
    } else {
        state.SkipWithError(skip.c_str());
    }
    testsupport::stageFramesUnload();
    g_sdlWindow = previous;
    g_pcRemasterFX = remasterFx;
    g_pcRenderScale = renderScale;
}
BENCHMARK(BM_FixtureStageVsClearSwap)->Unit(benchmark::kMillisecond)->Iterations(1);

// The same stage frames with an output gamma of 1.4 against gamma 1, in turns: gamma alone switches on
// the output pass (a copy of the window and the output program over it), the cost of a scripted run
// that sets it.
void BM_FixtureStageGammaAgainstGammaOne(benchmark::State& state) {
    testsupport::GlWindow win(kWidth, kHeight);
    if (!win.ok()) {
        state.SkipWithError("no GL context");
        return;
    }
    SDL_GL_SetSwapInterval(0);
    SDL_Window* const previous = g_sdlWindow;
    const int32_t remasterFx = g_pcRemasterFX;
    const float renderScale = g_pcRenderScale, gamma = g_pcVideoGamma;
    g_pcRemasterFX = 0;
    g_pcRenderScale = 1.0f;
    g_sdlWindow = win.window();
    gfx_init(gameGfxImports());
    if (!testsupport::stageFramesLoad()) {
        state.SkipWithError("fixture image did not load");
        return;
    }
    // Settled, with the output pass's program and textures made.
    for (float g : {1.0f, 1.4f})
        for (int i = 0; i < 10; ++i) {
            g_pcVideoGamma = g;
            runFrame();
        }
    Clock::Sum one, other;
    for (auto _ : state) {
        for (int turn = 0; turn < kFrames / kTurnFrames; ++turn) {
            g_pcVideoGamma = 1.0f;
            Clock t = Clock::now();
            for (int i = 0; i < kTurnFrames; ++i) runFrame();
            t = one.add(t);
            g_pcVideoGamma = 1.4f;
            for (int i = 0; i < kTurnFrames; ++i) runFrame();
            other.add(t);
        }
    }
    state.counters["gamma1_ms_per_frame"] = one.wallMsPerFrame();
    state.counters["gamma1.4_ms_per_frame"] = other.wallMsPerFrame();
    state.counters["ratio"] = one.wallMsPerFrame() > 0 ? other.wallMsPerFrame() / one.wallMsPerFrame() : 0.0;
    state.counters["cpu_ratio"] = one.cpuMsPerFrame() > 0 ? other.cpuMsPerFrame() / one.cpuMsPerFrame() : 0.0;
    testsupport::stageFramesUnload();
    g_sdlWindow = previous;
    g_pcRemasterFX = remasterFx;
    g_pcRenderScale = renderScale;
    g_pcVideoGamma = gamma;
}
BENCHMARK(BM_FixtureStageGammaAgainstGammaOne)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
