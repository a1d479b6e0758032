// The pause watch: its states, requests, animations and speed, the clock hands, and the arcs' lists.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "game/dyn/dyn.h"
#include "game/file/file.h"
#include "game/gun/gun.h"
#include "game/front/front_local.h"
#include "game/music/music.h"
#include "game/tavoview/tavoview_local.h"
#include "platform/sdl/platform_sdl.h"
#include "renderer/gfx_command.h"
#include "support/save_folder.h"
#include "tests/game/tavoview/tavoview_players.h"

namespace {

constexpr float kPi = 3.14159265358979f;
// Item numbers. An open watch shows item 84 in the left hand, while pistol 4 is an item the right
// hand may keep showing beside it.
constexpr int32_t kPistolPauseWatch = 4, kWatch = 84;

// The tests put the player record straight into a numbered watchState, tick, and read back the
// state, the animation fields and the globals. The hand state machine does not run here, so
// settleSwaps has to answer the item swaps the watch asks for; otherwise the states that wait for
// a swap would not end.
class PauseWatch : public tavoviewtest::Players {
protected:
    void SetUp() override {
        Players::SetUp();
        frontInstallMenuHooks(); // the watch's pages and settings are the front end's
        // Durations follow this factor, so it is pinned to 1 to make the tick counts below whole
        // numbers. TearDown puts back the starting value that the test of faster openings also
        // uses.
        watch_transition_time = 1.0f;
        // One tick of time passes per call, so a count of calls is also a count of ticks.
        speedgraphframes = 1;
        freeHands(record());
    }
    void TearDown() override {
        watch_transition_time = 0.9090909f;
        speedgraphframes = 0;
        Players::TearDown();
    }
    // Both hands settled with their models: ready, showing what they hold.
    static void freeHands(PlayerRecord& r) {
        // With any hand still in a change, a request to open gives state 13 instead of state 1, so
        // both hands must be idle before a test asks for the watch.
        for (int h = 0; h < 2; ++h) {
            r.handModelState[h] = 1;
            r.pendingModelItem[h] = -1;
            r.hands[h].overrideItem = -1;
            r.hands[h].nextState = 0;
            r.hands[h].state = 0;
        }
    }
    // The hand machine's part, at once: a watch-item swap asked for is shown.
    static void settleSwaps(PlayerRecord& r) {
        // Hand state 14 is the request to swap items. Asking for the item that is already held
        // clears the override with -1, and the hand then draws its held item; any other item
        // becomes the override.
        for (HandRecord& h : r.hands)
            if (h.nextState == 14) {
                h.overrideItem = h.requestedItem == h.heldItem ? -1 : h.requestedItem;
                h.nextState = 0;
            }
    }
    // The swap is settled after the animation step, so an item asked for in one tick is seen as
    // shown by the watch in the next tick.
    void tick() {
        tavoviewWatchAnimationTick();
        settleSwaps(record());
    }
    // Ticks until the state leaves `from`; the ticks taken (at most `limit`).
    int ticksIn(int32_t from, int limit = 400) {
        // The limit turns a state that is never left into a wrong count and a failed expectation
        // instead of an endless loop. If the state is not `from` at the call, the result is 0.
        int n = 0;
        while (record().watchState == from && n < limit) {
            tick();
            ++n;
        }
        return n;
    }
};

TEST_F(PauseWatch, PuttingTheWeaponsAwayWaitsLongerWhenBothHandsEmpty) {
    // With pistol 4 only the left hand changes, and the wait is 17 ticks. Items 30 and 23 must be
    // put away as well, so the right hand ends up showing 0 and the wait is 35.
    const struct {
        int32_t right;
        int wait;
        int32_t rightShows;
    } cases[] = {{kPistolPauseWatch, 17, kPistolPauseWatch}, {30, 35, 0}, {23, 35, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.right);
        // The record is fetched and its hands freed after start, so that the case works on the
        // player of this start and not on state left by the case before.
        start(1);
        freeHands(record());
        PlayerRecord& r = record();
        r.hands[0].heldItem = c.right;
        r.hands[1].heldItem = 0;
        trigger_solo_watch_menu(0);
        ASSERT_EQ(r.watchState, 1);
        EXPECT_EQ(ticksIn(1), c.wait);
        EXPECT_EQ(r.watchState, 2);
        EXPECT_EQ(get_item_in_hand_or_watch_menu(1), kWatch);
        EXPECT_EQ(get_item_in_hand_or_watch_menu(0), c.rightShows);
    }
}

TEST_F(PauseWatch, HandsStillChangingMakeTheOpeningWait) {
    PlayerRecord& r = record();
    // One busy hand is enough to hold the opening back, even though the right hand is idle.
    r.hands[1].state = 6; // lowered for a change
    trigger_solo_watch_menu(0);
    EXPECT_EQ(r.watchState, 13);
    tick();
    EXPECT_EQ(r.watchState, 13);
    r.hands[1].state = 0;
    // The hand is free now, so this tick moves from 13 to 1 without running the first step of
    // state 1; that is why the frame count is still 0.
    tick();
    EXPECT_EQ(r.watchState, 1);
    EXPECT_EQ(r.watchStateFrames, 0) << "entered for the next tick";
}

// What each state becomes on a request, and on a close-only request (the kill's).
TEST_F(PauseWatch, RequestsReverseTheAnimationOrOnlyClose) {
    // For example, from state 6 a normal request gives 4 with the counters at 0 and the pages
    // reset to 0 and 4. A close-only request leaves it at 6, with the counters at 5 and the pages
    // at 2 and 1.
    const struct {
        int32_t from, open, close;
        bool pages;
    } cases[] = {{1, 9, 9, false},  {2, 10, 10, false}, {3, 7, 7, false},  {4, 6, 6, false},
                 {6, 4, 6, true},   {7, 3, 7, true},    {8, 11, 8, true},  {9, 1, 9, false},
                 {10, 1, 10, false}, {11, 8, 8, false}, {12, 12, 12, false}, {13, 0, 0, false}};
    for (const auto& c : cases) {
        for (int32_t closeOnly : {0, 1}) {
            SCOPED_TRACE(testing::Message() << "state " << c.from << ", close only " << closeOnly);
            PlayerRecord& r = record();
            r.watchState = c.from;
            // The value 5 is a marker: it survives when the request changes nothing, and becomes 0
            // when a new state is entered.
            r.watchStateFrames = r.watchStateTicks = 5;
            watch_screen_index = 2;
            mission_brief_index = 1;
            trigger_solo_watch_menu(closeOnly);
            const int32_t to = closeOnly ? c.close : c.open;
            EXPECT_EQ(r.watchState, to);
            // Leaving 13 for 0 only withdraws an opening that had not begun, so the counters are
            // left as they were although the state changes.
            const bool changed = to != c.from && c.from != 13;
            EXPECT_EQ(r.watchStateFrames, changed ? 0 : 5);
            // The pages go back to their first screen only when a closing watch is opened again
            // from states 6, 7 or 8. Turning round from 9 or 10 to state 1 keeps them.
            const bool pagesReset = c.pages && !closeOnly;
            EXPECT_EQ(watch_screen_index, pagesReset ? 0 : 2);
            EXPECT_EQ(mission_brief_index, pagesReset ? 4 : 1);
        }
    }
    record().watchState = 0;
    trigger_solo_watch_menu(1);
    EXPECT_EQ(record().watchState, 0) << "a closed watch stays closed";
}

TEST_F(PauseWatch, ClosingTheOpenWatchStoresTheSettingsAndLeavesTheWatchMusic) {
    testsupport::SaveFolder folder;
    ASSERT_TRUE(folder.load());
    selected_folder_num = 1;
    set_cur_player_look_vertical_inverted(1);
    PlayerRecord& r = record();
    // The state before the watch music is set first, because closing must bring back this value
    // and not a default.
    set_missionstate(2);
    musicEnterWatchState();
    ASSERT_NE(get_mission_state(), 2);
    r.watchState = 5;
    r.watchCloseRequested = 1;
    r.zoomFovy = r.zoomTo = 5.9f;
    trigger_solo_watch_menu(0);
    EXPECT_EQ(r.watchState, 12);
    EXPECT_EQ(r.watchCloseRequested, 0);
    // Folder 1's new copy, in the free position, carries the option.
    EXPECT_EQ(testsupport::livePosition(1), 4);
    EXPECT_NE(folder.onDisk(4).bytes[savefmt::kOptionsAt] & savefmt::kOptLookInverted, 0);
    // The option and the folder number are globals, so they are put back for later tests, but only
    // after the saved byte has been checked.
    set_cur_player_look_vertical_inverted(0);
    selected_folder_num = 0;
    EXPECT_EQ(get_mission_state(), 2);
    // Two frames later the zoom-out starts with the closing sound; the controls stay locked till then.
    tick();
    EXPECT_EQ(r.watchState, 12);
    EXPECT_EQ(lvlGetControlsLockedFlag(), 1);
    tick();
    EXPECT_EQ(r.watchState, 6);
}

TEST_F(PauseWatch, EveryOpeningIsFasterUpToTheLimit) {
    watch_transition_time = 0.9090909f;
    // Each opening multiplies the factor by 1.1, so 0.9090909 becomes 1.0, then 1.1 and 1.21. The
    // seventh would be 1.61051 * 1.1 = 1.77 and is held at 1.7.
    const float expected[] = {1.0f, 1.1f, 1.21f, 1.331f, 1.4641f, 1.61051f, 1.7f, 1.7f};
    for (float want : expected) {
        // The state is forced back to closed, since only a request to a closed watch counts as an
        // opening.
        record().watchState = 0;
        trigger_solo_watch_menu(0);
        EXPECT_NEAR(watch_transition_time, want, 1e-4f);
    }
}

TEST_F(PauseWatch, ThePitchAnimationIntoTheWatchLastsAtLeastThirtyTicks) {
    // The pitch goes to -40. From 10 that is 50 degrees in 50 ticks, and from 50 it is 90 degrees
    // in 75. From -35 it is only 5 degrees, which the lower limit stretches to 30 ticks.
    const struct {
        float pitch, ticks;
    } cases[] = {{50.0f, 75.0f}, {-35.0f, 30.0f}, {10.0f, 50.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pitch);
        PlayerRecord& r = record();
        r.pitch = c.pitch;
        r.pitchAnimState = 0;
        r.watchState = 2;
        r.watchStateFrames = 0;
        tick();
        EXPECT_FLOAT_EQ(r.pitchDuration, c.ticks);
        // The count starts at 1 because the tick that entered the animation has already moved the
        // pitch once. The loop then steps the pitch alone, so the watch state cannot run on
        // meanwhile.
        int n = 1;
        while (r.pitchAnimState == 1 && n < 200) {
            tavoviewTickPauseAngle();
            ++n;
        }
        EXPECT_EQ(float(n), c.ticks);
        EXPECT_FLOAT_EQ(r.pitch, -40.0f);
        EXPECT_EQ(r.pitchAnimState, 3);
    }
}

TEST_F(PauseWatch, ThePitchEasesAndItsSpeedIsTheChangePerTickClamped) {
    PlayerRecord& r = record();
    r.pitch = 20.0f;
    tavoviewStartPauseAngleForward(tavoviewPauseAngleRelated(1));
    EXPECT_FLOAT_EQ(r.pitchDuration, 60.0f);
    // The clock is moved to 29 of 60 but the pitch still stands at 20. The next step therefore
    // jumps 30 degrees to -10, half of 15 is far past the limit, and the speed reads -0.7.
    r.pitchElapsed = 29.0f;
    tavoviewTickPauseAngle();
    EXPECT_NEAR(r.pitch, -10.0f, 1e-4f) << "half way at half the time";
    EXPECT_NEAR(r.pitchSpeed, -0.7f, 1e-6f) << "30 degrees in the tick, halved, clamped";
    // Back: from the current pitch to the saved one, ending idle.
    r.savedPitch = 20.0f;
    tavoviewStartPauseAngleBack(tavoviewPauseAngleRelated(0));
    // The way back is 30 degrees from -10 to 20; 40 steps are enough to finish it, and the steps
    // after the end must leave the pitch alone.
    for (int i = 0; i < 40; ++i) tavoviewTickPauseAngle();
    EXPECT_FLOAT_EQ(r.pitch, 20.0f);
    EXPECT_EQ(r.pitchAnimState, 0);
}

TEST_F(PauseWatch, TheHandRisesAndLowersOverItsDuration) {
    PlayerRecord& r = record();
    r.handAnimState = 0;
    r.handAnimFrame = 0.0f;
    tavoviewSetPauseWatchRelated(40.0f);
    // The whole movement is 20 frames, so 40 ticks give half a frame each. Twenty steps later the
    // hand is at frame 10, which is 50 percent.
    EXPECT_FLOAT_EQ(r.handAnimRate, 0.5f);
    for (int i = 0; i < 20; ++i) tavoviewStepWatchAnimation();
    EXPECT_FLOAT_EQ(tavoviewGetPauseAnimationPercent(), 0.5f);
    // Lowered half way up: the rest of the frames over the duration.
    tavoviewSetPauseWatchRelatedAlt(20.0f);
    // Only the 10 frames already raised are left to go, and 10 over 20 ticks is again 0.5. The
    // loop below runs one step more than those 20.
    EXPECT_FLOAT_EQ(r.handAnimRate, 0.5f);
    for (int i = 0; i < 21; ++i) tavoviewStepWatchAnimation();
    EXPECT_EQ(r.handAnimState, 0);
    EXPECT_FLOAT_EQ(r.handAnimFrame, 0.0f);
    EXPECT_FLOAT_EQ(tavoviewGetPauseAnimationPercent(), 0.0f);
}

TEST_F(PauseWatch, TheZoomInNarrowsToTheWatchByAFixedStepAndOpens) {
    PlayerRecord& r = record();
    g_pcFovY = 60.0f;
    r.zoomFovy = r.zoomTo = 60.0f;
    r.zoomTime = r.zoomDuration = 0.0f;
    r.watchState = 4;
    r.watchStateFrames = 0;
    r.watchOpenSoundArmed = 1;
    set_missionstate(2);
    tick();
    EXPECT_EQ(r.watchOpenSoundArmed, 0) << "the opening sound played";
    // The step is fixed at (60 - 5.9) / 45, about 1.202 degrees, so the first tick leaves about
    // 58.8 and the progress reads 1/45.
    EXPECT_NEAR(r.zoomFovy, 60.0f - 54.1f / 45.0f, 1e-3f);
    EXPECT_NEAR(tavoviewWatchAnimationRelated(), 1.0f / 45.0f, 1e-4f);
    EXPECT_NEAR(ticksIn(4), 45, 1) << "54.1 degrees at 54.1 / 45 a tick";
    EXPECT_EQ(r.watchState, 5);
    EXPECT_FLOAT_EQ(r.zoomFovy, 5.9f);
    EXPECT_EQ(r.watchOpenSoundArmed, 1);
    EXPECT_EQ(get_mission_state(), 3) << "the watch music";
    EXPECT_EQ(lvlGetControlsLockedFlag(), 1);
    EXPECT_FLOAT_EQ(tavoviewWatchAnimationRelated(), 1.0f);
    watch_static_bar_z = 100;
    tick();
    EXPECT_EQ(watch_static_bar_z, 96) << "the watch ticked once";
    EXPECT_EQ(r.watchHandVisible, 1);
}

// Pause again while zooming in: the zoom turns back from where it is; while lowering, the watch rises.
TEST_F(PauseWatch, PausingAgainMidwayTurnsTheAnimationAround) {
    PlayerRecord& r = record();
    g_pcFovY = 60.0f;
    r.zoomFovy = r.zoomTo = 60.0f;
    r.watchState = 4;
    r.watchStateFrames = 0;
    for (int i = 0; i < 10; ++i) tick();
    // Ten ticks have narrowed the view by about 12 degrees. The zoom out must start from this
    // angle, because starting from 5.9 would make the picture jump.
    const float midway = r.zoomFovy;
    ASSERT_LT(midway, 60.0f);
    trigger_solo_watch_menu(0);
    EXPECT_EQ(r.watchState, 6);
    tick();
    EXPECT_FLOAT_EQ(r.zoomFrom, midway);
    EXPECT_FLOAT_EQ(r.zoomTo, 60.0f);
    EXPECT_GT(r.zoomFovy, midway);

    // The second half sets up a fully raised hand at frame 20. The first tick starts lowering it,
    // and the next one moves it before the request arrives.
    r.watchState = 7;
    r.watchStateFrames = 0;
    r.handAnimState = 3;
    r.handAnimFrame = 20.0f;
    tick();
    ASSERT_EQ(r.handAnimState, 2);
    tick();
    trigger_solo_watch_menu(0);
    EXPECT_EQ(r.watchState, 3);
    tick();
    EXPECT_EQ(r.handAnimState, 1) << "raised again";
    EXPECT_EQ(r.watchHandVisible, 1);
}

TEST_F(PauseWatch, BringingTheWeaponsBackShowsTheHudAgainAndCloses) {
    PlayerRecord& r = record();
    r.hands[0].heldItem = kPistolPauseWatch;
    r.hands[1].heldItem = 0;
    // The left hand still shows the watch while it holds nothing. The first tick asks for item 0
    // and settleSwaps clears the override; the second finds the hands settled and closes.
    r.hands[1].overrideItem = kWatch;
    r.hudHideBits = 1;
    g_UpperTextDisplayFlag = 1;
    r.watchState = 8;
    r.watchStateFrames = 0;
    r.pitchAnimState = 0;
    tick();
    EXPECT_EQ(get_item_in_hand_or_watch_menu(1), 0) << "the left hand draws what it holds";
    EXPECT_EQ(r.watchState, 8);
    tick();
    EXPECT_EQ(r.watchState, 0);
    EXPECT_EQ(r.hudHideBits & 1u, 0u);
    EXPECT_EQ(g_UpperTextDisplayFlag & 1, 0);
}

TEST_F(PauseWatch, TheClockHandsShowTheWatchTimeWithTheHourHandPastTheHour) {
    float a[3];
    // The time is in sixtieths of a second, and the angles run backwards from a full turn. The
    // second hand at 30 gives half a turn, and the minute hand at 15.5 minutes gives 2 pi - (pi/2
    // + pi/60).
    tavoviewWatchHandAngles((3 * 3600 + 15 * 60 + 30) * 60, a);
    EXPECT_NEAR(a[2], kPi, 1e-4f) << "the second hand on the 6";
    EXPECT_NEAR(a[1], 1.5f * kPi - kPi / 60.0f, 1e-4f) << "the minute hand just past the 3";
    EXPECT_NEAR(a[0], 1.5f * kPi - kPi / 24.0f - kPi / 360.0f, 1e-4f) << "the hour hand a quarter past the 3";
    tavoviewWatchHandAngles(0, a);
    for (float v : a) EXPECT_FLOAT_EQ(v, 0.0f);
}

// In split screen the lists are interpreted after every view is built: each view's arcs call its own.
TEST_F(PauseWatch, EachPlayersArcCommandsNameItsOwnLists) {
    start(2);
    dynInitMemory();
    std::vector<uint64_t> called[2];
    static Gfx buf[2][64];
    for (int p = 0; p < 2; ++p) {
        set_cur_player(p);
        record().shownHealth = p == 0 ? 0.25f : 0.75f;
        Gfx* end = tavoviewRenderHealthArmourArcs(buf[p]);
        // Opcode 0x06 calls another display list, and its second word is the address of that list.
        // The armour list is called before the health list.
        for (Gfx* g = buf[p]; g < end; ++g)
            if (gfxOpcode(*g) == 0x06) called[p].push_back(g->w1);
    }
    // The comparison waits until both views are built, so lists shared between the players would
    // show up as equal addresses.
    for (int p = 0; p < 2; ++p) {
        const TavoviewWatchLists l = tavoviewWatchLists(p);
        EXPECT_EQ(called[p], (std::vector<uint64_t>{uint64_t(reinterpret_cast<uintptr_t>(l.armour)),
                                                    uint64_t(reinterpret_cast<uintptr_t>(l.health))}))
            << "player " << p;
    }
    EXPECT_NE(called[0], called[1]);
}

} // namespace
