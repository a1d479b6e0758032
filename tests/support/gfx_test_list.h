// gfx_test_list.h -- hand-built PC display lists for the renderer's window tests: vertices, the vertex,
// triangle and bind-by-number commands, and solid 4 x 4 textures the test game answers by number.
#pragma once
#include <array>
#include <cstdint>
#include <cstring>

#include "renderer/gfx_command.h"
#include "renderer/gfx_public.h"

namespace testsupport {

inline GfxVertex listVertex(int16_t x, int16_t y, uint8_t r, uint8_t g, uint8_t b, int16_t z = 0) {
    GfxVertex v{};
    v.x = x;
    v.y = y;
    v.z = z;
    v.cn[0] = r;
    v.cn[1] = g;
    v.cn[2] = b;
    v.cn[3] = 255;
    return v;
}
inline Gfx listVtx(const GfxVertex* v, int n) {
    return gfxMakeCommand(G_VTX, uint32_t(n - 1) << 20 | uint32_t(n * 16), reinterpret_cast<uintptr_t>(v));
}
inline Gfx listTri(int a, int b, int c) {
    return gfxMakeCommand(G_TRI1, 0, uint64_t(a * 10) << 16 | uint64_t(b * 10) << 8 | uint64_t(c * 10));
}
inline Gfx listSettex(uint32_t number) { return gfxMakeCommand(G_SETTEX, 0, number); }

// Textures 4 (blue) and 5 (green): solid RGBA16 texels as the pool holds them, in the machine's order
// (rows padded generously).
inline bool solidTexturesByNumber(uint32_t n, GfxTexPoolHit* out) {
    struct Solid {
        std::array<uint8_t, 256> bytes{};
        explicit Solid(uint16_t texel) {
            for (size_t i = 0; i < bytes.size(); i += 2) std::memcpy(&bytes[i], &texel, 2);
        }
    };
    static const Solid blue(0x003F), green(0x07C1);
    const Solid* t = n == 4 ? &blue : n == 5 ? &green : nullptr;
    if (!t) return false;
    *out = GfxTexPoolHit{reinterpret_cast<uintptr_t>(t->bytes.data()), 0, 4, 4, 0, 2, false, 0};
    return true;
}

} // namespace testsupport
