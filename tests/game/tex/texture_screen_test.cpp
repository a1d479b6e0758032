// A texture decoded from a fixture image into the texture pool, selected by number and drawn on a quad
// through the real GL backend, reaches the screen texel for texel.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/gfximports/gfx_imports.h"
#include "game/fog/fog.h"
#include "game/memp/memp.h"
#include "game/tex/tex.h"
#include "support/frame_units.h"
#include "support/settings_override.h"
#include "platform/rom/rom.h"
#include "platform/sdl/platform_sdl.h"
#include "renderer/gfx_frame.h"
#include "renderer/gfx_opengl.h"
#include "renderer/gfx_regions.h"
#include "support/gl_window.h"
#include "support/standard_image.h"
#include "support/temp_dir.h"
#include "tools/fixture/fixture_tex.h"
#include "support/boot_fixture.h"
#include "support/renderer_fixture.h"

namespace {

struct Rgb {
    uint8_t r, g, b;
    bool operator==(const Rgb&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Rgb& c) {
    return os << int(c.r) << "," << int(c.g) << "," << int(c.b);
}

// RGBA16 to 8-bit channels: each 5-bit channel times 255 / 31, rounded down.
Rgb fromRgba16(uint16_t t) {
    auto widen = [](int v) { return uint8_t(v * 255 / 31); };
    return Rgb{widen(t >> 11 & 31), widen(t >> 6 & 31), widen(t >> 1 & 31)};
}

using testsupport::kFrameH;
using testsupport::kFrameW;

// A frame-unit vertex, white, with texture coordinates in texels.
GfxVertex vertex(int x, int y, int s, int t) {
    GfxVertex v{};
    v.x = int16_t(x);
    v.y = int16_t(y);
    v.s = int16_t(s * 32); // 10.5 fixed point
    v.t = int16_t(t * 32);
    v.cn[0] = v.cn[1] = v.cn[2] = v.cn[3] = 0xFF;
    return v;
}

// Level 0 of `image` on a screen-aligned quad at (x, y), one frame unit per texel, point sampled,
// selected through the texture selection commands (the opaque surface kind). `quad` must outlive the
// list.
Gfx* texturedQuad(Gfx* g, ImageEntry* image, GfxVertex quad[4], int x, int y) {
    const int w = image->width, h = image->height;
    quad[0] = vertex(x, y, 0, 0);
    quad[1] = vertex(x + w, y, w, 0);
    quad[2] = vertex(x + w, y + h, w, h);
    quad[3] = vertex(x, y + h, 0, h);
    texSelect(&g, image, 2, 0, 0);
    *g++ = gfxMakeCommand(G_SETOTHERMODE_H, 12 << 8 | 2, 0); // point sampling
    *g++ = gfxMakeCommand(G_VTX, uint32_t(3) << 20 | uint32_t(4 * 16), reinterpret_cast<uintptr_t>(quad));
    *g++ = gfxMakeCommand(G_TRI1, 0, uint64_t(0) << 16 | uint64_t(10) << 8 | uint64_t(20));
    *g++ = gfxMakeCommand(G_TRI1, 0, uint64_t(0) << 16 | uint64_t(20) << 8 | uint64_t(30));
    return g;
}

// Boots the fixture image far enough for a stage's texture pool, and loads the texture into it.
const TexPoolEntry* loadFixtureTexture(int number) {
    if (!testsupport::loadImageFile(testsupport::standardImage()).empty() || !testsupport::freshPool()) return nullptr;
    image_entries_load();
    set_mt_tex_alloc();
    texLoadFromTextureNum(uint32_t(number), &g_MainTexPool);
    return texFindInPool(number, &g_MainTexPool);
}

// Every case starts from the renderer as at start-up, whatever ran before it in the process.
using TextureScreen = testsupport::RendererTest;

TEST_F(TextureScreen, PoolTextureDrawnOneTexelPerPixelMatchesTheDecodedImage) {
    testsupport::GlWindow win(kFrameW, kFrameH); // one frame unit per pixel, 4:3
    ASSERT_TRUE(win.ok()) << win.error();
    const TexPoolEntry* tex = loadFixtureTexture(fixture::kFxTexScene);
    ASSERT_NE(tex, nullptr);
    const int w = tex->width, h = tex->height;
    ASSERT_EQ(w, fixture::kFxTexSceneSide);
    ASSERT_EQ(h, fixture::kFxTexSceneSide);
    ASSERT_EQ(texEntryImageFormat(*tex), 0); // RGBA
    ASSERT_EQ(texEntryDepth(*tex), 2);       // 16-bit
    // The decoded image: rows of 16-bit texels in host order, padded to 8 bytes.
    std::vector<uint16_t> decoded(size_t(w * h));
    for (int y = 0; y < h; ++y)
        std::memcpy(&decoded[size_t(y * w)], tex->data + y * ((w * 2 + 7) & ~7), size_t(w) * 2);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) ASSERT_EQ(decoded[size_t(y * w + x)], fixture::fxTexSceneTexel(x, y)) << x << "," << y;

    g_sdlWindow = win.window();
    testsupport::settingsDefaults();
    // No output pass: the texels stay exact.
    ASSERT_TRUE(testsupport::configOverride({"Video.RenderScale=1", "Video.RemasterFX=0"}));
    gfx_init_with_backend(&gfx_opengl_api, gameGfxImports());
    constexpr Rgb kClear{10, 20, 30};
    gfx_set_clear_color(kClear.r, kClear.g, kClear.b);

    constexpr int kX = 100, kY = 60;
    ImageEntry image{uint32_t(fixture::kFxTexScene), uint8_t(w), uint8_t(h), 0, 0, 2, 0, 0, 0};
    GfxVertex quad[4];
    std::vector<Gfx> list(64);
    Gfx* end = testsupport::frameUnitsSetup(list.data());
    end = texturedQuad(end, &image, quad, kX, kY);
    *end = gfxMakeCommand(G_ENDDL);
    gfx_run_dl(list.data());
    glFinish();

    std::vector<uint8_t> px(size_t(kFrameW) * kFrameH * 4);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kFrameW, kFrameH, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    auto at = [&](int x, int yDown) {
        const uint8_t* p = &px[(size_t(kFrameH - 1 - yDown) * kFrameW + size_t(x)) * 4];
        return Rgb{p[0], p[1], p[2]};
    };
    for (int y = -1; y <= h; ++y) {
        for (int x = -1; x <= w; ++x) {
            const bool inside = x >= 0 && x < w && y >= 0 && y < h;
            const Rgb want = inside ? fromRgba16(decoded[size_t(y * w + x)]) : kClear;
            EXPECT_EQ(at(kX + x, kY + y), want) << "texel " << x << "," << y;
        }
    }

    g_sdlWindow = nullptr;
    gfx_rapi = nullptr; // the context goes with the window
    g_MainTexPool = {};
    platformReleaseRom();
}

} // namespace
