// lv_standin.cpp -- stand-in for the level world's render pass until it lands: a portal tool that does
// nothing, and a render pass that draws a small fixed scene.
#include <cstdint>

#include "game/lv/lv.h"
#include "game/lv/lv_standin.h"
#include "game/tex/tex.h"
#include "game/text/text.h"
#include "renderer/gfx_public.h"

// ---- the stand-in scene --------------------------------------------------------------------------
// A run from the command line shows a known picture end to end: a few flat triangles, a texture from
// the image point-sampled on a quad, and a line of text in the small font, over the clear colour. The
// whole scene goes when the level world lands.

namespace {

constexpr uint8_t kStandInClearRgb[3] = {0x30, 0x60, 0x90};
constexpr uint8_t kMtxProjection = 1, kMtxLoad = 2, kMtxFloat = 8;

// Frame units to clip space: x 0..320 to -1..1, y 0..240 to 1..-1 (rows, matrices as row vectors).
alignas(16) constexpr float kFrameProjection[4][4] = {
    {2.0f / kLvStandInFrameW, 0, 0, 0},
    {0, -2.0f / kLvStandInFrameH, 0, 0},
    {0, 0, 1.0f / 1024, 0},
    {-1, 1, 0, 1},
};
alignas(16) constexpr float kIdentity[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
// Scale then translate, in quarter units: the whole 320 x 240 frame.
alignas(16) constexpr int16_t kFrameViewport[8] = {2 * kLvStandInFrameW, 2 * kLvStandInFrameH, 511, 0,
                                                   2 * kLvStandInFrameW, 2 * kLvStandInFrameH, 511, 0};

constexpr uint32_t kGeomShade = 0x4, kGeomSmooth = 0x200;

Gfx vtxCommand(const GfxVertex* v, int n) {
    return gfxMakeCommand(G_VTX, uint32_t(n - 1) << 20 | uint32_t(n * 16), reinterpret_cast<uintptr_t>(v));
}
Gfx tri1(int a, int b, int c) {
    return gfxMakeCommand(G_TRI1, 0, uint64_t(a * 10) << 16 | uint64_t(b * 10) << 8 | uint64_t(c * 10));
}

// Red, green and yellow triangles left of the textured quad.
const GfxVertex kSceneTriangles[9] = {
    lvStandInVertex(16, 24, 0xFF0000FF),  lvStandInVertex(96, 24, 0xFF0000FF),   lvStandInVertex(16, 104, 0xFF0000FF),
    lvStandInVertex(104, 24, 0x00FF00FF), lvStandInVertex(104, 104, 0x00FF00FF), lvStandInVertex(24, 104, 0x00FF00FF),
    lvStandInVertex(120, 24, 0xFFFF00FF), lvStandInVertex(200, 24, 0xFFFF00FF),  lvStandInVertex(160, 104, 0xFFFF00FF),
};
constexpr int kQuadX = 220, kQuadY = 24, kQuadScale = 10;
constexpr int kTextX = 40, kTextY = 150;
constexpr const char* kText = "HALVO";

ImageEntry s_sceneImage{};
GfxVertex s_sceneQuad[4];

} // namespace

GfxVertex lvStandInVertex(int x, int y, uint32_t rgba, int s, int t) {
    GfxVertex v{};
    v.x = int16_t(x);
    v.y = int16_t(y);
    v.s = int16_t(s * 32); // 10.5 fixed point
    v.t = int16_t(t * 32);
    v.cn[0] = uint8_t(rgba >> 24);
    v.cn[1] = uint8_t(rgba >> 16);
    v.cn[2] = uint8_t(rgba >> 8);
    v.cn[3] = uint8_t(rgba);
    return v;
}

Gfx* lvStandInScreenSetup(Gfx* g) {
    *g++ = gfxMakeCommand(G_MOVEMEM, G_MV_VIEWPORT, reinterpret_cast<uintptr_t>(kFrameViewport));
    // Scissor corners in quarter units.
    *g++ = gfxMakeCommand(G_SETSCISSOR, 0, uint32_t(4 * kLvStandInFrameW) << 12 | uint32_t(4 * kLvStandInFrameH));
    *g++ = gfxMakeCommand(G_MTX, uint32_t(kMtxProjection | kMtxLoad | kMtxFloat) << 16,
                          reinterpret_cast<uintptr_t>(kFrameProjection));
    *g++ = gfxMakeCommand(G_MTX, uint32_t(kMtxLoad | kMtxFloat) << 16, reinterpret_cast<uintptr_t>(kIdentity));
    *g++ = gfxMakeCommand(G_CLEARGEOMETRYMODE, 0, 0xFFFFFFFFu);
    *g++ = gfxMakeCommand(G_SETGEOMETRYMODE, 0, kGeomShade | kGeomSmooth);
    // Perspective-correct texture coordinates take them at full scale.
    *g++ = gfxMakeCommand(G_SETOTHERMODE_H, 19 << 8 | 1, 1u << 19);
    return g;
}

Gfx* lvStandInTriangles(Gfx* g, const GfxVertex* v, int count) {
    for (int first = 0; first + 3 <= count; first += kLvStandInVertexBatch) {
        int n = count - first < kLvStandInVertexBatch ? count - first : kLvStandInVertexBatch;
        n -= n % 3;
        *g++ = vtxCommand(v + first, n);
        for (int i = 0; i < n; i += 3) *g++ = tri1(i, i + 1, i + 2);
    }
    return g;
}

Gfx* lvStandInTexturedQuad(Gfx* g, ImageEntry* image, GfxVertex quad[4], int x, int y, int scale) {
    const int w = image->width, h = image->height;
    quad[0] = lvStandInVertex(x, y, 0xFFFFFFFF, 0, 0);
    quad[1] = lvStandInVertex(x + w * scale, y, 0xFFFFFFFF, w, 0);
    quad[2] = lvStandInVertex(x + w * scale, y + h * scale, 0xFFFFFFFF, w, h);
    quad[3] = lvStandInVertex(x, y + h * scale, 0xFFFFFFFF, 0, h);
    texSelect(&g, image, kLvStandInKind, 0, 0);
    *g++ = gfxMakeCommand(G_SETOTHERMODE_H, 12 << 8 | 2, 0); // point sampling
    *g++ = vtxCommand(quad, 4);
    *g++ = tri1(0, 1, 2);
    *g++ = tri1(0, 2, 3);
    return g;
}

namespace {

// The scene's texture comes from the stage's texture pool, which every stage load resets: the first
// frame after a load (the one the stage loop does not submit) loads it again, once.
bool s_sceneLoadTried = false;

bool sceneImage(ImageEntry* out) {
    if (g_pc_stage_reload_pending) s_sceneLoadTried = false;
    if (!g_MainTexPool.start) return false;
    const TexPoolEntry* e = texFindInPool(kLvStandInTexture, &g_MainTexPool);
    if (!e && !s_sceneLoadTried) {
        s_sceneLoadTried = true;
        texLoadFromTextureNum(kLvStandInTexture, &g_MainTexPool);
        e = texFindInPool(kLvStandInTexture, &g_MainTexPool);
    }
    if (!e) return false;
    *out = ImageEntry{uint32_t(kLvStandInTexture), e->width, e->height, 0, uint8_t(texEntryImageFormat(*e)),
                      uint8_t(texEntryDepth(*e)), 0, 0, 0};
    return true;
}

} // namespace

Gfx* lvlPortalDebug(Gfx* gdl) { return gdl; }

Gfx* lvlRender(Gfx* gdl) {
    gfx_set_clear_color(kStandInClearRgb[0], kStandInClearRgb[1], kStandInClearRgb[2]);
    Gfx* g = lvStandInScreenSetup(gdl);
    texSelect(&g, nullptr, kLvStandInKind, 0, 0);
    g = lvStandInTriangles(g, kSceneTriangles, 9);
    if (sceneImage(&s_sceneImage)) g = lvStandInTexturedQuad(g, &s_sceneImage, s_sceneQuad, kQuadX, kQuadY, kQuadScale);
    if (ptrFontSmallChars && ptrFontSmall) {
        int32_t x = kTextX, y = kTextY;
        g = microcode_constructor(g);
        g = textRender(g, &x, &y, kText, ptrFontSmallChars, ptrFontSmall, 0xFFFFFFFF, kLvStandInFrameW,
                       kLvStandInFrameH, 0, 0);
        g = combiner_bayer_lod_perspective(g);
    }
    *g++ = gfxMakeCommand(G_RDPPIPESYNC);
    return g;
}
