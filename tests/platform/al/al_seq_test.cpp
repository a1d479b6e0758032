// The type-0 MIDI file reader and the sequence-bank fix-up.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/al/al.h"

namespace {

// The 22 bytes before the events are an 8-byte chunk head, six header bytes (format 0, one track,
// division) and the track chunk's name and length. Nothing is added after the events, so a test
// that wants an end-of-track event, or a track that breaks off, has to spell it out.
std::vector<uint8_t> midiFile(std::vector<uint8_t> events, uint16_t division = 96) {
    std::vector<uint8_t> f = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, uint8_t(division >> 8), uint8_t(division),
                              'M', 'T', 'r', 'k'};
    const uint32_t n = uint32_t(events.size());
    // MIDI chunk lengths are big-endian. The shifts 24, 16, 8 and 0 turn 8 event bytes into 00 00
    // 00 08.
    for (int s = 24; s >= 0; s -= 8) f.push_back(uint8_t(n >> s));
    f.insert(f.end(), events.begin(), events.end());
    return f;
}

// The 30-byte file: a note on, then a note off 96 ticks later, and no end-of-track event.
const std::vector<uint8_t> kThirtyBytes = {
    'M', 'T', 'h', 'd', 0x00, 0x00, 0x00, 0x06, // header chunk, 6 bytes
    0x00, 0x00, 0x00, 0x01, 0x00, 0x60,         // format 0, one track, division 96
    'M', 'T', 'r', 'k', 0x00, 0x00, 0x00, 0x08, // track chunk, 8 bytes
    0x00, 0x90, 0x3C, 0x64,                     // tick 0: note on
    0x60, 0x80, 0x3C, 0x00,                     // tick 96: note off
};

// Sysex and a text event (skipped), tempo, program change with running status, end of track.
const std::vector<uint8_t> kRich = midiFile({
    0x00, 0xF0, 0x03, 0x01, 0x02, 0x03,       // tick 0: sysex, skipped
    0x05, 0xFF, 0x01, 0x02, 0x41, 0x42,       // tick 5: text, skipped
    0x0A, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, // tick 15: tempo 500,000 us
    0x00, 0xC0, 0x05,                         // tick 15: program 5
    0x03, 0x06,                               // tick 18: program 6, running status
    0x02, 0xFF, 0x2F, 0x00,                   // tick 20: end of track
});

// An event becomes one line of text, so a whole run compares as a vector of strings and a mismatch
// prints readably. The switch reads just the part of the message that belongs to the type; the
// delta ticks follow the plus sign in decimal.
std::string describe(const SeqEvent& e) {
    char s[64];
    switch (e.type) {
    case SEQ_EVT_MIDI:
        std::snprintf(s, sizeof s, "midi %02x %02x %02x +%d", e.msg.midi.status, e.msg.midi.byte1, e.msg.midi.byte2,
                      e.ticks);
        break;
    case SEQ_EVT_TEMPO:
        std::snprintf(s, sizeof s, "tempo len %d %02x%02x%02x +%d", e.msg.tempo.length, e.msg.tempo.byte1,
                      e.msg.tempo.byte2, e.msg.tempo.byte3, e.ticks);
        break;
    case SEQ_EVT_END: std::snprintf(s, sizeof s, "end +%d", e.ticks); break;
    default: std::snprintf(s, sizeof s, "type %d +%d", e.type, e.ticks); break;
    }
    return s;
}

// Reads exactly n events and does not stop at an end event. That lets a case ask for one more and
// show that the reader keeps answering "end +0" once the data has run out.
std::vector<std::string> readEvents(MidiSeq& seq, int n) {
    std::vector<std::string> out;
    SeqEvent e{};
    for (int i = 0; i < n; i++) {
        alSeqNextEvent(&seq, &e);
        out.push_back(describe(e));
    }
    return out;
}

} // namespace

TEST(MidiSeqReader, EventsOfHandMadeFiles) {
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        std::vector<std::string> events;
        // The reader's tick count after the listed events. It can exceed the sum of their deltas:
        // in kRich the deltas add up to 10 + 0 + 3 + 2 = 15, and the skipped text event brings 5
        // more, which makes 20.
        int32_t ticks;
    };
    // The sysex length 87 68 is a variable-length number: 7 * 128 + 104 = 1000 bytes, with one
    // byte left in the file. The skip has to be clamped to the end of the data.
    std::vector<uint8_t> longSysex = midiFile({0x00, 0xC0, 0x01, 0x00, 0xF0, 0x87, 0x68, 0x01});
    const std::vector<Case> cases = {
        {"the 30-byte file", kThirtyBytes, {"midi 90 3c 64 +0", "midi 80 3c 00 +96", "end +0", "end +0"}, 96},
        {"skipped events count only in the tick count", kRich,
         {"tempo len 3 07a120 +10", "midi c0 05 00 +0", "midi c0 06 00 +3", "end +2", "end +0"}, 20},
        {"a skip past the end stops there", longSysex, {"midi c0 01 00 +0", "end +0", "end +0"}, 0},
        {"an event cut by the file's end", midiFile({0x00, 0x90, 0x3C}), {"end +0", "end +0"}, 0},
        {"a 22-byte file ends at once", std::vector<uint8_t>(kThirtyBytes.begin(), kThirtyBytes.begin() + 22),
         {"end +0", "end +0"}, 0},
    };
    for (Case c : cases) {
        // The checks below form the address 22 bytes into the file, so a shorter case would point
        // outside its own buffer.
        ASSERT_GE(c.file.size(), 22u);
        MidiSeq seq{};
        // The size passed here is what bounds the reading. The 22-byte case still announces an
        // 8-byte track in its header, yet it yields nothing but end events.
        alSeqNew(&seq, c.file.data(), int32_t(c.file.size()));
        EXPECT_EQ(seq.trackStart, c.file.data() + 22) << c.what;
        EXPECT_EQ(seq.division, 96) << c.what;
        EXPECT_EQ(readEvents(seq, int(c.events.size())), c.events) << c.what;
        EXPECT_EQ(alSeqGetTicks(&seq), c.ticks) << c.what;
        // The reader ends on the last byte's successor in each case, also where an event was cut
        // short or a skip was clamped.
        EXPECT_EQ(seq.pos, c.file.data() + c.file.size()) << c.what;
    }
    EXPECT_EQ(kThirtyBytes.size(), 30u);
    // Checks the helper against the bytes written out by hand, since the other cases rely on its
    // header being right.
    EXPECT_EQ(midiFile({0x00, 0x90, 0x3C, 0x64, 0x60, 0x80, 0x3C, 0x00}), kThirtyBytes);
}

// Each case damages one byte of a good file. A rejected file leaves trackStart and pos at the
// file's first byte instead of at offset 22. The division shows how far the checks got: it is 0 up
// to and including the division check, and 96 when the track chunk's name alone is wrong, because
// it has been stored by then.
TEST(MidiSeqReader, AFileFailingAHeaderCheckStaysInItsHeader) {
    struct Case {
        const char* what;
        size_t at;
        uint8_t value;
        int16_t division;
    };
    const std::vector<Case> cases = {
        {"not MThd", 0, 'X', 0},        {"format 1", 9, 1, 0},           {"two tracks", 11, 2, 0},
        {"SMPTE division", 12, 0x80, 0}, {"not MTrk", 17, 'x', 96},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> f = kThirtyBytes;
        f[c.at] = c.value;
        MidiSeq seq{};
        alSeqNew(&seq, f.data(), int32_t(f.size()));
        EXPECT_EQ(seq.trackStart, f.data()) << c.what;
        EXPECT_EQ(seq.pos, f.data()) << c.what;
        EXPECT_EQ(seq.division, c.division) << c.what;
        readEvents(seq, 8); // reads header bytes as events, inside the file
    }
    // One byte less than the 22 that the two chunk heads take. The division bytes are present, but
    // the file is refused before they are stored.
    std::vector<uint8_t> shortFile(kThirtyBytes.begin(), kThirtyBytes.begin() + 21);
    MidiSeq seq{};
    alSeqNew(&seq, shortFile.data(), 21);
    EXPECT_EQ(seq.division, 0);
    EXPECT_EQ(seq.trackStart, shortFile.data());
}

TEST(MidiSeqReader, NextDeltaPeeksAndTicksConvertWithTheDivision) {
    std::vector<uint8_t> f = kThirtyBytes;
    MidiSeq seq{};
    alSeqNew(&seq, f.data(), int32_t(f.size()));
    EXPECT_FLOAT_EQ(seq.quarterNotesPerTick, 1.0f / 96);
    int32_t d = -1;
    SeqEvent e{};
    alSeqNextEvent(&seq, &e);
    ASSERT_EQ(__alSeqNextDelta(&seq, &d), 1);
    EXPECT_EQ(d, 96);
    // The second peek must give the same 96; had the first one consumed the delta, this would read
    // the bytes after it.
    ASSERT_EQ(__alSeqNextDelta(&seq, &d), 1);
    EXPECT_EQ(d, 96);
    alSeqNextEvent(&seq, &e);
    // The note off was the last event, so there is no delta left and the result is 0.
    EXPECT_EQ(__alSeqNextDelta(&seq, &d), 0);
    // 96 ticks at division 96 are one quarter note, which lasts 500,000 us at this tempo: 0.5
    // seconds. The way back gives 96 again, and a tempo of 0 gives 0 ticks instead of a division
    // by zero.
    EXPECT_FLOAT_EQ(alSeqTicksToSec(&seq, 96, 500000), 0.5f);
    EXPECT_EQ(alSeqSecToTicks(&seq, 0.5f, 500000), 96u);
    EXPECT_EQ(alSeqSecToTicks(&seq, 0.5f, 0), 0u);
}

// A marker stands before the delta of the first event at or after the wanted tick and keeps the
// tick count reached so far. For tick 12 that is the tempo event at tick 15: offset 12 in the
// track, after the 6-byte sysex and the 6-byte text, with 5 ticks counted. A tick past the end
// gives the end of the track.
TEST(MidiSeqReader, MarkersPointAtTheFirstEventReachingTheirTick) {
    std::vector<uint8_t> f = kRich;
    uint8_t* track = f.data() + 22;
    struct Case {
        uint32_t ticks;
        ptrdiff_t pos;  // from the track start
        int32_t before; // ticks at the marker
        // The running status at the marker, 0 where none is in force. At offset 24 it is 0xC0 from
        // the program changes; the end-of-track event clears it.
        int16_t status;
        std::string next;
    };
    const std::vector<Case> cases = {
        {0, 0, 0, 0, "tempo len 3 07a120 +10"},       {12, 12, 5, 0, "tempo len 3 07a120 +10"},
        {15, 12, 5, 0, "tempo len 3 07a120 +10"},     {19, 24, 18, 0xC0, "end +2"},
        {25, 28, 20, 0, "end +0"},
    };
    MidiSeq seq{};
    alSeqNew(&seq, f.data(), int32_t(f.size()));
    for (const Case& c : cases) {
        // Moves the reader off its place first, so the marker is seen not to depend on where the
        // reader stands.
        readEvents(seq, 1);
        const MidiSeq before = seq;
        MidiSeqMarker m{};
        alSeqNewMarker(&seq, &m, c.ticks);
        EXPECT_EQ(std::memcmp(&before, &seq, sizeof seq), 0) << c.ticks << ": the scan leaves the reader alone";
        EXPECT_EQ(m.pos - track, c.pos) << c.ticks;
        EXPECT_EQ(m.lastTicks, c.before) << c.ticks;
        EXPECT_EQ(m.lastStatus, c.status) << c.ticks;
        alSeqSetLoc(&seq, &m);
        EXPECT_EQ(alSeqGetTicks(&seq), c.before);
        EXPECT_EQ(readEvents(seq, 1)[0], c.next) << c.ticks;
    }
    MidiSeqMarker here{};
    alSeqNew(&seq, f.data(), int32_t(f.size()));
    // Stops after the tempo and the first program change. The next event has no status byte of its
    // own, so it reads as c0 the second time only if the marker brought the running status back.
    readEvents(seq, 2);
    alSeqGetLoc(&seq, &here);
    EXPECT_EQ(here.lastTicks, 15);
    EXPECT_EQ(readEvents(seq, 1)[0], "midi c0 06 00 +3");
    alSeqSetLoc(&seq, &here);
    EXPECT_EQ(readEvents(seq, 1)[0], "midi c0 06 00 +3");
}

TEST(SeqBankFile, TheBaseIsAddedToEveryEntry) {
    const size_t bytes = sizeof(SeqBankFile) + 2 * sizeof(SeqBankEntry);
    auto* table = static_cast<SeqBankFile*>(std::calloc(1, bytes));
    table->count = 2;
    table->entries[0] = {0x100, 40};
    table->entries[1] = {0x180, 64};
    alSeqFileNew(table, 0x419790);
    EXPECT_EQ(table->entries[0].address, uintptr_t(0x419890));
    EXPECT_EQ(table->entries[1].address, uintptr_t(0x419910));
    EXPECT_EQ(table->entries[1].length, 64);
    // With a count of 0 the entries are left as they are, so the address keeps its first base. The
    // null table after it must simply be accepted.
    table->count = 0;
    alSeqFileNew(table, 0x1000);
    EXPECT_EQ(table->entries[0].address, uintptr_t(0x419890));
    alSeqFileNew(nullptr, 0x1000);
    std::free(table);
}
