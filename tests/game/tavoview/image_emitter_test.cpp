// The 2D image emitters word for word: clipping at the left and top edges, mirroring, swapped axes, a
// rectangle off screen or without size, and the colour and combiner the second one sets first.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "game/player/player.h"
#include "game/tavoview/tavoview.h"
#include "renderer/gfx_command.h"

namespace {

using Words = std::vector<std::array<uint64_t, 2>>;

constexpr uint32_t kPersp = 0xBA001301u;
// Bit 19, which matches the shift 0x13 in kPersp. Texture perspective is switched off before a
// flat rectangle and on again after it.
constexpr uint64_t kPerspOn = 0x80000;

// Twelve bits for each coordinate, x above y, in quarter pixels: x 84 is passed as 336.
uint32_t corner(int32_t x, int32_t y) { return (uint32_t(x) & 0xFFF) << 12 | (uint32_t(y) & 0xFFF); }

Words emitted(const Gfx* from, const Gfx* to) {
    Words w;
    for (const Gfx* g = from; g < to; ++g) w.push_back({g->w0, g->w1});
    return w;
}

// The emitter advances g past what it wrote, so the span from buf to g is exactly its output and
// may be empty.
Words rectangle(ScreenPoint centre, ScreenPoint half, int32_t tw, int32_t th, int32_t swap, int32_t mx, int32_t my) {
    Gfx buf[16];
    Gfx* g = buf;
    draw_textured_rectangle(&g, centre, half, tw, th, swap, mx, my);
    return emitted(buf, g);
}

// s and t count 32 to a texel, the steps 1024 to a texel per pixel. The masks keep a negative step
// in its own half: -1024 becomes 0xFC00.
Words expectedRect(uint32_t op, int32_t l, int32_t t, int32_t r, int32_t b, int32_t s, int32_t tt, int32_t dsdx,
                   int32_t dtdy) {
    return {{kPersp, 0},
            {op | corner(r, b), corner(l, t)},
            {0xB4000000u, uint64_t(uint32_t(s & 0xFFFF) << 16 | uint32_t(tt & 0xFFFF))},
            {0xB3000000u, uint64_t(uint32_t(dsdx & 0xFFFF) << 16 | uint32_t(dtdy & 0xFFFF))},
            {kPersp, kPerspOn}};
}

TEST(ImageEmitter, RectanglesClipMirrorAndSwapAsTheirWordsSay) {
    const struct {
        const char* name;
        ScreenPoint centre, half;
        int32_t tw, th, swap, mx, my;
        // Centre 100 and half 16 give 84 to 116, or 336 to 464. Sixteen pixels cut on the left
        // start s at 16 * 32 = 512. A mirrored image starts at the last texel, 31 * 32 = 992, and
        // steps back. With swapped axes the 8 columns cut go to t, 8 * 32 = 256. Off screen leaves
        // the perspective pair; no size leaves nothing.
        Words want;
    } cases[] = {
        {"inside, one texel per pixel", {100, 50}, {16, 16}, 32, 32, 0, 0, 0,
         expectedRect(0xE4000000u, 336, 136, 464, 264, 0, 0, 1024, 1024)},
        {"left half off screen: s starts 16 texels in", {0, 50}, {16, 16}, 32, 32, 0, 0, 0,
         expectedRect(0xE4000000u, 0, 136, 64, 264, 512, 0, 1024, 1024)},
        {"top half off screen: t starts 8 texels in", {100, 0}, {16, 8}, 32, 16, 0, 0, 0,
         expectedRect(0xE4000000u, 336, 0, 464, 32, 0, 256, 1024, 1024)},
        {"mirrored horizontally", {100, 50}, {16, 16}, 32, 32, 0, 1, 0,
         expectedRect(0xE4000000u, 336, 136, 464, 264, 992, 0, -1024, 1024)},
        {"mirrored vertically", {100, 50}, {16, 16}, 32, 32, 0, 0, 1,
         expectedRect(0xE4000000u, 336, 136, 464, 264, 0, 992, 1024, -1024)},
        {"twice the size: half a texel per pixel", {100, 50}, {32, 32}, 32, 32, 0, 0, 0,
         expectedRect(0xE4000000u, 272, 72, 528, 328, 0, 0, 512, 512)},
        {"axes swapped: x feeds t and the divisors exchange", {0, 50}, {8, 16}, 32, 16, 1, 0, 0,
         expectedRect(0xE5000000u, 0, 136, 32, 264, 0, 256, 1024, 1024)},
        {"right edge left of the screen", {-20, 50}, {16, 16}, 32, 32, 0, 0, 0, {{kPersp, 0}, {kPersp, kPerspOn}}},
        {"bottom edge above the screen", {50, -20}, {16, 16}, 32, 32, 0, 0, 0, {{kPersp, 0}, {kPersp, kPerspOn}}},
        {"zero half height", {50, 50}, {16, 0}, 32, 32, 0, 0, 0, {}},
        {"negative half width", {50, 50}, {-1, 16}, 32, 32, 0, 0, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(rectangle(c.centre, c.half, c.tw, c.th, c.swap, c.mx, c.my), c.want);
    }
}

TEST(ImageEmitter, TheImageSetsItsColourAndCombinerFirstUnlessThereIsNothingToDraw) {
    const struct {
        const char* name;
        // Mode A wins when both are set, as the first case shows.
        int32_t modeA, modeB;
        std::array<uint64_t, 2> combiner;
    } cases[] = {
        {"mode A", 1, 1, {0xFC26A005u, 0x1F1493FFu}},
        {"mode B", 0, 1, {0xFC129BFFu, 0xFFFFFE38u}},
        {"plain", 0, 0, {0xFC129A25u, 0xFF37FFFFu}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Gfx buf[16];
        Gfx* g = buf;
        // The right edge is -20 + 16 = -4, so no rectangle follows and the colour and combiner
        // stand out. The four colour bytes pack into 0x12345678 in argument order.
        display_image_at_position(&g, {-20, 50}, {16, 16}, 32, 32, 0, 0, 0, 0x12, 0x34, 0x56, 0x78, c.modeA, c.modeB);
        const Words want = {{0xFB000000u, 0x12345678u}, c.combiner, {kPersp, 0}, {kPersp, kPerspOn}};
        EXPECT_EQ(emitted(buf, g), want);
    }
    Gfx buf[4];
    Gfx* g = buf;
    // A zero half height returns before the first command, so g has not moved.
    display_image_at_position(&g, {50, 50}, {16, 0}, 32, 32, 0, 0, 0, 255, 255, 255, 255, 0, 0);
    EXPECT_EQ(g, buf) << "no colour either";
}

} // namespace
