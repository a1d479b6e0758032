// Save folders over a real halvo_eeprom.bin in a test's own save folder: recording a time, the end of a
// mission, which stages a folder opens, the settings a folder carries, copy and erase, the highest
// stage and completion queries, the K44 modifiers, and a mission end in the fixture stage.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "game/boss/boss.h"
#include "game/deb/debmenu_local.h"
#include "game/file/file.h"
#include "game/front/front.h"
#include "game/front/front_rules.h"
#include "game/lv/lv.h"
#include "game/obj/obj.h"
#include "game/objective/objective.h"
#include "game/player/player.h"
#include "game/tavoview/tavoview.h"
#include "platform/config/config.h"
#include "platform/env/port_env.h"
#include "support/boot_fixture.h"
#include "support/fresh_process.h"
#include "support/save_folder.h"
#include "support/standard_image.h"
#include "support/temp_dir.h"
#include "support/text_lines.h"
#include "tests/game/lv/lv_stage.h"
#include "tools/fixture/fixture_save.h"

namespace {

using fixture::FxSave;
using fixture::FxSaveSlot;
using fixture::FxSaveTime;
using testsupport::livePosition;
using testsupport::SaveFolder;

// Drives the save system through its real functions and checks each outcome twice where it
// matters: in the in-memory slots and in the bytes of the device file. Most tests load a prepared
// save, set the globals that the save functions read (selected folder, difficulty, mission timer,
// options), make the call, then compare times, flags, live positions or a snapshot of the whole
// file. Loading has to come first, because it fills the slots that later calls search and rewrite.
// The engine state is global, so the fixtures put it back around every test. The last test plays a
// fixture stage through to its recorded time.
std::string bytesOf(const SaveSlot& s) { return std::string(reinterpret_cast<const char*>(s.bytes), sizeof s.bytes); }

// Times for stages first..last at one difficulty.
std::vector<FxSaveTime> timed(int32_t first, int32_t last, int32_t difficulty, int32_t seconds = 100) {
    // Both ends are included: timed(0, 6, 1) gives seven entries, stages 0 to 6. They all share
    // one number of seconds, since the tests that use it care about which stages are completed,
    // not how fast.
    std::vector<FxSaveTime> t;
    for (int32_t s = first; s <= last; ++s) t.push_back({s, difficulty, seconds});
    return t;
}

// The four default folders, folder 0 with these times.
FxSave folder0With(std::vector<FxSaveTime> times, bool k44 = false) {
    // Folder 0 sits in position 0 of a fresh save, so changing that position changes folder 0 and
    // leaves the other three as they were.
    FxSave save = fixture::fxFreshSave();
    save.positions[0]->times = std::move(times);
    save.positions[0]->k44 = k44;
    return save;
}

// Gives -1 when the folder has no live copy, which keeps that case apart from a stored 0, the
// value of a difficulty with no time.
int32_t timeIn(int32_t folder, int32_t stage, int32_t difficulty) {
    const SaveSlot* s = fileGetSaveForFoldernum(folder);
    return s ? fileGetSaveStageDifficultyTime(s, stage, difficulty) : -1;
}

// The player options at their defaults, as the options module starts.
void defaultOptions() {
    // These values match the option word 0x003A used in the settings tests, and both volumes are
    // at 32767, which is stored as 0xFF. A change to one side needs the same change on the other.
    set_cur_player_look_vertical_inverted(0);
    cur_player_set_autoaim(1);
    cur_player_set_aim_control(0);
    cur_player_set_sight_onscreen_control(1);
    cur_player_set_lookahead(1);
    cur_player_set_ammo_onscreen_setting(1);
    cur_player_set_screen_setting(0);
    set_screen_ratio(0);
    cur_player_set_control_type(0);
    set_mTrack2Vol(32767);
    call_sndApplyVolumeAllSfxSlot(32767);
}

// Each test gets its own SaveFolder, because gtest builds a new fixture object per test. The
// globals outlive that object, so they are reset before the test and again after it. The reset
// does not load a save: a test has to call load itself before it asks about a folder.
class Folders : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    static void reset() {
        selected_folder_num = 0;
        // -1 means that no mission is chosen, so a mission end records nothing until a test
        // selects a stage.
        briefingpage = -1;
        lvlSetSelectedDifficulty(0);
        g_AppendCheatSinglePlayer = 0;
        g_NewCheatUnlocked = 0;
        mission_timer = 0;
        // The stage-opening tests switch debug toggles on and do not switch them off themselves.
        debmenuResetOptions();
        defaultOptions();
    }
    SaveFolder folder_;
};

// ---- Recording ----

TEST_F(Folders, ARecordedTimeKeepsTheBestAndMarksTheEasierDifficulties) {
    // With no argument the four default folders are loaded, folder n in position n, which leaves
    // position 4 as the free one that the next write takes.
    ASSERT_TRUE(folder_.load());
    fileUnlockStageInFolderAtDifficulty(0, 5, 2, 200);
    EXPECT_EQ(timeIn(0, 5, 2), 200);
    // 1023 marks a difficulty as completed without a time of its own. A run at difficulty 2 puts
    // it on 1 and 0, so the easier ones count as done too.
    EXPECT_EQ(timeIn(0, 5, 1), 1023);
    EXPECT_EQ(timeIn(0, 5, 0), 1023);
    // The new copy went to the free position and the old one was freed, both on disk.
    ASSERT_EQ(livePosition(0), 4);
    EXPECT_TRUE(bytesOf(folder_.onDisk(4)) == bytesOf(saves[4]));
    // The old copy is flagged as free, not wiped. Exactly one copy per folder may be live,
    // otherwise a lookup by folder number could find the stale one.
    EXPECT_EQ(fileGetSaveFlagDoReset(&saves[0]), 1);
    EXPECT_TRUE(bytesOf(folder_.onDisk(0)) == bytesOf(saves[0]));

    // The stored time is 200 when the loop starts. 250 is slower and leaves 200 in place; 150 is
    // faster and replaces it.
    const struct {
        int32_t seconds, stored;
    } later[] = {{250, 200}, {150, 150}};
    for (const auto& l : later) {
        SCOPED_TRACE(l.seconds);
        // Taken anew on each pass, since the live copy moves with every write and the position it
        // leaves becomes the free one for the next.
        const int32_t before = livePosition(0);
        fileUnlockStageInFolderAtDifficulty(0, 5, 2, l.seconds);
        EXPECT_EQ(timeIn(0, 5, 2), l.stored);
        EXPECT_EQ(timeIn(0, 5, 1), 1023);
        // Written even when the time stays: a new copy in the other free position.
        EXPECT_NE(livePosition(0), before);
        EXPECT_TRUE(bytesOf(folder_.onDisk(livePosition(0))) == bytesOf(*fileGetSaveForFoldernum(0)));
    }
}

TEST_F(Folders, TheK44DifficultyRecordsNoTimeAndMarksOnlyEmptyDifficulties) {
    ASSERT_TRUE(folder_.load(folder0With({{7, 1, 300}})));
    // The 100 seconds passed here must turn up nowhere. Difficulties 0 and 2 were empty and get
    // the 1023 mark, while the real 300 at difficulty 1 stays.
    fileUnlockStageInFolderAtDifficulty(0, 7, 3, 100);
    EXPECT_EQ(timeIn(0, 7, 0), 1023);
    EXPECT_EQ(timeIn(0, 7, 1), 300);
    EXPECT_EQ(timeIn(0, 7, 2), 1023);
}

TEST_F(Folders, RecordingOutsideTheFoldersStagesOrDifficultiesChangesNothing) {
    ASSERT_TRUE(folder_.load());
    // A snapshot of the whole device file. Comparing all of it also catches a write that lands in
    // a position belonging to some other folder.
    const std::string file = folder_.file();
    const struct {
        int32_t folder, stage, difficulty;
    } cases[] = {{4, 0, 0}, {-1, 0, 0}, {100, 0, 0}, {0, 20, 0}, {0, -1, 0}, {0, 0, 4}, {0, 0, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.folder << "/" << c.stage << "/" << c.difficulty);
        fileUnlockStageInFolderAtDifficulty(c.folder, c.stage, c.difficulty, 60);
        EXPECT_TRUE(folder_.file() == file);
        // 4 is the position that is free after loading, so an unchanged answer shows that no copy
        // was started or released in memory either.
        EXPECT_EQ(fileGetSaveFlagDoReset_any_folder(), 4);
    }
    const struct {
        int32_t folder, cheat;
    } cheats[] = {{4, 0}, {-1, 0}, {100, 0}, {0, 20}, {0, -1}};
    for (const auto& c : cheats) {
        SCOPED_TRACE(testing::Message() << c.folder << "/" << c.cheat);
        fileSaveFolderUnlockCheat(c.folder, c.cheat);
        EXPECT_TRUE(folder_.file() == file);
    }
}

TEST_F(Folders, ACheatUnlockWritesOnlyWhenItsBitIsNew) {
    ASSERT_TRUE(folder_.load());
    // 19 is the highest cheat number accepted; the previous test shows 20 being refused.
    fileSaveFolderUnlockCheat(2, 19);
    EXPECT_TRUE(fileGetIsCheatUnlocked(fileGetSaveForFoldernum(2), 19));
    EXPECT_EQ(livePosition(2), 4);
    const std::string file = folder_.file();
    // Unlike recording a time, which makes a new copy even when the time stays, a repeated unlock
    // leaves the device alone.
    fileSaveFolderUnlockCheat(2, 19);
    EXPECT_TRUE(folder_.file() == file);
}

// ---- The end of a mission ----

constexpr int32_t kStage8 = 27; // stage index 8: its 90-second target is at difficulty 0

TEST_F(Folders, AMissionEndRecordsTheTimeAndUnlocksTheCheatWithinTheTarget) {
    const struct {
        const char* what;
        int32_t ticks;
        int32_t stored;
        bool cheat;
    } cases[] = {
        {"at the target, the fraction dropped", 90 * 60 + 59, 90, true},
        {"a second over", 91 * 60, 91, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Loaded again for each case, so that the time and cheat of the previous case cannot
        // decide this one.
        ASSERT_TRUE(folder_.load());
        set_solo_and_ptr_briefing(kStage8);
        mission_timer = c.ticks;
        // 7 is a value the mission end does not produce, so reading 0 or 1 afterwards proves that
        // the flag was written in both cases.
        g_NewCheatUnlocked = 7;
        end_of_mission_briefing();
        EXPECT_EQ(timeIn(0, 8, 0), c.stored);
        EXPECT_EQ(fileGetIsCheatUnlocked(fileGetSaveForFoldernum(0), 8), c.cheat);
        EXPECT_EQ(g_NewCheatUnlocked, c.cheat ? 1 : 0);
        const SaveSlot disk = folder_.onDisk(livePosition(0));
        EXPECT_TRUE(bytesOf(disk) == bytesOf(*fileGetSaveForFoldernum(0)));
    }
    // A second run within the target: the cheat is already there.
    ASSERT_TRUE(folder_.load());
    set_solo_and_ptr_briefing(kStage8);
    mission_timer = 90 * 60;
    end_of_mission_briefing();
    ASSERT_EQ(g_NewCheatUnlocked, 1);
    // The faster run still improves the time from 90 to 80, but the new-cheat flag drops back to
    // 0: it reports a cheat gained by this mission end, not one the folder already holds.
    mission_timer = 80 * 60;
    end_of_mission_briefing();
    EXPECT_EQ(timeIn(0, 8, 0), 80);
    EXPECT_EQ(g_NewCheatUnlocked, 0);
}

// Each stage has one target, at difficulty 1, 2, 0, 1, 2, 0 ... in stage order.
TEST(TargetTimes, EachStageHasOneTargetAtItsOwnDifficulty) {
    // The array is flat, three difficulties per stage, so an entry is at stage * 3 + difficulty.
    // For stage 8, (8 + 1) % 3 is 0, so its target is entry 24, the one the mission-end test above
    // relies on.
    for (int32_t stage = 0; stage < 20; ++stage)
        for (int32_t d = 0; d < 3; ++d)
            EXPECT_EQ(solo_target_time_array[stage * 3 + d] > 0, d == (stage + 1) % 3) << stage << "/" << d;
    EXPECT_EQ(solo_target_time_array[0 * 3 + 1], 160);
    EXPECT_EQ(solo_target_time_array[15 * 3 + 1], 600);
    EXPECT_EQ(solo_target_time_array[19 * 3 + 2], 360);
}

TEST_F(Folders, AMissionEndRecordsNothingWithACheatOnTheK44DifficultyOrWithoutAMission) {
    const struct {
        const char* what;
        int stage;
        int32_t difficulty;
        int32_t cheat;
        int32_t page; // -2: the one the stage selects
    } cases[] = {
        {"a cheat applied", kStage8, 0, 1, -2},
        {"the K44 difficulty", kStage8, 3, 0, -2},
        {"no mission chosen", kStage8, 0, 0, -1},
        {"a stage of no row or mission", -1, 0, 0, -2},
        {"a heading row", kStage8, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(folder_.load());
        const std::string file = folder_.file();
        set_solo_and_ptr_briefing(c.stage);
        // Has to follow set_solo_and_ptr_briefing, which picks the page itself and would overwrite
        // this one.
        if (c.page != -2) briefingpage = c.page;
        lvlSetSelectedDifficulty(c.difficulty);
        g_AppendCheatSinglePlayer = c.cheat;
        // 10 seconds is well inside the 90-second target, so a slow time cannot be the reason that
        // nothing is recorded.
        mission_timer = 10 * 60;
        g_NewCheatUnlocked = 7;
        end_of_mission_briefing();
        EXPECT_TRUE(folder_.file() == file);
        EXPECT_EQ(livePosition(0), 0);
        // Still 7: when a mission end does not count, the flag keeps its old value and is not
        // cleared to 0. A reader of the flag can therefore see the result of an earlier mission.
        EXPECT_EQ(g_NewCheatUnlocked, 7);
    }
}

// ---- Which stages a folder opens ----

TEST_F(Folders, AFolderOpensStagesByItsTimesAndTheDebugToggles) {
    enum Toggles { kNone, kAll, kAgent, kBoth };
    const struct {
        const char* what;
        std::vector<FxSaveTime> times;
        bool k44;
        Toggles toggles;
        // The answer in want is 0 for a closed stage, 1 for an open one and 3 for one completed at
        // that difficulty. A completed stage opens the next one up to the same difficulty: stage 0
        // timed at 1 opens stage 1 at 0 and 1, but not at 2. Stages 18 and 19 have stricter rules,
        // with a lowest difficulty that holds even with the debug toggles on.
        int32_t folder, stage, difficulty, want;
    } cases[] = {
        {"fresh: stage 0 at 0", {}, false, kNone, 0, 0, 0, 1},
        {"fresh: stage 0 at 2", {}, false, kNone, 0, 0, 2, 1},
        {"fresh: stage 1 at 0", {}, false, kNone, 0, 1, 0, 0},
        {"fresh: stage 1 at K44", {}, false, kNone, 0, 1, 3, 0},
        {"stage 0 at 1: stage 1 at 0", {{0, 1, 90}}, false, kNone, 0, 1, 0, 1},
        {"stage 0 at 1: stage 1 at 1", {{0, 1, 90}}, false, kNone, 0, 1, 1, 1},
        {"stage 0 at 1: stage 1 at 2", {{0, 1, 90}}, false, kNone, 0, 1, 2, 0},
        {"stage 0 at 2: stage 1 at 2", {{0, 2, 90}}, false, kNone, 0, 1, 2, 1},
        {"stage 3 at 1 is completed", {{3, 1, 90}}, false, kNone, 0, 3, 1, 3},
        {"stage 3 at 1: stage 4 at 1", {{3, 1, 90}}, false, kNone, 0, 4, 1, 1},
        {"stage 3 at 1: stage 4 at 2", {{3, 1, 90}}, false, kNone, 0, 4, 2, 0},
        {"toggles: stage 18 at 0", {}, false, kBoth, 0, 18, 0, 0},
        {"toggles: stage 19 at 0", {}, false, kBoth, 0, 19, 0, 0},
        {"toggles: stage 19 at 1", {}, false, kBoth, 0, 19, 1, 0},
        {"toggles: stage 18 at 1", {}, false, kBoth, 0, 18, 1, 1},
        {"toggles: stage 5 at K44", {}, false, kAll, 0, 5, 3, 1},
        {"toggles: stage 18 timed at 0", {{18, 0, 500}}, false, kBoth, 0, 18, 0, 3},
        {"toggles: stage 19 timed at 1", {{19, 1, 500}}, false, kBoth, 0, 19, 1, 3},
        {"agent toggle: stage 5 at 0", {}, false, kAgent, 0, 5, 0, 1},
        {"agent toggle: stage 5 at 1", {}, false, kAgent, 0, 5, 1, 0},
        {"0-17 at 1: stage 18 at 1", timed(0, 17, 1), false, kNone, 0, 18, 1, 1},
        {"0-17 at 1: stage 18 at 0", timed(0, 17, 1), false, kNone, 0, 18, 0, 0},
        {"0-17 at 1: stage 18 at 2", timed(0, 17, 1), false, kNone, 0, 18, 2, 0},
        {"0-18 at 0: stage 18 at 1", timed(0, 18, 0), false, kNone, 0, 18, 1, 1},
        {"0-18 at 0: stage 19 at 2", timed(0, 18, 0), false, kNone, 0, 19, 2, 0},
        {"K44 bit: stage 10 at K44", {}, true, kNone, 0, 10, 3, 3},
        {"K44 bit: stage 10 at 0", {}, true, kNone, 0, 10, 0, 1},
        {"every stage at 2: K44 mode", timed(0, 19, 2), false, kNone, 0, 12, 3, 3},
        {"no such folder", {}, false, kAll, 4, 0, 0, 0},
        {"a negative folder", {}, false, kAll, -1, 0, 0, 0},
        {"no such stage", {}, false, kAll, 0, 20, 0, 0},
        {"no such difficulty", {}, false, kAll, 0, 0, 4, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(folder_.load(folder0With(c.times, c.k44)));
        // Both flags are written for every case, on or off, because loading a save is not relied
        // on to clear what the previous case switched on.
        debug_enable_all_levels_flag = c.toggles == kAll || c.toggles == kBoth;
        debug_enable_agent_levels_flag = c.toggles == kAgent || c.toggles == kBoth;
        EXPECT_EQ(fileIsStageUnlockedAtDifficulty(c.folder, c.stage, c.difficulty), c.want);
    }
}

// A folder whose copy is gone answers from stage 0 and the debug rule alone.
TEST_F(Folders, AFolderWithoutACopyOpensStageZeroOnly) {
    ASSERT_TRUE(folder_.load());
    // Frees the copy in memory, after which the lookup by folder number returns null. The queries
    // below have to cope with that null.
    fileResetSave(fileGetSaveForFoldernum(2));
    ASSERT_EQ(fileGetSaveForFoldernum(2), nullptr);
    for (int32_t d = 0; d <= 3; ++d) EXPECT_EQ(fileIsStageUnlockedAtDifficulty(2, 0, d), 1) << d;
    EXPECT_EQ(fileIsStageUnlockedAtDifficulty(2, 1, 0), 0);
    debug_enable_all_levels_flag = 1;
    // With a copy and both toggles on, the table above expects 0 for this same stage and
    // difficulty. Without a copy the special rule for stage 18 is not reached, and the toggle
    // opens it.
    EXPECT_EQ(fileIsStageUnlockedAtDifficulty(2, 18, 0), 1);
    EXPECT_EQ(fileGetHighestStageUnlockedForFolder(2), 0);
}

TEST_F(Folders, TheReplaySlotStandsForFolder100) {
    ASSERT_TRUE(folder_.load());
    // The slot is built as folder 1 on purpose: the queries below show that it answers for folder
    // 100 and does not get mixed up with the real folder 1.
    FxSaveSlot demo = fixture::fxFolderSlot(1);
    demo.times = {{4, 0, 70}};
    const auto bytes = fixture::fxSaveSlotBytes(demo);
    SaveSlot copy;
    std::memcpy(copy.bytes, bytes.data(), sizeof copy.bytes);
    selected_folder_num = 2;
    // Switches the selection to 100 and keeps the former one, 2, in selected_folder_num_copy, so
    // that it can be restored after the replay.
    set_selected_foldernum_and_copy_demo_eeprom(&copy);
    EXPECT_EQ(selected_folder_num, 100);
    EXPECT_EQ(selected_folder_num_copy, 2);
    EXPECT_EQ(fileIsStageUnlockedAtDifficulty(100, 4, 0), 3);
    EXPECT_EQ(fileIsStageUnlockedAtDifficulty(100, 5, 0), 1);
    EXPECT_EQ(fileIsStageUnlockedAtDifficulty(1, 5, 0), 0);
    // Nothing is recorded into it, and the device stays as it was.
    const std::string file = folder_.file();
    fileUnlockStageInFolderAtDifficulty(100, 5, 0, 60);
    // Works on the selected folder, which is now 100, so the settings are not stored either.
    deleteCurrentSelectedFolder();
    EXPECT_TRUE(folder_.file() == file);
    // The replay slot lives at saves[5], beyond the positions the folders use here, and must still
    // hold exactly the bytes that were handed in.
    EXPECT_TRUE(bytesOf(saves[5]) == bytesOf(copy));
}

// ---- Highest stages and completions ----

TEST_F(Folders, TheHighestStagesComeFromTheOneFolderWithProgress) {
    FxSave save = fixture::fxFreshSave();
    save.positions[2]->times = timed(0, 6, 1);
    ASSERT_TRUE(folder_.load(save));
    // Both start at 0, a valid stage and difficulty, so the -1 pair expected for folder 0 can only
    // come from the call.
    int32_t stage = 0, difficulty = 0;
    fileGetHighestStageDifficultyCompletedForFolder(2, &stage, &difficulty);
    EXPECT_EQ(stage, 6);
    EXPECT_EQ(difficulty, 1);
    fileGetHighestStageDifficultyCompletedForFolder(0, &stage, &difficulty);
    EXPECT_EQ(stage, -1);
    EXPECT_EQ(difficulty, -1);
    // One past the highest completed stage: stages 0 to 6 are done, so 7 is open. A folder without
    // progress gives 0, since stage 0 is open from the start.
    EXPECT_EQ(fileGetHighestStageUnlockedForFolder(2), 7);
    EXPECT_EQ(fileGetHighestStageUnlockedForFolder(0), 0);
    EXPECT_EQ(fileGetHighestStageUnlockedAnyFolder(), 7);

    // The K44 bit alone, without a single time, counts as stage 19 completed at difficulty 3.
    ASSERT_TRUE(folder_.load(folder0With({}, true)));
    fileGetHighestStageDifficultyCompletedForFolder(0, &stage, &difficulty);
    EXPECT_EQ(stage, 19);
    EXPECT_EQ(difficulty, 3);
}

TEST_F(Folders, TheBonusStagesCountAsCompletedAtTheirDifficulties) {
    const struct {
        FxSaveTime time;
        bool cradle, aztec, egypt;
    } cases[] = {
        {{17, 0, 99}, true, false, false}, {{18, 0, 99}, false, false, false}, {{18, 1, 99}, false, true, false},
        {{19, 1, 99}, false, false, false}, {{19, 2, 99}, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.time.stage << " at " << c.time.difficulty);
        FxSave save = fixture::fxFreshSave();
        save.positions[3]->times = {c.time};
        ASSERT_TRUE(folder_.load(save));
        EXPECT_EQ(fileIsCradleCompletedForFolder(3), c.cradle);
        EXPECT_EQ(fileIsCradleCompletedAnyFolder(), c.cradle);
        EXPECT_EQ(fileIsAztecCompletedOnSecretOrK4ForFolder(3), c.aztec);
        EXPECT_EQ(check_aztec_completed_any_folder_secret_K4(), c.aztec);
        EXPECT_EQ(fileIsEgyptCompletedOnK4ForFolder(3), c.egypt);
        EXPECT_EQ(fileIsEgyptCompletedOnK4AnyFolder(), c.egypt);
        // Folder 2 has no progress, so a true answer here would mean that the per-folder query
        // looks at other folders as well.
        EXPECT_FALSE(fileIsCradleCompletedForFolder(2));
    }
}

// ---- Settings ----

TEST_F(Folders, ASlotThatNeverHeldSettingsLoadsTheDefaults) {
    FxSave save = fixture::fxFreshSave();
    // Both volumes and the option word have to be 0 for a slot to be taken as one without
    // settings. Zero options beside a non-zero volume are real settings, as the last row of the
    // next test shows.
    save.positions[1]->musicVolume = save.positions[1]->effectsVolume = 0;
    save.positions[1]->options = 0;
    ASSERT_TRUE(folder_.load(save));
    // Moved away from the defaults first, so that the values read back show that the load set
    // them.
    set_mTrack2Vol(100);
    set_cur_player_look_vertical_inverted(1);
    cur_player_set_autoaim(0);
    cur_player_set_aim_control(1);
    cur_player_set_sight_onscreen_control(0);
    cur_player_set_screen_setting(2);
    set_screen_ratio(1);
    fileLoadSettingsForFolder(1);
    EXPECT_EQ(get_mTrack2Vol(), 32767);
    EXPECT_EQ(get_cur_player_look_vertical_inverted(), 0);
    EXPECT_EQ(cur_player_get_autoaim(), 1);
    EXPECT_EQ(cur_player_get_aim_control(), 0);
    EXPECT_EQ(cur_player_get_sight_onscreen_control(), 1);
    EXPECT_EQ(cur_player_get_lookahead(), 1);
    EXPECT_EQ(cur_player_get_ammo_onscreen_setting(), 1);
    EXPECT_EQ(cur_player_get_screen_setting(), 0);
    EXPECT_EQ(get_screen_ratio(), 0);
}

TEST_F(Folders, OptionsAndVolumesLoadFromTheirBits) {
    const struct {
        const char* what;
        uint8_t music;
        uint16_t options;
        // The volume byte b becomes (b << 7) + (b >> 1), which spreads 0 to 255 over 0 to 32767.
        // 0x24 gives 0x1200 + 0x12 = 0x1212, 0x10 gives 0x800 + 8 = 0x808, and 0xFF gives 32640 +
        // 127 = 32767. In the option word, 0x40 is wide and 0x800 is cinema, which wins when both
        // are set. 0x0039 differs from the default 0x003A in two bits: bit 0 inverts the look and
        // bit 1 is auto-aim.
        int32_t volume, inverted, autoaim, screen, ratio;
    } cases[] = {
        {"defaults", 0xFF, 0x003A, 32767, 0, 1, 0, 0},
        {"a volume of 0x24", 0x24, 0x003A, 0x1212, 0, 1, 0, 0},
        {"wide", 0xFF, 0x003A | 0x40, 32767, 0, 1, 1, 0},
        {"cinema", 0xFF, 0x003A | 0x800, 32767, 0, 1, 2, 0},
        {"both formats: cinema", 0xFF, 0x003A | 0x840, 32767, 0, 1, 2, 0},
        {"inverted, no auto-aim, 16:9", 0xFF, 0x0039 | 0x80, 32767, 1, 0, 0, 1},
        // Options 0 with a volume set: every option off, the volume from its byte.
        {"every option off", 0x10, 0, 0x808, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FxSave save = fixture::fxFreshSave();
        save.positions[0]->musicVolume = c.music;
        save.positions[0]->options = c.options;
        ASSERT_TRUE(folder_.load(save));
        // Loads for selected_folder_num, which the fixture has set to 0, the folder prepared
        // above.
        fileLoadSaveSettingsForSelectedFolder();
        EXPECT_EQ(get_mTrack2Vol(), c.volume);
        EXPECT_EQ(get_cur_player_look_vertical_inverted(), c.inverted);
        EXPECT_EQ(cur_player_get_autoaim(), c.autoaim);
        EXPECT_EQ(cur_player_get_screen_setting(), c.screen);
        EXPECT_EQ(get_screen_ratio(), c.ratio);
    }
}

TEST_F(Folders, TheControlStyleLoadsOnlyWithOnePlayer) {
    FxSave save = fixture::fxFreshSave();
    // The shift binds tighter than the or, so style 5 is moved into its own field before it joins
    // the default bits.
    save.positions[0]->options = savefmt::kDefaultOptions | 5 << savefmt::kOptControlStyleShift;
    ASSERT_TRUE(folder_.load(save));
    ASSERT_TRUE(testsupport::freshPool());
    for (int players : {1, 2}) {
        SCOPED_TRACE(players);
        reset_play_data_ptrs();
        init_player_data_ptrs_construct_viewports(players);
        set_cur_player(0);
        // 3 is neither of the expected results. With one player the saved 5 replaces it; with two
        // players the style reads 0, so neither the saved style nor the earlier one is kept.
        cur_player_set_control_type(3);
        fileLoadSettingsForFolder(0);
        EXPECT_EQ(cur_player_get_control_type(), players == 1 ? 5 : 0);
    }
    // The player pointers are global, so they are dropped here and the next test does not start
    // with two players.
    reset_play_data_ptrs();
}

TEST_F(Folders, SavedSettingsSetTheirBits) {
    const struct {
        const char* what;
        int32_t screen, ratio, style, volume;
        uint8_t music;
        uint16_t options;
    } cases[] = {
        {"defaults", 0, 0, 0, 32767, 0xFF, 0x003A},
        {"wide", 1, 0, 0, 32767, 0xFF, 0x003A | 0x40},
        {"cinema", 2, 0, 0, 32767, 0xFF, 0x003A | 0x800},
        {"16:9 and style 7", 0, 1, 7, 0x1234, 0x24, 0x003A | 0x80 | 0x700},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        cur_player_set_screen_setting(c.screen);
        set_screen_ratio(c.ratio);
        cur_player_set_control_type(c.style);
        set_mTrack2Vol(c.volume);
        // Starts from all zero bytes, so every bit found in the option word was set by the call.
        SaveSlot slot{};
        fileSaveSettingsForFolder(&slot);
        EXPECT_EQ(slot.bytes[savefmt::kMusicVolumeAt], c.music);
        EXPECT_EQ(slot.bytes[savefmt::kEffectsVolumeAt], 0xFF);
        // The option word is stored low byte first, whatever the byte order of the machine running
        // the test.
        EXPECT_EQ(slot.bytes[savefmt::kOptionsAt] | slot.bytes[savefmt::kOptionsAt + 1] << 8, c.options);
    }
}

TEST_F(Folders, StoringTheSettingsWritesOnlyWhatChanged) {
    ASSERT_TRUE(folder_.load());
    fileLoadSaveSettingsForSelectedFolder();
    const std::string file = folder_.file();
    // Despite its name, this call deletes nothing here. It stores the current options in the
    // selected folder if they differ from the folder's copy. They were just loaded from that copy,
    // so there is nothing to write.
    deleteCurrentSelectedFolder();
    EXPECT_TRUE(folder_.file() == file);
    EXPECT_EQ(livePosition(0), 0);

    cur_player_set_lookahead(0);
    deleteCurrentSelectedFolder();
    ASSERT_EQ(livePosition(0), 4);
    const SaveSlot disk = folder_.onDisk(4);
    // Only the low byte is compared; the look-ahead bit and the other default options all lie in
    // it.
    EXPECT_EQ(disk.bytes[savefmt::kOptionsAt], savefmt::kDefaultOptions & ~savefmt::kOptLookAhead);
    EXPECT_EQ(fileGetSaveFlagSlot(&disk), 1);
    EXPECT_EQ(fileGetSaveFlagDoReset(&saves[0]), 1);
    // Folders outside 0-3 are left alone.
    const std::string stored = folder_.file();
    // Look-ahead is turned back on so that the options differ from the stored copy again.
    // Otherwise the unchanged file could be explained by equal settings and not by the refused
    // folder number.
    cur_player_set_lookahead(1);
    fileClearSavefileForFolder(4);
    fileClearSavefileForFolder(-1);
    EXPECT_TRUE(folder_.file() == stored);
}

// The trace line goes to the effects trace, whose switch is read once per process.
void loadSettingsTraced() {
    testsupport::TempDir dir;
    const std::string path = (dir / "sfx.jsonl").string();
    // Has to be set before anything asks for the trace switch, which is why this runs in a fresh
    // child process: in the shared test process an earlier test may have read the switch already.
    setenv("HALVO_SFX_TRACE_JSONL", path.c_str(), 1);
    port_env_reset_for_tests();
    SaveFolder folder;
    FxSave save = fixture::fxFreshSave();
    save.positions[2]->musicVolume = save.positions[2]->effectsVolume = 0;
    save.positions[2]->options = 0;
    CHILD_CHECK(folder.load(save));
    fileLoadSettingsForFolder(2);
    std::string lines;
    for (const std::string& line : testsupport::linesWith(testsupport::readFile(path), "load_settings"))
        lines += line + "\n";
    // The raw values are those in the slot, all 0, while the volumes and options are the ones
    // applied. 58 is 0x3A, the default option word.
    CHILD_CHECK(lines == "{\"event\":\"load_settings\",\"folder\":2,\"raw_music\":0,\"raw_sfx\":0,\"music_vol\":32767,"
                         "\"sfx_vol\":32767,\"options\":58}\n");
    // The parent matches the whole error output against this one line, so a failed check, or any
    // other message, fails the test.
    std::fprintf(stderr, "traced\n");
}

TEST(FolderSettingsTrace, LoadingSettingsWritesOneTraceLine) { testsupport::runFresh(loadSettingsTraced, "^traced\n$"); }

// ---- The character choice and the copy a demo takes ----

TEST_F(Folders, TheCharacterChoiceReachesTheCopyOnlyWhenItDiffers) {
    ASSERT_TRUE(folder_.load());
    ASSERT_EQ(save_selected_tavo[1], 1u);
    std::string file = folder_.file();
    // The choice in memory is 1, the same as in folder 1's copy, so no write follows.
    fileUpdateSelectedTavoInSave(1);
    EXPECT_TRUE(folder_.file() == file);
    // The choice is changed in memory first; the call below then carries it into the selected
    // folder's copy, and the write goes to the free position 4.
    save_selected_tavo[1] = 3;
    selected_folder_num = 1;
    fileUpdateTavoInCurrentFolder();
    ASSERT_EQ(livePosition(1), 4);
    EXPECT_EQ(fileGetSelectedTavo(&saves[4]), 3);
    const SaveSlot disk = folder_.onDisk(4);
    EXPECT_EQ(fileGetSelectedTavo(&disk), 3);
    // The player's character does not follow it; resetting the choice touches only memory.
    EXPECT_EQ(fileGetTavoForCurrentFolder(), 0);
    // The snapshot is taken again because the character change above did alter the file.
    file = folder_.file();
    fileSetSelectedTavoTofolder(1);
    fileSetSelectedTavoTofolder(100);
    EXPECT_EQ(save_selected_tavo[1], 0u);
    EXPECT_TRUE(folder_.file() == file);
}

TEST_F(Folders, ADemoTakesTheCurrentFoldersCopyAndTheTimesFillOnlyInMemory) {
    FxSave save = fixture::fxFreshSave();
    save.positions[3]->times = {{2, 1, 45}};
    ASSERT_TRUE(folder_.load(save));
    selected_folder_num = 3;
    SaveSlot copy{};
    fileCopySaveForCurrentFolder(&copy);
    EXPECT_TRUE(bytesOf(copy) == bytesOf(saves[3]));
    const std::string file = folder_.file();
    // Fills the empty times with the 1023 mark and keeps the real 45. It changes the slot in
    // memory without writing it, so memory and device differ from here on.
    fileInitializeAllTimes(3);
    EXPECT_EQ(timeIn(3, 2, 1), 45);
    EXPECT_EQ(timeIn(3, 0, 0), 1023);
    EXPECT_EQ(timeIn(3, 19, 2), 1023);
    EXPECT_TRUE(folder_.file() == file);
}

// ---- Copy and erase ----

// A folder's copy with a time recorded.
FxSaveSlot withProgress(int32_t folder, int32_t character = -1, int32_t generation = 0) {
    // A character of -1 keeps the one the default slot has for that folder. The time of 77 at
    // stage 3 and the cheat bits 0 and 3 (0x9) are what the copy test looks for in the target.
    FxSaveSlot s = fixture::fxFolderSlot(folder, generation);
    if (character >= 0) s.character = character;
    s.times = {{3, 1, 77}};
    s.cheats = 0x9;
    return s;
}

TEST_F(Folders, CopyPutsAFolderIntoTheFirstWithoutProgress) {
    FxSave full = fixture::fxFreshSave();
    for (int32_t f = 0; f < 4; ++f) full.positions[size_t(f)] = withProgress(f);
    FxSave emptyTarget = fixture::fxFreshSave();
    emptyTarget.positions[0] = withProgress(0, 2, 1);
    FxSave missingTarget = emptyTarget;
    missingTarget.positions[1] = withProgress(1);
    const struct {
        const char* what;
        FxSave save;
        int32_t freed; // a folder whose copy is freed in memory first, -1 none
        // A result of 1 means copied. The refusals are -1 for a source without a copy, -2 for a
        // source without progress, -4 when every folder has progress and -5 for a number outside
        // folders 0 to 3.
        int32_t source, result, target, position;
        uint8_t flags; // the copy's byte 8
    } cases[] = {
        {"every folder has progress", full, -1, 0, -4, -1, -1, 0},
        {"a source without progress", fixture::fxFreshSave(), -1, 1, -2, -1, -1, 0},
        {"a source without a copy", emptyTarget, 0, 0, -1, -1, -1, 0},
        {"no such folder", emptyTarget, -1, 4, -5, -1, -1, 0},
        {"the replay folder", emptyTarget, -1, 100, -5, -1, -1, 0},
        // In place: the source's generation and character, the target's folder.
        {"a target with an empty copy", emptyTarget, -1, 0, 1, 1, 1, 0x49},
        // Through the write protocol: the first free position, generation 0.
        {"a target without a copy", missingTarget, 2, 0, 1, 2, 2, 0x42},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(folder_.load(c.save));
        // Has to follow the load, which fills the slots. Freeing folder 2 leaves positions 2 and 4
        // free, and the copy then takes 2, the lower one.
        if (c.freed >= 0) fileResetSave(fileGetSaveForFoldernum(c.freed));
        const std::string file = folder_.file();
        const int32_t count = port_save_copy_count;
        // Set to 3 for both possible targets, so that the 0 expected later shows that the copy
        // resets the target's choice.
        save_selected_tavo[1] = save_selected_tavo[2] = 3;
        fileCopyFolderToFirstFree(c.source);
        // The counter and the other port_save_copy values report every attempt, refused ones
        // included.
        EXPECT_EQ(port_save_copy_count, count + 1);
        EXPECT_EQ(port_save_copy_source, c.source);
        EXPECT_EQ(port_save_copy_result, c.result);
        EXPECT_EQ(port_save_copy_target, c.target);
        if (c.result != 1) {
            EXPECT_TRUE(folder_.file() == file);
            continue;
        }
        ASSERT_EQ(livePosition(c.target), c.position);
        const SaveSlot disk = folder_.onDisk(c.position);
        EXPECT_TRUE(bytesOf(disk) == bytesOf(saves[c.position]));
        EXPECT_EQ(disk.bytes[savefmt::kFlagsAt], c.flags);
        EXPECT_EQ(fileGetSaveStageDifficultyTime(&disk, 3, 1), 77);
        EXPECT_TRUE(fileGetIsCheatUnlocked(&disk, 3));
        EXPECT_EQ(save_selected_tavo[c.target], 0u);
        // The source folder keeps its own live copy in position 0: the operation duplicates a
        // folder and does not move it.
        EXPECT_EQ(livePosition(c.source), 0);
    }
}

TEST_F(Folders, EraseResetsAFolderWithProgressInPlace) {
    FxSave save = fixture::fxFreshSave();
    // Character 1 and generation 3 both differ from the default slot, so the byte comparison at
    // the end shows that erasing resets them along with the times and cheats.
    save.positions[2] = withProgress(2, 1, 3);
    ASSERT_TRUE(folder_.load(save));
    ASSERT_EQ(save_selected_tavo[2], 1u);
    const struct {
        int32_t folder, result;
    } cases[] = {{1, 0}, {4, 0}, {-1, 0}, {2, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        const std::string file = folder_.file();
        const int32_t count = port_save_delete_count;
        fileDeleteSaveForFolder(c.folder);
        EXPECT_EQ(port_save_delete_count, count + 1);
        EXPECT_EQ(port_save_delete_folder, c.folder);
        EXPECT_EQ(port_save_delete_result, c.result);
        if (!c.result) {
            EXPECT_TRUE(folder_.file() == file);
        }
    }
    // Byte 8 = folder x 33, the rest the default slot, sealed; the position is kept.
    const auto fresh = fixture::fxSaveSlotBytes(fixture::fxFolderSlot(2));
    EXPECT_TRUE(bytesOf(folder_.onDisk(2)) == std::string(fresh.begin(), fresh.end()));
    EXPECT_EQ(folder_.onDisk(2).bytes[savefmt::kFlagsAt], 66);
    EXPECT_EQ(livePosition(2), 2);
    EXPECT_EQ(save_selected_tavo[2], 0u);
}

// ---- The K44 modifiers ----

TEST_F(Folders, TheK44ModifiersReadTheCrossedSlidersOnlyOnTheK44Difficulty) {
    // Four different values, so that a swapped slider shows. The damage modifier returns 3, the
    // accuracy slider, and the accuracy modifier returns 4, the damage slider. On other
    // difficulties the sliders are ignored and the neutral values apply: 0 for reaction and 1 for
    // the rest.
    slider_K44_mode_reaction = 0.5f;
    slider_K44_mode_health = 2.0f;
    slider_K44_mode_accuracy = 3.0f;
    slider_K44_mode_damage = 4.0f;
    const struct {
        int32_t difficulty;
        float reaction, health, damage, accuracy;
    } cases[] = {{3, 0.5f, 2.0f, 3.0f, 4.0f}, {2, 0.0f, 1.0f, 1.0f, 1.0f}, {0, 0.0f, 1.0f, 1.0f, 1.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.difficulty);
        lvlSetSelectedDifficulty(c.difficulty);
        EXPECT_EQ(get_K44_reaction_speed(), c.reaction);
        EXPECT_EQ(get_K44_health_mod(), c.health);
        EXPECT_EQ(get_K44_damage_mod(), c.damage);
        EXPECT_EQ(get_K44_accuracy_mod(), c.accuracy);
    }
    // The sliders are globals that the fixture's reset does not touch, so the test puts the
    // neutral values back itself.
    slider_K44_mode_reaction = 0.0f;
    slider_K44_mode_health = slider_K44_mode_accuracy = slider_K44_mode_damage = 1.0f;
}

// ---- A mission end in the fixture stage ----

class StageMissionEnd : public ::testing::Test {
protected:
    // The image is booted once for the whole suite, while each test gets a fresh stage in SetUp.
    static void SetUpTestSuite() { ASSERT_EQ(testsupport::bootImage(testsupport::standardImage()), ""); }
    void SetUp() override {
        ASSERT_TRUE(lvtest::freshStage());
        pcCommandLineReset();
    }
    void TearDown() override {
        pcCommandLineReset();
        g_pcDirectBootLevelActive = 0;
        g_MainStageNum = -1;
        briefingpage = -1;
        mission_timer = 0;
        lvlSetSelectedDifficulty(0);
        // Unloading the text may print messages; they are captured and dropped to keep the test
        // output readable.
        testing::internal::CaptureStderr();
        lvlUnloadStageTextData();
        testing::internal::GetCapturedStderr();
    }
};

TEST_F(StageMissionEnd, ReturningToTheTitleRecordsTheStagesTimeInTheFile) {
    SaveFolder folder;
    ASSERT_TRUE(folder.load());
    // The start request stands in for the command line: init_menus_or_reset reads it and makes the
    // fixture stage the current one without going through the menus.
    g_pcStartRequest.level = lvtest::kFixtureStage;
    g_pcStartRequest.difficulty = 1;
    init_menus_or_reset();
    ASSERT_EQ(g_MainStageNum, lvtest::kFixtureStage);
    lvtest::prepareStageLoad(lvtest::kFixtureStage, 1);
    lvlStageLoad(lvtest::kFixtureStage);
    // The objective: collect the key (tag 0) and destroy the plain object (tag 1).
    set_cur_player(0);
    // Checked before anything is done, so that the later 1 is known to come from the two steps in
    // between.
    EXPECT_EQ(objectiveIsAllComplete(), 0);
    ObjectRecord* key = objFindByTagId(0);
    ObjectRecord* plain = objFindByTagId(1);
    ASSERT_NE(key, nullptr);
    ASSERT_NE(plain, nullptr);
    // The key goes straight into the inventory, with no walk to it. The current player has to be
    // set before this, since the inventory is per player.
    ASSERT_TRUE(tavoinvAddPropToInv(objGetProp(key)));
    testing::internal::CaptureStderr();
    maybe_detonate_object(plain, 1000.0f, nullptr, 4, 0);
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(objectiveIsAllComplete(), 1);
    // Set last, just before leaving, so that nothing earlier in the test can change it. 7530 ticks
    // divided by 60 is 125.5, stored as 125.
    mission_timer = 125 * 60 + 30;
    // Leaving for the title is what triggers the recording; the test does not call the mission end
    // itself.
    bossReturnTitleStage();
    EXPECT_EQ(g_MainStageNum, 90);
    // Stage index 1 in folder 0's new copy, on disk.
    ASSERT_EQ(livePosition(0), 4);
    const SaveSlot disk = folder.onDisk(4);
    EXPECT_EQ(fileGetSaveStageDifficultyTime(&disk, 1, 1), 125);
    EXPECT_EQ(fileGetSaveStageDifficultyTime(&disk, 1, 0), 1023);
    // The harder difficulty stays 0, with no time and no mark, because a completed run marks
    // downwards only.
    EXPECT_EQ(fileGetSaveStageDifficultyTime(&disk, 1, 2), 0);
}

} // namespace
