// prop_alarm_test.cpp -- the alarm, the toxic gas and the countdown clock on the fixture stage, with the
// game's sound player on SDL's dummy driver; the proximity mines near chrs; the vertex pool's relief.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "game/chr/chr.h"
#include "game/fog/fog.h"
#include "game/lv/lv.h"
#include "game/model/model.h"
#include "game/music/music.h"
#include "game/obj/obj.h"
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "game/prop/prop_local.h"
#include "game/snd/snd.h"
#include "platform/audio/audio_config.h"
#include "support/chr_audio_lines.h"
#include "support/fresh_process.h"
#include "support/game_sound_player.h"
#include "support/player_standin.h"
#include "support/prop_stage.h"
#include "support/temp_dir.h"
#include "support/text_lines.h"

namespace {

// The sound number (1-based in the effects bank) a handle plays; 0 when none.
int32_t soundNumber(SoundHandle handle) {
    // A null handle or an unloaded bank gives 0, which matches no real sound number, so a
    // comparison with 163 simply fails instead of reading through null.
    if (!handle || !g_musicSfxBufferPtr) return 0;
    const BankInstrument* inst = g_musicSfxBufferPtr->instruments[0];
    // The handle's sound is found by address in the first instrument. The array starts at 0 and
    // the numbers at 1, so a match at sounds[162] returns 163.
    for (int32_t n = 1; n <= inst->soundCount; ++n)
        if (inst->sounds[n - 1] == handle->sound) return n;
    return 0;
}
// How many allocated sound states play sound `number`.
int32_t statesOf(int32_t number) {
    // Each state in the allocated list whose sound has this number adds one. The step count ends
    // the walk after 512 states, so a list linked in a loop cannot hang the test.
    int32_t count = 0;
    int16_t steps = 0;
    for (SoundState* s = g_sndAllocList; s && steps < 512; s = s->next, ++steps) count += soundNumber(s) == number;
    return count;
}

// The alarm, gas and clock states are globals, so each test boots the stage again and clears them
// afterwards. An update reads g_ClockTimer for its ticks, which is why tests advance time through
// run() and not by calling the update directly.
class StageStates : public ::testing::Test {
protected:
    void SetUp() override {
        // The boot returns an error text, empty on success. A fatal failure here makes gtest skip
        // the test body, though TearDown still runs.
        ASSERT_EQ(testsupport::propStageBoot(), "");
        testsupport::propStageLoad(1);
        ASSERT_TRUE(testsupport::gameSoundPlayerStart());
        lvlSetControlsLockedFlag(0);
        g_ClockTimer = 1;
        g_GlobalTimerDelta = 1.0f;
        g_PlayerInvincible = 0;
    }
    void TearDown() override {
        // The alarm and the gas sound are ended while the sound player still runs; stopping the
        // player comes last.
        alarmDeactivate();
        check_deactivate_gas_sound();
        reinit_between_menus();
        lvlSetControlsLockedFlag(0);
        testsupport::gameSoundPlayerStop();
    }
    // Runs the once-a-frame update over `ticks`, `step` at a time (the global timer with it).
    static void run(int32_t ticks, int32_t step = 1) {
        g_ClockTimer = step;
        g_GlobalTimerDelta = float(step);
        // One update is made per step, so ticks should be a multiple of step: run(5, 2) would
        // advance 6. g_ClockTimer keeps the last step when the loop is done.
        for (int32_t t = 0; t < ticks; t += step) {
            g_GlobalTimer += step;
            handle_alarm_gas_timer_calldamage();
        }
    }
};

// ---- The alarm ----

TEST_F(StageStates, RaisingTheAlarmAgainKeepsItsTimeAndItEndsAfter1800Ticks) {
    // Raising the alarm sets its count to 1, not 0, since 0 means off. That is why 100 ticks later
    // the count is 101.
    alarmActivate();
    run(100, 100);
    EXPECT_EQ(alarm_timer, 101);
    ASSERT_NE(ptr_alarm_sfx, nullptr);
    EXPECT_EQ(soundNumber(ptr_alarm_sfx), 163);
    SoundHandle siren = ptr_alarm_sfx;
    alarmActivate();
    EXPECT_EQ(alarm_timer, 101) << "raised while it sounds: no restart";
    // Sixteen updates of 100 take the count from 101 to 1701. A second raise that restarted the
    // count would leave 1601 here.
    run(1600, 100);
    EXPECT_EQ(alarm_timer, 1701);
    EXPECT_EQ(ptr_alarm_sfx, siren) << "one siren for the whole alarm";
    EXPECT_TRUE(alarmIsActive());
    run(100, 100); // 1801 would pass 1800
    EXPECT_EQ(alarm_timer, 0);
    EXPECT_FALSE(alarmIsActive());
    EXPECT_EQ(ptr_alarm_sfx, nullptr);
}

// The alarm ends on the tick its count would pass 1800: a count that lands on 1800 still sounds.
TEST_F(StageStates, TheAlarmEndsOnlyWhenItsCountWouldPass1800) {
    // Each case is one update from a given count: 1700 + 100 = 1800 stays on, while 1701 + 100 =
    // 1801 is past the limit and gives 0.
    struct Case {
        int32_t from, step, after;
    } cases[] = {{1700, 100, 1800}, {1701, 100, 0}, {1799, 1, 1800}, {1800, 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " + " << c.step);
        // The alarm is raised first and its count then overwritten. It has to be off again at the
        // end of the case, because raising a running alarm changes nothing.
        alarmActivate();
        alarm_timer = c.from;
        run(c.step, c.step);
        EXPECT_EQ(alarm_timer, c.after);
        EXPECT_EQ(alarmIsActive(), c.after != 0);
        alarmDeactivate();
    }
}

TEST_F(StageStates, WithTheControlsLockedTheAlarmCountsWithoutItsSound) {
    lvlSetControlsLockedFlag(1);
    alarmActivate();
    run(600, 10);
    EXPECT_EQ(alarm_timer, 601);
    EXPECT_EQ(ptr_alarm_sfx, nullptr);
    // A null handle alone would not prove silence, so the allocated states are searched for the
    // siren as well.
    EXPECT_EQ(statesOf(163), 0);
    lvlSetControlsLockedFlag(0); // the siren starts once the cutscene is over
    run(10, 10);
    EXPECT_EQ(soundNumber(ptr_alarm_sfx), 163);
}

// The pause stops the siren but not the alarm; the next update starts it again.
TEST_F(StageStates, StoppingTheSirenAloneKeepsTheAlarm) {
    alarmActivate();
    run(1);
    ASSERT_NE(ptr_alarm_sfx, nullptr);
    deactivate_alarm_sound_effect();
    EXPECT_EQ(ptr_alarm_sfx, nullptr);
    EXPECT_TRUE(alarmIsActive());
    // The update finds the alarm on with no siren handle and starts a new siren, so stopping the
    // sound never has to be undone by hand.
    run(1);
    EXPECT_NE(ptr_alarm_sfx, nullptr);
}

// ---- The gas ----

TEST_F(StageStates, GasSpreadsCoughsAndHurtsByStage) {
    // fullAt is the value at which the gas timer stops rising: 120 ticks on stage 32, where nobody
    // coughs or is hurt, and 3600 on the fixture stage.
    const struct {
        const char* name;
        int32_t stage;
        float fullAt;
        bool hurts;
    } cases[] = {{"stage 32", 32, 120.0f, false}, {"the fixture stage", testsupport::kPropStage, 3600.0f, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reinit_between_menus();
        const int32_t stage = g_CurrentStageToLoad;
        // The stage number is swapped only around the init call and put back before the first
        // update, so the spreading time and the harm have to be chosen when the gas is triggered.
        g_CurrentStageToLoad = c.stage;
        const Coord3d source{100.0f, 0.0f, 200.0f};
        init_trigger_toxic_gas_effect(&source);
        g_CurrentStageToLoad = stage;
        EXPECT_FALSE(check_if_toxic_gas_activated());
        int32_t firstCough = -1, firstHurt = -1, hurts = 0, coughs = 0;
        float firstLoss = 0.0f;
        // Both start values are far out of range, so the first hurt's gap is over 100000 and
        // cannot lower minGap.
        int32_t lastHurt = -100000, minGap = 100000;
        const int32_t start = g_GlobalTimer;
        float fullAfter = -1.0f;
        // 800 updates of 5 ticks make 4000 in all, enough to pass 3600 and see the timer held
        // there.
        for (int32_t tick = 1; tick <= 4000; tick += 5) {
            const int32_t coughsBefore = statesOf(98);
            // Each hurt starts the damage display; the display's own tick is not run here.
            g_CurrentPlayer->damageShowTimer = -1;
            // Full health before every update keeps the player alive through repeated hurts and
            // makes firstLoss the loss of a single one.
            g_CurrentPlayer->health = 1.0f;
            run(5, 5);
            // Only the first crossing is kept. Both 120 and 3600 are multiples of the 5-tick step,
            // so the exact comparison below can hold.
            if (fullAfter < 0 && toxic_gas_sound_timer >= c.fullAt) fullAfter = float(g_GlobalTimer - start);
            // A cough shows as a rise in the number of states playing sound 98 across one update.
            if (statesOf(98) > coughsBefore) {
                ++coughs;
                if (firstCough < 0) firstCough = int32_t(toxic_gas_sound_timer);
            }
            if (g_CurrentPlayer->damageShowTimer >= 0) {
                ++hurts;
                if (firstHurt < 0) {
                    firstHurt = int32_t(toxic_gas_sound_timer);
                    firstLoss = 1.0f - g_CurrentPlayer->health;
                }
                minGap = std::min(minGap, g_GlobalTimer - lastHurt);
                lastHurt = g_GlobalTimer;
            }
        }
        EXPECT_EQ(fullAfter, c.fullAt);
        EXPECT_EQ(toxic_gas_sound_timer, c.fullAt) << "held at full opacity";
        EXPECT_EQ(activate_gas_sound_timer, 0);
        EXPECT_TRUE(check_if_toxic_gas_activated());
        // The harmless stage stops here: its firstCough and firstHurt are still -1 and would fail
        // the ranges below.
        if (!c.hurts) {
            EXPECT_EQ(hurts + coughs, 0);
            continue;
        }
        EXPECT_GE(firstCough, 600);
        EXPECT_LT(firstCough, 600 + 235);
        EXPECT_GE(firstHurt, 1800);
        EXPECT_LT(firstHurt, 1800 + 235);
        // Time moves in steps of 5, so a gap above 225 means at least 230 ticks between hurts.
        EXPECT_GT(minGap, 225);
        EXPECT_GT(hurts, 5);
        EXPECT_FLOAT_EQ(firstLoss, 0.125f);
    }
}

TEST_F(StageStates, TheGasSoundPlaysAtItsSourceUntilFullOpacityAndNothingWhileInvincible) {
    const Coord3d source{100.0f, 20.0f, 200.0f};
    init_trigger_toxic_gas_effect(&source);
    g_PlayerInvincible = 1;
    run(60, 5);
    EXPECT_EQ(ptr_gas_sound, nullptr);
    EXPECT_EQ(toxic_gas_sound_timer, 60.0f) << "it spreads all the same";
    g_PlayerInvincible = 0;
    // The gas timer stands at 60 here, so the sound begins late, as soon as the player can be hurt
    // again. Its volume must be the one computed for the gas source, not for the player's place.
    const auto sounds = testsupport::positionedSounds([&] { run(5, 5); });
    ASSERT_NE(ptr_gas_sound, nullptr);
    EXPECT_EQ(soundNumber(ptr_gas_sound), 102);
    ASSERT_FALSE(sounds.empty());
    EXPECT_EQ(sounds.back().state, ptr_gas_sound);
    EXPECT_EQ(sounds.back().volume, chrobjSndGetVolumeAtPosRange(&source, 5000.0f, 6000.0f));
    // The timer goes from 65 past 3600 within these 36 updates, which ends the sound.
    run(3600, 100);
    EXPECT_EQ(ptr_gas_sound, nullptr) << "stopped once the gas has spread";
}

// ---- The clock ----

TEST_F(StageStates, TheClockDrawsMinutesSecondsAndHundredthsAtTheFootOfTheView) {
    countdownTimerSetVisible(1, 1);
    ASSERT_TRUE(is_clock_drawn_onscreen());
    // The value is in ticks of 1/60 second: 5435 / 60 = 90.58 seconds, shown as 01:30:58. The sign
    // does not change the digits.
    for (float value : {5435.0f, -5435.0f}) {
        SCOPED_TRACE(value);
        countdownTimerSetValue(value);
        static Gfx list[4096];
        Gfx* end = countdownTimerRender(list);
        EXPECT_GT(end, list) << "the 2D prologue and 3D epilogue";
        const int32_t y = int32_t(getPlayer_c_screentop() + getPlayer_c_screenheight()) - 18;
        // Each digit and colon sits on an opaque black box centred on its place: 0 1 : 3 0 : 5 8.
        std::vector<std::array<int32_t, 4>> boxes;
        // The scan starts at the second command because it looks back one. A fill rectangle (0xF6)
        // counts only straight after a primitive colour (0xFA) of opaque black. Its second word
        // holds left and top, its first right and bottom, in whole pixels above two fraction bits.
        for (Gfx* g = list + 1; g < end; ++g)
            if (gfxOpcode(*g) == 0xF6 && gfxOpcode(g[-1]) == 0xFA && g[-1].w1 == 0x000000FFu)
                boxes.push_back({int32_t(g->w1 >> 14 & 0x3FF), int32_t(g->w1 >> 2 & 0x3FF), int32_t(g->w0 >> 14 & 0x3FF),
                                 int32_t(g->w0 >> 2 & 0x3FF)});
        const int32_t xs[] = {130, 138, 147, 156, 164, 173, 182, 190};
        ASSERT_EQ(boxes.size(), std::size(xs));
        for (size_t i = 0; i < boxes.size(); ++i) {
            EXPECT_LE(boxes[i][0], xs[i]);
            EXPECT_GE(boxes[i][2], xs[i]);
            EXPECT_LE(boxes[i][1], y);
            EXPECT_GE(boxes[i][3], y);
        }
    }
}

TEST_F(StageStates, AClockHiddenByTwoBitsNeedsBothShownAgain) {
    countdownTimerSetVisible(~0, 1);
    // Each bit is a separate reason to hide the clock. Showing bit 2 again leaves bit 8 still
    // hiding it, so one caller cannot undo another's request.
    countdownTimerSetVisible(2, 0);
    countdownTimerSetVisible(8, 0);
    countdownTimerSetVisible(2, 1);
    EXPECT_FALSE(is_clock_drawn_onscreen());
    static Gfx list[4096]; // the digits are drawn in the HUD's font
    EXPECT_EQ(countdownTimerRender(list), list) << "nothing drawn while hidden";
    countdownTimerSetVisible(8, 1);
    EXPECT_TRUE(is_clock_drawn_onscreen());
    EXPECT_GT(countdownTimerRender(list), list);
}

TEST_F(StageStates, TheRunningClockCountsDownPastZero) {
    countdownTimerSetValue(30.0f);
    run(20, 10);
    EXPECT_EQ(countdownTimerGetValue(), 30.0f) << "stopped";
    countdownTimerSetRunning(0x101); // the low byte only
    EXPECT_TRUE(countdownTimerIsRunning());
    // Five updates of 10 take 30 down to -20: the count is not held at zero.
    run(50, 10);
    EXPECT_EQ(countdownTimerGetValue(), -20.0f);
}

// ---- Mines near chrs, remote requests ----

TEST_F(StageStates, AnArmedMineNearAnActiveChrIsSetOffAndRemoteRequestsEndWithTheFrame) {
    ASSERT_NE(g_ChrSlots, nullptr);
    ChrRecord* guard = nullptr;
    // The loop stops at the first slot with both a model and a prop, since the test needs the
    // chr's position.
    for (int32_t i = 0; i < g_NumChrSlots && !guard; ++i)
        if (g_ChrSlots[i].model && g_ChrSlots[i].prop) guard = &g_ChrSlots[i];
    ASSERT_NE(guard, nullptr);
    const Coord3d at = guard->prop->pos;
    static WeaponObject mines[4];
    // The reach lies between 249 and 251 units. Only a timer of 1 is changed, to 0; timers of -1
    // and 50 stay as they are even at 10 units.
    const struct {
        float dx;
        int16_t timer;
        int16_t after;
    } cases[] = {{249.0f, 1, 0}, {251.0f, 1, 1}, {10.0f, -1, -1}, {10.0f, 50, 50}};
    for (int i = 0; i < 4; ++i) {
        mines[i] = WeaponObject{};
        mines[i].timer = cases[i].timer;
        mines[i].base.runtimepos = {at.x + cases[i].dx, at.y, at.z};
        temp_mine_table[i] = &mines[i];
    }
    // The first update runs with the flag cleared, so the mine at 249 units must stay at 1. The
    // remote request is dropped in that same update although no mine went off.
    guard->hidden &= uint16_t(~ChrHiddenFlag::ACTIVE_LAST_FRAME);
    g_RemoteMineOwnerTriggerFlag = 1;
    run(1);
    EXPECT_EQ(mines[0].timer, 1) << "a chr not active last frame sets nothing off";
    EXPECT_EQ(g_RemoteMineOwnerTriggerFlag, 0);
    guard->hidden |= ChrHiddenFlag::ACTIVE_LAST_FRAME;
    run(1);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(mines[i].timer, cases[i].after) << i;
    // The table is global and would otherwise still point at these mines in later updates.
    for (int i = 0; i < 4; ++i) temp_mine_table[i] = nullptr;
}

// ---- Heard end to end: the siren's submit and, 1,800 ticks later, its release ----

void raiseTheAlarmWithTheTrace() {
    testsupport::TempDir dir;
    const std::string path = (dir / "sfx.jsonl").string();
    // The trace path is put in the environment before the boot and the sound player's start, so it
    // is already set when they run.
    setenv("HALVO_SFX_TRACE_JSONL", path.c_str(), 1);
    CHILD_CHECK(testsupport::propStageBoot().empty());
    testsupport::propStageLoad(1);
    CHILD_CHECK(testsupport::gameSoundPlayerStart());
    g_ClockTimer = 100;
    g_GlobalTimerDelta = 100.0f;
    alarmActivate();
    handle_alarm_gas_timer_calldamage();
    // The handle is turned into text while the siren plays, because the pointer is null once the
    // alarm has ended. The text then finds this siren's lines in the trace.
    char siren[32];
    std::snprintf(siren, sizeof siren, "%p", static_cast<void*>(ptr_alarm_sfx));
    // The count is 101 before the loop, so pass 17 reaches 1801 and ends the alarm. The passes
    // left over, and the ten frames after them, give the player time to carry out the release.
    for (int i = 0; i < 20; ++i) {
        portAudioFrame(); // the player runs its events
        handle_alarm_gas_timer_calldamage();
    }
    for (int i = 0; i < 10; ++i) portAudioFrame();
    for (const std::string& line : testsupport::fileLines(path)) {
        // A release is matched by handle, since other sounds may be released too. The submit is
        // matched by number, with the comma so that 163 cannot match 1630.
        const bool ours = line.find(siren) != std::string::npos;
        if (line.find("\"sndp_submit\"") != std::string::npos && line.find("\"sound\":163,") != std::string::npos)
            std::fprintf(stderr, "submit 163\n");
        if (line.find("\"sndp_release\"") != std::string::npos && ours) std::fprintf(stderr, "release siren\n");
    }
    std::fprintf(stderr, "alarm %d\n", alarm_timer);
}

// The pattern wants the release directly after the submit, and the cleared alarm count as the last
// output.
TEST(AlarmHeardDeathTest, TheSirenIsSubmittedAndReleasedWhenTheAlarmEnds) {
    testsupport::runFresh(raiseTheAlarmWithTheTrace, "submit 163\nrelease siren\nalarm 0\n$");
}

} // namespace
