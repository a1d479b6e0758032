// tavoview_image.cpp -- the two 2D image emitters: an already selected texture put on the screen as an
// axis-aligned rectangle, clipped at the top and left edges, optionally axis-swapped and mirrored.
#include <cstdint>

#include "formats/gfx_qzo_words.h"
#include "game/player/player.h"
#include "game/tavoview/tavoview.h"
#include "renderer/gfx_command.h"

namespace {

// Converts a centre and half size in pixels into one texture-rectangle command with matching start
// coordinates and steps. Perspective correction is switched off around the rectangle and back on
// afterwards, on the off-screen exit too. Corners are packed as 12-bit quarter pixels, so negative
// ones must be clipped before packing or they would wrap. display_image_at_position first emits
// the colour and combine mode, then hands over the same list pointer, which each function moves
// past what it wrote.
uint32_t corner(int32_t x, int32_t y) { return (uint32_t(x) & 0xFFF) << 12 | (uint32_t(y) & 0xFFF); }

} // namespace

void draw_textured_rectangle(Gfx** gdl, ScreenPoint centre, ScreenPoint half, int32_t texWidth, int32_t texHeight,
                             int32_t swapAxes, int32_t mirrorX, int32_t mirrorY) {
    // Written as a negated comparison so that NaN sizes are rejected too; the list is then left
    // unchanged.
    if (!(half.x > 0.0f) || !(half.y > 0.0f)) return;
    Gfx* g = *gdl;
    *g++ = gfxMakeWords(qzo::kTexturePersp, qzo::kPerspOff);
    int32_t right = int32_t((centre.x + half.x) * 4.0f);
    int32_t bottom = int32_t((centre.y + half.y) * 4.0f);
    int32_t left = int32_t((centre.x - half.x) * 4.0f);
    int32_t top = int32_t((centre.y - half.y) * 4.0f);
    if (right < 0 || bottom < 0) {
        *g++ = gfxMakeWords(qzo::kTexturePersp, qzo::kPerspOn);
        *gdl = g;
        return;
    }
    // Texture sizes along the screen's x and y axes; swapped axes feed t from x and s from y.
    const int32_t alongX = swapAxes ? texHeight : texWidth;
    const int32_t alongY = swapAxes ? texWidth : texHeight;
    int32_t startX = 0, startY = 0; // 1/32 texel
    if (left < 0) {
        // The clipped share of the rectangle becomes a texture offset. With left -40, right 120
        // and 32 texels, a quarter is cut and startX is 256, which is 8 texels.
        startX = -left * alongX * 32 / (right - left);
        left = 0;
    }
    if (top < 0) {
        startY = -top * alongY * 32 / (bottom - top);
        top = 0;
    }
    int32_t s = swapAxes ? startY : startX;
    int32_t t = swapAxes ? startX : startY;
    // Steps are in 1/1024 texel per pixel: 32 texels over 64 pixels give 512.
    int32_t dsdx = int32_t(float(texWidth) / (2.0f * (swapAxes ? half.y : half.x)) * 1024.0f);
    int32_t dtdy = int32_t(float(texHeight) / (2.0f * (swapAxes ? half.x : half.y)) * 1024.0f);
    if (mirrorX) {
        dsdx = -dsdx;
        // Mirroring starts at the last texel and walks back: for 32 texels and no clipping, s is
        // 992, texel 31.
        s = texWidth * 32 - s - 32;
    }
    if (mirrorY) {
        dtdy = -dtdy;
        t = texHeight * 32 - t - 32;
    }
    const uint32_t op = swapAxes ? qzo::kTexRectFlip : qzo::kTexRect;
    *g++ = gfxMakeWords(op | corner(right, bottom), corner(left, top));
    *g++ = gfxMakeWords(qzo::kRdpHalf1, uint32_t(s & 0xFFFF) << 16 | uint32_t(t & 0xFFFF));
    *g++ = gfxMakeWords(qzo::kRdpHalf2, uint32_t(dsdx & 0xFFFF) << 16 | uint32_t(dtdy & 0xFFFF));
    *g++ = gfxMakeWords(qzo::kTexturePersp, qzo::kPerspOn);
    *gdl = g;
}

void display_image_at_position(Gfx** gdl, ScreenPoint centre, ScreenPoint half, int32_t texWidth, int32_t texHeight,
                               int32_t swapAxes, int32_t mirrorX, int32_t mirrorY, int32_t red, int32_t green,
                               int32_t blue, int32_t alpha, int32_t modeA, int32_t modeB) {
    // The same size test as in the callee, made first so that an empty image does not change
    // colour or combine mode.
    if (!(half.x > 0.0f) || !(half.y > 0.0f)) return;
    Gfx* g = *gdl;
    *g++ = gfxMakeWords(qzo::kEnvColor, (uint32_t(red) & 0xFF) << 24 | (uint32_t(green) & 0xFF) << 16 |
                                         (uint32_t(blue) & 0xFF) << 8 | (uint32_t(alpha) & 0xFF));
    // modeA takes precedence when both modes are set.
    if (modeA) *g++ = gfxMakeWords(qzo::kCombineTriEnv.w0, qzo::kCombineTriEnv.w1);
    else if (modeB) *g++ = gfxMakeWords(qzo::kCombineTexelEnvOneCycle.w0, qzo::kCombineTexelEnvOneCycle.w1);
    else *g++ = gfxMakeWords(qzo::kCombineTexelEnv.w0, qzo::kCombineTexelEnv.w1);
    *gdl = g;
    draw_textured_rectangle(gdl, centre, half, texWidth, texHeight, swapAxes, mirrorX, mirrorY);
}
