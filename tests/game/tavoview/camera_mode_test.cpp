// Camera modes: the intro camera's texts and advance, the staged and instant skips, the swirl's path,
// skip fade and short paths, the death cameras and their placement, the cinema orbit, the multiplayer
// spiral, the cinema end and the fall-throughs of the intro's set-ups.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "game/gun/gun.h"
#include "game/prop/prop.h"
#include "game/random/random.h"
#include "game/setup/setup.h"
#include "game/stan/stan.h"
#include "game/tavoview/tavoview_local.h"
#include "game/text/text.h"
#include "platform/config/config.h"
#include "support/demo_playing.h"
#include "support/prop_rooms.h"
#include "support/scripted_pads.h"
#include "support/switches.h"
#include "tavoview_players.h"
#include "tests/game/stan/stan_boot.h"
#include "tools/fixture/fixture_stan.h"

namespace {

using tavoviewtest::Players;

constexpr float kPi = 3.14159265358979f;
// Cleared both before and after each test, so that neither the environment of the run nor an
// earlier test can change the camera's behaviour.
constexpr const char* kCameraSwitches[] = {"HALVO_NO_INTRO_CHR_TIMING_FIX", "HALVO_NO_POSTINTRO_SPAWN_FIX",
                                           "HALVO_NO_CINEMA_INTRO_FIX", "HALVO_NO_INTRO_PHASE3",
                                           "HALVO_DUMP_ANIM_HASHES", "HALVO_VERBOSE"};

// The starting values are markers: a field still holding -1, 7 or the tile address 1 was not
// written by the tick. That tile address is only good for comparing, never for reading through.
struct Tick {
    Coord3d eye{-1, -1, -1}, look{-1, -1, -1}, up{7, 7, 7};
    StanTile* tile = reinterpret_cast<StanTile*>(uintptr_t(1));
    Coord3d pos{-1, -1, -1};
};

// Gives each camera test three pads, a known player position and cleared camera globals, and puts
// the shared setup back afterwards. Tests drive the camera through frame() and, where the stage
// should really change, advanceIfAsked().
class CameraModes : public Players {
protected:
    void SetUp() override {
        Players::SetUp();
        testsupport::clearSwitches(kCameraSwitches);
        // The setup's own tables are remembered before the globals are pointed at this fixture's
        // pads; TearDown needs them to undo that.
        saved_ = {g_CurrentSetup.pads, g_SetupPadCount, g_CurrentSetup.boundPads, g_SetupBoundPadCount};
        pads_.assign(3, PadRecord{});
        // Pads 0, 1 and 2 stand at x = 100, 200 and 300, so an x value in a test tells which pad
        // the camera used. The setup points into this vector, so it must not be resized during a
        // test.
        for (int i = 0; i < 3; ++i) pads_[size_t(i)].pos = {100.0f * float(i + 1), 10.0f, 50.0f};
        g_CurrentSetup.pads = pads_.data();
        g_SetupPadCount = 3;
        g_CurrentSetup.boundPads = nullptr;
        g_SetupBoundPadCount = 0;
        ptr_random06cam_entry = nullptr;
        g_IntroSwirl = nullptr;
        camera_mode = 0;
        camera_fade_active = 0;
        s_nativeTavoIntroChrPending = 0;
        display_statusbar = status_bar_text_buffer_index = 0;
        g_CinemaCameraPad = nullptr;
        gTavoViewCutscene = nullptr;
        savedStyle_ = g_pcIntroSkipStyle;
        savedDeterministic_ = g_deterministic;
        testsupport::endDemo();
        starting_weapon[0] = starting_weapon[1] = 0;
        startpadcount = 1;
        g_Startpad[0] = &pads_[0];
        // A marker address, not a real tile: tests compare it but nothing may read through it.
        // Together with the position (1, 2, 3) it shows when a camera has fallen back to standing
        // on the player.
        record().stanTile = reinterpret_cast<StanTile*>(uintptr_t(0x40));
        record().collisionPos = {1, 2, 3};
    }
    void TearDown() override {
        // The globals still point into this object, and in some tests at locals that are already
        // gone, so they are restored or nulled here before anything else uses them.
        g_CurrentSetup.pads = saved_.pads;
        g_SetupPadCount = saved_.padCount;
        g_CurrentSetup.boundPads = saved_.boundPads;
        g_SetupBoundPadCount = saved_.boundCount;
        ptr_random06cam_entry = nullptr;
        g_IntroSwirl = nullptr;
        g_CinemaCameraPad = nullptr;
        gTavoViewCutscene = nullptr;
        g_pcIntroSkipStyle = savedStyle_;
        g_deterministic = savedDeterministic_;
        testsupport::endDemo();
        camera_mode = 0;
        g_CameraMode = 4;
        g_CameraAfterCinema = 0;
        startpadcount = 0;
        g_Startpad[0] = nullptr;
        testsupport::clearSwitches(kCameraSwitches);
        Players::TearDown();
    }
    // One frame as the per-frame entry runs it: the fade's step, the camera, then the advance asked for.
    static Tick frame(uint16_t buttons = 0, uint16_t prevButtons = 0) {
        Tick t;
        currentPlayerUpdateColourScreenProperties();
        tavoviewFrozenCameraTick(buttons, prevButtons, &t.eye, &t.look, &t.up, &t.tile, &t.pos);
        return t;
    }
    // A tick only leaves a request in g_CameraAfterCinema. Keeping the advance apart lets a test
    // look at the request while the old mode is still in place.
    static void advanceIfAsked() {
        if (g_CameraAfterCinema) tavoviewAdvanceCameraMode();
    }
    // How often the gameplay spawn was applied from the intro, by its verbose line.
    static size_t spawnsApplied(const std::string& err) {
        size_t n = 0;
        for (size_t at = err.find(kSpawnLine); at != std::string::npos; at = err.find(kSpawnLine, at + 1)) ++n;
        return n;
    }
    static constexpr const char* kSpawnLine = "[INTRO] Applied gameplay spawn from authored spawn record\n";

    struct Saved {
        PadRecord* pads;
        int32_t padCount;
        BoundPadRecord* boundPads;
        int32_t boundCount;
    } saved_{};
    std::vector<PadRecord> pads_;
    int32_t savedStyle_ = 0, savedDeterministic_ = 0;
};

// ---- The intro camera ----

class IntroCamera : public CameraModes {
protected:
    // The camera stands at (10, 20, 30) on pad 1, turned a quarter to look along +x. The base
    // set-up comes first because it clears ptr_random06cam_entry.
    void SetUp() override {
        CameraModes::SetUp();
        cam_.type = 6;
        cam_.pos = {10, 20, 30};
        cam_.yaw = kPi / 2;
        cam_.pitch = 0;
        cam_.pad = 1;
        cam_.text1 = text1_;
        cam_.text2 = text2_;
        ptr_random06cam_entry = &cam_;
    }
    char text1_[8] = "first", text2_[8] = "second";
    IntroCameraRecord cam_{};
};

TEST_F(IntroCamera, TheTextsComeInTheTicksCrossingTheirTimesAndTheAdvanceAfterTheLast) {
    const struct {
        const char* name;
        bool text2;
        float delta;
        int textOneTick, textTwoTick, requestTick; // the tick (from 0) in which each happens
    } cases[] = {
        // t before the tick is tick x delta: text1 where t < 120 <= t + d, the request where t > limit.
        {"both texts, one tick a frame", true, 1.0f, 119, 299, 481},
        {"both texts, 2.5 ticks a frame", true, 2.5f, 47, 119, 193},
        {"one text", false, 1.0f, 119, -1, 301},
        {"one text, 2.5 ticks a frame", false, 2.5f, 47, -1, 121},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without a second text the limit is 300 instead of 480. At 2.5 ticks a frame, tick 120
        // has t = 300, which is not above the limit, so the request comes in tick 121 at 302.5;
        // with both texts tick 193 has 482.5.
        cam_.text2 = c.text2 ? text2_ : nullptr;
        display_statusbar = status_bar_text_buffer_index = 0;
        std::memset(stringbuffer_lowerleft, 0, sizeof stringbuffer_lowerleft);
        g_GlobalTimerDelta = c.delta;
        tavoviewSetCameraMode(1);
        ASSERT_EQ(g_CameraMode, 1);
        int textOne = -1, textTwo = -1, request = -1;
        // The bound of 600 ticks ends the loop if no request comes; request then stays -1 and the
        // comparison below fails instead of the test hanging.
        for (int tick = 0; tick < 600 && request < 0; ++tick) {
            const int32_t before = display_statusbar;
            frame();
            // The status bar count rises by one text at a time, so a rise from 0 is the first text
            // and a later one the second. At 2.5 ticks a frame the first comes in tick 47, where t
            // goes from 117.5 to 120.
            if (display_statusbar > before) (before == 0 ? textOne : textTwo) = tick;
            if (g_CameraAfterCinema) request = tick;
        }
        EXPECT_EQ(textOne, c.textOneTick);
        EXPECT_EQ(textTwo, c.textTwoTick);
        EXPECT_EQ(request, c.requestTick);
        EXPECT_STREQ(stringbuffer_lowerleft[0], "first");
        EXPECT_STREQ(stringbuffer_lowerleft[1], c.text2 ? "second" : "");
        EXPECT_EQ(copy_1stfonttable, ptrFontLarge);
        g_CameraAfterCinema = 0;
    }
}

TEST_F(IntroCamera, TheCameraLooksAlongItsAnglesAndStandsOnItsPad) {
    tavoviewSetCameraMode(1);
    const Tick t = frame();
    EXPECT_FLOAT_EQ(t.eye.x, 10);
    EXPECT_FLOAT_EQ(t.eye.z, 30);
    // Yaw a quarter turn: (sin yaw, 0, -cos yaw) is +x.
    EXPECT_NEAR(t.look.x, 11, 1e-5f);
    EXPECT_NEAR(t.look.y, 20, 1e-5f);
    EXPECT_NEAR(t.look.z, 30, 1e-5f);
    EXPECT_FLOAT_EQ(t.up.x, 7); // never written
    // The camera's own position stays (10, 20, 30), while pos, the place it stands on, is that of
    // pad 1 at x = 200.
    EXPECT_FLOAT_EQ(t.pos.x, 200);
    EXPECT_EQ(record().fadeAlpha < 1.0f, true); // fading in from black
}

TEST_F(IntroCamera, APadOutsideTheTablesStandsTheCameraOnThePlayerWithOneLine) {
    // There are three pads and no bound pads, so 40 names nothing. Two frames are run because the
    // message has to appear once, not in each frame.
    cam_.pad = 40;
    tavoviewSetCameraMode(1);
    testing::internal::CaptureStderr();
    const Tick a = frame();
    const Tick b = frame();
    const std::string err = testing::internal::GetCapturedStderr();
    for (const Tick& t : {a, b}) {
        EXPECT_EQ(t.tile, record().stanTile);
        EXPECT_FLOAT_EQ(t.pos.z, 3);
    }
    EXPECT_EQ(err, "[TAVOVIEW] camera pad 40 is not in the setup; the camera stands on the player\n");
}

TEST_F(IntroCamera, ANewPressOfTheStagedButtonsAdvancesAndTheStickNeverSkipsWithStyleZero) {
    testsupport::scriptPads();
    g_pcIntroSkipStyle = 0;
    g_deterministic = 0;
    const struct {
        const char* name;
        uint16_t buttons, prev;
        int8_t stick;
        bool advances;
    } cases[] = {
        {"L", 0x0020, 0, 0, true},          {"R", 0x0010, 0, 0, true},
        {"A", 0x8000, 0, 0, true},          {"START", 0x1000, 0, 0, true},
        {"L held", 0x0020, 0x0020, 0, false}, {"C-up", 0x0008, 0, 0, false},
        {"full stick", 0, 0, 80, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tavoviewSetCameraMode(1);
        testsupport::holdPad(0, 0, c.stick, c.stick);
        joyConsumeSamplesWrapper();
        // Twenty frames take the intro past its first fifteen ticks, where a stick would count
        // under style one, so the full stick's lack of effect comes from style zero.
        for (int i = 0; i < 20; ++i) frame();
        // A press counts when its bit is set now and was clear before; "L held" has 0x0020 in both
        // and does nothing.
        frame(c.buttons, c.prev);
        EXPECT_EQ(g_CameraAfterCinema, c.advances ? 1 : 0);
        // The staged skip only asks for the next stage, so the mode itself is still 1 after the
        // tick.
        EXPECT_EQ(g_CameraMode, 1);
        g_CameraAfterCinema = 0;
    }
    testsupport::holdPad(0, 0);
    joyConsumeSamplesWrapper();
}

TEST_F(IntroCamera, StyleOneEndsTheIntroAtOnceAfterFifteenTicksButNotInDeterministicRuns) {
    testsupport::scriptPads();
    g_pcIntroSkipStyle = 1;
    const struct {
        const char* name;
        int32_t deterministic, ticksBefore;
        uint16_t buttons;
        int8_t stick;
        int32_t mode, request; // after the tick
    } cases[] = {
        {"a press in the first 15 ticks takes the staged rule", 0, 10, 0x8000, 0, 1, 1},
        {"a C button in the first 15 ticks does nothing", 0, 10, 0x0008, 0, 1, 0},
        {"any button later ends the intro", 0, 15, 0x0008, 0, 4, 0},
        {"a stick of 9 ends it", 0, 20, 0, 9, 4, 0},
        {"a stick of -9 ends it", 0, 20, 0, -9, 4, 0},
        {"a stick of 8 does not", 0, 20, 0, 8, 1, 0},
        {"never in a deterministic run", 1, 20, 0, 9, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g_deterministic = c.deterministic;
        tavoviewSetCameraMode(1);
        // The pad is neutral while the earlier ticks run, so that only the tick under test carries
        // any input.
        testsupport::holdPad(0, 0);
        joyConsumeSamplesWrapper();
        for (int i = 0; i < c.ticksBefore; ++i) frame();
        testsupport::holdPad(0, 0, c.stick, 0);
        // The pad state just set has to be consumed before the frame, or the tick would still see
        // the neutral stick.
        joyConsumeSamplesWrapper();
        testsupport::setSwitch("HALVO_VERBOSE", "1");
        testing::internal::CaptureStderr();
        const Tick t = frame(c.buttons, 0);
        const std::string err = testing::internal::GetCapturedStderr();
        testsupport::setSwitch("HALVO_VERBOSE", nullptr);
        EXPECT_EQ(g_CameraMode, c.mode);
        EXPECT_EQ(g_CameraAfterCinema, c.request);
        // Ending the intro at once has to apply the gameplay spawn exactly once, and a tick that
        // stays in the intro not at all.
        EXPECT_EQ(spawnsApplied(err), c.mode == 4 ? 1u : 0u);
        if (c.mode == 4) {
            // Without a prop the view stands at the player's position, looking along +z.
            EXPECT_FLOAT_EQ(t.eye.x, 1);
            EXPECT_FLOAT_EQ(t.look.z, 4);
            EXPECT_EQ(t.tile, record().stanTile);
        }
        g_CameraAfterCinema = 0;
    }
    testsupport::holdPad(0, 0);
    joyConsumeSamplesWrapper();
}

TEST_F(IntroCamera, TheStagesRunCameraFadeSwirlAndFirstPersonResettingTheRingOnTheWay) {
    // Short records of 10 ticks keep the swirl brief. The path ends at the record flagged
    // INTRO_SWIRL_END, so the last one has to carry that flag.
    std::vector<IntroSwirlRecord> path(5, IntroSwirlRecord{3, 0, {}, 0.5f, 10.0f, -1});
    path.back().flags = INTRO_SWIRL_END;
    g_IntroSwirl = path.data();
    tavoviewSetCameraMode(1);
    std::vector<int32_t> modes = {g_CameraMode};
    int introBodiesAsked = 0; // the swirl asks for the intro body once, on its first frame
    testsupport::setSwitch("HALVO_VERBOSE", "1");
    testing::internal::CaptureStderr();
    // Runs the intro to first person as the game would, frame then advance. The limit of 2000
    // frames ends a run that gets stuck, which then shows up in the list of modes.
    for (int i = 0; i < 2000 && g_CameraMode != 4; ++i) {
        const int32_t pending = s_nativeTavoIntroChrPending;
        frame();
        // The body is asked for when the pending flag falls within a frame, so the flag is read
        // before and after it. Exactly one such fall is expected over the whole intro.
        if (pending && !s_nativeTavoIntroChrPending) ++introBodiesAsked;
        advanceIfAsked();
        if (g_CameraMode != modes.back()) modes.push_back(g_CameraMode);
        // The size check ties this to the first stay in mode 3, the third mode noted. By then the
        // texts must be gone: an empty ring, no message timer and the small font again.
        if (g_CameraMode == 3 && modes.size() == 3) {
            EXPECT_EQ(display_statusbar, 0);
            EXPECT_EQ(record().bottomMsgTimer, -1);
            EXPECT_EQ(copy_1stfonttable, ptrFontSmall);
        }
    }
    const std::string err = testing::internal::GetCapturedStderr();
    testsupport::setSwitch("HALVO_VERBOSE", nullptr);
    EXPECT_EQ(modes, (std::vector<int32_t>{1, 2, 3, 4}));
    EXPECT_EQ(introBodiesAsked, 1);
    EXPECT_EQ(spawnsApplied(err), 1u);
}

// ---- Set-ups that fall through ----

TEST_F(CameraModes, TheIntroFallsThroughToTheSwirlAndFirstPersonWhenItLacksThemOrADemoRuns) {
    IntroCameraRecord cam{};
    std::vector<IntroSwirlRecord> path(5, IntroSwirlRecord{3, 0, {}, 0.5f, 10.0f, -1});
    path.back().flags = INTRO_SWIRL_END;
    // Each set-up passes on to the next when its data is missing: no camera gives the swirl, no
    // swirl either gives first person. A running demo goes to first person even with both present.
    const struct {
        const char* name;
        bool camera, swirl, demo;
        int32_t mode;
    } cases[] = {
        {"camera and swirl", true, true, false, 1},
        {"swirl only", false, true, false, 3},
        {"neither", false, false, false, 4},
        {"a demo plays", true, true, true, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ptr_random06cam_entry = c.camera ? &cam : nullptr;
        g_IntroSwirl = c.swirl ? path.data() : nullptr;
        testsupport::setDemoPlaying(c.demo);
        // A request left from an earlier stage is planted here, because entering a mode has to
        // clear it; otherwise the new stage would be skipped at once.
        g_CameraAfterCinema = 1;
        tavoviewSetCameraMode(1);
        EXPECT_EQ(g_CameraMode, c.mode);
        EXPECT_EQ(g_CameraAfterCinema, 0);
    }
}

TEST_F(CameraModes, FirstPersonRequestsTheStartingWeaponsButTheCinemaEndDoesNot) {
    starting_weapon[0] = 5;
    starting_weapon[1] = 6;
    // -7 is a marker that no weapon request writes here, so finding it later proves that the hand
    // was not touched.
    for (HandRecord& h : record().hands) h.requestedItem = -7;
    // The cinema's end detaches the body the cinema showed.
    PropRecord prop{};
    ChrRecord body{};
    body.prop = &prop;
    prop.record = &body;
    record().prop = &prop;
    record().registeredRoom = -1;
    // The marker address from SetUp is no real tile, so it is removed before mode 8 handles the
    // player's prop.
    record().stanTile = nullptr;
    // Mode 8 ends in mode 4 as well but by another way: it detaches the body and forces a disarm,
    // and it leaves the requested items alone.
    tavoviewSetCameraMode(8);
    EXPECT_EQ(g_CameraMode, 4);
    EXPECT_EQ(record().hands[0].requestedItem, -7);
    EXPECT_EQ(record().hands[1].requestedItem, -7);
    EXPECT_EQ(prop.record, nullptr);
    EXPECT_EQ(g_tavoviewForceDisarm, 1);
    // The prop is a local of this test, so the player must let go of it before it goes out of
    // scope.
    record().prop = nullptr;

    // Time is stopped on purpose here, to show that entering first person directly sets it running
    // again.
    stop_time_flag = 1;
    tavoviewSetCameraMode(4);
    EXPECT_EQ(record().hands[0].requestedItem, 5);
    EXPECT_EQ(record().hands[1].requestedItem, 6);
    EXPECT_EQ(stop_time_flag, 0);
    // With the watch up no weapon is asked for.
    for (HandRecord& h : record().hands) h.requestedItem = -7;
    record().watchState = 1;
    tavoviewSetCameraMode(4);
    EXPECT_EQ(record().hands[1].requestedItem, -7);
    record().watchState = 0;
}

TEST_F(CameraModes, AModeAboveTenIsStoredWithoutASetUpAndAdvancesToNothing) {
    // A duration of -1 means that no fade is running. It has to survive the call, since a mode
    // without a set-up must not start one.
    record().fadeDuration = -1.0f;
    tavoviewSetCameraMode(11);
    EXPECT_EQ(tavoviewGetCameraMode(), 11);
    EXPECT_FLOAT_EQ(record().fadeDuration, -1.0f);
    Tick t = frame();
    EXPECT_FLOAT_EQ(t.eye.x, -1); // nothing written
    tavoviewAdvanceCameraMode();
    EXPECT_EQ(g_CameraMode, 0);
}

TEST_F(CameraModes, TheDemoEndFadesEveryPlayerToBlackAndLeavesPlayerZeroCurrent) {
    start(2);
    // Player 1 is made current first, so finding player 0 current afterwards shows that the call
    // itself changes it after going through the players.
    set_cur_player(1);
    tavoviewSetCameraMode(10);
    EXPECT_EQ(get_cur_playernum(), 0);
    for (int p = 0; p < 2; ++p) {
        EXPECT_FLOAT_EQ(g_playerPointers[p]->fadeToAlpha, 1.0f);
        EXPECT_FLOAT_EQ(g_playerPointers[p]->fadeDuration, 60.0f);
    }
}

// ---- The swirl ----

class Swirl : public CameraModes {
protected:
    // Control R0, segments R1 and R2 (100 ticks each), tail controls R3 and R4, end marker R5.
    void SetUp() override {
        CameraModes::SetUp();
        path_.assign(7, IntroSwirlRecord{3, 0, {}, 0.5f, 100.0f, -1});
        // Record k stands 100 x k to the side of the player and 50 up. With the player at x = 1000
        // and facing +z the offsets are not turned, so record 2 gives x = 1200.
        for (size_t k = 0; k < 5; ++k) path_[k].offset = {100.0f * float(k), 50.0f, 0.0f};
        path_[5].flags = INTRO_SWIRL_END;
        // This record lies after the end marker and has another type; the path must stop before
        // it.
        path_[6].type = 9;
        g_IntroSwirl = path_.data();
        record().smoothPos = {1000, 0, 2000};
        record().viewLook = {0, 0, 1};
        record().facingDir = {0, 0, 1};
    }
    std::vector<IntroSwirlRecord> path_;
};

TEST_F(Swirl, ThePathRunsItsSegmentsAndAsksToEndWhenTheLastIsUsedUp) {
    tavoviewSetCameraMode(3);
    ASSERT_EQ(g_CameraMode, 3);
    EXPECT_EQ(s_nativeTavoIntroChrPending, 1);
    // This is tick 0 of the count below. It uses up the pending request for the intro body.
    frame();
    EXPECT_EQ(s_nativeTavoIntroChrPending, 0);
    int request = -1;
    for (int tick = 1; tick < 400 && request < 0; ++tick) {
        const Tick t = frame();
        // After tick 99 a hundred ticks have run, which uses up segment 1 exactly, so the camera
        // is at the start of segment 2.
        if (tick == 99) {
            EXPECT_EQ(intro_camera_index, 2);
            // The segment's start: exactly its own point, around the player.
            EXPECT_NEAR(t.eye.x, 1200.0f, 1e-2f);
            EXPECT_NEAR(t.eye.y, 50.0f, 1e-3f);
        }
        if (g_CameraAfterCinema) request = tick;
    }
    EXPECT_EQ(request, 199); // 200 ticks of path, counted from 0
    EXPECT_EQ(intro_camera_index, 2);
    // At the end the index stays on the last segment and the timer at its full 100; the path does
    // not run on into the control records behind it.
    EXPECT_FLOAT_EQ(camera_transition_timer, 100.0f);
}

TEST_F(Swirl, ThePointFollowsTheFacingAndTheLookWeight) {
    path_[1].flags = INTRO_SWIRL_TURNS;
    record().facingDir = {1, 0, 0}; // a quarter turn
    Coord3d eye, look;
    tavoviewIntroSwirlCameraPoint(1, 0.0f, &eye, &look);
    // (x fz + z fx, y, z fz - x fx) of (100, 50, 0): (0, 50, -100).
    EXPECT_NEAR(eye.x, 1000.0f, 1e-3f);
    EXPECT_NEAR(eye.z, 1900.0f, 1e-3f);
    const struct {
        const char* name;
        int32_t here, next;
        float u, weight;
    } cases[] = {
        {"neither looks at the player", 0, 0, 0.25f, 1.0f},
        {"both do", INTRO_SWIRL_LOOK_AT_PLAYER, INTRO_SWIRL_LOOK_AT_PLAYER, 0.25f, 0.0f},
        {"this one does", INTRO_SWIRL_LOOK_AT_PLAYER, 0, 0.25f, 0.25f},
        {"the next one does", 0, INTRO_SWIRL_LOOK_AT_PLAYER, 0.25f, 0.75f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        path_[1].flags = c.here;
        path_[2].flags = c.next;
        tavoviewIntroSwirlCameraPoint(1, c.u * 100.0f, &eye, &look);
        // The look point lies up to 40 ahead of the player along viewLook, scaled by the weight.
        // With u = 0.25 the weight grows from 0 to 1 when only this record looks at the player,
        // giving 0.25 and z = 2010; the other way round it is 0.75 and z = 2030.
        EXPECT_NEAR(look.z, 2000.0f + 40.0f * c.weight, 1e-3f);
        // x stays the player's own because viewLook points along z. The facing was turned to +x
        // above, so this also shows that the look point does not follow the facing.
        EXPECT_FLOAT_EQ(look.x, 1000.0f);
    }
}

TEST_F(Swirl, APressStartsTheSkipFadeOnlyBeforeTheLastSixtyTicks) {
    const struct {
        const char* name;
        int ticksBefore;
        float runningElapsed; // below 0: no fade running
        int32_t fades;
        float duration;
    } cases[] = {
        {"early, no fade running", 10, -1.0f, 1, 60.0f},
        {"early, a fade running for 25 ticks", 10, 25.0f, 1, 25.0f},
        {"just before the last 60", 138, -1.0f, 1, 60.0f},
        {"in the last 60", 141, -1.0f, 0, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tavoviewSetCameraMode(3);
        record().fadeDuration = -1.0f;
        for (int i = 0; i < c.ticksBefore; ++i) frame();
        if (c.runningElapsed >= 0.0f) {
            record().fadeDuration = 100.0f;
            record().fadeElapsed = c.runningElapsed - 1.0f; // the frame's step adds one
        }
        record().fadeAlpha = 0.3f;
        frame(0x8000, 0);
        EXPECT_EQ(camera_fade_active, c.fades);
        if (c.fades) {
            EXPECT_FLOAT_EQ(record().fadeDuration, c.duration);
            // The new fade starts from the darkness on the screen at that moment, so the picture
            // does not jump. The comparison uses the current alpha because a running fade's step
            // may have changed the 0.3 set above.
            EXPECT_FLOAT_EQ(record().fadeFromAlpha, record().fadeAlpha);
            EXPECT_FLOAT_EQ(record().fadeToAlpha, 1.0f);
            EXPECT_EQ(record().fadeRed, 0);
            // The swirl ends once that fade is complete.
            int ticks = 0;
            while (!g_CameraAfterCinema && ticks < 200) {
                frame();
                ++ticks;
            }
            // The count shows that the fade ends the swirl and not the path: in the closest case
            // 138 + 1 + 60 = 199 frames, one before the path would ask by itself.
            EXPECT_EQ(ticks, int(c.duration));
        }
        g_CameraAfterCinema = 0;
    }
}

TEST_F(Swirl, AShortPathReadsOnlyItsOwnRecords) {
    // Exactly two records on the heap: a point and the end marker.
    auto* two = new IntroSwirlRecord[2]{{3, 0, {10, 20, 30}, 0.5f, 50.0f, -1}, {3, INTRO_SWIRL_END, {}, 0, 0, -1}};
    g_IntroSwirl = two;
    tavoviewSetCameraMode(3);
    const Tick t = frame();
    EXPECT_TRUE(std::isfinite(t.eye.x) && std::isfinite(t.eye.y) && std::isfinite(t.eye.z));
    EXPECT_EQ(g_CameraAfterCinema, 1);
    // Indices up to 5 lie well past both records, so the point function has to limit them itself
    // and still give finite numbers.
    for (int32_t s = 0; s < 6; ++s) {
        Coord3d eye, look;
        tavoviewIntroSwirlCameraPoint(s, 10.0f, &eye, &look);
        EXPECT_TRUE(std::isfinite(eye.x)) << s;
    }
    // The global is nulled before the records are freed, so nothing can follow it into released
    // memory.
    g_IntroSwirl = nullptr;
    delete[] two;
}

TEST_F(Swirl, WithoutAPathTheSwirlEndsTheIntroAtOnce) {
    tavoviewSetCameraMode(3);
    // The path is removed after the mode was entered. Without one beforehand, the set-up would
    // have fallen through to first person and the frame's own check would not be reached.
    g_IntroSwirl = nullptr;
    testsupport::setSwitch("HALVO_VERBOSE", "1");
    testing::internal::CaptureStderr();
    const Tick t = frame();
    const std::string err = testing::internal::GetCapturedStderr();
    testsupport::setSwitch("HALVO_VERBOSE", nullptr);
    EXPECT_EQ(g_CameraMode, 4);
    EXPECT_FLOAT_EQ(t.eye.x, 1);
    EXPECT_EQ(spawnsApplied(err), 1u);
}

// ---- The cinema ----

TEST_F(CameraModes, TheOrbitAngleStaysWithinAFullTurnForEitherSpeedSign) {
    g_CinemaOrbitPad = 2;
    g_CinemaOrbitDistance = 100;
    g_CinemaOrbitHeight = 20;
    g_CinemaOrbitRise = 5;
    // The cinema readies the body on the player's prop, which shows the hands again.
    PropRecord prop{};
    ChrRecord body{};
    body.prop = &prop;
    prop.record = &body;
    // The body hangs on the player's prop only while mode 7 is entered. Unlike the cinema's end,
    // this has to keep the body attached; the prop is taken off again before the frames below.
    record().prop = &prop;
    record().handModelHidden[0] = record().handModelHidden[1] = 1;
    record().camTile = record().stanTile;
    tavoviewSetCameraMode(7);
    EXPECT_EQ(record().handModelHidden[0], 0);
    EXPECT_EQ(record().handModelHidden[1], 0);
    EXPECT_EQ(record().camTile, nullptr);
    EXPECT_EQ(prop.record, &body);
    record().prop = nullptr;
    // 7 is more than a full turn of about 6.28 and 40 more than six of them, so taking off a
    // single turn in each frame would not keep the angle in range. The negative speeds check the
    // lower end in the same way.
    for (const float speed : {0.3f, -0.3f, 7.0f, -7.0f, 40.0f}) {
        SCOPED_TRACE(speed);
        g_CinemaOrbitSpeed = speed;
        g_CinemaOrbitAngle = 0.0f;
        for (int i = 0; i < 100; ++i) {
            // The frame places the eye with the angle as it was and steps it afterwards, so the
            // old value has to be kept for the comparison.
            const float a = g_CinemaOrbitAngle;
            const Tick t = frame();
            ASSERT_GE(g_CinemaOrbitAngle, 0.0f);
            ASSERT_LT(g_CinemaOrbitAngle, 2.0f * kPi);
            EXPECT_NEAR(t.eye.x, 300.0f + 100.0f * std::sin(a), 1e-3f);
            // Pad height 10 and orbit height 20 give the look height 30, and the rise of 5 puts
            // the eye at 35.
            EXPECT_NEAR(t.eye.y, 35.0f, 1e-4f);
            EXPECT_NEAR(t.look.y, 30.0f, 1e-4f);
            EXPECT_FLOAT_EQ(t.pos.x, 300.0f);
        }
    }
}

TEST_F(CameraModes, ThePadAndRecordCinemasLookWhereTheirSourceSays) {
    // With a camera pad set the eye stands on that pad and looks at the player. It is nulled
    // further down so that the record camera takes over.
    g_CinemaCameraPad = &pads_[0];
    record().smoothPos = {5, 6, 7};
    tavoviewSetCameraMode(7);
    Tick t = frame();
    EXPECT_FLOAT_EQ(t.eye.x, 100);
    EXPECT_FLOAT_EQ(t.look.z, 7);

    // A record camera standing on bound pad 0, looking along its angles or at the player.
    BoundPadRecord bound{};
    bound.pad.pos = {-5, 0, -5};
    g_CurrentSetup.boundPads = &bound;
    g_SetupBoundPadCount = 1;
    alignas(8) uint8_t bytes[144] = {};
    IntroCameraRecord rec{};
    rec.type = 0x06000000; // an object head of a type with a full-size record
    rec.pos = {1, 2, 3};
    rec.yaw = 0;
    rec.pitch = kPi / 2;
    // Numbers from 10000 on mean bound pads, so this is bound pad 0, the one placed at x = -5.
    rec.pad = 10000;
    // Only the part before unused28 is copied, into a zeroed and aligned buffer larger than the
    // record, so the record can be read there as a prop definition.
    std::memcpy(bytes, &rec, offsetof(IntroCameraRecord, unused28));
    g_CinemaCameraPad = nullptr;
    gTavoViewCutscene = reinterpret_cast<PropDef*>(bytes);
    ASSERT_GE(sizepropdef(gTavoViewCutscene), 28);
    for (const int32_t atPlayer : {0, 1}) {
        g_CinemaLookAtPlayer = atPlayer;
        t = frame();
        EXPECT_FLOAT_EQ(t.eye.z, 3);
        // With the pitch a quarter turn up the look point is one unit above the eye, 2 + 1 = 3;
        // looking at the player gives the player's height of 6 instead.
        EXPECT_NEAR(t.look.y, atPlayer ? 6.0f : 3.0f, 1e-5f); // straight up, or the player
        EXPECT_FLOAT_EQ(t.pos.x, -5);
    }
}

// ---- The multiplayer spiral ----

TEST_F(CameraModes, TheSpiralStopsAtHalfATurnKeepsItsDistanceAndEndsBelowFive) {
    start(2);
    for (int p = 0; p < 2; ++p) {
        set_cur_player(p);
        record().viewTilePoint = {0, 100, 0};
        record().yaw = 0;
    }
    // The spiral moves only on the frames of the player ranked first, so that player has to be
    // current. With two players, if player 0 does not have rank 0 then player 1 does.
    set_cur_player(playerGetShuffledRank(0) == 0 ? 0 : 1);
    tavoviewSetCameraMode(9);
    EXPECT_FLOAT_EQ(g_MpSwirlAngleDegrees, -90.0f);
    EXPECT_FLOAT_EQ(g_MpSwirlDistance, 80.0f);
    bool reachedHalfTurn = false;
    int request = -1;
    for (int tick = 0; tick < 2000 && request < 0; ++tick) {
        const float before = g_MpSwirlAngleDegrees;
        const Tick t = frame();
        // Once the angle is within half a degree of 180 it must land on exactly 180 and stay
        // there, not swing past.
        if (before >= 179.5f) {
            EXPECT_FLOAT_EQ(g_MpSwirlAngleDegrees, 180.0f);
            reachedHalfTurn = true;
        }
        ASSERT_GE(g_MpSwirlDistance, 1.0f);
        // The height above the player shrinks with the distance, by 0.08 of it: at 80 it is 6.4,
        // so the view stands at 106.4. The value after the frame's step is the one used.
        EXPECT_NEAR(t.pos.y, 100.0f + g_MpSwirlDistance * 0.08f, 1e-3f);
        if (g_CameraAfterCinema) {
            request = tick;
            EXPECT_LT(g_MpSwirlDistance, 5.0f);
        } else {
            EXPECT_GE(g_MpSwirlDistance, 5.0f);
        }
    }
    EXPECT_TRUE(reachedHalfTurn);
    EXPECT_GT(request, 0);
    tavoviewAdvanceCameraMode();
    EXPECT_EQ(g_CameraMode, 0);
}

TEST_F(CameraModes, OnlyTheFirstRankedPlayerAdvancesTheSpiral) {
    start(2);
    tavoviewSetCameraMode(9);
    const int32_t other = playerGetShuffledRank(0) == 0 ? 1 : 0;
    set_cur_player(other);
    frame();
    EXPECT_FLOAT_EQ(g_MpSwirlAngleDegrees, -90.0f);
    set_cur_player(1 - other);
    // Three clock ticks in one frame are taken one by one, and the step grows by 0.1 with each,
    // which gives 0.1 + 0.2 + 0.3 = 0.6 degrees. A single step of three ticks would give another
    // sum.
    g_ClockTimer = 3;
    frame();
    EXPECT_NEAR(g_MpSwirlAngleDegrees, -90.0f + 0.1f + 0.2f + 0.3f, 1e-4f);
}

// ---- The death camera ----

// A 1000-unit square room of 200-unit tiles (walls 500 from the centre), or a sealed 100-unit cell.
class DeathCamera : public CameraModes {
protected:
    // Loads the tiles, then builds the stage and a single player, and puts that player dead in the
    // middle of the room. A failed assertion here only leaves this helper, not the calling test.
    void load(bool sealed) {
        stantest::Loaded loaded;
        const fixture::FxStanFile f = sealed ? fixture::fxStanGrid(1, 1, 100, 1) : fixture::fxStanGrid(5, 5, 200, 5);
        ASSERT_TRUE(stantest::loadTiles(fixture::fxStanBytes(f), &loaded));
        const std::vector<StanTile*> tiles = stantest::allTiles();
        ASSERT_TRUE(testsupport::propStageStart(3));
        reset_play_data_ptrs();
        init_player_data_ptrs_construct_viewports(1);
        set_cur_player(0);
        g_GlobalTimerDelta = 1;
        g_ClockTimer = 1;
        const float c = sealed ? 50.0f : 500.0f;
        // The record is fetched after the players have been built again, and its fields are filled
        // in from here on; what SetUp wrote earlier is not relied on.
        PlayerRecord& r = record();
        r.collisionRadius = 30;
        r.stanTile = tiles[sealed ? 0 : size_t(fixture::fxStanGridIndex(5, 5, 5, 12))];
        r.collisionPos = {c, 167, c};
        r.smoothPos = {c, 100, c};
        r.prop = nullptr;
        r.isDead = 1;
        // The copy starts at the player's tile and runs for the length of the block, so it has to
        // come after the fields above are set.
        std::memcpy(r.deathPositionBlock, &r.stanTile, sizeof r.deathPositionBlock);
        g_ExplodeTankOnDeathFlag = 0;
        g_PlayerTankProp = nullptr;
        g_MainStageNum = 0;
        centre_ = c;
    }
    void TearDown() override {
        // One test puts its recorder in this hook, so the real line test is put back before other
        // tests use the camera.
        g_tavoviewLineTest = stanTestLineUnobstructed;
        CameraModes::TearDown();
    }
    float centre_ = 0;
};

std::vector<float> s_trials; // distance of each line test's end from the search's look point
Coord3d s_look;
// Stands in for the line test: it notes how far from the look point each line ends, measured on
// the floor plane, then passes the call on unchanged, so the search behaves as usual. s_look has
// to be set before the search.
int32_t recordingLine(StanTile** tile, float sx, float sz, float dx, float dz, int32_t types, float bandTop,
                      float bandBottom, float endTop, float endBottom) {
    s_trials.push_back(std::hypot(dx - s_look.x, dz - s_look.z));
    return stanTestLineUnobstructed(tile, sx, sz, dx, dz, types, bandTop, bandBottom, endTop, endBottom);
}

TEST_F(DeathCamera, TheEyeIsPlacedInsideTheRoomBeyondTheMinimumDistance) {
    load(false);
    // The search depends on random numbers, so it is tried with three fixed seeds that make each
    // run repeatable.
    for (uint64_t seed : {1ull, 2ull, 99ull}) {
        randomSetSeed(seed);
        Coord3d look = record().smoothPos, start = record().collisionPos;
        ASSERT_EQ(pickDeathCameraAngles(nullptr, &look, nullptr, &start, record().stanTile, 200.0f), 1);
        const Coord3d& e = g_DeathCameraEye;
        const float dist = std::hypot(e.x - centre_, e.z - centre_);
        EXPECT_GE(dist, 200.0f - 1e-3f);
        // The walls are at 0 and 1000, and the eye has to keep the collision radius of 30 away
        // from them, which leaves 30 to 970 on both axes.
        EXPECT_GT(e.x, 30.0f);
        EXPECT_LT(e.x, 970.0f);
        EXPECT_GT(e.z, 30.0f);
        EXPECT_LT(e.z, 970.0f);
        EXPECT_GE(e.y, 30.0f); // floor 0 + radius, up to 185
        EXPECT_LE(e.y, 185.0f);
    }
}

TEST_F(DeathCamera, EachPassStartsAt1500PlusTheRadiusAndABlockedDirectionCutsToItsEdge) {
    load(true);
    s_trials.clear();
    s_look = record().smoothPos;
    g_tavoviewLineTest = recordingLine;
    Coord3d look = record().smoothPos, start = record().collisionPos;
    // A minimum distance of 200 cannot be met in a cell 100 wide, so the search runs through all
    // its passes and reports 0.
    EXPECT_EQ(pickDeathCameraAngles(nullptr, &look, nullptr, &start, record().stanTile, 200.0f), 0);
    // Sealed: no direction gets as far as a try, so every line test is a direction's trial.
    ASSERT_EQ(s_trials.size(), size_t(129 * 16));
    // The cell's walls lie at most 50 x sqrt 2 from its centre: the second trial is that less the radius.
    const float cut = 50.0f * std::sqrt(2.0f) - 30.0f;
    for (size_t pass = 0; pass < 129; ++pass) {
        // Each pass has 16 trials and begins again at 1500 + 30 = 1530, whatever the pass before
        // was cut to. The second trial is already the cut one: between 50 - 30 = 20 and about 70.7
        // - 30 = 40.7.
        ASSERT_NEAR(s_trials[pass * 16], 1530.0f, 1e-2f) << pass;
        ASSERT_LE(s_trials[pass * 16 + 1], cut + 1e-3f) << pass;
        ASSERT_GE(s_trials[pass * 16 + 1], 50.0f - 30.0f - 1e-3f) << pass;
    }
}

TEST_F(DeathCamera, ASealedRoomRequestsTheTitleStage) {
    load(true);
    tavoviewSetCameraMode(5);
    // With no place for the eye the mode asks for stage 90 but remains 5. load() set the stage
    // number to 0, so the 90 comes from this call.
    EXPECT_EQ(g_MainStageNum, 90);
    EXPECT_EQ(g_CameraMode, 5);
}

TEST_F(DeathCamera, ThreeCamerasPlayThenTheModeStaysNone) {
    load(false);
    // Blood and fade are marked as done from the start, so they do not hold back the cameras.
    record().deathBloodDone = record().deathFadeStarted = 1;
    tavoviewSetCameraMode(5);
    ASSERT_EQ(g_MainStageNum, 0);
    std::vector<int32_t> modes = {5};
    std::vector<int> ticksInMode = {0};
    for (int i = 0; i < 2000 && g_CameraMode != 0; ++i) {
        frame();
        // The frame is counted for the mode it ran in, before the advance, so the totals are
        // exactly 180 for the camera and 60 for its fade.
        ++ticksInMode.back();
        advanceIfAsked();
        if (g_CameraMode != modes.back()) {
            modes.push_back(g_CameraMode);
            ticksInMode.push_back(0);
        }
    }
    EXPECT_EQ(modes, (std::vector<int32_t>{5, 6, 5, 6, 5, 6, 0}));
    EXPECT_EQ(ticksInMode[0], 180); // no body: 180 ticks
    EXPECT_EQ(ticksInMode[1], 60);
    // camera_mode counts the death cameras played, and at three the next advance leads to mode 0
    // instead of another camera.
    EXPECT_EQ(camera_mode, 3);
}

TEST_F(DeathCamera, APressInTheFirstCameraLeavesOnlyItsFade) {
    load(false);
    const struct {
        const char* name;
        uint16_t button;
        int32_t bloodDone;
        std::vector<int32_t> modes;
    } cases[] = {
        {"A once blood and fade are done", 0x8000, 1, {5, 6, 0}},
        {"START", 0x1000, 1, {5, 6, 0}},
        {"a C button does nothing", 0x0008, 1, {5, 6, 5, 6, 5, 6, 0}},
        {"before the blood is done", 0x8000, 0, {5, 6, 5, 6, 5, 6, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The count of cameras survives from one case to the next, so without this reset the
        // second case would begin with all three already played.
        camera_mode = 0;
        record().deathBloodDone = c.bloodDone;
        record().deathFadeStarted = 1;
        tavoviewSetCameraMode(5);
        std::vector<int32_t> modes = {5};
        for (int i = 0; i < 2000 && g_CameraMode != 0; ++i) {
            // The button is down in frame 10 only, well inside the first camera's 180 ticks. A
            // press that counts goes to the fade and then to mode 0, and it also leaves the count
            // at 3, so no further camera follows.
            frame(i == 10 ? c.button : 0, 0);
            advanceIfAsked();
            if (g_CameraMode != modes.back()) modes.push_back(g_CameraMode);
        }
        EXPECT_EQ(modes, c.modes);
        EXPECT_EQ(camera_mode, 3);
    }
}

TEST_F(DeathCamera, TheCameraLooksAtThePlayerFromItsEyeAndStandsOnThePlayersTile) {
    load(false);
    tavoviewSetCameraMode(5);
    const Tick t = frame();
    EXPECT_FLOAT_EQ(t.eye.x, g_DeathCameraEye.x);
    // The camera looks at the smoothed position but stands on the collision position, whose
    // heights of 100 and 167 tell the two apart.
    EXPECT_FLOAT_EQ(t.look.x, record().smoothPos.x);
    EXPECT_EQ(t.tile, record().stanTile);
    EXPECT_FLOAT_EQ(t.pos.y, record().collisionPos.y);
}

} // namespace
