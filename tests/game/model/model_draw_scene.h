// model_draw_scene.h -- the drawing fixture drawn through the frame driver: the renderer started on a
// backend, the frame arenas, the model file registered as console display-list memory, and a root
// list in the frame arena that sets a 320 x 240 viewport and an orthographic projection of frame
// units (origin at the top left, y down), then draws the instance with subdraw.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "game/dyn/dyn.h"
#include "game/gfximports/gfx_imports.h"
#include "game/math/gmath.h"
#include "game/model/model.h"
#include "game/vi/vi.h"
#include "platform/boot/crash.h"
#include "support/settings_override.h"
#include "renderer/gfx_backend_api.h"
#include "renderer/gfx_frame.h"
#include "renderer/gfx_regions.h"
#include "tests/game/model/model_files.h"
#include "tools/fixture/fixture_model.h"

namespace modeltest {

inline constexpr int kSceneW = 320;
inline constexpr int kSceneH = 240;
// Where the root stands (frame units) and how far the base matrix moves the model into the view.
inline constexpr float kRootX = 10.0f, kRootY = 5.0f;
inline constexpr float kBaseZ = -100.0f;

alignas(16) inline constexpr float kSceneProjection[4][4] = {
    {2.0f / kSceneW, 0, 0, 0},
    {0, -2.0f / kSceneH, 0, 0},
    {0, 0, 1.0f / 1024, 0},
    {-1, 1, 0, 1},
};
alignas(16) inline constexpr float kSceneIdentity[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
// Scale and translate in quarter units: the whole frame.
alignas(16) inline constexpr int16_t kSceneViewport[8] = {2 * kSceneW, 2 * kSceneH, 511, 0,
                                                          2 * kSceneW, 2 * kSceneH, 511, 0};

struct DrawScene {
    Converted c = convertModel();
    std::vector<uint32_t> run = std::vector<uint32_t>(64, 0);
    ModelInstance inst{};
    Mtxf base{};
    ModelRenderContext ctx{};
    Gfx* root = nullptr;

    static Converted convertModel() {
        Converted k = convert(fixture::fxDrawModel());
        modelCalculateRwDataLen(&k.header);
        return k;
    }
    void* blob(uint32_t i) const { return c.at(c.layout.blobOffsets[i]); }

    // The renderer on `api`, the arenas and the model's memory, before each frame's list is built.
    void start(GfxBackendApi* api) {
        // The console screen as at start-up: a front-end menu may have left the large one.
        viInit();
        viInitVideoSettings();
        testsupport::settingsDefaults();
        // No output pass: the colours stay exact.
        testsupport::configOverride({"Video.RenderScale=1", "Video.RemasterFX=0"});
        gfx_init_with_backend(api, gameGfxImports());
        dynInitMemory();
        gfx_register_qzo_dl_region(c.file.get(), c.size);
        animInit(&inst, &c.header, run.data());
        static_cast<ModelRootRwData*>(modelGetNodeRwData(&inst, c.header.root))->rootPos = {kRootX, kRootY, 0};
        matrix_4x4_set_identity(&base);
        base.m[3][2] = kBaseZ;
    }

    // The frame's list: set-up, the model's matrices and commands in both passes, the end.
    void build() {
        Gfx* g = dynGetMasterDisplayList();
        root = g;
        *g++ = gfxMakeCommand(G_MOVEMEM, G_MV_VIEWPORT, reinterpret_cast<uintptr_t>(kSceneViewport));
        *g++ = gfxMakeCommand(G_SETSCISSOR, 0, uint32_t(4 * kSceneW) << 12 | uint32_t(4 * kSceneH));
        *g++ = gfxMakeCommand(G_MTX, 0x0B << 16, reinterpret_cast<uintptr_t>(kSceneProjection)); // float, load, projection
        *g++ = gfxMakeCommand(G_MTX, 0x0A << 16, reinterpret_cast<uintptr_t>(kSceneIdentity));
        *g++ = gfxMakeCommand(G_CLEARGEOMETRYMODE, 0, 0xFFFFFFFFu);
        *g++ = gfxMakeCommand(G_SETGEOMETRYMODE, 0, 0x4 | 0x200); // shade, smooth
        ctx = ModelRenderContext{};
        ctx.baseMtx = &base;
        ctx.mtxList = modelAllocRenderPos(&inst);
        ctx.gdl = g;
        ctx.passFlags = 3;
        ctx.cullMode = 1;
        instcalcmatrices(&ctx, &inst);
        subdraw(&ctx, &inst);
        *ctx.gdl++ = gfxMakeCommand(G_ENDDL);
    }
};

} // namespace modeltest
