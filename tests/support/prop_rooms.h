// prop_rooms.h -- the prop pool and room lists as a stage load leaves them, for tests that place props
// without loading a stage: every record free in index order, nothing active, every chunk free and no
// room with a list, over a given number of rooms. Header-only: only executables that link the game
// include it.
#pragma once
#include "game/bg/bg.h"
#include "game/lv/lv.h"
#include "game/prop/prop.h"
#include "game/prop/prop_local.h"

namespace testsupport {

// Needs an open stage bank (the buffers come from it, as at a stage load). False when it is full.
inline bool propStageStart(int32_t rooms) {
    for (PropRecord& p : pos_data_entry) p = PropRecord{};
    RoomPropListChunks = nullptr;
    init_load_objpos_table();
    g_MaxNumRooms = rooms;
    return RoomPropListChunks != nullptr;
}

// Every chunk free again and no room with a list (the buffers of the last stage start, if any).
inline void propRoomListsEmpty() {
    if (!RoomPropListChunks || !RoomPropListChunkIndexes) return;
    for (int r = 0; r < PROP_ROOMS; ++r) RoomPropListChunkIndexes[r] = PROP_CHUNK_EMPTY;
    for (int c = 0; c < PROP_ROOM_CHUNKS; ++c)
        for (int k = 0; k < PROP_ROOM_CHUNK_ENTRIES; ++k)
            RoomPropListChunks[c * PROP_ROOM_CHUNK_ENTRIES + k] = k == 0 ? PROP_CHUNK_FREE : PROP_CHUNK_EMPTY;
}

// Chunk c of the room lists.
inline int16_t* propRoomChunk(int32_t c) { return RoomPropListChunks + c * PROP_ROOM_CHUNK_ENTRIES; }

} // namespace testsupport
