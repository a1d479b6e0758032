// bg_room.cpp -- room geometry: compressed blocks read from the background file and inflated in
// place into heap buffers the rooms own, registered with the renderer, rewritten through the
// combine/render-mode tables, and freed again.
#include <cstdio>
#include <cstdlib>

#if __has_include(<sanitizer/asan_interface.h>)
#include <sanitizer/asan_interface.h> // the poisoning macros, no-ops without the address checker
#endif
#ifndef ASAN_POISON_MEMORY_REGION
// Brings room geometry into memory on demand and releases it again. bgLoadRoom takes fixed-size
// buffers, has loadBlock read and inflate the vertex, primary and secondary blocks into them,
// registers the results with the renderer, then handles light fixtures, fog tables and batch
// boxes. The s_pc_room arrays own the buffers while RoomInfo holds plain pointers to the same
// memory, so the two must be changed together. delete_room_data undoes a load and hands the
// buffers to a small spare pool that the next load draws from.
#define ASAN_POISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#define ASAN_UNPOISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#endif

#include "game/bg/bg.h"
#include "game/bg/bg_local.h"
#include "game/boss/boss.h"
#include "game/fog/fog.h"
#include "game/gun/gun.h"
#include "game/math/gmath.h"
#include "game/ob/ob.h"
#include "game/rzip/rzip.h"
#include "platform/env/switches.h"
#include "renderer/gfx_public.h"

// Ownership lives here: buffers are released through these arrays, never through the matching
// RoomInfo pointers.
uint8_t* s_pc_room_vtx_bufs[BG_MAX_ROOMS];
uint8_t* s_pc_room_dl_bufs[BG_MAX_ROOMS];
uint8_t* s_pc_room_sec_bufs[BG_MAX_ROOMS];

namespace {

// One size for every room buffer is what lets a spare from one room or block kind serve another.
constexpr uint32_t kBufferBytes = bgfmt::kRoomBufferBytes;

enum class Block { Vertices, Primary, Secondary };

const char* blockName(Block b) {
    return b == Block::Vertices ? "vertex" : b == Block::Primary ? "primary" : "secondary";
}

bool validRoom(int32_t room) { return room >= 0 && room < g_MaxNumRooms && room < BG_MAX_ROOMS; }

// Reads and inflates one block: the stored bytes to the end of the buffer, the output from its start.
int32_t loadBlock(int32_t room, Block kind, uint8_t* buffer, int32_t size) {
    // This exit leaves the room record untouched; the failures further down clear the block's
    // pointer and size.
    if (!validRoom(room) || !ptr_bgdata_room_fileposition_list) return -1;
    RoomInfo& info = g_BgRoomInfo[room];
    const BgRoomEntry& entry = ptr_bgdata_room_fileposition_list[room];
    uint8_t** slot = kind == Block::Vertices ? &info.vertices : kind == Block::Primary ? &info.primaryList : &info.secondaryList;
    int32_t* bytes = kind == Block::Vertices ? &info.vertexBytes : kind == Block::Primary ? &info.primaryBytes : &info.secondaryBytes;
    const int32_t stored = kind == Block::Vertices ? info.vertexBlockSize
                           : kind == Block::Primary ? info.primaryBlockSize : info.secondaryBlockSize;
    const uint32_t word = kind == Block::Vertices ? entry.vertexBlock
                          : kind == Block::Primary ? entry.primaryBlock : entry.secondaryBlock;
    // Clearing the record matters because callers drop the buffer after a failure, and the room
    // must not keep pointing into it.
    auto fail = [&] {
        *slot = nullptr;
        *bytes = 0;
        return -1;
    };
    if (!buffer || size <= 0 || stored <= 0) return fail();
    const uint32_t length = bgfmt::roundUp16(uint32_t(stored));
    // The slack keeps the stored bytes clear of the buffer's start, where output begins. The sum
    // is done in 64 bits so that it cannot wrap.
    if (uint64_t(length) + bgfmt::kBlockSlack > uint64_t(size)) {
        std::fprintf(stderr, "[BG] room %d %s block of %u bytes does not fit its %d-byte buffer\n", room, blockName(kind),
                     length, size);
        return fail();
    }
    // The subtraction may wrap for a word from another segment, but the mask test comes first and
    // stops the offset from being used.
    const uint32_t offset = word - bgfmt::kSegmentBase;
    if ((word & bgfmt::kSegmentMask) != bgfmt::kSegmentBase || uint64_t(offset) + length > g_bgFileBytes) {
        std::fprintf(stderr, "[BG] room %d %s block at 0x%08X+0x%X lies outside the file's %u bytes\n", room,
                     blockName(kind), word, length, g_bgFileBytes);
        return fail();
    }
    // In a buffer of 4096 bytes, 1024 stored bytes start at 3072. Output grows from the front and
    // may overwrite stored bytes that have already been consumed.
    uint8_t* source = buffer + (size - int32_t(length));
    obLoadBGFileBytesAtOffset(g_bgFileName, source, offset, length);
    const int32_t n = bgDecompress(source, length, buffer, uint32_t(size));
    if (n < 0) {
        std::fprintf(stderr, "[BG] room %d %s block does not inflate (err=%d)\n", room, blockName(kind),
                     int32_t(rz_last_error));
        return fail();
    }
    *slot = buffer;
    *bytes = n;
    return n;
}

// A room's blocks inflate into buffers of a fixed size, and the bounds pass loads and frees every room
// in turn: released buffers are kept for the next room instead of going back to the allocator, up to
// one room's worth. A kept buffer is out of bounds to the address checker, as a freed one would be.
constexpr int kSpareBuffers = 3;
// Used as a stack: the buffer dropped last is handed out first.
uint8_t* s_spare[kSpareBuffers];
int s_spareCount = 0;

// May return null when the allocator fails. A reused buffer still holds the previous block's
// bytes.
uint8_t* newBuffer() {
    if (s_spareCount == 0) return static_cast<uint8_t*>(std::malloc(kBufferBytes));
    uint8_t* b = s_spare[--s_spareCount];
    ASAN_UNPOISON_MEMORY_REGION(b, kBufferBytes);
    return b;
}

// Takes only buffers from newBuffer, since a kept one is handed out again as kBufferBytes long.
// With three already kept, the next goes back to the allocator; null is ignored.
void dropBuffer(uint8_t* buffer) {
    if (!buffer) return;
    if (s_spareCount == kSpareBuffers) {
        std::free(buffer);
        return;
    }
    ASAN_POISON_MEMORY_REGION(buffer, kBufferBytes);
    s_spare[s_spareCount++] = buffer;
}

// Nulls the owner's pointer, so releasing the same slot twice does nothing the second time.
void release(uint8_t*& owned) {
    dropBuffer(owned);
    owned = nullptr;
}

// Loads a room's secondary list into a buffer of its own; false leaves the list null.
bool loadSecondary(int32_t room) {
    RoomInfo& info = g_BgRoomInfo[room];
    uint8_t* buffer = newBuffer();
    if (!buffer) return false;
    const int32_t n = bgLoadRoomSecondaryDl(room, buffer, int32_t(kBufferBytes));
    if (n < 0) {
        dropBuffer(buffer);
        info.secondaryList = nullptr;
        info.secondaryBytes = 0;
        return false;
    }
    gfx_register_qzo_dl_region(buffer, size_t(n));
    // The earlier buffer is let go only once the new one is loaded and registered.
    release(s_pc_room_sec_bufs[room]);
    s_pc_room_sec_bufs[room] = buffer;
    gfx_room_lists_changed();
    return true;
}

// Fog on: the fog tables; off: the plain ones. The environment is loaded first when fog is off.
bool fogOnAfterEnvironment() {
    if (!g_FogSkyIsEnabled) fogLoadLevelEnvironment(bossGetStageNum(), 0);
    // The flag is read again because loading the environment may have switched fog on.
    return g_FogSkyIsEnabled != 0;
}

void rewriteList(uint8_t* list, int32_t bytes, int32_t index) {
    // A room without this block has a null list and zero bytes, and nothing is rewritten.
    if (list && bytes > 0) bgRewriteList(list, list + bytes, index);
}

bool traceRoomRanges() { return sw::HALVO_TRACE_ROOM_RANGES.present(); }

void traceRanges(int32_t room) {
    if (room < 1 || room >= g_MaxNumRooms || !traceRoomRanges()) return;
    const RoomInfo& r = g_BgRoomInfo[room];
    std::fprintf(stderr, "[ROOM-RANGE] room=%d vtx=%p+0x%X dl=%p+0x%X sec=%p+0x%X\n", room,
                 static_cast<void*>(r.vertices), uint32_t(r.vertexBytes), static_cast<void*>(r.primaryList),
                 uint32_t(r.primaryBytes), static_cast<void*>(r.secondaryList), uint32_t(r.secondaryBytes));
    if (!r.vertices || room == 1) return;
    const uintptr_t s = reinterpret_cast<uintptr_t>(r.vertices), e = s + uint32_t(r.vertexBytes);
    // Only lower-numbered rooms are compared, which avoids testing a room against itself.
    for (int32_t other = 1; other < room; ++other) {
        const RoomInfo& o = g_BgRoomInfo[other];
        if (!o.vertices) continue;
        const uintptr_t os = reinterpret_cast<uintptr_t>(o.vertices), oe = os + uint32_t(o.vertexBytes);
        // The ranges exclude their ends, so a block that starts exactly where another stops is not
        // an overlap.
        if (s < oe && os < e)
            std::fprintf(stderr, "[ROOM-RANGE-OVERLAP] room=%d vtx=%p+0x%X overlaps room=%d vtx=%p+0x%X\n", room,
                         static_cast<void*>(r.vertices), uint32_t(r.vertexBytes), other, static_cast<void*>(o.vertices),
                         uint32_t(o.vertexBytes));
    }
}

// A loaded room whose secondary list is missing gets another attempt.
void completeSecondary(int32_t room) {
    RoomInfo& info = g_BgRoomInfo[room];
    if (info.secondaryBlockSize <= 0 || info.secondaryList) return;
    if (!loadSecondary(room)) return;
    // Only the new list is rewritten; the primary list went through its table when the room was
    // first loaded.
    rewriteList(info.secondaryList, info.secondaryBytes, fogOnAfterEnvironment() ? 5 : 7);
}

} // namespace

int32_t bgDecompress(const uint8_t* source, uint32_t sourceBytes, uint8_t* destination, uint32_t capacity) {
    RzWorkArea work;
    // Errors come back through this global, so a value left by an earlier block would make a good
    // one look failed.
    rz_last_error = 0;
    const uint32_t n = decompressdata(source, sourceBytes, destination, capacity, &work);
    return rz_last_error ? -1 : int32_t(n);
}

int32_t bgLoadRoomVertices(int32_t room, uint8_t* buffer, int32_t size) {
    return loadBlock(room, Block::Vertices, buffer, size);
}
int32_t bgLoadRoomPrimaryDl(int32_t room, uint8_t* buffer, int32_t size) {
    return loadBlock(room, Block::Primary, buffer, size);
}
int32_t bgLoadRoomSecondaryDl(int32_t room, uint8_t* buffer, int32_t size) {
    return loadBlock(room, Block::Secondary, buffer, size);
}

// Vertices and the primary list are required when their sizes are positive, and failure of either
// leaves the room unloaded. The secondary list is optional: the room counts as loaded without it,
// and a later call tries again through completeSecondary.
void bgLoadRoom(int32_t room) {
    if (!validRoom(room)) return;
    RoomInfo& info = g_BgRoomInfo[room];
    if (info.loaded) {
        completeSecondary(room);
        return;
    }

    if (info.vertexBlockSize > 0) {
        uint8_t* buffer = newBuffer();
        if (!buffer) return;
        const int32_t n = bgLoadRoomVertices(room, buffer, int32_t(kBufferBytes));
        if (n < 0) {
            dropBuffer(buffer);
            return;
        }
        // Only the n inflated bytes are registered, not the rest of the buffer.
        gfx_register_qzo_dl_region(buffer, size_t(n));
        release(s_pc_room_vtx_bufs[room]);
        s_pc_room_vtx_bufs[room] = buffer;
    } else {
        info.vertices = nullptr;
        info.vertexBytes = 0;
    }

    if (info.primaryBlockSize > 0) {
        // Without its primary list the room stays unloaded, and the vertex buffer goes with it: the
        // next attempt allocates afresh.
        auto dropVertices = [&] {
            info.vertices = nullptr;
            info.vertexBytes = 0;
            release(s_pc_room_vtx_bufs[room]);
        };
        uint8_t* buffer = newBuffer();
        if (!buffer) {
            dropVertices();
            return;
        }
        const int32_t n = bgLoadRoomPrimaryDl(room, buffer, int32_t(kBufferBytes));
        if (n < 0) {
            dropBuffer(buffer);
            dropVertices();
            return;
        }
        gfx_register_qzo_dl_region(buffer, size_t(n));
        release(s_pc_room_dl_bufs[room]);
        s_pc_room_dl_bufs[room] = buffer;
    } else {
        info.primaryList = nullptr;
        info.primaryBytes = 0;
    }

    if (info.secondaryBlockSize > 0)
        loadSecondary(room);
    else {
        info.secondaryList = nullptr;
        info.secondaryBytes = 0;
    }

    info.loaded = 1;
    gfx_room_lists_changed();
    traceRanges(room);
    // The light calls run before rewriteList changes the display lists.
    lf_populate_room_lightfixtures(room);
    redarken_lights_in_room(room);

    // Asked once, so both lists are rewritten for the same fog state.
    const bool fog = fogOnAfterEnvironment();
    rewriteList(info.primaryList, info.primaryBytes, fog ? 1 : 6);
    rewriteList(info.secondaryList, info.secondaryBytes, fog ? 5 : 7);

    // Boxes may already exist from bgEnsureRoomBatchTable, which does not need the room to be
    // loaded.
    if (!info.batchBoxes) bgBuildRoomBatchBoxes(room);
}

// Marks the room as wanted and returns 1 when a load was attempted, which does not mean it
// succeeded. A loaded room returns 0 before bgLoadRoom, so a missing secondary list is not retried
// from here.
int bgCheckIfRoomModelNeedsLoad(int32_t room) {
    if (room >= 0 && room < BG_MAX_ROOMS) {
        g_BgRoomInfo[room].wanted = 1;
        if (g_BgRoomInfo[room].loaded) return 0;
    }
    bgLoadRoom(room);
    return 1;
}

void bgEnsureRoomBatchTable(int32_t room) {
    if (validRoom(room) && !g_BgRoomInfo[room].batchBoxes) bgBuildRoomBatchBoxes(room);
}

// Also accepts a room that is not loaded. The block sizes and the wanted mark are kept, so the
// room can be loaded again afterwards.
void delete_room_data(int32_t room) {
    if (room < 0 || room >= BG_MAX_ROOMS) return;
    RoomInfo& info = g_BgRoomInfo[room];
    std::free(info.batchBoxes);
    info.batchBoxes = nullptr;
    info.batchBoxCount = 0;
    if (halvo_shoot_out_lights_enabled()) clear_light_fixturetable_in_room(room);
    release(s_pc_room_vtx_bufs[room]);
    release(s_pc_room_dl_bufs[room]);
    release(s_pc_room_sec_bufs[room]);
    info.vertices = info.primaryList = info.secondaryList = nullptr;
    info.vertexBytes = info.primaryBytes = info.secondaryBytes = 0;
    info.loaded = 0;
    // The renderer is told last, when the record no longer points at the released buffers.
    gfx_room_lists_changed();
}

void unload_rooms() {
    // Counting starts at 1, so room 0 is left as it is.
    for (int32_t r = 1; r < g_MaxNumRooms; ++r)
        if (g_BgRoomInfo[r].loaded) delete_room_data(r);
}

void cleanup_rooms() {
    unload_rooms();
    matrix_set_fixed_scale(1.0f);
}

void bgResetRoomRecords() {
    // Covers the whole table rather than g_MaxNumRooms, so buffers held by records beyond the
    // current room count are released as well.
    for (int32_t r = 0; r < BG_MAX_ROOMS; ++r) {
        std::free(g_BgRoomInfo[r].batchBoxes);
        release(s_pc_room_vtx_bufs[r]);
        release(s_pc_room_dl_bufs[r]);
        release(s_pc_room_sec_bufs[r]);
        // Overwriting the record loses its pointers, so the batch boxes have to be freed before
        // this.
        g_BgRoomInfo[r] = RoomInfo{};
        g_BgRoomInfo[r].matrixSlot = -1;
    }
}
