// The engine's wiring of the game into the platform: what the hooks read of the game and what they
// ask it to do.
#include <SDL.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "engine/engine_hooks.h"
#include "game/boss/boss.h"
#include "game/front/front.h"
#include "game/front/front_rules.h"
#include "game/lv/lv.h"
#include "game/ob/ob.h"
#include "game/random/random.h"
#include "game/sched/sched.h"
#include "platform/audio/audio_frame.h"
#include "platform/audio/audio_voice.h"
#include "platform/config/config.h"
#include "platform/diag/diag.h"
#include "platform/input/input.h"
#include "platform/os/os.h"
#include "platform/rom/rom.h"
#include "support/temp_dir.h"
#include "support/text_lines.h"
#include "platform/sdl/platform_sdl.h"
#include "support/boot_fixture.h"
#include "support/cli.h"

namespace {

// Runs each test with the engine's hooks installed and takes them out again, so that a later test
// in the same process does not reach the game through them. The stage number and current menu are
// put back here; a test that changes other game state, such as the clocks, restores it itself.
class EngineHooks : public ::testing::Test {
protected:
    void SetUp() override {
        engineInstallHooks();
        savedStage_ = g_StageNum;
        savedMenu_ = current_menu;
    }
    void TearDown() override {
        g_StageNum = savedStage_;
        current_menu = savedMenu_;
        // A level request leaves its stage here, 35 in the tests below; -1 means none is asked
        // for, so no request outlives its test.
        g_MainStageNum = -1;
        // One call installs the hooks but they are removed one by one, so a hook added to
        // engineInstallHooks needs its own line here.
        platformSetGameHooks(nullptr);
        inputSetGameHooks(nullptr);
        platformSetFileTableHook(nullptr);
        pcSetRamromNameHook(nullptr);
        portAudioSetGameHooks(nullptr);
        portAudioSetFrameHooks(nullptr);
        portTraceSetGameHooks(nullptr);
        osSetRetraceHook(nullptr);
        platformSetWindowResizeHook(nullptr);
        pcCommandLineReset();
    }
    int32_t savedStage_ = 0, savedMenu_ = -1;
};

// On stage 90, menus 0 and 25 are the accepted ends, with -1 and 26 just outside them, while 11 is
// refused within the range. Stage 33 with menu 3, a menu that counts on 90, shows that the stage
// is checked too.
TEST_F(EngineHooks, FrontEndKeysBelongToTheTitleStagesMenusButTheOneThatRunsAStage) {
    struct Case {
        int32_t stage, menu;
        int frontEnd;
    } cases[] = {{90, 3, 1}, {90, 0, 1}, {90, 25, 1}, {90, 11, 0}, {90, -1, 0}, {90, 26, 0}, {33, 3, 0}};
    for (const Case& c : cases) {
        g_StageNum = c.stage;
        current_menu = c.menu;
        EXPECT_EQ(engineFrontEndActive(), c.frontEnd) << c.stage << " " << c.menu;
    }
}

TEST_F(EngineHooks, ALevelKeyChoosesTheStageAndAsksTheStageLoopForIt) {
    platformGameRequestLevel(35);
    EXPECT_EQ(selected_stage, 35);
    EXPECT_EQ(g_MainStageNum, 35);
}

// F3-F12 ask for a stage for this run only: when it ends, the title stage's entry shows the menus
// instead of booting that stage again.
TEST_F(EngineHooks, ALevelKeysStageIsForThisRunOnlyAndTheNextTitleShowsTheMenus) {
    ASSERT_TRUE(testsupport::freshPool());
    initGameData();
    // Both start at -1, so the 35 seen later can only come from the key, and a level still at -1
    // shows the key did not turn into a start request.
    g_pcStartRequest.level = -1;
    g_MainStageNum = -1;
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    // Empties the queue first, so that the poll below handles the pushed F5 and not events left
    // from starting video.
    platformDrainEvents();
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    e.key.keysym.sym = SDLK_F5;
    e.key.keysym.scancode = SDL_GetScancodeFromKey(SDLK_F5);
    SDL_PushEvent(&e);
    testing::internal::CaptureStdout();
    platformPollEvents();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(g_MainStageNum, 35) << "the key asks the stage loop for its stage";
    EXPECT_EQ(g_pcStartRequest.level, -1);

    // The stage ends; the title stage loads.
    const MenuId pending = menu_update;
    // The test stands in for the stage loop and clears the request by hand; a 35 after the title's
    // entry would then be a new request.
    g_MainStageNum = -1;
    init_menus_or_reset();
    EXPECT_EQ(g_MainStageNum, -1) << "the title booted the key's stage again";
    EXPECT_EQ(menu_update, pending);
    EXPECT_GE(menu_update, 0) << "no menu to show";
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

TEST_F(EngineHooks, ThePlatformReadsTheGamesClocksAndFrontEnd) {
    // TearDown does not restore the clocks. The checks below are EXPECTs, which carry on after a
    // failure, so the lines putting them back are still reached.
    const int32_t timer = g_GlobalTimer, ticks = g_StageClockTicks;
    g_GlobalTimer = 77;
    g_StageClockTicks = 5;
    current_menu = 4;
    EXPECT_EQ(platformGameGlobalTimer(), 77);
    EXPECT_EQ(platformGameStageClockTicks(), 5);
    EXPECT_EQ(platformGameDemoPlaying(), 0);
    EXPECT_EQ(platformGameFrontEndState().menu, 4);
    g_GlobalTimer = timer;
    g_StageClockTicks = ticks;
}

// The scheduler installs no hook of its own: the platform's retrace reaches it through the engine's.
TEST_F(EngineHooks, ThePlatformsRetraceReachesTheGamesScheduler) {
    schedulerInitThread();
    // Read after the scheduler's init, so that the one retrace shows as a difference of exactly 1
    // whatever the count starts from.
    const uint32_t before = os_scheduler.frameCount;
    osPostRetrace();
    EXPECT_EQ(os_scheduler.frameCount, before + 1);
}

TEST_F(EngineHooks, TheStateTraceLineCarriesTheGamesMembers) {
    testsupport::TempDir dir;
    const std::string path = (dir / "t.jsonl").string();
    pcSetTraceStatePath(path.c_str());
    // Draws at least one number, so that the traced count is not just an untouched zero.
    randomGetNext();
    testsupport::captured([] { portTraceFrame(); });
    traceReset();
    pcSetTraceStatePath(nullptr);
    const std::string line = testsupport::readFile(dir / "t.jsonl");
    // The closing brace ends the number: a count of 1 does not match a traced 12.
    EXPECT_NE(line.find("\"call_count\":" + std::to_string(pcRandomGetNextCallCount()) + "}"), std::string::npos)
        << line;
}

TEST_F(EngineHooks, TheImagePatchPointsTheGamesFileTableIntoTheImage) {
    // The table keeps pointers based on this array after the test, as nothing puts it back, so the
    // array is static. Only addresses are compared; the test reads no bytes through them.
    static std::array<uint8_t, 16> image;
    // Entry 727 lies just past the last patched entry checked, 726, and must keep the pointer it
    // had.
    const uint8_t* before = file_resource_table[727].data;
    platformPatchFileTable(image.data());
    EXPECT_EQ(file_resource_table[1].data, image.data() + 0x438660);
    EXPECT_EQ(file_resource_table[726].data, image.data() + 0x8F7DE0);
    EXPECT_EQ(file_resource_table[727].data, before);
}

// A name passes with the ramrom_ prefix or without it; an unknown one makes the parse return 2
// instead of continuing.
TEST_F(EngineHooks, RamromNamesAreCheckedAgainstTheGamesDemos) {
    struct Case {
        const char* name;
        int rc;
    } cases[] = {{"Facility3", PC_PARSE_CONTINUE}, {"ramrom_Train", PC_PARSE_CONTINUE}, {"dam3", 2}};
    for (const Case& c : cases) {
        pcCommandLineReset();
        testsupport::Args args({"--ramrom", c.name});
        testing::internal::CaptureStderr();
        EXPECT_EQ(pcParseCommandLine(args.argc(), args.argv()), c.rc) << c.name;
        testing::internal::GetCapturedStderr();
    }
}

} // namespace
