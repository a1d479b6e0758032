// The compressed-sequence reader: events, escapes and back-references, track order, loops, markers,
// and buffers whose data would lead the reader outside them.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "formats/audio_format.h"
#include "platform/al/al.h"
#include "tools/fixture/fixture_audio.h"

using namespace fixture;

namespace {

using Tracks = std::array<std::optional<FxCseqTrack>, 16>;

// Turns an event into one short string, so a whole run compares as a list and a mismatch prints
// readably. The number after the plus sign is the time since the event before it, not an absolute
// position.
std::string describe(const SeqEvent& e) {
    char s[64];
    switch (e.type) {
    case SEQ_EVT_MIDI:
        std::snprintf(s, sizeof s, "midi %02x %02x %02x dur %u +%d", e.msg.midi.status, e.msg.midi.byte1,
                      e.msg.midi.byte2, e.msg.midi.duration, e.ticks);
        break;
    // The three bytes form one number, the microseconds per quarter note: 500000 is 0x07A120 and
    // prints as "tempo 07a120".
    case SEQ_EVT_TEMPO:
        std::snprintf(s, sizeof s, "tempo %02x%02x%02x +%d", e.msg.tempo.byte1, e.msg.tempo.byte2, e.msg.tempo.byte3,
                      e.ticks);
        break;
    case SEQ_EVT_END: std::snprintf(s, sizeof s, "end +%d", e.ticks); break;
    case SEQ_EVT_IGNORED: std::snprintf(s, sizeof s, "ignored +%d", e.ticks); break;
    case SEQ_EVT_LOOP_START: std::snprintf(s, sizeof s, "loop-start +%d", e.ticks); break;
    case SEQ_EVT_LOOP_END: std::snprintf(s, sizeof s, "loop-end +%d", e.ticks); break;
    // An unlisted type shows its raw number, so an unexpected event fails the comparison instead
    // of passing for another.
    default: std::snprintf(s, sizeof s, "type %d +%d", e.type, e.ticks); break;
    }
    return s;
}

// Reads up to `max` events, stopping after the end of the sequence.
std::vector<std::string> readEvents(CompressedSeq& seq, size_t max = 64) {
    std::vector<std::string> out;
    SeqEvent e{};
    // The bound is needed for endless loops, which deliver no end event and would otherwise grow
    // the list without limit.
    while (out.size() < max) {
        alCSeqNextEvent(&seq, &e);
        out.push_back(describe(e));
        if (e.type == SEQ_EVT_END) break;
    }
    return out;
}

// Puts the track in slot 0 and leaves the other fifteen empty. Its data then starts right after
// the 68-byte header, which the tests that compute byte positions rely on.
std::vector<uint8_t> oneTrack(const FxCseqTrack& t, uint32_t division = 48) {
    Tracks tracks;
    tracks[0] = t;
    return fxCseqBytes(division, tracks);
}

// The complete log line with its newline. Tests join these strings and compare them with all of
// the captured stderr, so a surplus line fails as surely as a missing one.
std::string cutLine(int track, size_t bytes) {
    return "[MUSIC] Sequence track " + std::to_string(track) + " runs outside its " + std::to_string(bytes) +
           "-byte buffer; track ended\n";
}

} // namespace

TEST(CompressedSeqReader, EventsOfHandMadeSequences) {
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        std::vector<std::string> events;
        // A case whose data reaches no end event sets this to the length of its expected list.
        size_t maxEvents = 64;
    };
    std::vector<Case> cases;
    cases.push_back({"smallest sequence", fxSmallestCseq(), {"midi 90 3c 64 dur 48 +0", "end +48"}});
    cases.push_back({"0xFE 0xFE is one 0xFE byte",
                     oneTrack(FxCseqTrack().delta(0).message(0xB0, 0x07, 0xFE).delta(0).end()),
                     {"midi b0 07 fe dur 0 +0", "end +0"}});
    cases.push_back({"0xFE 0xFE in a variable-length number is a continuation byte of 126",
                     oneTrack(FxCseqTrack().delta(0x3F00).message(0xC0, 1).delta(0).end()),
                     {"midi c0 01 00 dur 0 +16128", "end +0"}});
    {
        // Duration 81 82 83 04 written out, then again as a 3-byte back-reference and a main-stream 04.
        FxCseqTrack t;
        // The first duration is ((1 x 128 + 2) x 128 + 3) x 128 + 4 = 2130308. The second note has
        // no status byte and takes its duration from a copy of the three bytes at track offset 4,
        // which all have the continuation bit set, so the number is still open when the copy runs
        // out.
        t.raw({0x00, 0x90, 0x3C, 0x64, 0x81, 0x82, 0x83, 0x04, 0x00, 0x3E, 0x64}).backRefTo(4, 3).raw({0x04});
        t.delta(0).end();
        cases.push_back({"a back-reference ending inside a number continues it from the main stream", oneTrack(t),
                         {"midi 90 3c 64 dur 2130308 +0", "midi 90 3e 64 dur 2130308 +0", "end +0"}});
    }
    {
        // Back-references may reach into earlier data anywhere in the file, here another track's.
        Tracks tracks;
        tracks[0].emplace();
        tracks[0]->delta(0).message(0xC0, 0x05).delta(0).end(); // bytes 68-73, the 0x05 at 70
        tracks[1].emplace();
        // Track 1 starts at 74, so its delta and status fill 74 and 75 and the escape stands at
        // 76. The distance counts back from the escape byte itself: 76 - 70 = 6. Track 0's end
        // comes out as "ignored" because track 1 is still open.
        tracks[1]->delta(1).raw({0xC1}).backRef(76 - 70, 1).delta(0).end(); // the escape at 76
        cases.push_back({"a back-reference into another track's data", fxCseqBytes(48, tracks),
                         {"midi c0 05 00 dur 0 +0", "ignored +0", "midi c1 05 00 dur 0 +1", "end +0"}});
    }
    {
        // Both tracks are due at ticks 10 and 15, and slot 3 is filled first to show that the slot
        // number decides. Of the two track ends at 15, the first is "ignored" and the last one
        // closes the sequence.
        Tracks tracks;
        tracks[3].emplace();
        tracks[3]->delta(10).message(0xC3, 2).delta(5).end();
        tracks[0].emplace();
        tracks[0]->delta(10).message(0xC0, 1).delta(5).end();
        cases.push_back({"tracks due together give the lower track first", fxCseqBytes(48, tracks),
                         {"midi c0 01 00 dur 0 +10", "midi c3 02 00 dur 0 +0", "ignored +5", "end +0"}});
    }
    cases.push_back({"running status, program change and tempo",
                     oneTrack(FxCseqTrack()
                                  .delta(0)
                                  .noteOn(0x91, 0x40, 0x50, 200)
                                  .delta(3)
                                  .noteOn(0x91, 0x41, 0x51, 0, true)
                                  .delta(0)
                                  .tempo(500000)
                                  .delta(1)
                                  .message(0xC1, 9)
                                  .delta(0)
                                  .end()),
                     {"midi 91 40 50 dur 200 +0", "midi 91 41 51 dur 0 +3", "tempo 07a120 +0",
                      "midi c1 09 00 dur 0 +1", "end +0"}});
    // The 0x02 after the unknown type is not read as a delta. It becomes the data byte of another
    // message under the running status 0xC0, at the same tick, so that status has to survive the
    // meta event.
    cases.push_back({"a meta event of another type is ignored and nothing after its type is skipped",
                     oneTrack(FxCseqTrack().delta(0).message(0xC0, 1).delta(0).meta(0x03).raw({0x02}).delta(0).end()),
                     {"midi c0 01 00 dur 0 +0", "ignored +0", "midi c0 02 00 dur 0 +0", "end +0"}});
    {
        const std::vector<std::string> body = {"midi c0 07 00 dur 0 +1", "loop-end +0"};
        FxCseqTrack t;
        // The jump lands just after the loop start, so "loop-start" appears once while the body
        // and its "loop-end" repeat: 1 + 3 x 2 + 1 = 8 events.
        t.delta(0).loopStart().delta(1).message(0xC0, 7).delta(0).loopEnd(2).delta(0).end();
        std::vector<std::string> want = {"loop-start +0"};
        for (int i = 0; i < 3; i++) want.insert(want.end(), body.begin(), body.end());
        want.push_back("end +0");
        cases.push_back({"loop count 2 plays its section three times", oneTrack(t), want});

        FxCseqTrack n;
        n.delta(0).loopStart();
        // The position just past the outer loop start. The inner loop start lies behind it, so
        // both outer passes report it again. The second pass gets its full three inner rounds only
        // if the inner current count was restored when the loop was left.
        const uint32_t outer = n.size();
        n.delta(0).loopStart().delta(1).message(0xC0, 7).delta(0).loopEnd(2).delta(0).loopEndTo(1, outer);
        n.delta(0).end();
        std::vector<std::string> nested = {"loop-start +0"};
        for (int pass = 0; pass < 2; pass++) {
            nested.push_back("loop-start +0");
            for (int i = 0; i < 3; i++) nested.insert(nested.end(), body.begin(), body.end());
            nested.push_back("loop-end +0");
        }
        nested.push_back("end +0");
        cases.push_back({"entering the loop again plays it three times again", oneTrack(n), nested});

        FxCseqTrack f;
        f.delta(0).loopStart().delta(1).message(0xC0, 7).delta(0).loopEnd(255).delta(0).end();
        std::vector<std::string> forever = {"loop-start +0"};
        for (int i = 0; i < 20; i++) forever.insert(forever.end(), body.begin(), body.end());
        cases.push_back({"current count 255 jumps back every time", oneTrack(f), forever, forever.size()});
    }
    // The cases are not const because the reader works in the buffer itself: opening converts the
    // header words, and loop ends count down in place.
    for (Case& c : cases) {
        CompressedSeq seq{};
        testing::internal::CaptureStderr();
        native_alCSeqNewBounded(&seq, c.file.data(), uint32_t(c.file.size()));
        EXPECT_EQ(readEvents(seq, c.maxEvents), c.events) << c.what;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.what;
    }
}

// Events read whole before the bad spot are still delivered, the broken one is not, and the cut
// track then counts as ended. With no other track open, the sequence ends there too.
TEST(CompressedSeqReader, DataThatLeavesTheBufferEndsItsTrackWithOneLine) {
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        std::vector<std::string> events;
        std::string log;
    };
    std::vector<Case> cases;
    {
        // The escape stands where the next delta is expected, so the program change has already
        // gone out when the read fails. A distance of 65535 reaches far before the first byte of
        // this small file.
        std::vector<uint8_t> f = oneTrack(FxCseqTrack().delta(0).message(0xC0, 1).backRef(0xFFFF, 3).delta(0).end());
        cases.push_back({"a back-reference before the buffer", f, {"midi c0 01 00 dur 0 +0", "end +0"},
                         cutLine(0, f.size())});
    }
    {
        // Here the start, four bytes back, is valid and only the length of 200 leaves the file, so
        // checking the distance alone would not be enough.
        std::vector<uint8_t> f = oneTrack(FxCseqTrack().delta(0).message(0xC0, 1).backRef(4, 200).delta(0).end());
        cases.push_back({"a back-reference running past the buffer's end", f, {"midi c0 01 00 dur 0 +0", "end +0"},
                         cutLine(0, f.size())});
    }
    {
        // The expected list has no "loop-end": a jump that cannot be made is not reported as an
        // event. The comparison from byte 68 below also requires that its counts stay as they
        // were.
        std::vector<uint8_t> f =
            oneTrack(FxCseqTrack().delta(0).meta(audiofmt::kMetaLoopEnd).loopEndRaw(1, 1, 1000).delta(0).end());
        cases.push_back({"a loop distance before the buffer", f, {"end +0"}, cutLine(0, f.size())});
    }
    {
        std::vector<uint8_t> f = fxSmallestCseq();
        f.resize(72); // 00 90 3C 64: the duration is missing
        cases.push_back({"a buffer cut inside an event", f, {"end +0"}, cutLine(0, 72)});
    }
    {
        std::vector<uint8_t> f = fxSmallestCseq();
        f.resize(73); // up to the duration: the next delta is missing
        cases.push_back({"a buffer cut before a delta", f, {"midi 90 3c 64 dur 48 +0", "end +0"}, cutLine(0, 73)});
    }
    {
        // The delta of 48 lies before the cut and has been read, so the end carries +48, unlike
        // the case above, where the delta itself is missing.
        std::vector<uint8_t> f = fxSmallestCseq();
        f.resize(f.size() - 1); // FF without its type
        cases.push_back({"a buffer cut inside a meta event", f, {"midi 90 3c 64 dur 48 +0", "end +48"},
                         cutLine(0, f.size())});
    }
    {
        Tracks tracks;
        tracks[0].emplace();
        tracks[0]->delta(0).message(0xC0, 1).delta(0).end();
        std::vector<uint8_t> f = fxCseqBytes(48, tracks);
        // Slot 5 had no track. Its bad offset must leave it closed from the start; if it counted
        // as open, track 0's end would come out as "ignored" instead of "end".
        bigendian::write32(f.data() + audiofmt::seqTrackOffset(5), 5000);
        cases.push_back({"a track offset past the buffer", f, {"midi c0 01 00 dur 0 +0", "end +0"},
                         cutLine(5, f.size())});
    }
    {
        std::vector<uint8_t> f = fxSmallestCseq();
        // One byte short of the header's 17 four-byte words, the sixteen track offsets and the
        // division.
        f.resize(67);
        cases.push_back({"a buffer shorter than the header", f, {"end +0"},
                         "[MUSIC] Sequence buffer of 67 bytes has no room for its header; no tracks\n"});
    }
    for (Case& c : cases) {
        const std::vector<uint8_t> before = c.file; // exact size: the sanitizer build catches any stray access
        CompressedSeq seq{};
        testing::internal::CaptureStderr();
        native_alCSeqNewBounded(&seq, c.file.data(), uint32_t(c.file.size()));
        EXPECT_EQ(readEvents(seq), c.events) << c.what;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.log) << c.what;
        // Opening rewrites the header words in place, so only the bytes from 68 on can be
        // compared. The size test keeps begin() + 68 inside the vector for the 67-byte case.
        if (c.file.size() >= audiofmt::kSeqHeaderBytes) {
            EXPECT_TRUE(std::equal(before.begin() + 68, before.end(), c.file.begin() + 68))
                << c.what << ": nothing written back";
        }
    }
}

TEST(CompressedSeqReader, TheCutLineIsPrintedOncePerTrackPerOpening) {
    std::vector<uint8_t> f = fxSmallestCseq();
    bigendian::write32(f.data() + audiofmt::seqTrackOffset(2), 900);
    bigendian::write32(f.data() + audiofmt::seqTrackOffset(7), 901);
    CompressedSeq seq{};
    // The second round opens the same bytes again, with the header already converted, and must
    // print both lines anew: the record of what was reported belongs to the opening, not to the
    // process. Reading twice within a round must add nothing.
    for (int opening = 0; opening < 2; opening++) {
        testing::internal::CaptureStderr();
        native_alCSeqNewBounded(&seq, f.data(), uint32_t(f.size()));
        readEvents(seq);
        readEvents(seq);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), cutLine(2, f.size()) + cutLine(7, f.size()));
    }
}

TEST(CompressedSeqReader, LoopCountsAreWrittenBackIntoTheData) {
    FxCseqTrack t;
    t.delta(0).loopStart().delta(1).message(0xC0, 7).delta(0).loopEnd(2);
    // The file position of the loop end's counts, measured back from the end of the track data so
    // far. It has to be taken before the closing delta and end event are appended.
    const uint32_t counts = 68 + t.size() - audiofmt::kLoopEndBytes;
    t.delta(0).end();
    std::vector<uint8_t> f = oneTrack(t);
    CompressedSeq seq{};
    native_alCSeqNewBounded(&seq, f.data(), uint32_t(f.size()));
    std::vector<uint8_t> current;
    SeqEvent e{};
    do {
        alCSeqNextEvent(&seq, &e);
        // Sampled right after the event. Count 2 goes to 1 and 0 on the two jumps back; the third
        // arrival finds 0, leaves the loop and restores 2 for a later entry.
        if (e.type == SEQ_EVT_LOOP_END) current.push_back(f[counts + audiofmt::kLoopEndCurrent]);
    } while (e.type != SEQ_EVT_END);
    EXPECT_EQ(current, (std::vector<uint8_t>{1, 0, 2}));
    EXPECT_EQ(f[counts + audiofmt::kLoopEndCount], 2);
}

TEST(CompressedSeqReader, ABufferOpenedTwiceKeepsItsHeader) {
    std::vector<uint8_t> f = fxSmallestCseq();
    CompressedSeq first{}, second{};
    native_alCSeqNewBounded(&first, f.data(), uint32_t(f.size()));
    // The fixture writes these 17 words big-endian, yet after opening a plain memcpy reads 68 and
    // 48, so they were converted in place. The second opening must notice that: on a little-endian
    // host another swap would turn 68 into 0x44000000.
    uint32_t words[17];
    std::memcpy(words, f.data(), sizeof words);
    EXPECT_EQ(words[0], 68u);
    EXPECT_EQ(words[16], 48u);
    native_alCSeqNewBounded(&second, f.data(), uint32_t(f.size()));
    EXPECT_EQ(std::memcmp(words, f.data(), sizeof words), 0);
    EXPECT_FLOAT_EQ(second.quarterNotesPerTick, 1.0f / 48);
    EXPECT_EQ(readEvents(second), (std::vector<std::string>{"midi 90 3c 64 dur 48 +0", "end +48"}));
}

TEST(CompressedSeqReader, NextDeltaPeeksWithoutReading) {
    Tracks tracks;
    tracks[1].emplace();
    tracks[1]->delta(7).message(0xC1, 1).delta(9).end();
    tracks[4].emplace();
    tracks[4]->delta(12).message(0xC4, 2).delta(0).end();
    std::vector<uint8_t> f = fxCseqBytes(96, tracks);
    CompressedSeq seq{};
    native_alCSeqNewBounded(&seq, f.data(), uint32_t(f.size()));
    uint32_t ticks = 0;
    ASSERT_EQ(__alCSeqNextDelta(&seq, &ticks), 1);
    EXPECT_EQ(ticks, 7u);
    SeqEvent e{};
    alCSeqNextEvent(&seq, &e);
    EXPECT_EQ(describe(e), "midi c1 01 00 dur 0 +7");
    ASSERT_EQ(__alCSeqNextDelta(&seq, &ticks), 1);
    EXPECT_EQ(ticks, 5u); // track 4 is due 12 - 7 later
    ASSERT_EQ(__alCSeqNextDelta(&seq, &ticks), 1);
    EXPECT_EQ(ticks, 5u); // asking twice changes nothing
    // Track 4 ends at tick 12 while track 1 is still open, hence "ignored"; track 1 ends at 7 + 9
    // = 16, four ticks later.
    EXPECT_EQ(readEvents(seq), (std::vector<std::string>{"midi c4 02 00 dur 0 +5", "ignored +0", "end +4"}));
    EXPECT_EQ(alCSeqGetTicks(&seq), 16u);
    EXPECT_EQ(__alCSeqNextDelta(&seq, &ticks), 0);
}

TEST(CompressedSeqReader, TicksAndSecondsFollowTheDivision) {
    std::vector<uint8_t> f = fxSmallestCseq();
    CompressedSeq seq{};
    native_alCSeqNewBounded(&seq, f.data(), uint32_t(f.size()));
    // With division 48, 48 ticks are one quarter note of 500,000 microseconds, and 96 ticks are
    // two of 250,000: half a second either way.
    EXPECT_FLOAT_EQ(alCSeqTicksToSec(&seq, 48, 500000), 0.5f);
    EXPECT_FLOAT_EQ(alCSeqTicksToSec(&seq, 96, 250000), 0.5f);
    EXPECT_EQ(alCSeqSecToTicks(&seq, 0.5f, 500000), 48u);
    // A tempo of 0 gives 0 ticks instead of a division by zero.
    EXPECT_EQ(alCSeqSecToTicks(&seq, 1.0f, 0), 0u);
    EXPECT_EQ(alCSeqTicksToSec(nullptr, 48, 500000), 0.0f);
    EXPECT_EQ(alCSeqGetTicks(nullptr), 0u);
}

TEST(CompressedSeqReader, MarkersResumeJustBeforeTheFirstEventAtTheirTick) {
    FxCseqTrack t;
    t.delta(0);
    // Program i falls on tick 10 x i, so the messages cover ticks 0 to 50 and the end falls on 60.
    for (int i = 0; i < 6; i++) t.message(0xC0, uint8_t(i)).delta(10);
    t.end();
    std::vector<uint8_t> f = oneTrack(t);
    CompressedSeq seq{};
    native_alCSeqNewBounded(&seq, f.data(), uint32_t(f.size()));
    struct Case {
        uint32_t ticks;
        std::string first;
    };
    // For 25 the first event not before that tick is the one at 30. It still shows +10 because the
    // marker holds the state after the event at 20. A tick past the end, such as 1000, stops just
    // before the end event.
    const std::vector<Case> cases = {{0, "midi c0 00 00 dur 0 +0"}, {25, "midi c0 03 00 dur 0 +10"},
                                     {30, "midi c0 03 00 dur 0 +10"}, {55, "end +10"}, {1000, "end +10"}};
    // All markers are made on one reader that has moved on. The case for 30 starts after the event
    // at 30 has been read and must find it again, so the scan cannot begin at the current
    // position.
    for (const Case& c : cases) {
        CompressedSeqMarker m{};
        alCSeqNewMarker(&seq, &m, c.ticks);
        alCSeqSetLoc(&seq, &m);
        SeqEvent e{};
        alCSeqNextEvent(&seq, &e);
        EXPECT_EQ(describe(e), c.first) << c.ticks;
    }
    // GetLoc and SetLoc return to the same place.
    native_alCSeqNewBounded(&seq, f.data(), uint32_t(f.size()));
    readEvents(seq, 2);
    CompressedSeqMarker here{};
    alCSeqGetLoc(&seq, &here);
    const std::vector<std::string> rest = readEvents(seq);
    alCSeqSetLoc(&seq, &here);
    EXPECT_EQ(readEvents(seq), rest);
}

TEST(CompressedSeqReader, AMarkerScanThatNeverAdvancesStops) {
    // Both deltas are 0 and the loop is endless, so tick 1 is not reached and no end event comes;
    // the event cap is what stops the scan.
    std::vector<uint8_t> f = oneTrack(FxCseqTrack().delta(0).loopStart().delta(0).loopEnd(255));
    CompressedSeq seq{};
    native_alCSeqNewBounded(&seq, f.data(), uint32_t(f.size()));
    CompressedSeqMarker m{};
    testing::internal::CaptureStderr();
    alCSeqNewMarker(&seq, &m, 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[MUSIC] Sequence marker scan stopped after 1048576 events at tick 0\n");
}

TEST(CompressedSeqReader, WithoutALengthNoTrackIsOpened) {
    std::vector<uint8_t> f = fxSmallestCseq();
    const std::vector<uint8_t> before = f;
    CompressedSeq seq{};
    testing::internal::CaptureStderr();
    alCSeqNew(&seq, f.data());
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[MUSIC] Sequence opened without its length; no tracks\n");
    EXPECT_EQ(readEvents(seq), std::vector<std::string>{"end +0"});
    // Not even the header is converted: without a length there is no telling which bytes belong to
    // the buffer.
    EXPECT_EQ(f, before);
    alCSeqNew(nullptr, f.data()); // null arguments are ignored
    native_alCSeqNewBounded(&seq, nullptr, 10);
    alCSeqNextEvent(&seq, nullptr);
}
