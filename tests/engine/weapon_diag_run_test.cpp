// The hands' late step runs in every frame of the program's HUD pass: with HALVO_WEAPON_DIAG its aim and
// anchor lines appear, three of each a run however long it is, and none without it.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/standard_image.h"
#include "support/temp_dir.h"
#include "tools/fixture/fixture.h"

namespace {

size_t countWeaponDiagRun(const std::string& log, const std::string& text) {
    size_t n = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
    return n;
}

TEST(WeaponDiagRun, TheFiringStepPrintsThreeAimAndThreeAnchorLinesARun) {
    for (const bool on : {true, false}) {
        SCOPED_TRACE(on);
        testsupport::TempDir dir;
        ASSERT_TRUE(fixture::fxWriteFile(testsupport::standardImage(), (dir / "fixture.z64").string(),
                                         fixture::ByteOrder::Z64));
        testsupport::ProgramOptions o;
        if (on) o.setEnv = {"HALVO_WEAPON_DIAG=1"};
        else o.unsetEnv = {"HALVO_WEAPON_DIAG"};
        o.limit = std::chrono::seconds(300);
        const testsupport::ProgramRun run = testsupport::runProgram(
            dir.str(),
            {"fixture.z64", "--savedir", ".", "--level", "facility", "--deterministic", "--screenshot-frame", "8",
             "--screenshot-exit", "--config-override", "Video.WindowWidth=320", "--config-override",
             "Video.WindowHeight=240", "--config-override", "Video.RenderScale=1"},
            o);
        EXPECT_EQ(run.exitCode, 0) << run.log;
        EXPECT_EQ(countWeaponDiagRun(run.log, "[VM-AIM-PRE] hand="), on ? 3u : 0u) << run.log;
        EXPECT_EQ(countWeaponDiagRun(run.log, "[VM-ANCHOR] hand="), on ? 3u : 0u) << run.log;
    }
}

} // namespace
