// setup_convert.cpp -- the setup file's lists into native arrays: pads and bound pads with their standing
// tiles, waypoints, waygroups, patrol paths, AI lists and intro records. Every offset the file holds is
// checked against the loaded size before it is read or swapped in place.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "formats/big_endian.h"
#include "formats/setup_format.h"
#include "game/bg/bg.h"
#include "game/setup/setup.h"
#include "game/setup/setup_local.h"
#include "game/stan/stan.h"
#include "platform/env/switches.h"

namespace {

using bigendian::read32;
using namespace setupfmt;

// The loaded file's start and its length in bytes; offsets stored in the file count from base.
// Names, index lists and AI byte code are not copied out: the native records point into this
// memory, so those pointers hold only while the file stays loaded, although the arrays around them
// are separate heap blocks.
struct FileSpan {
    uint8_t* base;
    uint32_t size;
};

// Arrays of the last conversion, freed by the next (g_CurrentSetup may lose a pointer to a caller).
struct Owned {
    // One slot per header word, indexed by the same constants as the header, so a list's slot is
    // found by the name of its offset.
    void* lists[kHeaderWords];
};
Owned s_owned{};

// The word is put in host order as an integer first and its bits are then copied, since converting
// the integer to float by value would give a different number.
float readFloat(const uint8_t* p) {
    const uint32_t u = read32(p);
    float f;
    std::memcpy(&f, &u, sizeof f);
    return f;
}
// A console word into native storage, bit for bit.
void putWord(void* dst, uint32_t v) { std::memcpy(dst, &v, sizeof v); }

// A list's start: 0 is none; an offset outside the file is none with a line.
bool listStart(const FileSpan& f, uint32_t offset, const char* what) {
    // Offset 0 is where the header itself lies, so it can stand for a missing list without hiding
    // a real one.
    if (offset == 0) return false;
    if (offset >= f.size) {
        std::fprintf(stderr, "[SETUP-PC] ERROR: %s list offset 0x%08X lies outside the file (%u bytes)\n", what, offset,
                     f.size);
        return false;
    }
    return true;
}

// The records value leaves out the end record and counts whole records that lie inside the file,
// so it can size an array and bound a loop even after the walk stopped early.
struct Count {
    int32_t records = 0;
    bool overflow = false;
    bool cut = false;
};

// Counts a list's records up to its end record (the word at `markerAt` of a record, which alone need lie
// in the file), stopping at kMaxRecords + 1 records and at the file's end.
template <typename IsEnd>
Count countRecords(const FileSpan& f, uint32_t offset, uint32_t recordBytes, uint32_t markerAt, IsEnd isEnd,
                   const char* what) {
    Count c;
    for (;;) {
        // The position is computed in 64 bits, so a large offset plus many records cannot wrap and
        // pass the size checks below.
        const uint64_t at = uint64_t(offset) + uint64_t(c.records) * recordBytes;
        // The end test comes before the whole-record test because the end record may be cut short.
        // A waypoint list whose last four file bytes are FFFFFFFF ends properly here, though no
        // full record fits there.
        if (at + markerAt + 4 <= f.size && isEnd(read32(f.base + at + markerAt))) break;
        if (at + recordBytes > f.size) {
            c.cut = true;
            std::fprintf(stderr, "[SETUP-PC] ERROR: %s list runs to the end of the file without its end record (%d records)\n",
                         what, c.records);
            break;
        }
        // The record just counted has passed the size check, so the callers can still convert it
        // when the count stops at kMaxRecords + 1.
        if (++c.records == kMaxRecords + 1) {
            c.overflow = true;
            std::fprintf(stderr, "[SETUP-PC] ERROR: %s count overflow\n", what);
            break;
        }
    }
    return c;
}

// A zero-filled array of the records and their end record.
template <typename T>
T* allocList(int32_t records) {
    // The extra zeroed record serves as the end mark for tables that end with a null pointer. With
    // 0 records the result is still one end record, so an empty list differs from a null, missing
    // one.
    return static_cast<T*>(std::calloc(size_t(records) + 1, sizeof(T)));
}

// A name inside the file; none when its offset or its terminator lies outside.
const char* fileString(const FileSpan& f, uint32_t offset, const char* what, int32_t index) {
    if (offset == 0) return nullptr;
    if (offset >= f.size) {
        std::fprintf(stderr, "[SETUP-PC] ERROR: %s %d name offset 0x%08X lies outside the file\n", what, index, offset);
        return nullptr;
    }
    const char* s = reinterpret_cast<const char*>(f.base + offset);
    // The search is bounded by the bytes left in the file, so later string reads of an accepted
    // name stop inside it. The returned pointer is the name in place, not a copy.
    if (!std::memchr(s, 0, f.size - offset)) {
        std::fprintf(stderr, "[SETUP-PC] ERROR: %s %d name at 0x%08X has no end inside the file\n", what, index, offset);
        return nullptr;
    }
    return s;
}

// An index list (32-bit values ended by a negative one) swapped in place, end value included; `count`
// receives the values before the end. None when it does not lie whole and aligned inside the file.
int32_t* swapIndexList(const FileSpan& f, uint32_t offset, const char* what, int32_t index, int32_t* count = nullptr) {
    if (count) *count = 0;
    if (offset == 0) return nullptr;
    // The order matters: the subtraction cannot wrap once the offset is known to be below the
    // size. Alignment is tested on the final address because the list is handed out as an int32_t
    // pointer.
    if (offset >= f.size || f.size - offset < 4 || (reinterpret_cast<uintptr_t>(f.base) + offset) % 4 != 0) {
        std::fprintf(stderr, "[SETUP-PC] ERROR: %s %d list offset 0x%08X lies outside the file\n", what, index, offset);
        return nullptr;
    }
    // The first pass only looks for the end value, so a list without one is refused before any of
    // its bytes change.
    uint32_t n = 0;
    uint64_t at = offset;
    for (; at + 4 <= f.size; at += 4, ++n)
        if (int32_t(read32(f.base + at)) < 0) break;
    if (at + 4 > f.size) {
        std::fprintf(stderr, "[SETUP-PC] ERROR: %s %d list at 0x%08X runs to the end of the file without its end value\n",
                     what, index, offset);
        return nullptr;
    }
    // The bound includes n to swap the end value too. For the values 3, 7, -1 the search stops
    // with n = 2, three words are swapped and count receives 2.
    for (uint32_t k = 0; k <= n; ++k) {
        uint8_t* p = f.base + offset + 4 * k;
        putWord(p, read32(p));
    }
    if (count) *count = int32_t(n);
    return reinterpret_cast<int32_t*>(f.base + offset);
}

// Fills a zeroed pad from its file record. Position is multiplied by the room-data factor, while
// up and look keep their stored bits because they are directions, not places. Position and name
// must both be set before the tile is resolved, as the lookup reads them from the native record.
void convertPad(const FileSpan& f, const uint8_t* rec, PadRecord* pc, const char* what, int32_t index) {
    const float inv = get_room_data_float2();
    pc->pos = {readFloat(rec + kPadPos) * inv, readFloat(rec + kPadPos + 4) * inv, readFloat(rec + kPadPos + 8) * inv};
    for (int i = 0; i < 3; ++i) {
        putWord(&pc->up[i], read32(rec + kPadUp + 4 * i));
        putWord(&pc->look[i], read32(rec + kPadLook + 4 * i));
    }
    pc->plink = fileString(f, read32(rec + kPadName), what, index);
    init_pathtable_something(pc);
}

// Tests the raw name offset from the file, not the resolved name, so a pad whose name cannot be
// read still counts as a pad and does not end the list.
bool padEnd(uint32_t nameOffset) { return nameOffset == 0; }

PadRecord* convertPads(const FileSpan& f, uint32_t offset) {
    const Count c = countRecords(f, offset, kPadBytes, kPadName, padEnd, "pad");
    auto* pads = allocList<PadRecord>(c.records);
    if (!pads) return nullptr;
    // The count is set once the array exists; after a failed allocation it stays at the 0 left by
    // the freeing step. Loops over pads should use it, since a null plink can also belong to a pad
    // whose name was refused.
    g_SetupPadCount = c.records;
    for (int32_t i = 0; i < c.records; ++i) convertPad(f, f.base + offset + uint64_t(i) * kPadBytes, &pads[i], "pad", i);

    if (setupDebugOn()) {
        int32_t withTile = 0, noName = 0;
        for (int32_t i = 0; i < c.records; ++i) {
            if (pads[i].stan) ++withTile;
            if (!pads[i].plink) ++noName;
        }
        std::printf("[SETUP-PC] Pads: %d total, %d with stan tile, %d without (%d null plink)\n", c.records, withTile,
                    c.records - withTile, noName);
        for (int32_t i = 0; i < c.records && i < 5; ++i) {
            const PadRecord& p = pads[i];
            if (!p.plink) continue;
            std::printf("[SETUP-PC]   pad[%d] plink='%.30s' stan=%p pos=(%.0f,%.0f,%.0f)\n", i, p.plink,
                        static_cast<void*>(p.stan), double(p.pos.x), double(p.pos.y), double(p.pos.z));
        }
    }
    return pads;
}

BoundPadRecord* convertBoundPads(const FileSpan& f, uint32_t offset) {
    const Count c = countRecords(f, offset, kBoundPadBytes, kPadName, padEnd, "boundpad");
    auto* pads = allocList<BoundPadRecord>(c.records);
    if (!pads) return nullptr;
    g_SetupBoundPadCount = c.records;
    const float inv = get_room_data_float2();
    for (int32_t i = 0; i < c.records; ++i) {
        const uint8_t* rec = f.base + offset + uint64_t(i) * kBoundPadBytes;
        convertPad(f, rec, &pads[i].pad, "boundpad", i);
        // The six box floats are filled as one run starting at xmin, so their order in the struct
        // must match the file's. The size assertion on BoundPadRecord (56 + 6 x 4 = 80) keeps gaps
        // out of the run.
        float* box = &pads[i].xmin;
        // The box takes the same factor as the pad's position, which keeps both in one unit.
        for (int k = 0; k < 6; ++k) box[k] = readFloat(rec + kBoundPadBox + 4 * k) * inv;
    }
    std::fprintf(stderr, "[SETUP-PC] Converted %d bound pads\n", c.records);
    return pads;
}

Waypoint* convertWaypoints(const FileSpan& f, uint32_t offset) {
    const Count c = countRecords(f, offset, kWaypointBytes, 0, [](uint32_t w) { return int32_t(w) < 0; }, "waypoint");
    auto* wps = allocList<Waypoint>(c.records);
    if (!wps) return nullptr;
    for (int32_t i = 0; i < c.records; ++i) {
        const uint8_t* rec = f.base + offset + uint64_t(i) * kWaypointBytes;
        wps[i].padnum = int32_t(read32(rec));
        wps[i].neighbours = swapIndexList(f, read32(rec + 4), "waypoint", i);
        wps[i].groupNum = int32_t(read32(rec + 8));
        wps[i].dist = int32_t(read32(rec + 12));
    }
    // Zero fill is not enough for this table: padnum 0 is a valid pad number, so the end record
    // needs an explicit negative value.
    wps[c.records].padnum = -1;
    std::fprintf(stderr, "[SETUP-PC] Converted %d waypoints\n", c.records);
    return wps;
}

Waygroup* convertWaygroups(const FileSpan& f, uint32_t offset) {
    const Count c = countRecords(f, offset, kWaygroupBytes, 0, [](uint32_t w) { return w == 0; }, "waygroup");
    auto* groups = allocList<Waygroup>(c.records);
    if (!groups) return nullptr;
    for (int32_t i = 0; i < c.records; ++i) {
        const uint8_t* rec = f.base + offset + uint64_t(i) * kWaygroupBytes;
        // A neighbour list that is refused leaves null here, and null in this field is also what
        // ends the native table for its readers.
        groups[i].neighbours = swapIndexList(f, read32(rec), "waygroup", i);
        groups[i].waypoints = swapIndexList(f, read32(rec + 4), "waygroup", i);
        groups[i].dist = int32_t(read32(rec + 8));
    }
    std::fprintf(stderr, "[SETUP-PC] Converted %d waygroups\n", c.records);
    return groups;
}

PatrolPath* convertPatrolPaths(const FileSpan& f, uint32_t offset) {
    const Count c = countRecords(f, offset, kPatrolPathBytes, 0, [](uint32_t w) { return w == 0; }, "patrolpath");
    auto* paths = allocList<PatrolPath>(c.records);
    if (!paths) return nullptr;
    for (int32_t i = 0; i < c.records; ++i) {
        const uint8_t* rec = f.base + offset + uint64_t(i) * kPatrolPathBytes;
        int32_t n = 0;
        // The call reports the pads before the end value in n, or 0 when the list is refused and
        // the pointer is null.
        paths[i].pads = swapIndexList(f, read32(rec), "patrolpath", i, &n);
        paths[i].id = rec[4];
        paths[i].flags = rec[5];
        // Clamping keeps the length positive: 40000 pads give 32767, where a plain cast would give
        // -25536.
        paths[i].len = int16_t(n > INT16_MAX ? INT16_MAX : n); // a longer list keeps its end value
    }
    std::fprintf(stderr, "[SETUP-PC] Converted %d patrol paths\n", c.records);
    return paths;
}

AiListEntry* convertAiLists(const FileSpan& f, uint32_t offset) {
    const Count c = countRecords(f, offset, kAiListBytes, 0, [](uint32_t w) { return w == 0; }, "ailist");
    auto* lists = allocList<AiListEntry>(c.records);
    if (!lists) return nullptr;
    for (int32_t i = 0; i < c.records; ++i) {
        const uint8_t* rec = f.base + offset + uint64_t(i) * kAiListBytes;
        const uint32_t code = read32(rec);
        // Only the offset is checked; the byte code stays as loaded and is not walked for an end.
        // An entry with an offset outside the file keeps the null pointer of the zeroed array,
        // though its id is still stored.
        if (code < f.size)
            lists[i].list = f.base + code;
        else
            std::fprintf(stderr, "[SETUP-PC] ERROR: ailist %d byte-code offset 0x%08X lies outside the file\n", i, code);
        lists[i].id = int32_t(read32(rec + 4));
    }
    std::fprintf(stderr, "[SETUP-PC] Converted %d AI lists\n", c.records);
    return lists;
}

// ---- Intro records ----

void introFailed() { std::fprintf(stderr, "[SETUP-PC] WARNING: intro data parse failed, setting to NULL\n"); }

// Writes one intro record into zeroed native storage. The caller must already have checked that
// the type is below kIntroTypes and that the whole record lies in the file, because the type
// indexes the size table here without a test.
void convertIntroRecord(const uint8_t* c, uint8_t* pc, uint32_t type) {
    putWord(pc, type);
    // Type 6 is apart because it holds two 16-bit values in one file word and places its later
    // fields at other native offsets; the remaining types are plain runs of words.
    if (type != 6) {
        for (uint32_t w = 1; w < kIntroBytes[type] / 4; ++w) putWord(pc + 4 * w, read32(c + 4 * w));
        return;
    }
    for (uint32_t w = 1; w <= 6; ++w) putWord(pc + 4 * w, read32(c + 4 * w));
    // The halves are read separately, since swapping them as one word would exchange them: file
    // bytes 00 01 00 02 would give 2 then 1 in little-endian memory instead of 1 then 2.
    const uint16_t first = bigendian::read16(c + kIntro6Halves), second = bigendian::read16(c + kIntro6Halves + 2);
    std::memcpy(pc + kIntro6FirstHalfPc, &first, 2);
    std::memcpy(pc + kIntro6SecondHalfPc, &second, 2);
    putWord(pc + kIntro6Word8Pc, read32(c + kIntro6Word8));
}

// Works in two passes because records vary in length: the first checks the list and adds up the
// native size, the second converts into one block. A failed check rejects the whole list, so
// readers never get a partial one. Unlike the other tables, the record count here includes the end
// record.
IntroRecord* convertIntro(const FileSpan& f, uint32_t offset) {
    const bool trace = sw::HALVO_TRACE_INTRO_PARSE.present();
    const uint8_t* list = f.base + offset;
    const uint64_t available = f.size - offset;
    // Walk: sizes and the end.
    uint64_t at = 0, total = 0;
    int32_t records = 0;
    for (;;) {
        if (at + 4 > available) {
            std::fprintf(stderr, "[SETUP-PC] ERROR: intro list runs to the end of the file without its end record (%d records)\n",
                         records);
            introFailed();
            return nullptr;
        }
        const uint32_t type = read32(list + at);
        if (trace && records < 32)
            std::fprintf(stderr, "[INTRO-PARSE] rec=%d off=%ld type=%d raw=%08x\n", records, long(at), int(type), type);
        // The type must be checked before it indexes the size tables. The trace above runs first,
        // so a bad type shows up in it.
        if (type >= kIntroTypes) {
            std::fprintf(stderr, "[SETUP-PC] ERROR: bad intro type %d at byte offset %ld\n", int(type), long(at));
            introFailed();
            return nullptr;
        }
        if (at + kIntroBytes[type] > available) {
            std::fprintf(stderr, "[SETUP-PC] ERROR: intro list runs to the end of the file without its end record (%d records)\n",
                         records);
            introFailed();
            return nullptr;
        }
        // The size is added before the end test, so the end record gets room in the block and is
        // converted too; readers need its type word to stop.
        total += kIntroPcBytes[type];
        ++records;
        if (type == kIntroEnd) break;
        // Reached only for records that are not the end, so kMaxRecords records followed by an end
        // record are still accepted.
        if (records > kMaxRecords) {
            std::fprintf(stderr, "[SETUP-PC] ERROR: intro record count overflow\n");
            introFailed();
            return nullptr;
        }
        at += kIntroBytes[type];
    }
    auto* out = static_cast<uint8_t*>(std::calloc(size_t(total), 1));
    if (!out) return nullptr;
    if (trace) std::fprintf(stderr, "[INTRO-PARSE] total_records=%d total_size=%d\n", records, int(total));
    uint64_t pcAt = 0;
    at = 0;
    for (int32_t i = 0; i < records; ++i) {
        const uint32_t type = read32(list + at);
        convertIntroRecord(list + at, out + pcAt, type);
        if (trace) {
            std::fprintf(stderr, "[INTRO-DIGEST] {\"i\":%d,\"type\":%d,\"qzo_off\":%ld,\"w\":[", i, int(type), long(at));
            for (uint32_t w = 0; w < kIntroBytes[type] / 4; ++w)
                std::fprintf(stderr, "%s%d", w ? "," : "", int32_t(read32(list + at + 4 * w)));
            std::fprintf(stderr, "]}\n");
        }
        // File and native positions advance by separate tables, as a record's two forms can differ
        // in size.
        at += kIntroBytes[type];
        pcAt += kIntroPcBytes[type];
    }
    if (trace) std::fprintf(stderr, "[INTRO-DIGEST-END] {\"count\":%d}\n", records);
    return reinterpret_cast<IntroRecord*>(out);
}

} // namespace

// Tries the tile named by the pad first, then falls back to the nearest tile point and walks from
// there to the pad. The pad's position is read but never changed; the result goes into its stan
// field and the return value tells which way succeeded.
int32_t init_pathtable_something(PadRecord* pad) {
    const char* name = pad->plink;
    StanTile* tile = name ? stanMatchTileName(name) : nullptr;
    int32_t mode = 1;
    // The search for the nearest point takes these coordinates by address, so it is given a copy
    // and the pad keeps its own position for the walk's target.
    Coord3d snapped = pad->pos;
    // A named tile counts only if it contains the pad's x and z; height is not part of this test.
    // A pad without a name, or with a name that matches nothing, takes the same fallback.
    if (!tile || !isPointInsideTriStandTileUnscaled_Maybe(tile, pad->pos.x, pad->pos.z)) {
        tile = stanFindNearestTilePoint(&snapped.x, &snapped.y, &snapped.z, 0.0f);
        // The walk receives the tile by address and can move it on, so after success it is the
        // tile reached at the pad, not the one the search began from.
        mode = tile && walkTilesBetweenPoints_NoCallback(&tile, snapped.x, snapped.z, pad->pos.x, pad->pos.z) ? 2 : 0;
        // After a failed walk the tile may be one along the way, so it is dropped rather than
        // stored as the pad's own.
        if (mode == 0) tile = nullptr;
    }
    pad->stan = tile;

    const char* traced = sw::HALVO_TRACE_TILE_NAME.text();
    if (traced && name && std::strcmp(traced, name) == 0) {
        const double x = pad->pos.x, y = pad->pos.y, z = pad->pos.z;
        const int room = tile ? int(tile->room) : -1;
        if (mode == 1)
            std::fprintf(stderr, "[INIT_PATH] name=%s mode=direct pad=(%.1f,%.1f,%.1f) tile=%p room=%d\n", name, x, y, z,
                         static_cast<void*>(tile), room);
        else if (mode == 2)
            std::fprintf(stderr, "[INIT_PATH] name=%s mode=fallback pad=(%.1f,%.1f,%.1f) tile=%p room=%d snapped=(%.1f,%.1f,%.1f)\n",
                         name, x, y, z, static_cast<void*>(tile), room, double(snapped.x), double(snapped.y),
                         double(snapped.z));
        else
            std::fprintf(stderr, "[INIT_PATH] name=%s mode=fallback-miss pad=(%.1f,%.1f,%.1f)\n", name, x, y, z);
    }
    return mode;
}

// Can be called at any time, even before a first conversion or twice in a row, because freeing
// null does nothing and the slots are cleared. The loaded file is left alone. The generation rises
// on each call, including calls that had nothing to free.
void setupFreeConvertedArrays() {
    for (void*& p : s_owned.lists) {
        std::free(p);
        p = nullptr;
    }
    std::memset(&g_CurrentSetup, 0, sizeof g_CurrentSetup);
    g_SetupPadCount = g_SetupBoundPadCount = 0;
    ++g_SetupGeneration;
}

// Expects a freshly loaded file: index lists are swapped in place, so converting the same bytes
// again would misread them. A null file still clears the previous setup.
void setupConvertFile(uint8_t* file, uint32_t size) {
    setupFreeConvertedArrays();
    if (!file) return;
    const FileSpan f{file, size};
    uint32_t header[kHeaderWords] = {};
    if (size < kHeaderBytes)
        std::fprintf(stderr, "[SETUP-PC] ERROR: setup file of %u bytes is shorter than its header\n", size);
    // Reads just the header words that lie whole in the file; the others stay 0, which means no
    // list. A 10-byte file yields words 0 and 1.
    for (int i = 0; i < kHeaderWords; ++i)
        if (uint64_t(i + 1) * 4 <= size) header[i] = read32(file + 4 * i);

    SetupFile& s = g_CurrentSetup;
    if (listStart(f, header[kPads], "pad")) s.pads = convertPads(f, header[kPads]);
    if (listStart(f, header[kBoundPads], "boundpad")) s.boundPads = convertBoundPads(f, header[kBoundPads]);
    if (listStart(f, header[kWaypoints], "waypoint")) s.waypoints = convertWaypoints(f, header[kWaypoints]);
    if (listStart(f, header[kWaygroups], "waygroup")) s.waygroups = convertWaygroups(f, header[kWaygroups]);
    if (listStart(f, header[kPatrolPaths], "patrolpath")) s.patrolPaths = convertPatrolPaths(f, header[kPatrolPaths]);
    if (listStart(f, header[kAiLists], "ailist")) s.aiLists = convertAiLists(f, header[kAiLists]);
    if (listStart(f, header[kIntro], "intro")) s.intro = convertIntro(f, header[kIntro]);
    if (listStart(f, header[kPropDefs], "propDef")) {
        // The start check has shown the offset to be below the size, so this remaining length is
        // at least 1 and cannot wrap.
        s.propDefs = propdef_convert_qzo_to_pc(file + header[kPropDefs], size - header[kPropDefs]);
        if (!s.propDefs) std::fprintf(stderr, "[SETUP-PC] ERROR: propDef conversion failed\n");
    }
    s.spare[0] = s.spare[1] = nullptr;

    // Ownership is recorded for the heap arrays alone, as index lists, names and byte code belong
    // to the file. A list added to the conversion needs its slot filled here too, or the next
    // conversion will not free it.
    s_owned.lists[kPads] = s.pads;
    s_owned.lists[kBoundPads] = s.boundPads;
    s_owned.lists[kWaypoints] = s.waypoints;
    s_owned.lists[kWaygroups] = s.waygroups;
    s_owned.lists[kPatrolPaths] = s.patrolPaths;
    s_owned.lists[kAiLists] = s.aiLists;
    s_owned.lists[kIntro] = s.intro;
    s_owned.lists[kPropDefs] = s.propDefs;
}
