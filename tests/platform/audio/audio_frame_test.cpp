// The audio frame driver: its set-up lines and effect choice, frame sizes from the device queue and the
// deterministic pattern, the window cache over the loaded image, the output low-pass and the master
// volume on a played sequence, and the real SDL path with the frame trace and the queue summary. The
// device is SDL's dummy driver, paused, so its queue only grows. Switches and trace files belong to a
// run, so those scenarios run in a fresh process and print what they saw.
#include <gtest/gtest.h>

#include <SDL.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "formats/rom_image_format.h"
#include "platform/al/al.h"
#include "platform/audio/audio_config.h"
#include "platform/audio/audio_frame.h"
#include "platform/audio/audio_local.h"
#include "platform/config/config.h"
#include "platform/os/os_devices.h"
#include "support/lent_rom.h"
#include "support/temp_dir.h"
#include "tools/fixture/fixture.h"
#include "tools/fixture/fixture_audio.h"
#include "support/fresh_process.h"
#include "support/text_lines.h"

using namespace fixture;

namespace {

using testsupport::runFresh;

using Tracks = std::array<std::optional<FxCseqTrack>, 16>;

// The fixture image with the instrument bank and its samples in their regions, lent to the loader;
// the audio manager on it and one sequence player with the bank.
struct FrameRig {
    // Declared before lent, so it is destroyed after it; the image outlives the object that lends
    // it.
    Image img;
    testsupport::LentRom lent;
    // The config and the player config both take this heap by address, so a rig has to stay where
    // it was built once setUp has run.
    AudioHeap heap{};
    SynthConfig config{};
    std::vector<uint8_t> bankFile;
    SoundBank* bank = nullptr;
    SeqPlayer player{};
    CompressedSeq seq{};
    std::vector<uint8_t> seqBytes;

    // Can be called again on the same rig: tests do so after changing a setting, to play a
    // sequence from a fresh synthesizer. It returns false when a region does not take its bytes,
    // when the image cannot be lent or when the bank is null.
    bool setUp(uint8_t fxType = 6) {
        // The image is built on the first call only, so bytes a test has changed in it survive a
        // later setUp.
        if (img.bytes.empty()) {
            img = fxNewImage();
            const auto bankBytes = fxBankFileBytes(fxInstrumentBankFile());
            if (!fxPutRegion(img, romfmt::RomRegion::InstrumentBank, 0, bankBytes) ||
                !fxPutRegion(img, romfmt::RomRegion::InstrumentWaveData, 0, fxInstrumentWaveData()))
                return false;
        }
        if (!lent.lend(img)) return false;
        // On a repeated setUp the synthesizer of the previous call is still open, and the new one
        // must not be built on top of it.
        alClose(nullptr);
        // Written out afresh each time, because creating the manager changes the struct: the
        // set-up test below reads a rate and effect parameters from it that were not put in.
        config = SynthConfig{0, 24, 128, 0, nullptr, &heap, 0, fxType, nullptr};
        amCreateAudioManager(&config);
        const romfmt::RomRegionRow& region = romfmt::romRegion(romfmt::RomRegion::InstrumentBank);
        const romfmt::RomRegionRow& waves = romfmt::romRegion(romfmt::RomRegion::InstrumentWaveData);
        // The loader works on a copy, so each setUp begins with the bank file as the image holds
        // it.
        bankFile.assign(img.bytes.begin() + region.start, img.bytes.begin() + region.start + region.length);
        // alBnkfNew is given only a pointer and the wave data's address, so the file's size has to
        // be known before that call.
        portSetBankCtlSize(int32_t(bankFile.size()));
        alBnkfNew(bankFile.data(), waves.start);
        bank = native_alBnkfBank(bankFile.data(), 0);
        const SeqPlayerConfig pc{16, 64, 16, 0, &heap, nullptr, nullptr, nullptr};
        alCSPNew(&player, &pc);
        alSeqpSetBank(&player, bank);
        return bank != nullptr;
    }
    // Fills only the first of the sixteen tracks and leaves the others empty. The channel comes
    // from the status bytes in the track's messages, so this one track can also play percussion
    // with 0x99.
    void play(const FxCseqTrack& track) {
        Tracks tracks;
        tracks[0] = track;
        // The bytes are kept in the rig and not in a local, since the sequence is read from them
        // while later frames are made, after play has returned.
        seqBytes = fxCseqBytes(48, tracks);
        native_alCSeqNewBounded(&seq, seqBytes.data(), uint32_t(seqBytes.size()));
        alCSPSetSeq(&player, &seq);
        alCSPPlay(&player);
    }
    // The records are used in turn, with the frame count modulo their number as index. Read after
    // portAudioFrame has returned, this is the record of the frame just made.
    static const AudioFrameRecord& record() { return *g_PortAudioMgr.frames[g_AudioFrameCount % AM_FRAME_RECORDS]; }
    // One frame; its final samples.
    std::vector<int16_t> frame() {
        portAudioFrame();
        const AudioFrameRecord& r = record();
        // A sample here is a left and right pair, so the buffer holds twice as many values as
        // r.samples. Copying them keeps the result valid when a later frame reuses the record.
        return std::vector<int16_t>(r.buffer, r.buffer + 2 * r.samples);
    }
};

// Zero means that no device is open, as SDL never hands out that id.
SDL_AudioDeviceID device() { return static_cast<SDL_AudioDeviceID>(portAudioGetDevice()); }

// The paused dummy device for the in-process tests (it holds the one device the dummy driver has).
class AudioFrame : public testing::Test {
protected:
    static void SetUpTestSuite() {
        // SDL reads this variable when its audio starts, so it is set before portAudioInit; the
        // shutdown between them drops a device that may already be open under another driver.
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        portAudioShutdown();
        portAiReset();
        testing::internal::CaptureStdout();
        portAudioInit();
        testing::internal::GetCapturedStdout();
        // A paused device takes nothing from its queue, so the frame sizes depend only on what a
        // test has queued and not on the time it takes.
        if (device()) SDL_PauseAudioDevice(device(), 1);
    }
    static void TearDownTestSuite() {
        portAudioShutdown();
        portAiReset();
    }
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so the tests can use the
        // device without checking it.
        ASSERT_NE(device(), 0u);
        g_deterministic = 0;
        // Settings go back to a known state before the rig is built, so no volume or filter from
        // another test is in force when the manager is created.
        settingsClearForTest();
        portAudioRegisterConfig();
        testing::internal::CaptureStdout();
        const bool ok = rig.setUp();
        testing::internal::GetCapturedStdout();
        ASSERT_TRUE(ok);
        SDL_ClearQueuedAudio(device());
    }
    // A frame made with the queue empty: 784 samples.
    std::vector<int16_t> frame784() {
        // With nothing queued the size rule gives 736 + 1,104 / 2 = 1,288, which is held to 784. A
        // fixed size is what lets tests compare two runs frame by frame.
        SDL_ClearQueuedAudio(device());
        return rig.frame();
    }
    void TearDown() override {
        SDL_ClearQueuedAudio(device());
        g_deterministic = 0;
        alClose(nullptr);
        // Tests change the volume and the filter through these settings; the values are put back
        // before the registrations are cleared.
        settingsResetAllToDefaults();
        settingsClearForTest();
    }
    FrameRig rig;
};

} // namespace

TEST_F(AudioFrame, TheFrameSizeFollowsTheQueue) {
    EXPECT_EQ(portAudioGetFrameSize(), 736);
    struct Case {
        uint32_t queued;
        int16_t samples;
    };
    // 736 + (1,104 - q / 4) / 2, held to 368..784, down to a multiple of 16.
    const Case cases[] = {{0, 784}, {4416, 736}, {5000, 656}, {8832, 368}, {20000, 368}, {4, 784}, {4480, 720},
                         {4420, 736}}; // 1,104 - 1,105 halves toward zero
    // As long as the largest case, since SDL copies up to 20,000 bytes from it.
    std::vector<uint8_t> silence(20000);
    for (const Case& c : cases) {
        // The frame of the previous case has queued its own samples, which would otherwise count
        // towards this case.
        SDL_ClearQueuedAudio(device());
        ASSERT_EQ(SDL_QueueAudio(device(), silence.data(), c.queued), 0);
        portAudioFrame();
        EXPECT_EQ(FrameRig::record().samples, c.samples) << c.queued;
        PortAiStats st{};
        portAiGetStats(&st);
        // Two channels of 16 bits make 4 bytes per sample: 784 samples are 3,136 bytes.
        EXPECT_EQ(st.lastSize, uint32_t(c.samples) * 4);
    }
}

// The pattern averages (720 + 15 x 736) / 16 = 735 samples, which is exactly a thirtieth of a
// second at 22,050 Hz, while each frame remains a multiple of 16.
TEST_F(AudioFrame, DeterministicRunsMakeOne720InEverySixteenFrames) {
    g_deterministic = 1;
    std::vector<int> sizes;
    for (int i = 0; i < 48; i++) {
        portAudioFrame();
        sizes.push_back(FrameRig::record().samples);
    }
    // The very first frame after setUp must be a short one, so the pattern has to begin with the
    // new manager.
    for (int i = 0; i < 48; i++) EXPECT_EQ(sizes[size_t(i)], i % 16 == 0 ? 720 : 736) << i;
    // The reported length stays zero although 48 frames were made, so the real queue cannot
    // influence a deterministic run.
    EXPECT_EQ(osAiGetLength(), 0u);
}

TEST_F(AudioFrame, AWindowStaysCachedWhileUsedAndIsRefilledAfterTwoIdleFrames) {
    const uint32_t waves = romfmt::romRegion(romfmt::RomRegion::InstrumentWaveData).start;
    uint8_t* bytes = rig.img.bytes.data();
    // An odd address: the window begins one byte lower, at waves + 0x40, and the returned pointer
    // is one byte into it.
    const uint8_t* first = amDmaCallback(waves + 0x41, 100, nullptr);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(std::memcmp(first, bytes + waves + 0x41, 100), 0);
    // 0x80 - 0x41 = 0x3F, and the 200 bytes end at 0x148, well within the 1,024 bytes from 0x40. A
    // hit therefore returns a pointer into the same buffer.
    EXPECT_EQ(amDmaCallback(waves + 0x80, 200, nullptr), first + 0x3F) << "inside the same window";
    EXPECT_EQ(g_DmaState.firstUsed->startAddr, waves + 0x40);

    // Flipping all the bits guarantees that the cached byte and the image's byte differ, so one
    // byte tells a hit from a refill.
    bytes[waves + 0x41] ^= 0xFF; // the image changes under the cache
    // Each turn makes one frame and then uses the window again, so it never stays unused long
    // enough to be released, however many frames pass.
    for (int idle = 0; idle < 3; idle++) {
        portAudioFrame();
        const uint8_t* again = amDmaCallback(waves + 0x41, 100, nullptr);
        EXPECT_EQ(again, first) << "used in the frame before";
        EXPECT_NE(*again, bytes[waves + 0x41]) << "a hit reads the cached bytes";
    }
    portAudioFrame();
    portAudioFrame();
    portAudioFrame(); // two frames without a use: back on the free list
    // The refill may land in another buffer, so only the byte is compared and not the pointer.
    const uint8_t* refilled = amDmaCallback(waves + 0x41, 100, nullptr);
    ASSERT_NE(refilled, nullptr);
    EXPECT_EQ(*refilled, bytes[waves + 0x41]) << "refilled from the image";

    // A window whose request does not fit a window is refused.
    EXPECT_EQ(amDmaCallback(waves + 1, 1024, nullptr), nullptr);
    // The window starts at the even address below, so the odd byte counts as well: 1 + 1,023 =
    // 1,024 just fits, while 1 + 1,024 does not.
    EXPECT_NE(amDmaCallback(waves + 1, 1023, nullptr), nullptr);
}

TEST_F(AudioFrame, WithEveryWindowInUseTheLeastRecentlyUsedIsRefilled) {
    const uint32_t base = 0x100000;
    uint8_t* bytes = rig.img.bytes.data();
    // The first byte of each 1,024-byte block is its number plus one, so a single byte shows which
    // block a returned window holds. This is written before any of the blocks is read, or the
    // cache could keep older bytes.
    for (uint32_t i = 0; i < 70; i++) bytes[base + 1024 * i] = uint8_t(i + 1);
    for (uint32_t i = 0; i < 64; i++) {
        // Only one frame separates the two halves. More would let the first 32 windows go idle and
        // return to the free list, and then nothing would have to be evicted.
        if (i == 32) portAudioFrame(); // windows 32..63 are newer
        ASSERT_NE(amDmaCallback(base + 1024 * i, 2, nullptr), nullptr);
    }
    // With the free list empty, the next miss can only be served by taking over a window in use.
    EXPECT_EQ(g_DmaState.firstFree, nullptr);
    amDmaCallback(base + 1024 * 5, 2, nullptr); // window 5 used again: window 0 is now the oldest
    const uint8_t* p = amDmaCallback(base + 1024 * 64, 2, nullptr);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(*p, 65) << "the window's own bytes, not another window's";
    EXPECT_EQ(*amDmaCallback(base + 1024 * 5, 2, nullptr), 6) << "window 5 kept";
    EXPECT_EQ(*amDmaCallback(base + 1024 * 1, 2, nullptr), 2) << "window 1 kept";
    const uint8_t* w0 = amDmaCallback(base, 2, nullptr);
    EXPECT_EQ(*w0, 1) << "window 0 read again, into the next oldest";
    uint32_t last = 0;
    int used = 0;
    // Block 64 has the highest address and block 0, read again, the lowest, so the walk checks
    // insertion at both ends of the list.
    for (AmDmaBuffer* d = g_DmaState.firstUsed; d; d = d->next, used++) {
        EXPECT_GE(d->startAddr, last) << "the used list stays in address order";
        last = d->startAddr;
    }
    EXPECT_EQ(used, AM_DMA_BUFFERS);
}

TEST_F(AudioFrame, TheWindowAtTheImagesEndReadsZerosPastIt) {
    uint8_t* bytes = rig.img.bytes.data();
    const uint32_t size = uint32_t(rig.img.bytes.size());
    // Setting the low bit makes each of these bytes nonzero, so a zero read back cannot have come
    // from the image.
    for (uint32_t i = size - 512; i < size; i++) bytes[i] = uint8_t(i | 1);
    // A stale window first, so zeros cannot come from a fresh buffer.
    for (uint32_t i = 0; i < 64; i++) amDmaCallback(0x200000 + 1024 * i, 8, nullptr);
    // Three frames without a use put all the windows back on the free list, so the next request
    // gets a buffer that has been filled before.
    for (int f = 0; f < 3; f++) portAudioFrame();
    testing::internal::CaptureStderr();
    // 512 of the 600 bytes lie in the image and 88 past it. The whole window is filled, so the
    // zeros are checked up to byte 1,024 and not just to the end of the request.
    const uint8_t* p = amDmaCallback(size - 512, 600, nullptr);
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::memcmp(p, bytes + size - 512, 512), 0);
    for (int i = 512; i < 1024; i++) ASSERT_EQ(p[i], 0) << i;
    // A request that lies wholly past the image still gets a window, all zeros, and not a null
    // pointer.
    const uint8_t* beyond = amDmaCallback(size + 4096, 16, nullptr);
    ASSERT_NE(beyond, nullptr);
    for (int i = 0; i < 1024; i++) ASSERT_EQ(beyond[i], 0) << i;
    // The line is written the first time in a run.
    if (!err.empty()) {
        // 0xBFFE00 is 12,582,912 - 512. Nothing was captured if the line had already been written
        // in this process, so the text is compared only when there is some.
        EXPECT_EQ(err, "[AUDIO] Sample window at 0xbffe00 passes the end of the 12582912-byte image; its last 512 "
                       "bytes read as zeros\n");
    }
}

TEST_F(AudioFrame, MasterVolumeHalvesWithFloorRounding) {
    // The saw (key 60) and the constant (key 48) at once, through the reverb.
    FxCseqTrack t;
    t.delta(0).message(0xB0, 91, 60).delta(0).noteOn(0x90, 60, 120, 0).delta(0).noteOn(0x90, 48, 120, 0);
    // The calls append to t itself, so the later plays use the same finished track.
    rig.play(t.delta(400).end());
    std::vector<int16_t> full;
    for (int f = 0; f < 4; f++) {
        const auto s = frame784();
        full.insert(full.end(), s.begin(), s.end());
    }
    ASSERT_EQ(pcApplyConfigArg("Audio.MasterVolume=0.5", 1), 1); // as --config-override applies it
    // Setting up again restarts the synthesizer and its reverb, so the second run makes the same
    // samples as the first and differs only by the volume.
    ASSERT_TRUE(rig.setUp());
    rig.play(t);
    std::vector<int16_t> half;
    for (int f = 0; f < 4; f++) {
        const auto s = frame784();
        half.insert(half.end(), s.begin(), s.end());
    }
    ASSERT_EQ(half.size(), full.size());
    int negativeOdd = 0;
    for (size_t i = 0; i < full.size(); i++) {
        // The shift rounds towards minus infinity: -3 becomes -2, where a division would give -1.
        ASSERT_EQ(half[i], int16_t(full[i] >> 1)) << i << ": " << full[i];
        if (full[i] < 0 && (full[i] & 1)) negativeOdd++;
    }
    // Odd negative values are the only ones that tell the two roundings apart, so the comparison
    // above means little unless enough of them occurred.
    EXPECT_GT(negativeOdd, 100) << "values where floor and truncation differ";

    ASSERT_EQ(pcApplyConfigArg("Audio.MasterVolume=1.0", 1), 1);
    ASSERT_TRUE(rig.setUp());
    rig.play(t);
    for (int f = 0; f < 4; f++) {
        const auto s = frame784();
        // A frame is 2 x 784 = 1,568 values, so frame f begins at value 1,568 x f of the first
        // run.
        ASSERT_TRUE(std::equal(s.begin(), s.end(), full.begin() + long(f) * 2 * 784)) << "unity leaves them as made";
    }
}

namespace {

// The one-pole filter as the frame applies it, from the frame's unfiltered samples.
std::vector<int16_t> filtered(const std::vector<int16_t>& x, int32_t alpha, int32_t state[2], bool seed) {
    // Starting from the first pair makes the first output equal the first input, so there is no
    // ramp up from zero. Without a seed the caller's state carries on from the previous frame.
    if (seed) {
        state[0] = x[0] * 32768;
        state[1] = x[1] * 32768;
    }
    std::vector<int16_t> y(x.size());
    for (size_t i = 0; i < x.size(); i++) {
        // Left and right values alternate, so the low bit of the index picks the channel's
        // accumulator.
        int32_t& acc = state[i & 1];
        // The accumulator holds the output times 32,768, and alpha is the share of the difference
        // taken per step, also out of 32,768. From 0 with input 100 and alpha 20,000 it becomes
        // 2,000,000, which gives 61. The product needs 64 bits.
        acc += int32_t(((int64_t(x[i]) * 32768 - acc) * alpha) >> 15);
        const int32_t v = acc >> 15;
        y[i] = int16_t(v < -32768 ? -32768 : v > 32767 ? 32767 : v);
    }
    return y;
}

} // namespace

TEST_F(AudioFrame, TheLowPassFollowsItsFormulaPassesAConstantAndReseedsWhenTurnedOnAgain) {
    FxCseqTrack saw;
    saw.delta(0).noteOn(0x90, 60, 120, 0).delta(400).end();
    rig.play(saw);
    std::vector<std::vector<int16_t>> raw;
    // These unfiltered frames are the input for the expected values below, which works because the
    // same sequence after a new setUp makes the same samples.
    for (int f = 0; f < 4; f++) raw.push_back(frame784());

    ASSERT_EQ(pcApplyConfigArg("Audio.OutputFilterAlpha=20000", 1), 1);
    ASSERT_EQ(pcApplyConfigArg("Audio.OutputFilter=1", 1), 1);
    ASSERT_TRUE(rig.setUp());
    rig.play(saw);
    int32_t state[2] = {0, 0};
    for (int f = 0; f < 2; f++) {
        const auto y = frame784();
        // Only the first frame seeds the state; the second must continue from where it ended, or
        // the frame boundary would be heard as a step.
        EXPECT_EQ(y, filtered(raw[size_t(f)], 20000, state, f == 0)) << "frame " << f;
        EXPECT_NE(y, raw[size_t(f)]);
    }
    ASSERT_EQ(pcApplyConfigArg("Audio.OutputFilter=0", 1), 1);
    // The synthesizer runs on while the filter is off, so this is the third raw frame. The switch
    // acts on the next frame, without a new setUp.
    EXPECT_EQ(frame784(), raw[2]) << "off: untouched";
    ASSERT_EQ(pcApplyConfigArg("Audio.OutputFilter=1", 1), 1);
    // The state left by the second frame is out of date by now, so continuing from it would pull
    // the first samples towards old sound.
    EXPECT_EQ(frame784(), filtered(raw[3], 20000, state, true)) << "on again: seeded from this frame";

    // The held constant on percussion key 36: once it sounds, the filter passes it unchanged.
    ASSERT_EQ(pcApplyConfigArg("Audio.OutputFilter=0", 1), 1);
    ASSERT_TRUE(rig.setUp());
    FxCseqTrack held;
    held.delta(0).noteOn(0x99, 36, 127, 0).delta(400).end();
    rig.play(held);
    // This frame contains the start of the note and is thrown away; the next one is constant
    // throughout.
    frame784();
    const auto constant = frame784();
    ASSERT_NE(constant[0], 0);
    // Each value is compared with the first of its own channel, because left and right may be at
    // different levels.
    for (size_t i = 0; i < constant.size(); i++) ASSERT_EQ(constant[i], constant[i & 1]) << i;
    // Seeded with the constant, the difference is zero at each step, so no alpha can change the
    // output. Turning the filter off in between makes each alpha start with a new seed.
    for (int32_t alpha : {1024, 20000, 32767}) {
        ASSERT_EQ(pcApplyConfigArg(("Audio.OutputFilterAlpha=" + std::to_string(alpha)).c_str(), 1), 1);
        ASSERT_EQ(pcApplyConfigArg("Audio.OutputFilter=1", 1), 1);
        EXPECT_EQ(frame784(), constant) << alpha;
        ASSERT_EQ(pcApplyConfigArg("Audio.OutputFilter=0", 1), 1);
        EXPECT_EQ(frame784(), constant);
    }
}

// ---- Fresh processes.

namespace {

// Standard output joins standard error, in order, so the expected text can hold both.
void joinOutputs() {
    // Text still in the buffer belongs to the old standard output and has to leave before the
    // descriptor is replaced.
    std::fflush(stdout);
    dup2(STDERR_FILENO, STDOUT_FILENO);
    // Without a buffer each line goes out when it is printed, and so keeps its place among the
    // lines written to standard error.
    setvbuf(stdout, nullptr, _IONBF, 0);
}

void createManager(uint8_t fxType) {
    // Static, as the manager remains in use after this function returns: one test then looks at
    // its effect bus.
    static AudioHeap heap{};
    static SynthConfig config{};
    config = SynthConfig{0, 24, 128, 0, nullptr, &heap, 0, fxType, nullptr};
    // Read before the manager exists, when the size is still 0; the second reading shows that
    // creating the manager sets it.
    std::fprintf(stderr, "frame size %d\n", portAudioGetFrameSize());
    amCreateAudioManager(&config);
    std::fprintf(stderr, "frame size %d rate %d params %s\n", portAudioGetFrameSize(), config.outputRate,
                 config.params == s_portAudioCustomFxParams ? "custom" : config.params ? "given" : "none");
}

// Every key of the trace line in the order the line must give them.
const char* const kTraceKeys[] = {
    "frame", "samples", "queue_before", "queue_after", "target_bytes", "soft_target_bytes", "limit_bytes", "primed",
    "fx_type", "fx_custom", "output_peak", "output_rail_hits", "adpcm_dec_calls", "adpcm_clamp_hits",
    "adpcm_clamp_delta", "resample_calls", "resample_clamp_hits", "resample_clamp_delta", "env_mixer_calls",
    "env_mixer_sample_frames", "env_mixer_clamp_hits", "env_sample_xor", "env_mixer_clamp_delta", "mix_calls",
    "mix_clamp_hits", "mix_clamp_delta", "pole_filter_calls", "pole_filter_sample_frames", "pole_filter_clamp_hits",
    "pole_filter_clamp_delta", "pole_sample_xor", "pole_filter_peak", "save_buffer_calls", "save_buffer_bytes",
    "save_buffer_dmemout_calls", "requested_bytes", "accepted_bytes", "dropped_buffers", "dropped_bytes",
    "underruns", "over_soft_target", "sfx_mix_calls", "sfx_voice_starts", "sfx_voice_stops", "sfx_active_voices",
    "sfx_active_voice_frames", "sfx_sample_frames", "sfx_peak_delta", "sfx_peak_delta_max", "sndp_real_path",
    "sndp_stub_path", "sndp_player_inits", "sndp_submit_events", "sndp_play_events", "sndp_voice_starts",
    "sndp_voice_stops", "sndp_active_voices", "sndp_volume_updates", "sndp_pan_updates", "sndp_pitch_updates",
    "sndp_fx_updates", "sndp_release_events", "sndp_decay_events"};

// The line's values by key, after checking that its keys are exactly the list above, in order.
std::vector<std::pair<std::string, long long>> parseTraceLine(const std::string& line, bool* keysInOrder) {
    std::vector<std::pair<std::string, long long>> v;
    // Starts past the opening brace. Each turn reads a quoted key, skips the quote and the colon,
    // reads the number and steps over the comma. After the last number that step passes the
    // closing brace, which ends the loop.
    size_t at = 1;
    while (at < line.size() && line[at] == '"') {
        const size_t end = line.find('"', at + 1);
        const std::string key = line.substr(at + 1, end - at - 1);
        char* stop = nullptr;
        const long long value = std::strtoll(line.c_str() + end + 2, &stop, 10);
        v.push_back({key, value});
        at = size_t(stop - line.c_str()) + 1;
    }
    *keysInOrder = v.size() == std::size(kTraceKeys) && line.back() == '}';
    for (size_t i = 0; *keysInOrder && i < v.size(); i++) *keysInOrder = v[i].first == kTraceKeys[i];
    return v;
}

long long valueOf(const std::vector<std::pair<std::string, long long>>& v, const char* key) {
    for (const auto& [k, value] : v)
        if (k == key) return value;
    // Stands for a missing key; the scenarios expect no negative value, so a missing key shows up
    // as a mismatch.
    return -1;
}

// The scenarios are passed as functions without arguments, so the test leaves the path here before
// it calls runFresh.
std::string s_tracePath;

// Twelve frames on the paused device: what SDL says around each call against the trace line.
void sdlPathScenario() {
    setenv("HALVO_AUDIO_TRACE", s_tracePath.c_str(), 1);
    setenv("HALVO_MUTE", "1", 1);
    // Cleared in case the surrounding environment has it set, as it would add output that the
    // scenario does not expect.
    unsetenv("HALVO_VERBOSE");
    testing::internal::CaptureStdout();
    portAudioInit();
    const std::string init = testing::internal::GetCapturedStdout();
    // Only standard error is compared with the expected text, so a message printed on a failure is
    // enough to fail the test.
    if (!device()) std::fprintf(stderr, "no device: %s\n", init.c_str());
    static FrameRig rig;
    testing::internal::CaptureStdout();
    rig.setUp();
    testing::internal::GetCapturedStdout();
    struct Seen {
        uint32_t before, after;
    };
    std::vector<Seen> seen;
    for (int f = 0; f < 12; f++) {
        // Read from SDL on both sides of the call, independently of the trace. As the paused
        // device takes nothing, the growth is exactly what the frame queued.
        const uint32_t before = SDL_GetQueuedAudioSize(device());
        testing::internal::CaptureStdout();
        portAudioFrame();
        const std::string out = testing::internal::GetCapturedStdout();
        seen.push_back({before, SDL_GetQueuedAudioSize(device())});
        // The summary must stand at the very start of the output, so its prefix has to be found at
        // position 0.
        if (f == 0 && out.find("[AUDIO] f=1 samp=784 q=0B [0-0] target=4416B ") != 0)
            std::fprintf(stderr, "summary: %s", out.c_str());
        // The next summary is due at frame 121, so these frames must print nothing.
        if (f > 0 && !out.empty()) std::fprintf(stderr, "unexpected: %s", out.c_str());
    }
    int n = 0;
    for (const std::string& line : testsupport::fileLines(s_tracePath)) {
        bool inOrder = false;
        const auto v = parseTraceLine(line, &inOrder);
        if (!inOrder) std::fprintf(stderr, "keys out of order: %s\n", line.c_str());
        // Frame and trace line are matched by position, which relies on one line being written per
        // frame.
        const Seen& s = seen[size_t(n)];
        if (valueOf(v, "queue_before") != s.before || valueOf(v, "queue_after") != s.after ||
            valueOf(v, "accepted_bytes") != s.after - s.before)
            std::fprintf(stderr, "line %d does not match SDL (%u to %u)\n", n + 1, s.before, s.after);
        std::fprintf(stderr, "%lld %lld %lld %lld %lld %lld\n", valueOf(v, "frame"), valueOf(v, "samples"),
                     valueOf(v, "queue_before"), valueOf(v, "accepted_bytes"), valueOf(v, "dropped_buffers"),
                     valueOf(v, "limit_bytes"));
        n++;
    }
}

// 121 deterministic frames with the verbose summary and the trace.
void deterministicScenario() {
    joinOutputs();
    setenv("HALVO_AUDIO_TRACE", s_tracePath.c_str(), 1);
    // An empty value is enough to turn the summary on, since being set is what counts.
    setenv("HALVO_VERBOSE", "", 1);
    setenv("HALVO_MUTE", "1", 1);
    g_deterministic = 1;
    testing::internal::CaptureStdout();
    portAudioInit();
    static FrameRig rig;
    rig.setUp();
    testing::internal::GetCapturedStdout();
    // One frame more than the interval of 120, so the summary appears at frames 1 and 121.
    for (int f = 0; f < 121; f++) portAudioFrame();
    int n = 0, bad = 0;
    for (const std::string& line : testsupport::fileLines(s_tracePath)) {
        bool inOrder = false;
        const auto v = parseTraceLine(line, &inOrder);
        // n counts from 0. The limit of 11,776 bytes is four frames of 736 samples at 4 bytes, and
        // underruns count from the 31st line: line n = 30 gives 1 and n = 120 gives 91.
        const long long samples = n % 16 == 0 ? 720 : 736;
        if (!inOrder || valueOf(v, "samples") != samples || valueOf(v, "queue_before") != 0 ||
            valueOf(v, "queue_after") != 0 || valueOf(v, "limit_bytes") != 11776 ||
            valueOf(v, "underruns") != (n >= 30 ? n - 29 : 0) || valueOf(v, "primed") != (n >= 30))
            bad++;
        n++;
    }
    std::fprintf(stderr, "%d lines, %d unexpected\n", n, bad);
}

// 300 frames on the paused device, its queue emptied before each but the 80th: standard output of
// each frame that printed.
void dryQueueScenario() {
    setenv("HALVO_MUTE", "1", 1);
    unsetenv("HALVO_VERBOSE");
    // With the trace on, the first frame would print its summary, and the expected text begins
    // with frame 140.
    unsetenv("HALVO_AUDIO_TRACE");
    testing::internal::CaptureStdout();
    portAudioInit();
    static FrameRig rig;
    rig.setUp();
    testing::internal::GetCapturedStdout();
    for (int f = 1; f <= 300; f++) {
        // Before frame 80 the samples of frame 79 are left in place, which breaks the run after 49
        // dry frames. Without that break the report would come at frame 90. Going on to 300 leaves
        // room for further runs of sixty, so a repeated report would show.
        if (f != 80) SDL_ClearQueuedAudio(device());
        testing::internal::CaptureStdout();
        portAudioFrame();
        const std::string out = testing::internal::GetCapturedStdout();
        if (!out.empty()) std::fprintf(stderr, "frame %d: %s", f, out.c_str());
    }
}

} // namespace

// A stop lets go of SDL's audio, so the next start opens the driver the environment names then.
TEST(AudioDevice, EachStartOpensTheDriverNamedAtItsStart) {
    testsupport::TempDir dir;
    const char* was = std::getenv("SDL_AUDIODRIVER");
    // Copied at once, because setenv may invalidate the pointer that getenv returned.
    const std::string saved = was ? was : "";
    // SDL's disk driver writes the sound to a file; naming one in the temporary directory keeps it
    // out of the working directory.
    setenv("SDL_DISKAUDIOFILE", (dir / "out.raw").string().c_str(), 1);
    settingsClearForTest();
    portAudioRegisterConfig();
    // Coming back to the dummy driver shows that the disk driver is let go as well, and not only
    // the first one opened.
    for (const char* driver : {"dummy", "disk", "dummy"}) {
        SCOPED_TRACE(driver);
        setenv("SDL_AUDIODRIVER", driver, 1);
        testing::internal::CaptureStdout();
        portAudioInit();
        testing::internal::GetCapturedStdout();
        ASSERT_NE(portAudioGetDevice(), 0);
        EXPECT_STREQ(SDL_GetCurrentAudioDriver(), driver);
        portAudioShutdown();
    }
    // A variable that was not set before is removed again, since an empty one is not the same as
    // none.
    if (was) setenv("SDL_AUDIODRIVER", saved.c_str(), 1);
    else unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");
}

TEST(AudioFrameRun, ADeviceThatRunsDryForSixtyFramesInARowIsReportedOnce) {
    // Frames 1-30 prime the queue; 31-79 run dry, 80 finds samples, 81-140 are the sixty in a row.
    runFresh(dryQueueScenario, "^frame 140: \\[AUDIO\\] The sound device ran dry for 60 frames in a row: sound is "
                               "made once per game frame \\(at most 784 samples\\), so below about 28 frames a "
                               "second it plays in bursts\n$");
}

TEST(AudioFrameRun, SetUpPrintsItsLinesAndTheReverbSwitchIsAPresenceSwitch) {
    runFresh(
        [] {
            // The manager's own lines go to standard output, so they are joined with the frame
            // size lines to check the order of both.
            joinOutputs();
            unsetenv("HALVO_DISABLE_NATIVE_REVERB");
            createManager(6);
        },
        "^frame size 0\n"
        "\\[AUDIO-PORT\\] Initializing audio synthesizer\\.\\.\\.\n"
        "\\[AUDIO-PORT\\] Synthesizer ready: rate=22050, frameSize=736 fxType=6 custom=1\n"
        "frame size 736 rate 22050 params custom\n$");
    // Even "0" and the empty text turn the reverb off, as the variable only has to be present.
    for (const char* value : {"0", "", "1"}) {
        // The function given to runFresh captures nothing, so the value reaches it through a
        // static.
        static const char* s_value;
        s_value = value;
        runFresh(
            [] {
                joinOutputs();
                setenv("HALVO_DISABLE_NATIVE_REVERB", s_value, 1);
                createManager(6);
                // A null pull function on the bus means that no effect was attached to it.
                std::fprintf(stderr, "effect %s\n", alGlobals->auxBus->fx.head.pull ? "built" : "none");
            },
            "^frame size 0\n.*fxType=0 custom=0\nframe size 736 rate 22050 params none\neffect none\n$");
    }
    runFresh(
        [] {
            joinOutputs();
            unsetenv("HALVO_DISABLE_NATIVE_REVERB");
            createManager(3);
        },
        "fxType=3 custom=0\nframe size 736 rate 22050 params none\n$");
}

TEST(AudioFrameRun, LowPassSwitches) {
    struct Case {
        const char* enable;
        const char* disable; // null: unset
        const char* expected;
    };
    // The first variable turns the filter on only with "1" here; "0" and the empty text leave it
    // off. The second overrides it with "1", but neither with "0" nor with the empty text.
    static const Case cases[] = {{"1", nullptr, "^low-pass 1\n$"}, {"1", "0", "^low-pass 1\n$"},
                                 {"1", "", "^low-pass 1\n$"},      {"1", "1", "^low-pass 0\n$"},
                                 {"0", nullptr, "^low-pass 0\n$"}, {"", nullptr, "^low-pass 0\n$"}};
    static const Case* s_case;
    for (const Case& c : cases) {
        s_case = &c;
        runFresh(
            [] {
                setenv("HALVO_ENABLE_LIBAUDIO_LOWPASS", s_case->enable, 1);
                if (s_case->disable) setenv("HALVO_DISABLE_LIBAUDIO_LOWPASS", s_case->disable, 1);
                testing::internal::CaptureStdout();
                static FrameRig rig;
                rig.setUp();
                portAudioFrame();
                testing::internal::GetCapturedStdout();
                std::fprintf(stderr, "low-pass %d\n", g_LibaudioLowPassEnabled);
            },
            c.expected);
    }
}

// Frame 3 finds 6,272 bytes, or 1,568 samples: 736 + (1,104 - 1,568) / 2 = 504, rounded down to
// 496. From frame 4 the size is held at 368. A refused buffer leaves the queue at 14,144, so each
// later frame is refused in the same way and only the dropped count rises.
TEST(AudioFrameRun, TwelveFramesOnTheRealDeviceMatchTheirTraceLines) {
    testsupport::TempDir dir;
    s_tracePath = (dir / "audio.jsonl").string();
    // frame, samples, queue before, accepted, dropped buffers, limit. The queue steers each frame's size;
    // the limit is five frames of 736 samples, or of the buffer when larger (784 samples: 15,680); the
    // eighth frame's 1,472 bytes would take 14,144 past 14,720.
    runFresh(sdlPathScenario, "^1 784 0 3136 0 15680\n"
                              "2 784 3136 3136 0 15680\n"
                              "3 496 6272 1984 0 14720\n"
                              "4 368 8256 1472 0 14720\n"
                              "5 368 9728 1472 0 14720\n"
                              "6 368 11200 1472 0 14720\n"
                              "7 368 12672 1472 0 14720\n"
                              "8 368 14144 0 1 14720\n"
                              "9 368 14144 0 2 14720\n"
                              "10 368 14144 0 3 14720\n"
                              "11 368 14144 0 4 14720\n"
                              "12 368 14144 0 5 14720\n$");
}

// Four frames hold 2,880 + 3 x 2,944 = 11,712 bytes, so a fifth is still taken and 121 - 5 = 116
// are dropped. Their bytes are 7 x 2,880 + 109 x 2,944 = 341,056. The 91 underruns are the frames
// after the first thirty.
TEST(AudioFrameRun, DeterministicRunsReportNoQueueAndSummariseEvery120Frames) {
    testsupport::TempDir dir;
    s_tracePath = (dir / "audio.jsonl").string();
    // The device holds 2,048 bytes (512 samples): soft target 4,416 + 4,096. The queue takes five
    // frames (11,712 bytes are below the 11,776 limit), then drops 116, 7 of them of 720 samples.
    runFresh(deterministicScenario,
             "^\\[AUDIO\\] f=1 samp=720 q=0B \\[0-0\\] target=4416B soft=8512B limit=11776B under=0 over=0 drop=0 "
             "post=0B req=2880B enq=2880B dropB=0B peak=0 rails=0 sfxStart=0 sfxActive=0 sfxPeak=0\n"
             "\\[AUDIO\\] f=121 samp=736 q=0B \\[0-0\\] target=4416B soft=8512B limit=11776B under=91 over=0 "
             "drop=116 post=0B req=2944B enq=0B dropB=341056B peak=0 rails=0 sfxStart=0 sfxActive=0 sfxPeak=0\n"
             "121 lines, 0 unexpected\n$");
}
