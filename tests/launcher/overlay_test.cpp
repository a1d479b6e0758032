// overlay_test.cpp -- the in-game overlay under Xvfb, driven through the engine's event pump and
// frame end: F1 and pad buttons, stepping back with B, the scripted test frames, relative mouse
// mode, and "Return to Launcher" in a child process whose exec call is recorded.
#include <SDL.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "launcher/app_host.h"
#include "launcher/overlay.h"
#include "launcher_window.h"
#include "platform/config/qelt_config.h"
#include "platform/input/input.h"
#include "platform/sdl/platform_sdl.h"
#include "support/temp_dir.h"
#include "support/text_lines.h"
#include "support/virtual_pad.h"

extern char** environ;

namespace {

const char* const kTestFrameVars[] = {"ORVEX_APP_OVERLAY_TEST", "ORVEX_TEST_OVERLAY_OPEN_FRAME",
                                      "ORVEX_TEST_OVERLAY_CLOSE_FRAME"};

using launcherwindow::pushKey;

ImGuiWindow* overlayWindow() { return ImGui::FindWindowByName("##overlay"); }

// The launcher's window, ImGui and the settings registry in a folder of the test's own, with the
// overlay installed as the boot step installs it.
class Overlay : public launcherwindow::WindowTest {
protected:
    void SetUp() override {
        for (const char* name : kTestFrameVars) unsetenv(name);
        ASSERT_NO_FATAL_FAILURE(WindowTest::SetUp());
        loadSettings();
        ASSERT_NO_FATAL_FAILURE(openWindow());
        inputReset();
        Overlay_resetForTest();
        Overlay_install(host.window, "halvo");
        platformSetExitHandler(nullptr);
        platformDrainEvents();
    }
    void TearDown() override {
        platformSetOverlayHooks(nullptr);
        Overlay_resetForTest();
        inputReset();
        while (SDL_NumJoysticks() > 0) SDL_JoystickDetachVirtual(0);
        closeWindow();
        dropSettings();
        for (const char* name : kTestFrameVars) unsetenv(name);
        WindowTest::TearDown();
    }

    // One engine frame: the event pump, then the frame end.
    void engineFrame() {
        platformPollEvents();
        platformOverlayRender();
    }
    bool open() { return platformOverlayWantsInput() != 0; }
    void f1(bool repeat = false) {
        pushKey(SDLK_F1, SDL_SCANCODE_F1, true, repeat, host.window);
        engineFrame();
    }
    // Keyboard focus on a widget and Space on it, an engine frame after each.
    void press(ImGuiWindow* w, ImGuiID item) {
        launcherwindow::pressSpace(host.window, w, item, [this] {
            engineFrame();
            return true;
        });
    }
    // The same on an overlay button.
    void press(const char* label) {
        ImGuiWindow* w = overlayWindow();
        ASSERT_NE(w, nullptr);
        press(w, ImHashStr(label, 0, w->ID));
    }
    // The overlay window's size after the last frame, in units of the UI scale (1 here).
    ImVec2 size() {
        ImGuiWindow* w = overlayWindow();
        return w ? w->Size : ImVec2(0, 0);
    }
    // A virtual controller opened in the next pad slot; its instance id.
    int32_t attachPad() {
        const int device = testsupport::attachPad();
        EXPECT_GE(device, 0) << SDL_GetError();
        testing::internal::CaptureStdout();
        const int slot = platformOpenPad(device);
        testing::internal::GetCapturedStdout();
        EXPECT_GE(slot, 0);
        platformDrainEvents();
        return slot >= 0 ? g_pads[slot].instanceId : -1;
    }
    // Presses and releases a button on a pad, as the controller reports it.
    void padButton(int slot, SDL_GameControllerButton button) {
        SDL_Joystick* joy = SDL_GameControllerGetJoystick(g_pads[slot].controller);
        SDL_JoystickSetVirtualButton(joy, button, 1);
        engineFrame();
        SDL_JoystickSetVirtualButton(joy, button, 0);
        engineFrame();
    }
};

TEST_F(Overlay, F1OpensOnceWhateverItsRepeatsAndASecondPressCloses) {
    EXPECT_EQ(Overlay_gamepadToggleButton(), SDL_CONTROLLER_BUTTON_BACK);
    EXPECT_FALSE(open());
    f1();
    EXPECT_TRUE(open());
    f1(true);
    f1(true);
    EXPECT_TRUE(open()) << "held down, the key repeats";
    EXPECT_EQ(size().x, 440);
    EXPECT_EQ(size().y, 300);
    pushKey(SDLK_F1, SDL_SCANCODE_F1, false, false, host.window);
    engineFrame();
    f1();
    EXPECT_FALSE(open());

    // Opened again, the keyboard is on its first button: Space resumes.
    f1();
    pushKey(SDLK_SPACE, SDL_SCANCODE_SPACE, true, false, host.window);
    engineFrame();
    pushKey(SDLK_SPACE, SDL_SCANCODE_SPACE, false, false, host.window);
    engineFrame();
    EXPECT_FALSE(open());
}

TEST_F(Overlay, OnlyPlayerOnesPadOpensItAndBStepsBackOneLevel) {
    attachPad();
    attachPad();
    padButton(0, SDL_CONTROLLER_BUTTON_B);
    EXPECT_FALSE(open()) << "B with the overlay closed belongs to the game";
    padButton(1, SDL_CONTROLLER_BUTTON_BACK);
    EXPECT_FALSE(open()) << "player 2's Back";
    padButton(0, SDL_CONTROLLER_BUTTON_BACK);
    ASSERT_TRUE(open());

    // Quit confirmation, then B: the main view.
    press("Quit to Desktop");
    EXPECT_EQ(size().y, 250);
    padButton(0, SDL_CONTROLLER_BUTTON_B);
    EXPECT_TRUE(open());
    EXPECT_EQ(size().y, 300);

    // Settings expanded (the window's height less its margins), the "Return to Launcher" confirmation,
    // then B: the main view, still expanded.
    press("Settings###ovsettingsbtn");
    EXPECT_EQ(size().x, 720);
    EXPECT_EQ(size().y, 800 - 2 * 24);
    press("Return to Launcher");
    EXPECT_EQ(size().y, 250);
    padButton(0, SDL_CONTROLLER_BUTTON_B);
    EXPECT_TRUE(open());
    EXPECT_EQ(size().x, 720);
    EXPECT_EQ(size().y, 800 - 2 * 24);

    // Then B: collapsed; B again: closed.
    padButton(0, SDL_CONTROLLER_BUTTON_B);
    EXPECT_EQ(size().x, 440);
    EXPECT_TRUE(open());
    padButton(0, SDL_CONTROLLER_BUTTON_B);
    EXPECT_FALSE(open());
}

int twoPlayers() { return 2; }

TEST_F(Overlay, TheHintAndEveryButtonLieInsideTheContentRegion) {
    struct Case {
        const char* what;
        bool multiplayer;
        std::vector<const char*> presses;
        std::vector<std::string> items; // in drawing order
    };
    const std::vector<Case> cases = {
        {"main view", false, {}, {"hint", "Resume", "Settings", "Return to Launcher", "Quit to Desktop"}},
        {"main view, multiplayer", true, {}, {"hint", "Resume", "Settings", "Return to Launcher", "Quit to Desktop"}},
        {"Settings expanded, multiplayer", true, {"Settings###ovsettingsbtn"},
         {"hint", "Resume", "Settings", "##ovsettings", "Return to Launcher", "Quit to Desktop"}},
        {"return confirmation", false, {"Return to Launcher"}, {"hint", "question", "Return to Launcher", "Cancel"}},
        {"quit confirmation, multiplayer", true, {"Quit to Desktop"}, {"hint", "question", "Quit", "Cancel"}},
        {"return confirmation over Settings", true, {"Settings###ovsettingsbtn", "Return to Launcher"},
         {"hint", "question", "Return to Launcher", "Cancel"}},
    };
    const InputGameHooks multiplayer{nullptr, nullptr, nullptr, twoPlayers};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Overlay_resetForTest();
        Overlay_install(host.window, "halvo");
        platformSetExitHandler(nullptr);
        inputSetGameHooks(c.multiplayer ? &multiplayer : nullptr);
        f1();
        for (const char* label : c.presses) press(label);
        engineFrame();
        const OverlayLayout& layout = Overlay_lastLayoutForTest();
        const OverlayRect& in = layout.content;
        ASSERT_GT(in.maxX, in.minX);
        std::vector<std::string> names;
        for (int i = 0; i < layout.count; ++i) {
            const OverlayRect& r = layout.items[i];
            names.push_back(r.what);
            EXPECT_GE(r.minX, in.minX) << r.what;
            EXPECT_GE(r.minY, in.minY) << r.what;
            EXPECT_LE(r.maxX, in.maxX) << r.what;
            EXPECT_LE(r.maxY, in.maxY) << r.what;
        }
        EXPECT_EQ(names, c.items);
        // The hint is wrapped, not cut: in the 440-wide window it takes more than one line.
        if (size().x == 440) {
            EXPECT_GT(layout.items[0].maxY - layout.items[0].minY, 1.5f * ImGui::GetTextLineHeight());
        }
    }
    inputSetGameHooks(nullptr);
}

TEST_F(Overlay, BLeavesTheOverlayAloneWhileAPopupIsOpen) {
    attachPad();
    padButton(0, SDL_CONTROLLER_BUTTON_BACK);
    press("Settings###ovsettingsbtn");
    ImGuiWindow* sec = nullptr;
    for (ImGuiWindow* w : GImGui->Windows)
        if (w->Active && std::strstr(w->Name, "/##ovsettings_") && std::strstr(w->Name, "/##sec_")) sec = w;
    ASSERT_NE(sec, nullptr);
    press(sec, ImHashStr("Reset to defaults", 0, sec->ID));
    ASSERT_TRUE(ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel));

    // The popup takes B for itself; the overlay keeps its Settings section.
    padButton(0, SDL_CONTROLLER_BUTTON_B);
    EXPECT_TRUE(open());
    EXPECT_EQ(size().x, 720);
}

// Expanded, the Settings page uses the window's height: in the 1280 x 800 window the overlay reaches to
// the margins and the list takes everything above the last row, not a fixed 340 of it.
TEST_F(Overlay, ExpandedSettingsTakeTheWindowsHeight) {
    f1();
    engineFrame();
    press("Settings###ovsettingsbtn");
    engineFrame();
    const float viewport = ImGui::GetMainViewport()->Size.y;
    ASSERT_EQ(viewport, 800);
    EXPECT_EQ(size().y, viewport - 2 * 24);
    ImGuiWindow* sec = nullptr;
    for (ImGuiWindow* w : GImGui->Windows)
        if (w->Active && std::strstr(w->Name, "/##ovsettings_") && std::strstr(w->Name, "/##sec_")) sec = w;
    ASSERT_NE(sec, nullptr);
    // The fixed 340 left the list about two settings high; the window's height gives it over 300.
    EXPECT_GT(sec->Size.y, 300) << "the list has the room the window gives";
    const OverlayLayout& layout = Overlay_lastLayoutForTest();
    const OverlayRect* list = nullptr;
    const OverlayRect* last = nullptr;
    for (int i = 0; i < layout.count; ++i) {
        if (std::strcmp(layout.items[i].what, "##ovsettings") == 0) list = &layout.items[i];
        if (std::strcmp(layout.items[i].what, "Quit to Desktop") == 0) last = &layout.items[i];
    }
    ASSERT_NE(list, nullptr);
    ASSERT_NE(last, nullptr);
    EXPECT_LE(last->maxY, layout.content.maxY) << "the last row still fits";
    EXPECT_GT(list->maxY - list->minY, 400);
    EXPECT_GT(list->maxY, layout.content.maxY - 2 * (last->maxY - last->minY) - 40) << "no room is left unused below the list";
}

TEST_F(Overlay, ClosingRestoresRelativeMouseModeAsItWasAtOpening) {
    if (SDL_SetRelativeMouseMode(SDL_TRUE) != 0) {
        GTEST_SKIP() << "no relative mouse mode here: " << SDL_GetError();
    }
    f1();
    EXPECT_EQ(SDL_GetRelativeMouseMode(), SDL_FALSE) << "the pointer is free while the overlay is open";
    f1();
    EXPECT_EQ(SDL_GetRelativeMouseMode(), SDL_TRUE);

    SDL_SetRelativeMouseMode(SDL_FALSE);
    f1();
    SDL_SetRelativeMouseMode(SDL_TRUE);
    f1();
    EXPECT_EQ(SDL_GetRelativeMouseMode(), SDL_FALSE);
}

TEST_F(Overlay, ScriptedFramesOpenAndCloseAtTheirRenderedFrame) {
    struct Case {
        const char* open;
        const char* close;
        int openedAt;  // 1-based render call whose line says "opened", 0 none
        int closedAt;
    };
    const Case cases[] = {
        {"10", "20", 11, 21},
        {nullptr, "20", 0, 0}, // a close frame alone does nothing
        {"10x", "20", 0, 0},   // not a decimal number: unset
        {"3", "+5", 4, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.open ? c.open : "unset") + " / " + c.close);
        Overlay_resetForTest();
        Overlay_install(host.window, "halvo");
        platformSetExitHandler(nullptr);
        if (c.open) setenv("ORVEX_TEST_OVERLAY_OPEN_FRAME", c.open, 1);
        else unsetenv("ORVEX_TEST_OVERLAY_OPEN_FRAME");
        setenv("ORVEX_TEST_OVERLAY_CLOSE_FRAME", c.close, 1);
        int openedAt = 0, closedAt = 0;
        for (int call = 1; call <= 25; ++call) {
            testing::internal::CaptureStderr();
            platformOverlayRender();
            const std::string err = testing::internal::GetCapturedStderr();
            if (err == "[overlay-test] opened at frame " + std::to_string(call - 1) + "\n") openedAt = call;
            else if (err == "[overlay-test] closed at frame " + std::to_string(call - 1) + "\n") closedAt = call;
            else EXPECT_EQ(err, "") << "call " << call;
            const bool shouldBeOpen = openedAt && !closedAt;
            EXPECT_EQ(open(), shouldBeOpen) << "after call " << call;
        }
        EXPECT_EQ(openedAt, c.openedAt);
        EXPECT_EQ(closedAt, c.closedAt);
    }
}

// ---- "Return to Launcher" in a child process -----------------------------------------------------

std::string g_recordDir;

// The exec seam: writes what it was asked to run and the settings file as it stands, then fails.
int recordExec(const char* path, char* const argv[], char* const envp[]) {
    std::ofstream out(g_recordDir + "/exec.txt");
    out << "path=" << path << "\n";
    for (int i = 0; argv[i]; ++i) out << "arg=" << argv[i] << "\n";
    for (int i = 0; envp[i]; ++i) out << "env=" << envp[i] << "\n";
    out.close();
    std::ifstream ini("halvo.ini");
    std::ofstream copy(g_recordDir + "/ini-at-exec.txt");
    copy << ini.rdbuf();
    errno = ENOENT;
    return -1;
}

// Opens the overlay by the scripted frame, confirms `choice` through the keyboard and lets the
// engine's frame sync take the quit. Returns only when something went wrong (the code says where).
int childConfirms(const char* choice, const std::string& dir) {
    if (chdir(dir.c_str()) != 0) return 10;
    g_recordDir = dir;
    setenv("ORVEX_APP_AUTOPLAY", "1", 1);
    setenv("ORVEX_TEST_OVERLAY_OPEN_FRAME", "0", 1);
    setenv("HALVO_KEPT_FOR_RESTART", "yes", 1);
    setenv("ORVEX_APP_PANEL", "rom", 1);
    Overlay_keepStartEnvironment();
    setenv("HALVO_SHOOT_OUT_LIGHTS", "0", 1); // what a boot writes: gone after the restart

    qelt_config_init();
    if (!qelt_config_set_float("UI.Scale", 1.25f)) return 11;
    AppHost host;
    if (!host.init("ORVEX", 1280, 800)) return 12;
    launcherwindow::keepKeyboardAndPads();
    platformSetHostWindow(host.window, host.glContext);
    Overlay_setExecForTest(recordExec);
    Overlay_install(host.window, "halvo-launcher");
    platformOverlayRender();
    platformOverlayRender();
    if (!platformOverlayWantsInput()) return 13;

    auto press = [&](const char* label) {
        ImGuiWindow* w = ImGui::FindWindowByName("##overlay");
        if (!w) return false;
        ImGui::SetFocusID(ImHashStr(label, 0, w->ID), w);
        GImGui->NavDisableHighlight = false;
        pushKey(SDLK_SPACE, SDL_SCANCODE_SPACE, true, false, host.window);
        platformPollEvents();
        platformOverlayRender();
        pushKey(SDLK_SPACE, SDL_SCANCODE_SPACE, false, false, host.window);
        return true;
    };
    if (!press(std::strcmp(choice, "Quit") == 0 ? "Quit to Desktop" : "Return to Launcher")) return 14;
    platformPollEvents();
    platformOverlayRender();
    platformOverlayRender();
    if (!press(choice)) return 15;
    const int quits = SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_QUIT, SDL_QUIT);
    std::ofstream(dir + "/quits.txt") << quits;
    platformFrameSync();
    return 16;
}

using testsupport::fileLines;
using testsupport::linesOf;

struct ChildRun {
    int status = -1;
    std::string log;
};

ChildRun runChild(const char* choice, const testsupport::TempDir& dir) {
    const std::string logPath = (dir / "child.log").string();
    const pid_t pid = fork();
    if (pid == 0) {
        std::freopen(logPath.c_str(), "w", stderr);
        std::freopen((dir / "child.out").c_str(), "w", stdout);
        _exit(childConfirms(choice, dir.str()));
    }
    ChildRun run;
    int status = 0;
    waitpid(pid, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.log = testsupport::readFile(logPath);
    return run;
}

TEST(OverlayExit, ReturnToLauncherSavesThenRestartsByNameWithTheStartEnvironment) {
    testsupport::TempDir dir;
    const ChildRun run = runChild("Return to Launcher", dir);
    EXPECT_EQ(run.status, 0) << "a restart that fails ends the program like a quit\n" << run.log;
    EXPECT_EQ(testsupport::readFile(dir / "quits.txt"), "1");
    EXPECT_NE(run.log.find("[app] could not restart the launcher: "), std::string::npos) << run.log;
    EXPECT_NE(testsupport::readFile(dir / "ini-at-exec.txt").find("Scale=1.25"), std::string::npos)
        << "halvo.ini is saved before the restart";

    const std::vector<std::string> lines = fileLines(dir / "exec.txt");
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "path=/proc/self/exe");
    EXPECT_EQ(lines[1], "arg=halvo-launcher");
    std::vector<std::string> env;
    for (size_t i = 2; i < lines.size(); ++i) {
        ASSERT_EQ(lines[i].rfind("env=", 0), 0u) << "one argument only: " << lines[i];
        env.push_back(lines[i].substr(4));
    }
    // Everything the program started with, less what skips the launcher or sets up a test.
    std::vector<std::string> expected = {"HALVO_KEPT_FOR_RESTART=yes", "ORVEX_APP_PANEL=rom"};
    const char* const replacedOrDropped[] = {"HALVO_KEPT_FOR_RESTART=", "ORVEX_APP_PANEL=", "ORVEX_APP_AUTOPLAY=",
                                             "ORVEX_HANDHELD=", "ORVEX_APP_SMOKE_FRAMES=", "ORVEX_BOOT_SCREENSHOT_FRAME=",
                                             "ORVEX_APP_OVERLAY_TEST=", "ORVEX_TEST_OVERLAY_OPEN_FRAME=",
                                             "ORVEX_TEST_OVERLAY_CLOSE_FRAME=", "HALVO_SHOOT_OUT_LIGHTS="};
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        bool keep = true;
        for (const char* prefix : replacedOrDropped) keep = keep && entry.rfind(prefix, 0) != 0;
        if (keep) expected.push_back(entry);
    }
    std::sort(expected.begin(), expected.end());
    std::sort(env.begin(), env.end());
    EXPECT_EQ(env, expected);
}

TEST(OverlayExit, QuitToDesktopEndsWithoutARestart) {
    testsupport::TempDir dir;
    const ChildRun run = runChild("Quit", dir);
    EXPECT_EQ(run.status, 0) << run.log;
    EXPECT_EQ(testsupport::readFile(dir / "quits.txt"), "1");
    EXPECT_FALSE(std::filesystem::exists(dir / "exec.txt"));
    EXPECT_NE(testsupport::readFile(dir / "halvo.ini").find("Scale=1.25"), std::string::npos);
}

} // namespace
