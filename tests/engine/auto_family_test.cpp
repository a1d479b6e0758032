// Scripted automation's shared machinery seen through a test family: its variables read once, its
// lists parsed by the one item syntax, its fallback, and the firing rule with a recording action.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/auto_events.h"
#include "platform/automation/automation.h"
#include "platform/env/switches.h"

namespace {

// The shared code knows an event only by its head, the element size and the field offsets given in
// the syntax. The given field receives the number of values an item supplied after its frame: 10:1
// gives 1, 10:1:5 gives 2, and the fallback leaves it at 0.
struct TestEvent {
    AutoEventHead ev;
    int32_t a;
    int32_t b;
    int32_t given;
};

// Kept small so that a range can overflow it: 1:1,5-30:2 fills one entry with frame 1 and seven
// with frames 5 to 11, and the rest of the range is dropped.
constexpr int kCapacity = 8;
TestEvent g_events[kCapacity];
// The 99 in b marks a value that was not written in the item, which keeps it apart from a lenient
// empty field, read as 0.
const TestEvent kDefaults = {{-1, 0}, 0, 99, 0};

struct Fired {
    int32_t frame, a, b, given;
    bool operator==(const Fired&) const = default;
};
// The test library uses this to print the values when a comparison of fired events fails.
std::ostream& operator<<(std::ostream& os, const Fired& f) {
    return os << "{" << f.frame << ", " << f.a << ", " << f.b << ", " << f.given << "}";
}

std::vector<Fired> g_fired;
int g_failuresLeft; // the action fails this many times before it succeeds

// The attempt is recorded before its outcome is decided, so g_fired holds failed tries as well.
// Returning false leaves the event pending.
bool record(void* event, int32_t frame) {
    const auto& e = *static_cast<TestEvent*>(event);
    g_fired.push_back({frame, e.a, e.b, e.given});
    if (g_failuresLeft > 0) {
        g_failuresLeft--;
        return false;
    }
    return true;
}

// Serves only when both variables are present, and writes to the event only then. It leaves b and
// given at their defaults, so a fallback event shows up as {5, 9, 99, 0}.
bool fallback(void* out) {
    auto& e = *static_cast<TestEvent*>(out);
    int32_t frame = -1, a = -1;
    const bool haveFrame = autoEnvInt(sw::HALVO_AUTO_ADD_ITEM_FRAME, 10, &frame);
    const bool haveA = autoEnvInt(sw::HALVO_AUTO_ADD_ITEM, 0, &a);
    if (!haveFrame || !haveA) return false;
    e.ev.frame = frame;
    e.a = a;
    return true;
}

enum class Kind { Plain, Semicolon, Either, Ascending, Lenient };

// Each kind differs from Plain in a single setting, so a case that behaves differently points at
// that setting.
AutoSyntax syntaxOf(Kind kind) {
    const char* seps = kind == Kind::Semicolon ? AUTO_SEPARATORS_SEMICOLON : AUTO_SEPARATORS;
    const AutoFrames frames = kind == Kind::Either      ? AutoFrames::EitherOrder
                              : kind == Kind::Ascending ? AutoFrames::Ascending
                                                        : AutoFrames::One;
    // An empty last field separates the two flags: for 10:1: the optional form ends the list as
    // malformed, while the lenient form keeps the event with b as 0 and given as 2.
    const uint8_t bFlags = kind == Kind::Lenient ? AUTO_FIELD_LENIENT : AUTO_FIELD_OPTIONAL;
    // The first field has no flag and is therefore required, so a bare 10 is malformed. The
    // initialisers go by position, and their order must follow the members of AutoSyntax.
    return AutoSyntax{seps,
                      10,
                      frames,
                      2,
                      offsetof(TestEvent, given),
                      {{AutoFieldKind::Int, 0, offsetof(TestEvent, a), nullptr},
                       {AutoFieldKind::Int, bFlags, offsetof(TestEvent, b), nullptr}}};
}

// Real switches of the table stand for the test family's script, extra script and fallback.
const char* const kVars[] = {"HALVO_AUTO_SET_STAGE_FLAGS_SCRIPT", "HALVO_AUTO_UNSET_STAGE_FLAGS_SCRIPT",
                             "HALVO_AUTO_ADD_ITEM_FRAME", "HALVO_AUTO_ADD_ITEM"};

void setOrUnset(const char* name, const char* value) {
    if (value) setenv(name, value, 1);
    else unsetenv(name);
}

class AutoFamilyTest : public ::testing::Test {
protected:
    void SetUp() override {
        clearEnv();
        g_fired.clear();
        g_failuresLeft = 0;
    }
    void TearDown() override { clearEnv(); }
    // Unsetting the variables is not enough, because the text of an earlier read is kept; the
    // reset drops it so that the next read sees the new environment.
    static void clearEnv() {
        for (const char* v : kVars) unsetenv(v);
        port_env_reset_for_tests();
    }
    // The family keeps the pointer to the syntax, so the caller's syntax object has to outlive it.
    // All families share g_events, so only one can be in use at a time.
    AutoFamily familyOf(const AutoSyntax* syntax, AutoFire rule = AutoFire::AtFrame) {
        return AutoFamily{&sw::HALVO_AUTO_SET_STAGE_FLAGS_SCRIPT, &sw::HALVO_AUTO_UNSET_STAGE_FLAGS_SCRIPT,
                          syntax, &kDefaults,
                          fallback, record,
                          rule, AutoEventList{g_events, sizeof(TestEvent), kCapacity, 0},
                          false};
    }
};

TEST_F(AutoFamilyTest, ScriptsFallbackAndExtraThroughTheOneSyntax) {
    // A malformed item ends the list but keeps the events before it, so 10:1 x 20:2 still fires
    // frame 10. A script of 0 counts as switched off and is not reported, and the fallback is used
    // only if neither script gives an event.
    struct Case {
        Kind kind;
        const char* script;
        const char* extra;
        const char* fallbackFrame; // with HALVO_AUTO_ADD_ITEM = 9
        std::vector<Fired> fired;
        bool reported; // an "[AUTO]" line for a list that ended early
    } cases[] = {
        {Kind::Plain, "10:1,20:2", nullptr, nullptr, {{10, 1, 99, 1}, {20, 2, 99, 1}}, false},
        {Kind::Plain, "10:1;20:2", nullptr, nullptr, {{10, 1, 99, 1}}, true},
        {Kind::Semicolon, "10:1;20:2", nullptr, nullptr, {{10, 1, 99, 1}, {20, 2, 99, 1}}, false},
        {Kind::Plain, " \t10:1\t,, 20:2 ", nullptr, nullptr, {{10, 1, 99, 1}, {20, 2, 99, 1}}, false},
        {Kind::Plain, "10:1 x 20:2", nullptr, nullptr, {{10, 1, 99, 1}}, true},
        {Kind::Plain, "10:1x,20:2", nullptr, nullptr, {{10, 1, 99, 1}}, true},
        {Kind::Plain, "10", nullptr, nullptr, {}, true},
        {Kind::Plain, "10:0x10", nullptr, nullptr, {{10, 0, 99, 1}}, true}, // a decimal field stops at the x
        {Kind::Plain, "99999999999:1", nullptr, nullptr, {}, true},
        {Kind::Plain, "-1:4,3:5", nullptr, nullptr, {{3, 5, 99, 1}}, false}, // a negative frame never fires
        {Kind::Plain, "0", nullptr, nullptr, {}, false},
        {Kind::Plain, "0", nullptr, "5", {{5, 9, 99, 0}}, false}, // off, so the fallback serves
        {Kind::Plain, "10:1", nullptr, "5", {{10, 1, 99, 1}}, false},
        {Kind::Plain, nullptr, "12:2", "5", {{12, 2, 99, 1}}, false},
        {Kind::Plain, "10:1", "12:2", nullptr, {{10, 1, 99, 1}, {12, 2, 99, 1}}, false},
        {Kind::Plain, "10:1:5", nullptr, nullptr, {{10, 1, 5, 2}}, false},
        {Kind::Plain, "10:1:", nullptr, nullptr, {}, true},
        {Kind::Lenient, "10:1:", nullptr, nullptr, {{10, 1, 0, 2}}, false},
        {Kind::Lenient, "10:1:,12:2", nullptr, nullptr, {{10, 1, 0, 2}, {12, 2, 99, 1}}, false},
        {Kind::Lenient, "10:1:x", nullptr, nullptr, {{10, 1, 0, 2}}, true},
        {Kind::Either, "20-18:7", nullptr, nullptr, {{18, 7, 99, 1}, {19, 7, 99, 1}, {20, 7, 99, 1}}, false},
        {Kind::Ascending, "18-20:7", nullptr, nullptr, {{18, 7, 99, 1}, {19, 7, 99, 1}, {20, 7, 99, 1}}, false},
        {Kind::Ascending, "5:1,20-18:7,30:1", nullptr, nullptr, {{5, 1, 99, 1}}, true},
        {Kind::Plain, "20-18:7", nullptr, nullptr, {}, true}, // no ranges in this family
        {Kind::Either, "1:1,5-30:2", nullptr, nullptr,
         {{1, 1, 99, 1}, {5, 2, 99, 1}, {6, 2, 99, 1}, {7, 2, 99, 1}, {8, 2, 99, 1}, {9, 2, 99, 1},
          {10, 2, 99, 1}, {11, 2, 99, 1}},
         true}, // the range is cut at the capacity
    };
    for (const Case& c : cases) {
        const std::string label = std::string(c.script ? c.script : "(unset)") + " / " + (c.extra ? c.extra : "-");
        // The kept text has to go before the new values are set, or every case would run on the
        // script of the first one.
        clearEnv();
        g_fired.clear();
        setOrUnset("HALVO_AUTO_SET_STAGE_FLAGS_SCRIPT", c.script);
        setOrUnset("HALVO_AUTO_UNSET_STAGE_FLAGS_SCRIPT", c.extra);
        setOrUnset("HALVO_AUTO_ADD_ITEM_FRAME", c.fallbackFrame);
        setOrUnset("HALVO_AUTO_ADD_ITEM", c.fallbackFrame ? "9" : nullptr);
        const AutoSyntax syntax = syntaxOf(c.kind);
        AutoFamily family = familyOf(&syntax);
        testing::internal::CaptureStderr();
        // The first call reads and parses the variables and the later ones only fire. Frames 0 to
        // 40 take in every frame the cases name, the highest being 30.
        for (int32_t frame = 0; frame <= 40; frame++) autoFireFamily(&family, frame, true);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(g_fired, c.fired) << label;
        // Compared as a bool in both directions, so a report for a good list fails just like a
        // missing one for a broken list.
        EXPECT_EQ(err.find("[AUTO] HALVO_AUTO_SET_STAGE_FLAGS_SCRIPT") != std::string::npos, c.reported)
            << label << "\n"
            << err;
    }
}

TEST_F(AutoFamilyTest, TheAutoLineNamesTheVariableTheItemAndTheEventsKept) {
    // The blank separates items just as the comma does. Parsing stops at oops:3, whose frame is
    // not a number, so 12:3 is lost although it is well formed, and two events remain.
    setenv("HALVO_AUTO_SET_STAGE_FLAGS_SCRIPT", "10:1,11:2 oops:3 12:3", 1);
    const AutoSyntax syntax = syntaxOf(Kind::Plain);
    AutoFamily family = familyOf(&syntax);
    testing::internal::CaptureStderr();
    autoFireFamily(&family, 0, true);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "[AUTO] HALVO_AUTO_SET_STAGE_FLAGS_SCRIPT: the list ends at the malformed item 'oops:3'; 2 event(s) "
                   "kept\n");
}

TEST_F(AutoFamilyTest, VariablesAreReadInAnyModeAndOnlyOnce) {
    setenv("HALVO_AUTO_SET_STAGE_FLAGS_SCRIPT", "10:1", 1);
    const AutoSyntax syntax = syntaxOf(Kind::Plain);
    AutoFamily family = familyOf(&syntax);
    // Frame 10 is the event's own frame, so the empty g_fired below comes from the false argument
    // and not from a frame that does not match.
    autoFireFamily(&family, 10, false); // read, not applied
    EXPECT_TRUE(family.read);
    EXPECT_EQ(family.list.count, 1);
    EXPECT_TRUE(g_fired.empty());
    setenv("HALVO_AUTO_SET_STAGE_FLAGS_SCRIPT", "11:5", 1);
    autoFireFamily(&family, 11, true);
    EXPECT_TRUE(g_fired.empty()) << "the changed variable is not read again";
    // The reset makes the family parse again, but the environment text kept from the first read is
    // still 10:1. The event therefore fires at frame 10 and the later 11:5 is never seen.
    autoFamilyReset(&family); // a fresh read still sees the run's first text
    autoFireFamily(&family, 10, true);
    EXPECT_EQ(g_fired, (std::vector<Fired>{{10, 1, 99, 1}}));
}

// The event is for frame 10 in all three cases. With two failures, the first rule needs three
// reads of frame 10 and ignores the fourth, because the event is done by then. The second tries
// 10, 11 and 12 and leaves 13 alone. The third skips frame 10 and acts once, at 11.
TEST_F(AutoFamilyTest, FailedEventsStayPendingUnderEachRule) {
    struct Case {
        AutoFire rule;
        std::vector<int32_t> frames; // the automation frame numbers of successive reads
        int failures;
        std::vector<int32_t> tried;
    } cases[] = {
        // At its frame only: a failure is retried when the same frame number comes again.
        {AutoFire::AtFrame, {9, 10, 11, 12, 10, 10, 10}, 2, {10, 10, 10}},
        // From its frame on until it acts.
        {AutoFire::FromFrame, {8, 9, 10, 11, 12, 13, 14}, 2, {10, 11, 12}},
        // After its frame.
        {AutoFire::AfterFrame, {9, 10, 11, 12}, 0, {11}},
    };
    setenv("HALVO_AUTO_SET_STAGE_FLAGS_SCRIPT", "10:1", 1);
    const AutoSyntax syntax = syntaxOf(Kind::Plain);
    for (const Case& c : cases) {
        // A new family starts with an empty list and parses into g_events again, which clears the
        // done mark left by the case before.
        AutoFamily family = familyOf(&syntax, c.rule);
        g_fired.clear();
        g_failuresLeft = c.failures;
        for (int32_t frame : c.frames) autoFireFamily(&family, frame, true);
        std::vector<int32_t> tried;
        for (const Fired& f : g_fired) tried.push_back(f.frame);
        EXPECT_EQ(tried, c.tried) << static_cast<int>(c.rule);
        // Checked apart from the tries, since a last try that failed would leave the same list of
        // frames.
        EXPECT_EQ(g_events[0].ev.done, 1);
    }
}

} // namespace
