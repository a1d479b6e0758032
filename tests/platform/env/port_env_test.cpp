// port_env_test.cpp -- typed, cached environment switches
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "platform/env/port_env.h"

namespace {

class PortEnv : public ::testing::Test {
protected:
    void SetUp() override { port_env_reset_for_tests(); }
    void TearDown() override {
        for (const char* n : {"HALVO_TEST_ENV_A", "HALVO_TEST_ENV_B", "HALVO_TEST_ENV_C"}) unsetenv(n);
        port_env_reset_for_tests();
    }
};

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
    const Case cases[] = {{"0x10", 16}, {"abc", -7}, {"", -7}, {"42abc", 42}, {"010", 8},
                          {"-5", -5},   {"0x", 0},   {"99999999999", INT32_MAX}};
    for (const Case& c : cases) {
        port_env_reset_for_tests();
        setenv("HALVO_TEST_ENV_B", c.value, 1);
        EXPECT_EQ(port_env_int("HALVO_TEST_ENV_B", -7, nullptr), c.expect) << c.value;
        EXPECT_STREQ(port_env_find("HALVO_TEST_ENV_B")->description, "");
    }
}

// The unset-or-value readings, in 64 bits: each form's rule for unset, empty, no number, bases and
// values past 32 bits; a hold gives the registry's reading and follows a write.
TEST_F(PortEnv, NumbersAreUnsetOrA64BitValueInTheirForm) {
    struct Case {
        const char* value; // null: unset
        std::optional<int64_t> leading, decimal;
        std::optional<double> real;
    };
    const std::optional<int64_t> none;
    const Case cases[] = {
        {nullptr, none, none, std::nullopt},
        {"", none, 0, std::nullopt},
        {"abc", none, 0, std::nullopt},
        {"42abc", 42, 42, 42.0},
        {"010", 8, 10, 10.0},
        {"0x10", 16, 0, 16.0},
        {" -5", -5, -5, -5.0},
        {"8589934592", 8589934592LL, 8589934592LL, 8589934592.0},
        {"-9223372036854775809", INT64_MIN, INT64_MIN, -9223372036854775809.0},
        {"2.5e3", 2, 2, 2500.0},
    };
    for (const Case& c : cases) {
        const std::string label = c.value ? c.value : "unset";
        for (PortEnvNumber form : {PortEnvNumber::Leading, PortEnvNumber::Decimal}) {
            port_env_reset_for_tests();
            if (c.value)
                setenv("HALVO_TEST_ENV_A", c.value, 1);
            else
                unsetenv("HALVO_TEST_ENV_A");
            const std::optional<int64_t> want = form == PortEnvNumber::Leading ? c.leading : c.decimal;
            EXPECT_EQ(port_env_number("HALVO_TEST_ENV_A", form, nullptr), want) << label;
            PortEnvHold hold("HALVO_TEST_ENV_A", nullptr);
            EXPECT_EQ(hold.number(form), want) << label << " (held)";
            EXPECT_EQ(hold.number(form), want) << label << " (held, second read)";
        }
        port_env_reset_for_tests();
        if (c.value)
            setenv("HALVO_TEST_ENV_A", c.value, 1);
        else
            unsetenv("HALVO_TEST_ENV_A");
        EXPECT_EQ(port_env_real("HALVO_TEST_ENV_A", nullptr), c.real) << label;
    }
    port_env_reset_for_tests();
    setenv("HALVO_TEST_ENV_B", "7", 1);
    PortEnvHold hold("HALVO_TEST_ENV_B", nullptr);
    EXPECT_EQ(hold.number(PortEnvNumber::Decimal), 7);
    setenv("HALVO_TEST_ENV_B", "9", 1);
    EXPECT_EQ(hold.number(PortEnvNumber::Decimal), 7); // read once
    port_env_set("HALVO_TEST_ENV_B", "12");
    EXPECT_EQ(hold.number(PortEnvNumber::Decimal), 12); // the program's own write is seen
}

TEST_F(PortEnv, ReadOnceThenCached) {
    setenv("HALVO_TEST_ENV_A", "5", 1);
    EXPECT_EQ(port_env_int("HALVO_TEST_ENV_A", 0, "x"), 5);
    setenv("HALVO_TEST_ENV_A", "9", 1);
    EXPECT_EQ(port_env_int("HALVO_TEST_ENV_A", 0, "x"), 5);
    EXPECT_EQ(port_env_count(), 1);
}

TEST_F(PortEnv, TypeConflictWarnsOnceAndReadsDirectly) {
    setenv("HALVO_TEST_ENV_C", "0x20", 1);
    EXPECT_EQ(port_env_bool("HALVO_TEST_ENV_C", 1, "x"), 0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(port_env_int("HALVO_TEST_ENV_C", 0, "x"), 32);
    setenv("HALVO_TEST_ENV_C", "7", 1);
    EXPECT_EQ(port_env_int("HALVO_TEST_ENV_C", 0, "x"), 7);  // read directly, not cached
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err,
              "[port_env] WARNING: 'HALVO_TEST_ENV_C' was registered as bool but is now requested as int; ignoring "
              "the cached entry and reading the environment directly for this call instead of returning a "
              "type-punned value.\n");
    EXPECT_EQ(port_env_bool("HALVO_TEST_ENV_C", 1, "x"), 0);  // the bool entry keeps its cached value
}

TEST_F(PortEnv, FullTableReadsWithoutCaching) {
    static std::string names[PORT_ENV_MAX_ENTRIES];
    for (int i = 0; i < PORT_ENV_MAX_ENTRIES; i++) {
        names[i] = "HALVO_TEST_FILL_" + std::to_string(i);
        port_env_int(names[i].c_str(), i, nullptr);
    }
    EXPECT_EQ(port_env_count(), PORT_ENV_MAX_ENTRIES);
    setenv("HALVO_TEST_ENV_A", "3", 1);
    EXPECT_EQ(port_env_int("HALVO_TEST_ENV_A", 0, nullptr), 3);
    setenv("HALVO_TEST_ENV_A", "4", 1);
    EXPECT_EQ(port_env_int("HALVO_TEST_ENV_A", 0, nullptr), 4);
    EXPECT_EQ(port_env_find("HALVO_TEST_ENV_A"), nullptr);
}

// The kinds read for their text: presence, exact text and value, on the same table of values.
TEST_F(PortEnv, TextKinds) {
    struct Case {
        const char* value; // null: unset
        bool present, isOne, isZero, on;
    };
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
        const char* text = port_env_text("HALVO_TEST_ENV_A", nullptr);
        if (c.value)
            EXPECT_STREQ(text, c.value);
        else
            EXPECT_EQ(text, nullptr);
        const PortEnvEntry* e = port_env_find("HALVO_TEST_ENV_A");
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->type, PortEnvType::Text);
        EXPECT_EQ(e->set, c.present ? 1 : 0);
        EXPECT_STREQ(e->description, "a test switch");
    }
    EXPECT_EQ(port_env_count(), 1);
}

TEST_F(PortEnv, TextIsTheRegistrysCopyReadOnce) {
    setenv("HALVO_TEST_ENV_A", "/some/path", 1);
    const char* first = port_env_text("HALVO_TEST_ENV_A", nullptr);
    setenv("HALVO_TEST_ENV_A", "/another/path", 1);
    EXPECT_STREQ(port_env_text("HALVO_TEST_ENV_A", nullptr), "/some/path");
    EXPECT_EQ(port_env_text("HALVO_TEST_ENV_A", nullptr), first);
    unsetenv("HALVO_TEST_ENV_A");
    EXPECT_TRUE(port_env_present("HALVO_TEST_ENV_A", nullptr));
}

TEST_F(PortEnv, FloatValues) {
    struct Case {
        const char* value;
        float expect;
    };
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
    EXPECT_EQ(port_env_int("HALVO_TEST_ENV_A", 0, "x"), 32);
    EXPECT_STREQ(port_env_text("HALVO_TEST_ENV_A", nullptr), "0x20");
    EXPECT_EQ(port_env_find("HALVO_TEST_ENV_A")->type, PortEnvType::Int);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(port_env_count(), 1);
}

TEST_F(PortEnv, SameNameAtAnotherAddressFindsTheSameEntry) {
    setenv("HALVO_TEST_ENV_A", "3", 1);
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
    EXPECT_EQ(e->read, 0);
}

// A hold reads what the registry reads: the same cached reading, and a fresh one after a reset or
// the program's own write.
TEST_F(PortEnv, HoldsReadTheRegistrysReadings) {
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
    EXPECT_EQ(port_env_count(), 1);
}

TEST_F(PortEnv, TheProgramsOwnWriteIsSeenByTheNextRead) {
    unsetenv("HALVO_TEST_ENV_A");
    EXPECT_FALSE(port_env_on("HALVO_TEST_ENV_A", nullptr));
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
    EXPECT_EQ(port_env_text("HALVO_TEST_ENV_C", "a text switch"), nullptr); // read once

    setenv("HALVO_TEST_ENV_B", "trace.jsonl", 1);
    const char* v = port_env_text("HALVO_TEST_ENV_B", "a text switch");
    ASSERT_NE(v, nullptr);
    setenv("HALVO_TEST_ENV_B", "changed", 1);
    EXPECT_STREQ(port_env_text("HALVO_TEST_ENV_B", "a text switch"), "trace.jsonl");

    setenv("HALVO_TEST_ENV_A", "", 1);
    ASSERT_NE(port_env_text("HALVO_TEST_ENV_A", "a text switch"), nullptr);
    EXPECT_STREQ(port_env_text("HALVO_TEST_ENV_A", "a text switch"), "");
    port_env_reset_for_tests();
    EXPECT_STREQ(port_env_text("HALVO_TEST_ENV_C", "a text switch"), "later");
}
