// The stage intro section on the fixture stage loaded as the stage loop loads it: the intro records'
// start pads, loadout, swirl, cameras, watch time and credits; the intro camera choice; the opening
// camera mode and the start position; the setups with bad records or none.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "formats/big_endian.h"
#include "formats/setup_format.h"
#include "game/front/front.h"
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "game/setup/setup.h"
#include "game/stan/stan.h"
#include "game/tavoview/tavoview.h"
#include "game/tavoview/tavoview_local.h"
#include "platform/config/config.h"
#include "platform/rom/rom.h"
#include "support/prop_stage.h"
#include "support/switches.h"
#include "tools/fixture/fixture_setup.h"
#include "tools/fixture/fixture_stage.h"

namespace {

using namespace fixture;

constexpr const char* kIntroSectionSwitches[] = {"HALVO_INTRO_CAMERA_INDEX", "HALVO_DISABLE_LEVEL_INTRO",
                                     "HALVO_ENABLE_LEVEL_INTRO",  "HALVO_NO_CINEMA_INTRO_FIX",
                                     "HALVO_PAD_LOOK_PI",         "HALVO_VERBOSE"};

float floatWord(const IntroRecord* rec, int n) {
    float v;
    std::memcpy(&v, reinterpret_cast<const uint8_t*>(rec) + 4 * n, 4);
    return v;
}
// The converted intro records of a type, in list order.
std::vector<IntroRecord*> introRecords(uint32_t type) {
    std::vector<IntroRecord*> out;
    auto* at = reinterpret_cast<uint8_t*>(g_CurrentSetup.intro);
    for (; at && reinterpret_cast<IntroRecord*>(at)->type != setupfmt::kIntroEnd;
         at += setupfmt::kIntroPcBytes[reinterpret_cast<IntroRecord*>(at)->type])
        if (reinterpret_cast<IntroRecord*>(at)->type == type) out.push_back(reinterpret_cast<IntroRecord*>(at));
    return out;
}

class IntroSection : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::clearSwitches(kIntroSectionSwitches);
        savedDeterministic_ = g_deterministic;
        savedDirectBoot_ = g_pcDirectBootLevelActive;
    }
    void TearDown() override {
        testsupport::clearSwitches(kIntroSectionSwitches);
        g_deterministic = savedDeterministic_;
        g_pcDirectBootLevelActive = savedDirectBoot_;
        platformReleaseRom();
    }
    // The stage with this setup in both of its files, loaded for `players`; what it printed to standard
    // error and output. Player 0 is current afterwards.
    std::string load(const FxSetupOptions& o, int players = 1) {
        Image img = testsupport::standardImage();
        EXPECT_TRUE(fxPutStageSetups(img, o, o)) << img.error;
        EXPECT_EQ(testsupport::propStageBoot(img), "");
        g_deterministic = deterministic_;
        g_pcDirectBootLevelActive = directBoot_;
        mempResetBank(MEMP_BANK_STAGE);
        obBlankResourcesLoadedInBank(MEMP_BANK_STAGE);
        reset_play_data_ptrs();
        init_player_data_ptrs_construct_viewports(players);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        lvlStageLoad(testsupport::kPropStage);
        std::string printed = testing::internal::GetCapturedStderr();
        printed += testing::internal::GetCapturedStdout();
        set_cur_player(0);
        return printed;
    }
    static FxSetupOptions withIntro(std::vector<std::vector<uint32_t>> intro) {
        FxSetupOptions o = fxStageSetup();
        o.intro = std::move(intro);
        return o;
    }
    int32_t savedDeterministic_ = 0, savedDirectBoot_ = 0;
    // The run the stage starts in: neither deterministic nor directly booted unless a test says so.
    int32_t deterministic_ = 0, directBoot_ = 0;
};

// The stage's own records: two start pads, the pistol with its ammunition as the starting weapon, the
// swirl and cameras converted, the animation, costume, watch time and credits.
TEST_F(IntroSection, TheStageRecordsFillTheStartPadsLoadoutSwirlCamerasWatchAndCredits) {
    const FxSetupOptions o = fxStageSetup();
    load(o);
    ASSERT_EQ(startpadcount, 2);
    EXPECT_EQ(g_Startpad[0], &g_CurrentSetup.pads[0]);
    EXPECT_EQ(g_Startpad[1], &g_CurrentSetup.pads[1]);
    EXPECT_EQ(starting_weapon[0], fxstage::kWeaponItem);
    EXPECT_EQ(starting_weapon[1], 0);
    EXPECT_TRUE(tavoinvHasInvItem(fxstage::kWeaponItem));
    EXPECT_TRUE(tavoinvHasInvItem(1)); // the fist
    EXPECT_EQ(g_CurrentPlayer->ammoReserve[kFxIntroAmmoType], kFxIntroAmmo);
    EXPECT_EQ(g_IntroAnimationIndex, 1);
    EXPECT_EQ(g_CurrentPlayer->costume, 1);
    EXPECT_EQ(watch_time_0, 36000 + 216000); // (70 % 60) minutes and (25 % 12) hours

    const std::vector<IntroRecord*> swirl = introRecords(3);
    ASSERT_EQ(swirl.size(), 3u);
    EXPECT_EQ(static_cast<void*>(g_IntroSwirl), static_cast<void*>(swirl[0]));
    const float first[5] = {0, 100, -200, 1, 60};
    for (int n = 0; n < 5; ++n) EXPECT_EQ(floatWord(swirl[0], 2 + n), first[n]) << n;
    EXPECT_EQ(floatWord(swirl[1], 5), 0.5f);

    ASSERT_EQ(g_SetupIntroCameraCount, kFxIntroCameras);
    const std::vector<IntroRecord*> cams = introRecords(6);
    ASSERT_EQ(cams.size(), size_t(kFxIntroCameras));
    EXPECT_EQ(g_CurrentSetupIntroCamera, cams[2]); // newest first
    EXPECT_EQ(tavoviewIntroCameraNext(cams[2]), cams[1]);
    EXPECT_EQ(tavoviewIntroCameraNext(cams[0]), nullptr);
    const float pos[3] = {-60, 200, 50};
    for (int n = 0; n < 3; ++n) EXPECT_EQ(floatWord(cams[0], 1 + n), pos[n]) << n;
    EXPECT_EQ(floatWord(cams[1], 4), 90.0f);
    EXPECT_EQ(floatWord(cams[1], 5), -0.25f);
    const char* texts[kFxIntroCameras][2] = {{"CAMERA 1 TOP", "CAMERA 1 BOTTOM"},
                                             {"CAMERA 2 TOP", "CAMERA 2 BOTTOM"},
                                             {"CAMERA 3 TOP", "CAMERA 3 BOTTOM"}};
    for (int k = 0; k < kFxIntroCameras; ++k) {
        ASSERT_NE(tavoviewIntroCameraText(cams[size_t(k)], 1), nullptr) << k;
        ASSERT_NE(tavoviewIntroCameraText(cams[size_t(k)], 2), nullptr) << k;
        EXPECT_STREQ(tavoviewIntroCameraText(cams[size_t(k)], 1), texts[k][0]);
        EXPECT_STREQ(tavoviewIntroCameraText(cams[size_t(k)], 2), texts[k][1]);
    }

    FxSetupLayout l;
    fxSetupBytes(o, &l);
    ASSERT_NE(l.credits, 0u);
    EXPECT_EQ(credits_pointer, g_ptrStageSetupFile + l.credits);
    EXPECT_EQ(bigendian::read32(credits_pointer + 12), uint32_t(kFxIntroCredits[1][0]));
    EXPECT_EQ(bigendian::read32(credits_pointer + 24), 0u); // the end entry
    EXPECT_EQ(g_tavoviewTavoDeathAnimationsCount, 12);
}

// A camera's second id of 0 keeps no text, and a first id whose entry is empty keeps none either.
// A stage starts without the last stage's tank: the driving, the turret and the turning speeds.
TEST_F(IntroSection, AStageStartsWithNoTankState) {
    in_tank_flag = 1;
    g_PlayerTankYOffset = g_TankOrientationAngle = g_TankTurretAngle = g_TankTurretTurn = 2.0f;
    g_TankTurretOrientationAngleRad = g_TankTurretVerticalAngle = 2.0f;
    g_TankTurnSpeed = tank_turret_turn_speed = 2.0f;
    g_TavoCanEnterTank = g_ExplodeTankOnDeathFlag = 1;
    load(fxStageSetup());
    EXPECT_EQ(in_tank_flag, 0);
    EXPECT_EQ(g_PlayerTankProp, nullptr);
    for (float v : {g_PlayerTankYOffset, g_TankOrientationAngle, g_TankTurretAngle, g_TankTurretTurn,
                    g_TankTurretOrientationAngleRad, g_TankTurretVerticalAngle, g_TankTurnSpeed, tank_turret_turn_speed})
        EXPECT_EQ(v, 0.0f);
    EXPECT_EQ(g_TavoCanEnterTank, 0);
    EXPECT_EQ(g_ExplodeTankOnDeathFlag, 0);
}

TEST_F(IntroSection, ACameraTextIdWithoutTextKeepsNoText) {
    const int32_t pos[3] = {0, 0, 0};
    load(withIntro({fxIntroStartPad(0), fxIntroCamera(pos, 0, 0, 0, 0x0C01, 0), fxIntroCamera(pos, 0, 0, 0, 0x0C05, 0x0C01)}));
    const std::vector<IntroRecord*> cams = introRecords(6);
    ASSERT_EQ(cams.size(), 2u);
    EXPECT_EQ(tavoviewIntroCameraText(cams[0], 1), nullptr);
    EXPECT_EQ(tavoviewIntroCameraText(cams[0], 2), nullptr);
    EXPECT_STREQ(tavoviewIntroCameraText(cams[1], 1), "CAMERA 1 TOP");
    EXPECT_EQ(tavoviewIntroCameraText(cams[1], 2), nullptr);
}

// The intro camera: the switch's number clamped to the cameras there are, an invalid one warned about
// and passed over; the disable switch and deterministic runs take the first camera.
TEST_F(IntroSection, TheIntroCameraFollowsTheIndexSwitchThenTheOtherRules) {
    const struct {
        const char* index;
        const char* disable;
        bool deterministic;
        int camera; // in setup order
        bool warned;
    } cases[] = {
        {"7", nullptr, false, 2, false},   {"1", nullptr, false, 1, false}, {"-3", nullptr, false, 0, false},
        {"abc", "1", false, 0, true},      {"2x", nullptr, true, 0, true},  {nullptr, "1", false, 0, false},
        {nullptr, nullptr, true, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.index ? c.index : "<unset>") + (c.deterministic ? " deterministic" : ""));
        testsupport::setSwitch("HALVO_INTRO_CAMERA_INDEX", c.index);
        testsupport::setSwitch("HALVO_DISABLE_LEVEL_INTRO", c.disable);
        deterministic_ = c.deterministic ? 1 : 0;
        const std::string printed = load(fxStageSetup());
        const std::vector<IntroRecord*> cams = introRecords(6);
        ASSERT_EQ(cams.size(), size_t(kFxIntroCameras));
        EXPECT_EQ(static_cast<void*>(ptr_random06cam_entry), static_cast<void*>(cams[size_t(c.camera)]));
        const std::string warning = std::string("[INTRO] Ignoring invalid HALVO_INTRO_CAMERA_INDEX='") +
                                    (c.index ? c.index : "") + "'\n";
        EXPECT_EQ(printed.find(warning) != std::string::npos, c.warned) << printed;
    }
}

// The watch shows a twelve-hour face: an afternoon hour and noon come round to 2 and 0.
TEST_F(IntroSection, TheWatchRecordTakesTheHoursModuloTwelve) {
    const struct {
        int32_t hours, minutes, ticks;
    } cases[] = {{14, 30, 30 * 3600 + 2 * 216000}, {12, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.hours << " h " << c.minutes << " min");
        load(withIntro({fxIntroStartPad(0), fxIntroWatch(c.hours, c.minutes)}));
        EXPECT_EQ(watch_time_0, c.ticks);
    }
}

// The first weapon record that counts sets the starting weapon; a left item of -1 adds the single item,
// any other only the pair.
TEST_F(IntroSection, WeaponRecordsAddSinglesOrPairsAndTheFirstSetsTheStartingWeapon) {
    load(withIntro({fxIntroStartPad(0), fxIntroWeapon(5, -1), fxIntroWeapon(6, 6)}));
    EXPECT_EQ(starting_weapon[0], 5);
    EXPECT_EQ(starting_weapon[1], 0);
    EXPECT_TRUE(tavoinvHasInvItem(5));
    EXPECT_TRUE(tavoinvHasDualWeapon(6, 6));
    EXPECT_FALSE(tavoinvHasInvItem(6));
    EXPECT_EQ(g_CurrentPlayer->pendingModelItem[0], 5);
}

// Records of another demo set count for nothing: no start pad, weapon or ammunition.
TEST_F(IntroSection, RecordsOfAnotherDemoSetDoNotCount) {
    load(withIntro({fxIntroStartPad(0, 3), fxIntroWeapon(5, -1, 3), fxIntroAmmo(kFxIntroAmmoType, 50, 3)}));
    EXPECT_EQ(startpadcount, 0);
    EXPECT_EQ(starting_weapon[0], 1);
    EXPECT_FALSE(tavoinvHasInvItem(5));
    EXPECT_EQ(g_CurrentPlayer->ammoReserve[kFxIntroAmmoType], 0);
}

// Every player's pass walks the records, but the swirl and cameras are converted on the first only.
TEST_F(IntroSection, TwoPlayersLeaveTheSwirlAndCamerasConvertedOnce) {
    load(fxStageSetup(), 2);
    const std::vector<IntroRecord*> swirl = introRecords(3);
    ASSERT_FALSE(swirl.empty());
    EXPECT_EQ(floatWord(swirl[0], 3), 100.0f);
    EXPECT_EQ(floatWord(swirl[0], 6), 60.0f);
    const std::vector<IntroRecord*> cams = introRecords(6);
    ASSERT_FALSE(cams.empty());
    EXPECT_EQ(floatWord(cams[0], 1), -60.0f);
    EXPECT_STREQ(tavoviewIntroCameraText(cams[0], 1), "CAMERA 1 TOP");
    // The last player's pass reset the camera list and counted none.
    EXPECT_EQ(g_SetupIntroCameraCount, 0);
    EXPECT_EQ(g_CurrentSetupIntroCamera, nullptr);
    for (int p = 0; p < 2; ++p) EXPECT_EQ(g_playerPointers[p]->ammoReserve[kFxIntroAmmoType], kFxIntroAmmo) << p;
}

// The opening camera mode: several players take the spiral; one player starts in first person on start
// pad 0 when the intro is disabled, in deterministic or directly booted runs (unless the enable switch
// is set), or without a swirl under HALVO_NO_CINEMA_INTRO_FIX; otherwise with the intro camera.
TEST_F(IntroSection, TheOpeningCameraModeFollowsThePlayersAndTheSwitches) {
    FxSetupOptions noSwirl = fxStageSetup();
    std::erase_if(*noSwirl.intro, [](const std::vector<uint32_t>& r) { return r[0] == 3; });
    const struct {
        const char* name;
        int players;
        const char* disable;
        const char* enable;
        const char* noCinemaFix;
        bool deterministic, directBoot, swirl;
        int mode;
    } cases[] = {
        {"two players", 2, "1", nullptr, nullptr, false, false, true, 9},
        {"disabled", 1, "1", "1", nullptr, false, false, true, 4},
        {"disabled by 0", 1, "0", nullptr, nullptr, false, false, true, 1},
        {"deterministic", 1, nullptr, nullptr, nullptr, true, false, true, 4},
        {"direct boot", 1, nullptr, nullptr, nullptr, false, true, true, 4},
        {"enabled in a deterministic run", 1, nullptr, "1", nullptr, true, false, true, 1},
        {"no swirl", 1, nullptr, nullptr, nullptr, false, false, false, 1},
        {"no swirl with the switch", 1, nullptr, nullptr, "1", false, false, false, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::setSwitch("HALVO_DISABLE_LEVEL_INTRO", c.disable);
        testsupport::setSwitch("HALVO_ENABLE_LEVEL_INTRO", c.enable);
        testsupport::setSwitch("HALVO_NO_CINEMA_INTRO_FIX", c.noCinemaFix);
        deterministic_ = c.deterministic ? 1 : 0;
        directBoot_ = c.directBoot ? 1 : 0;
        load(c.swirl ? fxStageSetup() : noSwirl, c.players);
        EXPECT_EQ(g_CameraMode, c.mode);
        const PlayerRecord* r = g_CurrentPlayer;
        ASSERT_NE(r, nullptr);
        ASSERT_NE(r->prop, nullptr);
        EXPECT_EQ(r->prop->type, kPropPlayer);
        if (c.players == 1) {
            // Solo play starts on start pad 0 whatever the mode.
            EXPECT_EQ(r->collisionPos.x, g_CurrentSetup.pads[0].pos.x);
            EXPECT_EQ(r->collisionPos.z, g_CurrentSetup.pads[0].pos.z);
            EXPECT_EQ(r->stanTile, g_CurrentSetup.pads[0].stan);
            EXPECT_EQ(r->prop->floorTile, r->stanTile);
        }
    }
}

// Without intro records the player gets the fist, starting weapon 1 and the tile nearest the origin.
TEST_F(IntroSection, WithoutIntroRecordsThePlayerStartsWithTheFistNearestTheOrigin) {
    load(withIntro({}));
    EXPECT_EQ(startpadcount, 0);
    EXPECT_EQ(starting_weapon[0], 1);
    EXPECT_EQ(starting_weapon[1], 0);
    EXPECT_TRUE(tavoinvHasInvItem(1));
    EXPECT_EQ(g_IntroSwirl, nullptr);
    EXPECT_EQ(ptr_random06cam_entry, nullptr);
    float x = 0, y = 0, z = 0;
    StanTile* nearest = stanFindNearestTilePoint(&x, &y, &z, 30.0f);
    ASSERT_NE(nearest, nullptr);
    const PlayerRecord* r = g_CurrentPlayer;
    EXPECT_EQ(r->stanTile, nearest);
    EXPECT_EQ(r->collisionPos.x, x);
    EXPECT_EQ(r->collisionPos.z, z);
    EXPECT_EQ(r->yaw, 0.0f);
}

// Records the setup gets wrong are each passed over with one line, and the rest of the stage loads:
// a start pad past the pad table, a credits offset past the file, start pads beyond sixteen.
TEST_F(IntroSection, BadStartPadsAndCreditsArePassedOverWithOneLineEach) {
    std::vector<std::vector<uint32_t>> manyPads;
    for (int k = 0; k < 18; ++k) manyPads.push_back(fxIntroStartPad(k % 2));
    const struct {
        const char* name;
        std::vector<std::vector<uint32_t>> intro;
        const char* line;
        int startPads;
    } cases[] = {
        {"pad past the table", {fxIntroStartPad(500), fxIntroStartPad(1), fxIntroWeapon(5, -1)},
         "[INTRO] start pad 500 is not in the pad table", 1},
        {"credits past the file", {fxIntroStartPad(0), fxIntroCredits(0x7FFFFFF0), fxIntroWeapon(5, -1)},
         "[INTRO] credits offset 0x7FFFFFF0 lies outside the setup file", 1},
        {"seventeen and eighteen start pads", manyPads, "[INTRO] more than 16 start pads; the rest are ignored\n", 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string printed = load(withIntro(c.intro));
        const size_t at = printed.find(c.line);
        EXPECT_NE(at, std::string::npos) << printed;
        EXPECT_EQ(printed.find(c.line, at + 1), std::string::npos) << "one line";
        EXPECT_EQ(startpadcount, c.startPads);
        EXPECT_EQ(credits_pointer, nullptr);
        ASSERT_NE(g_CurrentPlayer->prop, nullptr);
        EXPECT_EQ(g_CurrentPlayer->stanTile, g_Startpad[0]->stan);
        if (c.startPads == 1) { EXPECT_EQ(starting_weapon[0], 5); }
    }
}

} // namespace
