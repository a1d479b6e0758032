// The global visibility commands, run from small byte tables placed in the head part of a fixture
// background loaded through the real image loader, file table and memory banks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "formats/big_endian.h"
#include "game/bg/bg.h"
#include "game/bg/bg_local.h"
#include "game/fog/fog.h"
#include "game/memp/memp.h"
#include "game/ob/ob.h"
#include "platform/boot/crash.h"
#include "platform/env/port_env.h"
#include "platform/rom/rom.h"
#include "renderer/gfx_regions.h"
#include "tests/game/bg/bg_stage.h"
#include "support/boot_fixture.h"
#include "support/switches.h"
#include "tools/fixture/fixture_bg.h"

namespace {

using namespace fixture;

// The background, the empty tile file and the load must all use this one stage number, or the
// loader would not find the files put in the image.
constexpr int32_t kStageBgVisCommands = 34;

// A command list in 8-byte units, written as the level's authors would.
struct Vis {
    std::vector<uint8_t> b;

    // Byte 0 is the opcode, byte 1 the length in units, and bytes 4 to 7 a big-endian word; bytes
    // 2 and 3 stay zero. The start offset is taken before the resize, because growing the vector
    // moves its end.
    Vis& unit(uint8_t first, uint8_t length, uint32_t word) {
        const size_t at = b.size();
        b.resize(at + 8, 0);
        b[at] = first;
        b[at + 1] = length;
        bigendian::write32(b.data() + at + 4, word);
        return *this;
    }
    // An argument unit: kind 1 for a room, 100 for a portal reference (the writer gives it the portal's
    // address, the load turns that back into the index).
    Vis& room(int32_t r) { return unit(1, 0, uint32_t(r)); }
    Vis& portal(int32_t p) { return unit(bgfmt::kVisPortalRef, 0, uint32_t(p)); }
    Vis& op(uint8_t code, uint8_t length = 1) { return unit(code, length, 0); }
    // A push starts with byte 1, as a room argument does, but has length 1 and carries its value
    // in its own unit. The argument has length 0 and is read only as part of the command before
    // it.
    Vis& push(uint32_t v) { return unit(1, 1, v); }
    // The length counts the opcode's unit too, so a command with two room arguments is 3 units, or
    // 24 bytes. The parser steps by this length, so a wrong one would make it read arguments as
    // commands.
    Vis& range(uint8_t code, int32_t low, int32_t high) { return op(code, 3).room(low).room(high); }
    Vis& withRoom(uint8_t code, int32_t r) { return op(code, 2).room(r); }
    Vis& withPortal(uint8_t code, int32_t p) { return op(code, 2).portal(p); }
    Vis& end() { return op(0); }
};

// Puts a command list into a loaded background, runs it and reads the results from the
// interpreter's globals. A test calls load first and then run. The stack count is not reset by
// run, so a test that runs several lists sets it to 0 itself.
struct BgVisCommands : testing::Test {
    Image img = fxNewImage();
    FxBgLayout layout;

    void SetUp() override {
        ASSERT_TRUE(fxPutEmptyTileFile(img, kStageBgVisCommands)) << img.error;
        port_env_reset_for_tests();
        // The interpreter keeps its stack, break flag and room counts in globals that outlive a
        // test, so they are cleared here. The current room is fixed at 2, which the range cases
        // depend on.
        std::memset(g_BgStack, 0, sizeof g_BgStack);
        g_BgStackCount = 0;
        g_BgVisBreak = 0;
        current_visibility = 0;
        num_visible_rooms_in_cur_global_vis_packet = 0;
        g_BgNumberOfRoomsDrawn = 0;
        g_BgCurrentRoom = 2;
    }
    // Loads the standard background with `list` (padded with zeros to whole 16 bytes unless `exact`)
    // as its visibility list, which then ends the head part; rooms start unloaded. Returns the load's
    // standard error.
    std::string load(std::vector<uint8_t> list, uint32_t headPadding = 0) {
        FxBgDesc d = fxStandardBackground();
        d.visCommands = std::move(list);
        d.roomValues.clear();
        d.headPadding = headPadding;
        EXPECT_TRUE(fxPutBackground(img, kStageBgVisCommands, fxBgBytes(d, &layout))) << img.error;
        EXPECT_TRUE(testsupport::bootForBackground(img));
        testing::internal::CaptureStderr();
        load_bg_file(kStageBgVisCommands);
        unload_rooms();
        // Clears the marks left by loading, so that a wanted room seen after a run was asked for
        // by the list.
        for (RoomInfo& info : g_BgRoomInfo) info.wanted = 0;
        return testing::internal::GetCapturedStderr();
    }
    uint8_t* list() { return g_BgGlobalVisCommands; }
    // Byte offset of a position in the list (-1 for null).
    long at(const uint8_t* p) { return p ? long(p - list()) : -1; }
    std::string run(int32_t active = 1, uint8_t** result = nullptr) {
        current_visibility = 0; // as every frame's run starts
        testing::internal::CaptureStderr();
        uint8_t* r = parse_global_vis_command_list(list(), active);
        if (result) *result = r;
        return testing::internal::GetCapturedStderr();
    }
    // The stack from the bottom of this test's pushes to the top.
    std::vector<uint32_t> stack() { return std::vector<uint32_t>(g_BgStack, g_BgStack + g_BgStackCount); }
    void TearDown() override {
        cleanup_rooms();
        platformReleaseRom();
    }
};

} // namespace

// Each list pushes values or skips them, and what remains on the stack shows which commands took
// effect. Unless a case says otherwise, the run starts active.
TEST_F(BgVisCommands, StackAndRoomTestsLeaveTheirValues) {
    struct Case {
        const char* name;
        Vis list;
        int32_t active;
        std::vector<uint32_t> stack;
    };
    // The bit operations work on 12 and 10: and gives 8, or gives 14, xor gives 6. Op 5 is a
    // logical not, so 7 becomes 0. Ranges include both ends. Op 90 pops its condition and looks at
    // the lowest bit only: 2 leaves the block inactive although it is not zero, and 3 makes it
    // active. An inactive run still has to follow blocks and toggles to stay in step with the
    // list.
    const std::vector<Case> cases = {
        {"not of 7", Vis().push(7).op(5).end(), 1, {0}},
        {"not of 0", Vis().push(0).op(5).end(), 1, {1}},
        {"and", Vis().push(12).push(10).op(3).end(), 1, {8}},
        {"or", Vis().push(12).push(10).op(4).end(), 1, {14}},
        {"xor", Vis().push(12).push(10).op(6).end(), 1, {6}},
        {"pop discards", Vis().push(12).push(10).op(2).end(), 1, {12}},
        {"push takes all 32 bits", Vis().push(0xFFFFFFFEu).end(), 1, {0xFFFFFFFEu}},
        {"range low above high", Vis().range(20, 3, 1).end(), 1, {0}},
        {"range of the current room alone", Vis().range(20, 2, 2).end(), 1, {1}},
        {"range below the current room", Vis().range(20, 0, 1).end(), 1, {0}},
        {"range around the current room", Vis().range(20, -5, 40).end(), 1, {1}},
        {"an inactive run pushes nothing", Vis().push(3).range(20, 2, 2).end(), 0, {}},
        {"toggle makes an inactive run active", Vis().push(3).op(91).push(4).end(), 0, {4}},
        {"op 90 on 2 runs its block inactive", Vis().push(2).op(90).push(9).op(92).push(5).end(), 1, {5}},
        {"op 90 on 3 runs its block active", Vis().push(3).op(90).push(9).op(92).push(5).end(), 1, {9, 5}},
        {"op 90 runs no block active inside an inactive run",
         Vis().push(1).op(91).op(90).push(9).op(92).op(91).push(5).end(), 1, {5}},
        {"a toggle in a block that started inactive", Vis().push(0).op(90).op(91).push(4).op(92).end(), 1, {4}},
        {"op 80 skips the end its block stopped at", Vis().op(80).push(3).end().push(4).end(), 1, {3, 4}},
        {"op 80 keeps an inactive flag", Vis().op(91).op(80).push(3).end().op(91).push(4).end(), 1, {4}},
        {"an opcode without a meaning ends the list", Vis().push(1).op(7).push(2).end(), 1, {1}},
        {"opcode 255 ends the list", Vis().push(1).op(255).push(2).end(), 1, {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        load(c.list.b);
        // Values from the previous case are still on the stack, and without this they would show
        // up in the comparison.
        g_BgStackCount = 0;
        uint8_t* result = nullptr;
        EXPECT_EQ(run(c.active, &result), "");
        // A list that ends normally returns a position. Null is kept for malformed lists, so the
        // two unknown opcodes count as ordinary ends.
        EXPECT_NE(result, nullptr);
        EXPECT_EQ(stack(), c.stack);
    }
}

// The count is the index of the next slot to write, modulo 20. Popping at count 0 steps back to
// slot 19 and returns what lies there, so an empty stack gives old data instead of an error.
TEST_F(BgVisCommands, TheStackIsARingThatNeitherChecksNorForgets) {
    g_BgStack[19] = 77;
    EXPECT_EQ(bgStackPop(), 77u);
    EXPECT_EQ(g_BgStackCount, 19);
    bgStackPush(5); // into slot 19, the count wraps to 0
    EXPECT_EQ(g_BgStackCount, 0);
    EXPECT_EQ(g_BgStack[19], 5u);
    // Twenty pushes go once round the ring: 100 lands in slot 0, 119 in slot 19, and the count is
    // 0 again. A full stack thus has the same count as an empty one.
    for (uint32_t v = 0; v < 20; ++v) bgStackPush(100 + v);
    EXPECT_EQ(g_BgStackCount, 0);
    EXPECT_EQ(bgStackGetNthValueFromEnd(0), 119u);
    EXPECT_EQ(bgStackGetNthValueFromEnd(1), 118u);
    // Counting back 19 places from the top in slot 19 reaches slot 0, the oldest value. Peeking
    // leaves the count unchanged.
    EXPECT_EQ(bgStackGetNthValueFromEnd(19), 100u);
    EXPECT_EQ(g_BgStackCount, 0);

    // What one frame's run leaves, the next finds.
    load(Vis().push(6).end().b);
    g_BgStackCount = 0;
    // The second run does not start from an empty stack, so the one value pushed is there twice. A
    // list that leaves a value behind shifts the stack for the frames that follow.
    bgRunGlobalVisCommands(list());
    bgRunGlobalVisCommands(list());
    EXPECT_EQ(stack(), (std::vector<uint32_t>{6, 6}));
}

TEST_F(BgVisCommands, BreakInsideAConditionalBlockStopsBothRunsUntilItsEnd) {
    // The break in the block leaves both the block and its run inactive; op 82 clears it and ends the run.
    load(Vis().push(1).op(90).op(81).push(5).op(92).push(6).op(82).push(8).end().b);
    uint8_t* result = nullptr;
    run(1, &result);
    // Op 90 popped the 1, the break made the block skip 5, and the surrounding run skipped 6.
    // Nothing is left.
    EXPECT_EQ(stack(), std::vector<uint32_t>{});
    EXPECT_EQ(g_BgVisBreak, 0);
    EXPECT_EQ(at(result), 7 * 8); // the unit after op 82

    load(Vis().push(1).op(90).op(81).op(92).push(6).end().b);
    g_BgStackCount = 0;
    run(1, &result);
    EXPECT_EQ(stack(), std::vector<uint32_t>{});
    // Without op 82 the flag is still set when the run ends. The position also differs: an end
    // command returns its own address, while op 82 and op 92 return the unit after themselves.
    EXPECT_EQ(g_BgVisBreak, 1);
    EXPECT_EQ(at(result), 5 * 8); // the end command

    // An inactive run does not break; op 92 ends a run at the unit after it.
    load(Vis().op(81).op(92).push(1).end().b);
    g_BgStackCount = 0;
    run(0, &result);
    EXPECT_EQ(g_BgVisBreak, 0);
    EXPECT_EQ(at(result), 2 * 8);
}

// Each run may load one room, and a nested run through op 80 has an allowance of its own. This
// spreads loading over several frames.
TEST_F(BgVisCommands, OneRoomLoadPerRun) {
    struct Case {
        const char* name;
        Vis list;
        std::vector<int> loaded, wanted;
    };
    // Room 200 is beyond the 150 room records, so nothing is marked. Room 100 has a record but is
    // not in this background, so it is marked wanted and not loaded. Both use up the load, and
    // room 1 is left out. A range from 3 to 1 covers no room and uses up nothing, so the command
    // after it still loads room 2.
    const std::vector<Case> cases = {
        {"only the first of two loads", Vis().withRoom(38, 1).withRoom(38, 2).end(), {1}, {1}},
        {"a nested run loads one more", Vis().withRoom(38, 1).op(80).withRoom(38, 2).end().withRoom(38, 3).end(),
         {1, 2}, {1, 2}},
        {"a room outside the count spends the load", Vis().withRoom(38, 200).withRoom(38, 1).end(), {}, {}},
        {"a room past the count is only wanted", Vis().withRoom(38, 100).withRoom(38, 1).end(), {}, {100}},
        {"an inactive run loads nothing", Vis().op(91).withRoom(38, 1).end(), {}, {}},
        {"a range stops at its first unloaded room", Vis().range(39, 1, 3).end(), {1}, {1}},
        {"a range whose high end is below its low end", Vis().range(39, 3, 1).withRoom(38, 2).end(), {2}, {2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        load(c.list.b);
        run();
        std::vector<int> loaded, wanted;
        for (int r = 0; r < BG_MAX_ROOMS; ++r) {
            if (g_BgRoomInfo[r].loaded) loaded.push_back(r);
            if (g_BgRoomInfo[r].wanted) wanted.push_back(r);
        }
        EXPECT_EQ(loaded, c.loaded);
        EXPECT_EQ(wanted, c.wanted);
    }

    // Loaded rooms are only marked wanted; the range goes on to the first that is not loaded.
    load(Vis().range(39, 1, 3).end().b);
    // With room 1 already loaded, the range marks it, goes on to load room 2 and stops there. Room
    // 3 is neither loaded nor marked.
    bgLoadRoom(1);
    run();
    EXPECT_EQ(g_BgRoomInfo[2].loaded, 1);
    EXPECT_EQ(g_BgRoomInfo[1].wanted + g_BgRoomInfo[2].wanted, 2);
    EXPECT_EQ(g_BgRoomInfo[3].wanted, 0);
}

// Op 36 blocks one room and op 37 a range. Room 149 has a record but lies past the background's
// room count, so it must stay unblocked just like -5 and 100000.
TEST_F(BgVisCommands, BlockingTouchesOnlyRoomsOfTheBackground) {
    load(Vis().withRoom(36, 2).withRoom(36, -5).withRoom(36, 149).withRoom(36, 100000).end().b);
    run();
    for (int r = 0; r < BG_MAX_ROOMS; ++r) EXPECT_EQ(g_BgRoomInfo[r].admissionBlocked, r == 2 ? 1 : 0) << r;

    load(Vis().range(37, -3, 1000000).end().b);
    run();
    // The range from -3 to 1000000 is cut to the rooms that exist, so room 0 up to g_MaxNumRooms -
    // 1 are blocked and the remaining records stay untouched.
    for (int r = 0; r < BG_MAX_ROOMS; ++r) EXPECT_EQ(g_BgRoomInfo[r].admissionBlocked, r < g_MaxNumRooms ? 1 : 0) << r;

    // Cleared by hand so that a flag seen after the reversed range could only come from that
    // range.
    for (RoomInfo& info : g_BgRoomInfo) info.admissionBlocked = 0;
    load(Vis().range(37, 3, 1).end().b);
    run();
    for (int r = 0; r < BG_MAX_ROOMS; ++r) EXPECT_EQ(g_BgRoomInfo[r].admissionBlocked, 0) << r;
}

TEST_F(BgVisCommands, AnEmptyBoxAdmitsNothing) {
    testsupport::ScopedSwitch traceOn("BG_VIS_TRACE", "1");
    // Op 33 empties the box: op 32 only traces itself; op 35 does not project.
    load(Vis().op(33).withRoom(32, 2).withPortal(35, 0).end().b);
    const std::string err = run();
    EXPECT_EQ(g_BgNumberOfRoomsDrawn, 0);
    EXPECT_EQ(num_visible_rooms_in_cur_global_vis_packet, 0);
    // Op 33 sets this to 1 even though no room gets in, so it does not tell whether something is
    // visible.
    EXPECT_EQ(current_visibility, 1);
    EXPECT_EQ(err.find("add_visible_room"), std::string::npos) << err;
    // The trace prints opcodes in hexadecimal: op=20 is command 32, not the range command 20,
    // which appears as op=14.
    EXPECT_NE(err.find("op=20 size=2 flag=1 curvis=1"), std::string::npos) << err;
}

TEST_F(BgVisCommands, MalformedListsEndCleanlyWithOneLinePerBackground) {
    // Both nested lists go deeper than the parser accepts before they reach their push, so the
    // stack must be empty. In the second one, each op 90 also pops the 1 pushed for it.
    Vis deep;
    for (int i = 0; i < 18; ++i) deep.op(80);
    deep.push(1).end();
    Vis deepIf;
    for (int i = 0; i < 17; ++i) deepIf.push(1).op(90);
    deepIf.push(2).end();
    struct Case {
        const char* name;
        Vis list;
        std::vector<uint32_t> stack; // what ran before the fault
    };
    // A length of 0 would keep the parser on the same unit for ever. A length of 9 runs past the
    // end of the head part, and so would the operands of an op 20 that is the last unit there. In
    // each case the commands before the fault have already taken effect and are not undone.
    const std::vector<Case> cases = {
        {"no end command", Vis().push(1).push(2), {1, 2}},
        {"a length of 0", Vis().push(1).unit(1, 0, 5).push(3).end(), {1}},
        {"a command past the head part", Vis().push(1).unit(1, 9, 5), {1}},
        {"operands past the head part", Vis().push(1).op(20, 1), {1}},
        {"blocks nested 17 deep through op 80", deep, {}},
        {"blocks nested 17 deep through op 90", deepIf, {}},
        {"a block that ends at the end of the head part", Vis().op(80).op(92), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An op 33 in front when needed, so that the list ends where the head part ends.
        FxBgDesc probe = fxStandardBackground();
        probe.roomValues.clear();
        // Building the background once without a list fills in the layout, which gives the offset
        // where the list will start.
        fxBgBytes(probe, &layout);
        // The fault must touch the end of the head part. Zero padding after the list would be read
        // as an end command and hide it. One extra 8-byte unit fills the list up to a multiple of
        // 16, and op 33 serves because it pushes nothing.
        Vis v = (layout.visCommands + c.list.b.size()) % 16 ? Vis().op(33) : Vis();
        v.b.insert(v.b.end(), c.list.b.begin(), c.list.b.end());
        load(v.b);
        ASSERT_EQ(layout.visCommands + v.b.size(), layout.headBytes);
        g_BgStackCount = 0;
        // Starts as a non-null pointer, so the null checked below must have come from the run.
        uint8_t* result = list();
        const std::string err = run(1, &result);
        EXPECT_EQ(result, nullptr);
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_EQ(err.rfind("[BG-VIS] visibility list ends at head offset ", 0), 0u) << err;
        EXPECT_EQ(stack(), c.stack);
        // Running the same broken list again must print nothing. The list is run every frame, so
        // the message would otherwise fill the log.
        EXPECT_EQ(run(), "");
    }
    // A list outside the head part does not run.
    EXPECT_EQ(parse_global_vis_command_list(nullptr, 1), nullptr);
    // The bytes form a valid push of 9, so the list can only be refused for its address, which is
    // outside the loaded head part.
    uint8_t outside[16] = {1, 1, 0, 0, 0, 0, 0, 9};
    testing::internal::CaptureStderr();
    EXPECT_EQ(parse_global_vis_command_list(outside, 1), nullptr);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(bgRunGlobalVisCommands(nullptr), nullptr);
}

TEST_F(BgVisCommands, TracesFollowTheirSwitches) {
    const Vis list = Vis().range(20, 1, 3).op(33).withRoom(32, 2).end();
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, const char*>> switches;
        int lines;
    };
    // A trace line needs the main switch on, budget left, a late enough frame and the current room
    // in the list, if one is given. The room list takes commas or spaces and hexadecimal numbers:
    // "7, 0x2" matches current room 2, while "7 3" does not. The first value "0x1" is off because
    // only its leading 0 counts.
    const std::vector<Case> cases = {
        {"off", {}, 0},
        {"on", {{"BG_VIS_TRACE", "1"}}, 5},
        {"a value starting with 0 is off", {{"BG_VIS_TRACE", "0x1"}}, 0},
        {"a budget", {{"BG_VIS_TRACE", "1"}, {"BG_VIS_TRACE_MAX", "2"}}, 2},
        {"a later frame", {{"BG_VIS_TRACE", "1"}, {"BG_VIS_TRACE_AFTER_FRAME", "1000"}}, 0},
        {"the current room in the list", {{"BG_VIS_TRACE", "1"}, {"BG_VIS_TRACE_ROOM", "7, 0x2"}}, 5},
        {"the current room not in the list", {{"BG_VIS_TRACE", "1"}, {"BG_VIS_TRACE_ROOM", "7 3"}}, 0},
    };
    const char* names[] = {"BG_VIS_TRACE", "BG_VIS_TRACE_MAX", "BG_VIS_TRACE_AFTER_FRAME", "BG_VIS_TRACE_ROOM"};
    // Lies below the 1000 of the later-frame case, so that case prints nothing.
    g_frame_count_diag = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        load(list.b);
        // Clears all four names first, because a case sets only the ones it needs and would
        // otherwise inherit a budget or a room list from the case before.
        testsupport::clearSwitches(names);
        for (const auto& [name, value] : c.switches) testsupport::setSwitch(name, value);
        const std::string err = run();
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), c.lines) << err;
        if (c.lines == 5) {
            EXPECT_NE(err.find("[BG-VIS-TRACE]   range room=2 lo=1 hi=3 -> 1\n"), std::string::npos) << err;
            EXPECT_NE(err.find("op=14 size=3 flag=1 curvis=0"), std::string::npos) << err;
        }
    }
    testsupport::clearSwitches(names);
}

TEST_F(BgVisCommands, TheDiagnosticPrintsTheFirstThreeRuns) {
    testsupport::ScopedSwitch diag("BG_VIS_DIAG", "");
    load(Vis().push(1).op(33).end().b);
    g_frame_count_diag = 4;
    // The diagnostic is limited by this count of runs, which earlier tests have already raised.
    g_BgGlobalVisRunCount = 0;
    std::string all;
    for (int i = 0; i < 4; ++i) {
        testing::internal::CaptureStderr();
        bgRunGlobalVisCommands(list());
        all += testing::internal::GetCapturedStderr();
    }
    // Four runs give two lines each for the first three and nothing for the fourth.
    EXPECT_EQ(std::count(all.begin(), all.end(), '\n'), 3 * 2) << all;
    // Opcodes are in hexadecimal here too: 21 is the list's op 33.
    EXPECT_NE(all.find(" first: [01 size=1] [21 size=1]\n"), std::string::npos) << all;
    EXPECT_NE(all.find("[BG-VIS-CMD] frame=4 parsed_rooms=0 current_visibility=1\n"), std::string::npos) << all;
}

// A set is 16 bytes in which 255 marks a free place. Adding looks for the value or the first free
// place, so the order of insertion is kept and a second 4 changes nothing.
TEST(BgVisSets, ByteSetsHoldFifteenDistinctValues) {
    uint8_t set[16];
    std::memset(set, 255, sizeof set);
    EXPECT_EQ(addToByteSetMaxSize15(set, 4), set);
    addToByteSetMaxSize15(set, 9);
    addToByteSetMaxSize15(set, 4);
    EXPECT_EQ(set[0], 4);
    EXPECT_EQ(set[1], 9);
    EXPECT_EQ(set[2], 255);
    // Twenty values are offered but only 13 places are left, from index 2 to 14. They take 20 to
    // 32, and 33 to 39 are dropped without a sign. The last byte stays 255, so a reader that stops
    // at 255 finds an end even in a full set.
    for (uint8_t v = 20; v < 40; ++v) addToByteSetMaxSize15(set, v);
    EXPECT_EQ(set[14], 32); // 4, 9, then 20 to 32
    EXPECT_EQ(set[15], 255);

    num_visible_rooms_in_cur_global_vis_packet = 3;
    list_visible_rooms_in_cur_global_vis_packet[0] = 5;
    list_visible_rooms_in_cur_global_vis_packet[1] = 200;
    list_visible_rooms_in_cur_global_vis_packet[2] = 7;
    int32_t out[4] = {-1, -1, -1, -1};
    // The copy stops at the smaller of the capacity and the packet's count: a capacity of 2 leaves
    // out[2] untouched, 10 copies all 3, and a negative capacity copies none. Room 200 must come
    // out as 200, so the stored number may not be read as a signed byte.
    EXPECT_EQ(bgCopyGlobalVisPacketRooms(out, 2), 2);
    EXPECT_EQ(out[1], 200);
    EXPECT_EQ(out[2], -1);
    EXPECT_EQ(bgCopyGlobalVisPacketRooms(out, 10), 3);
    EXPECT_EQ(bgCopyGlobalVisPacketRooms(out, -1), 0);
}
