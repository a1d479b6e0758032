// The player's shot: the hit queue under the shoot-through budget and opaque objects, the surface
// table, the glass tolerance and the forced guard hits' script.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "game/gun/gun.h"
#include "game/prop/prop.h"
#include "game/prop/prop_local.h"
#include "game/tex/tex.h"
#include "platform/env/port_env.h"
#include "support/switches.h"
#include "tests/game/prop/model_ray_fixture.h"

namespace {

// A weapon's shoot-through budget for the test's length.
struct BudgetFor {
    int32_t item;
    uint8_t saved;
    // The old budget is saved in the initialiser list, before the body overwrites it. The
    // statistics are shared by the whole program, so a changed budget would leak into later tests.
    BudgetFor(int32_t i, uint8_t budget) : item(i), saved(get_ptr_item_statistics(i)->objectsShootThrough) {
        get_ptr_item_statistics(i)->objectsShootThrough = budget;
    }
    // Runs on an early return from a failed ASSERT too, so the budget is restored either way.
    ~BudgetFor() { get_ptr_item_statistics(item)->objectsShootThrough = saved; }
};

// Zeroing leaves each hit slot with a null prop, which marks it free. The weapon selects the
// budget the queue works with, and SHOT_NO_LIMIT lets a hit at any usual distance in until
// something lowers the limit.
ShotRecord newShot(int32_t weapon) {
    ShotRecord s{};
    s.weapon = weapon;
    s.threshold = SHOT_NO_LIMIT;
    return s;
}

// A chr's scan queues its hit only while the limit lies beyond it.
void chrHit(ShotRecord* shot, PropRecord* prop, float distance) {
    // The comparison is strict, so a hit exactly at the limit is not queued. The last two
    // arguments make it a damaging hit that is not opaque.
    if (shot->threshold > distance) chrpropShotQueueInsert(shot, prop, distance, 3, nullptr, nullptr, 0, nullptr, nullptr, 1, 0);
}
// Unlike chrHit, this does not look at the limit first, so the queue itself has to cope with the
// hit. doDamage decides whether the hit spends budget, opaque whether it clears what lies behind.
void objHit(ShotRecord* shot, PropRecord* prop, float distance, uint32_t doDamage, uint32_t opaque) {
    chrpropShotQueueInsert(shot, prop, distance, 1, nullptr, nullptr, 0, nullptr, nullptr, doDamage, opaque);
}

// Gives the occupied slots in slot order, which is not the order of distance; an expected list has
// to follow the slots.
std::vector<std::pair<PropRecord*, float>> queued(const ShotRecord& s) {
    std::vector<std::pair<PropRecord*, float>> out;
    for (const HitRecord& h : s.hits)
        if (h.prop) out.emplace_back(h.prop, h.distance);
    return out;
}

TEST(ShotQueue, WithBudgetOneOnlyTheNearerOfTwoChrsStaysInEitherOrder) {
    BudgetFor budget(5, 1);
    PropRecord nearChr{}, farChr{};
    for (bool farFirst : {true, false}) {
        ShotRecord s = newShot(5);
        // A limit beyond both chrs, so that the queue alone decides which one stays.
        s.threshold = 1000.0f;
        if (farFirst) {
            // Far first: 300 is queued and becomes the limit, then 120 lies before it, evicts it
            // and lowers the limit to 120.
            chrHit(&s, &farChr, 300.0f);
            chrHit(&s, &nearChr, 120.0f);
        } else {
            // Near first: the limit drops to 120 at once, and chrHit never offers the hit at 300.
            chrHit(&s, &nearChr, 120.0f);
            chrHit(&s, &farChr, 300.0f);
        }
        EXPECT_EQ(queued(s), (std::vector<std::pair<PropRecord*, float>>{{&nearChr, 120.0f}})) << farFirst;
        EXPECT_FLOAT_EQ(s.threshold, 120.0f) << farFirst;
    }
}

TEST(ShotQueue, BudgetTwoEvictsTheFarthestAndNonDamagingHitsBeyondTheNextFarthest) {
    BudgetFor budget(5, 2);
    PropRecord a{}, b{}, c{}, glass{};
    ShotRecord s = newShot(5);
    chrHit(&s, &a, 100.0f);
    EXPECT_FLOAT_EQ(s.threshold, SHOT_NO_LIMIT); // one below the budget: the limit stays
    // A pane that does no damage spends no budget. The limit is still open afterwards, which is
    // what lets the chr at 400 in.
    objHit(&s, &glass, 250.0f, 0, 0);
    chrHit(&s, &b, 400.0f);
    EXPECT_FLOAT_EQ(s.threshold, 400.0f); // the budget is now spent at the farther hit
    chrHit(&s, &c, 200.0f);
    // 400 leaves; the limit becomes the larger of the new hit and the next farthest (100); the
    // pane at 250 lies beyond 100 and goes too.
    EXPECT_EQ(queued(s), (std::vector<std::pair<PropRecord*, float>>{{&a, 100.0f}, {&c, 200.0f}}));
    EXPECT_FLOAT_EQ(s.threshold, 200.0f);
}

TEST(ShotQueue, AnOpaqueObjectClearsWhatLiesBehindItExceptForTheLaserWeapons) {
    struct Case {
        int32_t weapon;
        bool cleared;
    };
    for (const Case c : {Case{5, true}, Case{18, false}, Case{20, false}}) {
        // Three is more than the two chrs can spend, so anything that disappears was removed by
        // the opaque wall and not by the budget.
        BudgetFor budget(c.weapon, 3);
        PropRecord chrBehind{}, paneBehind{}, chrFront{}, wall{};
        ShotRecord s = newShot(c.weapon);
        chrHit(&s, &chrFront, 50.0f);
        chrHit(&s, &chrBehind, 300.0f);
        objHit(&s, &paneBehind, 320.0f, 0, 0);
        objHit(&s, &wall, 150.0f, 0, 1);
        std::vector<std::pair<PropRecord*, float>> want{{&chrFront, 50.0f}};
        if (!c.cleared) want = {{&chrFront, 50.0f}, {&chrBehind, 300.0f}, {&paneBehind, 320.0f}};
        want.emplace_back(&wall, 150.0f);
        // The wall takes the lowest free slot.
        std::vector<std::pair<PropRecord*, float>> got = queued(s);
        // The wall's slot differs between the cases: a cleared queue has gaps before the end, an
        // untouched one does not. Sorting by distance makes the comparison independent of that.
        std::sort(got.begin(), got.end(), [](auto& x, auto& y) { return x.second < y.second; });
        std::sort(want.begin(), want.end(), [](auto& x, auto& y) { return x.second < y.second; });
        EXPECT_EQ(got, want) << c.weapon;
        // The limit moves to the wall at 150, which keeps later chr scans from queuing hits behind
        // it. For weapons 18 and 20 it stays open.
        if (c.cleared) { EXPECT_FLOAT_EQ(s.threshold, 150.0f); }
        else EXPECT_FLOAT_EQ(s.threshold, SHOT_NO_LIMIT);
    }
}

TEST(ShotQueue, AnOpaqueObjectBehindAChrRemovesNothingInFront) {
    BudgetFor budget(5, 3);
    PropRecord chr{}, wall{};
    ShotRecord s = newShot(5);
    chrHit(&s, &chr, 80.0f);
    objHit(&s, &wall, 200.0f, 1, 1);
    EXPECT_EQ(queued(s), (std::vector<std::pair<PropRecord*, float>>{{&chr, 80.0f}, {&wall, 200.0f}}));
    // Two damaging hits are below the budget of 3, so this limit comes from the wall being opaque.
    EXPECT_FLOAT_EQ(s.threshold, 200.0f);
}

TEST(ShotQueue, AHitTakesTheLowestFreeSlotAndAFullQueueDropsIt) {
    BudgetFor budget(5, 0);
    // Sized once and never grown, so the addresses kept in the queue remain valid.
    std::vector<PropRecord> props(SHOT_HIT_SLOTS + 1);
    ShotRecord s = newShot(5);
    for (int i = 0; i < SHOT_HIT_SLOTS; ++i) objHit(&s, &props[size_t(i)], float(10 * (i + 1)), 0, 0);
    // At 5 this hit is nearer than the queued ones, which start at 10, and is dropped all the
    // same: a full queue does not make room for a closer hit.
    objHit(&s, &props[SHOT_HIT_SLOTS], 5.0f, 0, 0);
    for (int i = 0; i < SHOT_HIT_SLOTS; ++i) EXPECT_EQ(s.hits[i].prop, &props[size_t(i)]);
    // A null prop is all it takes to free a slot; the old distance left in it is overwritten by
    // the next hit.
    s.hits[3].prop = nullptr;
    objHit(&s, &props[SHOT_HIT_SLOTS], 5.0f, 0, 0);
    EXPECT_EQ(s.hits[3].prop, &props[SHOT_HIT_SLOTS]);
    EXPECT_FLOAT_EQ(s.hits[3].distance, 5.0f);
}

TEST(SurfaceTypes, TheTableHoldsThirteenClassesAndEndsWithNull) {
    struct Row {
        std::vector<uint16_t> sounds;
        std::vector<uint8_t> impacts;
    };
    // The index is the class number. Class 0 has no sounds and class 5 no impacts, so callers have
    // to expect a count of zero. Classes 4 and 12 share a sound but differ in their impacts.
    const Row rows[] = {{{}, {7}},
                        {{208, 209}, {1}},
                        {{75, 217}, {1}},
                        {{72, 240, 239}, {7}},
                        {{70}, {4, 5, 6}},
                        {{76}, {}},
                        {{74}, {1}},
                        {{220, 185}, {2}},
                        {{231, 230, 224}, {2}},
                        {{212}, {1}},
                        {{120, 221}, {1, 7}},
                        {{69}, {2}},
                        {{70}, {17, 18, 19}}};
    for (int c = 0; c < SURFACE_TYPES; ++c) {
        const SurfaceTypeRecord* r = g_SurfaceTypes[c];
        ASSERT_NE(r, nullptr) << c;
        EXPECT_EQ(std::vector<uint16_t>(r->sounds, r->sounds + r->soundCount), rows[c].sounds) << c;
        EXPECT_EQ(std::vector<uint8_t>(r->impacts, r->impacts + r->impactCount), rows[c].impacts) << c;
    }
    // The table has one entry more than there are classes, so it can also be walked up to the
    // null.
    EXPECT_EQ(g_SurfaceTypes[SURFACE_TYPES], nullptr);
}

TEST(SurfaceTypes, NegativeAndUnknownTexturesAreClassZero) {
    EXPECT_EQ(chrpropSurfaceClass(-1), 0);
    EXPECT_EQ(chrpropSurfaceClass(texGetCompiledTableCount() + 5), 0);
    for (int t = 0; t < texGetCompiledTableCount(); ++t) {
        // The class is the low four bits of the texture's byte. They can hold up to 15 while
        // classes end at 12, so 13, 14 and 15 fall back to class 0; a byte ending in 0xD gives 0,
        // one ending in 0xC gives 12.
        const int raw = texGetClassByte(t) & 0x0F;
        ASSERT_EQ(chrpropSurfaceClass(t), raw > 12 ? 0 : raw) << t;
    }
}

TEST(GlassTolerance, ReadOnceAndHeldBetweenZeroAndTwenty) {
    struct Case {
        const char* value;
        float want;
    };
    // Unset gives the default of 2. Numbers are held to the range from 0 to 20, so -1 becomes 0
    // and 50 becomes 20, while 7.5 passes unchanged.
    const Case cases[] = {{nullptr, 2.0f}, {"", 2.0f}, {"-1", 0.0f}, {"50", 20.0f}, {"7.5", 7.5f}};
    for (const Case& c : cases) {
        testsupport::ScopedSwitch sw("HALVO_GLASS_SHOT_DEPTH_TOLERANCE", c.value);
        EXPECT_FLOAT_EQ(chrobjGlassShotDepthTolerance(), c.want) << (c.value ? c.value : "unset");
    }
}

// A pane (type 42 glass, or type 3) whose one box and quad lie `depth` units down the view axis, shot
// against a limit of 100 (a wall's depth).
TEST(GlassShot, GlassJustBehindTheLimitIsQueuedAtTheLimit) {
    struct Case {
        const char* tolerance;
        uint8_t type;
        int16_t depth;
        bool queued;
    };
    // The default tolerance puts the bound for types 42 and 47 at 100 + 2: a pane at 102 is in,
    // one at 103 is out. Type 3 gets no tolerance and is refused at 102. A setting of -1 brings
    // the bound back to 100, and 50 counts as 20, so 119 is in and 121 is out.
    const Case cases[] = {
        {nullptr, 42, 102, true}, {nullptr, 47, 102, true}, {nullptr, 42, 103, false}, {nullptr, 3, 102, false},
        {nullptr, 3, 99, true},   {"-1", 42, 102, false},   {"50", 42, 119, true},     {"50", 42, 121, false},
    };
    for (const Case& c : cases) {
        testsupport::ScopedSwitch sw("HALVO_GLASS_SHOT_DEPTH_TOLERANCE", c.tolerance);
        proptest::TestModel m(1);
        const size_t q = proptest::quad(m.file, -10, 10, int16_t(-c.depth));
        const size_t list = proptest::quadList(m.file, q);
        // A box one unit thick around the quad, so that the shot meets both the box and the pane.
        const float b[6] = {-10, 10, -10, 10, float(-c.depth) - 0.5f, float(-c.depth) + 0.5f};
        m.box(&m.root, 7, b);
        m.dl(&m.root, list);
        m.resolve();
        ObjectRecord obj{};
        obj.type = c.type;
        obj.model = &m.inst;
        PropRecord prop{};
        prop.type = kPropObject;
        prop.flags = PROPFLAG_ONSCREEN;
        prop.record = &obj;
        ShotRecord s = newShot(5);
        // The shot runs down -z, so a pane at z = -depth is met at a distance of depth.
        s.viewDir = {0.0f, 0.0f, -1.0f};
        s.threshold = 100.0f;
        chrobjShotScanObject(&prop, &s);
        const auto q2 = queued(s);
        ASSERT_EQ(q2.size(), c.queued ? 1u : 0u) << c.type << " at " << c.depth;
        // With nothing queued, the first slot is empty and the checks below have nothing to look
        // at.
        if (!c.queued) continue;
        // Glass behind the limit is pulled forward to it: a pane at 102 is queued at 100. One in
        // front keeps its own distance, as type 3 does at 99.
        EXPECT_FLOAT_EQ(q2[0].second, std::min(100.0f, float(c.depth))) << c.type << " at " << c.depth;
        EXPECT_EQ(s.hits[0].hitPart, 7u);
        // The glass types are queued as hits without damage, so they spend no budget; type 3 does.
        EXPECT_EQ(s.hits[0].doDamage, c.type == 3 ? 1u : 0u);
        EXPECT_EQ(s.hits[0].model, &m.inst);
    }
}

TEST(ForcedGuardHits, TheScriptParsesUpToItsFirstMalformedItem) {
    struct Case {
        const char* script;
        std::vector<std::vector<int32_t>> events; // frame, chrnum, target, hand
    };
    // An item is frame:chrnum:target with an optional hand, -1 when left out. The target is a
    // number, decimal or hex, or a name: gun is 100, hat is 110, the same as 0x6e. Spaces, tabs
    // and commas separate items. The bad chrnum x ends the third script, so its valid last item is
    // lost too, and the ninth item of the last script is dropped because eight are kept.
    const Case cases[] = {
        {"10:3:gun 20:4:hat:1", {{10, 3, 100, -1}, {20, 4, 110, 1}}},
        {"5:1:0x6e,\t6:2:101", {{5, 1, 110, -1}, {6, 2, 101, -1}}},
        {"1:2:gun 3:x:hat 4:5:gun", {{1, 2, 100, -1}}},
        {"1:1:1 2:2:2 3:3:3 4:4:4 5:5:5 6:6:6 7:7:7 8:8:8 9:9:9",
         {{1, 1, 1, -1}, {2, 2, 2, -1}, {3, 3, 3, -1}, {4, 4, 4, -1}, {5, 5, 5, -1}, {6, 6, 6, -1}, {7, 7, 7, -1},
          {8, 8, 8, -1}}},
    };
    for (const Case& c : cases) {
        testsupport::ScopedSwitch sw("HALVO_AUTO_GUARD_HIT_SCRIPT", c.script);
        chrpropParseForcedGuardHits();
        std::vector<std::vector<int32_t>> got;
        // The count is the bound: entries past it are no part of this script's result.
        for (int i = 0; i < s_autoGuardHitCount; ++i) {
            const AutoGuardHitEvent& e = s_autoGuardHitEvents[i];
            got.push_back({e.frame, e.chrnum, e.target, e.hand});
        }
        EXPECT_EQ(got, c.events) << c.script;
    }
}

TEST(ForcedGuardHits, WithoutAScriptOneEventComesFromTheSingleSwitches) {
    struct Case {
        const char *script, *frame, *chrnum, *target;
        int32_t count;
    };
    // A script of 0 counts as no script, and the single switches then give one event. A frame of
    // -1 or an unknown target name gives none.
    const Case cases[] = {
        {"0", "12", "2", "hat", 1},
        {nullptr, "12", "2", "gun", 1},
        {"", "-1", "2", "gun", 0},
        {nullptr, "12", "2", "nothing", 0},
    };
    for (const Case& c : cases) {
        // The hand switch is set to null on purpose, so that a value in the environment cannot
        // replace the default of -1 expected below.
        testsupport::ScopedSwitch a("HALVO_AUTO_GUARD_HIT_SCRIPT", c.script), b("HALVO_AUTO_GUARD_HIT_FRAME", c.frame),
            d("HALVO_AUTO_GUARD_HIT_CHRNUM", c.chrnum), e("HALVO_AUTO_GUARD_HIT_TARGET", c.target),
            f("HALVO_AUTO_GUARD_HIT_HAND", nullptr);
        chrpropParseForcedGuardHits();
        ASSERT_EQ(s_autoGuardHitCount, c.count) << c.target;
        if (c.count) {
            EXPECT_EQ(s_autoGuardHitEvents[0].frame, 12);
            EXPECT_EQ(s_autoGuardHitEvents[0].chrnum, 2);
            EXPECT_EQ(s_autoGuardHitEvents[0].hand, -1);
        }
    }
    // The parsed events are globals; clearing the flag and the count keeps the last case from
    // staying behind for later tests.
    s_autoGuardHitInitialized = 0;
    s_autoGuardHitCount = 0;
}

} // namespace
