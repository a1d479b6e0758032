// bg_format.h -- the background file (header, room table, portals, portal vertex lists, global
// visibility list, per-room values, compressed room blocks) and the level table that names it.
// Used by the background loader and by the fixture builder alike; the rows come from data/.
#pragma once
#include <cstdint>

namespace bgfmt {

// Every offset stored in the file is a segment-15 address: this base plus the byte offset.
inline constexpr uint32_t kSegmentBase = 0x0F000000;
inline constexpr uint32_t kSegmentMask = 0xFF000000;

// Header: five big-endian words from offset 0.
inline constexpr uint32_t kHeaderWords = 5;
inline constexpr uint32_t kHdrSingleList = 0;   // 0 for a room background, else a single list's address
inline constexpr uint32_t kHdrRoomTable = 1;
inline constexpr uint32_t kHdrPortals = 2;
inline constexpr uint32_t kHdrVisCommands = 3;  // 0 when absent
inline constexpr uint32_t kHdrRoomValues = 4;   // 0 when absent
inline constexpr uint32_t kHeaderBytes = kHeaderWords * 4;

// The load first reads this many bytes; entry 1's vertex word must lie inside them, its low 24 bits
// giving the length of the head part (the part that stays in memory).
inline constexpr uint32_t kProbeBytes = 64;
inline constexpr uint32_t kHeadLengthMask = 0x00FFFFFF;

// Room table: 24-byte entries; entry 0 holds no room; the entry after the rooms is the end entry
// (end offsets of the last blocks of each kind), and the entry after it has primary word 0.
inline constexpr uint32_t kRoomEntryBytes = 24;
inline constexpr uint32_t kRoomVertexWord = 0;
inline constexpr uint32_t kRoomPrimaryWord = 4;
inline constexpr uint32_t kRoomSecondaryWord = 8;
inline constexpr uint32_t kRoomOriginX = 12; // then y at 16 and z at 20, 32-bit floats
inline constexpr int kMaxRooms = 150;        // the room count, entry 0 included, is at most this

// Portal table: 8-byte entries, at most 200, ended by an entry whose first word is 0.
inline constexpr uint32_t kPortalBytes = 8;
inline constexpr uint32_t kPortalVertexListWord = 0;
inline constexpr uint32_t kPortalRoomA = 4;
inline constexpr uint32_t kPortalRoomB = 5;
inline constexpr uint32_t kPortalControl = 6;
inline constexpr uint32_t kPortalMargin = 7;
inline constexpr int kMaxPortals = 200;
inline constexpr uint8_t kPortalClosed = 0x01;  // control bit 0
inline constexpr uint8_t kPortalSpecial = 0x02; // control bit 1

// Portal vertex list: a count byte, three bytes not read, then count x (x, y, z) 32-bit floats.
inline constexpr uint32_t kPortalVerticesHeader = 4;
inline constexpr uint32_t kPortalVertexBytes = 12;
// A portal is a flat polygon of at most this many corners; a list claiming more is refused.
inline constexpr uint32_t kMaxPortalVertices = 8;

// Global visibility command list: 8-byte units ended by a unit whose first byte is 0. A unit whose
// first byte is kVisPortalRef holds a portal's segment address in bytes 4-7, which the load replaces
// by the portal's index.
inline constexpr uint32_t kVisUnitBytes = 8;
inline constexpr uint8_t kVisPortalRef = 100;

// Compressed room blocks use the cartridge's compressed-file framing; a block is inflated into a
// buffer of this size, its stored bytes (rounded up to 16) placed at the buffer's end with this much
// room to spare.
inline constexpr uint32_t kRoomBufferBytes = 0x40000;
inline constexpr uint32_t kBlockSlack = 32;

constexpr uint32_t roundUp16(uint32_t v) { return uint32_t((uint64_t(v) + 15) & ~uint64_t(15)); }

// ---- Level table ----
struct LevelInfo {
    int32_t levelId;
    const char* bgFile;
    const char* tileFile;
    float levelScale;      // world units to background and tile units
    float visibilityScale;
    float thirdScale;      // read only as a ratio to the level scale
};

inline constexpr LevelInfo kLevelTable[] = {
#define LEVEL_ROW(id, bg, tile, scale, vis, third) {id, bg, tile, scale, vis, third},
#include "data/level_table.def"
#undef LEVEL_ROW
};
inline constexpr int kLevelRows = int(sizeof(kLevelTable) / sizeof(kLevelTable[0]));
static_assert(kLevelRows == 38, "the level table has 38 rows");

// The row of a stage in a table: the last row with its LEVELID, else row 0.
constexpr int levelRowIn(const LevelInfo* rows, int count, int32_t stage) {
    int row = 0;
    for (int i = 0; i < count; ++i)
        if (rows[i].levelId == stage) row = i;
    return row;
}
constexpr int levelRowFor(int32_t stage) { return levelRowIn(kLevelTable, kLevelRows, stage); }
// Whether the table has a row of its own for a stage (levelRowFor falls back to row 0 when not).
constexpr bool levelHasRow(int32_t stage) {
    for (const LevelInfo& row : kLevelTable)
        if (row.levelId == stage) return true;
    return false;
}

} // namespace bgfmt
