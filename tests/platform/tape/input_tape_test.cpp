// Input tape files: the layout byte for byte, the reader's refusals, the writer's growth and limit,
// and a failed write that leaves the old tape as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/fs/atomic_file.h"
#include "platform/tape/tape.h"
#include "support/temp_dir.h"
#include "tools/fixture/fixture_tape.h"

namespace {

using fixture::FxTape;
using fixture::fxTapeBytes;
using fixture::fxTwoTickTape;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

// Turns tape bytes into a string, which is what `readFile` returns and `writeFile` is given here.
// The iterator pair copies zero bytes as well, so a tape full of them keeps its whole length.
std::string str(const std::vector<uint8_t>& b) { return std::string(b.begin(), b.end()); }

// Two ticks of two channels, written out by hand from the layout.
const std::vector<uint8_t> kHandTape = {
    'H', 'K', 'V', 'T', 'A', 'P', 'E', '1', // magic
    0x01, 0x00, 0x00, 0x00,                 // version 1
    0x22, 0x00, 0x00, 0x00,                 // stage 34
    0x02, 0x00, 0x00, 0x00,                 // difficulty 2
    0x78, 0x56, 0x34, 0x12, 0x00, 0x00, 0x00, 0x00, // seed 0x12345678
    0x3C, 0x00, 0x00, 0x00,                 // timer rate 60
    0x00, 0x00, 0x00, 0x00,                 // reserved
    0x02, 0x00, 0x00, 0x00,                 // 2 channels
    0x03, 0x00, 0x00, 0x00,                 // 3 controllers
    0x02, 0x00, 0x00, 0x00,                 // 2 ticks
    0x05, 0x00, 0x00, 0x00, 0x00, 0x80, 0xFF, 0x50, 0x01, 0x00, 0x10, 0xB0, // timer 5: A -1 80 | C-right 16 -80
    0x06, 0x01, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // timer 262: B
};

// The header that `kHandTape` spells out in bytes. `h{}` zeroes the fields not set below, the
// reserved word and `tickCount` among them, so a test that wants another value sets it on its own
// copy.
InputTapeHeader handHeader() {
    InputTapeHeader h{};
    std::memcpy(h.magic, "HKVTAPE1", 8);
    h.version = 1;
    h.stage = 34;
    h.difficulty = 2;
    h.seed = 0x12345678;
    h.timerRate = 60;
    h.channels = 2;
    h.controllers = 3;
    return h;
}

// The same two ticks as the records of `kHandTape`, as [tick][pad] with buttons, stick X and stick
// Y. Tick 0, pad 0 is 0x8000, -1, 80 and stands in the file as 00 80 FF 50: buttons low byte
// first, then each stick as a two's complement byte.
const InputTapeChannel kHandTicks[2][2] = {{{0x8000, -1, 80}, {0x0001, 16, -80}}, {{0x4000, 0, 0}, {0, 0, 0}}};
// One timer word for each tick. 262 is 0x106, so it needs a second byte and shows the byte order:
// 06 01 00 00.
const uint32_t kHandTimers[2] = {5, 262};

class InputTapeFile : public ::testing::Test {
protected:
    // The injected fault is state outside the fixture object, so it is cleared here. This runs
    // even when an ASSERT has ended the test early, which keeps the fault from reaching the next
    // test's write.
    void TearDown() override { platformAtomicFileInjectFault(AtomicFileStage::None, 0); }
    std::string path(const char* name) const { return (dir / name).string(); }
    TempDir dir;
};

// Holds the writer, the fixture builder and the reader each against the same hand-written bytes. A
// round trip alone would pass if the writer and the reader shared one mistake in the layout.
TEST_F(InputTapeFile, WriterFixtureAndReaderAgreeWithTheHandWrittenLayout) {
    InputTapeHeader h = handHeader();
    h.tickCount = 99; // the writer counts for itself
    InputTapeWriter* w = inputTapeWriterOpen(path("w.tape").c_str(), &h);
    ASSERT_NE(w, nullptr);
    for (int i = 0; i < 2; ++i) ASSERT_EQ(inputTapeWriterAppendTick(w, kHandTimers[i], kHandTicks[i], 2), 0);
    ASSERT_EQ(inputTapeWriterClose(w), 0);
    EXPECT_EQ(readFile(path("w.tape")), str(kHandTape));

    // Only what differs from the fixture's defaults is set. The comparison below therefore also
    // pins the defaults for version, stage, seed and timer rate to the values in `kHandTape`.
    FxTape fx;
    fx.difficulty = 2;
    fx.channels = 2;
    fx.controllers = 3;
    fx.ticks.resize(2);
    for (int i = 0; i < 2; ++i) {
        fx.ticks[i].timer = kHandTimers[i];
        for (int c = 0; c < 2; ++c)
            fx.ticks[i].pads[c] = {kHandTicks[i][c].buttons, kHandTicks[i][c].stickX, kHandTicks[i][c].stickY};
    }
    EXPECT_EQ(fxTapeBytes(fx), kHandTape);

    ASSERT_TRUE(writeFile(dir / "hand.tape", str(kHandTape)));
    InputTape* t = inputTapeRead(path("hand.tape").c_str());
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(std::string(t->header.magic, 8), "HKVTAPE1");
    EXPECT_EQ(t->header.version, 1u);
    EXPECT_EQ(t->header.stage, 34u);
    EXPECT_EQ(t->header.difficulty, 2u);
    EXPECT_EQ(t->header.seed, 0x12345678u);
    EXPECT_EQ(t->header.timerRate, 60u);
    EXPECT_EQ(t->header.channels, 2u);
    EXPECT_EQ(t->header.controllers, 3u);
    EXPECT_EQ(t->header.tickCount, 2u);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(t->timers[i], kHandTimers[i]);
        for (int c = 0; c < 2; ++c) {
            // The pads of all ticks lie in one flat array, so pad c of tick i is at i * channels +
            // c. With two channels, tick 1 starts at index 2.
            EXPECT_EQ(t->channels[i * 2 + c].buttons, kHandTicks[i][c].buttons);
            EXPECT_EQ(t->channels[i * 2 + c].stickX, kHandTicks[i][c].stickX);
            EXPECT_EQ(t->channels[i * 2 + c].stickY, kHandTicks[i][c].stickY);
        }
    }
    inputTapeFree(t);
}

TEST_F(InputTapeFile, ReaderAcceptsWholeTapesAndNamesWhatIsWrongWithTheRest) {
    // Builds a fresh two-tick tape for each call, applies one edit and returns the bytes, so no
    // case carries the edit of another.
    auto with = [](auto edit) {
        FxTape t = fxTwoTickTape();
        edit(t);
        return str(fxTapeBytes(t));
    };
    // The fixture tape has four channels, so a record is 4 + 4 * 4 = 20 bytes and the file is 48 +
    // 2 * 20 = 88. Cutting 20 bytes off leaves the 68 that the truncation reason quotes.
    const std::string good = str(fxTapeBytes(fxTwoTickTape()));
    const struct {
        const char* what;
        std::string bytes;
        const char* reason; // null: the tape loads
        uint32_t ticks;
    } cases[] = {
        {"a good two-tick tape", good, nullptr, 2},
        {"trailing bytes", with([](FxTape& t) { t.trailingBytes = 5; }), nullptr, 2},
        {"one channel", with([](FxTape& t) { t.channels = 1; }), nullptr, 2},
        {"no ticks", with([](FxTape& t) { t.ticks.clear(); }), "no ticks", 0},
        {"timer rate 50", with([](FxTape& t) { t.timerRate = 50; }), "a timer rate of 50, expected 60", 0},
        {"reserved word set", with([](FxTape& t) { t.reserved = 0x80000000; }), "reserved word 0x80000000", 0},
        {"0 controllers", with([](FxTape& t) { t.controllers = 0; }), "0 controllers, expected 1 to 4", 0},
        {"5 controllers", with([](FxTape& t) { t.controllers = 5; }), "5 controllers, expected 1 to 4", 0},
        {"4 controllers", with([](FxTape& t) { t.controllers = 4; }), nullptr, 2},
        {"version 2", with([](FxTape& t) { t.version = 2; }), "version 2, expected 1", 0},
        {"channels 0", with([](FxTape& t) { t.channels = 0; }), "0 channels, expected 1 to 4", 0},
        {"channels 5", with([](FxTape& t) { t.channels = 5; }), "5 channels, expected 1 to 4", 0},
        {"wrong magic", with([](FxTape& t) { t.magic = "HKVTAPE2"; }), "bad magic", 0},
        {"16,777,217 ticks", with([](FxTape& t) { t.tickCount = 0x1000001; }), "16777217 ticks", 0},
        {"one record short", good.substr(0, good.size() - 20), "truncated: 68 bytes, 2 ticks need 88", 0},
        {"one byte short", good.substr(0, good.size() - 1), "truncated", 0},
        {"a header's worth short", good.substr(0, 47), "shorter than the 48-byte header", 0},
        {"empty", "", "shorter than the 48-byte header", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(writeFile(dir / "t.tape", c.bytes));
        // Declared inside the loop so a reason left by one case cannot satisfy the next.
        std::string why;
        InputTape* t = inputTapeRead(path("t.tape").c_str(), &why);
        if (!c.reason) {
            ASSERT_NE(t, nullptr) << why;
            EXPECT_EQ(t->header.tickCount, c.ticks);
        } else {
            EXPECT_EQ(t, nullptr);
            // Looks for the reason anywhere in the message, so the table can name just the part
            // that matters, such as "truncated".
            EXPECT_NE(why.find(c.reason), std::string::npos) << why;
        }
        // Reached with a null tape for each refused case as well, so `inputTapeFree` has to accept
        // null.
        inputTapeFree(t);
    }
}

// With one channel a record shrinks to 8 bytes and the pads are packed one per tick. A reader that
// kept a fixed four pads per tick would put the second tick at index 4 instead of 1.
TEST_F(InputTapeFile, OneChannelTapesKeepTheirOnePad) {
    FxTape fx = fxTwoTickTape();
    fx.channels = 1;
    ASSERT_TRUE(writeFile(dir / "t.tape", str(fxTapeBytes(fx))));
    InputTape* t = inputTapeRead(path("t.tape").c_str());
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->channels[0].buttons, 0x8000);
    EXPECT_EQ(t->channels[1].buttons, 0x4000); // the second tick follows at once
    EXPECT_EQ(t->channels[1].stickY, 80);
    inputTapeFree(t);
}

TEST_F(InputTapeFile, ReaderRefusesWhatIsNotARegularFile) {
    // A plain blocking open of a FIFO for reading waits until a writer appears, and none does
    // here. A reader that opened it that way would hang this test rather than fail it.
    ASSERT_EQ(mkfifo(path("fifo.tape").c_str(), 0600), 0);
    const struct {
        std::string path;
        const char* reason;
    } cases[] = {
        {path("missing.tape"), "cannot open: No such file or directory"},
        {path("fifo.tape"), "not a regular file"},
        {dir.str(), "not a regular file"},
    };
    for (const auto& c : cases) {
        std::string why;
        EXPECT_EQ(inputTapeRead(c.path.c_str(), &why), nullptr) << c.path;
        // Compared whole, unlike the table of damaged tapes: the message holds the reason and
        // nothing else, not even the path.
        EXPECT_EQ(why, c.reason);
    }
}

TEST_F(InputTapeFile, WriterRefusesBadHeadersAndMismatchedTicks) {
    // One fault in each header, the rest good, so each refusal can only come from that field. 0
    // and 5 lie just outside the accepted range of 1 to 4 channels.
    InputTapeHeader bad[3] = {handHeader(), handHeader(), handHeader()};
    bad[0].magic[7] = '2';
    bad[1].channels = 0;
    bad[2].channels = 5;
    for (const InputTapeHeader& h : bad) EXPECT_EQ(inputTapeWriterOpen(path("x").c_str(), &h), nullptr);
    const InputTapeHeader h = handHeader();
    EXPECT_EQ(inputTapeWriterOpen(nullptr, &h), nullptr);
    EXPECT_EQ(inputTapeWriterOpen(path("x").c_str(), nullptr), nullptr);

    InputTapeWriter* w = inputTapeWriterOpen(path("x").c_str(), &h);
    ASSERT_NE(w, nullptr);
    // The pad count has to match the two channels of the header; 4 is refused although a tape may
    // have four. None of the three refused appends may add a tick or spoil the writer: the close
    // still succeeds and the tape reads back as having no ticks.
    EXPECT_EQ(inputTapeWriterAppendTick(w, 0, kHandTicks[0], 4), -1);
    EXPECT_EQ(inputTapeWriterAppendTick(w, 0, nullptr, 2), -1);
    EXPECT_EQ(inputTapeWriterAppendTick(nullptr, 0, kHandTicks[0], 2), -1);
    EXPECT_EQ(inputTapeWriterClose(w), 0);
    EXPECT_EQ(inputTapeWriterClose(nullptr), 0);
    // A tape of no ticks is written whole, and refused by the reader: it has nothing to replay.
    std::string why;
    EXPECT_EQ(inputTapeRead(path("x").c_str(), &why), nullptr);
    EXPECT_EQ(why, "no ticks");
}

// Checks that growing the buffers keeps the earlier ticks and that timers and pads stay in step.
TEST_F(InputTapeFile, ALongRecordingReadsBackTickForTick) {
    const InputTapeHeader h = handHeader();
    InputTapeWriter* w = inputTapeWriterOpen(path("long.tape").c_str(), &h);
    ASSERT_NE(w, nullptr);
    constexpr uint32_t kTicks = 5000; // past the first allocation and two doublings
    for (uint32_t i = 0; i < kTicks; ++i) {
        // The values change from tick to tick, so a lost or shifted record shows. Stick X wraps
        // through the signed byte range (tick 200 gives -56), stick Y runs from 0 to -80, and the
        // second pad holds the inverted tick number.
        const InputTapeChannel ch[2] = {{uint16_t(i), int8_t(i), int8_t(-int(i % 81))}, {uint16_t(~i), 0, 1}};
        ASSERT_EQ(inputTapeWriterAppendTick(w, i / 2, ch, 2), 0);
    }
    ASSERT_EQ(inputTapeWriterClose(w), 0);
    InputTape* t = inputTapeRead(path("long.tape").c_str());
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->header.tickCount, kTicks);
    for (uint32_t i = 0; i < kTicks; ++i) {
        ASSERT_EQ(t->timers[i], i / 2);
        ASSERT_EQ(t->channels[2 * i].buttons, uint16_t(i));
        ASSERT_EQ(t->channels[2 * i].stickX, int8_t(i));
        ASSERT_EQ(t->channels[2 * i].stickY, int8_t(-int(i % 81)));
        ASSERT_EQ(t->channels[2 * i + 1].buttons, uint16_t(~i));
    }
    inputTapeFree(t);
}

// 0x1000000 ticks is the limit: one more is the 16,777,217 that the reader refuses above.
TEST_F(InputTapeFile, TheWriterStopsAtTheLongestTapeAReaderTakes) {
    InputTapeHeader h = handHeader();
    h.channels = 1;
    // Opening succeeds although the folder is missing, so the path is first needed at the close.
    // That lets this test fill a writer to the limit without leaving a huge file behind.
    InputTapeWriter* w = inputTapeWriterOpen(path("missing/full.tape").c_str(), &h);
    ASSERT_NE(w, nullptr);
    const InputTapeChannel ch = {0, 0, 0};
    for (uint32_t i = 0; i < 0x1000000; ++i)
        if (inputTapeWriterAppendTick(w, 0, &ch, 1) != 0) FAIL() << "refused tick " << i;
    EXPECT_EQ(inputTapeWriterAppendTick(w, 0, &ch, 1), -1);
    // The refused tick is not counted, so the count still matches what was accepted.
    EXPECT_EQ(w->count, 0x1000000u);
    EXPECT_EQ(inputTapeWriterClose(w), -1); // its folder is missing: nothing is written
}

TEST_F(InputTapeFile, AFailedWriteKeepsTheOldTapeWhole) {
    const std::string old = str(fxTapeBytes(fxTwoTickTape()));
    ASSERT_TRUE(writeFile(dir / "t.tape", old));
    const InputTapeHeader h = handHeader();
    InputTapeWriter* w = inputTapeWriterOpen(path("t.tape").c_str(), &h);
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(inputTapeWriterAppendTick(w, 1, kHandTicks[0], 2), 0);
    // Set after the append, so the fault meets the write done by the close. EIO is what gives the
    // "Input/output error" text below.
    platformAtomicFileInjectFault(AtomicFileStage::Flush, EIO);
    std::string why;
    EXPECT_EQ(inputTapeWriterClose(w, &why), -1);
    EXPECT_EQ(readFile(dir / "t.tape"), old);
    EXPECT_TRUE(testsupport::temporaryFilesIn(dir.path()).empty());
    // `rfind` from position 0 is a test for a prefix. The message names the temporary file, whose
    // name has a part between the tape's path and ".tmp" that the test does not fix, so the start
    // and the end are checked apart.
    EXPECT_EQ(why.rfind("cannot flush " + path("t.tape") + ".", 0), 0u) << why;
    EXPECT_NE(why.find(".tmp: Input/output error"), std::string::npos) << why;
}

} // namespace
