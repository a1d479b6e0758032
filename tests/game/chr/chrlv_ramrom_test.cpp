// Demo replay's hold on chr random draws: the stand starter defers its idle timer at a block boundary
// and its idle animation before the first block, the runners make the draws in deferral order; the
// replay, spawn and off-screen travel traces; and the test whether a waypoint's pad stands on a tile.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/anim/anim.h"
#include "game/chr/chr.h"
#include "game/chr/chr_local.h"
#include "game/lv/lv.h"
#include "game/model/model.h"
#include "game/prop/prop.h"
#include "game/random/random.h"
#include "game/trace/trace.h"
#include "game/setup/setup.h"
#include "game/stan/stan.h"
#include "platform/boot/crash.h"
#include "support/chr_body.h"
#include "support/demo_playing.h"
#include "support/prop_stage.h"
#include "support/switches.h"

namespace {

// Leaves a test with no demo playing and both deferral lists empty, at its start and again at its
// end even when an ASSERT returns early. Running the lists is what empties them, so entries left
// by one test cannot change the counts or draws of the next.
struct DeferralReset {
    DeferralReset() { reset(); }
    ~DeferralReset() { reset(); }
    static void reset() {
        testsupport::setDemoPlaying(false);
        pcChrlvRunDeferredRamromUpcomingBlockRngEvents();
        pcChrlvRunDeferredRamromFirstBlockIdleAnimation();
    }
};

// Fills the list of deferred timer draws, overflows it by one, then runs it. A deferred start
// leaves wallcount at its base of 180, and running its entry later adds a remainder from 0 to 119:
// a draw of 0x1234, which is 4660, leaves 100 and gives 280.
TEST(ChrReplay, StandStartsAtABlockBoundaryWaitForTheBlock) {
    DeferralReset reset;
    // One chr more than the list holds, so that the last start finds it full.
    std::vector<ChrRecord> chrs(CHR_RAMROM_DEFERRED_EVENTS + 1);
    testsupport::LentRom rom;
    ASSERT_TRUE(rom.lend(testsupport::builtInDemoImage()));
    ASSERT_TRUE(testsupport::startDemo());
    ASSERT_TRUE(testsupport::reachBlockBoundary());
    uint64_t calls = pcRandomGetNextCallCount();
    for (int i = 0; i < CHR_RAMROM_DEFERRED_EVENTS; ++i) {
        // Reached again before each start, so that every one of them meets the condition under
        // which the timer is put off.
        ASSERT_TRUE(testsupport::reachBlockBoundary()) << i;
        chrlvStartStandAction(&chrs[size_t(i)], 16);
    }
    EXPECT_EQ(pcChrlvDeferredRngEventCount(), CHR_RAMROM_DEFERRED_EVENTS);
    for (int i = 0; i < CHR_RAMROM_DEFERRED_EVENTS; ++i) EXPECT_EQ(chrs[size_t(i)].act_stand.wallcount, 180) << i;
    // Draws made per start while the timer is deferred, averaged over the whole list. They are the
    // measure for the start that finds the list full, which has to make these and its own timer
    // draw.
    const uint64_t perDeferred = (pcRandomGetNextCallCount() - calls) / CHR_RAMROM_DEFERRED_EVENTS;
    // A full list never blocks: the 17th draws its timer at once, one draw more.
    ASSERT_TRUE(testsupport::reachBlockBoundary());
    // A copy of the generator's state: drawing from it foretells the timer value without advancing
    // the real generator, whose calls are being counted.
    uint64_t state = g_randomSeed;
    calls = pcRandomGetNextCallCount();
    chrlvStartStandAction(&chrs.back(), 16);
    EXPECT_EQ(pcRandomGetNextCallCount() - calls, perDeferred + 1);
    EXPECT_EQ(pcChrlvDeferredRngEventCount(), CHR_RAMROM_DEFERRED_EVENTS);
    EXPECT_EQ(chrs.back().act_stand.wallcount, 180 + int32_t(uint32_t(randomGetNextFrom(&state)) % 120));

    // Accepted: one draw per entry, in deferral order.
    testsupport::setDemoPlaying(false);
    // The same seed is set once more after the run, so that the loop below replays the sequence
    // the runner saw. Entry i must have received draw i; entries run in another order would fail
    // on their values although the count of draws was right.
    randomSetSeed(99);
    calls = pcRandomGetNextCallCount();
    pcChrlvRunDeferredRamromUpcomingBlockRngEvents();
    EXPECT_EQ(pcRandomGetNextCallCount() - calls, uint64_t(CHR_RAMROM_DEFERRED_EVENTS));
    EXPECT_EQ(pcChrlvDeferredRngEventCount(), 0);
    randomSetSeed(99);
    for (int i = 0; i < CHR_RAMROM_DEFERRED_EVENTS; ++i)
        EXPECT_EQ(chrs[size_t(i)].act_stand.wallcount, 180 + int32_t(randomGetNext() % 120)) << i;
    // Run again: nothing left to draw.
    calls = pcRandomGetNextCallCount();
    pcChrlvRunDeferredRamromUpcomingBlockRngEvents();
    EXPECT_EQ(pcRandomGetNextCallCount(), calls);
}

// The sleep ends up between 14 and 18, depending on the draw's remainder by 5: a remainder of 3
// gives 17. Seeding with 7 before the run and again before the check makes both use the same first
// draw, which also shows that nothing was drawn at the time of deferral.
TEST(ChrReplay, ADeferredStandTickSleepDrawsItsSleepWhenRun) {
    DeferralReset reset;
    ChrRecord chr{};
    chr.sleep = 14;
    ASSERT_EQ(pcChrlvDeferUpcomingBlockRngEvent(&chr, 2), 1);
    randomSetSeed(7);
    pcChrlvRunDeferredRamromUpcomingBlockRngEvents();
    randomSetSeed(7);
    EXPECT_EQ(chr.sleep, 14 + int32_t(randomGetNext() % 5));
}

// Boots the stage with the animation table loaded, since a stand start on these chrs gives their
// models an idle animation. Tests call create for each chr they need, all on the same tile and
// told apart by z.
class ChrReplayStage : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(testsupport::propStageBoot(), "");
        // The capture is thrown away; it keeps whatever the table load prints out of the test
        // output.
        testing::internal::CaptureStderr();
        alloc_load_expand_ani_table();
        testing::internal::GetCapturedStderr();
        testsupport::propStageLoad(1);
        ASSERT_TRUE(testsupport::loadFixtureBody(&body_));
        room1_ = stanMatchTileName("p1a");
        ASSERT_NE(room1_, nullptr);
    }
    void TearDown() override { platformReleaseRom(); }
    ChrRecord* create(float z) {
        ModelInstance* m = get_aircraft_obj_instance_controller(&body_);
        // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value.
        // A failure comes back as null, which the caller has to check.
        EXPECT_NE(m, nullptr);
        const Coord3d pos = {0.0f, 0.0f, z};
        PropRecord* prop = chrAllocate(m, &pos, 0.0f, room1_, nullptr);
        EXPECT_NE(prop, nullptr);
        return prop ? static_cast<ChrRecord*>(prop->record) : nullptr;
    }
    ModelFileHeader body_{};
    StanTile* room1_ = nullptr;
};

// Starts one chr more than the idle list holds. The ones that fit stay without an animation until
// the list is run, while the last is animated at once and so supplies the header the others must
// get later.
TEST_F(ChrReplayStage, IdlesBeforeTheFirstBlockStartInOrderWhenItIsAccepted) {
    DeferralReset reset;
    constexpr int kStarts = CHR_RAMROM_DEFERRED_IDLES + 1;
    ChrRecord* chrs[kStarts];
    for (int i = 0; i < kStarts; ++i) {
        // The chrs stand 50 apart, the first at z 50.
        chrs[i] = create(50.0f + 50.0f * float(i));
        ASSERT_NE(chrs[i], nullptr);
        // Without an animation to begin with, a null after the start proves that the idle was put
        // off.
        ASSERT_EQ(chrs[i]->model->anim, nullptr);
    }
    ASSERT_TRUE(testsupport::startDemo());
    ASSERT_TRUE(pcRamromShouldDeferFirstBlockRngConsumers());
    for (ChrRecord* c : chrs) chrlvStartStandAction(c, 16);
    EXPECT_EQ(pcChrlvDeferredIdleCount(), CHR_RAMROM_DEFERRED_IDLES);
    for (int i = 0; i < CHR_RAMROM_DEFERRED_IDLES; ++i) EXPECT_EQ(chrs[i]->model->anim, nullptr) << i;
    AnimHeader* idle = chrs[kStarts - 1]->model->anim;
    ASSERT_NE(idle, nullptr) << "the ninth animates at once";

    testsupport::setDemoPlaying(false);
    randomSetSeed(1234);
    pcChrlvRunDeferredRamromFirstBlockIdleAnimation();
    EXPECT_EQ(pcChrlvDeferredIdleCount(), 0);
    // Each start draws its mirror; in start order, the draws fall as they would have.
    randomSetSeed(1234);
    for (int i = 0; i < CHR_RAMROM_DEFERRED_IDLES; ++i) {
        EXPECT_EQ(chrs[i]->model->anim, idle) << i;
        // The mirror is the lowest bit of one draw, so 0x1235 gives flip 1 and 0x1234 gives 0. A
        // further draw between two starts would shift every later comparison.
        EXPECT_EQ(chrs[i]->model->flip, randomGetNext() & 1) << i;
    }
}

// ---- Traces ----

TEST(ChrReplayTrace, OnForAnyValueAndOnlyWhileADemoPlaysBack) {
    DeferralReset reset;
    testsupport::ScopedSwitch on("HALVO_TRACE_RAMROM_CHR_ACTION", "0");
    testsupport::ScopedSwitch budget("HALVO_TRACE_RAMROM_CHR_ACTION_BUDGET", "1");
    ChrRecord chr{};
    chr.chrnum = 9;
    chr.act_stand.wallcount = 180;
    testing::internal::CaptureStderr();
    pcChrlvTraceRamromChrAction("idle7F023A94_wallcount", &chr, 1, 0x1234, 0.0f);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "no playback: nothing, and no line used";
    testsupport::setDemoPlaying(true);
    testing::internal::CaptureStderr();
    pcChrlvTraceRamromChrAction("idle7F023A94_wallcount", &chr, 1, 0x1234, 0.5f);
    pcChrlvTraceRamromChrAction("idle7F023A94_sleep", nullptr, 0, 0, 16.0f);
    const std::string log = testing::internal::GetCapturedStderr();
    // A search from the end limited to position 0 is a test for a prefix, so the fields between
    // the duration and the position are left unchecked.
    EXPECT_EQ(log.rfind("[RAMROM-CHR] event=idle7F023A94_wallcount chrnum=9 action=0 sleep=0 hidden=0x0 chrflags=0x0 "
                        "prestand=0 face_type=0 face_id=0 reaim=0 turning=0 checkwall=0 wallcount=180 random_present=1 "
                        "random=0x00001234 random_low=52 random_mod5=0 random_mod120=100 duration=0.500 ",
                        0),
              0u)
        << log;
    EXPECT_NE(log.find(" pos_x=0.00 pos_y=0.00 pos_z=0.00\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("idle7F023A94_sleep"), std::string::npos) << "the budget of one line is spent";
}

// The trace lines print the frame and the global timer: these tests expect the first frame's.
void atFirstFrame() {
    g_frame_count_diag = 0;
    g_GlobalTimer = 0;
}

// Pad 12 appears first as the resolved pad and then, after the change to 5, nowhere in the event,
// so exactly one line is expected. The null pointers show as -1 or (nil) fields and do not keep
// the line from being written.
TEST(ChrSpawnTrace, ThePadFilterTakesTheRequestedOrTheResolvedPad) {
    atFirstFrame();
    testsupport::ScopedSwitch on("HALVO_CHR_SPAWN_TRACE", "1");
    testsupport::ScopedSwitch pad("HALVO_CHR_SPAWN_TRACE_PAD", "12");
    TraceSpawnEvent e{.body = 5,
                      .head = 6,
                      .sourceChr = 3,
                      .targetChr = 4,
                      .requestedPad = 5,
                      .resolvedPad = 12,
                      .flags = 0x10,
                      .freeSlots = 7,
                      .orig = {1, 2, 3},
                      .finalValid = 1,
                      .final = {4, 5, 6}};
    testing::internal::CaptureStderr();
    chrSpawnTraceEvent("clone", "ai", nullptr, nullptr, nullptr, e);
    e.resolvedPad = 5;
    chrSpawnTraceEvent("clone", "ai", nullptr, nullptr, nullptr, e);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log, "[CHR_SPAWN_TRACE] frame=0 source=ai reason=clone source_chr=3 target_chr=4 body=5 head=6 "
                   "requested_pad=5 resolved_pad=12 flags=0x00000010 free=7 ai_list=-1 ai_global=0 prop=(nil) "
                   "chrnum=-1 room=-1 orig=(1.00,2.00,3.00) final=(4.00,5.00,6.00)\n");
}

// The first character decides and not the number: "0x1" would read as 1, yet it turns the trace
// off.
TEST(ChrSpawnTrace, AValueBeginningWithZeroTurnsTheSpawnAndTravelTracesOff) {
    testsupport::ScopedSwitch spawn("HALVO_CHR_SPAWN_TRACE", "0x1");
    testsupport::ScopedSwitch travel("HALVO_TRACE_MAGIC_TRAVEL", "0");
    ChrRecord chr{};
    testing::internal::CaptureStderr();
    chrSpawnTraceEvent("r", "s", nullptr, nullptr, nullptr, TraceSpawnEvent{});
    pcChrlvTraceMagicTravel("gopos", &chr, 0, 0, 0, nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// The chr number in the switch may be hexadecimal: 0x11 picks chr 17. The call for chr 3 comes
// first to show that a chr filtered out uses no budget, and the third call repeats the second to
// show that the one line is spent.
TEST(ChrTravelTrace, OnlyTheChosenChrWithinTheBudget) {
    atFirstFrame();
    testsupport::ScopedSwitch on("HALVO_TRACE_MAGIC_TRAVEL", "1");
    testsupport::ScopedSwitch only("HALVO_TRACE_CHRNUM", "0x11");
    testsupport::ScopedSwitch budget("HALVO_TRACE_MAGIC_TRAVEL_BUDGET", "1");
    ChrRecord other{}, chosen{};
    other.chrnum = 3;
    chosen.chrnum = 17;
    chosen.action = uint8_t(ChrAction::GOPOS);
    chosen.act_gopos.travel.mode = 6;
    PropRecord prop{};
    prop.flags = 0x5;
    prop.pos = {1, 2, 3};
    prop.rooms[0] = 255;
    testing::internal::CaptureStderr();
    pcChrlvTraceMagicTravel("gopos", &other, 1, 0, 0, &prop);
    pcChrlvTraceMagicTravel("gopos", &chosen, 1, 0, 2, &prop);
    pcChrlvTraceMagicTravel("gopos", &chosen, 1, 0, 2, &prop);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[MAGIC_TRAVEL] frame=0 global=0 kind=gopos chr=17 action=15 mode=6 sp=1 onscreen=0 stan_related=2 "
              "flags=0x00000005 chrflags=0x00000000 hidden=0x0000 prop_rendered=0 pos=(1.00,2.00,3.00)\n");
}

// ---- Pads on tiles ----

TEST(ChrWaypoints, AnyWaypointsPadOnTheTile) {
    StanTile a{}, b{}, c{};
    PadRecord pads[3] = {};
    pads[0].stan = &a;
    pads[1].stan = &b;
    Waypoint list[3] = {};
    list[0].padnum = 1;
    list[1].padnum = 0;
    list[2].padnum = -1;
    // The globals are put back by hand at the end, so the checks between use EXPECT, which does
    // not leave the test early.
    const SetupFile saved = g_CurrentSetup;
    const int32_t savedCount = g_SetupPadCount;
    g_CurrentSetup.pads = pads;
    g_SetupPadCount = 3;
    g_CurrentSetup.waypoints = list;
    EXPECT_EQ(check_if_any_path_preset_lies_on_tile(&a), 1);
    EXPECT_EQ(check_if_any_path_preset_lies_on_tile(&b), 1);
    EXPECT_EQ(check_if_any_path_preset_lies_on_tile(&c), 0);
    list[0].padnum = -1; // an empty list
    EXPECT_EQ(check_if_any_path_preset_lies_on_tile(&b), 0);
    g_CurrentSetup.waypoints = nullptr;
    EXPECT_EQ(check_if_any_path_preset_lies_on_tile(&a), 0);
    g_CurrentSetup = saved;
    g_SetupPadCount = savedCount;
}

} // namespace
