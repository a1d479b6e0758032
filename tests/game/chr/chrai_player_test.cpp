// The AI commands of the player's side, run from lists of the fixture stage's setup file: tests of the
// player's state, the cinema cameras, fades, taking and giving back control, the end of the level, the
// timed music slots, and the commands that drive vehicles and aircraft.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "game/boss/boss.h"
#include "game/chr/chr.h"
#include "game/chr/chr_local.h"
#include "game/gun/gun.h"
#include "game/lang/lang.h"
#include "game/music/music.h"
#include "game/obj/obj.h"
#include "game/objective/objective.h"
#include "game/player/player.h"
#include "game/player/player_local.h"
#include "game/prop/prop.h"
#include "game/setup/setup.h"
#include "game/tavoview/tavoview.h"
#include "game/tavoview/tavoview_local.h"
#include "game/vi/vi.h"
#include "support/hud_messages.h"
#include "support/ai_asm.h"
#include "support/ai_run.h"
#include "support/gun_stage.h"
#include "tools/fixture/fixture_setup.h"

namespace {

constexpr int32_t kFirstList = 5000;
constexpr int kKeyTag = 0;
// A tag the tests add whose target lies past the setup's records.
constexpr int kStrayTag = 7;
constexpr int kPatrolPath = 7;
constexpr uint8_t kVehicleType = 39, kAircraftType = 40;
// The first text of a permanent bank (41984, 41985 in the lists below).
constexpr TextId kStageText = 41984;
constexpr float kPi = 3.14159265f;

class AiPlayerCommandTest : public AiRunTest {
protected:
    void TearDown() override {
        resetPlayerState();
        g_ClockTimer = 0;
        AiRunTest::TearDown();
    }
    // The stage with one list per command text (ids from kFirstList) and the stray tag.
    void loadCommands(const std::vector<std::string>& texts) {
        load(commandLists(texts, kFirstList), {fixture::fxTagWords(kStrayTag, 200)});
        resetPlayerState();
    }
    // The globals the commands write, back to a quiet first-person view.
    static void resetPlayerState() {
        g_CameraMode = 4;
        g_CinemaCameraPad = nullptr;
        gTavoViewCutscene = nullptr;
        g_CinemaLookAtPlayer = g_CinemaCutsceneParam2 = 0;
        stop_time_flag = 0;
        is_timer_active = 1;
        credits_state = 0;
        g_isTavoKIA = 0;
        g_PlayerInvincible = 0;
        g_UpperTextDisplayFlag = 0;
        in_tank_flag = 0;
        cameraBufferToggle = cameraFrameCounter2 = 0;
        g_ForceTavoMoveOffset = {};
    }
    // Runs list i on the stage's guard: whether it jumped to its label.
    bool run(size_t i) { return runJumped(guard(), kFirstList + int32_t(i)); }
    // Runs list i once for a vehicle or aircraft record.
    template <typename Craft> void runCraft(Craft& craft, size_t i) {
        craft.ailist = ailistFindById(kFirstList + int32_t(i));
        ASSERT_NE(craft.ailist, nullptr);
        craft.aioffset = 0;
        craft.aireturnlist = -1;
        ai(&craft.base, 1);
    }
    static PlayerRecord& player() { return *g_CurrentPlayer; }
};

// Each test of the player's state jumps exactly when its condition holds; the limits are strict.
TEST_F(AiPlayerCommandTest, PlayerTestsJumpOnThePlayersState) {
    struct Case {
        const char* name;
        const char* text;
        std::function<void()> set;
        bool jumps;
    };
    const std::vector<Case> cases = {
        {"intro swirl", "if_camera_intro 1", [] { g_CameraMode = 1; }, true},
        {"swirl fade", "if_camera_intro 1", [] { g_CameraMode = 2; }, true},
        {"intro cameras are no swirl", "if_camera_intro 1", [] { g_CameraMode = 3; }, false},
        {"intro cameras", "if_camera_intro_cameras 1", [] { g_CameraMode = 3; }, true},
        {"first person is no intro camera", "if_camera_intro_cameras 1", [] { g_CameraMode = 4; }, false},
        {"in the tank", "if_player_in_tank 1", [] { in_tank_flag = 1; }, true},
        {"on foot", "if_player_in_tank 1", [] {}, false},
        {"below the height", "if_player_y_lt -100 1", [] { player().prop->pos.y = -100.5f; }, true},
        {"at the height", "if_player_y_lt -100 1", [] { player().prop->pos.y = -100.0f; }, false},
        {"no fade running", "if_fade_complete 1", [] { player().fadeDuration = -1.0f; }, true},
        {"a fade running", "if_fade_complete 1", [] { player().fadeDuration = 60.0f; }, false},
        {"fewer players than two", "if_player_count_lt 2 1", [] {}, true},
        {"ammunition below the count", "if_player_ammo_lt 1 6 1", [] { give_cur_player_ammo(1, 5); }, true},
        {"ammunition at the count", "if_player_ammo_lt 1 5 1", [] { give_cur_player_ammo(1, 5); }, false},
        {"dead", "if_player_dead 1", [] { player().isDead = 1; }, true},
        {"alive", "if_player_dead 1", [] { player().isDead = 0; }, false},
        {"credits finished", "if_credits_done 1", [] { credits_state = 2; }, true},
        {"credits running", "if_credits_done 1", [] { credits_state = 1; }, false},
        {"invincible", "if_player_invincible 1", [] { g_PlayerInvincible = 1; }, true},
        {"vulnerable", "if_player_invincible 1", [] {}, false},
        {"more civilians killed", "if_civilians_killed_gt 2 1", [] { g_playerPerm->civiliansKilled = 3; }, true},
        {"as many civilians killed", "if_civilians_killed_gt 2 1", [] { g_playerPerm->civiliansKilled = 2; }, false},
        // The player's character in solo play is always 0.
        {"the character", "if_player_character 0 1", [] {}, true},
        {"another character", "if_player_character 3 1", [] {}, false},
    };
    std::vector<std::string> texts;
    for (const Case& c : cases) texts.push_back(c.text);
    loadCommands(texts);
    ASSERT_NE(g_CurrentPlayer, nullptr);
    ASSERT_NE(player().prop, nullptr);
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        resetPlayerState();
        cases[i].set();
        EXPECT_EQ(run(i), cases[i].jumps);
    }
}

// The player count test with count 1 jumps only when no player record exists.
TEST_F(AiPlayerCommandTest, PlayerCountBelowOneMeansNoPlayerRecord) {
    loadCommands({"if_player_count_lt 1 1"});
    EXPECT_FALSE(run(0)) << "one player";
    reset_play_data_ptrs();
    ASSERT_EQ(getPlayerCount(), 0);
    EXPECT_TRUE(run(0));
}

// The orbit fills its six globals (angle and speed from fractions of a turn, height and speed signed),
// clears the other two sources and enters the scripted cinema.
TEST_F(AiPlayerCommandTest, TheOrbitFillsItsGlobalsAndEntersTheCinema) {
    loadCommands({"cinema_camera_orbit 300 -40 -16384 10001 120 32768"});
    g_CinemaCameraPad = &g_CurrentSetup.pads[0];
    gTavoViewCutscene = g_CurrentSetup.propDefs;
    ASSERT_NE(g_CurrentPlayer, nullptr);
    ASSERT_NE(g_CurrentPlayer->prop, nullptr);
    maybe_solo_intro_camera_handler(); // the body the stage's start built is taken off
    ASSERT_EQ(g_CurrentPlayer->prop->record, nullptr);
    run(0);
    EXPECT_EQ(g_CinemaCameraPad, nullptr);
    EXPECT_EQ(gTavoViewCutscene, nullptr);
    EXPECT_EQ(g_CinemaOrbitDistance, 300.0f);
    EXPECT_EQ(g_CinemaOrbitRise, -40.0f);
    EXPECT_NEAR(g_CinemaOrbitSpeed, -kPi / 2.0f, 1e-6f);
    EXPECT_EQ(g_CinemaOrbitPad, 10001);
    EXPECT_EQ(g_CinemaOrbitHeight, 120.0f);
    EXPECT_NEAR(g_CinemaOrbitAngle, kPi, 1e-6f);
    EXPECT_EQ(tavoviewGetCameraMode(), 7);
    // Entering the cinema readies the player's body on its prop.
    EXPECT_NE(g_CurrentPlayer->prop->record, nullptr);
    EXPECT_NE(g_CurrentPlayer->bodyModel, nullptr);
}

// The pad and tag cameras and the end of the cinema; a tag that names no record does nothing.
TEST_F(AiPlayerCommandTest, PadAndTagCamerasSelectTheirSource) {
    loadCommands({"cinema_camera_at_pad 1", "cinema_camera_at_tag 0 1 9", "cinema_camera_at_tag 9 1 9",
                  "cinema_camera_at_tag 7 1 9", "camera_to_player"});
    run(0);
    EXPECT_EQ(g_CinemaCameraPad, &g_CurrentSetup.pads[1]);
    EXPECT_EQ(tavoviewGetCameraMode(), 7);

    run(1);
    EXPECT_EQ(g_CinemaCameraPad, nullptr);
    EXPECT_EQ(gTavoViewCutscene, reinterpret_cast<PropDef*>(objFindByTagId(kKeyTag)));
    EXPECT_EQ(g_CinemaLookAtPlayer, 1);
    EXPECT_EQ(g_CinemaCutsceneParam2, 9);

    for (size_t list : {size_t(2), size_t(3)}) {
        SCOPED_TRACE(list == 2 ? "no such tag" : "a tag past the records");
        resetPlayerState();
        g_CinemaCameraPad = &g_CurrentSetup.pads[1];
        run(list);
        EXPECT_EQ(g_CinemaCameraPad, &g_CurrentSetup.pads[1]);
        EXPECT_EQ(gTavoViewCutscene, nullptr);
        EXPECT_EQ(g_CinemaCutsceneParam2, 0);
        EXPECT_EQ(tavoviewGetCameraMode(), 4);
    }

    // The cinema's end detaches the body and is first person at once.
    run(0);
    ASSERT_NE(g_CurrentPlayer->prop->record, nullptr);
    run(4);
    EXPECT_EQ(tavoviewGetCameraMode(), 4);
    EXPECT_EQ(g_CurrentPlayer->prop->record, nullptr);
    EXPECT_EQ(g_CurrentPlayer->bodyModel, nullptr);
}

// The fades start from black or clear over 60 ticks, keeping black; once a press has ended the
// script (stop_time_flag 2) they do nothing.
TEST_F(AiPlayerCommandTest, FadesRunUnlessTheScriptWasSkipped) {
    loadCommands({"fade_to_black", "fade_from_black"});
    for (int32_t flag : {0, 1, 2})
        for (size_t list : {size_t(0), size_t(1)}) {
            SCOPED_TRACE("stop_time_flag " + std::to_string(flag) + (list ? " from black" : " to black"));
            currentPlayerSetFadeColour(255, 0, 0, 0.5f);
            player().fadeDuration = -1.0f;
            stop_time_flag = flag;
            run(list);
            if (flag == 2) {
                EXPECT_EQ(player().fadeRed, 255);
                EXPECT_EQ(player().fadeAlpha, 0.5f);
                EXPECT_EQ(player().fadeDuration, -1.0f);
                continue;
            }
            EXPECT_EQ(player().fadeRed, 0);
            EXPECT_EQ(player().fadeToRed, 0);
            EXPECT_EQ(player().fadeFromAlpha, list ? 1.0f : 0.0f);
            EXPECT_EQ(player().fadeToAlpha, list ? 0.0f : 1.0f);
            EXPECT_EQ(player().fadeDuration, 60.0f);
        }
}

// Taking control hides the sight and ammunition always, the HUD messages, upper texts and clock unless
// kept by an option; giving it back shows them all.
TEST_F(AiPlayerCommandTest, ControlOffHidesWhatItsOptionsDoNotKeep) {
    const uint8_t options[] = {0, 1, 2, 4, 7};
    std::vector<std::string> texts = {"player_control_on"};
    for (uint8_t o : options) texts.push_back("player_control_off " + std::to_string(o));
    loadCommands(texts);
    countdownTimerSetVisible(1, 1); // the clock shown, as the stage's list would
    for (size_t i = 0; i < std::size(options); ++i) {
        const uint8_t o = options[i];
        SCOPED_TRACE("options " + std::to_string(o));
        run(i + 1);
        EXPECT_EQ(is_timer_active, 0);
        EXPECT_EQ(player().sightHideMask & 4, 4);
        EXPECT_EQ(player().ammoHideMask & 2, 2);
        EXPECT_EQ((player().hudHideBits & 2) != 0, !(o & 2));
        EXPECT_EQ((g_UpperTextDisplayFlag & 2) != 0, !(o & 1));
        EXPECT_EQ(is_clock_drawn_onscreen(), (o & 4) != 0);
        run(0);
        EXPECT_EQ(is_timer_active, 1);
        EXPECT_EQ(player().sightHideMask & 4, 0);
        EXPECT_EQ(player().ammoHideMask, 0);
        EXPECT_EQ(player().hudHideBits, 0u);
        EXPECT_EQ(g_UpperTextDisplayFlag, 0);
        EXPECT_TRUE(is_clock_drawn_onscreen());
    }
}

// The end of the level returns to the title at once with the normal frame; with the high-resolution
// frame it only starts the switch back, once.
TEST_F(AiPlayerCommandTest, EndLevelWaitsForTheHighResolutionFrame) {
    struct Case {
        const char* name;
        int32_t toggle, counter;
        bool ends;
        int32_t counterAfter;
    };
    const Case cases[] = {
        {"normal frame", 0, 0, true, 0},
        {"high resolution", 1, 0, false, 1},
        {"switch back already counting", 1, 5, false, 5},
    };
    loadCommands({"end_level"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_MainStageNum = 34;
        cameraBufferToggle = c.toggle;
        cameraFrameCounter2 = c.counter;
        run(0);
        EXPECT_EQ(g_MainStageNum == 90, c.ends);
        EXPECT_EQ(cameraFrameCounter2, c.counterAfter);
    }
}

// The plain setters and calls of the player's side.
TEST_F(AiPlayerCommandTest, StateCommandsSetThePlayersGlobals) {
    loadCommands({"allow_skip", "player_invincible", "start_credits", "player_killed", "force_player_move -3 7",
                  "show_text_bottom 41984", "show_text_top 41985", "explosions_around_player"});
    run(0);
    EXPECT_EQ(stop_time_flag, 1);
    stop_time_flag = 2;
    run(0);
    EXPECT_EQ(stop_time_flag, 2) << "a skip already pressed stays";
    run(1);
    EXPECT_EQ(g_PlayerInvincible, 1);
    run(2);
    EXPECT_EQ(credits_state, 1);
    run(3);
    EXPECT_EQ(g_isTavoKIA, 1);
    run(4);
    EXPECT_EQ(g_ForceTavoMoveOffset.x, -3.0f);
    EXPECT_EQ(g_ForceTavoMoveOffset.y, 0.0f);
    EXPECT_EQ(g_ForceTavoMoveOffset.z, 7.0f);

    langInit(); // the permanent banks, in the pool the stage boot made afresh
    const int32_t p = get_cur_playernum();
    testsupport::hudMessagesReset();
    const int32_t bottom = testsupport::bottomMessageCount(p), top = testsupport::topMessageCount();
    run(5);
    run(6);
    EXPECT_EQ(testsupport::bottomMessageCount(p), bottom + 1);
    EXPECT_EQ(testsupport::topMessageCount(), top + 1);
    ASSERT_NE(langGet(kStageText), nullptr);
    ASSERT_NE(langGet(kStageText + 1), nullptr);
    EXPECT_EQ(testsupport::lastBottomMessage(p), langGet(kStageText));
    EXPECT_EQ(testsupport::lastTopMessage(), langGet(kStageText + 1));

    g_SurroundTavoWithExplosionsFlag = 0;
    g_PlayerTickExplodeCreatePosition = 5;
    run(7);
    EXPECT_EQ(g_SurroundTavoWithExplosionsFlag, 1);
    EXPECT_EQ(g_PlayerTickExplodeCreatePosition, 0);
    EXPECT_EQ(g_SurroundTavoWithExplosionsTicks, g_GlobalTimer);
    g_SurroundTavoWithExplosionsFlag = 0;
}

// Stopping slot -1 clears every timed slot with its timers, so the X music they held ends at the next
// tick; stopping one slot leaves the others' and its own minimum time.
TEST_F(AiPlayerCommandTest, StoppingSlotMinusOneClearsAllFourMusicSlots) {
    loadCommands({"music_slot_play 0 5 20", "music_slot_play 1 5 20", "music_slot_play 2 5 20",
                  "music_slot_play 3 5 20", "music_slot_stop 0", "music_slot_stop -1"});
    set_missionstate(1);
    for (size_t i = 0; i < 4; ++i) run(i);
    g_ClockTimer = 1;
    reset_all_music_slots();
    ASSERT_EQ(get_mission_state(), 2);
    run(4);
    reset_all_music_slots();
    EXPECT_EQ(get_mission_state(), 2);
    run(5);
    reset_all_music_slots();
    EXPECT_EQ(get_mission_state(), 1);
}

// Vehicle commands act on vehicles and the rotor command on aircraft; either owner ignores the other's.
TEST_F(AiPlayerCommandTest, VehicleAndAircraftCommandsActOnTheirOwnKind) {
    loadCommands({"vehicle_start_path 7", "vehicle_start_path 99", "vehicle_speed 1536 30", "vehicle_speed 3072 0",
                  "aircraft_rotor_speed 900 12"});
    const PatrolPath* path = pathFindById(kPatrolPath);
    ASSERT_NE(path, nullptr);

    VehicleObject vehicle{};
    vehicle.base.type = kVehicleType;
    vehicle.pathIndex = 3;
    runCraft(vehicle, 0);
    EXPECT_EQ(vehicle.path, path);
    EXPECT_EQ(vehicle.pathIndex, 0u);
    vehicle.pathIndex = 3;
    runCraft(vehicle, 1);
    EXPECT_EQ(vehicle.path, nullptr) << "no path has that id";
    EXPECT_EQ(vehicle.pathIndex, 0u);
    runCraft(vehicle, 2);
    EXPECT_FLOAT_EQ(vehicle.targetSpeed, 10.0f);
    EXPECT_EQ(vehicle.speedRampTime, 30.0f);
    runCraft(vehicle, 3);
    EXPECT_FLOAT_EQ(vehicle.targetSpeed, 20.0f);
    EXPECT_EQ(vehicle.speedRampTime, 0.0f) << "time 0: no ramp";
    runCraft(vehicle, 4);
    EXPECT_FLOAT_EQ(vehicle.targetSpeed, 20.0f);
    EXPECT_EQ(vehicle.speedRampTime, 0.0f);
    EXPECT_EQ(vehicle.steerAngle, 0.0f);

    AircraftObject aircraft{};
    aircraft.base.type = kAircraftType;
    runCraft(aircraft, 4);
    EXPECT_NEAR(aircraft.rotorTargetSpeed, kPi / 2.0f, 1e-6f);
    EXPECT_EQ(aircraft.rotorRampTime, 12.0f);
    const AircraftObject before = aircraft;
    for (size_t list : {size_t(0), size_t(2)}) runCraft(aircraft, list);
    const float AircraftObject::*fields[] = {&AircraftObject::rotorAngle,  &AircraftObject::rotorSpeed,
                                             &AircraftObject::rotorTargetSpeed, &AircraftObject::rotorRampTime,
                                             &AircraftObject::ramp2,       &AircraftObject::ramp2Target,
                                             &AircraftObject::ramp2Time};
    for (auto field : fields) EXPECT_EQ(aircraft.*field, before.*field);
    EXPECT_EQ(aircraft.words[0], before.words[0]);
    EXPECT_EQ(aircraft.words[1], before.words[1]);
}

} // namespace
