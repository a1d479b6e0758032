// app_host_test.cpp -- the launcher window: full-screen rule, BMP screenshots, dropped files and the smoke road.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "launcher/app_host.h"
#include "launcher/diag_log.h"
#include "launcher/main_app.h"
#include "platform/config/config.h"
#include "platform/config/qelt_config.h"
#include "platform/image/bmp.h"
#include "platform/savedir/savedir.h"
#include "support/temp_dir.h"

namespace {

uint32_t le32(const std::string& b, size_t at) {
    return static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8 | static_cast<uint8_t>(b[at + 2]) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24;
}

TEST(AppHostFullscreen, AutoModeWantsDenseOrSmallDisplays) {
    struct Case {
        bool dpiKnown;
        float dpi;
        int w, h;
        bool expected;
    };
    const Case cases[] = {
        {true, 96, 1366, 768, true},     // shorter side at most 800
        {true, 96, 1920, 1080, false},
        {true, 180, 1920, 1080, true},
        {true, 179.9f, 1920, 1080, false},
        {false, 300, 1920, 1080, false}, // an unknown DPI does not count
        {true, 96, 1280, 800, true},
        {true, 96, 1280, 801, false},
        {true, 96, 0, 0, false},         // bounds of nothing are not a small display
    };
    for (const Case& c : cases)
        EXPECT_EQ(appHostAutoFullscreenWanted(c.dpiKnown, c.dpi, c.w, c.h), c.expected)
            << c.w << "x" << c.h << " at " << c.dpi;
}

TEST(AppHostFullscreen, ModesWithoutAWindowNeverGoFullScreen) {
    AppHost host;
    for (int mode : {0, 1, 2}) EXPECT_FALSE(host.applyLauncherFullscreen(mode));
    EXPECT_EQ(host.drawableWidth(), 0);
    EXPECT_FLOAT_EQ(host.framebufferScale(), 1.0f);
}

// The setting, as a user writes it in halvo.ini, decides the window. SDL's dummy video driver gives
// a 1024 x 768 display, where "auto" goes full screen as "on" does and "off" never does.
TEST(AppHostFullscreen, EachSettingReachesTheWindowAsItSays) {
    setenv("SDL_VIDEODRIVER", "dummy", 1); // the driver offers itself only when asked for by name here
    ASSERT_EQ(SDL_VideoInit("dummy"), 0) << SDL_GetError();
    unsetenv("SDL_VIDEODRIVER");
    SDL_Rect bounds{};
    ASSERT_EQ(SDL_GetDisplayBounds(0, &bounds), 0);
    ASSERT_TRUE(appHostAutoFullscreenWanted(false, 0, bounds.w, bounds.h)) << bounds.w << "x" << bounds.h;
    const struct {
        const char* token;
        bool fullScreen;
    } cases[] = {{"off", false}, {"on", true}, {"auto", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.token);
        testsupport::TempDir dir;
        testsupport::writeFile(dir / "halvo.ini", std::string("[UI]\nLauncherFullscreen=") + c.token + "\n");
        settingsClearForTest();
        savedirResetForTest();
        ::testing::internal::CaptureStdout();
        savedirInit(dir.str().c_str());
        qelt_config_init();
        ::testing::internal::GetCapturedStdout();

        AppHost host;
        host.window = SDL_CreateWindow("ORVEX", 0, 0, 320, 240, SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE);
        ASSERT_NE(host.window, nullptr) << SDL_GetError();
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(host.applyLauncherFullscreen(qelt_config_get_int("UI.LauncherFullscreen", -1)), c.fullScreen);
        const std::string err = ::testing::internal::GetCapturedStderr();
        const uint32_t flags = SDL_GetWindowFlags(host.window);
        EXPECT_EQ((flags & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP, c.fullScreen) << flags;
        EXPECT_EQ(err.find("[app] launcher: borderless fullscreen (mode=") == 0, c.fullScreen) << err;
        SDL_DestroyWindow(host.window);
        host.window = nullptr;
    }
    settingsClearForTest();
    savedirResetForTest();
    SDL_VideoQuit();
}

TEST(AppHostBmp, RowsArePaddedToFourBytesAndStoredBlueGreenRed) {
    EXPECT_EQ(bmpRowBytes(1001), 3004);
    EXPECT_EQ(bmpRowBytes(4), 12);
    EXPECT_EQ(bmpRowBytes(2), 8);

    testsupport::TempDir dir;
    const int w = 1001, h = 2;
    std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3, 0);
    rgb[0] = 10; rgb[1] = 20; rgb[2] = 30;                    // bottom row, first pixel
    const std::string path = (dir / "shot.bmp").string();
    ASSERT_TRUE(appWriteBmp24(path.c_str(), rgb.data(), w, h));
    const std::string b = testsupport::readFile(path);
    ASSERT_EQ(b.size(), 54u + 2u * 3004u);
    EXPECT_EQ(b.substr(0, 2), "BM");
    EXPECT_EQ(le32(b, 2), 54u + 2u * 3004u);
    EXPECT_EQ(le32(b, 10), 54u);
    EXPECT_EQ(le32(b, 14), 40u);
    EXPECT_EQ(le32(b, 18), 1001u);
    EXPECT_EQ(le32(b, 22), 2u);
    EXPECT_EQ(le32(b, 28) & 0xFFFF, 24u);
    EXPECT_EQ(le32(b, 34), 2u * 3004u);
    EXPECT_EQ(static_cast<uint8_t>(b[54]), 30);
    EXPECT_EQ(static_cast<uint8_t>(b[55]), 20);
    EXPECT_EQ(static_cast<uint8_t>(b[56]), 10);
    EXPECT_EQ(b[54 + 3003], '\0'); // the pad byte

    EXPECT_FALSE(appWriteBmp24((dir / "missing" / "shot.bmp").c_str(), rgb.data(), w, h));
}

TEST(AppHostWindow, OnlyTheLaterOfTwoDroppedFilesIsTaken) {
    AppHost host;
    ASSERT_TRUE(host.init("ORVEX", 320, 240));
    for (const char* path : {"/tmp/first.z64", "/tmp/second.z64"}) {
        SDL_Event ev{};
        ev.type = SDL_DROPFILE;
        ev.drop.file = SDL_strdup(path); // the host frees SDL's copy
        ev.drop.windowID = SDL_GetWindowID(host.window);
        ASSERT_EQ(SDL_PushEvent(&ev), 1);
    }
    EXPECT_FALSE(host.pumpAndShouldQuit());
    EXPECT_EQ(host.takeDroppedFile(), "/tmp/second.z64");
    EXPECT_EQ(host.takeDroppedFile(), "");

    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    EXPECT_TRUE(host.pumpAndShouldQuit());
    host.shutdown();
    host.shutdown(); // safe twice
    EXPECT_EQ(host.window, nullptr);
}

TEST(AppHostWindow, SmokeRoadDrawsTheLauncherAndWritesItsScreenshot) {
    testsupport::TempDir dir;
    const std::string shot = (dir / "smoke.bmp").string();
    // The launcher scans the working and home folders and reads its preferences: all in the temp folder.
    const std::filesystem::path oldCwd = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    setenv("HOME", dir.str().c_str(), 1);
    setenv("XDG_DATA_HOME", dir.str().c_str(), 1);
    setenv("ORVEX_APP_SMOKE_FRAMES", "3", 1);
    setenv("ORVEX_APP_SMOKE_SHOT", shot.c_str(), 1);
    char prog[] = "halvo";
    char* argv[] = {prog, nullptr};

    const int rc = appMain(1, argv);
    // The launcher captured this process's output into its log; hand the descriptors back and read it.
    DiagLog_stop();
    const std::string out = testsupport::readFile(DiagLog_path());
    unsetenv("ORVEX_APP_SMOKE_FRAMES");
    unsetenv("ORVEX_APP_SMOKE_SHOT");
    std::filesystem::current_path(oldCwd);

    EXPECT_EQ(rc, 0);
    EXPECT_NE(out.find("[app] smoke: rendered 3 frames, drawable 1280x800, sawQuit=0\n"), std::string::npos) << out;
    const std::string b = testsupport::readFile(shot);
    const size_t row = 3 * 1280;
    ASSERT_EQ(b.size(), 54 + 800 * row);
    EXPECT_EQ(le32(b, 18), 1280u);
    EXPECT_EQ(le32(b, 22), 800u);
    // Six pixels in from the bottom-right corner lies the launcher window's own padding: the theme's
    // window background (22, 22, 24), stored blue, green, red.
    const size_t at = 54 + 6 * row + (1280 - 6) * 3;
    EXPECT_NEAR(static_cast<uint8_t>(b[at + 0]), 24, 1);
    EXPECT_NEAR(static_cast<uint8_t>(b[at + 1]), 22, 1);
    EXPECT_NEAR(static_cast<uint8_t>(b[at + 2]), 22, 1);
}

} // namespace
