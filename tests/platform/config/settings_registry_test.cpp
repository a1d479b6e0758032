// The settings registry: registration, lookup without case, environment overrides and the two listings.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "config_test_schema.h"
#include "platform/audio/audio_config.h"
#include "platform/config/config.h"
#include "support/cli.h"
#include "support/switches.h"

namespace {

using testsupport::printed;

class SettingsRegistry : public ::testing::Test {
protected:
    void SetUp() override { testschema::registerAll(); }
    void TearDown() override {
        testsupport::clearSwitches({"HALVO_VSYNC", "HALVO_FOV_Y", "HALVO_GAMMA", "HALVO_LIVES"});
        settingsClearForTest();
    }
};

} // namespace

TEST_F(SettingsRegistry, SecondRegistrationInOtherCaseReusesTheRecord) {
    const int before = settingsCount();
    float other = 0;
    settingsRegisterFloat("video.fovy", &other, 60.0f, 10.0f, 90.0f, SETTING_SCOPE_RESTART, nullptr, nullptr, nullptr,
                          nullptr);
    EXPECT_EQ(settingsCount(), before);
    SettingRecord* r = settingsFind("VIDEO.FOVY");
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(r->key, "Video.FovY");
    EXPECT_EQ(r->storage, &other);
    EXPECT_EQ(r->defaultValue.f, 60.0f);
    EXPECT_EQ(r->scope, SETTING_SCOPE_RESTART);
    EXPECT_EQ(settingsAt(before), nullptr);
    EXPECT_EQ(settingsAt(-1), nullptr);
}

TEST_F(SettingsRegistry, FormatsTokensDefaultsAndRanges) {
    const SettingRecord* cap = settingsFind("Video.FrameCap");
    EXPECT_STREQ(settingsEnumTokenForValue(cap, 0), "display");
    EXPECT_STREQ(settingsEnumTokenForValue(cap, 45), "?");
    EXPECT_STREQ(settingsEnumTokenForValue(nullptr, 0), "?");

    const struct {
        const char* key;
        const char* def;
        const char* range;
    } rows[] = {
        {"Video.VSync", "adaptive", "off|on|adaptive"}, {"Video.FrameCap", "60", "30|60|display"},
        {"Video.Gamma", "1", "0.5..2.5"},               {"Video.TexturePack", "", "len<1024"},
        {"Game.Lives", "3", "1..9"},                    {"Game.Mask", "255", "0..65535"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.key);
        char def[SETTINGS_FORMAT_SIZE], range[SETTINGS_FORMAT_SIZE];
        settingsFormatDefaultValue(settingsFind(row.key), def);
        settingsFormatRange(settingsFind(row.key), range);
        EXPECT_STREQ(def, row.def);
        EXPECT_STREQ(range, row.range);
    }
}

TEST_F(SettingsRegistry, EnumOptionListIsCutAtTheBufferEnd) {
    char buf[8];
    settingsFormatEnumOptions(settingsFind("Video.VSync"), buf, sizeof buf);
    EXPECT_STREQ(buf, "off|on|");
    char tiny[5] = "xxxx";
    settingsFormatEnumOptions(settingsFind("Video.VSync"), tiny, 0);
    EXPECT_STREQ(tiny, "xxxx");
    int32_t lonely = 0;
    settingsRegisterEnum("Game.Lonely", &lonely, 0, nullptr, 0, SETTING_SCOPE_LIVE, nullptr, nullptr, nullptr, nullptr);
    settingsFormatEnumOptions(settingsFind("Game.Lonely"), buf, sizeof buf);
    EXPECT_STREQ(buf, "?");
}

TEST_F(SettingsRegistry, EmptyEnvironmentValueDoesNotOverrideButZeroDoes) {
    testsupport::setSwitch("HALVO_VSYNC", "");
    testsupport::setSwitch("HALVO_LIVES", "0");
    EXPECT_EQ(settingsApplyEnvOverrides(), settingsCount());
    EXPECT_EQ(testschema::vsync, 2);
    EXPECT_EQ(settingsFind("Video.VSync")->overrideSource, SETTING_SOURCE_NONE);
    EXPECT_EQ(testschema::lives, 1); // 0 clamped into 1..9
    EXPECT_EQ(settingsFind("Game.Lives")->overrideSource, SETTING_SOURCE_ENV);
}

TEST_F(SettingsRegistry, RejectedEnvironmentValueKeepsTheValueButCountsAsEnv) {
    testsupport::setSwitch("HALVO_GAMMA", "nan");
    testing::internal::CaptureStderr();
    settingsApplyEnvOverrides();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "[CONFIG] Video.Gamma=nan is not a number; the value is not changed.\n");
    EXPECT_EQ(testschema::gamma, 1.0f);
    EXPECT_EQ(settingsFind("Video.Gamma")->overrideSource, SETTING_SOURCE_ENV);
}

TEST_F(SettingsRegistry, PresetValuesMarkTheirSourceOnlyForKnownKeys) {
    EXPECT_EQ(settingsApplyFaithfulValue("Video.FovY", "60"), 1);
    EXPECT_EQ(settingsFind("Video.FovY")->overrideSource, SETTING_SOURCE_FAITHFUL);
    EXPECT_EQ(testschema::fovY, 60.0f);
    EXPECT_EQ(settingsApplyRemasterValue("video.gamma", "1.2"), 1);
    EXPECT_EQ(settingsFind("Video.Gamma")->overrideSource, SETTING_SOURCE_REMASTER);
    EXPECT_EQ(settingsApplyRemasterValue("Video.Nothing", "1"), 0);
    EXPECT_EQ(settingsApplyFaithfulValue("Video.FovY", nullptr), 0);
}

TEST_F(SettingsRegistry, ResetRestoresDefaultsAndKeepsTheOverrideSource) {
    ASSERT_EQ(configSetValue("Video.FovY", "90"), 1);
    ASSERT_EQ(configSetValue("Video.TexturePack", "packs/hd"), 1);
    ASSERT_EQ(configSetValue("Game.Mask", "7"), 1);
    settingsMarkCliOverride("video.fovy");
    settingsResetAllToDefaults();
    EXPECT_EQ(testschema::fovY, 50.0f);
    EXPECT_STREQ(testschema::texturePack, "");
    EXPECT_EQ(testschema::mask, 0xFFu);
    EXPECT_EQ(settingsFind("Video.FovY")->overrideSource, SETTING_SOURCE_CLI);
    EXPECT_NE(printed(settingsPrintList).find("Video.FovY\n  type=float scope=live default=50 range=45..105\n"
                                              "  override env=HALVO_FOV_Y cli=--config-override Video.FovY=VALUE\n"
                                              "  active_override=cli\n  label=Vertical FOV\n"
                                              "  help=Gameplay vertical field of view.\n"),
              std::string::npos);
    EXPECT_NE(printed(settingsPrintDump).find("# active_override=cli\nFovY=50\n"), std::string::npos);
}

TEST_F(SettingsRegistry, ListFollowsRegistrationOrder) {
    settingsClearForTest();
    int32_t lives = 3;
    int32_t vsync = 1;
    settingsRegisterInt("Game.Lives", &lives, 3, 1, 9, SETTING_SCOPE_RESTART, nullptr, nullptr, nullptr, nullptr);
    settingsRegisterEnum("Video.VSync", &vsync, 2, testschema::kVsyncOptions, 3, SETTING_SCOPE_LIVE, nullptr,
                         "--config-override Video.VSync=VALUE", "VSync", nullptr);
    EXPECT_EQ(printed(settingsPrintList), "Registered settings (2):\n"
                                          "Game.Lives\n"
                                          "  type=int scope=restart default=3 range=1..9\n"
                                          "Video.VSync\n"
                                          "  type=enum scope=live default=adaptive range=off|on|adaptive\n"
                                          "  override env=- cli=--config-override Video.VSync=VALUE\n"
                                          "  label=VSync\n");
}

TEST_F(SettingsRegistry, DumpGroupsBySectionAndPutsBareKeysUnderGeneral) {
    settingsClearForTest();
    int32_t vsync = 1;
    float gamma = 1.5f;
    int32_t bare = 7;
    char name[16] = {};
    settingsRegisterEnum("Video.VSync", &vsync, 2, testschema::kVsyncOptions, 3, SETTING_SCOPE_LIVE, nullptr, nullptr,
                         "VSync", "Sync to the display.");
    settingsRegisterFloat("Video.Gamma", &gamma, 1.0f, 0.5f, 2.5f, SETTING_SCOPE_LIVE, nullptr, nullptr, nullptr,
                          nullptr);
    settingsRegisterInt("Bare", &bare, 0, 0, 0, SETTING_SCOPE_LIVE, nullptr, nullptr, nullptr, nullptr);
    settingsRegisterString("UI.Name", name, sizeof name, "agent", SETTING_SCOPE_LIVE, nullptr, nullptr, nullptr,
                           nullptr);
    EXPECT_STREQ(name, "agent");
    EXPECT_EQ(printed(settingsPrintDump),
              "# ORVEX settings dump\n"
              "# This shows the current value after loading halvo.ini.\n"
              "# Runtime/debug flags such as --rom, --level, and --deterministic are not persistent settings.\n"
              "\n[Video]\n"
              "# VSync\n# Sync to the display.\n# type=enum scope=live default=adaptive range=off|on|adaptive\n"
              "VSync=on\n"
              "# type=float scope=live default=1 range=0.5..2.5\nGamma=1.5\n"
              "\n[General]\n"
              "# type=int scope=live default=0 range=0..0\nBare=7\n"
              "\n[UI]\n"
              "# type=string scope=live default=agent range=len<16\nName=agent\n");
}

TEST_F(SettingsRegistry, FullTableDropsTheRecordButTheStoreStillTakesTheKey) {
    settingsClearForTest();
    static int32_t values[SETTINGS_MAX + 1];
    static char keys[SETTINGS_MAX + 1][16];
    for (int i = 0; i <= SETTINGS_MAX; ++i) {
        std::snprintf(keys[i], sizeof keys[i], "T.K%d", i);
        settingsRegisterInt(keys[i], &values[i], 0, 0, 100, SETTING_SCOPE_LIVE, nullptr, nullptr, nullptr, nullptr);
    }
    EXPECT_EQ(settingsCount(), SETTINGS_MAX);
    EXPECT_EQ(settingsFind("T.K128"), nullptr);
    // The store has the same limit, so the 129th key is gone from both.
    EXPECT_EQ(configSetValue("T.K128", "5"), 0);
    EXPECT_EQ(configSetValue("T.K127", "5"), 1);
    EXPECT_EQ(values[127], 5);
}

TEST(AudioSettings, SixRowsInTableOrderWithTwoAdvanced) {
    settingsClearForTest();
    portAudioRegisterConfig();
    ASSERT_EQ(settingsCount(), 6);
    const char* keys[] = {"Audio.MasterVolume", "Audio.MusicVolume",  "Audio.SfxVolume",
                          "Audio.DeviceSamples", "Audio.OutputFilter", "Audio.OutputFilterAlpha"};
    for (int i = 0; i < 6; ++i) EXPECT_STREQ(settingsAt(i)->key, keys[i]);
    EXPECT_EQ(settingsFind("Audio.DeviceSamples")->advanced, 1);
    EXPECT_EQ(settingsFind("Audio.OutputFilterAlpha")->advanced, 1);
    EXPECT_EQ(settingsFind("Audio.MasterVolume")->advanced, 0);
    EXPECT_STREQ(settingsFind("Audio.OutputFilterAlpha")->envVar, "HALVO_OUTPUT_FILTER_ALPHA");
    EXPECT_STREQ(settingsFind("Audio.SfxVolume")->cliHint, "--config-override Audio.SfxVolume=VALUE");
    EXPECT_EQ(g_portAudioOutputFilterAlpha, 30000);
    settingsClearForTest();
}
