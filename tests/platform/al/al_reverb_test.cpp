// The effects unit against values worked out by hand: an impulse through one section coming back at
// its tap and level, the bypass table, circular transfers split at the line's end, the custom table's
// sections and low-pass coefficients, and run-time changes of a section.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <map>
#include <vector>

#include "platform/al/al.h"
#include "platform/mixer/mixer.h"

namespace {

constexpr uint32_t kAuxLeft = 1728;
constexpr uint32_t kAuxRight = 2048;

// A source standing in for the aux bus: clears both wet buffers and puts one impulse in the left at the
// chosen absolute sample.
struct ImpulseSource {
    SynthFilter head{};
    int32_t at = -1;
    int16_t value = 0;
};

MixerCmd* impulsePull(void* filter, int16_t*, int32_t n, int32_t t, MixerCmd* cursor) {
    auto* s = static_cast<ImpulseSource*>(filter);
    mixerClearBuffer(kAuxLeft, uint32_t(2 * n));
    mixerClearBuffer(kAuxRight, uint32_t(2 * n));
    if (s->at >= t && s->at < t + n) zcua.dmem[kAuxLeft / 2 + uint32_t(s->at - t)] = s->value;
    return cursor + 2;
}

std::vector<int16_t> dmem(uint32_t byteOffset, int n) {
    std::vector<int16_t> s(static_cast<size_t>(n));
    std::memcpy(s.data(), reinterpret_cast<uint8_t*>(zcua.dmem) + byteOffset, size_t(n) * 2);
    return s;
}

class Reverb : public testing::Test {
protected:
    void SetUp() override { mixerInit(); }
    void build(uint8_t fxType, int32_t* params) {
        SynthConfig c{0, 24, 128, 0, nullptr, &heap, 22050, fxType, params};
        alFxNew(&fx, &c, &heap);
        alFilterNew(&source.head, impulsePull, nullptr, AL_FILTER_AUXBUS);
        alFxParam(&fx, AL_FILTER_SET_SOURCE, &source);
    }
    // Pulls chunks of 160 and keeps what the effect leaves in each aux buffer.
    void run(int chunks) {
        for (int c = 0; c < chunks; c++, time += 160) {
            int16_t offset = 0;
            ops = alFxPull(&fx, &offset, 160, time, cmds) - cmds;
            const std::vector<int16_t> l = dmem(kAuxLeft, 160), r = dmem(kAuxRight, 160);
            left.insert(left.end(), l.begin(), l.end());
            right.insert(right.end(), r.begin(), r.end());
        }
    }

    AudioHeap heap{};
    ReverbFx fx{};
    ImpulseSource source;
    MixerCmd cmds[512];
    long ops = 0;
    int32_t time = 0;
    std::vector<int16_t> left, right;
};

} // namespace

TEST_F(Reverb, AnImpulseComesBackAtTheOutputTapAndAgainThroughTheFeedback) {
    // One section: input tap 0, output tap 200, feedback 0.5, no feed-forward, gain 20000; a 1,000-sample
    // line, so the input pointer wraps and transfers split at its end.
    int32_t table[] = {1, 1000, 0, 200, 16384, 0, 20000, 0, 0, 0};
    build(6, table);
    ASSERT_EQ(fx.length, 1000u);
    ASSERT_EQ(fx.sectionCount, 1);
    source.at = 5;
    source.value = 20000;
    run(9);
    // Folded: 20000 x (32767 - 9597) / 32768 rounds to 14142, kept by the second fold. The feedback
    // adds it to the line at the input, where the next pass reads it at 200 samples: 14142 x 20000 /
    // 32768 = 8632 at sample 205; each pass halves it (8632 ... 135).
    const std::map<size_t, int16_t> echoes = {{205, 8632},  {405, 4316},  {605, 2158}, {805, 1079},
                                              {1005, 540}, {1205, 270}, {1405, 135}};
    for (size_t i = 0; i < left.size(); i++) {
        const auto e = echoes.find(i);
        ASSERT_EQ(left[i], e == echoes.end() ? 0 : e->second) << i;
        ASSERT_EQ(right[i], left[i]) << "both wet channels carry the mono reverb";
    }
    EXPECT_EQ(fx.input, fx.base + 440) << "9 x 160 samples into a 1,000-sample line";
}

TEST_F(Reverb, TransfersAcrossTheLinesEndAreSplitInTwo) {
    int32_t table[] = {0, 1000};
    build(6, table);
    for (int i = 0; i < 1000; i++) fx.base[i] = int16_t(i + 1);
    MixerCmd* end = native_fx_load_buffer(&fx, fx.base + 996, 320, 8, cmds);
    EXPECT_EQ(end - cmds, 5) << "two loads and the count set back";
    EXPECT_EQ(dmem(320, 8), (std::vector<int16_t>{997, 998, 999, 1000, 1, 2, 3, 4}));
    EXPECT_EQ(zcua.count, 16);
    // A pointer before the base wraps by the length.
    end = native_fx_load_buffer(&fx, fx.base - 4, 0, 8, cmds);
    EXPECT_EQ(end - cmds, 5);
    EXPECT_EQ(dmem(0, 8), (std::vector<int16_t>{997, 998, 999, 1000, 1, 2, 3, 4}));

    for (int i = 0; i < 8; i++) zcua.dmem[i] = int16_t(-1 - i);
    end = native_fx_save_buffer(&fx, fx.base + 996, 0, 8, cmds);
    EXPECT_EQ(end - cmds, 5);
    EXPECT_EQ(std::vector<int16_t>(fx.base + 996, fx.base + 1000), (std::vector<int16_t>{-1, -2, -3, -4}));
    EXPECT_EQ(std::vector<int16_t>(fx.base, fx.base + 5), (std::vector<int16_t>{-5, -6, -7, -8, 5}));
    end = native_fx_save_buffer(&fx, fx.base + 100, 0, 8, cmds);
    EXPECT_EQ(end - cmds, 2) << "inside the line: one save";
    // A tap beyond the line's length points outside it even after wrapping: nothing moves.
    EXPECT_EQ(native_fx_save_buffer(&fx, fx.base - 3000, 0, 8, cmds), cmds);
}

TEST_F(Reverb, TheBypassTableSilencesTheWetPath) {
    build(6, nullptr);
    EXPECT_EQ(fx.sectionCount, 0);
    EXPECT_EQ(fx.length, 8192u);
    source.at = 7;
    source.value = 12345;
    run(2);
    EXPECT_EQ(left, std::vector<int16_t>(320, 0));
    EXPECT_EQ(right, std::vector<int16_t>(320, 0));
    EXPECT_EQ(ops, 2 + 3 + 2 + 1 + 1) << "source, fold, save, clear, move";
}

TEST_F(Reverb, UnusableTablesAndOtherEffectTypesGetTheBypassTable) {
    int32_t custom[] = {1, 1000, 0, 200, 16384, 0, 20000, 0, 0, 0};
    int32_t tooMany[] = {65, 1000};
    int32_t negative[] = {-1, 1000};
    int32_t noLength[] = {1, 0, 0, 200, 16384, 0, 20000, 0, 0, 0};
    struct Case {
        uint8_t type;
        int32_t* params;
    };
    for (const Case& c : {Case{3, custom}, Case{6, tooMany}, Case{6, negative}, Case{6, noLength}}) {
        build(c.type, c.params);
        EXPECT_EQ(fx.sectionCount, 0);
        EXPECT_EQ(fx.length, 8192u);
    }
}

TEST_F(Reverb, TheCustomTableBuildsSixSectionsAndSectionOneReusesSectionZerosOutput) {
    build(6, s_portAudioCustomFxParams);
    ASSERT_EQ(fx.sectionCount, 6);
    EXPECT_EQ(fx.length, 6400u);
    const ReverbSection* s = fx.sections;
    EXPECT_EQ(s[1].input, 160);
    EXPECT_EQ(s[1].output, 320);
    EXPECT_EQ(s[1].feedback, 9830);
    EXPECT_EQ(s[1].feedForward, -9830);
    EXPECT_EQ(s[1].gain, 11140);
    EXPECT_EQ(s[0].lowPass, nullptr);
    EXPECT_EQ(s[0].chorus, nullptr);
    // Chorus: 380 / 1000 x 2 / 22,050 per sample; depth 10 / 173,123.4 x (5,920 - 0).
    ASSERT_NE(s[5].chorus, nullptr);
    EXPECT_FLOAT_EQ(s[5].chorusRate, 3.44671201814059e-05f);
    EXPECT_FLOAT_EQ(s[5].chorusDepth, 0.34195261876788463f);
    EXPECT_EQ(s[5].chorusPhase, 1.0f);
    EXPECT_EQ(s[5].chorus->first, 1);

    // Low-pass: gain 16384 - c/2; coefficients 8-15 are c/2 and (c/2 / 16384)^k x 16384, k = 2..8.
    struct Lp {
        int section;
        int16_t gain;
        std::array<int16_t, 8> c1;
    };
    const Lp lps[] = {{1, 11648, {4736, 1369, 395, 114, 33, 9, 2, 0}},
                      {2, 10240, {6144, 2304, 864, 324, 121, 45, 17, 6}},
                      {3, 9600, {6784, 2809, 1163, 481, 199, 82, 34, 14}},
                      {4, 8192, {8192, 4096, 2048, 1024, 512, 256, 128, 64}},
                      {5, 7552, {8832, 4761, 2566, 1383, 745, 402, 216, 116}}};
    for (const Lp& lp : lps) {
        const ReverbLowPass* f = s[lp.section].lowPass;
        ASSERT_NE(f, nullptr) << lp.section;
        EXPECT_EQ(f->gain, lp.gain) << lp.section;
        for (int i = 0; i < 8; i++) {
            EXPECT_EQ(f->coefficients[i], 0);
            EXPECT_EQ(f->coefficients[8 + i], lp.c1[size_t(i)]) << lp.section << " " << i;
        }
        EXPECT_EQ(f->first, 1);
    }

    // One chunk, counted operation by operation (source 2; fold 3, save 2, clear 1; move 1):
    // section 0 loads in and out, feed-forward, save, feedback, save in, save out (12); section 1 reads
    // its input where section 0 wrote, so it loads only its output (12 with low-pass and gain); 2 and 3
    // load both (14 each); 4 has no gain (13); 5 loads its input and chorus-resamples its output (13).
    run(1);
    EXPECT_EQ(ops, 2 + 7 + 12 + 12 + 14 + 14 + 13 + 13);
    EXPECT_EQ(s[5].chorus->first, 0);
    EXPECT_EQ(s[1].lowPass->first, 0);
}

TEST_F(Reverb, ParameterHandlerChangesOneValueOfOneSection) {
    build(6, s_portAudioCustomFxParams);
    int32_t v = 0x12345;
    alFxParamHdl(&fx, 2 + 8 * 1 + 4, &v);
    EXPECT_EQ(fx.sections[1].gain, 0x2345) << "the low 16 bits";
    v = 1234;
    alFxParamHdl(&fx, 2 + 8 * 2 + 0, &v);
    EXPECT_EQ(fx.sections[2].input, 1234);
    v = 16777215;
    alFxParamHdl(&fx, 2 + 8 * 3 + 5, &v);
    EXPECT_EQ(fx.sections[3].chorusRate, 1.0f);
    v = 173123;
    alFxParamHdl(&fx, 2 + 8 * 5 + 6, &v);
    EXPECT_NEAR(fx.sections[5].chorusDepth, 5920.0 * 173123 / 173123.4, 1e-3);
    v = 4000;
    alFxParamHdl(&fx, 2 + 8 * 1 + 7, &v);
    EXPECT_EQ(fx.sections[1].lowPass->cutoff, 4000);
    EXPECT_EQ(fx.sections[1].lowPass->gain, 11648) << "only the cut-off is stored";
    alFxParamHdl(&fx, 2 + 8 * 0 + 7, &v);
    EXPECT_EQ(fx.sections[0].lowPass, nullptr);
    // Ids below 2 and sections past the count change nothing.
    auto values = [&] {
        std::vector<float> v;
        for (int i = 0; i < 6; i++) {
            const ReverbSection& s = fx.sections[i];
            v.insert(v.end(), {float(s.input), float(s.output), float(s.feedback), float(s.feedForward),
                               float(s.gain), s.chorusRate, s.chorusDepth});
        }
        return v;
    };
    const std::vector<float> before = values();
    alFxParamHdl(&fx, 1, &v);
    alFxParamHdl(&fx, 2 + 8 * 6, &v);
    EXPECT_EQ(values(), before);
}
