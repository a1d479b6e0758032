// frame_units.h -- a 320 x 240 frame for renderer pictures drawn in frame units (origin at the top
// left, y down): its size and the commands that set a whole-frame viewport, an orthographic projection
// of frame units and an identity modelview. Header-only.
#pragma once
#include <cstdint>

#include "renderer/gfx_command.h"

namespace testsupport {

inline constexpr int kFrameW = 320;
inline constexpr int kFrameH = 240;

namespace frame_units_detail {
inline constexpr uint8_t kMtxProjection = 1, kMtxLoad = 2, kMtxFloat = 8;
// Frame units to clip space: x 0..320 to -1..1, y 0..240 to 1..-1 (rows, matrices as row vectors).
alignas(16) inline constexpr float kProjection[4][4] = {
    {2.0f / kFrameW, 0, 0, 0},
    {0, -2.0f / kFrameH, 0, 0},
    {0, 0, 1.0f / 1024, 0},
    {-1, 1, 0, 1},
};
alignas(16) inline constexpr float kIdentity[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
// Scale then translate, in quarter units: the whole frame.
alignas(16) inline constexpr int16_t kViewport[8] = {2 * kFrameW, 2 * kFrameH, 511, 0, 2 * kFrameW, 2 * kFrameH, 511, 0};
} // namespace frame_units_detail

// Whole-frame viewport, an orthographic projection of frame units and an identity modelview; no depth
// test, no culling, shaded geometry, texture coordinates at full scale.
inline Gfx* frameUnitsSetup(Gfx* g) {
    using namespace frame_units_detail;
    *g++ = gfxMakeCommand(G_MOVEMEM, G_MV_VIEWPORT, reinterpret_cast<uintptr_t>(kViewport));
    *g++ = gfxMakeCommand(G_SETSCISSOR, 0, uint32_t(4 * kFrameW) << 12 | uint32_t(4 * kFrameH));
    *g++ = gfxMakeCommand(G_MTX, uint32_t(kMtxProjection | kMtxLoad | kMtxFloat) << 16,
                          reinterpret_cast<uintptr_t>(kProjection));
    *g++ = gfxMakeCommand(G_MTX, uint32_t(kMtxLoad | kMtxFloat) << 16, reinterpret_cast<uintptr_t>(kIdentity));
    *g++ = gfxMakeCommand(G_CLEARGEOMETRYMODE, 0, 0xFFFFFFFFu);
    *g++ = gfxMakeCommand(G_SETGEOMETRYMODE, 0, 0x4 | 0x200);
    *g++ = gfxMakeCommand(G_SETOTHERMODE_H, 19 << 8 | 1, 1u << 19);
    return g;
}

} // namespace testsupport
