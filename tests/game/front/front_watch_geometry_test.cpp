// front_watch_geometry_test.cpp -- the watch face's arcs, background, rectangles and quads, command by
// command.
#include <gtest/gtest.h>

#include <vector>

#include "game/front/front.h"
#include "game/front/front_local.h"
#include "renderer/gfx_command.h"

namespace {

// Checks the builders of the watch face's geometry and the emitters that turn their vertices into
// display-list commands. A builder fills an array owned by the caller, and the matching emitter
// refers to those vertices by address, so the tests compare a command's w1 with host pointers. The
// returned end pointer gives the command count. Arrays start zeroed where a test must tell written
// vertices from untouched ones, which it reads from their alpha.
constexpr uint64_t kVtx4 = 0x04300040u, kVtx1 = 0x04040010u, kEnd = 0xB8000000u;

uint64_t addr(const GfxVertex* v) { return uint64_t(reinterpret_cast<uintptr_t>(v)); }

TEST(WatchArc, AlphaFollowsTheFillFraction) {
    struct Case {
        float fraction;
        int lit;         // pairs 0 .. lit-1 at 255
        int partialPair; // -1: none
        int partial;
    };
    // The partial pair's alpha lies between 48 and 255: 177 is 48 plus 0.625 of the 207 between
    // them, 151 is 48 plus half of it, both truncated. A full arc lights pairs 0 to 21 and leaves
    // pair 22 at 48.
    const Case cases[] = {
        {0.0f, 0, -1, 0}, {0.5f, 8, -1, 0}, {0.703125f, 12, 12, 177}, {0.1875f, 2, 2, 151}, {1.0f, 22, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fraction);
        GfxVertex v[46] = {};
        build_health_arc_vertices(v, 46, -1, c.fraction);
        for (int pair = 0; pair < 23; ++pair) {
            const int want = pair < c.lit ? 255 : pair == c.partialPair ? c.partial : 48;
            EXPECT_EQ(v[2 * pair].cn[3], want) << "pair " << pair;
            EXPECT_EQ(v[2 * pair + 1].cn[3], want) << "pair " << pair;
        }
    }
}

TEST(WatchArc, PairsRunFromTheBottomUpWithSideColours) {
    GfxVertex right[46], left[46], white[46];
    build_health_arc_vertices(right, 46, 1, 1.0f);
    build_health_arc_vertices(left, 46, -1, 1.0f);
    build_health_arc_vertices(white, 46, 0, 1.0f);
    // Pair 0 at 142 degrees: sin 0.6157, cos -0.7880.
    EXPECT_EQ(right[0].x, 385);
    // The expected corners fit radii of 624 and 520, truncated, with x shifted by 1: 624 * 0.6157
    // gives 384, so 385 on the right and -384 + 1 = -383 on the left. Positive z is the bottom.
    EXPECT_EQ(right[0].z, 491);
    EXPECT_EQ(right[1].x, 321);
    EXPECT_EQ(right[1].z, 409);
    EXPECT_EQ(left[0].x, -383);
    EXPECT_EQ(left[0].z, 491);
    EXPECT_LT(right[44].z, -500); // pair 22 near the top
    EXPECT_EQ(right[0].y, 0);
    EXPECT_EQ(right[0].flag, 0);
    EXPECT_EQ(right[0].s, 0);
    EXPECT_EQ((std::vector<int>{right[0].cn[0], right[0].cn[1], right[0].cn[2]}), (std::vector<int>{171, 227, 255}));
    EXPECT_EQ((std::vector<int>{left[0].cn[0], left[0].cn[1], left[0].cn[2]}), (std::vector<int>{255, 227, 57}));
    EXPECT_EQ((std::vector<int>{white[0].cn[0], white[0].cn[1], white[0].cn[2]}), (std::vector<int>{255, 255, 255}));
}

TEST(WatchArc, TrianglesSkipTheGapsAndEndTheList) {
    GfxVertex v[46] = {};
    Gfx list[64] = {};
    Gfx* end = emit_health_arc_triangles(list, v, 46);
    ASSERT_EQ(end[-1].w0, kEnd);
    std::vector<int> drawn;
    int quad = -1;
    // The last command is the terminator, so the walk stops before it. Every vertex load opens a
    // new quad, drawn or not, and a triangle command is credited to the quad loaded last.
    for (Gfx* g = list; g < end - 1; ++g) {
        if (g->w0 == kVtx4) {
            ++quad;
            // Neighbouring quads share a pair, so each load starts two vertices after the one
            // before.
            EXPECT_EQ(g->w1, addr(v + 2 * quad));
        } else {
            EXPECT_EQ(g->w0, 0xB1000032u);
            EXPECT_EQ(g->w1, 0x2110u);
            drawn.push_back(quad);
        }
    }
    // 23 pairs span 22 quads, numbered 0 to 21; all are loaded, but only the 14 listed below are
    // drawn.
    EXPECT_EQ(quad, 21);
    EXPECT_EQ(drawn, (std::vector<int>{0, 2, 4, 6, 8, 10, 11, 12, 14, 15, 16, 18, 19, 20}));
}

TEST(WatchBackground, CentreFanAndPlainStrips) {
    GfxVertex withCentre[30] = {}, plain[30] = {};
    // Nine chords of two vertices make 18; the centre, when asked for, goes first and moves the
    // chords up by one.
    build_watch_background_arc_vertices(withCentre, 30, 1.0f, 1);
    build_watch_background_arc_vertices(plain, 30, 1.0f, 0);
    EXPECT_EQ(withCentre[0].x, 1);
    EXPECT_EQ(withCentre[0].cn[1], 44);
    EXPECT_EQ(withCentre[0].cn[3], 176);
    EXPECT_EQ(withCentre[18].cn[3], 176);
    EXPECT_EQ(withCentre[19].cn[3], 0); // 19 vertices written
    EXPECT_EQ(plain[17].cn[3], 176);
    EXPECT_EQ(plain[18].cn[3], 0); // 18 written
    // First chord at 42 degrees: half-width trunc(520 sin 42) = 347, depth -trunc(520 cos 42) = -386.
    EXPECT_EQ(plain[0].x, 348);
    EXPECT_EQ(plain[1].x, -346);
    EXPECT_EQ(plain[0].z, -386);
    EXPECT_EQ(plain[0].cn[1], 29);
    EXPECT_EQ(plain[16].z, 386); // last chord at 138 degrees

    Gfx fan[40] = {};
    Gfx* end = emit_watch_background_display_list(fan, withCentre, 30, 1);
    // One load of four, one of the centre and one triangle command, then 8 * 3 for the quads, a
    // closing triangle and the terminator: 3 + 24 + 2 = 29.
    ASSERT_EQ(end - fan, 29);
    EXPECT_EQ(sizeof(Gfx) * size_t(end - fan), 464u);
    EXPECT_EQ(fan[0].w0, kVtx4);
    EXPECT_EQ(fan[0].w1, addr(withCentre + 15));
    EXPECT_EQ(fan[1].w0, kVtx1);
    EXPECT_EQ(fan[1].w1, addr(withCentre));
    EXPECT_EQ((std::vector<uint64_t>{fan[2].w0, fan[2].w1}), (std::vector<uint64_t>{0xB1000003u, 0x42u}));
    // The fan is walked from the last quad back to the first; the + 1 steps over the centre
    // vertex.
    for (int k = 7, at = 3; k >= 0; --k, at += 3) {
        SCOPED_TRACE(k);
        EXPECT_EQ(fan[at].w1, addr(withCentre + 2 * k + 1));
        EXPECT_EQ(fan[at + 1].w0, kVtx1);
        EXPECT_EQ((std::vector<uint64_t>{fan[at + 2].w0, fan[at + 2].w1}),
                  (std::vector<uint64_t>{0xB1000042u, 0x3140u}));
    }
    EXPECT_EQ((std::vector<uint64_t>{fan[27].w0, fan[27].w1}), (std::vector<uint64_t>{0xB1000004u, 0x10u}));
    EXPECT_EQ(fan[28].w0, kEnd);

    Gfx strips[40] = {};
    end = emit_watch_background_display_list(strips, plain, 30, 0);
    // Without the centre each of the 8 quads needs a load and a triangle command, plus the
    // terminator: 17.
    ASSERT_EQ(end - strips, 17);
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(strips[2 * k].w1, addr(plain + 2 * k));
        EXPECT_EQ(strips[2 * k + 1].w0, 0xB1000032u);
    }
    EXPECT_EQ(strips[16].w0, kEnd);
}

TEST(WatchBackground, TooFewVerticesWritesNothing) {
    // 13 is less than the 19 vertices the centred shape takes, so the builder must leave the array
    // alone rather than fill part of it.
    GfxVertex v[13] = {};
    build_watch_background_arc_vertices(v, 13, 1.0f, 1);
    for (const GfxVertex& x : v) EXPECT_EQ(x.cn[3], 0);
}

TEST(WatchRectangle, FourCornersAndOneQuad) {
    GfxVertex v[5] = {};
    EXPECT_EQ(setup_watch_rectangles(v, 125, 0, 100, 20, -299, 310), v + 4);
    // x runs from 125 - 299 = -174 to -174 + 100 = -74, z from 0 + 310 to 310 + 20 = 330.
    const int want[4][2] = {{-174, 310}, {-174, 330}, {-74, 310}, {-74, 330}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(v[i].x, want[i][0]);
        EXPECT_EQ(v[i].z, want[i][1]);
        EXPECT_EQ((std::vector<int>{v[i].cn[0], v[i].cn[1], v[i].cn[2], v[i].cn[3]}),
                  (std::vector<int>{0x20, 0x70, 0x20, 0xF0}));
    }
    EXPECT_EQ(v[4].cn[3], 0);
    Gfx list[3] = {};
    // The emitter returns the next free command and adds no terminator, so the caller can go on
    // appending.
    EXPECT_EQ(emit_quad_triangles(list, v), list + 2);
    EXPECT_EQ(list[0].w0, kVtx4);
    EXPECT_EQ(list[0].w1, addr(v));
    EXPECT_EQ(list[1].w0, 0xB1000032u);
    EXPECT_EQ(list[1].w1, 0x2110u);
}

} // namespace
