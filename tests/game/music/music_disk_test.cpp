// Audio end to end, in process, through SDL's disk driver: the audio boot as the engine runs it, sound 1
// played until its voice stops, then track 7 on slot 1 until it ends, the frames fed while the device
// queue is short. The file the driver writes is read back with the driver's own silence dropped.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "game/music/music.h"
#include "game/snd/snd.h"
#include "platform/al/al.h"
#include "platform/audio/audio_config.h"
#include "platform/config/config.h"
#include "support/lent_rom.h"
#include "support/temp_dir.h"
#include "tools/fixture/fixture.h"
#include "tools/fixture/fixture_audio.h"

using namespace fixture;

namespace {

constexpr double kRate = 22050.0;

// Zero crossings of one channel over a stretch, as a frequency.
double frequencyOf(const std::vector<int16_t>& ch, size_t from, size_t to) {
    int crossings = 0;
    for (size_t i = from + 1; i < to; ++i)
        if ((ch[i - 1] < 0) != (ch[i] < 0)) ++crossings;
    return crossings / 2.0 / (double(to - from) / kRate);
}

TEST(MusicDisk, ASoundThenATrackReachTheDeviceAtTheirPitchesAndLengths) {
    testsupport::TempDir dir;
    const std::string file = (dir / "out.raw").string();
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    setenv("SDL_DISKAUDIODELAY", "1", 1);
    settingsClearForTest();
    portAudioRegisterConfig();
    testing::internal::CaptureStdout();
    portAudioInit();
    const Image img = fxStandardImage();
    testsupport::LentRom lent;
    ASSERT_TRUE(lent.lend(img));
    alClose(nullptr);
    musicSeqPlayerInit();
    testing::internal::GetCapturedStdout();
    const SDL_AudioDeviceID dev = SDL_AudioDeviceID(portAudioGetDevice());
    ASSERT_NE(dev, 0u);
    SDL_PauseAudioDevice(dev, 0);

    // One frame whenever the queue holds fewer than three; the frame driver's own frame size.
    auto feed = [&](auto done) {
        for (int guard = 0; guard < 200000 && !done(); ++guard) {
            const int frame = portAudioGetFrameSize() > 0 ? portAudioGetFrameSize() : 736;
            if (SDL_GetQueuedAudioSize(dev) < Uint32(3 * frame * 4)) portAudioFrame();
            else SDL_Delay(1);
        }
    };
    SoundHandle h = sndPlaySfx(g_musicSfxBufferPtr, kFxSfxSine, nullptr);
    ASSERT_NE(h, nullptr);
    feed([&] { return sndGetPlayingState(h) == 0; });
    musicTrack1Play(kFxMusicSineTrack);
    int frames = 0;
    feed([&] { return ++frames > 4 && alCSPGetState(&g_musicSlots[0].seqPlayer) == AL_CSP_STOPPED; });
    // Let the queue drain into the file.
    feed([&] { return SDL_GetQueuedAudioSize(dev) == 0; });
    SDL_Delay(50);
    portAudioShutdown();

    std::ifstream in(file, std::ios::binary);
    std::vector<int16_t> raw;
    for (int16_t s; in.read(reinterpret_cast<char*>(&s), 2);) raw.push_back(s);
    // Drop runs of 16 or more zero samples (the driver's silence); the sine has no zeros.
    std::vector<int16_t> left, right;
    for (size_t i = 0; i + 1 < raw.size();) {
        size_t j = i;
        while (j < raw.size() && raw[j] == 0) ++j;
        if (j - i >= 16) {
            i = j & ~size_t(1);
            continue;
        }
        left.push_back(raw[i]);
        right.push_back(raw[i + 1]);
        i += 2;
    }
    ASSERT_GT(left.size(), size_t(kRate * 0.9));
    // The sound: 441 Hz, the track's note: 882 Hz (key 72 on a key-60 sample). Where the half periods
    // shorten is where the note begins.
    size_t boundary = 0;
    size_t last = 0;
    for (size_t i = 1; i < left.size(); ++i) {
        if ((left[i - 1] < 0) != (left[i] < 0)) {
            if (last && i - last < 19) {
                boundary = last;
                break;
            }
            last = i;
        }
    }
    ASSERT_GT(boundary, 0u);
    EXPECT_NEAR(double(boundary), 0.5 * kRate, 32 + 25);
    EXPECT_NEAR(frequencyOf(left, 0, boundary), 441.0, 441.0 * 0.01);
    EXPECT_NEAR(frequencyOf(left, boundary, left.size()), 441.0 * 1.99993896484375, 882.0 * 0.01);
    EXPECT_NEAR(double(left.size() - boundary), 0.5 * kRate, 32 + 25);
    // Centre pan: both channels alike.
    for (size_t i = 0; i < left.size(); i += 97) EXPECT_NEAR(left[i], right[i], 2 + std::abs(left[i]) / 50) << i;
}

} // namespace
