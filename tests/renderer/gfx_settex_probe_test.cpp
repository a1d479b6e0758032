// The textured-triangle pixel probe through the recording backend: its gate, its line, and the CPU
// model's samples and predictions for the probed pixel.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "renderer/gfx_backend_recording.h"
#include "renderer/gfx_batch.h"
#include "renderer/gfx_diag_probe.h"
#include "renderer/gfx_emit.h"
#include "renderer/gfx_frame.h"
#include "renderer/gfx_geometry.h"
#include "renderer/gfx_settex.h"
#include "renderer/gfx_state.h"
#include "support/renderer_fixture.h"
#include "support/switches.h"
#include "support/text_lines.h"

namespace {

using testsupport::setSwitch;
using Json = nlohmann::ordered_json;

// Drives the real triangle emission against a recording backend and checks the JSON line that the
// probe writes for one framebuffer pixel. SetUp fills the backend's answers, the trace switches
// and a bound texture; a test then changes one of these, emits one triangle while the error text
// is captured, and parses the tagged lines. Everything passes through renderer globals, so
// switches, binding and program answers must be in place before the triangle is emitted. The
// framebuffer is twice the 320 x 240 logical screen in which the target pixel is given.
constexpr int kFbW = 640, kFbH = 480;
// Texel0 times shade, one cycle.
constexpr uint64_t kModulateWord = 1u | 15u << 4 | 4u << 8 | 7u << 13 | 1u << 16 | 7u << 19 | 4u << 22 | 7u << 25;

// Static storage, so the command address handed to the diagnostics stays valid throughout a test.
uint8_t s_cmds[8];
// Framebuffer reads that still succeed in failing_: negative means no limit, 0 makes the next read
// fail, and a positive count drops by one with each read.
int s_readsLeft = -1;

class SettexProbe : public testsupport::RendererTest {
protected:
    void SetUp() override {
        RendererTest::SetUp();
        gfx_init_with_backend(&gfx_recording_api, testsupport::rendererGameImports());
        gfx_recording_reset();
        GfxRecordingAnswers& a = gfx_recording_answers();
        a.fb_w = kFbW;
        a.fb_h = kFbH;
        // The buffer holds three bytes for each pixel and one constant colour, so the colour read
        // before the draw is (60, 70, 80) wherever the target lies.
        a.fb_rgb.assign(size_t(kFbW) * kFbH * 3, 0);
        for (size_t i = 0; i < a.fb_rgb.size(); i += 3) a.fb_rgb[i] = 60, a.fb_rgb[i + 1] = 70, a.fb_rgb[i + 2] = 80;
        // The program samples unit 0 alone unless a test turns unit 1 on. The combiner is
        // evaluated only with both units sampled, so this default gives the line without an
        // evaluation.
        a.program_textures[0] = true;
        a.program_textures[1] = false;
        gfx_current_dimensions = GfxDimensions{kFbW, kFbH, 4.0f / 3.0f};
        buf_vbo_len = buf_vbo_num_tris = 0;
        zcu.modelview_depth = 1;
        g_diag_current_cmd_addr = &s_cmds[0];
        g_frame_count_diag = 1;
        zlu.combine_mode = kModulateWord;
        zlu.other_mode_h = 1u << 19; // point filter, no perspective halving
        s_readsLeft = -1;
        // A copy of the recording backend that differs only in the framebuffer read. It is merely
        // prepared here; a test has to point gfx_rapi at it. The lambda captures nothing, which is
        // why its counter lives at file level.
        failing_ = gfx_recording_api;
        failing_.read_framebuffer_rgb = [](int x, int y, int w, int h, uint8_t* out) {
            if (s_readsLeft == 0) return false;
            if (s_readsLeft > 0) s_readsLeft--;
            return gfx_recording_api.read_framebuffer_rgb(x, y, w, h, out);
        };
        // Spec 1 turns the probe on for the one triangle that a test emits. Pixel (10, 200) is
        // near the lower left corner, well inside that triangle.
        setSwitch("HALVO_TRACE_SETTEX_PIXEL", "1");
        setSwitch("HALVO_TRACE_SETTEX_PIXEL_X", "10");
        setSwitch("HALVO_TRACE_SETTEX_PIXEL_Y", "200");
        bind(12, 8, 4);
    }
    void TearDown() override {
        buf_vbo_len = buf_vbo_num_tris = 0;
        g_diag_current_cmd_addr = nullptr;
        settex_active = false;
        // The global points into copy_, which is destroyed with the fixture, so it is cleared
        // before anything later can read it.
        settex_rgba_pixels = nullptr;
        settex_rgba_w = settex_rgba_h = 0;
        RendererTest::TearDown();
    }

    // Binds texture `number` (w x h) with a copy whose texel (x, y) is (x * 16, y * 16, 99, 255).
    void bind(int32_t number, uint32_t w, uint32_t h) {
        // Assigning may move the storage, so the global pointer is taken again below on each bind.
        // Channel values wrap at 256, so texels are distinct along an axis only up to 16 of them;
        // the 8 x 4 texture stays within that, and the larger ones are used only to count lines.
        copy_.assign(size_t(w) * h * 4, 0);
        for (uint32_t y = 0; y < h; y++)
            for (uint32_t x = 0; x < w; x++) {
                uint8_t* t = &copy_[(size_t(y) * w + x) * 4];
                t[0] = uint8_t(x * 16);
                t[1] = uint8_t(y * 16);
                t[2] = 99;
                t[3] = 255;
            }
        settex_active = true;
        settex_texturenum = number;
        settex_tex_w = static_cast<float>(w);
        settex_tex_h = static_cast<float>(h);
        settex_rgba_pixels = copy_.data();
        settex_rgba_w = w;
        settex_rgba_h = h;
    }

    // The lower-left half of the screen, the texture stretched over the whole screen.
    static void emitLowerLeft() {
        // Clip coordinates with w = 1, so they are also the normalised device coordinates.
        const float p[3][2] = {{-1, -1}, {1, -1}, {-1, 1}};
        GfxLoadedVertex v[3]{};
        for (int i = 0; i < 3; i++) {
            v[i].x = p[i][0];
            v[i].y = p[i][1];
            v[i].z = 0.5f;
            v[i].w = 1.0f;
            // Texture coordinates carry 32 units to the texel: on an 8-wide texture u runs from 0
            // to 8 x 32 = 256. v is flipped because clip y points up while texture rows run down,
            // so the bottom edge gets the full height.
            v[i].u = (p[i][0] + 1) / 2 * settex_tex_w * 32;
            v[i].v = (1 - p[i][1]) / 2 * settex_tex_h * 32;
            // White, opaque shade makes texel0 times shade equal to texel0, so the predictions can
            // be compared with the texels directly.
            v[i].r = v[i].g = v[i].b = v[i].a = 255;
        }
        GfxTriMetrics m{};
        // The metrics are computed first because the emitter takes them as an input.
        gfx_tri_compute_ndc_metrics(&v[0], &v[1], &v[2], &m);
        gfx_emit_accepted_triangle(&v[0], &v[1], &v[2], 0, 0, &m);
    }
    // Keeps only lines that begin with the tag and parses what follows it, so the banner and other
    // diagnostics are ignored. A malformed line makes the parse throw and fails the test.
    static std::vector<Json> lines(const std::string& err) {
        std::vector<Json> out;
        const std::string tag = "[SETTEX-PIXEL] ";
        for (const std::string& l : testsupport::linesOf(err))
            if (l.rfind(tag, 0) == 0) out.push_back(Json::parse(l.substr(tag.size())));
        return out;
    }
    // Gives the keys in the order they were written, which holds because Json is the ordered
    // variant; the plain nlohmann type would sort them.
    static std::vector<std::string> keysOf(const Json& j) {
        std::vector<std::string> k;
        for (auto it = j.begin(); it != j.end(); ++it) k.push_back(it.key());
        return k;
    }

    // Owns the pixels behind settex_rgba_pixels, so it must not be resized without binding again.
    std::vector<uint8_t> copy_;
    GfxBackendApi failing_{};
};

// The keys present whatever the outcome of the framebuffer reads, in the order of the line. A
// failed read ends the line after the last of them.
const std::vector<std::string> kHeadKeys = {
    "status", "frame", "tri",  "serial", "target", "fb",    "gl",   "inside",    "bary", "drawclass", "dl_room",
    "dl",     "cmd",   "cc",   "effcc",  "opts",   "raw",   "effmode", "omh",    "geom", "depth",     "mode",
    "blend",  "api_blend", "rect", "texnum", "wh", "screen_bbox"};
// The keys that follow the head only when the status is ok.
const std::vector<std::string> kOkKeys = {
    "src_valid", "sample_valid", "lod", "uv0", "xy0", "t0n", "t0l", "t0p", "uv1", "xy1", "t1n", "t1l", "t1p",
    "shade", "fog", "shaderN_comb", "shaderN_frag", "shaderL_comb", "shaderL_frag", "shaderP_comb", "shaderP_frag",
    "pre", "post", "pred_alpha", "post_delta_alpha", "pred_zlu", "post_delta_zlu", "delta", "changed"};

// With unit 1 unused, unit 0 still reports its samples while src_valid stays 0 and the fragments
// stay zero. The banner is checked too: it shows the values for switches left unset, such as a
// budget of 64 and a wildcard for number and size.
TEST_F(SettexProbe, TexelZeroOnlyCombinerShowsUnitZeroAndNoEvaluation) {
    const std::string err = testsupport::captured([] { emitLowerLeft(); });
    EXPECT_NE(err.find("[tolvex] TRACE SETTEX PIXEL spec=1 after=0 budget=64 texnum=* texsize=* target=10,200 "
                       "(HALVO_TRACE_SETTEX_PIXEL)\n"),
              std::string::npos)
        << err;
    const auto ls = lines(err);
    ASSERT_EQ(ls.size(), 1u) << err;
    const Json& j = ls[0];
    std::vector<std::string> want = kHeadKeys;
    want.insert(want.end(), kOkKeys.begin(), kOkKeys.end());
    EXPECT_EQ(keysOf(j), want);
    EXPECT_EQ(j["status"], "ok");
    EXPECT_EQ(j["texnum"], 12);
    EXPECT_EQ(j["wh"], Json::array({8, 4}));
    EXPECT_EQ(j["inside"], 1);
    EXPECT_EQ(j["src_valid"], 0);
    EXPECT_EQ(j["sample_valid"], Json::array({1, 0}));
    // Logical (10.5, 200.5) of 320 x 240 on an 8 x 4 texture: texel (0, 3).
    EXPECT_EQ(j["xy0"], Json::array({0, 3}));
    EXPECT_EQ(j["t0n"], Json::array({0, 48, 99, 255}));
    // The coordinate is reported normalised to the texture: 10.5 / 320 is about 0.0328, which on 8
    // texels is 0.26 and so falls in column 0.
    EXPECT_NEAR(j["uv0"][0].get<double>(), 10.5 / 320, 1e-5);
    EXPECT_EQ(j["t1n"], Json::array({0, 0, 0, 0}));
    EXPECT_EQ(j["shade"], Json::array({255, 255, 255, 255}));
    EXPECT_EQ(j["shaderL_frag"], Json::array({0, 0, 0, 0}));
    EXPECT_EQ(j["pre"], Json::array({60, 70, 80}));
}

TEST_F(SettexProbe, BothUnitsSampledEvaluateTheCombinerAndPredictTheBlend) {
    gfx_recording_answers().program_textures[1] = true;
    const auto ls = lines(testsupport::captured([] { emitLowerLeft(); }));
    ASSERT_EQ(ls.size(), 1u);
    const Json& j = ls[0];
    EXPECT_EQ(j["src_valid"], 1);
    EXPECT_EQ(j["sample_valid"], Json::array({1, 1}));
    // White shade and no alpha option: each fragment is its texel0 filter's colour, opaque.
    const std::pair<const char*, std::string> filters[] = {{"t0n", "shaderN"}, {"t0l", "shaderL"}, {"t0p", "shaderP"}};
    for (const auto& [texel, shader] : filters) {
        Json want = j[texel];
        want[3] = 255;
        EXPECT_EQ(j[shader + "_frag"], want) << texel;
        EXPECT_EQ(j[shader + "_comb"], want) << texel;
    }
    // Opaque: the alpha blend predicts the source, the memory blend (src x 31 + d) >> 5.
    const Json& src = j["shaderL_frag"];
    const Json& pre = j["pre"];
    for (int k = 0; k < 3; k++) {
        EXPECT_EQ(j["pred_alpha"][k], src[k]) << k;
        // Blue is 99 in every texel, so whatever the filter the memory blend predicts (99 x 31 +
        // 80) >> 5 = 98 over the old blue of 80, while the alpha blend predicts 99.
        EXPECT_EQ(j["pred_zlu"][k], (src[k].get<int>() * 31 + pre[k].get<int>()) >> 5) << k;
        EXPECT_EQ(j["post_delta_alpha"][k], j["post"][k].get<int>() - src[k].get<int>()) << k;
    }
}

// Each row changes one condition and counts the lines. The list "3,10:20" mixes single numbers and
// ranges, and 12 matches through the range. An after-frame of 2 blocks the probe because the
// fixture sets the frame to 1.
TEST_F(SettexProbe, GateChoosesTheTextures) {
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, const char*>> switches;
        int32_t number;
        uint32_t w, h;
        size_t lines;
    };
    const std::vector<Case> cases = {
        {"default", {}, 12, 8, 4, 1},
        {"number listed", {{"HALVO_TRACE_SETTEX_PIXEL_TEXNUM", "3,10:20"}}, 12, 8, 4, 1},
        {"number not listed", {{"HALVO_TRACE_SETTEX_PIXEL_TEXNUM", "3"}}, 12, 8, 4, 0},
        {"number list 0 is any", {{"HALVO_TRACE_SETTEX_PIXEL_TEXNUM", "0"}}, 12, 8, 4, 1},
        {"negative number never matches", {{"HALVO_TRACE_SETTEX_PIXEL_TEXNUM", "*"}}, -1, 8, 4, 0},
        {"size 64x32", {{"HALVO_TRACE_SETTEX_PIXEL_TEXSIZE", "64x32"}}, 12, 64, 32, 1},
        {"size 64x32 is not 32x64", {{"HALVO_TRACE_SETTEX_PIXEL_TEXSIZE", "64x32"}}, 12, 32, 64, 0},
        {"budget 0", {{"HALVO_TRACE_SETTEX_PIXEL_BUDGET", "0"}}, 12, 8, 4, 0},
        {"before the after-frame", {{"HALVO_TRACE_SETTEX_PIXEL_AFTER_FRAME", "2"}}, 12, 8, 4, 0},
        {"spec misses", {{"HALVO_TRACE_SETTEX_PIXEL", "5"}}, 12, 8, 4, 0},
        {"spec 0 is off", {{"HALVO_TRACE_SETTEX_PIXEL", "0"}}, 12, 8, 4, 0},
        {"no target", {{"HALVO_TRACE_SETTEX_PIXEL_Y", nullptr}}, 12, 8, 4, 0},
    };
    for (const Case& c : cases) {
        // Runs again for each row to restore the spec and target switches and empty the batch. It
        // also binds the default texture, so the row's own bind has to come after it.
        SetUp();
        for (const auto& [name, value] : c.switches) setSwitch(name, value);
        bind(c.number, c.w, c.h);
        EXPECT_EQ(lines(testsupport::captured([] { emitLowerLeft(); })).size(), c.lines) << c.name;
    }
}

// The banner appears when the gate first reads its switches, so its absence shows that an unbound
// texture stops the probe before the gate, even with a matching number configured.
TEST_F(SettexProbe, WithoutABoundTextureTheGateIsNeverAsked) {
    setSwitch("HALVO_TRACE_SETTEX_PIXEL_TEXNUM", "12");
    settex_active = false;
    const std::string err = testsupport::captured([] { emitLowerLeft(); });
    EXPECT_EQ(err.find("TRACE SETTEX PIXEL"), std::string::npos) << err;
    EXPECT_TRUE(lines(err).empty());
}

// Logical (300.5, 10.5) is 0.94 across but only 0.04 down, beyond the diagonal edge of the
// triangle. By default no line is written; with the inside-only switch at 0 the line appears but
// nothing is sampled or shaded.
TEST_F(SettexProbe, TargetOutsideWithInsideOnlyOffGivesInsideZeroAndNoEvaluation) {
    gfx_recording_answers().program_textures[1] = true;
    setSwitch("HALVO_TRACE_SETTEX_PIXEL_X", "300");
    setSwitch("HALVO_TRACE_SETTEX_PIXEL_Y", "10");
    EXPECT_TRUE(lines(testsupport::captured([] { emitLowerLeft(); })).empty());
    setSwitch("HALVO_TRACE_SETTEX_PIXEL_INSIDE_ONLY", "0");
    const auto ls = lines(testsupport::captured([] { emitLowerLeft(); }));
    ASSERT_EQ(ls.size(), 1u);
    EXPECT_EQ(ls[0]["inside"], 0);
    EXPECT_EQ(ls[0]["src_valid"], 0);
    EXPECT_EQ(ls[0]["sample_valid"], Json::array({0, 0}));
    EXPECT_EQ(ls[0]["shade"], Json::array({0, 0, 0, 0}));
}

// The framebuffer reads do not depend on the texture copy, so the status stays ok although neither
// unit has a sample.
TEST_F(SettexProbe, MissingCopyLeavesTheSamplesZero) {
    gfx_recording_answers().program_textures[1] = true;
    settex_rgba_pixels = nullptr; // loaded before the switch was read
    const auto ls = lines(testsupport::captured([] { emitLowerLeft(); }));
    ASSERT_EQ(ls.size(), 1u);
    EXPECT_EQ(ls[0]["status"], "ok");
    EXPECT_EQ(ls[0]["sample_valid"], Json::array({0, 0}));
    EXPECT_EQ(ls[0]["src_valid"], 0);
    EXPECT_EQ(ls[0]["t0n"], Json::array({0, 0, 0, 0}));
}

// The first read fetches the pixel before the draw and the second after it, so allowing 0 or 1
// reads selects which of them fails.
TEST_F(SettexProbe, FailedReadsEndTheLineAtTheScreenBox) {
    for (int readsBefore : {0, 1}) {
        SetUp();
        // Set after SetUp, which installs the recording backend and lifts the read limit.
        gfx_rapi = &failing_;
        s_readsLeft = readsBefore;
        const auto ls = lines(testsupport::captured([] { emitLowerLeft(); }));
        ASSERT_EQ(ls.size(), 1u) << readsBefore;
        EXPECT_EQ(ls[0]["status"], readsBefore ? "post_read_failed" : "pre_read_failed");
        EXPECT_EQ(keysOf(ls[0]), kHeadKeys) << readsBefore;
    }
}

} // namespace
