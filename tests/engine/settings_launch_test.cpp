// The launch presets at boot and their precedence: environment and command line over the preset,
// read-only sessions, the deterministic field of view, listing and refused values.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/engine_entry.h"
#include "platform/config/config.h"
#include "platform/config/settings_storage.h"
#include "platform/savedir/savedir.h"
#include "support/cli.h"
#include "support/temp_dir.h"
#include "support/switches.h"

namespace {

using testsupport::Args;

// Cleared before and after each test, so a value from the calling shell or from an earlier test
// cannot override a setting under test.
const char* kSchemaEnv[] = {"HALVO_FOV_Y", "HALVO_TEXTURE_PACK", "HALVO_RENDER_SCALE", "HALVO_OUTPUT_FILTER"};

} // namespace

namespace {

// Runs the engine entry in a fresh save folder; what it printed is kept.
class SettingsLaunch : public testing::Test {
protected:
    void SetUp() override {
        testsupport::clearSwitches(kSchemaEnv);
        testsupport::setSwitch("HALVO_NO_CRASH_HANDLER", "1");
        // The settings, the parsed command line and the save folder belong to the process, not to
        // one launch. Without these three resets a launch would start from what the previous one
        // left behind.
        settingsClearForTest();
        pcCommandLineReset();
        savedirResetForTest();
    }
    void TearDown() override {
        testsupport::clearSwitches(kSchemaEnv);
        // A launch changes globals such as g_pcFovY, and these outlive the fixture. They go back
        // to their defaults before the settings are cleared, the same order the preset loop uses
        // between its launches.
        settingsResetAllToDefaults();
        settingsClearForTest();
        pcCommandLineReset();
        savedirResetForTest();
    }
    // Launches the engine entry inside the test process and returns its exit code. The list is
    // taken by value, so adding the save folder leaves the caller's arguments alone. Nothing is
    // reset here: a test that launches twice must do the resets itself in between. out and err
    // hold the latest launch only.
    int run(std::vector<const char*> list) {
        list.insert(list.end(), {"--savedir", dir.c_str()});
        Args args(list);
        // GoogleTest allows one capture per stream at a time, so both are collected again before
        // returning, whatever the exit code.
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const int rc = orvex_headless_main(args.argc(), args.argv());
        out = testing::internal::GetCapturedStdout();
        err = testing::internal::GetCapturedStderr();
        return rc;
    }
    std::string ini() const { return testsupport::readFile(tmp / CONFIG_FILE_NAME); }
    testsupport::TempDir tmp;
    // Must stay below tmp, as members are initialised in order of declaration. It also owns the
    // characters that the --savedir argument points to during a launch.
    std::string dir = tmp.str();
    std::string out, err;
};

} // namespace

TEST_F(SettingsLaunch, EnvironmentAndCommandLineBeatThePresetWhichNeverReachesTheFile) {
    testsupport::setSwitch("HALVO_FOV_Y", "90");
    // One launch with three sources: FovY comes from the environment (90), RenderScale from the
    // command line (3), and ViewmodelFov is left to the preset (60). The dump must name the
    // matching source above each value.
    ASSERT_EQ(run({"--faithful", "--config-override", "Video.RenderScale=3", "--dump-config"}), 0) << err;
    // The count is part of the expected text, so adding a setting to this preset or dropping one
    // from it means changing this line.
    EXPECT_NE(out.find("[CONFIG] --faithful: pinned 17 setting(s) to the pre-remaster baseline"), std::string::npos);
    EXPECT_FLOAT_EQ(g_pcFovY, 90.0f);
    EXPECT_FLOAT_EQ(g_pcRenderScale, 3.0f);
    EXPECT_FLOAT_EQ(g_pcViewmodelFov, 60.0f);
    EXPECT_NE(out.find("# active_override=env\nFovY=90\n"), std::string::npos);
    EXPECT_NE(out.find("# active_override=cli\nRenderScale=3\n"), std::string::npos);
    EXPECT_NE(out.find("# active_override=faithful\nViewmodelFov=60\n"), std::string::npos);
    // A preset run is read-only from its start: not even the missing file is written.
    EXPECT_NE(out.find("[CONFIG] No config file found; this session writes none.\n"), std::string::npos) << out;
    EXPECT_FALSE(std::filesystem::exists(tmp / CONFIG_FILE_NAME));
}

TEST_F(SettingsLaunch, FaithfulPresetsReportTheVisibilityWidenersOff) {
    const char* const wideners[] = {"HALVO_PORTAL_EDGE_RESCUE", "HALVO_AUTO_NEIGHBOR_ROOMS", "HALVO_VIS_SUPPLEMENT"};
    testsupport::clearSwitches(wideners);
    struct Case {
        const char* preset;
        const char* supplement; // HALVO_VIS_SUPPLEMENT, or null
        const char* line;
    };
    // The third case sets the supplement's variable to 1 and expects VisSupplement=1 while the
    // other two stay 0: the environment beats the preset here too.
    const Case cases[] = {
        {"--faithful", nullptr, "[CONFIG] --faithful: widener states -- PortalEdgeRescue=0 PortalProjectFrustumFallback=0 VisSupplement=0 "},
        {"--faithful-hd", nullptr, "[CONFIG] --faithful-hd: widener states -- PortalEdgeRescue=0 PortalProjectFrustumFallback=0 VisSupplement=0 "},
        {"--faithful", "1", "[CONFIG] --faithful: widener states -- PortalEdgeRescue=0 PortalProjectFrustumFallback=0 VisSupplement=1 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.preset);
        testsupport::setSwitch("HALVO_VIS_SUPPLEMENT", c.supplement);
        ASSERT_EQ(run({c.preset, "--list-settings"}), 0) << err;
        EXPECT_NE(out.find(c.line), std::string::npos) << out;
        // Put back by hand, separately from the settings reset below, so that the next case does
        // not start with the last preset's value.
        g_pcFaithfulSim = 0;
        settingsResetAllToDefaults();
        settingsClearForTest();
        pcCommandLineReset();
        savedirResetForTest();
    }
    // TearDown clears just the variables in kSchemaEnv, so these are cleared here.
    testsupport::clearSwitches(wideners);
}

// --config-set and --reset-config exist to change halvo.ini, which a preset run never writes: such a run
// is refused whole, before anything reaches the file.
TEST_F(SettingsLaunch, ConfigEditsUnderAPresetAreRefused) {
    const std::string before = "[Video]\nFovY=60\n";
    const struct {
        std::vector<const char*> args;
        const char* line;
    } cases[] = {
        {{"--remaster", "--config-set", "Video.FovY=70"},
         "[CONFIG] --remaster is a read-only session; --config-set/--reset-config cannot be saved in it, so nothing "
         "was changed.\n"},
        {{"--faithful", "--reset-config"},
         "[CONFIG] --faithful is a read-only session; --config-set/--reset-config cannot be saved in it, so nothing "
         "was changed.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0]);
        // Written afresh for each case, so the comparison below shows what this launch alone did
        // to the file.
        ASSERT_TRUE(testsupport::writeFile(tmp / CONFIG_FILE_NAME, before));
        settingsClearForTest();
        pcCommandLineReset();
        savedirResetForTest();
        EXPECT_EQ(run(c.args), 2) << err;
        EXPECT_NE(err.find(c.line), std::string::npos) << err;
        EXPECT_EQ(ini(), before);
    }

    // The counterpart without a preset: the same edit is accepted and FovY goes from 60 to 70 in
    // the file, so it was the preset that caused the refusals above.
    settingsClearForTest();
    pcCommandLineReset();
    savedirResetForTest();
    ASSERT_EQ(run({"--config-set", "Video.FovY=70"}), 0) << err;
    EXPECT_EQ(ini(), "[Video]\nFovY=70\n");
}

TEST_F(SettingsLaunch, DeterministicRunsPinOnlyTheFieldOfViewNobodyAskedFor) {
    // The two fields of view differ in origin: the cutscene one comes from the file (75) and is
    // pinned to 60, the other is asked for through the environment (80) and is kept.
    ASSERT_TRUE(testsupport::writeFile(tmp / CONFIG_FILE_NAME, "[Video]\nCutsceneFovY=75\n"));
    testsupport::setSwitch("HALVO_FOV_Y", "80");
    ASSERT_EQ(run({"--deterministic", "--remaster", "--dump-config"}), 0) << err;
    EXPECT_FLOAT_EQ(g_pcCutsceneFovY, 60.0f);
    EXPECT_FLOAT_EQ(g_pcFovY, 80.0f);
    EXPECT_NE(err.find("[CONFIG] --deterministic: Video.CutsceneFovY=75.000 differs from the default 60.000; pinning "
                       "to 60.000 for this run so the sim-invariance hash is reproducible.\n"),
              std::string::npos)
        << err;
    // No pinning message for the value that was kept. The cutscene line does not trip this search,
    // since "Video.CutsceneFovY=" does not contain "Video.FovY=".
    EXPECT_EQ(err.find("Video.FovY="), std::string::npos);
}

// Aiming down the sights with the classic crosshair is allowed, and said once at start-up.
TEST_F(SettingsLaunch, AimingWithTheClassicCrosshairIsNoted) {
    // An image path that does not exist ends each launch with code 1, after the start-up notes
    // have been printed, so no game has to run.
    const std::string missing = (tmp / "missing.z64").string();
    struct Case {
        const char* ads;
        const char* reticle;
        bool noted;
    } cases[] = {{"Input.AdsEnabled=1", "Input.AdsModernReticle=0", true},
                 {"Input.AdsEnabled=1", "Input.AdsModernReticle=1", false},
                 {"Input.AdsEnabled=0", "Input.AdsModernReticle=0", false}};
    for (const Case& c : cases) {
        settingsClearForTest();
        pcCommandLineReset();
        EXPECT_EQ(run({"--rom", missing.c_str(), "--config-override", c.ads, "--config-override", c.reticle}), 1)
            << "no image";
        const bool noted = out.find("[HALVO-PC] Note: Input.AdsEnabled=1 but Input.AdsModernReticle=0 -- the classic "
                                    "crosshair will show while aiming. Set Input.AdsModernReticle=1 in halvo.ini for "
                                    "the modern ADS reticle.\n") != std::string::npos;
        // Compared both ways: the note must appear for aiming on with the modern reticle off, and
        // must be absent for the other two pairs.
        EXPECT_EQ(noted, c.noted) << c.ads << " " << c.reticle << "\n" << out;
    }
}

using SettingsLaunchDeathTest = SettingsLaunch;

// These launches go through EXPECT_EXIT rather than run(): the exit happens in a child process,
// and the message is matched against the child's stderr, which run() would have captured.
TEST_F(SettingsLaunchDeathTest, ListingExitsZeroAndARefusedValueExitsTwo) {
    struct Case {
        std::vector<const char*> args;
        int code;
        const char* message;
    };
    // "^$" demands an empty stderr for the listing. In the last case an unknown key under a preset
    // is reported as unknown, not as an edit refused by a read-only session; both end with 2, so
    // the message tells them apart.
    const std::vector<Case> cases = {
        {{"--faithful-hd", "--list-settings"}, 0, "^$"},
        {{"--config-override", "Video.NoSuchKey=1"}, 2, "Unknown config key: Video.NoSuchKey"},
        {{"--faithful", "--config-set", "Input.Nope=2"}, 2, "Unknown config key: Input.Nope"},
    };
    for (const Case& c : cases) {
        // Done in the parent, so the child starts from the cleared state.
        settingsClearForTest();
        pcCommandLineReset();
        savedirResetForTest();
        // The child sends its stdout to /dev/null. Code 98 matches no case, so a failed
        // redirection shows up as a test failure.
        EXPECT_EXIT(
            {
                std::vector<const char*> list = c.args;
                list.insert(list.end(), {"--savedir", dir.c_str()});
                Args args(list);
                if (!std::freopen("/dev/null", "w", stdout)) std::exit(98);
                std::exit(orvex_headless_main(args.argc(), args.argv()));
            },
            testing::ExitedWithCode(c.code), c.message)
            << c.args[0];
    }
}
