// Without a display the program says so and exits 1 on both roads, instead of drawing into an
// off-screen driver nobody can see; an off-screen driver the user asked for is still honoured.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/standard_image.h"
#include "support/temp_dir.h"
#include "tools/fixture/fixture.h"

namespace {

using testsupport::ProgramOptions;
using testsupport::runProgram;

constexpr const char* kNoDisplayLine = "No display found";

// Each `env` entry is a whole NAME=value string, and `refused` decides whether the message must
// appear or must be absent.
struct NoDisplayCase {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> env;
    int exitCode;
    bool refused;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// `NoDisplayCase`.
void PrintTo(const NoDisplayCase& c, std::ostream* os) { *os << c.name; }

class NoDisplay : public testing::TestWithParam<NoDisplayCase> {};

TEST_P(NoDisplay, ExitsWithOneLineUnlessTheUserChoseTheDriver) {
    const NoDisplayCase& c = GetParam();
    testsupport::TempDir dir;
    std::string err;
    // The image goes into the folder the program is run on, so the bare `fixture.z64` in the
    // engine cases names it.
    ASSERT_TRUE(fixture::fxWriteFile(testsupport::standardImage(), (dir / "fixture.z64").string(), fixture::ByteOrder::Z64,
                                     &err))
        << err;
    ProgramOptions options;
    // A display or driver inherited from the machine running the tests would change the outcome.
    // The last case also sets SDL_VIDEODRIVER, so it needs `setEnv` to win over this list.
    options.unsetEnv = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"};
    // This assignment replaces the whole list, so it has to come before the push_back.
    options.setEnv = c.env;
    options.setEnv.push_back("HALVO_UPDATE_CHECK=0");
    options.limit = std::chrono::seconds(60);
    const testsupport::ProgramRun run = runProgram(dir.str(), c.args, options);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.log;
    // Comparing two bools checks both directions: a run that is not refused fails if the line
    // shows up.
    EXPECT_EQ(run.log.find(kNoDisplayLine) != std::string::npos, c.refused) << run.log;
    if (c.refused) {
        EXPECT_NE(run.log.find("xvfb-run"), std::string::npos) << run.log;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Roads, NoDisplay,
    testing::Values(
        NoDisplayCase{"Launcher", {}, {"XDG_DATA_HOME=."}, 1, true},
        NoDisplayCase{"Engine",
                      {"fixture.z64", "--deterministic", "--screenshot-frame", "3", "--screenshot-exit"},
                      {},
                      1,
                      true},
        NoDisplayCase{"EngineOnTheDriverTheUserAskedFor",
                      {"fixture.z64", "--deterministic", "--screenshot-frame", "3", "--screenshot-exit"},
                      {"SDL_VIDEODRIVER=offscreen"},
                      0,
                      false}),
    [](const testing::TestParamInfo<NoDisplayCase>& info) { return std::string(info.param.name); });

} // namespace
