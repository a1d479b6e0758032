// blood_draw.cpp -- the display lists of the blood overlay (over the view in play, over the whole frame
// on the title), the title gun barrel's state and the front-end screens' frame clear.
#include <cstring>

#include "formats/gfx_qzo_words.h"
#include "game/blood/blood.h"
#include "game/front/front_intro_matrices.h"
#include "game/player/player.h"
#include "game/vi/vi.h"
#include "renderer/gfx_command.h"
#include "renderer/gfx_public.h"

using namespace bloodfmt;

uint8_t g_BloodOverlayUploadBuffer[kBloodUploadBuffers][kFrameBytes];

namespace {

constexpr uint32_t kBloodColour = 0x960000B4u; // (150, 0, 0, 180)
constexpr uint32_t kGunbarrelRenderMode = 0x00552048u;

Gfx* putPointer(Gfx* g, uint32_t w0, const void* p) {
    gfx_ptr_token(p);
    return gfxPutWords(g, w0, reinterpret_cast<uintptr_t>(p));
}

// The current player's texture copied into that player's own upload buffer; null without one.
const uint8_t* uploadCurrentTexture() {
    const PlayerRecord* r = g_CurrentPlayer;
    if (!r) return nullptr;
    const uint8_t* texture = r->bloodFrames[r->bloodFrameIndex & 1];
    if (!texture) return nullptr;
    const int32_t player = get_cur_playernum();
    if (player < 0 || player >= kBloodUploadBuffers) return nullptr;
    std::memcpy(g_BloodOverlayUploadBuffer[player], texture, kFrameBytes);
    // Static memory: the renderer loads texels only from regions it knows. It ignores a range it holds
    // already, and its reset forgets them, so every draw names it again.
    gfx_register_texture_source_region(g_BloodOverlayUploadBuffer, sizeof g_BloodOverlayUploadBuffer);
    return g_BloodOverlayUploadBuffer[player];
}

Gfx* noLutBilinear(Gfx* g) {
    g = gfxPutWords(g, qzo::kTextureLut, 0);
    return gfxPutWords(g, qzo::kTextureFilter, 0x2000);
}

// Geometry mode, texturing, render mode, combiner, colour and the 96 x 80 four-bit texture's load.
Gfx* textureState(Gfx* g, const uint8_t* upload) {
    g = gfxPutWords(g, qzo::kSetGeometry, 0x204);
    g = gfxPutWords(g, qzo::kTextureOn, 0x80008000u);
    g = gfxPutWords(g, qzo::kRenderMode, 0x00504340);
    g = gfxPutWords(g, qzo::kCombineTexelPrim.w0, qzo::kCombineTexelPrim.w1);
    g = gfxPutWords(g, qzo::kColourDither, 0);
    g = gfxPutWords(g, qzo::kPrimColor, kBloodColour);
    g = gfxPutWords(g, qzo::kTexturePersp, 0);
    g = putPointer(g, qzo::kSetTextureImage | qzo::texel(qzo::kFmtI, qzo::kSize16), upload);
    g = gfxPutWords(g, qzo::kSetTile | qzo::texel(qzo::kFmtI, qzo::kSize16), 0x07080200);
    g = gfxPutWords(g, qzo::kLoadSync, 0);
    g = gfxPutWords(g, qzo::kLoadBlock, 0x0777F156);
    g = gfxPutWords(g, qzo::kPipeSync, 0);
    g = gfxPutWords(g, qzo::kSetTile | qzo::texel(qzo::kFmtI, qzo::kSize4) | qzo::tileLayout(6), 0x00080200);
    return gfxPutWords(g, qzo::kSetTileSize, 0x0017C13C);
}

uint32_t corner(int32_t x, int32_t y) { return (uint32_t(x) & 0xFFF) << 12 | (uint32_t(y) & 0xFFF); }

// The texture rectangle with 96 texels across its width and 80 down its height.
Gfx* stretchedRectangle(Gfx* g, int32_t left, int32_t top, int32_t width, int32_t height) {
    g = gfxPutWords(g, qzo::kTexRect | corner((left + width) * 4 - 1, (top + height) * 4 - 1), corner(left * 4, top * 4));
    g = gfxPutWords(g, qzo::kRdpHalf1, 0);
    const uint32_t ds = (0x18000u / uint32_t(width)) & 0xFFFF, dt = (0x14000u / uint32_t(height)) & 0xFFFF;
    return gfxPutWords(g, qzo::kRdpHalf2, ds << 16 | dt);
}

Gfx* gunbarrelMatrices(Gfx* g) {
    g = putPointer(g, qzo::kLoadProjection, matrixBufferGunbarrel0);
    const uintptr_t view = reinterpret_cast<uintptr_t>(matrixBufferPelkLogo2) + uintptr_t(64 * intro_matrix_slot);
    gfx_ptr_token_addr(view);
    g = gfxPutWords(g, qzo::kLoadModelview, view);
    g = gfxPutWords(g, qzo::kPipeSync, 0);
    g = gfxPutWords(g, qzo::kCycleType, 0);
    return gfxPutWords(g, qzo::kRenderMode, kGunbarrelRenderMode);
}

} // namespace

Gfx* gameplayBloodOverlayDL(Gfx* gdl) {
    const int32_t width = viGetViewWidth(), height = viGetViewHeight();
    // The texture steps divide by the view's size.
    if (width <= 0 || height <= 0) return gdl;
    const uint8_t* upload = uploadCurrentTexture();
    if (!upload) return gdl;
    Gfx* g = noLutBilinear(gdl);
    g = gfxPutWords(g, qzo::kCycleType, 0);
    g = textureState(g, upload);
    g = stretchedRectangle(g, viGetViewLeft(), viGetViewTop(), width, height);
    g = gfxPutWords(g, qzo::kPipeSync, 0);
    g = gfxPutWords(g, qzo::kColourDither, 0x40);
    return gfxPutWords(g, qzo::kTexturePersp, 0x80000);
}

Gfx* gunbarrelBloodOverlayDL(Gfx* gdl) {
    const int32_t width = viGetX(), height = viGetY();
    if (width <= 0 || height <= 0) return gdl;
    const uint8_t* upload = uploadCurrentTexture();
    if (!upload) return gdl;
    Gfx* g = noLutBilinear(gdl);
    g = gunbarrelMatrices(g);
    g = textureState(g, upload);
    return stretchedRectangle(g, 0, 0, width, height);
}

Gfx* gunbarrelSetupMatrixDL(Gfx* gdl) {
    Gfx* g = gunbarrelMatrices(gdl);
    return gfxPutWords(g, qzo::kSetGeometry, 0x204);
}

Gfx* gunbarrelSetupCombinerDL(Gfx* gdl) {
    Gfx* g = gunbarrelSetupMatrixDL(gdl);
    g = gfxPutWords(g, qzo::kRenderMode, 0x00504340);
    g = gfxPutWords(g, qzo::kCombinePrimitive.w0, qzo::kCombinePrimitive.w1);
    g = gfxPutWords(g, qzo::kPrimColor, kBloodColour);
    g = gfxPutWords(g, qzo::kColourDither, 0);
    return gfxPutWords(g, qzo::kFillRect | corner(viGetX() * 4, viGetY() * 4), 0);
}

Gfx* insert_imageDL(Gfx* gdl) {
    const int32_t width = viGetX(), height = viGetY();
    Gfx* g = gfxPutWords(gdl, qzo::kCycleType, 0x300000);
    g = putPointer(g, 0xFF100000u | (uint32_t(width - 1) & 0xFFF), viGetFrameBuf2());
    g = gfxPutWords(g, qzo::kFillColor, 0x00010001);
    return gfxPutWords(g, qzo::kFillRect | corner((width - 1) * 4, (height - 1) * 4), 0);
}
