// front_menu_test.cpp -- the menu state machine, the title-stage entry and the level selector.
#include <gtest/gtest.h>
#include <SDL_scancode.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "game/boss/boss.h"
#include "game/file/file.h"
#include "game/front/front.h"
#include "game/front/front_local.h"
#include "game/front/front_rules.h"
#include "game/lv/lv.h"
#include "game/model/model.h"
#include "game/music/music.h"
#include "game/obj/obj.h"
#include "game/random/random.h"
#include "game/vi/vi.h"
#include "platform/config/config.h"
#include "platform/input/input.h"
#include "support/fresh_process.h"
#include "support/no_image.h"
#include "support/mp_settings.h"
#include "support/save_folder.h"
#include "support/start_request.h"
#include "tests/game/lv/lv_stage.h"

namespace {

// Sets the menu globals or a start request by hand, runs one step of the menu code and checks
// which menu, stage and settings it chose. The tests go from menu_init() and its switch screens,
// through init_menus_or_reset() at the title-stage entry, to the level selector. The state is
// global, so resetMenus() puts back the boot defaults between tests and cases; whatever a case
// needs must be set after it. Selector tests feed keys through a fake keyboard, and the
// environment switches are tried in child processes.
void resetMenus() {
    g_MainStageNum = -1;
    initGameData();
    pc_selector_active = 0;
    gamemode = 0;
    testsupport::clearStartRequest();
    testsupport::mpSetupReset();
}

// Gives a test a fresh stage and boot-default menus, and cleans up after it because the whole
// suite shares one set of globals. The save folder is a member, so it exists before SetUp() runs.
class FrontMenu : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(lvtest::freshStage());
        // As a stage load does: no item model header keeps an earlier test's freed conversion, so a
        // folder model that cannot load here (no image) reads as not loaded.
        for (PitemZEntry* e = PitemZ_entries; e->header; ++e) modelResetHeaderRuntimeState(e->header);
        resetMenus();
    }
    void TearDown() override {
        pcCommandLineReset();
        // A multiplayer start request clears this flag, so it is raised again for the next test.
        g_pcDirectBootLevelActive = 1;
        resetMenus();
    }
    // The legal screen validates the save file: it lands here.
    testsupport::SaveFolder saves_;
};

// The switch screens count their own frames in g_MenuTimer, 1 to 4. The fifth menu_init() enters
// the legal page and empties menu_update, so nothing is left pending.
TEST_F(FrontMenu, BootPassesFourSwitchFramesBeforeTheLegalScreen) {
    EXPECT_EQ(current_menu, -1);
    for (int frame = 1; frame <= 4; frame++) {
        menu_init();
        EXPECT_EQ(current_menu, MENU_SWITCH_SCREENS) << "frame " << frame;
        EXPECT_EQ(g_MenuTimer, frame);
    }
    menu_init();
    EXPECT_EQ(current_menu, MENU_LEGAL);
    EXPECT_EQ(menu_update, MENU_NONE);
    EXPECT_EQ(viGetX(), 440); // the switch screens chose the large screen
}

// With both slots filled, maybe_prev_menu wins: menu 7 runs for one frame and the slot empties.
// The pending 8 survives that frame, and the next one starts the switch screens on the way to it.
TEST_F(FrontMenu, TheDirectSlotRunsOneFrameBeforeTheSwitchGoesOn) {
    current_menu = 6;
    maybe_prev_menu = 7;
    menu_update = 8;
    menu_init();
    EXPECT_EQ(current_menu, 7);
    EXPECT_EQ(maybe_prev_menu, MENU_NONE);
    menu_init();
    EXPECT_EQ(current_menu, MENU_SWITCH_SCREENS);
    EXPECT_EQ(g_MenuTimer, 1);
}

TEST_F(FrontMenu, RunStageAndHomeComputerMakeTheSecondSwitchFrameSmall) {
    for (MenuId target : {MENU_RUN_STAGE, MENU_HOME_COMPUTER, MENU_FILE_SELECT}) {
        SCOPED_TRACE(target);
        is_emulating_spectrum = 1; // as a run-stage request leaves it: the boot defaults clear it
        resetMenus();
        current_menu = 6;
        screen_size = 1;
        // With 1 the change goes by way of the switch screens. A test further down passes 0 and
        // stands on the target after a single menu_init().
        frontChangeMenu(target, 1);
        const bool small = target != MENU_FILE_SELECT;
        EXPECT_EQ(is_emulating_spectrum, small ? 1 : 0);
        menu_init(); // leaves menu 6 with its own size
        EXPECT_EQ(viGetX(), 440);
        // Second switch frame: this is where the small 320 x 240 screen is chosen for the two
        // targets that need it. The third frame is back at 440, so the small size lasts one frame
        // only.
        menu_init();
        EXPECT_EQ(viGetX(), small ? 320 : 440);
        EXPECT_EQ(viGetY(), small ? 240 : 330);
        menu_init();
        EXPECT_EQ(viGetX(), 440);
    }
}

TEST_F(FrontMenu, AnIdAboveTheLastMenuIsEnteredButRunsNothing) {
    maybe_prev_menu = 40;
    menu_update = MENU_NONE;
    menu_init();
    EXPECT_EQ(current_menu, 40);
    Gfx list[2]{};
    // Getting the same pointer back means that no command was written: an id outside the table has
    // no constructor to call.
    EXPECT_EQ(menu_jump_constructor_handler(list), list);
}

// On entering the run-stage menu, menu_update is already loaded with the menu to show once the
// stage is over. It has to last until the title stage is entered again, where it tells the entry
// how to go on.
TEST_F(FrontMenu, RunStageLeavesTheMenuThatFollowsTheStage) {
    struct Case {
        const char* name;
        int32_t mode, stage;
        MenuId next;
    } cases[] = {
        {"multiplayer", 1, 34, MENU_MP_OPTIONS},
        {"final stage", 0, FRONT_FINAL_STAGE, MENU_CAST_ROLL},
        {"solo", 0, 34, MENU_MISSION_STATUS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetMenus();
        gamemode = c.mode;
        selected_stage = c.stage;
        selected_difficulty = 1;
        // Any value but 0 would do; it lets the cast-roll case show that the index is set back.
        intro_character_index = 7;
        current_menu = 7;
        menu_update = MENU_NONE;
        frontChangeMenu(MENU_RUN_STAGE, 0);
        menu_init();
        EXPECT_EQ(current_menu, MENU_RUN_STAGE);
        EXPECT_EQ(g_MainStageNum, c.stage);
        EXPECT_EQ(menu_update, c.next);
        if (c.next == MENU_CAST_ROLL) {
            EXPECT_EQ(full_actor_intro, 1);
            EXPECT_EQ(intro_character_index, 0);
        }
        // The pending id survives the next title-stage entry.
        init_menus_or_reset();
        EXPECT_EQ(menu_update, c.next);
        EXPECT_EQ(current_menu, MENU_NONE);
    }
}

TEST_F(FrontMenu, LeavingTheCheatMenuRecordsWhichKindsAreOn) {
    current_menu = MENU_CHEATS;
    for (int32_t id = 1; id < CHEAT_COUNT; id++) g_CheatActivated[id] = 0;
    int32_t mpCheat = 0;
    // Looks for the first cheat that counts as multiplayer instead of fixing an id, and stops at
    // the first hit. Ids start at 1, so 0 can mean that none was found.
    for (int32_t id = 1; id < CHEAT_COUNT && !mpCheat; id++)
        if (cheatCheckIfMPCheat(id)) mpCheat = id;
    ASSERT_NE(mpCheat, 0);
    g_CheatActivated[mpCheat] = 1;
    frontChangeMenu(7, 0);
    menu_init();
    // The single-player flag goes up even though only a multiplayer cheat is on; the multiplayer
    // flag needs one of its own kind.
    EXPECT_EQ(g_AppendCheatSinglePlayer, 1);
    EXPECT_EQ(g_AppendCheatMultiPlayer, cheatCheckIfMPCheat(mpCheat));
    g_CheatActivated[mpCheat] = 0;
    // The flags are recorded on leaving the cheat menu, so the test has to stand in that menu
    // again before the second change.
    current_menu = MENU_CHEATS;
    frontChangeMenu(7, 0);
    menu_init();
    EXPECT_EQ(g_AppendCheatSinglePlayer, 0);
    EXPECT_EQ(g_AppendCheatMultiPlayer, 0);
}

// ---- The title-stage entry ----

TEST_F(FrontMenu, TitleEntryChoosesTheFirstMenu) {
    struct Case {
        const char* name;
        void (*arrange)();
        MenuId pending;
        int32_t stage;
    } cases[] = {
        {"demo that cannot start (no image)",
         [] {
             testsupport::noImage();
             g_pcStartRequest.ramrom = "dam1";
         },
         MENU_FILE_SELECT, -1},
        {"solo boot", [] { g_pcStartRequest.level = 34; g_pcStartRequest.difficulty = 2; }, MENU_MISSION_STATUS, 34},
        {"solo boot of the final stage", [] { g_pcStartRequest.level = FRONT_FINAL_STAGE; }, MENU_CAST_ROLL, FRONT_FINAL_STAGE},
        {"multiplayer boot, locked row", [] {
             g_pcStartRequest.multiplayer = 1;
             g_pcStartRequest.mpPlayers = 2;
             g_pcStartRequest.mpStage = 9;
             g_pcStartRequest.mpScenario = 3;
             g_pcStartRequest.mpTimeLimitSecs = -5; // row 9 waits for solo stage 10, which the fresh folder lacks
         }, MENU_MP_OPTIONS, 38},
        {"buttons pressed in the intro", [] { prev_keypresses = 1; menu_update = 12; }, MENU_FILE_SELECT, -1},
        {"nothing pending", [] { menu_update = MENU_NONE; }, MENU_FILE_SELECT, -1},
        {"the boot's legal screen", [] {}, MENU_LEGAL, -1},
    };
    testsupport::SaveFolder folder;
    ASSERT_TRUE(folder.load());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetMenus();
        // Anything but 0, so the check below proves that a direct boot switches to folder 0
        // itself.
        selected_folder_num = 2;
        g_MainStageNum = -1;
        // Comes after the resets, since they would wipe what the case arranges.
        c.arrange();
        init_menus_or_reset();
        EXPECT_EQ(menu_update, c.pending);
        EXPECT_EQ(current_menu, MENU_NONE);
        EXPECT_EQ(g_MainStageNum, c.stage);
        // The request is used up by the entry: its fields go back to -1, 0 and null, so a later
        // return to the title stage does not start the same level again.
        EXPECT_EQ(g_pcStartRequest.level, -1);
        EXPECT_EQ(g_pcStartRequest.multiplayer, 0);
        EXPECT_EQ(g_pcStartRequest.ramrom, nullptr);
        if (c.stage >= 0) {
            EXPECT_EQ(selected_folder_num, 0);
            EXPECT_EQ(selected_stage, c.stage);
        }
        if (c.stage == FRONT_FINAL_STAGE) {
            EXPECT_EQ(full_actor_intro, 1);
        }
        if (c.pending == MENU_MP_OPTIONS) {
            // Row 9 is locked in the fresh folder, so the boot falls back to row 1 and its stage
            // 38. The negative time limit becomes 0, while the scenario and the number of players
            // are kept.
            EXPECT_EQ(MP_stage_selected, 1);
            EXPECT_EQ(gamemode, 1);
            EXPECT_EQ(g_pcMpTimeLimitOverrideSecs, 0);
            EXPECT_EQ(get_scenario(), 3);
            EXPECT_EQ(get_selected_num_players(), 2);
            EXPECT_EQ(g_pcDirectBootLevelActive, 0);
        }
        if (c.pending == MENU_MISSION_STATUS) {
            EXPECT_EQ(g_pcDirectBootLevelActive, 1);
            EXPECT_EQ(selected_difficulty, 2);
        }
    }
}

// A stage with a track of its own plays it and leaves the generator alone; a stage without one draws
// its track, one step that every later draw of the run inherits.
TEST_F(FrontMenu, ADirectBootStartsTheStagesTrack) {
    struct Case {
        int32_t stage;
        int32_t track; // -1: the one the generator draws
        uint64_t draws;
    } cases[] = {{34, 7, 0}, {31, -1, 1}, {38, -1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stage);
        resetMenus();
        randomSetSeed(5);
        // Asks for the track first to learn what this seed gives, then the same seed is set again
        // so that the entry draws the same one.
        const int32_t drawn = getmusictrack_or_randomtrack(c.stage);
        randomSetSeed(5);
        // Emptied so that a track left by the case before cannot satisfy the checks.
        musictrack1_playing = 0;
        g_pcStartRequest.level = c.stage;
        const uint64_t before = pcRandomGetNextCallCount();
        init_menus_or_reset();
        EXPECT_EQ(pcRandomGetNextCallCount() - before, c.draws);
        EXPECT_EQ(musictrack1_playing, c.track >= 0 ? c.track : drawn);
        EXPECT_NE(musictrack1_playing, 0);
    }
}

TEST_F(FrontMenu, TheRandomMultiplayerRowDrawsUntilAnUnlockedRow) {
    // A fresh folder opens rows 1-6 only; a seed whose first draw is a later row.
    testsupport::SaveFolder folder;
    ASSERT_TRUE(folder.load());
    uint32_t seed = 1;
    // Searches for a seed whose first draw lands on a locked row, so that the redraw is really
    // exercised. The remainder plus one gives rows 1 to 11: a remainder of 8, for example, is row
    // 9 and must be drawn again.
    for (;; seed++) {
        randomSetSeed(seed);
        if (randomGetNext() % 11 + 1 > 6) break;
    }
    // The search has used up a draw, so the seed is set again before the expected sequence is
    // copied.
    randomSetSeed(seed);
    int draws = 0;
    int32_t row = 0;
    do {
        draws++;
        row = int32_t(randomGetNext() % 11) + 1;
    } while (row > 6);
    // A stage without a track of its own draws one more when its music starts.
    const uint64_t beforeTrack = pcRandomGetNextCallCount();
    getmusictrack_or_randomtrack(multi_stage_setups[row].stage);
    const uint64_t trackDraws = pcRandomGetNextCallCount() - beforeTrack;
    randomSetSeed(seed);
    g_pcStartRequest.multiplayer = 1;
    g_pcStartRequest.mpPlayers = 2;
    // Row 0 asks for a random stage. MP_stage_selected stays 0 afterwards, and only g_MainStageNum
    // shows which row was drawn.
    g_pcStartRequest.mpStage = 0;
    const uint64_t before = pcRandomGetNextCallCount();
    init_menus_or_reset();
    EXPECT_EQ(g_MainStageNum, multi_stage_setups[row].stage);
    EXPECT_EQ(MP_stage_selected, 0);
    // Exactly as many draws as the copy above took.
    EXPECT_EQ(pcRandomGetNextCallCount() - before, uint64_t(draws) + trackDraws);
}

TEST_F(FrontMenu, TitleEntryAllocatesTheMenuBuffers) {
    init_menus_or_reset();
    ASSERT_NE(ptr_logo_and_wallettavo_DL, nullptr);
    ASSERT_NE(ptr_menu_videobuffer, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(ptr_menu_videobuffer) % 64, 0u);
    EXPECT_EQ(intro_matrix_slot, 0);
    void* const matrices[] = {matrixBufferPelkLogo0, matrixBufferGunbarrel0, matrixBufferPelkLogo1,
                              matrixBufferPelkLogo2, matrixBufferGunbarrel1, matrixBufferIntroBackdrop,
                              matrixBufferIntroTavo};
    const uintptr_t sizes[] = {128, 64, 128, 128, 128, 128, 128};
    for (int i = 0; i + 1 < 7; i++) {
        ASSERT_NE(matrices[i], nullptr);
        // Allocated in order, each at least its size apart.
        EXPECT_GE(reinterpret_cast<uintptr_t>(matrices[i + 1]) - reinterpret_cast<uintptr_t>(matrices[i]), sizes[i]);
    }
}

// ---- The level selector ----

TEST(FrontSelector, AutomaticLevelAndDifficultyTexts) {
    struct Case {
        const char* text;
        int32_t row;
    } levels[] = {{"9", 9}, {"33", 0}, {"99", -1}, {"-1", -1}, {"Surface 1", 3}, {"surface-1", 3},
                  {"SURFACE1", 3}, {"nowhere", -1}, {"21", 21}, {"22", 9}};
    for (const Case& c : levels) EXPECT_EQ(pcParseAutoLevel(c.text), c.row) << c.text;
    // Text that is not recognised, and a number out of range such as 5, fall back to 0, unlike a
    // level, where -1 reports the failure.
    Case difficulties[] = {{"5", 0}, {"2", 2}, {"sa", 1}, {"Secret Agent", 1}, {"K4 Agent", 2}, {"agent", 0}, {"x", 0}};
    for (const Case& c : difficulties) EXPECT_EQ(pcParseAutoDifficulty(c.text), c.row) << c.text;
}

TEST(FrontSelector, TheListShowsElevenRowsAroundTheCursor) {
    // The list starts five rows above the cursor, held between 0 and 11 because 22 rows less the
    // 11 shown leave 11. Cursor 10 gives 5, while 21 would give 16 and is held at 11.
    const int32_t cases[][2] = {{0, 0}, {10, 5}, {21, 11}, {5, 0}, {16, 11}};
    for (const auto& c : cases) EXPECT_EQ(pcSelectorFirstRow(c[0]), c[1]) << c[0];
}

// Room for the whole list picture should a font be loaded.
Gfx s_list[16384];
// Key states behind the fake keyboard, 1 for held and 0 for released. A test changes them between
// frames, and a key stays down until it is cleared.
uint8_t s_keys[SDL_NUM_SCANCODES];
const uint8_t* fakeKeyboard(int* n) {
    *n = SDL_NUM_SCANCODES;
    return s_keys;
}
uint32_t noMouse() { return 0; }
const InputDeviceSource kFakeKeys = {fakeKeyboard, noMouse};

// Runs the selector in list mode on the fake keyboard. The base SetUp() has to come first, because
// its resetMenus() would switch off the selector that is activated here; TearDown() undoes things
// in the opposite order.
class FrontSelectorKeys : public FrontMenu {
protected:
    void SetUp() override {
        FrontMenu::SetUp();
        for (uint8_t& k : s_keys) k = 0;
        inputSetDeviceSource(&kFakeKeys);
        pcLevelSelectorActivate();
        pc_auto_level_index = -1; // no automatic start
    }
    void TearDown() override {
        inputSetDeviceSource(nullptr);
        // Back to the value of a run that has not read the automatic level yet, as the
        // switched-off selector in the switch tests reports it. By contrast, -1 means read, with
        // no level to start.
        pc_auto_level_index = -2;
        FrontMenu::TearDown();
    }
    void frame() { pc_level_selector_constructor(s_list); }
    // The key goes down for one frame and up for the next, so two presses of the same key in a row
    // count as two.
    void press(SDL_Scancode key) {
        s_keys[key] = 1;
        frame();
        s_keys[key] = 0;
        frame();
    }
};

TEST_F(FrontSelectorKeys, UpFromTheFirstRowWrapsToTheLast) {
    press(SDL_SCANCODE_UP);
    EXPECT_EQ(pc_selector_cursor, 21);
    // S moves down like the arrow key, and from row 21, the last, it wraps to the first.
    press(SDL_SCANCODE_S);
    EXPECT_EQ(pc_selector_cursor, 0);
    press(SDL_SCANCODE_ESCAPE); // nothing in list mode
    EXPECT_EQ(pc_selecting_difficulty, 0);
}

TEST_F(FrontSelectorKeys, EnterHeldIntoDifficultyModeDoesNotStart) {
    press(SDL_SCANCODE_DOWN); // Facility
    // Held by hand instead of with press(), because the same Enter that opens the difficulty list
    // must not also confirm it. Two more frames with the key down leave the selector open and no
    // stage chosen.
    s_keys[SDL_SCANCODE_RETURN] = 1;
    frame();
    EXPECT_EQ(pc_selecting_difficulty, 1);
    frame();
    frame();
    EXPECT_EQ(pc_selector_active, 1);
    EXPECT_EQ(g_MainStageNum, -1);
    // Only after this release can a new key confirm. Down then moves the difficulty to 1 and Space
    // starts row 1, which is stage 34.
    s_keys[SDL_SCANCODE_RETURN] = 0;
    frame();
    press(SDL_SCANCODE_DOWN);
    s_keys[SDL_SCANCODE_SPACE] = 1;
    frame();
    EXPECT_EQ(pc_selector_active, 0);
    EXPECT_EQ(g_MainStageNum, 34);
    EXPECT_EQ(selected_difficulty, 1);
    EXPECT_EQ(menu_update, MENU_MISSION_STATUS);
    EXPECT_EQ(selected_folder_num, 0);
}

TEST_F(FrontSelectorKeys, EscapeReturnsToTheList) {
    press(SDL_SCANCODE_RETURN);
    ASSERT_EQ(pc_selecting_difficulty, 1);
    press(SDL_SCANCODE_ESCAPE);
    EXPECT_EQ(pc_selecting_difficulty, 0);
    EXPECT_EQ(pc_selector_active, 1);
}

// Switches are read once a run, so each case runs in a fresh child.
struct SwitchCase {
    const char* name;
    const char* var;
    const char* value;
    const char* expected; // what the child prints last
};

// The function run in the child takes no arguments, so its case reaches it through this pointer,
// which must be set before runFresh() is called.
const SwitchCase* s_case = nullptr;

// Sets the variable before anything can read it, enters the title stage and steps the selector for
// up to four frames. The one line printed at the end is the child's whole result, so its format
// has to match the expected texts.
void runSwitchCase() {
    if (s_case->value) setenv(s_case->var, s_case->value, 1);
    if (!lvtest::freshStage()) std::exit(2);
    resetMenus();
    g_MainStageNum = -1;
    menu_update = MENU_NONE;
    init_menus_or_reset();
    // Noted before the frames run, because an automatic start switches the selector off.
    const int enabled = pc_selector_active;
    int frames = 0;
    if (pc_selector_active) {
        for (frames = 1; frames <= 4 && pc_selector_active; frames++) pc_level_selector_constructor(s_list);
        // Takes back the loop's last increment: a start in the second call leaves the counter at
        // 3, and 2 is reported. When nothing starts within four frames the line shows 0.
        frames--;
    }
    std::fprintf(stderr, "enabled=%d row=%d difficulty=%d started=%d frames=%d\n", enabled,
                pc_auto_level_index, pc_auto_difficulty, g_MainStageNum, pc_selector_active ? 0 : frames);
}

// Only the exact text 0 keeps the selector off; 01 and no turn it on. Naming a level turns it on
// too, even when the name is unknown, but then the row is -1 and nothing starts.
TEST(FrontSelectorSwitches, EachSwitchAsItsRowReadsIt) {
    const SwitchCase cases[] = {
        {"selector 0", "HALVO_PC_SELECTOR", "0", "enabled=0 row=-2 difficulty=0 started=-1 frames=0"},
        {"selector 01", "HALVO_PC_SELECTOR", "01", "enabled=1 row=-1 difficulty=0 started=-1 frames=0"},
        {"selector no", "HALVO_PC_SELECTOR", "no", "enabled=1 row=-1 difficulty=0 started=-1 frames=0"},
        {"level 9", "HALVO_AUTO_SELECT_LEVEL", "9", "enabled=1 row=9 difficulty=0 started=22 frames=2"},
        {"level 33", "HALVO_AUTO_SELECT_LEVEL", "33", "enabled=1 row=0 difficulty=0 started=33 frames=2"},
        {"level 99", "HALVO_AUTO_SELECT_LEVEL", "99", "enabled=1 row=-1 difficulty=0 started=-1 frames=0"},
        {"unknown name", "HALVO_AUTO_SELECT_LEVEL", "nowhere", "enabled=1 row=-1 difficulty=0 started=-1 frames=0"},
    };
    for (const SwitchCase& c : cases) {
        SCOPED_TRACE(c.name);
        s_case = &c;
        testsupport::runFresh(runSwitchCase, c.expected);
    }
}

void runDelayCase() {
    setenv("HALVO_AUTO_SELECT_LEVEL", "facility", 1);
    // Here var carries the difficulty text and value the delay, with null for a delay left unset.
    // The level is always row 1, so the cases differ only in those two.
    setenv("HALVO_AUTO_SELECT_DIFFICULTY", s_case->var, 1);
    if (s_case->value) setenv("HALVO_AUTO_SELECT_DELAY", s_case->value, 1);
    runSwitchCase();
}

// A delay of N starts the stage in frame N + 1, so 3 gives frame 4. An unset delay acts like 1 and
// starts in frame 2, and a negative one acts like 0 and starts in the first frame.
TEST(FrontSelectorSwitches, DifficultyAndDelay) {
    const SwitchCase cases[] = {
        {"unset delay", "5", nullptr, "enabled=1 row=1 difficulty=0 started=34 frames=2"},
        {"negative delay", "sa", "-3", "enabled=1 row=1 difficulty=1 started=34 frames=1"},
        {"delay 3", "2", "3", "enabled=1 row=1 difficulty=2 started=34 frames=4"},
    };
    for (const SwitchCase& c : cases) {
        SCOPED_TRACE(c.name);
        s_case = &c;
        testsupport::runFresh(runDelayCase, c.expected);
    }
}

} // namespace
