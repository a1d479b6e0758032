// sound_player.h -- the sound-effect player on a real synthesizer whose sample fetches read silence,
// driven frame by frame: for tests that look at what the player does, not at samples.
#pragma once
#include <cstdint>
#include <vector>

#include "game/snd/snd.h"
#include "platform/al/al.h"

namespace testsupport {

// Never copied or moved: the synthesizer keeps pointers into it.
class SilentSoundPlayer {
public:
    // A synthesizer still open from elsewhere would make alInit keep it, and the player would join a
    // list that may already hold it (a cycle) or whose owner is gone.
    SilentSoundPlayer() {
        alClose(nullptr);
        alInit(&syn_, &config_);
        sndNewPlayerInit(&player_);
    }
    ~SilentSoundPlayer() { alClose(&syn_); }
    SilentSoundPlayer(const SilentSoundPlayer&) = delete;
    SilentSoundPlayer& operator=(const SilentSoundPlayer&) = delete;

    // Each frame is 736 samples (33.4 ms): the player's due events run, then the samples are made.
    void frames(int count) {
        for (int i = 0; i < count; ++i) {
            int32_t n = 0;
            alAudioFrame(cmds_.data(), &n, out_.data(), 736);
        }
    }

private:
    static const uint8_t* silence(uint32_t, int32_t length, void*) {
        static const std::vector<uint8_t> zeros(4096, 0);
        return length >= 0 && length < 4000 ? zeros.data() + 16 : nullptr;
    }
    static SynthDma silentDma(void**) { return silence; }

    AudioHeap heap_{};
    SynthConfig config_{0, 24, 128, 0, silentDma, &heap_, 22050, 0, nullptr};
    Synthesizer syn_{};
    const SoundPlayerConfig player_{64, 64, 8, &heap_};
    std::vector<MixerCmd> cmds_ = std::vector<MixerCmd>(1 << 14);
    std::vector<int16_t> out_ = std::vector<int16_t>(2 * 736);
};

} // namespace testsupport
