// audio_music.cpp -- the PC music sequence parser: a compressed sequence flattened into timed events,
// read through the audio library's back-reference decoder.
#include "platform/audio/audio_music.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "formats/audio_format.h"
#include "formats/big_endian.h"
#include "platform/al/al.h"
#include "platform/audio/audio_local.h"
#include "platform/audio/audio_voice.h"

using namespace audiofmt;

// Turns one compressed sequence into a flat, time-ordered event list. portMusicPlaySequence resets
// the channel state, copies the caller's bytes and hands the copy to cspParseEvents, which keeps
// stepping the track that is due soonest until every track has ended or a cap is reached. Each
// step runs through trackEvent, then metaEvent and loopEnd for meta events, and a Step tells the
// main loop whether that track goes on. The work is done on a copy because loop ends count down
// inside the sequence bytes. Starting and stopping hold the audio lock while they change the
// shared state.
int32_t s_musicPlaying = 0;
uint32_t s_seqDivision = 0;
uint8_t s_channelVolume[PORT_MUSIC_CHANNELS];
uint8_t s_channelPan[PORT_MUSIC_CHANNELS];
uint8_t s_channelProgram[PORT_MUSIC_CHANNELS];
uint8_t s_musicVoices[PORT_MUSIC_VOICE_AREA_BYTES];
PortMusicEvent* s_seqEvents = nullptr;
uint32_t s_cspAbsTick = 0;
int32_t s_cspLoopResult = 0;
int32_t s_seqEventCount = 0;

namespace {

// The copy's zero tail: slack for reads that run off the sequence's own bytes.
constexpr uint32_t kCopySlack = 256;

struct Parse {
    CompressedSeq seq; // the copy and each track's position, back-reference and running status
    int count = 0;
    int cut = 0; // tracks ended for running outside the copy

    void add(uint8_t type, uint8_t channel, uint8_t data1, uint8_t data2, int32_t value) {
        // No bounds check here: the parse loop tests the count before each step, and a step adds
        // at most one event, so the closing end event still finds a slot.
        s_seqEvents[count++] = PortMusicEvent{s_cspAbsTick, type, channel, data1, data2, value};
    }
    void end(int t) { seq.validTracks &= ~(1u << t); }
    void cutTrack(int t) {
        end(t);
        cut++;
    }
};

// What a step means for its track: Next reads the wait before its following event, Ended retires
// it normally, and Cut retires it because a read left the copy, which the closing message counts.
enum class Step { Next, Ended, Cut };

// The loop end's six bytes lie at the track's own position, whatever back-reference is in progress.
Step loopEnd(Parse& p, int t) {
    CompressedSeq& s = p.seq;
    const uint32_t at = uint32_t(s.trackPos[t] - s.file);
    // Summed in 64 bits so that a position near the 32-bit limit cannot wrap past the test.
    if (uint64_t(at) + kLoopEndBytes > s.length) return Step::Cut;
    uint8_t* b = s.trackPos[t];
    const uint32_t after = at + kLoopEndBytes;
    // An endless loop ends the track instead of being followed; jumping back each time would fill
    // the list until a cap stopped the parse.
    if (b[kLoopEndCurrent] == kLoopForever) {
        s_cspLoopResult = 1;
        return Step::Ended;
    }
    // All repeats are used up. The counter is reloaded before moving on, so that an enclosing loop
    // which comes back here finds the full count again.
    if (b[kLoopEndCurrent] == 0) {
        b[kLoopEndCurrent] = b[kLoopEndCount];
        s.trackPos[t] = b + kLoopEndBytes;
        return Step::Next;
    }
    // The distance is measured back from the byte after the loop end. With the loop end at 100,
    // after is 106, and a distance of 46 resumes the track at 60.
    const uint32_t distance = bigendian::read32(b + kLoopEndDistance);
    if (distance > after || after - distance >= s.length) return Step::Cut;
    // The counter lives in the sequence copy itself. Starting at 2, it allows two jumps back, so
    // the looped part is read three times in all.
    b[kLoopEndCurrent]--;
    s.trackPos[t] = s.file + (after - distance);
    return Step::Next;
}

Step metaEvent(Parse& p, int t) {
    CompressedSeq& s = p.seq;
    uint8_t type;
    if (!cseq_track_byte(&s, t, &type)) return Step::Cut;
    // A meta event cancels running status: a data byte that follows it without a new status byte
    // reaches trackEvent's default case and records nothing.
    s.lastStatus[t] = 0;
    switch (type) {
    case kMetaTempo: {
        uint8_t b[3];
        for (uint8_t& x : b)
            if (!cseq_track_byte(&s, t, &x)) return Step::Cut;
        // Three bytes, highest first: 07 A1 20 gives 500,000 microseconds per quarter note.
        p.add(PORT_MUSIC_EVT_TEMPO, 0, 0, 0, int32_t(b[0]) << 16 | int32_t(b[1]) << 8 | b[2]);
        return Step::Next;
    }
    case kMetaLoopStart: {
        uint8_t skip;
        if (!cseq_track_byte(&s, t, &skip) || !cseq_track_byte(&s, t, &skip)) return Step::Cut;
        return Step::Next;
    }
    case kMetaEndOfTrack: return Step::Ended;
    case kMetaLoopEnd: return loopEnd(p, t);
    default: return Step::Next; // no length to skip by: reading goes on after the type byte
    }
}

// One event of track t, with running status.
Step trackEvent(Parse& p, int t) {
    CompressedSeq& s = p.seq;
    uint8_t b;
    if (!cseq_track_byte(&s, t, &b)) return Step::Cut;
    if (b == kSeqMeta) return metaEvent(p, t);
    uint8_t status = s.lastStatus[t];
    uint8_t data1 = b;
    // A byte below 0x80 is already the first data byte of an event that reuses the last status.
    // After 0x93, a lone 0x3C is key 60 on channel 3.
    if (b & 0x80) {
        status = s.lastStatus[t] = b;
        if (!cseq_track_byte(&s, t, &data1)) return Step::Cut;
    }
    const uint8_t channel = status & 0x0F;
    uint8_t data2 = 0;
    switch (status & 0xF0) {
    case 0x90: {
        uint32_t duration;
        if (!cseq_track_byte(&s, t, &data2) || !cseq_track_varlen(&s, t, &duration)) return Step::Cut;
        // The duration is read before the velocity is looked at, since its bytes are there even
        // when velocity 0 turns the note into a note-off.
        if (data2 > 0) p.add(PORT_MUSIC_EVT_NOTE, channel, data1, data2, int32_t(duration));
        else p.add(PORT_MUSIC_EVT_NOTE_OFF, channel, data1, 0, 0);
        return Step::Next;
    }
    case 0x80:
        if (!cseq_track_byte(&s, t, &data2)) return Step::Cut;
        p.add(PORT_MUSIC_EVT_NOTE_OFF, channel, data1, 0, 0);
        return Step::Next;
    case 0xB0:
        if (!cseq_track_byte(&s, t, &data2)) return Step::Cut;
        p.add(PORT_MUSIC_EVT_CONTROL, channel, data1, data2, 0);
        return Step::Next;
    case 0xC0: p.add(PORT_MUSIC_EVT_PROGRAM, channel, data1, 0, 0); return Step::Next;
    case 0xA0:
    case 0xE0: return cseq_track_byte(&s, t, &data2) ? Step::Next : Step::Cut;
    default: return Step::Next; // channel pressure, or no status to run on: its one byte is read
    }
}

// Parses `length` bytes (the copy, zero tail included) into s_seqEvents; the number of events.
int cspParseEvents(uint8_t* copy, uint32_t length) {
    Parse p;
    std::memset(&p.seq, 0, sizeof p.seq);
    CompressedSeq& s = p.seq;
    s.file = copy;
    s.length = length;
    s_cspAbsTick = 0;
    s_cspLoopResult = 0;
    s_seqDivision = bigendian::read32(copy + kSeqDivision);
    for (int t = 0; t < CSEQ_TRACKS; t++) {
        const uint32_t off = bigendian::read32(copy + seqTrackOffset(t));
        // Offset 0 marks an absent track, which is skipped without counting as cut.
        if (off == 0) continue;
        if (off >= length) {
            p.cut++;
            continue;
        }
        s.validTracks |= 1u << t;
        s.trackPos[t] = copy + off;
        if (!cseq_track_varlen(&s, t, &s.ticksToNext[t])) p.cutTrack(t);
    }
    for (int steps = 0; s.validTracks && p.count < PORT_MUSIC_MAX_EVENTS && steps < PORT_MUSIC_MAX_STEPS; steps++) {
        int t = -1;
        // The strict comparison gives ties to the lowest track number, so events on the same tick
        // keep a fixed order.
        for (int i = 0; i < CSEQ_TRACKS; i++)
            if ((s.validTracks & (1u << i)) && (t < 0 || s.ticksToNext[i] < s.ticksToNext[t])) t = i;
        // Waits are kept relative to the current tick. With waits of 10, 4 and 4, the second track
        // is chosen, the clock moves by 4 and the waits become 6, 0 and 0.
        const uint32_t delta = s.ticksToNext[t];
        for (int i = 0; i < CSEQ_TRACKS; i++)
            if (s.validTracks & (1u << i)) s.ticksToNext[i] -= delta;
        s_cspAbsTick += delta;
        switch (trackEvent(p, t)) {
        case Step::Next:
            // The chosen track's wait is now 0, and the next one counts from this event's tick.
            if (!cseq_track_varlen(&s, t, &s.ticksToNext[t])) p.cutTrack(t);
            break;
        case Step::Ended: p.end(t); break;
        case Step::Cut: p.cutTrack(t); break;
        }
    }
    // The last track's end (a capped parse stops with tracks left and no end event).
    if (!s.validTracks) p.add(PORT_MUSIC_EVT_END, 0, 0, 0, 0);
    if (p.cut)
        std::printf("[MUSIC] %d sequence track(s) ran outside the %u bytes of the copy; ended there\n", p.cut,
                    length);
    return p.count;
}

} // namespace

void portMusicPlaySequence(const uint8_t* sequence, uint32_t length) {
    if (!s_audioInitialized) return;
    if (!s_instBankParsed) {
        std::printf("[MUSIC] No instrument bank loaded, cannot play music\n");
        return;
    }
    if (!sequence) return;
    AudioLock lock;
    // Cleared before the steps that can fail, so an early return below leaves music marked as
    // stopped.
    s_musicPlaying = 0;
    std::memset(s_musicVoices, 0, sizeof s_musicVoices);
    std::memset(s_channelVolume, 127, sizeof s_channelVolume);
    std::memset(s_channelPan, 64, sizeof s_channelPan);
    std::memset(s_channelProgram, 0, sizeof s_channelProgram);
    // Allocated once and kept for later sequences, each of which overwrites it from the start.
    if (!s_seqEvents) {
        s_seqEvents = static_cast<PortMusicEvent*>(std::malloc(sizeof(PortMusicEvent) * PORT_MUSIC_EVENT_CAPACITY));
        if (!s_seqEvents) {
            std::printf("[MUSIC] Failed to allocate event buffer\n");
            return;
        }
    }
    // The reader's positions are 32-bit offsets: a copy that cannot be addressed so is not made.
    uint8_t* copy = length <= UINT32_MAX - kCopySlack ? static_cast<uint8_t*>(std::malloc(size_t(length) + kCopySlack))
                                                      : nullptr;
    if (!copy) {
        std::printf("[MUSIC] Failed to allocate sequence copy\n");
        return;
    }
    std::memcpy(copy, sequence, length);
    std::memset(copy + length, 0, kCopySlack);
    s_seqEventCount = cspParseEvents(copy, length + kCopySlack);
    // Events hold plain values and no pointers into the copy, so it can go as soon as the parse is
    // over.
    std::free(copy);
    std::printf("[MUSIC] Parsed %d events, division=%u, loop=%d\n", s_seqEventCount, s_seqDivision, s_cspLoopResult);
    s_musicPlaying = 1;
}

// Clears the flag and the voice area; the event list and the channel tables stay until the next
// start.
void portMusicStop() {
    if (!s_audioInitialized) return;
    AudioLock lock;
    s_musicPlaying = 0;
    std::memset(s_musicVoices, 0, sizeof s_musicVoices);
}

void portMusicSetVolume() {}

int32_t portMusicIsPlaying() { return s_musicPlaying; }
