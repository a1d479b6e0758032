// The one-shot stage dumps on the fixture stage: the frame a dump waits for, written once with its
// meta line first; the stage chr dump's lines; and on the stage with the gate records, the keys and
// locked doors of the mission gate dump and the pads and setup records of the stage pad dump.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "game/boss/boss.h"
#include "game/chr/chr.h"
#include "game/lv/lv.h"
#include "game/objective/objective.h"
#include "game/prop/prop.h"
#include "game/setup/setup.h"
#include "game/stan/stan.h"
#include "game/trace/trace.h"
#include "game/trace/trace_local.h"
#include "platform/diag/diag.h"
#include "platform/rom/rom.h"
#include "support/prop_stage.h"
#include "support/switches.h"
#include "support/temp_dir.h"
#include "support/text_lines.h"
#include "tools/fixture/fixture_setup.h"
#include "tools/fixture/fixture_stage.h"

namespace {

using nlohmann::json;
using namespace fixture::fxgates;
namespace fxstage = fixture::fxstage;

// Both start and TearDown clear these, so a value from the environment or an earlier test cannot
// turn on a dump or the state trace behind a test's back. A new dump's switches belong here too.
constexpr const char* kStageDumpSwitches[] = {
    "HALVO_DUMP_MISSION_GATES", "HALVO_DUMP_MISSION_GATES_FRAME", "HALVO_DUMP_STAGE_PADS", "HALVO_DUMP_STAGE_PADS_FRAME",
    "HALVO_DUMP_STAGE_CHRS",    "HALVO_DUMP_STAGE_CHRS_FRAME",    "HALVO_TRACE_STATE"};

// The two switches of one dump: path names its output file, frame the traced frame it waits for.
// The dump helper sets and clears path itself; a test that wants a frame sets that switch before
// calling it and unsets it afterwards.
struct DumpSwitches {
    const char* path;
    const char* frame;
};
constexpr DumpSwitches kGates = {"HALVO_DUMP_MISSION_GATES", "HALVO_DUMP_MISSION_GATES_FRAME"};
constexpr DumpSwitches kPads = {"HALVO_DUMP_STAGE_PADS", "HALVO_DUMP_STAGE_PADS_FRAME"};
constexpr DumpSwitches kChrs = {"HALVO_DUMP_STAGE_CHRS", "HALVO_DUMP_STAGE_CHRS_FRAME"};

// Parsing runs with exceptions off, so a malformed line becomes a discarded value and a failure
// that shows its text. The value stays in the result, which keeps the index of an entry equal to
// its line number in the file.
std::vector<json> parseLines(const std::string& text) {
    std::vector<json> lines;
    for (const std::string& line : testsupport::linesOf(text)) {
        lines.push_back(json::parse(line, nullptr, false));
        EXPECT_FALSE(lines.back().is_discarded()) << line;
    }
    return lines;
}

// Matches are copied in file order, so an index into the result is the order of writing. Because
// they are copies, a caller may pass the temporary that dump returns.
std::vector<json> linesOfKind(const std::vector<json>& lines, const char* scope, const char* kind) {
    std::vector<json> out;
    for (const json& l : lines)
        if (l["scope"] == scope && l["kind"] == kind) out.push_back(l);
    return out;
}

// Leaves the choice of stage image to the derived fixture, whose SetUp must call start; without
// that no stage is loaded and the switches are not cleared.
class TraceDumpsBase : public ::testing::Test {
protected:
    void start(const fixture::Image& img) {
        testsupport::clearSwitches(kStageDumpSwitches);
        ASSERT_EQ(testsupport::propStageBoot(img), "");
        loadLog_ = testsupport::propStageLoad(1);
        // Reset after the load, so that what the trace gathered while the stage was loading does
        // not count towards the test.
        traceEventsReset();
        traceReset();
    }
    void TearDown() override {
        traceReset();
        traceEventsReset();
        // The difficulty is game state that outlives the fixture, and the meta line test sets it
        // to 2.
        lvlSetSelectedDifficulty(0);
        testsupport::clearSwitches(kStageDumpSwitches);
    }

    // Runs the dumps for traced frames 1 to `frames` with one dump's file set; its lines, parsed.
    std::vector<json> dump(const DumpSwitches& which, int32_t frames) {
        const std::string path = (dir_ / "dump.jsonl").string();
        // The path is the same for every call within a test. Without the removal, a dump that
        // wrote nothing would hand back the lines of the call before it.
        std::remove(path.c_str());
        testsupport::setSwitch(which.path, path.c_str());
        testing::internal::CaptureStderr();
        // The path switch is set before traceInit and cleared only after the shutdown, so it
        // stands for the whole run. The frame numbers are simply passed in; no game frame runs
        // between them, so the stage stays as the test left it.
        traceInit();
        for (int32_t f = 1; f <= frames; ++f) traceStageDumps(f);
        // Shut down before the file is read back, so the read comes after the last write.
        portTraceShutdown();
        testing::internal::GetCapturedStderr();
        testsupport::setSwitch(which.path, nullptr);
        return parseLines(testsupport::readFile(path));
    }

    testsupport::TempDir dir_;
    std::string loadLog_;
};

class TraceDumps : public TraceDumpsBase {
protected:
    void SetUp() override { start(testsupport::standardImage()); }
};

// An unset switch, zero, a negative number and text that is no number all give frame 1; only "3"
// moves the dump. Five frames are run each time, so a dump that repeated itself would show more
// than one meta line.
TEST_F(TraceDumps, EachDumpWaitsForItsFrameAndIsWrittenOnce) {
    const struct {
        const char* frame;
        int32_t dumpedAt;
    } frames[] = {{nullptr, 1}, {"0", 1}, {"-3", 1}, {"abc", 1}, {"3", 3}};
    for (const DumpSwitches& which : {kGates, kPads, kChrs}) {
        for (const auto& c : frames) {
            SCOPED_TRACE(std::string(which.frame) + "=" + (c.frame ? c.frame : "unset"));
            testsupport::setSwitch(which.frame, c.frame);
            // Three dumps with five settings make fifteen runs in one test, while start reset the
            // trace only before the first. Each later run needs the written-once state cleared, or
            // its dump would not be written again.
            traceReset();
            traceEventsReset();
            const std::vector<json> lines = dump(which, 5);
            ASSERT_FALSE(lines.empty());
            EXPECT_EQ(linesOfKind(lines, "meta", "stage").size(), 1u);
            EXPECT_EQ(lines[0]["scope"], "meta");
            EXPECT_EQ(lines[0]["frame"], c.dumpedAt);
        }
        testsupport::setSwitch(which.frame, nullptr);
    }
}

TEST_F(TraceDumps, MetaLineNamesTheStageAndTheDifficultyBit) {
    // Difficulty 2 is expected as the number 2 and also as bit 6 of the mask, 0x00000040.
    lvlSetSelectedDifficulty(2);
    const std::vector<json> lines = dump(kChrs, 1);
    ASSERT_FALSE(lines.empty());
    // Both sides are compared as dumped text. The json type sorts its keys, so the order in the
    // file does not matter, but a missing or extra member does, and so does a number that turned
    // from integer to float.
    EXPECT_EQ(lines[0].dump(), json::parse(R"({"scope":"meta","kind":"stage","level":)" +
                                           std::to_string(bossGetStageNum()) +
                                           R"(,"difficulty":2,"difficulty_mask":"0x00000040","frame":1})")
                                   .dump());
}

TEST_F(TraceDumps, StageChrsListEachGuardOnceWithItsProp) {
    const ChrRecord* guard = chrFindByLiteralId(fxstage::kGuardChrnum);
    ASSERT_NE(guard, nullptr);
    const std::vector<json> lines = dump(kChrs, 1);
    int found = 0;
    for (const json& l : lines) {
        if (l["scope"] == "meta") continue;
        EXPECT_EQ(l["scope"], "stage");
        EXPECT_TRUE(l["kind"] == "chr" || l["kind"] == "active_chr") << l.dump();
        // The guard may also have an active_chr line. Only chr lines are counted, so the final
        // count of 1 speaks for the chr list alone.
        if (l["kind"] != "chr" || l["chrnum"] != guard->chrnum) continue;
        ++found;
        EXPECT_EQ(l["prop"]["present"], 1);
        // The tolerance leaves room for rounding in print: a value rounded to two decimals moves
        // by up to 0.005.
        EXPECT_NEAR(l["prop"]["x"].get<float>(), guard->prop->pos.x, 0.006f);
        // Damage equal to maxdamage already counts as dead.
        EXPECT_EQ(l["alive"], guard->maxdamage > guard->damage ? 1 : 0);
        EXPECT_EQ(l["ai"]["offset"], guard->aioffset);
        EXPECT_EQ(l["ai"]["cmd"], guard->ailist ? guard->ailist[guard->aioffset] : -1);
    }
    EXPECT_EQ(found, 1);
}

// A list shorter than the bytes a line shows (the built-in dead list, six bytes) shows -1 past its end.
TEST_F(TraceDumps, AiBytesPastAShortListsEndReadAsMinusOne) {
    ChrRecord* guard = chrFindByLiteralId(fxstage::kGuardChrnum);
    ASSERT_NE(guard, nullptr);
    uint8_t* const dead = ailistFindById(1);
    ASSERT_NE(dead, nullptr);
    // The case rests on this length. The command is byte 0 and arg4 is byte 5, the last one in the
    // list, so arg5 would be byte 6 and has to read as -1.
    ASSERT_EQ(chraiListExtent(dead), 6u);
    // The guard is changed in place and not put back; the next test's start boots and loads the
    // stage again.
    guard->ailist = dead;
    guard->aioffset = 0;
    const std::vector<json> lines = dump(kChrs, 1);
    int found = 0;
    for (const json& l : lines) {
        if (l["kind"] != "chr" || l["chrnum"] != guard->chrnum) continue;
        ++found;
        EXPECT_EQ(l["ai"]["cmd"], dead[0]);
        EXPECT_EQ(l["ai"]["arg4"], dead[5]);
        EXPECT_EQ(l["ai"]["arg5"], -1);
    }
    EXPECT_EQ(found, 1);
}

TEST_F(TraceDumps, PadsAndBoundPadsAreNumberedFromZeroWithTheirRooms) {
    const std::vector<json> lines = dump(kPads, 1);
    const std::vector<json> pads = linesOfKind(lines, "setup", "pad");
    ASSERT_EQ(int32_t(pads.size()), g_SetupPadCount);
    // Line order has to equal pad number, because the guard's pad is picked out below by using its
    // number as an index.
    for (int32_t i = 0; i < g_SetupPadCount; ++i) EXPECT_EQ(pads[size_t(i)]["pad"], i);
    const json& guardPad = pads[size_t(fxstage::kGuard.pad)];
    EXPECT_EQ(guardPad["room"], fxstage::kGuard.room);
    EXPECT_EQ(guardPad["pos"], json::array({150.0, 0.0, 1050.0}));
    // Bound pads have a kind of their own and a numbering that starts again at zero, so the same
    // "pad" value can stand on a pad line and on a boundpad line.
    const std::vector<json> bound = linesOfKind(lines, "setup", "boundpad");
    ASSERT_EQ(int32_t(bound.size()), g_SetupBoundPadCount);
    // The door's bound pad, its box in stored order.
    EXPECT_EQ(bound[1]["pad"], 1);
    EXPECT_EQ(bound[1]["room"], 4);
    EXPECT_EQ(bound[1]["bbox"], json::array({-40.0, 40.0, 0.0, 80.0, -5.0, 5.0}));
}

// ---- The stage with the gate records ----

class TraceGateDumps : public TraceDumpsBase {
protected:
    // The gate setups have to be in the image before start boots from it. If they do not fit, the
    // assertion ends SetUp with the image's own error text and no stage is started.
    void SetUp() override {
        fixture::Image img = testsupport::standardImage();
        ASSERT_TRUE(fixture::fxPutStageSetups(img, fixture::fxGateStageSetup(), fixture::fxStageMpSetup()))
            << img.error;
        start(img);
    }
    // This override replaces the base version, so the base has to be called by name; otherwise the
    // switches, the difficulty and the trace state would carry over to later tests.
    void TearDown() override {
        TraceDumpsBase::TearDown();
        platformReleaseRom();
    }

    // The index must be that of an object record in the loaded setup, since the pointer found for
    // it is dereferenced at once.
    static const ObjectRecord& object(int32_t record) {
        return *setupCommandGetObject(testsupport::kPropStage, record);
    }
    static std::vector<json> withPad(const std::vector<json>& lines, int32_t pad) {
        std::vector<json> out;
        for (const json& l : lines)
            if (l["pad"] == pad) out.push_back(l);
        return out;
    }
};

TEST_F(TraceGateDumps, KeysShowWhereTheyLieOrWhoCarriesThem) {
    const ChrRecord* guard = chrFindByLiteralId(fxstage::kGuardChrnum);
    ASSERT_NE(guard, nullptr);
    // The keys come in setup order, the one on the floor first and the carried one second.
    const std::vector<json> keys = linesOfKind(dump(kGates, 1), "setup", "key");
    ASSERT_EQ(keys.size(), 2u);
    const json& floor = keys[0];
    EXPECT_EQ(floor["pad"], fxstage::kObject[2].pad);
    EXPECT_EQ(floor["keyflags"], "0x00000001");
    EXPECT_EQ(floor["has_prop"], 1);
    EXPECT_EQ(floor["prop_type"], kPropObject);
    EXPECT_EQ(floor["attached"], 0);
    for (const char* k : {"parent_type", "parent_chrnum", "parent_obj", "parent_room"}) EXPECT_EQ(floor[k], -1) << k;
    // Without a parent the identifiers read -1 but the position reads zeros, so only "attached"
    // tells a missing parent from one at the origin.
    EXPECT_EQ(floor["parent_pos"], json::array({0.0, 0.0, 0.0}));
    EXPECT_EQ(floor["has_pos"], 1);
    EXPECT_EQ(floor["room"], fxstage::kObject[2].room);
    EXPECT_EQ(floor["pos"], json::array({150.0, 0.0, 1950.0}));

    const json& carried = keys[1];
    EXPECT_EQ(carried["keyflags"], "0x00000002");
    EXPECT_EQ(carried["attached"], 1);
    EXPECT_EQ(carried["parent_type"], kPropChr);
    EXPECT_EQ(carried["parent_chrnum"], fxstage::kGuardChrnum);
    // The parent is a chr, so it fills parent_chrnum and leaves parent_obj at -1.
    EXPECT_EQ(carried["parent_obj"], -1);
    EXPECT_EQ(carried["parent_room"], fxstage::kGuard.room);
    EXPECT_NEAR(carried["parent_pos"][2].get<double>(), guard->prop->pos.z, 0.006);
}

TEST_F(TraceGateDumps, OnlyDoorsWithKeyFlagsAreListedInSetupAndInPlay) {
    const std::vector<json> lines = dump(kGates, 1);
    const std::vector<json> setupDoors = linesOfKind(lines, "setup", "door");
    ASSERT_EQ(setupDoors.size(), 1u);
    EXPECT_EQ(setupDoors[0]["pad"], kLockedDoorBoundPad);
    // This is the flag of the key the guard carries, 0x00000002; the floor key has 0x00000001.
    EXPECT_EQ(setupDoors[0]["keyflags"], "0x00000002");
    EXPECT_EQ(setupDoors[0]["has_pos"], 1);
    EXPECT_EQ(setupDoors[0]["room"], 4);
    EXPECT_EQ(setupDoors[0]["pos"], json::array({kLockedDoorAt[0], 0.0, kLockedDoorAt[1]}));

    const std::vector<json> activeDoors = linesOfKind(lines, "active", "door");
    ASSERT_EQ(activeDoors.size(), 1u);
    // The cast relies on DoorObject beginning with its ObjectRecord, the member named base.
    const DoorObject& locked = reinterpret_cast<const DoorObject&>(object(kLockedDoor));
    EXPECT_EQ(activeDoors[0]["pad"], kLockedDoorBoundPad);
    EXPECT_EQ(activeDoors[0]["state"], locked.doorState);
    EXPECT_EQ(activeDoors[0]["runtime"], "0x" + [&] {
        // Eight hex digits and the terminator fill the nine bytes exactly.
        char hex[9];
        std::snprintf(hex, sizeof hex, "%08X", locked.base.runtimeflags);
        return std::string(hex);
    }());
    // The floor key lies in the active list; the carried one hangs off the guard's prop.
    EXPECT_EQ(withPad(linesOfKind(lines, "active", "key"), fxstage::kObject[2].pad).size(), 1u);
}

TEST_F(TraceGateDumps, ActiveListWalkStopsOnACycle) {
    // Two props that point back at each other; the walk stops after its cap rather than running on.
    PropRecord a{}, b{};
    a.type = b.type = kPropObject;
    // Both props share the floor key's record, so each step of the walk writes one key line and
    // the number of lines equals the number of steps.
    a.record = b.record = const_cast<ObjectRecord*>(&object(fxstage::kObject[2].record));
    a.prev = &b;
    b.prev = &a;
    PropRecord* const savedTail = ptr_obj_pos_list_first_entry;
    // The walk starts from this pointer and follows prev: a, b, a and so on. The old value has to
    // be put back before a and b go out of scope, or the global would point into a dead stack
    // frame.
    ptr_obj_pos_list_first_entry = &a;
    const std::vector<json> lines = dump(kGates, 1);
    ptr_obj_pos_list_first_entry = savedTail;
    EXPECT_EQ(linesOfKind(lines, "active", "key").size(), 4096u);
}

TEST_F(TraceGateDumps, SetupRecordsByType) {
    const std::vector<json> lines = dump(kPads, 1);
    // Finds the first line with a record index and returns a copy. A null value means that no line
    // has it, which is how a record that writes nothing is checked. Pad lines are passed over
    // because they carry no index.
    auto at = [&](int32_t index) {
        for (const json& l : lines)
            if (l.contains("index") && l["index"] == index) return l;
        return json();
    };
    // Objects carry their names, objects and resolved places.
    const json door = at(fxstage::kObject[3].record);
    EXPECT_EQ(door["kind"], "object");
    EXPECT_EQ(door["type_name"], "door");
    EXPECT_EQ(door["obj"], object(fxstage::kObject[3].record).modelnum);
    EXPECT_EQ(door["has_prop"], 1);
    EXPECT_EQ(door["room"], 4);
    EXPECT_EQ(at(fxstage::kGuard.record), json()); // guards write nothing

    // A link that linked shows its objects; one that never did -1, its indexes never read as pointers.
    EXPECT_EQ(at(kLockLink), json::parse(R"({"scope":"setup","kind":"lock_door","index":)" +
                                         std::to_string(kLockLink) + R"(,"door_obj":)" +
                                         std::to_string(object(kLockedDoor).modelnum) + R"(,"lock_obj":)" +
                                         std::to_string(object(fxstage::kObject[2].record).modelnum) + "}"));
    EXPECT_EQ(at(kDeadSwitch)["switch_obj"], -1);
    EXPECT_EQ(at(kDeadSwitch)["target_obj"], -1);

    // Tags: the key's names its object, the lone one "none".
    const json keyTag = at(fxstage::kTagRecords[0]);
    EXPECT_EQ(keyTag["target_type_name"], "key");
    EXPECT_EQ(keyTag["target_pad"], fxstage::kObject[2].pad);
    EXPECT_EQ(at(kLoneTag), json::parse(R"({"scope":"setup","kind":"tag","index":)" + std::to_string(kLoneTag) +
                                        R"(,"tag":9,"offset":0,"target_obj":-1,"target_type":-1,)"
                                        R"("target_type_name":"none","target_pad":-1,"target_runtime":"0x00000000"})"));

    // Objective 12 is past the ten with a status; its criteria carry it up to its end record, and not after.
    const json objective = at(kObjective);
    EXPECT_EQ(objective["objective"], kObjectiveNumber);
    EXPECT_EQ(objective["status"], -1);
    EXPECT_EQ(objective["type_name"], "objective_start");
    const struct {
        int32_t index;
        const char* name;
        int32_t objective;
        uint32_t ref;
    } criteria[] = {{kDestroy, "objective_destroy_object", kObjectiveNumber, 1},
                    {kCollect, "objective_collect_object", kObjectiveNumber, 0},
                    {kObjectiveEnd, "objective_end", kObjectiveNumber, 0},
                    {kAfterEnd, "objective_null", -1, 0}};
    for (const auto& c : criteria) {
        SCOPED_TRACE(c.name);
        const json l = at(c.index);
        EXPECT_EQ(l["kind"], "objective_criterion");
        EXPECT_EQ(l["type_name"], c.name);
        EXPECT_EQ(l["objective"], c.objective);
        EXPECT_EQ(l["ref"], c.ref);
    }
    // Objective 0 of the stage's own list has its status.
    EXPECT_EQ(at(fxstage::kObjectiveRecord)["status"], get_status_of_objective(0));
}

// Named types are checked up to 47, with 48 just past the last of them. Types 2 and 9 show that a
// number between named ones can be "other" as well, and -1 and 255 that values far outside are
// accepted.
TEST(TracePropDefName, NamesTheTableAndOtherwiseOther) {
    const struct {
        int32_t type;
        const char* name;
    } cases[] = {{1, "door"},      {4, "key"},         {19, "switch"},         {24, "objective_end"},
                 {47, "tinted_glass"}, {2, "other"},   {9, "other"},           {48, "other"},
                 {-1, "other"},    {255, "other"}};
    for (const auto& c : cases) EXPECT_STREQ(tracePropDefName(c.type), c.name) << c.type;
}

// ---- A cut setup ----

TEST(TraceSetupDumpCut, AListWithoutItsEndStopsAtTheLastWholeRecord) {
    fixture::FxSetupOptions o;
    o.bad = fixture::FxSetupBad::CutInsideList;
    const std::vector<uint8_t> bytes = fixture::fxSetupBytes(o);
    // The copy is exactly as long as the cut file, so a read past the cut would leave the
    // allocation instead of finding leftover bytes.
    auto* file = static_cast<uint8_t*>(std::malloc(bytes.size()));
    std::memcpy(file, bytes.data(), bytes.size());
    testsupport::TempDir dir;
    const std::string path = (dir / "pads.jsonl").string();
    testsupport::setSwitch("HALVO_DUMP_STAGE_PADS", path.c_str());
    // No tile file: an earlier test's tiles may lie in memory that now holds something else.
    stanDetermineEOF(nullptr, 0);
    stanLoadFile(nullptr);
    // The capture covers both the conversion and the dump, so the count of 1 below holds for the
    // two together.
    testing::internal::CaptureStderr();
    setupConvertFile(file, uint32_t(bytes.size()));
    traceInit();
    traceStagePadDumpSetup(1);
    portTraceShutdown();
    const std::string err = testing::internal::GetCapturedStderr();
    // The converted arrays go before the file they were made from.
    setupFreeConvertedArrays();
    std::free(file);
    testsupport::setSwitch("HALVO_DUMP_STAGE_PADS", nullptr);

    // The file ends inside the fifth record: the four before it are all there is, with one line.
    EXPECT_EQ(testsupport::countOf(err, "without its end record"), 1u) << err;
    // Stays at -1 if no record was written. Indexes count from zero, so four whole records end at
    // 3 and the cut fifth would have been 4.
    int32_t last = -1;
    for (const json& l : parseLines(testsupport::readFile(path)))
        if (l.contains("index")) last = l["index"];
    EXPECT_EQ(last, 3);
}

} // namespace
