// The AI interpreter's trace lines, run from lists of the fixture stage on its guard: the per-command
// line with its switch, budget, frame window and list filter; the door lines; the movement orders' lines
// with their count per command; the vehicle lines; and the random-byte lines of demo playback.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "game/chr/chr_local.h"
#include "game/chr/chrai_local.h"
#include "game/obj/obj.h"
#include "game/objective/objective.h"
#include "game/prop/prop.h"
#include "game/setup/setup.h"
#include "platform/boot/crash.h"
#include "platform/env/switches.h"
#include "support/ai_asm.h"
#include "support/ai_run.h"
#include "support/demo_playback.h"
#include "support/switches.h"
#include "support/text_lines.h"

namespace {

using testsupport::aiAsm;
namespace fs = fixture::fxstage;

// The expected texts spell these ids out in hex: 5000 is 0x1388, 5002 is 0x138A and 5004 is
// 0x138C. The filter cases name 5000 and 5001 as well, so a new id here means new texts there.
constexpr int32_t kList = 5000;        // "label 7 yield endlist": two commands per run
constexpr int32_t kLoopList = 5001;    // a loop without a yield: ended after 4096 commands
constexpr int32_t kDoorList = 5002;    // the door commands on the door, a plain object and no object
constexpr int32_t kRandomList = 5003;  // a new random byte and a test of it
constexpr int32_t kVehicleList = 5004; // the vehicle's path and speed
constexpr int32_t kMoveFirst = 5010;   // one list per movement command
// The door list is written with bare tags 2, 1 and 9, and the expected lines repeat them. The
// door's tag therefore has to stay 2 for the door looked up by kDoorTag to be the one the list
// opens.
constexpr int32_t kDoorTag = fs::kDoorTag, kObjectTag = 1, kNoTag = 9;
// The window cases are built around this value with bounds of 149, 150 and 151, and the door and
// vehicle texts hold 150 as a literal.
constexpr int32_t kFrame = 150;

// The index of an entry gives its list id, kMoveFirst plus the index, and also picks the row of
// limits in the movement count test, so the two tables must keep the same order.
const std::vector<std::pair<const char*, uint8_t>> kMoves = {
    {"run_to_pad 1", 0x1C}, {"try_run_to_player 1", 0x28}, {"try_find_cover 1", 0x2B}};

// clearAll resets exactly these. A switch that a test sets but that is not listed here would stay
// set for the cases and tests after it.
const PortSwitch* const kTraceSwitches[] = {
    &sw::HALVO_AI_TRACE,       &sw::HALVO_AI_TRACE_BUDGET,     &sw::HALVO_AI_TRACE_FRAME_MIN,
    &sw::HALVO_AI_TRACE_FRAME_MAX, &sw::HALVO_AI_TRACE_LISTS,  &sw::HALVO_TRACE_AI_MOVE,
    &sw::HALVO_VERBOSE,        &sw::HALVO_TRACE_VEHICLE_AI,    &sw::HALVO_TRACE_VEHICLE_AI_BUDGET,
    &sw::HALVO_TRACE_RAMROM_AI_RNG, &sw::HALVO_TRACE_RAMROM_AI_RNG_BUDGET, &sw::HALVO_TRACE_RAMROM_CHR_ACTION,
    &sw::HALVO_TRACE_RAMROM_CHR_ACTION_BUDGET};

// Lines that open with the tag.
std::vector<std::string> linesStartingWith(const std::string& text, const std::string& tag) {
    // A match at position 0 is required, so a tag in the middle of a line does not count. What
    // other code prints during a run is dropped here.
    std::vector<std::string> out;
    for (const std::string& line : testsupport::linesOf(text))
        if (line.rfind(tag, 0) == 0) out.push_back(line);
    return out;
}

// Text beyond 1023 characters is cut off. The format may itself be a result of this function,
// which is how the random-byte test fills in its event name in a second pass.
std::string format(const char* fmt, auto... args) {
    char buf[1024];
    std::snprintf(buf, sizeof buf, fmt, args...);
    return buf;
}

// Switches set from a clean slate, and the lines they let through.
struct SwitchCase {
    const char* name;
    // Applied in this order once all the trace switches are cleared. A switch not named here is
    // unset for the case.
    std::vector<std::pair<const PortSwitch*, const char*>> switches;
    // The total over all three runs of the list, not the count per run.
    size_t lines;
};

class AiTraceTest : public AiRunTest {
protected:
    // Switches are cleared before the stage loads, so none of the listed ones is on while loading.
    // A test then turns on what it needs.
    void SetUp() override {
        clearAll();
        std::vector<fixture::FxSetupOptions::AiList> lists = {
            {kList, aiAsm("label 7 yield endlist")},
            {kLoopList, aiAsm("label 1 goto_first 1 endlist")},
            {kDoorList, aiAsm("door_open 2 door_open 9 if_door_state 1 0x0F 1 yield label 1 yield endlist")},
            {kRandomList, aiAsm("set_new_random if_random_less_than 0x80 1 yield label 1 yield endlist")},
            {kVehicleList, aiAsm("vehicle_start_path 6 vehicle_speed 0x0F00 30 yield endlist")},
        };
        // The 1 after run_to_pad is a pad, while the try commands take it as the label to jump to.
        // Every list carries label 1 so that this jump has a target, and both ways end in a yield.
        for (size_t i = 0; i < kMoves.size(); ++i)
            lists.push_back({kMoveFirst + int32_t(i),
                             aiAsm(std::string(kMoves[i].first) + " yield label 1 yield endlist")});
        load(std::move(lists));
        // Set after the load, so that loading cannot change the frame number the tests compare
        // with.
        g_frame_count_diag = kFrame;
    }
    // Ends the demo here and not in the tests that start one, because a failed ASSERT leaves the
    // test body early and would let playback run on into the next test.
    void TearDown() override {
        testsupport::endDemo();
        clearAll();
        AiRunTest::TearDown();
    }
    static void clearAll() {
        std::vector<const char*> names;
        for (const PortSwitch* s : kTraceSwitches) names.push_back(s->name());
        testsupport::clearSwitches(names);
    }
    static void set(const PortSwitch& s, const char* value) { testsupport::setSwitch(s.name(), value); }

    // Each case's lines with the tag over three runs of the list.
    void expectLines(const std::vector<SwitchCase>& cases, int32_t list, const std::string& tag) {
        // The counts rely on each case starting with an unspent budget: "budget 4" expects 4 lines
        // although "1 is on" has printed 6 before it.
        for (const SwitchCase& c : cases) {
            SCOPED_TRACE(c.name);
            clearAll();
            for (const auto& [s, v] : c.switches) set(*s, v);
            EXPECT_EQ(linesStartingWith(runList(list, 3), tag).size(), c.lines);
        }
    }
    // Runs the guard on the list from its start, `times` times; returns what the runs printed.
    std::string runList(int32_t id, int times = 1) {
        std::string out;
        // Giving the list anew puts the guard back at its first command. Without that, the second
        // pass would go on behind the yield of the first instead of repeating the same commands.
        for (int i = 0; i < times; ++i) {
            give(guard(), id);
            out += run(guard());
        }
        return out;
    }
};

// ---- The per-command line ----

TEST_F(AiTraceTest, TheCommandLineNamesTheListAndOnlyTheCommandsOwnBytes) {
    set(sw::HALVO_AI_TRACE, "1");
    // The run stops at the yield, so endlist is not reached and two lines come out.
    const std::vector<std::string> lines = linesStartingWith(runList(kList), "[AI_TRACE]");
    ASSERT_EQ(lines.size(), 2u);
    // The label's one argument is 07; the yield after it is no argument of it.
    EXPECT_EQ(lines[0], format("[AI_TRACE] frame=%d chrnum=1 list=0x1388 global=0 offset=0 cmd=0x02 len=2 "
                               "vals=07:00:00:00:00",
                               kFrame));
    // The label takes two bytes, its opcode and the 07, which puts the yield at offset 2. With a
    // length of 1 it has no arguments, and all five value places stay 00.
    EXPECT_EQ(lines[1], format("[AI_TRACE] frame=%d chrnum=1 list=0x1388 global=0 offset=2 cmd=0x03 len=1 "
                               "vals=00:00:00:00:00",
                               kFrame));
}

// Each run offers two lines, so three runs give at most 6. A budget of 4 is used up by the first
// two runs and the third prints nothing. Both window bounds are inclusive: 150 to 150 lets frame
// 150 through, while a minimum of 151 or a maximum of 149 shuts it out.
TEST_F(AiTraceTest, SwitchBudgetWindowAndFilterDecideWhatPrints) {
    // Lines over three runs of two commands.
    const std::vector<SwitchCase> cases = {
        {"unset is off", {}, 0},
        {"0 is off", {{&sw::HALVO_AI_TRACE, "0"}}, 0},
        {"a leading 0 is off", {{&sw::HALVO_AI_TRACE, "0yes"}}, 0},
        {"1 is on", {{&sw::HALVO_AI_TRACE, "1"}}, 6},
        {"budget 0 prints nothing", {{&sw::HALVO_AI_TRACE, "1"}, {&sw::HALVO_AI_TRACE_BUDGET, "0"}}, 0},
        {"budget 4 runs out across runs", {{&sw::HALVO_AI_TRACE, "1"}, {&sw::HALVO_AI_TRACE_BUDGET, "4"}}, 4},
        {"budget -1", {{&sw::HALVO_AI_TRACE, "1"}, {&sw::HALVO_AI_TRACE_BUDGET, "-1"}}, 6},
        {"window 100 to 99",
         {{&sw::HALVO_AI_TRACE, "1"}, {&sw::HALVO_AI_TRACE_FRAME_MIN, "100"}, {&sw::HALVO_AI_TRACE_FRAME_MAX, "99"}},
         0},
        {"window around the frame",
         {{&sw::HALVO_AI_TRACE, "1"}, {&sw::HALVO_AI_TRACE_FRAME_MIN, "150"}, {&sw::HALVO_AI_TRACE_FRAME_MAX, "150"}},
         6},
        {"window opening after the frame", {{&sw::HALVO_AI_TRACE, "1"}, {&sw::HALVO_AI_TRACE_FRAME_MIN, "151"}}, 0},
        {"window closing before the frame", {{&sw::HALVO_AI_TRACE, "1"}, {&sw::HALVO_AI_TRACE_FRAME_MAX, "149"}}, 0},
        {"filter naming the list in hex", {{&sw::HALVO_AI_TRACE, "1"}, {&sw::HALVO_AI_TRACE_LISTS, "2;0x1388"}}, 6},
        {"filter naming other lists", {{&sw::HALVO_AI_TRACE, "1"}, {&sw::HALVO_AI_TRACE_LISTS, "5001, 2"}}, 0},
        {"a filtered command spends no budget",
         {{&sw::HALVO_AI_TRACE, "1"}, {&sw::HALVO_AI_TRACE_BUDGET, "1"}, {&sw::HALVO_AI_TRACE_LISTS, "5001"}},
         0},
    };
    expectLines(cases, kList, "[AI_TRACE]");
}

// The loop list has no yield, so two runs offer 2 x 4096 = 8192 lines. The default budget already
// ends inside the first run, at 4000.
TEST_F(AiTraceTest, TheDefaultBudgetEndsAt4000LinesWhileMinusOneNeverRunsOut) {
    set(sw::HALVO_AI_TRACE, "1");
    // Each run is ended after 4096 commands.
    EXPECT_EQ(linesStartingWith(runList(kLoopList, 2), "[AI_TRACE]").size(), 4000u);
    set(sw::HALVO_AI_TRACE_BUDGET, "-1");
    // Lifting the budget also has to work after it has been spent, since the 4000 lines above came
    // first in the same test.
    EXPECT_EQ(linesStartingWith(runList(kLoopList, 2), "[AI_TRACE]").size(), 2u * AI_MAX_COMMANDS_PER_RUN);
}

// Needs no stage or guard, only the switch text, so it is a plain TEST and has to clear the switch
// itself.
TEST(AiTraceListParse, FilterIdsAsWrittenUpTo32) {
    struct Case {
        const char* text; // null: unset
        std::vector<int32_t> ids;
    };
    // Builds 33 ids in the text but expects 32, so the last one must be dropped without being
    // written past the end of the array.
    std::string many;
    std::vector<int32_t> first32;
    for (int i = 1; i <= 33; ++i) {
        many += std::to_string(i) + " ";
        if (i <= 32) first32.push_back(i);
    }
    // Numbers follow C notation: 0x401 is 1025 and 010 is octal 8. Repeated ids are kept, and
    // characters that belong to no number are skipped, so "x0x10" gives 16. The text of many must
    // not change after this point, because the table holds a pointer into it.
    const std::vector<Case> cases = {
        {"1025, 0x401;2", {1025, 1025, 2}},
        {"010\t7", {8, 7}},
        {"id=12;x0x10", {12, 16}},
        {"", {}},
        {many.c_str(), first32},
        {nullptr, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "unset");
        testsupport::setSwitch(sw::HALVO_AI_TRACE_LISTS, c.text);
        // The returned count tells how many entries were filled, and only those are compared. The
        // zeros behind them are not ids.
        int32_t ids[CHRAI_TRACE_FILTER_LISTS] = {};
        const int32_t n = chraiTraceFilterLists(ids);
        EXPECT_EQ(std::vector<int32_t>(ids, ids + n), c.ids);
    }
    // The checks in the loop are EXPECTs, so a failed one still reaches this line and the filter
    // does not leak into later tests.
    testsupport::setSwitch(sw::HALVO_AI_TRACE_LISTS, nullptr);
}

// ---- Door lines ----

TEST_F(AiTraceTest, DoorLinesPrintWithoutBudgetAndNeverReadAnotherObjectAsADoor) {
    set(sw::HALVO_AI_TRACE, "1");
    set(sw::HALVO_AI_TRACE_BUDGET, "0");
    const std::string out = runList(kDoorList);
    // Command lines go on with "offset=" after the global flag, door lines with "op=". The longer
    // prefix therefore picks out command lines alone.
    EXPECT_TRUE(linesStartingWith(out, "[AI_TRACE] frame=150 chrnum=1 list=0x138A global=0 offset=").empty())
        << "no command line with budget 0";
    const std::vector<std::string> lines = linesStartingWith(out, "[AI_TRACE]");
    // Opening the door prints two lines, before and after. Tag 9 finds nothing and prints one, and
    // the state test prints one: 2 + 1 + 1.
    ASSERT_EQ(lines.size(), 4u) << out;
    const auto* door = reinterpret_cast<const DoorObject*>(objFindByTagId(kDoorTag));
    const ObjectRecord* plain = objFindByTagId(kObjectTag);
    ASSERT_TRUE(door && plain);
    // The door is read back after the run, when its state may have moved on. The line from before
    // the opening is therefore checked only up to the object number, and the one after it in full.
    EXPECT_NE(lines[0].find("op=door_open tag=2 found=1 obj="), std::string::npos) << lines[0];
    EXPECT_EQ(lines[1], format("[AI_TRACE] frame=150 chrnum=1 list=0x138A op=door_open_after tag=2 found=1 obj=%d "
                               "obj_type=1 prop_type=%d runtime=0x%08X state=%d openPos=%.3f",
                               door->base.modelnum, door->base.prop->type, door->base.runtimeflags, door->doorState,
                               double(door->openPos)));
    EXPECT_EQ(lines[2], "[AI_TRACE] frame=150 chrnum=1 list=0x138A op=door_open tag=9 found=0 obj=-1 obj_type=-1 "
                        "prop_type=-1 runtime=0x00000000 state=-1 openPos=0.000");
    // The object is found, so its own number, type and flags are printed, but the door fields show
    // -1 and zeros. Reading them from a record that is no door would take bytes that mean
    // something else.
    EXPECT_EQ(lines[3], format("[AI_TRACE] frame=150 chrnum=1 list=0x138A op=door_state tag=1 wanted=0x0F pass=0 "
                               "found=1 obj=%d obj_type=%d prop_type=%d runtime=0x%08X state=-1 openPos=0.000000 "
                               "speed=0.000000 maxFrac=0.000000 perimFrac=0.000000 maxSpeed=0.000000",
                               plain->modelnum, plain->type, plain->prop ? plain->prop->type : -1, plain->runtimeflags));
}

TEST_F(AiTraceTest, DoorLinesKeepTheWindowAndTheFilter) {
    set(sw::HALVO_AI_TRACE, "1");
    set(sw::HALVO_AI_TRACE_LISTS, "5000");
    EXPECT_TRUE(linesStartingWith(runList(kDoorList), "[AI_TRACE]").empty());
    // The filter has to go first. Otherwise the next check would find no lines because of the
    // filter, even if the frame window did not work.
    clearAll();
    set(sw::HALVO_AI_TRACE, "1");
    set(sw::HALVO_AI_TRACE_FRAME_MAX, "10");
    EXPECT_TRUE(linesStartingWith(runList(kDoorList), "[AI_TRACE]").empty());
}

// ---- Movement lines ----

TEST_F(AiTraceTest, EachMovementCommandKeepsItsOwnLineCount) {
    set(sw::HALVO_TRACE_AI_MOVE, "1");
    // Rows stand in the order of kMoves and are picked by the same index.
    const struct {
        const char* op;
        size_t limit;
    } expected[] = {{"op=RunToPad pad=1 speed=RUN", 50}, {"op=TRYRunToTavo(0x28)", 80}, {"op=TRYFindCover(0x2B)", 20}};
    for (size_t i = 0; i < kMoves.size(); ++i) {
        SCOPED_TRACE(kMoves[i].first);
        // Ninety runs are more than the largest limit of 80, so each command reaches its own. The
        // second still gets its full 80 after the first has spent 50, which a shared count would
        // not allow.
        const std::vector<std::string> lines = linesStartingWith(runList(kMoveFirst + int32_t(i), 90), "[AI_MOVE]");
        ASSERT_EQ(lines.size(), expected[i].limit);
        EXPECT_NE(lines[0].find(expected[i].op), std::string::npos) << lines[0];
        // Spent for the rest of the run of the program, whatever else prints.
        EXPECT_TRUE(linesStartingWith(runList(kMoveFirst + int32_t(i)), "[AI_MOVE]").empty());
    }
}

TEST_F(AiTraceTest, MovementLinesFollowTheirSwitchOrTheVerboseOne) {
    EXPECT_TRUE(linesStartingWith(runList(kMoveFirst), "[AI_MOVE]").empty());
    set(sw::HALVO_VERBOSE, "1");
    const std::vector<std::string> lines = linesStartingWith(runList(kMoveFirst), "[AI_MOVE]");
    ASSERT_EQ(lines.size(), 1u);
    // The count is read after the run, so the text matches only while the command leaves it
    // unchanged.
    EXPECT_EQ(lines[0], format("[AI_MOVE] chrnum=1 op=RunToPad pad=1 speed=RUN seenCount=%d",
                               g_SeenTavoRecentlyGuardCount));
}

// ---- Demo-replay lines ----

TEST_F(AiTraceTest, RandomByteLinesPrintOnlyWhileADemoPlaysBack) {
    set(sw::HALVO_TRACE_RAMROM_AI_RNG, "1");
    // The switch is already on here, so the missing demo alone accounts for the silence.
    EXPECT_TRUE(linesStartingWith(runList(kRandomList), "[RAMROM-AI]").empty());
    ASSERT_TRUE(testsupport::startDemo());
    ChrRecord* chr = guard();
    // Taken before the run, so that the list's single draw shows up as this count plus one. The
    // test command draws nothing, and both lines can share one snapshot.
    const uint64_t restored = pcRandomGetNextCallCount();
    const std::string out = runList(kRandomList);
    const std::vector<std::string> lines = linesStartingWith(out, "[RAMROM-AI]");
    ASSERT_EQ(lines.size(), 2u) << out;
    const unsigned r = chr->random;
    // The jump is taken for bytes 0 to 127. The draw command fills offset 0 and the test offsets 1
    // to 3, so a byte of 200 goes on at the yield at 4, while a byte of 20 goes to the label at 5.
    const int taken = r < 0x80 ? 1 : 0;
    // The demo has read its header and no block yet; the list's one draw came after the restore.
    const std::string snapshot =
        format("input_stream_offset=0 cursor_offset=232 block_count=-1 block_speedframes=-1 block_randseed=-1 "
               "block_check=-1 call_count=%llu calls_since_restore=1 seed_low=%u ",
               (unsigned long long)(restored + 1), unsigned(g_randomSeed & 0xFF));
    const Coord3d& p = chr->prop->pos;
    const std::string where = format("pos_x=%.2f pos_y=%.2f pos_z=%.2f", double(p.x), double(p.y), double(p.z));
    // The run stores its offset only when it yields.
    const std::string head = format("event=%%s chrnum=1 action=%d sleep=%d hidden=0x%x chrflags=0x%x aioffset=0",
                                    chr->action, chr->sleep, unsigned(chr->hidden), chr->chrflags);
    EXPECT_EQ(lines[0], "[RAMROM-AI] " + format(head.c_str(), "ai_set_new_random") +
                            format(" offset=0 opcode=51 random=0x%08x random_low=%u ", r, r) + snapshot + where);
    EXPECT_EQ(lines[1], "[RAMROM-AI] " + format(head.c_str(), "ai_if_random_less_than") +
                            format(" offset=1 opcode=52 random=0x%08x random_low=%u compare=128 label=1 taken=%d "
                                   "next_offset=%d ",
                                   r, r, taken, taken ? 5 : 4) +
                            snapshot + where);
}

// The demo plays through all the cases, so the switches and budgets alone decide. With a budget of
// 3, the first run prints two lines and the second only one. When the random-byte budget is unset,
// the chr trace's budget value is used instead.
TEST_F(AiTraceTest, RandomByteLinesHaveABudgetOfTheirOwn) {
    ASSERT_TRUE(testsupport::startDemo());
    // Lines over three runs of two lines.
    const std::vector<SwitchCase> cases = {
        {"off", {}, 0},
        {"the chr trace's switch turns it on", {{&sw::HALVO_TRACE_RAMROM_CHR_ACTION, "1"}}, 6},
        {"own budget", {{&sw::HALVO_TRACE_RAMROM_AI_RNG, "1"}, {&sw::HALVO_TRACE_RAMROM_AI_RNG_BUDGET, "3"}}, 3},
        {"own budget first",
         {{&sw::HALVO_TRACE_RAMROM_AI_RNG, "1"},
          {&sw::HALVO_TRACE_RAMROM_AI_RNG_BUDGET, "-1"},
          {&sw::HALVO_TRACE_RAMROM_CHR_ACTION_BUDGET, "1"}},
         6},
        {"else the chr trace's", {{&sw::HALVO_TRACE_RAMROM_AI_RNG, "1"}, {&sw::HALVO_TRACE_RAMROM_CHR_ACTION_BUDGET, "1"}}, 1},
        {"budget 0", {{&sw::HALVO_TRACE_RAMROM_AI_RNG, "1"}, {&sw::HALVO_TRACE_RAMROM_AI_RNG_BUDGET, "0"}}, 0},
    };
    expectLines(cases, kRandomList, "[RAMROM-AI]");
    // The chr trace spending its one line leaves the random-byte lines theirs.
    clearAll();
    set(sw::HALVO_TRACE_RAMROM_CHR_ACTION, "1");
    set(sw::HALVO_TRACE_RAMROM_CHR_ACTION_BUDGET, "1");
    testing::internal::CaptureStderr();
    // The second call must print nothing, which shows that the budget of 1 is spent before the
    // random list runs.
    pcChrlvTraceRamromChrAction("test", guard(), 1, 5, 0.0f);
    pcChrlvTraceRamromChrAction("test", guard(), 1, 5, 0.0f);
    EXPECT_EQ(linesStartingWith(testing::internal::GetCapturedStderr(), "[RAMROM-CHR]").size(), 1u);
    // Two lines would be due. One comes out, because the limit of 1 is borrowed from the chr trace
    // but counted separately.
    EXPECT_EQ(linesStartingWith(runList(kRandomList), "[RAMROM-AI]").size(), 1u);
}

// ---- Vehicle lines ----

class VehicleTraceTest : public AiTraceTest {
protected:
    // The base SetUp goes first, because the vehicle list can be looked up only once the stage is
    // loaded. The run is then put together by hand, so the trace functions can be called without
    // the interpreter and with known values.
    void SetUp() override {
        AiTraceTest::SetUp();
        vehicle_.base.type = AI_OBJTYPE_VEHICLE;
        vehicle_.base.modelnum = 77;
        vehicle_.base.pad = 12;
        vehicle_.speed = 1.5f;
        vehicle_.targetSpeed = 0.9765625f; // 0x0F00 x 100 / 15360
        vehicle_.speedRampTime = 30.0f;
        vehicle_.path = &path_;
        vehicle_.pathIndex = 2;
        run_.obj = &vehicle_.base;
        run_.list = ailistFindById(kVehicleList);
        // The offset of the speed command, behind the two bytes of vehicle_start_path. Lines
        // printed through this run show 2 whichever trace function is called.
        run_.offset = 2;
    }
    // GoogleTest allows one open capture of stderr at a time, so the callback must not start
    // another.
    std::string print(const std::function<void()>& lines) {
        testing::internal::CaptureStderr();
        lines();
        return testing::internal::GetCapturedStderr();
    }

    int32_t pads_[4] = {3, 4, 5, -1};
    // In order: the pads, the id 6, the loop flag 1 and the length 3. The pads are held by pointer
    // and not copied in, so pads_ has to live as long as the path does.
    PatrolPath path_{pads_, 6, 1, 3, 0};
    VehicleObject vehicle_{};
    AiRun run_;
};

TEST_F(VehicleTraceTest, PathAndSpeedLinesDescribeTheVehicleAndItsPath) {
    set(sw::HALVO_TRACE_VEHICLE_AI, "1");
    EXPECT_EQ(print([&] { chraiTraceVehicleStartPath(run_, 6, &path_); }),
              "[VEHICLE_AI] frame=150 event=start_path obj=77 pad=12 list=0x138C global=0 offset=2 path_id=6 found=1 "
              "path_len=3 path_loop=1 wp0=3 wp1=4 speed=1.500000 aim=0.976562 time=30.000000\n");
    // This call is given no path, so the id 6 in its line comes from the path the vehicle holds,
    // and nextstep from its pathIndex.
    EXPECT_EQ(print([&] { chraiTraceVehicleSpeed(run_, 0x0F00); }),
              "[VEHICLE_AI] frame=150 event=speed obj=77 pad=12 list=0x138C global=0 offset=2 raw_speed=3840 "
              "speedaim=0.976562 speedtime=30.000000 current_speed=1.500000 path_id=6 nextstep=2\n");
    // No path found, and a path of one pad.
    EXPECT_NE(print([&] { chraiTraceVehicleStartPath(run_, 9, nullptr); })
                  .find("path_id=9 found=0 path_len=-1 path_loop=-1 wp0=-1 wp1=-1"),
              std::string::npos);
    // The second pad is still in the array, yet wp1 must become -1: the length decides how many
    // pads are read, not the contents of the array.
    path_.len = 1;
    EXPECT_NE(print([&] { chraiTraceVehicleStartPath(run_, 6, &path_); }).find("path_len=1 path_loop=1 wp0=3 wp1=-1"),
              std::string::npos);
    vehicle_.path = nullptr;
    // Without a path the id falls back to -1, while nextstep keeps the vehicle's own index of 2.
    EXPECT_NE(print([&] { chraiTraceVehicleSpeed(run_, 0); }).find("path_id=-1 nextstep=2"), std::string::npos);
}

TEST_F(VehicleTraceTest, AnotherOwnerPrintsNoVehicle) {
    set(sw::HALVO_TRACE_VEHICLE_AI, "1");
    // Only the type changes and the vehicle fields stay filled in. The -1 and zero values in the
    // line thus show that the type is checked before any of them is read.
    vehicle_.base.type = AI_OBJTYPE_AIRCRAFT;
    EXPECT_EQ(print([&] { chraiTraceVehicleSpeed(run_, 100); }),
              "[VEHICLE_AI] frame=150 event=speed obj=-1 pad=-1 list=0x138C global=0 offset=2 raw_speed=100 "
              "speedaim=0.000000 speedtime=0.000000 current_speed=0.000000 path_id=-1 nextstep=0\n");
}

TEST_F(VehicleTraceTest, TheSwitchAndBudgetDecideWhatPrints) {
    struct Case {
        const char* on;
        const char* budget;
        size_t lines; // of 300 calls
    };
    // Both kinds of line draw on one budget. The default of 200 is used up after 100 of the 150
    // rounds, and a budget of 5 gives three path lines and two speed lines.
    const Case cases[] = {{nullptr, nullptr, 0}, {"0", nullptr, 0}, {"1", nullptr, 200},
                          {"1", "0", 0},        {"1", "5", 5},      {"1", "-1", 300}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.on ? c.on : "unset") + "/" + (c.budget ? c.budget : "unset"));
        clearAll();
        // A null entry leaves the switch unset, which is a different case from setting it to "0".
        if (c.on) set(sw::HALVO_TRACE_VEHICLE_AI, c.on);
        if (c.budget) set(sw::HALVO_TRACE_VEHICLE_AI_BUDGET, c.budget);
        const std::string out = print([&] {
            for (int i = 0; i < 150; ++i) {
                chraiTraceVehicleStartPath(run_, 6, &path_);
                chraiTraceVehicleSpeed(run_, 1);
            }
        });
        EXPECT_EQ(linesStartingWith(out, "[VEHICLE_AI]").size(), c.lines);
    }
}

TEST_F(VehicleTraceTest, TheVehicleCommandsPrintTheirLinesAfterTheyRun) {
    set(sw::HALVO_TRACE_VEHICLE_AI, "1");
    // The guard runs the vehicle list: both commands leave it alone and still print, naming no vehicle.
    const std::vector<std::string> lines = linesStartingWith(runList(kVehicleList), "[VEHICLE_AI]");
    ASSERT_EQ(lines.size(), 2u);
    // Here the interpreter fills in the run, so each line carries the offset of its own command: 0
    // for the path and 2 for the speed.
    EXPECT_NE(lines[0].find("event=start_path obj=-1 pad=-1 list=0x138C global=0 offset=0 path_id=6"), std::string::npos);
    EXPECT_NE(lines[1].find("event=speed obj=-1 pad=-1 list=0x138C global=0 offset=2 raw_speed=3840"), std::string::npos);
}

} // namespace
