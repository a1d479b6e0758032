// The PC voice interface: the spatial mix, the appended sound-effect trace, the bank parse into the
// sample caches with its lines and the authored-mix lift, and the voices on SDL's dummy device (delay,
// stealing, release, the legacy and the interpolating mix). The parse and the switches are read once per
// run, so each scenario runs in a fresh process and prints what it saw.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "formats/audio_format.h"
#include "platform/audio/audio_config.h"
#include "platform/audio/audio_voice.h"
#include "platform/rom/rom.h"
#include "platform/sdl/platform_sdl.h"
#include "support/temp_dir.h"
#include "tools/fixture/fixture_audio.h"
#include "support/fresh_process.h"

using namespace fixture;

namespace {

using testsupport::runFresh;

constexpr uint32_t kWaveData = 0x1000;

// A small image holding raw samples at wave-data offsets; lent to the parse through g_romData.
struct TestImage {
    std::vector<uint8_t> bytes = std::vector<uint8_t>(0x10000, 0);
    void samples(uint32_t offset, const std::vector<int16_t>& s) {
        for (size_t i = 0; i < s.size(); i++) bigendian::write16(bytes.data() + kWaveData + offset + 2 * i, uint16_t(s[i]));
    }
    void lend() {
        g_romData = bytes.data();
        g_romSize = uint32_t(bytes.size());
    }
};

FxSound rawSound(uint32_t offset, int32_t samples, std::optional<FxLoop> loop = std::nullopt) {
    FxSound s;
    s.waveTable = FxWaveTable{offset, 2 * samples, audiofmt::kWaveTypeRaw16, loop, std::nullopt};
    return s;
}

std::vector<uint8_t> bankOf(std::vector<FxInstrument> instruments) {
    FxBank bank;
    bank.instruments = std::move(instruments);
    FxBankFile file;
    file.banks = {bank};
    return fxBankFileBytes(file);
}

void parse(const std::vector<uint8_t>& file) { portAudioParseBankFile(file.data(), uint32_t(file.size()), kWaveData); }

void printSamples(const char* name, const PortAudioSample& s) {
    std::fprintf(stderr, "%s", name);
    for (uint32_t i = 0; i < s.count; i++) std::fprintf(stderr, " %d", s.data[i]);
    std::fprintf(stderr, "\n");
}

} // namespace

TEST(SpatialMix, AttenuationAndPanFromTheListener) {
    const float saved[4] = {g_pcCamX, g_pcCamY, g_pcCamZ, g_pcCamYaw};
    g_pcCamX = 0.0f;
    g_pcCamY = 50.0f;
    g_pcCamZ = -400.0f;
    g_pcCamYaw = 0.0f;
    struct Case {
        float x, y, z;
        float atten, pan;
    };
    const Case cases[] = {
        {0.0f, 50.0f, -400.0f, 1.0f, 64.0f},      // at the listener
        {0.5f, 50.0f, -400.0f, 1.0f, 64.0f},      // d <= 1
        {300.0f, 50.0f, -400.0f, 1.0f, 127.0f},   // along +x
        {-300.0f, 50.0f, -400.0f, 1.0f, 1.0f},    // along -x
        {0.0f, 50.0f, 100.0f, 1.0f, 64.0f},       // straight ahead at 500: no loss yet
        {0.0f, 50.0f, 7350.0f, 0.5f, 64.0f},      // d = 7,750: half
        {15000.0f, 50.0f, -400.0f, 0.0f, 127.0f}, // d = 15,000: silent
        {0.0f, 50.0f, -40000.0f, 0.0f, 64.0f},    // beyond: still 0
    };
    for (const Case& c : cases) {
        float atten = -1.0f, pan = -1.0f;
        portAudioComputeSpatialMix(c.x, c.y, c.z, &atten, &pan);
        EXPECT_FLOAT_EQ(atten, c.atten) << c.x << " " << c.z;
        EXPECT_FLOAT_EQ(pan, c.pan) << c.x << " " << c.z;
    }
    // Turned a quarter (yaw pi/2): +z, not +x, is now the full right.
    g_pcCamYaw = -1.57079637f;
    float pan = 0.0f;
    portAudioComputeSpatialMix(0.0f, 50.0f, -100.0f, nullptr, &pan);
    EXPECT_NEAR(pan, 127.0f, 1e-3);
    portAudioComputeSpatialMix(0.0f, 0.0f, 0.0f, nullptr, nullptr);
    g_pcCamX = saved[0];
    g_pcCamY = saved[1];
    g_pcCamZ = saved[2];
    g_pcCamYaw = saved[3];
}

namespace {

std::string s_voiceTracePath;

void traceAppends() {
    setenv("HALVO_SFX_TRACE_JSONL", s_voiceTracePath.c_str(), 1);
    portAudioTraceSfxJson("{\"event\":\"a\",\"n\":%d}", 1);
    portAudioTraceSfxJson(nullptr);
    portAudioTraceSfxJson("{\"event\":\"b\"}");
    std::fprintf(stderr, "%s", testsupport::readFile(s_voiceTracePath).c_str());
}

void traceEmptyWritesNothing() {
    setenv("HALVO_SFX_TRACE_JSONL", "", 1);
    portAudioTraceSfxJson("{\"event\":\"a\"}");
    // The switch is read once: naming a file afterwards changes nothing.
    setenv("HALVO_SFX_TRACE_JSONL", s_voiceTracePath.c_str(), 1);
    portAudioTraceSfxJson("{\"event\":\"b\"}");
    std::fprintf(stderr, "exists=%d\n", int(std::filesystem::exists(s_voiceTracePath)));
}

} // namespace

TEST(SfxTraceDeathTest, AnExistingFileIsAppendedToAndAnEmptySwitchWritesNothing) {
    testsupport::TempDir dir;
    s_voiceTracePath = (dir / "sfx.jsonl").string();
    ASSERT_TRUE(testsupport::writeFile(s_voiceTracePath, "{\"event\":\"old\"}\n"));
    runFresh(traceAppends, "^\\{\"event\":\"old\"\\}\n\\{\"event\":\"a\",\"n\":1\\}\n\\{\"event\":\"b\"\\}\n$");
    s_voiceTracePath = (dir / "never.jsonl").string();
    runFresh(traceEmptyWritesNothing, "^exists=0\n$");
}

namespace {

// 600 sounds: peaks 100, 10 and 600, then copies of the third. The instrument bank after it: a raw
// sound with a keymap, an ADPCM sound without one, a raw sound.
void parseBothBanks() {
    setenv("HALVO_SFX_AUTHORED_MIX", "0", 1);
    TestImage img;
    img.samples(0x00, {100, -50, 3, 7});
    img.samples(0x10, {10, -3});
    img.samples(0x20, {600, 1});
    img.samples(0x30, {5, 6});
    uint8_t* frame = img.bytes.data() + kWaveData + 0x40;
    frame[0] = 0x20; // shift 2, predictor 0
    const uint8_t codes[8] = {0x89, 0xAB, 0xCD, 0xEF, 0x01, 0x23, 0x45, 0x67};
    std::memcpy(frame + 1, codes, 8);
    img.lend();

    FxInstrument sfx;
    sfx.sounds = {rawSound(0x00, 4), rawSound(0x10, 2), rawSound(0x20, 2)};
    while (sfx.sounds.size() < 600) sfx.sounds.push_back(sfx.sounds[2]);
    FxInstrument first, second;
    first.sounds = {rawSound(0x30, 2, FxLoop{0, 2, 1, {}})};
    first.sounds[0].keyMap = FxKeyMap{1, 2, 3, 4, 5, -6};
    first.sounds[0].samplePan = 0x40;
    first.sounds[0].sampleVolume = 0x7F;
    FxSound adpcm;
    adpcm.keyMap.reset();
    adpcm.waveTable = FxWaveTable{0x40, 9, audiofmt::kWaveTypeAdpcm, std::nullopt, FxBook{2, 1, {}}};
    // A wave table needs 20 bytes of file after it: the loop record that follows gives the last one room.
    second.sounds = {adpcm, rawSound(0x00, 4, FxLoop{0, 4, 0, {}})};

    testing::internal::CaptureStdout();
    parse(bankOf({sfx}));
    parse(bankOf({first, second}));
    std::fprintf(stderr, "%s", testing::internal::GetCapturedStdout().c_str());
    std::fprintf(stderr, "count %d parsed %d %d\n", s_sfxSampleCount, int(s_sfxBankParsed), int(s_instBankParsed));
    printSamples("s0", s_sfxSamples[0]);
    printSamples("s1", s_sfxSamples[1]);
    printSamples("s511", s_sfxSamples[511]);
    const PortAudioInstrumentSound& k = s_instruments[0].sounds[0];
    std::fprintf(stderr, "i0 %d key %u %u %u %u %u %d pv %04x loop %d %u %u\n", s_instruments[0].soundCount,
                 k.keyBase, k.keyMin, k.keyMax, k.velocityMin, k.velocityMax, k.detune, k.panVolume,
                 k.sample.loopEnabled, k.sample.loopStart, k.sample.loopEnd);
    const PortAudioInstrumentSound& a = s_instruments[1].sounds[0];
    std::fprintf(stderr, "i1 %d key %u %u %u adpcm %u %d %d %d\n", s_instruments[1].soundCount, a.keyBase, a.keyMin,
                 a.keyMax, a.sample.count, a.sample.data[0], a.sample.data[8], a.sample.data[15]);
    printSamples("i1s1", s_instruments[1].sounds[1].sample);
}

void invalidBankCount() {
    testing::internal::CaptureStdout();
    const std::vector<uint8_t> file = {0, 0, 0, 17, 0, 0, 0, 8, 0, 0, 0, 0};
    g_romData = nullptr;
    parse(file);
    TestImage img;
    img.lend();
    parse(file);
    std::fprintf(stderr, "%scount %d parsed %d\n", testing::internal::GetCapturedStdout().c_str(), s_sfxSampleCount,
                 int(s_sfxBankParsed));
}

// Sound 0 lies outside the announced length; sound 1's samples leave the image; sound 2 has no
// samples; sound 3 is good; the fifth entry is past the file.
void badSounds() {
    TestImage img;
    img.samples(0x00, {1, 2});
    img.lend();
    FxInstrument sfx;
    sfx.sounds = {rawSound(0, 2), rawSound(0xFFFF00, 2), rawSound(0, 0), rawSound(0, 2)};
    std::vector<uint8_t> file = bankOf({sfx});
    // The instrument moves to the end of the file, announcing five sounds with room for four entries.
    const uint32_t bank = bigendian::read32(file.data() + audiofmt::fileBankOffset(0));
    const uint32_t inst = bigendian::read32(file.data() + bank + audiofmt::bankInstOffset(0));
    const uint32_t moved = uint32_t(file.size());
    file.insert(file.end(), file.begin() + inst, file.begin() + inst + audiofmt::instSoundOffset(4));
    file.resize(file.size() + 2);
    bigendian::write32(file.data() + bank + audiofmt::bankInstOffset(0), moved);
    bigendian::write16(file.data() + moved + audiofmt::kInstSoundCount, 5);
    bigendian::write32(file.data() + moved + audiofmt::instSoundOffset(0), uint32_t(file.size()) - 4);
    testing::internal::CaptureStdout();
    portAudioParseBankFile(file.data(), uint32_t(file.size()), kWaveData);
    std::fprintf(stderr, "%s", testing::internal::GetCapturedStdout().c_str());
    std::fprintf(stderr, "%d %d %d\n", s_sfxSamples[1].data != nullptr, s_sfxSamples[2].data != nullptr,
                 s_sfxSamples[3].data != nullptr);
}

} // namespace

TEST(BankParseDeathTest, AtMost512SoundsDecodeAndQuietRawSamplesAreLifted) {
    runFresh(parseBothBanks,
             "^\\[AUDIO\\] SFX bank: 1 instruments, sampleRate=22050\n"
             "\\[AUDIO\\] First instrument: 600 sounds\n"
             "\\[AUDIO\\] Decoded 512 / 512 SFX samples \\(rate=22050\\)\n"
             "\\[MUSIC\\] Instrument bank: 2 instruments, sampleRate=22050\n"
             "\\[MUSIC\\] Parsed 3 total instrument sounds across 2 instruments\n"
             "count 512 parsed 1 1\n"
             "s0 12000 -6000 360 840\n"   // peak 100: x 120
             "s1 5120 -1536\n"            // peak 10: x 512
             "s511 600 1\n"               // peak 600: as authored
             "i0 1 key 5 3 4 1 2 -6 pv 407f loop 1 0 2\n"
             "i1 2 key 60 0 127 adpcm 16 -32 0 28\n" // codes -8..7 shifted by 2; no keymap: the defaults
             "i1s1 100 -50 3 7\n$");                 // the instrument bank is not lifted
}

TEST(BankParseDeathTest, ABankCountOf17IsRefusedAndNoImageStopsTheParse) {
    runFresh(invalidBankCount, "^\\[AUDIO\\] No ROM data, cannot parse bank\n"
                               "\\[AUDIO\\] Invalid bankCount=17, skipping\n"
                               "count 0 parsed 0\n$");
}

TEST(BankParseDeathTest, BadSoundsAreSkippedWithTheirLines) {
    runFresh(badSounds, "^\\[AUDIO\\] SFX bank: 1 instruments, sampleRate=22050\n"
                        "\\[AUDIO\\] First instrument: 5 sounds\n"
                        "\\[AUDIO\\]   Sound 0: invalid offset 0x[0-9a-f]+\n"
                        "\\[AUDIO\\]   Sound 1: sample data out of ROM bounds\n"
                        "\\[AUDIO\\]   Sound 4: soundOffsets\\[\\] entry out of bounds\n"
                        "\\[AUDIO\\] Decoded 1 / 5 SFX samples \\(rate=22050\\)\n"
                        "0 0 1\n$");
}

namespace {

int s_stolen = -1;
int32_t testFrame() { return 7; }
void noteStolen(int32_t voice) { s_stolen = voice; }

// The device on SDL's dummy driver and a bank of: a long constant 1,000; ten samples whose loop lies
// past them; eight samples 0, 100 ... 700 looped over 2-6.
void openDeviceAndParse() {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("HALVO_MUTE", "1", 1);
    unsetenv("HALVO_AUDIO");
    unsetenv("HALVO_ENABLE_AUDIO");
    static TestImage img;
    img.samples(0, std::vector<int16_t>(4000, 1000));
    img.samples(0x2000, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    img.samples(0x2100, {0, 100, 200, 300, 400, 500, 600, 700});
    img.lend();
    FxInstrument sfx;
    sfx.sounds = {rawSound(0, 4000), rawSound(0x2000, 10, FxLoop{20, 30, 1, {}}),
                  rawSound(0x2100, 8, FxLoop{2, 6, 0xFFFFFFFF, {}})};
    testing::internal::CaptureStdout();
    portAudioInit();
    parse(bankOf({sfx}));
    testing::internal::GetCapturedStdout();
    static const PortAudioGameHooks kHooks = {testFrame, noteStolen};
    portAudioSetGameHooks(&kHooks);
}

std::vector<int16_t> mixFrame(int32_t samples) {
    std::vector<int16_t> out(size_t(2 * samples), 0);
    portAudioMixSfxIntoBuffer(out.data(), samples);
    return out;
}

int firstNonZero(const std::vector<int16_t>& frame) {
    for (size_t i = 0; i < frame.size(); i += 2)
        if (frame[i] != 0) return int(i / 2);
    return -1;
}

void legacyVoices() {
    setenv("HALVO_SFX_MIX_LEGACY", "1", 1);
    openDeviceAndParse();
    std::fprintf(stderr, "ready %d\n", portAudioIsReady());

    // A delay of 1,000 samples: nothing in the first 736-sample frame, sound from 264 in the second.
    const int delayed = portAudioPlaySoundDelayed(0, 1.0f, 64.0f, 1.0f, 1000);
    const int before = firstNonZero(mixFrame(736));
    const std::vector<int16_t> second = mixFrame(736);
    std::fprintf(stderr, "delay voice %d first %d then %d at %d (%d %d)\n", delayed, before, firstNonZero(second),
                 264, second[2 * 264], second[2 * 264 + 1]);
    portAudioStopAll();

    // 24 voices, voice 7 at 1.5 x pitch; after a frame the 25th start takes voice 7.
    for (int i = 0; i < PORT_AUDIO_VOICES; i++) portAudioPlaySound(0, 1.0f, 64.0f, i == 7 ? 1.5f : 1.0f);
    mixFrame(736);
    const int taken = portAudioPlaySound(0, 1.0f, 64.0f, 1.0f);
    std::fprintf(stderr, "steal %d told %d\n", taken, s_stolen);

    // A release of 0 stops at once; of 1 us, after one sample of ramp.
    portAudioReleaseVoice(3, 0);
    portAudioReleaseVoice(4, 1);
    std::fprintf(stderr, "release %d %d", portAudioVoiceIsActive(3), portAudioVoiceIsActive(4));
    mixFrame(16);
    std::fprintf(stderr, " %d\n", portAudioVoiceIsActive(4));
    portAudioStopAll();

    // The loop starts past the ten samples: the voice plays them, then ends.
    PortAudioSfxMixStats before2{}, after{};
    portAudioGetSfxMixStats(&before2);
    const int v = portAudioPlaySound(1, 1.0f, 0.0f, 1.0f);
    const std::vector<int16_t> out = mixFrame(16);
    portAudioGetSfxMixStats(&after);
    std::fprintf(stderr, "legacy %d:", portAudioVoiceIsActive(v));
    for (int i = 0; i < 12; i++) std::fprintf(stderr, " %d", out[size_t(2 * i)]);
    std::fprintf(stderr, " stops %u starts %u\n", after.voiceStops - before2.voiceStops,
                 after.voiceStarts - before2.voiceStarts);
}

void interpolatingVoices() {
    openDeviceAndParse();
    const int v = portAudioPlaySound(2, 1.0f, 0.0f, 0.5f);
    const std::vector<int16_t> out = mixFrame(24);
    std::fprintf(stderr, "normal %d:", portAudioVoiceIsActive(v));
    for (int i = 0; i < 20; i++) std::fprintf(stderr, " %d", out[size_t(2 * i)]);
    std::fprintf(stderr, "\n");
    PortAudioSfxMixStats st{};
    portAudioGetSfxMixStats(&st);
    std::fprintf(stderr, "stats %u %u %u %u %u %u %u %u\n", st.mixCalls, st.voiceStarts, st.voiceStops,
                 st.activeVoices, st.activeVoiceFrames, st.sampleFrames, st.peakDelta, st.peakDeltaMax);
    // Not a voice, or no start options: nothing changes, nothing fails.
    portAudioStopVoice(24);
    portAudioUpdateVoicePitch(-1, 2.0f);
    std::fprintf(stderr, "bad %d %d\n", portAudioPlaySfxDetailed(3, nullptr), portAudioPlaySfxDetailed(-1, nullptr));
    // Shutdown frees the decoded sound effects; the next open starts the counters afresh.
    portAudioShutdown();
    std::fprintf(stderr, "after shutdown %d %d", s_sfxSamples[0].data != nullptr, portAudioIsReady());
    testing::internal::CaptureStdout();
    portAudioInit();
    testing::internal::GetCapturedStdout();
    portAudioGetSfxMixStats(&st);
    std::fprintf(stderr, " reopened %u %u\n", st.mixCalls, st.voiceStarts);
}

} // namespace

TEST(PcVoicesDeathTest, DelayStealReleaseAndTheLegacyLoopPastTheSamples) {
    runFresh(legacyVoices, "^ready 1\n"
                           "delay voice 0 first -1 then 264 at 264 \\(496 503\\)\n"
                           "steal 7 told 7\n"
                           "release 0 1 0\n"
                           "legacy 0: 1 2 3 4 5 6 7 8 9 10 0 0 stops 1 starts 1\n$");
}

TEST(PcVoicesDeathTest, TheNormalMixInterpolatesAndWrapsItsLoop) {
    // Half a sample a step: midpoints; past 5.5 the loop end (6) wraps to 2, and the step from 5 reads
    // the loop start's sample as its next.
    runFresh(interpolatingVoices, "^normal 1: 0 50 100 150 200 250 300 350 400 450 500 350 200 250 300 350 400 "
                                  "450 500 350\n"
                                  "stats 1 1 0 1 1 23 500 500\n"
                                  "bad -1 -1\n"
                                  "after shutdown 0 0 reopened 0 0\n$");
}
