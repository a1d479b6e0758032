// The built program with its audio boot on the fixture image: an automated sound effect reaches the
// device's frames, which the frame trace shows silent before it and, once it plays, at the peak the
// chain's arithmetic gives for it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "music_levels.h"
#include "support/run_program.h"
#include "support/standard_image.h"
#include "support/temp_dir.h"
#include "support/text_lines.h"
#include "tools/fixture/fixture.h"
#include "tools/fixture/fixture_audio.h"

namespace {

unsigned field(const std::string& line, const std::string& name) {
    const std::string key = "\"" + name + "\":";
    const size_t at = line.find(key);
    return at == std::string::npos ? ~0u : unsigned(std::stoul(line.substr(at + key.size())));
}

TEST(MusicProgram, TheAutomatedSoundIsSilentBeforeItsFrameAndHeardAtItsPeakAfter) {
    testsupport::TempDir dir;
    std::string err;
    ASSERT_TRUE(fixture::fxWriteFile(testsupport::standardImage(), (dir / "fixture.z64").string(),
                                     fixture::ByteOrder::Z64, &err))
        << err;
    testsupport::ProgramOptions options;
    options.setEnv = {"SDL_AUDIODRIVER=dummy", "HALVO_AUTO_PLAY_SFX_FRAME=10", "HALVO_AUTO_PLAY_SFX=1",
                      "HALVO_AUDIO_TRACE=" + (dir / "audio.jsonl").string()};
    const testsupport::ProgramRun run =
        testsupport::runProgram(dir.str(),
                                {"fixture.z64", "--deterministic", "--screenshot-frame", "40", "--screenshot-exit",
                                 "--config-override", "Video.RemasterFX=0"},
                                options);
    ASSERT_EQ(run.exitCode, 0) << run.log;
    EXPECT_NE(run.log.find("[AUDIO-PORT] Synthesizer ready: rate=22050, frameSize=736 fxType=6 custom=1"),
              std::string::npos)
        << run.log;

    std::vector<unsigned> peaks, samples;
    for (const std::string& line : testsupport::fileLines(dir / "audio.jsonl")) {
        peaks.push_back(field(line, "output_peak"));
        samples.push_back(field(line, "samples"));
    }
    ASSERT_GE(peaks.size(), 30u) << "a line per frame";
    size_t first = 0;
    while (first < peaks.size() && peaks[first] == 0) ++first;
    ASSERT_LT(first, peaks.size()) << "the sound never reached the output";
    EXPECT_GE(first, 5u) << "frames before the sound are silent";
    // Sound 1 is a one-shot whose envelope holds full level for 0.5 s and then ends: one run of frames
    // at one steady peak, as long as 0.5 s give or take the frames it starts and ends in.
    size_t end = first;
    unsigned sounding = 0;
    while (end < peaks.size() && peaks[end] != 0) {
        EXPECT_EQ(peaks[end], peaks[first]) << end;
        sounding += samples[end++];
    }
    // Sound 1 at full volume (attack and sample volumes 127, state and slot volumes 0x7FFF), centre pan,
    // its raw sine played at its own pitch.
    const int32_t voice = musiclevels::sfxVoiceVolume(127, 127, 0x7FFF, 0x7FFF);
    EXPECT_EQ(peaks[first], unsigned(musiclevels::playedPeak(fixture::fxSfxSineSample, fixture::kFxSfxSineSamples,
                                                             voice, 64)));
    EXPECT_GE(sounding + 2 * 784, 11025u);
    EXPECT_LE(sounding, 11025u + 2 * 784);
    for (size_t i = end; i < peaks.size(); ++i) EXPECT_EQ(peaks[i], 0u) << i;
}

} // namespace
