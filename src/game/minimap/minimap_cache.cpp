// minimap_cache.cpp -- the minimap's stage state: the reset, the floor cache built from the standing
// tiles room by room, the setup flag and the JSON dump.
#include <cmath>
#include <cstring>

#include "formats/stan_format.h"
#include "game/minimap/minimap_local.h"
#include "game/stan/stan.h"

bool g_minimapSetupReady = false;

namespace {

MinimapPoly s_polys[MINIMAP_MAX_POLYS];
MinimapLevelCache s_cache;
// Counts every build of the run; never reset.
uint32_t s_buildCounter = 0;

void emptyBounds(float* minX, float* minZ, float* maxX, float* maxZ, float* minY, float* maxY) {
    *minX = *minZ = *minY = MINIMAP_EMPTY_MIN;
    *maxX = *maxZ = *maxY = MINIMAP_EMPTY_MAX;
}

void resetRoomsAndBox(MinimapLevelCache& c) {
    for (MinimapRoom& r : c.rooms) {
        r.first_poly = r.poly_count = 0;
        emptyBounds(&r.x_min, &r.z_min, &r.x_max, &r.z_max, &r.y_min, &r.y_max);
    }
    emptyBounds(&c.bbox[0], &c.bbox[1], &c.bbox[2], &c.bbox[3], &c.bbox[4], &c.bbox[5]);
}

void takeIn(float v, float* lo, float* hi) {
    if (v < *lo) *lo = v;
    if (v > *hi) *hi = v;
}

// Stores one tile of room r, unless the array is full or a point is not finite (counted).
void cacheTile(MinimapLevelCache& c, const StanTile* t, int r, int count) {
    if (c.poly_count >= c.poly_capacity) {
        ++c.overflow_count;
        return;
    }
    MinimapPoly p{};
    float sumY = 0.0f;
    const StanTilePoint* pts = stanTilePoints(t);
    float ys[stanfmt::kMaxPoints];
    for (int i = 0; i < count; ++i) {
        const float x = float(pts[i].x) * inv_level_scale, y = float(pts[i].y) * inv_level_scale,
                    z = float(pts[i].z) * inv_level_scale;
        if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) {
            ++c.overflow_count;
            return;
        }
        p.x[i] = x;
        p.z[i] = z;
        ys[i] = y;
        sumY += y;
    }
    p.tile_id = t->name;
    p.room = uint8_t(r);
    p.point_count = uint8_t(count);
    p.mean_height = sumY / float(count);
    p.x_min = p.z_min = MINIMAP_EMPTY_MIN;
    p.x_max = p.z_max = MINIMAP_EMPTY_MAX;
    MinimapRoom& room = c.rooms[r];
    if (room.poly_count == 0) room.first_poly = uint16_t(c.poly_count);
    ++room.poly_count;
    for (int i = 0; i < count; ++i) {
        takeIn(p.x[i], &p.x_min, &p.x_max);
        takeIn(p.z[i], &p.z_min, &p.z_max);
        takeIn(p.x[i], &room.x_min, &room.x_max);
        takeIn(p.z[i], &room.z_min, &room.z_max);
        takeIn(ys[i], &room.y_min, &room.y_max);
        takeIn(p.x[i], &c.bbox[0], &c.bbox[2]);
        takeIn(p.z[i], &c.bbox[1], &c.bbox[3]);
        takeIn(ys[i], &c.bbox[4], &c.bbox[5]);
    }
    c.polys[c.poly_count++] = p;
}

// Room r's tiles from its first: while a tile is not the end word and belongs to the room. A bad point
// count ends the walk; so does the end of the converted tiles when no end word closed them.
void walkRoom(MinimapLevelCache& c, int r) {
    for (const StanTile* t = firststaninroom[r]; t;) {
        uint32_t head;
        std::memcpy(&head, t, sizeof head);
        if (head == 0 || t->room != r) return;
        const int count = stanTilePointCount(t);
        if (count < 1 || count > stanfmt::kMaxPoints) {
            ++c.overflow_count;
            return;
        }
        cacheTile(c, t, r, count);
        const StanTile* next = stanNextTile(t);
        if (!next && !stanTilesEndAtEndWord()) ++c.overflow_count;
        t = next;
    }
}

} // namespace

const MinimapLevelCache* minimap_get_level_cache() { return &s_cache; }
bool minimap_is_setup_ready() { return g_minimapSetupReady; }

void minimap_stage_reset(int32_t stage) {
    std::memset(&s_cache, 0, sizeof s_cache);
    s_cache.polys = s_polys;
    s_cache.poly_capacity = MINIMAP_MAX_POLYS;
    s_cache.stage = stage;
    resetRoomsAndBox(s_cache);
    minimap_clear_frame_queue();
    minimapRevealsReset();
    g_minimapSetupReady = false;
}

void minimap_build_level_cache(int32_t stage) {
    MinimapLevelCache& c = s_cache;
    c.polys = s_polys;
    c.poly_capacity = MINIMAP_MAX_POLYS;
    c.ready = 0;
    c.poly_count = c.overflow_count = 0;
    resetRoomsAndBox(c);
    c.stage = stage;
    if (stanFirstTile() && stanRoomCount > 0) {
        const int rooms = stanRoomCount < MINIMAP_MAX_ROOMS ? stanRoomCount : MINIMAP_MAX_ROOMS;
        for (int r = 0; r < rooms; ++r) walkRoom(c, r);
        c.ready = c.poly_count > 0 && c.bbox[2] > c.bbox[0] && c.bbox[3] > c.bbox[1] ? 1 : 0;
        c.build_serial = ++s_buildCounter;
    }
    minimap_dump_json(nullptr);
}

void minimap_setup_ready() {
    g_minimapSetupReady = true;
    minimap_dump_json(nullptr);
}

void minimap_dump_json(const MinimapSnapshot* snapshot) {
    minimap_write_dump(s_cache, g_minimapSetupReady, snapshot, minimap_get_frame_queue()->count);
}
