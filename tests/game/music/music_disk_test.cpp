// Audio end to end, in process, through SDL's disk driver: the audio boot as the engine runs it, sound 1
// played until its voice stops, then track 7 on slot 1 until it ends, the frames fed while the device
// queue is short. The file the driver writes is read back with the driver's own silence dropped, and
// its pitches, lengths, levels and balance are held against what the chain's arithmetic gives.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "game/music/music.h"
#include "music_levels.h"
#include "game/snd/snd.h"
#include "platform/al/al.h"
#include "platform/audio/audio_config.h"
#include "platform/config/config.h"
#include "support/lent_rom.h"
#include "support/standard_image.h"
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

// The amplitude of a sine from its mean square over a stretch (free of the sampling phase, unlike a peak).
double amplitudeOf(const std::vector<int16_t>& ch, size_t from, size_t to) {
    double sum = 0;
    for (size_t i = from; i < to; ++i) sum += double(ch[i]) * ch[i];
    return std::sqrt(2.0 * sum / double(to - from));
}

// Sound 1 and track 7's note, as the fixture authors them and the chain scales them.
constexpr int32_t kFull = 127;           // attack, decay and sample volumes, channel volume, velocity
constexpr int32_t kCentre = 64;          // every pan involved
constexpr int32_t kStateVolume = 0x7FFF; // a sound's volume at set-up
constexpr int32_t kSlotVolume = 0x7FFF;  // sound-effect volume slots and music slot volumes at start
constexpr int32_t kTrack7Default = 26213;
constexpr int32_t kMusicBus = 32768;     // Audio.MusicVolume 1.0

struct Expected {
    double left, right;
};

Expected sfxLevel() {
    using namespace musiclevels;
    const int32_t v = sfxVoiceVolume(kFull, kFull, kStateVolume, kSlotVolume);
    const double a = kFxSfxSineAmplitude * resamplerGain(441.0);
    return {a * channelGain(v, kCentre, false), a * channelGain(v, kCentre, true)};
}

Expected noteLevel() {
    using namespace musiclevels;
    const int32_t player = slotPlayerVolume(kTrack7Default, kSlotVolume, kMusicBus);
    const int32_t v = noteVolume(kFull, kFxMusicSineVelocity, kFull, player, kFull);
    const double a = kFxSfxSineAmplitude * resamplerGain(441.0);
    return {a * channelGain(v, kCentre, false), a * channelGain(v, kCentre, true)};
}

// Level of each channel within 2% of the expectation, and the right-to-left ratio as the pan table's
// two entries make it (a swapped pan is 2.5% off).
void expectLevels(const std::vector<int16_t>& left, const std::vector<int16_t>& right, size_t from, size_t to,
                  Expected want, const char* what) {
    const double l = amplitudeOf(left, from, to), r = amplitudeOf(right, from, to);
    EXPECT_NEAR(l, want.left, want.left * 0.02) << what;
    EXPECT_NEAR(r, want.right, want.right * 0.02) << what;
    EXPECT_NEAR(r / l, want.right / want.left, 0.003) << what;
}

TEST(MusicDisk, ASoundThenATrackReachTheDeviceAtTheirPitchesLengthsAndLevels) {
    testsupport::TempDir dir;
    const std::string file = (dir / "out.raw").string();
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    setenv("SDL_DISKAUDIODELAY", "1", 1);
    settingsClearForTest();
    portAudioRegisterConfig();
    testing::internal::CaptureStdout();
    portAudioInit();
    const Image img = testsupport::standardImage();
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
    // Drop the driver's silence: all of it before the first frame (how much there is depends on when the
    // driver starts, so it may be shorter than a run), then runs of 16 or more zero samples; the sine has
    // no zeros.
    size_t start = 0;
    while (start + 1 < raw.size() && raw[start] == 0 && raw[start + 1] == 0) start += 2;
    std::vector<int16_t> left, right;
    for (size_t i = start; i + 1 < raw.size();) {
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
    // Levels over the steady middle of each, clear of the first and last frames.
    const size_t noteLength = left.size() - boundary;
    expectLevels(left, right, boundary / 10, boundary - boundary / 10, sfxLevel(), "sound 1");
    expectLevels(left, right, boundary + noteLength / 10, left.size() - noteLength / 10, noteLevel(), "track 7");
}

} // namespace
