// al_seq.cpp -- the reader of standard MIDI files of type 0, and the sequence-bank fix-up.
#include <cstring>

#include "formats/audio_format.h"
#include "platform/al/al.h"

using namespace audiofmt;

namespace {

// A reading position inside one file; every read stops at the file's end.
struct Cursor {
    // Kept at or before `end`; a failed read of a byte leaves it where it was.
    uint8_t* pos;
    uint8_t* end;

    bool byte(uint8_t* out) {
        if (pos >= end) return false;
        *out = *pos++;
        return true;
    }
    // Seven bits per byte, highest first, while the top bit is set: 0x81 0x48 gives 1 * 128 + 72 =
    // 200. On a cut-off number `out` is untouched, but the bytes read stay consumed.
    bool varlen(uint32_t* out) {
        uint32_t v = 0;
        uint8_t b;
        do {
            if (!byte(&b)) return false;
            v = (v << 7) | (b & 0x7F);
        } while (b & 0x80);
        *out = v;
        return true;
    }
    void skip(uint32_t n) { pos = uint32_t(end - pos) < n ? end : pos + n; }
};

// Tick counts wrap like the 32-bit counters they are.
int32_t addTicks(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }

// A position past the end is pulled back to it, and a negative length counts as an empty file, so
// the first read fails cleanly.
Cursor cursorAt(const MidiSeq* seq, uint8_t* pos) {
    uint8_t* end = seq->file + (seq->length > 0 ? seq->length : 0);
    return Cursor{pos < end ? pos : end, end};
}

// Skipped still means time has passed, so callers must add its delta. After EndOfFile the event
// may be partly filled and is not to be used.
enum class Step { Reported, Skipped, EndOfFile };

// Reads one stored event at the cursor. Events that are reported fill evt; system-exclusive and other
// meta events are skipped. `status` is the running status, updated as the event requires.
Step readStored(Cursor& c, int16_t* status, int32_t* delta, SeqEvent* evt) {
    uint32_t d;
    if (!c.varlen(&d)) return Step::EndOfFile;
    *delta = int32_t(d);
    uint8_t b;
    if (!c.byte(&b)) return Step::EndOfFile;
    // The length that follows is a variable-length number. The running status is left alone here,
    // unlike for tempo and end of track, which clear it.
    if (b == 0xF0 || b == 0xF7) {
        uint32_t n;
        if (!c.varlen(&n)) return Step::EndOfFile;
        c.skip(n);
        return Step::Skipped;
    }
    if (b == kSeqMeta) {
        uint8_t type;
        if (!c.byte(&type)) return Step::EndOfFile;
        if (type == kMetaTempo) {
            evt->type = SEQ_EVT_TEMPO;
            evt->msg.tempo.status = kSeqMeta;
            evt->msg.tempo.type = type;
            if (!c.byte(&evt->msg.tempo.length) || !c.byte(&evt->msg.tempo.byte1) || !c.byte(&evt->msg.tempo.byte2) ||
                !c.byte(&evt->msg.tempo.byte3))
                return Step::EndOfFile;
            *status = 0;
            return Step::Reported;
        }
        if (type == kMetaEndOfTrack) {
            evt->type = SEQ_EVT_END;
            evt->msg.tempo.status = kSeqMeta;
            evt->msg.tempo.type = type;
            if (!c.byte(&evt->msg.tempo.length)) return Step::EndOfFile;
            *status = 0;
            return Step::Reported;
        }
        uint32_t n;
        if (!c.varlen(&n)) return Step::EndOfFile;
        c.skip(n);
        return Step::Skipped;
    }
    // A first byte below 0x80 is already data and takes the running status: after 90 3C 40, the
    // bytes 3E 40 are another 0x90 event with byte1 0x3E.
    uint8_t st = b;
    uint8_t byte1 = b;
    if (b & 0x80) {
        *status = b;
        if (!c.byte(&byte1)) return Step::EndOfFile;
    } else {
        st = uint8_t(*status);
    }
    uint8_t byte2 = 0;
    // Statuses 0xC0 to 0xDF, program change and channel pressure, carry one data byte; the others
    // here read a second.
    if ((st & 0xE0) != 0xC0 && !c.byte(&byte2)) return Step::EndOfFile;
    evt->type = SEQ_EVT_MIDI;
    evt->msg.midi.status = st;
    evt->msg.midi.byte1 = byte1;
    evt->msg.midi.byte2 = byte2;
    evt->msg.midi.duration = 0;
    return Step::Reported;
}

} // namespace

// Accepts one track of format 0. On a failed check the function returns with trackStart and pos
// still at the start of the file; division is set before the track chunk is checked, so it alone
// does not prove success.
void alSeqNew(MidiSeq* seq, uint8_t* file, int32_t length) {
    if (!seq || !file) return;
    std::memset(seq, 0, sizeof *seq);
    seq->file = file;
    seq->length = length;
    seq->trackStart = file;
    seq->pos = file;
    if (length < int32_t(kMidiMinBytes)) return;
    if (std::memcmp(file, "MThd", 4) != 0) return;
    if (bigendian::read16(file + kMidiFormat) != 0) return;
    if (bigendian::read16(file + kMidiTrackCount) != 1) return;
    const uint16_t div = bigendian::read16(file + kMidiDivision);
    // The top bit marks time-code division, which has no ticks per quarter note.
    if (div & 0x8000) return;
    seq->division = int16_t(div);
    seq->quarterNotesPerTick = div ? 1.0f / float(div) : 0.0f;
    if (std::memcmp(file + kMidiTrackChunk, "MTrk", 4) != 0) return;
    seq->trackStart = file + kMidiTrackData;
    seq->pos = seq->trackStart;
}

// Reads on until an event is reported. The event gets its own delta, while tickCount also includes
// skipped ones: a skipped delta of 10 before a note with delta 5 gives ticks 5 and moves tickCount
// by 15.
void alSeqNextEvent(MidiSeq* seq, SeqEvent* evt) {
    if (!seq || !evt || !seq->file) return;
    Cursor c = cursorAt(seq, seq->pos);
    for (;;) {
        int32_t delta = 0;
        const Step s = readStored(c, &seq->lastStatus, &delta, evt);
        if (s == Step::EndOfFile) {
            // Parked at the end, so further calls report the end again with 0 ticks.
            seq->pos = c.end;
            evt->type = SEQ_EVT_END;
            evt->ticks = 0;
            return;
        }
        seq->tickCount = addTicks(seq->tickCount, delta);
        seq->pos = c.pos;
        if (s == Step::Reported) {
            evt->ticks = delta;
            return;
        }
    }
}

// Peeks through a local cursor and moves nothing. The delta belongs to the next stored event, even
// one alSeqNextEvent would skip.
int32_t __alSeqNextDelta(MidiSeq* seq, int32_t* ticks) {
    if (!seq || !seq->file) return 0;
    Cursor c = cursorAt(seq, seq->pos);
    uint32_t d;
    if (!c.varlen(&d)) return 0;
    if (ticks) *ticks = int32_t(d);
    return 1;
}

int32_t alSeqGetTicks(const MidiSeq* seq) { return seq ? seq->tickCount : 0; }

float alSeqTicksToSec(const MidiSeq* seq, int32_t ticks, uint32_t tempo) {
    if (!seq || !seq->file || seq->division == 0) return 0.0f;
    return float(double(ticks) * double(tempo) / (double(seq->division) * 1000000.0));
}

// The inverse, with fractions of a tick dropped. A division of 0 gives 0.
uint32_t alSeqSecToTicks(const MidiSeq* seq, float seconds, uint32_t tempo) {
    if (!seq || !seq->file || tempo == 0) return 0;
    return uint32_t(double(seq->division) * double(seconds) * 1000000.0 / double(tempo));
}

// Marks the first stored event at or after `ticks`. With events at 0, 96 and 192, a request for
// 100 points at the last one, with 96 as the last ticks and 192 as the current.
void alSeqNewMarker(MidiSeq* seq, MidiSeqMarker* m, uint32_t ticks) {
    if (!seq || !m || !seq->file) return;
    if (ticks == 0) {
        *m = MidiSeqMarker{seq->trackStart, 0, 0, 0};
        return;
    }
    // A private scan: the reader's own position, ticks and running status stay as they are.
    Cursor c = cursorAt(seq, seq->trackStart);
    int32_t count = 0;
    int16_t status = 0;
    SeqEvent evt{};
    for (;;) {
        // Saved before the read because the marker must sit ahead of the event's delta, with the
        // status and ticks valid there.
        uint8_t* start = c.pos;
        const int32_t before = count;
        const int16_t statusBefore = status;
        int32_t delta = 0;
        const Step s = readStored(c, &status, &delta, &evt);
        if (s == Step::EndOfFile) {
            *m = MidiSeqMarker{c.end, count, count, status};
            return;
        }
        count = addTicks(count, delta);
        if (uint32_t(count) >= ticks) {
            *m = MidiSeqMarker{start, before, count, statusBefore};
            return;
        }
        // The track ended before the wanted time, so the marker goes just behind its end event.
        if (s == Step::Reported && evt.type == SEQ_EVT_END) {
            *m = MidiSeqMarker{c.pos, count, count, 0};
            return;
        }
    }
}

void alSeqSetLoc(MidiSeq* seq, const MidiSeqMarker* m) {
    if (!seq || !m) return;
    seq->pos = m->pos;
    seq->lastStatus = m->lastStatus;
    // The earlier count is restored, not curTicks, because reading the next event adds its delta
    // again.
    seq->tickCount = m->lastTicks;
}

void alSeqGetLoc(const MidiSeq* seq, MidiSeqMarker* m) {
    if (!seq || !m) return;
    m->pos = seq->pos;
    m->lastStatus = seq->lastStatus;
    m->lastTicks = seq->tickCount;
    m->curTicks = seq->tickCount;
}

// Turns offsets within the bank into addresses in place. Run it once per loaded bank, since a
// second call would add the base again.
void alSeqFileNew(SeqBankFile* file, uintptr_t base) {
    if (!file || file->count < 1) return;
    for (int16_t i = 0; i < file->count; i++) file->entries[i].address += base;
}
