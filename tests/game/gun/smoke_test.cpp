// Smoke: creation in a free slot (and the multiplayer cut of older smokes), the puffs' emission, fade
// and end, the view depth, and the drawing of puffs as pulled-in squares in tenths of a unit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "effect_view.h"
#include "game/gun/gun.h"
#include "game/lv/lv.h"
#include "game/prop/prop.h"
#include "game/random/random.h"
#include "game/tex/tex.h"
#include "support/boot_fixture.h"

namespace {

const uint8_t kNoRooms[] = {255};

class Smoke : public guntest::EffectView {
protected:
    void SetUp() override {
        EffectView::SetUp();
        ASSERT_TRUE(testsupport::freshPool());
        init_load_objpos_table();
        g_ClockTimer = 1;
    }
    SmokeRecord* make(int type, Coord3d at = {0, 0, -500}) {
        explosionCreateSmoke(&at, nullptr, type, kNoRooms, 0);
        for (int i = GUN_SMOKES - 1; i >= 0; --i)
            if (g_SmokeBuffer[i].prop && g_SmokeBuffer[i].smokeType == type) return &g_SmokeBuffer[i];
        return nullptr;
    }
    static int alive(const SmokeRecord& s) {
        int n = 0;
        for (const SmokePuff& p : s.puffs) n += p.size > 0.0f;
        return n;
    }
    // The puff emitted by the last tick (age 0), or null.
    static SmokePuff* fresh(SmokeRecord& s) {
        for (SmokePuff& p : s.puffs)
            if (p.size > 0.0f && p.age == 0) return &p;
        return nullptr;
    }
};

// A type-1 smoke (interval 45, duration 480) emits at 1, 46, ..., 451 while a slot is free: puffs of
// opacity 110 last 354 ticks, so slots come free; puffs of 179 last 584, so the eleventh finds none.
TEST_F(Smoke, ATypeOneSmokeEmitsEveryFortyFiveTicksIntoItsTenSlots) {
    const struct {
        float alpha;
        int emissions, mostAlive;
    } cases[] = {{110.0f, 11, 8}, {179.0f, 10, 10}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.alpha);
        SetUp();
        SmokeRecord* s = make(1);
        ASSERT_NE(s, nullptr);
        std::vector<int> ages;
        int most = 0;
        while (s->prop && s->age < 600) {
            explosionSmokeTick(s->prop);
            if (SmokePuff* p = fresh(*s)) {
                ages.push_back(s->age);
                p->alpha = c.alpha;
            }
            most = std::max(most, alive(*s));
        }
        std::vector<int> want;
        for (int i = 0; i < c.emissions; ++i) want.push_back(1 + 45 * i);
        EXPECT_EQ(ages, want);
        EXPECT_EQ(most, c.mostAlive);
    }
}

// Type 8: duration 20, interval 6, fade-out 30: every puff is in the fainter tail.
TEST_F(Smoke, ATypeEightTrailEmitsFourPuffsEachFainterThanTheLast) {
    SmokeRecord* s = make(8);
    ASSERT_NE(s, nullptr);
    std::vector<int> ages;
    for (int t = 0; t < 25; ++t) {
        explosionSmokeTick(s->prop);
        SmokePuff* p = fresh(*s);
        if (!p) continue;
        ages.push_back(s->age);
        // The opacity drawn (110 to 179) times (20 - age) / 30.
        const float base = p->alpha * 30.0f / float(20 - s->age);
        EXPECT_NEAR(base, std::round(base), 1e-2f);
        EXPECT_GE(base, 110.0f - 1e-2f);
        EXPECT_LE(base, 179.0f + 1e-2f);
        EXPECT_GE(p->size, 30.0f);
        EXPECT_LT(p->size, 45.0f);
    }
    EXPECT_EQ(ages, (std::vector<int>{1, 7, 13, 19}));
}

TEST_F(Smoke, APuffOfOpacityOneHundredAndTenFadingPointThreeDiesAfter354Ticks) {
    SmokeRecord* s = make(1);
    s->age = 500; // past its emission
    SmokePuff& p = s->puffs[4];
    p = SmokePuff{};
    p.size = 10.0f;
    p.alpha = 110.0f;
    int ticks = 0;
    while (p.size > 0.0f && ticks < 1000) {
        explosionSmokeTick(s->prop);
        ++ticks;
    }
    EXPECT_EQ(ticks, 354);
    EXPECT_NEAR(p.pos.y, 354 * 0.3f, 1e-2f);
}

// A new puff's opacity is 110 plus its second draw modulo 70: 110 to 179, never 180. The smoke is held
// at the age that emits, and each new puff replaces the one before, so every emission takes the third
// and fourth draws of its tick (the one live puff sways with the first two).
TEST_F(Smoke, APuffsOpacityIsItsDrawModuloSeventyAboveOneHundredAndTen) {
    SmokeRecord* s = make(1);
    ASSERT_NE(s, nullptr);
    randomSetSeed(0x5EED);
    float highest = 0.0f;
    for (int emission = 0; emission < 1000; ++emission) {
        s->age = 0;
        const int live = alive(*s);
        const uint64_t state = g_randomSeed;
        uint32_t draws[4] = {};
        for (int i = 0; i < 2 * live + 2; ++i) draws[i] = randomGetNext();
        g_randomSeed = state;
        explosionSmokeTick(s->prop);
        SmokePuff* p = fresh(*s);
        ASSERT_NE(p, nullptr) << "emission " << emission;
        ASSERT_EQ(p->alpha, float(draws[2 * live + 1] % 70 + 110)) << "emission " << emission;
        ASSERT_NE(p->alpha, 180.0f);
        highest = std::max(highest, p->alpha);
        for (SmokePuff& other : s->puffs)
            if (&other != p) other.size = 0.0f;
    }
    EXPECT_EQ(highest, 179.0f);
}

TEST_F(Smoke, ATypeZeroSmokeEmitsNothingAndEndsOnceItsAgePassesNinetyNine) {
    SmokeRecord* s = make(0);
    ASSERT_NE(s, nullptr);
    PropRecord* prop = s->prop;
    int ended = -1;
    for (int t = 0; t < 200 && ended < 0; ++t) {
        if (explosionSmokeTick(prop) == 1) ended = s->age;
        EXPECT_EQ(alive(*s), 0);
    }
    EXPECT_EQ(ended, 100);
    EXPECT_EQ(s->prop, nullptr);
}

TEST_F(Smoke, AFrameRunsItsTicksUpToFifteenAndAPausedFrameNone) {
    const struct {
        int32_t clock;
        int16_t age;
    } cases[] = {{0, 0}, {1, 1}, {4, 4}, {15, 15}, {40, 15}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.clock);
        SetUp();
        SmokeRecord* s = make(3);
        g_ClockTimer = c.clock;
        EXPECT_EQ(explosionSmokeTick(s->prop), 0);
        EXPECT_EQ(s->age, c.age);
    }
}

TEST_F(Smoke, CreationFillsThePropAndTheSlot) {
    const uint8_t rooms[] = {1, 2, 3, 4, 5, 255};
    const Coord3d at = {10, 20, 30};
    explosionCreateSmoke(&at, nullptr, 9, rooms, 1);
    SmokeRecord& s = g_SmokeBuffer[0];
    ASSERT_NE(s.prop, nullptr);
    EXPECT_EQ(s.smokeType, 9);
    EXPECT_EQ(s.age, 0);
    EXPECT_EQ(s.prop->type, kPropSmoke);
    EXPECT_EQ(s.prop->record, &s);
    EXPECT_EQ(s.prop->flags & 0x0E, 0x0E) << "on screen, enabled, off its tile";
    EXPECT_EQ(s.prop->pos.y, 20.0f);
    EXPECT_EQ(std::vector<int>(s.prop->rooms, s.prop->rooms + 5), (std::vector<int>{1, 2, 3, 4, 255}));
}

// Slots 0-2 hold types 2, 7 and 4, slot 3 is free: with two players the 2 and the 4 stop emitting.
TEST_F(Smoke, InMultiplayerANewSmokeEndsTheEmissionOfOlderOnesButTheShotPuffsAndTrails) {
    PlayerRecord second{};
    for (int players : {1, 2}) {
        SCOPED_TRACE(players);
        SetUp();
        g_playerPointers[1] = players == 2 ? &second : nullptr;
        for (int type : {2, 7, 4}) make(type)->age = 5;
        SmokeRecord* added = make(1);
        g_playerPointers[1] = nullptr;
        EXPECT_EQ(added, &g_SmokeBuffer[3]);
        EXPECT_EQ(g_SmokeBuffer[0].age, players == 2 ? 480 : 5);
        EXPECT_EQ(g_SmokeBuffer[1].age, 5);
        EXPECT_EQ(g_SmokeBuffer[2].age, players == 2 ? 640 : 5);
    }
}

TEST_F(Smoke, WithEverySlotTakenNoSmokeIsMade) {
    for (int i = 0; i < GUN_SMOKES; ++i) ASSERT_NE(make(2), nullptr);
    PropRecord* const next = ptr_obj_pos_list_final_entry;
    const Coord3d at = {0, 0, 0};
    explosionCreateSmoke(&at, nullptr, 3, kNoRooms, 0);
    EXPECT_EQ(ptr_obj_pos_list_final_entry, next) << "no prop taken";
}

TEST_F(Smoke, TheViewDepthIsHalfTheDepthNearTheEyeElseTheDepthLessAHundred) {
    Mtxf worldToView = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    currentPlayerSetMatrix10CC(&worldToView);
    const struct {
        float z, depth;
    } cases[] = {{-50, 25}, {-100, 0}, {-300, 200}};
    for (const auto& c : cases) {
        SmokeRecord* s = make(3, {0, 0, c.z});
        EXPECT_EQ(explosionChrpropSmokeTick(s->prop), 0);
        EXPECT_FLOAT_EQ(s->prop->viewDepth, c.depth) << c.z;
    }
    currentPlayerSetMatrix10CC(nullptr);
}

class SmokeDraw : public Smoke {
protected:
    SmokePuff& puff(SmokeRecord& s, int i, Coord3d pos, float size, float alpha, int16_t age) {
        SmokePuff& p = s.puffs[i];
        p = SmokePuff{};
        p.pos = pos;
        p.size = size;
        p.alpha = alpha;
        p.age = age;
        return p;
    }
};

TEST_F(SmokeDraw, ThePuffsDrawUnderTheTenthScaleAndTheSmokeListWithNoiseDither) {
    SmokeRecord* s = make(3);
    puff(*s, 0, {0, 0, -500}, 20, 150, 100);
    puff(*s, 1, {0, 0, -600}, 20, 150, 100);
    EXPECT_EQ(explosionRenderPropSmoke(out, s->prop, 0), out) << "nothing outside the alpha pass";
    const Gfx* end = explosionRenderPropSmoke(out, s->prop, 1);
    const auto scale = commands(end, 0x01000040u);
    ASSERT_EQ(scale.size(), 1u);
    EXPECT_EQ(scale[0]->w1, ptr(&g_guScaleMtx));
    const auto call = commands(end, 0x06000000u);
    ASSERT_EQ(call.size(), 1u);
    EXPECT_EQ(call[0]->w1, ptr(texGlobalDisplayList(0)));
    const auto dither = commands(end, 0xBA000602u);
    ASSERT_EQ(dither.size(), 2u);
    EXPECT_EQ(dither[0]->w1, 0x80u);
    EXPECT_EQ(dither[1]->w1, 0x40u);
    EXPECT_EQ(quads(end).size(), 2u);
    EXPECT_LT(call[0], reinterpret_cast<const Gfx*>(commands(end, 0x04300040u)[0]));
    EXPECT_EQ(end[-1].w0, 0x01030040u);
    EXPECT_EQ(end[-1].w1, ptr(&projection));
}

// Angle 0, no sway: corner 0 is Q - aR, pulled halfway in and written in tenths; the type's colour
// with the opacity ramped over the fade-in.
TEST_F(SmokeDraw, APuffIsPulledInWrittenInTenthsAndFadesIn) {
    const struct {
        float distance;
        int16_t age;
        int16_t x0, z0; // -1 for z0: not drawn
        uint8_t alpha;
    } cases[] = {{50, 100, -100, -250, 150},  {50, 30, -100, -250, 75}, {1000, 0, -180, -9000, 0},
                 {3500, 100, 0, -1, 0},       {40000, 100, 0, -1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.distance);
        SetUp();
        SmokeRecord* s = make(4); // colour 64, 64, 64; fade-in 60
        puff(*s, 0, {0, 0, -c.distance}, 20, 150, c.age);
        const auto q = quads(explosionRenderPropSmoke(out, s->prop, 1));
        if (c.z0 == -1) {
            EXPECT_TRUE(q.empty()) << "past the coordinate or distance limit";
            continue;
        }
        ASSERT_EQ(q.size(), 1u);
        EXPECT_EQ(q[0][0].x, c.x0);
        EXPECT_EQ(q[0][0].z, c.z0);
        EXPECT_EQ(q[0][2].x, -c.x0);
        EXPECT_EQ(q[0][1].cn[0], 64);
        EXPECT_EQ(q[0][3].cn[3], c.alpha);
        EXPECT_EQ(q[0][3].s, 0x6E0);
    }
}

} // namespace
