// gun_lightfixture.cpp -- shootable lights: the lit spans of each room's lists, darkening the vertices
// around a shot and remembering them so a reloaded room is dark again.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "formats/big_endian.h"
#include "formats/gfx_qzo_command.h"
#include "game/bg/bg.h"
#include "game/gun/gun.h"
#include "game/gun/gun_local.h"
#include "platform/env/switches.h"

// Tracks which parts of a room's display lists draw lamps, and darkens their vertices when one is
// shot. While a room is prepared, clear_light_fixturetable_in_room selects it, then a start and an
// end command are recorded for each lit span. A shot looks up its span here, darkens the triangle
// hit, sheds glass along its edges and spreads the darkness to nearby triangles of the span.
// Darkened vertices are remembered by room and index, not by address, so redarken_lights_in_room
// can apply them again to newly loaded vertex data.
LightFixtureEntry light_fixture_table[LIGHT_FIXTURE_ENTRIES];
// Used as a ring. Room 0 marks a free entry, which works because validRoom rejects room 0.
DarkenedLightEntry darkened_light_table[DARKENED_LIGHT_ENTRIES];
// The slot the next darkened vertex is written to.
int32_t cur_entry_darkened_light_table = 0;
// Holds a room number rather than a table index: the room stamped on newly added spans.
int16_t cur_entry_lightfixture_table = 0;
// The span still waiting for its end command; LIGHT_FIXTURE_ENTRIES means the table was full and
// no span is open.
int16_t index_of_cur_entry_lightfixture_table = 0;

namespace {
// The textures drawn on lamps and light panels.
constexpr std::array<int32_t, 10> kLightTextures = {201, 203, 205, 252, 254, 255, 256, 428, 982, 1383};
constexpr uint32_t kRoomVertexSegment = 14;
// A vertex is 16 bytes: three big-endian 16-bit coordinates at the start and four colour bytes
// from offset 12.
constexpr int32_t kVertexBytes = 16;
constexpr int32_t kColourOffset = 12;
constexpr float kFragmentSpacing = 10.0f; // world units between glass fragments along an edge
constexpr float kFragmentSize = 10.0f;
constexpr float kSpreadDistance = 100.0f; // world units

bool validRoom(int32_t room) { return room >= 1 && room < BG_MAX_ROOMS && room < g_MaxNumRooms; }

// The list of the room that holds the command, as its start and length; false when neither does or
// the command is not on a command boundary.
bool listOf(const uint8_t* command, int32_t room, const uint8_t** list, int32_t* bytes) {
    const RoomInfo& info = g_BgRoomInfo[room];
    const uint8_t* lists[2] = {info.primaryList, info.secondaryList};
    const int32_t sizes[2] = {info.primaryBytes, info.secondaryBytes};
    for (int i = 0; i < 2; ++i) {
        if (!lists[i] || sizes[i] <= 0 || command < lists[i] || command >= lists[i] + sizes[i]) continue;
        // Stepping back through the list from a misaligned address would read the halves of two
        // commands as one.
        if ((command - lists[i]) % int32_t(GFX_QZO_COMMAND_BYTES) != 0) return false;
        if (command + GFX_QZO_COMMAND_BYTES > lists[i] + sizes[i]) return false;
        *list = lists[i];
        *bytes = sizes[i];
        return true;
    }
    return false;
}

// The nearest vertex load before the command in its list; null when there is none.
const uint8_t* precedingLoad(const uint8_t* command, const uint8_t* list) {
    // Starts with the command before the given one and stops after checking the first in the list.
    // The command must lie on a command boundary of that list.
    for (const uint8_t* at = command; at > list;) {
        at -= GFX_QZO_COMMAND_BYTES;
        if (gfx_qzo_opcode(gfx_qzo_read(at)) == G_VTX) return at;
    }
    return nullptr;
}

// Where a triangle's vertices start: a byte offset into the room's vertex array, or -1 when the block
// is missing. Only a segment-14 load inside the array names one: any other address would point
// anywhere the image says.
int32_t blockOffset(const uint8_t* command, int32_t room, uint32_t* firstSlot = nullptr) {
    if (!command || !validRoom(room)) return -1;
    const uint8_t* list;
    int32_t bytes;
    if (!listOf(command, room, &list, &bytes)) return -1;
    const uint8_t* load = precedingLoad(command, list);
    if (!load) return -1;
    const GfxQzoVertexLoad v = gfx_qzo_vertex_load(gfx_qzo_read(load));
    // Written before the checks below, so the slot is known to the caller even when the result is
    // -1.
    if (firstSlot) *firstSlot = v.firstSlot;
    const RoomInfo& info = g_BgRoomInfo[room];
    if (v.segment != kRoomVertexSegment || !info.vertices || v.offset % kVertexBytes != 0 ||
        int64_t(v.offset) >= int64_t(info.vertexBytes))
        return -1;
    return int32_t(v.offset);
}

// The room's vertex at an index counted from the block; null past the array.
uint8_t* vertexAt(int32_t room, int32_t offset, int32_t index) {
    const RoomInfo& info = g_BgRoomInfo[room];
    // Uses 64 bits so a large index cannot wrap past the check. Offset 320 with index 5 gives byte
    // 400, which needs an array of at least 416 bytes.
    const int64_t at = int64_t(offset) + int64_t(index) * kVertexBytes;
    if (offset < 0 || !info.vertices || at < 0 || at + kVertexBytes > info.vertexBytes) return nullptr;
    return info.vertices + at;
}

// The three vertices of a triangle in the room's array; false when any is missing.
bool triangleVertices(const void* command, int32_t k, int32_t room, uint8_t* out[3]) {
    // The triangle's indices count from the start of the block found by the nearest preceding
    // load. On false, out may be partly filled and must not be used.
    const int32_t offset = blockOffset(static_cast<const uint8_t*>(command), room);
    if (offset < 0) return false;
    int32_t index[3];
    extract_vertex_indices_from_triangle(command, k, index);
    for (int i = 0; i < 3; ++i)
        if (!(out[i] = vertexAt(room, offset, index[i]))) return false;
    return true;
}

Coord3d vertexPoint(const uint8_t* v) {
    return Coord3d{float(int16_t(bigendian::read16(v))), float(int16_t(bigendian::read16(v + 2))),
                   float(int16_t(bigendian::read16(v + 4)))};
}

int32_t vertexIndex(const uint8_t* vertex, int32_t room) {
    // The vertex must already be known to lie in this room's array; nothing is checked here.
    return int32_t((vertex - g_BgRoomInfo[room].vertices) / kVertexBytes);
}

bool isDarkened(int32_t room, int32_t index) {
    for (const DarkenedLightEntry& e : darkened_light_table)
        if (e.room == room && e.vertex == index) return true;
    return false;
}

void divideColour(uint8_t* vertex) {
    // Quarters all four bytes, alpha included, so 200 becomes 50. A second call would make it 12,
    // which is why callers must not repeat it on the same loaded data.
    for (int i = 0; i < 4; ++i) vertex[kColourOffset + i] = uint8_t(vertex[kColourOffset + i] / 4);
}

bool verifyOn() {
    const char* v = sw::HALVO_LF_VERIFY.text();
    return v && v[0] == '1';
}

// The check line of one triangle: the index darkening uses against the one the load's slot implies.
void verifyTriangle(const uint8_t* command, int32_t k, int32_t room) {
    const uint8_t* list;
    int32_t bytes;
    const uint32_t op = gfx_qzo_opcode(gfx_qzo_read(command));
    const uint8_t* load = listOf(command, room, &list, &bytes) ? precedingLoad(command, list) : nullptr;
    if (!load) {
        std::fprintf(stderr, "[LF-VERIFY] room=%d tri_type=%u no-G_VTX (skip)\n", room, op);
        return;
    }
    uint32_t slot = 0;
    const int32_t offset = blockOffset(command, room, &slot);
    // Addresses are kept as integers because they are just printed, and the one computed from hit
    // may fall before the block.
    const uintptr_t block = offset < 0 ? 0 : reinterpret_cast<uintptr_t>(g_BgRoomInfo[room].vertices) + uintptr_t(offset);
    int32_t index[3];
    extract_vertex_indices_from_triangle(command, k, index);
    for (int i = 0; i < 3; ++i) {
        // With slot 2, index 5 gives hit 3, and the two printed addresses lie 32 bytes apart. With
        // slot 0 they are equal.
        const int32_t hit = index[i] - int32_t(slot);
        const uintptr_t darkenPtr = block ? block + uintptr_t(index[i]) * kVertexBytes : 0;
        const uintptr_t hitPtr = block ? block + uintptr_t(intptr_t(hit) * kVertexBytes) : 0;
        std::fprintf(stderr,
                     "[LF-VERIFY] room=%d tri_type=%u v%d vbo=%d darkenIdx=%d hitIdx=%d darkenPtr=%p hitPtr=%p "
                     "deltaSlots=%ld %s\n",
                     room, op, i, int(slot), index[i], hit, reinterpret_cast<void*>(darkenPtr),
                     reinterpret_cast<void*>(hitPtr), long(slot), slot == 0 ? "EQUAL" : "DIVERGE");
    }
}

// Calls `f(command, k)` for every triangle of the span, four for each four-triangle command.
template <typename F> void forEachTriangle(const uint8_t* start, const uint8_t* end, F f) {
    for (const uint8_t* at = start; at + GFX_QZO_COMMAND_BYTES <= end; at += GFX_QZO_COMMAND_BYTES) {
        const uint8_t op = gfx_qzo_opcode(gfx_qzo_read(at));
        // k is 0 for a single triangle and counts from 1 in a four-triangle command, the numbering
        // extract_vertex_indices_from_triangle expects.
        if (op == G_TRI1) f(at, 0);
        else if (op == G_TRI4)
            for (int32_t k = 1; k <= GFX_QZO_TRI4_COUNT; ++k) f(at, k);
    }
}

// Whether the span lies wholly inside one of the room's lists.
bool spanInRoom(const LightFixtureEntry& e, int32_t room) {
    const uint8_t* list;
    int32_t bytes;
    // Checked before walking a span, since its stored pointers may no longer match the lists the
    // room has now.
    if (!e.dlStart || !e.dlEnd || e.dlEnd < e.dlStart || !listOf(e.dlStart, room, &list, &bytes)) return false;
    return e.dlEnd <= list + bytes;
}

// Glass fragments along one edge, about one every 10 world units.
void shedAlongEdge(const Coord3d& from, const Coord3d& to, float inverseScale, const Coord3d& origin) {
    const Coord3d d{to.x - from.x, to.y - from.y, to.z - from.z};
    const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    // The step is a fraction of the edge: length 50 at inverseScale 2 is 100 world units, so the
    // step is 0.1 and about ten fragments appear. An edge of no length gets step 2, which yields
    // one fragment and avoids dividing by zero.
    const float step = inverseScale * length > 0.0f ? kFragmentSpacing / (inverseScale * length) : 2.0f;
    for (float t = 0.0f; t < 1.0f; t += step) {
        const Coord3d at{inverseScale * (from.x + t * d.x) + origin.x, inverseScale * (from.y + t * d.y) + origin.y,
                         inverseScale * (from.z + t * d.z) + origin.z};
        gunSpawnGlassShard(&at, 0.0f, kFragmentSize);
    }
}

bool nearDarkened(uint8_t* const v[3], int32_t room, int32_t limit) {
    const RoomInfo& info = g_BgRoomInfo[room];
    for (const DarkenedLightEntry& e : darkened_light_table) {
        // Skips other rooms, free entries and remembered indices that do not fit the room's
        // present vertex array.
        if (e.room != room || (int64_t(e.vertex) + 1) * kVertexBytes > info.vertexBytes) continue;
        const Coord3d d = vertexPoint(info.vertices + size_t(e.vertex) * kVertexBytes);
        for (int i = 0; i < 3; ++i) {
            const Coord3d p = vertexPoint(v[i]);
            // Adds the distances along the three axes instead of taking the straight line. With
            // limit 100, offsets 30, 40 and 20 sum to 90 and count as near, while 40, 40 and 40 do
            // not.
            if (std::fabs(p.x - d.x) + std::fabs(p.y - d.y) + std::fabs(p.z - d.z) < float(limit)) return true;
        }
    }
    return false;
}
} // namespace

int32_t halvo_shoot_out_lights_enabled() { return sw::HALVO_SHOOT_OUT_LIGHTS.boolean(1); }

int32_t check_if_imageID_is_light(int32_t texturenum) {
    return std::find(kLightTextures.begin(), kLightTextures.end(), texturenum) != kLightTextures.end() ? 1 : 0;
}

void init_lightfixture_tables() {
    std::fill(std::begin(light_fixture_table), std::end(light_fixture_table), LightFixtureEntry{});
    std::fill(std::begin(darkened_light_table), std::end(darkened_light_table), DarkenedLightEntry{});
    cur_entry_darkened_light_table = 0;
    cur_entry_lightfixture_table = 0;
    index_of_cur_entry_lightfixture_table = 0;
}

void clear_light_fixturetable_in_room(int32_t room) {
    for (LightFixtureEntry& e : light_fixture_table)
        if (e.room == room) e = LightFixtureEntry{};
    // Spans added from now on belong to this room, so this call must come before its commands are
    // recorded.
    cur_entry_lightfixture_table = int16_t(room);
}

void add_entry_to_init_lightfixture_table(const void* command) {
    for (int16_t i = 0; i < LIGHT_FIXTURE_ENTRIES; ++i) {
        LightFixtureEntry& e = light_fixture_table[i];
        if (e.room != 0) continue;
        e.room = cur_entry_lightfixture_table;
        // The span is empty until its end is saved, so a shot cannot match it before then.
        e.dlStart = e.dlEnd = static_cast<const uint8_t*>(command);
        index_of_cur_entry_lightfixture_table = i;
        return;
    }
    // With the table full the span is dropped, and this value makes the following end call do
    // nothing instead of changing another span.
    index_of_cur_entry_lightfixture_table = LIGHT_FIXTURE_ENTRIES;
}

void save_ptrDL_enpoint_to_current_init_lightfixture_table(const void* command) {
    const int16_t i = index_of_cur_entry_lightfixture_table;
    if (i < 0 || i >= LIGHT_FIXTURE_ENTRIES) return;
    // The end is exclusive: a shot matches commands from dlStart up to, but not including, this
    // one.
    light_fixture_table[i].dlEnd = static_cast<const uint8_t*>(command);
}

const uint8_t* return_ptr_vertex_of_entry_room(const void* command, int32_t room) {
    const int32_t offset = blockOffset(static_cast<const uint8_t*>(command), room);
    return offset < 0 ? nullptr : g_BgRoomInfo[room].vertices + offset;
}

void extract_vertex_indices_from_triangle(const void* command, int32_t k, int32_t out[3]) {
    // Commands that are not triangles, or a k out of range, leave three zeros, which look the same
    // as a triangle using index 0 three times.
    out[0] = out[1] = out[2] = 0;
    if (!command) return;
    const GfxQzoCommand c = gfx_qzo_read(static_cast<const uint8_t*>(command));
    GfxQzoTriangle t{};
    if (gfx_qzo_opcode(c) == G_TRI1) t = gfx_qzo_tri1(c);
    else if (gfx_qzo_opcode(c) == G_TRI4 && k >= 1 && k <= GFX_QZO_TRI4_COUNT) t = gfx_qzo_tri4(c, k - 1);
    else return;
    for (int i = 0; i < 3; ++i) out[i] = t.s[i];
}

int32_t extract_vertex_coords_from_triangle(const void* command, int32_t k, int32_t room, Coord3d points[3]) {
    uint8_t* v[3];
    const bool found = triangleVertices(command, k, room, v);
    // On failure the points are zeroed, so check the result before using them.
    for (int i = 0; i < 3; ++i) points[i] = found ? vertexPoint(v[i]) : Coord3d{};
    return found ? 1 : 0;
}

void darken_vertex_in_room(uint8_t* vertex, int32_t room) {
    if (!vertex || !validRoom(room)) return;
    const RoomInfo& info = g_BgRoomInfo[room];
    // The pointer must name a whole vertex on a 16-byte boundary of this room's array, or its
    // index would be meaningless.
    if (!info.vertices || vertex < info.vertices || vertex + kVertexBytes > info.vertices + info.vertexBytes ||
        (vertex - info.vertices) % kVertexBytes != 0)
        return;
    const int32_t index = vertexIndex(vertex, room);
    // The table stores the index in 16 bits, so larger ones are refused. Neighbouring triangles
    // share vertices, and the duplicate check keeps a shared one from being quartered twice.
    if (index > 0xFFFF || isDarkened(room, index)) return;
    darkened_light_table[cur_entry_darkened_light_table] = DarkenedLightEntry{uint16_t(room), uint16_t(index)};
    // After the last slot the ring wraps and the oldest entry is replaced. That vertex keeps its
    // dark colour for now but is no longer darkened after a reload.
    cur_entry_darkened_light_table = (cur_entry_darkened_light_table + 1) % DARKENED_LIGHT_ENTRIES;
    divideColour(vertex);
}

void darken_triangle_in_room(const void* command, int32_t k, int32_t room) {
    if (verifyOn() && validRoom(room)) verifyTriangle(static_cast<const uint8_t*>(command), k, room);
    uint8_t* v[3];
    if (!triangleVertices(command, k, room, v)) return;
    for (uint8_t* vertex : v) darken_vertex_in_room(vertex, room);
}

int32_t darkened_light_table_contains_triangle(const void* command, int32_t k, int32_t room) {
    uint8_t* v[3];
    if (!triangleVertices(command, k, room, v)) return 0;
    // Counts darkened corners, from 0 to 3, so a result above 0 can mean a partly dark triangle.
    int32_t n = 0;
    for (uint8_t* vertex : v) n += isDarkened(room, vertexIndex(vertex, room)) ? 1 : 0;
    return n;
}

void redarken_lights_in_room(int32_t room) {
    if (!validRoom(room)) return;
    const RoomInfo& info = g_BgRoomInfo[room];
    if (!info.vertices) return;
    // Expects freshly loaded colours, since it does not check whether a vertex is already dark.
    // Nothing is added to the table.
    for (const DarkenedLightEntry& e : darkened_light_table)
        if (e.room == room && (int64_t(e.vertex) + 1) * kVertexBytes <= info.vertexBytes)
            divideColour(info.vertices + size_t(e.vertex) * kVertexBytes);
}

void shoot_out_light_at_hit(const void* command, int32_t triIndex, int32_t room) {
    if (!halvo_shoot_out_lights_enabled() || !command || !validRoom(room)) return;
    const uint8_t* at = static_cast<const uint8_t*>(command);
    const LightFixtureEntry* fixture = nullptr;
    for (const LightFixtureEntry& e : light_fixture_table)
        if (e.room == room && at >= e.dlStart && at < e.dlEnd) {
            fixture = &e;
            break;
        }
    uint8_t* v[3];
    if (!fixture || !triangleVertices(command, triIndex, room, v)) return;
    // One dark corner is enough to ignore the shot, so a lamp that is already out sheds no more
    // glass.
    if (darkened_light_table_contains_triangle(command, triIndex, room) > 0) return;

    const Coord3d p[3] = {vertexPoint(v[0]), vertexPoint(v[1]), vertexPoint(v[2])};
    // Must come before the spread below, which finds its starting points in the darkened table.
    darken_triangle_in_room(command, triIndex, room);

    Coord3d origin;
    getRoomPositionScaledByIndex(room, &origin);
    const float inverseScale = get_room_data_float2();
    shedAlongEdge(p[1], p[0], inverseScale, origin);
    shedAlongEdge(p[2], p[0], inverseScale, origin);
    shedAlongEdge(p[2], p[1], inverseScale, origin);

    if (!spanInRoom(*fixture, room)) return;
    // Turns 100 world units into the room's own vertex units, the reverse of what inverseScale
    // does, and drops the fraction.
    const int32_t limit = int32_t(get_room_data_float1() * kSpreadDistance);
    // Triangles darkened during this pass enter the table at once and count as near for later
    // ones, so darkness can travel along the span beyond the limit around the shot. The span is
    // walked once, so the result depends on the order of its commands.
    forEachTriangle(fixture->dlStart, fixture->dlEnd, [&](const uint8_t* tri, int32_t k) {
        uint8_t* w[3];
        if (triangleVertices(tri, k, room, w) && nearDarkened(w, room, limit)) darken_triangle_in_room(tri, k, room);
    });
}

void lf_verify_sweep_room(int32_t room) {
    if (room <= 0 || !validRoom(room) || !verifyOn()) return;
    for (const LightFixtureEntry& e : light_fixture_table) {
        // Passes over spans shorter than one command, including those whose end was never saved.
        if (e.room != room || !e.dlStart || e.dlEnd < e.dlStart + GFX_QZO_COMMAND_BYTES) continue;
        if (!spanInRoom(e, room)) {
            std::fprintf(stderr, "[LF-VERIFY] room=%d SKIP span [%p,%p) outside both DLs\n", room,
                         static_cast<const void*>(e.dlStart), static_cast<const void*>(e.dlEnd));
            continue;
        }
        forEachTriangle(e.dlStart, e.dlEnd, [&](const uint8_t* tri, int32_t k) { verifyTriangle(tri, k, room); });
    }
}
