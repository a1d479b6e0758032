// gfx_room_normals.cpp -- smoothed room normals: vertices welded by position through an
// open-addressing table, face normals of the room's own triangles summed per welded position, one
// array per room built on first use; and the MSAA sample-count utilities.
#include "renderer/gfx_room_normals.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "formats/big_endian.h"
#include "platform/env/switches.h"
#include "platform/os/os.h"
#include "renderer/gfx_game.h"
#include "renderer/gfx_public.h"
#include "formats/gfx_qzo_command.h"

namespace {

// Computes smoothed per-vertex normals for rooms and caches them, and picks or checks MSAA sample
// counts. A lookup goes through currentSlot, which reuses the room's cached array or rebuilds it
// with gfx_room_normals_build. The build welds vertices by position, walks both display lists to
// sum face normals into each weld's representative, then normalises the sums to signed bytes. The
// slots are plain global state with no locking, and arrays handed out belong to them, so a rebuild
// or gfx_room_normals_reset invalidates earlier pointers.
constexpr uint32_t kRoomVertexStride = 16;
constexpr uint32_t kPositionBytes = 6;
// 2^64 divided by the golden ratio; multiplying by it spreads neighbouring positions across the
// high bits, which the hash then uses.
constexpr uint64_t kFibonacciMultiplier = 0x9E3779B97F4A7C15ull;
// Triangles following a vertex load from any other segment are skipped, because their offsets do
// not index the room's array.
constexpr uint32_t kVertexSegment = 0x0E;
// Positions are integers, so a non-zero sum of cross products has length 1 or more; this threshold
// catches sums that cancelled out or were never touched.
constexpr double kMinLength = 0.000001;
constexpr uint64_t kSlowBuildNs = 5000000;

// Owns the malloc'd normals, three bytes per vertex. While built is false, the next request tries
// the build again.
struct RoomNormalSlot {
    uintptr_t vertices; // the array the normals were built for
    uint32_t count;
    int8_t* normals;
    bool built;
};

// Indexed directly by room number; entry 0 stays empty because rooms below 1 are rejected.
RoomNormalSlot s_slots[GFX_ROOM_NORMAL_SLOTS];
// Counts builds, so a room rebuilt after its buffer moved is counted again.
int32_t s_roomsBuilt = 0;

struct Position {
    int16_t x, y, z;
};

// Does no bounds check; j must be below the vertex count.
Position positionAt(const uint8_t* vertices, uint32_t stride, uint32_t j) {
    const uint8_t* p = vertices + size_t(j) * stride;
    return Position{int16_t(bigendian::read16(p)), int16_t(bigendian::read16(p + 2)), int16_t(bigendian::read16(p + 4))};
}

bool samePosition(Position a, Position b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

struct Accumulation {
    const uint8_t* vertices;
    uint32_t stride;
    uint32_t count;
    // Maps each vertex to the first vertex at the same position.
    const uint32_t* representative;
    double* sums; // three per vertex, used at representatives only
    uint32_t triangles = 0;
};

// Turns vertex slots into array indices. With base 10 and firstSlot 2, slot 3 is vertex 11. One
// corner outside the array drops the whole triangle before any sum changes.
void addTriangle(Accumulation& a, uint32_t base, uint32_t firstSlot, GfxQzoTriangle t) {
    uint32_t v[3];
    for (int k = 0; k < 3; ++k) {
        const int64_t index = int64_t(base) + t.s[k] - int64_t(firstSlot);
        if (index < 0 || index >= int64_t(a.count)) return;
        v[k] = uint32_t(index);
    }
    const Position p0 = positionAt(a.vertices, a.stride, v[0]), p1 = positionAt(a.vertices, a.stride, v[1]),
                   p2 = positionAt(a.vertices, a.stride, v[2]);
    // Widened to double first: a difference of two 16-bit coordinates can reach 65535, and
    // products of those overflow 32 bits.
    const double ux = double(p1.x) - p0.x, uy = double(p1.y) - p0.y, uz = double(p1.z) - p0.z;
    const double wx = double(p2.x) - p0.x, wy = double(p2.y) - p0.y, wz = double(p2.z) - p0.z;
    // Left unnormalised, so its length is twice the triangle's area and larger faces weigh more.
    // Edges (10,0,0) and (0,10,0) give (0,0,100).
    const double n[3] = {uy * wz - uz * wy, uz * wx - ux * wz, ux * wy - uy * wx};
    for (uint32_t k : v) {
        double* sum = a.sums + size_t(a.representative[k]) * 3;
        for (int i = 0; i < 3; ++i) sum[i] += n[i];
    }
    a.triangles++;
}

// The whole list, end commands included: a room's lists may hold triangles after an early end.
void accumulateList(Accumulation& a, const uint8_t* list, size_t bytes) {
    if (!list) return;
    // Starts unknown for each list, so triangles before its first vertex load are ignored and
    // nothing carries over from the other list.
    bool baseKnown = false;
    uint32_t base = 0, firstSlot = 0;
    // A trailing partial command is not read.
    for (size_t at = 0; at + GFX_QZO_COMMAND_BYTES <= bytes; at += GFX_QZO_COMMAND_BYTES) {
        const GfxQzoCommand c = gfx_qzo_read(list + at);
        switch (gfx_qzo_opcode(c)) {
        case G_VTX: {
            const GfxQzoVertexLoad load = gfx_qzo_vertex_load(c);
            baseKnown = load.segment == kVertexSegment;
            // Byte offset to vertex index: offset 160 with stride 16 gives base 10. Each load
            // replaces the previous base and first slot.
            base = load.offset / a.stride;
            firstSlot = load.firstSlot;
            break;
        }
        case G_TRI1:
            if (baseKnown) addTriangle(a, base, firstSlot, gfx_qzo_tri1(c));
            break;
        case G_TRI4:
            if (!baseKnown) break;
            for (int k = 0; k < GFX_QZO_TRI4_COUNT; ++k) {
                const GfxQzoTriangle t = gfx_qzo_tri4(c, k);
                if (gfx_qzo_tri4_used(t)) addTriangle(a, base, firstSlot, t);
            }
            break;
        default: break;
        }
    }
}

bool normalsDiagOn() {
    const char* v = sw::HALVO_ENV_NORMALS_DIAG.text();
    return v && std::strcmp(v, "0") != 0;
}

void dropSlot(RoomNormalSlot& s) {
    std::free(s.normals);
    s = RoomNormalSlot{};
}

// The slot of a room with its normals current, or null.
const RoomNormalSlot* currentSlot(int32_t room) {
    // Bounds the room by both the slot table and the current room count before indexing.
    if (room < 1 || room >= GFX_ROOM_NORMAL_SLOTS || room >= gfx_game.bgRoomCount()) return nullptr;
    RoomNormalSlot& s = s_slots[room];
    uintptr_t start = 0;
    size_t bytes = 0;
    if (!gfx_game.bgRoomVertexBuffer(room, &start, &bytes)) start = 0, bytes = 0;
    // The buffer's start address is the cache key: normals are reused while it stays put and
    // rebuilt when it moves.
    if (s.built && s.vertices == start) return &s;

    // Frees the old array before anything can fail, so the early returns below leave an unbuilt
    // slot rather than normals for another buffer.
    dropSlot(s);
    s.vertices = start;
    if (!start || bytes < kRoomVertexStride) return nullptr;
    const size_t count = bytes / kRoomVertexStride;
    if (count > UINT32_MAX) return nullptr;
    int8_t* normals = static_cast<int8_t*>(std::malloc(count * 3));
    if (!normals) return nullptr;
    const uint8_t* lists[2] = {nullptr, nullptr};
    size_t listBytes[2] = {0, 0};
    for (int kind = 0; kind < 2; ++kind) {
        uintptr_t at = 0;
        int32_t n = 0;
        // A missing list stays null with zero bytes, which the build skips.
        if (!gfx_game.bgRoomDisplayList(room, kind + 1, &at, &n)) continue;
        lists[kind] = reinterpret_cast<const uint8_t*>(at);
        listBytes[kind] = size_t(n);
    }
    const uint8_t *primary = lists[0], *secondary = lists[1];
    const size_t primaryBytes = listBytes[0], secondaryBytes = listBytes[1];
    const uint64_t t0 = osMonotonicNanoseconds();
    const uint32_t triangles = gfx_room_normals_build(normals, uint32_t(count), reinterpret_cast<const uint8_t*>(start),
                                                      kRoomVertexStride, primary, primaryBytes, secondary, secondaryBytes);
    const uint64_t elapsed = osMonotonicNanoseconds() - t0;
    s.count = uint32_t(count);
    s.normals = normals;
    // Set even when no triangle was summed, so such a room keeps its all-zero array instead of
    // rebuilding on each lookup.
    s.built = true;
    s_roomsBuilt++;
    if (normalsDiagOn())
        std::fprintf(stderr, "[ENV-NORMALS] room=%d verts=%u tris=%u build=%.3fms rooms=%d %s\n", room, s.count,
                     triangles, double(elapsed) / 1e6, s_roomsBuilt, elapsed < kSlowBuildNs ? "built<5ms" : "SLOW");
    return &s;
}

// Index of the vertex record at `addr` in the slot's array, or -1.
int64_t vertexIndex(const RoomNormalSlot& s, uintptr_t addr) {
    // Checked first because the unsigned subtraction below would wrap.
    if (addr < s.vertices) return -1;
    const uintptr_t offset = addr - s.vertices;
    // The address must be exactly at a record start: offset 48 is vertex 3, offset 50 gives -1.
    if (offset % kRoomVertexStride != 0 || offset / kRoomVertexStride >= s.count) return -1;
    return int64_t(offset / kRoomVertexStride);
}

} // namespace

// out must hold count * 3 bytes. They are zeroed before any later failure, so an early return
// leaves zero normals. Returns the number of triangles summed.
uint32_t gfx_room_normals_build(int8_t* out, uint32_t count, const uint8_t* vertices, uint32_t stride,
                                const uint8_t* list1, size_t list1Bytes, const uint8_t* list2, size_t list2Bytes) {
    if (!out || count == 0) return 0;
    std::memset(out, 0, size_t(count) * 3);
    if (!vertices || stride < kPositionBytes) return 0;

    // A power of two lets the mask replace a modulo, and at least twice the vertex count keeps the
    // table half empty. 100 vertices get 256 entries.
    size_t tableSize = 16;
    while (tableSize < size_t(count) * 2) tableSize <<= 1;
    const size_t mask = tableSize - 1;
    auto* table = static_cast<int64_t*>(std::malloc(tableSize * sizeof(int64_t)));
    auto* representative = static_cast<uint32_t*>(std::malloc(size_t(count) * sizeof(uint32_t)));
    auto* sums = static_cast<double*>(std::calloc(size_t(count) * 3, sizeof(double)));
    if (!table || !representative || !sums) {
        std::free(table);
        std::free(representative);
        std::free(sums);
        return 0;
    }

    // Weld: the first vertex at each position stands for every later one there.
    for (size_t i = 0; i < tableSize; ++i) table[i] = -1;
    for (uint32_t j = 0; j < count; ++j) {
        const Position p = positionAt(vertices, stride, j);
        // Packs the three coordinates into 48 bits; the uint16_t casts stop a negative value's
        // sign bits from spilling over its neighbours.
        const uint64_t key = uint64_t(uint16_t(p.x)) << 32 | uint64_t(uint16_t(p.y)) << 16 | uint64_t(uint16_t(p.z));
        size_t h = size_t((key * kFibonacciMultiplier) >> 40) & mask;
        // Linear probing; it ends because the table always has empty entries.
        for (;;) {
            const int64_t e = table[h];
            if (e < 0) {
                table[h] = j;
                representative[j] = j;
                break;
            }
            // Different positions can land on the same entry, so the coordinates themselves are
            // compared.
            if (samePosition(positionAt(vertices, stride, uint32_t(e)), p)) {
                representative[j] = uint32_t(e);
                break;
            }
            h = (h + 1) & mask;
        }
    }

    Accumulation a{vertices, stride, count, representative, sums};
    // Both lists add into the same sums before normalising, so faces meeting across the two lists
    // are smoothed together.
    accumulateList(a, list1, list1Bytes);
    accumulateList(a, list2, list2Bytes);

    for (uint32_t j = 0; j < count; ++j) {
        // Welded vertices read their representative's sum and so get identical normals.
        const double* n = sums + size_t(representative[j]) * 3;
        const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        if (!(length > kMinLength)) continue;
        for (int i = 0; i < 3; ++i) {
            // Scales to -127..127: a sum of (0,3,4) has length 5 and becomes (0,76,102).
            const long c = std::lround(n[i] / length * 127.0);
            out[size_t(j) * 3 + i] = int8_t(c < -127 ? -127 : (c > 127 ? 127 : c));
        }
    }
    std::free(table);
    std::free(representative);
    std::free(sums);
    return a.triangles;
}

// Returns the start of the room's whole array, with the vertex's position in first_index. May
// build the normals; on null the outputs are not written.
const int8_t* gfx_room_normals_resolve(int32_t room, uintptr_t src_addr, int32_t* first_index, int32_t* count) {
    const RoomNormalSlot* s = currentSlot(room);
    if (!s) return nullptr;
    const int64_t index = vertexIndex(*s, src_addr);
    if (index < 0) return nullptr;
    if (first_index) *first_index = int32_t(index);
    if (count) *count = int32_t(s->count);
    return s->normals;
}

// Returns the three bytes of one vertex.
const int8_t* gfx_room_normal_lookup(int32_t room, uintptr_t src_addr) {
    const RoomNormalSlot* s = currentSlot(room);
    if (!s) return nullptr;
    const int64_t index = vertexIndex(*s, src_addr);
    if (index < 0) return nullptr;
    const int8_t* n = s->normals + size_t(index) * 3;
    // An all-zero normal means no usable direction was found, so it is reported as null like an
    // unknown address.
    return n[0] || n[1] || n[2] ? n : nullptr;
}

void gfx_room_normals_reset() {
    for (RoomNormalSlot& s : s_slots) dropSlot(s);
    s_roomsBuilt = 0;
}

// Mask bits 1, 2 and 4 stand for 2, 4 and 8 samples. Picks the highest supported count not above
// the request: 8 with mask 3 gives 4, and 1 when nothing fits.
int32_t gfxMsaaResolveSampleCount(int32_t requested, uint32_t supportedMask) {
    if (requested < 2) return 1;
    if (requested >= 8 && (supportedMask & 4u)) return 8;
    if (requested >= 4 && (supportedMask & 2u)) return 4;
    if (supportedMask & 1u) return 2;
    return 1;
}

// An empty list is consistent, whereas a null array with a positive length is not.
bool gfxMsaaPipelineCountsConsistent(int32_t samples, const int32_t* counts, int32_t countLength) {
    if (countLength <= 0) return true;
    if (!counts) return false;
    for (int32_t i = 0; i < countLength; ++i)
        if (counts[i] != samples) return false;
    return true;
}
