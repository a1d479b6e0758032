// bg_bounds.cpp -- room bounds and portal preparation at a background load: room boxes from vertices
// or standing tiles, growth by portal vertices, portal orientation and special portals, and the
// vertex-batch boxes a room's geometry gets when it loads.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "formats/big_endian.h"
#include "game/bg/bg.h"
#include "game/bg/bg_local.h"
#include "game/stan/stan.h"
#include "platform/env/switches.h"

namespace {

// A file's float as a whole number: out-of-range values saturate and NaN gives 0, where a plain
// conversion would be undefined.
int32_t wholeUnits(float v) {
    // NaN is the one value that differs from itself, so this test catches it before the range
    // checks, which NaN would pass through.
    if (!(v == v)) return 0;
    // 2147483520 is the largest float below 2^31; the next float up is 2^31 itself, which no
    // int32_t can hold. Testing against it keeps the cast below within range.
    if (v >= 2147483520.0f) return INT32_MAX;
    if (v <= -2147483648.0f) return INT32_MIN;
    return int32_t(v);
}

// The sum is made in 64 bits, where two 32-bit values cannot overflow, and is clamped only
// afterwards: INT32_MAX + 5 stays INT32_MAX instead of wrapping negative.
int32_t addSaturated(int32_t a, int32_t b) {
    const int64_t v = int64_t(a) + int64_t(b);
    return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : int32_t(v);
}

constexpr float kWholeRange = 32767.0f;
constexpr uint32_t kVertexBytes = 16;
constexpr uint8_t kOpVertexLoad = 0x04;
constexpr uint8_t kOpTri4 = 0xB1;
constexpr uint8_t kOpEndList = 0xB8;
constexpr int kTracedCommands = 24;
constexpr float kVerticalNormal = 0.999f;

// Level-table rows whose listed portals are seen whole: a row, then (first, last) pairs ended by 255.
constexpr uint8_t kSpecialPortals[20] = {3,  44, 46, 50, 55, 62, 63, 78, 86, 89, 93, 114, 118, 121, 122, 255,
                                         17, 0,  58, 255};
// It is tested against the first number of a pair, so no range may start at portal 255.
constexpr uint8_t kListEnd = 255;

BgSwitchNumber s_expand(sw::HALVO_BG_PORTAL_AABB_EXPAND, 1);
BgSwitchNumber s_order(sw::HALVO_BGORDER_PORTAL, 1);
// The number is compared with the room being measured. Rooms below 1 never get as far as the
// trace, so -1 selects none.
BgSwitchNumber s_traceDl(sw::HALVO_TRACE_ROOM_DL, -1);

// The room is checked against both the level's count and the fixed array size because callers go
// on to index g_BgRoomInfo and the file's room table with it. The table pointer must be set too.
bool validRoom(int32_t room) {
    return room >= 0 && room < g_MaxNumRooms && room < BG_MAX_ROOMS && ptr_bgdata_room_fileposition_list;
}

// The first three 16-bit words of a vertex are its coordinates, stored big-endian. The cast
// restores the sign: 0xFFFE reads as -2.
int16_t vertexCoord(const uint8_t* v, int axis) { return int16_t(bigendian::read16(v + 2 * axis)); }

void setBox(RoomInfo& info, const float lo[3], const float hi[3]) {
    for (int a = 0; a < 3; ++a) {
        info.bboxMin[a] = lo[a];
        info.bboxMax[a] = hi[a];
    }
}

// Whole inflated vertices a room holds.
uint32_t vertexCount(const RoomInfo& info) {
    // The size is tested as a signed number first, so a negative one gives 0 rather than a huge
    // unsigned count. A partial vertex at the end is dropped: 40 bytes hold 2 vertices.
    return info.vertices && info.vertexBytes > 0 ? uint32_t(info.vertexBytes) / kVertexBytes : 0;
}

// Whole commands of the room's primary list.
uint32_t commandCount(const RoomInfo& info) {
    return info.primaryList && info.primaryBytes > 0 ? uint32_t(info.primaryBytes) / 8 : 0;
}

// It reads the inflated list and vertices, so it has to run while the room's data is loaded;
// bgComputeRoomBounds calls it before releasing a temporary load.
void traceRoomList(int32_t room) {
    if (s_traceDl.integer() != room) return;
    const RoomInfo& info = g_BgRoomInfo[room];
    std::fprintf(stderr, "[ROOM-DL] room=%d begin\n", room);
    const uint32_t commands = commandCount(info);
    for (uint32_t i = 0; i < commands && i < uint32_t(kTracedCommands); ++i) {
        const uint8_t* cmd = info.primaryList + 8 * i;
        const uint32_t w0 = bigendian::read32(cmd), w1 = bigendian::read32(cmd + 4);
        const uint8_t op = uint8_t(w0 >> 24);
        std::fprintf(stderr, "[ROOM-DL]   cmd#%u op=0x%02X w0=0x%08X w1=0x%08X\n", i, op, w0, w1);
        if (op == kOpVertexLoad) {
            const uint32_t b1 = (w0 >> 16) & 0xFF, off = w1 & 0xFFFFFF;
            int16_t first[3] = {0, 0, 0};
            // The sum is made in 64 bits and compared with the whole-vertex size. An offset
            // outside the buffer leaves the printed vertex at (0,0,0) instead of reading past the
            // end.
            if (uint64_t(off) + kVertexBytes <= vertexCount(info) * uint64_t(kVertexBytes))
                for (int a = 0; a < 3; ++a) first[a] = vertexCoord(info.vertices + off, a);
            std::fprintf(stderr,
                         "[ROOM-DL]     VTX base(n=%u,dst=%u) tolvexx(n=%u,dst=%u) seg=%u off=0x%06X first=(%d,%d,%d)\n",
                         (b1 >> 4) + 1, b1 & 0xF, (w0 >> 10) & 0x3F, b1 / 2, (w1 >> 24) & 0xF, off, first[0],
                         first[1], first[2]);
        } else if (op == kOpTri4) {
            // Each triangle takes two slot numbers from one byte of w1 and the third from a nibble
            // of w0, lowest first. With w1 ending in 0x10 and w0 ending in 0x2, triangle 0 is
            // (0,1,2).
            uint32_t t[4][3];
            for (int k = 0; k < 4; ++k) {
                t[k][0] = (w1 >> (8 * k)) & 0xF;
                t[k][1] = (w1 >> (8 * k + 4)) & 0xF;
                t[k][2] = (w0 >> (4 * k)) & 0xF;
            }
            std::fprintf(stderr, "[ROOM-DL]     TRI4 (%u,%u,%u) (%u,%u,%u) (%u,%u,%u) (%u,%u,%u)\n", t[0][0], t[0][1],
                         t[0][2], t[1][0], t[1][1], t[1][2], t[2][0], t[2][1], t[2][2], t[3][0], t[3][1], t[3][2]);
        }
        // The test comes after the print, so the end command itself still appears in the trace.
        if (op == kOpEndList) break;
    }
}

// The switch text is parsed again on each call, and at most 32 rooms are taken from it. No text
// means no room is listed.
bool summaryListed(int32_t room) {
    const char* list = sw::HALVO_TRACE_ROOM_SUMMARY.text();
    if (!list) return false;
    int32_t rooms[32];
    const int32_t count = portParseRoomRenderOverrideList(list, rooms, 32);
    for (int32_t i = 0; i < count; ++i)
        if (rooms[i] == room) return true;
    return false;
}

void traceSummary(int32_t room) {
    if (room < 1 || !summaryListed(room)) return;
    const RoomInfo& info = g_BgRoomInfo[room];
    const BgRoomEntry& e = ptr_bgdata_room_fileposition_list[room];
    std::fprintf(stderr,
                 "[ROOM-SUMMARY] room=%d pos=(%.1f,%.1f,%.1f) aabb=(%.1f,%.1f,%.1f)-(%.1f,%.1f,%.1f) point_off=0x%X "
                 "pri_off=0x%X sec_off=0x%X point_size=0x%X pri_size=0x%X sec_size=0x%X\n",
                 room, e.origin[0], e.origin[1], e.origin[2], info.bboxMin[0], info.bboxMin[1], info.bboxMin[2],
                 info.bboxMax[0], info.bboxMax[1], info.bboxMax[2], e.vertexBlock, e.primaryBlock, e.secondaryBlock,
                 uint32_t(info.vertexBlockSize), uint32_t(info.primaryBlockSize), uint32_t(info.secondaryBlockSize));
    std::fflush(stderr);
}

// A tile box's centre on one axis, rounded as the tile units' integer halving does.
float tileCentre(int32_t sum) { return float(sum >= 0 ? sum / 2 : (sum + 1) / 2); }

float dot(const PortalPlane& p, const float c[3]) { return p.nx * c[0] + p.ny * c[1] + p.nz * c[2]; }

// The centre comes from the stored box, so a room's bounds must be computed before a portal that
// touches it is oriented.
void roomCentre(int32_t room, float out[3]) {
    const RoomInfo& r = g_BgRoomInfo[room];
    for (int a = 0; a < 3; ++a) out[a] = (r.bboxMin[a] + r.bboxMax[a]) * 0.5f;
}

// The search starts at the given room itself, so a caller stepping through the rooms passes the
// last result plus one. The member pointer picks which block offset counts as present. A negative
// room, a missing table or no match gives g_MaxNumRooms.
int32_t findNext(int32_t room, uint32_t BgRoomEntry::*word) {
    if (!ptr_bgdata_room_fileposition_list || room < 0) return g_MaxNumRooms;
    // The end entry holds every kind's end offset, so a walk never passes it.
    for (int32_t r = room; r <= g_MaxNumRooms; ++r)
        if (ptr_bgdata_room_fileposition_list[r].*word != 0) return r;
    return g_MaxNumRooms;
}

} // namespace

// A room with a vertex block is measured from its vertices, loading them for the moment if needed;
// one without is measured from its standing tiles. A room with neither keeps the box it had. The
// box is stored with the room's origin already added, so later users compare it directly with
// portal vertices.
void bgComputeRoomBounds(int32_t room) {
    if (room < 1 || !validRoom(room)) return;
    RoomInfo& info = g_BgRoomInfo[room];
    BgRoomEntry& entry = ptr_bgdata_room_fileposition_list[room];
    if (entry.vertexBlock != 0) {
        // The state is noted before loading so that only a load made here is undone at the end; a
        // room already in use keeps its buffers.
        const bool wasLoaded = info.loaded != 0;
        if (!wasLoaded) bgLoadRoom(room);
        const uint32_t n = vertexCount(info);
        if (n == 0) {
            // Geometry that cannot be read passes every room test.
            const float lo[3] = {-kWholeRange, -kWholeRange, -kWholeRange};
            const float hi[3] = {kWholeRange, kWholeRange, kWholeRange};
            setBox(info, lo, hi);
        } else {
            // The limits start inverted, and n is at least 1 here, so the vertices themselves pull
            // them into a real range.
            int32_t lo[3] = {32767, 32767, 32767}, hi[3] = {-32767, -32767, -32767};
            for (uint32_t i = 0; i < n; ++i) {
                const uint8_t* v = info.vertices + i * kVertexBytes;
                for (int a = 0; a < 3; ++a) {
                    const int32_t c = vertexCoord(v, a);
                    if (c < lo[a]) lo[a] = c;
                    if (c > hi[a]) hi[a] = c;
                }
            }
            // Vertices are relative to the room's origin. With x from -5 to 10 and an origin of
            // 100, the box runs from 95 to 110.
            const float flo[3] = {float(lo[0]) + entry.origin[0], float(lo[1]) + entry.origin[1],
                                  float(lo[2]) + entry.origin[2]};
            const float fhi[3] = {float(hi[0]) + entry.origin[0], float(hi[1]) + entry.origin[1],
                                  float(hi[2]) + entry.origin[2]};
            setBox(info, flo, fhi);
            traceRoomList(room);
        }
        // The release comes last because the vertex loop and the list trace both read the buffers
        // it gives up.
        if (!wasLoaded) delete_room_data(room);
    } else if (room < stanRoomCount && room < STAN_MAX_ROOMS) {
        // Tile boxes are used as they are, with no origin added.
        const StanRoomBox& tiles = stan_room_bbox[room];
        const float lo[3] = {float(tiles.min[0]), float(tiles.min[1]), float(tiles.min[2])};
        const float hi[3] = {float(tiles.max[0]), float(tiles.max[1]), float(tiles.max[2])};
        setBox(info, lo, hi);
        // The room table itself is changed: the origin becomes the middle of the tile box, and
        // later readers of the entry see that value. Running this again gives the same result,
        // since it starts from the tiles and not from the old origin.
        for (int a = 0; a < 3; ++a) entry.origin[a] = tileCentre(int32_t(tiles.min[a]) + int32_t(tiles.max[a]));
    }
    traceSummary(room);
}

// The box only ever grows here. It must already have been computed, because bgComputeRoomBounds
// overwrites it and would lose the growth. For example, a top of 200 and a portal corner at 230
// give a top of 230.
void bgExpandRoomBoundsByPortals(int32_t room) {
    if (!validRoom(room) || !g_BgPortals) return;
    RoomInfo& info = g_BgRoomInfo[room];
    for (int32_t p = 0; p < g_NumBgPortals && p < BG_MAX_PORTALS; ++p) {
        const BgPortalVertices* list = g_BgPortalPtrs[p];
        // A portal counts for the room on either of its sides; empty slots in the pointer list are
        // passed over.
        if (!list || (g_BgPortals[p].roomA != room && g_BgPortals[p].roomB != room)) continue;
        for (int i = 0, n = bgPortalCorners(list); i < n; ++i)
            for (int a = 0; a < 3; ++a) {
                if (list->vertex(i)[a] < info.bboxMin[a]) info.bboxMin[a] = list->vertex(i)[a];
                if (list->vertex(i)[a] > info.bboxMax[a]) info.bboxMax[a] = list->vertex(i)[a];
            }
    }
}

void bgExpandRoomBoundsByPortalsIfEnabled(int32_t room) {
    if (s_expand.integer() != 0) bgExpandRoomBoundsByPortals(room);
}

// The return value is 0 on every path; the outcome is the order of roomA and roomB in the portal
// record. Both rooms need their boxes first, since the side of the plane is judged from the box
// centres.
int32_t bgOrientPortal(int32_t portal) {
    // Orientation is turned off only by a switch that is set and reads 0.
    if (s_order.set() && s_order.integer() == 0) return 0;
    if (portal < 0 || portal >= g_NumBgPortals || portal >= BG_MAX_PORTALS || !g_BgPortalPtrs[portal]) return 0;
    // Two corners or fewer do not span a plane.
    if (bgPortalCorners(g_BgPortalPtrs[portal]) <= 2) return 0;
    BgPortal& p = g_BgPortals[portal];
    // The room numbers are about to index g_BgRoomInfo, so they are checked against its size
    // first.
    if (p.roomA >= BG_MAX_ROOMS || p.roomB >= BG_MAX_ROOMS) return 0;
    PortalPlane plane{};
    bgGetPortalPlane(portal, &plane);
    float a[3], b[3];
    roomCentre(p.roomA, a);
    roomCentre(p.roomB, b);
    // Both centres above the plane tell nothing: the file's order stays.
    if (dot(plane, a) > plane.max && !(dot(plane, b) >= plane.max)) {
        // With plane.max at 10, a centre A at 50 and a centre B at -20 lead to a swap. On a second
        // call A is the one at -20, so the order stays put.
        const uint8_t t = p.roomA;
        p.roomA = p.roomB;
        p.roomB = t;
    }
    return 0;
}

// The table is walked as one byte stream: a row number, its pairs, then the end mark. Bits are
// only OR-ed in, so calling it twice changes nothing.
void bgMarkSpecialPortals() {
    if (!g_BgPortals) return;
    size_t i = 0;
    while (i < sizeof kSpecialPortals) {
        const uint8_t row = kSpecialPortals[i++];
        // The bound on i + 1 keeps both halves of a pair inside the table. Pairs of other rows are
        // still stepped over, so that i reaches that row's end mark; row 3 stops at index 15, and
        // row 17 is then read at index 16.
        for (; i + 1 < sizeof kSpecialPortals && kSpecialPortals[i] != kListEnd; i += 2) {
            if (row != levelentry_index) continue;
            for (int32_t p = kSpecialPortals[i]; p <= kSpecialPortals[i + 1] && p < g_NumBgPortals; ++p)
                g_BgPortals[p].control |= bgfmt::kPortalSpecial;
        }
        ++i; // the range list's end
    }
}

// For a normal of unit length, nx² + nz² equals 1 - ny², so the limit of 0.999 allows |ny| up to
// about 0.032. Such a normal lies almost flat, which makes the portal itself upright.
int32_t bgIsPortalVertical(int32_t portal) {
    PortalPlane plane{};
    bgGetPortalPlane(portal, &plane);
    return plane.nx * plane.nx + plane.nz * plane.nz >= kVerticalNormal ? 1 : 0;
}

// Two passes over the primary list: the first counts vertex loads to size the table, the second
// fills in a box per usable load. The room's data must be loaded. The return value is 0 on every
// path, so the result is seen in batchBoxes and batchBoxCount.
int32_t bgBuildRoomBatchBoxes(int32_t room) {
    if (!validRoom(room)) return 0;
    RoomInfo& info = g_BgRoomInfo[room];
    if (!info.vertices || !info.primaryList) return 0;
    const uint32_t commands = commandCount(info);
    uint32_t loads = 0;
    for (uint32_t i = 0; i < commands; ++i) {
        const uint8_t op = info.primaryList[8 * i];
        if (op == kOpEndList) break;
        if (op == kOpVertexLoad) ++loads;
    }
    if (loads == 0) return 0;
    if (loads > 0x7FFF) loads = 0x7FFF; // the count's field
    // The size is rounded up to a multiple of 16: 40 bytes become 48.
    const size_t bytes = (size_t(loads) * sizeof(RoomBatchBox) + 15) & ~size_t(15);
    auto* table = static_cast<RoomBatchBox*>(std::calloc(1, bytes));
    if (!table) return 0; // the line tests then use the whole room
    // The old table is freed only once the new one exists, so a failed allocation leaves the room
    // with what it had. The room owns this memory, and it must come from the malloc family to
    // match this free.
    std::free(info.batchBoxes);
    info.batchBoxes = table;

    const BgRoomEntry& entry = ptr_bgdata_room_fileposition_list[room];
    // The boxes are in whole units, so the origin is truncated once here, before it is added to
    // the integer vertex limits.
    const int32_t origin[3] = {wholeUnits(entry.origin[0]), wholeUnits(entry.origin[1]), wholeUnits(entry.origin[2])};
    const uint64_t vertexBytes = uint64_t(vertexCount(info)) * kVertexBytes;
    int32_t written = 0;
    for (uint32_t i = 0; i < commands && uint32_t(written) < loads; ++i) {
        const uint8_t* cmd = info.primaryList + 8 * i;
        if (cmd[0] == kOpEndList) break;
        if (cmd[0] != kOpVertexLoad) continue;
        // The upper nibble holds the count less one: 0x30 loads 4 vertices.
        const uint32_t n = (uint32_t(cmd[1]) >> 4) + 1;
        // The low 24 bits are a byte offset into the room's vertices; the top byte is dropped.
        const uint32_t off = bigendian::read32(cmd + 4) & 0xFFFFFF;
        // A load that reaches past the room's vertices gets no box.
        if (uint64_t(off) + uint64_t(n) * kVertexBytes > vertexBytes) continue;
        int32_t lo[3] = {32767, 32767, 32767}, hi[3] = {-32768, -32768, -32768};
        for (uint32_t k = 0; k < n; ++k)
            for (int a = 0; a < 3; ++a) {
                const int32_t c = vertexCoord(info.vertices + off + k * kVertexBytes, a);
                if (c < lo[a]) lo[a] = c;
                if (c > hi[a]) hi[a] = c;
            }
        RoomBatchBox& box = table[written++];
        // The index ties the box to its load command. bgTestLineIntersectionInRoom reads that
        // command again and tests the triangles that follow it.
        box.commandIndex = int16_t(i);
        for (int a = 0; a < 3; ++a) {
            // A flat batch is given one unit of thickness: a floor with all its heights at 5 gets
            // 5 to 6.
            if (hi[a] == lo[a]) hi[a] = lo[a] + 1;
            box.min[a] = addSaturated(lo[a], origin[a]);
            box.max[a] = addSaturated(hi[a], origin[a]);
        }
    }
    // Skipped loads leave unused entries at the table's end, so the count is the number written
    // and not the number allocated.
    info.batchBoxCount = int16_t(written);
    return 0;
}

// The two values are kept as reciprocals, so the scale must not be 0. bgTestBulletHitBackground
// multiplies by the first to bring a line into the rooms' units.
void bgSetLevelScale(float scale) {
    room_data_float1 = scale;
    room_data_float2 = 1.0f / scale;
}

int32_t bgFindNextRoomWithVertices(int32_t room) { return findNext(room, &BgRoomEntry::vertexBlock); }
int32_t bgFindNextRoomWithPrimaryDl(int32_t room) { return findNext(room, &BgRoomEntry::primaryBlock); }
int32_t bgFindNextRoomWithSecondaryDl(int32_t room) { return findNext(room, &BgRoomEntry::secondaryBlock); }
