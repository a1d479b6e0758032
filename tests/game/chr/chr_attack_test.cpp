// Standing and attacking on the fixture stage: the six attack tables, the stand's wall check, the shot
// counts of an attack, breaking off, the roll's slow motion, the end of an attack walk and the grenade
// throw's steps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "formats/anim_format.h"
#include "game/anim/anim.h"
#include "game/chr/chr.h"
#include "game/chr/chr_local.h"
#include "game/chr/chrlv_local.h"
#include "game/gun/gun.h"
#include "game/lv/lv.h"
#include "game/model/model.h"
#include "game/obj/obj.h"
#include "game/prop/prop.h"
#include "game/random/random.h"
#include "game/stan/stan.h"
#include "support/chr_armed_stage.h"
#include "support/chr_body.h"
#include "support/mp_settings.h"
#include "support/gun_stage.h"
#include "support/demo_playing.h"
#include "support/prop_stage.h"
#include "support/switches.h"

namespace {

// Directions in the chr records are whole numbers, 65536 to a full turn. The cases convert with
// kTwoPi: a quarter turn is 16384 and comes back as about 1.5708 radians.
constexpr float kPiChrAttack = 3.14159265f, kTwoPi = 6.2831855f;
// Item numbers for the hands. What a case expects of an item depends on the flags SetUp gives it:
// with these the pistol is set up as single-shot and the rifle as automatic.
constexpr int32_t kPistolChrAttack = 4, kRifleChrAttack = 10, kLauncherA = 24, kLauncherB = 25, kGrenade = 26;

// ---- The six tables ----

TEST(ChrAttackTables, EachTableHasItsGroupsAndEverySlotAPlayableRecord) {
    // This case runs without the fixture, so it prepares the tables itself before taking any
    // pointers from them.
    chrProgramTablesReset();
    const struct {
        const char* name;
        ChrAnimGroup** table;
        size_t groups;
    } tables[] = {
        {"pistol", ptr_pistol_firing_animation_groups, 6},
        {"doubles", ptr_doubles_firing_animation_groups, 3},
        {"rifle", ptr_rifle_firing_animation_groups, 5},
        {"crouched pistol", ptr_crouched_pistol_firing_animation_groups, 3},
        {"crouched doubles", ptr_crouched_doubles_firing_animation_groups, 3},
        {"crouched rifle", ptr_crouched_rifle_firing_animation_groups, 3},
    };
    for (const auto& t : tables) {
        SCOPED_TRACE(t.name);
        // Many slots point at the same group, so distinct pointers are collected. The final count
        // then fails both when two groups are merged and when one is needlessly duplicated.
        std::set<const ChrAnimGroup*> groups;
        for (int slot = 0; slot < CHR_FIRING_GROUP_SLOTS; ++slot) {
            const ChrAnimGroup* g = t.table[slot];
            ASSERT_NE(g, nullptr) << slot;
            groups.insert(g);
            int n = 0;
            // A group carries no length: a record whose animation is 0 ends it. A group without
            // that record would send this loop past its end.
            for (const AttackAnimRecord* r = g->entries; r->animation; ++r, ++n) {
                // std::find gives the end pointer when the value is missing, so being unequal to
                // the end means the animation is in the list.
                EXPECT_NE(std::find(animfmt::kList1, animfmt::kList1 + animfmt::kList1Entries, uint64_t(r->animation)),
                          animfmt::kList1 + animfmt::kList1Entries)
                    << std::hex << r->animation;
                EXPECT_TRUE(r->startframe < r->endframe && r->firestart < r->fireend) << std::hex << r->animation;
            }
            EXPECT_TRUE(n >= 1 && n <= 4) << slot << ": " << n;
        }
        EXPECT_EQ(groups.size(), t.groups);
    }
    // The first record of the standing one-handed table.
    const AttackAnimRecord& r = ptr_pistol_firing_animation_groups[0]->entries[0];
    // The values stand in the order the record declares its fields, and the comparison is byte for
    // byte, so even a small rounding change in one of the angles fails. A field added or moved in
    // AttackAnimRecord means rewriting this list.
    const AttackAnimRecord want = {0x60D4, 26, 0, 0, 12, 140, 58, 92, 60, 79, 20, 120,
                                   0.872665f, -0.698132f, 0.698132f, -0.698132f, 0, 0};
    EXPECT_EQ(std::memcmp(&r, &want, sizeof want), 0);
    // The rifle's frontal groups (sectors 0-9 and 22-31) hold 0x318.
    for (int slot = 0; slot < CHR_FIRING_GROUP_SLOTS; ++slot) {
        // The slots run once around the chr, so 0-9 and 22-31 meet at slot 0. The ten slots on one
        // side and ten on the other are checked, while the twelve between them may lack the
        // record.
        if (slot >= 10 && slot <= 21) continue;
        const ChrAnimGroup* g = ptr_rifle_firing_animation_groups[slot];
        bool has = false;
        for (const AttackAnimRecord* e = g->entries; e->animation; ++e) has |= e->animation == 0x318;
        EXPECT_TRUE(has) << slot;
    }
}

// ---- The stand's wall check over given distances ----

// The replay trace's event labels of what ran, with the trace on during a playback.
struct TraceCapture {
    // Members are built before the constructor body runs, so both switches are already set when
    // the playback starts. They stay set for as long as the object lives.
    testsupport::ScopedSwitch on{"HALVO_TRACE_RAMROM_CHR_ACTION", "1"};
    testsupport::ScopedSwitch budget{"HALVO_TRACE_RAMROM_CHR_ACTION_BUDGET", "-1"};
    TraceCapture() {
        // The playback restores its own generator state; the cases draw from the one they set.
        const uint64_t seed = g_randomSeed;
        testsupport::setDemoPlaying(true);
        g_randomSeed = seed;
        // GoogleTest allows one stderr capture at a time, and this one is ended only by labels().
        // Each TraceCapture therefore needs exactly one call to labels() before the next is made;
        // the call also ends the playback.
        testing::internal::CaptureStderr();
    }
    std::vector<std::string> labels() {
        const std::string log = testing::internal::GetCapturedStderr();
        testsupport::setDemoPlaying(false);
        std::vector<std::string> out;
        // A label runs from just after "event=", which is six characters long, to the next space.
        // From "event=tickstand_sleep " comes "tickstand_sleep". Labels are kept in log order,
        // with repeats, so comparing the vectors also checks the order of the draws.
        for (size_t at = log.find("event="); at != std::string::npos; at = log.find("event=", at + 1))
            out.push_back(log.substr(at + 6, log.find(' ', at) - at - 6));
        return out;
    }
};

using testsupport::peekRandom;

// The eight distances go around the chr in eighths of a turn: index 0 is ahead, 2 and 6 are the
// sides and 4 is behind. The result is the index to turn to, or -1 to stay. Each expected result
// is worked out beforehand from the draws that the call is about to consume.
TEST(ChrStandWall, TheChoiceFollowsTheSortedDistancesAndItsDraws) {
    struct Case {
        const char* name;
        float d[8];
        // The direction for each outcome of the first draw mod 3 (and of a second one when the first fails).
        const char* firstLabel;
        int turnAbout; // -1: the first draw does not turn about
        // The three farthest directions in sorted order, nearest of them first, because the draw
        // mod 3 indexes them. For the corridor, 424, 425 and 1000 give {3, 5, 4}, so a remainder
        // of 2 means straight behind.
        int farthest[3];
        bool secondDraw;
    };
    const Case cases[] = {
        // Ahead 300, all else open: behind is the fifth-nearest (ties keep the lower index).
        {"behind fifth-nearest", {300, 1000, 1000, 1000, 1000, 1000, 1000, 1000}, "tickstand_wall_front_choice", 4,
         {5, 6, 7}, true},
        {"behind fourth-nearest", {300, 1000, 400, 1000, 800, 1000, 400, 1000}, "tickstand_wall_front_choice", 4,
         {3, 5, 7}, true},
        // Down a corridor toward its end wall: behind is the farthest, so no first chance.
        {"behind farthest", {250, 354, 300, 424, 1000, 425, 300, 354}, "tickstand_wall_fallback_choice", -1,
         {3, 5, 4}, false},
        {"nearest to the side", {450, 250, 300, 1000, 1000, 1000, 1000, 400}, "tickstand_wall_side_choice", -1,
         {4, 5, 6}, false},
    };
    ChrRecord chr{};
    for (const Case& c : cases) {
        for (uint64_t seed = 1; seed <= 12; ++seed) {
            SCOPED_TRACE(std::string(c.name) + " seed " + std::to_string(seed));
            randomSetSeed(seed);
            // Peeking leaves the generator where it was, so the choice below gets these same two
            // numbers. This has to come after seeding and before the call.
            const std::vector<uint32_t> r = peekRandom(2);
            int want;
            std::vector<std::string> labels = {c.firstLabel};
            // In the first two cases a first draw divisible by 3 turns the chr about and ends the
            // choice. Otherwise a second draw picks among the farthest and adds its own label. The
            // other two cases use the first draw directly for that pick.
            if (c.turnAbout >= 0 && r[0] % 3 == 0) {
                want = c.turnAbout;
            } else if (c.secondDraw) {
                want = c.farthest[r[1] % 3];
                labels.push_back("tickstand_wall_fallback_choice");
            } else {
                want = c.farthest[r[0] % 3];
            }
            TraceCapture trace;
            EXPECT_EQ(chrlvStandWallChoice(&chr, c.d), want);
            EXPECT_EQ(trace.labels(), labels);
        }
    }
    // No draw at all: ahead far enough, a crowded spot (the farthest), or nothing to turn from.
    const struct {
        const char* name;
        float d[8];
        int want;
    } plain[] = {
        {"ahead 490", {490, 10, 10, 10, 10, 10, 10, 10}, -1},
        {"fifth-nearest under 200", {100, 150, 120, 900, 190, 199, 130, 180}, 3},
        {"nearest at a quarter turn", {450, 1000, 250, 1000, 1000, 1000, 300, 400}, -1},
    };
    for (const auto& c : plain) {
        SCOPED_TRACE(c.name);
        TraceCapture trace;
        // Read after the trace has started, so that any draws made while starting the playback are
        // not charged to the choice.
        const uint64_t before = pcRandomGetNextCallCount();
        EXPECT_EQ(chrlvStandWallChoice(&chr, c.d), c.want);
        EXPECT_EQ(pcRandomGetNextCallCount(), before);
        EXPECT_TRUE(trace.labels().empty());
    }
}

// ---- On the fixture stage ----

class ChrAttack : public testsupport::ChrArmedStage {
protected:
    void SetUp() override {
        ChrArmedStage::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so without this check
        // the code below would go on with a half-built stage.
        if (HasFatalFailure()) return;
        setItemFlags(kPistolChrAttack, 0x300);
        setItemFlags(kRifleChrAttack, 0x200, 0);
        setItemFlags(kLauncherA, 0x300);
        setItemFlags(kLauncherB, 0x300);
        // The player starts far down the z axis, and cases that need him nearer move him. With a
        // timer delta of 1, one call of a tick function stands for one tick.
        player_.pos = {0.0f, 0.0f, 5000.0f};
        g_GlobalTimerDelta = 1.0f;
    }
    ChrRecord* createHolding(int32_t item0, int32_t item1) { return ChrArmedStage::createHolding({item0, item1}); }
    static float frame(ChrRecord* chr) { return objecthandlerGetModelField28(chr->model); }
};

TEST_F(ChrAttack, AStandingChrNearTheEndWallTurnsAsItsDrawsSay) {
    // 250 units from the end wall of the corridor, facing it: ahead, the sides and the diagonals are
    // near, behind is open, so the fallback picks one of the three farthest: behind or a back diagonal.
    for (uint64_t seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE(seed);
        ChrRecord* chr = create(0.0f, 250.0f, kPiChrAttack);
        ASSERT_NE(chr, nullptr);
        chr->action = uint8_t(ChrAction::STAND);
        chr->act_stand = StandAction{};
        // The check runs once per request: the tick clears this field whether or not the chr
        // turns. The sleep count is set to 0 so that the very first tick acts instead of waiting.
        chr->act_stand.checkwall = 1;
        chr->sleep = 0;
        randomSetSeed(seed);
        // The sleep takes the first draw and the wall choice the second. The new sleep is 14 to 18
        // ticks; a first draw of 7, for example, gives 14 + 2 = 16.
        const std::vector<uint32_t> r = peekRandom(2);
        TraceCapture trace;
        chrlvTickStand(chr);
        EXPECT_EQ(trace.labels(), (std::vector<std::string>{"tickstand_sleep", "tickstand_wall_fallback_choice"}));
        EXPECT_EQ(chr->sleep, int8_t(14 + r[0] % 5));
        EXPECT_EQ(chr->act_stand.checkwall, 0);
        // Face type 0x10 means that face_id holds a fixed direction in 65536ths of a turn.
        ASSERT_EQ(chr->act_stand.face_type, 0x10);
        const float faced = float(chr->act_stand.face_id) * kTwoPi / 65536.0f;
        // Whether the chr now faces the i-th eighth of a turn from where it faced.
        auto faces = [&](int i) { return std::fabs(std::remainder(faced - kPiChrAttack - float(i) * kPiChrAttack / 4.0f, kTwoPi)) < 1e-3f; };
        // Behind is the farthest and so sorts last, at remainder 2. The two back diagonals are
        // almost equally far, so their order is left open and either is accepted.
        if (r[1] % 3 == 2) { EXPECT_TRUE(faces(4)) << "turned about: " << faced; }
        else EXPECT_TRUE(faces(3) || faces(5)) << faced;
        release(chr);
    }
    // With chrflags 0x80 the check is only cleared.
    ChrRecord* chr = create(0.0f, 250.0f, kPiChrAttack);
    chr->action = uint8_t(ChrAction::STAND);
    chr->act_stand = StandAction{};
    chr->act_stand.checkwall = 1;
    chr->chrflags |= ChrFlag::NO_WALL_CHECK;
    randomSetSeed(3);
    const uint64_t before = pcRandomGetNextCallCount();
    chrlvTickStand(chr);
    EXPECT_EQ(pcRandomGetNextCallCount() - before, 1u) << "the sleep alone";
    EXPECT_EQ(chr->act_stand.checkwall, 0);
    EXPECT_EQ(chr->act_stand.face_type, 0);
    release(chr);
}

TEST_F(ChrAttack, AFacingOrderTurnsOnTheSpotUntilTheChrFacesTheDirection) {
    struct Case {
        const char* name;
        int32_t items[2];
        float quarterTurns; // the ordered direction from the facing
        uint32_t anim;      // 0: no turn
        int32_t mirror;     // -1: drawn
    };
    const Case cases[] = {
        {"unarmed, a quarter turn", {-1, -1}, 1.0f, 0x8204, -1},
        {"a rifle in hand 1", {-1, kRifleChrAttack}, 1.0f, 0x4018, 1},
        {"within 20 degrees", {-1, -1}, 0.2f, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChrRecord* chr = createHolding(c.items[0], c.items[1]);
        chrlvStartStandAction(chr, 0);
        chr->sleep = 0;
        // The third case orders 0.2 of a quarter turn, which is 18 degrees and just inside the 20
        // the chr accepts without turning.
        const float target = c.quarterTurns * kPiChrAttack / 2.0f; // facing +z (yaw 0)
        chr->act_stand.face_type = 0x10;
        chr->act_stand.face_id = int32_t(target * 65536.0f / kTwoPi);
        randomSetSeed(11);
        // The low bit of the next draw decides the mirroring for an unarmed chr. A rifle in hand 1
        // fixes it at 1, and no draw is traced.
        const uint32_t flip = peekRandom(1)[0] & 1;
        TraceCapture trace;
        chrlvTickStand(chr);
        const std::vector<std::string> labels = trace.labels();
        if (!c.anim) {
            EXPECT_EQ(chr->act_stand.reaim, 0);
            EXPECT_EQ(chr->act_stand.face_type, 0) << "a one-off direction within reach is done";
            release(chr);
            continue;
        }
        // No sleep label is expected although sleep is 0: starting a turn comes without the sleep
        // draw, which is why the flip can be predicted from the very first number.
        EXPECT_EQ(labels, c.mirror < 0 ? std::vector<std::string>{"tickstand_reaim_unarmed_flip"}
                                       : std::vector<std::string>{});
        EXPECT_EQ(objecthandlerGetModelAnim(chr->model), chrlvAnim(c.anim));
        EXPECT_EQ(uint32_t(chr->model->flip), c.mirror < 0 ? flip : uint32_t(c.mirror));
        EXPECT_EQ(chr->act_stand.reaim, 1);
        int ticks = 0;
        // The tick that started the turn is not counted. The limit of 200 makes a turn that never
        // finishes fail the checks below instead of hanging the run.
        while (chr->act_stand.reaim && ticks < 200) {
            chrlvTickStand(chr);
            ++ticks;
        }
        EXPECT_EQ(chr->act_stand.reaim, 0);
        EXPECT_EQ(chr->act_stand.face_type, 0);
        // 0.0628 a tick: the last step of a quarter turn snaps onto the direction on the 25th.
        EXPECT_EQ(ticks, 25);
        EXPECT_NEAR(getsubroty(chr->model), target, 1e-3f);
        release(chr);
    }
}

TEST_F(ChrAttack, ShotCountsFollowTheHandsTheFlagsAndTheDraws) {
    struct Case {
        const char* name;
        int32_t items[2];
        uint8_t fire[2];
        int32_t flags;
        int lo, hi;
    };
    const Case cases[] = {
        {"two single-shot pistols", {kPistolChrAttack, kPistolChrAttack}, {1, 1}, 0x0001, 4, 10},
        {"two pistols, one burst", {kPistolChrAttack, kPistolChrAttack}, {1, 1}, 0x0081, 3, 6},
        {"one firing hand, one burst", {kPistolChrAttack, -1}, {1, 0}, 0x0081, 1, 1},
        {"one firing hand", {kPistolChrAttack, -1}, {1, 0}, 0x0001, 2, 5},
        {"a launcher in each hand", {kLauncherA, kLauncherB}, {1, 1}, 0x0001, 2, 2},
        {"one launcher", {kLauncherA, kPistolChrAttack}, {1, 1}, 0x0001, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChrRecord* chr = createHolding(c.items[0], c.items[1]);
        ASSERT_NE(chr, nullptr);
        const bool launcher = c.items[0] == kLauncherA || c.items[1] == kLauncherB;
        for (uint64_t seed = 1; seed <= 100; ++seed) {
            randomSetSeed(seed);
            // The record, the next hand, then the shot draws.
            const std::vector<uint32_t> r = peekRandom(4);
            int want = c.lo;
            if (!launcher) {
                const bool burst = (c.flags & 0x0080) != 0;
                // A firing hand gets 2 to 5 shots, so two hands get 4 to 10. With flag 0x0080 the
                // first count is a fixed 1 and takes no draw, so the second hand's draw moves up
                // from r[3] to r[2] and the total is 3 to 6. Launchers skip this: one shot for
                // each.
                want = burst ? 1 : 2 + int(r[2] % 4);
                if (c.fire[0] && c.fire[1]) want += 2 + int(r[burst ? 2 : 3] % 4);
            }
            chrlvInitActAttack(chr, ptr_doubles_firing_animation_groups, 0, c.fire, c.flags, 0, 1);
            ASSERT_EQ(chr->action, uint8_t(ChrAction::ATTACK));
            EXPECT_EQ(int(chr->act_attack.maxshots), want) << seed;
            EXPECT_TRUE(want >= c.lo && want <= c.hi) << want;
        }
        release(chr);
    }
    // Each draw of the set-up is traced, in order.
    ChrRecord* chr = createHolding(kPistolChrAttack, kPistolChrAttack);
    const uint8_t both[2] = {1, 1};
    // No seed is set here because the labels do not depend on the values drawn. The four labels
    // match r[0] to r[3] above.
    TraceCapture trace;
    chrlvInitActAttack(chr, ptr_doubles_firing_animation_groups, 0, both, 0x0001, 0, 1);
    EXPECT_EQ(trace.labels(), (std::vector<std::string>{"init_attack_next_anim", "init_attack_unk32",
                                                        "init_attack_unk34", "init_attack_unk34_dual"}));
    EXPECT_EQ(chr->act_attack.singleshot, 1);
    EXPECT_EQ(chr->act_attack.anyautomatic, 0);
    release(chr);
}

TEST_F(ChrAttack, TheAimingOrderNeedsAnAbleArmedChrAndPicksTheTableByTheHands) {
    // A refused order returns 0 and must leave the action as it was, for the empty-handed chr and
    // the dead one alike.
    ChrRecord* unarmed = createHolding(-1, -1);
    EXPECT_EQ(actor_aim_at_actor(unarmed, 0x0001, 0), 0);
    EXPECT_EQ(unarmed->action, uint8_t(ChrAction::INIT));
    release(unarmed);
    ChrRecord* dead = createHolding(kRifleChrAttack, -1);
    dead->action = uint8_t(ChrAction::DEAD);
    EXPECT_EQ(actor_kneel_aim_at_actor(dead, 0x0001, 0), 0);
    EXPECT_EQ(dead->action, uint8_t(ChrAction::DEAD));
    release(dead);
    // A rifle in hand 1: the rifle table, mirrored, that hand firing; the player straight ahead.
    ChrRecord* chr = createHolding(-1, kRifleChrAttack);
    player_.pos = {0.0f, 0.0f, 1000.0f};
    chr->chrflags |= ChrFlag::AIM_AT_BODY_MIDDLE; // never the record of 0x318
    for (uint64_t seed = 1; seed <= 8; ++seed) {
        // Several seeds show that the record, the mirroring and the firing hand do not vary with
        // the draws once 0x318 is ruled out.
        randomSetSeed(seed);
        ASSERT_EQ(actor_aim_at_actor(chr, 0x0001, 0), 1);
        const AttackAction& a = chr->act_attack;
        EXPECT_EQ(a.attackanim->animation, 0x23FC);
        EXPECT_EQ(chr->model->flip, 1);
        EXPECT_EQ(a.firehand[0], 0);
        EXPECT_EQ(a.firehand[1], 1);
        EXPECT_EQ(a.anyautomatic, 1);
        EXPECT_EQ(a.standing, 1);
    }
    ASSERT_EQ(actor_kneel_aim_at_actor(chr, 0x0001, 0), 1);
    EXPECT_EQ(chr->act_attack.standing, 0);
    EXPECT_EQ(chr->act_attack.attackanim, &ptr_crouched_rifle_firing_animation_groups[0]->entries[0]);
    release(chr);
}

TEST_F(ChrAttack, AGuardWhoseGoodShotsStopBreaksOffAfterThirtyTicks) {
    struct Case {
        const char* name;
        int32_t gap; // ticks from the last good shot to the last fire
        bool blending;
        bool breaksOff;
    };
    const Case cases[] = {
        {"30 ticks", 30, false, false},
        {"31 ticks", 31, false, true},
        {"31 ticks while blending in", 31, true, false},
    };
    ChrRecord* chr = createHolding(kPistolChrAttack, -1);
    const uint8_t fire[2] = {1, 0};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        chrlvInitActAttack(chr, ptr_pistol_firing_animation_groups, 0, fire, 0x0001, 0, 1);
        AttackAction& a = chr->act_attack;
        const AttackAnimRecord* r = a.attackanim;
        ASSERT_EQ(a.singleshot, 1);
        // Setting up the attack leaves the model blending from its earlier animation, and a chr
        // does not break off during a blend. Clearing mergeAnim ends the blend, so that only the
        // gap decides.
        if (!c.blending) chr->model->mergeAnim = nullptr;
        const float held = r->firestart + 12.0f; // inside the fire window, before the shot end
        modelSetAnimEndFrame(chr->model, r->shotend);
        modelSetAnimFrame(chr->model, held);
        // The state of a guard who has fired this shot and whose last good one was at tick 1000. A
        // last fire at 1030 is still tolerated; at 1031 he breaks off.
        a.singleshotfired = 1;
        a.lastgoodshot60 = 1000;
        a.lastfire60 = 1000 + c.gap;
        chrlvTickAttackCommon(chr);
        if (c.breaksOff) {
            // Single shots: the shot is played out again from its end, and no more are taken.
            EXPECT_EQ(frame(chr), r->shotend);
            // One past the limit, so the attack counts as used up and no further shot can start.
            EXPECT_EQ(a.shotsfired, a.maxshots + 1);
        } else {
            EXPECT_EQ(frame(chr), held);
            EXPECT_EQ(a.shotsfired, 0);
        }
    }
    release(chr);
}

TEST_F(ChrAttack, AnAttackEndingOnRollRecordTwoOrThreeGoesOnWithRecordOne) {
    for (int rec : {2, 3}) {
        SCOPED_TRACE(rec);
        ChrRecord* chr = createHolding(kRifleChrAttack, -1);
        const uint8_t fire[2] = {1, 0};
        chrlvInitActAttack(chr, ptr_rifle_firing_animation_groups, 0, fire, 0x0001, 0, 1);
        const AttackAnimRecord* special = &attack_roll_animation_table[rec];
        // The ordinary set-up fills in the attack state first, then the action and record are
        // swapped by hand. The animation is started on its own end frame, so a single tick is
        // enough to reach the end of the record.
        chr->action = uint8_t(ChrAction::ATTACKROLL);
        chr->act_attack.attackanim = special;
        modelSetAnimation(chr->model, chrlvAnim(uint32_t(special->animation)), 0, special->endframe, 0.5f, 0.0f);
        modelSetAnimEndFrame(chr->model, special->endframe);
        chrlvTickAttackCommon(chr);
        EXPECT_EQ(chr->action, uint8_t(ChrAction::ATTACKROLL));
        EXPECT_EQ(chr->act_attack.attackanim, &attack_roll_animation_table[1]);
        EXPECT_EQ(frame(chr), attack_roll_animation_table[1].fireend);
        EXPECT_EQ(chrlvAttackBreakOff(chr), 0) << "record 1 is not replaced";
        release(chr);
    }
}

TEST_F(ChrAttack, ARollWithAShortFireWindowPlaysItSlowlyForAWhile) {
    ChrRecord* chr = createHolding(kRifleChrAttack, -1);
    const uint8_t fire[2] = {1, 0};
    chrlvInitActAttack(chr, ptr_rifle_firing_animation_groups, 0, fire, 0x0001, 0, 1);
    // The chr keeps a pointer to this local copy, so the copy has to outlive it; the chr is
    // released before the function returns. Working on a copy also leaves the shared table
    // unchanged for other cases.
    AttackAnimRecord r = *chr->act_attack.attackanim;
    r.firestart = 40.0f;
    r.fireend = 60.0f; // a window of 20 frames: 60 - 2 x 20 ticks of slow motion
    chr->action = uint8_t(ChrAction::ATTACKROLL);
    chr->act_attack.attackanim = &r;
    chr->act_attack.rollfire = 0;
    modelSetAnimEndFrame(chr->model, -1.0f);
    int slow = 0;
    for (int tick = 0; tick < 30; ++tick) {
        // The frame is put back to 45 on every tick, inside the window of 40 to 60, so the roll
        // cannot leave the window and the slow motion can end only by its own count.
        modelSetAnimFrame(chr->model, 45.0f);
        chr->act_attack.lastgoodshot60 = g_GlobalTimer; // on target: no break-off
        chrlvTickAttackCommon(chr);
        // The speed is 0.1 while slowed and 0.5 otherwise. Over 30 ticks that makes 20 slow ones
        // and 10 at normal speed.
        if (modelGetAnimSpeed(chr->model) == 0.1f) ++slow;
        else EXPECT_EQ(modelGetAnimSpeed(chr->model), 0.5f) << tick;
    }
    EXPECT_EQ(slow, 20);
    EXPECT_EQ(chr->hidden & ChrHiddenFlag::FIRE_HAND0, ChrHiddenFlag::FIRE_HAND0);
    release(chr);
}

TEST_F(ChrAttack, AnAttackWalkStopsNearThePlayerOrWhenItsTimeIsUp) {
    struct Case {
        const char* name;
        Coord3d player;
        int32_t maxage;
        int ticksToStop;
    };
    const Case cases[] = {
        {"player within 300 on both axes", {290, 0, 490}, 1000, 1},
        {"player 300 off in x", {300, 0, 300}, 5, 6},
        {"player far", {0, 0, 5000}, 5, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChrRecord* chr = createHolding(kRifleChrAttack, -1);
        player_.pos = c.player;
        chrlvInitActAttackWalk(chr, 0);
        ASSERT_EQ(chr->action, uint8_t(ChrAction::ATTACKWALK));
        chr->act_attackwalk.maxage60 = c.maxage;
        int stopped = -1;
        for (int tick = 1; tick <= 10 && stopped < 0; ++tick) {
            ++g_GlobalTimer;
            // Marking the last good move as now keeps the chr from counting as stuck, which leaves
            // distance and age as the reasons to stop. With a limit of 5, age 5 still walks on and
            // age 6 stops.
            chr->lastmoveok60 = g_GlobalTimer; // moving freely
            chr->moveresult = 0;
            chrlvTickAttackWalk(chr);
            if (chr->action != uint8_t(ChrAction::ATTACKWALK)) stopped = tick;
        }
        EXPECT_EQ(stopped, c.ticksToStop);
        EXPECT_EQ(chr->action, uint8_t(ChrAction::STAND));
        // The walk hands over to a stand that has its wall check requested, so the chr may turn
        // from a wall on its next stand tick.
        EXPECT_EQ(chr->act_stand.checkwall, 1);
        EXPECT_EQ(chr->lastseetarget60, g_GlobalTimer);
        release(chr);
    }
}

TEST_F(ChrAttack, TheGrenadeShowsArmsAndLeavesTheHandAtItsFrames) {
    struct Step {
        float frame;
        bool shown;
        int16_t timer;
        bool released;
    };
    // The steps sit in pairs on both sides of each change: the grenade is shown from frame 20, its
    // fuse is set after frame 60, and it leaves the hand from frame 119. They must run in order,
    // since each builds on the state the one before left.
    const Step fromStart[] = {{19, false, 500, false}, {20, true, 500, false}, {60, true, 500, false},
                              {61, true, 180, false}, {118, true, 180, false}, {119, true, 180, true}};
    ChrRecord* chr = createHolding(kGrenade, -1);
    weapons_[0].base.flags = 0x800;
    weapons_[0].timer = 500;
    chrlvThrowGrenadeAnimationRelated(chr, 0, 0, 1);
    ASSERT_EQ(chr->action, uint8_t(ChrAction::THROWGRENADE));
    for (const Step& s : fromStart) {
        SCOPED_TRACE(s.frame);
        // Lowering the fuse to 100 before the tick shows that it is written back to 180 each time,
        // not just once at frame 61.
        if (s.timer == 180) weapons_[0].timer = 100; // held at a full fuse every tick
        modelSetAnimFrame(chr->model, s.frame);
        chrlvTickThrowGrenade(chr);
        EXPECT_EQ((weapons_[0].base.flags & 0x800) == 0, s.shown);
        EXPECT_EQ(weapons_[0].timer, s.timer == 180 ? 180 : 500);
        EXPECT_EQ((chr->hidden & ChrHiddenFlag::DROP_HELD_ITEMS) != 0, s.released);
    }
    release(chr);
    // A grenade already in hand starts at frame 84: shown and armed on the first tick.
    chr = createHolding(kGrenade, -1);
    // The earlier throw left this weapon shown with its fuse at 180, so both are set back;
    // otherwise the checks below would pass without the tick doing anything.
    weapons_[0].base.flags = 0x800;
    weapons_[0].timer = 500;
    chrlvThrowGrenadeAnimationRelated(chr, 0, 0, 0);
    // Frame 84 lies past both 20 and 60 but before 119, so one tick both shows the grenade and
    // sets its fuse.
    EXPECT_EQ(frame(chr), 84.0f);
    chrlvTickThrowGrenade(chr);
    EXPECT_EQ(weapons_[0].base.flags & 0x800, 0u);
    EXPECT_EQ(weapons_[0].timer, 180);
    release(chr);
}

} // namespace
