// Objectives over the fixture setup's object list: records registered the way the setup loader does,
// statuses from stage flags and event conditions, the status messages with their letters, the hooks,
// the briefing texts and the title stage's remembered statuses.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "formats/text_bank_format.h"
#include "game/boss/boss.h"
#include "game/chr/chr.h"
#include "game/lang/lang.h"
#include "game/lv/lv.h"
#include "game/obj/obj.h"
#include "game/objective/objective.h"
#include "game/player/player_local.h"
#include "game/setup/setup.h"
#include "game/stan/stan.h"
#include "support/hud_messages.h"
#include "support/switches.h"
#include "tests/game/obj/photo_scene.h"
#include "tools/fixture/fixture_setup.h"

namespace {

using namespace fixture;
using Words = std::vector<uint32_t>;

constexpr int32_t kStageObjective = 20, kTitle = 90;

Words objective(int32_t index, uint32_t text, int8_t difficulty = 0, uint8_t flags = 0) {
    // The defaults give an objective with difficulty 0 and no flags. Text ids used with it are
    // bank * 1024 + entry, so 45056 is entry 0 of bank 44 and 45099 is entry 43.
    return fxObjectiveWords(index, text, difficulty, flags);
}
// Closes the run of conditions that an objective record opens. Whatever follows it in the list
// belongs to no objective.
Words endObjective() { return {fxPropDefHead(24)}; }
// The single value word is a stage flag mask for types 26 and 27, and a tag id for types 25, 28
// and 29.
Words condition(uint8_t type, uint32_t value) { return fxOneWordRecord(type, value); }
// The word count of this and the next builders has to agree with sizepropdef, or the walk in
// load() would step into the middle of a record. The trailing words start at zero.
Words enterRoom(int32_t pad) { return {fxPropDefHead(32), uint32_t(pad), 0, 0}; }
Words deposit(int32_t id, int32_t pad) { return {fxPropDefHead(33), uint32_t(id), uint32_t(pad), 0, 0}; }
Words photograph(int32_t tag) { return {fxPropDefHead(30), uint32_t(tag), 0, 0}; }
Words briefing(int32_t page, uint32_t text) { return {fxPropDefHead(35), uint32_t(page), text, 0}; }
// The tag starts without an object. A test that needs one sets the record's obj itself after
// load().
Words tag(uint16_t id) { return fxTagWords(id, 0); }

// Bank 44 with the briefing defaults and the status words at 41-47.
const std::vector<std::string> kBank44 = [] {
    // Filling 0 to 40 with empty strings puts the first pushed text at entry 41 and "Failed" at
    // 47. Entry 0 stays empty on purpose: a briefing record with text id 45056 then shows how an
    // empty text is treated.
    std::vector<std::string> t(41, "");
    for (const char* s : {"BRIEFING PAGE 0", "BRIEFING PAGE 1", "MORE BRIEFING", "Objective", "Completed",
                          "Incomplete", "Failed"})
        t.push_back(s);
    return t;
}();

// Holds everything a loaded stage points to, so it lasts until TearDown. A test calls load()
// first, then changes stage flags or calls the hooks, and reads statuses. load() may be called
// several times in one test, each call replacing the stage before it.
class Objectives : public ::testing::Test {
protected:
    // Allocated with malloc in load(), owned by the fixture and freed by the next load() or by
    // TearDown.
    uint8_t* file = nullptr;
    std::vector<uint8_t> bank = textbankfmt::build(kBank44);
    // The pads of the loaded setup point at these, so they are members rather than locals of
    // load(). They get rooms 5, 6 and 7.
    StanTile tiles[3] = {};
    std::string err;

    void SetUp() override {
        testsupport::clearSwitches({"HALVO_DEBUG", "HALVO_TRACE_TILE_NAME"});
        gameReset();
        reset_play_data_ptrs(); // no players left from an earlier multiplayer stage
        stanDetermineEOF(nullptr, 0);
        stanLoadFile(nullptr);
        langSetBank(44, bank.data(), uint32_t(bank.size()));
        // The mask has every bit set, so no flag from an earlier test can complete or fail a
        // condition.
        chrUnsetStageFlags(nullptr, 0xFFFFFFFFu);
        lvlSetSelectedDifficulty(0);
        // At 0 the messages name an objective by a plain letter such as "a". At 1 the letter is
        // written as two bytes.
        j_text_trigger = 0;
    }
    void TearDown() override {
        // The converted arrays go before the file they were made from, the same order as in
        // load().
        setupFreeConvertedArrays();
        std::free(file);
        langSetBank(44, nullptr, 0);
        chrUnsetStageFlags(nullptr, 0xFFFFFFFFu);
        j_text_trigger = 0;
        // The stage number is put back to a mission before the reset. A test that ended on the
        // title stage would otherwise leave remembered statuses for the next one.
        g_StageNum = kStageObjective;
        something_with_stage_objectives();
    }

    // Loads a stage whose object list ends with `records`: the reset, the conversion, and the
    // registration calls of the placing pass. Pads 0 and 1 stand in rooms 5 and 6, bound pad 10000 in 7.
    void load(const std::vector<Words>& records, int32_t stage = kStageObjective) {
        // Set before the reset below, whose outcome depends on it: on the title stage the last
        // mission's statuses stay readable, on a mission stage they are dropped.
        g_StageNum = stage;
        something_with_stage_objectives();
        FxSetupOptions o;
        o.extraPropDefs = records;
        const std::vector<uint8_t> bytes = fxSetupBytes(o);
        // Releases what a previous load() in the same test left. On the first call file is null,
        // which free accepts.
        setupFreeConvertedArrays();
        std::free(file);
        // bytes is gone when this function returns, so the setup is converted from a copy that the
        // fixture keeps.
        file = static_cast<uint8_t*>(std::malloc(bytes.size()));
        std::memcpy(file, bytes.data(), bytes.size());
        // What the conversion prints is captured and dropped, so that err holds only lines from
        // the registration calls further down.
        testing::internal::CaptureStderr();
        setupConvertFile(file, uint32_t(bytes.size()));
        testing::internal::GetCapturedStderr();
        // A failed ASSERT leaves only load(), not the test that called it.
        ASSERT_NE(g_CurrentSetup.propDefs, nullptr);
        for (int i = 0; i < 3; ++i) tiles[i].room = uint8_t(5 + i);
        // Pad numbers from 10000 up name bound pads: 10000 is boundPads[0], and 10005 would be
        // boundPads[5]. Smaller numbers index pads directly.
        g_CurrentSetup.pads[0].stan = &tiles[0];
        g_CurrentSetup.pads[1].stan = &tiles[1];
        g_CurrentSetup.boundPads[0].pad.stan = &tiles[2];

        testing::internal::CaptureStderr();
        // Runs to the type 48 record that ends the list. sizepropdef counts 32-bit words, which is
        // why the pointer is stepped as uint32_t and not as bytes.
        for (PropDef* p = g_CurrentSetup.propDefs; p->type != 48;
             p = reinterpret_cast<PropDef*>(reinterpret_cast<uint32_t*>(p) + sizepropdef(p))) {
            // Registration follows list order, and lookups depend on it: the last tag or briefing
            // page registered is found first. Types without a case are only stepped over, and flag
            // conditions 26 and 27 take effect without a call here.
            switch (p->type) {
            case 22: set_parent_cur_tag_entry(reinterpret_cast<TagRecord*>(p)); break;
            case 23: add_ptr_to_objective(reinterpret_cast<ObjectiveRecord*>(p)); break;
            case 30: set_parent_cur_obj_photograph(reinterpret_cast<ObjectivePhotographRecord*>(p)); break;
            case 32: set_parent_cur_obj_enter_room(reinterpret_cast<ObjectiveEnterRoomRecord*>(p)); break;
            case 33: set_parent_cur_obj_deposited_in_room(reinterpret_cast<ObjectiveDepositRecord*>(p)); break;
            case 35: setup_briefing_text_entry_parent(reinterpret_cast<BriefingRecord*>(p)); break;
            default: break;
            }
        }
        // Read by the tests that expect an error line for a bad record.
        err = testing::internal::GetCapturedStderr();
    }

    int32_t messages() const { return testsupport::bottomMessageCount(0); }
    std::string lastMessage() const { return testsupport::lastBottomMessage(0); }
};

TEST_F(Objectives, StageWithoutObjectivesIsCompleteAndBriefsWithTheDefaults) {
    load({});
    EXPECT_EQ(objectiveGetCount(), 0);
    // Complete although slot 3 below reads incomplete: slots without a record are not counted
    // against the mission.
    EXPECT_EQ(objectiveIsAllComplete(), 1);
    EXPECT_EQ(get_text_for_objective(0), nullptr);
    // Indices outside 0 to 9 answer complete, while an index inside the range without a record
    // answers incomplete.
    EXPECT_EQ(get_status_of_objective(10), OBJECTIVE_COMPLETE);
    EXPECT_EQ(get_status_of_objective(-1), OBJECTIVE_COMPLETE);
    EXPECT_EQ(get_status_of_objective(3), OBJECTIVE_INCOMPLETE);
    // With no briefing records, pages 0, 1 and 2 fall back to entries 41, 42 and 43 of bank 44.
    EXPECT_STREQ(get_ptr_text_for_watch_breifing_page(0), "BRIEFING PAGE 0");
    EXPECT_STREQ(get_ptr_text_for_watch_breifing_page(1), "BRIEFING PAGE 1");
    EXPECT_STREQ(get_ptr_text_for_watch_breifing_page(2), "MORE BRIEFING");
}

TEST_F(Objectives, RecordsGiveTextsDifficultiesFlagsAndBriefingPages) {
    load({objective(0, 45099, 0, 1), endObjective(), objective(2, 45100, 2, 0x40), endObjective(),
          briefing(1, 45101), briefing(1, 45102), briefing(2, 45056)});
    // The count is the highest registered index plus one, not the number of records: indices 0 and
    // 2 give 3.
    EXPECT_EQ(objectiveGetCount(), 3);
    EXPECT_EQ(objectiveGetTextId(2), 45100);
    EXPECT_STREQ(get_text_for_objective(0), "MORE BRIEFING");
    EXPECT_EQ(get_difficulty_for_objective(2), 2);
    EXPECT_EQ(objectiveGetFlags(0), 1);
    EXPECT_EQ(objectiveGetFlags(2), 0x40);
    // Index 1 is the gap inside that count. It answers text id 0 and a null text, so a loop over
    // the count has to expect null.
    EXPECT_EQ(objectiveGetTextId(1), 0);
    EXPECT_EQ(get_text_for_objective(1), nullptr);
    // The last registered page 1 comes first; page 2's text is empty, so the default stands.
    EXPECT_STREQ(get_ptr_text_for_watch_breifing_page(1), "Incomplete");
    EXPECT_STREQ(get_ptr_text_for_watch_breifing_page(2), "MORE BRIEFING");
    EXPECT_STREQ(get_ptr_text_for_watch_breifing_page(0), "BRIEFING PAGE 0");
}

struct StatusCase {
    const char* name;
    // Placed in this order between the objective's head and its end record.
    std::vector<Words> conditions;
    uint32_t stageFlags;
    int32_t status;
};

TEST_F(Objectives, ConditionsLowerTheStatusAndFailureIsNeverTurnedBack) {
    // Any shared bit satisfies a flag mask: 0x6 against stage flags 0x4 completes. The two rows
    // that mix masks 0x4 and 0x2 in either order show that a failure stands whether it is read
    // first or last. A missing tag counts as success for destroy and drop, but as failure for
    // collect and photograph.
    const StatusCase cases[] = {
        {"no conditions", {}, 0, OBJECTIVE_COMPLETE},
        {"complete flags unset", {condition(26, 0x4)}, 0x1, OBJECTIVE_INCOMPLETE},
        {"complete flags set", {condition(26, 0x6)}, 0x4, OBJECTIVE_COMPLETE},
        {"fail flags then complete flags", {condition(27, 0x2), condition(26, 0x4)}, 0x6, OBJECTIVE_FAILED},
        {"complete flags then fail flags", {condition(26, 0x4), condition(27, 0x2)}, 0x2, OBJECTIVE_FAILED},
        {"fail flags unset", {condition(27, 0x2)}, 0x4, OBJECTIVE_COMPLETE},
        {"destroy: no such tag counts as destroyed", {condition(25, 9)}, 0, OBJECTIVE_COMPLETE},
        {"collect: no such tag fails", {condition(28, 9)}, 0, OBJECTIVE_FAILED},
        {"collect: a tag without its object fails", {tag(9), condition(28, 9)}, 0, OBJECTIVE_FAILED},
        {"drop: no such tag", {condition(29, 9)}, 0, OBJECTIVE_COMPLETE},
        {"photograph: no such tag fails", {photograph(9)}, 0, OBJECTIVE_FAILED},
        {"enter room not yet", {enterRoom(0)}, 0, OBJECTIVE_INCOMPLETE},
        {"deposit not yet", {deposit(3, 0)}, 0, OBJECTIVE_INCOMPLETE},
        {"key analyser off", {{fxPropDefHead(34)}}, 0, OBJECTIVE_INCOMPLETE},
        {"no effect", {{fxPropDefHead(31)}}, 0, OBJECTIVE_COMPLETE},
    };
    for (const StatusCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Words> records = {objective(0, 0)};
        records.insert(records.end(), c.conditions.begin(), c.conditions.end());
        // Without this end record the trailing fail condition would be read as part of objective
        // 0. With stage flags 0x4 it would turn "complete flags set" into a failure.
        records.push_back(endObjective());
        // A condition behind the end belongs to no objective.
        records.push_back(condition(27, 0xFFFFFFFFu));
        load(records);
        // The cases share one fixture, so the previous row's flags are cleared before this row's
        // are set.
        chrUnsetStageFlags(nullptr, 0xFFFFFFFFu);
        chrSetStageFlags(nullptr, c.stageFlags);
        EXPECT_EQ(get_status_of_objective(0), c.status);
        EXPECT_EQ(objectiveGetStatus_WEAK(0), c.status);
        // With a single objective at the lowest difficulty, the whole mission is complete exactly
        // when that objective is.
        EXPECT_EQ(objectiveIsAllComplete(), c.status == OBJECTIVE_COMPLETE ? 1 : 0);
    }
}

TEST_F(Objectives, MessagesNameAnApplyingObjectiveByItsLetter) {
    load({objective(0, 0), condition(26, 0x1), endObjective(), objective(1, 0, 2), condition(26, 0x8), endObjective(),
          objective(2, 0), condition(26, 0x2), condition(27, 0x10), endObjective()});
    // Objective 1 asks for difficulty 2, so at 1 it is left out of both the messages and the
    // lettering.
    lvlSetSelectedDifficulty(1);
    const int32_t before = messages();
    display_objective_status_text_on_status_change();
    EXPECT_EQ(messages(), before); // every status still 0

    chrSetStageFlags(nullptr, 0x1 | 0x8);
    display_objective_status_text_on_status_change();
    EXPECT_EQ(messages(), before + 1); // objective 1 does not apply at difficulty 1
    EXPECT_EQ(lastMessage(), "Objective a: Completed");

    // Objective 2 is announced as "b", not "c", because letters count only the objectives that
    // apply.
    chrSetStageFlags(nullptr, 0x2);
    display_objective_status_text_on_status_change();
    EXPECT_EQ(messages(), before + 2);
    EXPECT_EQ(lastMessage(), "Objective b: Completed");
    EXPECT_EQ(objectiveIsAllComplete(), 1);

    // Completion by flags is not kept: clearing the flag takes objective 0 back to incomplete, and
    // that change is announced too.
    chrUnsetStageFlags(nullptr, 0x1);
    display_objective_status_text_on_status_change();
    EXPECT_EQ(lastMessage(), "Objective a: Incomplete");

    j_text_trigger = 1;
    // Flag 0x2 is still set, so objective 2 meets its complete condition and its fail condition at
    // once, and the failure wins.
    chrSetStageFlags(nullptr, 0x10);
    display_objective_status_text_on_status_change();
    // In this form the letter is byte 0x80 followed by its position plus 26. Objective 2 is at
    // position 1, which gives 27.
    EXPECT_EQ(lastMessage(), std::string("Objective \x80") + char(1 + 26) + " Failed");
    EXPECT_EQ(objectiveIsAllComplete(), 0);

    // At difficulty 2 objective 1 applies again and holds the rest back.
    j_text_trigger = 0;
    chrSetStageFlags(nullptr, 0x1);
    // The flags are now 0x3, so objectives 0 and 2 are complete and only objective 1, waiting for
    // 0x8, can hold the mission back.
    chrUnsetStageFlags(nullptr, 0x10 | 0x8);
    lvlSetSelectedDifficulty(2);
    EXPECT_EQ(objectiveIsAllComplete(), 0);
}

TEST_F(Objectives, RoomAndDepositHooksCompleteTheirConditionsForGood) {
    load({objective(0, 0), deposit(3, 1), endObjective(), objective(1, 0), enterRoom(10000), endObjective()});
    // The hook takes the object id and the room it landed in, and both must match. Here the object
    // is right and the room wrong; the next call is the other way round.
    objectivestatusCheckDeposit(3, 5); // pad 1 stands in room 6
    objectivestatusCheckDeposit(4, 6); // another object
    EXPECT_EQ(get_status_of_objective(0), OBJECTIVE_INCOMPLETE);
    objectivestatusCheckDeposit(3, 6);
    EXPECT_EQ(get_status_of_objective(0), OBJECTIVE_COMPLETE);
    // A later deposit in the wrong room does not undo the condition, unlike one that follows stage
    // flags.
    objectivestatusCheckDeposit(3, 5);
    EXPECT_EQ(get_status_of_objective(0), OBJECTIVE_COMPLETE);

    objectivestatusCheckRoomEntered(6);
    EXPECT_EQ(get_status_of_objective(1), OBJECTIVE_INCOMPLETE);
    objectivestatusCheckRoomEntered(7); // bound pad 10000's room
    EXPECT_EQ(get_status_of_objective(1), OBJECTIVE_COMPLETE);
    EXPECT_EQ(objectiveIsAllComplete(), 1);
}

TEST_F(Objectives, RecordsNamingNothingAreSkippedWithALine) {
    // One objective index lies out of range, and pads 7 and 10005 do not exist in the setup.
    // Objective 1 also has a valid room condition, to show that a bad one beside it does not stop
    // it from being checked.
    load({objective(12, 0), endObjective(), objective(0, 0), enterRoom(7), endObjective(), objective(1, 0),
          deposit(3, 10005), enterRoom(0), endObjective()});
    EXPECT_NE(err.find("[OBJECTIVE] ERROR: objective index 12 is outside 0-9; skipped\n"), std::string::npos) << err;
    EXPECT_EQ(objectiveGetCount(), 2);
    // A bad pad is reported when a hook looks it up, not at registration, so these lines need a
    // capture of their own.
    testing::internal::CaptureStderr();
    objectivestatusCheckRoomEntered(5);
    objectivestatusCheckDeposit(3, 5);
    const std::string hooks = testing::internal::GetCapturedStderr();
    for (const char* line : {"[OBJECTIVE] ERROR: pad 7 names nothing; condition skipped\n",
                             "[OBJECTIVE] ERROR: pad 10005 names nothing; condition skipped\n"})
        EXPECT_NE(hooks.find(line), std::string::npos) << line << hooks;
    EXPECT_EQ(get_status_of_objective(0), OBJECTIVE_INCOMPLETE);
    EXPECT_EQ(get_status_of_objective(1), OBJECTIVE_INCOMPLETE); // its room condition met, the deposit not
}

TEST_F(Objectives, TagsAreFoundByTheirLow16BitsLastRegisteredFirst) {
    load({tag(5), tag(6), tag(5)});
    TagRecord* first = tagFindById(5);
    ASSERT_NE(first, nullptr);
    // 0x10005 has 5 in its low 16 bits, so both ids lead to the same record.
    EXPECT_EQ(tagFindById(0x10005), first);
    // The list runs from the last registered record, which lies behind the other tag 5.
    EXPECT_GT(reinterpret_cast<uint8_t*>(first), reinterpret_cast<uint8_t*>(tagFindById(6)));
    EXPECT_EQ(tagFindById(7), nullptr);
    EXPECT_EQ(objFindByTagId(5), nullptr); // no object resolved into the tag
}

// The camera counts an intact tagged object drawn this frame only when the screen rectangle of its
// boxes lies wholly inside the view. The scene's view at depth 300 reaches x -400..400 and y -300..300;
// the object's boxes reach x 5 either side of the root and y 20 below to 30 above it.
TEST_F(Objectives, APhotographCountsOnlyAnObjectWhollyInsideTheView) {
    enum class Change { None, NotDrawn, Destroyed };
    // The edge rows follow from the box sizes. At x -390 the box reaches -395, inside -400; at
    // -398 it reaches -403, outside. At y 265 the top is 295, inside 300; at 275 it is 305.
    // Downward, -275 reaches -295 and -285 reaches -305.
    const struct {
        const char* name;
        float x, y, depth;
        Change change;
        bool counts;
    } cases[] = {
        {"in the middle", 0, 0, 300, Change::None, true},
        {"just inside the left and top edges", -390, 265, 300, Change::None, true},
        {"just inside the right and bottom edges", 390, -275, 300, Change::None, true},
        {"across the left edge", -398, 0, 300, Change::None, false},
        {"across the right edge", 398, 0, 300, Change::None, false},
        {"across the top edge", 0, 275, 300, Change::None, false},
        {"across the bottom edge", 0, -285, 300, Change::None, false},
        {"behind the camera", 0, 0, -300, Change::None, false},
        {"not drawn this frame", 0, 0, 300, Change::NotDrawn, false},
        {"destroyed", 0, 0, 300, Change::Destroyed, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The scene may start a fresh pool, which forgets a stage's objectives: it comes first.
        phototest::PhotoScene scene;
        load({objective(0, 0), photograph(7), endObjective(), tag(7)});
        // Done after load(), since the tag record exists only once the list is converted and
        // registered.
        tagFindById(7)->obj = &scene.obj;
        scene.place(c.x, c.y, c.depth);
        if (c.change == Change::NotDrawn) scene.prop.flags &= uint8_t(~PROPFLAG_ONSCREEN);
        if (c.change == Change::Destroyed) scene.obj.state |= OBJSTATE_DESTROYED;
        objectiveTakePictureHandler();
        // A destroyed object gives failed rather than incomplete, as it can no longer be
        // photographed.
        EXPECT_EQ(get_status_of_objective(0), c.counts                            ? OBJECTIVE_COMPLETE
                                              : c.change == Change::Destroyed ? OBJECTIVE_FAILED
                                                                              : OBJECTIVE_INCOMPLETE);
        // A photograph once taken stays taken when the object leaves the view.
        scene.place(0, 0, -300);
        EXPECT_EQ(get_status_of_objective(0) == OBJECTIVE_COMPLETE, c.counts);
    }
}

TEST_F(Objectives, TitleStageAnswersTheLastMissionsStatuses) {
    // One stage flag, 0x1, decides the first two objectives in opposite ways. Objective 2 waits
    // for 0x2, which is never set, so only its flags value 1 can complete it.
    load({objective(0, 0), condition(26, 0x1), endObjective(), objective(1, 0), condition(27, 0x1), endObjective(),
          objective(2, 0, 0, 1), condition(26, 0x2), endObjective()});
    chrSetStageFlags(nullptr, 0x1);
    display_objective_status_text_on_status_change();
    cleanupObjectives(); // objective 2 is flagged to complete at the end
    // The title stage has no objective records here, so the count of 3 and the statuses below come
    // from the mission before it.
    load({}, kTitle);
    EXPECT_EQ(objectiveGetCount(), 3);
    EXPECT_EQ(get_status_of_objective(0), OBJECTIVE_COMPLETE);
    EXPECT_EQ(get_status_of_objective(1), OBJECTIVE_FAILED);
    EXPECT_EQ(get_status_of_objective(2), OBJECTIVE_COMPLETE);
    // The next mission starts afresh.
    load({});
    // Both the count and the failure of objective 1 are forgotten once a mission stage loads.
    EXPECT_EQ(objectiveGetCount(), 0);
    EXPECT_EQ(get_status_of_objective(1), OBJECTIVE_INCOMPLETE);
}

} // namespace
