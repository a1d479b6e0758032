// The wave table loader against samples worked out by hand: raw big-endian loads, ADPCM sections, loops
// stitched inside one pull, silence past the data, resets, and wave tables it cannot play as given.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/al/al.h"
#include "platform/mixer/mixer.h"
#include "tests/platform/al/al_wave_fixture.h"

using namespace wavefix;

namespace {

// Drives one load filter directly, without a synthesizer above it. SetUp binds the filter to
// imageDma, start() gives it a wave table, and pull() runs it and records the command count and
// output offset for the test to check. Successive pulls continue the same stream until the filter
// is set up again or reset.
class Loader : public testing::Test {
protected:
    void SetUp() override {
        mixerInit();
        // A fatal failure here keeps the test body from running, so no test goes on without its
        // wave data.
        ASSERT_NE(wave(kRamp), nullptr);
        alLoadNew(&f, imageDma, &heap);
    }
    void start(Wave w) { alLoadParam(&f, AL_FILTER_SET_WAVETABLE, wave(w)); }
    // Pulls n samples at offset 320; returns what the loader left where its output begins.
    std::vector<int16_t> pull(int32_t n) {
        int16_t offset = 320;
        // The filter returns the cursor just past its last command, so the difference from the
        // start is the number of commands used.
        ops = f.head.pull(&f, &offset, n, 0, cmds) - cmds;
        at = offset;
        std::vector<int16_t> s(static_cast<size_t>(n));
        // The offset counts bytes and may have been moved by the pull, so it is read only
        // afterwards and applied to a byte pointer.
        std::memcpy(s.data(), reinterpret_cast<uint8_t*>(zcua.dmem) + offset, size_t(n) * 2);
        return s;
    }
    // Decoded samples in the half-open range from..to, so decoded(0, 56) and decoded(56, 64) would
    // meet without overlap.
    static std::vector<int16_t> decoded(int from, int to) {
        return {adpcmDecoded().begin() + from, adpcmDecoded().begin() + to};
    }
    static std::vector<int16_t> join(std::initializer_list<std::vector<int16_t>> parts) {
        std::vector<int16_t> v;
        for (const auto& p : parts) v.insert(v.end(), p.begin(), p.end());
        return v;
    }

    AudioHeap heap{};
    LoadFilter f{};
    MixerCmd cmds[512];
    long ops = 0;
    int16_t at = 0;
};

// Indices at or past kRampSamples give 0, the silence expected after the data.
std::vector<int16_t> rampFrom(int first, int count) {
    std::vector<int16_t> v;
    for (int i = first; i < first + count; i++) v.push_back(i < kRampSamples ? ramp(i) : 0);
    return v;
}

std::vector<int16_t> zeros(int n) { return std::vector<int16_t>(size_t(n), 0); }

} // namespace

TEST_F(Loader, RawSamplesLoadSwappedThenSilencePastTheData) {
    start(kRamp);
    EXPECT_EQ(f.head.pull, alRaw16Pull);
    EXPECT_EQ(pull(160), rampFrom(0, 160));
    EXPECT_EQ(ops, 2) << "set buffer and the swapping load";
    EXPECT_EQ(at, 320);
    EXPECT_EQ(pull(160), rampFrom(160, 160));
    // 80 samples are left: they load, the rest is cleared.
    EXPECT_EQ(pull(160), join({rampFrom(320, 80), zeros(80)}));
    EXPECT_EQ(ops, 3);
    // The position moves by the full 160 requested, although only 80 samples of the last pull were
    // real.
    EXPECT_EQ(f.sample, 480);
    // Wholly past the end: nothing is fetched, the sample position stays.
    EXPECT_EQ(pull(32), zeros(32));
    EXPECT_EQ(ops, 1);
    EXPECT_EQ(f.sample, 480);
    // Unlike the sample position, the address moves on even for the silent pull: 3 x 320 bytes
    // plus 64 makes 1024.
    EXPECT_EQ(f.memin, kWaveData + 1024);
}

TEST_F(Loader, AdpcmLoopShorterThanAPullIsStitchedAndItsCountDropsPerSection) {
    start(kAdpcmOnce);
    EXPECT_EQ(f.head.pull, alAdpcmPull);
    EXPECT_EQ(f.bookSize, 64);
    // 56 to the loop end, then the 40-sample loop (its first 16 from the loop state), then 4 more.
    EXPECT_EQ(pull(100), join({decoded(0, 56), decoded(16, 56), decoded(16, 20)}));
    EXPECT_EQ(at, 352) << "after the 16 samples of history";
    EXPECT_EQ(f.loopCount, 0) << "count 1 dropped once, at the second section";
    EXPECT_EQ(f.sample, 20);
    // Sample 20 is 4 into its 16-sample frame, so the next pull has to decode that frame again and
    // skip 4.
    EXPECT_EQ(f.framePos, 4);
    // The loop is spent: the voice runs on to the end of the data, then silence.
    EXPECT_EQ(pull(100), join({decoded(20, 64), zeros(56)}));
    EXPECT_EQ(at, 328) << "after the four samples of the frame already played";
    EXPECT_EQ(f.framePos, 0);

    // A loop for ever stitches again and again and never counts.
    alLoadNew(&f, imageDma, &heap);
    start(kAdpcmForever);
    EXPECT_EQ(pull(100), join({decoded(0, 56), decoded(16, 56), decoded(16, 20)}));
    // 36 samples to the loop end, a whole loop of 40, then 24 more from sample 16, which leaves
    // the position at 40.
    EXPECT_EQ(pull(100), join({decoded(20, 56), decoded(16, 56), decoded(16, 40)}));
    EXPECT_EQ(f.loopCount, -1);
    EXPECT_EQ(f.sample, 40);
    EXPECT_EQ(f.framePos, 8);
    // Reaching sample 40 takes three frames of 16 samples, and each frame is 9 bytes: 27.
    EXPECT_EQ(f.memin, kWaveData + kAdpcmOffset + 27);
}

TEST_F(Loader, PullsInAnyStepsJoinIntoTheWaveTablesOneStream) {
    struct Case {
        const char* what;
        Wave wave;
        std::vector<int32_t> pulls;
        std::vector<int16_t> stream;
        int32_t loopCount; // after the pulls
    };
    // The pulls of each case add up to its stream's length: 60 + 60 = 50 + 70, and 23 + 9 + 32 =
    // 64. The 23 stops 7 samples into the second frame, and the 9 finishes that frame.
    const std::vector<Case> cases = {
        {"raw, loop count 1: the loop plays once, then the data runs on", kRampOnce, {60, 60},
         join({rampFrom(0, 50), rampFrom(10, 70)}), 0},
        {"ADPCM in uneven pulls, one ending inside a frame", kAdpcmPlain, {23, 9, 32}, decoded(0, 64), 0},
    };
    for (const Case& c : cases) {
        // A fresh filter for each case, because setting a wave table alone would carry over the
        // frame position of the case before.
        alLoadNew(&f, imageDma, &heap);
        start(c.wave);
        std::vector<int16_t> got;
        for (int32_t n : c.pulls) {
            const std::vector<int16_t> part = pull(n);
            got.insert(got.end(), part.begin(), part.end());
        }
        EXPECT_EQ(got, c.stream) << c.what;
        EXPECT_EQ(f.loopCount, c.loopCount) << c.what;
    }
}

TEST_F(Loader, PlainAdpcmPastTheEndGivesSamplesThenZerosAndFramePositionZero) {
    start(kAdpcmPlain);
    EXPECT_EQ(pull(50), decoded(0, 50));
    EXPECT_EQ(ops, 5) << "codebook, fetch (two), decode (two)";
    EXPECT_EQ(f.framePos, 2);
    // 14 samples are left in the last frame; nothing more is fetched.
    EXPECT_EQ(pull(50), join({decoded(50, 64), zeros(36)}));
    EXPECT_EQ(f.framePos, 0);
    EXPECT_EQ(pull(40), zeros(40));
    // With no decoding there is no history to step over, so the output begins at the offset passed
    // in.
    EXPECT_EQ(at, 320);
}

TEST_F(Loader, LoopedRawSectionAtAMisalignedAddressLandsInPlace) {
    start(kOddLooped);
    // The loop covers samples 10 to 49, so the 100 samples split into 50, 40 and 10.
    std::vector<int16_t> want;
    for (int i = 0; i < 50; i++) want.push_back(odd(i));
    for (int i = 10; i < 50; i++) want.push_back(odd(i));
    for (int i = 10; i < 20; i++) want.push_back(odd(i));
    EXPECT_EQ(pull(100), want);
    EXPECT_EQ(at, 322) << "the fetched address is 2 bytes past a multiple of 8";
    EXPECT_EQ(ops, 2 + 3 + 3) << "each looped section: set buffer, load and a move into place";
    EXPECT_EQ(f.sample, 20);
    // The address follows the loop back to its position: 20 samples of 2 bytes are 40.
    EXPECT_EQ(f.memin, kWaveData + kOddOffset + 40);
}

TEST_F(Loader, ResetRestoresTheLoopCountAndSettingAWaveTableKeepsTheFramePosition) {
    start(kAdpcmOnce);
    // Kept for comparison: the same pull after a reset must give the same samples, including the
    // one repeat of the loop.
    const std::vector<int16_t> first = pull(100);
    ASSERT_EQ(f.loopCount, 0);
    alLoadParam(&f, AL_FILTER_RESET, nullptr);
    EXPECT_EQ(f.loopCount, 1);
    EXPECT_EQ(f.sample, 0);
    EXPECT_EQ(f.framePos, 0);
    EXPECT_EQ(f.first, 1);
    EXPECT_EQ(f.memin, kWaveData + kAdpcmOffset);
    EXPECT_EQ(pull(100), first) << "the loop plays its count again";

    ASSERT_EQ(f.framePos, 4);
    start(kAdpcmPlain);
    EXPECT_EQ(f.sample, 0);
    EXPECT_EQ(f.framePos, 4) << "only a reset clears it";

    alLoadParam(&f, AL_FILTER_SET_WAVETABLE, nullptr);
    EXPECT_EQ(f.memin, 0u);
    EXPECT_EQ(f.loopEnd, 0);
    EXPECT_EQ(pull(16), zeros(16)) << "no wave table: silence";
}

TEST_F(Loader, WaveTablesThatCannotPlayAsGivenAreSilentOrUnloopedAndCounted) {
    LoadFaultStats before{}, after{};
    // The counters outlive a single filter, so the test compares differences and does not rely on
    // their starting values.
    native_alLoadGetFaultStats(&before);
    testing::internal::CaptureStderr();

    start(kLoopEndsAtStart);
    EXPECT_EQ(f.loopCount, 0);
    std::vector<int16_t> straight;
    // 80 samples are the whole 160 bytes of data, so a jump back at sample 50 would show up in the
    // comparison.
    for (int i = 0; i < 80; i++) straight.push_back(odd(i));
    EXPECT_EQ(pull(80), straight) << "played as no loop";
    alLoadParam(&f, AL_FILTER_RESET, nullptr);
    EXPECT_EQ(f.loopCount, 0) << "a reset does not bring the bad loop back";

    alLoadNew(&f, imageDma, &heap);
    start(kLoopPastData);
    EXPECT_EQ(f.loopCount, 0);
    EXPECT_EQ(pull(80), join({decoded(0, 64), zeros(16)}));

    // The decoder's table holds 256 bytes: a larger codebook plays nothing.
    for (int16_t& v : zcua.dmem) v = 0x5555;
    alLoadNew(&f, imageDma, &heap);
    start(kBigBook);
    EXPECT_EQ(f.bookSize, 512);
    EXPECT_EQ(pull(100), zeros(100));

    // A fetch that returns no address loads silence in place of stale bytes.
    for (int16_t& v : zcua.dmem) v = 0x5555;
    alLoadNew(&f, nothingDma, &heap);
    start(kRamp);
    EXPECT_EQ(pull(100), zeros(100));

    testing::internal::GetCapturedStderr();
    native_alLoadGetFaultStats(&after);
    // One for each of the two bad tables; the reset and the pulls in between add nothing.
    EXPECT_EQ(after.badLoops - before.badLoops, 2u);
    EXPECT_EQ(after.oversizedBooks - before.oversizedBooks, 1u);
    EXPECT_EQ(after.nullFetches - before.nullFetches, 1u);
}

namespace {

// A fresh process: two bad loops, two oversized codebooks and two empty fetches each give one line.
[[noreturn]] void faultLinesOncePerKind() {
    mixerInit();
    AudioHeap heap{};
    LoadFilter f{};
    MixerCmd cmds[64];
    std::fprintf(stderr, "start\n");
    // The second round repeats every fault, so a line printed more than once per kind would break
    // the expected text.
    for (int round = 0; round < 2; round++) {
        alLoadNew(&f, imageDma, &heap);
        alLoadParam(&f, AL_FILTER_SET_WAVETABLE, wave(kLoopEndsAtStart));
        // The codebook is reported as the table is set, without a pull; the empty fetch below
        // shows up only when samples are pulled.
        alLoadParam(&f, AL_FILTER_SET_WAVETABLE, wave(kBigBook));
        alLoadNew(&f, nothingDma, &heap);
        alLoadParam(&f, AL_FILTER_SET_WAVETABLE, wave(kRamp));
        int16_t offset = 320;
        f.head.pull(&f, &offset, 16, 0, cmds);
    }
    std::exit(0);
}

} // namespace

TEST(LoaderDeathTest, TheFirstFaultOfEachKindIsReportedOnceNamingTheWaveTable) {
    const std::string style = GTEST_FLAG_GET(death_test_style);
    // This style runs the test binary anew for the child. A plain fork would inherit the reports
    // already made by earlier tests, and the expected lines would be missing.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The anchors at both ends make the pattern cover the child's entire error output, so any
    // extra line fails the test.
    EXPECT_EXIT(faultLinesOncePerKind(), testing::ExitedWithCode(0),
                "^start\n"
                "\\[AUDIO\\] Wave table at 0x1322: loop 50 to 50 lies outside its 160 bytes or ends before it "
                "starts; played without the loop \\(further bad loops are only counted\\)\n"
                "\\[AUDIO\\] Wave table at 0x1400: its codebook of 512 bytes is larger than the decoder's 256; it "
                "plays nothing \\(further ones are only counted\\)\n"
                "\\[AUDIO\\] Wave table at 0x1000: the sample fetch at 0x1000 returned no data; silence is loaded "
                "instead \\(further ones are only counted\\)\n$");
    // The flag is global to the test program, so the saved style is put back for later tests.
    GTEST_FLAG_SET(death_test_style, style);
}
