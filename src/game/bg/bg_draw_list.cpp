// bg_draw_list.cpp -- the frame's room draw list and the whole-view scissor its passes end with.
#include "game/bg/bg.h"
#include "game/player/player.h"
#include "renderer/gfx_command.h"

RoomDrawEntry g_BgRoomDrawList[BG_ROOM_DRAW_LIST_MAX];
int32_t g_BgNumberOfRoomsDrawn = 0;

Gfx* bgScissorCurrentPlayerViewDefault(Gfx* gdl) {
    const float left = getPlayer_c_screenleft();
    const float top = getPlayer_c_screentop();
    // 10.2 fixed point in 12-bit fields.
    const auto x1 = static_cast<uint32_t>(static_cast<int32_t>(left * 4.0f));
    const auto y1 = static_cast<uint32_t>(static_cast<int32_t>(top * 4.0f));
    const auto x2 = static_cast<uint32_t>(static_cast<int32_t>((left + getPlayer_c_screenwidth()) * 4.0f));
    const auto y2 = static_cast<uint32_t>(static_cast<int32_t>((top + getPlayer_c_screenheight()) * 4.0f));
    gdl->w0 = 0xED000000u | ((x1 << 12) & 0xFFF000u) | (y1 & 0xFFFu);
    gdl->w1 = ((x2 << 12) & 0xFFF000u) | (y2 & 0xFFFu);
    return gdl + 1;
}
