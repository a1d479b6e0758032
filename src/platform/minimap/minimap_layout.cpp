// minimap_layout.cpp -- where one snapshot's map goes and what it shows: the square and its world
// window by mode, the projection, polygon visibility, and the drawing steps from the shadow to the
// player marker as vertices of the overlay's buffer.
#include <algorithm>
#include <cmath>

#include "platform/minimap/minimap_local.h"

namespace {

constexpr float kFloorBand = 900.0f;   // polygons this far above or below the player are on his floor
constexpr float kNearBand = 220.0f;    // other rooms' polygons this near in height are drawn brighter
constexpr float kLocalSearch = 1700.0f; // modes 0 and 2 look this far for floor around the player
// Limits for half the side of the world window in modes 0 and 2, so the map spans 2400 to 9000
// world units.
constexpr float kRadiusMin = 1200.0f, kRadiusMax = 4500.0f;
constexpr float kDegToRad = 0.017453292f;
constexpr float kMinBase = 46.0f; // console pixels

struct Rgb {
    float r, g, b;
};
constexpr Rgb kBlack = {0, 0, 0};

// Boxes are tested with this before they join a union, because one infinite edge would stretch the
// whole window.
bool finite4(float a, float b, float c, float d) {
    return std::isfinite(a) && std::isfinite(b) && std::isfinite(c) && std::isfinite(d);
}

// The player's own room counts at any height; another room's polygon must have its mean height
// within the band.
bool onFloor(const MinimapPoly& p, const MinimapSnapshot& s) {
    return std::fabs(p.mean_height - s.y) <= kFloorBand || int(p.room) == int(s.room);
}

// The union of boxes of polygons that pass `take`.
struct Union {
    float minX = MINIMAP_EMPTY_MIN, minZ = MINIMAP_EMPTY_MIN, maxX = MINIMAP_EMPTY_MAX, maxZ = MINIMAP_EMPTY_MAX;
    int count = 0;
    void add(const MinimapPoly& p) {
        minX = std::min(minX, p.x_min);
        minZ = std::min(minZ, p.z_min);
        maxX = std::max(maxX, p.x_max);
        maxZ = std::max(maxZ, p.z_max);
        ++count;
    }
    // A union with no width or no depth gives no usable scale, so callers fall back to another
    // window.
    bool sized() const { return maxX > minX && maxZ > minZ; }
};

float clampf(float v, float lo, float hi) { return std::min(std::max(v, lo), hi); }

// The fade of pass 0 and the other rooms' outlines by the distance of the polygon's box centre.
float fadeOf(const MinimapLayout& l, const MinimapPoly& p) {
    // With j as half the window's width, the fade stays at 1 up to about 0.14 j, is 0.70 at half
    // of j, and would be 0.28 at j itself, where the clamp holds it at 0.32. Distant floor
    // therefore dims but never vanishes.
    if (!l.fade) return 1.0f;
    const float j = (l.maxX - l.minX) * 0.5f;
    if (j <= 1.0f) return 1.0f;
    const float d = std::hypot((p.x_min + p.x_max) * 0.5f - l.wx, (p.z_min + p.z_max) * 0.5f - l.wz);
    return clampf(1.12f - 0.84f * d / j, 0.32f, 1.0f);
}

// The polygon's points on screen; false when it has not 3 to 12 points or one is not finite.
bool projectPoly(const MinimapLayout& l, const MinimapPoly& p, float* xs, float* ys) {
    // Checked before the loop because the callers' arrays hold MINIMAP_POLY_POINTS entries.
    if (p.point_count < 3 || p.point_count > MINIMAP_POLY_POINTS) return false;
    for (int i = 0; i < p.point_count; ++i)
        if (!minimap_overlay_project(l, p.x[i], p.z[i], &xs[i], &ys[i])) return false;
    return true;
}

void fillPoly(const MinimapLayout& l, const MinimapPoly& p, Rgb c, float a) {
    float xs[MINIMAP_POLY_POINTS], ys[MINIMAP_POLY_POINTS];
    if (!projectPoly(l, p, xs, ys)) return;
    // A triangle fan around point 0, which fills convex polygons correctly: 5 points give the
    // triangles 0-1-2, 0-2-3 and 0-3-4.
    for (int i = 2; i < p.point_count; ++i)
        minimap_overlay_push_tri(xs[0], ys[0], xs[i - 1], ys[i - 1], xs[i], ys[i], c.r, c.g, c.b, a);
}

void outlinePoly(const MinimapLayout& l, const MinimapPoly& p, float width, Rgb c, float a) {
    float xs[MINIMAP_POLY_POINTS], ys[MINIMAP_POLY_POINTS];
    if (!projectPoly(l, p, xs, ys)) return;
    for (int i = 0; i < p.point_count; ++i) {
        // The modulo joins the last point back to the first and closes the outline.
        const int j = (i + 1) % p.point_count;
        minimap_overlay_push_line(xs[i], ys[i], xs[j], ys[j], width, c.r, c.g, c.b, a);
    }
}

bool otherRoomNear(const MinimapPoly& p, const MinimapSnapshot& s) {
    return int(p.room) != int(s.room) && std::fabs(p.mean_height - s.y) <= kFloorBand;
}

// Room `room`'s polygons, through the range the cache keeps for it: a snapshot reads a few rooms, never
// the whole array once per step.
template <class Fn>
void forRoom(const MinimapLevelCache& c, int room, Fn fn) {
    if (room < 0 || room >= MINIMAP_MAX_ROOMS) return;
    const MinimapRoom& r = c.rooms[room];
    const uint32_t n = std::min(c.poly_count, uint32_t(MINIMAP_MAX_POLYS));
    // The range is cut to the polygons in use and to the array's capacity, and the loop still
    // compares each polygon's room, so a range that disagrees with the array cannot bring in
    // another room's floor.
    const uint32_t end = std::min(n, uint32_t(r.first_poly) + r.poly_count);
    for (uint32_t i = r.first_poly; i < end; ++i)
        if (int(c.polys[i].room) == room) fn(c.polys[i]);
}

// Every room whose heights reach the player's floor band (its polygons' mean heights lie within its
// height range), and the player's own room, in the cache's order.
template <class Fn>
void forRoomsOnFloor(const MinimapLevelCache& c, const MinimapSnapshot& s, Fn fn) {
    for (int room = 0; room < MINIMAP_MAX_ROOMS; ++room) {
        const MinimapRoom& r = c.rooms[room];
        if (r.poly_count == 0) continue;
        // This is a coarse test on the whole room. With the player at height 0, a room from 800 to
        // 1500 passes although its polygon at mean height 1200 is outside the band, so the
        // callbacks test heights again per polygon.
        if (room != int(s.room) && (r.y_max < s.y - kFloorBand || r.y_min > s.y + kFloorBand)) continue;
        forRoom(c, room, fn);
    }
}

// A triangle pointing along (dx, dy) with its tip at (tx, ty).
void pushArrow(float tx, float ty, float dx, float dy, float length, float halfWidth, Rgb c, float a) {
    // (dx, dy) must be a unit vector for length and halfWidth to be pixels. The base centre lies
    // length behind the tip, and (-dy, dx) is the perpendicular that spreads the two base corners.
    const float bx = tx - dx * length, by = ty - dy * length;
    const float px = -dy * halfWidth, py = dx * halfWidth;
    minimap_overlay_push_tri(tx, ty, bx + px, by + py, bx - px, by - py, c.r, c.g, c.b, a);
}

bool insideSquare(float x, float y, float sx, float sy, float side) {
    return x >= sx && x <= sx + side && y >= sy && y <= sy + side;
}

} // namespace

// Works from screen to world: first the square's side and corner, then the world window for the
// mode, then the scale joining them. *out is written only on success, so a caller must not use it
// after false.
bool minimap_overlay_layout(const MinimapSnapshot& s, const MinimapLevelCache& cache, const MinimapFrame& f,
                            float size, MinimapLayout* out) {
    // 1. Scale of the console frame on the framebuffer.
    const float cw = float(f.cw), ch = float(f.ch);
    // A 1280 x 480 framebuffer showing 320 x 240 gives sx 4, sy 2 and sc 2. Positions use the
    // scale of their own axis, while sizes use the smaller one so the map stays square and fits
    // both ways.
    const float sx = float(f.width) / cw, sy = float(f.height) / ch, sc = std::min(sx, sy);

    // 2. The view clipped to the console frame; a view wholly outside it takes the whole frame.
    float left = std::max(float(s.view_left), 0.0f), right = std::min(cw, float(s.view_left + s.view_width));
    float top = std::max(float(s.view_top), 0.0f), bottom = std::min(ch, float(s.view_top + s.view_height));
    if (left >= right || top >= bottom) left = 0, top = 0, right = cw, bottom = ch;
    const float vw = (right - left) * sx, vh = (bottom - top) * sy;
    // Written as a negated comparison so that NaN fails too; the later tests in this function use
    // the same form.
    if (!(vw > 0) || !(vh > 0)) return false;

    // 3. The map's side.
    const float margin = 2.0f * sc;
    const float z = clampf(std::isfinite(size) ? size : 1.0f, 0.5f, 2.0f);
    const float viewMin = float(std::min(s.view_width, s.view_height));
    // For a view 240 console pixels high and wider than that, size 1 gives 61.2, size 2 gives
    // 122.4, and size 0.5 gives 30.6, which is raised to 46. The result is still in console pixels
    // until it is multiplied by sc below.
    float b = 0.255f * viewMin * z;
    b = b < kMinBase ? kMinBase : std::min(b, viewMin - 6.0f);
    // Leaves a margin of 2 console pixels on both sides. This limit also applies to the 46 pixel
    // minimum, so a very small view gets a smaller map.
    const float room = std::min(vw, vh) - 4.0f * sc;
    if (!(room > 0)) return false;
    const float m = std::min(room, b * sc);

    // 4. The top-right corner of the view.
    float y0 = top * sy + margin;
    if (y0 + m > top * sy + vh - margin) y0 = top * sy + vh - margin - m;
    const float x0 = std::max(left * sx + margin, left * sx + vw - margin - m);

    // 5. The world window.
    MinimapLayout l{};
    l.sine = 0.0f;
    l.cosine = 1.0f;
    l.fade = s.mode != 1;
    l.rotate = s.mode == 2;
    if (s.mode == 1) {
        Union u;
        forRoomsOnFloor(cache, s, [&](const MinimapPoly& p) {
            if (onFloor(p, s) && finite4(p.x_min, p.z_min, p.x_max, p.z_max)) u.add(p);
        });
        // With fewer than three polygons, or a flat union, the floor says too little about its
        // extent, so the window becomes the whole level's box.
        if (u.count >= 3 && u.sized()) {
            l.minX = u.minX, l.minZ = u.minZ, l.maxX = u.maxX, l.maxZ = u.maxZ;
        } else {
            l.minX = cache.bbox[0], l.minZ = cache.bbox[1], l.maxX = cache.bbox[2], l.maxZ = cache.bbox[3];
        }
    } else {
        Union u;
        forRoomsOnFloor(cache, s, [&](const MinimapPoly& p) {
            if (!onFloor(p, s) || !finite4(p.x_min, p.z_min, p.x_max, p.z_max)) return;
            // Rejects boxes wholly outside the search square, but one that merely reaches into it
            // joins with its full extent. A polygon from 1600 to 3000 units away in x therefore
            // makes the distance below 3000, not 1700.
            if (p.x_max < s.x - kLocalSearch || p.x_min > s.x + kLocalSearch || p.z_max < s.z - kLocalSearch ||
                p.z_min > s.z + kLocalSearch)
                return;
            u.add(p);
        });
        // Stays at the widest radius when no floor is found around the player.
        float radius = kRadiusMax;
        if (u.count > 0 && u.sized()) {
            const float far = std::max(std::max(std::fabs(s.x - u.minX), std::fabs(u.maxX - s.x)),
                                       std::max(std::fabs(s.z - u.minZ), std::fabs(u.maxZ - s.z)));
            // The 28 percent on top leaves space beyond the farthest floor edge: 1000 gives a
            // radius of 1280, 500 gives 640 and is raised to 1200, and 4000 gives 5120 and is cut
            // to 4500.
            const float e = 1.28f * far;
            radius = e < kRadiusMin ? kRadiusMin : std::min(e, kRadiusMax);
        }
        // The window is centred on the player, which makes him the pivot when the projection
        // rotates.
        l.minX = s.x - radius, l.maxX = s.x + radius, l.minZ = s.z - radius, l.maxZ = s.z + radius;
        if (l.rotate) {
            const float a = s.heading * kDegToRad;
            l.sine = std::sin(a);
            l.cosine = std::cos(a);
        }
    }

    // 6. Scale and centres.
    const float ww = l.maxX - l.minX, wd = l.maxZ - l.minZ;
    if (!(ww > 0) || !(wd > 0)) return false;
    // At a side of 122.4 with sc 2, 6 percent is 7.3, so the minimum of 10 applies and the window
    // is scaled into 102.4 pixels.
    l.inset = std::max(5.0f * sc, 0.06f * m);
    const float span = m - 2.0f * l.inset;
    if (!(span > 0)) return false;
    // One scale for both axes keeps the rooms' proportions. A 2000 x 1000 window in 100 pixels
    // takes 0.05, the smaller of 0.05 and 0.1, and its depth fills half the span.
    l.k = std::min(span / ww, span / wd);
    if (!(l.k > 0) || !std::isfinite(l.k)) return false;
    l.x0 = x0, l.y0 = y0, l.width = l.height = m;
    l.wx = (l.minX + l.maxX) * 0.5f;
    l.wz = (l.minZ + l.maxZ) * 0.5f;
    l.cx = x0 + m * 0.5f;
    l.cy = y0 + m * 0.5f;
    *out = l;
    return true;
}

bool minimap_overlay_project(const MinimapLayout& l, float x, float z, float* sx, float* sy) {
    float px, py;
    if (!l.rotate) {
        px = l.cx + (x - l.wx) * l.k;
        // The sign flips because world z grows upwards on the map while screen y grows downwards.
        py = l.cy - (z - l.wz) * l.k;
    } else {
        // Turns the player's facing direction to the top of the map. At heading 90 he faces
        // towards negative x; a point 100 units that way has dx -100 and dz 0, and with sine 1 and
        // cosine 0 lands at cx and 100 k above cy.
        const float dx = x - l.wx, dz = -(z - l.wz);
        px = l.cx + (dx * l.cosine - dz * l.sine) * l.k;
        py = l.cy + (dx * l.sine + dz * l.cosine) * l.k;
    }
    if (!std::isfinite(px) || !std::isfinite(py)) return false;
    *sx = px;
    *sy = py;
    return true;
}

// A cheap rejection by bounding box: it may accept a polygon that is not really in sight, and the
// scissor set in minimap_overlay_draw_snapshot then trims what sticks out.
bool minimap_overlay_poly_visible(const MinimapLayout& l, const MinimapPoly& p) {
    if (!l.rotate) return p.x_max >= l.minX && p.x_min <= l.maxX && p.z_max >= l.minZ && p.z_min <= l.maxZ;
    // A rotated map has no axis-aligned world window to compare with, so the test moves to the
    // screen. a is the inner square's inset, and b widens that square by at least 2 pixels so that
    // outlines of polygons just beyond the edge survive.
    const float a = 0.74f * l.inset, b = std::max(2.0f, 0.012f * l.width);
    const float lo = a - b, hi = l.width - a + b;
    float minX = MINIMAP_EMPTY_MIN, minY = MINIMAP_EMPTY_MIN, maxX = MINIMAP_EMPTY_MAX, maxY = MINIMAP_EMPTY_MAX;
    const float cx[4] = {p.x_min, p.x_max, p.x_max, p.x_min}, cz[4] = {p.z_min, p.z_min, p.z_max, p.z_max};
    for (int i = 0; i < 4; ++i) {
        float x, y;
        if (!minimap_overlay_project(l, cx[i], cz[i], &x, &y)) return false;
        minX = std::min(minX, x), maxX = std::max(maxX, x);
        minY = std::min(minY, y), maxY = std::max(maxY, y);
    }
    return maxX >= l.x0 + lo && minX <= l.x0 + hi && maxY >= l.y0 + lo && minY <= l.y0 + hi;
}

void minimap_overlay_inner_square(const MinimapLayout& l, float* x, float* y, float* side) {
    const float in = 0.74f * l.inset;
    *x = l.x0 + in;
    *y = l.y0 + in;
    *side = l.width - 2.0f * in;
}

void minimap_overlay_draw_polys(const MinimapLevelCache& cache, const MinimapSnapshot& s, const MinimapLayout& l,
                                int pass, float op) {
    // Other rooms' floors are dimmed by distance and split by height, with those less than 220
    // units from the player brighter. The player's room in pass 1 has one strength throughout and
    // no height test.
    if (pass == 0) {
        forRoomsOnFloor(cache, s, [&](const MinimapPoly& p) {
            if (!otherRoomNear(p, s) || !minimap_overlay_poly_visible(l, p)) return;
            const float f = fadeOf(l, p);
            if (std::fabs(p.mean_height - s.y) < kNearBand)
                fillPoly(l, p, {0.58f, 0.70f, 0.72f}, 0.2f * f * op);
            else
                fillPoly(l, p, {0.28f, 0.34f, 0.36f}, 0.105f * f * op);
        });
    } else {
        forRoom(cache, s.room, [&](const MinimapPoly& p) {
            if (minimap_overlay_poly_visible(l, p)) fillPoly(l, p, {0.06f, 0.74f, 0.68f}, 0.42f * op);
        });
    }
}

void minimap_overlay_draw_objective_pin(const MinimapLayout& l, const MinimapPin& pin, float op,
                                        MinimapArrows* arrows) {
    float px, py;
    if (!minimap_overlay_project(l, pin.x, pin.z, &px, &py)) return;
    // The unit for all of this pin's shapes, 4.77 pixels on a map of 122.4, with limits that keep
    // pins readable on small maps and modest on large ones.
    const float u = clampf(0.039f * l.width, 4.2f, 10.0f);
    float e = float(pin.alpha) / 255.0f * op;
    Rgb c = {1.0f, 0.88f, 0.3f};
    // Tested first, so red wins over the deposit colour when a pin qualifies for both.
    if (pin.status == 2 || (pin.flags & MINIMAP_PIN_FAILED)) {
        c = {1.0f, 0.24f, 0.18f};
        e *= 0.86f;
    } else if (pin.flags & MINIMAP_PIN_DEPOSIT) {
        c = {0.98f, 0.78f, 0.24f};
    }
    float ix, iy, is;
    minimap_overlay_inner_square(l, &ix, &iy, &is);
    // Drawn back to front: a dark rim, the coloured body and a dark centre.
    if (insideSquare(px, py, ix, iy, is)) {
        minimap_overlay_push_diamond(px, py, 1.52f * u, 0, 0, 0, 0.48f * e);
        minimap_overlay_push_diamond(px, py, 1.12f * u, c.r, c.g, c.b, 0.92f * e);
        minimap_overlay_push_diamond(px, py, 0.46f * u, 0.08f, 0.07f, 0.03f, 0.68f * e);
        return;
    }
    // An edge arrow: from the centre towards the pin as far as the inner square allows.
    float vx = px - l.cx, vy = py - l.cy;
    // t is the part of the way from the centre to the pin at which the first edge is met. With the
    // centre at 100, 100, the right edge at 150 and the pin at 300, 140, t is 50 / 200 = 0.25 and
    // the tip lands at 150, 110.
    float t = 1.0f;
    if (vx > 0 && l.cx + vx > ix + is) t = std::min(t, (ix + is - l.cx) / vx);
    if (vx < 0 && l.cx + vx < ix) t = std::min(t, (ix - l.cx) / vx);
    if (vy > 0 && l.cy + vy > iy + is) t = std::min(t, (iy + is - l.cy) / vy);
    if (vy < 0 && l.cy + vy < iy) t = std::min(t, (iy - l.cy) / vy);
    // The clamp absorbs rounding, so the tip cannot end up slightly outside the inner square.
    const float tx = clampf(l.cx + vx * t, ix, ix + is), ty = clampf(l.cy + vy * t, iy, iy + is);
    const float len = std::hypot(vx, vy);
    // A direction that cannot be normalised would put NaN into the vertices, so the arrow points
    // straight up instead.
    if (len <= 0.0001f || !std::isfinite(len)) {
        vx = 0.0f, vy = -1.0f;
    } else {
        vx /= len, vy /= len;
    }
    if (arrows) {
        // Arrows with the same icon value that would nearly coincide are drawn once, the earlier
        // pin winning. Different icon values may overlap. Once the list is full, further arrows
        // are still drawn but no longer remembered for this comparison.
        const float near = 5.2f * u;
        for (int i = 0; i < arrows->count; ++i)
            if (arrows->icon[i] == pin.icon && std::hypot(arrows->x[i] - tx, arrows->y[i] - ty) <= near) return;
        if (arrows->count < MINIMAP_MAX_ARROWS) {
            arrows->x[arrows->count] = tx;
            arrows->y[arrows->count] = ty;
            arrows->icon[arrows->count] = pin.icon;
            ++arrows->count;
        }
    }
    // Both arrows share the tip, so the larger dark one shows as a rim along the sides and base of
    // the coloured one.
    pushArrow(tx, ty, vx, vy, 1.74f * u, 0.58f * 1.74f * u, kBlack, 0.44f * e);
    pushArrow(tx, ty, vx, vy, 1.28f * u, 0.58f * 1.28f * u, c, 0.88f * e);
}

void minimap_overlay_draw_enemy_pin(const MinimapLayout& l, const MinimapPin& pin, float op) {
    float px, py;
    if (!minimap_overlay_project(l, pin.x, pin.z, &px, &py)) return;
    // Unlike objectives, an enemy outside the map gets no edge arrow.
    if (!insideSquare(px, py, l.x0, l.y0, l.width)) return;
    const float a = float(pin.alpha) / 255.0f * op;
    const float r0 = 0.034f * l.width;
    // The rim is 1.32 times the body, and 5.28 is that factor applied to the minimum radius of 4.
    // At a side of 122.4 the body is 4.16 and the rim 5.49.
    const float outer = r0 < 4.0f ? 5.28f : 1.32f * std::min(10.0f, r0);
    const float r1 = r0 < 4.0f ? 4.0f : std::min(10.0f, r0);
    minimap_overlay_push_diamond(px, py, outer, 0, 0, 0, 0.46f * a);
    minimap_overlay_push_diamond(px, py, r1, 1.0f, 0.15f, 0.11f, 0.84f * a);
    minimap_overlay_push_diamond(px, py, 0.42f * r1, 1.0f, 0.72f, 0.46f, 0.96f * a);
}

void minimap_overlay_draw_player_marker(const MinimapLayout& l, const MinimapSnapshot& s, float op) {
    float px, py;
    if (!minimap_overlay_project(l, s.x, s.z, &px, &py)) return;
    if (!insideSquare(px, py, l.x0, l.y0, l.width)) return;
    const float h = 0.052f * l.width;
    const bool small = h < 5.0f;
    const float len = small ? 5.0f : std::min(14.0f, h);
    const float half = small ? 2.9f : 0.58f * len;
    const float back = small ? 3.3f : 0.66f * len;
    const float a = s.heading * kDegToRad;
    // (dx, dy) is the facing direction on screen and (sx, sy) its perpendicular. Heading 0 points
    // up and heading 90 points left, which matches the rotation in minimap_overlay_project;
    // changing one sign convention means changing both.
    float dx = -std::sin(a), dy = -std::cos(a), sx = std::cos(a), sy = -std::sin(a);
    // In the rotating mode the map has already been turned by the heading, so applying it here as
    // well would turn the marker twice.
    if (l.rotate) dx = 0.0f, dy = -1.0f, sx = 1.0f, sy = 0.0f;
    auto triangle = [&](float tipLen, float baseLen, float halfWidth, Rgb c, float alpha) {
        const float tx = px + tipLen * dx, ty = py + tipLen * dy;
        const float bx = px - baseLen * dx, by = py - baseLen * dy;
        minimap_overlay_push_tri(tx, ty, bx + halfWidth * sx, by + halfWidth * sy, bx - halfWidth * sx,
                                 by - halfWidth * sy, c.r, c.g, c.b, alpha);
    };
    triangle(1.28f * len, 1.15f * back, 1.18f * half, kBlack, 0.62f);
    triangle(len, back, half, {1.0f, 0.84f, 0.24f}, op);
    minimap_overlay_push_diamond(px, py, 0.34f * len, 0.02f, 0.025f, 0.018f, 0.92f);
}

// The order of the steps is the stacking order: fills, then outlines, edge shading, pins and the
// player on top. The scissor is off for the shadow, then set to the map square, then to the inner
// square for the rest.
void minimap_overlay_draw_snapshot(const MinimapLevelCache& cache, const MinimapSnapshot& s, const MinimapLayout& l,
                                   int32_t fbW, int32_t fbH, float op) {
    const float m = l.width;
    // 1-2. Shadow and halo around the square (the scissor of an earlier snapshot must not cut them).
    minimap_overlay_flush();
    minimap_overlay_disable_scissor();
    const float d = std::max(2.0f, 0.025f * m);
    minimap_overlay_push_rect(l.x0 + d, l.y0 + d, m, m, 0, 0, 0, 0.3f * op);
    minimap_overlay_push_rect(l.x0 - 0.35f * d, l.y0 - 0.35f * d, m + 0.7f * d, m + 0.7f * d, 0, 0, 0, 0.16f * op);

    // 3-6. The square: background, panel and frame lines.
    minimap_overlay_set_scissor_rect(l.x0, l.y0, m, m, fbW, fbH);
    minimap_overlay_push_rect(l.x0, l.y0, m, m, 0.006f, 0.010f, 0.012f, 0.86f * op);
    const float g = std::max(2.0f, 0.022f * m);
    minimap_overlay_push_rect(l.x0 + g, l.y0 + g, m - 2 * g, m - 2 * g, 0.018f, 0.032f, 0.034f, 0.56f * op);
    const float t = std::max(1.0f, 0.008f * m);
    minimap_overlay_push_frame_rect(l.x0, l.y0, m, t, 0.58f * op);
    minimap_overlay_push_frame_rect(l.x0, l.y0 + m - t, m, t, 0.22f * op);
    minimap_overlay_push_frame_rect(l.x0, l.y0, t, m, 0.28f * op);
    minimap_overlay_push_frame_rect(l.x0 + m - t, l.y0, t, m, 0.34f * op);

    // 7. Everything else stays inside the inner square.
    float ix, iy, is;
    minimap_overlay_inner_square(l, &ix, &iy, &is);
    minimap_overlay_set_scissor_rect(ix, iy, is, is, fbW, fbH);

    // 8-9. Floors.
    minimap_overlay_draw_polys(cache, s, l, 0, op);
    minimap_overlay_draw_polys(cache, s, l, 1, op);

    // 10. The rooms objectives ask the player to enter.
    int32_t enterRooms[MINIMAP_MAX_OBJECTIVE_PINS];
    int enterCount = 0;
    const int objectives = std::min<int>(s.objective_count, MINIMAP_MAX_OBJECTIVE_PINS);
    for (int i = 0; i < objectives; ++i) {
        const MinimapPin& p = s.objectives[i];
        if (p.kind != MINIMAP_PIN_OBJECTIVE || !(p.flags & MINIMAP_PIN_ENTER_ROOM) || p.room < 0) continue;
        // Several objectives can name one room. Each room is kept once because the fill is
        // translucent: two layers at 0.18 would blend to about 0.33. The list cannot overflow, as
        // it gains at most one entry per capped objective.
        if (std::find(enterRooms, enterRooms + enterCount, p.room) == enterRooms + enterCount)
            enterRooms[enterCount++] = p.room;
    }
    for (int r = 0; r < enterCount; ++r)
        forRoom(cache, enterRooms[r], [&](const MinimapPoly& p) {
            // forRoom does not look at heights, so parts of the room on another floor are dropped
            // here.
            if (std::fabs(p.mean_height - s.y) > kFloorBand || !minimap_overlay_poly_visible(l, p)) return;
            fillPoly(l, p, {1.0f, 0.76f, 0.22f}, 0.18f * op);
        });

    // 11. The player's own tile.
    if (s.tile_valid) {
        const float w1 = 0.01f * m < 1.0f ? 1.0f : std::min(2.1f, 0.01f * m);
        forRoom(cache, s.room, [&](const MinimapPoly& p) {
            if (p.tile_id != s.tile_id || !minimap_overlay_poly_visible(l, p)) return;
            fillPoly(l, p, {0.46f, 1.0f, 0.88f}, 0.16f * op);
            outlinePoly(l, p, w1, {0.86f, 1.0f, 0.94f}, 0.42f * op);
        });
    }

    // 12-13. Outlines: the other rooms of pass 0, then the player's room.
    const float w2 = 6.5f * m / 1000.0f < 0.75f ? 0.75f : std::min(1.65f, 6.5f * m / 1000.0f);
    const float w3 = 0.012f * m < 1.1f ? 1.1f : std::min(2.8f, 0.012f * m);
    // Outlines wait until all fills are down, otherwise a neighbouring polygon's fill would tint
    // them. The same two tests as in pass 0 keep filled and outlined polygons matched.
    forRoomsOnFloor(cache, s, [&](const MinimapPoly& p) {
        if (!otherRoomNear(p, s) || !minimap_overlay_poly_visible(l, p)) return;
        outlinePoly(l, p, w2, {0.58f, 0.76f, 0.78f}, 0.25f * fadeOf(l, p) * op);
    });
    forRoom(cache, s.room, [&](const MinimapPoly& p) {
        if (minimap_overlay_poly_visible(l, p)) outlinePoly(l, p, w3, {0.76f, 1.0f, 0.9f}, 0.62f * op);
    });

    // 14. Shading along the inner square's edges.
    const float q = 0.045f * m < 3.0f ? 3.0f : std::min(9.0f, 0.045f * m);
    // Skipped when the opposite bands would meet and darken the whole square instead of its edges.
    if (2.0f * q < is) {
        const Rgb c = {0.004f, 0.007f, 0.009f};
        minimap_overlay_push_rect(ix, iy, is, q, c.r, c.g, c.b, 0.18f * op);
        minimap_overlay_push_rect(ix, iy + is - q, is, q, c.r, c.g, c.b, 0.15f * op);
        minimap_overlay_push_rect(ix, iy, q, is, c.r, c.g, c.b, 0.13f * op);
        minimap_overlay_push_rect(ix + is - q, iy, q, is, c.r, c.g, c.b, 0.13f * op);
    }

    // 15-17. Pins and the player.
    MinimapArrows arrows{};
    // One arrow list serves all pins of the snapshot, so each pin is compared with the arrows
    // before it and the array's order decides which one stays.
    for (int i = 0; i < objectives; ++i)
        if (s.objectives[i].kind == MINIMAP_PIN_OBJECTIVE) minimap_overlay_draw_objective_pin(l, s.objectives[i], op, &arrows);
    const int enemies = std::min<int>(s.enemy_count, MINIMAP_MAX_ENEMY_PINS);
    for (int i = 0; i < enemies; ++i)
        if (s.enemies[i].kind == MINIMAP_PIN_ENEMY) minimap_overlay_draw_enemy_pin(l, s.enemies[i], op);
    // Drawn last so that no pin can hide the player.
    minimap_overlay_draw_player_marker(l, s, op);

    // 18.
    minimap_overlay_flush();
}
