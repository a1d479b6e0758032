// The title stage in the built program: a direct boot and the level selector's automatic start play
// the stage's track before the stage runs and nothing stops it, and the selector's list is what a
// player sees on the title stage.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "support/bmp_picture.h"
#include "support/run_program.h"
#include "support/standard_image.h"
#include "support/temp_dir.h"
#include "support/text_lines.h"
#include "support/trouble_lines.h"
#include "tools/fixture/fixture.h"

namespace {

using testsupport::BmpPicture;
using testsupport::BmpPixel;
using testsupport::ProgramRun;
using testsupport::readFile;

struct TitleRun {
    std::vector<std::string> args; // after the image and before the screenshot's
    std::vector<std::string> env;
    testsupport::TempDir dir;
    ProgramRun result;
};

// Every run at once, each in a folder of its own that is also its save folder.
template <size_t N>
void runAtOnce(TitleRun (&runs)[N], int frame) {
    std::vector<std::thread> threads;
    for (TitleRun& r : runs) {
        std::string err;
        ASSERT_TRUE(fixture::fxWriteFile(testsupport::standardImage(), (r.dir / "fixture.z64").string(),
                                         fixture::ByteOrder::Z64, &err))
            << err;
        threads.emplace_back([&r, frame] {
            std::vector<std::string> args = {"fixture.z64"};
            args.insert(args.end(), r.args.begin(), r.args.end());
            for (const char* a : {"--deterministic", "--screenshot-frame"}) args.push_back(a);
            args.push_back(std::to_string(frame));
            for (const char* a : {"--screenshot-exit", "--config-override", "Video.RemasterFX=0"}) args.push_back(a);
            testsupport::ProgramOptions options;
            options.unsetEnv = {"APPDATA", "HALVO_PC_SELECTOR", "HALVO_AUTO_SELECT_LEVEL", "HALVO_AUTO_SELECT_DELAY"};
            options.setEnv = r.env;
            r.result = testsupport::runProgram(r.dir.str(), args, options);
        });
    }
    for (std::thread& t : threads) t.join();
}

std::string field(const std::string& line, const std::string& name) {
    const std::string key = "\"" + name + "\":";
    const size_t at = line.find(key);
    if (at == std::string::npos) return {};
    const size_t from = at + key.size();
    return line.substr(from, line.find_first_of(",}", from) - from);
}

// The fixture stage's own track (the music table's row of stage 34).
constexpr const char* kFixtureStageTrack = "7";

TEST(TitleStageProgram, TheStagesTrackStartsBeforeTheStageAndPlaysOn) {
    TitleRun runs[2];
    runs[0].args = {"--level", "facility"};
    runs[1].env = {"HALVO_AUTO_SELECT_LEVEL=facility"};
    for (TitleRun& r : runs) {
        r.env.push_back("HALVO_MUSIC_TRACE=" + (r.dir / "music.jsonl").string());
        r.env.push_back("HALVO_MUSIC_TRACE_SNAPSHOT=1");
    }
    runAtOnce(runs, 12);
    if (testing::Test::HasFatalFailure()) return;

    for (const TitleRun& r : runs) {
        SCOPED_TRACE(r.args.empty() ? r.env[0] : r.args[1]);
        ASSERT_EQ(r.result.exitCode, 0) << r.result.log;
        EXPECT_EQ(testsupport::troubleLines(r.result.log), "");
        std::vector<std::string> slot1Events;
        int snapshots = 0, playing = 0;
        for (const std::string& line : testsupport::fileLines(r.dir / "music.jsonl")) {
            if (field(line, "slot") != "1") continue;
            const std::string event = field(line, "event");
            if (event == "\"snapshot\"") {
                snapshots++;
                playing += field(line, "track") == kFixtureStageTrack && field(line, "state") == "1";
            } else {
                slot1Events.push_back(line);
                // Snapshots are written on the stage's frames: a play before the first precedes the stage.
                if (event == "\"play\"") {
                    EXPECT_EQ(snapshots, 0) << line;
                }
            }
        }
        // One play, on the title stage, and no stop through the title's end and the stage's load.
        ASSERT_EQ(slot1Events.size(), 1u) << readFile(r.dir / "music.jsonl");
        EXPECT_EQ(field(slot1Events[0], "event"), "\"play\"");
        EXPECT_EQ(field(slot1Events[0], "track"), kFixtureStageTrack);
        // The stage's frames hear it (the fixture's track is one short note, so not to the end).
        EXPECT_GT(playing, 0);
    }
}

bool isWhite(BmpPixel p) { return p.r >= 200 && p.g >= 200 && p.b >= 200; }
bool isFill(BmpPixel p) { return p.r == 16 && p.g == 24 && p.b == 65; } // 0x10D1 widened to 8 bits

// The selector fills the whole 440 x 330 frame, its footer 20 above the foot included; the screenshot
// shows the frame wherever the window puts it, so the picture is measured from the fill itself: its
// height is the frame's, and a wide window carries a whole-frame fill out to its sides, so the frame
// stands in the middle of the fill's width.
TEST(TitleStageProgram, TheLevelSelectorShowsTheMissionListWithTheFirstRowMarked) {
    TitleRun runs[1];
    runs[0].env = {"HALVO_PC_SELECTOR=1"};
    runAtOnce(runs, 12);
    if (testing::Test::HasFatalFailure()) return;
    const TitleRun& r = runs[0];
    ASSERT_EQ(r.result.exitCode, 0) << r.result.log;
    EXPECT_EQ(testsupport::troubleLines(r.result.log), "");
    const std::string bytes = readFile(r.dir / "screenshot_000.bmp");
    const BmpPicture shot(bytes);
    ASSERT_TRUE(shot.ok());

    int left = shot.width(), right = -1, top = shot.height(), bottom = -1;
    for (int y = 0; y < shot.height(); y++)
        for (int x = 0; x < shot.width(); x++)
            if (isFill(shot.at(x, y))) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    ASSERT_GE(right, left) << "no blue fill";
    const double scale = (bottom - top + 1) / 330.0;
    EXPECT_GE((right - left + 1) / scale, 438.0) << "the fill is 440 frame pixels wide at least";
    ASSERT_GT(scale, 1.0); // big enough to tell the marker from the names
    left = int((left + right + 1) / 2.0 - 220.0 * scale);

    // White pixels in a box of frame pixels.
    auto whiteIn = [&](double x0, double y0, double x1, double y1) {
        int n = 0;
        for (int y = top + int(y0 * scale); y < top + int(y1 * scale); y++)
            for (int x = left + int(x0 * scale); x < left + int(x1 * scale); x++) n += isWhite(shot.at(x, y));
        return n;
    };
    EXPECT_GT(whiteIn(40, 20, 200, 36), 0) << "title";
    EXPECT_GT(whiteIn(40, 40, 200, 56), 0) << "heading";
    for (int row = 0; row < 11; row++) {
        SCOPED_TRACE("row " + std::to_string(row));
        const double y = 60 + 16 * row;
        EXPECT_GT(whiteIn(60, y, 200, y + 16), 0) << "name";
        const int marker = whiteIn(42, y, 58, y + 16);
        if (row == 0) {
            EXPECT_GT(marker, 0);
        } else {
            EXPECT_EQ(marker, 0);
        }
    }
    EXPECT_EQ(whiteIn(0, 236, 440, 308), 0) << "no row below the eleventh";
    EXPECT_GT(whiteIn(40, 310, 300, 326), 0) << "the footer";
    // The footer stands on the panel: most of its line is the fill.
    int fill = 0, all = 0;
    for (int y = top + int(310 * scale); y < top + int(326 * scale); y++)
        for (int x = left + int(36 * scale); x < left + int(400 * scale); x++, all++) fill += isFill(shot.at(x, y));
    EXPECT_GT(fill, all / 2) << "the footer off the panel";
}

} // namespace
