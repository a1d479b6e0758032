// gfx_diag_room.cpp -- which room list holds a command: the loaded rooms' opaque and translucent lists
// kept in a table sorted by address and searched by bisection, with one answer cached per address and
// frame.
#include <algorithm>

#include "renderer/gfx_diag.h"
#include "renderer/gfx_frame.h"
#include "renderer/gfx_game.h"
#include "renderer/gfx_public.h"

namespace {

struct RoomCmdCache {
    bool valid = false;
    const void* cmd = nullptr;
    uint32_t generation = 0;
    bool found = false;
    int32_t room = -1;
    const char* kind = nullptr;
    uint32_t offset = 0;
};
RoomCmdCache s_cache;

const char* const kKinds[2] = {"primary", "secondary"};

// One loaded list: [start, end), its room and kind (0 primary, 1 secondary).
struct ListRange {
    uintptr_t start, end;
    int32_t room;
    int32_t kind;
};

// Two lists per room; rooms beyond the table are looked up by the scan.
constexpr int32_t kTableRooms = 256;
ListRange s_ranges[2 * kTableRooms];
int32_t s_rangeCount = 0;
bool s_tableStale = true;
// Overlapping lists (never made by the loader) or more rooms than the table holds: the first list in
// room order must win, which the scan guarantees and a bisection does not.
bool s_scanInstead = false;

void rebuildTable() {
    s_tableStale = false;
    s_rangeCount = 0;
    s_scanInstead = false;
    const int32_t rooms = gfx_game.bgRoomCount();
    if (rooms > kTableRooms) {
        s_scanInstead = true;
        return;
    }
    for (int32_t r = 1; r < rooms; ++r) {
        for (int k = 0; k < 2; ++k) {
            uintptr_t start = 0;
            int32_t bytes = 0;
            if (!gfx_game.bgRoomDisplayList(r, k + 1, &start, &bytes) || start == 0 || bytes <= 0) continue;
            s_ranges[s_rangeCount++] = {start, start + static_cast<uintptr_t>(bytes), r, k};
        }
    }
    std::sort(s_ranges, s_ranges + s_rangeCount,
              [](const ListRange& a, const ListRange& b) { return a.start < b.start; });
    for (int32_t i = 1; i < s_rangeCount; ++i)
        if (s_ranges[i].start < s_ranges[i - 1].end) s_scanInstead = true;
}

const ListRange* scan(uintptr_t a) {
    static ListRange hit;
    const int32_t rooms = gfx_game.bgRoomCount();
    for (int32_t r = 1; r < rooms; ++r) {
        for (int k = 0; k < 2; ++k) {
            uintptr_t start = 0;
            int32_t bytes = 0;
            if (!gfx_game.bgRoomDisplayList(r, k + 1, &start, &bytes) || start == 0 || bytes <= 0) continue;
            if (a < start || a - start >= static_cast<uintptr_t>(bytes)) continue;
            hit = {start, start + static_cast<uintptr_t>(bytes), r, k};
            return &hit;
        }
    }
    return nullptr;
}

const ListRange* lookUp(uintptr_t a) {
    if (s_tableStale) rebuildTable();
    if (s_scanInstead) return scan(a);
    // The last list starting at or before the address.
    const ListRange* const first = s_ranges;
    const ListRange* after =
        std::upper_bound(first, first + s_rangeCount, a, [](uintptr_t x, const ListRange& r) { return x < r.start; });
    if (after == first) return nullptr;
    const ListRange* r = after - 1;
    return a < r->end ? r : nullptr;
}

} // namespace

void gfx_room_lists_changed() { s_tableStale = true; }

bool gfx_diag_room_cmd_offset(const void* cmd, int32_t* room, const char** kind, uint32_t* offset) {
    *room = -1;
    *kind = nullptr;
    *offset = 0;
    if (!cmd) return false;
    if (!s_cache.valid || s_cache.cmd != cmd || s_cache.generation != g_gfx_room_cmd_cache_generation) {
        s_cache = RoomCmdCache{};
        s_cache.valid = true;
        s_cache.cmd = cmd;
        s_cache.generation = g_gfx_room_cmd_cache_generation;
        const uintptr_t a = reinterpret_cast<uintptr_t>(cmd);
        if (const ListRange* r = lookUp(a)) {
            s_cache.found = true;
            s_cache.room = r->room;
            s_cache.kind = kKinds[r->kind];
            s_cache.offset = static_cast<uint32_t>(a - r->start);
        }
    }
    if (!s_cache.found) return false;
    *room = s_cache.room;
    *kind = s_cache.kind;
    *offset = s_cache.offset;
    return true;
}
