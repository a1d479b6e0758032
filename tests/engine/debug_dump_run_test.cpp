// The state dump in whole runs of the fixture stage: the dump key pressed during play (the engine run
// in a child of the test, which pushes the key through SDL's queue), and the automatic dump of the
// built program, written or failing the run.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "engine/engine_entry.h"
#include "platform/boot/crash.h"
#include "platform/sdl/platform_sdl.h"
#include "support/run_program.h"
#include "support/standard_image.h"
#include "support/temp_dir.h"
#include "tools/fixture/fixture.h"

namespace {

namespace fs = std::filesystem;
using testsupport::TempDir;

constexpr int kKeyFrame = 30;
// All but the first begin with a newline, so those headings must stand at the start of a line.
constexpr const char* kSections[] = {"== CAMERA ==\n", "\n== FOG ==\n", "\n== PLAYER WEAPON/HUD ==\n",
                                     "\n== GUARDS/CHRS ==\n", "\n=== END DUMP ===\n"};

// What the child saw of the window: the frame the key was pushed at, then the first frame whose title
// was the dump's notice, and that title.
std::string s_findingsPath;
// These change only in the forked child, whose memory the test cannot see; the findings file
// carries the results back.
int s_renderedFrames = 0;
bool s_titleSeen = false;

// Called by the platform's overlay hook as the child draws, so its own count decides when the key
// is pushed, while the file records the engine's frame number.
void pushDumpKeyAndWatchTheTitle() {
    ++s_renderedFrames;
    if (s_renderedFrames == kKeyFrame) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.state = SDL_PRESSED;
        // Key code and scan code are both filled in, so the event matches whichever of them the
        // reader compares.
        e.key.keysym.sym = SDLK_BACKQUOTE;
        e.key.keysym.scancode = SDL_SCANCODE_GRAVE;
        SDL_PushEvent(&e);
        // Opened for appending and closed at once, so the title line follows this one and both
        // survive however the child ends.
        if (FILE* f = std::fopen(s_findingsPath.c_str(), "a")) {
            std::fprintf(f, "pushed %d\n", g_frame_count_diag);
            std::fclose(f);
        }
        return;
    }
    // Without a window the title is taken as empty, which cannot match the notice.
    const char* title = g_sdlWindow ? SDL_GetWindowTitle(g_sdlWindow) : "";
    if (s_titleSeen || std::string(title).rfind("HALVO - DUMP SAVED: ", 0) != 0) return;
    s_titleSeen = true;
    if (FILE* f = std::fopen(s_findingsPath.c_str(), "a")) {
        std::fprintf(f, "title %d %s\n", g_frame_count_diag, title);
        std::fclose(f);
    }
}

// Runs the engine with these arguments in a forked child with its output in dir/run.log; its exit code,
// -1 when it did not end by itself within the limit.
int runEngineChild(const TempDir& dir, const std::vector<std::string>& args) {
    // Output still buffered at the fork would be copied into the child and written twice.
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const std::string log = (dir / "run.log").string();
        // The log takes stdout first, then stderr is pointed at the same descriptor so both share
        // one file. On failure _exit leaves without running the exit handlers inherited from the
        // test, and 97 tells this case apart.
        if (!std::freopen(log.c_str(), "w", stdout) || dup2(fileno(stdout), 2) < 0) _exit(97);
        // Variables from the caller's environment could add a dump of their own or change how the
        // window is handled.
        for (const char* name : {"HALVO_AUTO_DEBUG_DUMP_FRAME", "HALVO_BACKGROUND", "HALVO_SHOW_AUTOMATION_WINDOW"})
            unsetenv(name);
        // The bone and rwdata lines that the test looks for depend on these two switches.
        setenv("HALVO_DEBUG_DUMP_BONES", "1", 1);
        setenv("HALVO_DEBUG_DUMP_RWDATA", "1", 1);
        setenv("HALVO_NO_CRASH_HANDLER", "1", 1);
        s_findingsPath = (dir / "findings.txt").string();
        // Static, so the table stays valid for as long as the engine runs in this process.
        static const PlatformOverlayHooks hooks = {nullptr, nullptr, pushDumpKeyAndWatchTheTitle};
        platformSetOverlayHooks(&hooks);
        std::vector<char*> argv;
        // The pointers refer to the strings in `args`, which outlive the engine's run; the null
        // after them is what a C main expects at the end of argv.
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        // The child must end here: returning would let it carry on with the parent's remaining
        // tests. Unlike _exit, this flushes the log.
        std::exit(orvex_headless_main(int(args.size()), argv.data()));
    }
    int status = 0;
    // 3000 waits of 100 ms give the child about 300 seconds.
    for (int waited = 0; waited < 3000; ++waited) {
        // With WNOHANG the call returns 0 while the child still runs. A child ended by a signal
        // has no exit code and counts as -1.
        if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // The second wait collects the killed child, so no zombie process is left behind.
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
}

void expectSectionsInOrder(const std::string& text) {
    size_t at = 0;
    for (const char* section : kSections) {
        const size_t found = text.find(section, at);
        ASSERT_NE(found, std::string::npos) << section << "\n" << text;
        // The next search begins at this heading, not behind it, so the newline that ends one
        // heading may also begin the next, as with an empty section.
        at = found;
    }
}

std::vector<std::string> runArgs(const std::string& image, const std::string& saveDir, int lastFrame) {
    // Without a program name, which the forked run has to add itself. The run ends by itself after
    // the screenshot at lastFrame, in a small window with the extra effects off.
    return {image,
            "--level",
            "facility",
            "--deterministic",
            "--savedir",
            saveDir,
            "--screenshot-frame",
            std::to_string(lastFrame),
            "--screenshot-exit",
            "--config-override",
            "Video.RemasterFX=0",
            "--config-override",
            "Video.WindowWidth=320",
            "--config-override",
            "Video.WindowHeight=240"};
}

} // namespace

TEST(StateDumpRun, TheDumpKeyWritesTheStageStateAndTheNextFrameShowsItInTheTitle) {
    TempDir dir;
    const std::string image = (dir / "image.z64").string();
    ASSERT_TRUE(fixture::fxWriteFile(testsupport::standardImage(), image, fixture::ByteOrder::Z64));
    // Twenty frames after the key leave time for the dump to be written and the title to be seen.
    std::vector<std::string> args = runArgs(image, dir.str(), kKeyFrame + 20);
    args.insert(args.begin(), "halvo");
    const int code = runEngineChild(dir, args);
    const std::string log = testsupport::readFile(dir / "run.log");
    // Only the last 4000 characters of a long log are shown.
    ASSERT_EQ(code, 0) << log.substr(log.size() > 4000 ? log.size() - 4000 : 0);

    const std::string path = (dir / "halvo_dump_0000.txt").string();
    ASSERT_TRUE(fs::is_regular_file(path)) << log;
    EXPECT_FALSE(fs::exists(dir / "halvo_dump_0001.txt")) << "one press, one dump";
    const std::string text = testsupport::readFile(path);
    expectSectionsInOrder(text);

    int pushed = -1, seen = -1, titled = -1;
    char title[1200] = {};
    const std::string findings = testsupport::readFile(dir / "findings.txt");
    // 1199 characters and the terminator fill the buffer exactly. A count of 3 means that the key
    // was pushed and the title seen, in that order.
    ASSERT_EQ(std::sscanf(findings.c_str(), "pushed %d\ntitle %d %1199[^\n]", &pushed, &seen, title), 3) << findings;
    // Skips the path up to the parenthesis to get the frame; the next check then compares the
    // whole title, path included.
    ASSERT_EQ(std::sscanf(title, "HALVO - DUMP SAVED: %*[^(](frame %d)", &titled), 1) << title;
    EXPECT_EQ(std::string(title), "HALVO - DUMP SAVED: " + path + " (frame " + std::to_string(titled) + ")");
    // The key is read when the frame it was pushed in ends; the next frame's list, built before the
    // renderer counts that frame, makes the dump, and that frame shows the title.
    EXPECT_EQ(titled, pushed);
    EXPECT_EQ(seen, pushed + 1);
    // The escaped bytes are an em dash in UTF-8. Searching backward from position 0 can match only
    // at the start of the text.
    EXPECT_EQ(text.rfind("=== HALVO Debug Dump \xE2\x80\x94 frame " + std::to_string(titled) + " ===\n", 0), 0u);
    EXPECT_NE(log.find("[DUMP] Wrote " + path + " at frame " + std::to_string(titled) + "\n"), std::string::npos);

    // The stage's player and its guard, followed through checked pointers.
    EXPECT_NE(text.find("\n  player_pos=("), std::string::npos);
    EXPECT_NE(text.find("\n  cam_w2s:\n    ["), std::string::npos);
    EXPECT_NE(text.find("\n  RIGHT hand: ready="), std::string::npos);
    EXPECT_NE(text.find("\n  LEFT trace: valid="), std::string::npos);
    const size_t guard = text.find("\n  --- chr[0] chrnum=");
    ASSERT_NE(guard, std::string::npos) << text;
    // Cut from the guard's heading to the end marker, so the lines below cannot be found in the
    // player's part of the dump.
    const std::string section = text.substr(guard, text.find("\n=== END DUMP", guard) - guard);
    for (const char* line : {"\n  action=", "\n  prop_type=3(CHR) ", "\n  model=0x", " dyn_live=1\n", "\n  bone[0] trans=(",
                             "\n  rwdata byte0=", "\n  dist_to_player="})
        EXPECT_NE(section.find(line), std::string::npos) << line << "\n" << section;
}

TEST(StateDumpRun, TheAutomaticDumpIsWrittenOnceOrFailsTheRun) {
    struct Run {
        bool blocked; // a folder stands where the dump goes
        TempDir dir;
        testsupport::ProgramRun result;
    };
    // Sized before any thread starts and never resized, since each thread keeps a reference to its
    // element.
    std::vector<Run> runs(2);
    runs[1].blocked = true;
    std::vector<std::thread> threads;
    for (Run& run : runs) {
        ASSERT_TRUE(fixture::fxWriteFile(testsupport::standardImage(), (run.dir / "image.z64").string(),
                                         fixture::ByteOrder::Z64));
        // A folder cannot be opened as a file for writing, so the dump fails.
        if (run.blocked) fs::create_directory(run.dir / "halvo_dump_0000.txt");
        threads.emplace_back([&run] {
            testsupport::ProgramOptions options;
            // Removed so that the dump takes the path without bones, whose notice is checked
            // below.
            options.unsetEnv = {"HALVO_DEBUG_DUMP_BONES", "HALVO_DEBUG_DUMP_RWDATA"};
            options.setEnv = {"HALVO_AUTO_DEBUG_DUMP_FRAME=60"};
            options.limit = std::chrono::seconds(300);
            // Image and save folder are relative to the run's own folder, which is why the log
            // names ./halvo_dump_0000.txt. The dump at 60 falls well before the last frame, 90.
            run.result = testsupport::runProgram(run.dir.str(), runArgs("image.z64", ".", 90), options);
        });
    }
    // Results may be read only after both threads have finished writing them.
    for (std::thread& t : threads) t.join();

    const Run& written = runs[0];
    EXPECT_EQ(written.result.exitCode, 0) << written.result.log;
    const std::string text = testsupport::readFile(written.dir / "halvo_dump_0000.txt");
    expectSectionsInOrder(text);
    EXPECT_EQ(text.rfind("=== HALVO Debug Dump \xE2\x80\x94 frame 60 ===\n", 0), 0u) << text.substr(0, 80);
    EXPECT_FALSE(fs::exists(written.dir / "halvo_dump_0001.txt")) << "once a run";
    EXPECT_NE(written.result.log.find("[DUMP] Wrote ./halvo_dump_0000.txt at frame 60\n"), std::string::npos)
        << written.result.log;
    EXPECT_NE(text.find("  bone dump skipped (set HALVO_DEBUG_DUMP_BONES=1 for live dyn matrices)\n"),
              std::string::npos);

    const Run& blocked = runs[1];
    // The failed dump must show in the exit code, not just in the log.
    EXPECT_EQ(blocked.result.exitCode, 1) << blocked.result.log;
    EXPECT_NE(blocked.result.log.find("[DUMP] cannot write ./halvo_dump_0000.txt: "), std::string::npos)
        << blocked.result.log;
    EXPECT_EQ(blocked.result.log.find("[DUMP] Wrote"), std::string::npos);
    EXPECT_TRUE(fs::is_directory(blocked.dir / "halvo_dump_0000.txt")) << "the folder is left as it was";
}
