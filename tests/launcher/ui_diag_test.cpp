// ui_diag_test.cpp -- the Diagnostics panel: the system description, the export folder and its opening,
// the log view in a headless frame, and the whole program leaving its logs behind.
#include <SDL.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "imgui_headless.h"
#include "launcher/app_config.h"
#include "launcher/diag_log.h"
#include "platform/rom/rom_validate.h"
#include "launcher/ui_diag_local.h"
#include "launcher/ui_launcher.h"
#include "launcher/ui_panels.h"
#include "platform/savedir/savedir.h"
#include "support/fresh_process.h"
#include "support/run_program.h"
#include "support/standard_image.h"
#include "support/temp_dir.h"
#include "support/text_lines.h"
#include "tools/fixture/fixture.h"

namespace {

namespace fs = std::filesystem;
using testsupport::linesOf;
using testsupport::readFile;
using testsupport::TempDir;

// The file gets its length from ftruncate without any data being written, so a 12 MiB image costs
// next to nothing and reads back as zeros. The function returns void because the ASSERT macros
// need that, and a failing one leaves only this helper, not the calling test.
void makeSparse(const fs::path& p, off_t size) {
    const int fd = open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, size), 0);
    close(fd);
}

TEST(DiagSysinfo, DescribesTheSystemAndOnlyTheImagesNameAndCheck) {
    TempDir dir;
    makeSparse(dir / "big image.z64", 12 * 1048576);
    // 4718592 bytes is 4.5 times 1048576, which makes the size line print a fraction, while the 12
    // MiB file above prints as a plain 12.
    makeSparse(dir / "half.bin", 4718592);
    struct Case {
        std::string path;
        std::vector<std::string> rom;
    };
    const Case cases[] = {
        {"", {"rom: none selected"}},
        {(dir / "big image.z64").string(),
         {"rom-file: big image.z64", "rom-region: ??", "rom-byteorder: ???", "rom-size-mb: 12", "rom-valid: no"}},
        {(dir / "half.bin").string(),
         {"rom-file: half.bin", "rom-region: ??", "rom-byteorder: ???", "rom-size-mb: 4.5", "rom-valid: no"}},
    };
    for (const Case& c : cases) {
        LauncherState state{};
        std::snprintf(state.romPath, sizeof state.romPath, "%s", c.path.c_str());
        // Validation runs only for a chosen path. The empty case keeps the zeroed result from the
        // initializer and must come out as the single line "rom: none selected".
        if (!c.path.empty()) state.romValidation = qelt_validate_rom(state.romPath);
        const std::vector<std::string> got = linesOf(DiagPanel_sysinfo(state));
        // Eight fixed lines come first and the image's lines follow. This has to be an ASSERT,
        // because the indexing up to got[7] and the begin() + 8 below need at least that many
        // lines.
        ASSERT_EQ(got.size(), 8 + c.rom.size()) << DiagPanel_sysinfo(state);
        EXPECT_EQ(got[0], "ORVEX diagnostics");
        EXPECT_EQ(got[1], "app: v0.4.0-alpha.3 (GL)");
        // The system values are asked of SDL again instead of being written out, so the test holds
        // on any machine that runs it.
        EXPECT_EQ(got[2], std::string("platform: ") + SDL_GetPlatform());
        EXPECT_EQ(got[3], "cpu-count: " + std::to_string(SDL_GetCPUCount()));
        EXPECT_EQ(got[4], "ram-mb: " + std::to_string(SDL_GetSystemRAM()));
        SDL_version v;
        SDL_GetVersion(&v);
        EXPECT_EQ(got[5], "sdl: " + std::to_string(v.major) + "." + std::to_string(v.minor) + "." +
                              std::to_string(v.patch));
        EXPECT_EQ(got[6], "gl-renderer: ?"); // no GL context here
        EXPECT_EQ(got[7], "gl-version: ?");
        EXPECT_EQ(std::vector<std::string>(got.begin() + 8, got.end()), c.rom) << c.path;
        EXPECT_EQ(DiagPanel_sysinfo(state).find(dir.str()), std::string::npos) << "only the file name leaves";
    }
}

TEST(DiagFileUrl, TheOpenerGetsAFileUrlWithThePathEncoded) {
    // Encoding works byte by byte: the space becomes %20, the percent sign %25, and the two UTF-8
    // bytes of an accented letter become two escapes with upper-case digits. Slashes, letters,
    // digits and the marks - . _ ~ pass through unchanged.
    EXPECT_EQ(DiagPanel_fileUrl("/home/a b/100%/d\xC3\xA9j\xC3\xA0_vu-1.~x"),
              "file:///home/a%20b/100%25/d%C3%A9j%C3%A0_vu-1.~x");
    // Left as they are, ? and # would begin a query or a fragment and cut the path short, so they
    // must be escaped inside it.
    EXPECT_EQ(DiagPanel_fileUrl("/x?y#z&q"), "file:///x%3Fy%23z%26q");
}

std::vector<std::string> g_opened;
int g_openResult = 0;
// Takes the place of the real URL opener: it notes each address and returns g_openResult. A
// nonzero result also sets the SDL error, since the export prints that text as the reason for the
// failure.
int recordOpen(const char* url) {
    g_opened.push_back(url);
    if (g_openResult) SDL_SetError("no handler for this address");
    return g_openResult;
}

class DiagExport : public ::testing::Test {
protected:
    // XDG_DATA_HOME has to be set before AppConfig::path() is asked, because pref is derived from
    // the answer. The save folder is reset before savedirInit so that an earlier test's choice
    // does not carry over.
    void SetUp() override {
        g_opened.clear();
        g_openResult = 0;
        fs::create_directories(data);
        setenv("XDG_DATA_HOME", data.c_str(), 1);
        pref = fs::path(AppConfig::path()).parent_path();
        fs::create_directories(saves);
        savedirResetForTest();
        savedirInit(saves.c_str());
        DiagPanel_setUrlOpener(recordOpen);
    }
    void TearDown() override {
        DiagPanel_setUrlOpener(nullptr);
        savedirResetForTest();
    }
    // The tests judge an export by what it prints on stderr, so the capture wraps exactly one call
    // and returns its lines.
    std::string exportNow(const LauncherState& state) {
        testing::internal::CaptureStderr();
        DiagPanel_export(state);
        return testing::internal::GetCapturedStderr();
    }

    // dir must stay declared ahead of data and saves: members are initialized in declaration
    // order, and both paths are built from it. It is also destroyed after them.
    TempDir dir;
    // The space and the percent sign are there on purpose, so that the opened address shows
    // whether the path was encoded.
    fs::path data = dir / "data home%";
    fs::path saves = dir / "saves";
    fs::path pref;
};

TEST_F(DiagExport, AFreshFolderWithTheFilesThatExistIsOpened) {
    ASSERT_TRUE(testsupport::writeFile(pref / "orvex.prev.log", "previous run\n"));
    ASSERT_TRUE(testsupport::writeFile(saves / "halvo.ini", "[Video]\nFovY=60\n"));
    // Load, set and save put a preferences file on disk, which gives the export an orvex_app.ini
    // to copy with a value that can be recognized.
    AppConfig::load();
    AppConfig::set("mode_preset", "2");
    AppConfig::save();
    const fs::path folder = pref / "orvex-diagnostics";

    // A stray file and a link planted in the first export; the second export takes both away.
    LauncherState state{};
    exportNow(state);
    const fs::path outside = dir / "keep.txt";
    ASSERT_TRUE(testsupport::writeFile(outside, "not ours"));
    ASSERT_TRUE(testsupport::writeFile(folder / "stale.txt", "old"));
    // The link points outside the export folder. Clearing the folder must remove the link itself
    // and leave keep.txt with its content, which is checked further down.
    fs::create_symlink(outside, folder / "link.txt");

    // The first export was recorded as well. Without this clear the later check for exactly one
    // opened address would count two.
    g_opened.clear();
    const std::string line = exportNow(state);
    // The count includes the generated sysinfo.txt along with the three copied files:
    // orvex.prev.log, halvo.ini and orvex_app.ini.
    EXPECT_EQ(line, "[diag] exported 4 files to " + folder.string() + "\n");
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    // Directory iteration has no fixed order, so the names are sorted before they are compared
    // with the list.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"halvo.ini", "orvex.prev.log", "orvex_app.ini", "sysinfo.txt"}));
    EXPECT_EQ(readFile(folder / "orvex.prev.log"), "previous run\n");
    EXPECT_EQ(readFile(folder / "halvo.ini"), "[Video]\nFovY=60\n");
    EXPECT_NE(readFile(folder / "orvex_app.ini").find("mode_preset=2\n"), std::string::npos);
    EXPECT_EQ(readFile(folder / "sysinfo.txt"), DiagPanel_sysinfo(state));
    EXPECT_EQ(readFile(outside), "not ours");
    ASSERT_EQ(g_opened.size(), 1u);
    EXPECT_EQ(g_opened[0], DiagPanel_fileUrl(folder.string()));
    EXPECT_NE(g_opened[0].find("/data%20home%25/"), std::string::npos) << g_opened[0];

    // Without the previous log the rest is there.
    fs::remove(pref / "orvex.prev.log");
    // The count drops from 4 to 3, and the copy made by the previous export must be gone too, or
    // an old log would pass for a current one.
    EXPECT_EQ(exportNow(state), "[diag] exported 3 files to " + folder.string() + "\n");
    EXPECT_FALSE(fs::exists(folder / "orvex.prev.log"));
    EXPECT_TRUE(fs::exists(folder / "halvo.ini"));
}

TEST_F(DiagExport, ALinkInThePlaceOfTheFolderGoesAndItsTargetStays) {
    const fs::path folder = pref / "orvex-diagnostics";
    const fs::path target = dir / "elsewhere";
    fs::create_directories(target);
    ASSERT_TRUE(testsupport::writeFile(target / "precious.txt", "keep me"));
    // With a link in the folder's place, an export that followed it would clear or fill the
    // target. The checks below want a real directory at this path, precious.txt untouched and no
    // sysinfo.txt in the target.
    fs::create_directory_symlink(target, folder);
    LauncherState state{};
    exportNow(state);
    EXPECT_FALSE(fs::is_symlink(folder));
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_TRUE(fs::exists(folder / "sysinfo.txt"));
    EXPECT_EQ(readFile(target / "precious.txt"), "keep me");
    EXPECT_FALSE(fs::exists(target / "sysinfo.txt"));
}

TEST_F(DiagExport, FailuresEachSayWhatWentWrong) {
    LauncherState state{};
    ASSERT_TRUE(testsupport::writeFile(saves / "halvo.ini", "[Video]\nFovY=60\n"));
    g_openResult = -1;
    const fs::path folder = pref / "orvex-diagnostics";
    // Only halvo.ini and sysinfo.txt exist here, hence 2 files. The opener fails after the files
    // are written, so the success line still comes first and the failure gets a line of its own.
    EXPECT_EQ(exportNow(state), "[diag] exported 2 files to " + folder.string() + "\n[diag] could not open " +
                                    folder.string() + ": no handler for this address\n");

    // No preference folder and a working folder that is gone: nothing can be made.
    const fs::path gone = dir / "gone";
    fs::create_directories(gone);
    ASSERT_TRUE(testsupport::writeFile(dir / "file", "x"));
    // Both variables now name a regular file, and no folder can be created beneath a file. That
    // leaves the relative name orvex-diagnostics in the working folder, which is about to be
    // removed.
    setenv("XDG_DATA_HOME", (dir / "file").c_str(), 1);
    setenv("HOME", (dir / "file").c_str(), 1);
    // The old working folder is read before the change, since it could not be found again from a
    // deleted directory. It is restored ahead of the remaining checks so that a failing one does
    // not strand later tests there.
    const fs::path oldCwd = fs::current_path();
    ASSERT_EQ(chdir(gone.c_str()), 0);
    fs::remove(gone);
    g_opened.clear();
    const std::string line = exportNow(state);
    ASSERT_EQ(chdir(oldCwd.c_str()), 0);
    // rfind with position 0 tests for a prefix. The system's own error text follows the colon and
    // may differ, so it is not compared.
    EXPECT_EQ(line.rfind("[diag] could not create orvex-diagnostics: ", 0), 0u) << line;
    EXPECT_EQ(g_opened.size(), 0u);
}

// The log view in a headless frame; the capture needs a child process.
void drawPanel(LauncherState& state) {
    // Each call is one complete ImGui frame with a fixed window size, so a scroll position can be
    // compared from one call to the next.
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(1000, 700));
    ImGui::Begin("##launcher", nullptr, ImGuiWindowFlags_NoDecoration);
    LauncherAction action{};
    DiagPanel_draw(state, action);
    ImGui::End();
    ImGui::Render();
}

// ImGui names a child window after its parent, a slash, its own label and an ID, which is why a
// part of the name is searched for. The result is null until a frame has drawn the panel.
ImGuiWindow* logWindow() {
    for (ImGuiWindow* w : GImGui->Windows)
        if (std::strstr(w->Name, "/##log_")) return w;
    return nullptr;
}

// Gives up after 4000 delays of at least 1 ms and reports nothing itself; if the bytes did not
// arrive, the check after the call fails.
void waitForReceived(uint64_t bytes) {
    // The reader runs on its own thread; this only waits for it to catch up.
    for (int i = 0; i < 4000 && DiagLog_received() < bytes; ++i) SDL_Delay(1);
}

void showOddBytesAndFollow() {
    // The capture is installed before anything is printed, so the byte counts awaited below start
    // from this function's own output.
    DiagLog_install();
    headless::newContext();
    LauncherState state{};

    const char text[] = "caf\xC3\xA9 \xE2\x80\x94 done\r\n\ttab\x01\x7F\n";
    std::fputs(text, stdout);
    // sizeof counts the terminating zero, which fputs does not write, so one is taken off: 23
    // bytes are expected.
    waitForReceived(sizeof text - 1);
    drawPanel(state);
    // Each byte is replaced separately: the accented letter gives two question marks, the dash
    // three, and the carriage return, 0x01 and 0x7F one each. Tab and newline stay as they are.
    CHILD_CHECK(std::string(DiagPanel_shownLog()).find("caf?? ??? done?\n\ttab??\n") != std::string::npos);

    // 100 KiB later the view still follows the bottom.
    std::string filler;
    for (int i = 0; filler.size() < 100 * 1024; ++i) filler += "filler line " + std::to_string(i) + "\n";
    std::fputs(filler.c_str(), stdout);
    waitForReceived(sizeof text - 1 + filler.size());
    // ImGui works out the scroll range from the content size of the frame before, so the first
    // frame lays out the new text and the second can stand at its bottom.
    drawPanel(state);
    drawPanel(state);
    ImGuiWindow* view = logWindow();
    CHILD_CHECK(view != nullptr);
    CHILD_CHECK(view->ScrollMax.y > 0);
    CHILD_CHECK(std::fabs(view->Scroll.y - view->ScrollMax.y) < 1.0f);

    // Scrolled up by hand, it stays until new output arrives.
    ImGui::SetScrollY(view, 0.0f);
    // The first frame applies the requested scroll and the second shows that a redraw without new
    // output does not pull the view back down.
    drawPanel(state);
    drawPanel(state);
    CHILD_CHECK(view->Scroll.y == 0.0f);
    const uint64_t before = DiagLog_received();
    std::fputs("one more line\n", stdout);
    // "one more line" and its newline make 14 bytes.
    waitForReceived(before + 14);
    drawPanel(state);
    drawPanel(state);
    CHILD_CHECK(std::fabs(view->Scroll.y - view->ScrollMax.y) < 1.0f);
    // More than 100 KiB has been printed by now, yet the view holds 65535 bytes, one less than 64
    // KiB.
    CHILD_CHECK(std::string(DiagPanel_shownLog()).size() == 65535);
    std::exit(0);
}

// The body runs in a child process because it redirects output and leaves through exit(0).
// GoogleTest runs suites whose names end in DeathTest ahead of the others.
TEST(DiagLogViewDeathTest, ShowsEveryOddByteAsAQuestionMarkAndFollowsNewOutput) {
    TempDir home;
    setenv("XDG_DATA_HOME", home.str().c_str(), 1);
    EXPECT_EXIT(showOddBytesAndFollow(), testing::ExitedWithCode(0), "");
}

// The program itself: the log files it leaves and the panel's picture.
class DiagProgram : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(home);
        setenv("XDG_DATA_HOME", home.c_str(), 1);
        pref = fs::path(AppConfig::path()).parent_path();
    }
    // The panel, smoke, autoplay and handheld variables are cleared so the caller's shell cannot
    // steer the run; each test adds back what it needs. HALVO_UPDATE_CHECK=0 keeps the release
    // check off the network.
    testsupport::ProgramRun run(std::vector<std::string> env) {
        testsupport::ProgramOptions options;
        options.unsetEnv = {"ORVEX_APP_PANEL", "ORVEX_APP_SMOKE_FRAMES", "ORVEX_APP_AUTOPLAY", "ORVEX_HANDHELD"};
        options.setEnv = {"XDG_DATA_HOME=" + home.string(), "HOME=" + home.string(), "HALVO_UPDATE_CHECK=0"};
        options.setEnv.insert(options.setEnv.end(), env.begin(), env.end());
        options.limit = std::chrono::seconds(90);
        return testsupport::runProgram(work.str(), {}, options);
    }
    static std::string lastLine(const std::string& text) {
        if (text.empty() || text.back() != '\n') return "";
        // The search starts just before the final newline so that it finds the one ahead of the
        // last line. For "a\nb\n" it starts at index 2, finds index 1 and returns "b\n". Text
        // without a closing newline gives an empty string.
        const size_t start = text.rfind('\n', text.size() - 2);
        return text.substr(start == std::string::npos ? 0 : start + 1);
    }

    TempDir work;
    fs::path home = work / "home";
    fs::path pref;
};

TEST_F(DiagProgram, TwoSmokeRunsRotateTheLogAndThePanelShowsIt) {
    const std::string shot = (work / "diag.bmp").string();
    const std::vector<std::string> env = {"ORVEX_APP_SMOKE_FRAMES=3", "ORVEX_APP_PANEL=diag",
                                          "ORVEX_APP_SMOKE_SHOT=" + shot};
    testsupport::ProgramRun first = run(env);
    ASSERT_EQ(first.exitCode, 0) << first.log;
    // This must be read before the second run, which moves orvex.log to orvex.prev.log and starts
    // a new one.
    const std::string firstLog = readFile(pref / "orvex.log");
    testsupport::ProgramRun second = run(env);
    ASSERT_EQ(second.exitCode, 0) << second.log;

    EXPECT_EQ(readFile(pref / "orvex.prev.log"), firstLog);
    const std::string log = readFile(pref / "orvex.log");
    EXPECT_EQ(lastLine(log).rfind("[app] smoke: rendered 3 frames, drawable 1280x800, sawQuit=0", 0), 0u) << log;
    // The console still sees everything the log holds.
    EXPECT_NE(second.log.find(log), std::string::npos) << second.log;

    // The log view fills the panel below "Log"; its first lines, light on the dark child, lie at its top left.
    const std::string b = readFile(shot);
    // A 54-byte header is followed by 3 bytes per pixel. A row takes 3840 bytes, already a
    // multiple of 4, so no padding enters the sum.
    ASSERT_EQ(b.size(), 54u + 800u * 1280u * 3u);
    int lit = 0;
    for (int y = 285; y < 400; ++y) {
        for (int x = 275; x < 800; ++x) {
            // BMP rows are stored from the bottom up. Screen row 285 is stored row 514, so its
            // pixel at x = 275 starts at 54 + 514 * 3840 + 825 = 1974639.
            const size_t at = 54 + size_t(799 - y) * 1280 * 3 + size_t(x) * 3;
            // The casts matter where char is signed, as bright bytes would otherwise be negative.
            // All three channels must pass, so their order in the file makes no difference.
            if (uint8_t(b[at]) > 150 && uint8_t(b[at + 1]) > 150 && uint8_t(b[at + 2]) > 150) ++lit;
        }
    }
    EXPECT_GT(lit, 200) << "the log view shows no text";
}

TEST_F(DiagProgram, TheEnginesOutputReachesTheFileToTheLastLine) {
    std::string err;
    // The image goes into the work folder, which is also the program's working folder and, through
    // ORVEX_APP_SAVEDIR, its save folder.
    ASSERT_TRUE(fixture::fxWriteFile(testsupport::standardImage(), (work / "fixture.z64").string(),
                                     fixture::ByteOrder::Z64, &err))
        << err;
    const testsupport::ProgramRun r =
        run({"ORVEX_APP_AUTOPLAY=1", "ORVEX_BOOT_SCREENSHOT_FRAME=3", "ORVEX_APP_SAVEDIR=" + work.str()});
    ASSERT_EQ(r.exitCode, 0) << r.log;
    const std::string log = readFile(pref / "orvex.log");
    EXPECT_NE(log.find("[SDL] Screenshot saved"), std::string::npos) << log;
    // The lines printed on the way out: the screenshot's, then the settings save at shutdown.
    const std::string tail = "[HALVO-PC] Auto-screenshot complete, exiting.\n[CONFIG] Saved halvo.ini\n";
    // Without this check a log shorter than the tail would make the subtraction below wrap around
    // and substr throw.
    ASSERT_GE(log.size(), tail.size());
    EXPECT_EQ(log.substr(log.size() - tail.size()), tail) << log.substr(log.size() - std::min<size_t>(log.size(), 400));
}

} // namespace
