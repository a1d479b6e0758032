// The fixture mission's recorded play-through (tests/engine/mission): its tape, played in the built
// program, finishes the mission to the recorded hash with both objectives traced complete, the end screen
// shown and the best time saved; the same tape with the player stepping aside early ends elsewhere with
// nothing completed.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "formats/input_tape_format.h"
#include "formats/save_format.h"
#include "support/bmp_picture.h"
#include "support/eeprom_times.h"
#include "support/hash_report.h"
#include "support/run_program.h"
#include "support/standard_image.h"
#include "support/temp_dir.h"
#include "support/text_lines.h"
#include "support/tree_dirs.h"
#include "tools/fixture/fixture.h"
#include "tools/fixture/fixture_setup.h"
#include "tools/fixture/fixture_stage.h"

namespace missiontape {

using testsupport::ProgramRun;
using testsupport::readFile;
using testsupport::TempDir;

// The fixture stage is mission 1 of the times table; the tape plays it at difficulty 2.
constexpr int32_t kMission = 1, kDifficulty = 2;

std::string missionFile(const char* name) { return testsupport::sourceDir() + "/tests/engine/mission/" + name; }

bool writeMissionImage(const TempDir& dir) {
    fixture::Image img = testsupport::standardImage();
    return fixture::fxPutStageSetups(img, fixture::fxMissionStageSetup(), fixture::fxStageMpSetup()) &&
           fixture::fxWriteFile(img, (dir / "fixture.z64").string(), fixture::ByteOrder::Z64);
}

// Plays `tape` (in `dir`) on the mission image from an empty save folder, the end screen's picture armed.
ProgramRun playMission(const TempDir& dir, const std::string& tape) {
    if (!writeMissionImage(dir) || !testsupport::writeFile(dir / "mission.tape", tape)) {
        ADD_FAILURE() << "fixture not written";
        return {};
    }
    testsupport::ProgramOptions o;
    o.setEnv = {"SDL_AUDIODRIVER=dummy", "HALVO_DIAG_MENU_SCREENSHOT_MENU=12", "HALVO_TRACE_OBJECTIVES=1",
                "HALVO_TRACE_INVENTORY=1"};
    // The tape carries every input: none of the script's patterns may add to it.
    o.unsetEnv = {"HALVO_SIM_HASH_DUMP", "HALVO_AUTO_EXIT_FRAME", "HALVO_AUTO_RNG_SEED_SCRIPT"};
    for (const std::string& line : testsupport::fileLines(missionFile("mission.env")))
        if (!line.empty() && line[0] != '#' && line.find('=') != std::string::npos)
            o.unsetEnv.push_back(line.substr(0, line.find('=')));
    o.limit = std::chrono::seconds(240);
    const std::vector<std::string> args = {
        "fixture.z64", "--level", "facility", "--difficulty", "2", "--savedir", ".", "--play-tape", "mission.tape",
        "--sim-state-hash-out", "end.json", "--trace-state", "trace.jsonl", "--config-override", "Video.WindowWidth=320", "--config-override",
        "Video.WindowHeight=240", "--config-override", "Video.RenderScale=1", "--config-override",
        "Video.RemasterFX=0"};
    return testsupport::runProgram(dir.str(), args, o);
}

// The status line's red ("Incomplete", "Not done") is the only strong red the end screen can show.
int redPixels(const testsupport::BmpPicture& shot) {
    int n = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            const testsupport::BmpPixel p = shot.at(x, y);
            n += p.r > 120 && p.g < 70 && p.b < 70;
        }
    return n;
}

std::string recordedHash() {
    std::string h = readFile(missionFile("mission.hash"));
    while (!h.empty() && (h.back() == '\n' || h.back() == '\r')) h.pop_back();
    return h;
}

std::string recordedTape() {
    const std::string tape = readFile(missionFile("mission.tape"));
    EXPECT_GT(tape.size(), tapefmt::kHeaderBytes) << "tests/engine/mission/mission.tape";
    return tape;
}

TEST(MissionTape, TheRecordedPlayThroughFinishesTheMissionToTheRecordedHash) {
    TempDir dir;
    const std::string tape = recordedTape();
    const ProgramRun run = playMission(dir, tape);
    ASSERT_EQ(run.exitCode, 0) << run.log;
    EXPECT_NE(run.log.find("[INPUT-TAPE] playback complete: "), std::string::npos) << run.log;
    EXPECT_EQ(run.log.find("MISALIGNMENT"), std::string::npos) << run.log;

    // A mismatch after a deliberate change of the input path or of the fixture's stage data: re-record
    // (tests/engine/mission/record.sh).
    EXPECT_EQ(testsupport::hashOfReport(readFile(dir / "end.json")), recordedHash()) << run.log;

    // The end screen's trigger fired on the mission-status screen, before the tape ran out.
    const size_t capture = run.log.find("[SDL] DIAG MENU SCREENSHOT capture ");
    ASSERT_NE(capture, std::string::npos) << run.log;
    EXPECT_NE(run.log.find(" menu=12 ", capture), std::string::npos) << run.log;
    EXPECT_LT(capture, run.log.find("[INPUT-TAPE] playback complete"));
    const testsupport::BmpPicture shot(readFile(dir / "screenshot_000.bmp"));
    ASSERT_TRUE(shot.ok());
    EXPECT_EQ(redPixels(shot), 0) << "the status reads completed, every objective done";

    // The state trace shows both objectives complete and the key carried in play, before the end
    // screen's menu comes up.
    bool completeInPlay = false, keyCarried = false;
    for (const std::string& line : testsupport::fileLines(dir / "trace.jsonl")) {
        const nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
        if (j.is_discarded() || !j.contains("front")) continue;
        if (j["front"]["menu"] == 12) break;
        if (j["p"] == 1 && j.contains("obj") && j["obj"]["count"] == 2 && j["obj"]["all_complete"] == 1)
            completeInPlay = true;
        if (j["p"] == 1 && j.contains("inv") && j["inv"]["keyflags"] != "0x00000000") keyCarried = true;
    }
    EXPECT_TRUE(completeInPlay) << "trace.jsonl";
    EXPECT_TRUE(keyCarried) << "trace.jsonl";

    // Folder 0 holds a time for the mission at difficulty 2: a real one, not the mark a harder
    // difficulty leaves on the easier ones.
    const std::string eeprom = readFile(dir / "halvo_eeprom.bin");
    const int32_t best = testsupport::folderZeroTime(eeprom, kMission, kDifficulty);
    EXPECT_GT(best, 0);
    EXPECT_LT(best, int32_t(savefmt::kTimeMax));
}

// Stick x of the tick after the first sidestep held on for one tick more: the player ends beside the
// crate's line, misses it and never completes the mission, and the tape no longer fits the run.
TEST(MissionTape, OneStickByteChangedEarlyEndsElsewhereWithNothingCompleted) {
    std::string tape = recordedTape();
    ASSERT_GT(tape.size(), tapefmt::kHeaderBytes);
    const uint32_t channels = uint8_t(tape[tapefmt::kChannelsAt]);
    const size_t rec = tapefmt::recordBytes(channels), stickX = tapefmt::channelAt(0) + 2;
    size_t at = tapefmt::kHeaderBytes;
    while (at + rec <= tape.size() && int8_t(tape[at + stickX]) == 0) at += rec;
    const int8_t sidestep = int8_t(tape[at + stickX]);
    ASSERT_NE(sidestep, 0) << "the tape starts with a sidestep";
    while (at + rec <= tape.size() && int8_t(tape[at + stickX]) == sidestep) at += rec;
    ASSERT_LT(at + rec, tape.size());
    tape[at + stickX] = char(sidestep);

    TempDir dir;
    const ProgramRun run = playMission(dir, tape);
    // The recording's clock restarted when its mission ended; this run's stage goes on, so the tape
    // reports the misalignment once and ends with its own code.
    ASSERT_EQ(run.exitCode, 4) << run.log;
    const size_t warning = run.log.find("[INPUT-TAPE] WARNING: tick misalignment at record ");
    EXPECT_NE(warning, std::string::npos) << run.log;
    EXPECT_EQ(run.log.find("[INPUT-TAPE] WARNING", warning + 1), std::string::npos) << run.log;
    const std::string hash = testsupport::hashOfReport(readFile(dir / "end.json"));
    EXPECT_FALSE(hash.empty()) << run.log;
    EXPECT_NE(hash, recordedHash());
    EXPECT_EQ(run.log.find("[SDL] DIAG MENU SCREENSHOT matched"), std::string::npos) << "no end screen";
    for (int32_t d = 0; d < savefmt::kTimedDifficulties; ++d)
        EXPECT_LE(testsupport::folderZeroTime(readFile(dir / "halvo_eeprom.bin"), kMission, d), 0) << "difficulty " << d;
}

} // namespace missiontape
