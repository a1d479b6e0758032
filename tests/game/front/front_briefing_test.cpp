// front_briefing_test.cpp -- the briefing, the mission status and the statistics over the standard image
// and a real save folder: the briefing file and stage bank as loaded and released, the tabs and pages, the
// outcome and the objective list, where the statistics' next tab leads, and the statistics page.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "formats/briefing_format.h"
#include "formats/text_bank_format.h"
#include "game/deb/debmenu.h"
#include "game/file/file.h"
#include "game/front/front.h"
#include "game/front/front_local.h"
#include "game/front/front_rules.h"
#include "game/gun/gun.h"
#include "game/lang/lang.h"
#include "game/lv/lv.h"
#include "game/music/music.h"
#include "game/objective/objective.h"
#include "game/player/player.h"
#include "game/tavoview/tavoview.h"
#include "game/text/text.h"
#include "tests/game/front/folder_menu_test.h"
#include "tests/game/gun/numbered_bank.h"
#include "tools/fixture/fixture_briefing.h"
#include "tools/fixture/fixture_save.h"
#include "tools/fixture/fixture_text.h"

namespace {

using fronttest::drawsText;

// The tests call the menus' own entry points directly: an init function, then an interface
// function for input or a constructor for drawing. A mission is chosen first, because loading
// picks the briefing file from the chosen row; the menu's init then loads it. Input tests run
// scripted frames and read the globals in which a menu leaves its next destination. Drawing tests
// render the expected text again with the game's own text code and look for those commands in the
// picture. Menus and tests share global state, so the fixture puts it back after a test.
constexpr uint16_t kPressA = 0x8000, kPressB = 0x4000, kPressStart = 0x1000, kPressZ = 0x2000;
// Packed red, green, blue, alpha from the top byte down: 0x780000FF is red 120 of 255, fully
// opaque.
constexpr uint32_t kBlack = 0x000000FF, kRed = 0x780000FF;

// Adds a fresh save in folder 0 to the shared fixture, and clears the mission, difficulty, outcome
// and statistics globals that the three menus read.
class Briefing : public fronttest::FolderMenuTest {
protected:
    void SetUp() override {
        // Comes first: the stage, memory banks, fonts and sound player it prepares are what the
        // following steps and the menus work on.
        FolderMenuTest::SetUp();
        selected_folder_num = 0;
        // A fresh save holds no times from an earlier test; a test that needs a best time loads
        // its own save over this one.
        ASSERT_TRUE(saves_.load(fixture::fxFreshSave()));
        objectiveReset();
        musicTrack1Stop();
    }
    // The tests run in one process, so a global left set here would change the outcome or the tabs
    // that a later test sees.
    void TearDown() override {
        FolderMenuTest::TearDown();
        g_isTavoKIA = 0;
        mission_failed_or_aborted = 0;
        debug_all_obj_complete_flag = 0;
        g_NewCheatUnlocked = 0;
        mission_timer = 0;
        std::memset(array_favweapon, 0, sizeof array_favweapon);
        // The player record is reached through a pointer that may be null here, hence the check.
        if (g_playerPerm) *g_playerPerm = PlayerStats{};
        // -1 stands for nothing chosen, so a later test has to call choose() before it enters a
        // menu.
        selected_stage = selected_difficulty = briefingpage = -1;
        lvlSetSelectedDifficulty(0);
        // Only the loading test runs the menu's own release, so banks loaded by the other tests'
        // init calls are dropped here.
        langClearBank(fixture::kFxMissionZeroBank);
        langClearBank(fixture::kFxStageTextBank);
        // Entering the status menu sets this to 0; 1 makes the next entry count as the first one
        // again.
        maybe_is_in_menu = 1;
        is_emulating_spectrum = 0;
    }

    // Mission m at difficulty d chosen, as mission select and difficulty select leave it.
    static void choose(int32_t mission, int32_t difficulty) {
        // A mission's number is not its row in the setup table, which has heading rows too:
        // mission 1, for one, stands at row 2. The stage must therefore be read through the row
        // returned here.
        briefingpage = pull_and_display_text_for_folder_a0(mission);
        selected_stage = mission_folder_setup_entries[briefingpage].stage;
        selected_difficulty = difficulty;
        // The difficulty is kept twice. The briefing's list follows selected_difficulty, while the
        // success check follows the level's copy, so a test that changes just one of them moves
        // only its reader.
        lvlSetSelectedDifficulty(difficulty);
    }
    // The first four texts are the bodies of pages 1 to 4, so objective 0 is text 4 and objective
    // 1 is text 5.
    static std::string objectiveText(int i) { return fixture::kFxBriefingTexts[4 + i]; }
};

// Turns a record back into its file bytes, so that two records can be compared whole, and an empty
// one against zeros.
std::vector<uint8_t> bytesOf(const briefingfmt::Record& r) { return briefingfmt::build(r); }

// ---- Loading ----

TEST_F(Briefing, EnteringLoadsTheRowsFileAndStageBankAndLeavingReleasesTheBank) {
    // The two missions use different text banks, which shows that the bank follows the mission,
    // and they leave by different ways.
    const struct Case {
        int32_t mission;
        int bank;
        bool switching; // left through the switch screens (the folder models go too)
    } cases[] = {{0, fixture::kFxMissionZeroBank, true}, {1, fixture::kFxStageTextBank, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mission);
        choose(c.mission, 2);
        // Starts from a page other than 0, so that the check below proves init turned back to the
        // first page.
        set_briefing_page(3);
        init_menu0A_briefing();
        EXPECT_EQ(current_menu_briefing_page, 0);
        EXPECT_EQ(final_menu_briefing_page, 5);
        ASSERT_NE(ptrbriefingdata, nullptr);
        EXPECT_EQ(bytesOf(*ptrbriefingdata), bytesOf(fixture::fxBriefingRecord(c.bank)));
        ASSERT_NE(walletinst[0], nullptr);
        // The record holds text numbers, not text. Getting the right string back shows that the
        // stage's bank was loaded along with the file.
        const char* page1 = langGet(ptrbriefingdata->page[0]);
        ASSERT_NE(page1, nullptr);
        EXPECT_STREQ(page1, fixture::kFxBriefingTexts[0]);

        // The release reads the pending menu: with MENU_RUN_STAGE the folder models must go as
        // well, with MENU_NONE they stay for the next folder menu. The text bank goes either way.
        menu_update = c.switching ? MENU_RUN_STAGE : MENU_NONE;
        update_menu0A_briefing();
        EXPECT_EQ(g_LangBanks[c.bank], nullptr);
        EXPECT_EQ(walletinst[0] == nullptr, c.switching);
        menu_update = MENU_NONE;
    }
}

// A failed load still has to leave a usable record: zeros, which the menus can read without a null
// check.
TEST_F(Briefing, AMissingBriefingFileReadsAsNoTextAndNoObjectiveWithOneLine) {
    // Mission 2's slot holds only the image's slot marker: nothing inflates from it.
    choose(2, 0);
    testing::internal::CaptureStdout();
    load_briefing_text_for_stage();
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_NE(ptrbriefingdata, nullptr);
    // The whole record is compared, so contents left from an earlier mission would show up as
    // non-zero bytes.
    EXPECT_EQ(bytesOf(*ptrbriefingdata), std::vector<uint8_t>(briefingfmt::kBytes, 0));
    EXPECT_NE(out.find("[FRONT] briefing file UbriefrwyZ holds 0 of its 48 bytes"), std::string::npos) << out;
}

// ---- Menu 10 ----

TEST_F(Briefing, TheTabsFollowTheCursorAndThePage) {
    // Mission 0's cell in the mission grid, where the cursor must stand after going back from page
    // 0.
    constexpr float kCell0X = 73, kCell0Y = 62;
    const struct Case {
        const char* name;
        int32_t page;
        float x, y;
        uint16_t button;
        // With the cursor off the tabs, next is lit on the earlier pages and start on page 4, so A
        // turns the page or starts the stage. In these cases x = 389 is still off the tabs and x =
        // 400 is on them, with y choosing the tab.
        int32_t highlighted; // 0 start, 1 next, 2 previous
        int32_t pageAfter;
        // The two ways out: switched is what lands in menu_update, direct what lands in
        // maybe_prev_menu. Starting the stage uses the first, going back to the grid the second.
        MenuId switched, direct;
    } cases[] = {
        {"page 0, anywhere left", 0, 389, 300, 0, 1, 0, MENU_NONE, MENU_NONE},
        {"page 0, A on next", 0, 200, 100, kPressA, 1, 1, MENU_NONE, MENU_NONE},
        {"page 4, anywhere left", 4, 100, 200, 0, 0, 4, MENU_NONE, MENU_NONE},
        {"page 4, A on start", 4, 100, 200, kPressA, 0, 4, MENU_RUN_STAGE, MENU_NONE},
        {"the start tab, Z", 2, 400, 100, kPressZ, 0, 2, MENU_RUN_STAGE, MENU_NONE},
        {"START anywhere", 1, 200, 200, kPressStart, 1, 1, MENU_RUN_STAGE, MENU_NONE},
        {"the previous tab, A", 2, 400, 250, kPressA, 2, 1, MENU_NONE, MENU_NONE},
        {"the previous tab on page 0", 0, 400, 250, kPressA, 2, 0, MENU_NONE, MENU_MISSION_SELECT},
        {"B on page 3", 3, 200, 200, kPressB, 1, 2, MENU_NONE, MENU_NONE},
        {"B on page 0", 0, 200, 200, kPressB, 1, 0, MENU_NONE, MENU_MISSION_SELECT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        choose(0, 2);
        init_menu0A_briefing();
        // Must follow init, which sets the page to 0.
        set_briefing_page(c.page);
        at(c.x, c.y);
        frame(interface_menu0A_briefing); // the last case's press released
        // Counted after the frame without buttons, so that only sounds started by the press itself
        // make the difference.
        const int before = guntest::startedCount(199);
        frame(interface_menu0A_briefing, c.button);
        EXPECT_EQ(tab_start_highlight, int32_t(c.highlighted == 0));
        EXPECT_EQ(tab_next_highlight, int32_t(c.highlighted == 1));
        EXPECT_EQ(tab_prev_highlight, int32_t(c.highlighted == 2));
        EXPECT_EQ(current_menu_briefing_page, c.pageAfter);
        EXPECT_EQ(menu_update, c.switched);
        // Raised together with the request to run the stage, and left at 0 by page turns and by
        // the way back to the grid.
        EXPECT_EQ(is_emulating_spectrum, c.switched == MENU_RUN_STAGE ? 1 : 0);
        EXPECT_EQ(maybe_prev_menu, c.direct);
        if (c.direct == MENU_MISSION_SELECT) {
            EXPECT_FLOAT_EQ(cursor_h_pos, kCell0X);
            EXPECT_FLOAT_EQ(cursor_v_pos, kCell0Y);
        }
        // A press that acts starts sound 199 exactly once, whether it turns a page, starts the
        // stage or goes back; moving over a tab is silent.
        EXPECT_EQ(guntest::startedCount(199), before + (c.button ? 1 : 0));
        // No menu loop runs here to take up the request, so it is cleared by hand before the next
        // case.
        menu_update = maybe_prev_menu = MENU_NONE;
        is_emulating_spectrum = 0;
    }
}

TEST_F(Briefing, PageZeroListsTheObjectivesOfTheDifficultyAndTheOthersTheirText) {
    // Difficulty 1 lies between the two objectives: the first applies from 0, the second from 2.
    choose(0, 1);
    init_menu0A_briefing();
    int32_t h = 0, w = 0;
    // Gives the height of one line in h, which places the second objective at 167 + h.
    textMeasure(&h, &w, "a.\n", ptrFontLargeChars, ptrFontLarge, 0);
    std::vector<Gfx> got = picture(constructor_menu0A_briefing);
    EXPECT_TRUE(drawsText(got, 55, 143, "Objectives\n", kBlack));
    EXPECT_TRUE(drawsText(got, 55, 167, "a.\n", kBlack));
    EXPECT_TRUE(drawsText(got, 75, 167, objectiveText(0).c_str(), kBlack));
    EXPECT_FALSE(drawsText(got, 55, 167 + h, "b.\n", kBlack)) << "applies from difficulty 2";
    EXPECT_FALSE(drawsText(got, 75, 167 + h, objectiveText(1).c_str(), kBlack));

    // Only the variable changes and init is not called again: the list is filtered when it is
    // drawn, not when the file is loaded.
    selected_difficulty = 2;
    got = picture(constructor_menu0A_briefing);
    EXPECT_TRUE(drawsText(got, 55, 167 + h, "b.\n", kBlack));
    EXPECT_TRUE(drawsText(got, 75, 167 + h, objectiveText(1).c_str(), kBlack));

    for (int32_t page = 1; page <= 4; page++) {
        SCOPED_TRACE(page);
        set_briefing_page(page);
        got = picture(constructor_menu0A_briefing);
        const std::string title[4] = {"Page One\n", "Page Two\n", "Page Three\n", "Page Four\n"};
        EXPECT_TRUE(drawsText(got, 55, 143, title[page - 1].c_str(), kBlack));
        // The body text is drawn with this correction, so the expected commands match only if they
        // are made with it too. The -1 afterwards puts the default back for the next page's title.
        setTextOverlapCorrection(8);
        EXPECT_TRUE(drawsText(got, 55, 167, fixture::kFxBriefingTexts[page - 1], kBlack));
        setTextOverlapCorrection(-1);
    }
}

// ---- Menu 12 ----

TEST_F(Briefing, TheStatusNamesTheFirstOutcomeThatHolds) {
    // Objective 0 applies from 0; objective 1 from 2.
    const struct Case {
        const char* name;
        // These are tested in order: killed wins over aborted, aborted over the objectives. The
        // first two rows set allComplete as well, to show that completing everything does not hide
        // a failure.
        int32_t killed, aborted, allComplete, difficulty;
        const char* outcome;
        uint32_t colour;
        bool secondListed;
    } cases[] = {
        {"killed with every objective complete", 1, 0, 1, 2, "Killed\n", kRed, true},
        {"aborted", 0, 1, 1, 2, "Aborted\n", kRed, true},
        {"an objective incomplete", 0, 0, 0, 2, "Incomplete\n", kRed, true},
        {"everything complete", 0, 0, 1, 2, "Completed\n", kBlack, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        choose(0, c.difficulty);
        init_menu0C_missionfailed();
        g_isTavoKIA = c.killed;
        mission_failed_or_aborted = c.aborted;
        debug_all_obj_complete_flag = c.allComplete;
        const std::vector<Gfx> got = picture(constructor_menu0C_missionfailed);
        int32_t h = 0, w = 0;
        // The outcome follows the label on the same line, so its x is 55 plus the label's width w.
        textMeasure(&h, &w, "Status: ", ptrFontLargeChars, ptrFontLarge, 0);
        EXPECT_TRUE(drawsText(got, 55, 143, "Mission Status\n", kBlack));
        EXPECT_TRUE(drawsText(got, 55 + w, 167, c.outcome, c.colour));
        // The debug flag completes every objective at once, so the first objective's line, at y =
        // 191, shows the same state as the flag.
        const char* status = c.allComplete ? "Done" : "Not done";
        EXPECT_TRUE(drawsText(got, 310, 191, status, c.allComplete ? kBlack : kRed));
        // Compared as a std::string, since == between two char pointers would compare addresses.
        // Success must be 1 for the completed outcome and 0 for the other three.
        EXPECT_EQ(frontCompleteAllObjectivesAliveSuccess(), int32_t(c.outcome == std::string("Completed\n")));
    }
}

TEST_F(Briefing, AnObjectiveFromAHigherDifficultyNeitherCountsNorIsListed) {
    // Only objective 1, which applies from difficulty 2, is left incomplete.
    choose(0, 1);
    init_menu0C_missionfailed();
    // The menu reads the briefing through the pointer, so pointing it at an altered copy changes
    // the objectives without touching the loaded record.
    MissionBriefingFile onlyHard = *ptrbriefingdata;
    // Emptying objective 0 leaves objective 1 as the only one, and at difficulty 1 that one does
    // not apply.
    onlyHard.objective[0] = {};
    ptrbriefingdata = &onlyHard;
    const std::vector<Gfx> got = picture(constructor_menu0C_missionfailed);
    int32_t h = 0, w = 0;
    textMeasure(&h, &w, "Status: ", ptrFontLargeChars, ptrFontLarge, 0);
    EXPECT_TRUE(drawsText(got, 55 + w, 167, "Completed\n", kBlack));
    EXPECT_FALSE(drawsText(got, 55, 191, "a.\n", kBlack));
    EXPECT_EQ(frontCompleteAllObjectivesAliveSuccess(), 1);
    // Only the level's difficulty is raised. Objective 1 now applies and is still incomplete, so
    // the same mission no longer counts as a success.
    lvlSetSelectedDifficulty(2);
    EXPECT_EQ(frontCompleteAllObjectivesAliveSuccess(), 0);
}

TEST_F(Briefing, TheStatusEnteredFirstAfterTheTitleStageRestoresTheVolumesAndTheTrack) {
    choose(0, 0);
    // The volumes and the fade start at values that init must replace; otherwise the checks below
    // would pass without it doing anything.
    call_sndApplyVolumeAllSfxSlot(0x1000);
    musicTrack1ApplySeqpVol(0x1000);
    g_musicXTrack1Fade = -1;
    maybe_is_in_menu = 1;
    init_menu0C_missionfailed();
    // 0x7FFF is the largest signed 16-bit value, here full volume.
    EXPECT_EQ(call_sndGetSfxSlotFirstNaturalVolume(), 0x7FFF);
    EXPECT_EQ(musicTrack1GetVolume(), 0x7FFF);
    EXPECT_EQ(g_musicXTrack1Fade, 0);
    EXPECT_EQ(g_musicSlots[0].currentTrackNum, 23);
    EXPECT_EQ(maybe_is_in_menu, 0);
    EXPECT_FLOAT_EQ(cursor_h_pos, FRONT_NEXT_TAB_X);
    EXPECT_FLOAT_EQ(cursor_v_pos, FRONT_NEXT_TAB_Y);

    // Entered again: nothing changes.
    call_sndApplyVolumeAllSfxSlot(0x1000);
    // The flag is now 0, so this entry must leave the lowered volume and the fade alone. Otherwise
    // returning to the menu would reset them each time.
    g_musicXTrack1Fade = -1;
    init_menu0C_missionfailed();
    EXPECT_EQ(call_sndGetSfxSlotFirstNaturalVolume(), 0x1000);
    EXPECT_EQ(g_musicXTrack1Fade, -1);
    // The fixture's TearDown does not reset the fade, so the test does it itself.
    g_musicXTrack1Fade = 0;
}

TEST_F(Briefing, TheStatusTabsLeadToTheStatisticsOrTheGrid) {
    // START on the previous tab acts as that tab and leads to the grid, unlike in the briefing,
    // where START runs the stage.
    const struct Case {
        float x, y;
        uint16_t button;
        MenuId next;
    } cases[] = {
        {200, 200, kPressA, MENU_STATISTICS},
        {400, 250, kPressStart, MENU_MISSION_SELECT},
        {200, 200, kPressB, MENU_MISSION_SELECT},
        {200, 200, 0, MENU_NONE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.next);
        // Mission 4 is the last cell of the grid's first row, so a cursor sent to mission 0's cell
        // by mistake would be noticed.
        choose(4, 0);
        init_menu0C_missionfailed();
        at(c.x, c.y);
        // A frame without buttons first, so that the button in the next frame counts as a new
        // press and not as one still held.
        frame(interface_menu0C_missionfailed);
        frame(interface_menu0C_missionfailed, c.button);
        EXPECT_EQ(maybe_prev_menu, c.next);
        if (c.next == MENU_MISSION_SELECT) {
            EXPECT_FLOAT_EQ(cursor_h_pos, 352); // mission 4's cell
            EXPECT_FLOAT_EQ(cursor_v_pos, 62);
        }
        maybe_prev_menu = MENU_NONE;
    }
}

// ---- Menu 13 ----

TEST_F(Briefing, NextOnTheStatisticsLeadsWhereTheCampaignGoes) {
    const struct Case {
        const char* name;
        // Being killed or playing with a cheat keeps the same stage; otherwise the mission number
        // decides, with 17, 18 and 19 as the ends of the campaign.
        int32_t mission, killed, cheat;
        MenuId switched, direct;
        int32_t stage, row; // after; row -1: unchanged
    } cases[] = {
        {"a failure retries", 3, 1, 0, MENU_NONE, MENU_BRIEFING, 36, -1},
        {"a cheat reopens the briefing", 3, 0, 1, MENU_NONE, MENU_BRIEFING, 36, -1},
        {"mission 17 runs the ending", 17, 0, 0, MENU_RUN_STAGE, MENU_NONE, 54, -1},
        {"mission 18 goes to the grid", 18, 0, 0, MENU_NONE, MENU_MISSION_SELECT, 28, -1},
        {"mission 19 goes to the grid", 19, 0, 0, MENU_NONE, MENU_MISSION_SELECT, 32, -1},
        {"mission 4 skips the heading", 4, 0, 0, MENU_NONE, MENU_BRIEFING, 20, 8},
        {"mission 0 goes on to mission 1", 0, 0, 0, MENU_NONE, MENU_BRIEFING, 34, 2},
    };
    // With every objective complete, only the killed and cheat columns can keep a case from moving
    // on.
    debug_all_obj_complete_flag = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        choose(c.mission, 0);
        // Kept before the press, because moving on to the next mission overwrites briefingpage.
        const int32_t row = briefingpage;
        init_menu0D_missioncomplete();
        g_isTavoKIA = c.killed;
        g_AppendCheatSinglePlayer = c.cheat;
        at(200, 200);
        frame(interface_menu0D_missioncomplete);
        frame(interface_menu0D_missioncomplete, kPressA);
        EXPECT_EQ(menu_update, c.switched);
        EXPECT_EQ(maybe_prev_menu, c.direct);
        EXPECT_EQ(selected_stage, c.stage);
        EXPECT_EQ(briefingpage, c.row < 0 ? row : c.row);
        if (c.direct == MENU_MISSION_SELECT) {
            // The grid is five cells wide, so missions 18 and 19 are the fourth and fifth cells of
            // the last row, at x = 282 and 352.
            EXPECT_FLOAT_EQ(cursor_h_pos, c.mission == 18 ? 282 : 352);
            EXPECT_FLOAT_EQ(cursor_v_pos, 270);
        }
        menu_update = maybe_prev_menu = MENU_NONE;
        is_emulating_spectrum = 0;
    }
}

TEST_F(Briefing, TheStatisticsShowTheShotsHitsAndFavouriteWeapon) {
    const struct Case {
        const char* name;
        // Accuracy is hits over shots, objects included: 4 + 1 + 2 = 7 of 10 gives 70.0%. The
        // shares leave objects out: 4 of 5 is 80%. With weapon and hat added together, 2 of 3 hits
        // round to 67%. Without a shot the results are zero, not a division by zero.
        std::array<int32_t, 7> registers; // shots, head, body, limbs, weapon, hat, objects
        // The favourite weapon in the right and the left hand; the same item in both is shown once
        // with \" x 2\" after it.
        int32_t right, left;
        const char *accuracy, *head, *body, *other;
        bool pair;
    } cases[] = {
        {"10 shots", {10, 4, 1, 0, 0, 0, 2}, 7, 0, "70.0%", "4 (80%)", "1 (20%)", "0 (0%)", false},
        {"no shot", {0, 0, 0, 0, 0, 0, 0}, 7, 7, "0.0%", "0 (0%)", "0 (0%)", "0 (0%)", true},
        {"weapon and hat hits share a row", {6, 1, 0, 0, 1, 1, 0}, 3, 4, "50.0%", "1 (33%)", "0 (0%)", "2 (67%)", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        choose(0, 0);
        init_menu0D_missioncomplete();
        std::copy(c.registers.begin(), c.registers.end(), g_playerPerm->shotRegisters);
        g_playerPerm->killCount = 5;
        // The timer counts sixtieths of a second: 3 minutes, 7 seconds and 59 ticks. The ticks are
        // dropped, not rounded up, so the screen shows 03:07.
        mission_timer = 3 * 3600 + 7 * 60 + 59;
        array_favweapon[0][0] = c.right;
        array_favweapon[0][1] = c.left;
        const std::vector<Gfx> got = picture(constructor_menu0D_missioncomplete);
        int32_t step = 0, w = 0;
        textMeasure(&step, &w, "Statistics\n", ptrFontLargeChars, ptrFontLarge, 0);
        EXPECT_TRUE(drawsText(got, 55, 143, "Statistics\n", kBlack));
        EXPECT_TRUE(drawsText(got, 130, 167, "03:07", kBlack));
        EXPECT_TRUE(drawsText(got, 130, 204, c.accuracy, kBlack));
        EXPECT_TRUE(drawsText(got, 300, 244, c.head, kBlack));
        EXPECT_TRUE(drawsText(got, 300, 244 + step, c.body, kBlack));
        // Three rows below the head row, where weapon and hat hits are shown as one number.
        EXPECT_TRUE(drawsText(got, 300, 244 + 3 * step, c.other, kBlack));
        EXPECT_TRUE(drawsText(got, 130, 244, std::to_string(c.registers[0]).c_str(), kBlack));
        EXPECT_TRUE(drawsText(got, 130, 244 + step, "5", kBlack));
        const char* long_ = get_ptr_long_watch_text_for_item(c.right);
        std::string weapon = long_ ? long_ : "";
        // The name ends in a line break, which has to go before \" x 2\" can follow on the same
        // line. An empty name is left as it is, since size() - 1 would wrap around.
        if (c.pair) weapon = (weapon.empty() ? weapon : weapon.substr(0, weapon.size() - 1)) + " x 2\n";
        EXPECT_TRUE(drawsText(got, 190, 220, weapon.c_str(), kBlack)) << weapon;
    }
}

TEST_F(Briefing, TheTimesShowTheTargetBelowK44AndABestTimeInItsRange) {
    // Mission 0's target is at difficulty 0 (see the target-time table).
    int32_t targetDifficulty = -1;
    // Mission 0's entries come first in the table, and an entry of 0 means no target at that
    // difficulty, so the test finds the target instead of fixing where it is.
    for (int32_t d = 0; d < 3; d++)
        if (solo_target_time_array[d] > 0) targetDifficulty = d;
    ASSERT_GE(targetDifficulty, 0);
    const int32_t target = solo_target_time_array[targetDifficulty];
    char targetText[16];
    std::snprintf(targetText, sizeof targetText, "%02d:%02d", target / 60, target % 60);
    // A second difficulty, used for the cases that expect no target.
    const int32_t other = targetDifficulty == 0 ? 1 : 0;

    const struct Case {
        const char* name;
        // In seconds: 125 is 2 minutes and 5 seconds, shown as 02:05. The value 1023 must not be
        // shown as a time.
        int32_t difficulty, best; // 0: no time recorded
        bool target, bestShown;
    } cases[] = {
        {"target and best", targetDifficulty, 125, true, true},
        {"target alone", targetDifficulty, 0, true, false},
        {"best alone", other, 125, false, true},
        {"a best of 1023 is hidden", other, 1023, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fixture::FxSave save = fixture::fxFreshSave();
        if (c.best) save.positions[0]->times.push_back({0, c.difficulty, c.best});
        ASSERT_TRUE(saves_.load(save));
        choose(0, c.difficulty);
        init_menu0D_missioncomplete();
        const std::vector<Gfx> got = picture(constructor_menu0D_missioncomplete);
        int32_t step = 0, w = 0;
        textMeasure(&step, &w, "Statistics\n", ptrFontLargeChars, ptrFontLarge, 0);
        const int32_t y = 169 + step;
        EXPECT_EQ(drawsText(got, 55, y, "Target:", kBlack), c.target);
        EXPECT_EQ(drawsText(got, 130, y, targetText, kBlack), c.target);
        // The label Best stands on the line only when there is no target; beside a target the best
        // time goes into brackets.
        EXPECT_EQ(drawsText(got, 55, y, "Best", kBlack), !c.target && c.bestShown);
        if (c.target && c.bestShown) {
            // textRender moves x and yy to the end of what it drew, so the second call continues
            // right after the target. Searching for both as one run also proves that nothing is
            // drawn between them.
            int32_t x = 130, yy = y;
            std::vector<Gfx> want(4096);
            Gfx* end = textRender(want.data(), &x, &yy, targetText, ptrFontLargeChars, ptrFontLarge, kBlack, 440, 330, 0, 0);
            end = textRender(end, &x, &yy, "     (Best  02:05)", ptrFontLargeChars, ptrFontLarge, kBlack, 440,
                             330, 0, 0);
            EXPECT_TRUE(fronttest::containsCommands(got, want.data(), end));
        }
        // With a target, this place holds the target's time, so the best time is looked for here
        // only without one.
        if (!c.target) {
            EXPECT_EQ(drawsText(got, 130, y, "02:05", kBlack), c.bestShown);
        }
    }
}

TEST_F(Briefing, ANewCheatPlaysItsSoundAndAddsItsNameToTheTimeLine) {
    choose(0, 0);
    g_NewCheatUnlocked = 1;
    // The count runs on across tests, so the checks compare with its value before the menu opens.
    const int before = guntest::startedCount(258);
    init_menu0D_missioncomplete();
    EXPECT_EQ(guntest::startedCount(258), before + 1);
    // 75 seconds in sixtieths, shown as 01:15.
    mission_timer = 60 * 75;
    const std::vector<Gfx> got = picture(constructor_menu0D_missioncomplete);
    int32_t x = 130, y = 167;
    std::vector<Gfx> want(4096);
    Gfx* end = textRender(want.data(), &x, &y, "01:15", ptrFontLargeChars, ptrFontLarge, kBlack, 440, 330, 0, 0);
    // The time is rendered only to move x to where the cheat's text begins; the search then covers
    // the cheat's commands alone.
    Gfx* cheat = end;
    end = textRender(cheat, &x, &y, "     [New cheat]", ptrFontLargeChars, ptrFontLarge, 0xA00000FF, 440, 330, 0, 0);
    EXPECT_TRUE(fronttest::containsCommands(got, cheat, end));

    // The flag is still up after the first entry, so it is lowered here to show that entering
    // without a new cheat starts no further sound.
    g_NewCheatUnlocked = 0;
    init_menu0D_missioncomplete();
    EXPECT_EQ(guntest::startedCount(258), before + 1);
}

// ---- The texts' buffer ----

TEST_F(Briefing, AnObjectiveTextLongerThanTheBufferIsCutAtItsEnd) {
    choose(0, 2);
    init_menu0A_briefing();
    std::vector<std::string> texts = fixture::fxTextBankTexts(39);
    std::string huge;
    while (huge.size() < 6000) huge += "word ";
    // The page title's text, drawn into the same picture before the list.
    texts[size_t(40029 - 39936)] = huge;
    useTitleTexts(texts);
    // The 16 extra bytes lie past the size the menu may use and show whether it writes beyond the
    // end.
    char buffer[FRONT_HEADER_TEXT_BYTES + 16];
    // Filled with a value other than zero, so that a stray terminator past the end would show as
    // well.
    std::memset(buffer, 0x5A, sizeof buffer);
    MissionBriefingFile longOne = *ptrbriefingdata;
    // A text number is the bank times 1024 plus the place in it: 39 * 1024 = 39936, so 40029 is
    // text 93 of bank 39, the one replaced above.
    longOne.objective[0].text = 40029;
    ptrbriefingdata = &longOne;
    std::vector<Gfx> list(1 << 16);
    print_objectives_and_status_to_menu(list.data(), 167, buffer, 0);
    // The text is longer than the buffer, so the cut must leave the terminator in the last
    // permitted byte.
    EXPECT_EQ(buffer[FRONT_HEADER_TEXT_BYTES - 1], '\0');
    for (size_t i = FRONT_HEADER_TEXT_BYTES; i < sizeof buffer; i++) EXPECT_EQ(buffer[i], 0x5A) << i;
}

} // namespace
