// The speed graph: markers into their rings, the bar list built from the committed window, the bars'
// rows and pixels, the list's bound, and the frame metrics on the debug text grid.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/deb/debmenu_local.h"
#include "game/sched/sched.h"
#include "game/speedgraph/speedgraph_local.h"
#include "game/vi/vi.h"
#include "platform/os/os.h"
#include "platform/sdl/platform_sdl.h"

namespace {

// One frame of the counter is 16,552,000 ns of the clock, exactly 775,875 counts.
constexpr uint64_t kFrameNs = 16552000;
constexpr uint64_t kStartNs = 1000000000; // count 46,875,000
uint64_t s_nowNs = kStartNs;
uint64_t fakeClock() { return s_nowNs; }

struct Rect {
    int32_t x0, y0, x1, y1;
    bool operator==(const Rect&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Rect& r) {
    return os << "(" << r.x0 << "," << r.y0 << ")-(" << r.x1 << "," << r.y1 << ")";
}

// A colour command and the rectangles drawn in it.
struct Bar {
    uint32_t fill;
    std::vector<Rect> rects;
};

std::vector<Bar> barsIn(const Gfx* from, const Gfx* to) {
    std::vector<Bar> bars;
    for (const Gfx* g = from; g < to && gfxOpcode(*g) != G_ENDDL; ++g) {
        if (gfxOpcode(*g) == G_SETFILLCOLOR) bars.push_back(Bar{uint32_t(g->w1), {}});
        if (gfxOpcode(*g) == G_FILLRECT && !bars.empty()) {
            const uint32_t lr = uint32_t(g->w0), ul = uint32_t(g->w1);
            bars.back().rects.push_back(Rect{int32_t(ul >> 12 & 0xFFF) >> 2, int32_t(ul & 0xFFF) >> 2,
                                             int32_t(lr >> 12 & 0xFFF) >> 2, int32_t(lr & 0xFFF) >> 2});
        }
    }
    return bars;
}

constexpr uint32_t fillOf(uint32_t r, uint32_t g, uint32_t b) {
    const uint32_t c = r >> 3 << 11 | g >> 3 << 6 | b >> 3 << 1 | 1;
    return c << 16 | c;
}
constexpr uint32_t kBlack = fillOf(0, 0, 0), kFrameRed = fillOf(255, 0, 0), kAudioBlue = fillOf(0, 0, 146),
                   kGfxRed = fillOf(219, 0, 0);

class SpeedGraph : public ::testing::Test {
protected:
    void SetUp() override {
        wasDeterministic_ = osIsDeterministic();
        osSetDeterministic(false);
        s_nowNs = kStartNs;
        osSetMonotonicClock(fakeClock);
        speedgraphMarkerUpdate();
        speedgraphInit();
        speedgraphframes = 1;
        savedX_ = viGetX();
        savedY_ = viGetY();
        viSetXY(320, 240);
        debmenuReset();
    }
    void TearDown() override {
        osSetMonotonicClock(nullptr);
        osSetDeterministic(wasDeterministic_);
        speedgraphframes = 0;
        g_DisplayPerformanceCounters = {};
        viSetXY(savedX_, savedY_);
        debmenuReset();
        speedgraphInit();
    }
    static void markAt(uint64_t frames, uint32_t marker) {
        s_nowNs = kStartNs + frames * kFrameNs;
        speedgraphMarkerHandler(marker);
    }
    // The text the grid holds from cell (x, y) of the window, `n` characters.
    static std::string gridText(int32_t x, int32_t y, int32_t n) {
        std::string s;
        for (int32_t i = 0; i < n; ++i) {
            const uint8_t c = debmenuCell(x + i + g_DebugMenuTextStartX, y + g_DebugMenuTextStartY).character;
            s += c ? char(c) : '.';
        }
        return s;
    }
    bool wasDeterministic_ = false;
    int16_t savedX_ = 0, savedY_ = 0;
};

TEST_F(SpeedGraph, AnAudioTaskMarksTheInterruptedKindAndIsDrawnInTheAudioColour) {
    speedgraphMarkerCommit(); // the window starts at the boot's snapshot (count of 1 s, slot 0)
    markAt(1, 0x40001);       // graphics task on the signal processor
    markAt(2, 0x30001);       // an audio task interrupts it
    markAt(3, 0x60001);       // and hands it back
    markAt(4, 0x10001);       // the processor idles
    const SpeedGraphRing& ring = gSpeedGraphMarkers[1];
    EXPECT_EQ(ring[1].kind, 4);
    EXPECT_EQ(ring[2].kind, 0x8004);
    EXPECT_EQ(ring[3].kind, 4);
    EXPECT_EQ(ring[4].kind, 1);
    EXPECT_EQ(ring[2].count - ring[1].count, SPEEDGRAPH_COUNTS_PER_FRAME);
    EXPECT_EQ(gSpeedGraphMarkerHeadIndices[1], 5);

    speedgraphRenderGraph();
    ASSERT_EQ(gSpeedGraphDisplayListIndex, 1) << "the first call builds list 0";
    const SpeedGraphList& list = gSpeedGraphDisplayLists[0];
    const std::vector<Bar> bars = barsIn(list.data(), list.data() + list.size());
    // Ring 0 is empty; ring 1 starts on row 1: the wait before the task in kind 0's black, the task in
    // its colour, the audio task in blue, the task again; the idle time is not drawn.
    ASSERT_EQ(bars.size(), 5u);
    EXPECT_EQ(bars[0].fill, kBlack);
    EXPECT_EQ(bars[0].rects, (std::vector<Rect>{{50, 25, 71, 26}}));
    EXPECT_EQ(bars[1].fill, kGfxRed);
    EXPECT_EQ(bars[1].rects, (std::vector<Rect>{{71, 24, 93, 27}}));
    EXPECT_EQ(bars[2].fill, kAudioBlue);
    EXPECT_EQ(bars[2].rects, (std::vector<Rect>{{93, 24, 115, 27}}));
    EXPECT_EQ(bars[3].fill, kGfxRed);
    // Then the tick lines in black: the pen ended on row 2, so three rows of eleven.
    EXPECT_EQ(bars[4].fill, kBlack);
    ASSERT_EQ(bars[4].rects.size(), 33u);
    EXPECT_EQ(bars[4].rects[0], (Rect{50, 18, 50, 21}));
    EXPECT_EQ(bars[4].rects[32], (Rect{269, 32, 269, 35}));
}

TEST_F(SpeedGraph, TheListIsBuiltEverySecondFrameWithTheRhythmShiftingAfter200Ticks) {
    speedgraphframes = 30;
    std::string built;
    for (int frame = 0; frame < 16; ++frame) {
        const int32_t before = gSpeedGraphDisplayListIndex;
        speedgraphRenderGraph();
        built += gSpeedGraphDisplayListIndex != before ? 'B' : '.';
    }
    // 30 ticks a frame pass 200 at the 7th call and the 14th: each flip puts two frames without a
    // build side by side.
    EXPECT_EQ(built, "B.B.B..B.B.B..B.");
}

TEST_F(SpeedGraph, TheCommitTakesTheSnapshotOfTheLastRetrace) {
    markAt(1, 0x20000);
    markAt(2, 0x10000);
    s_nowNs = kStartNs + 3 * kFrameNs;
    speedgraphMarkerUpdate();
    markAt(4, 0x20000); // after the retrace: not in the snapshot
    EXPECT_EQ(gSpeedGraphMarkerNextIndices[0], 2);
    EXPECT_EQ(gSpeedGraphMarkerIndices[0], 0) << "nothing is committed before the commit";
    speedgraphMarkerCommit();
    EXPECT_EQ(gSpeedGraphMarkerIndices[0], 2);
    EXPECT_EQ(gSpeedGraphMarkerNextIndices[2], 0) << "an unused ring's last-written slot is the one before its head";
    EXPECT_EQ(g_speedGraphLastOsCount, 46875000u + 3 * SPEEDGRAPH_COUNTS_PER_FRAME);
}

TEST_F(SpeedGraph, BarsSpreadOverAtMostThreeRowsOfTenFrames) {
    struct Case {
        const char* name;
        float pen, width;
        int32_t height, offset;
        std::vector<Rect> rects; // empty: no colour command either when width is not positive
        bool drawn;
        bool full = false; // the list has no room left for a bar, though the list built before it has
    };
    const Case cases[] = {
        {"from pen 8, width 5: the end of row 0 and the start of row 1", 8, 5, 2, 0, {{225, 18, 269, 19}, {50, 25, 115, 26}}, true},
        {"taller, raised bar on row 2, cut at the row's end", 25, 10, 4, -1, {{159, 31, 269, 34}}, true},
        {"past the third row: nothing on screen", 35, 2, 2, 0, {}, true},
        {"no width", 3, 0, 2, 0, {}, false},
        {"negative width", 3, -1, 2, 0, {}, false},
        {"a full list: its own bound holds", 8, 5, 2, 0, {}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SpeedGraphList list{}, other{};
        Gfx* start = InitializeSpeedGraphDL(list.data());
        const Gfx* limit = speedgraphBarLimit(list.data());
        if (c.full) {
            InitializeSpeedGraphDL(other.data());
            start = const_cast<Gfx*>(limit) - 1;
        }
        g_speedGraphPen = c.pen;
        Gfx* end = DrawGraphBar(start, limit, c.width, 255, 0, 0, c.height, c.offset);
        const std::vector<Bar> bars = barsIn(start, end);
        ASSERT_EQ(bars.size(), c.drawn ? 1u : 0u);
        if (c.drawn) {
            EXPECT_EQ(bars[0].fill, kFrameRed);
            EXPECT_EQ(bars[0].rects, c.rects);
        }
        EXPECT_FLOAT_EQ(g_speedGraphPen, c.width > 0 ? c.pen + c.width : c.pen);
    }
}

TEST_F(SpeedGraph, OffsetBarsCountFromTheRowStartAndAlignGoesToTheNextRow) {
    SpeedGraphList list{};
    Gfx* g = InitializeSpeedGraphDL(list.data());
    const Gfx* limit = speedgraphBarLimit(list.data());
    EXPECT_EQ(gfxOpcode(list[0]), G_SETOTHERMODE_H);
    EXPECT_EQ(g - list.data(), 8) << "the render-state header";
    UpdateGraphPosition(4.5f);
    UpdateGraphPosition(-2.0f);
    EXPECT_FLOAT_EQ(g_speedGraphPen, 4.5f);
    AlignGraphPosition();
    EXPECT_FLOAT_EQ(g_speedGraphPen, 10.0f);
    EXPECT_FLOAT_EQ(g_speedGraphRowStart, 10.0f);
    g_speedGraphPen = 12.0f;
    Gfx* end = DrawAdjustedGraphBar(g, limit, 1.0f, 0, 0, 146); // x 1 of the row is behind the pen: nothing
    EXPECT_EQ(end, g);
    end = DrawAdjustedGraphBar(g, limit, 5.0f, 0, 0, 146); // to frame 15, height 2 a pixel lower
    const std::vector<Bar> bars = barsIn(g, end);
    ASSERT_EQ(bars.size(), 1u);
    EXPECT_EQ(bars[0].rects, (std::vector<Rect>{{93, 26, 159, 27}}));
    EXPECT_FLOAT_EQ(g_speedGraphPen, 15.0f);
}

TEST_F(SpeedGraph, FullRingsFillTheListToItsEndAndNoFurther) {
    // 31 short drawn bars in every ring: more commands than a list holds.
    for (int32_t ring = 0; ring < SPEEDGRAPH_RINGS; ++ring) {
        for (int32_t slot = 0; slot < SPEEDGRAPH_RING_MARKERS; ++slot)
            gSpeedGraphMarkers[size_t(ring)][size_t(slot)] =
                SpeedGraphMarker{2, 46875000u + uint32_t(slot) * SPEEDGRAPH_COUNTS_PER_FRAME / 2};
        gSpeedGraphMarkerIndices[size_t(ring)] = 1;
        gSpeedGraphMarkerHeadIndices[size_t(ring)] = 0;
    }
    g_speedGraphLastOsCount = 46875000u;
    speedgraphRenderGraph();
    const SpeedGraphList& built = gSpeedGraphDisplayLists[0];
    int endAt = -1;
    for (size_t i = 0; i < built.size() && endAt < 0; ++i)
        if (gfxOpcode(built[i]) == G_ENDDL) endAt = int(i);
    ASSERT_GE(endAt, 0) << "the list ends inside its 266 commands";
    EXPECT_GT(endAt, 240) << "the bars used the room there was";
    EXPECT_EQ(gfxOpcode(gSpeedGraphDisplayLists[1][0]), G_ENDDL) << "the other list is untouched";
    const std::vector<Bar> bars = barsIn(built.data(), built.data() + endAt);
    EXPECT_EQ(bars.back().rects.size(), 33u) << "the tick lines still fit";
}

TEST_F(SpeedGraph, MetricsPrintEveryTwentyTicksAndCallTheFinishedList) {
    speedgraphframes = 2;
    std::vector<int> printedAt;
    Gfx out[1];
    for (int frame = 1; frame <= 31; ++frame) {
        debmenuReset();
        Gfx* end = speedgraphDisplayMetrics(out);
        ASSERT_EQ(end, out + 1);
        EXPECT_EQ(out[0].w0, qzo::kCall);
        EXPECT_EQ(out[0].w1, reinterpret_cast<uintptr_t>(gSpeedGraphDisplayLists[1].data()));
        if (gridText(28, 5, 1) != ".") printedAt.push_back(frame);
    }
    EXPECT_EQ(printedAt, (std::vector<int>{11, 21, 31}));
    // The display processor's counters are all zero here: the percentages read 0.
    EXPECT_EQ(gridText(8, 5, 7), "utz  0%");
    EXPECT_EQ(gridText(8, 6, 7), "zcu  0%");
    EXPECT_EQ(gridText(8, 7, 7), "tex  0%");
    EXPECT_EQ(gridText(28, 5, 5), "30 hz");
    EXPECT_EQ(gridText(28, 6, 15), " 2 frames     .");
}

TEST_F(SpeedGraph, MetricsShowTheLargestDeltaSinceTheLastPrintAndFilledCounters) {
    g_DisplayPerformanceCounters = {1000, 600, 0, 100};
    for (int32_t delta : {3, 9, 4, 6}) {
        speedgraphframes = delta;
        Gfx out[1];
        speedgraphDisplayMetrics(out);
    }
    EXPECT_EQ(gridText(8, 5, 7), "utz 50%");
    EXPECT_EQ(gridText(8, 6, 7), "zcu 40%");
    EXPECT_EQ(gridText(8, 7, 7), "tex 10%");
    EXPECT_EQ(gridText(28, 5, 5), "10 hz");
    EXPECT_EQ(gridText(28, 6, 15), " 6 frames [ 9].");
    EXPECT_EQ(g_speedGraphMaxSeenCount, 0);
    EXPECT_EQ(g_speedGraphCountAccumulator, 2);
}

} // namespace
