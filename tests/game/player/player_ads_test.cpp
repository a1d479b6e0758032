// Aim-down-sights profiles: the authored rows, the default from a weapon's zoom, the environment
// overrides (each in a fresh process, since they are read once) and the field of view to zoom to.
#include <gtest/gtest.h>

#include <cstdlib>

#include "game/gun/gun.h"
#include "game/player/player.h"
#include "game/tavoview/tavoview.h"
#include "platform/config/settings_storage.h"
#include "platform/env/port_env.h"
#include "support/settings_override.h"

namespace {

constexpr int32_t kPistolPlayerAds = 4, kMachinePistol = 7, kRifle = 8, kScopedRifle = 13, kSniper = 17, kCamera = 40;
constexpr int32_t kShotgun = 15;

class AdsProfiles : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::settingsDefaults();
        ASSERT_TRUE(testsupport::configOverride({"Video.FovY=60"}));
        ASSERT_FLOAT_EQ(tavoviewGetBaseFovY(), 60.0f);
    }
    void TearDown() override { testsupport::settingsDefaults(); }
};

// Runs `body` in a fresh process with the switch set, so the first read sees it; the body's exit code
// is the number of failed checks.
template <class Body>
void inChild(const char* name, const char* value, Body body) {
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setenv(name, value, 1);
            testsupport::settingsDefaults();
            testsupport::configOverride({"Video.FovY=60"});
            std::exit(body());
        },
        testing::ExitedWithCode(0), "")
        << name << "=" << value;
    GTEST_FLAG_SET(death_test_style, style);
}

bool near(float a, float b) { return std::abs(a - b) < 1e-4f; }

TEST_F(AdsProfiles, ResolvedFieldOfViewPerWeaponAtBaseSixty) {
    struct Case {
        int32_t weapon;
        float fov;
    };
    const Case cases[] = {
        {kPistolPlayerAds, 51.0f},        {kRifle, 40.2f},  {kScopedRifle, 40.2f},
        {kMachinePistol, 51.0f}, // no zoom of its own: the default 0.85
        {kSniper, -1.0f},        {kCamera, -1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.weapon);
        EXPECT_NEAR(adsResolveFovY(adsGetProfile(c.weapon), 60.0f), c.fov, 1e-4f);
    }
}

TEST_F(AdsProfiles, TheSniperRifleKeepsItsOwnZoomAndNoPose) {
    const AdsProfile* p = adsGetProfile(kSniper);
    EXPECT_EQ(p->keepWeaponZoom, 1);
    EXPECT_FLOAT_EQ(p->fovScale, -1.0f);
    EXPECT_FLOAT_EQ(p->enterTime, 0.3f);
    EXPECT_FLOAT_EQ(p->moveScale, 0.4f);
    EXPECT_FLOAT_EQ(p->poseX, 0.0f);
    EXPECT_FLOAT_EQ(p->poseY, 0.0f);
    EXPECT_EQ(adsResolveFovY(nullptr, 60.0f), -1.0f);
}

TEST_F(AdsProfiles, TheDefaultFollowsTheWeaponsZoomOverTheBase) {
    // A weapon outside the authored rows with a zoom of its own.
    WeaponStats* s = get_ptr_item_statistics(kShotgun);
    const float saved = s->zoomFov;
    s->zoomFov = 45.0f;
    const AdsProfile* p = adsGetProfile(kShotgun);
    EXPECT_FLOAT_EQ(p->fovScale, 0.75f);
    EXPECT_FLOAT_EQ(p->moveScale, 0.7f);
    EXPECT_FLOAT_EQ(p->strafeScale, 0.6f);
    EXPECT_FLOAT_EQ(p->spreadScale, 1.0f);
    EXPECT_FLOAT_EQ(p->poseX, -5.0f);
    EXPECT_FLOAT_EQ(p->poseY, 9.0f);
    EXPECT_EQ(p->keepWeaponZoom, 0);
    // The base follows the user's setting.
    ASSERT_TRUE(testsupport::configOverride({"Video.FovY=90"}));
    EXPECT_FLOAT_EQ(adsGetProfile(kShotgun)->fovScale, 0.5f);
    s->zoomFov = saved;
}

TEST_F(AdsProfiles, FaithfulZoomLiftsTheTwoThirdsFloor) {
    const AdsProfile narrow = {0.3f, 0.12f, 0.1f, 1, 1, 0.7f, 0.6f, 0, 0, 0, -5, 9, 0, 0};
    EXPECT_FLOAT_EQ(adsResolveFovY(&narrow, 60.0f), 40.0f);
    ASSERT_TRUE(testsupport::configOverride({"Input.AdsFaithfulZoom=1"}));
    EXPECT_FLOAT_EQ(adsResolveFovY(&narrow, 60.0f), 18.0f);
}

// A switch set or cleared later in the run reaches the next profile: nothing keeps an earlier reading.
TEST_F(AdsProfiles, TheSwitchesFollowTheirReadingsThroughTheRun) {
    const float plain = adsGetProfile(kPistolPlayerAds)->moveScale;
    ASSERT_FALSE(near(plain, 0.25f));
    setenv("HALVO_ADS_MOVE", "0.25", 1);
    port_env_reset_for_tests();
    EXPECT_FLOAT_EQ(adsGetProfile(kPistolPlayerAds)->moveScale, 0.25f);
    unsetenv("HALVO_ADS_MOVE");
    port_env_reset_for_tests();
    EXPECT_FLOAT_EQ(adsGetProfile(kPistolPlayerAds)->moveScale, plain);
}

using AdsProfilesDeathTest = AdsProfiles;

TEST_F(AdsProfilesDeathTest, FovSwitchSetsHalfForEveryNonZoomingWeapon) {
    inChild("HALVO_ADS_FOV", "30", [] {
        int bad = 0;
        for (int32_t w : {kPistolPlayerAds, kRifle, kMachinePistol}) {
            const AdsProfile* p = adsGetProfile(w);
            bad += !near(p->fovScale, 0.5f);
            bad += !near(adsResolveFovY(p, 60.0f), 40.0f);
        }
        bad += adsGetProfile(kSniper)->fovScale != -1.0f;
        testsupport::configOverride({"Input.AdsFaithfulZoom=1"});
        bad += !near(adsResolveFovY(adsGetProfile(kRifle), 60.0f), 30.0f);
        return bad;
    });
}

TEST_F(AdsProfilesDeathTest, MoveSwitchReachesEveryWeaponThePoseSwitchesSkipOwnZoom) {
    inChild("HALVO_ADS_MOVE", "0.25", [] {
        int bad = 0;
        for (int32_t w : {kSniper, kCamera, kPistolPlayerAds, kMachinePistol}) bad += !near(adsGetProfile(w)->moveScale, 0.25f);
        return bad;
    });
    inChild("HALVO_ADS_POSE_X", "3", [] {
        int bad = !near(adsGetProfile(kSniper)->poseX, 0.0f);
        bad += !near(adsGetProfile(kPistolPlayerAds)->poseX, 3.0f);
        bad += !near(adsGetProfile(kPistolPlayerAds)->poseY, 9.0f);
        return bad;
    });
    // Empty counts as unset.
    inChild("HALVO_ADS_STRAFE", "", [] { return int(!near(adsGetProfile(kPistolPlayerAds)->strafeScale, 0.8f)); });
}

} // namespace
