// The state trace's event lists as scripts read them: the built program on the fixture stage turns the
// player to the guard and holds fire, one shot forced onto the guard's gun; the trace's lines in play
// carry the shots with their ids and the hits each shot caused.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <set>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/standard_image.h"
#include "support/temp_dir.h"
#include "support/text_lines.h"
#include "tools/fixture/fixture.h"
#include "tools/fixture/fixture_stage.h"

namespace {

using nlohmann::json;

// The order matters: the player faces the guard at 30, holds fire for 60 frames from 40, and the
// forced hit at 45 falls inside that burst. The run goes on to 130, which leaves about 30 frames
// after the trigger is released.
constexpr int kShotFaceFrame = 30, kShotFireFrame = 40, kShotFireFrames = 60, kShotForcedFrame = 45,
              kShotLastFrame = 130;

TEST(TraceEventsRun, ShotsAtTheGuardShowTheirIdsAndTheHitsTheyCaused) {
    testsupport::TempDir dir;
    ASSERT_TRUE(
        fixture::fxWriteFile(testsupport::standardImage(), (dir / "image.z64").string(), fixture::ByteOrder::Z64));
    testsupport::ProgramOptions options;
    options.unsetEnv = {"HALVO_TRACE_FLOW_ONLY", "HALVO_TRACE_MINIMAL", "HALVO_VERBOSE", "HALVO_GUARD_ORACLE_TRACE"};
    // The scripts are colon-separated: frame then guard number for facing, first frame then length
    // for firing ("40:60"), and frame, guard number and body part for the forced hit.
    options.setEnv = {"HALVO_AUTO_FACE_CHR_SCRIPT=" + std::to_string(kShotFaceFrame) + ":" +
                          std::to_string(fixture::fxstage::kGuardChrnum),
                      "HALVO_AUTO_FIRE=" + std::to_string(kShotFireFrame) + ":" + std::to_string(kShotFireFrames),
                      "HALVO_AUTO_GUARD_HIT_SCRIPT=" + std::to_string(kShotForcedFrame) + ":" +
                          std::to_string(fixture::fxstage::kGuardChrnum) + ":gun"};
    options.limit = std::chrono::seconds(300);
    const testsupport::ProgramRun run = testsupport::runProgram(
        dir.str(),
        {"image.z64", "--level", "facility", "--deterministic", "--savedir", (dir / "save").string(), "--trace-state",
         "s.jsonl", "--screenshot-frame", std::to_string(kShotLastFrame), "--screenshot-exit", "--config-override",
         "Video.WindowWidth=320", "--config-override", "Video.WindowHeight=240"},
        options);
    ASSERT_EQ(run.exitCode, 0) << run.log;

    std::vector<json> lines;
    for (const std::string& line : testsupport::fileLines(dir / "s.jsonl")) {
        json j = json::parse(line, nullptr, false);
        ASSERT_FALSE(j.is_discarded()) << line;
        lines.push_back(std::move(j));
    }
    ASSERT_GE(lines.size(), size_t(kShotLastFrame - 1));

    // These live across all lines, so ids are compared from one frame to the next and a hit may
    // name a shot from an earlier line.
    int lastShotId = 0, shots = 0, hits = 0, forced = 0;
    std::set<int> shotIds;
    for (const json& l : lines) {
        // Lines before play have no event lists. The three lists appear together, so this one
        // check also covers the reads of "hit" and "forced_hit" below.
        if (!l.contains("shot")) continue;
        SCOPED_TRACE(l["f"].get<int>());
        EXPECT_EQ(l["shot"]["count"], l["shot"]["events"].size());
        EXPECT_EQ(l["shot"]["overflow"], 0);
        for (const json& e : l["shot"]["events"]) {
            const int id = e["shot_id"];
            // Equal ids are allowed, as several events may share a shot: 1, 1, 2 passes and gives
            // three events but two ids, while 2 followed by 1 fails.
            EXPECT_GE(id, lastShotId) << "ids only grow";
            EXPECT_GT(id, 0);
            lastShotId = id;
            shotIds.insert(id);
            ++shots;
        }
        // Has to come after the shot loop: a hit in the same line as its shot finds the id only
        // because it has just been inserted.
        for (const json& e : l["hit"]["events"]) {
            EXPECT_EQ(e["chrnum"], fixture::fxstage::kGuardChrnum);
            EXPECT_TRUE(shotIds.count(e["shot_id"].get<int>())) << e.dump();
            ++hits;
        }
        for (const json& e : l["forced_hit"]["events"]) {
            EXPECT_EQ(e["chrnum"], fixture::fxstage::kGuardChrnum);
            ++forced;
        }
    }
    EXPECT_GT(shotIds.size(), 1u) << "several shots, each with an id of its own";
    EXPECT_GT(shots, 0);
    EXPECT_GT(hits, 0) << run.log;
    // Exactly one, since the script names a single frame; a forced hit that repeated during the
    // burst would fail here.
    EXPECT_EQ(forced, 1);
}

} // namespace
