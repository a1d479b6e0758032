// The window, its modes and geometry, the event pump with the overlay gate, mute, and the quit
// and auto-screenshot exits of the platform frame, on a real SDL window under Xvfb.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "sdl_fixture.h"
#include "support/gl_window.h"
#include "support/temp_dir.h"
#include "support/cli.h"
#include "support/switches.h"

namespace {

class Window : public sdltest::SdlModuleTest {
protected:
    void TearDown() override {
        SdlModuleTest::TearDown();
        if (videoOnly_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    // Events and displays without a window.
    void startVideo() {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        videoOnly_ = true;
        platformDrainEvents();
    }
    void startHiddenWindow(const char* size = "640x480") {
        testsupport::setSwitch("HALVO_BACKGROUND", "1");
        testsupport::setSwitch("HALVO_WINDOW_SIZE", size);
        ASSERT_EQ(platformInitSDL(), 0);
        platformDrainEvents();
    }
    bool videoOnly_ = false;
};

void pushKey(SDL_Keycode sym, Uint16 mod = KMOD_NONE, Uint8 repeat = 0) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    e.key.repeat = repeat;
    e.key.keysym.sym = sym;
    e.key.keysym.scancode = SDL_GetScancodeFromKey(sym);
    e.key.keysym.mod = mod;
    SDL_PushEvent(&e);
}

void pushType(Uint32 type) {
    SDL_Event e{};
    e.type = type;
    SDL_PushEvent(&e);
}

void pushWheel(int y, bool flipped) {
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.y = y;
    e.wheel.direction = flipped ? SDL_MOUSEWHEEL_FLIPPED : SDL_MOUSEWHEEL_NORMAL;
    SDL_PushEvent(&e);
}

void pushMotion(int xrel, int yrel) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.xrel = xrel;
    e.motion.yrel = yrel;
    SDL_PushEvent(&e);
}

TEST_F(Window, OpensTheTitledCoreContextWindow) {
    testing::internal::CaptureStdout();
    startHiddenWindow();
    std::string out = testing::internal::GetCapturedStdout();
    ASSERT_NE(g_sdlWindow, nullptr);
    EXPECT_STREQ(SDL_GetWindowTitle(g_sdlWindow), "ORVEX");
    EXPECT_TRUE(SDL_GetWindowFlags(g_sdlWindow) & SDL_WINDOW_HIDDEN);
    EXPECT_EQ(g_disableInputGrab, 1);
    GLint mask = 0;
    glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &mask);
    EXPECT_TRUE(mask & GL_CONTEXT_CORE_PROFILE_BIT);
    EXPECT_GE(epoxy_gl_version(), 33);
    EXPECT_NE(out.find("[SDL] Window created (OpenGL "), std::string::npos) << out;
    EXPECT_NE(out.find("[SDL] Background window mode enabled (HALVO_BACKGROUND)"), std::string::npos);
    platformSetWindowTitle("other");
    EXPECT_STREQ(SDL_GetWindowTitle(g_sdlWindow), "other");
}

TEST_F(Window, FrameQueueWaitsRunThePlatformFrameWhileTheWindowExists) {
    startHiddenWindow();
    uint64_t start = sdltest::FakeClock::now;
    osRunFrameSync();
    EXPECT_EQ(g_frameSyncCallCount, 1);
    EXPECT_EQ(g_paceDeadline, start + 16666);
    platformShutdownSDL();
    osRunFrameSync();
    EXPECT_EQ(g_frameSyncCallCount, 1);
}

TEST_F(Window, WindowSizeSwitchClampsOrIsIgnored) {
    struct Case { const char* value; int w, h; const char* message; };
    const Case cases[] = {
        {"5000x100", 3840, 240, "[SDL] Window size override 3840x240 (HALVO_WINDOW_SIZE)"},
        {"800*600", 1440, 810, "[SDL] Ignoring invalid HALVO_WINDOW_SIZE=800*600"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(testsupport::configOverride({"Video.WindowWidth=1440", "Video.WindowHeight=810"}));
        testsupport::setSwitch("HALVO_BACKGROUND", "1");
        testsupport::setSwitch("HALVO_WINDOW_SIZE", c.value);
        testing::internal::CaptureStderr();
        ASSERT_EQ(platformInitSDL(), 0);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
        EXPECT_EQ(g_cfgWindowW, c.w);
        EXPECT_EQ(g_cfgWindowH, c.h);
        platformShutdownSDL();
    }
}

// Window settings written as --config-override and seen where the window acts on them: the size it is
// created at, its flags, and the lines the display and mode choices print. Each start sets several
// settings at once, since each window start under this virtual display carries a small chance that
// the display cannot be opened. (The swap interval of Video.VSync cannot be seen here: this display's
// GL offers no swap control, so every request reads back 0.)
TEST_F(Window, WindowSettingsAreSeenWhereTheWindowActsOnThem) {
    struct Case {
        std::vector<const char*> settings;
        int w, h;                 // the size the window is created at
        Uint32 flagsOn, flagsOff; // window flags once its mode is applied: set, and not set
        std::vector<const char*> lines;
    };
    const Case cases[] = {
        {{"Video.WindowWidth=800", "Video.WindowHeight=600", "Video.HiDPI=1", "Video.Display=5",
          "Video.WindowMode=exclusive", "Video.FullscreenWidth=800", "Video.FullscreenHeight=600",
          "Video.FullscreenRefresh=75"},
         800, 600, SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_FULLSCREEN, 0,
         {"[SDL] Display index 5 is not available; using display 0 of 1.",
          "[SDL] Fullscreen mode 800x600@75Hz is not available on display 0; using SDL default."}},
        {{"Video.WindowWidth=100", "Video.WindowHeight=5000", "Video.HiDPI=0", "Video.WindowMode=borderless"},
         320, 2160, SDL_WINDOW_FULLSCREEN_DESKTOP, SDL_WINDOW_ALLOW_HIGHDPI, // the size held in its range
         {"[SDL] HiDPI window mode disabled (Video.HiDPI=0)"}},
    };
    // A hidden window, given its mode afterwards as the start gives a shown one.
    testsupport::setSwitch("HALVO_BACKGROUND", "1");
    for (const Case& c : cases) {
        std::string what;
        for (const char* t : c.settings) what += std::string(t) + " ";
        SCOPED_TRACE(what);
        testsupport::settingsDefaults();
        for (const char* t : c.settings) ASSERT_TRUE(testsupport::configOverride({t}));
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const int started = platformInitSDL();
        int w = 0, h = 0;
        if (started == 0) {
            SDL_GetWindowSize(g_sdlWindow, &w, &h);
            platformApplyWindowMode();
        }
        const std::string log = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
        ASSERT_EQ(started, 0) << log;
        EXPECT_EQ(w, c.w);
        EXPECT_EQ(h, c.h);
        const Uint32 flags = SDL_GetWindowFlags(g_sdlWindow);
        EXPECT_EQ(flags & c.flagsOn, c.flagsOn) << std::hex << flags;
        EXPECT_EQ(flags & c.flagsOff, 0u) << std::hex << flags;
        for (const char* line : c.lines) EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
        platformShutdownSDL();
    }
}

// Start-up switches keep their kinds: background and no-grab are on for any text but empty and
// exactly "0"; no-vsync and the fly camera are on when present at all.
TEST_F(Window, StartUpSwitchesReadByTheirKinds) {
    struct Case {
        const char* background;
        const char* noGrab;
        const char* noVsync;
        const char* flyCam;
        int wantBackground, wantNoGrab, wantNoVsync, wantFlyCam;
    };
    const Case cases[] = {
        {"0", "", "0", "", 0, 0, 1, 1},
        {"00", nullptr, nullptr, nullptr, 1, 1, 0, 0},
        {"", "0", nullptr, "0", 0, 0, 0, 1},
        {nullptr, "yes", "", nullptr, 0, 1, 1, 0},
    };
    for (const Case& c : cases) {
        testsupport::setSwitch("HALVO_BACKGROUND", c.background);
        testsupport::setSwitch("HALVO_NO_INPUT_GRAB", c.noGrab);
        testsupport::setSwitch("HALVO_NO_VSYNC", c.noVsync);
        testsupport::setSwitch("HALVO_FLYCAM", c.flyCam);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        ASSERT_EQ(platformInitSDL(), 0);
        testing::internal::GetCapturedStderr();
        testing::internal::GetCapturedStdout();
        const std::string label = std::string(c.background ? c.background : "unset") + "/" +
                                  (c.noGrab ? c.noGrab : "unset");
        EXPECT_EQ(g_backgroundWindow, c.wantBackground) << label;
        EXPECT_EQ(g_disableInputGrab, c.wantNoGrab) << label;
        EXPECT_EQ(g_forceNoVsync, c.wantNoVsync) << label;
        EXPECT_EQ(g_pcDebugFlyCamera, c.wantFlyCam) << label;
        platformShutdownSDL();
    }
}

TEST_F(Window, WindowSizeText) {
    struct Case { const char* text; bool ok; int w, h; };
    const Case cases[] = {{"640x480", true, 640, 480}, {"640X480 \t", true, 640, 480}, {"0x480", false, 0, 0},
                          {"640x", false, 0, 0},       {"640x480p", false, 0, 0},      {" 640x480", false, 0, 0},
                          {"-640x480", false, 0, 0},   {"800*600", false, 0, 0}};
    for (const Case& c : cases) {
        int w = 0, h = 0;
        EXPECT_EQ(sdlParseWindowSize(c.text, &w, &h), c.ok) << c.text;
        if (c.ok) {
            EXPECT_TRUE(w == c.w && h == c.h) << c.text;
        }
    }
}

TEST_F(Window, HandheldProfileIsASmallBorderlessWindowWithoutGrab) {
    testsupport::setSwitch("ORVEX_HANDHELD", "1");
    testsupport::setSwitch("HALVO_BACKGROUND", "1");
    ASSERT_EQ(platformInitSDL(), 0);
    EXPECT_EQ(g_windowMode, 1);
    EXPECT_EQ(g_disableInputGrab, 1);
    int w = 0, h = 0;
    SDL_GetWindowSize(g_sdlWindow, &w, &h);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
}

TEST_F(Window, StoredPositionIsClampedIntoTheDisplay) {
    startVideo();
    SDL_Rect area{};
    ASSERT_EQ(SDL_GetDisplayUsableBounds(0, &area), 0);
    ASSERT_EQ(area.w, 1920) << "the test display is 1920 wide";
    ASSERT_TRUE(testsupport::configOverride({"Video.WindowWidth=1440", "Video.WindowX=5000", "Video.WindowY=7"}));
    int x = 0, y = 0;
    platformGetConfiguredWindowPosition(&x, &y);
    EXPECT_EQ(x, area.x + 480);
    EXPECT_EQ(y, area.y + 7);
    ASSERT_TRUE(testsupport::configOverride({"Video.WindowX=-1"}));
    platformGetConfiguredWindowPosition(&x, &y);
    EXPECT_EQ(x, int(SDL_WINDOWPOS_CENTERED_DISPLAY(0)));
    EXPECT_EQ(y, int(SDL_WINDOWPOS_CENTERED_DISPLAY(0)));
}

TEST_F(Window, ExclusiveModeRequestTakesTheFirstMatchingMode) {
    const SDL_DisplayMode modes[] = {
        {SDL_PIXELFORMAT_RGB888, 2560, 1440, 60, nullptr},
        {SDL_PIXELFORMAT_RGB888, 1920, 1080, 144, nullptr},
        {SDL_PIXELFORMAT_RGB888, 1920, 1080, 60, nullptr},
    };
    struct Case { int w, h, hz, want; };
    for (const Case& c : {Case{1920, 1080, 0, 1}, Case{1920, 1080, 60, 2}, Case{1920, 1080, 75, -1},
                          Case{1280, 720, 0, -1}})
        EXPECT_EQ(sdlFindDisplayMode(modes, 3, c.w, c.h, c.hz), c.want) << c.w << "x" << c.h << "@" << c.hz;
}

TEST_F(Window, AltEnterSwitchesBetweenWindowedAndTheLastFullscreenMode) {
    startHiddenWindow();
    ASSERT_TRUE(testsupport::configOverride({"Video.WindowMode=exclusive"}));
    platformApplyWindowMode(); // exclusive, or its borderless fallback under a virtual display
    EXPECT_EQ(g_preferredFullscreenMode, 2);
    pushKey(SDLK_RETURN, KMOD_LALT);
    platformPollEvents();
    EXPECT_EQ(g_windowMode, 0);
    EXPECT_FALSE(SDL_GetWindowFlags(g_sdlWindow) & SDL_WINDOW_FULLSCREEN);
    pushKey(SDLK_RETURN, KMOD_LALT);
    platformPollEvents();
    EXPECT_EQ(g_windowMode, 2);
    pushKey(SDLK_RETURN); // Enter alone does nothing
    platformPollEvents();
    EXPECT_EQ(g_windowMode, 2);
}

TEST_F(Window, OverlayThatWantsInputKeepsKeysFromGameAndEngineButNotQuit) {
    startVideo();
    static int processed;
    static bool capturing;
    processed = 0;
    capturing = false;
    // The overlay starts capturing once it has seen F2: that event is withheld as well.
    PlatformOverlayHooks hooks = {
        [](const SDL_Event* e) {
            ++processed;
            if (e->type == SDL_KEYDOWN && e->key.keysym.sym == SDLK_F2) capturing = true;
            return true;
        },
        []() { return capturing ? 1 : 0; },
        nullptr,
    };
    ASSERT_EQ(platformSetOverlayHooks(&hooks), 1);
    pushKey(SDLK_F2);
    pushKey(SDLK_c);
    pushWheel(3, false);
    pushType(SDL_QUIT);
    platformPollEvents();
    EXPECT_EQ(processed, 4);
    EXPECT_EQ(g_screenshotRequested, 0);
    EXPECT_EQ(g_pcCrouchToggle, 0);
    EXPECT_EQ(g_mouseWheelY, 0);
    EXPECT_EQ(g_sdlQuit, 1);

    capturing = false;
    platformDrainEvents();
    EXPECT_EQ(g_sdlQuit, 0);
    pushKey(SDLK_c);
    platformPollEvents();
    EXPECT_EQ(g_pcCrouchToggle, 1);
}

TEST_F(Window, OverlayHooksAreOptional) {
    EXPECT_EQ(platformOverlayWantsInput(), 0);
    platformOverlayProcessEvent(nullptr);
    platformOverlayRender();
    static int rendered;
    rendered = 0;
    PlatformOverlayHooks hooks = {nullptr, nullptr, []() { ++rendered; }};
    platformSetOverlayHooks(&hooks);
    EXPECT_EQ(platformOverlayWantsInput(), 0);
    platformOverlayRender();
    EXPECT_EQ(rendered, 1);
    EXPECT_EQ(platformSetOverlayHooks(nullptr), 0);
    platformOverlayRender();
    EXPECT_EQ(rendered, 1);
}

TEST_F(Window, EngineKeysAndMouse) {
    startVideo();
    g_disableInputGrab = 0;
    pushType(SDL_MOUSEBUTTONDOWN);
    platformPollEvents();
    EXPECT_EQ(g_mouseGrabbed, 1);
    EXPECT_EQ(g_pcMouseRegrabFrame, 1);

    pushMotion(5, -3);
    pushMotion(2, 1);
    pushWheel(2, false);
    pushWheel(1, true);
    pushKey(SDLK_ESCAPE, KMOD_NONE, 1); // a repeat does nothing
    platformPollEvents();
    EXPECT_EQ(g_mouseDeltaX, 7);
    EXPECT_EQ(g_mouseDeltaY, -2);
    EXPECT_EQ(g_mouseWheelY, 1);
    EXPECT_EQ(g_mouseGrabbed, 1);

    pushKey(SDLK_ESCAPE);
    platformPollEvents();
    EXPECT_EQ(g_pcEscapePressed, 1);
    EXPECT_EQ(g_mouseGrabbed, 0);
    pushKey(SDLK_ESCAPE);
    pushMotion(100, 100); // not grabbed: ignored
    pushKey(SDLK_LCTRL);
    pushKey(SDLK_F2);
    platformPollEvents();
    EXPECT_EQ(g_pcEscapePressed, 2);
    EXPECT_EQ(g_mouseDeltaX, 7);
    EXPECT_EQ(g_pcCrouchToggle, 1);
    EXPECT_EQ(g_screenshotRequested, 1);

    g_disableInputGrab = 1;
    pushType(SDL_MOUSEBUTTONDOWN);
    platformPollEvents();
    EXPECT_EQ(g_mouseGrabbed, 0);
}

TEST_F(Window, FunctionKeysSwitchLevels) {
    startVideo();
    g_pcStartRequest.level = -1;
    testing::internal::CaptureStdout();
    pushKey(SDLK_F5);
    pushKey(SDLK_F12);
    platformPollEvents();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("[SDL] Level switch requested: LEVELID 35 (F5)\n"), std::string::npos) << out;
    EXPECT_NE(out.find("[SDL] Level switch requested: LEVELID 41 (F12)\n"), std::string::npos) << out;
    EXPECT_EQ(g_pcStartRequest.level, -1) << "a level key asks for this run only, so the title's menus come back";
    EXPECT_EQ(sdltest::FakeGame::levelRequests, (std::vector<int32_t>{35, 41})) << "the game is asked for each stage";
}

TEST_F(Window, FlyCameraLooksWithinPitchLimitsAndStaysPutWithoutKeys) {
    startVideo();
    testing::internal::CaptureStdout();
    pushKey(SDLK_F1);
    platformPollEvents();
    EXPECT_NE(testing::internal::GetCapturedStdout().find("[SDL] Fly camera ON (F1 toggle)"), std::string::npos);
    g_mouseGrabbed = 1;
    pushMotion(100, -1000);
    platformPollEvents();
    EXPECT_FLOAT_EQ(g_pcCamPitch, 1.5f);
    EXPECT_FLOAT_EQ(g_pcCamYaw, 0.3f);
    EXPECT_EQ(g_mouseDeltaX, 0);
    pushMotion(0, 2000);
    platformPollEvents();
    EXPECT_FLOAT_EQ(g_pcCamPitch, -1.5f);
    EXPECT_FLOAT_EQ(g_pcCamY, 50.0f);
    EXPECT_FLOAT_EQ(g_pcCamZ, -400.0f);
}

TEST_F(Window, AutoMuteFramesParse) {
    struct Case { const char* text; std::vector<int> want; };
    const Case cases[] = {
        {"3, 10;12\t7", {3, 10, 12, 7}},
        {"-1 5", {5}},
        {"4 x 9", {4}},
        {"1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
    };
    for (const Case& c : cases) {
        g_autoMuteToggleCount = 0;
        platformParseAutoMuteToggleValue(c.text);
        std::vector<int> got(g_autoMuteToggleFrames, g_autoMuteToggleFrames + g_autoMuteToggleCount);
        EXPECT_EQ(got, c.want) << c.text;
    }
}

TEST_F(Window, MuteTogglesFromTheStartDecisionAndFiresAutoTogglesOnce) {
    testsupport::setSwitch("HALVO_MUTE", "1");
    testing::internal::CaptureStdout();
    platformToggleAudioMute("M key toggle");
    testsupport::setSwitch("HALVO_MUTE", nullptr);
    testsupport::setSwitch("HALVO_AUTO_MUTE_TOGGLE_FRAME", "2,2");
    testsupport::setSwitch("HALVO_AUTO_MUTE_TOGGLE_SCRIPT", "3");
    for (int i = 0; i < 4; ++i) platformFrameSync();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out,
              "[AUDIO] UNMUTED (M key toggle)\n"
              "[AUDIO] MUTED (auto mute toggle)\n"
              "[AUDIO] UNMUTED (auto mute toggle)\n"
              "[AUDIO] MUTED (auto mute toggle)\n");
}

// A shown window's geometry is kept for the next run; a hidden automation window's never is.
TEST_F(Window, QuitRemembersAShownWindowsGeometryAndExitsZero) {
    const struct {
        const char* background;
        int32_t width, height;
    } cases[] = {{nullptr, 800, 600}, {"1", 640, 480}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.background ? "hidden" : "shown");
        sdltest::ExitRecorder::statuses.clear();
        testsupport::setSwitch("HALVO_BACKGROUND", c.background);
        testsupport::setSwitch("HALVO_NO_INPUT_GRAB", "1");
        testsupport::setSwitch("HALVO_WINDOW_SIZE", "640x480");
        testing::internal::CaptureStdout();
        ASSERT_EQ(platformInitSDL(), 0);
        testing::internal::GetCapturedStdout();
        platformDrainEvents();
        SDL_SetWindowSize(g_sdlWindow, 800, 600);
        pushType(SDL_QUIT);
        testing::internal::CaptureStdout();
        platformFrameSync();
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find("[HALVO-PC] Quit requested, shutting down.\n"), std::string::npos);
        EXPECT_EQ(sdltest::ExitRecorder::statuses, std::vector<int>{0});
        EXPECT_EQ(g_sdlWindow, nullptr);
        EXPECT_EQ(g_cfgWindowW, c.width);
        EXPECT_EQ(g_cfgWindowH, c.height);
    }
}

TEST_F(Window, AutomaticScreenshotsFireOnceAndMayEndTheRun) {
    testsupport::TempDir dir;
    auto old = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    startHiddenWindow();
    g_autoScreenshotGameTimer = 100;
    g_autoScreenshotFrame = 3;
    sdltest::FakeGame::globalTimer = 99;
    platformFrameSync();
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
    sdltest::FakeGame::globalTimer = 120;
    platformFrameSync();
    EXPECT_TRUE(std::filesystem::exists(dir / "screenshot_000.bmp"));
    EXPECT_EQ(g_autoScreenshotGameTimer, -1);
    EXPECT_TRUE(sdltest::ExitRecorder::statuses.empty());

    g_autoScreenshotExit = 1;
    testing::internal::CaptureStdout();
    platformFrameSync();
    std::string out = testing::internal::GetCapturedStdout();
    std::filesystem::current_path(old);
    EXPECT_TRUE(std::filesystem::exists(dir / "screenshot_001.bmp"));
    EXPECT_EQ(g_autoScreenshotFrame, -1);
    EXPECT_NE(out.find("[HALVO-PC] Auto-screenshot complete, exiting.\n"), std::string::npos) << out;
    EXPECT_EQ(sdltest::ExitRecorder::statuses, std::vector<int>{0});
    EXPECT_EQ(g_sdlWindow, nullptr);
}

TEST_F(Window, DisplayListing) {
    int listed = 0;
    const std::string out = testsupport::printed([&](FILE* f) { listed = platformPrintDisplays(f); });
    ASSERT_EQ(listed, 1);
    EXPECT_EQ(out.rfind("SDL displays (1):\n  [0] ", 0), 0u) << out;
    EXPECT_NE(out.find(" bounds=1920x1080+0+0 "), std::string::npos) << out;
    EXPECT_NE(out.find("current=1920x1080@"), std::string::npos) << out;
    EXPECT_FALSE(SDL_WasInit(SDL_INIT_VIDEO)) << "video started for the listing is stopped again";
}

TEST_F(Window, AdoptsTheLaunchersWindowAndLeavesItToTheLauncher) {
    testsupport::GlWindow host(64, 48);
    ASSERT_TRUE(host.ok()) << host.error();
    struct Restore {
        ~Restore() { platformSetHostWindow(nullptr, nullptr); }
    } restore;

    platformSetHostWindow(host.window(), nullptr);
    testing::internal::CaptureStderr();
    EXPECT_EQ(platformInitSDL(), -1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("[SDL] Host window/context adoption failed\n"),
              std::string::npos);

    platformSetHostWindow(host.window(), host.context());
    testing::internal::CaptureStdout();
    ASSERT_EQ(platformInitSDL(), 0);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("[SDL] Adopted app-shell window/context ("), std::string::npos) << out;
    EXPECT_EQ(g_sdlWindow, host.window());
    EXPECT_EQ(g_glContext, host.context());
    platformShutdownSDL();
    EXPECT_TRUE(SDL_WasInit(SDL_INIT_VIDEO)) << "the launcher's SDL stays up";
    EXPECT_STREQ(SDL_GetWindowTitle(host.window()), "halvo-test");
    EXPECT_EQ(SDL_GL_GetCurrentContext(), host.context());
    g_sdlWindow = nullptr;
    g_glContext = nullptr;
}

TEST_F(Window, RemovedControllerEmptiesItsSlotWithoutShifting) {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    int device = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 15, 0);
    ASSERT_GE(device, 0) << SDL_GetError();
    SDL_GameController* pad = SDL_GameControllerOpen(device);
    ASSERT_NE(pad, nullptr) << SDL_GetError();
    int32_t instance = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad));
    platformDrainEvents();
    for (int i = 0; i < 4; ++i) g_pads[i] = PlatformPad{nullptr, -1, i};
    g_pads[1] = PlatformPad{pad, instance, 1};

    SDL_Event e{};
    e.type = SDL_CONTROLLERDEVICEREMOVED;
    e.cdevice.which = instance;
    SDL_PushEvent(&e);
    testing::internal::CaptureStdout();
    platformPollEvents();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[SDL] Gamepad disconnected (P2)\n");
    EXPECT_EQ(g_pads[1].controller, nullptr);
    EXPECT_EQ(g_pads[1].instanceId, -1);
    EXPECT_EQ(g_pads[1].slot, 1);
    EXPECT_EQ(g_gameController, nullptr);
    SDL_JoystickDetachVirtual(device);
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

} // namespace
