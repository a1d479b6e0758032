// The minimap's layout of one snapshot: the map's side and corner, the whole frame for a view outside
// it, the world window of each mode; and the objective pins: a diamond inside the inner square up to
// its edge, an edge arrow beyond it, one arrow for two pins of an objective that would land together.
#include <gtest/gtest.h>

#include <vector>

#include "platform/minimap/minimap_local.h"

namespace {

// A cache whose polygons are axis-aligned squares (side `side`, centre x, z) at height 0 in room 1.
struct Cache {
    std::vector<MinimapPoly> polys;
    MinimapLevelCache cache{};

    explicit Cache(const std::vector<std::array<float, 3>>& squares, const float bbox[4]) {
        for (const auto& [x, z, side] : squares) {
            MinimapPoly p{};
            p.room = 1;
            p.point_count = 4;
            const float h = side / 2;
            const float xs[4] = {x - h, x - h, x + h, x + h}, zs[4] = {z - h, z + h, z + h, z - h};
            for (int i = 0; i < 4; ++i) p.x[i] = xs[i], p.z[i] = zs[i];
            p.x_min = x - h, p.x_max = x + h, p.z_min = z - h, p.z_max = z + h;
            polys.push_back(p);
        }
        cache.polys = polys.data();
        cache.poly_count = uint32_t(polys.size());
        cache.rooms[1].poly_count = uint16_t(polys.size());
        cache.poly_capacity = MINIMAP_MAX_POLYS;
        cache.bbox[0] = bbox[0], cache.bbox[1] = bbox[1], cache.bbox[2] = bbox[2], cache.bbox[3] = bbox[3];
        cache.ready = 1;
    }
};

MinimapSnapshot snapshotAt(float x, float z, int mode, int left = 0, int top = 0, int width = 320, int height = 240) {
    MinimapSnapshot s{};
    s.valid = 1;
    s.mode = uint8_t(mode);
    s.x = x, s.z = z;
    s.room = 1;
    s.view_left = left, s.view_top = top, s.view_width = width, s.view_height = height;
    return s;
}

TEST(MinimapLayout, SideCornerAndWorldWindowFollowTheViewSizeAndMode) {
    const float box[4] = {-500, -800, 700, 900};
    const Cache one({{0, 0, 200}}, box);
    const Cache two({{0, 0, 200}, {300, 0, 200}}, box);
    const Cache three({{0, 0, 200}, {300, 0, 200}, {0, 400, 200}}, box);
    const struct {
        const char* name;
        const Cache* cache;
        MinimapSnapshot snap;
        MinimapFrame frame;
        float size;
        float side, x0, y0;
        float window[4]; // min x, min z, max x, max z
    } cases[] = {
        // b = 0.255 x 240 x 0.5 = 30.6 console pixels, raised to 46.
        {"size 0.5 on 320 x 240", &one, snapshotAt(0, 0, 1), {320, 240, 320, 240}, 0.5f, 46, 272, 2,
         {-500, -800, 700, 900}},
        // The same map, at twice the pixels: the margin and side double.
        {"size 0.5, framebuffer twice the frame", &one, snapshotAt(0, 0, 1), {640, 480, 320, 240}, 0.5f, 92, 544, 4,
         {-500, -800, 700, 900}},
        // Left of 400 lies beyond the 320-wide frame: the whole frame is the view.
        {"view outside the frame", &one, snapshotAt(0, 0, 1, 400, 0, 100, 240), {320, 240, 320, 240}, 0.5f, 46, 272, 2,
         {-500, -800, 700, 900}},
        // b = 0.255 x 120 = 30.6 -> 46; the map hugs the top right of the lower-right quarter.
        {"quarter view", &one, snapshotAt(0, 0, 1, 160, 120, 160, 120), {320, 240, 320, 240}, 1.0f, 46, 272, 122,
         {-500, -800, 700, 900}},
        {"mode 0 far from every tile", &one, snapshotAt(10000, 10000, 0), {320, 240, 320, 240}, 1.0f, 61.2f, 256.8f,
         2, {5500, 5500, 14500, 14500}},
        // The tile reaches 100 from the player: 1.28 x 100 is below the least radius.
        {"mode 0 on a tile", &one, snapshotAt(0, 0, 0), {320, 240, 320, 240}, 1.0f, 61.2f, 256.8f, 2,
         {-1200, -1200, 1200, 1200}},
        // Tiles to x 1,400 within the search square: e = 1.28 x 1,400 = 1,792.
        {"mode 2 among tiles", &two, snapshotAt(-1000, 0, 2), {320, 240, 320, 240}, 1.0f, 61.2f, 256.8f, 2,
         {-2792, -1792, 792, 1792}},
        {"mode 1 with two floor polygons", &two, snapshotAt(0, 0, 1), {320, 240, 320, 240}, 1.0f, 61.2f, 256.8f, 2,
         {-500, -800, 700, 900}},
        {"mode 1 with three floor polygons", &three, snapshotAt(0, 0, 1), {320, 240, 320, 240}, 1.0f, 61.2f, 256.8f,
         2, {-100, -100, 400, 500}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MinimapLayout l{};
        ASSERT_TRUE(minimap_overlay_layout(c.snap, c.cache->cache, c.frame, c.size, &l));
        EXPECT_FLOAT_EQ(l.width, c.side);
        EXPECT_FLOAT_EQ(l.height, c.side);
        EXPECT_FLOAT_EQ(l.x0, c.x0);
        EXPECT_FLOAT_EQ(l.y0, c.y0);
        EXPECT_NEAR(l.minX, c.window[0], 0.01f);
        EXPECT_NEAR(l.minZ, c.window[1], 0.01f);
        EXPECT_NEAR(l.maxX, c.window[2], 0.01f);
        EXPECT_NEAR(l.maxZ, c.window[3], 0.01f);
        EXPECT_EQ(l.rotate, c.snap.mode == 2);
        EXPECT_EQ(l.fade, c.snap.mode != 1);
    }
}

TEST(MinimapLayout, AMapWithoutRoomFailsItsLayout) {
    const float box[4] = {-500, -800, 700, 900};
    const float flat[4] = {0, -800, 0, 900};
    const Cache one({{0, 0, 200}}, box);
    const Cache none({}, flat);
    const struct {
        const char* name;
        const Cache* cache;
        MinimapSnapshot snap;
        MinimapFrame frame;
    } cases[] = {
        // min(vw, vh) - 4s is not positive.
        {"a view four pixels high", &one, snapshotAt(0, 0, 1, 0, 0, 320, 4), {320, 240, 320, 240}},
        // The level box has no width and no polygon makes up for it.
        {"mode 1 over a box without width", &none, snapshotAt(0, 0, 1), {320, 240, 320, 240}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MinimapLayout l{};
        EXPECT_FALSE(minimap_overlay_layout(c.snap, c.cache->cache, c.frame, 1.0f, &l));
    }
}

// A map square at (100, 100), side 100, inset 25: the inner square runs from 118.5 to 181.5; one world
// unit a pixel, the world centre at the screen centre (150, 150).
MinimapLayout pinLayout() {
    MinimapLayout l{};
    l.x0 = l.y0 = 100;
    l.width = l.height = 100;
    l.inset = 25;
    l.k = 1;
    l.cx = l.cy = 150;
    l.minX = l.minZ = -50, l.maxX = l.maxZ = 50;
    l.sine = 0, l.cosine = 1;
    return l;
}

MinimapPin objectivePin(float x, float z, int icon) {
    MinimapPin p{};
    p.kind = MINIMAP_PIN_OBJECTIVE;
    p.x = x, p.z = z;
    p.alpha = 255;
    p.icon = uint8_t(icon);
    return p;
}

std::vector<MinimapVertex> drawn(const std::vector<MinimapPin>& pins) {
    minimapReset();
    MinimapArrows arrows{};
    for (const MinimapPin& p : pins) minimap_overlay_draw_objective_pin(pinLayout(), p, 1.0f, &arrows);
    int32_t n = 0;
    const MinimapVertex* v = minimap_overlay_pending(&n);
    std::vector<MinimapVertex> out(v, v + n);
    minimapReset();
    return out;
}

TEST(MinimapPins, AnObjectiveOnTheInnerEdgeIsADiamondAndOnePixelOutAnArrow) {
    const struct {
        const char* name;
        float x, z;
        bool diamond;
        float tipX, tipY;
    } cases[] = {
        {"on the right edge", 31.5f, 0, true, 181.5f, 150},
        {"on the top edge", 0, 31.5f, true, 150, 118.5f},
        {"one pixel right", 32.5f, 0, false, 181.5f, 150},
        {"one pixel above", 0, 32.5f, false, 150, 118.5f},
        // Far out on the diagonal: the tip meets the corner.
        {"far up and left", -500, 500, false, 118.5f, 118.5f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<MinimapVertex> v = drawn({objectivePin(c.x, c.z, 0)});
        if (c.diamond) {
            // Three diamonds about the pin, the widest first: radius 1.52 u, u = 4.2.
            ASSERT_EQ(v.size(), 18u);
            EXPECT_FLOAT_EQ(v[0].x, c.tipX);
            EXPECT_FLOAT_EQ(v[0].y, c.tipY - 1.52f * 4.2f);
        } else {
            // The shadow and the arrow, both with their tip on the inner edge.
            ASSERT_EQ(v.size(), 6u);
            EXPECT_NEAR(v[0].x, c.tipX, 1e-4);
            EXPECT_NEAR(v[0].y, c.tipY, 1e-4);
            EXPECT_NEAR(v[3].x, c.tipX, 1e-4);
            EXPECT_NEAR(v[3].y, c.tipY, 1e-4);
        }
    }
}

TEST(MinimapPins, AFailedPinIsRedAndFainterAndADepositPinAmber) {
    const struct {
        const char* name;
        uint8_t status, flags;
        float r, g, b, a; // the middle diamond's colour and alpha
    } cases[] = {
        {"open", 0, 0, 1.0f, 0.88f, 0.3f, 0.92f},
        {"failed", 2, 0, 1.0f, 0.24f, 0.18f, 0.92f * 0.86f},
        {"failed flag", 0, MINIMAP_PIN_FAILED, 1.0f, 0.24f, 0.18f, 0.92f * 0.86f},
        {"deposit", 0, MINIMAP_PIN_DEPOSIT, 0.98f, 0.78f, 0.24f, 0.92f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MinimapPin pin = objectivePin(0, 0, 0);
        pin.status = c.status;
        pin.flags = c.flags;
        const std::vector<MinimapVertex> v = drawn({pin});
        ASSERT_EQ(v.size(), 18u);
        const MinimapVertex& m = v[6];
        EXPECT_FLOAT_EQ(m.r, c.r);
        EXPECT_FLOAT_EQ(m.g, c.g);
        EXPECT_FLOAT_EQ(m.b, c.b);
        EXPECT_FLOAT_EQ(m.a, c.a);
    }
}

TEST(MinimapPins, PinsOfOneObjectiveWhoseArrowsMeetShowOneArrow) {
    const struct {
        const char* name;
        std::vector<MinimapPin> pins;
        size_t arrows;
    } cases[] = {
        // Tips about one pixel apart, well within 5.2 u = 21.84.
        {"same objective, same edge", {objectivePin(100, 0, 0), objectivePin(100, 3, 0)}, 1},
        {"two objectives, same edge", {objectivePin(100, 0, 0), objectivePin(100, 3, 1)}, 2},
        {"same objective, opposite edges", {objectivePin(100, 0, 0), objectivePin(-100, 0, 0)}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(drawn(c.pins).size(), c.arrows * 6);
    }
}

} // namespace
