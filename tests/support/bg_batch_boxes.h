// bg_batch_boxes.h -- a room's vertex-batch boxes made the way the room bounds make them, for tests and
// benchmarks of the shot code on rooms whose load left them without. Header-only: only executables
// that link the game include it.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "formats/big_endian.h"
#include "game/bg/bg.h"

namespace testsupport {

// One box per vertex load before the end command: its vertices' extent (an axis of no extent one unit
// deep) plus the room origin truncated; the table on the heap, as the room's unload frees it.
inline void bgEnsureBatchBoxesByHand(int32_t room) {
    RoomInfo& info = g_BgRoomInfo[room];
    if (info.batchBoxes || !info.primaryList || !info.vertices || !ptr_bgdata_room_fileposition_list) return;
    const float* origin = ptr_bgdata_room_fileposition_list[room].origin;
    std::vector<RoomBatchBox> boxes;
    for (int32_t i = 0; (i + 1) * 8 <= info.primaryBytes; ++i) {
        const uint8_t* c = info.primaryList + i * 8;
        if (c[0] == 0xB8) break;
        if (c[0] != 0x04) continue;
        RoomBatchBox b{int16_t(i), {INT32_MAX, INT32_MAX, INT32_MAX}, {INT32_MIN, INT32_MIN, INT32_MIN}};
        const uint32_t offset = bigendian::read32(c + 4) & 0xFFFFFF;
        for (uint32_t v = 0; v < uint32_t(c[1] >> 4) + 1; ++v) {
            if (offset + (v + 1) * 16 > uint32_t(info.vertexBytes)) break;
            for (int a = 0; a < 3; ++a) {
                const int32_t x = int16_t(bigendian::read16(info.vertices + offset + v * 16 + a * 2));
                b.min[a] = std::min(b.min[a], x);
                b.max[a] = std::max(b.max[a], x);
            }
        }
        for (int a = 0; a < 3; ++a) {
            if (b.min[a] > b.max[a]) b.min[a] = b.max[a] = 0;
            if (b.max[a] == b.min[a]) b.max[a]++;
            b.min[a] += int32_t(origin[a]);
            b.max[a] += int32_t(origin[a]);
        }
        boxes.push_back(b);
    }
    info.batchBoxes = static_cast<RoomBatchBox*>(std::calloc(boxes.size() + 1, sizeof(RoomBatchBox)));
    if (!info.batchBoxes) return;
    std::copy(boxes.begin(), boxes.end(), info.batchBoxes);
    info.batchBoxCount = int16_t(boxes.size());
}

} // namespace testsupport
