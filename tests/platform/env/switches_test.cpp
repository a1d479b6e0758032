// switches_test.cpp -- the switch table: each row reads its switch the way its kind says, keeps one
// cached reading, and the list shows every row.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "platform/env/switches.h"
#include "support/switches.h"

namespace {

class Switches : public ::testing::Test {
protected:
    void TearDown() override {
        testsupport::clearSwitches({"HALVO_VERBOSE", "HALVO_BACKGROUND", "HALVO_DIAG_XLU_COVERAGE_STENCIL_CC"});
    }
};

// The names whose readers once disagreed, read now through their rows: the value rows are off for
// "" and "0"; the boot's presence row for the background mode is on for any value.
TEST_F(Switches, RowsReadTheirSwitchTheWayTheirKindSays) {
    struct Case {
        const char* value; // null: unset
        bool on, present;
    } cases[] = {{nullptr, false, false}, {"", false, true},  {"0", false, true},
                 {"1", true, true},       {"00", true, true}, {"yes", true, true}};
    for (const Case& c : cases) {
        const std::string label = c.value ? c.value : "unset";
        for (const char* name : {"HALVO_VERBOSE", "HALVO_BACKGROUND", "HALVO_DIAG_XLU_COVERAGE_STENCIL_CC"})
            testsupport::setSwitch(name, c.value);
        EXPECT_EQ(sw::HALVO_VERBOSE.on(), c.on) << label;
        EXPECT_EQ(port_env_value_on(sw::HALVO_DIAG_XLU_COVERAGE_STENCIL_CC.text()), c.on) << label; // a spec
        EXPECT_EQ(sw::HALVO_BACKGROUND.on(), c.on) << label;
        EXPECT_EQ(sw::HALVO_BACKGROUND_Present.present(), c.present) << label;
    }
}

// Number rows read no value when unset; a decimal row reads as atoi does, an int row in any base.
TEST_F(Switches, NumberRowsReadUnsetOrA64BitValue) {
    struct Case {
        const char* value; // null: unset
        std::optional<int64_t> decimal, leading;
    };
    const std::optional<int64_t> none;
    const Case cases[] = {{nullptr, none, none}, {"", 0, none},          {"x", 0, none},
                          {"-1", -1, -1},        {"0x20", 0, 32},        {"012", 12, 10},
                          {"4294967296", 4294967296LL, 4294967296LL}};
    for (const Case& c : cases) {
        const std::string label = c.value ? c.value : "unset";
        testsupport::setSwitch("HALVO_PERF_TRACE_BUDGET", c.value);
        testsupport::setSwitch("HALVO_TRACE_RNG_CALL_BUDGET", c.value);
        EXPECT_EQ(sw::HALVO_PERF_TRACE_BUDGET.value(), c.decimal) << label;
        EXPECT_EQ(sw::HALVO_TRACE_RNG_CALL_BUDGET.value(), c.leading) << label;
    }
    testsupport::clearSwitches({"HALVO_PERF_TRACE_BUDGET", "HALVO_TRACE_RNG_CALL_BUDGET"});
    EXPECT_STREQ(port_switch_kind_name(g_port_switches[int(sw::HALVO_PERF_TRACE_BUDGET.id)].kind), "decimal");
}

// The readings beside a row's value: loose (as atoi and atof read it, empty text unset), whole (only
// text wholly a number, with the text kept to name it) and a list row's numbers.
TEST_F(Switches, LooseWholeAndListReadingsOfRows) {
    struct Case {
        const char* value; // null: unset
        std::optional<int64_t> looseDec, wholeDec;
        std::optional<double> looseReal, wholeReal;
        std::vector<int64_t> list;
    };
    const std::optional<int64_t> none;
    const std::optional<double> noReal;
    const Case cases[] = {
        {nullptr, none, none, noReal, noReal, {}},
        {"", none, none, noReal, noReal, {}},
        {"x", 0, none, 0.0, noReal, {}},
        {"12", 12, 12, 12.0, 12.0, {12}},
        {"-0x1A", 0, none, -26.0, -26.0, {-26}},
        {"3.5;4", 3, none, 3.5, noReal, {3, 5, 4}},
        {"-9999999999", -9999999999LL, -9999999999LL, -9999999999.0, -9999999999.0, {-9999999999LL}},
    };
    const char* const names[] = {"HALVO_TEXT_AUDIT_BUDGET", "HALVO_DIAG_MENU_SCREENSHOT_WAVE", "HALVO_DIAG_SHADE_SCALE",
                                 "HALVO_DIAG_MENU_SCREENSHOT_TOLERANCE", "HALVO_AI_TRACE_LISTS"};
    for (const Case& c : cases) {
        const std::string label = c.value ? c.value : "unset";
        for (const char* name : names)
            testsupport::setSwitch(name, c.value);
        EXPECT_EQ(sw::HALVO_TEXT_AUDIT_BUDGET.loose(), c.looseDec) << label;
        const PortEnvWhole<int64_t> wholeDec = sw::HALVO_DIAG_MENU_SCREENSHOT_WAVE.whole();
        EXPECT_EQ(wholeDec.value, c.wholeDec) << label;
        EXPECT_EQ(wholeDec.text ? std::string(wholeDec.text) : "unset", label) << "the text to name";
        EXPECT_EQ(sw::HALVO_DIAG_SHADE_SCALE.loose(), c.looseReal) << label;
        EXPECT_EQ(sw::HALVO_DIAG_MENU_SCREENSHOT_TOLERANCE.whole().value, c.wholeReal) << label;
        const std::span<const int64_t> list = sw::HALVO_AI_TRACE_LISTS.values();
        EXPECT_EQ(std::vector<int64_t>(list.begin(), list.end()), c.list) << label;
    }
    testsupport::clearSwitches(names);
    EXPECT_STREQ(port_switch_kind_name(g_port_switches[int(sw::HALVO_AI_TRACE_LISTS.id)].kind), "numbers");
}

TEST_F(Switches, ARowKeepsItsFirstReadingUntilTheReadingsAreForgotten) {
    testsupport::setSwitch("HALVO_VERBOSE", "1");
    EXPECT_TRUE(sw::HALVO_VERBOSE.on());
    setenv("HALVO_VERBOSE", "0", 1);
    EXPECT_TRUE(sw::HALVO_VERBOSE.on()) << "read once";
    port_env_reset_for_tests();
    EXPECT_FALSE(sw::HALVO_VERBOSE.on());
    port_switch_set(sw::HALVO_VERBOSE, "2");
    EXPECT_TRUE(sw::HALVO_VERBOSE.on()) << "the program's own write is seen";
    EXPECT_STREQ(std::getenv("HALVO_VERBOSE"), "2");
}

TEST_F(Switches, TheListShowsEveryRowWithItsKindAndHelp) {
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    port_switch_print_list(f);
    std::string text(static_cast<size_t>(std::ftell(f)), '\0');
    std::rewind(f);
    ASSERT_EQ(std::fread(text.data(), 1, text.size(), f), text.size());
    std::fclose(f);
    int lines = 0;
    for (char ch : text)
        lines += ch == '\n';
    EXPECT_EQ(lines, PORT_SWITCH_COUNT);
    for (const PortSwitchRow& r : g_port_switches) {
        const size_t at = text.find(std::string(r.name) + " ");
        ASSERT_NE(at, std::string::npos) << r.name;
        EXPECT_GT(std::strlen(r.help), 0u) << r.name;
    }
    const auto lineOf = [&](const std::string& start) {
        const size_t at = text.find("\n" + start + " ");
        return at == std::string::npos ? std::string() : text.substr(at + 1, text.find('\n', at + 1) - at - 1);
    };
    const std::string verbose = lineOf("HALVO_VERBOSE");
    EXPECT_NE(verbose.find(" value "), std::string::npos) << verbose;
    EXPECT_NE(verbose.find(sw::HALVO_VERBOSE.help()), std::string::npos) << verbose;
    // Both meanings of the background switch are listed under its one name.
    EXPECT_NE(text.find("HALVO_BACKGROUND ", text.find("HALVO_BACKGROUND ") + 1), std::string::npos);
}

} // namespace
