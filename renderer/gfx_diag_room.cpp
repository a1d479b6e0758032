// gfx_diag_room.cpp -- which room list holds a command: the loaded rooms' opaque and translucent lists
// scanned in room order, with one answer cached per address and frame.
#include "renderer/gfx_diag.h"
#include "renderer/gfx_frame.h"
#include "renderer/gfx_game.h"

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

} // namespace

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
        const int32_t rooms = gfx_game.bgRoomCount();
        static const char* const kKinds[2] = {"primary", "secondary"};
        for (int32_t r = 1; r < rooms && !s_cache.found; ++r) {
            for (int k = 0; k < 2 && !s_cache.found; ++k) {
                uintptr_t start = 0;
                int32_t bytes = 0;
                if (!gfx_game.bgRoomDisplayList(r, k + 1, &start, &bytes) || start == 0 || bytes <= 0) continue;
                if (a < start || a - start >= static_cast<uintptr_t>(bytes)) continue;
                s_cache.found = true;
                s_cache.room = r;
                s_cache.kind = kKinds[k];
                s_cache.offset = static_cast<uint32_t>(a - start);
            }
        }
    }
    if (!s_cache.found) return false;
    *room = s_cache.room;
    *kind = s_cache.kind;
    *offset = s_cache.offset;
    return true;
}
