// Flying debris: shards thrown into the ring (overwriting the oldest), their corners, atlas cell and
// shade, the fall and the expiry, and their drawing each under its own matrix.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "effect_view.h"
#include "game/gun/gun.h"
#include "game/gun/gun_local.h"
#include "game/lv/lv.h"
#include "game/random/random.h"
#include "game/tex/tex.h"
#include "support/boot_fixture.h"
#include "support/switches.h"

namespace {

// Throws shards into the ring, moves them tick by tick and reads back the drawing commands. Age
// doubles as the in-use mark: 0 is an empty or dead slot, and a live shard ages by g_ClockTimer
// each update. Tests either let the explosion code make shards from a known seed or place them
// with shard(). Randomness is checked by drawing the generator's values ahead, rewinding it and
// comparing the results, including how many values were used.
constexpr uint64_t kSeed = 12345;

class Debris : public guntest::EffectView {
protected:
    void SetUp() override {
        EffectView::SetUp();
        testsupport::clearSwitches({"HALVO_DISABLE_FLYING_PARTICLES", "HALVO_EXPLOSION_TRACE"});
        g_ClockTimer = 1;
    }
    // A shard at rest at the position with the age and vertical speed.
    FlyingParticleRecord& shard(int i, int32_t age, float velY = 0.0f, Coord3d pos = {0, 0, -500}) {
        FlyingParticleRecord& f = g_FlyingParticlesBuffer[i];
        f = FlyingParticleRecord{};
        f.age = age;
        f.pos = pos;
        f.vel = {0, velY, 0};
        return f;
    }
    // The generator's next n raw values from the seed.
    static std::vector<uint32_t> draws(int n) {
        randomSetSeed(kSeed);
        std::vector<uint32_t> d;
        for (int i = 0; i < n; ++i) d.push_back(randomGetNext());
        // Rewinds the generator, so the code under test gets the very values returned here. Call
        // this last before that code, as any draw in between would shift them.
        randomSetSeed(kSeed);
        return d;
    }
};

TEST_F(Debris, ATypeThirteenExplosionWithFourPlayersOverwritesItsOwnFirstHundredShards) {
    ASSERT_TRUE(testsupport::freshPool());
    init_load_objpos_table();
    // The ring is as long as max_particles, not the whole buffer. The 200 shards fill slots 0 to
    // 99 twice, and the next index comes back to 0.
    max_particles = GUN_PARTICLES / 4;
    const uint8_t rooms[] = {255};
    const Coord3d at = {0, 0, 0};
    explosionCreate(nullptr, &at, nullptr, 13, 0, 0, rooms, 0);
    EXPECT_EQ(testsupport::shardCount(), 100);
    EXPECT_EQ(g_NumParticleEntries, 0) << "200 shards: twice round the ring";
    EXPECT_EQ(g_FlyingParticlesBuffer[100].age, 0) << "nothing past the ring";
}

// Each shard takes 24 draws: 3 for its direction, 8 for its corners, 2 for its atlas cell, 1 for its
// shade and 4 for the corners' greys, 3 for its angles and 3 for its spin.
TEST_F(Debris, AShardIsAnIrregularQuadInOneAtlasCellOfOneShade) {
    // One more than a shard uses: 3+8+2+1+4+3+3 is 24, so d[24] must be the first value left over.
    const std::vector<uint32_t> d = draws(25);
    const Coord3d centre = {100, 20, 200};
    explosionInitFlyingParticles(&centre, 30.0f, 2.0f, 6.0f, 8.0f);
    EXPECT_EQ(randomGetNext(), d[24]);
    const FlyingParticleRecord& f = g_FlyingParticlesBuffer[0];
    EXPECT_EQ(f.age, 1);
    EXPECT_EQ(g_NumParticleEntries, 1);
    // Maps the draw from 0..1 to -1..1. The same a scales both the offset (30) and the speed (2),
    // so a shard starting right of the centre also flies right: a = 0.5 gives x 115 and speed 1.
    const float a = 2.0f * float(d[0] * 0x1p-32) - 1.0f;
    EXPECT_NEAR(f.pos.x, 100.0f + 30.0f * a, 1e-3f);
    EXPECT_NEAR(f.vel.x, 2.0f * a, 1e-4f);
    // The corners go round the quad, so neighbours differ in one sign only.
    const int signX[4] = {1, 1, -1, -1}, signZ[4] = {1, -1, -1, 1};
    // Two bits pick one of four cells each way, starting at 0, 256, 512 or 768. The far edge is
    // 224 further on, which keeps the quad inside its cell: 768 + 224 = 992, below 1024.
    const int16_t S = int16_t((d[11] & 3) * 256), T = int16_t((d[12] & 3) * 256);
    const int16_t st[4][2] = {{int16_t(S + 224), int16_t(T + 224)}, {int16_t(S + 224), T}, {S, T}, {S, int16_t(T + 224)}};
    const bool dark = (d[13] & 1) == 0;
    for (int v = 0; v < 4; ++v) {
        SCOPED_TRACE(v);
        const GfxVertex& c = f.verts[v];
        // Corner v takes draw 3 + 2v for x, and the one after it for z. The size is cut to a whole
        // number before the sign is applied; a draw of one half gives 1.125 * 8 = 9.
        EXPECT_EQ(c.x, int16_t((0.75f + 0.75f * float(d[3 + 2 * v] * 0x1p-32)) * 8.0f) * signX[v]);
        EXPECT_EQ(c.y, 0);
        EXPECT_EQ(c.z * signZ[v], std::abs(int(c.z)));
        EXPECT_GE(std::abs(int(c.z)), 6);
        EXPECT_LE(std::abs(int(c.z)), 12);
        EXPECT_EQ(c.s, st[v][0]);
        EXPECT_EQ(c.t, st[v][1]);
        const int grey = int(d[14 + v] & 0x3F);
        // One shade bit serves the whole shard, so its corners are all dark (0 to 63) or all light
        // (192 to 255), never mixed.
        EXPECT_EQ(c.cn[0], dark ? grey : 255 - grey);
        EXPECT_EQ(c.cn[2], c.cn[0]);
        EXPECT_EQ(c.cn[3], 220);
    }
}

TEST_F(Debris, AShardThrownUpAtSixRisesAboutThirtyTicksThenFallsAtAboutMinusThreePointEight) {
    // Starting at age 1, the shard is only 61 after 60 ticks, short of the ages where a random
    // draw could end it early.
    FlyingParticleRecord& f = shard(0, 1, 6.0f, {0, 0, 0});
    int highest = 0;
    float top = 0.0f;
    for (int t = 1; t <= 60; ++t) {
        explosionUpdateFlyingParticles();
        if (f.pos.y > top) top = f.pos.y, highest = t;
        // From 6 to -3.8 in 49 ticks is 0.2 a tick on average, which puts the turning point near
        // tick 30. The same speed again at tick 60 shows that the fall no longer gains speed.
        if (t == 49) { EXPECT_NEAR(f.vel.y, -3.8f, 1e-3f); }
    }
    EXPECT_GE(highest, 30);
    EXPECT_LE(highest, 31);
    EXPECT_NEAR(f.vel.y, -3.8f, 1e-3f) << "settled";
    EXPECT_EQ(f.age, 61);
}

// Ages 101 and over face a 1-in-32 draw each frame; a shard whose age lands on exactly 300 dies, one that
// steps over it does not; with no ticks nothing moves or ages but the draw is still taken.
TEST_F(Debris, OldShardsExpireByTheDrawOrAtExactlyThreeHundred) {
    const struct {
        int32_t clock, age;
        bool drawn;
        int32_t after; // age if it survives the draw
    } cases[] = {{1, 299, true, 0}, {4, 296, true, 0}, {4, 297, true, 301},
                 {0, 150, true, 150}, {1, 50, false, 51}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.clock) + "/" + std::to_string(c.age));
        // Setup runs again for each case, so no shard is carried over from the one before.
        SetUp();
        g_ClockTimer = c.clock;
        FlyingParticleRecord& f = shard(0, c.age, 0.0f, {0, 0, 0});
        f.vel.x = 1.0f;
        const std::vector<uint32_t> d = draws(2);
        explosionUpdateFlyingParticles();
        // The next value tells how many were used: d[1] after one draw, d[0] after none.
        EXPECT_EQ(randomGetNext(), d[c.drawn ? 1 : 0]);
        // The test works out the luck from the seed's first value, so it holds for a different
        // kSeed too.
        const bool unlucky = c.drawn && (d[0] & 31) == 0;
        EXPECT_EQ(f.age, unlucky ? 0 : c.after);
        // Checked for dying shards as well: the move is made even in the frame that sets the age
        // to 0.
        EXPECT_EQ(f.pos.x, float(c.clock));
    }
}

TEST_F(Debris, AShardLeavingTheWorldVerticallyDies) {
    // One tick at about -10 carries it from -29995 past -30000. At age 5 there is no expiry draw,
    // so only the height can end it.
    FlyingParticleRecord& f = shard(0, 5, -10.0f, {0, -29995, 0});
    explosionUpdateFlyingParticles();
    EXPECT_EQ(f.age, 0);
}

TEST_F(Debris, ShardsDrawUnderTheDebrisListEachWithItsOwnMatrixUnlessSwitchedOff) {
    Mtxf worldToView = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    currentPlayerSetMatrix10CC(&worldToView);
    shard(0, 5);
    shard(2, 5, 0.0f, {0, 0, -25000}); // too far to draw
    shard(3, 5, 0.0f, {10, 0, -100});
    const struct {
        const char* off;
        size_t drawn;
    } cases[] = {{nullptr, 2}, {"0", 2}, {"1", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.off ? c.off : "-");
        testsupport::ScopedSwitch off("HALVO_DISABLE_FLYING_PARTICLES", c.off);
        // `out` itself does not advance, so each case writes over the commands of the last.
        const Gfx* end = explosionRenderFlyingParticles(out);
        if (!c.drawn) {
            // With the drawing off not even the opening commands are written.
            EXPECT_EQ(end, out);
            continue;
        }
        EXPECT_EQ(out[0].w0, 0xB6000000u);
        EXPECT_EQ(out[0].w1, 0x3000u);
        EXPECT_EQ(out[1].w0, 0xBC000806u);
        EXPECT_EQ(out[2].w0, 0x06000000u);
        EXPECT_EQ(out[2].w1, ptr(texGlobalDisplayList(16)));
        EXPECT_EQ(out[3].w1, 0x005049D8u);
        const auto q = quads(end);
        ASSERT_EQ(q.size(), c.drawn);
        // The commands point at the vertices in the ring itself, so a slot must not be overwritten
        // while the list is still to be drawn. The shards come in slot order, skipping the empty
        // slot 1 and the distant slot 2.
        EXPECT_EQ(q[0], g_FlyingParticlesBuffer[0].verts);
        EXPECT_EQ(q[1], g_FlyingParticlesBuffer[3].verts);
        EXPECT_EQ(commands(end, 0x01020040u).size(), c.drawn);
        EXPECT_EQ(commands(end, 0xB1000032u).size(), c.drawn);
    }
    // The matrix is a local and the fixture's TearDown does not clear this pointer, so it is
    // cleared here.
    currentPlayerSetMatrix10CC(nullptr);
}

TEST_F(Debris, TheTraceNamesEachShardMadeAndTheCountDrawn) {
    testsupport::ScopedSwitch trace("HALVO_EXPLOSION_TRACE", "1");
    Mtxf worldToView = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    currentPlayerSetMatrix10CC(&worldToView);
    const Coord3d centre = {0, 0, -100};
    testing::internal::CaptureStderr();
    // Zero spread and speeds put the shard exactly at the centre whatever is drawn, so its
    // position can be compared as text; at z -100 it is near enough to be drawn and counted.
    explosionInitFlyingParticles(&centre, 0.0f, 0.0f, 0.0f, 6.0f);
    explosionRenderFlyingParticles(out);
    const std::string err = testing::internal::GetCapturedStderr();
    currentPlayerSetMatrix10CC(nullptr);
    EXPECT_NE(err.find("[FLYING-PARTICLE-CREATE] slot=0 pos=(0.00,0.00,-100.00) drift=("), std::string::npos) << err;
    EXPECT_NE(err.find(") tex_scale=6.00\n"), std::string::npos) << err;
    EXPECT_NE(err.find("[FLYING-PARTICLE-RENDER] rendered=1 max=400\n"), std::string::npos) << err;
}

} // namespace
