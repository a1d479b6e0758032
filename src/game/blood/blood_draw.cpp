// blood_draw.cpp -- the display lists of the blood overlay (over the view in play, over the whole frame
// on the title), the title gun barrel's state and the front-end screens' frame clear.
#include <cstring>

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
    g = gfxPutWords(g, 0xBA000E02u, 0);
    return gfxPutWords(g, 0xBA000C02u, 0x2000);
}

// Geometry mode, texturing, render mode, combiner, colour and the 96 x 80 four-bit texture's load.
Gfx* textureState(Gfx* g, const uint8_t* upload) {
    g = gfxPutWords(g, qzo::kSetGeometry, 0x204);
    g = gfxPutWords(g, 0xBB000001u, 0x80008000u);
    g = gfxPutWords(g, 0xB900031Du, 0x00504340);
    g = gfxPutWords(g, 0xFC119623u, 0xFF2FFFFFu);
    g = gfxPutWords(g, 0xBA000602u, 0);
    g = gfxPutWords(g, 0xFA000000u, kBloodColour);
    g = gfxPutWords(g, 0xBA001301u, 0);
    g = putPointer(g, 0xFD900000u, upload);
    g = gfxPutWords(g, 0xF5900000u, 0x07080200);
    g = gfxPutWords(g, 0xE6000000u, 0);
    g = gfxPutWords(g, 0xF3000000u, 0x0777F156);
    g = gfxPutWords(g, 0xE7000000u, 0);
    g = gfxPutWords(g, 0xF5800C00u, 0x00080200);
    return gfxPutWords(g, 0xF2000000u, 0x0017C13C);
}

uint32_t corner(int32_t x, int32_t y) { return (uint32_t(x) & 0xFFF) << 12 | (uint32_t(y) & 0xFFF); }

// The texture rectangle with 96 texels across its width and 80 down its height.
Gfx* stretchedRectangle(Gfx* g, int32_t left, int32_t top, int32_t width, int32_t height) {
    g = gfxPutWords(g, 0xE4000000u | corner((left + width) * 4 - 1, (top + height) * 4 - 1), corner(left * 4, top * 4));
    g = gfxPutWords(g, 0xB4000000u, 0);
    const uint32_t ds = (0x18000u / uint32_t(width)) & 0xFFFF, dt = (0x14000u / uint32_t(height)) & 0xFFFF;
    return gfxPutWords(g, 0xB3000000u, ds << 16 | dt);
}

Gfx* gunbarrelMatrices(Gfx* g) {
    g = putPointer(g, 0x01030040u, matrixBufferGunbarrel0);
    const uintptr_t view = reinterpret_cast<uintptr_t>(matrixBufferPelkLogo2) + uintptr_t(64 * intro_matrix_slot);
    gfx_ptr_token_addr(view);
    g = gfxPutWords(g, 0x01020040u, view);
    g = gfxPutWords(g, 0xE7000000u, 0);
    g = gfxPutWords(g, 0xBA001402u, 0);
    return gfxPutWords(g, 0xB900031Du, kGunbarrelRenderMode);
}

} // namespace

Gfx* gameplayBloodOverlayDL(Gfx* gdl) {
    const int32_t width = viGetViewWidth(), height = viGetViewHeight();
    // The texture steps divide by the view's size.
    if (width <= 0 || height <= 0) return gdl;
    const uint8_t* upload = uploadCurrentTexture();
    if (!upload) return gdl;
    Gfx* g = noLutBilinear(gdl);
    g = gfxPutWords(g, 0xBA001402u, 0);
    g = textureState(g, upload);
    g = stretchedRectangle(g, viGetViewLeft(), viGetViewTop(), width, height);
    g = gfxPutWords(g, 0xE7000000u, 0);
    g = gfxPutWords(g, 0xBA000602u, 0x40);
    return gfxPutWords(g, 0xBA001301u, 0x80000);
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
    g = gfxPutWords(g, 0xB900031Du, 0x00504340);
    g = gfxPutWords(g, 0xFCFFFFFFu, 0xFFFDF6FBu);
    g = gfxPutWords(g, 0xFA000000u, kBloodColour);
    g = gfxPutWords(g, 0xBA000602u, 0);
    return gfxPutWords(g, 0xF6000000u | corner(viGetX() * 4, viGetY() * 4), 0);
}

Gfx* insert_imageDL(Gfx* gdl) {
    const int32_t width = viGetX(), height = viGetY();
    Gfx* g = gfxPutWords(gdl, 0xBA001402u, 0x300000);
    g = putPointer(g, 0xFF100000u | (uint32_t(width - 1) & 0xFFF), viGetFrameBuf2());
    g = gfxPutWords(g, 0xF7000000u, 0x00010001);
    return gfxPutWords(g, 0xF6000000u | corner((width - 1) * 4, (height - 1) * 4), 0);
}
