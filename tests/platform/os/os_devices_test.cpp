// The audio interface's queue policy on SDL's dummy audio device, and the console's device answers.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/audio/audio_config.h"
#include "platform/config/config.h"
#include "platform/os/os_devices.h"
#include "support/switches.h"

namespace {

// One paused device for the whole run: the dummy driver then never drains the queue, so the
// queued byte count is exactly what the test put there.
class AudioInterface : public testing::Test {
protected:
    static void SetUpTestSuite() {
        // SDL reads this variable when its audio subsystem starts, so it has to be set before
        // portAudioInit.
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        // The mute switch matters only while the device opens: it leaves the device paused, and it
        // is cleared again once portAudioInit has returned. The other two switches are cleared so
        // that a value from the surroundings cannot turn audio off.
        testsupport::setSwitch("HALVO_MUTE", "1");
        testsupport::setSwitch("HALVO_AUDIO", nullptr);
        testsupport::setSwitch("HALVO_ENABLE_AUDIO", nullptr);
        // Another test may have closed SDL's audio under an open device.
        portAudioShutdown();
        portAiReset();
        // The startup lines are printed once per suite, so they are captured here and kept for the
        // test that checks them and for the failure message in SetUp.
        testing::internal::CaptureStdout();
        portAudioInit();
        s_initOutput = testing::internal::GetCapturedStdout();
        testsupport::setSwitch("HALVO_MUTE", nullptr);
    }
    // The dummy driver has room for one open device only.
    static void TearDownTestSuite() {
        portAudioShutdown();
        portAiReset();
    }
    void SetUp() override {
        // A fatal failure here skips the test body, so no test queues onto device 0. The captured
        // startup text is printed to show why the open failed.
        ASSERT_NE(portAudioGetDevice(), 0) << s_initOutput;
        SDL_ClearQueuedAudio(dev());
        // The flag is a global that selects the queue policy. It is reset both before and after
        // each test, so a test that turns it on cannot affect the next one.
        g_deterministic = 0;
    }
    void TearDown() override {
        SDL_ClearQueuedAudio(dev());
        g_deterministic = 0;
    }
    static SDL_AudioDeviceID dev() { return static_cast<SDL_AudioDeviceID>(portAudioGetDevice()); }
    // Replaces the queue's content with exactly this many zero bytes, going straight to SDL so
    // that the policy under test and its statistics are not involved. An ASSERT failing in here
    // returns from this helper only; the calling test carries on.
    static void fillQueue(uint32_t bytes) {
        std::vector<uint8_t> silence(bytes);
        SDL_ClearQueuedAudio(dev());
        ASSERT_EQ(SDL_QueueAudio(dev(), silence.data(), bytes), 0);
        ASSERT_EQ(SDL_GetQueuedAudioSize(dev()), bytes);
    }
    static std::string s_initOutput;
};

std::string AudioInterface::s_initOutput;

} // namespace

TEST_F(AudioInterface, DeviceOpensMutedAndBindsTheQueue) {
    EXPECT_NE(s_initOutput.find("[AUDIO] Starting MUTED (clear HALVO_MUTE or set HALVO_UNMUTE=1 to enable on boot)\n"),
              std::string::npos);
    EXPECT_NE(s_initOutput.find("[AUDIO] Unified device: 22050 Hz, 2 ch, "), std::string::npos);
    // This line comes out of portAudioInit alone: the suite never calls portAiInit, so a
    // successful open binds the queue by itself.
    EXPECT_NE(s_initOutput.find("[AI] Using unified SDL audio device\n"), std::string::npos);
    EXPECT_EQ(portAiGetDevice(), portAudioGetDevice());
    EXPECT_EQ(SDL_GetAudioDeviceStatus(dev()), SDL_AUDIO_PAUSED);
}

TEST_F(AudioInterface, NormalRunsKeepAtMostFiveFramesQueued) {
    // 736-sample frames of 2,944 bytes: the limit is 14,720 bytes.
    struct Case {
        uint32_t queued;
        bool kept;
    };
    // A buffer is kept when the queued bytes plus its own size do not exceed the limit. 11,776 +
    // 2,944 = 14,720 just fits, while 11,777 gives 14,721 and is dropped whole, never cut to fit.
    const std::vector<Case> cases = {{0, true}, {11776, true}, {11777, false}, {14720, false}, {20000, false}};
    static uint8_t frame[AI_DEFAULT_FRAME_BYTES];
    for (const Case& c : cases) {
        fillQueue(c.queued);
        // The drop counter runs on across cases and tests, so only its change is compared.
        const uint32_t droppedBefore = portAiGetDroppedBufferCount();
        // The result is 0 for a dropped buffer too; callers learn of a drop only through the
        // statistics.
        EXPECT_EQ(osAiSetNextBuffer(frame, sizeof frame), 0);
        PortAiStats st{};
        portAiGetStats(&st);
        EXPECT_EQ(st.limit, 14720u) << c.queued;
        EXPECT_EQ(st.queuedBefore, c.queued);
        EXPECT_EQ(st.lastSize, sizeof frame);
        EXPECT_EQ(st.lastQueued, c.kept ? sizeof frame : 0u) << c.queued;
        EXPECT_EQ(st.queuedAfter, c.queued + (c.kept ? sizeof frame : 0u)) << c.queued;
        EXPECT_EQ(SDL_GetQueuedAudioSize(dev()), st.queuedAfter);
        EXPECT_EQ(portAiGetDroppedBufferCount(), droppedBefore + (c.kept ? 0 : 1)) << c.queued;
        EXPECT_EQ(st.droppedBuffers, portAiGetDroppedBufferCount());
        EXPECT_EQ(osAiGetLength(), st.queuedAfter);
    }
}

// The limit is five times the larger of the default frame and the submitted buffer, here 5 * 4,000
// = 20,000. With 16,001 bytes queued the total would be 20,001 and the buffer is dropped; with
// 16,000 it lands exactly on the limit and is kept.
TEST_F(AudioInterface, ABufferLargerThanAFrameSetsTheLimitAndDroppedBytesAddUp) {
    static uint8_t big[4000];
    fillQueue(16001);
    PortAiStats before{};
    portAiGetStats(&before);
    osAiSetNextBuffer(big, sizeof big); // limit 20,000: 16,001 queued leaves too little room
    PortAiStats st{};
    portAiGetStats(&st);
    EXPECT_EQ(st.limit, 20000u);
    EXPECT_EQ(st.lastQueued, 0u);
    EXPECT_EQ(st.droppedBytes, before.droppedBytes + sizeof big);
    fillQueue(16000);
    osAiSetNextBuffer(big, sizeof big);
    portAiGetStats(&st);
    EXPECT_EQ(st.lastQueued, sizeof big);
    EXPECT_EQ(SDL_GetQueuedAudioSize(dev()), 20000u);
}

// In this mode only the bytes already queued are compared with the limit of 11,776, and the new
// buffer's size is left out. 11,775 is below it, so the frame is kept and the queue grows to
// 14,719; 11,776 is not below it, so the frame is dropped.
TEST_F(AudioInterface, DeterministicRunsUseASampleCountedLimitAndReportNoLength) {
    g_deterministic = 1;
    static uint8_t frame[AI_DEFAULT_FRAME_BYTES];
    fillQueue(11775);
    osAiSetNextBuffer(frame, sizeof frame);
    PortAiStats st{};
    portAiGetStats(&st);
    EXPECT_EQ(st.limit, 11776u);
    EXPECT_EQ(st.lastQueued, sizeof frame); // below the limit: kept even though it passes it
    // The length reads 0 although SDL still holds bytes, so the answer does not vary with the real
    // queue.
    EXPECT_EQ(osAiGetLength(), 0u);
    EXPECT_EQ(SDL_GetQueuedAudioSize(dev()), 11775u + sizeof frame);

    fillQueue(11776);
    osAiSetNextBuffer(frame, sizeof frame);
    portAiGetStats(&st);
    EXPECT_EQ(st.lastQueued, 0u);
}

TEST_F(AudioInterface, EmptyBuffersAreNotSubmissions) {
    static uint8_t frame[16];
    fillQueue(100);
    // One real submission first, so the statistics hold nonzero values that a wrongly counted
    // empty buffer would disturb.
    osAiSetNextBuffer(frame, sizeof frame);
    PortAiStats before{};
    portAiGetStats(&before);
    EXPECT_EQ(osAiSetNextBuffer(nullptr, 64), 0);
    EXPECT_EQ(osAiSetNextBuffer(frame, 0), 0);
    PortAiStats after{};
    portAiGetStats(&after);
    // Comparing the whole struct catches a change in any field, including the last size. The queue
    // holds 100 + 16 = 116 bytes, from the real submission alone.
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
    EXPECT_EQ(SDL_GetQueuedAudioSize(dev()), 116u);
    portAiGetStats(nullptr);
}

TEST(AudioInterfaceClosed, WithoutADeviceNothingIsQueuedOrMeasured) {
    // Closes any device left open by an earlier test and resets the queue's state, so the zero
    // drop count below belongs to this test.
    portAudioShutdown();
    portAiReset();
    testsupport::setSwitch("HALVO_AUDIO", "0");
    testing::internal::CaptureStdout();
    portAudioInit();
    portAiInit();
    const std::string out = testing::internal::GetCapturedStdout();
    testsupport::setSwitch("HALVO_AUDIO", nullptr);
    ASSERT_EQ(portAudioGetDevice(), 0);
    EXPECT_NE(out.find("[AUDIO] Disabled via HALVO_AUDIO=0. Unset HALVO_AUDIO to re-enable.\n"), std::string::npos);
    EXPECT_NE(out.find("[AI] No audio device available (audio disabled?)\n"), std::string::npos);
    static uint8_t frame[64];
    EXPECT_EQ(osAiSetNextBuffer(frame, sizeof frame), 0);
    EXPECT_EQ(osAiGetLength(), 0u);
    // A buffer submitted with no device is ignored, not counted as dropped.
    EXPECT_EQ(portAiGetDroppedBufferCount(), 0u);
    EXPECT_EQ(portAiGetDevice(), 0);
}

namespace {
// The child's view of a failed open: its printed lines, then the device and the queue's answers.
[[noreturn]] void openWithAnUnknownDriver() {
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    testsupport::clearSwitches({"HALVO_AUDIO", "HALVO_ENABLE_AUDIO"});
    // EXPECT_EXIT matches only what the child writes to stderr, so stdout is captured here and
    // printed there together with the results.
    testing::internal::CaptureStdout();
    portAudioInit();
    portAiInit(); // the open returns before binding the queue, so the platform's own call does it
    static uint8_t frame[AI_DEFAULT_FRAME_BYTES];
    const int32_t queued = osAiSetNextBuffer(frame, sizeof frame);
    const std::string out = testing::internal::GetCapturedStdout();
    PortAiStats st{};
    portAiGetStats(&st);
    std::fprintf(stderr, "%sdevice=%d ai=%d result=%d stats=%u,%u,%u,%u,%u,%u,%u length=%u\n", out.c_str(),
                 portAudioGetDevice(), portAiGetDevice(), queued, st.queuedBefore, st.queuedAfter, st.limit,
                 st.lastSize, st.lastQueued, st.droppedBuffers, st.droppedBytes, osAiGetLength());
    // The child has to exit by itself with code 0; returning from the statement would fail the
    // death test.
    std::exit(0);
}
} // namespace

TEST(AudioDeviceDeathTest, AnUnknownDriverLeavesAudioOffAndQueuesNothing) {
    // The style is a global flag, so the old value is saved and put back for later death tests.
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe"); // a fresh process: SDL's audio never started
    EXPECT_EXIT(openWithAnUnknownDriver(), testing::ExitedWithCode(0),
                "^\\[AUDIO\\] SDL_InitSubSystem\\(AUDIO\\) failed: Audio target 'no-such-driver' not available\n"
                "\\[AI\\] No audio device available \\(audio disabled\\?\\)\n"
                "device=0 ai=0 result=0 stats=0,0,0,0,0,0,0 length=0\n$");
    GTEST_FLAG_SET(death_test_style, style);
}

TEST(AudioVolumes, SettingsMapToQ15) {
    settingsClearForTest();
    portAudioRegisterConfig();
    struct Case {
        const char* text;
        int q15;
    };
    // Q15 is the volume times 32,768, so 1.0 gives 32,768. 0.00001 gives about 0.33 and becomes 0.
    const std::vector<Case> cases = {{"0.5", 16384}, {"1.0", 32768}, {"0", 0}, {"0.25", 8192}, {"0.00001", 0}};
    for (const Case& c : cases) {
        ASSERT_EQ(configSetValue("Audio.MasterVolume", c.text), 1);
        EXPECT_EQ(portAudioGetMasterVolumeQ15(), c.q15) << c.text;
    }
    configSetValue("Audio.MusicVolume", "0.75");
    configSetValue("Audio.SfxVolume", "0.1");
    EXPECT_EQ(portAudioGetMusicBusVolumeQ15(), 24576);
    // 0.1 * 32,768 = 3,276.8, so 3,277 shows rounding to the nearest value, not truncation.
    EXPECT_EQ(portAudioGetSfxBusVolumeQ15(), 3277);
    settingsResetAllToDefaults();
    settingsClearForTest();
}

TEST(AudioMute, OnlyTheExactTextsStartMuted) {
    struct Case {
        const char* mute;
        const char* unmute;
        int muted;
    };
    // Only HALVO_MUTE "1" or HALVO_UNMUTE "0" mutes. "yes" and "00" do not count, and with neither
    // switch set the sound starts on.
    const std::vector<Case> cases = {{"1", nullptr, 1},   {"yes", nullptr, 0}, {nullptr, "0", 1},
                                     {nullptr, "00", 0},  {"0", "1", 0},       {nullptr, nullptr, 0}};
    for (const Case& c : cases) {
        testsupport::setSwitch("HALVO_MUTE", c.mute);
        testsupport::setSwitch("HALVO_UNMUTE", c.unmute);
        EXPECT_EQ(portAudioShouldStartMuted(), c.muted) << (c.mute ? c.mute : "-") << (c.unmute ? c.unmute : "-");
    }
    testsupport::setSwitch("HALVO_MUTE", nullptr);
    testsupport::setSwitch("HALVO_UNMUTE", nullptr);
}

TEST(ConsoleDevices, AbsentDevicesAnswerAsTheGameNeeds) {
    // Outputs are seeded with nonzero values throughout this test, so reading back 0 proves that
    // the call wrote them.
    uint32_t value = 0xDEADBEEF;
    EXPECT_EQ(osPiReadIo(0x10, &value), 0);
    EXPECT_EQ(value, 0u);
    value = 7;
    EXPECT_EQ(osEPiReadIo(osCartRomInit(), 0x10, &value), 0);
    EXPECT_EQ(value, 0u);
    EXPECT_EQ(osPiReadIo(0x10, nullptr), 0);
    EXPECT_NE(osCartRomInit(), nullptr);
    EXPECT_EQ(osCartRomInit(), osCartRomInit());

    uint32_t counters[OS_DP_COUNTERS] = {1, 2, 3, 4};
    osDpGetCounters(counters);
    for (uint32_t c : counters) EXPECT_EQ(c, 0u);

    uint8_t pattern = 0xF;
    int32_t fileNo = 5, blocks = 9, maxFiles = 3, used = 2;
    EXPECT_EQ(osPfsIsPlug(nullptr, &pattern), 0);
    EXPECT_EQ(pattern, 0);
    EXPECT_EQ(osPfsInitPak(nullptr, nullptr, 0), 1);
    EXPECT_EQ(osPfsFindFile(nullptr, 0, 0, nullptr, nullptr, &fileNo), 1);
    EXPECT_EQ(fileNo, -1);
    // Seeded again because the search above already left -1, which would hide an allocation that
    // wrote nothing.
    fileNo = 5;
    EXPECT_EQ(osPfsAllocateFile(nullptr, 0, 0, nullptr, nullptr, 256, &fileNo), 1);
    EXPECT_EQ(fileNo, -1);
    EXPECT_EQ(osPfsFreeBlocks(nullptr, &blocks), 1);
    EXPECT_EQ(blocks, 0);
    EXPECT_EQ(osPfsNumFiles(nullptr, &maxFiles, &used), 1);
    EXPECT_EQ(maxFiles, 0);
    EXPECT_EQ(used, 0);

    EXPECT_EQ(rmonGetToken(), 1);
    EXPECT_EQ(rmonStatus(), -1);
    EXPECT_EQ(osAiSetFrequency(22050), 22050);
    // Rounds up to a multiple of 64: 1 becomes 64, while 0 and 128 are already multiples and stay
    // as they are.
    EXPECT_EQ(ALIGN64_V2(0), 0u);
    EXPECT_EQ(ALIGN64_V2(1), 64u);
    EXPECT_EQ(ALIGN64_V2(128), 128u);
    EXPECT_EQ(get_csegmentSegmentStart(), 0x80020D90u);
    EXPECT_EQ(get_cdataSegmentRomStart(), 0x21990u);
    EXPECT_EQ(get_cdataSegmentRomEnd(), 0x33590u);

    // One entry is made different from the expected state 1 and slot 0, so the loop shows that the
    // table is really rewritten.
    g_tlbManageEntries[3] = TlbManageEntry{0, 9};
    tlbmanageEstablishManagementTable();
    for (const TlbManageEntry& e : g_tlbManageEntries) EXPECT_TRUE(e.state == 1 && e.slot == 0);
    g_tlbManageEntriesCount = 12;
    tlbmanageResetCurrentEntriesCount();
    EXPECT_EQ(g_tlbManageEntriesCount, 0);
}

namespace {
// _Printf takes a va_list, so this wrapper turns ordinary arguments into one and passes the buffer
// as its second argument.
int32_t printfInto(char* buffer, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int32_t n = _Printf(nullptr, buffer, format, args);
    va_end(args);
    return n;
}
} // namespace

TEST(ConsoleDevices, FormattersStayInsideTheirBounds) {
    char buffer[PRINTF_BUFFER_SIZE + 16];
    // The 16 extra bytes and the '#' fill make a write past PRINTF_BUFFER_SIZE visible.
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(printfInto(buffer, "%s=%d", "lives", 3), 7);
    EXPECT_STREQ(buffer, "lives=3");
    const std::string longText(400, 'x');
    std::memset(buffer, '#', sizeof buffer);
    // The result counts the characters stored, not the 400 the text would need; the last byte
    // inside the bound holds the terminator.
    EXPECT_EQ(printfInto(buffer, "%s", longText.c_str()), static_cast<int32_t>(PRINTF_BUFFER_SIZE - 1));
    EXPECT_EQ(buffer[PRINTF_BUFFER_SIZE - 1], '\0');
    EXPECT_EQ(buffer[PRINTF_BUFFER_SIZE], '#');
    EXPECT_EQ(printfInto(nullptr, "%d", 1), 0);

    EXPECT_EQ(osSyncPrintf("subdraw: no gfxlist!\n"), 21);
    const std::string huge(5000, 'y');
    // Long output is cut here too, and the result is the cut length, 1,023, not 5,000.
    EXPECT_EQ(osSyncPrintf("%s", huge.c_str()), 1023);

    char dst[8] = {};
    // Copies the given count of characters and returns the position just after them, where a next
    // piece would go. The zeroed array already supplies a terminator for the string comparison.
    EXPECT_EQ(proutSprintf(dst, "abcdef", 3), dst + 3);
    EXPECT_STREQ(dst, "abc");
}
