// The synthesis pull chain through a whole synthesizer, against samples worked out by hand from the
// stages' operations: resampling, envelope gains, buses and the output stage; pitch limits, ramps,
// update timing, pan and effect mix; and the filter trace.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "platform/al/al.h"
#include "platform/env/port_env.h"
#include "platform/mixer/mixer.h"
#include "support/temp_dir.h"
#include "support/text_lines.h"
#include "tests/platform/al/al_wave_fixture.h"

using namespace wavefix;

namespace {

constexpr std::array<int32_t, 4> kRow0 = {3129, 26285, 3398, -33};

// Resampling at ratio 1.0 from a first call: row 0 over the four samples before each output, with
// zeros before the first.
int16_t rowZero(const std::vector<int16_t>& x, int o) {
    int32_t v = 0;
    for (int k = 0; k < 4; k++) {
        const int i = o + k - 4;
        v += ((i >= 0 ? x[size_t(i)] : 0) * kRow0[size_t(k)] + 0x4000) >> 15;
    }
    return int16_t(v);
}

// The envelope mixer's gain for an amount of 32767 at volume v, then a sample through it.
int32_t gained(int32_t v, int32_t s) {
    const int32_t g = std::min((32767 * v + 0x4000) >> 15, 32767);
    return (g * s) >> 15;
}

// The main bus adds the aux signal at 0x7FFF: the destination keeps 32767/32768 of itself.
int32_t busMix(int32_t dry, int32_t wet) { return (dry * 32767 + wet * 32767 + 0x4000) >> 15; }

// The volume for 32767 (32766) through pan 0's gain 32767.
constexpr int32_t kFullLeft = 32765;
// A constant 10,000 resampled by row 0 (955 + 8021 + 1037 - 10 after rounding each tap), then mixed at
// full left volume and through the bus.
constexpr int32_t kDcOut = 10002;

int32_t idlePlayer(SynthPlayer*) { return 1000000; }

class Chain : public testing::Test {
protected:
    void build(uint8_t fxType, int32_t* params = nullptr) {
        alClose(nullptr);
        mixerInit();
        ASSERT_NE(wave(kRamp), nullptr);
        config = SynthConfig{0, 2, 128, 0, imageDma, &heap, 22050, fxType, params};
        alInit(&syn, &config);
        ASSERT_EQ(alGlobals, &syn);
        player = SynthPlayer{};
        player.handler = idlePlayer;
        alSynAddPlayer(&syn, &player);
    }
    void TearDown() override { alClose(nullptr); }

    // One frame; the returned buffer holds the frame and a guard of 8 values after it.
    std::vector<int16_t> frame(int32_t samples) {
        std::vector<int16_t> out(size_t(samples) * 2 + 8, 0x3333);
        alAudioFrame(cmds.data(), &count, out.data(), samples);
        return out;
    }
    static std::vector<int16_t> side(const std::vector<int16_t>& out, int which, int n) {
        std::vector<int16_t> s;
        for (int i = 0; i < n; i++) s.push_back(out[size_t(2 * i + which)]);
        return s;
    }
    SynthVoice* play(SynthVoice& v, Wave w, float pitch, uint8_t pan, uint8_t fxMix, uint8_t unity = 0) {
        SynthVoiceConfig c{5, 0, unity};
        EXPECT_EQ(alSynAllocVoice(&syn, &v, &c), 1);
        alSynStartVoiceParams(&syn, &v, wave(w), pitch, 32767, pan, fxMix, 0);
        return &v;
    }
    static std::vector<int16_t> dmem(uint32_t byteOffset, int n) {
        std::vector<int16_t> s(static_cast<size_t>(n));
        std::memcpy(s.data(), reinterpret_cast<uint8_t*>(zcua.dmem) + byteOffset, size_t(n) * 2);
        return s;
    }
    static std::vector<int16_t> rampSamples() {
        std::vector<int16_t> x;
        for (int i = 0; i < kRampSamples; i++) x.push_back(ramp(i));
        return x;
    }

    AudioHeap heap{};
    SynthConfig config{};
    Synthesizer syn{};
    SynthPlayer player{};
    std::vector<MixerCmd> cmds = std::vector<MixerCmd>(8192);
    int32_t count = 0;
};

} // namespace

TEST_F(Chain, RawRampAtRatioOneWithTheUnityFlagClearGoesThroughEveryStage) {
    build(0);
    SynthVoice v{};
    play(v, kRamp, 1.0f, 0, 0);
    const std::vector<int16_t> out = frame(160);
    const std::vector<int16_t> left = side(out, 0, 160);
    // Worked out by hand for the first samples: row 0 of the ramp (-12,800, -12,736 ...), gain 32764.
    EXPECT_EQ(std::vector<int16_t>(left.begin(), left.begin() + 8),
              (std::vector<int16_t>{0, 12, -1314, -11575, -12738, -12674, -12611, -12546}));
    const std::vector<int16_t> x = rampSamples();
    for (int o = 0; o < 160; o++) ASSERT_EQ(left[size_t(o)], busMix(gained(kFullLeft, rowZero(x, o)), 0)) << o;
    EXPECT_EQ(side(out, 1, 160), std::vector<int16_t>(160, 0)) << "pan 0 leaves the right side 0";
    EXPECT_EQ(dmem(1728, 160), std::vector<int16_t>(160, 0)) << "effect mix 0 sends nothing wet";
    EXPECT_EQ(std::vector<int16_t>(out.end() - 8, out.end()), std::vector<int16_t>(8, 0x3333));

    // Effect mix 127: all of it goes to the wet send, which (without an effect) reaches the output
    // unprocessed; the dry buffers get nothing, or the output would hold both.
    build(0);
    SynthVoice w{};
    play(w, kRamp, 1.0f, 0, 127);
    const std::vector<int16_t> wet = side(frame(160), 0, 160);
    std::vector<int16_t> send(160);
    for (int o = 0; o < 160; o++) {
        send[size_t(o)] = int16_t(gained(kFullLeft, rowZero(x, o)));
        ASSERT_EQ(wet[size_t(o)], busMix(0, send[size_t(o)])) << o;
    }
    EXPECT_EQ(dmem(1728, 160), send);
}

TEST_F(Chain, PanReadsTheEqualPowerTableFromBothEnds) {
    struct Case {
        uint8_t pan;
        int16_t left, right;
    };
    // 32766 x table[pan] >> 15 and 32766 x table[127 - pan] >> 15.
    const Case cases[] = {{0, 32765, 0}, {64, 23024, 23311}, {127, 0, 32765}, {200, 0, 32765}};
    for (const Case& c : cases) {
        build(0);
        SynthVoice v{};
        play(v, kDcLooped, 1.0f, c.pan, 0);
        frame(160);
        EXPECT_EQ(v.pvoice->envMixer.targetLeft, c.left) << int(c.pan);
        EXPECT_EQ(v.pvoice->envMixer.targetRight, c.right) << int(c.pan);
    }
}

TEST(EqualPowerPan, TableEntriesWorkedOutByHand) {
    native_eqpower_build();
    const std::pair<int, int16_t> entries[] = {{0, 32767},  {1, 32764},   {2, 32757}, {63, 23313},
                                               {64, 23026}, {100, 10740}, {126, 405}, {127, 0}};
    for (auto [i, want] : entries) EXPECT_EQ(s_native_eqpower[i], want) << i;
    EXPECT_TRUE(s_native_eqpower_ready);
}

TEST_F(Chain, PitchRatiosAreLimitedThenQuantised) {
    struct Case {
        float pitch;
        float played;
        int32_t consumed; // input samples pulled for one chunk of 160
    };
    const Case cases[] = {
        {2.5f, 1.99993896484375f, 319},        {2.0f, 1.99993896484375f, 319},
        {1.99996f, 1.99993896484375f, 319},    {1.0f, 1.0f, 160},
        {0.75f, 0.75f, 120},                   {1.2345f, 40452.0f / 32768.0f, 197},
    };
    for (const Case& c : cases) {
        build(0);
        SynthVoice v{};
        play(v, kRamp, c.pitch, 0, 0);
        frame(160);
        EXPECT_EQ(v.pvoice->resampler.ratio, c.played) << c.pitch;
        EXPECT_EQ(v.pvoice->loader.sample, c.consumed) << c.pitch;
    }
}

TEST_F(Chain, UnityPitchMovesTheLoaderOutputUnresampled) {
    build(0);
    SynthVoice v{};
    play(v, kRamp, 1.5f, 0, 0, 1);
    const std::vector<int16_t> left = side(frame(160), 0, 160);
    for (int o = 0; o < 160; o++) ASSERT_EQ(left[size_t(o)], busMix(gained(kFullLeft, ramp(o)), 0)) << o;
    EXPECT_EQ(v.pvoice->loader.sample, 160);
}

TEST_F(Chain, AStealsFadeReachesZeroAfter448SamplesAndItsStopSilencesTheVoice) {
    build(0);
    SynthVoice a{}, b{}, thief{};
    play(a, kDcLooped, 1.0f, 0, 0);   // left only
    play(b, kDcLooped, 1.0f, 127, 0); // right only
    std::vector<int16_t> left, right;
    auto run = [&](int frames) {
        for (int i = 0; i < frames; i++) {
            const std::vector<int16_t> out = frame(160);
            const std::vector<int16_t> l = side(out, 0, 160), r = side(out, 1, 160);
            left.insert(left.end(), l.begin(), l.end());
            right.insert(right.end(), r.begin(), r.end());
        }
    };
    run(2);
    PhysicalVoice* victim = a.pvoice;
    syn.paramTime = 320;
    SynthVoiceConfig c{5, 0, 0};
    ASSERT_EQ(alSynAllocVoice(&syn, &thief, &c), 1);
    ASSERT_EQ(thief.pvoice, victim);
    run(4);
    EXPECT_EQ(left[319], kDcOut);
    // Volume 32765 down to 0 over 448: the rate -586 + 59685/65536 per 8 samples, one eighth a sample.
    EXPECT_EQ(left[320], 9980);
    EXPECT_EQ(left[321], 9957);
    EXPECT_EQ(left[766], 22);
    for (size_t i = 767; i < left.size(); i++) ASSERT_EQ(left[i], 0) << i;
    for (size_t i = 8; i < right.size(); i++) ASSERT_EQ(right[i], kDcOut) << i;
    EXPECT_EQ(victim->envMixer.motion, 0) << "stopped at 832";
    EXPECT_EQ(victim->loader.sample, 0) << "the stop reset the loader";
}

TEST_F(Chain, AnUpdateStampedBeforeTheChunkStartAppliesAtItsFirstSample) {
    build(0);
    SynthVoice v{};
    play(v, kDcLooped, 1.0f, 0, 0);
    frame(160);
    syn.paramTime = 96; // already past
    alSynSetPan(&syn, &v, 127);
    const std::vector<int16_t> out = frame(160);
    // From sample 0 both sides move by 4096 volume steps a sample: the left down to 0, the right up.
    EXPECT_EQ(side(out, 0, 10), (std::vector<int16_t>{8752, 7501, 6251, 5001, 3750, 2500, 1249, 0, 0, 0}));
    EXPECT_EQ(side(out, 1, 10),
              (std::vector<int16_t>{1250, 2501, 3751, 5002, 6252, 7502, 8753, kDcOut, kDcOut, kDcOut}));
}

TEST_F(Chain, AnOddChunkWritesOnlyItsOwnSamples) {
    build(0);
    SynthVoice v{};
    play(v, kRamp, 1.0f, 0, 0);
    const std::vector<int16_t> out = frame(5);
    EXPECT_EQ(side(out, 0, 5), (std::vector<int16_t>{0, 12, -1314, -11575, -12738}));
    EXPECT_EQ(std::vector<int16_t>(out.begin() + 10, out.end()), std::vector<int16_t>(8, 0x3333));
}

namespace {

const char* const kAdpcmLine =
    "{\"event\":\"adpcm_pull\",\"wave_base\":5120,\"wave_len\":36,\"out_count\":160,\"requested_samples\":160,"
    "\"samples_to_decode\":160,\"frame_count\":10,\"byte_count\":90,\"overflow\":54,\"overflow_samples\":96,"
    "\"samples_left_from_frame\":0,\"load_sample\":0,\"lastsam\":0,\"first\":1,\"looped\":0,\"loop_start\":0,"
    "\"loop_end\":0,\"loop_count\":0,\"memin\":5120,\"book_order\":2,\"book_np\":2,\"book_size\":64}";
const char* const kResampleLine =
    "{\"event\":\"resample_pull\",\"wave_base\":5120,\"wave_len\":36,\"out_count\":160,\"input_count\":160,"
    "\"ratio\":1,\"increment\":32768,\"first\":1,\"upitch\":0,\"previous_delta\":0,\"float_input_count\":160,"
    "\"next_delta\":0,\"load_sample\":160,\"lastsam\":0,\"memin\":5210}";

// A fresh process: a resampler and loader on the plain ADPCM wave table and on the ramp, traced with
// the base limited to the ADPCM wave table's.
[[noreturn]] void traceOneAdpcmPull() {
    std::vector<std::string> lines;
    {
        testsupport::TempDir dir;
        const std::string path = (dir / "filter.jsonl").string();
        setenv("HALVO_AUDIO_FILTER_TRACE_JSONL", path.c_str(), 1);
        setenv("HALVO_AUDIO_FILTER_TRACE_WAVE_BASE", "0x1400", 1);
        mixerInit();
        AudioHeap heap{};
        MixerCmd cmds[64];
        for (Wave w : {kRamp, kAdpcmPlain}) {
            LoadFilter load{};
            Resampler r{};
            alLoadNew(&load, imageDma, &heap);
            alResampleNew(&r, &heap);
            alResampleParam(&r, AL_FILTER_SET_SOURCE, &load);
            alResampleParam(&r, AL_FILTER_SET_WAVETABLE, wave(w));
            int16_t offset = 0;
            alResamplePull(&r, &offset, 160, 0, cmds);
        }
        lines = testsupport::fileLines(path);
    }
    const bool ok = lines.size() == 2 && lines[0] == kAdpcmLine && lines[1] == kResampleLine;
    std::fprintf(stderr, "%s\n", ok ? "trace ok" : (lines.empty() ? "no lines" : lines[0].c_str()));
    std::exit(0);
}

} // namespace

TEST(ChainDeathTest, TheFilterTraceWritesOnlyTheChosenWaveTable) {
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(traceOneAdpcmPull(), testing::ExitedWithCode(0), "^trace ok\n$");
    GTEST_FLAG_SET(death_test_style, style);
}
