// The built program and the watch's settings: a music volume lowered on page 3 is stored in folder 0
// when the watch closes, read back by the next run, and drawn as a shorter fill on the music slider.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "formats/save_format.h"
#include "game/front/front.h"
#include "support/bmp_picture.h"
#include "support/run_program.h"
#include "support/standard_image.h"
#include "support/temp_dir.h"
#include "tools/fixture/fixture.h"

namespace {

using testsupport::BmpPixel;

// Frames of the runs: the watch opens on START, holds page 3; A selects the music row, the D-pad held
// left lowers it by 1024 a frame.
constexpr int kStart = 10, kPress = 150, kLeft = 160, kHeld = 8, kCloseAfter = 200, kExit = 400, kShot = 140;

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

// The fill's green (its red and blue alike, green about twice them), however far it reaches.
bool isFill(BmpPixel p) { return p.g >= 150 && p.g >= p.r * 3 / 2 && std::abs(p.r - p.b) <= 24; }

// The rightmost fill pixel of the topmost band of fill rows: the music slider's.
int musicFillEnd(const std::string& bmp) {
    const testsupport::BmpPicture pic(bmp);
    if (!pic.ok()) return -1;
    int right = -1;
    bool inBand = false;
    for (int y = 0; y < pic.height(); ++y) {
        int rowRight = -1;
        for (int x = 0; x < pic.width(); ++x)
            if (isFill(pic.at(x, y))) rowRight = x;
        if (rowRight >= 0) {
            inBand = true;
            right = std::max(right, rowRight);
        } else if (inBand) {
            break;
        }
    }
    return right;
}

TEST(WatchSettingsProgram, AVolumeLoweredOnTheWatchIsStoredAndShownAfterARestart) {
    testsupport::TempDir changed, fresh;
    std::string err;
    for (const testsupport::TempDir* d : {&changed, &fresh})
        ASSERT_TRUE(fixture::fxWriteFile(testsupport::standardImage(), (*d / "fixture.z64").string(),
                                         fixture::ByteOrder::Z64, &err))
            << err;

    testsupport::ProgramRun first, reference;
    std::string fullFill;
    std::thread referenceRun([&] {
        reference = run(fresh, {}, {"--screenshot-frame", std::to_string(kShot), "--screenshot-exit"});
        fullFill = testsupport::readFile(fresh / "screenshot_000.bmp");
    });
    first = run(changed,
                {"HALVO_AUTO_A=" + std::to_string(kPress) + ":1",
                 "HALVO_AUTO_DPAD_LEFT=" + std::to_string(kLeft) + ":" + std::to_string(kHeld),
                 "HALVO_AUTO_CLOSE_WATCH=" + std::to_string(kCloseAfter), "HALVO_AUTO_EXIT_FRAME=" + std::to_string(kExit)},
                {});
    referenceRun.join();
    ASSERT_EQ(first.exitCode, 0) << first.log;
    ASSERT_EQ(reference.exitCode, 0) << reference.log;

    // Folder 0's live copy holds the lowered volume (24575 >> 7) under valid checksums.
    const std::string bytes = testsupport::readFile(changed / "halvo_eeprom.bin");
    ASSERT_GE(bytes.size(), savefmt::kImageBytes);
    int copies = 0;
    for (int p = 0; p < savefmt::kPositions; ++p) {
        const auto* slot = reinterpret_cast<const uint8_t*>(bytes.data() + savefmt::positionAt(p));
        if ((slot[savefmt::kFlagsAt] & savefmt::kFreeBit) || (slot[savefmt::kFlagsAt] & savefmt::kFolderMask) != 0)
            continue;
        ++copies;
        EXPECT_EQ(slot[savefmt::kMusicVolumeAt], 0xBF) << "position " << p;
        uint32_t sum[2];
        fileGenerateCRC(slot + savefmt::kChecksummedFrom, slot + savefmt::kSlotBytes, sum);
        const uint32_t stored0 = uint32_t(slot[0]) << 24 | uint32_t(slot[1]) << 16 | uint32_t(slot[2]) << 8 | slot[3];
        const uint32_t stored1 = uint32_t(slot[4]) << 24 | uint32_t(slot[5]) << 16 | uint32_t(slot[6]) << 8 | slot[7];
        EXPECT_EQ(sum[0], stored0) << "position " << p;
        EXPECT_EQ(sum[1], stored1) << "position " << p;
    }
    EXPECT_EQ(copies, 1) << "one live copy of folder 0";

    // The next run starts from it: the loaded settings, and a shorter fill on the open page.
    const std::string trace = (changed / "sfx.jsonl").string();
    const testsupport::ProgramRun second =
        run(changed, {"HALVO_SFX_TRACE_JSONL=" + trace}, {"--screenshot-frame", std::to_string(kShot), "--screenshot-exit"});
    ASSERT_EQ(second.exitCode, 0) << second.log;
    const std::string lines = testsupport::readFile(trace);
    const size_t load = lines.find("\"event\":\"load_settings\"");
    ASSERT_NE(load, std::string::npos) << lines.substr(0, 2000);
    const std::string line = lines.substr(load, lines.find('\n', load) - load);
    EXPECT_NE(line.find("\"raw_music\":191,"), std::string::npos) << line;
    EXPECT_NE(line.find("\"music_vol\":24543"), std::string::npos) << line;

    const int full = musicFillEnd(fullFill);
    const int lowered = musicFillEnd(testsupport::readFile(changed / "screenshot_000.bmp"));
    ASSERT_GT(full, 0) << "the full fill seen";
    ASSERT_GT(lowered, 0) << "the lowered fill seen";
    EXPECT_LT(lowered, full - 5) << full << " then " << lowered;
}

} // namespace
