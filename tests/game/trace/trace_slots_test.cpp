// The state trace's stage slots: the objectives' three arrays from objective 0, the alarm, the save
// folders with the front end's copy and erase counters, the demo snapshot with its empty texts, and
// which slots each line carries on a stage and on the title.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "game/boss/boss.h"
#include "game/chr/chr.h"
#include "game/clock/clock.h"
#include "game/file/file.h"
#include "game/front/front.h"
#include "game/front/front_rules.h"
#include "game/lv/lv.h"
#include "game/objective/objective.h"
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "game/setup/setup.h"
#include "game/trace/trace.h"
#include "game/trace/trace_local.h"
#include "platform/diag/diag.h"
#include "platform/diag/diag_local.h"
#include "platform/rom/rom.h"
#include "support/prop_stage.h"
#include "support/save_folder.h"
#include "support/switches.h"
#include "tools/fixture/fixture_setup.h"
#include "tools/fixture/fixture_stage.h"

namespace {

using nlohmann::ordered_json;
using Words = std::vector<uint32_t>;

// A slot is "key":{...}, -- its object, parsed.
ordered_json stageSlotJson(const std::string& slot, const char* key) {
    // The slot is a fragment of a larger line and not JSON by itself, so the key in front and the
    // comma behind have to come off before parsing. With key obj the head is the 6 characters
    // "obj": including both quotes and the colon.
    const std::string head = std::string("\"") + key + "\":";
    // Searching backwards from position 0 can only match at the very start, which makes this a
    // prefix test. The checks are EXPECT because an ASSERT cannot be used in a function that
    // returns a value.
    EXPECT_EQ(slot.rfind(head, 0), 0u) << slot;
    EXPECT_EQ(slot.back(), ',') << slot;
    // The length leaves out the head and the one trailing comma: for "obj":{"count":0}, that is 18
    // - 6 - 1 = 11 characters, the object alone.
    return ordered_json::parse(slot.substr(head.size(), slot.size() - head.size() - 1));
}

// The parsed object keeps its members in the order of the text, so comparing this list checks the
// order in which the trace writes them as well as their names.
std::vector<std::string> slotKeys(const ordered_json& j) {
    std::vector<std::string> out;
    for (const auto& item : j.items()) out.push_back(item.key());
    return out;
}

// The tests write the game's globals directly, so SetUp starts from a reset game and TearDown puts
// back idle values. Any further global a test changes has to be restored by that test or added to
// TearDown.
class TraceStageSlots : public ::testing::Test {
protected:
    // Owned by the fixture and filled by loadObjectives. It stays null in tests that load no
    // setup, where freeing it does nothing. A second load within one test would lose the first
    // buffer.
    uint8_t* file = nullptr;

    void SetUp() override {
        gameReset();
        lvlSetSelectedDifficulty(0);
    }
    void TearDown() override {
        // The arrays made by the conversion go first, while the file they were made from still
        // exists.
        setupFreeConvertedArrays();
        std::free(file);
        objectiveReset();
        alarm_timer = 0;
        // Counts rest at 0, but results and folder numbers rest at -1, because 0 is itself a valid
        // folder.
        port_save_copy_count = port_save_delete_count = 0;
        port_save_copy_result = port_save_copy_source = port_save_copy_target = -1;
        port_save_delete_result = port_save_delete_folder = -1;
    }

    // A setup whose object list ends with `records`, registered as the placing pass does.
    void loadObjectives(const std::vector<Words>& records) {
        something_with_stage_objectives();
        fixture::FxSetupOptions o;
        o.extraPropDefs = records;
        const std::vector<uint8_t> bytes = fixture::fxSetupBytes(o);
        // The conversion gets a writable buffer that outlives this function, whereas the vector
        // ends with it. The buffer comes from malloc to match the free in TearDown.
        file = static_cast<uint8_t*>(std::malloc(bytes.size()));
        std::memcpy(file, bytes.data(), bytes.size());
        // Capturing covers both conversion and registration, so the complaint about a refused
        // objective stays out of the test's output. The text is dropped here; the test on the
        // loaded stage is the one that checks its wording.
        testing::internal::CaptureStderr();
        setupConvertFile(file, uint32_t(bytes.size()));
        // Records differ in length and sizepropdef counts in 32-bit words, hence the step through
        // a uint32_t pointer: a size of 4 moves on by 16 bytes. Type 48 ends the list, and without
        // it the walk would run past the records.
        for (PropDef* p = g_CurrentSetup.propDefs; p->type != 48;
             p = reinterpret_cast<PropDef*>(reinterpret_cast<uint32_t*>(p) + sizepropdef(p)))
            if (p->type == 23) add_ptr_to_objective(reinterpret_cast<ObjectiveRecord*>(p));
        testing::internal::GetCapturedStderr();
    }
};

TEST_F(TraceStageSlots, ObjectivesListTheirStatusesTextsAndDifficultiesFromObjectiveZero) {
    std::vector<Words> records;
    // Eleven records: the objective module keeps ten, so the eleventh is refused and never listed.
    for (int32_t i = 0; i <= 10; ++i) {
        // Text and difficulty both follow from the index, so an entry in the wrong place shows:
        // objective 4 gets text 45004 and difficulty 4 % 3 = 1.
        records.push_back(fixture::fxObjectiveWords(i, 45000 + uint32_t(i), int8_t(i % 3)));
        // A record of type 24 follows each objective, so the walk in loadObjectives has to step
        // over records that it does not register.
        records.push_back({fixture::fxPropDefHead(24)});
    }
    loadObjectives(records);
    // Stops the test if registration itself went wrong, since the array checks below would then
    // say nothing about the trace.
    ASSERT_EQ(objectiveGetCount(), 10);
    char buf[TRACE_OBJ_JSON_BYTES];
    const ordered_json j = stageSlotJson(traceBuildObjectivesJson(buf, sizeof buf), "obj");
    EXPECT_EQ(slotKeys(j), (std::vector<std::string>{"count", "all_complete", "flags", "statuses", "text_ids",
                                                 "difficulties"}));
    EXPECT_EQ(j["count"], 10);
    // Comparing the dumped text checks length, values and order at once, and an eleventh entry of
    // 45010 would fail it.
    EXPECT_EQ(j["text_ids"].dump(), "[45000,45001,45002,45003,45004,45005,45006,45007,45008,45009]");
    EXPECT_EQ(j["difficulties"].dump(), "[0,1,2,0,1,2,0,1,2,0]");
    // The expected statuses are asked from the objective module when the test runs. This proves
    // that the trace reports the live status of each index in order, without fixing what any
    // status is.
    std::string statuses = "[";
    for (int32_t i = 0; i < 10; ++i) statuses += (i ? "," : "") + std::to_string(get_status_of_objective(i));
    EXPECT_EQ(j["statuses"].dump(), statuses + "]");
    EXPECT_EQ(j["all_complete"], objectiveIsAllComplete());
}

// Takes the eleven objectives through the stage load instead of the fixture's own walk over the
// records, so the refusal and its message come from the real path.
TEST(TraceStageSlotsLoaded, ElevenObjectivesOfTheStageListTheTenItKeeps) {
    fixture::Image img = testsupport::standardImage();
    ASSERT_TRUE(fixture::fxPutStageSetups(img, fixture::fxManyObjectivesStageSetup(), fixture::fxStageMpSetup()))
        << img.error;
    ASSERT_EQ(testsupport::propStageBoot(img), "");
    // The load returns its messages as text. The refused eleventh objective must be named there,
    // yet the load has to go on far enough for the ten others to be listed.
    const std::string err = testsupport::propStageLoad(1);
    EXPECT_NE(err.find("objective index 10 is outside 0-9"), std::string::npos) << err;
    char buf[TRACE_OBJ_JSON_BYTES];
    const ordered_json j = stageSlotJson(traceBuildObjectivesJson(buf, sizeof buf), "obj");
    EXPECT_EQ(j["count"], 10);
    for (const char* key : {"statuses", "text_ids", "difficulties"}) EXPECT_EQ(j[key].size(), 10u) << key;
    // This test has no fixture to tidy up after it, so it releases the ROM itself.
    platformReleaseRom();
}

TEST_F(TraceStageSlots, NoObjectivesGiveEmptyArraysAndTheStageFlags) {
    // An empty list still goes through conversion and registration, so the count of 0 comes from a
    // loaded setup.
    loadObjectives({});
    const uint32_t savedFlags = objectiveregisters1;
    // With the top bit set, a signed or shortened print of the flags would differ from the
    // expected eight hex digits.
    objectiveregisters1 = 0x80000005u;
    char buf[TRACE_OBJ_JSON_BYTES];
    // The whole text is compared, so the arrays must be present as [] and not left out. With
    // nothing to complete, all_complete is 1.
    EXPECT_STREQ(traceBuildObjectivesJson(buf, sizeof buf),
                 R"("obj":{"count":0,"all_complete":1,"flags":"0x80000005","statuses":[],"text_ids":[],)"
                 R"("difficulties":[]},)");
    objectiveregisters1 = savedFlags;
}

TEST_F(TraceStageSlots, SlotsThatDoNotFitAreLeftOutWhole) {
    // Too small even for the objectives' empty form, which needs 33 characters just to reach the
    // end of all_complete. The builders must then return an empty text, because a slot cut in the
    // middle would make the whole line unreadable as JSON.
    char buf[24];
    EXPECT_STREQ(traceBuildObjectivesJson(buf, sizeof buf), "");
    EXPECT_STREQ(traceBuildSaveJson(buf, sizeof buf), "");
    EXPECT_STREQ(traceBuildRamromJson(buf, sizeof buf), "");
}

TEST_F(TraceStageSlots, AlarmShowsItsStateAndTimer) {
    alarm_timer = 1234;
    char buf[TRACE_ALARM_JSON_BYTES];
    // Only the timer is a fixed number; the active flag is compared with what alarmIsActive says
    // at that moment. The closing comma belongs to the slot.
    EXPECT_STREQ(traceBuildAlarmJson(buf, sizeof buf),
                 (std::string(R"("alarm":{"active":)") + (alarmIsActive() ? "1" : "0") + R"(,"timer":1234},)").c_str());
}

TEST_F(TraceStageSlots, SaveShowsTheFourFoldersAndTheCopyAndEraseBookkeeping) {
    // Folder 1 has five stages done at difficulty 1: its level and difficulty differ.
    testsupport::SaveFolder folder;
    fixture::FxSave save = fixture::fxFreshSave();
    for (int32_t stage = 0; stage <= 4; ++stage) save.positions[1]->times.push_back({stage, 1, 100});
    ASSERT_TRUE(folder.load(save));
    // Values differ within the copy group (2, 1, 3, -4) and within the erase group (5, 2, 1), so
    // two members swapped inside a group are noticed. The -4 also shows that a negative result
    // keeps its sign.
    port_save_copy_count = 2;
    port_save_copy_source = 1;
    port_save_copy_target = 3;
    port_save_copy_result = -4;
    port_save_delete_count = 5;
    port_save_delete_folder = 2;
    port_save_delete_result = 1;
    char buf[TRACE_SAVE_JSON_BYTES];
    const ordered_json j = stageSlotJson(traceBuildSaveJson(buf, sizeof buf), "save");
    EXPECT_EQ(slotKeys(j), (std::vector<std::string>{"valid", "level", "difficulty", "copy_count", "copy_source",
                                                 "copy_target", "copy_result", "delete_count", "delete_folder",
                                                 "delete_result"}));
    for (int32_t f = 0; f < 4; ++f) {
        SCOPED_TRACE(f);
        // Starting at -1 keeps the comparison defined should the call leave a folder's values
        // unwritten.
        int32_t stage = -1, difficulty = -1;
        fileGetHighestStageDifficultyCompletedForFolder(f, &stage, &difficulty);
        EXPECT_EQ(j["valid"][f], fileGetSaveForFoldernum(f) ? 1 : 0);
        EXPECT_EQ(j["level"][f], stage);
        EXPECT_EQ(j["difficulty"][f], difficulty);
        if (f == 1) {
            // Guards the test data: if the two were equal in every folder, a trace that swapped
            // level and difficulty would still pass.
            EXPECT_NE(stage, difficulty) << "a folder whose level and difficulty differ";
        }
    }
    // The loop reads four entries and would not notice a fifth, so the length is checked
    // separately.
    EXPECT_EQ(j["valid"].size(), 4u);
    EXPECT_EQ(j["copy_count"], 2);
    EXPECT_EQ(j["copy_source"], 1);
    EXPECT_EQ(j["copy_target"], 3);
    EXPECT_EQ(j["copy_result"], -4);
    EXPECT_EQ(j["delete_count"], 5);
    EXPECT_EQ(j["delete_folder"], 2);
    EXPECT_EQ(j["delete_result"], 1);
}

TEST_F(TraceStageSlots, RamromWithoutADemoWritesItsEmptyTextsAndEveryMember) {
    char buf[TRACE_RAMROM_JSON_BYTES];
    const ordered_json j = stageSlotJson(traceBuildRamromJson(buf, sizeof buf), "ramrom");
    // The member list is the same without a demo, so a reader of the trace can rely on every key
    // being there.
    EXPECT_EQ(slotKeys(j), (std::vector<std::string>{"active", "playback_pending", "demo_related", "recording", "symbol",
                                                 "stage", "difficulty", "size_cmds", "total_time", "file_size",
                                                 "base_offset", "cursor_offset", "input_stream_offset", "block", "rng",
                                                 "stop"}));
    EXPECT_EQ(j["active"], 0);
    EXPECT_EQ(j["recording"], 0);
    EXPECT_EQ(j["symbol"], "");
    EXPECT_EQ(j["stop"]["reason"], "");
    EXPECT_EQ(slotKeys(j["block"]), (std::vector<std::string>{"count", "speedframes", "randseed", "check"}));
    EXPECT_EQ(slotKeys(j["rng"]),
              (std::vector<std::string>{"call_count", "call_base", "calls_since_restore", "restored_seed", "seed_low"}));
    EXPECT_EQ(j["stop"].size(), 11u);
    // Two characters for 0x and sixteen hex digits make 18, the full width of a 64-bit seed even
    // when its leading digits are zero.
    EXPECT_EQ(j["rng"]["restored_seed"].get<std::string>().size(), 18u);
}

// The tracked chr on the fixture stage, whose guard is chr 1.
class TraceTrack : public ::testing::Test {
protected:
    void SetUp() override {
        // Switches left over from outside the test would pick another chr to follow, so both are
        // cleared before the stage starts and again afterwards.
        testsupport::clearSwitches({"HALVO_TRACE_CHRNUM", "HALVO_GUARD_ORACLE_TRACE"});
        ASSERT_EQ(testsupport::propStageBoot(), "");
        testsupport::propStageLoad(1);
        set_cur_player(0);
        ASSERT_NE(g_CurrentPlayer, nullptr);
        guard_ = chrFindByLiteralId(fixture::fxstage::kGuardChrnum);
        ASSERT_NE(guard_, nullptr);
        ASSERT_NE(guard_->prop, nullptr);
        savedTimer_ = g_GlobalTimer;
        // Far enough from 0 that a stamp of some hundred ticks ago stays positive: 10000 - 599 =
        // 9401. A stamp of 0 means that it never happened.
        g_GlobalTimer = 10000;
    }
    void TearDown() override {
        g_GlobalTimer = savedTimer_;
        s_traceScanNearestChr = nullptr;
        testsupport::clearSwitches({"HALVO_TRACE_CHRNUM", "HALVO_GUARD_ORACLE_TRACE"});
    }
    // The text lives in one static buffer, so each call overwrites the previous result. Null means
    // that the line carries no track slot.
    static const char* track() {
        static char buf[TRACE_TRACK_JSON_BYTES];
        return traceBuildTrackJson(buf, sizeof buf);
    }

    // Belongs to the loaded stage; the fixture only borrows it.
    ChrRecord* guard_ = nullptr;
    int32_t savedTimer_ = 0;
};

TEST_F(TraceTrack, TheNamedChrOrTheScannedGuardIsFollowed) {
    const struct {
        const char* what;
        const char* chrnum; // HALVO_TRACE_CHRNUM
        const char* oracle; // HALVO_GUARD_ORACLE_TRACE
        bool guardScanned;
        const char* expected; // null: no slot; "full:N": the full form with source N
        bool atListEnd = false; // the guard stands at the last byte of the built-in dead list
    } cases[] = {
        {"a number no slot holds", "777", nullptr, false, R"("track":{"chrnum":777,"source":0,"present":0},)"},
        {"neither a number nor an oracle path", nullptr, nullptr, true, nullptr},
        {"an oracle path without a guard", nullptr, "oracle.jsonl", false,
         R"("track":{"chrnum":-1,"source":0,"present":0},)"},
        {"an oracle path and the scan's guard", nullptr, "oracle.jsonl", true, "full:1"},
        {"the guard's number", "1", nullptr, false, "full:0"},
        {"the guard's number wins over the scan", "1", "oracle.jsonl", true, "full:0"},
        {"the guard at its list's last byte", "1", nullptr, false, "full:0", true},
    };
    uint8_t* const savedList = guard_->ailist;
    const uint16_t savedOffset = guard_->aioffset;
    uint8_t* const dead = ailistFindById(1);
    ASSERT_NE(dead, nullptr);
    // Six bytes give offsets 0 to 5, so the row that places the guard at offset 5 has a command
    // there but no argument byte after it. The assertion keeps that 5 honest if the list changes.
    ASSERT_EQ(chraiListExtent(dead), 6u);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // List, offset, both switches and the scanned guard are set on every pass, so nothing
        // carries over from the row before.
        guard_->ailist = c.atListEnd ? dead : savedList;
        guard_->aioffset = c.atListEnd ? 5 : savedOffset;
        testsupport::setSwitch("HALVO_TRACE_CHRNUM", c.chrnum);
        testsupport::setSwitch("HALVO_GUARD_ORACLE_TRACE", c.oracle);
        s_traceScanNearestChr = c.guardScanned ? guard_ : nullptr;
        const char* text = track();
        // No slot at all is a different outcome from a slot with present 0, which says that a chr
        // was asked for but not found.
        if (!c.expected) {
            EXPECT_EQ(text, nullptr);
            continue;
        }
        ASSERT_NE(text, nullptr);
        if (std::strncmp(c.expected, "full:", 5) != 0) {
            EXPECT_STREQ(text, c.expected);
            continue;
        }
        const ordered_json j = stageSlotJson(text, "track");
        EXPECT_EQ(j["chrnum"], 1);
        // The digit after full: is the expected source, 0 for the chr named by number and 1 for
        // the guard found by the scan.
        EXPECT_EQ(j["source"], std::atoi(c.expected + 5));
        EXPECT_EQ(j["present"], 1);
        EXPECT_EQ(slotKeys(j),
                  (std::vector<std::string>{"chrnum", "source", "present", "hidden", "hidden_bits", "chrflags", "alive",
                                            "flag_hidden", "flag_update_action", "bg_ai", "action", "alert", "sleep",
                                            "firecount", "shottavosum", "accuracyrating", "damage", "maxdamage",
                                            "padpreset", "dist_to_tavo", "pos", "floor", "react", "ai", "patrol",
                                            "room", "render", "held", "anim_frame", "anim_end", "anim_speed"}));
        EXPECT_EQ(slotKeys(j["held"]), (std::vector<std::string>{"right", "left", "hat"}));
        EXPECT_FLOAT_EQ(j["pos"][0].get<float>(), guard_->prop->pos.x);
        // The command is the list's own byte; the argument past the list's end reads as -1.
        EXPECT_EQ(j["ai"]["cmd"], guard_->ailist[guard_->aioffset]);
        if (c.atListEnd) EXPECT_EQ(j["ai"]["arg0"], -1);
        else EXPECT_EQ(j["ai"]["arg0"], guard_->ailist[guard_->aioffset + 1]);
    }
    guard_->ailist = savedList;
    guard_->aioffset = savedOffset;
}

TEST_F(TraceTrack, PatrolOnlyWhilePatrollingAndSensesRecentBelowSixHundredTicks) {
    testsupport::setSwitch("HALVO_TRACE_CHRNUM", "1");
    const uint8_t savedAction = guard_->action;
    const struct {
        const char* what;
        int32_t seenAgo, heardAgo;
        const char* react;
    } cases[] = {
        {"seen 599 ago", 599, 0, R"("seen_recent":1,"heard_recent":0,"seen_age":599,"heard_age":-1)"},
        {"seen 600 ago", 600, 0, R"("seen_recent":0,"heard_recent":0,"seen_age":600,"heard_age":-1)"},
        {"heard just now", 0, 1, R"("seen_recent":0,"heard_recent":1,"seen_age":-1,"heard_age":1)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // An age of 0 in the table writes a stamp of 0, meaning never, and the trace then reports
        // age -1. Seen 599 ago gives 10000 - 9401 = 599 and counts as recent, while 600 no longer
        // does.
        guard_->lastseetarget60 = c.seenAgo ? g_GlobalTimer - c.seenAgo : 0;
        guard_->lastheartarget60 = c.heardAgo ? g_GlobalTimer - c.heardAgo : 0;
        EXPECT_NE(std::string(track()).find(c.react), std::string::npos) << track();
    }
    // With any action but patrolling the patrol members must hold placeholders, -1 or 0.0,
    // whatever the guard's action data contains.
    guard_->action = uint8_t(ChrAction::STAND);
    EXPECT_EQ(stageSlotJson(track(), "track")["patrol"].dump(),
              R"({"mode":-1,"age":-1,"lastvisible":-1,"nextstep":-1,"forward":-1,"speed":0.0,"segdistdone":0.0,)"
              R"("segdisttotal":0.0})");
    guard_->action = uint8_t(ChrAction::PATROL);
    // The step appears in the trace as nextstep, and mode and age come from the travel part. The
    // four values differ, so a mix-up shows.
    guard_->act_patrol.step = 3;
    guard_->act_patrol.forward = 1;
    guard_->act_patrol.travel.mode = 2;
    guard_->act_patrol.travel.age = 40;
    const ordered_json patrol = stageSlotJson(track(), "track")["patrol"];
    EXPECT_EQ(patrol["nextstep"], 3);
    EXPECT_EQ(patrol["forward"], 1);
    EXPECT_EQ(patrol["mode"], 2);
    EXPECT_EQ(patrol["age"], 40);
    guard_->action = savedAction;
}

// Which slots the two lines carry, on the fixture stage with its player and on the title.
class TraceStageSlotLines : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::clearSwitches({"HALVO_TRACE_OBJECTIVES", "HALVO_TRACE_CHRNUM", "HALVO_GUARD_ORACLE_TRACE"});
        ASSERT_EQ(testsupport::propStageInPlay(), "");
    }
    void TearDown() override {
        // Leaves the title stage and unset menus behind, so that later tests do not find the game
        // in play.
        g_StageNum = LV_TITLE_STAGE;
        current_menu = gamemode = menu_update = maybe_prev_menu = -1;
        testsupport::clearSwitches({"HALVO_TRACE_OBJECTIVES", "HALVO_TRACE_CHRNUM", "HALVO_GUARD_ORACLE_TRACE"});
    }
};

TEST_F(TraceStageSlotLines, TheTitleCarriesSaveAndRamromAndAStageCarriesObjectivesOnlyWhenAsked) {
    const struct {
        const char* what;
        int32_t stage;
        const char* objectives; // HALVO_TRACE_OBJECTIVES
        bool obj, alarm;
    } cases[] = {
        {"title stage, objectives asked", LV_TITLE_STAGE, "1", false, false},
        {"stage", testsupport::kPropStage, nullptr, false, true},
        {"stage, objectives asked with 0", testsupport::kPropStage, "0", true, true},
    };
    static char full[TRACE_FULL_LINE_BYTES], flow[TRACE_FLOW_LINE_BYTES];
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::setSwitch("HALVO_TRACE_OBJECTIVES", c.objectives);
        g_StageNum = c.stage;
        TraceStateLine l;
        // The common members are gathered first and the full ones added to the same state, so both
        // lines below describe one and the same frame.
        traceGatherMembers(&l, -1);
        traceGatherFullMembers(&l);
        // The formatter returns the length it wrote, which sets the extent of the string.
        const std::string fullLine(full, traceFormatFullLine(l, full, sizeof full));
        const std::string flowLine(flow, traceFormatFlowLine(l, flow, sizeof flow));
        for (const std::string& line : {fullLine, flowLine}) {
            const ordered_json j = ordered_json::parse(line);
            EXPECT_EQ(j.contains("obj"), c.obj);
            EXPECT_TRUE(j.contains("save"));
            EXPECT_TRUE(j.contains("ramrom"));
            // No chr is followed because SetUp cleared both switches that could choose one.
            EXPECT_FALSE(j.contains("track"));
        }
        // The alarm needs a stage and the full line; the flow line leaves it out in every row.
        EXPECT_EQ(ordered_json::parse(fullLine).contains("alarm"), c.alarm);
        EXPECT_FALSE(ordered_json::parse(flowLine).contains("alarm"));
    }
}

} // namespace
