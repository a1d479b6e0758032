// tavoview_watch_lists.h -- the pause watch's display lists of each player, which the watch face's
// drawing calls (kept apart from tavoview.h so the face's code needs nothing else of the view).
#pragma once
#include <cstdint>

struct Gfx;

// One player's lists: the armour and health arcs (768 bytes each on the console, 96 commands), the
// face's tabs and bar (192 and 64 bytes).
struct TavoviewWatchLists {
    static constexpr int kArcCommands = 96, kTabCommands = 24, kBarCommands = 8;
    Gfx* armour;
    Gfx* health;
    Gfx* tabs;
    Gfx* bar;
};
TavoviewWatchLists tavoviewWatchLists(int32_t player);
