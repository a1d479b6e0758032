// The mixing commands against values worked out by hand from their definitions: ADPCM decode,
// resampling, envelope mixing, mixing, the pole filter, interleaving, memory moves and the spans
// that would leave the 8,192-byte buffer memory.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/env/port_env.h"
#include "platform/mixer/mixer.h"
#include "support/temp_dir.h"
#include "support/switches.h"

namespace {

const char* const kMixerSwitches[] = {"HALVO_MIXER_ENV_SAMPLE_XOR", "HALVO_MIXER_POLE_SAMPLE_XOR",
                                 "HALVO_DISABLE_NATIVE_POLE_FILTER", "HALVO_DISABLE_RAW16_BYTESWAP",
                                 "HALVO_MIXER_POLE_FC_XOR_MASK", "HALVO_AUDIO_POLE_TRACE_JSONL"};

class Mixer : public testing::Test {
protected:
    void SetUp() override { init(); }
    void TearDown() override {
        testsupport::clearSwitches(kMixerSwitches);
    }
    // A fresh state with the switches as the environment now says.
    static void init() {
        port_env_reset_for_tests();
        mixerInit();
    }
    static void put(uint32_t byteOffset, const std::vector<int16_t>& s) {
        std::memcpy(reinterpret_cast<uint8_t*>(zcua.dmem) + byteOffset, s.data(), s.size() * 2);
    }
    static std::vector<int16_t> get(uint32_t byteOffset, size_t n) {
        std::vector<int16_t> s(n);
        std::memcpy(s.data(), reinterpret_cast<uint8_t*>(zcua.dmem) + byteOffset, n * 2);
        return s;
    }
    static void fill(int16_t v) {
        for (int16_t& s : zcua.dmem) s = v;
    }
    static std::vector<int16_t> rep(size_t n, int16_t v) { return std::vector<int16_t>(n, v); }
    static std::vector<int16_t> cat(std::vector<int16_t> a, const std::vector<int16_t>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    }
};

} // namespace

TEST_F(Mixer, AdpcmFramesDecodeAsDefined) {
    struct Case {
        const char* what;
        std::vector<uint8_t> frame;  // 9 bytes at in = 0
        std::vector<int16_t> table;  // predictor 0: row 0 then row 1
        uint32_t flags;
        std::vector<int16_t> history; // the state, or the loop state with flag 2
        std::vector<int16_t> decoded; // 16 samples
        uint32_t clamps;
    };
    std::vector<int16_t> history(16, 7);
    history[14] = 100;
    history[15] = 200;
    std::vector<int16_t> loop(16, 0);
    loop[15] = 30000;
    const std::vector<Case> cases = {
        {"header 0x00, zero codes, zero history", {0x00, 0, 0, 0, 0, 0, 0, 0, 0}, rep(16, 0), MIXER_F_INIT, rep(16, 0),
         rep(16, 0), 0},
        {"shift 15 with code 1 wraps to -32768", {0xF0, 0x10, 0, 0, 0, 0, 0, 0, 0}, rep(16, 0), MIXER_F_INIT,
         rep(16, 0), cat({-32768}, rep(15, 0)), 0},
        // ins = 12, -8; i0 = (1024x100 + 2048x200 + 12x2048) >> 11 = 262; i1 = (-1024x200 - 8x2048 + 2048x12) >> 11
        // = -96; i2 = (-1024x12 + 2048x-8) >> 11 = -14; i3 = (-1024x-8) >> 11 = 4.
        {"predictor rows and earlier codes", {0x20, 0x3E, 0, 0, 0, 0, 0, 0, 0},
         cat(cat({1024}, rep(7, 0)), cat({2048, -1024}, rep(6, 0))), 0, history,
         cat({262, -96, -14, 4}, rep(12, 0)), 0},
        // 4096 x 30000 >> 11 = 60000: clamped.
        {"history from the loop state, clamped", {0x00, 0, 0, 0, 0, 0, 0, 0, 0}, cat(rep(8, 0), cat({4096}, rep(7, 0))),
         MIXER_F_LOOP, loop, cat({32767}, rep(15, 0)), 1},
    };
    for (const Case& c : cases) {
        init();
        fill(0x5555);
        std::memcpy(zcua.dmem, c.frame.data(), 9);
        mixerLoadADPCM(32, c.table.data());
        std::vector<int16_t> state = c.history;
        if (c.flags & MIXER_F_LOOP) {
            mixerSetLoop(c.history.data());
            state = rep(16, 9); // not read
        }
        mixerSetBuffer(0, 0, 64, 32);
        mixerADPCMdec(c.flags, state.data());
        const std::vector<int16_t> wantHistory = (c.flags & MIXER_F_INIT) ? rep(16, 0) : c.history;
        EXPECT_EQ(get(64, 16), wantHistory) << c.what;
        EXPECT_EQ(get(96, 16), c.decoded) << c.what;
        EXPECT_EQ(get(128, 1)[0], 0x5555) << c.what << ": nothing past b + 32 bytes";
        EXPECT_EQ(state, c.decoded) << c.what << ": the state keeps the last 16 samples";
        MixerStats st{};
        mixerGetStats(&st);
        EXPECT_EQ(st.adpcmDecCalls, 1u) << c.what;
        EXPECT_EQ(st.adpcmClampHits, c.clamps) << c.what;
    }
}

TEST_F(Mixer, ResamplerUsesTheTableRowOfItsPhase) {
    // History 1000..4000 sits just before in; the input follows.
    const std::vector<int16_t> hist = {1000, 2000, 3000, 4000};
    const std::vector<int16_t> input = {5000, -6000, 7000, -8000, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    struct Case {
        const char* what;
        uint16_t pitch;
        uint16_t fraction;
        std::vector<int16_t> first; // the first outputs
    };
    const std::vector<Case> cases = {
        // Row 0 on (1000, 2000, 3000, 4000): 95 + 1604 + 311 - 4; then one sample on per output.
        {"pitch 32768 from fraction 0: row 0", 32768, 0, {2006, 3007, 4019, 3764}},
        // Row 63 is row 0 reversed: -33, 3398, 26285, 3129.
        {"fraction 63 x 1024: row 63", 32768, 63 * 1024, {2994}},
        // Half speed: rows 0 and 32 (row 31 reversed) alternate on each position.
        {"pitch 16384: two outputs per input", 16384, 0, {2006, 2510, 3007, 3510}},
    };
    for (const Case& c : cases) {
        init();
        put(320, input);
        std::vector<int16_t> state = cat(hist, cat({int16_t(c.fraction)}, rep(11, 0)));
        mixerSetBuffer(0, 320, 0, 32);
        mixerResample(0, c.pitch, state.data());
        EXPECT_EQ(get(320 - 8, 4), hist) << c.what << ": history written just before in";
        EXPECT_EQ(get(0, c.first.size()), c.first) << c.what;
    }
    // Sixteen outputs at pitch 32768 move sixteen samples: the state keeps input samples 12-15.
    init();
    std::vector<int16_t> longer(40);
    for (size_t i = 0; i < longer.size(); i++) longer[i] = int16_t(i * 10);
    put(320, longer);
    std::vector<int16_t> state(16, 0);
    mixerSetBuffer(0, 320, 0, 32);
    mixerResample(MIXER_F_INIT, 32768, state.data());
    EXPECT_EQ(get(312, 4), rep(4, 0)) << "the first call starts from zero history";
    EXPECT_EQ(std::vector<int16_t>(state.begin(), state.begin() + 5), (std::vector<int16_t>{120, 130, 140, 150, 0}));
    // Saturation: row 0 on four samples of 32767 sums to 32778.
    init();
    put(312, rep(24, 32767));
    state = cat(rep(4, 32767), rep(12, 0));
    mixerSetBuffer(0, 320, 0, 16);
    mixerResample(0, 32768, state.data());
    EXPECT_EQ(get(0, 1)[0], 32767);
    MixerStats st{};
    mixerGetStats(&st);
    EXPECT_EQ(st.resampleCalls, 1u);
    EXPECT_EQ(st.resampleClampHits, 8u);
    // Pitch 0 does nothing.
    mixerResample(0, 0, state.data());
    mixerGetStats(&st);
    EXPECT_EQ(st.resampleCalls, 1u);
}

TEST_F(Mixer, MixKeepsOutTimes32767AndSaturates) {
    struct Case {
        int16_t gain;
        int16_t out;
        int16_t in;
        int16_t want;
        bool clamp;
    };
    const std::vector<Case> cases = {
        {0, 32767, 0, 32766, false},       // (32767 x 32767 + 0x4000) >> 15
        {0, 100, 999, 100, false},          // (3276700 + 16384) >> 15
        {0, -1, 5, -1, false},              // (-32767 + 16384) >> 15
        {0, -32768, 0, -32767, false},      // (-32767 x 32768 + 0x4000) >> 15
        {16384, 1000, 2000, 2000, false},   // (32767000 + 32768000 + 16384) >> 15
        {-32768, 100, 50, 50, false},       // out - in
        {-32768, -30000, 10000, -32768, true},
        {32767, 30000, 30000, 32767, true},
    };
    for (const Case& c : cases) {
        init();
        put(1088, rep(16, c.out));
        put(1728, rep(16, c.in));
        mixerSetBuffer(0, 0, 0, 20); // rounded up to 32 bytes: 16 samples
        mixerMix(0, c.gain, 1728, 1088);
        EXPECT_EQ(get(1088, 16), rep(16, c.want)) << c.gain << " " << c.out << " " << c.in;
        MixerStats st{};
        mixerGetStats(&st);
        EXPECT_EQ(st.mixCalls, 1u);
        EXPECT_EQ(st.mixClampHits, c.clamp ? 16u : 0u);
    }
}

TEST_F(Mixer, EnvelopeMixerRampsAndSendsOneInputToFourOutputs) {
    const uint32_t kOut = 1088, kDryR = 1408, kWetL = 1728, kWetR = 2048;
    auto prepare = [&] {
        fill(0);
        put(0, rep(16, 10000));
        mixerSetBuffer(0, 0, kOut, 16); // 8 samples
        mixerSetBuffer(MIXER_F_AUX, kDryR, kWetL, kWetR);
    };
    // Rate 0: the left side jumps to its higher target at once, the right side holds above its lower one.
    // Gains: dry (32767) x 1000 and x 100 -> 1000 and 100; wet (16384) -> 500 and 50. Each output adds
    // gain x 10000 >> 15: 305, 30, 152, 15.
    prepare();
    mixerSetVolume(6, 100, 32767, 16384); // left volume, dry, wet
    mixerSetVolume(4, 100, 0, 0);         // right volume
    mixerSetVolume(2, 1000, 0, 0);        // left target, rate 0
    mixerSetVolume(0, 50, 0, 0);          // right target, rate 0
    MixerEnvState st{};
    mixerEnvMixer(MIXER_F_INIT, &st);
    EXPECT_EQ(get(kOut, 8), rep(8, 305));
    EXPECT_EQ(get(kDryR, 8), rep(8, 30));
    EXPECT_EQ(get(kWetL, 8), rep(8, 152));
    EXPECT_EQ(get(kWetR, 8), rep(8, 15));
    EXPECT_EQ(st.accLeft, 1000 << 16);
    EXPECT_EQ(st.accRight, 100 << 16);
    EXPECT_EQ(st.rateLeft, 0);
    EXPECT_EQ(st.dryAmount, 32767);
    EXPECT_EQ(st.wetAmount, 16384);

    // A rate register of 80 << 16 steps 10 per sample after the >> 3: volumes 10, 20 ... and the
    // dry left output gains 10000 x v >> 15. The second call continues from the state.
    init();
    prepare();
    mixerSetVolume(6, 0, 32767, 0);
    mixerSetVolume(4, 0, 0, 0);
    mixerSetVolume(2, 1000, 80, 0);
    mixerSetVolume(0, 0, 0, 0);
    mixerEnvMixer(MIXER_F_INIT, &st);
    EXPECT_EQ(get(kOut, 8), (std::vector<int16_t>{3, 6, 9, 12, 15, 18, 21, 24}));
    EXPECT_EQ(st.rateLeft, 655360);
    put(kOut, rep(8, 0));
    mixerEnvMixer(0, &st);
    EXPECT_EQ(get(kOut, 8), (std::vector<int16_t>{27, 30, 33, 36, 39, 42, 45, 48}));
    EXPECT_EQ(st.accLeft, 160 << 16);
    MixerStats stats{};
    mixerGetStats(&stats);
    EXPECT_EQ(stats.envMixerCalls, 2u);
    EXPECT_EQ(stats.envMixerSampleFrames, 16u);

    // A jump up (rate 32767.FFFF, 0x0FFFFFFF a sample) from 28,000 to 32,765: 32,095 after one step, then
    // the target, though the second step passes 2^31 in the accumulator.
    init();
    prepare();
    mixerSetVolume(6, 28000, 32767, 0);
    mixerSetVolume(2, 32765, 32767, -1);
    mixerEnvMixer(MIXER_F_INIT, &st);
    EXPECT_EQ(get(kOut, 8), (std::vector<int16_t>{9794, 9998, 9998, 9998, 9998, 9998, 9998, 9998}));
    EXPECT_EQ(st.accLeft, 32765 << 16);
    EXPECT_EQ(st.rateLeft, 0);

    // With the sample-xor switch each pair is swapped: sample i takes volume step i xor 1.
    testsupport::setSwitch("HALVO_MIXER_ENV_SAMPLE_XOR", "1");
    init();
    prepare();
    mixerSetVolume(6, 0, 32767, 0);
    mixerSetVolume(2, 1000, 80, 0);
    mixerEnvMixer(MIXER_F_INIT, &st);
    EXPECT_EQ(get(kOut, 8), (std::vector<int16_t>{6, 3, 12, 9, 18, 15, 24, 21}));
    mixerGetStats(&stats);
    EXPECT_EQ(stats.envSampleXor, 1u);
}

TEST_F(Mixer, InterleaveWithTwoBytesDoesSixteenSamplesPerChannel) {
    fill(0x7777);
    std::vector<int16_t> left(16), right(16), want;
    for (int i = 0; i < 16; i++) {
        left[size_t(i)] = int16_t(i + 1);
        right[size_t(i)] = int16_t(101 + i);
        want.push_back(left[size_t(i)]);
        want.push_back(right[size_t(i)]);
    }
    put(1088, left);
    put(1408, right);
    mixerSetBuffer(0, 0, 0, 2);
    mixerInterleave(1088, 1408);
    EXPECT_EQ(get(0, 32), want);
    EXPECT_EQ(get(64, 1)[0], 0x7777);
    mixerSetBuffer(0, 0, 0, 1); // n = 0: nothing
    put(0, rep(4, 1));
    mixerInterleave(1088, 1408);
    EXPECT_EQ(get(0, 4), rep(4, 1));
}

TEST_F(Mixer, PoleFilterTwoPolesAndTheInputSection) {
    // c0[0] = -4096, c1[0] = 8192, gain 16384: h[0] = 8192, the other taps 0. With y[-2] = 800, y[-1] = 400:
    // y0 = (16384 x 1000 - 4096 x 800 + 8192 x 400) >> 14 = 1000; y1 = (16384 x 2000 + 8192 x 1000) >> 14 = 2500;
    // y2 = 8192 x 2000 >> 14 = 1000; y4 = -4000; y5 = 8192 x -4000 >> 14 = -2000.
    std::vector<int16_t> table(16, 0);
    table[0] = -4096;
    table[8] = 8192;
    mixerLoadADPCM(32, table.data());
    put(0, {1000, 2000, 0, 0, -4000, 0, 0, 0});
    std::vector<int16_t> state = {11, 22, 800, 400};
    mixerSetBuffer(0, 0, 320, 16);
    mixerPoleFilter(0, 16384, state.data());
    EXPECT_EQ(get(320, 8), (std::vector<int16_t>{1000, 2500, 1000, 0, -4000, -2000, 0, 0}));
    EXPECT_EQ(state, (std::vector<int16_t>{11, 22, 0, 0}));
    MixerStats st{};
    mixerGetStats(&st);
    EXPECT_EQ(st.poleFilterCalls, 1u);
    EXPECT_EQ(st.poleFilterSampleFrames, 8u);
    EXPECT_EQ(st.poleFilterPeak, 4000u);

    // Gain -1 is 65535 unsigned: 65535 x 16000 >> 14 saturates; in place (in = out) works.
    std::fill(table.begin(), table.end(), 0);
    mixerLoadADPCM(32, table.data());
    put(0, cat({16000, 1000}, rep(6, 0)));
    mixerSetBuffer(0, 0, 0, 16);
    mixerPoleFilter(MIXER_F_INIT, -1, state.data());
    EXPECT_EQ(get(0, 2), (std::vector<int16_t>{32767, 3999}));
    mixerGetStats(&st);
    EXPECT_EQ(st.poleFilterClampHits, 1u);
    EXPECT_EQ(st.poleFilterPeak, 32767u);

    // Switched off: counted, output left alone.
    testsupport::setSwitch("HALVO_DISABLE_NATIVE_POLE_FILTER", "1");
    init();
    put(0, rep(8, 5));
    put(320, rep(8, 9));
    mixerSetBuffer(0, 0, 320, 16);
    mixerPoleFilter(MIXER_F_INIT, 16384, state.data());
    EXPECT_EQ(get(320, 8), rep(8, 9));
    mixerGetStats(&st);
    EXPECT_EQ(st.poleFilterCalls, 1u);
    EXPECT_EQ(st.poleFilterSampleFrames, 8u);
}

TEST_F(Mixer, PoleSampleXorFollowsTheCutOffMask) {
    // Gain 16384 and no taps pass the input through, so only the sample order shows.
    struct Case {
        const char* mask; // null: not set
        const char* poleXor;
        int16_t fc;
        bool swapped;
    };
    const std::vector<Case> cases = {
        {nullptr, nullptr, 6144, false}, {nullptr, "1", 6144, true}, {"0x2", nullptr, 6144, true},
        {"0x2", "1", 4736, false},        {"0x2", "1", 1000, true},   {"", "1", 6144, true},
        {"junk", "1", 8192, false},
    };
    for (const Case& c : cases) {
        testsupport::setSwitch("HALVO_MIXER_POLE_FC_XOR_MASK", c.mask);
        testsupport::setSwitch("HALVO_MIXER_POLE_SAMPLE_XOR", c.poleXor);
        init();
        std::vector<int16_t> table(16, 0);
        table[8] = c.fc;
        mixerLoadADPCM(32, table.data());
        // Input 100, 0, 0 ...: without the xor, y[1] at position 1 is h[0] x 100 >> 14 (fc x 100 >> 14, not 0);
        // with it, position 1 holds y[0], computed from input position 1, which is 0.
        put(0, cat({100}, rep(7, 0)));
        std::vector<int16_t> state(4, 0);
        mixerSetBuffer(0, 0, 320, 16);
        mixerPoleFilter(MIXER_F_INIT, 16384, state.data());
        EXPECT_EQ(get(320, 2)[1] == 0, c.swapped) << (c.mask ? c.mask : "-") << " " << c.fc;
    }
}

TEST_F(Mixer, RegistersAndMemoryMoves) {
    mixerSetBuffer(0, 0x1234, 0x10088, 77);
    EXPECT_EQ(zcua.in, 0x1234);
    EXPECT_EQ(zcua.out, 0x0088); // 16-bit registers
    EXPECT_EQ(zcua.count, 77);
    mixerSetBuffer(MIXER_F_AUX, 1, 2, 3);
    EXPECT_EQ(zcua.dryRight, 1);
    EXPECT_EQ(zcua.wetLeft, 2);
    EXPECT_EQ(zcua.wetRight, 3);
    EXPECT_EQ(zcua.in, 0x1234);

    mixerSetVolume(2, -5, 1, -1); // left target, rate (1 << 16) | 0xFFFF
    EXPECT_EQ(zcua.volTargetLeft, -5);
    EXPECT_EQ(zcua.rateLeft, 0x1FFFF);
    mixerSetVolume(0, 9, -1, 2);
    EXPECT_EQ(zcua.rateRight, int32_t(0xFFFF0002u));
    mixerSetVolume(MIXER_F_AUX, 3, 99, 4);
    EXPECT_EQ(zcua.dryAmount, 3);
    EXPECT_EQ(zcua.wetAmount, 4);

    // Raw 16-bit samples are big-endian in the image; the load swaps each pair.
    const uint8_t raw[8] = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0};
    mixerSetBuffer(0, 64, 0, 8);
    mixerLoadBufferSwap16(raw);
    EXPECT_EQ(get(64, 4), (std::vector<int16_t>{0x1234, 0x5678, int16_t(0x9ABC), int16_t(0xDEF0)}));
    mixerLoadBuffer(raw);
    EXPECT_EQ(get(64, 1)[0], int16_t(0x3412));
    testsupport::setSwitch("HALVO_DISABLE_RAW16_BYTESWAP", "0x1");
    init();
    mixerSetBuffer(0, 64, 0, 8);
    mixerLoadBufferSwap16(raw);
    EXPECT_EQ(get(64, 1)[0], int16_t(0x3412));

    put(128, {1, 2, 3, 4, 5, 6, 7, 8});
    mixerDMEMMove(128, 132, 1); // 16 bytes, overlapping
    EXPECT_EQ(get(132, 8), (std::vector<int16_t>{1, 2, 3, 4, 5, 6, 7, 8}));
    mixerClearBuffer(130, 3); // 16 bytes from byte 130
    EXPECT_EQ(get(128, 10), (std::vector<int16_t>{1, 0, 0, 0, 0, 0, 0, 0, 0, 8}));

    int16_t saved[8] = {};
    mixerSetBuffer(0, 0, 132, 5); // 8 bytes
    mixerSaveBuffer(saved);
    mixerSetBuffer(0, 0, 0, 0);
    mixerSaveBuffer(saved); // nothing: count 0
    MixerStats st{};
    mixerGetStats(&st);
    EXPECT_EQ(st.saveBufferCalls, 1u);
    EXPECT_EQ(st.saveBufferBytes, 8u);
    EXPECT_EQ(st.saveBufferDmemoutCalls, 1u);
    mixerSegment(15, 0xABCD);
    mixerSegment(16, 0x1); // ignored
    EXPECT_EQ(zcua.segments[15], 0xABCDu);
}

TEST_F(Mixer, SpansEndingAtTheBufferEndAreDoneOneByteMoreIsNot) {
    const uint32_t E = MIXER_DMEM_BYTES;
    struct Case {
        const char* what;
        void (*run)(uint32_t at); // the operation with its span starting at `at`
        uint32_t lastGoodStart;   // the span then ends exactly at 8,192
        uint32_t watch;           // a byte offset the operation writes when it runs (0: the save's destination)
        bool byteOffset;          // a byte span: one byte further already leaves; sample spans round down to even
        bool refusal;             // the mended checks count a refusal; the others just do nothing
    };
    static int16_t st16[16];
    static MixerEnvState env;
    static int16_t saved[8];
    const std::vector<Case> cases = {
        {"clear", [](uint32_t at) { mixerClearBuffer(at, 16); }, E - 16, E - 2, true, false},
        {"save", [](uint32_t at) { mixerSetBuffer(0, 0, at, 8); mixerSaveBuffer(saved); }, E - 8, 0, true, false},
        {"ADPCM output (b + 32 bytes)",
         [](uint32_t at) { mixerSetBuffer(0, 0, at, 32); mixerADPCMdec(MIXER_F_INIT, st16); }, E - 64, E - 2, false,
         true},
        {"ADPCM input (9 bytes per frame)",
         [](uint32_t at) { mixerSetBuffer(0, at, 0, 32); mixerADPCMdec(MIXER_F_INIT, st16); }, E - 9, 62, true, true},
        {"resample output",
         [](uint32_t at) { mixerSetBuffer(0, 320, at, 32); mixerResample(MIXER_F_INIT, 32768, st16); }, E - 32, E - 2,
         false, true},
        // 16 outputs at pitch 32768 read 4 + 16 samples from in - 8.
        {"resample input",
         [](uint32_t at) { mixerSetBuffer(0, at, 0, 32); mixerResample(MIXER_F_INIT, 32768, st16); }, E - 32, 30, false,
         true},
        {"envelope mixer wet right",
         [](uint32_t at) {
             mixerSetBuffer(0, 0, 1088, 16);
             mixerSetBuffer(MIXER_F_AUX, 1408, 1728, at);
             mixerEnvMixer(MIXER_F_INIT, &env);
         },
         E - 16, 1088, false, true},
        {"mix input", [](uint32_t at) { mixerSetBuffer(0, 0, 0, 32); mixerMix(0, 16384, at, 64); }, E - 32, 64, false,
         true},
        {"mix output", [](uint32_t at) { mixerSetBuffer(0, 0, 0, 32); mixerMix(0, 16384, 0, at); }, E - 32, E - 2, false,
         true},
        {"interleave output", [](uint32_t at) { mixerSetBuffer(0, at, 0, 2); mixerInterleave(1088, 1408); }, E - 64,
         E - 2, false, true},
    };
    for (const Case& c : cases) {
        for (uint32_t extra : {0u, 1u, 2u}) {
            init();
            fill(0x3333);
            for (uint32_t i = 0; i < 16; i++) {
                zcua.dmem[1088 / 2 + i] = 1;
                zcua.dmem[1408 / 2 + i] = 2;
            }
            mixerSetVolume(6, 1000, 32767, 32767);
            std::memset(st16, 0, sizeof st16);
            saved[0] = 0x2222;
            const std::vector<int16_t> before(zcua.dmem, zcua.dmem + E / 2);
            c.run(c.lastGoodStart + extra);
            const std::vector<int16_t> after(zcua.dmem, zcua.dmem + E / 2);
            const bool inside = extra == 0 || (extra == 1 && !c.byteOffset);
            if (inside) {
                if (c.watch)
                    EXPECT_NE(after[c.watch / 2], before[c.watch / 2]) << c.what << " +" << extra << " should run";
                else
                    EXPECT_NE(saved[0], 0x2222) << c.what << " should run";
                EXPECT_EQ(zcua.refusedOperations, 0u) << c.what << " +" << extra;
            } else {
                EXPECT_EQ(after, before) << c.what << " +" << extra << " must write nothing";
                EXPECT_EQ(saved[0], 0x2222) << c.what << " +" << extra;
                EXPECT_EQ(zcua.refusedOperations, c.refusal ? 1u : 0u) << c.what << " +" << extra;
            }
        }
    }
    // The resampler's history needs 8 bytes before in.
    init();
    mixerSetBuffer(0, 6, 64, 16);
    mixerResample(MIXER_F_INIT, 32768, st16);
    EXPECT_EQ(zcua.refusedOperations, 1u);
    MixerStats st{};
    mixerGetStats(&st);
    EXPECT_EQ(st.resampleCalls, 0u);
}

namespace {

// Gain -2 is 65534 unsigned: h = 24575, -8, 0, 0, 0, 0, 0, 27 (c1 x g >> 14, arithmetic). With input
// -300, 0, 0, 200 and y[-2] = 5, y[-1] = 6: y0 = (65534 x -300 + 6144 x 6) >> 14 = -1198,
// y1 = (-2 x 6 + 24575 x -300) >> 14 = -450, y2 = (-8 x -300) >> 14 = 0, y3 = 65534 x 200 >> 14 = 799,
// y4 = 24575 x 200 >> 14 = 299, y5 = -8 x 200 >> 14 = -1, y6 = 0, y7 = 7 x 6 >> 14 = 0.
const char* const kPoleTraceLine =
    "{\"event\":\"pole_filter\",\"call\":1,\"flags\":0,\"gain\":-2,\"ugain\":65534,\"dmemin\":0,\"dmemout\":320,"
    "\"count_bytes\":10,\"sample_frames\":8,\"sample_xor\":0,\"section_sample_xor\":0,\"fc\":6144,\"h2_1\":-2,"
    "\"h2_7\":7,\"state_l1_in\":5,\"state_l2_in\":6,\"state_l1_out\":0,\"state_l2_out\":0,\"input_peak\":300,"
    "\"output_peak\":1198}";

// A fresh process: two refusals, then one pole-filter call traced to a file of its own.
[[noreturn]] void refusalsAndPoleTrace() {
    std::string line, more;
    {
        testsupport::TempDir dir;
        const std::string trace = (dir / "pole.jsonl").string();
        setenv("HALVO_AUDIO_POLE_TRACE_JSONL", trace.c_str(), 1);
        mixerInit();
        std::fprintf(stderr, "start\n");
        int16_t st16[16] = {};
        mixerSetBuffer(0, 0, MIXER_DMEM_BYTES - 30, 32);
        mixerMix(0, 0, 0, MIXER_DMEM_BYTES - 30);
        mixerSetBuffer(0, 2, 0, 32);
        mixerResample(0, 32768, st16);
        std::vector<int16_t> table(16, 0);
        table[8] = 6144;
        table[9] = -2;
        table[15] = 7;
        mixerLoadADPCM(32, table.data());
        zcua.dmem[0] = -300;
        zcua.dmem[3] = 200;
        int16_t pole[4] = {0, 0, 5, 6};
        mixerSetBuffer(0, 0, 320, 10);
        mixerPoleFilter(0, -2, pole);
        std::fprintf(stderr, "refused %u\ny", zcua.refusedOperations);
        for (int i = 0; i < 8; i++) std::fprintf(stderr, " %d", zcua.dmem[160 + i]);
        std::ifstream f(trace);
        std::getline(f, line);
        const bool one = !std::getline(f, more);
        std::fprintf(stderr, "\ntrace %s\n", line == kPoleTraceLine && one ? "ok" : line.c_str());
    }
    std::exit(0);
}

} // namespace

TEST(MixerDeathTest, OneLineForTheFirstRefusalAndOnePoleTraceLinePerCall) {
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(refusalsAndPoleTrace(), testing::ExitedWithCode(0),
                "^start\n\\[AUDIO\\] mixer: mix output refused: bytes 8162 to 8194 lie outside the 8192-byte buffer "
                "memory \\(further refusals are only counted\\)\nrefused 2\n"
                "y -1198 -450 0 799 299 -1 0 0\ntrace ok\n$");
    GTEST_FLAG_SET(death_test_style, style);
}
