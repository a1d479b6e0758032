// bg_hit.cpp -- line and bullet tests against a room's own triangles: the batch boxes narrow the
// search, each triangle's box comes before the exact test, and distances are integer sums of squares.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "formats/big_endian.h"
#include "game/bg/bg.h"
#include "game/bg/bg_local.h"
#include "game/gun/gun.h"
#include "game/math/geometry.h"
#include "platform/boot/crash.h"
#include "formats/gfx_qzo_command.h"

namespace {

// Finds where a line strikes a room's drawn triangles, and which triangle it was.
// bgTestBulletHitBackground scales the line into room units and tries it against each batch box;
// for a box that is struck, bgTestLineIntersectionInRoom walks the display list from that batch's
// vertex load and passes its triangles to testTriangle. The nearest hit wins, first within a batch
// and then across batches. The room must have its vertices, primary list and batch boxes loaded,
// because hits are read from and point into those buffers.
constexpr int32_t kBufferCap = int32_t(bgfmt::kRoomBufferBytes);
constexpr uint32_t kVertexBytes = 16;
// It is taken off a squared distance, so it is in squared units and not a length.
constexpr int64_t kLightFixtureBias = 4;
// The starting value for the nearest distance; a search that still holds it at the end has found
// nothing.
constexpr int64_t kNoHit = INT64_MAX;

// What a room's buffers may be read over: the inflated length, never past the buffer a room load
// allocates. A length of 0 is an empty list, not a whole buffer of stale bytes.
size_t usableBytes(int32_t bytes) { return size_t(bytes <= 0 ? 0 : (bytes > kBufferCap ? kBufferCap : bytes)); }

// Truncation towards zero, held inside the 32-bit range (NaN reads as 0).
int32_t truncInt(double v) {
    if (!(v == v)) return 0;
    // A double holds both 32-bit limits exactly, so the limits can be compared as they stand.
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return int32_t(v);
}

// Trace lines print distances as 32-bit numbers; kNoHit therefore shows as INT32_MAX.
int32_t printable(int64_t v) { return v > INT32_MAX ? INT32_MAX : int32_t(v); }

// Each axis is cut to whole units before squaring: a difference of (1.9, -2.5, 0.4) counts as (1,
// -2, 0) and gives 5. Hits less than a unit apart can therefore tie. The products are made in 64
// bits because a 32-bit square overflows above 46340.
int64_t squaredDistance(const Coord3d& hit, const Coord3d* s) {
    const int64_t dx = truncInt(double(hit.x) - s->x), dy = truncInt(double(hit.y) - s->y),
                  dz = truncInt(double(hit.z) - s->z);
    return dx * dx + dy * dy + dz * dz;
}

bool roomInRange(int32_t room) { return room >= 0 && room < BG_MAX_ROOMS && room < g_MaxNumRooms; }

// A room outside the table gets an origin of zero.
void roomOrigin(int32_t room, float out[3]) {
    out[0] = out[1] = out[2] = 0.0f;
    if (ptr_bgdata_room_fileposition_list && roomInRange(room))
        for (int i = 0; i < 3; ++i) out[i] = ptr_bgdata_room_fileposition_list[room].origin[i];
}

// The texture a triangle command draws with: the nearest texture command before it (a texture-number
// command always counts, even one whose words are both 0).
int16_t textureBefore(const uint8_t* list, size_t command) {
    return int16_t(gfx_qzo_texture_before(list, command, false));
}

// One batch test in progress: where its vertices lie and what it has counted.
struct BatchWalk {
    int32_t room;
    int32_t coll;
    const uint8_t* list;
    const uint8_t* vertices;
    size_t vertexBytes;
    size_t dataOffset; // of the batch's first slot in the vertex buffer
    // Triangles name vertices by slot, and this is the slot that the batch's first vertex was
    // loaded into.
    uint32_t firstSlot;
    float origin[3];
    int32_t originInt[3];
    const Coord3d* start;
    const Coord3d* end;
    const Coord3d* direction;
    SurfaceHit* out;
    int64_t best = kNoHit;
    // These counters only feed the trace line and take no part in the result.
    int32_t tri1 = 0, tri2cmd = 0, tri2tri = 0, triBbox = 0, triHit = 0, invalid = 0, outVtx = 0;
};

const uint8_t* vertexAt(BatchWalk& w, uint32_t slot) {
    // A slot below the batch's first was not filled by this load, so its data cannot be found from
    // here. The check must come before the unsigned subtraction below, which would wrap.
    if (slot < w.firstSlot) {
        w.invalid++;
        w.outVtx++;
        return nullptr;
    }
    // With dataOffset 64 and firstSlot 2, slot 5 lies at 64 + 3 × 16 = 112, and the buffer must
    // hold at least 128 bytes.
    const size_t at = w.dataOffset + size_t(slot - w.firstSlot) * kVertexBytes;
    if (w.dataOffset > w.vertexBytes || at + kVertexBytes > w.vertexBytes) {
        w.invalid++;
        return nullptr;
    }
    return w.vertices + at;
}

GeoVertex readVertex(const uint8_t* v) {
    return GeoVertex{int16_t(bigendian::read16(v)), int16_t(bigendian::read16(v + 2)), int16_t(bigendian::read16(v + 4))};
}

// A triangle must pass three stages: all corners readable, the line through its box, then the
// exact intersection. Only a hit nearer than the best so far is written out. The number is 0 for a
// single-triangle command and 1 to 4 for a place in a four-triangle command.
void testTriangle(BatchWalk& w, GfxQzoTriangle t, size_t command, int16_t number) {
    const uint8_t* v[3];
    bool valid = true;
    // All three corners are looked up even after one fails, so the trace counts each bad corner.
    for (int k = 0; k < 3; ++k) {
        v[k] = vertexAt(w, t.s[k]);
        valid = valid && v[k];
    }
    if (!valid) return;
    const GeoVertex g[3] = {readVertex(v[0]), readVertex(v[1]), readVertex(v[2])};
    const int32_t c0[3] = {g[0].x, g[0].y, g[0].z}, c1[3] = {g[1].x, g[1].y, g[1].z}, c2[3] = {g[2].x, g[2].y, g[2].z};
    int32_t mn[3], mx[3];
    for (int i = 0; i < 3; ++i) {
        const int32_t lo = std::min(c0[i], std::min(c1[i], c2[i])), hi = std::max(c0[i], std::max(c1[i], c2[i]));
        // The corners are relative to the room, so the origin is added to bring the box into the
        // line's space. The exact test below gets the corners unmoved and the origin as a separate
        // offset.
        mn[i] = int32_t(int64_t(lo) + w.originInt[i]);
        mx[i] = int32_t(int64_t(hi) + w.originInt[i]);
    }
    if (!bgTestLineIntersectsBbox(w.start, w.direction, mn, mx)) return;
    w.triBbox++;
    const Coord3d offset{w.origin[0], w.origin[1], w.origin[2]};
    LineTriangleHit h;
    if (!intersectLineTriangle(&g[0], &g[1], &g[2], &offset, w.start, w.end, w.direction, &h)) return;
    w.triHit++;
    const int64_t dist = squaredDistance(h.pos, w.start);
    // On equal distances the triangle that comes first in the list is kept.
    if (dist >= w.best) return;
    w.best = dist;
    SurfaceHit& o = *w.out;
    o.pos = h.pos;
    o.normal = h.normal;
    // These pointers, like the command pointer below, lead into the room's own buffers and are
    // valid only as long as those stay loaded.
    for (int k = 0; k < 3; ++k) o.vertices[k] = v[k];
    o.command = w.list + command * GFX_QZO_COMMAND_BYTES;
    o.triIndex = number;
    o.texture = textureBefore(w.list, command);
    o.extra = -1;
    bgHitTracePrintf("tri-hit frame=%d room=%d coll=%d cmd=%ld op=0x%s tri=%d idx=(%d,%d,%d) tex=%d dist=%d "
                     "v0=(%d,%d,%d) v1=(%d,%d,%d) v2=(%d,%d,%d) hit=(%.2f,%.2f,%.2f)",
                     g_frame_count_diag, w.room, w.coll, long(command), number == 0 ? "bf" : "b1", int(number),
                     t.s[0], t.s[1], t.s[2], int(o.texture), printable(dist), g[0].x, g[0].y, g[0].z, g[1].x, g[1].y,
                     g[1].z, g[2].x, g[2].y, g[2].z, double(o.pos.x), double(o.pos.y), double(o.pos.z));
}

} // namespace

// Clips the line against the three pairs of box planes. The line is treated as a ray: the length
// of direction is not a limit, so a box beyond the end point still passes and a finer test has to
// follow. The direction need not have unit length, and touching a face counts as a hit.
int32_t bgTestLineIntersectsBbox(const Coord3d* origin, const Coord3d* direction, const int32_t min[3],
                                 const int32_t max[3]) {
    const double o[3] = {origin->x, origin->y, origin->z};
    const double d[3] = {direction->x, direction->y, direction->z};
    double nearV[3], farV[3], dirV[3];
    for (int i = 0; i < 3; ++i) {
        double n = double(min[i]) - o[i], f = double(max[i]) - o[i], di = d[i];
        // An axis the ray runs down is mirrored, so that the rest can assume a positive direction.
        // From 30 towards a box of 10 to 20, the offsets -20 and -10 become 20 and 10, and the
        // swap below puts them in order.
        if (di < 0.0) {
            di = -di;
            n = -n;
            f = -f;
        }
        // Both planes behind the origin means the ray moves away from the box, or, on an axis
        // without movement, lies beside it.
        if (n < 0.0 && f < 0.0) return 0;
        if (n > f) std::swap(n, f);
        nearV[i] = n;
        farV[i] = f;
        dirV[i] = di;
    }
    // The entry ratio is the largest near / d, the exit ratio the smallest far / d; a / b > c / e is
    // compared as a x e > c x b (every d here is positive).
    int entry = -1, exit = -1;
    for (int i = 0; i < 3; ++i) {
        // Axes without movement have no ratio and would spoil the cross-multiplication; the loop
        // at the end handles them.
        if (dirV[i] == 0.0) continue;
        if (entry < 0) {
            entry = exit = i;
            continue;
        }
        // Take x with near 10, far 20, d 2 (ratios 5 to 10) and y with near 30, far 40, d 3 (10 to
        // 13.3). 30 × 2 > 10 × 3 makes y the entry axis, and x stays the exit. The last test
        // compares 30 × 2 with 20 × 3; they are equal, so the ray grazes the box and passes.
        if (nearV[i] * dirV[entry] > nearV[entry] * dirV[i]) entry = i;
        if (farV[i] * dirV[exit] < farV[exit] * dirV[i]) exit = i;
        if (nearV[entry] * dirV[exit] > farV[exit] * dirV[entry]) return 0;
    }
    // An axis the ray does not move along keeps the origin's side of its slab.
    for (int i = 0; i < 3; ++i)
        if (dirV[i] == 0.0 && !(nearV[i] <= 0.0 && farV[i] >= 0.0)) return 0;
    // A direction of all zeros also gets here, and the answer is then whether the origin lies
    // inside the box.
    return 1;
}

// Tests one batch: the triangles between the vertex load that batch names and the next load or the
// list's end. The result is 1 with the nearest hit in out, or 0 with out left as it was.
int32_t bgTestLineIntersectionInRoom(const Coord3d* start, const Coord3d* end, const Coord3d* direction,
                                     const RoomBatchBox* batch, int32_t room, SurfaceHit* out) {
    const RoomInfo* info = roomInRange(room) ? &g_BgRoomInfo[room] : nullptr;
    const uint8_t* list = info ? info->primaryList : nullptr;
    const uint8_t* vertices = info ? info->vertices : nullptr;
    if (!list || !vertices) {
        bgHitTracePrintf("room-line frame=%d room=%d reject=missing_buffers dl=%p vtx=%p", g_frame_count_diag, room,
                         static_cast<const void*>(list), static_cast<const void*>(vertices));
        return 0;
    }
    // Dividing and multiplying back drops an incomplete command at the end.
    const size_t listBytes = usableBytes(info->primaryBytes) / GFX_QZO_COMMAND_BYTES * GFX_QZO_COMMAND_BYTES;
    const int32_t coll = batch ? batch->commandIndex : -1;
    // Room for two commands is required because the load and the one after it are both read below.
    // A null batch arrives here as -1 and is refused too.
    if (coll < 0 || (size_t(coll) + 2) * GFX_QZO_COMMAND_BYTES > listBytes) {
        bgHitTracePrintf("room-line frame=%d room=%d reject=coll_bounds coll=%d dl_size=%d", g_frame_count_diag, room,
                         coll, int32_t(listBytes));
        return 0;
    }
    const GfxQzoCommand load = gfx_qzo_read(list + size_t(coll) * GFX_QZO_COMMAND_BYTES);
    const uint8_t firstOp = gfx_qzo_opcode(gfx_qzo_read(list + size_t(coll + 1) * GFX_QZO_COMMAND_BYTES));
    // Nothing is drawn between this load and the next or the end, so there is no triangle to test.
    if (firstOp == G_VTX || firstOp == G_ENDDL) {
        bgHitTracePrintf("room-line frame=%d room=%d coll=%d reject=empty first_op=0x%02x", g_frame_count_diag, room,
                         coll, firstOp);
        return 0;
    }

    const GfxQzoVertexLoad v = gfx_qzo_vertex_load(load);
    BatchWalk w{};
    w.room = room;
    w.coll = coll;
    w.list = list;
    w.vertices = vertices;
    // The limit is the inflated size and not the allocated one, so a corner cannot be read from
    // bytes left behind the real vertices.
    w.vertexBytes = usableBytes(info->vertexBytes);
    w.dataOffset = v.offset;
    w.firstSlot = v.firstSlot;
    roomOrigin(room, w.origin);
    for (int i = 0; i < 3; ++i) w.originInt[i] = truncInt(w.origin[i]);
    w.start = start;
    w.end = end;
    w.direction = direction;
    w.out = out;
    w.best = kNoHit;

    const size_t commands = listBytes / GFX_QZO_COMMAND_BYTES;
    for (size_t i = size_t(coll) + 1; i < commands; ++i) {
        const GfxQzoCommand c = gfx_qzo_read(list + i * GFX_QZO_COMMAND_BYTES);
        const uint8_t op = gfx_qzo_opcode(c);
        // The next vertex load may refill the slots, so triangles after it no longer match this
        // batch's vertices.
        if (op == G_ENDDL || op == G_VTX) break;
        if (op == G_TRI1) {
            w.tri1++;
            testTriangle(w, gfx_qzo_tri1(c), i, 0);
        } else if (op == G_TRI4) {
            w.tri2cmd++;
            for (int k = 0; k < GFX_QZO_TRI4_COUNT; ++k) {
                const GfxQzoTriangle t = gfx_qzo_tri4(c, k);
                // A four-triangle command may be partly filled; unused places are skipped but keep
                // their number, so k + 1 still names the position.
                if (!gfx_qzo_tri4_used(t)) continue;
                w.tri2tri++;
                testTriangle(w, t, i, int16_t(k + 1));
            }
        }
    }
    const int32_t result = w.best < kNoHit ? 1 : 0;
    bgHitTracePrintf("room-line frame=%d room=%d coll=%d result=%d tri1=%d tri2cmd=%d tri2tri=%d tri_bbox=%d tri_hit=%d "
                     "invalid=%d out_vtx=%d best=%d start=(%.2f,%.2f,%.2f) dest=(%.2f,%.2f,%.2f)",
                     g_frame_count_diag, room, coll, result, w.tri1, w.tri2cmd, w.tri2tri, w.triBbox, w.triHit,
                     w.invalid, w.outVtx, printable(w.best), double(start->x), double(start->y), double(start->z),
                     double(end->x), double(end->y), double(end->z));
    return result;
}

// Only batches with a box can be hit, so bgBuildRoomBatchBoxes must have run for the room. The
// line is multiplied by room_data_float1 first, and the position in out stays in those scaled
// units. When nothing is hit, out is not written.
int32_t bgTestBulletHitBackground(const Coord3d* start, const Coord3d* end, int32_t room, SurfaceHit* out) {
    const float scale = room_data_float1;
    const Coord3d s{start->x * scale, start->y * scale, start->z * scale};
    const Coord3d e{end->x * scale, end->y * scale, end->z * scale};
    const Coord3d dir{e.x - s.x, e.y - s.y, e.z - s.z};
    const RoomInfo* info = roomInRange(room) ? &g_BgRoomInfo[room] : nullptr;
    if (!info || !info->batchBoxes) {
        bgHitTracePrintf("bullet frame=%d room=%d reject=no_collision start=(%.2f,%.2f,%.2f) dest=(%.2f,%.2f,%.2f)",
                         g_frame_count_diag, room, double(start->x), double(start->y), double(start->z),
                         double(end->x), double(end->y), double(end->z));
        return 0;
    }
    const int32_t count = info->batchBoxCount;
    if (count <= 0) {
        bgHitTracePrintf("bullet frame=%d room=%d reject=count count=%d start=(%.2f,%.2f,%.2f) dest=(%.2f,%.2f,%.2f)",
                         g_frame_count_diag, room, count, double(start->x), double(start->y), double(start->z),
                         double(end->x), double(end->y), double(end->z));
        return 0;
    }
    int64_t best = kNoHit;
    int32_t groupBbox = 0, lineHits = 0;
    for (int32_t b = 0; b < count; ++b) {
        const RoomBatchBox& box = info->batchBoxes[b];
        if (!bgTestLineIntersectsBbox(&s, &dir, box.min, box.max)) continue;
        groupBbox++;
        // Each batch fills its own record, so a farther hit in a later batch cannot overwrite the
        // nearest one in out.
        SurfaceHit hit{};
        if (!bgTestLineIntersectionInRoom(&s, &e, &dir, &box, room, &hit)) continue;
        lineHits++;
        int64_t dist = squaredDistance(hit.pos, &s);
        // A light wins over a surface in another batch that is level with it or slightly nearer.
        // With a wall at 100 and a light at 103, the light counts as 99 and is chosen; at 105 it
        // counts as 101 and the wall stays. The value may drop below 0, which the signed type
        // allows.
        if (check_if_imageID_is_light(hit.texture)) dist -= kLightFixtureBias;
        if (dist < best) {
            best = dist;
            *out = hit;
        }
    }
    if (best < kNoHit) {
        out->extra = -1;
        bgHitTracePrintf("bullet frame=%d room=%d found=1 groups=%d group_bbox=%d line_hits=%d best=%d "
                         "hit=(%.2f,%.2f,%.2f) normal=(%.3f,%.3f,%.3f) texture=%d",
                         g_frame_count_diag, room, count, groupBbox, lineHits, printable(best), double(out->pos.x),
                         double(out->pos.y), double(out->pos.z), double(out->normal.x), double(out->normal.y),
                         double(out->normal.z), int(out->texture));
        return 1;
    }
    bgHitTracePrintf("bullet frame=%d room=%d found=0 groups=%d group_bbox=%d line_hits=%d scale=%.4f "
                     "start=(%.2f,%.2f,%.2f) dest=(%.2f,%.2f,%.2f) start_scaled=(%.2f,%.2f,%.2f) "
                     "dest_scaled=(%.2f,%.2f,%.2f)",
                     g_frame_count_diag, room, count, groupBbox, lineHits, double(scale), double(start->x),
                     double(start->y), double(start->z), double(end->x), double(end->y), double(end->z), double(s.x),
                     double(s.y), double(s.z), double(e.x), double(e.y), double(e.z));
    return 0;
}
