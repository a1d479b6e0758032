// The drawing fixture on a real window: a converted model, its matrices built by instcalcmatrices,
// drawn by subdraw through the frame driver and the console walker with the OpenGL backend. The
// picture read back shows each triangle's colour inside it and the clear colour everywhere else.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/sdl/platform_sdl.h"
#include "renderer/gfx_opengl.h"
#include "support/gl_window.h"
#include "tests/game/model/model_draw_scene.h"

using namespace modeltest;
namespace fxdraw = fixture::fxdraw;

namespace {

struct Rgb {
    uint8_t r, g, b;
    bool operator==(const Rgb&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Rgb& c) { return os << int(c.r) << "," << int(c.g) << "," << int(c.b); }

// What the picture should show, in pixels from the top left: each right triangle by the corner at
// its right angle (legs of 40 running right and down) and its colour.
struct Triangle {
    const char* what;
    float x, y;
    Rgb colour;
};
constexpr float kX = kRootX, kY = kRootY;               // the root's matrix
constexpr float kGroupY = kY + fxdraw::kGroupY;          // the group's matrix, 120 below
const Triangle kPicture[] = {
    {"type 1, root matrix", kX + 20, kY + 20, {255, 0, 0}},
    {"type 2", kX + 20, kGroupY + 20, {0, 255, 0}},
    {"type 3 primary", kX + 80, kGroupY + 20, {0, 0, 255}},
    {"type 3 secondary", kX + 140, kGroupY + 20, {255, 255, 0}},
    {"type 4 primary", kX + 200, kGroupY + 20, {255, 0, 255}},
    {"type 4 secondary (translucent pass)", kX + 260, kGroupY + 20, {0, 255, 255}},
    {"collision override: its list's second vertex triple", kX + 140, kY + 20, {255, 128, 0}},
};
// The rotating-texture node's quad is left out: its renderer is still a stand-in.
constexpr float kRotatingX = kX + 260, kRotatingY = kY + 20;
constexpr Rgb kClear{16, 32, 48};

// Signed distance of a pixel centre inside a triangle (positive inside).
float inside(const Triangle& t, float px, float py) {
    const float dx = px - t.x, dy = py - t.y;
    const float leg = float(fxdraw::kLeg);
    return std::min({dx, dy, (leg - dx - dy) / std::sqrt(2.0f)});
}

} // namespace

TEST(ModelDrawWindow, TheFixtureModelAppearsWhereItsMatricesPutIt) {
    testsupport::GlWindow win(kSceneW, kSceneH);
    ASSERT_TRUE(win.ok()) << win.error();
    g_sdlWindow = win.window();
    DrawScene s;
    s.start(&gfx_opengl_api);
    modelSetDlColRuntimePointers(&s.inst, s.c.node(fxdraw::kDlCol), s.blob(fxdraw::kColAltVertices),
                                 s.blob(fxdraw::kColAltList));
    gfx_set_clear_color(kClear.r, kClear.g, kClear.b);
    s.build();
    gfx_run_dl(s.root);
    glFinish();

    std::vector<uint8_t> px(size_t(kSceneW) * kSceneH * 4);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kSceneW, kSceneH, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    int insideChecked = 0, outsideChecked = 0;
    for (int y = 0; y < kSceneH; ++y) {
        for (int x = 0; x < kSceneW; ++x) {
            const float cx = x + 0.5f, cy = y + 0.5f;
            if (cx > kRotatingX - 2 && cx < kRotatingX + fxdraw::kLeg + 2 && cy > kRotatingY - 2 &&
                cy < kRotatingY + fxdraw::kLeg + 2)
                continue;
            const Triangle* in = nullptr;
            bool nearEdge = false;
            for (const Triangle& t : kPicture) {
                const float d = inside(t, cx, cy);
                if (d > 1.5f) in = &t;
                else if (d > -1.5f) nearEdge = true;
            }
            if (nearEdge && !in) continue;
            const uint8_t* p = &px[(size_t(kSceneH - 1 - y) * kSceneW + size_t(x)) * 4];
            const Rgb got{p[0], p[1], p[2]};
            if (in) {
                ++insideChecked;
                ASSERT_EQ(got, in->colour) << in->what << " at " << x << "," << y;
            } else {
                ++outsideChecked;
                ASSERT_EQ(got, kClear) << "outside every triangle at " << x << "," << y;
            }
        }
    }
    EXPECT_GT(insideChecked, 7 * 500);
    EXPECT_GT(outsideChecked, kSceneW * kSceneH / 2);

    g_sdlWindow = nullptr;
    gfx_rapi = nullptr; // the context goes with the window
}
