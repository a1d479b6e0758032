// The built program and the watch's settings: a music volume lowered on page 3 is stored in folder 0
// when the watch closes and read back by the next run, whose music slider shows the lower volume. The
// briefing page lists the stage's objectives.
#include <gtest/gtest.h>

#include <set>
#include <span>
#include <string>
#include <vector>

#include "formats/save_format.h"
#include "support/bmp_picture.h"
#include "support/run_program.h"
#include "support/standard_image.h"
#include "support/temp_dir.h"
#include "support/text_audit.h"
#include "tools/fixture/fixture.h"
#include "tools/fixture/fixture_briefing.h"

namespace {

// Frames of the runs: the watch opens on START, holds page 3; A selects the music row, the D-pad held
// left lowers it by 1024 a frame.
// Both runs picture page 3 at kShot, the first before the volume is lowered.
constexpr int kStart = 10, kShot = 60, kPress = 150, kLeft = 160, kHeld = 8, kCloseAfter = 200, kExit = 400;

// The sliders' fill: grey-green, its red and blue alike, well below its green (48 f + 64 and 96 f + 128
// for the volume fraction f). The page's normal texts have almost no red, the highlighted ones more.
bool isFill(testsupport::BmpPixel p) {
    return p.g > 150 && p.r > 50 && p.r < 125 && p.r - p.b < 10 && p.b - p.r < 10;
}

// The objective lines the open watch's briefing page drew (at x 60), each once, from their letter on (the
// blank lines before it place the line).
std::set<std::string> objectiveLines(const std::string& audit) {
    std::set<std::string> out;
    for (const testsupport::AuditedText& t : testsupport::readTextAudit(audit))
        if (const size_t colon = t.text.find(": "); t.x == 60 && colon != std::string::npos && colon > 0)
            out.insert(t.text.substr(colon - 1));
    return out;
}

// Where the music slider's fill ends: the right-most fill pixel of the first row (from the top) on which
// the fill runs at least 40 pixels, the music slider standing above the effects slider; -1 without one.
int musicFillEnd(const std::string& bmp) {
    const testsupport::BmpPicture pic(bmp);
    for (int y = 0; y < pic.height(); ++y) {
        int count = 0, last = -1;
        for (int x = 0; x < pic.width(); ++x)
            if (isFill(pic.at(x, y))) ++count, last = x;
        if (count >= 40) return last;
    }
    return -1;
}

testsupport::ProgramRun run(const testsupport::TempDir& dir, std::vector<std::string> env,
                            std::vector<std::string> extra) {
    testsupport::ProgramOptions options;
    options.setEnv = std::move(env);
    options.setEnv.push_back("SDL_AUDIODRIVER=dummy");
    options.setEnv.push_back("HALVO_AUTO_START=" + std::to_string(kStart) + ":1");
    options.setEnv.push_back("HALVO_AUTO_WATCH_PAGE=3");
    options.unsetEnv = {"APPDATA"};
    std::vector<std::string> args = {"fixture.z64", "--savedir", ".", "--level", "facility", "--deterministic",
                                     "--config-override", "Video.RemasterFX=0", "--config-override",
                                     "Video.WindowWidth=320", "--config-override", "Video.WindowHeight=240",
                                     "--config-override", "Video.RenderScale=1"};
    args.insert(args.end(), extra.begin(), extra.end());
    return testsupport::runProgram(dir.str(), args, options);
}

TEST(WatchSettingsProgram, AVolumeLoweredOnTheWatchIsStoredAndReadBackAfterARestart) {
    testsupport::TempDir changed;
    std::string err;
    ASSERT_TRUE(fixture::fxWriteFile(testsupport::standardImage(), (changed / "fixture.z64").string(),
                                     fixture::ByteOrder::Z64, &err))
        << err;

    const testsupport::ProgramRun first = run(changed,
                {"HALVO_AUTO_A=" + std::to_string(kPress) + ":1",
                 "HALVO_AUTO_DPAD_LEFT=" + std::to_string(kLeft) + ":" + std::to_string(kHeld),
                 "HALVO_AUTO_CLOSE_WATCH=" + std::to_string(kCloseAfter), "HALVO_AUTO_EXIT_FRAME=" + std::to_string(kExit)},
                {"--screenshot-frame", std::to_string(kShot)});
    ASSERT_EQ(first.exitCode, 0) << first.log;
    const int fullFill = musicFillEnd(testsupport::readFile(changed / "screenshot_000.bmp"));

    // Folder 0's live copy holds the lowered volume (24575 >> 7) under valid checksums.
    const std::string bytes = testsupport::readFile(changed / "halvo_eeprom.bin");
    ASSERT_GE(bytes.size(), savefmt::kImageBytes);
    int copies = 0;
    for (int p = 0; p < savefmt::kPositions; ++p) {
        const auto* slot = reinterpret_cast<const uint8_t*>(bytes.data() + savefmt::positionAt(p));
        const std::span<const uint8_t> record(slot, savefmt::kSlotBytes);
        if ((slot[savefmt::kFlagsAt] & savefmt::kFreeBit) || (slot[savefmt::kFlagsAt] & savefmt::kFolderMask) != 0)
            continue;
        ++copies;
        EXPECT_EQ(slot[savefmt::kMusicVolumeAt], 0xBF) << "position " << p;
        EXPECT_TRUE(savefmt::storedChecksum(record) == savefmt::recordChecksum(record)) << "position " << p;
    }
    EXPECT_EQ(copies, 1) << "one live copy of folder 0";

    // The next run starts from it.
    const std::string trace = (changed / "sfx.jsonl").string();
    const testsupport::ProgramRun second = run(changed, {"HALVO_SFX_TRACE_JSONL=" + trace},
                                               {"--screenshot-frame", std::to_string(kShot), "--screenshot-exit"});
    ASSERT_EQ(second.exitCode, 0) << second.log;
    // The fill of a quarter lowered volume ends a quarter of the slider's width further left.
    const int loweredFill = musicFillEnd(testsupport::readFile(changed / "screenshot_000.bmp"));
    EXPECT_GT(fullFill, 0) << "the music slider on the first run's page";
    EXPECT_GT(loweredFill, 0) << "the music slider on the second run's page";
    EXPECT_LT(loweredFill, fullFill - 20);
    const std::string lines = testsupport::readFile(trace);
    const size_t load = lines.find("\"event\":\"load_settings\"");
    ASSERT_NE(load, std::string::npos) << lines.substr(0, 2000);
    const std::string line = lines.substr(load, lines.find('\n', load) - load);
    EXPECT_NE(line.find("\"raw_music\":191,"), std::string::npos) << line;
    EXPECT_NE(line.find("\"music_vol\":24543"), std::string::npos) << line;
}

// The standard stage's watch opened on its briefing page shows the objectives its setup lists: the
// second ("Destroy the crate") only from its difficulty on.
TEST(WatchBriefingProgram, TheBriefingPageListsTheStandardStagesObjectivesFromTheirDifficulty) {
    // The texts as the audit writes them, their newline escaped.
    const auto line = [](char letter, const char* text) {
        const std::string t(text);
        return std::string(1, letter) + ": " + t.substr(0, t.size() - 1) + "\\n";
    };
    const std::string a = line('a', fixture::kFxBriefingTexts[4]), b = line('b', fixture::kFxBriefingTexts[5]);
    const struct {
        int difficulty;
        std::set<std::string> lines;
    } cases[] = {
        {0, {a}},
        {fixture::kFxSecondObjectiveDifficulty, {a, b}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.difficulty);
        testsupport::TempDir dir;
        std::string err;
        ASSERT_TRUE(fixture::fxWriteFile(testsupport::standardImage(), (dir / "fixture.z64").string(),
                                         fixture::ByteOrder::Z64, &err))
            << err;
        const std::string audit = (dir / "audit.jsonl").string();
        testsupport::ProgramOptions options;
        options.setEnv = {"SDL_AUDIODRIVER=dummy", "HALVO_AUTO_START=" + std::to_string(kStart) + ":1",
                          "HALVO_AUTO_WATCH_PAGE=4", "HALVO_TEXT_AUDIT=" + audit};
        const testsupport::ProgramRun r = testsupport::runProgram(
            dir.str(), {"fixture.z64", "--savedir", ".", "--level", "facility", "--difficulty",
                        std::to_string(c.difficulty), "--deterministic", "--screenshot-frame", std::to_string(kShot),
                        "--screenshot-exit", "--config-override", "Video.WindowWidth=320", "--config-override",
                        "Video.WindowHeight=240", "--config-override", "Video.RenderScale=1"},
            options);
        ASSERT_EQ(r.exitCode, 0) << r.log;
        EXPECT_EQ(objectiveLines(audit), c.lines);
    }
}

} // namespace
