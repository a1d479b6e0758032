// The state trace as scripts run it: the built program on the fixture stage, the player pushed forward
// by a button pattern, every line of the trace read back; the flow-only variant and the camera matrix
// log of the same run.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "support/run_program.h"
#include "support/standard_image.h"
#include "support/temp_dir.h"
#include "support/text_lines.h"
#include "tools/fixture/fixture.h"

namespace {

using nlohmann::ordered_json;
using testsupport::ProgramOptions;
using testsupport::ProgramRun;
using testsupport::TempDir;

constexpr int kLastFrame = 150;

struct TraceRun {
    std::vector<std::string> env;
    ProgramRun result;
    std::vector<ordered_json> lines;
    bool parsed = true;
};

// Runs every trace run at once, each in a folder of its own, and reads its trace back.
void runTraces(std::vector<TraceRun>& runs) {
    std::vector<TempDir> dirs(runs.size());
    std::vector<std::thread> threads;
    for (size_t i = 0; i < runs.size(); ++i) {
        ASSERT_TRUE(fixture::fxWriteFile(testsupport::standardImage(), (dirs[i] / "image.z64").string(),
                                         fixture::ByteOrder::Z64));
        threads.emplace_back([&run = runs[i], &dir = dirs[i]] {
            ProgramOptions options;
            options.unsetEnv = {"HALVO_TRACE_FLOW_ONLY", "HALVO_TRACE_MINIMAL", "HALVO_TRACE_CAMERA_MTX",
                                "HALVO_TRACE_CAMERA_MTX_AFTER_FRAME", "HALVO_TRACE_FULL_ROOM_LIST"};
            options.setEnv = run.env;
            options.setEnv.push_back("HALVO_AUTO_FORWARD=60:40");
            options.limit = std::chrono::seconds(300);
            run.result = testsupport::runProgram(
                dir.str(),
                {"image.z64", "--level", "facility", "--deterministic", "--trace-state", "s.jsonl",
                 "--screenshot-frame", std::to_string(kLastFrame), "--screenshot-exit", "--config-override",
                 "Video.WindowWidth=320", "--config-override", "Video.WindowHeight=240"},
                options);
            for (const std::string& line : testsupport::fileLines(dir / "s.jsonl")) {
                ordered_json j = ordered_json::parse(line, nullptr, false);
                if (j.is_discarded()) run.parsed = false;
                run.lines.push_back(std::move(j));
            }
        });
    }
    for (std::thread& t : threads) t.join();
}

std::vector<std::string> keysOf(const ordered_json& j) {
    std::vector<std::string> keys;
    for (const auto& item : j.items()) keys.push_back(item.key());
    return keys;
}

double horizontalDistance(const ordered_json& a, const ordered_json& b) {
    const double dx = a["pos"][0].get<double>() - b["pos"][0].get<double>();
    const double dz = a["pos"][2].get<double>() - b["pos"][2].get<double>();
    return std::sqrt(dx * dx + dz * dz);
}

TEST(TraceStateRun, EveryFrameWritesOneLineAndTheFlowOnlyVariantItsOwnMembers) {
    std::vector<TraceRun> runs(2);
    runs[0].env = {"HALVO_TRACE_CAMERA_MTX=1"};
    runs[1].env = {"HALVO_TRACE_FLOW_ONLY=1"};
    runTraces(runs);
    for (const TraceRun& run : runs) {
        ASSERT_EQ(run.result.exitCode, 0) << run.result.log;
        EXPECT_TRUE(run.parsed);
        // One line per frame sync up to the screenshot, numbered from 1 without a gap.
        ASSERT_GE(run.lines.size(), size_t(kLastFrame - 1));
        for (size_t i = 0; i < run.lines.size(); ++i) ASSERT_EQ(run.lines[i]["f"], i + 1);
    }

    const std::vector<ordered_json>& full = runs[0].lines;
    std::vector<std::string> fullKeys = {
        "f", "p", "pos", "cam_pos", "cam_target", "cam_up", "cam_floor", "cam_delta", "render_cam_pos",
        "render_cam_target", "render_cam_delta", "room_basis", "view", "vi_view", "theta", "floor", "stan_h", "col",
        "facing", "view_basis", "move", "rng", "rooms", "actors", "combat_oracle", "glass", "glass_projection",
        "glass_props", "impact_state", "tris", "rooms_drawn", "crashes", "bad_cmds", "dl", "fog", "fog_mul", "fog_off",
        "geom", "segs", "watch", "combat", "tank", "inv", "save", "ramrom", "front", "intro", "title", "assert", "nan",
        "cam", "cam_after", "icam", "p_unk"};
    for (const char* hand : {"wr_", "wl_"})
        for (const char* k : {"valid", "item", "vis", "fire", "flash", "state", "hold", "switch1", "switches", "s060",
                              "s078", "sxflash", "shell_l", "shell_r", "cuff", "raw", "a84", "a88", "pose", "root",
                              "render_root", "render_root_diag", "world", "muzzle", "sw2", "sw3", "sw4", "sw6", "sw7",
                              "sw2_basis", "sw3_basis", "sw4_basis", "sw6_basis", "sw7_basis", "depth", "mtx"})
            fullKeys.push_back(hand + std::string(k));
    fullKeys.insert(fullKeys.end(), {"stub_hits", "mp"});
    // With a player the alarm follows the inventory; lines in play also hold the event lists, before the
    // save folders.
    std::vector<std::string> withPlayerKeys = fullKeys;
    withPlayerKeys.insert(std::find(withPlayerKeys.begin(), withPlayerKeys.end(), "save"), "alarm");
    std::vector<std::string> inPlayKeys = withPlayerKeys;
    inPlayKeys.insert(std::find(inPlayKeys.begin(), inPlayKeys.end(), "save"),
                      {"spawn", "shot", "impact", "projectile", "hit", "forced_hit", "drop"});
    size_t firstInPlay = full.size();
    for (size_t i = 0; i < full.size(); ++i) {
        SCOPED_TRACE(i + 1);
        const std::vector<std::string> keys = keysOf(full[i]);
        if (full[i]["p"] == 1) { EXPECT_EQ(keys, inPlayKeys); }
        else EXPECT_TRUE(keys == fullKeys || keys == withPlayerKeys || keys == inPlayKeys);
        EXPECT_EQ(full[i]["nan"], 0);
        EXPECT_EQ(full[i]["mp"]["player_count"], 1);
        const int32_t previousMenu = i == 0 ? -1 : full[i - 1]["front"]["menu"].get<int32_t>();
        EXPECT_EQ(full[i]["front"]["entered"], full[i]["front"]["menu"] != previousMenu ? 1 : 0);
        if (full[i]["p"] == 1 && firstInPlay == full.size()) firstInPlay = i;
        if (i > 0) {
            EXPECT_GE(full[i]["rng"]["call_count"].get<uint64_t>(), full[i - 1]["rng"]["call_count"].get<uint64_t>());
        }
        // Once the stage plays, its player is in every line and the stage clock only runs forward.
        if (firstInPlay < i) {
            EXPECT_EQ(full[i]["p"], 1);
            EXPECT_GE(full[i]["move"]["global"].get<int>(), full[i - 1]["move"]["global"].get<int>());
        }
    }
    ASSERT_LT(firstInPlay, size_t(50));
    // Still before the forward pattern (frames 60 to 99), walking during it.
    EXPECT_LT(horizontalDistance(full[40], full[55]), 1.0);
    EXPECT_GT(horizontalDistance(full[55], full[110]), 50.0);
    // The stick drives the walk: its raw forward value is there while it is held, and sideways stays 0.
    EXPECT_EQ(full[40]["move"]["raw"][0].get<double>(), 0.0);
    EXPECT_GT(full[80]["move"]["raw"][0].get<double>(), 0.5) << full[80]["move"].dump();
    EXPECT_EQ(full[80]["move"]["raw"][1].get<double>(), 0.0);
    EXPECT_EQ(full.back()["move"]["global"].get<int>() > 0, true);

    const std::vector<std::string> cameraLogs = [&] {
        std::vector<std::string> headers;
        for (const std::string& line : testsupport::linesOf(runs[0].result.log))
            if (line.rfind("[CAM-MTX] frame=", 0) == 0) headers.push_back(line);
        return headers;
    }();
    EXPECT_EQ(cameraLogs.size(), 16u) << runs[0].result.log;

    for (const ordered_json& line : runs[1].lines) {
        EXPECT_EQ(keysOf(line), (std::vector<std::string>{"f", "p", "pos", "move", "tris", "rooms_drawn", "crashes",
                                                             "bad_cmds", "dl", "rooms", "inv", "save", "ramrom",
                                                             "front", "assert", "nan"}));
        EXPECT_EQ(keysOf(line["rooms"]), (std::vector<std::string>{"fallback"}));
    }
    // The flow-only line carries the full line's values.
    EXPECT_EQ(runs[1].lines[120]["pos"], full[120]["pos"]);
    EXPECT_EQ(runs[1].lines[120]["move"], full[120]["move"]);
    EXPECT_EQ(runs[1].lines[120]["front"], full[120]["front"]);
    EXPECT_EQ(runs[1].lines[120]["assert"], full[120]["assert"]);
    // In play on the fixture stage: its intro camera list, and the stage in the front end's members.
    EXPECT_EQ(full[120]["front"]["loaded_stage"], 34);
    EXPECT_EQ(full[120]["intro"]["tavo_present"], 1) << full[120]["intro"].dump();
}

} // namespace
