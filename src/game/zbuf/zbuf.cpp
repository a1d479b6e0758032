// zbuf.cpp -- the depth image's allocation and its select and clear commands.
#include "formats/gfx_qzo_words.h"
#include "game/zbuf/zbuf.h"

#include "game/memp/memp.h"
#include "game/player/player_view.h"
#include "game/vi/vi.h"
#include "renderer/gfx_public.h"

// Sizes and allocates one depth image, then emits the display-list commands that select it and
// fill it for the current player's view. The address and size are shared state: zbufInit allocates
// when the address is 0, while the clear uses the values as they stand, so an image must be set
// first. With several players the views share the image.
uintptr_t z_buffer = 0;
int32_t z_buffer_width = 0, z_buffer_height = 0;

static constexpr uint8_t kStageBank = 4;

uintptr_t zbufAllocate() {
    if (resolution) {
        z_buffer_width = 440;
        z_buffer_height = 330;
    } else if (getPlayerCount() >= 2) {
        z_buffer_width = 320;
        z_buffer_height = 120;
    } else {
        z_buffer_width = 320;
        z_buffer_height = 240;
    }
    // Two bytes per pixel plus 64 spare, so rounding the start up to 64 bytes stays inside the
    // block: 320 x 240 asks for 153664.
    const uint32_t bytes = static_cast<uint32_t>(z_buffer_width * z_buffer_height * 2 + 64);
    const uintptr_t raw = reinterpret_cast<uintptr_t>(mempAllocBytesInBank(bytes, kStageBank));
    z_buffer = raw == 0 ? 0 : (raw + 63) & ~uintptr_t{63};
    return z_buffer;
}

static bool playerInLowerHalf(int player, int players) { return player >= 2 || (player == 1 && players == 2); }

Gfx* zbufInit(Gfx* gdl) {
    if (z_buffer == 0) zbufAllocate();
    const int players = getPlayerCount();
    uintptr_t image = z_buffer;
    // Moves the base back 120 rows of 320 pixels (76800 bytes), so that row 120 of the screen
    // lands on the image's first row.
    if (playerInLowerHalf(get_cur_playernum(), players)) image = (z_buffer - ZBUF_HALF_IMAGE_BYTES) & ~uintptr_t{63};
    *gdl++ = gfxMakeWords(qzo::kPipeSync, 0);
    *gdl++ = gfxMakeWords(0xFE000000u, image);
    return gdl;
}

Gfx* zbufClearCurrentPlayer(Gfx* gdl) {
    const int W = viGetX(), H = viGetY();
    const int players = getPlayerCount();
    const int player = get_cur_playernum();
    // Both edges are inclusive: at W = 320 with three or more players, the left views fill 0-159
    // and the right ones 160-319.
    int x0 = 0, x1 = W - 1;
    if (players >= 3) {
        if (player == 0 || player == 2) {
            x1 = W / 2 - 1;
        } else {
            x0 = W / 2;
        }
    }
    gfx_ptr_token_addr(z_buffer);
    *gdl++ = gfxMakeWords(qzo::kPipeSync, 0);
    *gdl++ = gfxMakeWords(qzo::kRenderMode, 0);
    *gdl++ = gfxMakeWords(0xFF100000u + static_cast<uint32_t>(z_buffer_width - 1), z_buffer);
    *gdl++ = gfxMakeWords(qzo::kCycleType, 0x300000);
    *gdl++ = gfxMakeWords(qzo::kFillColor, 0xFFFCFFFC);
    *gdl++ = gfxMakeWords(qzo::kScissor, (static_cast<uint32_t>(W * 4) << 12) + static_cast<uint32_t>(H * 4));
    *gdl++ = gfxMakeWords(qzo::kFillRect + (static_cast<uint32_t>(x1) << 14) + (static_cast<uint32_t>(z_buffer_height - 1) << 2),
                          static_cast<uint64_t>(x0) << 14);
    *gdl++ = gfxMakeWords(qzo::kPipeSync, 0);
    return gdl;
}

// Only forgets the address; the block is not released here, and the next zbufInit allocates anew.
void zbufDeallocate() { z_buffer = 0; }

// Stores the address unrounded; passing 0 makes the next zbufInit allocate and replace these
// sizes.
void zbufSetBuffer(uintptr_t address, int32_t width, int32_t height) {
    z_buffer = address;
    z_buffer_width = width;
    z_buffer_height = height;
}
