// The raw PCM dumps: how many buffers each takes, which buffers count, the file closed at its limit or
// by the shutdown, and a file that cannot be opened.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/diag/diag.h"
#include "platform/fs/run_outputs.h"
#include "support/switches.h"
#include "support/temp_dir.h"
#include "support/text_lines.h"

namespace fs = std::filesystem;

namespace {

using testsupport::readFile;
using testsupport::setSwitch;
using testsupport::TempDir;

// Runs both dump writers through one table, so a test body takes its switch names, its message
// label and its function from a row. A test names a file in its own temporary folder, feeds
// numbered four-byte buffers to the writer, then compares standard error and the file's bytes with
// what it expects. The writers keep state between calls, so a pass over a new row or case calls
// fresh() first and sets its switches afterwards, since fresh() clears them. The shutdown test
// calls both writers directly because it needs a different limit for each.
struct Dump {
    const char* label;
    const char* file;   // its file switch
    const char* frames; // its frame-count switch
    void (*write)(const void*, uint32_t);
};

// The labels are part of the expected messages, as in "[TRACE] Music audio dump complete (2
// frames)", so they must match the writers' wording.
const Dump kDumps[] = {
    {"Audio", "HALVO_AUDIO_DUMP", "HALVO_AUDIO_DUMP_FRAMES", portAudioDump},
    {"Music audio", "HALVO_MUSIC_AUDIO_DUMP", "HALVO_MUSIC_AUDIO_DUMP_FRAMES", portMusicAudioDump},
};

constexpr const char* kAudioDumpSwitches[] = {"HALVO_AUDIO_DUMP", "HALVO_AUDIO_DUMP_FRAMES", "HALVO_MUSIC_AUDIO_DUMP",
                                     "HALVO_MUSIC_AUDIO_DUMP_FRAMES"};

class AudioDump : public testing::Test {
protected:
    void SetUp() override { fresh(); }
    void TearDown() override { fresh(); }
    // Static and free of test state, so the loops can call it between cases as well as SetUp and
    // TearDown. The run-output reset matters because a failed open in one pass would otherwise
    // still show in platformOutputsFailed() later.
    static void fresh() {
        traceReset();
        testsupport::clearSwitches(kAudioDumpSwitches);
        platformRunOutputsReset();
    }
    std::string path(const char* name) const { return (dir_ / name).string(); }

    TempDir dir_;
};

// One stereo sample frame per buffer, its bytes numbered so the file shows the order.
struct Buffer {
    uint8_t bytes[4];
};
// The casts wrap at 256, so numbered(254) holds 254, 255, 0, 1. Long runs therefore repeat their
// bytes.
Buffer numbered(int n) { return {{uint8_t(n), uint8_t(n + 1), uint8_t(n + 2), uint8_t(n + 3)}}; }

// Leading digits are enough for a count: "12x" gives 12 without a warning, while "abc" has none
// and falls back to 300 with one. The accepted range is 1 to 100000, tested at both ends and one
// step outside each.
TEST_F(AudioDump, TheFrameCountIsReadWithItsBoundsAndTheFileTakesThatManyBuffers) {
    const struct {
        const char* value; // null: unset
        int frames;
        bool warns;
    } cases[] = {
        {nullptr, 300, false}, {"", 300, false},  {"0", 300, true},          {"100001", 300, true}, {"abc", 300, true},
        {"-5", 300, true},     {"12x", 12, false}, {"100000", 100000, false}, {"1", 1, false},
    };
    for (const Dump& d : kDumps) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(d.label) + ", " + (c.value ? std::string("\"") + c.value + "\"" : "unset"));
            fresh();
            const std::string file = path("dump.pcm");
            setSwitch(d.file, file.c_str());
            setSwitch(d.frames, c.value);

            const std::string label = std::string("[TRACE] ") + d.label, count = std::to_string(c.frames);
            const std::string invalid =
                std::string("[TRACE] Ignoring invalid ") + d.frames + "=" + (c.value ? c.value : "");
            // The order is fixed: the warning about the count, then the opening line, then the
            // completion line.
            std::string expected = c.warns ? invalid + " (using 300 frames)\n" : "";
            expected += label + " PCM dump -> " + file + " (" + count + " frames)\n";
            expected += label + " dump complete (" + count + " frames)\n";

            testing::internal::CaptureStderr();
            // Three buffers more than the limit are offered, so a writer that ran on would make
            // the file 12 bytes too long.
            for (int i = 0; i < c.frames + 3; ++i) {
                const Buffer b = numbered(i);
                d.write(b.bytes, sizeof b.bytes);
            }
            EXPECT_EQ(testing::internal::GetCapturedStderr(), expected);
            const std::string bytes = readFile(file);
            ASSERT_EQ(bytes.size(), size_t(c.frames) * 4);
            // The last counted buffer must end the file. With 100000 frames that is
            // numbered(99999), whose first byte is 99999 mod 256 = 159.
            const Buffer last = numbered(c.frames - 1);
            EXPECT_EQ(bytes.substr(bytes.size() - 4), std::string(reinterpret_cast<const char*>(last.bytes), 4));
            // Removed so that the next case can't pass on bytes left by this one.
            fs::remove(file);
        }
    }
}

// A buffer counts when it has both a pointer and a size. Of the seven calls only a and b with 4
// bytes do, which reaches the limit of 2, so both calls with c are dropped.
TEST_F(AudioDump, OnlyRealBuffersCountAndAfterTheLimitNothingIsWritten) {
    for (const Dump& d : kDumps) {
        SCOPED_TRACE(d.label);
        fresh();
        const std::string file = path("dump.pcm");
        setSwitch(d.file, file.c_str());
        setSwitch(d.frames, "2");
        const Buffer a = numbered(10), b = numbered(20), c = numbered(30);

        testing::internal::CaptureStderr();
        d.write(nullptr, 4); // the first call opens the file, buffer or not
        EXPECT_TRUE(fs::exists(file));
        d.write(a.bytes, 0);
        d.write(a.bytes, 4);
        d.write(nullptr, 0);
        d.write(b.bytes, 4);
        d.write(c.bytes, 4);
        d.write(c.bytes, 4);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string("[TRACE] ") + d.label + " PCM dump -> " + file +
                                                              " (2 frames)\n[TRACE] " + d.label +
                                                              " dump complete (2 frames)\n");
        EXPECT_EQ(readFile(file), std::string("\x0a\x0b\x0c\x0d\x14\x15\x16\x17", 8));
        EXPECT_FALSE(platformOutputsFailed());
    }
}

TEST_F(AudioDump, TheShutdownClosesADumpStillOpen) {
    const std::string audio = path("a.pcm"), music = path("m.pcm");
    setSwitch("HALVO_AUDIO_DUMP", audio.c_str());
    setSwitch("HALVO_MUSIC_AUDIO_DUMP", music.c_str());
    // With a limit of 1 the music dump completes on its first buffer, while the audio dump keeps
    // the default of 300 and is still open after two.
    setSwitch("HALVO_MUSIC_AUDIO_DUMP_FRAMES", "1");
    const Buffer a = numbered(1), b = numbered(5);
    testsupport::captured([&] {
        portAudioDump(a.bytes, 4);
        portAudioDump(b.bytes, 4);
        portMusicAudioDump(a.bytes, 4); // complete and closed already
    });

    // Neither the shutdown nor a write after it prints anything, and the late buffer must not
    // reach the file checked below.
    EXPECT_EQ(testsupport::captured([&] {
                  portTraceShutdown();
                  portAudioDump(a.bytes, 4);
              }),
              "");
    EXPECT_EQ(readFile(audio), std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8));
    EXPECT_EQ(readFile(music), std::string("\x01\x02\x03\x04", 4));
}

TEST_F(AudioDump, AFileThatCannotBeOpenedIsReportedOnceAndFailsTheRun) {
    for (const Dump& d : kDumps) {
        SCOPED_TRACE(d.label);
        fresh();
        const std::string file = path("missing/dump.pcm");
        setSwitch(d.file, file.c_str());
        const Buffer a = numbered(0);

        testing::internal::CaptureStderr();
        d.write(a.bytes, 4);
        fs::create_directory(dir_ / "missing"); // not tried again once it could be opened
        d.write(a.bytes, 4);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "[TRACE] cannot write " + file + ": No such file or directory\n");
        EXPECT_TRUE(platformOutputsFailed());
        EXPECT_FALSE(fs::exists(file));
        // The second writer needs the folder missing again for its own first open to fail.
        fs::remove_all(dir_ / "missing");
    }
}

} // namespace
