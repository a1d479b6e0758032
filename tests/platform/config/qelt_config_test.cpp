// The launcher's settings interface: descriptors, typed reads, writes through the store, defaults, save.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/config/config.h"
#include "platform/config/qelt_config.h"
#include "platform/config/settings_storage.h"
#include "platform/savedir/savedir.h"
#include "support/temp_dir.h"
#include "support/switches.h"

namespace {

const char* kSchemaEnv[] = {"HALVO_FOV_Y", "HALVO_VSYNC", "HALVO_TEXTURE_PACK", "HALVO_SCENE_DECOR_DIR", "APPDATA"};

// A fresh registry and save-folder choice in an empty working directory, then the launcher's init.
class QeltConfig : public testing::Test {
protected:
    void SetUp() override {
        oldCwd_ = std::filesystem::current_path();
        ASSERT_EQ(chdir(dir_.str().c_str()), 0);
        setenv("HOME", dir_.str().c_str(), 1);
        testsupport::clearSwitches(kSchemaEnv);
        settingsClearForTest();
        savedirResetForTest();
        qelt_config_init();
        settingsResetAllToDefaults();
    }
    void TearDown() override {
        settingsResetAllToDefaults();
        settingsClearForTest();
        savedirResetForTest();
        std::filesystem::current_path(oldCwd_);
    }
    static QeltConfigDesc descOf(const char* fullKey) {
        QeltConfigDesc d{};
        for (int i = 0; i < qelt_config_count(); ++i) {
            EXPECT_EQ(qelt_config_get(i, &d), 1);
            if (std::strcmp(d.fullKey, fullKey) == 0) return d;
        }
        ADD_FAILURE() << "no descriptor for " << fullKey;
        return QeltConfigDesc{};
    }
    testsupport::TempDir dir_;
    std::filesystem::path oldCwd_;
};

} // namespace

TEST_F(QeltConfig, InitRegistersBothSchemasAndWritesADefaultFile) {
    EXPECT_EQ(qelt_config_count(), settingsCount());
    EXPECT_EQ(qelt_config_count(), 107);
    const std::string ini = testsupport::readFile(dir_ / "halvo.ini");
    EXPECT_NE(ini.find("[Video]"), std::string::npos);
    EXPECT_NE(ini.find("[Audio]"), std::string::npos);
    EXPECT_NE(ini.find("FovY=50\n"), std::string::npos);
}

TEST_F(QeltConfig, DescriptorsOfTheSchema) {
    QeltConfigDesc cap = descOf("Video.FrameCap");
    EXPECT_STREQ(cap.section, "Video");
    EXPECT_STREQ(cap.key, "FrameCap");
    EXPECT_EQ(cap.type, 3);
    EXPECT_EQ(cap.live, 1);
    EXPECT_EQ(cap.min, 0.0f);
    EXPECT_EQ(cap.max, 2.0f);
    EXPECT_EQ(cap.def, 0.0f);
    EXPECT_EQ(cap.curInt, 60);
    EXPECT_EQ(cap.enumCount, 3);
    EXPECT_EQ(cap.enumIndex, 1);
    EXPECT_STREQ(qelt_config_enum_token("Video.FrameCap", cap.enumIndex), "60");

    QeltConfigDesc x = descOf("Video.WindowX");
    EXPECT_EQ(x.type, 0);
    EXPECT_EQ(x.live, 0);
    EXPECT_EQ(x.min, -1.0f);
    EXPECT_EQ(x.max, 32767.0f);
    EXPECT_EQ(x.def, -1.0f);
    EXPECT_EQ(x.curInt, -1);
    EXPECT_EQ(x.enumCount, 0);

    QeltConfigDesc fov = descOf("Video.FovY");
    EXPECT_EQ(fov.type, 2);
    EXPECT_EQ(fov.min, 45.0f);
    EXPECT_EQ(fov.max, 105.0f);
    EXPECT_EQ(fov.def, 50.0f);
    EXPECT_EQ(fov.curFloat, 50.0f);
    EXPECT_EQ(fov.curInt, 0);

    QeltConfigDesc decor = descOf("Video.SceneDecorDir");
    EXPECT_EQ(decor.type, 4);
    EXPECT_EQ(decor.min, 0.0f);
    EXPECT_EQ(decor.max, 0.0f);
    EXPECT_EQ(decor.def, 0.0f);

    QeltConfigDesc out{};
    std::memset(&out, 0x5A, sizeof out);
    const QeltConfigDesc before = out;
    EXPECT_EQ(qelt_config_get(qelt_config_count(), &out), 0);
    EXPECT_EQ(qelt_config_get(-1, &out), 0);
    EXPECT_EQ(std::memcmp(&out, &before, sizeof out), 0);
    EXPECT_EQ(qelt_config_get(0, nullptr), 0);
}

// Keys without a section, missing labels, over-long texts and an unsigned value above 2^31.
TEST_F(QeltConfig, DescriptorFieldsAreCutAndDefaulted) {
    static int32_t loose = 7;
    static uint32_t big = 0x80000001u;
    static int32_t odd = 5;
    static const ConfigEnumOption kOdd[] = {{"a", 1}, {"b", 2}};
    static const std::string longKey = "Section" + std::string(40, 'S') + "." + std::string(80, 'k');
    static const std::string longLabel(100, 'L');
    static const std::string longHelp(300, 'h');
    settingsRegisterInt("Loose", &loose, 7, 0, 9, SETTING_SCOPE_LIVE, nullptr, nullptr, "", nullptr);
    settingsRegisterUInt(longKey.c_str(), &big, 3u, 1u, 0xFFFFFFFFu, SETTING_SCOPE_RESTART, nullptr, nullptr,
                         longLabel.c_str(), longHelp.c_str());
    settingsRegisterEnum("Test.Odd", &odd, 1, kOdd, 2, SETTING_SCOPE_LIVE, nullptr, nullptr, nullptr, nullptr);
    settingsMarkAdvanced("Test.Odd");
    const int n = qelt_config_count();

    QeltConfigDesc d{};
    ASSERT_EQ(qelt_config_get(n - 3, &d), 1);
    EXPECT_STREQ(d.section, "General");
    EXPECT_STREQ(d.key, "Loose");
    EXPECT_STREQ(d.fullKey, "Loose");
    EXPECT_STREQ(d.label, "Loose");
    EXPECT_STREQ(d.help, "");
    EXPECT_EQ(d.curInt, 7);
    EXPECT_EQ(d.advanced, 0);

    ASSERT_EQ(qelt_config_get(n - 2, &d), 1);
    EXPECT_EQ(std::string(d.section), longKey.substr(0, 31));
    EXPECT_EQ(std::string(d.key), std::string(63, 'k'));
    EXPECT_EQ(std::string(d.fullKey), longKey.substr(0, 95));
    EXPECT_EQ(std::string(d.label), longLabel.substr(0, 79));
    EXPECT_EQ(std::string(d.help), longHelp.substr(0, 223));
    EXPECT_EQ(d.type, 1);
    EXPECT_EQ(d.min, 1.0f);
    EXPECT_EQ(d.max, 4294967295.0f);
    EXPECT_EQ(d.def, 3.0f);
    EXPECT_EQ(static_cast<uint32_t>(d.curInt), 0x80000001u);
    EXPECT_EQ(static_cast<uint32_t>(qelt_config_get_int(longKey.c_str(), 0)), 0x80000001u);

    odd = 9; // no option holds it
    ASSERT_EQ(qelt_config_get(n - 1, &d), 1);
    EXPECT_STREQ(d.label, "Odd");
    EXPECT_EQ(d.curInt, 9);
    EXPECT_EQ(d.enumIndex, 0);
    EXPECT_EQ(d.advanced, 1);
}

TEST_F(QeltConfig, WritesGoThroughTheStoreAndAreClamped) {
    EXPECT_EQ(qelt_config_set_float("Video.FovY", 200.0f), 1);
    EXPECT_EQ(g_pcFovY, 105.0f);
    EXPECT_EQ(qelt_config_get_float("Video.FovY", -1.0f), 105.0f);
    EXPECT_EQ(qelt_config_set_float("Video.FovY", 61.25f), 1);
    EXPECT_EQ(g_pcFovY, 61.25f);

    EXPECT_EQ(qelt_config_set_int("Video.WindowX", -40), 1);
    EXPECT_EQ(qelt_config_get_int("Video.WindowX", 0), -1);

    EXPECT_EQ(qelt_config_set_enum("Video.VSync", 1), 1);
    EXPECT_EQ(g_vsyncMode, 1);
    EXPECT_EQ(qelt_config_set_enum("Video.VSync", 3), 0);
    EXPECT_EQ(qelt_config_set_enum("Video.VSync", -1), 0);
    EXPECT_EQ(qelt_config_set_enum("Video.FovY", 0), 0);
    EXPECT_EQ(g_vsyncMode, 1);
    EXPECT_STREQ(qelt_config_enum_token("Video.VSync", 3), "");
    EXPECT_STREQ(qelt_config_enum_token("No.Such", 0), "");
    EXPECT_STREQ(qelt_config_enum_token("Video.VSync", 2), "adaptive");

    EXPECT_EQ(qelt_config_set_int("No.Such", 1), 0);
    EXPECT_EQ(qelt_config_set_float("No.Such", 1.0f), 0);
    EXPECT_EQ(qelt_config_set_string("No.Such", "x"), 0);
    EXPECT_EQ(qelt_config_get_int("No.Such", 42), 42);
    EXPECT_EQ(qelt_config_get_int("Video.FovY", 42), 42);
    EXPECT_EQ(qelt_config_get_float("Video.VSync", 2.5f), 2.5f);

    EXPECT_EQ(qelt_config_set_string("Video.TexturePack", "packs/hd"), 1);
    char buf[64];
    EXPECT_EQ(qelt_config_get_string("Video.TexturePack", buf, sizeof buf), 1);
    EXPECT_STREQ(buf, "packs/hd");
    EXPECT_EQ(qelt_config_get_string("Video.TexturePack", buf, 1), 1);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(qelt_config_get_string("Video.TexturePack", buf, 6), 1);
    EXPECT_STREQ(buf, "packs");
    std::strcpy(buf, "kept");
    EXPECT_EQ(qelt_config_get_string("Video.TexturePack", buf, 0), 0);
    EXPECT_STREQ(buf, "kept");
    EXPECT_EQ(qelt_config_get_string("Video.FovY", buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(qelt_config_set_string("Video.TexturePack", nullptr), 1);
    EXPECT_STREQ(g_pcTexturePack, "");
}

TEST_F(QeltConfig, ResetDefaultPerType) {
    ASSERT_EQ(qelt_config_set_string("Video.SceneDecorDir", "elsewhere"), 1);
    ASSERT_EQ(qelt_config_set_float("Video.FovY", 90.0f), 1);
    ASSERT_EQ(qelt_config_set_int("Video.WindowX", 300), 1);
    ASSERT_EQ(qelt_config_set_enum("Video.FrameCap", 0), 1);
    ASSERT_EQ(g_frameCapMode, 30);

    EXPECT_EQ(qelt_config_reset_default("Video.SceneDecorDir"), 1);
    EXPECT_STREQ(g_pcSceneDecorDir, "assets/decor");
    EXPECT_EQ(qelt_config_reset_default("Video.FovY"), 1);
    EXPECT_EQ(g_pcFovY, 50.0f);
    EXPECT_EQ(qelt_config_reset_default("Video.WindowX"), 1);
    EXPECT_EQ(g_cfgWindowX, -1);
    EXPECT_EQ(qelt_config_reset_default("Video.FrameCap"), 1);
    EXPECT_EQ(g_frameCapMode, 60);
    EXPECT_EQ(qelt_config_reset_default("No.Such"), 0);
}

TEST_F(QeltConfig, SavedValuesReachTheFileAsOrdinaryValues) {
    ASSERT_EQ(qelt_config_set_float("Video.FovY", 72.5f), 1);
    ASSERT_EQ(qelt_config_set_enum("Video.VSync", 0), 1);
    EXPECT_EQ(qelt_config_save(), 1);
    const std::string ini = testsupport::readFile(dir_ / "halvo.ini");
    EXPECT_NE(ini.find("FovY=72.5\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find("VSync=off\n"), std::string::npos) << ini;
    EXPECT_EQ(settingsFind("Video.FovY")->overrideSource, SETTING_SOURCE_NONE);

    // The engine's later boot registers the same schema again and reloads the file.
    settingsResetAllToDefaults();
    qelt_config_init();
    EXPECT_EQ(qelt_config_count(), 107);
    EXPECT_EQ(qelt_config_get_float("Video.FovY", 0.0f), 72.5f);
    EXPECT_EQ(qelt_config_get_int("Video.VSync", -1), 0);

    // A save that cannot replace the file reports failure.
    std::filesystem::remove(dir_ / "halvo.ini");
    std::filesystem::create_directory(dir_ / "halvo.ini");
    testing::internal::CaptureStdout();
    EXPECT_EQ(qelt_config_save(), 0);
    testing::internal::GetCapturedStdout();
}
