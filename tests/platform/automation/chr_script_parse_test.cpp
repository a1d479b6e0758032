// The chr lists and the readers of the mission end: force-chr ranges in either order, where the move,
// reaction, roll-side and spawn-mode words end, the lenient and optional trailing fields, the guard
// spawn's fallback variables, the mission results and the solo-unlock list.
#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "platform/automation/automation.h"
#include "support/switches.h"
#include "tests/platform/automation/auto_list_parse.h"

namespace {

using autotest::parse;

// Runs the chr list syntaxes, the mode readers, the guard spawn setup and the mission-end parsers
// over tables of texts and compares what they leave behind. Most list tests go through
// autotest::parse, which gives each call a fresh array and turns an "[AUTO]" line on stderr into a
// flag, so a case checks both which events were kept and whether the list ended early. framesOf
// reduces events to their frames, so a whole range compares in one step. The guard spawn fallback
// test works on process-wide state instead: it clears and sets environment switches, resets the
// port's environment and the event list, and only then runs the init.
template <class Event>
std::vector<int32_t> framesOf(const std::vector<Event>& events) {
    std::vector<int32_t> frames;
    for (const Event& e : events) frames.push_back(e.ev.frame);
    return frames;
}

// A range becomes one event per frame in rising order whichever end comes first, so "30-28" gives
// 28, 29, 30. An item that lacks a required field adds nothing, while events read before the
// malformed spot stay: "5:1:10:20:30:90 x" keeps frame 5 and reports the "x".
TEST(ChrScriptLists, ForceChrRangesRunEitherWayAndTakeSemicolons) {
    struct Case {
        const char* text;
        std::vector<int32_t> frames;
        bool reported;
        // An item that stops after its yaw shows pad -1 and stop 0, taken from the defaults passed
        // as prototype. Rows without frames never have these two compared.
        int32_t pad, stop; // of the last event
    } cases[] = {
        {"30-28:1:10:20:30:90", {28, 29, 30}, false, -1, 0},
        {"28-30:1:10:20:30:90:4:1", {28, 29, 30}, false, 4, 1},
        {"5:1:10:20:30:90;6:1:10:20:30:90:10001", {5, 6}, false, 10001, 0},
        {"5:1:10:20:30", {}, true, -1, 0},              // the yaw is missing
        {"5:1:10:20:30:90:", {}, true, -1, 0},          // a pad field without digits
        {"5:1:10:20:30:90 x", {5}, true, -1, 0},
    };
    for (const Case& c : cases) {
        bool reported = false;
        const auto events = parse(g_autoForceChrSyntax, c.text, &g_autoForceChrDefaults, &reported);
        EXPECT_EQ(framesOf(events), c.frames) << c.text;
        EXPECT_EQ(reported, c.reported) << c.text;
        // back() on an empty vector is undefined, so the field checks run only when the case left
        // an event. For a range they look at its last frame, which shows that the fields reach
        // beyond the first event.
        if (!events.empty()) {
            EXPECT_EQ(events.back().chrNum, 1) << c.text;
            EXPECT_FLOAT_EQ(events.back().y, 20.0f) << c.text;
            EXPECT_FLOAT_EQ(events.back().yaw, 90.0f) << c.text;
            EXPECT_EQ(events.back().pad, c.pad) << c.text;
            EXPECT_EQ(events.back().stop, c.stop) << c.text;
        }
    }

    // The typed parser appends after what its span already holds.
    std::vector<PcScriptedForceChrEvent> events(4);
    // Two of the four slots count as taken, so the five frames of "1-5" find room for two. Frames
    // 1 and 2 land at indexes 2 and 3; the call returns the 2 it added, while count becomes the
    // total of 4.
    int32_t count = 2;
    testing::internal::CaptureStderr();
    EXPECT_EQ(pcParseScriptedForceChrEvents("1-5:1:0:0:0:0", std::span(events), &count, "HALVO_AUTO_TEST_SCRIPT"), 2);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(count, 4);
    EXPECT_EQ(events[3].ev.frame, 2);
}

// A reader returns the mode and moves the end pointer just past what it used, or returns 0 for a
// text it doesn't know. It matches a leading word and doesn't judge the rest: "sidestepping" gives
// the sidestep mode with length 8, and refusing "ping" is left to the list parser. Move numbers
// are read as hex digits without a prefix, so "2B" and "2b" are the same mode.
TEST(ChrScriptLists, ModeReadersStopWhereTheirWordEnds) {
    struct Case {
        int32_t (*reader)(const char*, const char**);
        const char* text;
        int32_t mode;
        int length; // of the word read
    } cases[] = {
        {pcParseScriptedAIMoveMode, "sidestep", AUTO_MOVE_SIDESTEP, 8},
        {pcParseScriptedAIMoveMode, "sidestepping", AUTO_MOVE_SIDESTEP, 8},
        {pcParseScriptedAIMoveMode, "ss", AUTO_MOVE_SIDESTEP, 2},
        {pcParseScriptedAIMoveMode, "sidehop", AUTO_MOVE_SIDEHOP, 7},
        {pcParseScriptedAIMoveMode, "sr", AUTO_MOVE_SIDERUN, 2},
        {pcParseScriptedAIMoveMode, "firewalk", AUTO_MOVE_FIREWALK, 8},
        {pcParseScriptedAIMoveMode, "fr", AUTO_MOVE_FIRERUN, 2},
        {pcParseScriptedAIMoveMode, "fireroll", AUTO_MOVE_FIREROLL, 8},
        {pcParseScriptedAIMoveMode, "fo", AUTO_MOVE_FIREROLL, 2},
        {pcParseScriptedAIMoveMode, "27", AUTO_MOVE_RUNFROM, 2},
        {pcParseScriptedAIMoveMode, "2B", AUTO_MOVE_COVER, 2},
        {pcParseScriptedAIMoveMode, "2b", AUTO_MOVE_COVER, 2},
        {pcParseScriptedAIMoveMode, "25", AUTO_MOVE_FIREROLL, 2},
        {pcParseScriptedAIMoveMode, "26", 0, 0},
        {pcParseScriptedAIMoveMode, "runfrom", 0, 0}, // the list reader's own words
        {pcParseScriptedAIMoveMode, "cover", 0, 0},
        {pcParseScriptedAIReactMode, "surrender", AUTO_REACT_SURRENDER, 9},
        {pcParseScriptedAIReactMode, "alarm", AUTO_REACT_ALARM, 5},
        {pcParseScriptedAIReactMode, "drop_surrender", AUTO_REACT_DROP_SURRENDER, 14},
        {pcParseScriptedAIReactMode, "drop_fresh_right", AUTO_REACT_DROP_FRESH_RIGHT, 16},
        {pcParseScriptedAIReactMode, "1", AUTO_REACT_POINT, 1},
        {pcParseScriptedAIReactMode, "0x6", AUTO_REACT_DROP_FRESH_RIGHT, 3},
        {pcParseScriptedAIReactMode, "7", 0, 0},
        {pcParseScriptedAIReactMode, "0", 0, 0},
        {pcParseScriptedAIReactMode, "point", 0, 0},
        {pcParseScriptedAIReactMode, "-1", 0, 0},
    };
    for (const Case& c : cases) {
        // Starting at the text itself makes the measured length 0 if a reader reports a mode
        // without moving the pointer, which fails against the lengths of the accepted rows.
        const char* end = c.text;
        EXPECT_EQ(c.reader(c.text, &end), c.mode) << c.text;
        // For a refused text only the returned 0 is checked; where the end pointer stands then is
        // left open.
        if (c.mode != 0) {
            EXPECT_EQ(end - c.text, c.length) << c.text;
        }
    }
}

// The list accepts words the plain readers refuse, such as "runfrom", "cover" and "point". An
// unknown word drops its item and all that follows. A known word with a tail keeps its item:
// "10:1:sidestepping,20:1:ss" yields one sidestep event, then the list ends at "ping" and frame 20
// is never reached.
TEST(ChrScriptLists, ChrModeListsEndAtAWordTheyDoNotKnow) {
    struct Case {
        const AutoSyntax* syntax;
        const char* text;
        std::vector<int32_t> modes;
        bool reported;
    } cases[] = {
        {&g_autoAIMoveSyntax, "10:1:runfrom,11:1:cover,12:1:fw", {1, 2, 6}, false},
        {&g_autoAIMoveSyntax, "10:1:sidestepping,20:1:ss", {3}, true},
        {&g_autoAIMoveSyntax, "10:1:", {}, true},
        {&g_autoAIMoveSyntax, "10:1", {}, true},
        {&g_autoAIReactSyntax, "10:1:point,11:1:look,12:1:alarm", {1, 2, 4}, false},
        {&g_autoAIReactSyntax, "10:1:6,11:1:7,12:1:1", {6}, true},
        {&g_autoAIReactSyntax, "10:1:0,11:1:1", {}, true},
    };
    for (const Case& c : cases) {
        bool reported = false;
        // The event type has to be named because a nullptr prototype gives the compiler nothing to
        // deduce it from.
        const auto events = parse<PcScriptedChrModeEvent>(*c.syntax, c.text, nullptr, &reported);
        std::vector<int32_t> modes;
        for (const auto& e : events) modes.push_back(e.mode);
        EXPECT_EQ(modes, c.modes) << c.text;
        EXPECT_EQ(reported, c.reported) << c.text;
    }
}

// A trailing field has three forms with different results: left out it takes its default, written
// with a value it takes that value, and written as a bare colon it reads 0 where the field is
// lenient.
TEST(ChrScriptLists, TrailingChrFieldsTakeTheirDefaultsOrReadZero) {
    bool reported = false;
    struct Roll {
        const char* text;
        int32_t side;
        bool reported;
    } rolls[] = {
        {"10:1", AUTO_ROLL_RIGHT, false}, {"10:1:L", AUTO_ROLL_LEFT, false}, {"10:1:l", AUTO_ROLL_LEFT, false},
        {"10:1:R", AUTO_ROLL_RIGHT, false}, {"10:1:2", 2, false},          {"10:1:", 0, false},
        {"10:1:Left", AUTO_ROLL_LEFT, true}, // the letter is read; what follows ends the list
    };
    for (const Roll& r : rolls) {
        const auto events = parse<PcScriptedAttackRollEvent>(g_autoAttackRollSyntax, r.text, nullptr, &reported);
        // ASSERT rather than EXPECT, because the next line indexes the first event and must not
        // run on an empty vector.
        ASSERT_EQ(events.size(), 1u) << r.text;
        EXPECT_EQ(events[0].side, r.side) << r.text;
        EXPECT_EQ(reported, r.reported) << r.text;
    }

    // One list shows the three forms side by side: no field gives the prototype's default amount,
    // ":2.5" gives 2.5 and a bare colon gives 0.
    auto damage = parse(g_autoDamageChrSyntax, "10:1,11:1:2.5,12:1:", &g_autoDamageChrDefaults, &reported);
    ASSERT_EQ(damage.size(), 3u);
    EXPECT_FLOAT_EQ(damage[0].amount, AUTO_DAMAGE_CHR_DEFAULT);
    EXPECT_FLOAT_EQ(damage[1].amount, 2.5f);
    EXPECT_FLOAT_EQ(damage[2].amount, 0.0f); // without digits: 0, which the action deals as the default

    // The second item lacks its clear mask and is dropped, while the first, with its frame "0xA"
    // read as 10, stays.
    const auto flags = parse<PcScriptedChrFlagEvent>(g_autoChrFlagSyntax, "0xA:5:0x10:0x10,20:5:0x10", nullptr,
                                                     &reported);
    ASSERT_EQ(flags.size(), 1u) << "all four fields are required";
    EXPECT_EQ(flags[0].ev.frame, 10);
    EXPECT_EQ(flags[0].set, 0x10u);
    EXPECT_EQ(flags[0].clear, 0x10u);

    // Frames use the automatic base here, so "0x10" is frame 16. The bare colon after 10002 reads
    // stop as 0 and the list goes on to its second item.
    const auto toPad = parse<PcScriptedChrToPadEvent>(g_autoChrToPadSyntax, "0x10:1:10002:,20:1:3:07", nullptr,
                                                      &reported);
    ASSERT_EQ(toPad.size(), 2u);
    EXPECT_EQ(toPad[0].ev.frame, 16);
    EXPECT_EQ(toPad[0].pad, 10002);
    EXPECT_EQ(toPad[0].stop, 0);
    EXPECT_EQ(toPad[1].stop, 7);

    const auto ai = parse<PcScriptedSetChrAIEvent>(g_autoSetChrAISyntax, "010:1:0x401", nullptr, &reported);
    ASSERT_EQ(ai.size(), 1u);
    EXPECT_EQ(ai[0].ev.frame, 8); // a leading 0 is octal
    EXPECT_EQ(ai[0].listId, 0x401);
}

// The mode is a word or its number: "clone" and 2 are the same kind, as are "chr" and 1, and any
// other value in the table drops the item. Fields left out at the end keep the prototype's values,
// so "20:1:1:2:3" sets body to 3 and leaves the AI list at -1.
TEST(ChrScriptLists, GuardSpawnItemsReadTheirModeWordsAndDefaults) {
    struct Case {
        const char* text;
        int32_t events;
        int32_t kind, body, aiList;
        uint32_t flags;
        int32_t allowSeen;
    } cases[] = {
        {"20:clone:1:1", 1, AUTO_GUARD_SPAWN_CLONE, -1, -1, 0, 0},
        {"20:chr:1:2:5:6:0x401:0x10:1", 1, AUTO_GUARD_SPAWN_NEXT_TO, 5, 0x401, 0x10, 1},
        {"20:2:1:2", 1, AUTO_GUARD_SPAWN_CLONE, -1, -1, 0, 0},
        {"20:1:1:2:3", 1, AUTO_GUARD_SPAWN_NEXT_TO, 3, -1, 0, 0},
        {"20:3:1:2", 0, 0, 0, 0, 0, 0},
        {"20:x:1:2", 0, 0, 0, 0, 0, 0},
        {"20:clone:1", 0, 0, 0, 0, 0, 0}, // the target is required
    };
    for (const Case& c : cases) {
        bool reported = false;
        const auto events = parse(g_autoGuardSpawnSyntax, c.text, &g_autoGuardSpawnDefaults, &reported);
        ASSERT_EQ(int32_t(events.size()), c.events) << c.text;
        // Each row holds a single item, so a report is expected exactly when no event came out.
        EXPECT_EQ(reported, c.events == 0) << c.text;
        if (events.empty()) continue;
        EXPECT_EQ(events[0].kind, c.kind) << c.text;
        EXPECT_EQ(events[0].body, c.body) << c.text;
        EXPECT_EQ(events[0].aiList, c.aiList) << c.text;
        EXPECT_EQ(events[0].flags, c.flags) << c.text;
        EXPECT_EQ(events[0].allowSeen, c.allowSeen) << c.text;
    }
}

// When the script gives no events, separate variables describe one event. An unset mode means
// next-to, but a mode that is set and not understood yields no event instead of falling back to
// that default.
TEST(ChrScriptLists, GuardSpawnFallbackModeUnsetSpawnsAndInvalidDropsTheEvent) {
    const char* const vars[] = {"HALVO_AUTO_GUARD_SPAWN_SCRIPT",         "HALVO_AUTO_GUARD_SPAWN_FRAME",
                                "HALVO_AUTO_GUARD_SPAWN_MODE",           "HALVO_AUTO_GUARD_SPAWN_SOURCE_CHRNUM",
                                "HALVO_AUTO_GUARD_SPAWN_TARGET_CHRNUM",  "HALVO_AUTO_GUARD_SPAWN_AI_LIST",
                                "HALVO_AUTO_GUARD_SPAWN_CLEAR_SEEN"};
    struct Case {
        const char* mode; // null: unset
        const char* clearSeen;
        int32_t events;
        int32_t kind;
        // Any non-zero number is stored as 1, so "5" expects 1 and "0" expects 0.
        int32_t allowSeen;
    } cases[] = {
        {nullptr, nullptr, 1, AUTO_GUARD_SPAWN_NEXT_TO, 0},
        {"clone", "5", 1, AUTO_GUARD_SPAWN_CLONE, 1},
        {"2", "0", 1, AUTO_GUARD_SPAWN_CLONE, 0},
        {"x", nullptr, 0, 0, 0},
        {"3", nullptr, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // A null in the table means unset only because everything is cleared first; otherwise the
        // clear-seen "0" of the third case would still be set in the fourth.
        testsupport::clearSwitches(vars);
        setenv("HALVO_AUTO_GUARD_SPAWN_FRAME", "0x20", 1);
        setenv("HALVO_AUTO_GUARD_SPAWN_SOURCE_CHRNUM", "1", 1);
        setenv("HALVO_AUTO_GUARD_SPAWN_TARGET_CHRNUM", "1", 1);
        if (c.mode) setenv("HALVO_AUTO_GUARD_SPAWN_MODE", c.mode, 1);
        if (c.clearSeen) setenv("HALVO_AUTO_GUARD_SPAWN_CLEAR_SEEN", c.clearSeen, 1);
        // Both resets belong between the last setenv and the init, so that the init works from
        // this case's switches and an empty event list.
        port_env_reset_for_tests();
        autoGuardSpawnReset();
        testing::internal::CaptureStderr();
        pcInitScriptedGuardSpawn();
        testing::internal::GetCapturedStderr();
        ASSERT_EQ(pcScriptedGuardSpawnCount(), c.events) << (c.mode ? c.mode : "unset");
        if (c.events == 0) continue;
        const PcScriptedGuardSpawnEvent& e = pcScriptedGuardSpawnEvents()[0];
        EXPECT_EQ(e.ev.frame, 32);
        EXPECT_EQ(e.kind, c.kind);
        EXPECT_EQ(e.aiList, -1);
        EXPECT_EQ(e.allowSeen, c.allowSeen);
    }

    // A script with events leaves the fallback unread.
    setenv("HALVO_AUTO_GUARD_SPAWN_SCRIPT", "5:clone:1:1,6:chr:1:1", 1);
    // Frame, source and target are still set from the last case, so this mode completes a valid
    // fallback event. Had it been read as well, the count would be 3 instead of 2.
    setenv("HALVO_AUTO_GUARD_SPAWN_MODE", "clone", 1);
    port_env_reset_for_tests();
    autoGuardSpawnReset();
    pcInitScriptedGuardSpawn();
    EXPECT_EQ(pcScriptedGuardSpawnCount(), 2);
    // The environment and the event list outlive the test body, so both are cleared before it
    // ends.
    testsupport::clearSwitches(vars);
    autoGuardSpawnReset();
}

// Null and empty text count as success. Other texts must match a word exactly, including case and
// length, so "Success" and "success " are refused.
TEST(MissionEndWords, ResultsAreTheListedWordsOnly) {
    struct Case {
        const char* text;
        bool valid;
        int32_t result;
    } cases[] = {
        {nullptr, true, AUTO_MISSION_SUCCESS},   {"", true, AUTO_MISSION_SUCCESS},
        {"completed", true, AUTO_MISSION_SUCCESS}, {"complete", true, AUTO_MISSION_SUCCESS},
        {"failed", true, AUTO_MISSION_FAIL},     {"abort", true, AUTO_MISSION_ABORT},
        {"dead", true, AUTO_MISSION_KIA},        {"kia", true, AUTO_MISSION_KIA},
        {"lost", false, 0},                      {"Success", false, 0}, {"success ", false, 0},
    };
    for (const Case& c : cases) {
        int32_t result = -1;
        EXPECT_EQ(autoMissionResultFromText(c.text, &result), c.valid) << (c.text ? c.text : "null");
        if (c.valid) {
            EXPECT_EQ(result, c.result) << (c.text ? c.text : "null");
        }
    }
}

// An item is a level or range, then an optional difficulty (2 if left out) and time. Ranges are
// cut to 0 through 19: "18-40" gives 18 to 19, and "-2-1" reads as -2 to 1 and gives 0 to 1. A
// reversed range or difficulty 4 is invalid and stops the reading.
TEST(MissionEndWords, SoloUnlockListReadsItemsUpToTheFirstInvalidOne) {
    struct Item {
        int32_t first, last, difficulty, time;
        // The defaulted comparison lets EXPECT_EQ compare whole vectors of items.
        bool operator==(const Item&) const = default;
    };
    constexpr int32_t T = AUTO_UNLOCK_DEFAULT_TIME;
    struct Case {
        const char* text;
        bool valid;
        std::vector<Item> items;
    } cases[] = {
        {"all:3", true, {{0, 19, 3, T}}},
        {"3", true, {{3, 3, 2, T}}},
        {"18-40", true, {{18, 19, 2, T}}},
        {"5-2", false, {}},
        {"1,5-2,3", false, {{1, 1, 2, T}}},
        {"2- 4: 1: 300, 7", true, {{2, 4, 1, 300}, {7, 7, 2, T}}},
        {"3:4", false, {}},
        {"-2-1", true, {{0, 1, 2, T}}},
        {"3 5,6", true, {{3, 3, 2, T}, {6, 6, 2, T}}}, // the rest of an item is skipped up to its comma
        {"x", false, {}},
        {"", true, {}},
    };
    for (const Case& c : cases) {
        AutoSoloUnlockItem items[AUTO_UNLOCK_ITEM_MAX];
        int32_t count = -1;
        EXPECT_EQ(autoParseSoloUnlocks(c.text, std::span(items), &count), c.valid) << c.text;
        std::vector<Item> got;
        // The items are copied even when the parser returned false, since those before the invalid
        // one must remain: "1,5-2,3" leaves level 1 and never reaches 3.
        for (int32_t i = 0; i < count; i++)
            got.push_back({items[i].first, items[i].last, items[i].difficulty, items[i].time});
        EXPECT_EQ(got, c.items) << c.text;
    }
}

} // namespace
