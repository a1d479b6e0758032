// al_cseq.cpp -- the compressed-sequence reader: sixteen tracks merged by time, back-references
// expanded on the fly, loops followed in place.
#include <cstdio>
#include <cstring>

#include "formats/audio_format.h"
#include "platform/al/al.h"

using namespace audiofmt;

namespace {

// A marker scan that makes no progress (an endless loop of zero deltas) stops after this many events.
constexpr uint32_t kMarkerScanMaxEvents = 1u << 20;

// Reads in host byte order, so openReader must already have converted the header in place. Going
// through memcpy puts no alignment demand on the buffer.
uint32_t headerWord(const CompressedSeq* seq, uint32_t at) {
    uint32_t v;
    std::memcpy(&v, seq->file + at, sizeof v);
    return v;
}

// Gives 0 when there is no file or the known length cannot hold a header, which is the state
// alCSeqNew leaves. The time conversions then come out as 0.
uint32_t division(const CompressedSeq* seq) {
    if (!seq->file || seq->length < kSeqHeaderBytes) return 0;
    return headerWord(seq, kSeqDivision);
}

uint32_t offsetOf(const CompressedSeq* seq, const uint8_t* p) { return uint32_t(p - seq->file); }

// Ends a track whose data would leave the buffer, as an end-of-track would; one line per track per
// opening.
void cutTrack(CompressedSeq* seq, int track) {
    seq->validTracks &= ~(1u << track);
    if (!(seq->cutReported & (1u << track))) {
        seq->cutReported |= 1u << track;
        std::fprintf(stderr, "[MUSIC] Sequence track %d runs outside its %u-byte buffer; track ended\n", track,
                     seq->length);
    }
}

// Keeps the caller's buffer and points into it, and also writes to it: the header here, the loop
// counts in loopEnd. The buffer must be writable and stay in place for as long as the reader is
// used.
void openReader(CompressedSeq* seq, uint8_t* file, uint32_t length) {
    std::memset(seq, 0, sizeof *seq);
    seq->file = file;
    seq->length = length;
    // With the flag set and lastDeltaTicks still 0, the first settleDeltas subtracts nothing.
    seq->deltaFlag = 1;
    if (length < kSeqHeaderBytes) {
        std::fprintf(stderr, "[MUSIC] Sequence buffer of %u bytes has no room for its header; no tracks\n", length);
        return;
    }
    // Converted in place, unless a division already in range shows an earlier opening did it.
    const uint32_t div = headerWord(seq, kSeqDivision);
    // A big-endian division of 480 is stored as 00 00 01 E0 and reads as 0xE0010000 on a
    // little-endian host, far above 65535, so the header is swapped. At the next opening it reads
    // 480 and is left alone; a second swap would undo the first.
    if (div < 1 || div > 65535) {
        for (uint32_t w = 0; w < kSeqHeaderWords; w++) {
            const uint32_t v = bigendian::read32(file + 4 * w);
            std::memcpy(file + 4 * w, &v, sizeof v);
        }
    }
    for (int t = 0; t < CSEQ_TRACKS; t++) {
        const uint32_t off = headerWord(seq, seqTrackOffset(t));
        // A zero offset means the track is absent, so it is passed over without a report.
        if (off == 0) continue;
        if (off >= length) {
            cutTrack(seq, t);
            continue;
        }
        seq->validTracks |= 1u << t;
        seq->trackPos[t] = file + off;
        uint32_t ticks = 0;
        // A track starts with the delta before its first event. It is read now because firstTrack
        // compares these waits; trackPos must be set before the call.
        if (!cseq_track_varlen(seq, t, &ticks)) {
            cutTrack(seq, t);
            continue;
        }
        seq->ticksToNext[t] = ticks;
    }
    const uint32_t d = headerWord(seq, kSeqDivision);
    seq->quarterNotesPerTick = d ? 1.0f / float(d) : 0.0f;
}

// Subtracts the last delta from every live track once after each event.
void settleDeltas(CompressedSeq* seq) {
    // The flag keeps a delta from being subtracted twice: __alCSeqNextDelta settles and clears it,
    // so a following alCSeqNextEvent skips this step and sets it again for the event it reads. The
    // subtraction cannot go below zero, since lastDeltaTicks was the smallest wait among the live
    // tracks.
    if (!seq->deltaFlag) return;
    for (int t = 0; t < CSEQ_TRACKS; t++)
        if (seq->validTracks & (1u << t)) seq->ticksToNext[t] -= seq->lastDeltaTicks;
}

// Gives the live track with the shortest wait, or -1 when none is live; both callers check
// validTracks first. The strict comparison lets the lowest track number win a tie, which fixes the
// order of simultaneous events.
int firstTrack(const CompressedSeq* seq) {
    int best = -1;
    for (int t = 0; t < CSEQ_TRACKS; t++) {
        if (!(seq->validTracks & (1u << t))) continue;
        if (best < 0 || seq->ticksToNext[t] < seq->ticksToNext[best]) best = t;
    }
    return best;
}

// The loop-end bytes lie in place at the track's position: counts, then the distance back.
bool loopEnd(CompressedSeq* seq, int t) {
    uint8_t* p = seq->trackPos[t];
    if (!p) return false;
    const uint32_t at = offsetOf(seq, p);
    // The sum is made in 64 bits so that an offset near the top of the range cannot wrap past the
    // check.
    if (uint64_t(at) + kLoopEndBytes > seq->length) return false;
    const uint32_t after = at + kLoopEndBytes;
    // The running count lives in the sequence bytes, not in the reader. With both count bytes at
    // 2, the first two arrivals jump back and leave 1 and then 0; the third restores 2 and goes
    // on, so the section is heard three times.
    if (p[kLoopEndCurrent] == 0) {
        p[kLoopEndCurrent] = p[kLoopEndCount]; // ready to run again next time the loop is entered
        seq->trackPos[t] = p + kLoopEndBytes;
        return true;
    }
    const uint32_t distance = bigendian::read32(p + kLoopEndDistance);
    // The distance counts back from the byte after the loop-end data, and the target must lie
    // inside the buffer.
    if (distance > after || after - distance >= seq->length) return false;
    if (p[kLoopEndCurrent] != kLoopForever) p[kLoopEndCurrent]--;
    seq->trackPos[t] = seq->file + (after - distance);
    return true;
}

// Ok means evt is filled; Ended is a regular end-of-track mark; Cut means the data would leave the
// buffer, which the caller also reports through cutTrack.
enum class Read { Ok, Ended, Cut };

// One event of track t into evt (type and message); Ended for an end of track.
Read readEvent(CompressedSeq* seq, int t, SeqEvent* evt) {
    uint8_t b;
    if (!cseq_track_byte(seq, t, &b)) return Read::Cut;
    if (b == kSeqMeta) {
        uint8_t type;
        if (!cseq_track_byte(seq, t, &type)) return Read::Cut;
        switch (type) {
        case kMetaTempo:
            evt->type = SEQ_EVT_TEMPO;
            evt->msg.tempo.status = kSeqMeta;
            evt->msg.tempo.type = kMetaTempo;
            if (!cseq_track_byte(seq, t, &evt->msg.tempo.byte1) || !cseq_track_byte(seq, t, &evt->msg.tempo.byte2) ||
                !cseq_track_byte(seq, t, &evt->msg.tempo.byte3))
                return Read::Cut;
            // Running status does not carry over a tempo or loop mark: the next channel message
            // has to bring its own status byte.
            seq->lastStatus[t] = 0;
            return Read::Ok;
        case kMetaEndOfTrack:
            return Read::Ended;
        case kMetaLoopStart: {
            uint8_t skip;
            // The two bytes after a loop start are read only to step over them; the loop end
            // carries its own distance back.
            if (!cseq_track_byte(seq, t, &skip) || !cseq_track_byte(seq, t, &skip)) return Read::Cut;
            evt->type = SEQ_EVT_LOOP_START;
            seq->lastStatus[t] = 0;
            return Read::Ok;
        }
        case kMetaLoopEnd:
            if (!loopEnd(seq, t)) return Read::Cut;
            evt->type = SEQ_EVT_LOOP_END;
            seq->lastStatus[t] = 0;
            return Read::Ok;
        default:
            evt->type = SEQ_EVT_IGNORED;
            return Read::Ok;
        }
    }
    evt->type = SEQ_EVT_MIDI;
    uint8_t status = b;
    uint8_t byte1 = b;
    // A byte with the top bit set is a new status and is remembered. Otherwise it is already the
    // first data byte and the track's last status applies.
    if (b & 0x80) {
        seq->lastStatus[t] = b;
        if (!cseq_track_byte(seq, t, &byte1)) return Read::Cut;
    } else {
        status = seq->lastStatus[t];
    }
    uint8_t byte2 = 0;
    // The mask folds 0xC0 and 0xD0 together (0xD3 & 0xE0 is 0xC0): program change and channel
    // pressure have one data byte, so reading a second would eat the next delta.
    if ((status & 0xE0) != 0xC0 && !cseq_track_byte(seq, t, &byte2)) return Read::Cut;
    uint32_t duration = 0;
    // A note-on carries its length in ticks, from which the player schedules the note-off.
    if ((status & 0xF0) == kStatusNoteOn && !cseq_track_varlen(seq, t, &duration)) return Read::Cut;
    evt->msg.midi.status = status;
    evt->msg.midi.byte1 = byte1;
    evt->msg.midi.byte2 = byte2;
    evt->msg.midi.duration = duration;
    return Read::Ok;
}

} // namespace

bool cseq_track_byte(CompressedSeq* seq, int t, uint8_t* out) {
    // Bytes of a running back-reference are handed out raw, so an escape value among them is plain
    // data. Their range was checked when the reference was opened.
    if (seq->backRefLeft[t]) {
        *out = *seq->backRefPos[t]++;
        seq->backRefLeft[t]--;
        return true;
    }
    for (;;) {
        uint8_t* p = seq->trackPos[t];
        if (!p) return false;
        const uint32_t at = offsetOf(seq, p);
        if (at >= seq->length) return false;
        if (p[0] != kSeqEscape) {
            seq->trackPos[t] = p + 1;
            *out = p[0];
            return true;
        }
        if (uint64_t(at) + 2 > seq->length) return false;
        // A doubled escape stands for one literal byte of that value.
        if (p[1] == kSeqEscape) {
            seq->trackPos[t] = p + 2;
            *out = kSeqEscape;
            return true;
        }
        if (uint64_t(at) + kSeqBackRefBytes > seq->length) return false;
        // The distance counts back from the escape byte itself. With the escape at offset 100,
        // distance 20 and length 5, bytes 80 to 84 are copied: 80 is returned now and four remain.
        const uint32_t distance = bigendian::read16(p + 1);
        const uint8_t n = p[3];
        if (distance > at || uint64_t(at - distance) + n > seq->length) return false;
        seq->trackPos[t] = p + kSeqBackRefBytes;
        // Without this case n - 1 would turn into 255 bytes to copy.
        if (n == 0) continue; // an empty reference: on with the main stream
        seq->backRefPos[t] = seq->file + (at - distance) + 1;
        seq->backRefLeft[t] = uint8_t(n - 1);
        *out = seq->file[at - distance];
        return true;
    }
}

// Seven bits per byte, highest first, with the top bit meaning that more follow: 0x81 0x48 gives 1
// * 128 + 72 = 200. The output is written only on success.
bool cseq_track_varlen(CompressedSeq* seq, int t, uint32_t* out) {
    uint32_t v = 0;
    uint8_t b;
    do {
        if (!cseq_track_byte(seq, t, &b)) return false;
        v = (v << 7) | (b & 0x7F);
    } while (b & 0x80);
    *out = v;
    return true;
}

void native_alCSeqNewBounded(CompressedSeq* seq, uint8_t* file, uint32_t length) {
    if (!seq || !file) return;
    openReader(seq, file, length);
}

// Without a length no offset can be checked, so no track is made live and alCSeqNextEvent reports
// the end at once.
void alCSeqNew(CompressedSeq* seq, uint8_t* file) {
    if (!seq || !file) return;
    std::memset(seq, 0, sizeof *seq);
    seq->file = file;
    seq->deltaFlag = 1;
    std::fprintf(stderr, "[MUSIC] Sequence opened without its length; no tracks\n");
}

void alCSeqNextEvent(CompressedSeq* seq, SeqEvent* evt) {
    if (!seq || !evt) return;
    if (!seq->validTracks) {
        evt->type = SEQ_EVT_END;
        evt->ticks = 0;
        return;
    }
    settleDeltas(seq);
    const int t = firstTrack(seq);
    const uint32_t delta = seq->ticksToNext[t];
    const Read r = readEvent(seq, t, evt);
    if (r != Read::Ok) {
        if (r == Read::Cut) cutTrack(seq, t);
        seq->validTracks &= ~(1u << t);
        // The end of one track is passed on as an ignored event while others still run; the caller
        // just asks again. Only the last one ends the sequence.
        evt->type = seq->validTracks ? SEQ_EVT_IGNORED : SEQ_EVT_END;
    }
    evt->ticks = int32_t(delta);
    seq->lastDeltaTicks = delta;
    seq->lastTicks += delta;
    if (r == Read::Ok && evt->type != SEQ_EVT_IGNORED) {
        uint32_t next = 0;
        // The new wait is added to the old one, because the next settleDeltas takes delta off this
        // track too. With waits of 10 and 25 and a next delta of 30, the first track goes to 40,
        // and settling leaves 30 and 15.
        if (cseq_track_varlen(seq, t, &next)) seq->ticksToNext[t] += next;
        else cutTrack(seq, t);
    }
    seq->deltaFlag = 1;
}

// Looks ahead without consuming the event, and may be called repeatedly. Returns 0 when no track
// is live.
int32_t __alCSeqNextDelta(CompressedSeq* seq, uint32_t* ticks) {
    if (!seq || !seq->validTracks) return 0;
    settleDeltas(seq);
    seq->deltaFlag = 0;
    const int t = firstTrack(seq);
    if (ticks) *ticks = seq->ticksToNext[t];
    return 1;
}

uint32_t alCSeqGetTicks(const CompressedSeq* seq) { return seq ? seq->lastTicks : 0; }

float alCSeqTicksToSec(const CompressedSeq* seq, int32_t ticks, uint32_t tempo) {
    if (!seq || !seq->file) return 0.0f;
    const uint32_t div = division(seq);
    if (div == 0) return 0.0f;
    return float(double(ticks) * double(tempo) / (double(div) * 1000000.0));
}

uint32_t alCSeqSecToTicks(const CompressedSeq* seq, float seconds, uint32_t tempo) {
    if (!seq || !seq->file || tempo == 0) return 0;
    return uint32_t(double(division(seq)) * double(seconds) * 1000000.0 / double(tempo));
}

// A marker holds pointers into the sequence buffer, so it is meaningful only for a reader on that
// same buffer.
void alCSeqGetLoc(const CompressedSeq* seq, CompressedSeqMarker* m) {
    if (!seq || !m) return;
    m->validTracks = seq->validTracks;
    m->lastTicks = seq->lastTicks;
    m->lastDeltaTicks = seq->lastDeltaTicks;
    std::memcpy(m->trackPos, seq->trackPos, sizeof m->trackPos);
    std::memcpy(m->backRefPos, seq->backRefPos, sizeof m->backRefPos);
    std::memcpy(m->backRefLeft, seq->backRefLeft, sizeof m->backRefLeft);
    std::memcpy(m->lastStatus, seq->lastStatus, sizeof m->lastStatus);
    std::memcpy(m->ticksToNext, seq->ticksToNext, sizeof m->ticksToNext);
}

void alCSeqSetLoc(CompressedSeq* seq, const CompressedSeqMarker* m) {
    if (!seq || !m) return;
    seq->validTracks = m->validTracks;
    seq->lastTicks = m->lastTicks;
    seq->lastDeltaTicks = m->lastDeltaTicks;
    std::memcpy(seq->trackPos, m->trackPos, sizeof m->trackPos);
    std::memcpy(seq->backRefPos, m->backRefPos, sizeof m->backRefPos);
    std::memcpy(seq->backRefLeft, m->backRefLeft, sizeof m->backRefLeft);
    std::memcpy(seq->lastStatus, m->lastStatus, sizeof m->lastStatus);
    std::memcpy(seq->ticksToNext, m->ticksToNext, sizeof m->ticksToNext);
}

// Scans with a reader of its own, so the position of seq does not move.
void alCSeqNewMarker(CompressedSeq* seq, CompressedSeqMarker* m, uint32_t ticks) {
    if (!seq || !m || !seq->file) return;
    CompressedSeq scan;
    openReader(&scan, seq->file, seq->length);
    SeqEvent evt{};
    for (uint32_t n = 0;; n++) {
        // The state is saved before each event, so the marker ends up just before the event that
        // reaches the target. With events at ticks 0, 96 and 192 and a target of 100, it stands
        // after the one at 96.
        alCSeqGetLoc(&scan, m);
        if (n == kMarkerScanMaxEvents) {
            std::fprintf(stderr, "[MUSIC] Sequence marker scan stopped after %u events at tick %u\n", n,
                         scan.lastTicks);
            return;
        }
        alCSeqNextEvent(&scan, &evt);
        if (evt.type == SEQ_EVT_END || scan.lastTicks >= ticks) return;
    }
}
