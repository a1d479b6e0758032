// The OpenGL backend and its generated programs, on a real GL 3.3 core context under Xvfb.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/log/log_budget.h"
#include "renderer/gfx_cc_features.h"
#include "renderer/gfx_opengl.h"
#include "support/gl_window.h"
#include "support/renderer_fixture.h"
#include "support/switches.h"

namespace {

// Packs combiner operands into program ids and uses them to check the GL backend at two levels.
// The ShaderText tests generate GLSL and search the text for lines and their order; the GlBackend
// tests create programs on a 64 by 64 window, draw, and look at pixels, GL state and counters. An
// id and its option bits choose the program, and the program decides how many floats each vertex
// carries. Renderer globals and counters outlive a test, so counters are compared with a value
// taken just before.
uint64_t colour1(int a, int b, int c, int d) { return uint64_t(a) | uint64_t(b) << 4 | uint64_t(c) << 8 | uint64_t(d) << 12; }
// Each operand takes four bits, a in the lowest: colour fills bits 0 to 15, alpha 16 to 31, and
// the tests shift a second cycle up by 32. colour1(8, 0, 1, 0) is 0x0108 and alpha1(9, 0, 1, 0) is
// 0x01090000, together 0x01090108. An operand above 15 would spill into the next field.
uint64_t alpha1(int a, int b, int c, int d) { return colour1(a, b, c, d) << 16; }

class GlBackend : public testsupport::RendererTest {
protected:
    // No frame is started, so the tests draw straight to the window, cleared to opaque black. The
    // viewport covers all of it: device coordinates -1 to 1 become pixels 0 to 64.
    void SetUp() override {
        RendererTest::SetUp();
        ASSERT_TRUE(win.ok()) << win.error();
        gfx_opengl_api.init();
        glViewport(0, 0, 64, 64);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    testsupport::GlWindow win{64, 64};
};

std::string vertexText(uint64_t id0, uint32_t id1) {
    // The returned string is a copy, so the next call may overwrite these static buffers. A fatal
    // gtest assertion cannot stand in a function that returns a value, hence EXPECT.
    static char vs[32768], fs[32768];
    EXPECT_TRUE(gfx_opengl_generate_shader_text(id0, id1, vs, sizeof vs, fs, sizeof fs));
    return vs;
}

std::string fragmentText(uint64_t id0, uint32_t id1) {
    static char vs[32768], fs[32768];
    EXPECT_TRUE(gfx_opengl_generate_shader_text(id0, id1, vs, sizeof vs, fs, sizeof fs));
    return fs;
}

// A full-viewport triangle whose vertices carry position then the given trailing floats.
std::vector<float> bigTriangle(std::initializer_list<float> tail) {
    // The long edge from (3, -1) to (-1, 3) runs through (1, 1), so one triangle covers the whole
    // viewport. The vertices share one tail, so its values stay constant over the picture and
    // reading one pixel is enough.
    std::vector<float> v;
    const float pos[3][2] = {{-1, -1}, {3, -1}, {-1, 3}};
    for (auto& p : pos) {
        v.insert(v.end(), {p[0], p[1], 0.0f, 1.0f});
        v.insert(v.end(), tail);
    }
    return v;
}

} // namespace

TEST(ShaderText, WithoutAlphaAZeroOperandCycleAssignsTheZeroVector) {
    // A cycle computes (a - b) * c + d, so with c and d at 0 the operands 3 and 4 drop out.
    EXPECT_NE(fragmentText(colour1(3, 4, 0, 0), 0).find("texel = vec3(0.0, 0.0, 0.0);"), std::string::npos);
}

TEST(ShaderText, TwoCyclesClampBetweenAndAfter) {
    // The second cycle sits in the upper 32 bits. Between the cycles the value is held only to
    // -1.01..1.01, so a negative intermediate result survives into the second; the cut to 0..1
    // comes last.
    std::string fs = fragmentText(colour1(1, 0, 8, 0) | uint64_t(colour1(13, 0, 2, 0)) << 32, 1u << 4);
    size_t between = fs.find("texel = clamp(texel, -1.01, 1.01);");
    size_t after = fs.find("texel = clamp(texel, 0.0, 1.0);");
    ASSERT_NE(between, std::string::npos);
    ASSERT_NE(after, std::string::npos);
    EXPECT_LT(between, after);
}

TEST(ShaderText, FogComesBeforeTheTextureEdgeAlphaTest) {
    std::string fs = fragmentText(colour1(8, 0, 1, 0) | alpha1(9, 0, 1, 0), SHADER_OPT_ALPHA | SHADER_OPT_FOG |
                                                                              SHADER_OPT_TEXTURE_EDGE);
    size_t fog = fs.find("vFog.a");
    size_t edge = fs.find("if (texel.a > 0.19) texel.a = 1.0; else discard;");
    ASSERT_NE(fog, std::string::npos);
    ASSERT_NE(edge, std::string::npos);
    // Fog changes only rgb, while the edge test sets alpha to 1 or discards: 0.2 is kept, 0.19 is
    // not. A missing mix fails here too, since npos is larger than a real position.
    EXPECT_LT(fs.find("mix(texel.rgb, vFog.rgb, vFog.a)"), edge);
}

TEST(ShaderText, NoiseUniformsWhenOnlyTheAlphaHalfUsesNoise) {
    // Operand 14 stands only in the alpha half. A generator that looked for noise in the colour
    // operands alone would leave these uniforms undeclared.
    std::string fs = fragmentText(colour1(0, 0, 0, 1) | alpha1(0, 0, 0, 14), SHADER_OPT_ALPHA);
    EXPECT_NE(fs.find("uniform int frame_count;"), std::string::npos);
    EXPECT_NE(fs.find("uniform int window_height;"), std::string::npos);
}

TEST(ShaderText, ClipZIsScaledOnlyWithoutDepthClamp) {
    // The generator reads this global when it writes the text, so one id gives two different
    // vertex shaders.
    g_depth_clamp_enabled = false;
    EXPECT_NE(vertexText(colour1(0, 0, 0, 1), 0).find("gl_Position.z *= 0.3;"), std::string::npos);
    g_depth_clamp_enabled = true;
    EXPECT_EQ(vertexText(colour1(0, 0, 0, 1), 0).find("gl_Position.z *= 0.3;"), std::string::npos);
}

// The three-point filter's nearest threshold: set at all, the switch applies (1 when its text is
// no number or NaN), clamped to 0..4; the non-edge switch, when a number, applies to programs
// without texture edge.
TEST(ShaderText, TheNearestThresholdsComeFromTheirSwitches) {
    struct Case {
        const char* all;     // null: unset
        const char* nonEdge; // null: unset
        const char* edge;    // the threshold of a program with texture edge
        const char* plain;   // and of one without
    };
    // With the second switch unset, the plain program follows the first: 2.5 gives 2.5 for both. 9
    // is cut to 4, -1 to 0 and inf to 4. From 0.75y the leading number is taken, while abc and nan
    // fall back to 1.
    const Case cases[] = {
        {nullptr, nullptr, "1.000000000", "1.000000000"}, {"2.5", nullptr, "2.500000000", "2.500000000"},
        {"9", nullptr, "4.000000000", "4.000000000"},     {"abc", "0.5", "1.000000000", "0.500000000"},
        {"nan", "-1", "1.000000000", "0.000000000"},      {"", "x", "1.000000000", "1.000000000"},
        {"0.75y", "inf", "0.750000000", "4.000000000"},
    };
    // Takes 11 characters, the length of a threshold such as 2.500000000. Without the filter line
    // it returns none, which matches no expected value.
    const auto threshold = [](uint32_t id1) {
        const std::string fs = fragmentText(colour1(8, 0, 1, 0), id1);
        const std::string head = "if (max(footprint.x, footprint.y) < ";
        const size_t at = fs.find(head);
        return at == std::string::npos ? std::string("none") : fs.substr(at + head.size(), 11);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.all ? c.all : "unset") + " / " + (c.nonEdge ? c.nonEdge : "unset"));
        testsupport::setSwitch("HALVO_DIAG_Ostra_FILTER_NEAREST_THRESHOLD", c.all);
        testsupport::setSwitch("HALVO_DIAG_Ostra_FILTER_NON_TEXEDGE_NEAREST_THRESHOLD", c.nonEdge);
        // Earlier cases have already logged from this area; without the reset its budget could
        // swallow the line looked for below.
        logBudgetReset(LogArea::Renderer);
        testing::internal::CaptureStdout();
        EXPECT_EQ(threshold(SHADER_OPT_TEXEL0_3POINT | SHADER_OPT_TEXTURE_EDGE), c.edge);
        const std::string said = testing::internal::GetCapturedStdout();
        EXPECT_EQ(threshold(SHADER_OPT_TEXEL0_3POINT), c.plain);
        // Announced whenever the switch is set, with the threshold taken.
        const std::string line = std::string("[tolvex] DIAG Ostra FILTER NEAREST THRESHOLD value=") +
                                 std::string(c.edge).substr(0, 8) + " (HALVO_DIAG_Ostra_FILTER_NEAREST_THRESHOLD)\n";
        // The message prints six decimals where the shader has nine, hence the first 8 characters
        // of the edge value, such as 2.500000.
        EXPECT_EQ(said.find(line) != std::string::npos, c.all != nullptr) << said;
    }
    // No fixture is here to undo the switches, and a threshold left set would change three-point
    // programs generated later.
    testsupport::clearSwitches(
        {"HALVO_DIAG_Ostra_FILTER_NEAREST_THRESHOLD", "HALVO_DIAG_Ostra_FILTER_NON_TEXEDGE_NEAREST_THRESHOLD"});
}

TEST(ShaderText, AnOverflowingBufferFailsTheText) {
    // Neither shader fits in 64 bytes, and text that was cut off must be reported as a failure.
    char vs[64], fs[64];
    EXPECT_FALSE(gfx_opengl_generate_shader_text(colour1(1, 2, 3, 4), SHADER_OPT_FOG, vs, sizeof vs, fs, sizeof fs));
}

TEST_F(GlBackend, EveryRepresentativeProgramLinks) {
    const uint64_t ids[] = {
        0,
        colour1(8, 0, 1, 0) | alpha1(9, 0, 1, 0),
        colour1(8, 10, 2, 10) | alpha1(9, 11, 3, 11),
        colour1(1, 2, 3, 4) | alpha1(5, 6, 7, 1),
        colour1(8, 0, 1, 0) | alpha1(9, 0, 1, 0) | uint64_t(colour1(13, 0, 2, 0) | alpha1(13, 0, 2, 0)) << 32,
        colour1(14, 0, 8, 0) | alpha1(14, 0, 9, 0),
        colour1(12, 0, 0, 11) | alpha1(0, 0, 0, 12),
    };
    const uint32_t options[] = {
        0,
        SHADER_OPT_ALPHA,
        SHADER_OPT_ALPHA | SHADER_OPT_FOG | SHADER_OPT_TEXTURE_EDGE | SHADER_OPT_NOISE,
        SHADER_OPT_2CYC | SHADER_OPT_TEXEL0_CLAMP_S | SHADER_OPT_TEXEL0_CLAMP_T | SHADER_OPT_TEXEL1_CLAMP_T,
        SHADER_OPT_TEXEL0_MASK_S | SHADER_OPT_TEXEL0_MASK_T | SHADER_OPT_TEXEL1_MASK_S,
        SHADER_OPT_TEXEL0_3POINT | SHADER_OPT_TEXEL1_3POINT | SHADER_OPT_TEXEL0_MASK_T,
        SHADER_OPT_ALPHA | SHADER_OPT_TEXEL0_3POINT | SHADER_OPT_ALWAYS_3POINT | SHADER_OPT_TEXEL0_CLAMP_S,
        SHADER_OPT_WORLD_POS | SHADER_OPT_RELIGHT | SHADER_OPT_SUN_SHADOW,
        SHADER_OPT_ALPHA | SHADER_OPT_MEMORY_BLEND,
        SHADER_OPT_ALPHA | SHADER_OPT_COVERAGE | SHADER_OPT_MEMORY_BLEND,
        SHADER_OPT_ALPHA | SHADER_OPT_COLOR_SCALE | SHADER_OPT_ALPHA_SCALE | SHADER_OPT_ZERO_ALPHA |
            SHADER_OPT_CVG_WRAP_THIN | SHADER_OPT_ALPHA_FROM_INTENSITY,
        SHADER_OPT_COLOR_SCALE | SHADER_OPT_NOPERSP_TEXCOORD | SHADER_OPT_NOPERSP_INPUTS | SHADER_OPT_NOPERSP_FOG |
            SHADER_OPT_FOG,
    };
    // Seven ids with twelve option sets make 84 programs. Some pairs do not match, such as a
    // two-cycle id without SHADER_OPT_2CYC, and these must link as well.
    for (uint64_t id0 : ids) {
        for (uint32_t id1 : options) {
            uint64_t before = gfx_opengl_counters.program_failures;
            GfxShaderProgram* p = gfx_opengl_api.create_and_load_new_shader(id0, id1);
            ASSERT_NE(p, nullptr);
            // A program that fails to compile still comes back as a usable fallback, so a non-null
            // pointer would not give the failure away; the counter does.
            EXPECT_EQ(gfx_opengl_counters.program_failures, before) << std::hex << id0 << " " << id1;
            GLint linked = GL_FALSE;
            glGetProgramiv(p->program, GL_LINK_STATUS, &linked);
            EXPECT_EQ(linked, GL_TRUE) << std::hex << id0 << " " << id1;
        }
    }
}

TEST_F(GlBackend, GeneratedProgramDrawsItsShadeInput) {
    const uint64_t id0 = colour1(0, 0, 0, 1); // colour = input 1
    GfxShaderProgram* p = gfx_opengl_api.create_and_load_new_shader(id0, 0);
    // Four floats of position and three of colour: without the alpha option the input carries rgb
    // only.
    ASSERT_EQ(p->num_floats, 7);
    EXPECT_EQ(gfx_opengl_api.lookup_shader(id0, 0), p);
    gfx_opengl_api.set_depth_mode(false, false, false, false, 0);
    gfx_opengl_api.set_blend_mode(0);
    std::vector<float> v = bigTriangle({1.0f, 0.5f, 0.0f});
    uint64_t draws = gfx_opengl_counters.draw_calls;
    gfx_opengl_api.draw_triangles(v.data(), v.size(), 1);
    EXPECT_EQ(gfx_opengl_counters.draw_calls, draws + 1);
    glFinish();
    uint32_t px = win.readPixel(20, 20);
    EXPECT_EQ(px >> 24, 255u);
    // 0.5 * 255 is 127.5, which may be stored as 127 or 128.
    EXPECT_NEAR(int((px >> 16) & 0xFF), 128, 1);
    EXPECT_EQ((px >> 8) & 0xFF, 0u);
}

// Every draw's vertices go into one buffer whose storage only grows: draws of different vertex sizes
// share it, a draw larger than the storage grows it once, and a draw that no longer fits behind the
// last one starts again at the front, each drawing its own vertices.
TEST_F(GlBackend, DrawsShareOneVertexBufferThatOnlyGrows) {
    GfxShaderProgram* rgb = gfx_opengl_api.create_and_load_new_shader(colour1(0, 0, 0, 1), 0);
    GfxShaderProgram* rgba = gfx_opengl_api.create_and_load_new_shader(colour1(0, 0, 0, 1) | alpha1(0, 0, 0, 1),
                                                                       SHADER_OPT_ALPHA);
    ASSERT_EQ(rgb->num_floats, 7);
    ASSERT_EQ(rgba->num_floats, 8);
    gfx_opengl_api.set_depth_mode(false, false, false, false, 0);
    gfx_opengl_api.set_blend_mode(0);
    const uint64_t allocations = gfx_opengl_counters.vertex_buffer_allocations;
    // The triangle count follows from the program's vertex size: 21 floats at 7 per vertex are one
    // triangle. load_shader is needed because creating the second program made that one current.
    auto draw = [](GfxShaderProgram* p, std::vector<float> v) {
        gfx_opengl_api.load_shader(p);
        gfx_opengl_api.draw_triangles(v.data(), v.size(), v.size() / (3 * p->num_floats));
        glFinish();
    };
    draw(rgb, bigTriangle({1, 0, 0}));
    EXPECT_EQ(win.readPixel(20, 20), 0xFF0000FFu);
    draw(rgba, bigTriangle({0, 1, 0, 1})); // 32-byte vertices after 28-byte ones
    EXPECT_EQ(win.readPixel(20, 20), 0x00FF00FFu);

    // Over 4 MiB of invisible triangles, then a blue one: twice, the second from the front again.
    std::vector<float> big;
    // A triangle takes 84 bytes, so 4 MiB hold 49932 whole ones; 100 more make 50032 triangles, or
    // 4202688 bytes. Their three equal vertices enclose no area, so they fill the buffer without
    // covering a pixel.
    const size_t hidden = (size_t(4) << 20) / (3 * 7 * sizeof(float)) + 100;
    for (size_t t = 0; t < hidden; ++t)
        for (int k = 0; k < 3; ++k) big.insert(big.end(), {0.5f, 0.5f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f});
    // The visible triangle stands at the very end, so its colour shows only if all the data
    // arrived. It is magenta first and blue second, so stale vertices from the first draw would
    // show.
    for (float c : {1.0f, 0.0f}) {
        std::vector<float> v = big;
        const std::vector<float> last = bigTriangle({c, 0, 1});
        v.insert(v.end(), last.begin(), last.end());
        draw(rgb, v);
        EXPECT_EQ(win.readPixel(20, 20), c ? 0xFF00FFFFu : 0x0000FFFFu);
    }
    draw(rgba, bigTriangle({1, 1, 0, 1}));
    EXPECT_EQ(win.readPixel(20, 20), 0xFFFF00FFu);
    // The first draw's storage and the one growth for the large draws.
    EXPECT_EQ(gfx_opengl_counters.vertex_buffer_allocations - allocations, 2u);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GlBackend, TexturedProgramSamplesTheUploadedTexels) {
    uint32_t tex = gfx_opengl_api.new_texture();
    gfx_opengl_api.select_texture(0, tex);
    // Four equal green texels: neither the filter nor the exact coordinate affects the result.
    const uint8_t texels[4 * 4] = {0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255};
    ASSERT_TRUE(gfx_opengl_api.upload_texture(texels, 2, 2));
    gfx_opengl_api.set_sampler_parameters(0, false, 0, 0);
    GfxShaderProgram* p = gfx_opengl_api.create_and_load_new_shader(colour1(0, 0, 0, 8), 0);
    ASSERT_EQ(p->num_floats, 6);
    std::vector<float> v = bigTriangle({0.25f, 0.25f});
    gfx_opengl_api.draw_triangles(v.data(), v.size(), 1);
    glFinish();
    EXPECT_EQ(win.readPixel(10, 10), 0x00FF00FFu);
}

TEST_F(GlBackend, ACompileFailureDrawsWithTheFallbackAndIsNotRetried) {
    // A lone "none" operand in a colour-only cycle cannot be assigned to a vec3.
    const uint64_t bad = colour1(0, 0, 0, 15);
    uint64_t failures = gfx_opengl_counters.program_failures;
    GfxShaderProgram* p = gfx_opengl_api.create_and_load_new_shader(bad, 0);
    ASSERT_NE(p, nullptr);
    // The caller still gets a program to draw with, and the failure is counted once. The lookup
    // below finds the same object under the bad id, so it need not be compiled again.
    EXPECT_EQ(gfx_opengl_counters.program_failures, failures + 1);
    EXPECT_NE(p->program, 0u);
    EXPECT_EQ(gfx_opengl_api.lookup_shader(bad, 0), p);
    std::vector<float> v = bigTriangle({});
    gfx_opengl_api.draw_triangles(v.data(), v.size(), 1);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GlBackend, DepthModesFollowTheZModeTable) {
    GLint func = 0;
    GLfloat factor = 0, units = 0;
    // LEQUAL lets a decal pass at the depth of the surface it lies on, and the negative offset
    // pulls it slightly nearer, so rounding does not let the surface win in places.
    gfx_opengl_api.set_depth_mode(true, true, true, false, 0xC00);
    glGetIntegerv(GL_DEPTH_FUNC, &func);
    glGetFloatv(GL_POLYGON_OFFSET_FACTOR, &factor);
    glGetFloatv(GL_POLYGON_OFFSET_UNITS, &units);
    EXPECT_EQ(func, GL_LEQUAL);
    EXPECT_TRUE(glIsEnabled(GL_POLYGON_OFFSET_FILL));
    EXPECT_EQ(factor, -2.0f);
    EXPECT_EQ(units, -2.0f);

    // Test off changes nothing else: the decal offset stays.
    gfx_opengl_api.set_depth_mode(false, true, true, false, 0);
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_TRUE(glIsEnabled(GL_POLYGON_OFFSET_FILL));

    gfx_opengl_api.set_depth_mode(true, false, true, false, 0x400);
    EXPECT_FALSE(glIsEnabled(GL_POLYGON_OFFSET_FILL));
    GLboolean mask = GL_TRUE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
    EXPECT_EQ(mask, GL_FALSE);

    // GL writes no depth while GL_DEPTH_TEST is off, so writing without a comparison needs the
    // test on with GL_ALWAYS.
    gfx_opengl_api.set_depth_mode(true, true, false, false, 0x800);
    glGetIntegerv(GL_DEPTH_FUNC, &func);
    EXPECT_EQ(func, GL_ALWAYS);
}

TEST_F(GlBackend, BlendModesSetTheirGlState) {
    GLint src = 0, dst = 0;
    // These factors multiply the two colours: 0.5 over 0.4 gives 0.2.
    gfx_opengl_api.set_blend_mode(2);
    glGetIntegerv(GL_BLEND_SRC_RGB, &src);
    glGetIntegerv(GL_BLEND_DST_RGB, &dst);
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_EQ(src, GL_DST_COLOR);
    EXPECT_EQ(dst, GL_ZERO);
    // Mode 5 blends in the shader against a snapshot of the framebuffer; with GL blending on as
    // well, the colour would be mixed twice.
    gfx_opengl_api.set_blend_mode(5);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_TRUE(g_blend_alpha_zlu_memory);

    // Alpha to coverage only with a multisampled scene target.
    g_scene_target_multisampled = false;
    gfx_opengl_api.set_blend_mode(3);
    EXPECT_FALSE(glIsEnabled(GL_SAMPLE_ALPHA_TO_COVERAGE));
    g_scene_target_multisampled = true;
    // The mode is the same as before but the target flag has changed. Skipping a repeated mode as
    // already set would leave coverage off here.
    gfx_opengl_api.set_blend_mode(3);
    EXPECT_TRUE(glIsEnabled(GL_SAMPLE_ALPHA_TO_COVERAGE));
    gfx_opengl_api.set_blend_mode(1);
    EXPECT_FALSE(glIsEnabled(GL_SAMPLE_ALPHA_TO_COVERAGE));
    g_scene_target_multisampled = false;
}

TEST_F(GlBackend, SamplerWrapClampBeatsMirror) {
    uint32_t tex = gfx_opengl_api.new_texture();
    gfx_opengl_api.select_texture(1, tex);
    // 3 holds the mirror bit 1 and the clamp bit 2; 1 is mirror alone. The queries below read the
    // active texture unit, so unit 1 must still be active.
    gfx_opengl_api.set_sampler_parameters(1, true, 3, 1);
    GLint s = 0, t = 0, mag = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &s);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &t);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &mag);
    EXPECT_EQ(s, GL_CLAMP_TO_EDGE);
    EXPECT_EQ(t, GL_MIRRORED_REPEAT);
    EXPECT_EQ(mag, GL_LINEAR);
}

TEST_F(GlBackend, UploadRefusesImpossibleSizesWithoutTouchingGl) {
    uint8_t px[4] = {};
    // px holds one texel, so the refusal has to come before the pixels are read: 4097 by 1 would
    // need 16388 bytes.
    EXPECT_FALSE(gfx_opengl_api.upload_texture(px, 4097, 1));
    EXPECT_FALSE(gfx_opengl_api.upload_texture(px, 1, 0));
    EXPECT_FALSE(gfx_opengl_api.upload_texture(nullptr, 1, 1));
    gfx_opengl_api.select_texture(0, gfx_opengl_api.new_texture());
    EXPECT_TRUE(gfx_opengl_api.upload_texture(px, 1, 1));
}

TEST_F(GlBackend, ReadFramebufferReturnsTheClearedColour) {
    glClearColor(1.0f, 0.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    // Twelve bytes for two rows of 6. GL's default pack alignment of 4 would pad the first row to
    // 8 and write 14 bytes, so the rows must come without padding.
    uint8_t rgb[2 * 2 * 3] = {};
    ASSERT_TRUE(gfx_opengl_api.read_framebuffer_rgb(3, 3, 2, 2, rgb));
    EXPECT_EQ(rgb[0], 255);
    EXPECT_EQ(rgb[1], 0);
    EXPECT_EQ(rgb[2], 255);
    EXPECT_FALSE(gfx_opengl_api.read_framebuffer_rgb(0, 0, 0, 2, rgb));
}

TEST(SnapshotRect, ClipsAtTheViewportEdgeWithAThreePixelMargin) {
    // Ten floats a vertex: position then the three corners in device coordinates.
    const GfxViewportRect vp{0, 0, 100, 100};
    // Corners from x = -1.04 (2 pixels left of the edge) to x = -0.5.
    float v[30] = {};
    const float corners[6] = {-1.04f, -0.5f, -0.5f, -0.5f, -0.5f, 0.0f};
    // Each vertex repeats all three corners in floats 4 to 9. With 100 pixels for -1..1, x runs
    // from -2 to 25 and y from 25 to 50. The margin of 3 widens that to -5..28 and 22..53, and the
    // left side is then cut to 0.
    for (int i = 0; i < 3; ++i) std::copy(corners, corners + 6, v + i * 10 + 4);
    GfxViewportRect r;
    ASSERT_TRUE(gfx_opengl_compute_tri_snapshot_rect(v, 30, 1, 0, vp, &r));
    EXPECT_EQ(r.x, 0);
    EXPECT_EQ(r.y, 22);
    EXPECT_EQ(r.x + r.width, 28);
    EXPECT_EQ(r.y + r.height, 53);

    EXPECT_FALSE(gfx_opengl_compute_tri_snapshot_rect(v, 27, 1, 0, vp, &r)) << "nine floats carry no corners";
    // Comparisons with NaN are false, so clipping alone could not bound such a corner.
    v[4] = std::nanf("");
    EXPECT_FALSE(gfx_opengl_compute_tri_snapshot_rect(v, 30, 1, 0, vp, &r));
}

TEST_F(GlBackend, PerTriangleSnapshotModeDrawsEachTriangleAfterItsOwnSnapshot) {
    testsupport::setSwitch("HALVO_XLU_SNAPSHOT_MODE", "tri");
    GfxShaderProgram* p = gfx_opengl_api.create_and_load_new_shader(colour1(0, 0, 0, 1) | alpha1(0, 0, 0, 1),
                                                                    SHADER_OPT_ALPHA | SHADER_OPT_MEMORY_BLEND);
    ASSERT_TRUE(p->uses_memory_framebuffer);
    gfx_opengl_api.set_blend_mode(5);
    std::vector<float> v;
    // The triangles cover the same pixels, so each later one has to blend with what the earlier
    // ones left; a single snapshot for the batch would show them all the old picture.
    for (int t = 0; t < 3; ++t) {
        std::vector<float> one = bigTriangle({0.5f, 0.5f, 0.5f, 1.0f});
        v.insert(v.end(), one.begin(), one.end());
    }
    uint64_t draws = gfx_opengl_counters.draw_calls, snaps = gfx_opengl_counters.snapshots;
    gfx_opengl_api.draw_triangles(v.data(), v.size(), 3);
    EXPECT_EQ(gfx_opengl_counters.draw_calls - draws, 3u);
    EXPECT_EQ(gfx_opengl_counters.snapshots - snaps, 3u);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GlBackend, StencilCoverageClampsItsIncrementAndIsOffWithoutTheExperiment) {
    GfxShaderProgram* p = gfx_opengl_api.create_and_load_new_shader(colour1(0, 0, 0, 1) | alpha1(0, 0, 0, 1),
                                                                    SHADER_OPT_ALPHA);
    ASSERT_NE(p, nullptr);
    // This test sets neither stencil switch, so one ordinary draw is expected.
    gfx_opengl_api.set_blend_mode(4);
    std::vector<float> v = bigTriangle({0.5f, 0.5f, 0.5f, 1.0f});
    uint64_t draws = gfx_opengl_counters.draw_calls;
    gfx_opengl_api.draw_triangles(v.data(), v.size(), 1);
    EXPECT_EQ(gfx_opengl_counters.draw_calls - draws, 1u) << "mode 4 draws like mode 1 without the experiment";
}

TEST_F(GlBackend, StencilCoverageIncrementAboveEightUsesEightPasses) {
    testsupport::setSwitch("HALVO_DIAG_XLU_COVERAGE_STENCIL_CC", "1");
    // 20 is limited to 8 coverage passes; without the limit the count would be 21 draws, not 9.
    testsupport::setSwitch("HALVO_DIAG_XLU_COVERAGE_STENCIL_INCREMENT", "20");
    gfx_opengl_api.create_and_load_new_shader(colour1(0, 0, 0, 1) | alpha1(0, 0, 0, 1), SHADER_OPT_ALPHA);
    gfx_opengl_api.set_blend_mode(4);
    std::vector<float> v = bigTriangle({0.5f, 0.5f, 0.5f, 1.0f});
    uint64_t draws = gfx_opengl_counters.draw_calls;
    gfx_opengl_api.draw_triangles(v.data(), v.size(), 1);
    EXPECT_EQ(gfx_opengl_counters.draw_calls - draws, 9u) << "one colour pass and eight coverage passes";
    // Left enabled, the stencil test would also filter the draws that follow.
    EXPECT_FALSE(glIsEnabled(GL_STENCIL_TEST));
}
