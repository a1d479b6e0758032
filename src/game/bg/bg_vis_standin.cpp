// bg_vis_standin.cpp -- stand-in for the portal queries until they land: the portal operations act on
// the portal table directly.
#include "game/bg/bg.h"

// Marks a room and those one portal away as rendered, counting only rooms newly marked, and edits
// portal table entries in place by swapping their sides or stepping their margins.
int32_t bgMarkRoomAndPortalNeighborsRendered(int32_t room) {
    if (room < 0 || room >= g_MaxNumRooms || room >= BG_MAX_ROOMS) return 0;
    int32_t set = 0;
    auto mark = [&](int32_t r) {
        if (g_BgRoomInfo[r].rendered) return;
        g_BgRoomInfo[r].rendered = 1;
        ++set;
    };
    mark(room);
    for (int32_t p = 0; p < g_NumBgPortals; ++p) {
        const BgPortal& portal = g_BgPortals[p];
        const int32_t other = portal.roomA == room ? portal.roomB : portal.roomB == room ? portal.roomA : -1;
        if (other >= 1 && other < g_MaxNumRooms) mark(other);
    }
    return set;
}

void bgSwapConnectedRooms(int32_t portal) {
    BgPortal& p = g_BgPortals[portal];
    const uint8_t a = p.roomA;
    p.roomA = p.roomB;
    p.roomB = a;
}
void bgIncrementPortalMargin(int32_t portal) {
    uint8_t& m = g_BgPortals[portal].margin;
    if (m == 255) return;
    ++m;
    // Past 15 bit 3 stays set, so 15 steps to 24 and 31 to 40.
    if (m >> 4) m |= 8;
}
void bgDecrementPortalMargin(int32_t portal) {
    uint8_t& m = g_BgPortals[portal].margin;
    // Reverses those jumps: 24 + 0 - 9 gives 15, and 25 + 8 - 9 gives 24.
    if (m > 15) m = uint8_t(m + ((m - 1) & 8) - 9);
    else if (m > 0) --m;
}
