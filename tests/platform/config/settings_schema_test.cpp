// The platform's settings schema, its listing and the launch presets.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/audio/audio_config.h"
#include "platform/config/config.h"
#include "platform/config/settings_storage.h"
#include "platform/savedir/savedir.h"
#include "support/temp_dir.h"
#include "support/cli.h"
#include "support/switches.h"

namespace {

using testsupport::Args;


const char* kSchemaEnv[] = {"HALVO_FOV_Y", "HALVO_TEXTURE_PACK", "HALVO_RENDER_SCALE", "HALVO_OUTPUT_FILTER"};

// The registry and command line from scratch, both schemas registered, every setting at its default.
void registerBoth() {
    testsupport::clearSwitches(kSchemaEnv);
    settingsClearForTest();
    pcCommandLineReset();
    platformRegisterConfig();
    portAudioRegisterConfig();
    settingsResetAllToDefaults();
}

class SettingsSchema : public testing::Test {
protected:
    void SetUp() override { registerBoth(); }
    void TearDown() override {
        testsupport::clearSwitches(kSchemaEnv);
        settingsResetAllToDefaults();
        settingsClearForTest();
        pcCommandLineReset();
    }
};

} // namespace

TEST_F(SettingsSchema, RegistersBothSchemasInListingOrder) {
    ASSERT_EQ(settingsCount(), 107);
    const std::vector<std::pair<int, const char*>> anchors = {
        {0, "Video.WindowWidth"},     {9, "Video.WindowMode"},       {52, "Video.FovY"},
        {57, "Video.RetroFilter"},    {58, "Input.MouseSensitivity"}, {96, "Input.MinimapSharpOverlay"},
        {97, "Game.IntroSkipStyle"},  {99, "UI.LauncherFullscreen"},  {100, "UI.Scale"},
        {101, "Audio.MasterVolume"},  {106, "Audio.OutputFilterAlpha"},
    };
    for (const auto& [index, key] : anchors) EXPECT_STREQ(settingsAt(index)->key, key) << index;

    std::vector<std::string> sections;
    std::vector<int> counts;
    int advanced = 0;
    for (int i = 0; i < settingsCount(); ++i) {
        const SettingRecord* r = settingsAt(i);
        std::string section(r->key, std::strchr(r->key, '.'));
        if (sections.empty() || sections.back() != section) {
            sections.push_back(section);
            counts.push_back(0);
        }
        ++counts.back();
        advanced += r->advanced;
        EXPECT_TRUE(r->label && *r->label) << r->key;
        EXPECT_TRUE(r->help && *r->help) << r->key;
        // This build draws with OpenGL alone, so no help text may promise another API.
        EXPECT_EQ(std::strstr(r->help, "Metal"), nullptr) << r->key;
    }
    EXPECT_EQ(sections, (std::vector<std::string>{"Video", "Input", "Game", "UI", "Audio"}));
    EXPECT_EQ(counts, (std::vector<int>{58, 39, 2, 2, 6}));
    EXPECT_EQ(advanced, 36 + 2);
    EXPECT_EQ(settingsFind("Input.AdsBobFloor")->advanced, 1);
    EXPECT_EQ(settingsFind("Input.AdsModernReticle")->advanced, 0);
    EXPECT_EQ(settingsFind("Video.Ssao")->advanced, 0);
}

TEST_F(SettingsSchema, RecordsPointAtTheNamedVariables) {
    EXPECT_EQ(settingsFind("Video.WindowWidth")->storage, &g_cfgWindowW);
    EXPECT_EQ(settingsFind("Video.MSAA")->storage, &g_pcMsaaSamples);
    EXPECT_EQ(settingsFind("Video.TexturePack")->storage, g_pcTexturePack);
    EXPECT_EQ(settingsFind("Input.MinimapSharpOverlay")->storage, &g_pcMinimapSharpOverlay);
    EXPECT_EQ(settingsFind("UI.Scale")->storage, &g_uiScale);

    // Through the store, so the typed parse and the range clamp reach the owners' variables.
    const std::vector<std::pair<const char*, const char*>> edits = {
        {"Video.WindowMode", "borderless"}, {"Video.FrameCap", "display"}, {"Video.MSAA", "8"},
        {"Video.FovY", "200"},              {"Video.SsaoMode", "hemisphere"}, {"Video.SceneDecorDir", "my/decor"},
        {"Input.RumbleIntensity", "-5"},
    };
    for (const auto& [key, text] : edits) EXPECT_EQ(configSetValue(key, text), 1) << key;
    EXPECT_EQ(g_windowMode, 1);
    EXPECT_EQ(g_frameCapMode, 0);
    EXPECT_EQ(g_pcMsaaSamples, 8);
    EXPECT_FLOAT_EQ(g_pcFovY, 105.0f);
    EXPECT_EQ(g_pcSsaoMode, 2);
    EXPECT_STREQ(g_pcSceneDecorDir, "my/decor");
    EXPECT_EQ(g_pcRumbleIntensity, 0);
}

namespace {

// How many registered variables differ from their record's default; their keys go to stderr.
int countVariablesOffTheirDefaults() {
    int wrong = 0;
    for (int i = 0; i < settingsCount(); ++i) {
        const SettingRecord* r = settingsAt(i);
        bool same = true;
        if (r->type == SETTING_FLOAT) same = *static_cast<float*>(r->storage) == r->defaultValue.f;
        else if (r->type == SETTING_STRING) same = std::strcmp(static_cast<char*>(r->storage), r->defaultText) == 0;
        else same = *static_cast<int32_t*>(r->storage) == r->defaultValue.i;
        if (!same) {
            std::fprintf(stderr, "%s ", r->key);
            ++wrong;
        }
    }
    return wrong;
}

} // namespace

TEST(SettingsSchemaDeathTest, VariablesStartAtTheirDefaultsBeforeAnyRegistration) {
    // A freshly started process, so no earlier test has moved a variable.
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            settingsClearForTest();
            platformRegisterConfig();
            portAudioRegisterConfig();
            std::exit(countVariablesOffTheirDefaults());
        },
        testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, style);
}

TEST(SettingsEnvNames, DerivedFromTheKeyInUpperSnakeCase) {
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"Video.FovY", "HALVO_FOV_Y"},
        {"Video.RemasterFX", "HALVO_REMASTER_FX"},
        {"Video.MSAA", "HALVO_MSAA"},
        {"Video.SsaoBlurDepthSharp", "HALVO_SSAO_BLUR_DEPTH_SHARP"},
        {"Input.FireRateOstraFrameCost", "HALVO_FIRE_RATE_OSTRA_FRAME_COST"},
        {"Video.HiDPI", "HALVO_HI_DPI"}, // what the rule gives; the schema names this one itself
        {"Game.Level2Boss", "HALVO_LEVEL2_BOSS"},
        {"Gamma", "HALVO_GAMMA"},
    };
    for (const auto& [key, want] : cases) {
        char buf[64];
        settingsDeriveEnvVar(key, buf, sizeof buf);
        EXPECT_STREQ(buf, want) << key;
    }
    char tiny[9];
    settingsDeriveEnvVar("Video.FovY", tiny, sizeof tiny);
    EXPECT_STREQ(tiny, "HALVO_FO");
}

TEST_F(SettingsSchema, ListingShowsDerivedNamesAndTheExceptions) {
    const std::string list = testsupport::printed([](FILE* f) { settingsPrintList(f); });
    EXPECT_EQ(list.rfind("Registered settings (107):\n", 0), 0u);
    EXPECT_NE(list.find("Video.FovY\n  type=float scope=live default=50 range=45..105\n"
                        "  override env=HALVO_FOV_Y cli=--config-override Video.FovY=VALUE\n"
                        "  label=Vertical FOV\n"),
              std::string::npos);
    EXPECT_NE(list.find("Video.MSAA\n  type=enum scope=live default=0 range=0|2|4|8\n"
                        "  override env=HALVO_MSAA cli=--config-override Video.MSAA=VALUE\n"),
              std::string::npos);
    const std::vector<std::pair<const char*, const char*>> overrides = {
        {"Video.HiDPI", "env=HALVO_HIDPI cli=--config-override Video.HiDPI=0|1"},
        {"Video.VSync", "env=HALVO_VSYNC cli=--config-override Video.VSync=VALUE"},
        {"Video.PerPixelLight", "env=HALVO_PERPIXEL_LIGHT cli=--config-override Video.PerPixelLight=VALUE"},
        {"Game.CheckForUpdates", "env=HALVO_UPDATE_CHECK cli=--config-override Game.CheckForUpdates=VALUE"},
        {"UI.Scale", "env=HALVO_UI_SCALE cli=--config-override UI.Scale=VALUE"},
        {"Video.SsaoMode", "env=HALVO_SSAO_MODE cli=--config-override Video.SsaoMode=planar|hemisphere"},
        {"Video.SceneDecorDir", "env=HALVO_SCENE_DECOR_DIR cli=--config-override Video.SceneDecorDir=PATH"},
        {"Video.TexturePack", "env=HALVO_TEXTURE_PACK cli=--config-override Video.TexturePack=PATH"},
        {"Audio.DeviceSamples", "env=HALVO_AUDIO_DEVICE_SAMPLES cli=--config-override Audio.DeviceSamples=VALUE"},
        {"Video.RemasterFX", "env=HALVO_REMASTER_FX cli=--config-override Video.RemasterFX=VALUE"},
    };
    for (const auto& [key, line] : overrides) {
        const size_t at = list.find(std::string("\n") + key + "\n");
        ASSERT_NE(at, std::string::npos) << key;
        EXPECT_EQ(list.find(std::string("  override ") + line + "\n", at), list.find("  override ", at)) << key;
    }
}

TEST_F(SettingsSchema, PresetsPinTheirRowsAndCountWhatIsRegistered) {
    std::snprintf(g_pcTexturePack, SETTINGS_PATH_CAPACITY, "packs/hd");
    EXPECT_EQ(platformApplyFaithfulHdPreset(), 15);
    EXPECT_STREQ(g_pcTexturePack, "packs/hd");
    EXPECT_EQ(settingsFind("Video.TexturePack")->overrideSource, SETTING_SOURCE_NONE);
    EXPECT_FLOAT_EQ(g_pcRenderScale, 2.0f);
    EXPECT_FLOAT_EQ(g_pcGamepadDeadzone, 0.2441f);
    EXPECT_EQ(settingsFind("Input.GamepadDeadzone")->overrideSource, SETTING_SOURCE_FAITHFUL);

    g_portAudioOutputFilter = 1;
    EXPECT_EQ(platformApplyFaithfulPreset(), 17);
    EXPECT_STREQ(g_pcTexturePack, "");
    EXPECT_EQ(settingsFind("Video.TexturePack")->overrideSource, SETTING_SOURCE_FAITHFUL);
    EXPECT_EQ(g_portAudioOutputFilter, 0);
    EXPECT_FLOAT_EQ(g_pcRenderScale, 1.0f);
    EXPECT_FLOAT_EQ(g_pcFovY, 60.0f);
    EXPECT_EQ(g_pcMinimapEnabled, 0);
    EXPECT_EQ(g_pcRemasterFX, 0);

    EXPECT_EQ(platformApplyRemasterPreset(), 17);
    EXPECT_EQ(g_pcRemasterFX, 1);
    EXPECT_EQ(g_pcSsao, 1);
    EXPECT_FLOAT_EQ(g_pcRenderScale, 2.0f);
    EXPECT_EQ(settingsFind("Video.RenderScale")->overrideSource, SETTING_SOURCE_REMASTER);
    EXPECT_EQ(settingsFind("Video.FovY")->overrideSource, SETTING_SOURCE_FAITHFUL); // not a remaster row

    // Without the audio schema the faithful list has one key fewer to pin.
    settingsClearForTest();
    platformRegisterConfig();
    EXPECT_EQ(platformApplyFaithfulPreset(), 16);
}
