// Scripted actions as scripts run them: the built program on the fixture stage warps the player to a
// bound pad and then turns it toward a point, and the state trace shows both; a run that kills the
// guard and ends the mission leaves once it is back on the title stage; a scripted guard spawn lives.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/standard_image.h"
#include "support/temp_dir.h"
#include "support/text_lines.h"
#include "tools/fixture/fixture.h"

namespace {

using nlohmann::json;

constexpr int kWarpFrame = 30, kFaceFrame = 40, kLastFrame = 80;
// Bound pad 0 in the middle of the row's last room (room 4); the start pad is in room 1.
constexpr double kPadX = 0.0, kPadZ = 2100.0;
constexpr int kPadRoom = 4, kStartRoom = 1;
constexpr double kTargetX = 300.0, kTargetY = 100.0, kTargetZ = 1800.0;

TEST(AutoScriptedRun, WarpThenFaceAPointShowInTheStateTrace) {
    testsupport::TempDir dir;
    ASSERT_TRUE(
        fixture::fxWriteFile(testsupport::standardImage(), (dir / "image.z64").string(), fixture::ByteOrder::Z64));
    testsupport::ProgramOptions options;
    options.unsetEnv = {"HALVO_TRACE_FLOW_ONLY", "HALVO_TRACE_MINIMAL", "HALVO_VERBOSE"};
    char face[96];
    std::snprintf(face, sizeof face, "HALVO_AUTO_FACE_COORD_SCRIPT=%d:%.1f:%.1f:%.1f", kFaceFrame, kTargetX, kTargetY,
                  kTargetZ);
    options.setEnv = {"HALVO_AUTO_WARP_SCRIPT=" + std::to_string(kWarpFrame) + ":10000", face};
    options.limit = std::chrono::seconds(300);
    const testsupport::ProgramRun run = testsupport::runProgram(
        dir.str(),
        {"image.z64", "--level", "facility", "--deterministic", "--savedir", (dir / "save").string(), "--trace-state",
         "s.jsonl", "--screenshot-frame", std::to_string(kLastFrame), "--screenshot-exit", "--config-override",
         "Video.WindowWidth=320", "--config-override", "Video.WindowHeight=240"},
        options);
    ASSERT_EQ(run.exitCode, 0) << run.log;

    std::vector<json> lines;
    for (const std::string& line : testsupport::fileLines(dir / "s.jsonl"))
        lines.push_back(json::parse(line));
    ASSERT_GE(lines.size(), size_t(kLastFrame - 1));

    // The trace counts frame syncs and the automation counts display lists, which start a little later:
    // both actions must show with the same small offset, and hold from there on.
    auto at = [](const json& j, int k) { return j["pos"][k].get<double>(); };
    auto onPad = [&](const json& j) {
        return std::fabs(at(j, 0) - kPadX) < 0.01 && std::fabs(at(j, 2) - kPadZ) < 0.01 &&
               j["rooms"]["prop"] == kPadRoom;
    };
    size_t warped = lines.size();
    for (size_t i = 0; i < lines.size() && warped == lines.size(); ++i)
        if (lines[i]["p"] == 1 && onPad(lines[i])) warped = i;
    ASSERT_LT(warped, lines.size());
    const int offset = lines[warped]["f"].get<int>() - kWarpFrame;
    EXPECT_GE(offset, 0);
    EXPECT_LE(offset, 2);
    EXPECT_EQ(lines[warped - 1]["rooms"]["prop"], kStartRoom);

    const size_t faced = warped + size_t(kFaceFrame - kWarpFrame);
    ASSERT_LT(faced + 1, lines.size());
    const json& before = lines[faced - 1];
    const double dx = kTargetX - at(before, 0), dz = kTargetZ - at(before, 2);
    double yaw = std::fmod(360.0 - std::atan2(dx, dz) * 180.0 / M_PI, 360.0);
    if (yaw < 0) yaw += 360.0;
    EXPECT_GT(std::fabs(before["theta"].get<double>() - yaw), 1.0) << "not yet turned";
    for (size_t i = warped; i < lines.size(); ++i) {
        SCOPED_TRACE(lines[i]["f"].get<int>());
        EXPECT_TRUE(onPad(lines[i])) << lines[i]["pos"] << " " << lines[i]["rooms"];
        if (i >= faced) {
            EXPECT_NEAR(lines[i]["theta"].get<double>(), yaw, 0.01);
        }
    }
}

// Runs the fixture stage deterministically with these variables, to the end the run gives itself.
testsupport::ProgramRun runStage(const testsupport::TempDir& dir, std::vector<std::string> env,
                                 std::vector<std::string> extraArgs = {}) {
    EXPECT_TRUE(
        fixture::fxWriteFile(testsupport::standardImage(), (dir / "image.z64").string(), fixture::ByteOrder::Z64));
    testsupport::ProgramOptions options;
    options.unsetEnv = {"HALVO_TRACE_FLOW_ONLY", "HALVO_TRACE_MINIMAL", "HALVO_VERBOSE"};
    options.setEnv = std::move(env);
    options.limit = std::chrono::seconds(300);
    std::vector<std::string> args = {"image.z64", "--level", "facility", "--deterministic", "--savedir",
                                     (dir / "save").string(), "--config-override", "Video.WindowWidth=320",
                                     "--config-override", "Video.WindowHeight=240"};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    return testsupport::runProgram(dir.str(), args, options);
}

// A completed mission returns through the game's own end; an aborted one runs the title stage at once.
TEST(AutoScriptedRun, AMissionEndedByScriptLeavesOnTheTitleStage) {
    const struct {
        const char* what;
        std::vector<std::string> env;
    } cases[] = {
        {"completed", {"HALVO_AUTO_DAMAGE_CHR_SCRIPT=30:1:500"}},
        {"aborted", {"HALVO_AUTO_MISSION_END_RESULT=aborted"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::TempDir dir;
        std::vector<std::string> env = c.env;
        for (const char* e :
             {"HALVO_AUTO_MISSION_END_FRAME=120", "HALVO_AUTO_EXIT_ON_TITLE=1", "HALVO_AUTO_EXIT_FRAME=2000"})
            env.push_back(e);
        const testsupport::ProgramRun run = runStage(dir, env);
        ASSERT_EQ(run.exitCode, 0) << run.log;
        const size_t at = run.log.find("[HALVO-PC] deterministic title return observed at frame ");
        ASSERT_NE(at, std::string::npos) << run.log;
        const int frame =
            std::atoi(run.log.c_str() + at + std::strlen("[HALVO-PC] deterministic title return observed at frame "));
        EXPECT_GT(frame, 120 + 2);
        EXPECT_EQ(run.log.find("deterministic frame exit observed"), std::string::npos) << "the title exit came first";
    }
}

// The player turns to the stage's guard and fires the pistol once: the shot's trace queues the guard
// (chr 1) as a hit; turned away, the same shot only meets the room.
TEST(AutoScriptedRun, AShotAtTheGuardThePlayerFacesHitsHim) {
    const struct {
        const char* offset;
        bool hit;
    } cases[] = {{"0", true}, {"30", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offset);
        testsupport::TempDir dir;
        const testsupport::ProgramRun run =
            runStage(dir,
                     {"HALVO_AUTO_FACE_CHRNUM=1", "HALVO_AUTO_FACE_CHR_FRAME=10",
                      std::string("HALVO_AUTO_FACE_CHR_YAW_OFFSET=") + c.offset, "HALVO_AUTO_FIRE=20:1",
                      "HALVO_TRACE_SHOT_BG=1", "HALVO_AUTO_EXIT_FRAME=30"});
        ASSERT_EQ(run.exitCode, 0) << run.log;
        ASSERT_NE(run.log.find("[SHOT-BG-TRACE] candidate "), std::string::npos) << "the shot was fired";
        EXPECT_EQ(run.log.find(" type=3 chrnum=1 ") != std::string::npos, c.hit) << run.log;
    }
}

TEST(AutoScriptedRun, ARunThatStartsOnTheTitleLeavesAfterTheDelay) {
    testsupport::TempDir dir;
    ASSERT_TRUE(
        fixture::fxWriteFile(testsupport::standardImage(), (dir / "image.z64").string(), fixture::ByteOrder::Z64));
    testsupport::ProgramOptions options;
    options.setEnv = {"HALVO_AUTO_EXIT_ON_TITLE=yes", "HALVO_AUTO_EXIT_ON_TITLE_DELAY=5", "HALVO_AUTO_EXIT_FRAME=600"};
    options.limit = std::chrono::seconds(300);
    const testsupport::ProgramRun run = testsupport::runProgram(
        dir.str(),
        {"image.z64", "--deterministic", "--savedir", (dir / "save").string(), "--config-override",
         "Video.WindowWidth=320", "--config-override", "Video.WindowHeight=240"},
        options);
    ASSERT_EQ(run.exitCode, 0) << run.log;
    const std::string line = "[HALVO-PC] deterministic title return observed at frame ";
    const size_t at = run.log.find(line);
    ASSERT_NE(at, std::string::npos) << run.log;
    EXPECT_LE(std::atoi(run.log.c_str() + at + line.size()), 1 + 5 + 2) << "the first frames are the title's";
}

// The fixture's guard is not cloneable, so the run spawns a guard next to it (in view: flag 0x10).
TEST(AutoScriptedRun, AScriptedSpawnJoinsTheStage) {
    testsupport::TempDir dir;
    const testsupport::ProgramRun run =
        runStage(dir, {"HALVO_AUTO_GUARD_SPAWN_SCRIPT=20:chr:1:1:-1:-1:-1:0x10:1", "HALVO_CHR_SPAWN_TRACE=1",
                       "HALVO_AUTO_EXIT_FRAME=40"});
    ASSERT_EQ(run.exitCode, 0) << run.log;
    int made = 0;
    for (const std::string& line : testsupport::linesOf(run.log))
        if (line.rfind("[CHR_SPAWN_TRACE]", 0) == 0 && line.find(" reason=success ") != std::string::npos) made++;
    EXPECT_EQ(made, 1) << run.log;
}

} // namespace

