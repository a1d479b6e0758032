// The cast-roll and menu screenshot triggers armed by switches.
#include <gtest/gtest.h>

#include <filesystem>

#include "sdl_fixture.h"
#include "support/temp_dir.h"
#include "support/switches.h"

namespace {

// The front end's state the triggers read, as the engine's hook would report it.
PlatformFrontEndState& fe() { return sdltest::FakeGame::frontEnd; }

class DiagScreenshot : public sdltest::SdlModuleTest {
protected:
    void SetUp() override {
        SdlModuleTest::SetUp();
        old_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_.path());
        testsupport::setSwitch("HALVO_BACKGROUND", "1");
        testsupport::setSwitch("HALVO_WINDOW_SIZE", "640x480");
        ASSERT_EQ(platformInitSDL(), 0);
    }
    void TearDown() override {
        std::filesystem::current_path(old_);
        testsupport::clearSwitches({"HALVO_DIAG_MENU_SCREENSHOT_WAVE", "HALVO_DIAG_MENU_SCREENSHOT_TOLERANCE"});
        SdlModuleTest::TearDown();
    }
    bool shot() const { return !std::filesystem::is_empty(dir_.path()); }
    testsupport::TempDir dir_;
    std::filesystem::path old_;
};

TEST_F(DiagScreenshot, MenuTriggerWaitsForTheStateThenTheDelay) {
    testsupport::setSwitch("HALVO_DIAG_MENU_SCREENSHOT_MENU", "5");
    testsupport::setSwitch("HALVO_DIAG_MENU_SCREENSHOT_TIMER", "10");
    testsupport::setSwitch("HALVO_DIAG_MENU_SCREENSHOT_TITLE_X", "100");
    testsupport::setSwitch("HALVO_DIAG_MENU_SCREENSHOT_DELAY", "2");
    testsupport::setSwitch("HALVO_DIAG_MENU_SCREENSHOT_WAVE", "abc");
    testing::internal::CaptureStderr();
    fe().menu = 5;
    fe().menuTimer = 10;
    fe().titleX = 100.6f; // outside the default tolerance of 0.5
    platformFrameSync();
    EXPECT_FALSE(shot());
    fe().titleX = 100.4f;
    platformFrameSync(); // frame 2 matches
    fe().titleX = 500.0f;   // the capture no longer depends on the state
    platformFrameSync();
    EXPECT_FALSE(shot());
    platformFrameSync(); // two frames after the match
    EXPECT_TRUE(shot());
    std::filesystem::remove(dir_ / "screenshot_000.bmp");
    platformFrameSync();
    EXPECT_FALSE(shot()) << "fires once";
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("[SDL] Ignoring invalid HALVO_DIAG_MENU_SCREENSHOT_WAVE=abc\n"), std::string::npos) << err;
    EXPECT_NE(err.find("[SDL] DIAG MENU SCREENSHOT armed menu=5 timer=10 min=10 max=10 pelk=- korrinth=- scale=- "
                       "tolerance=0.5000 delay=2\n"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("[SDL] DIAG MENU SCREENSHOT matched frame=2 menu=5 timer=10 title=(x=100.4000"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("[SDL] DIAG MENU SCREENSHOT capture frame=4 menu=5 timer=10 title=(x=500.0000"),
              std::string::npos)
        << err;
    EXPECT_TRUE(sdltest::ExitRecorder::statuses.empty());
}

TEST_F(DiagScreenshot, CastTriggerCapturesAtOnceAndEndsAnAutoExitRun) {
    testsupport::setSwitch("HALVO_DIAG_DISPLAYCAST_SCREENSHOT_TIMER", "30");
    testsupport::setSwitch("HALVO_DIAG_DISPLAYCAST_SCREENSHOT_INDEX", "2");
    testsupport::setSwitch("HALVO_DIAG_DISPLAYCAST_SCREENSHOT_DELAY", "-4");
    g_autoScreenshotExit = 1;
    testing::internal::CaptureStderr();
    fe().castTimer = 30;
    fe().castIndex = 1;
    platformFrameSync();
    EXPECT_FALSE(shot());
    fe().castIndex = 2;
    platformFrameSync();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(shot());
    EXPECT_EQ(sdltest::ExitRecorder::statuses, std::vector<int>{0});
    EXPECT_NE(err.find("[SDL] DIAG DISPLAYCAST SCREENSHOT armed timer=30 index=2 anim=-1 camera=-1 delay=0\n"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("[SDL] DIAG DISPLAYCAST SCREENSHOT matched frame=2 timer=30 index=2 anim=-1 camera=-1\n"),
              std::string::npos)
        << err;
}

} // namespace
