// The cast-roll and menu screenshot triggers armed by switches.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "sdl_fixture.h"
#include "support/temp_dir.h"
#include "support/switches.h"

namespace {

// The front end's state the triggers read, as the engine's hook would report it.
PlatformFrontEndState& fe() { return sdltest::FakeGame::frontEnd; }

// Runs each test from an empty temporary folder, because the screenshots land in the working
// directory. A test sets switches, then the front-end state, then calls platformFrameSync once per
// frame, and looks for a file and for the lines on stderr. The switches are set after
// platformInitSDL, so they take effect at the first frame and not at start-up.
class DiagScreenshot : public sdltest::SdlModuleTest {
protected:
    void SetUp() override {
        SdlModuleTest::SetUp();
        old_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_.path());
        testsupport::setSwitch("HALVO_BACKGROUND", "1");
        testsupport::setSwitch("HALVO_WINDOW_SIZE", "640x480");
        // A fatal failure in SetUp makes gtest skip the test body, so no frame runs without a
        // window.
        ASSERT_EQ(platformInitSDL(), 0);
    }
    void TearDown() override {
        // Leave the temporary folder before dir_ is destroyed and deletes it.
        std::filesystem::current_path(old_);
        testsupport::clearSwitches({"HALVO_DIAG_MENU_SCREENSHOT_WAVE", "HALVO_DIAG_MENU_SCREENSHOT_TOLERANCE"});
        SdlModuleTest::TearDown();
    }
    // Any file in the folder counts as a shot, so a test must remove the first one before it can
    // look for a second.
    bool shot() const { return !std::filesystem::is_empty(dir_.path()); }
    testsupport::TempDir dir_;
    std::filesystem::path old_;
};

TEST_F(DiagScreenshot, MenuTriggerWaitsForTheStateThenTheDelay) {
    testsupport::setSwitch("HALVO_DIAG_MENU_SCREENSHOT_MENU", "5");
    testsupport::setSwitch("HALVO_DIAG_MENU_SCREENSHOT_TIMER", "10");
    testsupport::setSwitch("HALVO_DIAG_MENU_SCREENSHOT_TITLE_X", "100");
    testsupport::setSwitch("HALVO_DIAG_MENU_SCREENSHOT_DELAY", "2");
    // This is not a number. It must be named on stderr and dropped, while the trigger still arms
    // with the other settings.
    testsupport::setSwitch("HALVO_DIAG_MENU_SCREENSHOT_WAVE", "abc");
    testing::internal::CaptureStderr();
    fe().menu = 5;
    fe().menuTimer = 10;
    fe().titleX = 100.6f; // outside the default tolerance of 0.5
    platformFrameSync();
    EXPECT_FALSE(shot());
    // 100.4 is 0.4 from the wanted 100, inside the tolerance of 0.5; the 100.6 before was 0.6
    // away.
    fe().titleX = 100.4f;
    platformFrameSync(); // frame 2 matches
    fe().titleX = 500.0f;   // the capture no longer depends on the state
    // Frame 3 is one frame after the match, so with a delay of 2 there is no picture yet.
    platformFrameSync();
    EXPECT_FALSE(shot());
    platformFrameSync(); // two frames after the match
    EXPECT_TRUE(shot());
    // With the file gone, a second capture on the next frame would show up as a new file.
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
    // The capture line prints the state of its own frame: x is 500 here, though the match on frame
    // 2 saw 100.4.
    EXPECT_NE(err.find("[SDL] DIAG MENU SCREENSHOT capture frame=4 menu=5 timer=10 title=(x=500.0000"),
              std::string::npos)
        << err;
    // No exit is asked for here, so a capture alone must not end the run.
    EXPECT_TRUE(sdltest::ExitRecorder::statuses.empty());
}

TEST_F(DiagScreenshot, CastTriggerCapturesAtOnceAndEndsAnAutoExitRun) {
    testsupport::setSwitch("HALVO_DIAG_DISPLAYCAST_SCREENSHOT_TIMER", "30");
    testsupport::setSwitch("HALVO_DIAG_DISPLAYCAST_SCREENSHOT_INDEX", "2");
    // A negative delay counts as 0, as the armed line shows, so the picture is taken on the
    // matching frame itself.
    testsupport::setSwitch("HALVO_DIAG_DISPLAYCAST_SCREENSHOT_DELAY", "-4");
    // With this set, the capture also ends the run with status 0. The recorder notes that exit, so
    // the test can go on to check it.
    g_autoScreenshotExit = 1;
    testing::internal::CaptureStderr();
    fe().castTimer = 30;
    // The timer already fits but the index does not: every condition that was set has to hold on
    // the same frame.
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

// A trigger takes only text wholly a number: an integer in 32 bits, a float finite as a float. Any
// other text is named once and keeps the default; a required switch refused leaves the trigger off.
TEST_F(DiagScreenshot, OnlyTextWhollyANumberIsTakenAndOtherTextIsNamedOnce) {
    struct Case {
        const char* menu;
        const char* tolerance; // null: unset
        const char* armed;     // the armed line's menu field; null: not armed
        const char* armedTolerance;
        const char* refused;   // the one switch named as invalid; null: none
    };
    // These pointers also serve as tags. The check below compares addresses, so a case must name
    // kMenu or kTolerance and not repeat the text.
    const char* const kMenu = "HALVO_DIAG_MENU_SCREENSHOT_MENU=";
    const char* const kTolerance = "HALVO_DIAG_MENU_SCREENSHOT_TOLERANCE=";
    // The part of the armed line that is the same in all cases, since their other conditions are
    // left unset.
    const std::string plain = " timer=-1 min=-1 max=-1 pelk=- korrinth=- scale=- tolerance=";
    // Leading space is accepted and trailing space refused. A tolerance of -3 becomes 0, and
    // 0x1p-3 is 1/8, while the integer switch refuses hexadecimal. 1e39 exceeds the largest float,
    // about 3.4e38; 2147483648 is one past the 32-bit maximum, and the last value does not fit in
    // 64 bits either.
    const Case cases[] = {
        {"5", "0.25", "menu=5", "0.2500", nullptr},
        {" 7", nullptr, "menu=7", "0.5000", nullptr},
        {"-2147483648", "-3", "menu=-2147483648", "0.0000", nullptr},
        {"5", "0x1p-3", "menu=5", "0.1250", nullptr},
        {"5", "1e39", "menu=5", "0.5000", kTolerance},
        {"5", "nan", "menu=5", "0.5000", kTolerance},
        {"5", "0.25x", "menu=5", "0.5000", kTolerance},
        {"5", "", "menu=5", "0.5000", kTolerance},
        {"5 ", "0.25", nullptr, nullptr, kMenu},
        {"", nullptr, nullptr, nullptr, kMenu},
        {"0x5", nullptr, nullptr, nullptr, kMenu},
        {"2147483648", nullptr, nullptr, nullptr, kMenu},
        {"99999999999999999999", nullptr, nullptr, nullptr, kMenu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("menu '") + c.menu + "' tolerance '" + (c.tolerance ? c.tolerance : "unset") + "'");
        // Makes the trigger read its switches afresh; otherwise the later cases would run with the
        // settings of the first.
        platformDiagScreenshotResetState();
        testsupport::setSwitch("HALVO_DIAG_MENU_SCREENSHOT_MENU", c.menu);
        testsupport::setSwitch("HALVO_DIAG_MENU_SCREENSHOT_TOLERANCE", c.tolerance);
        testing::internal::CaptureStderr();
        // No case asks for menu 99, so nothing matches and no picture is taken.
        fe().menu = 99;
        // Three frames, so a refusal repeated on each frame would be found three times.
        for (int frame = 0; frame < 3; ++frame)
            platformFrameSync();
        const std::string err = testing::internal::GetCapturedStderr();
        std::vector<std::string> refused;
        // Collects each refusal line without its newline. Searching on from at + 1 steps past the
        // one just found, so the loop ends.
        for (size_t at = err.find("[SDL] Ignoring invalid "); at != std::string::npos;
             at = err.find("[SDL] Ignoring invalid ", at + 1))
            refused.push_back(err.substr(at, err.find('\n', at) - at));
        if (c.refused) {
            const std::string text = c.refused == kMenu ? c.menu : c.tolerance;
            // Comparing the whole list checks both the wording and that there is exactly one
            // refusal.
            EXPECT_EQ(refused, std::vector<std::string>{"[SDL] Ignoring invalid " + (c.refused + text)}) << err;
        } else {
            EXPECT_TRUE(refused.empty()) << err;
        }
        if (c.armed) {
            const std::string line = std::string(c.armed) + plain + c.armedTolerance;
            EXPECT_NE(err.find("[SDL] DIAG MENU SCREENSHOT armed " + line + " delay=0\n"),
                      std::string::npos)
                << err;
        } else {
            // A refused menu value leaves the trigger off, even when the tolerance is valid.
            EXPECT_EQ(err.find("[SDL] DIAG MENU SCREENSHOT armed"), std::string::npos) << err;
        }
    }
    // The last case left the trigger refused; the reset keeps that from reaching a later test.
    platformDiagScreenshotResetState();
}

} // namespace
