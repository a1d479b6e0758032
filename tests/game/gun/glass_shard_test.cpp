// Glass shards: one shard spawned into the ring, a pane broken into a grid, the fall per tick whatever
// the frame length, expiry, and the drawing with its arena check and switch.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "game/dyn/dyn.h"
#include "game/gun/gun.h"
#include "game/gun/gun_local.h"
#include "game/lv/lv.h"
#include "game/math/gmath.h"
#include "game/random/random.h"
#include "support/gun_stage.h"
#include "support/switches.h"
#include "tests/game/gun/gun_player.h"

namespace {

using guntest::GunPlayer;

// The next draws of the shared generator, leaving it where it was.
std::vector<uint32_t> peekRandom(int n) {
    // The generator's whole state is this one seed, so putting it back makes the code under test
    // draw exactly the values collected here.
    const uint64_t saved = g_randomSeed;
    std::vector<uint32_t> out;
    for (int i = 0; i < n; ++i) out.push_back(randomGetNext());
    g_randomSeed = saved;
    return out;
}

class GlassShards : public GunPlayer {
protected:
    // Takes the reference before the spawn, because spawning moves g_NextShardNum on to the next
    // entry. Only the vertical speed is then fixed; sideways speed and spin stay random, so tests
    // must not rely on their values.
    static ShardRecord& spawn(float vy = 0.0f) {
        const Coord3d at{10.0f, 20.0f, 30.0f};
        ShardRecord& s = ptr_shattered_window_pieces[g_NextShardNum];
        gunSpawnGlassShard(&at, 0.5f, 10.0f);
        s.vel.y = vy;
        return s;
    }
    // The update reads the frame's length from g_ClockTimer, so it has to be set before each call.
    static void tick(int32_t ticks) {
        g_ClockTimer = ticks;
        update_broken_windows();
    }
};

TEST_F(GlassShards, ASpawnFillsTheCursorsEntryWithThirteenDrawsAndWraps) {
    g_NextShardNum = testsupport::kTestShards - 1;
    // Fourteen values are peeked for thirteen draws: if the spawn used one more or one fewer, the
    // next draw would not equal next[13]. The order counts too, since next[0] must feed the
    // sideways speed, next[1] the vertical speed and next[12] the last spin.
    const std::vector<uint32_t> next = peekRandom(14);
    const Coord3d at{10.0f, 20.0f, 30.0f};
    gunSpawnGlassShard(&at, 0.5f, 10.0f);
    EXPECT_EQ(randomGetNext(), next[13]);
    EXPECT_EQ(g_NextShardNum, 0);
    const ShardRecord& s = ptr_shattered_window_pieces[testsupport::kTestShards - 1];
    // Age doubles as the in-use mark: a new shard starts at 1 because 0 means the entry is free.
    EXPECT_EQ(s.age, 1);
    EXPECT_EQ(s.pos.x, 10.0f);
    EXPECT_NEAR(s.vel.x, (2.0f * float(next[0]) / 4294967296.0f - 1.0f) * 1.5f, 1e-5f);
    // The range is lopsided, from -0.36 to 3.0, so most shards are thrown upward before they fall.
    EXPECT_NEAR(s.vel.y, (1.12f * float(next[1]) / 4294967296.0f - 0.12f) * 3.0f, 1e-5f);
    // First vertex up and right, second down and right, third down and left, each 10 to 15 units out.
    const int sx[3] = {1, 1, -1}, sy[3] = {1, -1, -1};
    for (int v = 0; v < 3; ++v) {
        const GfxVertex& g = s.verts[v];
        // Multiplying by the expected sign lets one 10 to 15 range check both the side and the
        // distance of each corner.
        EXPECT_GE(g.x * sx[v], 10);
        EXPECT_LE(g.x * sx[v], 15);
        EXPECT_GE(g.y * sy[v], 10);
        EXPECT_LE(g.y * sy[v], 15);
        EXPECT_EQ(g.z, 0);
        // The colour bytes hold a signed normal here, so they are read as int8_t; a corner on the
        // negative side would otherwise read as 251 instead of -5.
        EXPECT_EQ(int8_t(g.cn[0]), 5 * sx[v]);
        EXPECT_EQ(int8_t(g.cn[1]), 5 * sy[v]);
        EXPECT_EQ(g.cn[2], 126);
        EXPECT_EQ(g.cn[3], 255);
        EXPECT_EQ(g.s, 0);
    }
    EXPECT_EQ(s.angles.x, 0.5f);
    EXPECT_EQ(s.angles.y, 0.0f);
    EXPECT_NEAR(s.spin.z, float(next[12]) / 4294967296.0f * 0.1f, 1e-6f);
}

TEST_F(GlassShards, AShardThrownUpAtThreeRisesThirtyTicksAndFallsBack) {
    ShardRecord& s = spawn(3.0f);
    float y = s.pos.y, top = y;
    int rising = 0;
    for (int t = 0; t < 61; ++t) {
        tick(1);
        // The margin keeps rounding at the top from counting as a rise. The numbers fit a shard
        // that moves first and then loses 0.1 of speed per tick: 3.0 + 2.9 + ... + 0.1 = 46.5 over
        // 30 ticks, one tick at zero speed, then 30 ticks down the same way, 61 in all.
        if (s.pos.y > top + 1e-3f) {
            top = s.pos.y;
            rising = t + 1;
        }
    }
    EXPECT_EQ(rising, 30);
    EXPECT_NEAR(top - y, 46.5f, 1e-2f);
    EXPECT_NEAR(s.pos.y, y, 1e-2f);
}

TEST_F(GlassShards, OneFourTickFrameMovesAsFourOneTickFrames) {
    ShardRecord& a = spawn(2.0f);
    ShardRecord& b = spawn(2.0f);
    b.pos = a.pos;
    b.vel = a.vel;
    b.angles = a.angles;
    b.spin = a.spin;
    const ShardRecord aCopy = a;
    tick(4);
    const ShardRecord fourTicks = a;
    // Assigning through the reference rewinds the ring's own entry, so both runs start from the
    // same state.
    a = aCopy;
    for (int i = 0; i < 4; ++i) tick(1);
    EXPECT_EQ(a.age, fourTicks.age);
    // Height and fall speed must match exactly, while sideways movement and angles are allowed a
    // rounding difference.
    EXPECT_EQ(a.pos.y, fourTicks.pos.y);
    EXPECT_EQ(a.vel.y, fourTicks.vel.y);
    EXPECT_NEAR(a.pos.x, fourTicks.pos.x, 1e-4f);
    EXPECT_NEAR(a.pos.z, fourTicks.pos.z, 1e-4f);
    EXPECT_NEAR(a.angles.z, fourTicks.angles.z, 1e-5f);
}

TEST_F(GlassShards, AShardLivesOneHundredAndFiftyTicksAndLongFramesCountFifteen) {
    ShardRecord& s = spawn();
    tick(15);
    EXPECT_EQ(s.age, 16);
    // The frame counts as 15 ticks, so the age goes from 16 to 31 and not to 36.
    tick(20); // capped
    EXPECT_EQ(s.age, 31);
    for (int i = 0; i < 118; ++i) tick(1);
    EXPECT_EQ(s.age, 149);
    // This tick would bring the age to 150, and the entry is freed by setting it to 0 instead.
    tick(1);
    EXPECT_EQ(s.age, 0);
    // Fallen out of the world: freed at once.
    ShardRecord& low = spawn();
    low.pos.y = -30001.0f;
    tick(1);
    EXPECT_EQ(low.age, 0);
}

// The pane's size is each edge vector's length times its range: 2 x 20 by 3 x 20. The first piece
// sits at the middle of its cell, (2, 2), so the second column is at x = 6, and entry 10, the
// first of the second row, is at y = 6.
TEST_F(GlassShards, APaneBreaksIntoAGridAtHalfThePoolsSpacing) {
    const Coord3d origin{0, 0, 0}, u{2, 0, 0}, v{0, 3, 0}, n{1, 0, 0};
    testsupport::ShatterWatch shatters;
    // 40 x 60 units: spacing sqrt(2400 / 100) = 4.9, cells of 4: 10 columns, 15 rows.
    shatter_window_glass(&origin, &u, &v, &n, 0.0f, 20.0f, 0.0f, 20.0f);
    EXPECT_EQ(shatters.count(), 1u);
    EXPECT_NE(shatters.last().find(" center=(2.0,2.0,0.0) grid=10x15=150 pieces nextShard=0 "), std::string::npos)
        << shatters.last();
    const std::vector<const ShardRecord*> shards = testsupport::liveShards();
    ASSERT_EQ(shards.size(), 150u);
    // Row by row, from the grid's first cell; tumbling from the normal's heading.
    EXPECT_EQ(shards[1]->pos.x, 6.0f);
    EXPECT_EQ(shards[10]->pos.y, 6.0f);
    EXPECT_NEAR(shards[0]->angles.x, gmath::kPi / 2.0f, 1e-5f);
    // The cursor moves one entry per piece; this holds only while the test ring has more than 150
    // entries, or it would have wrapped.
    EXPECT_EQ(g_NextShardNum, 150);
}

// The first pane is 2 x 1000: sqrt(2000 / 100) is about 4.5, giving cells of 4, and a width of 2
// holds no whole cell. The second gives sqrt(1 / 100) = 0.1, which rounds down to a cell of 0 and
// must still yield no pieces.
TEST_F(GlassShards, APaneThinnerThanACellShedsNothingButIsHeard) {
    const Coord3d origin{0, 0, 0}, u{1, 0, 0}, v{0, 1, 0}, n{0, 0, 1};
    // With this switch on, the sound event is traced to standard output, which is how the test
    // observes it.
    testsupport::ScopedSwitch audio("HALVO_TRACE_CHR_AUDIO", "1");
    testsupport::ShatterWatch shatters;
    const struct {
        const char* what;
        float uEnd, vEnd;
    } cases[] = {{"thinner than a cell", 2.0f, 1000.0f}, {"spacing below one unit", 1.0f, 1.0f}, {"empty", 0.0f, 0.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testing::internal::CaptureStdout();
        shatter_window_glass(&origin, &u, &v, &n, 0.0f, c.uEnd, 0.0f, c.vEnd);
        const std::string heard = testing::internal::GetCapturedStdout();
        EXPECT_NE(heard.find("[CHR_AUDIO] post_event"), std::string::npos) << "the guards hear the glass";
        EXPECT_NE(shatters.last().find("pieces"), std::string::npos);
        EXPECT_TRUE(testsupport::liveShards().empty());
    }
    EXPECT_EQ(shatters.count(), 3u);
}

// ---- Drawing ----

class GlassDrawing : public GlassShards {
protected:
    void SetUp() override {
        GlassShards::SetUp();
        dynInitMemory();
    }
    // Copies the commands out of the buffer, so the result stays valid when a later draw writes
    // over the same place.
    static std::vector<Gfx> draw(Gfx* start) {
        Gfx* end = render_shattered_window_pieces(start);
        return std::vector<Gfx>(start, end);
    }
    static size_t triangles(const std::vector<Gfx>& list) {
        size_t n = 0;
        for (const Gfx& g : list) n += gfxOpcode(g) == G_TRI1 ? 1 : 0;
        return n;
    }
};

TEST_F(GlassDrawing, EachLiveShardLoadsItsMatrixAndItsOwnVertices) {
    spawn();
    ShardRecord& second = spawn();
    spawn().age = 0; // free: not drawn
    const std::vector<Gfx> list = draw(g_GfxBuffers[0]);
    EXPECT_EQ(triangles(list), 2u);
    bool fromPool = false;
    for (size_t i = 0; i + 1 < list.size(); ++i)
        if (gfxOpcode(list[i]) == G_VTX && list[i].w1 == reinterpret_cast<uintptr_t>(second.verts)) {
            // Matching the address of the ring entry's own vertices shows that the list points
            // into the ring and not at a copy.
            fromPool = true;
            EXPECT_EQ(uint32_t(list[i - 1].w0), 0x010A0040u) << "a float modelview load";
            // Each vertex index is stored times ten, one per byte: 0, 10 and 20 make 0x000A14.
            EXPECT_EQ(list[i + 1].w1, 0x0A14u) << "triangle (0, 1, 2)";
        }
    EXPECT_TRUE(fromPool);
    // Texture scale, lighting and texture generation on, then off again at the end.
    bool scaled = false;
    for (const Gfx& g : list) scaled = scaled || (uint32_t(g.w0) == 0xBB000001u && g.w1 == 0x0D800D80u);
    EXPECT_TRUE(scaled);
    EXPECT_NE(std::find_if(list.begin(), list.end(),
                           [](const Gfx& g) { return uint32_t(g.w0) == 0xB6000000u && g.w1 == 0x60000u; }),
              list.end());
}

TEST_F(GlassDrawing, TheFixedMatrixSwitchLoadsFixedPointMatrices) {
    testsupport::ScopedSwitch fixed("HALVO_GLASS_SHARD_FIXED_MTX", "1");
    spawn();
    const std::vector<Gfx> list = draw(g_GfxBuffers[0]);
    size_t fixedLoads = 0;
    for (const Gfx& g : list) fixedLoads += uint32_t(g.w0) == 0x01020040u ? 1 : 0;
    EXPECT_GE(fixedLoads, 1u);
    EXPECT_EQ(triangles(list), 1u);
}

TEST_F(GlassDrawing, AFullArenaStopsThePassWithOneLine) {
    // The render state and its restoring (one command) without shards.
    const size_t frame = draw(g_GfxBuffers[0]).size();
    for (int i = 0; i < 3; ++i) spawn();
    // Nine commands left after the render state: one shard, then fewer than eight.
    Gfx* start = g_GfxBuffers[1] - long(frame - 1 + 9);
    testing::internal::CaptureStderr();
    const std::vector<Gfx> list = draw(start);
    const std::string out = testing::internal::GetCapturedStderr();
    EXPECT_EQ(triangles(list), 1u);
    EXPECT_NE(out.find(" GFX buffer full at piece "), std::string::npos) << out;
    // The closing command still has to fit after the pass stops early, so the list may reach the
    // buffer's end but not cross it.
    EXPECT_LE(start + list.size(), g_GfxBuffers[1]);
}

TEST_F(GlassDrawing, WithTheSwitchOffShardsMoveAndExpireUndrawn) {
    testsupport::ScopedSwitch off("HALVO_GLASS_SHARDS", "0");
    ShardRecord& s = spawn(1.0f);
    EXPECT_TRUE(draw(g_GfxBuffers[0]).empty());
    const float y = s.pos.y;
    tick(1);
    EXPECT_GT(s.pos.y, y);
    // With the tick above this makes 150, one more than a new shard needs to expire, so it also
    // shows that a freed entry stays free.
    for (int i = 0; i < 149; ++i) tick(1);
    EXPECT_EQ(s.age, 0);
}

} // namespace
