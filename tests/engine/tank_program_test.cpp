// Getting into and out of the tank in the built program: on the fixture stage with a tank straight ahead
// of the start pad, the player walks onto it, an action press seats the player with the tank's gun and
// shells (the state trace's "tank" member) and a second press takes the player out again, the shells
// back in the tank.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/standard_image.h"
#include "support/temp_dir.h"
#include "support/text_lines.h"
#include "tools/fixture/fixture.h"
#include "tools/fixture/fixture_vehicle.h"

namespace tankprogram {

using nlohmann::json;

// Frames of the run: walking forward onto the tank and up to its turret, then the two presses.
constexpr int kWalkFrom = 40, kWalkFrames = 85;
constexpr int kEnterPress = 150, kLeavePress = 210;
constexpr int kLastFrame = 240;

// The frame, position and tank member of each line, for a failure to show.
std::string tankLines(const std::vector<json>& lines, int from, int to) {
    std::ostringstream out;
    for (const json& l : lines) {
        const int f = l.value("f", 0);
        if (f < from || f > to || !l.contains("tank")) continue;
        out << f << " pos=" << l["pos"].dump() << " tank=" << l["tank"].dump() << "\n";
    }
    return out.str();
}

TEST(TankProgram, AnActionPressNextToTheTankSeatsThePlayerAndASecondTakesThePlayerOut) {
    testsupport::TempDir dir;
    fixture::Image img = testsupport::standardImage();
    const fixture::FxSetupOptions setup = fixture::fxTankStageSetup();
    ASSERT_TRUE(fixture::fxPutStageSetups(img, setup, setup)) << img.error;
    ASSERT_TRUE(fixture::fxWriteFile(img, (dir / "image.z64").string(), fixture::ByteOrder::Z64));

    testsupport::ProgramOptions options;
    options.unsetEnv = {"HALVO_TRACE_FLOW_ONLY", "HALVO_TRACE_MINIMAL", "HALVO_AUTO_EXIT_FRAME", "HALVO_SIM_HASH_DUMP"};
    options.setEnv = {"SDL_AUDIODRIVER=dummy",
                      "HALVO_AUTO_FORWARD=" + std::to_string(kWalkFrom) + ":" + std::to_string(kWalkFrames),
                      "HALVO_AUTO_B=" + std::to_string(kEnterPress) + ":1," + std::to_string(kLeavePress) + ":1"};
    options.limit = std::chrono::seconds(300);
    const testsupport::ProgramRun run = testsupport::runProgram(
        dir.str(),
        {"image.z64", "--level", "facility", "--deterministic", "--trace-state", "s.jsonl", "--screenshot-frame",
         std::to_string(kLastFrame), "--screenshot-exit", "--config-override", "Video.WindowWidth=320",
         "--config-override", "Video.WindowHeight=240"},
        options);
    ASSERT_EQ(run.exitCode, 0) << run.log;
    std::vector<json> lines;
    for (const std::string& line : testsupport::fileLines(dir / "s.jsonl")) {
        json j = json::parse(line, nullptr, false);
        ASSERT_FALSE(j.is_discarded()) << line;
        lines.push_back(std::move(j));
    }
    const auto at = [&](int frame) -> const json& {
        static const json none;
        for (const json& l : lines)
            if (l.value("f", 0) == frame && l.contains("tank")) return l["tank"];
        return none;
    };
    const std::string trace = tankLines(lines, kEnterPress - 5, kLeavePress + 5);

    // On the tank, at its turret, before the press: free to get in, still on foot.
    const json& before = at(kEnterPress - 1);
    ASSERT_FALSE(before.is_null()) << trace;
    EXPECT_EQ(before["in"], 0) << trace;
    EXPECT_EQ(before["can_enter"], 1) << trace;
    EXPECT_EQ(before["player_present"], 1) << trace;
    EXPECT_EQ(before["stored_ammo"], fixture::fxtankstage::kShells) << trace;

    // Seated, with the tank's shells and its turret as the setup left it.
    const json& inside = at(kLeavePress - 1);
    ASSERT_FALSE(inside.is_null()) << trace;
    EXPECT_EQ(inside["in"], 1) << trace;
    EXPECT_NEAR(inside["turret_h"].get<double>(), fixture::fxtankstage::kTurretYaw, 1e-4) << trace;
    EXPECT_NEAR(inside["turret_v"].get<double>(), fixture::fxtankstage::kElevation, 1e-4) << trace;
    EXPECT_EQ(inside["reserve_ammo"], fixture::fxtankstage::kShells) << trace;
    EXPECT_EQ(inside["stored_ammo"], 0) << trace;

    // Out again, the shells back in the tank.
    const json& after = at(kLastFrame - 1);
    ASSERT_FALSE(after.is_null()) << trace;
    EXPECT_EQ(after["in"], 0) << trace;
    EXPECT_EQ(after["reserve_ammo"], 0) << trace;
    EXPECT_EQ(after["stored_ammo"], fixture::fxtankstage::kShells) << tankLines(lines, kLeavePress, kLastFrame);
}

} // namespace tankprogram
