// The prop and object trace channels: switches and budgets, the door channel's frame window and object
// filter, the filter parser, the object filter, the channels that share a switch but count apart, the
// three lines the channels format whole, and the prop-list lines of a real stage load. Standard error is
// captured through its file descriptor.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "game/obj/obj.h"
#include "game/prop/prop.h"
#include "game/prop/prop_trace.h"
#include "game/setup/setup.h"
#include "game/setup/setup_local.h"
#include "game/stan/stan.h"
#include "platform/boot/crash.h"
#include "platform/env/port_env.h"
#include "support/prop_stage.h"
#include "support/text_lines.h"

namespace {

// Every switch these tests touch, unset around each test.
constexpr const char* kPropTraceSwitches[] = {
    "HALVO_PROJECTILE_TRACE", "HALVO_PROJECTILE_TRACE_BUDGET", "HALVO_TRACE_VEHICLE_POSE",
    "HALVO_TRACE_VEHICLE_POSE_BUDGET", "HALVO_MONITOR_TRACE", "HALVO_MONITOR_TRACE_BUDGET", "HALVO_INTERACT_TRACE",
    "HALVO_INTERACT_TRACE_BUDGET", "HALVO_HAT_TRACE", "HALVO_HAT_TRACE_BUDGET", "HALVO_TRACE_TINTED_GLASS",
    "HALVO_TRACE_TINTED_GLASS_BUDGET", "HALVO_TRACE_GLASS", "HALVO_TRACE_GLASS_BUDGET", "HALVO_OBJECT_TRACE",
    "HALVO_OBJECT_TRACE_BUDGET", "HALVO_OBJECT_TRACE_OBJ", "HALVO_OBJECT_TRACE_OBJS", "HALVO_OBJECT_TRACE_PAD",
    "HALVO_OBJECT_TRACE_PADS", "HALVO_OBJECT_TRACE_VISIBILITY", "HALVO_DOOR_TRACE", "HALVO_DOOR_TRACE_BUDGET",
    "HALVO_DOOR_TRACE_FRAME_MIN", "HALVO_DOOR_TRACE_FRAME_MAX", "HALVO_DOOR_TRACE_OBJ", "HALVO_DOOR_TRACE_OBJS",
    "HALVO_TRACE_AUTOGUN_POSE", "HALVO_TRACE_AUTOGUN_POSE_BUDGET", "HALVO_PROP_SETUP_TRACE",
    "HALVO_PROP_SETUP_TRACE_BUDGET", "HALVO_TRACE_SHOT_BG", "HALVO_TRACE_SHOT_BG_BUDGET",
    "HALVO_TRACE_VEHICLE_STATE", "HALVO_TRACE_VEHICLE_STATE_BUDGET", "HALVO_TRACE_VEHICLE_STATE_INTERVAL",
    "HALVO_OBJ_DROP_TRACE", "HALVO_OBJ_DROP_TRACE_BUDGET", "HALVO_OBJ_DROP_TRACE_FRAME_MIN",
    "HALVO_OBJ_DROP_TRACE_FRAME_MAX", "HALVO_TRACE_PROP_TRIS", "HALVO_TRACE_PROP_TRIS_BUDGET",
    "HALVO_TRACE_PROP_TRIS_AFTER_FRAME"};

// The reset follows the loop because unsetenv goes straight to the C library, and port_env has no
// way of noticing that a name has gone.
void unsetAll() {
    for (const char* name : kPropTraceSwitches) unsetenv(name);
    port_env_reset_for_tests();
}

// Sets a switch the program's way; null unsets it.
void set(const char* name, const char* value) {
    // Null and "" are different cases: an empty string goes through port_env_set and leaves the
    // name set to nothing. The tables below rely on this to tell an empty switch from an unset
    // one.
    if (value) {
        port_env_set(name, value);
    } else {
        unsetenv(name);
        port_env_reset_for_tests();
    }
}

using testsupport::linesOf;

// Runs fn with standard error captured and returns what was written meanwhile. Calls must not
// nest, since googletest allows one stderr capture at a time. A value returned by fn is dropped.
template <typename Fn>
std::string capturedPropTrace(Fn&& fn) {
    testing::internal::CaptureStderr();
    fn();
    return testing::internal::GetCapturedStderr();
}

// Formats an address with the same "%p" the expected lines are compared against. The text of a
// null pointer differs between C libraries, so tests get it from here too instead of spelling it
// out.
std::string pointer(const void* p) {
    char text[32];
    std::snprintf(text, sizeof text, "%p", p);
    return text;
}

// Everything but the model number and the pad keeps its value-initialised state. The record comes
// back by value, so the caller has to hold it in a local for as long as a printer uses its
// address.
ObjectRecord objectWith(int16_t model, int16_t pad) {
    ObjectRecord o{};
    o.modelnum = model;
    o.pad = pad;
    return o;
}

// Holds the frame counter at a known value and clears the switches on both sides of a test, so a
// switch exported in the shell or left by another test cannot change the counts. Derived fixtures
// run this SetUp first and this TearDown last.
class PropTrace : public ::testing::Test {
protected:
    void SetUp() override {
        savedFrame_ = g_frame_count_diag;
        // The expected lines spell this out as "frame=7". Tests that need another frame assign the
        // counter themselves, and TearDown puts the saved value back.
        g_frame_count_diag = 7;
        unsetAll();
    }
    void TearDown() override {
        g_frame_count_diag = savedFrame_;
        unsetAll();
    }
    int32_t savedFrame_ = 0;
};

// ---- Switches and budgets ----

struct BudgetCase {
    const char* name;
    const char* doorSwitch;
    // Null unsets the budget switch and "" sets it to nothing; both must give the default.
    const char* budget;
    // Rounds of the loop. A round sends one line to the door channel and one to the prop-list
    // channel.
    int calls;
    int expected; // lines of each of the door and prop-list channels
};

// One switch and one budget setting govern two channels, but the lines are counted per channel.
// With a budget of 3 and 10 rounds, 3 door lines and 3 prop-list lines come out, 6 in total; a
// common counter would stop after 3.
TEST_F(PropTrace, DoorSwitchAndBudgetGovernTheDoorAndPropListChannels) {
    const BudgetCase cases[] = {
        {"switch 0 keeps both off", "0", nullptr, 5, 0},
        {"switch unset keeps both off", nullptr, nullptr, 5, 0},
        {"no limit", "1", "-1", 1000, 1000},
        {"budget 0 silences a channel that is on", "1", "0", 5, 0},
        {"budget 3", "1", "3", 10, 3},
        {"default budget 400", "1", nullptr, 450, 400},
        {"empty budget is the default", "1", "", 450, 400},
    };
    for (const BudgetCase& c : cases) {
        SCOPED_TRACE(c.name);
        set("HALVO_DOOR_TRACE", c.doorSwitch);
        set("HALVO_DOOR_TRACE_BUDGET", c.budget);
        ObjectRecord door = objectWith(28, 3);
        const std::string err = capturedPropTrace([&] {
            for (int i = 0; i < c.calls; ++i) {
                doorTraceDoorPrintf(&door, "step=%d", i);
                chrpropTracePrintf("activate door n=%d", i);
            }
        });
        int doorLines = 0, listLines = 0;
        for (const std::string& l : linesOf(err)) {
            // rfind with position 0 can match at the start of the line and nowhere else, so this
            // is a prefix test; its bool adds 0 or 1.
            doorLines += l.rfind("[DOOR_TRACE] ", 0) == 0;
            listLines += l.rfind("[CHRPROP_TRACE] ", 0) == 0;
        }
        EXPECT_EQ(doorLines, c.expected);
        EXPECT_EQ(listLines, c.expected);
        // The silent cases leave no lines to index. In the others the first two lines come from
        // round 0, one from each channel, in call order.
        if (c.expected > 0) {
            const std::vector<std::string> lines = linesOf(err);
            EXPECT_EQ(lines[0], "[DOOR_TRACE] frame=7 obj=28 step=0");
            EXPECT_EQ(lines[1], "[CHRPROP_TRACE] activate door n=0");
        }
    }
}

// With a budget of 3, the lines a, b and c use it up whichever printer wrote them, and d is
// dropped. Separate counters would have let d through as the second line about a door.
TEST_F(PropTrace, TheTwoDoorPrintersShareOneBudget) {
    set("HALVO_DOOR_TRACE", "1");
    set("HALVO_DOOR_TRACE_BUDGET", "3");
    ObjectRecord door = objectWith(5, 1);
    const std::string err = capturedPropTrace([&] {
        doorTracePrintf("a");
        doorTraceDoorPrintf(&door, "b");
        doorTracePrintf("c");
        doorTraceDoorPrintf(&door, "d");
    });
    EXPECT_EQ(linesOf(err),
              (std::vector<std::string>{"[DOOR_TRACE] frame=7 a", "[DOOR_TRACE] frame=7 obj=5 b",
                                        "[DOOR_TRACE] frame=7 c"}));
    // Reading the switches again starts the budget afresh.
    set("HALVO_DOOR_TRACE_BUDGET", "1");
    // The old budget was spent above, so this line can appear only if the count went back to zero
    // when the switch was set.
    EXPECT_EQ(capturedPropTrace([] { doorTracePrintf("e"); }), "[DOOR_TRACE] frame=7 e\n");
}

// Each prefixed channel: its switch, its default budget and the text before the message.
struct ChannelCase {
    const char* switchName;
    void (*print)(const char* format, ...);
    // The number of lines expected while the channel's budget switch is unset.
    int budget;
    const char* prefix;
};

// Calls the printers through a common pointer type, once with the switch unset and then past the
// default budget. Rows may share a switch, as the two interaction printers do, and still reach
// their full budget because the counts start again for each row.
TEST_F(PropTrace, EachChannelHasItsSwitchDefaultBudgetAndPrefix) {
    const ChannelCase cases[] = {
        {"HALVO_PROJECTILE_TRACE", projectileTracePrintf, 400, "[PROJECTILE_TRACE] "},
        {"HALVO_TRACE_VEHICLE_POSE", vehiclePoseTracePrintf, 200, "[VEHICLE_POSE] "},
        {"HALVO_MONITOR_TRACE", monitorTracePrintf, 200, "[MONITOR_TRACE] "},
        {"HALVO_INTERACT_TRACE", interactTracePrintf, 300, "[INTERACT_TRACE] "},
        {"HALVO_INTERACT_TRACE", objInteractTracePrintf, 300, "[INTERACT_TRACE] "},
        {"HALVO_HAT_TRACE", hatTracePrintf, 200, "[HAT_TRACE] "},
        {"HALVO_TRACE_TINTED_GLASS", tintedGlassTracePrintf, 240, "[TINTED_GLASS_TRACE] frame=7 "},
        {"HALVO_TRACE_GLASS", glassTracePrintf, 240, "[GLASS_TRACE] frame=7 "},
        {"HALVO_OBJECT_TRACE", objectTracePrintf, 240, "[OBJECT_TRACE] "},
        {"HALVO_DOOR_TRACE", doorTracePrintf, 400, "[DOOR_TRACE] frame=7 "},
        {"HALVO_DOOR_TRACE", chrpropTracePrintf, 400, "[CHRPROP_TRACE] "},
        {"HALVO_TRACE_AUTOGUN_POSE", autogunPoseTracePrintf, 200, "[AUTOGUN_POSE] "},
        {"HALVO_PROP_SETUP_TRACE", propSetupTracePrintf, 120, "[PROP_SETUP_TRACE] "},
        {"HALVO_TRACE_SHOT_BG", shotBgTracePrintf, 200, "[SHOT-BG-TRACE] "},
    };
    for (const ChannelCase& c : cases) {
        SCOPED_TRACE(c.prefix);
        // Without this, a row using the same switch as the row before it would find the channel
        // already on, and its "off" line would print.
        unsetAll();
        EXPECT_EQ(capturedPropTrace([&] { c.print("off"); }), "") << "unset switch";
        set(c.switchName, "1");
        const std::string err = capturedPropTrace([&] {
            // Goes 20 calls over the budget, so a missing limit shows. For a budget of 400 the
            // calls are numbered 0 to 419, and the last line written must be n=399.
            for (int i = 0; i < c.budget + 20; ++i) c.print("n=%d s=%s", i, "x");
        });
        const std::vector<std::string> lines = linesOf(err);
        // A fatal check, because front() and back() below are undefined on an empty vector.
        ASSERT_EQ(int(lines.size()), c.budget);
        EXPECT_EQ(lines.front(), std::string(c.prefix) + "n=0 s=x");
        EXPECT_EQ(lines.back(), std::string(c.prefix) + "n=" + std::to_string(c.budget - 1) + " s=x");
    }
}

TEST_F(PropTrace, ALineLongerThanAnyBufferIsWrittenWhole) {
    set("HALVO_OBJECT_TRACE", "1");
    // The "!" that follows the 3000 characters in the format shows that the end of the line
    // survives, not just its beginning.
    const std::string longText(3000, 'q');
    EXPECT_EQ(capturedPropTrace([&] { objectTracePrintf("%s!", longText.c_str()); }), "[OBJECT_TRACE] " + longText + "!\n");
}

struct SwitchValueCase {
    const char* name;
    const char* value;
    bool on;
};

// The same text can mean different things to the two kinds of switch. "0x10" read as a decimal
// integer stops at the x and gives 0, so the drop channel stays off; "no" does not begin with "0",
// so it turns the projectile channel on.
TEST_F(PropTrace, SwitchValuesReadAsTheirChannelSays) {
    // The drop switch is a decimal integer; the others are on unless empty or beginning with "0".
    const SwitchValueCase cases[] = {
        {"HALVO_OBJ_DROP_TRACE", "0x10", false}, {"HALVO_OBJ_DROP_TRACE", "16", true},
        {"HALVO_OBJ_DROP_TRACE", "0", false},    {"HALVO_OBJ_DROP_TRACE", "", false},
        {"HALVO_OBJ_DROP_TRACE", "yes", false},  {"HALVO_PROJECTILE_TRACE", "no", true},
        {"HALVO_PROJECTILE_TRACE", "0", false},  {"HALVO_PROJECTILE_TRACE", "0yes", false},
        {"HALVO_PROJECTILE_TRACE", "", false},   {"HALVO_PROJECTILE_TRACE", "1", true},
    };
    for (const SwitchValueCase& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "=" + c.value);
        unsetAll();
        set(c.name, c.value);
        // Both printers run for each row, though the row sets just one switch. The check then
        // looks for the tag of the channel the row is about.
        const std::string err = capturedPropTrace([] {
            projectileTracePrintf("p");
            objDropTracePrintf("walk", 0, nullptr, nullptr, nullptr);
        });
        const bool drop = std::string(c.name) == "HALVO_OBJ_DROP_TRACE";
        const std::string tag = drop ? "[OBJ_DROP_TRACE] " : "[PROJECTILE_TRACE] ";
        EXPECT_EQ(err.find(tag) != std::string::npos, c.on) << err;
    }
}

// ---- The door channel's window and filter ----

TEST_F(PropTrace, TheDoorFilterLetsThroughOnlyItsModelNumbers) {
    set("HALVO_DOOR_TRACE", "1");
    set("HALVO_DOOR_TRACE_OBJ", "0x1c,30");
    ObjectRecord d28 = objectWith(28, 0), d29 = objectWith(29, 0), d30 = objectWith(30, 0);
    // The filter holds 28 (0x1c) and 30. Model 29 is refused, and so are the two lines that have
    // no model number to compare: the one with a null door and the one from the plain printer.
    const std::string err = capturedPropTrace([&] {
        doorTraceDoorPrintf(&d28, "a");
        doorTraceDoorPrintf(&d29, "b");
        doorTraceDoorPrintf(&d30, "c");
        doorTraceDoorPrintf(nullptr, "d");
        doorTracePrintf("no door");
    });
    EXPECT_EQ(linesOf(err),
              (std::vector<std::string>{"[DOOR_TRACE] frame=7 obj=28 a", "[DOOR_TRACE] frame=7 obj=30 c"}));
    // Both lists go into the one filter.
    set("HALVO_DOOR_TRACE_OBJ", "28");
    set("HALVO_DOOR_TRACE_OBJS", "30");
    // Models 28 and 30 pass, one from each switch, and 29 does not. If the second switch replaced
    // the first, a single line would remain.
    EXPECT_EQ(linesOf(capturedPropTrace([&] {
                  doorTraceDoorPrintf(&d28, "a");
                  doorTraceDoorPrintf(&d29, "b");
                  doorTraceDoorPrintf(&d30, "c");
              })).size(),
              2u);
    // Without a filter, a line about no door prints and a null door prints obj=-1.
    set("HALVO_DOOR_TRACE_OBJ", nullptr);
    set("HALVO_DOOR_TRACE_OBJS", nullptr);
    EXPECT_EQ(capturedPropTrace([] {
                  doorTracePrintf("x");
                  doorTraceDoorPrintf(nullptr, "y");
              }),
              "[DOOR_TRACE] frame=7 x\n[DOOR_TRACE] frame=7 obj=-1 y\n");
}

struct WindowCase {
    // An end that is null, "" or "-1" leaves the window open on that side.
    const char* min;
    const char* max;
    int32_t frame;
    bool prints;
};

// Both bounds belong to the window: with 100 and 200, frames 100 and 200 print while 99 and 201 do
// not. The budget is lifted so that a missing line can be put down to the window alone.
TEST_F(PropTrace, TheDoorFrameWindowBoundsItsLinesBothEnds) {
    const WindowCase cases[] = {
        {"100", "200", 99, false}, {"100", "200", 100, true}, {"100", "200", 200, true},
        {"100", "200", 201, false}, {"", "200", 0, true},     {"100", "", 5000, true},
        {"-1", "-1", 123, true},    {nullptr, "10", 11, false},
    };
    set("HALVO_DOOR_TRACE", "1");
    set("HALVO_DOOR_TRACE_BUDGET", "-1");
    ObjectRecord door = objectWith(1, 0);
    for (const WindowCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.frame));
        set("HALVO_DOOR_TRACE_FRAME_MIN", c.min);
        set("HALVO_DOOR_TRACE_FRAME_MAX", c.max);
        g_frame_count_diag = c.frame;
        // The two door printers must agree, so a frame gives two lines or none; a single line
        // would mean that one of them ignores the window.
        const std::string err = capturedPropTrace([&] {
            doorTracePrintf("a");
            doorTraceDoorPrintf(&door, "b");
        });
        EXPECT_EQ(linesOf(err).size(), c.prints ? 2u : 0u) << err;
    }
    // The prop-list channel keeps no window.
    set("HALVO_DOOR_TRACE_FRAME_MIN", "100");
    // Frame 5 lies before the minimum of 100, which would silence the door printers.
    g_frame_count_diag = 5;
    EXPECT_EQ(capturedPropTrace([] { chrpropTracePrintf("z"); }), "[CHRPROP_TRACE] z\n");
}

// ---- Filter parsing ----

struct ParseCase {
    const char* text;
    std::vector<int32_t> values;
};

// The prefix picks the base: "010" is octal and gives 8, "0X10" gives 16, a plain 9 stays 9.
// Letters around a number are stepped over, so "a7b,x12" yields 7 and 12. A number too large for
// 32 bits is clamped to INT32_MAX instead of wrapping.
TEST_F(PropTrace, FilterValuesParseWithAnAutomaticBaseAndSkipWhatIsNotANumber) {
    const ParseCase cases[] = {
        {"1 2\t3,4;5", {1, 2, 3, 4, 5}},
        {"0x1c,30", {28, 30}},
        {"010 0X10 9", {8, 16, 9}},
        {"a7b,x12", {7, 12}},
        {"-3;+4", {-3, 4}},
        {"", {}},
        {"abc,;", {}},
        {"99999999999", {INT32_MAX}},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.text);
        int32_t list[PROP_TRACE_FILTER_MAX] = {};
        int32_t count = 0;
        // The parser appends at list[count] and moves count on, so count must be initialised
        // before the first call.
        doorTraceAddFilterValues(c.text, list, &count);
        EXPECT_EQ(std::vector<int32_t>(list, list + count), c.values);
    }
}

TEST_F(PropTrace, AFilterListKeepsThirtyTwoNumbersAndWritesNoFurther) {
    std::string text;
    for (int i = 1; i <= 40; ++i) text += std::to_string(i) + ",";
    // One slot more than the limit, filled with -77, so that a write past the end lands in memory
    // the test owns and can be seen.
    int32_t list[PROP_TRACE_FILTER_MAX + 1];
    for (int32_t& v : list) v = -77;
    int32_t count = 0;
    doorTraceAddFilterValues(text.c_str(), list, &count);
    EXPECT_EQ(count, PROP_TRACE_FILTER_MAX);
    EXPECT_EQ(list[PROP_TRACE_FILTER_MAX - 1], 32);
    EXPECT_EQ(list[PROP_TRACE_FILTER_MAX], -77) << "the 33rd number was written";
    // A second list goes on where the first stopped, up to the same limit.
    count = PROP_TRACE_FILTER_MAX - 1;
    // With count set back to 31 there is one free slot. The 5 goes to index 31, over the 32 stored
    // there earlier, and 6 and 7 are dropped.
    doorTraceAddFilterValues("5 6 7", list, &count);
    EXPECT_EQ(count, PROP_TRACE_FILTER_MAX);
    EXPECT_EQ(list[PROP_TRACE_FILTER_MAX - 1], 5);
    EXPECT_EQ(list[PROP_TRACE_FILTER_MAX], -77);
    // The door filter's two switches share the one limit.
    set("HALVO_DOOR_TRACE", "1");
    std::string first;
    // Equal numbers are not merged: thirty-two ones fill the list, the 30 from the second switch
    // finds no room, and a door of model 30 is refused.
    for (int i = 0; i < 32; ++i) first += "1 ";
    set("HALVO_DOOR_TRACE_OBJ", first.c_str());
    set("HALVO_DOOR_TRACE_OBJS", "30");
    ObjectRecord d30 = objectWith(30, 0);
    EXPECT_EQ(capturedPropTrace([&] { doorTraceDoorPrintf(&d30, "a"); }), "");
}

// ---- The object filter ----

struct MatchCase {
    // Text for the model number switch; null leaves it unset, which lets any model through.
    const char* objs;
    const char* pads;
    int16_t model;
    int16_t pad;
    int32_t matches;
};

// Within one list a single match is enough, but the model list and the pad list must both agree.
// With "5" and "7", model 5 on pad 7 passes, while model 5 on pad 8 and model 6 on pad 7 fail.
TEST_F(PropTrace, AnObjectMustPassEveryObjectFilterThatIsSet) {
    EXPECT_EQ(objectTraceMatchesObject(nullptr), 0);
    ObjectRecord any = objectWith(5, 7);
    // No filter is set at this point, so the 0 comes from the channel switch. A caller can
    // therefore rely on this one call without asking separately whether the channel is on.
    EXPECT_EQ(objectTraceMatchesObject(&any), 0) << "channel off";
    EXPECT_EQ(objectTraceEnabled(), 0);
    set("HALVO_OBJECT_TRACE", "1");
    EXPECT_EQ(objectTraceEnabled(), 1);
    EXPECT_EQ(objectTraceMatchesObject(nullptr), 0);
    const MatchCase cases[] = {
        {nullptr, nullptr, 5, 7, 1}, {"5", nullptr, 5, 7, 1}, {"5", nullptr, 6, 7, 0},
        {nullptr, "7", 6, 7, 1},     {"5", "7", 5, 7, 1},     {"5", "7", 5, 8, 0},
        {"5", "7", 6, 7, 0},
    };
    for (const MatchCase& c : cases) {
        SCOPED_TRACE(std::string(c.objs ? c.objs : "-") + " " + (c.pads ? c.pads : "-"));
        set("HALVO_OBJECT_TRACE_OBJ", c.objs);
        set("HALVO_OBJECT_TRACE_PAD", c.pads);
        ObjectRecord o = objectWith(c.model, c.pad);
        EXPECT_EQ(objectTraceMatchesObject(&o), c.matches);
    }
    // The second switch of each list adds to the first.
    set("HALVO_OBJECT_TRACE_OBJ", "5");
    set("HALVO_OBJECT_TRACE_OBJS", "6");
    set("HALVO_OBJECT_TRACE_PAD", nullptr);
    set("HALVO_OBJECT_TRACE_PADS", "8");
    // Model 6 comes from the second object switch and pad 8 from the second pad switch. The first
    // pad switch is unset, so the second has to work without it.
    ObjectRecord o = objectWith(6, 8);
    EXPECT_EQ(objectTraceMatchesObject(&o), 1);
}

// The visibility switch works the other way round from the channel switches: unset and empty mean
// on. "0ff" begins with the digit zero and so turns the lines off.
TEST_F(PropTrace, OnlyAVisibilityValueBeginningWithZeroDropsTheVisibilityLines) {
    set("HALVO_OBJECT_TRACE", "1");
    const std::pair<const char*, int32_t> cases[] = {{nullptr, 1}, {"", 1}, {"1", 1}, {"no", 1}, {"0", 0}, {"0ff", 0}};
    for (const auto& [value, on] : cases) {
        SCOPED_TRACE(value ? value : "unset");
        set("HALVO_OBJECT_TRACE_VISIBILITY", value);
        EXPECT_EQ(objectTraceVisibilityEnabled(), on);
        EXPECT_EQ(objectTraceEnabled(), 1);
        // Turning visibility off must not silence the object channel's other lines.
        EXPECT_EQ(capturedPropTrace([] { objectTracePrintf("use"); }), "[OBJECT_TRACE] use\n");
    }
}

// ---- Channels that share a switch ----

TEST_F(PropTrace, TheTwoInteractionChannelsCountApart) {
    set("HALVO_INTERACT_TRACE", "1");
    set("HALVO_INTERACT_TRACE_BUDGET", "2");
    // Each printer makes three calls against a budget of 2 and loses its third. With a shared
    // count, "button" would have used up the budget and no "collect" line would appear.
    const std::string err = capturedPropTrace([] {
        for (int i = 0; i < 3; ++i) interactTracePrintf("button %d", i);
        for (int i = 0; i < 3; ++i) objInteractTracePrintf("collect %d", i);
    });
    EXPECT_EQ(linesOf(err), (std::vector<std::string>{"[INTERACT_TRACE] button 0", "[INTERACT_TRACE] button 1",
                                                      "[INTERACT_TRACE] collect 0", "[INTERACT_TRACE] collect 1"}));
}

TEST_F(PropTrace, SetupAndDrawingHatLinesCountApart) {
    set("HALVO_HAT_TRACE", "1");
    set("HALVO_HAT_TRACE_BUDGET", "1");
    // The second call to each printer is over its budget of 1. The setup's printer puts "setup "
    // after the tag, which tells its lines from the drawing ones under the same switch.
    const std::string err = capturedPropTrace([] {
        setuptrace::hatTracePrintf("cmd=%d", 1);
        setuptrace::hatTracePrintf("cmd=%d", 2);
        hatTracePrintf("apply obj=%d", 3);
        hatTracePrintf("apply obj=%d", 4);
    });
    EXPECT_EQ(linesOf(err), (std::vector<std::string>{"[HAT_TRACE] setup cmd=1", "[HAT_TRACE] apply obj=3"}));
    // The setup's glass printer keeps its own default budget of 120 under the drawing channel's switch.
    set("HALVO_HAT_TRACE_BUDGET", nullptr);
    set("HALVO_TRACE_TINTED_GLASS", "1");
    // Ten calls more than the setup printer's 120. The drawing printer's default under this switch
    // is 240, so a shared budget would have let the whole 130 through.
    const std::string glass = capturedPropTrace([] {
        for (int i = 0; i < 130; ++i) setuptrace::tintedGlassTracePrintf("spawn %d", i);
    });
    EXPECT_EQ(linesOf(glass).size(), 120u);
    EXPECT_EQ(linesOf(glass).front(), "[TINTED_GLASS_TRACE] setup spawn 0");
}

// ---- Whole lines ----

class PropTraceLines : public PropTrace {
protected:
    // Works without a stage: it empties the prop pool so that tests can link records by hand, and
    // remembers the setup's waypoint pointer because a test replaces it.
    void SetUp() override {
        PropTrace::SetUp();
        savedWaypoints_ = g_CurrentSetup.waypoints;
        for (PropRecord& p : pos_data_entry) p = PropRecord{};
    }
    // The waypoint pointer has to be put back here, since it may point at an array local to the
    // test body, which is gone by now. The pool is emptied again for the same reason: records were
    // given pointers to locals.
    void TearDown() override {
        g_CurrentSetup.waypoints = savedWaypoints_;
        for (PropRecord& p : pos_data_entry) p = PropRecord{};
        PropTrace::TearDown();
    }
    Waypoint* savedWaypoints_ = nullptr;
};

// A vehicle with a different value in each printed field, so that swapped fields show up in the
// line. The fractions, such as 0.125, are exact in binary and print without rounding. It has no
// prop and no path until a test assigns them.
VehicleObject vehicleAt() {
    VehicleObject v{};
    v.base.type = 39;
    v.base.modelnum = 12;
    v.base.pad = 4;
    v.base.flags = 0x20000000;
    v.base.flags2 = 0x80000;
    v.base.runtimepos = {1.0f, 2.0f, 3.0f};
    v.speed = 1.5f;
    v.targetSpeed = 2.0f;
    v.speedRampTime = -1.0f;
    v.heading = 0.25f;
    v.turnSpeed = 0.125f;
    return v;
}

TEST_F(PropTraceLines, AVehicleWithoutPathPrintsNoneForItsPathFields) {
    set("HALVO_TRACE_VEHICLE_STATE", "1");
    EXPECT_EQ(vehicleStateTraceEnabled(), 1);
    VehicleObject v = vehicleAt();
    PropRecord* prop = &pos_data_entry[3];
    // Differs from the vehicle's own runtimepos of (1, 2, 3), because the line prints both
    // positions.
    prop->pos = {10.0f, 20.0f, 30.0f};
    v.base.prop = prop;
    const Coord3d target{4.0f, 5.0f, 6.0f};
    // The null candidate prints as zeros. The missing path gives -1 for its id, length, loop and
    // waypoint, while nextstep still shows the vehicle's own pathIndex of 0.
    const std::string err = capturedPropTrace([&] { vehicleStateTracePrintf("tick", &v.base, &v, &target, nullptr, 9); });
    EXPECT_EQ(err, "[VEHICLE_STATE] frame=7 event=tick obj=12 type=39 pad=4 pos=(1.00,2.00,3.00) "
                   "prop=(10.00,20.00,30.00) speed=1.500000 aim=2.000000 time=-1.000000 roty=0.250000 turn=0.125000 "
                   "flags=0x20000000 flags2=0x00080000 path_id=-1 path_len=-1 path_loop=-1 nextstep=0 waypoint=-1 "
                   "target_pad=-1 target=(4.00,5.00,6.00) candidate=(0.00,0.00,0.00) aux0=9 aux1=0\n");
    // Without a prop its position prints as zeros.
    v.base.prop = nullptr;
    EXPECT_NE(capturedPropTrace([&] { vehicleStateTracePrintf("tick", &v.base, &v, nullptr, nullptr, 0); })
                  .find(" prop=(0.00,0.00,0.00) "),
              std::string::npos);
}

struct PathCase {
    // Unsigned in the vehicle but printed as signed, so 0xFFFFFFFF appears as nextstep=-1.
    uint32_t nextstep;
    int16_t len;
    const char* expect; // the waypoint and target pad fields
};

// Follows two lookups: step 0 reads pads[0], which is 2, and waypoints[2] has pad 42. The failures
// are told apart: waypoint=-2 is a step at or past the path's length, and waypoint=-1 is a
// negative step or a path with no entries list. Step 0 is read even when the length is 0.
TEST_F(PropTraceLines, TheWaypointAtNextStepAndItsPadFollowThePath) {
    set("HALVO_TRACE_VEHICLE_STATE", "1");
    set("HALVO_TRACE_VEHICLE_STATE_BUDGET", "-1");
    Waypoint waypoints[4] = {};
    waypoints[0].padnum = 40;
    waypoints[1].padnum = 41;
    waypoints[2].padnum = 42;
    // A pad number of -1 ends the waypoint list, so waypoints 0 to 2 are usable. Entry 7 of the
    // path lies beyond that end: its number is still printed, but its pad is given as -1 without
    // reading outside the array.
    waypoints[3].padnum = -1;
    g_CurrentSetup.waypoints = waypoints;
    int32_t pads[] = {2, 0, 7, -1}; // waypoint 7 lies past the setup's list
    PatrolPath path{pads, 5, 1, 3, 0};
    const PathCase cases[] = {
        {0, 3, "waypoint=2 target_pad=42"},       {1, 3, "waypoint=0 target_pad=40"},
        {2, 3, "waypoint=7 target_pad=-1"},       {3, 3, "waypoint=-2 target_pad=-1"},
        {9, 3, "waypoint=-2 target_pad=-1"},      {0xFFFFFFFFu, 3, "waypoint=-1 target_pad=-1"},
        {0, 0, "waypoint=2 target_pad=42"},       {1, 0, "waypoint=-2 target_pad=-1"},
    };
    VehicleObject v = vehicleAt();
    v.path = &path;
    for (const PathCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.nextstep) + " of " + std::to_string(c.len));
        v.pathIndex = c.nextstep;
        path.len = c.len;
        const std::string err =
            capturedPropTrace([&] { vehicleStateTracePrintf("path_step", &v.base, &v, nullptr, nullptr, 0); });
        // The space after the expected text closes the last number, so target_pad=42 could not be
        // satisfied by 420.
        EXPECT_NE(err.find(" path_id=5 path_len=" + std::to_string(c.len) + " path_loop=1 nextstep=" +
                           std::to_string(int32_t(c.nextstep)) + " " + c.expect + " "),
                  std::string::npos)
            << err;
    }
    // No entry list at all.
    path.pads = nullptr;
    // Step 0 is valid for a path that has entries, so the -1 here must come from the null list.
    v.pathIndex = 0;
    EXPECT_NE(capturedPropTrace([&] { vehicleStateTracePrintf("tick", &v.base, &v, nullptr, nullptr, 0); })
                  .find(" waypoint=-1 target_pad=-1 "),
              std::string::npos);
}

// Zero and negative numbers fall back to 1, which gives callers a positive interval to divide by.
// Unlike the drop switch, this one accepts hexadecimal: "0x10" is 16.
TEST_F(PropTraceLines, TheStateIntervalIsOneUnlessAPositiveNumberIsGiven) {
    const std::pair<const char*, int32_t> cases[] = {{nullptr, 1}, {"", 1},  {"0", 1},
                                                     {"-4", 1},    {"4", 4}, {"0x10", 16}};
    for (const auto& [value, interval] : cases) {
        SCOPED_TRACE(value ? value : "unset");
        set("HALVO_TRACE_VEHICLE_STATE_INTERVAL", value);
        EXPECT_EQ(vehicleStateTraceInterval(), interval);
    }
}

// The printer checks that a pointer is the start of a pool record before reading through it. Other
// pointers keep their address in the line, but their type prints as -1 and their links as null.
TEST_F(PropTraceLines, TheDropLineShowsPoolRecordsAndNullsAnythingElse) {
    set("HALVO_OBJ_DROP_TRACE", "1");
    PropRecord* parent = &pos_data_entry[10];
    PropRecord* prop = &pos_data_entry[11];
    PropRecord* child = &pos_data_entry[12];
    PropRecord* after = &pos_data_entry[13];
    ObjectRecord obj{};
    prop->type = kPropObject;
    prop->record = &obj;
    prop->parent = parent;
    prop->child = child;
    prop->next = after;
    child->type = kPropWeapon;
    child->parent = prop;
    child->prev = after;
    // Given a real type and parent on purpose: the line must show child_type=-1 and a null parent,
    // which proves that these fields were not read.
    PropRecord outside{}; // not a record of the pool
    outside.type = kPropDoor;
    outside.parent = parent;
    const std::string err = capturedPropTrace([&] { objDropTracePrintf("child", 2, prop, &outside, child); });
    const std::string n = pointer(nullptr);
    // prop->next is set and comes out under prev=, while the unset prop->prev comes out as next=
    // with a null. The last argument prints as saved_prev, with just a validity flag.
    const std::string expected =
        "[OBJ_DROP_TRACE] frame=7 event=child depth=2 prop=" + pointer(prop) + " valid=1 type=1 data=" + pointer(&obj) +
        " parent=" + pointer(parent) + " child=" + pointer(child) + " prev=" + pointer(after) + " next=" + n +
        " loop_child=" + pointer(&outside) + " child_valid=0 child_type=-1 child_data=" + n + " child_parent=" + n +
        " child_child=" + n + " child_prev=" + n + " child_next=" + n + " saved_prev=" + pointer(child) +
        " saved_prev_valid=1\n";
    EXPECT_EQ(err, expected);
    // A pool record's links by the walk's names: next= is the previous link.
    EXPECT_NE(capturedPropTrace([&] { objDropTracePrintf("child", 3, child, nullptr, nullptr); })
                  .find(" prev=" + n + " next=" + pointer(after) + " loop_child="),
              std::string::npos);
    // A pointer into the pool that is not a record's start is not valid.
    PropRecord* inside = reinterpret_cast<PropRecord*>(reinterpret_cast<char*>(prop) + 8);
    EXPECT_NE(capturedPropTrace([&] { objDropTracePrintf("child", 0, inside, nullptr, nullptr); }).find(" valid=0 type=-1 "),
              std::string::npos);
}

TEST_F(PropTraceLines, TheDropWindowAndBudgetHold) {
    set("HALVO_OBJ_DROP_TRACE", "1");
    set("HALVO_OBJ_DROP_TRACE_FRAME_MIN", "10");
    set("HALVO_OBJ_DROP_TRACE_FRAME_MAX", "20");
    int lines = 0;
    // Both ends are inclusive, so frames 10 and 20 give the two expected lines. Each frame has a
    // capture of its own, and the counts are added up.
    for (int32_t frame : {9, 10, 20, 21}) {
        g_frame_count_diag = frame;
        lines += int(linesOf(capturedPropTrace([] { objDropTracePrintf("walk", 0, nullptr, nullptr, nullptr); })).size());
    }
    EXPECT_EQ(lines, 2);
    set("HALVO_OBJ_DROP_TRACE_FRAME_MIN", nullptr);
    set("HALVO_OBJ_DROP_TRACE_FRAME_MAX", nullptr);
    const std::string err = capturedPropTrace([] {
        // Ten calls over the default budget of 120. The two lines printed above do not count
        // against it, because unsetting the window switches started the count again.
        for (int i = 0; i < 130; ++i) objDropTracePrintf("walk", i, nullptr, nullptr, nullptr);
    });
    EXPECT_EQ(linesOf(err).size(), 120u);
}

// The object fields come from the record and the rest from the prop, so type=1 is the door
// record's own type and not the prop's kPropDoor. The depth of 123.456 is rounded to 123.46.
TEST_F(PropTraceLines, ThePropTriangleLineDescribesObjectsAndStartsAtItsFrame) {
    set("HALVO_TRACE_PROP_TRIS", "1");
    EXPECT_EQ(propTriTraceEnabled(), 1);
    StanTile tile{};
    tile.room = 6;
    ObjectRecord door = objectWith(31, 9);
    door.type = 1;
    door.model = reinterpret_cast<ModelInstance*>(&tile); // any address: printed, never read
    PropRecord* prop = &pos_data_entry[20];
    prop->type = kPropDoor;
    prop->record = &door;
    prop->flags = 0x06;
    prop->viewDepth = 123.456f;
    prop->floorTile = &tile;
    EXPECT_EQ(capturedPropTrace([&] { propTriTracePrintf(3, 1, prop, 1, 12); }),
              "[PROP-TRIS] frame=7 room=3 pass=1 type=1 obj=31 pad=9 alpha=1 flags=0x06 delta=12 z=123.46 prop=" +
                  pointer(prop) + " stan_room=6 model=" + pointer(&tile) + "\n");
    // A character: no object fields; without a floor tile no room.
    PropRecord* chr = &pos_data_entry[21];
    chr->type = kPropChr;
    // The record is the same door as above, so its model, pad and type are there to be read. The
    // -1 values show that the prop's type decides whether the record is treated as an object.
    chr->record = &door;
    EXPECT_EQ(capturedPropTrace([&] { propTriTracePrintf(3, 2, chr, 0, 4); }),
              "[PROP-TRIS] frame=7 room=3 pass=2 type=-1 obj=-1 pad=-1 alpha=0 flags=0x00 delta=4 z=0.00 prop=" +
                  pointer(chr) + " stan_room=-1 model=" + pointer(nullptr) + "\n");
    set("HALVO_TRACE_PROP_TRIS_AFTER_FRAME", "8");
    EXPECT_EQ(capturedPropTrace([&] { propTriTracePrintf(3, 1, prop, 1, 12); }), "") << "frame 7 is before 8";
    g_frame_count_diag = 8;
    // The starting frame itself is included: with the switch at 8, frame 8 prints.
    EXPECT_NE(capturedPropTrace([&] { propTriTracePrintf(3, 1, prop, 1, 12); }), "");
}

// ---- A real stage load ----

class PropTraceStage : public PropTrace {
protected:
    // The base SetUp comes first so that the boot runs with the switches already cleared. If the
    // boot fails, the fatal assertion skips the test body, but googletest still calls TearDown.
    void SetUp() override {
        PropTrace::SetUp();
        ASSERT_EQ(testsupport::propStageBoot(), "");
    }
    void TearDown() override {
        testsupport::playerViewStandInReset();
        platformReleaseRom();
        PropTrace::TearDown();
    }
};

// Loads the stage twice in one test, first with the switch unset and then with it set, so the
// switch is what makes the activation line appear. propStageLoad returns the text to search, so
// these calls are not wrapped in capturedPropTrace.
TEST_F(PropTraceStage, TheFixtureDoorsActivationPrintsOnlyWithTheDoorSwitch) {
    EXPECT_EQ(testsupport::propStageLoad(1).find("[CHRPROP_TRACE]"), std::string::npos);
    set("HALVO_DOOR_TRACE", "1");
    const std::string err = testsupport::propStageLoad(1);
    EXPECT_NE(err.find("[CHRPROP_TRACE] activate door prop="), std::string::npos) << err;
    // The door's prop is the one named in the line: a door prop of the pool.
    const size_t at = err.find("[CHRPROP_TRACE] activate door prop=");
    void* named = nullptr;
    // Reading with "%p" reverses the printing done by the same program, which gives the address
    // back. The result is fatal if nothing was read, since the search below would then compare
    // against null.
    ASSERT_EQ(std::sscanf(err.c_str() + at, "[CHRPROP_TRACE] activate door prop=%p", &named), 1);
    bool found = false;
    // Comparing with the start of each pool record leaves out addresses inside a record, and the
    // type check leaves out props that are not doors.
    for (PropRecord& p : pos_data_entry) found |= &p == named && p.type == kPropDoor;
    EXPECT_TRUE(found);
}

} // namespace
