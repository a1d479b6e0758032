// entry_test.cpp -- the program's choice of road: automation triage and the environment's order.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "launcher/arg_triage.h"
#include "launcher/main_app.h"

namespace {

// The vector carries no terminating null, so the function under test has to stop at the count. The
// pointers lead to string literals and the cast only drops const, so nothing may be written
// through them.
int triage(std::vector<const char*> args) {
    return qelt_is_automation_invocation(static_cast<int>(args.size()), const_cast<char**>(args.data()));
}

TEST(ArgTriage, OnlyExactOptionsAfterTheProgramNameCount) {
    struct Case {
        std::vector<const char*> args;
        int expected;
    };
    const Case cases[] = {
        {{"halvo", "--trace-state", "out.jsonl"}, 1},
        {{"halvo", "game.z64", "--level", "dam", "--trace-state"}, 1},
        {{"--trace-state"}, 0},                       // the program name is never an option
        {{"--trace-state", "game.z64"}, 0},
        {{"halvo", "--deterministic=1"}, 0},          // a joined value is not the option
        {{"halvo", "--Deterministic"}, 0},
        {{"halvo", "--level", "--play-tape"}, 1},     // a value that spells an option still counts
        {{"halvo", nullptr, "--no-ui"}, 1},           // null entries are skipped
        {{"halvo", "--level", "dam"}, 0},
    };
    for (const Case& c : cases) {
        std::string line;
        // A std::string can't be built from a null pointer, so the null entry gets a placeholder.
        // The joined line shows up only when a row fails.
        for (const char* a : c.args) line += std::string(a ? a : "(null)") + " ";
        EXPECT_EQ(triage(c.args), c.expected) << line;
    }
    // With no array at all, a count of 3 must still give 0 without reading an entry.
    EXPECT_EQ(qelt_is_automation_invocation(3, nullptr), 0);
}

// fakeEnv receives only a name, so the variables it looks up live outside it. Each call to road()
// replaces the whole map, and no variable leaks from one expectation into the next.
std::map<std::string, std::string> g_env;

// An absent variable gives null, while one set to nothing gives an empty string; the road tests
// depend on that difference. The pointer is good only until road() next replaces the map.
const char* fakeEnv(const char* name) {
    auto it = g_env.find(name);
    return it == g_env.end() ? nullptr : it->second.c_str();
}

AppRoad road(std::map<std::string, std::string> env, std::vector<const char*> args = {"halvo"}) {
    g_env = std::move(env);
    return appChooseRoad(static_cast<int>(args.size()), const_cast<char**>(args.data()), fakeEnv);
}

TEST(AppRoads, EnvironmentAndArgumentsPickTheRoadInFixedOrder) {
    EXPECT_EQ(road({}), AppRoad::Launcher);
    EXPECT_EQ(road({}, {"halvo", "--deterministic=1"}), AppRoad::Launcher);
    // The self-test wins over everything, even an empty value and automation options.
    EXPECT_EQ(road({{"ORVEX_UPDATE_CHECK_SELFTEST", ""}, {"ORVEX_APP_AUTOPLAY", "1"}}, {"halvo", "--no-ui"}),
              AppRoad::SelfTest);
    // Automation options outrank the schema dump. The rows below then pair each road with the one
    // ranked after it, so swapping two checks in appChooseRoad breaks a row.
    EXPECT_EQ(road({{"ORVEX_APP_DUMP_SCHEMA", "1"}}, {"halvo", "--trace-state"}), AppRoad::Headless);
    EXPECT_EQ(road({{"ORVEX_APP_DUMP_SCHEMA", ""}, {"ORVEX_APP_AUTOPLAY", ""}}), AppRoad::SchemaDump);
    EXPECT_EQ(road({{"ORVEX_APP_AUTOPLAY", ""}, {"ORVEX_APP_SMOKE_FRAMES", "3"}}), AppRoad::Autoplay);
    EXPECT_EQ(road({{"ORVEX_APP_SMOKE_FRAMES", "3"}, {"ORVEX_HANDHELD", "1"}}), AppRoad::Smoke);
    // An empty frame count doesn't select Smoke, so the choice falls through to Handheld, for
    // which an empty value is enough.
    EXPECT_EQ(road({{"ORVEX_APP_SMOKE_FRAMES", ""}, {"ORVEX_HANDHELD", ""}}), AppRoad::Handheld);
    EXPECT_EQ(road({{"ORVEX_APP_SMOKE_FRAMES", ""}}), AppRoad::Launcher);
}

// Null and empty give 0, meaning no smoke run. Other text gives at least 1, so "0", "-4" and "abc"
// all become 1 and a requested run never ends up with zero frames.
TEST(AppRoads, SmokeFrameCountHasAFloorOfOneAndEmptyMeansNoRun) {
    EXPECT_EQ(appSmokeFrameCount(nullptr), 0);
    EXPECT_EQ(appSmokeFrameCount(""), 0);
    EXPECT_EQ(appSmokeFrameCount("0"), 1);
    EXPECT_EQ(appSmokeFrameCount("-4"), 1);
    EXPECT_EQ(appSmokeFrameCount("abc"), 1);
    EXPECT_EQ(appSmokeFrameCount("12"), 12);
}

} // namespace
