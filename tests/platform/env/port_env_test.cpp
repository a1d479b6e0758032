// port_env_test.cpp -- typed, cached environment switches
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/env/port_env.h"

namespace {

// Sets environment variables, reads them through the port_env functions or a PortEnvHold, and
// checks both the answer and the entry the registry keeps for the name. Environment and registry
// are shared by the whole process, so the registry is emptied before and after each test and the
// three test names are unset at the end. A name's first cached read fixes its text: a later setenv
// goes unseen until port_env_reset_for_tests, while port_env_set makes its new text visible to the
// next read. What a case proves therefore hangs on the order of its setenv, read and reset calls.
class PortEnv : public ::testing::Test {
protected:
    void SetUp() override { port_env_reset_for_tests(); }
    void TearDown() override {
        for (const char* n : {"HALVO_TEST_ENV_A", "HALVO_TEST_ENV_B", "HALVO_TEST_ENV_C"}) unsetenv(n);
        port_env_reset_for_tests();
    }
};

// Unset and empty text both give the default and differ in the entry's set flag: "" with default 1
// reads 1 with set 1, unset reads 1 with set 0. The values here that begin with 0 read as 0, "0x"
// and "00" included, while "false" and "no" read as 1. Each non-empty row is given the opposite
// default, so a fallback to the default would fail the row.
TEST_F(PortEnv, BoolValues) {
    struct Case {
        const char* value;  // null: unset
        int def, expect, set;
    };
    const Case cases[] = {
        {nullptr, 0, 0, 0}, {nullptr, 1, 1, 0}, {"", 0, 0, 1}, {"", 1, 1, 1},  {"0", 1, 0, 1},
        {"0x", 1, 0, 1},    {"00", 1, 0, 1},    {"1", 0, 1, 1}, {"false", 0, 1, 1}, {"no", 0, 1, 1},
    };
    for (const Case& c : cases) {
        // Forgets the previous row's reading; without it each row after the first would be
        // answered from the first row's cached entry.
        port_env_reset_for_tests();
        if (c.value)
            setenv("HALVO_TEST_ENV_A", c.value, 1);
        else
            unsetenv("HALVO_TEST_ENV_A");
        EXPECT_EQ(port_env_bool("HALVO_TEST_ENV_A", c.def, "a test switch"), c.expect) << (c.value ? c.value : "unset");
        const PortEnvEntry* e = port_env_find("HALVO_TEST_ENV_A");
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->set, c.set);
        EXPECT_EQ(e->read, 1);
        EXPECT_EQ(e->defaultValue, c.def);
        EXPECT_STREQ(e->description, "a test switch");
    }
}

TEST_F(PortEnv, IntValues) {
    struct Case {
        const char* value;
        int32_t expect;
    };
    // The default -7 is no row's own number, so a fallback can't pass for a parsed value. The base
    // follows the prefix: "0x10" is 16 and "010" is octal 8. Parsing stops at the first character
    // that doesn't fit, so "42abc" is 42 and "0x" is the 0 before the x. "99999999999" doesn't fit
    // 32 bits and stops at INT32_MAX instead of wrapping.
    const Case cases[] = {{"0x10", 16}, {"abc", -7}, {"", -7}, {"42abc", 42}, {"010", 8},
                          {"-5", -5},   {"0x", 0},   {"99999999999", INT32_MAX}};
    for (const Case& c : cases) {
        port_env_reset_for_tests();
        setenv("HALVO_TEST_ENV_B", c.value, 1);
        EXPECT_EQ(port_env_int("HALVO_TEST_ENV_B", -7, nullptr), c.expect) << c.value;
        // A null description is stored as an empty string, so code that prints an entry needs no
        // null check here.
        EXPECT_STREQ(port_env_find("HALVO_TEST_ENV_B")->description, "");
    }
}

// The unset-or-value readings, in 64 bits: each form's rule for unset, empty, no number, bases,
// trailing text and values past 32 and 64 bits; a hold gives the registry's reading and follows a write.
TEST_F(PortEnv, NumbersAreUnsetOrA64BitValueInTheirForm) {
    // An empty optional means the form finds no value, which is different from finding 0. Empty
    // text shows the split: Decimal reads 0 from it, while LooseDecimal treats it as unset.
    // WholeDecimal accepts leading space and a plus sign but no trailing character, not even the
    // space in "5 ".
    struct Case {
        const char* value; // null: unset
        std::optional<int64_t> leading, decimal, looseDecimal, wholeDecimal;
        std::optional<double> real, looseReal, wholeReal;
    };
    const std::optional<int64_t> none;
    const std::optional<double> noReal;
    const double inf = std::numeric_limits<double>::infinity();
    // "0x10" is 16 with a base prefix, 0 in the decimal forms, which stop at the x, and 16.0 in
    // the real forms, which know hex. "9223372036854775808" is one past INT64_MAX: three integer
    // forms stop at the limit and WholeDecimal gives no value. The real forms have no such
    // refusal, so "1e400" becomes infinity even for WholeReal, while the integer forms read the 1
    // before the e.
    const Case cases[] = {
        {nullptr, none, none, none, none, noReal, noReal, noReal},
        {"", none, 0, none, none, noReal, noReal, noReal},
        {"abc", none, 0, 0, none, noReal, 0.0, noReal},
        {"42abc", 42, 42, 42, none, 42.0, 42.0, noReal},
        {"010", 8, 10, 10, 10, 10.0, 10.0, 10.0},
        {"0x10", 16, 0, 0, none, 16.0, 16.0, 16.0},
        {" -5", -5, -5, -5, -5, -5.0, -5.0, -5.0},
        {"5 ", 5, 5, 5, none, 5.0, 5.0, noReal},
        {"+7", 7, 7, 7, 7, 7.0, 7.0, 7.0},
        {"8589934592", 8589934592LL, 8589934592LL, 8589934592LL, 8589934592LL, 8589934592.0, 8589934592.0,
         8589934592.0},
        {"9223372036854775808", INT64_MAX, INT64_MAX, INT64_MAX, none, 9223372036854775808.0, 9223372036854775808.0,
         9223372036854775808.0},
        {"-9223372036854775809", INT64_MIN, INT64_MIN, INT64_MIN, none, -9223372036854775809.0,
         -9223372036854775809.0, -9223372036854775809.0},
        {"2.5e3", 2, 2, 2, none, 2500.0, 2500.0, 2500.0},
        {"-inf", none, 0, 0, none, -inf, -inf, -inf},
        {"1e400", 1, 1, 1, none, inf, inf, inf},
    };
    // The reset comes with each change of value, so the next read parses afresh. Null has to unset
    // the name, because an empty string is a row of its own with other results.
    const auto set = [](const char* value) {
        port_env_reset_for_tests();
        if (value)
            setenv("HALVO_TEST_ENV_A", value, 1);
        else
            unsetenv("HALVO_TEST_ENV_A");
    };
    for (const Case& c : cases) {
        const std::string label = c.value ? c.value : "unset";
        const std::pair<PortEnvNumber, std::optional<int64_t>> integers[] = {{PortEnvNumber::Leading, c.leading},
                                                                             {PortEnvNumber::Decimal, c.decimal},
                                                                             {PortEnvNumber::LooseDecimal, c.looseDecimal},
                                                                             {PortEnvNumber::WholeDecimal, c.wholeDecimal}};
        // The value is set again for each form, so a form is checked on a new entry and can't lean
        // on what another form left there.
        for (const auto& [form, want] : integers) {
            set(c.value);
            EXPECT_EQ(port_env_number("HALVO_TEST_ENV_A", form, nullptr), want) << label << " form " << int(form);
            // Built after the direct read, so the hold has to agree with a reading the registry
            // already has. The second call through it checks that a hold that has answered once
            // answers the same again.
            PortEnvHold hold("HALVO_TEST_ENV_A", nullptr);
            EXPECT_EQ(hold.number(form), want) << label << " (held) form " << int(form);
            EXPECT_EQ(hold.number(form), want) << label << " (held, second read) form " << int(form);
        }
        const std::pair<PortEnvNumber, std::optional<double>> reals[] = {{PortEnvNumber::Real, c.real},
                                                                         {PortEnvNumber::LooseReal, c.looseReal},
                                                                         {PortEnvNumber::WholeReal, c.wholeReal}};
        for (const auto& [form, want] : reals) {
            set(c.value);
            // Exact comparison works because the expected literals round to double just as the
            // text does: -9223372036854775809 becomes -2^63 on both sides, and an infinity equals
            // itself.
            EXPECT_EQ(port_env_real("HALVO_TEST_ENV_A", nullptr, form), want) << label << " form " << int(form);
            PortEnvHold hold("HALVO_TEST_ENV_A", nullptr);
            EXPECT_EQ(hold.realNumber(form), want) << label << " (held) form " << int(form);
        }
    }
    // Not a number in any form: NaN is a value of the real forms, none of the whole decimal one.
    set("nan");
    // NaN is unequal to itself, so it can't be a row of the table. value_or(0.0) turns a missing
    // value into an ordinary number, which then fails the isnan check.
    EXPECT_TRUE(std::isnan(port_env_real("HALVO_TEST_ENV_A", nullptr).value_or(0.0)));
    EXPECT_TRUE(std::isnan(port_env_real("HALVO_TEST_ENV_A", nullptr, PortEnvNumber::WholeReal).value_or(0.0)));
    EXPECT_EQ(port_env_number("HALVO_TEST_ENV_A", PortEnvNumber::WholeDecimal, nullptr), none);

    port_env_reset_for_tests();
    setenv("HALVO_TEST_ENV_B", "7", 1);
    PortEnvHold hold("HALVO_TEST_ENV_B", nullptr);
    EXPECT_EQ(hold.number(PortEnvNumber::Decimal), 7);
    // A plain setenv goes past the registry, so the hold keeps 7. Only the write through
    // port_env_set below replaces the reading, and the same hold then gives 12 without being
    // rebuilt.
    setenv("HALVO_TEST_ENV_B", "9", 1);
    EXPECT_EQ(hold.number(PortEnvNumber::Decimal), 7); // read once
    port_env_set("HALVO_TEST_ENV_B", "12");
    EXPECT_EQ(hold.number(PortEnvNumber::Decimal), 12); // the program's own write is seen
}

// One text read in several forms keeps each reading beside it: reads that alternate between forms
// give each form's value, all from the text as first read.
TEST_F(PortEnv, EveryFormOfOneTextIsKeptSideBySide) {
    setenv("HALVO_TEST_ENV_A", "12.75x", 1);
    PortEnvHold hold("HALVO_TEST_ENV_A", nullptr);
    EXPECT_EQ(hold.realNumber(), 12.75);
    EXPECT_EQ(hold.number(PortEnvNumber::WholeDecimal), std::nullopt);
    // A decoy: forms first asked for after this line must still parse the kept "12.75x". Read from
    // the environment, Leading would give 3 instead of 12, and WholeReal would give 3.0 instead of
    // no value.
    setenv("HALVO_TEST_ENV_A", "3", 1);
    // The first round parses the forms not yet asked for, the second finds them already read; a
    // form that overwrote another's slot would show up there.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(hold.realNumber(PortEnvNumber::LooseReal), 12.75) << round;
        EXPECT_EQ(hold.number(PortEnvNumber::Leading), 12) << round;
        EXPECT_EQ(hold.realNumber(PortEnvNumber::WholeReal), std::nullopt) << round;
        EXPECT_EQ(hold.realNumber(), 12.75) << round;
    }
    const PortEnvEntry* e = port_env_find("HALVO_TEST_ENV_A");
    ASSERT_NE(e, nullptr);
    // The entry keeps one slot per form, indexed by the enum's integer value, each with its own
    // read flag.
    EXPECT_TRUE(e->numbers[int(PortEnvNumber::LooseReal)].read);
    EXPECT_FALSE(e->numbers[int(PortEnvNumber::LooseDecimal)].read) << "a form is read only when asked for";
}

// A list reading: every number in the text, in any base, whatever stands between them.
TEST_F(PortEnv, ListsReadEveryNumberInTheText) {
    struct Case {
        const char* value; // null: unset
        std::vector<int64_t> numbers;
    };
    // Prefixes choose the base for each number separately: 0x401 is 1024 + 1 = 1025, and 010 is 8.
    // Letters are skipped, so "x0x10" still yields 16. A minus sign directly after a number starts
    // the next one, which makes "1-2" the two numbers 1 and -2. A number past 64 bits stops at
    // INT64_MAX, and text without numbers gives an empty list, just as an unset name does.
    const Case cases[] = {
        {nullptr, {}},
        {"", {}},
        {"none", {}},
        {"1025, 0x401;2", {1025, 1025, 2}},
        {"010\t7", {8, 7}},
        {"id=12;x0x10", {12, 16}},
        {"-3 +4 1-2", {-3, 4, 1, -2}},
        {"4294967296,99999999999999999999", {4294967296LL, INT64_MAX}},
    };
    for (const Case& c : cases) {
        const std::string label = c.value ? c.value : "unset";
        port_env_reset_for_tests();
        if (c.value)
            setenv("HALVO_TEST_ENV_A", c.value, 1);
        else
            unsetenv("HALVO_TEST_ENV_A");
        const std::span<const int64_t> read = port_env_list("HALVO_TEST_ENV_A", nullptr);
        EXPECT_EQ(std::vector<int64_t>(read.begin(), read.end()), c.numbers) << label;
        PortEnvHold hold("HALVO_TEST_ENV_A", nullptr);
        const std::span<const int64_t> held = hold.list();
        EXPECT_EQ(std::vector<int64_t>(held.begin(), held.end()), c.numbers) << label << " (held)";
        // Equal pointers show that the hold hands out the registry's own array and not a second
        // parse or a copy of it.
        EXPECT_EQ(held.data(), read.data()) << label << " one reading";
    }
    port_env_reset_for_tests();
    setenv("HALVO_TEST_ENV_B", "1 2", 1);
    PortEnvHold hold("HALVO_TEST_ENV_B", nullptr);
    EXPECT_EQ(hold.list().size(), 2u);
    setenv("HALVO_TEST_ENV_B", "1 2 3", 1);
    EXPECT_EQ(hold.list().size(), 2u) << "read once";
    port_env_set("HALVO_TEST_ENV_B", "5");
    // An assertion that ends the test on failure, because the next line indexes the first element
    // and an empty span has none.
    ASSERT_EQ(hold.list().size(), 1u) << "the program's own write is seen";
    EXPECT_EQ(hold.list()[0], 5);
}

TEST_F(PortEnv, ReadOnceThenCached) {
    setenv("HALVO_TEST_ENV_A", "5", 1);
    EXPECT_EQ(port_env_int("HALVO_TEST_ENV_A", 0, "x"), 5);
    setenv("HALVO_TEST_ENV_A", "9", 1);
    EXPECT_EQ(port_env_int("HALVO_TEST_ENV_A", 0, "x"), 5);
    // One entry after two reads shows that the second was a lookup and registered nothing new.
    EXPECT_EQ(port_env_count(), 1);
}

TEST_F(PortEnv, TypeConflictWarnsOnceAndReadsDirectly) {
    setenv("HALVO_TEST_ENV_C", "0x20", 1);
    // Registers the name as bool. The default is 1, so the 0 comes from the text "0x20", which
    // begins with 0 although its number is 32.
    EXPECT_EQ(port_env_bool("HALVO_TEST_ENV_C", 1, "x"), 0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(port_env_int("HALVO_TEST_ENV_C", 0, "x"), 32);
    setenv("HALVO_TEST_ENV_C", "7", 1);
    EXPECT_EQ(port_env_int("HALVO_TEST_ENV_C", 0, "x"), 7);  // read directly, not cached
    const std::string err = testing::internal::GetCapturedStderr();
    // Two mismatched int reads were made during the capture, so comparing the whole output proves
    // that the warning appears once per name and not once per call.
    EXPECT_EQ(err,
              "[port_env] WARNING: 'HALVO_TEST_ENV_C' was registered as bool but is now requested as int; ignoring "
              "the cached entry and reading the environment directly for this call instead of returning a "
              "type-punned value.\n");
    // The environment now holds "7", which would read as 1. The 0 shows that the direct int reads
    // left the bool entry untouched.
    EXPECT_EQ(port_env_bool("HALVO_TEST_ENV_C", 1, "x"), 0);  // the bool entry keeps its cached value
}

TEST_F(PortEnv, FullTableReadsWithoutCaching) {
    // Static, so the name pointers handed to the registry stay valid after the body returns, while
    // TearDown resets it. The array never grows, so no string moves after its c_str() was passed
    // on.
    static std::string names[PORT_ENV_MAX_ENTRIES];
    for (int i = 0; i < PORT_ENV_MAX_ENTRIES; i++) {
        names[i] = "HALVO_TEST_FILL_" + std::to_string(i);
        port_env_int(names[i].c_str(), i, nullptr);
    }
    EXPECT_EQ(port_env_count(), PORT_ENV_MAX_ENTRIES);
    setenv("HALVO_TEST_ENV_A", "3", 1);
    // With no slot left, a read still gives the right value but leaves no entry behind: the next
    // setenv is seen at once and port_env_find returns null. The number, real and list reads below
    // have to work without an entry too.
    EXPECT_EQ(port_env_int("HALVO_TEST_ENV_A", 0, nullptr), 3);
    setenv("HALVO_TEST_ENV_A", "4", 1);
    EXPECT_EQ(port_env_int("HALVO_TEST_ENV_A", 0, nullptr), 4);
    EXPECT_EQ(port_env_find("HALVO_TEST_ENV_A"), nullptr);
    EXPECT_EQ(port_env_number("HALVO_TEST_ENV_A", PortEnvNumber::WholeDecimal, nullptr), 4);
    setenv("HALVO_TEST_ENV_A", "5 6", 1);
    EXPECT_EQ(port_env_real("HALVO_TEST_ENV_A", nullptr, PortEnvNumber::LooseReal), 5.0);
    EXPECT_EQ(port_env_list("HALVO_TEST_ENV_A", nullptr).size(), 2u);
}

// The kinds read for their text: presence, exact text and value, on the same table of values.
TEST_F(PortEnv, TextKinds) {
    struct Case {
        const char* value; // null: unset
        bool present, isOne, isZero, on;
    };
    // "on" means set, not empty and not exactly "0", so "00" is on here although port_env_bool
    // reads it as 0. The exact-text checks do no trimming: " 1" is on but is not "1".
    const Case cases[] = {
        {nullptr, false, false, false, false}, {"", true, false, false, false}, {"0", true, false, true, false},
        {"00", true, false, false, true},       {"1", true, true, false, true},  {"yes", true, false, false, true},
        {" 1", true, false, false, true},
    };
    for (const Case& c : cases) {
        port_env_reset_for_tests();
        if (c.value)
            setenv("HALVO_TEST_ENV_A", c.value, 1);
        else
            unsetenv("HALVO_TEST_ENV_A");
        const std::string label = c.value ? c.value : "unset";
        EXPECT_EQ(port_env_present("HALVO_TEST_ENV_A", "a test switch"), c.present) << label;
        EXPECT_EQ(port_env_is("HALVO_TEST_ENV_A", "1", nullptr), c.isOne) << label;
        EXPECT_EQ(port_env_is("HALVO_TEST_ENV_A", "0", nullptr), c.isZero) << label;
        EXPECT_EQ(port_env_on("HALVO_TEST_ENV_A", nullptr), c.on) << label;
        // Unset gives a null pointer and a set but empty variable gives "", so callers can tell
        // the two apart.
        const char* text = port_env_text("HALVO_TEST_ENV_A", nullptr);
        if (c.value)
            EXPECT_STREQ(text, c.value);
        else
            EXPECT_EQ(text, nullptr);
        const PortEnvEntry* e = port_env_find("HALVO_TEST_ENV_A");
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->type, PortEnvType::Text);
        EXPECT_EQ(e->set, c.present ? 1 : 0);
        // Just the first of the five reads passed a description; the later nulls must not erase
        // it.
        EXPECT_STREQ(e->description, "a test switch");
    }
    EXPECT_EQ(port_env_count(), 1);
}

TEST_F(PortEnv, TextIsTheRegistrysCopyReadOnce) {
    setenv("HALVO_TEST_ENV_A", "/some/path", 1);
    const char* first = port_env_text("HALVO_TEST_ENV_A", nullptr);
    setenv("HALVO_TEST_ENV_A", "/another/path", 1);
    EXPECT_STREQ(port_env_text("HALVO_TEST_ENV_A", nullptr), "/some/path");
    // The same pointer as the first read: the text lives in the registry, so changing or removing
    // the variable neither moves nor alters it.
    EXPECT_EQ(port_env_text("HALVO_TEST_ENV_A", nullptr), first);
    unsetenv("HALVO_TEST_ENV_A");
    EXPECT_TRUE(port_env_present("HALVO_TEST_ENV_A", nullptr));
}

TEST_F(PortEnv, FloatValues) {
    struct Case {
        const char* value;
        float expect;
    };
    // The expected values are exact in binary floating point, so they can be compared for
    // equality. Trailing text is ignored, as in "0.5x", and text without a number gives the
    // default, as empty text does.
    const Case cases[] = {{"1.25", 1.25f}, {"-2", -2.0f}, {"0.5x", 0.5f}, {"abc", 7.5f}, {"", 7.5f}, {"1e2", 100.0f}};
    for (const Case& c : cases) {
        port_env_reset_for_tests();
        setenv("HALVO_TEST_ENV_B", c.value, 1);
        EXPECT_EQ(port_env_float("HALVO_TEST_ENV_B", 7.5f, nullptr), c.expect) << c.value;
    }
    port_env_reset_for_tests();
    unsetenv("HALVO_TEST_ENV_B");
    EXPECT_EQ(port_env_float("HALVO_TEST_ENV_B", 7.5f, nullptr), 7.5f);
    port_env_reset_for_tests();
    setenv("HALVO_TEST_ENV_B", "inf", 1);
    EXPECT_TRUE(std::isinf(port_env_float("HALVO_TEST_ENV_B", 7.5f, nullptr))) << "range checks are the reader's";
}

// A switch read for its text and as a typed value keeps one cached reading and no warning.
TEST_F(PortEnv, TextAndTypedReadsShareOneReading) {
    setenv("HALVO_TEST_ENV_A", "0x20", 1);
    testing::internal::CaptureStderr();
    EXPECT_TRUE(port_env_present("HALVO_TEST_ENV_A", "x"));
    setenv("HALVO_TEST_ENV_A", "5", 1);
    // The int is parsed from the text cached by the presence check, hence 32 and not the 5 now in
    // the environment. An entry first read as text takes on the typed kind without a warning; the
    // conflict warning above arises between two typed kinds, bool and int.
    EXPECT_EQ(port_env_int("HALVO_TEST_ENV_A", 0, "x"), 32);
    EXPECT_STREQ(port_env_text("HALVO_TEST_ENV_A", nullptr), "0x20");
    EXPECT_EQ(port_env_find("HALVO_TEST_ENV_A")->type, PortEnvType::Int);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(port_env_count(), 1);
}

TEST_F(PortEnv, SameNameAtAnotherAddressFindsTheSameEntry) {
    setenv("HALVO_TEST_ENV_A", "3", 1);
    // A std::string has its own buffer, so this pointer differs from the literal's. Reading 3
    // instead of 4 shows that entries are matched by the characters of the name.
    static const std::string other = "HALVO_TEST_ENV_A";
    EXPECT_EQ(port_env_int("HALVO_TEST_ENV_A", 0, "x"), 3);
    setenv("HALVO_TEST_ENV_A", "4", 1);
    EXPECT_EQ(port_env_int(other.c_str(), 0, "x"), 3);
    EXPECT_EQ(port_env_count(), 1);
}

TEST_F(PortEnv, ReadsOnEveryCallAreNeverCached) {
    setenv("HALVO_TEST_ENV_A", "1", 1);
    EXPECT_STREQ(port_env_text_now("HALVO_TEST_ENV_A", "traced while running"), "1");
    unsetenv("HALVO_TEST_ENV_A");
    EXPECT_EQ(port_env_text_now("HALVO_TEST_ENV_A", nullptr), nullptr);
    setenv("HALVO_TEST_ENV_A", "2", 1);
    EXPECT_STREQ(port_env_text_now("HALVO_TEST_ENV_A", nullptr), "2");
    const PortEnvEntry* e = port_env_find("HALVO_TEST_ENV_A");
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e->description, "traced while running");
    // The name is registered with its description, so it can be found and listed, but it is never
    // marked as read and holds no value for later calls.
    EXPECT_EQ(e->read, 0);
}

// A hold reads what the registry reads: the same cached reading, and a fresh one after a reset or
// the program's own write.
TEST_F(PortEnv, HoldsReadTheRegistrysReadings) {
    // These holds outlive the resets below, so each must notice that its earlier reading is no
    // longer valid and ask the registry again.
    static PortEnvHold text{"HALVO_TEST_ENV_A", "a held switch"};
    static PortEnvHold flag{"HALVO_TEST_ENV_B", nullptr};
    static PortEnvHold number{"HALVO_TEST_ENV_C", nullptr};
    setenv("HALVO_TEST_ENV_A", "0", 1);
    setenv("HALVO_TEST_ENV_B", "0", 1);
    setenv("HALVO_TEST_ENV_C", "2.5", 1);
    EXPECT_TRUE(text.present());
    EXPECT_FALSE(text.on());
    EXPECT_TRUE(text.is("0"));
    EXPECT_FALSE(text.is("00"));
    EXPECT_STREQ(text.text(), "0");
    EXPECT_FALSE(flag.boolean(1));
    EXPECT_EQ(number.real(1.0f), 2.5f);
    EXPECT_STREQ(port_env_find("HALVO_TEST_ENV_A")->description, "a held switch");

    setenv("HALVO_TEST_ENV_A", "1", 1);
    setenv("HALVO_TEST_ENV_C", "4", 1);
    EXPECT_STREQ(text.text(), "0") << "read once";
    EXPECT_EQ(number.real(1.0f), 2.5f);
    EXPECT_EQ(port_env_float("HALVO_TEST_ENV_C", 1.0f, nullptr), 2.5f) << "one reading for both";

    port_env_reset_for_tests();
    EXPECT_TRUE(text.on());
    EXPECT_EQ(number.real(1.0f), 4.0f);
    port_env_set("HALVO_TEST_ENV_B", "1");
    EXPECT_TRUE(flag.boolean(0));
    unsetenv("HALVO_TEST_ENV_A");
    port_env_reset_for_tests();
    EXPECT_FALSE(text.present());
    // The reset emptied the registry and one hold has been used since; its read registered the
    // name again although the variable is unset.
    EXPECT_EQ(port_env_count(), 1);
}

TEST_F(PortEnv, TheProgramsOwnWriteIsSeenByTheNextRead) {
    unsetenv("HALVO_TEST_ENV_A");
    EXPECT_FALSE(port_env_on("HALVO_TEST_ENV_A", nullptr));
    // "Unset" is a cached reading as well, so a plain setenv here would go unseen. port_env_set
    // updates both the registry's reading and the environment itself, as the getenv check shows.
    port_env_set("HALVO_TEST_ENV_A", "1");
    EXPECT_TRUE(port_env_on("HALVO_TEST_ENV_A", nullptr));
    EXPECT_STREQ(std::getenv("HALVO_TEST_ENV_A"), "1");
    port_env_set("HALVO_TEST_ENV_A", "0");
    EXPECT_EQ(port_env_bool("HALVO_TEST_ENV_A", 1, nullptr), 0);
}

}  // namespace

TEST_F(PortEnv, TextValuesAreKeptFromTheFirstRead) {
    unsetenv("HALVO_TEST_ENV_C");
    EXPECT_EQ(port_env_text("HALVO_TEST_ENV_C", "a text switch"), nullptr);
    setenv("HALVO_TEST_ENV_C", "later", 1);
    // Absence is kept like a value: the name stays null although it is now set, and the reset at
    // the end of the test makes "later" visible.
    EXPECT_EQ(port_env_text("HALVO_TEST_ENV_C", "a text switch"), nullptr); // read once

    setenv("HALVO_TEST_ENV_B", "trace.jsonl", 1);
    const char* v = port_env_text("HALVO_TEST_ENV_B", "a text switch");
    ASSERT_NE(v, nullptr);
    setenv("HALVO_TEST_ENV_B", "changed", 1);
    EXPECT_STREQ(port_env_text("HALVO_TEST_ENV_B", "a text switch"), "trace.jsonl");

    setenv("HALVO_TEST_ENV_A", "", 1);
    // Set but empty must come back as a real pointer to "", not as the null that stands for unset.
    ASSERT_NE(port_env_text("HALVO_TEST_ENV_A", "a text switch"), nullptr);
    EXPECT_STREQ(port_env_text("HALVO_TEST_ENV_A", "a text switch"), "");
    port_env_reset_for_tests();
    EXPECT_STREQ(port_env_text("HALVO_TEST_ENV_C", "a text switch"), "later");
}
