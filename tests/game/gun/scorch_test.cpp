// Scorch marks: a mark's place, size, corners and shade in the ring of 40, the switch that stops them,
// and their drawing with the rendered rooms.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "effect_view.h"
#include "game/bg/bg.h"
#include "game/gun/gun.h"
#include "game/gun/gun_local.h"
#include "game/random/random.h"
#include "game/tex/tex.h"
#include "support/switches.h"

namespace {

constexpr uint64_t kSeed = 777;

// Borrows globals for each test: genericimage points at this fixture's own image member, so it
// must be put back before the fixture is destroyed, and six rooms exist, none rendered until a
// test says so.
class Scorch : public guntest::EffectView {
protected:
    void SetUp() override {
        EffectView::SetUp();
        testsupport::clearSwitches({"HALVO_DISABLE_SCORCH_MARKS", "HALVO_EXPLOSION_TRACE"});
        savedImage = genericimage;
        genericimage = &image;
        savedRooms = g_MaxNumRooms;
        g_MaxNumRooms = 6;
        for (int r = 0; r < 6; ++r) g_BgRoomInfo[r].rendered = 0;
    }
    void TearDown() override {
        genericimage = savedImage;
        g_MaxNumRooms = savedRooms;
        for (int r = 0; r < 6; ++r) g_BgRoomInfo[r].rendered = 0;
        EffectView::TearDown();
    }
    // Records the next n draws from kSeed and then seeds again, so the code under test gets the
    // same sequence and d[i] is its draw number i, counted from 0.
    static std::vector<uint32_t> draws(int n) {
        randomSetSeed(kSeed);
        std::vector<uint32_t> d;
        for (int i = 0; i < n; ++i) d.push_back(randomGetNext());
        randomSetSeed(kSeed);
        return d;
    }
    // Maps a 32-bit draw to its share of 2^32, so 0x80000000 gives 0.5; scaling in double keeps
    // the product exact until the final rounding to float.
    static float fraction(uint32_t r) { return float(double(r) * 0x1p-32); }
    void mark(int16_t room, float size = 100.0f) {
        const Coord3d at = {0, 0, 0};
        explosionScorchTick(&at, size, room);
    }
    ImageEntry image = {2136, 54, 54, 3, 3, 1, 2, 2, 0};
    ImageEntry* savedImage = nullptr;
    int32_t savedRooms = 0;
};

// A type-4 explosion asks 4 x 100: capped at 200 before the random factor of 0.8 to 1.
TEST_F(Scorch, TheMarkIsAtMostTwoHundredTimesTheLevelScaleAcross) {
    const struct {
        float asked, largest;
    } cases[] = {{400, 200}, {250, 200}, {100, 100}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.asked);
        const std::vector<uint32_t> d = draws(3);
        mark(2, c.asked);
        // g_NumScorchEntries is the slot the next mark will take, so the last one made is one
        // behind it; adding GUN_SCORCHES first makes 0 step back to slot 39 instead of -1.
        const ScorchRecord& m = g_ScorchBuffer[(g_NumScorchEntries + GUN_SCORCHES - 1) % GUN_SCORCHES];
        const float L = get_room_data_float1();
        // The third draw sets the factor: asking 400 is cut to 200, so the mark ends between 160
        // and 200 times L.
        EXPECT_FLOAT_EQ(m.size, (0.8f + 0.2f * fraction(d[2])) * c.largest * L);
        EXPECT_GE(m.size, 0.8f * c.largest * L - 1e-3f);
        EXPECT_LE(m.size, c.largest * L + 1e-3f);
    }
}

TEST_F(Scorch, AMarkIsARotatedSquareInItsRoomsUnitsWithItsOwnGreysAndOneAlpha) {
    // By index: 0 the angle, 1 the alpha, 2 the size, 3 to 6 the greys. Number 7 must still be
    // unused afterwards, which proves that exactly seven were taken.
    const std::vector<uint32_t> d = draws(8);
    const Coord3d at = {100, 40.3f, -60};
    explosionScorchTick(&at, 100.0f, 1);
    EXPECT_EQ(randomGetNext(), d[7]) << "two draws, the size's and four greys";
    const ScorchRecord& m = g_ScorchBuffer[0];
    const float L = get_room_data_float1();
    const float* o = getRoomPositionByIndex(1);
    const Coord3d P = {L * at.x - o[0], L * at.y - o[1], L * at.z - o[2]};
    EXPECT_EQ(m.room, 1);
    EXPECT_FLOAT_EQ(m.pos.x, P.x);
    const float theta = 2.0f * float(M_PI) * fraction(d[0]);
    const float c = std::cos(theta) * m.size, s = std::sin(theta) * m.size;
    // Each corner is the one before it turned a quarter about the centre, at distance m.size; at
    // theta 0 they lie at +x, -z, -x and +z.
    const float xz[4][2] = {{P.x + c, P.z + s}, {P.x + s, P.z - c}, {P.x - c, P.z - s}, {P.x - s, P.z + c}};
    const int16_t st[4][2] = {{0, 1728}, {0, 0}, {1728, 0}, {1728, 1728}};
    for (int v = 0; v < 4; ++v) {
        SCOPED_TRACE(v);
        const GfxVertex& corner = m.verts[v];
        EXPECT_EQ(corner.x, int16_t(xz[v][0]));
        EXPECT_EQ(corner.z, int16_t(xz[v][1]));
        // Height gets half a unit before the cut to an integer, while x and z are just cut: 40.6
        // would become 41 here but 40 there.
        EXPECT_EQ(corner.y, int16_t(P.y + 0.5f));
        EXPECT_EQ(corner.s, st[v][0]);
        EXPECT_EQ(corner.t, st[v][1]);
        // Each corner has its own draw, giving a grey of 0 to 49; the alpha below reuses d[1] for
        // all four corners and stays within 176 to 255.
        EXPECT_EQ(corner.cn[0], d[3 + v] % 50);
        EXPECT_EQ(corner.cn[1], corner.cn[0]);
        EXPECT_EQ(corner.cn[3], 255 - d[1] % 80);
    }
    EXPECT_EQ(g_NumScorchEntries, 1);
}

TEST_F(Scorch, TheFortyFirstMarkReplacesTheFirst) {
    for (int i = 0; i < GUN_SCORCHES; ++i) mark(1);
    EXPECT_EQ(g_NumScorchEntries, 0);
    // Room 5 tells the newcomer from the forty marks in room 1, so slot 0 shows the replacement
    // and slot 1 shows that its neighbour was left alone.
    mark(5);
    EXPECT_EQ(g_ScorchBuffer[0].room, 5);
    EXPECT_EQ(g_ScorchBuffer[1].room, 1);
    EXPECT_EQ(g_NumScorchEntries, 1);
    EXPECT_EQ(testsupport::scorchCount(), GUN_SCORCHES);
}

// Switched off, the angle and alpha draws are still taken, so replays keep in step.
TEST_F(Scorch, SwitchedOffNoMarkIsMadeOrDrawnButTheTwoDrawsAreTaken) {
    // With room 1 rendered and one mark already in the ring, an empty list at the end can only
    // come from the switch.
    g_BgRoomInfo[1].rendered = 1;
    mark(1);
    testsupport::ScopedSwitch off("HALVO_DISABLE_SCORCH_MARKS", "1");
    const std::vector<uint32_t> d = draws(3);
    mark(1);
    // The third recorded value comes next only if the suppressed mark took exactly two draws.
    EXPECT_EQ(randomGetNext(), d[2]);
    EXPECT_EQ(testsupport::scorchCount(), 1);
    EXPECT_EQ(explosionRenderScorchBuffer(out), out);
}

// Slots 0, 1 and 4 lie in room 1, slot 2 in room 2 (not rendered), slot 3 in room 3.
TEST_F(Scorch, MarksOfRenderedRoomsAreDrawnSharingTheRoomMatrixOfConsecutiveSlots) {
    for (int16_t room : {1, 1, 2, 3, 1}) mark(room);
    g_BgRoomInfo[1].rendered = 1;
    g_BgRoomInfo[3].rendered = 1;
    genericimage = nullptr; // no texture pool here: the marks draw untextured
    testsupport::ScopedSwitch trace("HALVO_EXPLOSION_TRACE", "1");
    testing::internal::CaptureStderr();
    const Gfx* end = explosionRenderScorchBuffer(out);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(out[0].w0, 0xB7000000u);
    EXPECT_EQ(out[0].w1, 0x2000u);
    EXPECT_EQ(out[1].w0, 0xB6000000u);
    EXPECT_EQ(out[1].w1, 0x11000u);
    EXPECT_EQ(out[2].w0, 0xBA000602u);
    EXPECT_EQ(out[2].w1, 0x80u);
    // The closing command repeats the word of out[2] with another operand, and end points one past
    // it.
    EXPECT_EQ(end[-1].w0, 0xBA000602u);
    EXPECT_EQ(end[-1].w1, 0x40u);
    const auto q = quads(end);
    ASSERT_EQ(q.size(), 4u);
    EXPECT_EQ(q[0], g_ScorchBuffer[0].verts);
    EXPECT_EQ(q[1], g_ScorchBuffer[1].verts);
    EXPECT_EQ(q[2], g_ScorchBuffer[3].verts);
    EXPECT_EQ(q[3], g_ScorchBuffer[4].verts);
    // Three matrix loads serve four marks: slots 0 and 1 share one, slot 3 needs its own, and slot
    // 4 loads room 1's again because room 3's came between. Either command word may load it, so
    // both are counted.
    EXPECT_EQ(commands(end, 0x010A0040u).size() + commands(end, 0x01020040u).size(), 3u);
    EXPECT_NE(err.find("[SCORCH-RENDER] rendered=4\n"), std::string::npos) << err;
}

} // namespace
