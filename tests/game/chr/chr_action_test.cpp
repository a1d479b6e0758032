// The action tick and the simple actions on the loaded fixture stage: sleeping, pausing and the per-tick
// bits, the dead chr's fade, body-fall and animation sounds on the real sound player, the scan that
// tells nearby chrs of a hit or death, and the starters' animation choice by what the hands hold.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "game/anim/anim.h"
#include "game/chr/chr.h"
#include "game/chr/chr_local.h"
#include "game/gun/gun.h"
#include "game/chr/chrlv_local.h"
#include "game/lv/lv.h"
#include "game/model/model.h"
#include "game/music/music.h"
#include "game/obj/obj.h"
#include "game/prop/prop.h"
#include "game/random/random.h"
#include "game/snd/snd.h"
#include "game/stan/stan.h"
#include "platform/al/al.h"
#include "support/chr_armed_stage.h"
#include "support/chr_audio_lines.h"
#include "support/chr_body.h"
#include "support/mp_settings.h"
#include "support/game_sound_player.h"
#include "support/gun_stage.h"
#include "support/k44_difficulty.h"
#include "support/player_standin.h"
#include "support/prop_stage.h"
#include "support/switches.h"
#include "tools/fixture/fixture_audio.h"
#include "tools/fixture/fixture_model.h"

namespace {

constexpr float kPi = 3.14159265f;
// Item numbers. How the chr code treats them here rests on the flag words SetUp gives them: 0x300
// and 0x200 differ in bit 0x100 alone, and the cases below see the first handled as one-handed and
// the second as two-handed.
constexpr int32_t kPistol = 4, kRifle = 10;

// Adds known item flags to the armed stage and puts back the globals these tests write.
// thud_index, the stage's frame count and the difficulty settings outlive a test, so a test that
// changes another such global needs its reset in TearDown too.
class ChrActions : public testsupport::ChrArmedStage {
protected:
    void SetUp() override {
        ChrArmedStage::SetUp();
        // A failed ASSERT in the base SetUp returns from that function alone, so without this
        // check the lines below would go on with a stage that is not there.
        if (HasFatalFailure()) return;
        setItemFlags(kPistol, 0x300);
        setItemFlags(kRifle, 0x200);
        thud_index = 0;
    }
    void TearDown() override {
        g_StageFramesRun = 0;
        thud_index = 0;
        testsupport::k44Reset();
        ChrArmedStage::TearDown();
    }
    // Animations are named by their byte offset from the start of the loaded table, so an offset
    // turns into a header pointer only while ptr_animation_table is set.
    static AnimHeader* anim(uint32_t offset) { return reinterpret_cast<AnimHeader*>(ptr_animation_table + offset); }
    // Compares header pointers: it tells which animation is on, not its frame, speed or mirroring,
    // which the tests check apart.
    static bool plays(ChrRecord* chr, uint32_t offset) { return objecthandlerGetModelAnim(chr->model) == anim(offset); }
};

// ---- The action tick ----

TEST_F(ChrActions, TheTickSleepsPausesOrRunsTheListAndTheAction) {
    struct Case {
        const char* name;
        int32_t step;
        uint32_t flags;
        int8_t sleepAfter;
        int32_t timerAfter;
        bool ran;
    };
    // The clock step is taken off the sleep count: 5 - 2 leaves 3 and the chr sleeps on, while 5 -
    // 6 passes zero, is stored as 0 and lets the list run. The timer gains the step even on a tick
    // slept through, so the second row expects 2.
    const Case cases[] = {
        {"a paused frame changes nothing", 0, 0, 5, 0, false},
        {"sleep 5 with step 2 sleeps on", 2, 0, 3, 2, false},
        {"sleep 5 with step 6 runs", 6, 0, 0, 6, true},
        {"tick when hidden runs at once", 2, ChrFlag::CHRFLAG_TICK_WHEN_HIDDEN, 0, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChrRecord* chr = create(0.0f, 200.0f);
        ASSERT_NE(chr, nullptr);
        chr->action = uint8_t(ChrAction::KNEEL);
        chr->sleep = 5;
        chr->ailist = ailistFindById(1); // label, yield: a run stores offset 3
        // These bits and the values below are set beforehand, so that a tick that runs has
        // something to clear and a tick that does not can be seen to leave them alone.
        chr->hidden |= ChrHiddenFlag::TIMER_RUNNING | ChrHiddenFlag::HEARD_TARGET | ChrHiddenFlag::ACTIVE_LAST_FRAME;
        chr->chrflags |= ChrFlag::NEAR_MISS | c.flags;
        chr->chrseeshot = 7;
        g_ClockTimer = c.step;
        chrlvActionTick(chr);
        EXPECT_EQ(chr->sleep, c.sleepAfter);
        EXPECT_EQ(chr->timer60, c.timerAfter);
        EXPECT_EQ(chr->aioffset, c.ran ? 3 : 0);
        // The per-tick bits last exactly one action tick.
        EXPECT_EQ((chr->hidden & (ChrHiddenFlag::HEARD_TARGET | ChrHiddenFlag::ACTIVE_LAST_FRAME)) == 0, c.ran);
        EXPECT_EQ((chr->chrflags & ChrFlag::NEAR_MISS) == 0, c.ran);
        EXPECT_EQ(chr->chrseeshot, c.ran ? -1 : 7);
        // Gives up this case's chr before the next is created on the same spot.
        disable_sounds_attached_to_player_then_something(chr->prop);
    }
}

TEST_F(ChrActions, AFreshChrStandsOnItsFirstTick) {
    ChrRecord* chr = create(0.0f, 200.0f);
    ASSERT_NE(chr, nullptr);
    // Cleared so that the SNAP_TO_FLOOR seen below must come from the tick itself.
    chr->chrflags = 0;
    // The draw has to be looked at before the tick uses it. It sets the wall count to 180 to 299:
    // a draw of 250 gives 250 % 120 + 180 = 190.
    const uint32_t wall = peekRandom(1)[0];
    chrlvActionTick(chr);
    EXPECT_EQ(chr->action, uint8_t(ChrAction::STAND));
    EXPECT_TRUE(chr->chrflags & ChrFlag::SNAP_TO_FLOOR);
    EXPECT_EQ(chr->act_stand.wallcount, int32_t(wall % 120) + 180);
    EXPECT_EQ(chr->act_stand.turning, 2);
    EXPECT_TRUE(plays(chr, CHR_ANIM_IDLE));
}

// The first tick after the fade starts only starts its count; the next adds the clock step: at count n
// the alpha is (90 - n) x 255 / 90, and at 90 the chr is removed.
TEST_F(ChrActions, ADeadChrFadesOverNinetyTicksAndIsThenRemoved) {
    // The quotient is cut to a whole number: at 45 it is 45 x 255 / 90 = 127.5, stored as 127, and
    // at 89 it is 2.8, stored as 2. At 90 the formula would give 0, but the chr is marked for
    // removal and its alpha reads 255.
    struct Case {
        int32_t count;
        uint8_t alpha;
        bool removed;
    } cases[] = {{0, 255, false}, {30, 170, false}, {45, 127, false}, {89, 2, false}, {90, 255, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        ChrRecord* chr = create(0.0f, 200.0f);
        ASSERT_NE(chr, nullptr);
        chrlvActorFadeAway(chr);
        ASSERT_EQ(chr->act_dead.fadecount, -1);
        // A large step here shows that the starting tick does not count it: the count goes from
        // -1, not yet started, to 0 and not to 45.
        g_ClockTimer = 45;
        chrlvActionTick(chr); // counting starts
        ASSERT_EQ(chr->act_dead.fadecount, 0);
        EXPECT_EQ(chr->fadealpha, 255);
        // The count now stands at 0, so one step of the wanted size reaches it in a single tick.
        g_ClockTimer = c.count;
        chrlvActionTick(chr);
        EXPECT_EQ(chr->act_dead.fadecount, c.count);
        EXPECT_EQ(chr->fadealpha, c.alpha);
        EXPECT_EQ((chr->hidden & ChrHiddenFlag::REMOVE) != 0, c.removed);
        // Fading away again is no new start.
        chrlvActorFadeAway(chr);
        EXPECT_EQ(chr->act_dead.fadecount, c.count);
    }
}

TEST_F(ChrActions, AnArghEndsInAStandThatChecksForWalls) {
    struct Case {
        uint32_t animation;
        int8_t sleep;
    };
    for (const Case& c : {Case{CHR_ANIM_FALL_FORWARD, 26}, Case{CHR_ANIM_STAGGER, 16}}) {
        SCOPED_TRACE(c.animation);
        ChrRecord* chr = create(0.0f, 200.0f);
        ASSERT_NE(chr, nullptr);
        modelSetAnimation(chr->model, anim(c.animation), 0, 39.0f, 0.5f, 0.0f);
        // The animation was started at frame 39, so an end frame of 20 already lies behind it and
        // the first tick finds it finished.
        modelSetAnimEndFrame(chr->model, 20.0f);
        chr->action = uint8_t(ChrAction::ARGH);
        chr->act_argh.observer = 0;
        g_GlobalTimer = 1234;
        chrlvTickArgh(chr);
        EXPECT_EQ(chr->action, uint8_t(ChrAction::STAND));
        EXPECT_EQ(chr->sleep, c.sleep);
        EXPECT_EQ(chr->act_stand.checkwall, 1);
        // Ending the reaction also records the player as just seen: the time, the position and the
        // tile are stored together. The odd timer value 1234 shows that the time is taken from
        // g_GlobalTimer.
        EXPECT_EQ(chr->lastseetarget60, 1234);
        EXPECT_EQ(chr->lastseetargetpos.z, player_.pos.z);
        EXPECT_EQ(chr->lastseetargettile, room1_);
        disable_sounds_attached_to_player_then_something(chr->prop);
    }
}

TEST_F(ChrActions, APostponedHitIsAppliedWhenTheAnimationEnds) {
    ChrRecord* chr = create(0.0f, 200.0f);
    ASSERT_NE(chr, nullptr);
    modelSetAnimation(chr->model, anim(CHR_ANIM_STAGGER), 0, 10.0f, 0.5f, 0.0f);
    chr->action = uint8_t(ChrAction::PREARGH);
    // The hit's values wait in the action record until the animation ends; the 3 is the part that
    // was hit.
    chr->act_preargh = PreArghAction{{0.5f, 0.0f, -1.0f}, 2.0f, 3, 4};
    // The animation stands at frame 10: an end frame of 30 is still ahead, so the hit has to wait,
    // and the later 5 is already passed.
    modelSetAnimEndFrame(chr->model, 30.0f);
    chrlvTickPreArgh(chr);
    EXPECT_EQ(chr->action, uint8_t(ChrAction::PREARGH)) << "not before its frame";
    modelSetAnimEndFrame(chr->model, 5.0f);
    chrlvTickPreArgh(chr);
    // The stored hit on part 3 starts one of that part's reactions.
    EXPECT_EQ(chr->action, uint8_t(ChrAction::ARGH));
    // Which reaction starts is left open; the test accepts three animations, so it does not depend
    // on the state of the random generator.
    EXPECT_TRUE(plays(chr, 0x1F84) || plays(chr, 0x2134) || plays(chr, CHR_ANIM_FALL_FORWARD));
}

// ---- Sounds, on the sound player with SDL's dummy driver ----

class ChrActionSounds : public ChrActions {
protected:
    void SetUp() override {
        ChrActions::SetUp();
        ASSERT_TRUE(testsupport::gameSoundPlayerStart());
    }
    // Undoes SetUp in reverse: the sound player stops while the stage it was started on is still
    // there.
    void TearDown() override {
        testsupport::gameSoundPlayerStop();
        ChrActions::TearDown();
    }
};

TEST_F(ChrActionSounds, BodyFallSoundsCycleThroughElevenWhoeverFalls) {
    // Sound numbers are one above the bank's index, so these are sounds 123 and 133, the two ends
    // of the run of eleven. Were they one and the same entry, the expected list could not tell the
    // end of the cycle from its start.
    ASSERT_NE(g_musicSfxBufferPtr->instruments[0]->sounds[122], g_musicSfxBufferPtr->instruments[0]->sounds[132]);
    ChrRecord* a = create(-100.0f, 200.0f);
    ChrRecord* b = create(100.0f, 200.0f);
    ASSERT_TRUE(a && b);
    for (ChrRecord* chr : {a, b}) {
        modelSetAnimation(chr->model, anim(CHR_ANIM_FALL_DOWN), 0, 10.0f, 0.5f, 0.0f);
        chr->action = uint8_t(ChrAction::DIE);
        // At frame 10 the first thud frame, 5, is passed and the second, 60, is not, so one tick
        // owes each chr a single thud.
        chr->act_die = DieAction{0, 5.0f, 60.0f, 0.0f, 0.0f, {}};
    }
    // The index is shared by the falling chrs and stands at its last value. The first to fall
    // plays 123 + 10 = 133 and wraps it to 0, the second plays 123 and leaves it at 1.
    thud_index = 10;
    EXPECT_EQ(testsupport::placedSoundNumbers([&] {
                  chrlvTickDie(a);
                  chrlvTickDie(b);
              }),
              (std::vector<int32_t>{133, 123}));
    EXPECT_EQ(thud_index, 1);
    for (ChrRecord* chr : {a, b}) {
        // A thud frame is set to -1 once its sound has played, which keeps later ticks from
        // playing it again; the second is still waiting.
        EXPECT_EQ(chr->act_die.thudframe1, -1.0f);
        EXPECT_EQ(chr->act_die.thudframe2, 60.0f);
    }
}

TEST_F(ChrActionSounds, TheAnimationSoundPlaysOnceOnAnEvenFrameNearThePlayer) {
    // An animation order names its animation by index into animation_table_ptrs1, not by table
    // offset, so the index is found by looking for the entry that holds the header's address.
    int32_t index = -1;
    for (int32_t i = 0; i < ANIM_PTRS1_ENTRIES; ++i)
        if (animation_table_ptrs1[i] == uint64_t(uintptr_t(anim(CHR_ANIM_WITH_SOUND)))) index = i;
    ASSERT_GE(index, 0);
    struct Case {
        const char* name;
        int32_t framesRun;
        float playerDistance;
        bool sound;
    };
    // The rows change one condition at a time. They place the hearing limit between 500 and 900
    // units without fixing where it lies.
    const Case cases[] = {
        {"even frame, near", 10, 500.0f, true},
        {"odd frame", 11, 500.0f, false},
        {"player too far", 10, 900.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChrRecord* chr = create(0.0f, 100.0f);
        ASSERT_NE(chr, nullptr);
        player_.pos = {0.0f, 0.0f, 100.0f + c.playerDistance};
        chr->chrflags |= ChrFlag::ANIM_SOUND_PLAYED; // the order clears it
        chrlvPerformAnimationForActor(chr, index, 45.0f, -1.0f, 0x04, 0.0f);
        ASSERT_EQ(chr->action, uint8_t(ChrAction::ANIM));
        g_StageFramesRun = c.framesRun;
        EXPECT_EQ(testsupport::placedSoundNumbers([&] { chrlvTickAnim(chr); }),
                  c.sound ? std::vector<int32_t>{257} : std::vector<int32_t>{});
        // The flag is set whether or not a sound came out: the one chance is spent even on an odd
        // frame or with the player too far away.
        EXPECT_TRUE(chr->chrflags & ChrFlag::ANIM_SOUND_PLAYED);
        // Never retried, even when the frame count turns even and the player near.
        g_StageFramesRun = 20;
        player_.pos = {0.0f, 0.0f, 200.0f};
        EXPECT_TRUE(testsupport::placedSoundNumbers([&] { chrlvTickAnim(chr); }).empty());
        disable_sounds_attached_to_player_then_something(chr->prop);
    }
}

// ---- Observers ----

TEST_F(ChrActions, AVictimTellsFourNearbyChrsATick) {
    // Slot 0 the victim (facing away from itself), then nine observers facing it.
    std::vector<ChrRecord*> chrs;
    // Slot 0 is given up first so that the victim, created next, takes it. The slot numbers
    // expected below rest on this, and the assert on g_ChrSlots[0] checks it.
    disable_sounds_attached_to_player_then_something(g_ChrSlots[0].prop);
    chrs.push_back(create(0.0f, 300.0f, kPi));
    for (int i = 0; i < 9; ++i) {
        const float x = -200.0f + 50.0f * float(i);
        // Turns the observer towards the victim 200 units further along z. To the right of it
        // atan2 is negative, and a full turn is added to keep the yaw from 0 to 2 pi: at x = 50,
        // -0.245 becomes 6.038.
        chrs.push_back(create(x, 100.0f, std::atan2(0.0f - x, 200.0f) + (x > 0.0f ? 2.0f * kPi : 0.0f)));
    }
    for (ChrRecord* c : chrs) ASSERT_NE(c, nullptr);
    ASSERT_EQ(chrs[0], &g_ChrSlots[0]);
    ChrRecord* victim = chrs[0];
    victim->action = uint8_t(ChrAction::DIE);
    victim->act_die.observer = 0;
    // The victim's own slot is walked too and counts among the four of the first tick.
    const std::vector<int> told[3] = {{1, 2, 3}, {4, 5, 6, 7}, {8, 9}};
    // The observer field holds the slot the next tick starts from. Slots 0 to 3 leave 4, slots 4
    // to 7 leave 8, and the third tick finds just 8 and 9 before it reaches the end of the slots
    // and leaves their count.
    const int32_t resumeAt[3] = {4, 8, g_NumChrSlots};
    for (int tick = 0; tick < 3; ++tick) {
        SCOPED_TRACE(tick);
        // Wiped before each scan, so that the list below holds the chrs told on this tick and not
        // those told earlier.
        for (ChrRecord* c : chrs) c->chrseedie = -1;
        // The second argument chooses what is told: 1 reports a death through chrseedie, 0 a hit
        // through chrseeshot, as the next test does.
        chrlvIterateGuardSeeShotDie(victim, 1);
        std::vector<int> saw;
        for (int i = 0; i < int(chrs.size()); ++i)
            if (chrs[i]->chrseedie == victim->chrnum) saw.push_back(i);
        EXPECT_EQ(saw, told[tick]);
        // The scan must not leave this bit behind on the victim or on an observer, told or not.
        for (ChrRecord* c : chrs) EXPECT_FALSE(c->hidden & ChrHiddenFlag::NO_COLLISION_TESTS);
        EXPECT_EQ(victim->act_die.observer, resumeAt[tick]);
    }
}

TEST_F(ChrActions, AnObserverSeesWithinAHundredDegreesOfItsFacing) {
    struct Case {
        float degrees; // the observer's facing away from the victim
        bool sees;
    };
    for (const Case& c : {Case{0.0f, true}, Case{99.0f, true}, Case{-99.0f, true}, Case{101.0f, false},
                          Case{180.0f, false}}) {
        SCOPED_TRACE(c.degrees);
        // The victim lies straight ahead (+z) of the observer.
        float yaw = -c.degrees * kPi / 180.0f;
        // Yaws are kept from 0 to 2 pi: 99 degrees gives -1.728, which becomes 4.555.
        if (yaw < 0.0f) yaw += 2.0f * kPi;
        ChrRecord* observer = create(0.0f, 100.0f, yaw);
        ChrRecord* victim = create(0.0f, 400.0f);
        ASSERT_TRUE(observer && victim);
        victim->action = uint8_t(ChrAction::ARGH);
        // The scan is started at the observer's own slot, so chrs in earlier slots cannot use up
        // the four it handles in one call.
        victim->act_argh.observer = int32_t(observer - g_ChrSlots);
        chrlvIterateGuardSeeShotDie(victim, 0);
        EXPECT_EQ(observer->chrseeshot, c.sees ? victim->chrnum : -1);
        EXPECT_EQ(observer->chrseedie, -1);
        disable_sounds_attached_to_player_then_something(observer->prop);
        disable_sounds_attached_to_player_then_something(victim->prop);
    }
}

// ---- Starters ----

TEST_F(ChrActions, StandSleepsForTheDelayAtThePlaySpeedUpTo127) {
    // The delay is divided by the play speed and capped at 127, the most the signed byte holds: 32
    // / 2 = 16, while 300 / 1 would not fit.
    struct Case {
        int32_t delay;
        float playSpeed;
        int8_t sleep;
    };
    for (const Case& c : {Case{300, 1.0f, 127}, Case{32, 2.0f, 16}, Case{16, 1.0f, 16}}) {
        SCOPED_TRACE(c.delay);
        ChrRecord* chr = create(0.0f, 200.0f);
        ASSERT_NE(chr, nullptr);
        modelSetAnimPlaySpeed(chr->model, c.playSpeed, 0.0f);
        // A leftover aim angle, there to show that standing clears it.
        chr->aimangles[5] = 0.3f;
        chrlvStartStandAction(chr, c.delay);
        EXPECT_EQ(chr->sleep, c.sleep);
        EXPECT_EQ(chr->action, uint8_t(ChrAction::STAND));
        EXPECT_EQ(chr->aimblendcount, 10);
        EXPECT_EQ(chr->aimangles[5], 0.0f);
        EXPECT_EQ(chr->act_stand.checkwall, 0);
        disable_sounds_attached_to_player_then_something(chr->prop);
    }
}

TEST_F(ChrActions, TheIdleAnimationFollowsWhatTheHandsHold) {
    struct Case {
        const char* name;
        int32_t item[2]; // -1 empty
        uint32_t animation;
        int32_t mirror; // -1: the low bit of the next draw
    };
    // A lone weapon decides: if two-handed it picks the rifle idle and its hand number becomes the
    // mirror. With a one-handed weapon, none or two, the plain idle is used and the mirror is
    // drawn.
    const Case cases[] = {
        {"one two-handed weapon in hand 1", {-1, kRifle}, CHR_ANIM_IDLE_RIFLE, 1},
        {"one two-handed weapon in hand 0", {kRifle, -1}, CHR_ANIM_IDLE_RIFLE, 0},
        {"one one-handed weapon", {-1, kPistol}, CHR_ANIM_IDLE, -1},
        {"no weapon", {-1, -1}, CHR_ANIM_IDLE, -1},
        {"two weapons", {kRifle, kRifle}, CHR_ANIM_IDLE, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChrRecord* chr = createHolding(c.item);
        ASSERT_NE(chr, nullptr);
        // Has to be peeked before the call, which takes this draw from the generator.
        const int32_t mirror = c.mirror >= 0 ? c.mirror : int32_t(peekRandom(1)[0] & 1);
        chrlvIdleAnimationRelated(chr, 8.0f);
        EXPECT_TRUE(plays(chr, c.animation));
        EXPECT_EQ(objecthandlerGetModelGunhand(chr->model), mirror);
        EXPECT_TRUE(chr->model->looping);
        EXPECT_EQ(chr->model->loopFrame, 0.0f);
        EXPECT_EQ(modelGetAnimSpeed(chr->model), 0.25f);
        release(chr);
    }
}

TEST_F(ChrActions, KneelingAndGettingUpFollowTheWeapon) {
    struct Case {
        const char* name;
        int32_t hand;
        int32_t item;
        uint32_t animation;
        int32_t mirror; // -1: the low bit of the next draw
        float end, getUpFrame, getUpEnd;
    };
    const Case cases[] = {
        {"one one-handed weapon", 0, kPistol, CHR_ANIM_KNEEL, -1, 28.0f, 109.0f, 140.0f},
        {"one two-handed weapon in hand 1", 1, kRifle, CHR_ANIM_KNEEL_RIFLE, 1, 27.0f, 120.0f, 151.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChrRecord* chr = create(0.0f, 200.0f);
        ASSERT_NE(chr, nullptr);
        // Set before kneeling starts, because the animation speed is worked out from it.
        chr->speedrating = 50;
        arm(chr, c.hand, c.item);
        const int32_t mirror = c.mirror >= 0 ? c.mirror : int32_t(peekRandom(1)[0] & 1);
        chrKneelChooseAnimation(chr);
        EXPECT_EQ(chr->action, uint8_t(ChrAction::KNEEL));
        EXPECT_TRUE(plays(chr, c.animation));
        EXPECT_EQ(objecthandlerGetModelGunhand(chr->model), mirror);
        EXPECT_EQ(modelGetAnimEndFrame(chr->model), c.end);
        EXPECT_FLOAT_EQ(modelGetAnimSpeed(chr->model), 0.65f); // 0.5 + 0.3 x 50 / 100
        // Getting up is a later stretch of the same animation: the one-handed kneel stops at frame
        // 28 and the rise runs from 109 to 140. The mirror must carry over from the kneel; a fresh
        // draw could swap the chr's sides between the two.
        chrlvGetUpOrStandCheckWall(chr);
        EXPECT_EQ(chr->action, uint8_t(ChrAction::STAND));
        EXPECT_EQ(chr->act_stand.prestand, 1);
        EXPECT_EQ(chr->act_stand.checkwall, 1);
        EXPECT_TRUE(plays(chr, c.animation));
        EXPECT_EQ(objecthandlerGetModelGunhand(chr->model), mirror);
        EXPECT_EQ(objecthandlerGetModelField28(chr->model), c.getUpFrame);
        EXPECT_EQ(modelGetAnimEndFrame(chr->model), c.getUpEnd);
        release(chr);
    }
}

TEST_F(ChrActions, SpeedRatingsScaleWithTheRatingAndTheReactionSpeed) {
    ChrRecord* chr = create(0.0f, 200.0f);
    ASSERT_NE(chr, nullptr);
    chr->speedrating = 50;
    chr->arghrating = 20;
    // The rating moves the result from the first bound to the second: 10 + 10 x 50 / 100 = 15, and
    // with an argh rating of 20, 10 + 10 x 20 / 100 = 12. The whole-number form runs the other
    // way, shrinking as the rating grows: 10 - 10 x 50 / 100 = 5.
    EXPECT_FLOAT_EQ(chrlvGetGuardK44SpeedRating(chr, 10.0f, 20.0f), 15.0f);
    EXPECT_FLOAT_EQ(chrlvGetGuardK44ArghRating(chr, 10.0f, 20.0f), 12.0f);
    EXPECT_EQ(chrlvGetGuardK44SpeedRatingInt(chr, 10), 5);
    testsupport::k44Difficulty({.reaction = 0.5f}); // S = 50 x 0.5 + 50
    EXPECT_FLOAT_EQ(chrlvGetGuardK44SpeedRating(chr, 10.0f, 20.0f), 17.5f);
    // S is now 75, so 10 - 7.5 = 2.5 is cut to 2.
    EXPECT_EQ(chrlvGetGuardK44SpeedRatingInt(chr, 10), 2);
}

TEST_F(ChrActions, ASurrenderingChrThrowsItsGunOnceAndStaysPutWhenBlocked) {
    ChrRecord* chr = create(0.0f, 200.0f);
    ASSERT_NE(chr, nullptr);
    arm(chr, 0, kPistol);
    // The gun and something else it carries, both attached to its prop; the surrender lets go of both,
    // the gun thrown (mode 2), the rest dropped (mode 1).
    static ObjectRecord carried;
    // A static record keeps its contents if the test is repeated, so it is cleared by hand. It is
    // static because a prop points at it and may still do so when TearDown runs.
    carried = ObjectRecord{};
    PropRecord* gun = chrpropAllocate();
    PropRecord* held = chrpropAllocate();
    ASSERT_TRUE(gun && held);
    weapons_[0].weaponnum = uint8_t(kPistol);
    // Prop and record point at each other and both links must be set. The type goes with the kind
    // of record: 4 for the weapon, 1 for the plain object.
    gun->type = 4;
    gun->record = &weapons_[0];
    weapons_[0].base.prop = gun;
    held->type = 1;
    held->record = &carried;
    carried.prop = held;
    chrpropReparent(gun, chr->prop);
    chrpropReparent(held, chr->prop);
    chr->weaponprops[0] = gun;
    chrlvActorThrowWeaponSurrender(chr);
    EXPECT_EQ(chr->action, uint8_t(ChrAction::SURRENDER));
    EXPECT_EQ(chr->sleep, 16);
    EXPECT_TRUE(chr->hidden & ChrHiddenFlag::DROP_HELD_ITEMS);
    EXPECT_TRUE(plays(chr, CHR_ANIM_BACK_AWAY));
    EXPECT_EQ(chr->model->loopFrame, 40.0f);
    // Reads how an object was let go, or -1 if it has no projectile and so was not dropped.
    auto droppedMode = [](const ObjectRecord& o) {
        const auto* p = static_cast<const ProjectileRecord*>(o.projectile);
        return p ? int32_t(p->droppedMode) : -1;
    };
    EXPECT_EQ(droppedMode(weapons_[0].base), 2);
    EXPECT_EQ(droppedMode(carried), 1);
    // A second order finds it surrendering already: nothing is dropped again.
    static_cast<ProjectileRecord*>(weapons_[0].base.projectile)->droppedMode = 0;
    chrlvActorThrowWeaponSurrender(chr);
    // A second throw would have written 2 over the 0.
    EXPECT_EQ(droppedMode(weapons_[0].base), 0);

    // Backing away: every 16 ticks from frame 80 the way behind is tested; blocked, the hands stay up.
    modelSetAnimFrame(chr->model, 85.0f);
    chr->prop->pos.z = 30.0f; // the room's end wall 30 units behind
    // The way is already blocked, so keeping the animation proves that a sleeping chr does not
    // test it.
    chr->sleep = 3;
    chrlvTickSurrender(chr);
    EXPECT_TRUE(plays(chr, CHR_ANIM_BACK_AWAY)) << "still sleeping";
    chr->prop->pos.z = 200.0f;
    chr->sleep = 0;
    chrlvTickSurrender(chr);
    EXPECT_TRUE(plays(chr, CHR_ANIM_BACK_AWAY)) << "the way is clear";
    chr->prop->pos.z = 30.0f;
    chr->sleep = 0;
    chrlvTickSurrender(chr);
    EXPECT_EQ(chr->sleep, 16);
    EXPECT_TRUE(plays(chr, CHR_ANIM_SURPRISED));
    // The raised hands start at frame 30 and loop back to it, so the gesture does not begin again
    // from the start.
    EXPECT_EQ(objecthandlerGetModelField28(chr->model), 30.0f);
    EXPECT_EQ(chr->model->loopFrame, 30.0f);
    // The chr still names the thrown gun in hand 0; the link made by hand above is taken back
    // before TearDown.
    chr->weaponprops[0] = nullptr;
}

TEST_F(ChrActions, AnAnimationOrderNamingNoAnimationIsIgnored) {
    ChrRecord* chr = create(0.0f, 200.0f);
    ASSERT_NE(chr, nullptr);
    // A known action to start from, so that an order wrongly accepted would show as a change.
    chrlvStartStandAction(chr, 0);
    int32_t placeholder = -1;
    for (int32_t i = 0; i < ANIM_PTRS1_ENTRIES && placeholder < 0; ++i)
        if (animation_table_ptrs1[i] == ANIM_PLACEHOLDER) placeholder = i;
    ASSERT_GE(placeholder, 0);
    // Beside an entry without an animation, the nearest index out of range on either side: -1, and
    // the table's length.
    for (int32_t index : {placeholder, -1, ANIM_PTRS1_ENTRIES}) {
        testing::internal::CaptureStderr();
        chrlvPerformAnimationForActor(chr, index, 0.0f, -1.0f, 0, 16.0f);
        EXPECT_NE(testing::internal::GetCapturedStderr().find("names no animation"), std::string::npos);
        EXPECT_EQ(chr->action, uint8_t(ChrAction::STAND)) << index;
    }
}

TEST_F(ChrActions, TheAiTickLineFollowsTheListRunAndStopsAtFifty) {
    testsupport::ScopedSwitch debug("HALVO_DEBUG", "0"); // present: any value
    ChrRecord* chr = create(0.0f, 200.0f);
    ASSERT_NE(chr, nullptr);
    chr->action = uint8_t(ChrAction::KNEEL);
    chr->ailist = ailistFindById(1);
    testing::internal::CaptureStderr();
    // Ten ticks more than the limit, so that the lines must stop by themselves.
    for (int i = 0; i < 60; ++i) chrlvActionTick(chr);
    const std::string out = testing::internal::GetCapturedStderr();
    std::vector<std::string> lines;
    for (size_t at = out.find("[AI_TICK]"); at != std::string::npos; at = out.find("[AI_TICK]", at + 1))
        lines.push_back(out.substr(at, out.find('\n', at) - at));
    ASSERT_EQ(lines.size(), 50u);
    char expected[200];
    // KNEEL is action 2, before and after the tick. The offset is already the 3 that the list's
    // yield stores, so the line is written after the list has run.
    std::snprintf(expected, sizeof expected, "[AI_TICK] chr=%p action=2->2 sleep=0 ailist=%p aioff=3 chrnum=%d",
                  static_cast<void*>(chr), static_cast<void*>(chr->ailist), int(chr->chrnum));
    EXPECT_EQ(lines[0], expected);
}

TEST_F(ChrActions, TheWalkingAttackAndTheRollTakeTheirRecordFromTheHands) {
    constexpr int32_t kNoGun = 30, kLauncher = 24;
    // Without flags this item fills a hand but does not count as a gun: its row expects the same
    // record as a lone pistol, fired from the other hand.
    setItemFlags(kNoGun, 0);
    // The same flag word as the pistol's, so the single shot expected of the launcher does not
    // come from its flags.
    setItemFlags(kLauncher, 0x300);
    struct Case {
        const char* name;
        int32_t item[2]; // -1 empty
        bool roll;
        int32_t runOrSide;
        int32_t record;  // the roll's, before 2 x (1 - its random bit) is added
        int32_t mirror;
        uint8_t fire[2];
        int32_t maxshots; // roll: -1 drawn as 2 + (draw & 3)
    };
    // In the roll rows one-handed weapons start at record 4 and two-handed ones at 0. One is added
    // when the hand number equals the side: a pistol in hand 0 gives 5 on side 0, the launcher
    // there gives 4 on side 1.
    const Case cases[] = {
        {"walk, a rifle in hand 1, running", {-1, kRifle}, false, 1, 1, 1, {0, 1}, 0},
        {"walk, a pistol in hand 0", {kPistol, -1}, false, 0, 2, 0, {1, 0}, 0},
        {"walk, only hand 1 holds a gun", {kNoGun, kPistol}, false, 0, 2, 1, {0, 1}, 0},
        {"roll, a rifle in hand 0, side 1", {kRifle, -1}, true, 1, 0, 0, {1, 0}, -1},
        {"roll, a pistol in hand 1, side 0", {-1, kPistol}, true, 0, 4, 1, {0, 1}, -1},
        {"roll, a pistol in hand 0, side 0", {kPistol, -1}, true, 0, 5, 0, {1, 0}, -1},
        {"roll, a launcher in hand 0", {kLauncher, -1}, true, 1, 4, 0, {1, 0}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChrRecord* chr = createHolding(c.item);
        ASSERT_NE(chr, nullptr);
        // Three draws are peeked because their order is tested too: the first gives the walk's
        // length or the roll's variant, the second the next hand, the third the roll's shot count.
        // One draw more or less in the starters would shift the rest.
        const std::vector<uint32_t> draws = peekRandom(3);
        const AttackAnimRecord* record;
        if (!c.roll) {
            chrlvInitActAttackWalk(chr, c.runOrSide);
            const AttackWalkAction& w = chr->act_attackwalk;
            EXPECT_EQ(chr->action, uint8_t(ChrAction::ATTACKWALK));
            record = &attack_walk_animation_table[c.record];
            EXPECT_EQ(w.attackanim, record);
            EXPECT_EQ(w.maxage60, int32_t(draws[0] % 400) + 120);
            EXPECT_EQ(w.nexthand, int32_t(draws[1] & 1));
            EXPECT_EQ(w.firehand[0], c.fire[0]);
            EXPECT_EQ(w.firehand[1], c.fire[1]);
            const int firing = c.fire[1] ? 1 : 0;
            EXPECT_EQ(w.handsingleshot[firing], 1) << "the items fire single shots";
            EXPECT_EQ(modelGetAnimSpeed(chr->model), 0.5f);
        } else {
            chrlvInitActAttackRoll(chr, c.runOrSide);
            const AttackAction& a = chr->act_attack;
            EXPECT_EQ(chr->action, uint8_t(ChrAction::ATTACKROLL));
            // An even draw moves on by two records, an odd one by none: from 4, a draw of 6 picks
            // record 6 and a draw of 7 stays at 4.
            record = &attack_roll_animation_table[c.record + 2 * (1 - int32_t(draws[0] & 1))];
            EXPECT_EQ(a.attackanim, record);
            EXPECT_EQ(a.nexthand, draws[1] & 1);
            EXPECT_EQ(a.rollfire, c.record >= 4 ? 1 : 0);
            EXPECT_EQ(a.attackflags, 0x0001);
            EXPECT_EQ(a.singleshot, 1);
            EXPECT_EQ(a.firehand[0], c.fire[0]);
            EXPECT_EQ(a.firehand[1], c.fire[1]);
            EXPECT_EQ(a.maxshots, c.maxshots >= 0 ? c.maxshots : 2 + int32_t(draws[2] & 3));
            // A rifle roll ends at its single shot's end; the others play on to their firing record.
            if (c.record < 4) {
                EXPECT_EQ(modelGetAnimEndFrame(chr->model), record->shotend);
            }
        }
        EXPECT_TRUE(plays(chr, uint32_t(record->animation)));
        EXPECT_EQ(objecthandlerGetModelGunhand(chr->model), c.mirror);
        EXPECT_EQ(objecthandlerGetModelField28(chr->model), record->startframe);
        release(chr);
    }
    // Unarmed, neither starts.
    ChrRecord* chr = create(0.0f, 200.0f);
    ASSERT_NE(chr, nullptr);
    chrlvStartStandAction(chr, 0);
    // The chr is standing and holds nothing, so both starters must return without touching its
    // action.
    chrlvInitActAttackWalk(chr, 0);
    chrlvInitActAttackRoll(chr, 0);
    EXPECT_EQ(chr->action, uint8_t(ChrAction::STAND));
}

TEST_F(ChrActions, TheAttackEndsWhereItsRecordAndShotModeSay) {
    struct Case {
        int32_t attackflags;
        uint8_t singleshot;
        float shotstart, endframe;
        float end; // 199: none, the last frame
    };
    // With flag 0x20 the end is the earlier of shot start and fire start, which is 20 in all rows:
    // 10 stays 10, 30 becomes 20. Without it a shot start that is set wins; if it is -1, single
    // shots end at the fire start and other fire at the end frame. When that is -1 too, no end is
    // set and the animation's last frame, 199, is read.
    const Case cases[] = {
        {0x20, 0, 10.0f, 50.0f, 10.0f}, {0x20, 0, 30.0f, 50.0f, 20.0f}, {0x20, 1, -1.0f, 50.0f, 20.0f},
        {0, 1, 30.0f, 50.0f, 30.0f},    {0, 1, -1.0f, 50.0f, 20.0f},    {0, 0, 30.0f, 50.0f, 30.0f},
        {0, 0, -1.0f, 50.0f, 50.0f},    {0, 0, -1.0f, -1.0f, 199.0f},
    };
    ChrRecord* chr = create(0.0f, 200.0f);
    ASSERT_NE(chr, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.attackflags << " " << int(c.singleshot) << " " << c.shotstart << " "
                                          << c.endframe);
        AttackAnimRecord record{};
        record.firestart = 20.0f;
        record.shotstart = c.shotstart;
        record.endframe = c.endframe;
        // Started anew for each case, which drops the end frame the case before has set; otherwise
        // the last row would read 50 instead of 199.
        modelSetAnimation(chr->model, anim(CHR_ANIM_THROW), 0, 0.0f, 0.5f, 0.0f);
        chr->act_attack.attackanim = &record;
        chr->act_attack.attackflags = c.attackflags;
        chr->act_attack.singleshot = c.singleshot;
        chrlvAttackActionRelated(chr);
        EXPECT_EQ(modelGetAnimEndFrame(chr->model), c.end);
    }
}

// The records are 72 bytes of little-endian words in the order the attack code reads them.
TEST(ChrAttackRecords, TheFirstWalkRecordReadsAsWrittenByHand) {
    // Eighteen words of four bytes, low byte first: 00 00 70 42 is 0x42700000, the float 60. The
    // whole record is compared as bytes, so padding or a field of another size would show as well.
    const uint8_t expected[72] = {
        0x6C, 0x9C, 0x00, 0x00, // animation 0x9C6C
        0x00, 0x00, 0x00, 0x00, // turn until 0
        0x00, 0x00, 0x00, 0x00, // unused
        0x00, 0x00, 0x00, 0x00, // yaw offset 0
        0x00, 0x00, 0x00, 0x00, // start 0
        0x00, 0x00, 0x80, 0xBF, // end -1
        0x00, 0x00, 0x00, 0x00, // fire start 0
        0x00, 0x00, 0x70, 0x42, // fire end 60
        0x00, 0x00, 0x80, 0xBF, // shot start -1
        0x00, 0x00, 0x80, 0xBF, // shot end -1
        0x00, 0x00, 0x00, 0x00, // aim start 0
        0x00, 0x00, 0x70, 0x42, // aim end 60
        0xF9, 0x66, 0x5F, 0x3F, // maximum pitch 0.872665
        0xC7, 0xB8, 0x32, 0xBF, // minimum pitch -0.698132
        0xC7, 0xB8, 0x32, 0x3F, // maximum yaw 0.698132
        0xC7, 0xB8, 0x32, 0xBF, // minimum yaw -0.698132
        0x00, 0x00, 0x00, 0x00, // shoulder scales 0 and 0
        0x00, 0x00, 0x00, 0x00,
    };
    EXPECT_EQ(std::memcmp(&attack_walk_animation_table[0], expected, sizeof expected), 0);
    // Several words hold equal values, such as the -1 of both shot frames and the 60 of both fire
    // end and aim end, so the byte comparison would miss two such fields changing places. The
    // offsets pin them: shot start is word 8, at byte 32, and aim end is word 11, at byte 44.
    EXPECT_EQ(offsetof(AttackAnimRecord, shotstart), 32u);
    EXPECT_EQ(offsetof(AttackAnimRecord, aimend), 44u);
}

} // namespace
