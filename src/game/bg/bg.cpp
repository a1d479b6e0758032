// bg.cpp -- the level table, the background load (head part, rooms, portals, visibility list, room
// values), the level's scales and the room records' state-hash region.
#include "game/bg/bg.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "formats/big_endian.h"
#include "game/bg/bg_local.h"
#include "game/chr/chr.h"
#include "game/deb/deb.h"
#include "game/gun/gun.h"
#include "game/math/gmath.h"
#include "game/memp/memp.h"
#include "game/ob/ob.h"
#include "game/stan/stan.h"
#include "game/tavoview/tavoview.h"
#include "platform/simhash/simhash.h"
#include "renderer/gfx_public.h"

const bgfmt::LevelInfo* const levelinfotable = bgfmt::kLevelTable;
int32_t levelentry_index;

RoomInfo g_BgRoomInfo[BG_MAX_ROOMS];
int32_t g_MaxNumRooms;
uint8_t* ptr_bg_data;
uint32_t g_BgHeadBytes;
uint8_t* gptr_stan;
BgRoomEntry* ptr_bgdata_room_fileposition_list;
BgPortal* g_BgPortals;
int32_t g_NumBgPortals;
BgPortalVertices* g_BgPortalPtrs[BG_MAX_PORTALS];
uint8_t* g_BgGlobalVisCommands;
uint32_t* g_BgRoomValueTable;
uint8_t g_BgPortalIsVertical[BG_MAX_PORTALS];
int32_t g_BgLoadState;
uint32_t g_BgSingleListAddress;
int32_t g_BgRoomLoadBudget;
int32_t g_BgDrawAllRooms = 1;
int32_t g_BgDrawRoomDigit;
float mCurrentLevelVisibilityScale = 1.0f;
float room_data_float1 = 1.0f;
float room_data_float2 = 1.0f;

const char* g_bgFileName;
uint32_t g_bgFileBytes;

namespace {

using bgfmt::kSegmentBase;

constexpr int32_t kRoomLoadBudget = 200;
constexpr uint32_t kTileLoadMode = 2; // inflated in place, the bank allocation trimmed

uint32_t swap32(uint32_t v) { return __builtin_bswap32(v); }

// Reverses the byte order of `n` 32-bit words in place (big-endian file words to host order).
void swapWords(void* at, uint32_t n) {
    auto* w = static_cast<uint32_t*>(at);
    for (uint32_t i = 0; i < n; ++i) w[i] = swap32(w[i]);
}

// The head offset a segment-15 address names, when `bytes` from it lie inside the head part and it
// sits on an `align`-byte boundary.
bool headOffset(uint32_t address, uint32_t bytes, uint32_t align, uint32_t* offset) {
    if ((address & bgfmt::kSegmentMask) != kSegmentBase) return false;
    const uint32_t off = address - kSegmentBase;
    if (off % align != 0) return false;
    if (uint64_t(off) + bytes > g_BgHeadBytes) return false;
    *offset = off;
    return true;
}

// No head part, no rooms, no portals: the state of a stub, of the single-list form and of a head
// that could not be read.
void clearTables() {
    ptr_bg_data = nullptr;
    g_BgHeadBytes = 0;
    ptr_bgdata_room_fileposition_list = nullptr;
    g_BgPortals = nullptr;
    g_NumBgPortals = 0;
    for (auto& p : g_BgPortalPtrs) p = nullptr;
    std::memset(g_BgPortalIsVertical, 0, sizeof g_BgPortalIsVertical);
    g_BgGlobalVisCommands = nullptr;
    bgVisCommandsForgetFaults();
    g_BgRoomValueTable = nullptr;
    g_MaxNumRooms = 0;
    gfx_room_lists_changed();
}

// Step 9: the room table's place and the room count. False when the table is not in the head part.
bool locateRooms(uint32_t roomTableAddress, int32_t stage) {
    uint32_t off;
    if (!headOffset(roomTableAddress, 2 * bgfmt::kRoomEntryBytes, 4, &off)) {
        std::fprintf(stderr, "[BG] load_bg_file: stage %d room table 0x%08X lies outside the head part, no rooms\n",
                     stage, roomTableAddress);
        return false;
    }
    uint8_t* table = ptr_bg_data + off;
    const uint32_t inHead = (g_BgHeadBytes - off) / bgfmt::kRoomEntryBytes; // whole entries in the head part
    auto primary = [&](uint32_t i) { return bigendian::read32(table + i * bgfmt::kRoomEntryBytes + bgfmt::kRoomPrimaryWord); };
    int32_t count = 0;
    if (primary(1) != 0) {
        // The first entry from 2 on whose primary word is 0 lies one past the end entry.
        const uint32_t last = inHead - 1 < uint32_t(bgfmt::kMaxRooms + 1) ? inHead - 1 : uint32_t(bgfmt::kMaxRooms + 1);
        uint32_t i = 2;
        while (i <= last && primary(i) != 0) ++i;
        if (i <= last) {
            count = int32_t(i - 1);
        } else if (last == uint32_t(bgfmt::kMaxRooms + 1)) {
            count = bgfmt::kMaxRooms;
            std::fprintf(stderr, "[BG] load_bg_file: stage %d room table has more than %d entries, rooms 1-%d kept\n",
                         stage, bgfmt::kMaxRooms, bgfmt::kMaxRooms - 1);
        } else {
            count = int32_t(inHead) - 2;
            std::fprintf(stderr, "[BG] load_bg_file: stage %d room table runs to the end of the head part, %d rooms kept\n",
                         stage, count > 1 ? count - 1 : 0);
        }
    }
    g_MaxNumRooms = count;
    gfx_room_lists_changed();
    ptr_bgdata_room_fileposition_list = reinterpret_cast<BgRoomEntry*>(table);
    const uint32_t swapped = uint32_t(count) + 2 < inHead ? uint32_t(count) + 2 : inHead;
    swapWords(table, swapped * (bgfmt::kRoomEntryBytes / 4));
    return true;
}

// Steps 10 and 11: the portal table, its vertex lists and the portals the load must disable.
void locatePortals(uint32_t portalTableAddress, int32_t stage) {
    uint32_t off;
    if (!headOffset(portalTableAddress, bgfmt::kPortalBytes, 4, &off)) {
        if (portalTableAddress != 0)
            std::fprintf(stderr, "[BG] load_bg_file: stage %d portal table 0x%08X lies outside the head part, no portals\n",
                         stage, portalTableAddress);
        return;
    }
    g_BgPortals = reinterpret_cast<BgPortal*>(ptr_bg_data + off);
    const uint32_t inHead = (g_BgHeadBytes - off) / bgfmt::kPortalBytes;
    const uint32_t limit = inHead < uint32_t(bgfmt::kMaxPortals) ? inHead : uint32_t(bgfmt::kMaxPortals);
    uint32_t n = 0;
    while (n < limit && bigendian::read32(ptr_bg_data + off + n * bgfmt::kPortalBytes) != 0) ++n;
    if (n == limit && limit < uint32_t(bgfmt::kMaxPortals))
        std::fprintf(stderr, "[BG] load_bg_file: stage %d portal table runs to the end of the head part after %u portals\n",
                     stage, n);
    g_NumBgPortals = int32_t(n);

    uint32_t swappedLists[bgfmt::kMaxPortals];
    uint32_t swappedCount = 0;
    for (uint32_t i = 0; i < n; ++i) {
        BgPortal& p = g_BgPortals[i];
        p.vertexList = swap32(p.vertexList);
        uint32_t listOff;
        const char* why = nullptr;
        if (!headOffset(p.vertexList, bgfmt::kPortalVerticesHeader, 4, &listOff)) {
            why = "its vertex list lies outside the head part";
        } else {
            const uint32_t count = ptr_bg_data[listOff];
            if (count > bgfmt::kMaxPortalVertices)
                why = "its vertex list has more than 8 vertices";
            else if (uint64_t(listOff) + bgfmt::kPortalVerticesHeader + uint64_t(count) * bgfmt::kPortalVertexBytes >
                     g_BgHeadBytes)
                why = "its vertex list runs past the head part";
            else if (p.roomA >= g_MaxNumRooms || p.roomB >= g_MaxNumRooms)
                why = "it names a room past the room count";
        }
        if (why) {
            std::fprintf(stderr, "[BG] load_bg_file: stage %d portal %u disabled: %s\n", stage, i, why);
            g_BgPortalPtrs[i] = nullptr;
            p.roomA = 0;
            p.roomB = 0;
            continue;
        }
        auto* list = reinterpret_cast<BgPortalVertices*>(ptr_bg_data + listOff);
        g_BgPortalPtrs[i] = list;
        // Portals that share a list must not swap it back.
        bool seen = false;
        for (uint32_t k = 0; k < swappedCount && !seen; ++k) seen = swappedLists[k] == listOff;
        if (seen) continue;
        swappedLists[swappedCount++] = listOff;
        if (list->count != 0)
            swapWords(ptr_bg_data + listOff + BgPortalVertices::kHeadBytes, uint32_t(list->count) * 3);
    }
}

// Step 12: portal references of the global visibility list become portal indexes.
void resolveVisPortalRefs(int32_t stage) {
    if (!g_BgGlobalVisCommands || g_BgGlobalVisCommands[0] == 0) return;
    const uint32_t start = uint32_t(g_BgGlobalVisCommands - ptr_bg_data);
    const uint32_t portalStart = g_BgPortals ? uint32_t(reinterpret_cast<uint8_t*>(g_BgPortals) - ptr_bg_data) : 0;
    uint32_t bad = 0;
    bool ended = false;
    for (uint32_t at = start; uint64_t(at) + bgfmt::kVisUnitBytes <= g_BgHeadBytes; at += bgfmt::kVisUnitBytes) {
        uint8_t* unit = ptr_bg_data + at;
        if (unit[0] == 0) {
            ended = true;
            break;
        }
        if (unit[0] != bgfmt::kVisPortalRef) continue;
        const uint32_t address = bigendian::read32(unit + 4);
        uint32_t index = 0xFFFFFFFFu; // outside the portal table: the commands skip it
        const uint32_t off = address - kSegmentBase;
        if (g_BgPortals && (address & bgfmt::kSegmentMask) == kSegmentBase && off >= portalStart &&
            (off - portalStart) % bgfmt::kPortalBytes == 0 &&
            (off - portalStart) / bgfmt::kPortalBytes < uint32_t(g_NumBgPortals))
            index = (off - portalStart) / bgfmt::kPortalBytes;
        else
            ++bad;
        bigendian::write32(unit + 4, index);
    }
    if (!ended)
        std::fprintf(stderr, "[BG] load_bg_file: stage %d visibility list runs to the end of the head part\n", stage);
    if (bad)
        std::fprintf(stderr, "[BG] load_bg_file: stage %d visibility list names %u portals that are not in the table\n",
                     stage, bad);
}

// The address of the first nonzero word of a kind among entries [from, g_MaxNumRooms]; 0 when none.
uint32_t nextWord(int32_t from, uint32_t BgRoomEntry::*word) {
    for (int32_t j = from; j <= g_MaxNumRooms; ++j)
        if (ptr_bgdata_room_fileposition_list[j].*word != 0) return ptr_bgdata_room_fileposition_list[j].*word;
    return 0;
}

// The first list block that follows in room order: rooms from `from` on, the primary word winning
// within a room; `ownSecondary` adds this room's secondary word ahead of them.
uint32_t nextListWord(int32_t from, uint32_t ownSecondary) {
    if (ownSecondary != 0) return ownSecondary;
    for (int32_t j = from; j <= g_MaxNumRooms; ++j) {
        const BgRoomEntry& e = ptr_bgdata_room_fileposition_list[j];
        if (e.primaryBlock != 0) return e.primaryBlock;
        if (e.secondaryBlock != 0) return e.secondaryBlock;
    }
    return 0;
}

int32_t blockSize(int32_t room, const char* kind, uint32_t own, uint32_t next) {
    if (own == 0) return 0;
    if (next <= own || next - own > 0x7FFFFFFFu) {
        std::fprintf(stderr, "[BG] load_bg_file: room %d %s block has no end before the end entry\n", room, kind);
        return 0;
    }
    return int32_t(next - own);
}

// Step 13.
void sizeBlocks() {
    for (int32_t r = 1; r < g_MaxNumRooms; ++r) {
        RoomInfo& info = g_BgRoomInfo[r];
        const BgRoomEntry& e = ptr_bgdata_room_fileposition_list[r];
        info.loaded = 0;
        info.wanted = 0;
        info.vertexBlockSize = blockSize(r, "vertex", e.vertexBlock, nextWord(r + 1, &BgRoomEntry::vertexBlock));
        info.primaryBlockSize = blockSize(r, "primary", e.primaryBlock, nextListWord(r + 1, e.secondaryBlock));
        info.secondaryBlockSize = blockSize(r, "secondary", e.secondaryBlock, nextListWord(r + 1, 0));
    }
}

// Step 14 and 15: room bounds and portal preparation, then every portal open and the special ones
// marked.
void preparePortalsAndRooms() {
    initializeRoomData();
    for (int32_t r = 1; r < g_MaxNumRooms; ++r) bgComputeRoomBounds(r);
    for (int32_t i = 0; i < g_NumBgPortals; ++i) {
        if (!g_BgPortalPtrs[i]) continue;
        g_BgPortalIsVertical[i] = uint8_t(bgIsPortalVertical(i) ? 1 : 0);
        bgOrientPortal(i);
    }
    for (int32_t r = 0; r < g_MaxNumRooms; ++r) bgExpandRoomBoundsByPortalsIfEnabled(r);
    for (int32_t i = 0; i < g_NumBgPortals; ++i) g_BgPortals[i].control &= uint8_t(~bgfmt::kPortalClosed);
    bgMarkSpecialPortals();
}

void loadTileFile(const char* name) {
    gptr_stan = static_cast<uint8_t*>(_fileNameLoadToBank(name, kTileLoadMode, 0, MEMP_BANK_STAGE));
    if (!gptr_stan) return;
    // A failed inflate still hands back its buffer; the loaded size (0 then) bounds the conversion.
    stanDetermineEOF(gptr_stan, get_pc_buffer_remaining_value(name));
    stanLoadFile(gptr_stan);
}

void setScales(const bgfmt::LevelInfo& row) {
    bgSetLevelScale(row.levelScale);
    setLevelScale(row.levelScale);
    setDebugCameraScale(row.levelScale);
    chrRemovedBgLoadHook(row.levelScale);
    mCurrentLevelVisibilityScale = row.visibilityScale;
    tavoviewSetCameraPositionScale(row.visibilityScale);
    matrix_set_fixed_scale(row.visibilityScale);
}

// What the first bytes of a stage's background file say: the head part's length, 0 when the file
// holds no background this loader can read (`say` prints why).
struct Probe {
    uint32_t fileBytes = 0;
    uint32_t headBytes = 0;
};

Probe probeBgFile(int32_t stage, bool say) {
    const bgfmt::LevelInfo& row = levelinfotable[bgfmt::levelRowFor(stage)];
    Probe out;
    const int32_t slot = fileGetIndex(row.bgFile);
    out.fileBytes = resource_lookup_data_array[slot].romSize;
    uint8_t probe[bgfmt::kProbeBytes] = {};
    const uint32_t probeBytes = out.fileBytes < bgfmt::kProbeBytes ? out.fileBytes : bgfmt::kProbeBytes;
    if (probeBytes) obLoadBGFileBytesAtOffset(row.bgFile, probe, 0, probeBytes);
    const uint32_t word0 = bigendian::read32(probe + 4 * bgfmt::kHdrSingleList);
    const uint32_t word1 = bigendian::read32(probe + 4 * bgfmt::kHdrRoomTable);
    if (word0 == 0 && word1 == 0) {
        if (say) std::fprintf(stderr, "[BG] load_bg_file: stage %d has stub/empty BG data, skipping\n", stage);
        return out;
    }

    // The head part's length comes from entry 1's vertex word, which must lie in the probe.
    const uint32_t entry1 = word1 - kSegmentBase + bgfmt::kRoomEntryBytes;
    if ((word1 & bgfmt::kSegmentMask) != kSegmentBase || uint64_t(entry1) + 4 > probeBytes) {
        if (say)
            std::fprintf(stderr, "[BG] load_bg_file: stage %d room table 0x%08X does not start in the first %u bytes, skipping\n",
                         stage, word1, bgfmt::kProbeBytes);
        return out;
    }
    const uint32_t headBytes = bgfmt::roundUp16(bigendian::read32(probe + entry1) & bgfmt::kHeadLengthMask);
    if (headBytes < bgfmt::kHeaderBytes || headBytes > out.fileBytes) {
        if (say)
            std::fprintf(stderr, "[BG] load_bg_file: stage %d head part of %u bytes does not fit the file's %u, skipping\n",
                         stage, headBytes, out.fileBytes);
        return out;
    }
    out.headBytes = headBytes;
    return out;
}

} // namespace

bool bgStageHeld(int32_t stage) { return probeBgFile(stage, false).headBytes != 0; }

const char* bgStageFileName(int32_t stage) { return levelinfotable[bgfmt::levelRowFor(stage)].bgFile; }

void bgReset() {
    bgResetRoomRecords();
    clearTables();
}

void load_bg_file(int32_t stage) {
    // A stage that was not torn down must not leave rooms or tables behind.
    bgReset();
    g_BgLoadState = 0;
    g_BgSingleListAddress = 0;
    gptr_stan = nullptr;
    // Nor tiles: a stage whose background is skipped would walk the last stage's, in a bank since reset.
    stanDetermineEOF(nullptr, 0);

    levelentry_index = bgfmt::levelRowFor(stage);
    const bgfmt::LevelInfo& row = levelinfotable[levelentry_index];
    init_lightfixture_tables();

    g_bgFileName = row.bgFile;
    const Probe probe = probeBgFile(stage, true);
    g_bgFileBytes = probe.fileBytes;
    if (!probe.headBytes) return;
    const uint32_t headBytes = probe.headBytes;
    ptr_bg_data = static_cast<uint8_t*>(mempAllocBytesInBank(headBytes, MEMP_BANK_STAGE));
    if (!ptr_bg_data) return; // the bank has said why
    g_BgHeadBytes = headBytes;
    obLoadBGFileBytesAtOffset(row.bgFile, ptr_bg_data, 0, headBytes);

    loadTileFile(row.tileFile);
    setScales(row);

    const uint32_t* header = reinterpret_cast<const uint32_t*>(ptr_bg_data);
    g_BgLoadState = 1;
    g_BgSingleListAddress = swap32(header[bgfmt::kHdrSingleList]);
    if (g_BgSingleListAddress != 0) {
        uint32_t off;
        if (!headOffset(g_BgSingleListAddress, 8, 8, &off)) {
            std::fprintf(stderr, "[BG] load_bg_file: stage %d single display list 0x%08X lies outside the head part\n",
                         stage, g_BgSingleListAddress);
            g_BgLoadState = 0;
            g_BgSingleListAddress = 0;
            clearTables();
            return;
        }
        g_BgRoomLoadBudget = kRoomLoadBudget;
        return;
    }

    g_BgLoadState = 2;
    if (!locateRooms(swap32(header[bgfmt::kHdrRoomTable]), stage)) {
        g_BgRoomLoadBudget = kRoomLoadBudget;
        return;
    }
    locatePortals(swap32(header[bgfmt::kHdrPortals]), stage);

    const uint32_t visAddress = swap32(header[bgfmt::kHdrVisCommands]);
    uint32_t off;
    if (visAddress != 0) {
        if (headOffset(visAddress, 1, 1, &off))
            g_BgGlobalVisCommands = ptr_bg_data + off;
        else
            std::fprintf(stderr, "[BG] load_bg_file: stage %d visibility list 0x%08X lies outside the head part\n", stage,
                         visAddress);
    }
    const uint32_t valuesAddress = swap32(header[bgfmt::kHdrRoomValues]);
    if (valuesAddress != 0) {
        const uint32_t words = uint32_t(g_MaxNumRooms) + 2;
        if (headOffset(valuesAddress, words * 4, 4, &off)) {
            g_BgRoomValueTable = reinterpret_cast<uint32_t*>(ptr_bg_data + off);
            swapWords(g_BgRoomValueTable, words);
        } else {
            std::fprintf(stderr, "[BG] load_bg_file: stage %d room value table 0x%08X lies outside the head part\n",
                         stage, valuesAddress);
        }
    }
    resolveVisPortalRefs(stage);
    sizeBlocks();
    preparePortalsAndRooms();
    g_BgRoomLoadBudget = kRoomLoadBudget;
}

float get_room_data_float1() { return room_data_float1; }
float get_room_data_float2() { return room_data_float2; }
float bgGetLevelVisibilityScale() { return mCurrentLevelVisibilityScale; }

int32_t bgRoomCount() { return g_MaxNumRooms; }

bool bgRoomVertexBuffer(int32_t room, uintptr_t* start, size_t* bytes) {
    if (room < 1 || room >= g_MaxNumRooms) return false;
    const RoomInfo& info = g_BgRoomInfo[room];
    if (!info.vertices || info.vertexBytes <= 0) return false;
    *start = reinterpret_cast<uintptr_t>(info.vertices);
    *bytes = size_t(info.vertexBytes);
    return true;
}

bool bgRoomOrigin(int32_t room, float out[3]) {
    if (room < 1 || room >= g_MaxNumRooms || !ptr_bgdata_room_fileposition_list) return false;
    for (int i = 0; i < 3; ++i) out[i] = ptr_bgdata_room_fileposition_list[room].origin[i];
    return true;
}

void bgBuildHashRegions(SimHashRegion* regions, int* count) {
    simHashAppendRegion(regions, count, "g_BgRoomInfo", g_BgRoomInfo, sizeof g_BgRoomInfo);
}

void bgRemovedRoomHook() {}
