// al.h -- the software audio library: bank and sequence readers, the synthesizer and its helpers.
#pragma once
#include <cstddef>
#include <cstdint>

// ---- Banks, built once at boot from the bank files by alBnkfNew. Same fields and order as the
// stored records, native byte order, offsets replaced by references (null where absent).

struct SynthEnvelope {
    int32_t attackTime;  // microseconds
    int32_t decayTime;   // microseconds; -1 holds the attack level until release
    int32_t releaseTime; // microseconds
    uint8_t attackVolume;
    uint8_t decayVolume;
};

struct BankKeyMap {
    uint8_t velocityMin;
    uint8_t velocityMax;
    uint8_t keyMin;
    uint8_t keyMax;
    uint8_t keyBase; // the key at which the wave table plays at its own rate
    int8_t detune;   // cents
};

struct AdpcmLoop {
    uint32_t start;
    uint32_t end;
    uint32_t count;
    int16_t state[16]; // decoder history at the loop start
};

struct RawLoop {
    uint32_t start;
    uint32_t end;
    uint32_t count;
};

struct AdpcmBook {
    int32_t order;
    int32_t predictors;
    int16_t* coefficients; // order x predictors x 8, stored right after the record
};

struct BankWaveTable {
    uintptr_t base; // image address of the sample data
    int32_t length; // bytes
    uint8_t type;   // 0 ADPCM, 1 raw 16-bit
    uint8_t flags;
    union {
        struct {
            AdpcmLoop* loop;
            AdpcmBook* book;
        } adpcm;
        struct {
            RawLoop* loop;
        } raw;
    } info;
};

struct BankSound {
    SynthEnvelope* envelope;
    BankKeyMap* keyMap;
    BankWaveTable* waveTable;
    uint8_t samplePan;    // 0-127, 64 centre
    uint8_t sampleVolume; // 0-127
    uint8_t flags;
};

struct BankInstrument {
    uint8_t volume;
    uint8_t pan;
    uint8_t priority;
    uint8_t flags;
    uint8_t tremoloType;
    uint8_t tremoloRate;
    uint8_t tremoloDepth;
    uint8_t tremoloDelay;
    uint8_t vibratoType;
    uint8_t vibratoRate;
    uint8_t vibratoDepth;
    uint8_t vibratoDelay;
    int16_t bendRange;
    int16_t soundCount;
    BankSound** sounds; // soundCount entries, stored right after the record
};

struct SoundBank {
    int16_t instrumentCount;
    uint8_t flags;
    uint8_t pad;
    int32_t sampleRate;
    BankInstrument* percussion;
    BankInstrument** instruments; // instrumentCount entries, stored right after the record
};

// Announces the byte length of the next bank file; alBnkfNew consumes it.
void portSetBankCtlSize(int32_t length);
// Builds the banks of a bank file in memory whose wave data starts at `waveDataOffset` in the image,
// then rewrites the file's header: native revision and count, and from byte 8 one SoundBank pointer
// per bank (null for a bank that could not be built). Needs an announced length; builds nothing
// without one. Returns 1 when bank 0 was built and its reference written, else 0.
int32_t alBnkfNew(uint8_t* file, uint32_t waveDataOffset);
// Bank i's reference from a header that alBnkfNew rewrote.
SoundBank* native_alBnkfBank(const uint8_t* file, int32_t i);

// ---- Sequence events, handed out by both sequence readers.

enum : int16_t {
    SEQ_EVT_MIDI = 1,
    SEQ_EVT_TEMPO = 3,
    SEQ_EVT_END = 4,
    SEQ_EVT_IGNORED = 18,
    SEQ_EVT_LOOP_START = 19,
    SEQ_EVT_LOOP_END = 20,
};

struct SeqEvent {
    int16_t type;
    int32_t ticks; // delta from the previous event
    union {
        struct {
            uint8_t status;
            uint8_t byte1;
            uint8_t byte2;    // 0 for one-byte messages
            uint32_t duration; // ticks, note-on only
        } midi;
        struct {
            uint8_t status; // 0xFF
            uint8_t type;   // 0x51
            uint8_t length; // only the MIDI-file reader writes it
            uint8_t byte1;
            uint8_t byte2;
            uint8_t byte3;
        } tempo;
    } msg;
};

// ---- Compressed sequences.

constexpr int CSEQ_TRACKS = 16;

struct CompressedSeq {
    uint8_t* file;           // the buffer; its 17 header words in native order once opened
    uint32_t validTracks;    // bit i: track i has events left
    float quarterNotesPerTick;
    uint32_t lastTicks;      // absolute tick of the last event read
    uint32_t lastDeltaTicks;
    int32_t deltaFlag;       // pending deltas must still be reduced by the last delta
    uint8_t* trackPos[CSEQ_TRACKS];
    uint8_t* backRefPos[CSEQ_TRACKS];
    uint8_t backRefLeft[CSEQ_TRACKS];
    uint8_t lastStatus[CSEQ_TRACKS];
    uint32_t ticksToNext[CSEQ_TRACKS];
    // Bytes of the buffer the reader may touch, and the tracks already reported as cut short
    // since the buffer was opened.
    uint32_t length;
    uint32_t cutReported;
};

struct CompressedSeqMarker {
    uint32_t validTracks;
    uint32_t lastTicks;
    uint32_t lastDeltaTicks;
    uint8_t* trackPos[CSEQ_TRACKS];
    uint8_t* backRefPos[CSEQ_TRACKS];
    uint8_t backRefLeft[CSEQ_TRACKS];
    uint8_t lastStatus[CSEQ_TRACKS];
    uint32_t ticksToNext[CSEQ_TRACKS];
};

// Opens a compressed sequence of `length` bytes; the reader never reads or writes outside them.
// A track whose data would leave the buffer ends there, with one "[MUSIC]" line per opening.
void native_alCSeqNewBounded(CompressedSeq* seq, uint8_t* file, uint32_t length);
// The unbounded form cannot be kept inside its buffer, so it opens a sequence with no tracks.
void alCSeqNew(CompressedSeq* seq, uint8_t* file);
void alCSeqNextEvent(CompressedSeq* seq, SeqEvent* evt);
// Ticks to the next event without reading it; 0 when no track is left.
int32_t __alCSeqNextDelta(CompressedSeq* seq, uint32_t* ticks);
uint32_t alCSeqGetTicks(const CompressedSeq* seq);
float alCSeqTicksToSec(const CompressedSeq* seq, int32_t ticks, uint32_t tempo);
uint32_t alCSeqSecToTicks(const CompressedSeq* seq, float seconds, uint32_t tempo);
// The reading position just before the first event at or after `ticks`.
void alCSeqNewMarker(CompressedSeq* seq, CompressedSeqMarker* marker, uint32_t ticks);
void alCSeqSetLoc(CompressedSeq* seq, const CompressedSeqMarker* marker);
void alCSeqGetLoc(const CompressedSeq* seq, CompressedSeqMarker* marker);

// One byte of a track through the back-reference decoder, and a variable-length number read
// through it; false when the track's data would leave the buffer (nothing is read then).
bool cseq_track_byte(CompressedSeq* seq, int track, uint8_t* out);
bool cseq_track_varlen(CompressedSeq* seq, int track, uint32_t* out);

// ---- Standard MIDI files of type 0.

struct MidiSeq {
    uint8_t* file;
    uint8_t* trackStart;
    uint8_t* pos;
    int32_t tickCount;
    int32_t length;
    float quarterNotesPerTick;
    int16_t division;
    int16_t lastStatus;
};

struct MidiSeqMarker {
    uint8_t* pos;
    int32_t lastTicks; // tick count before the event at the marker
    int32_t curTicks;  // tick count the scan reached
    int16_t lastStatus;
};

void alSeqNew(MidiSeq* seq, uint8_t* file, int32_t length);
void alSeqNextEvent(MidiSeq* seq, SeqEvent* evt);
int32_t __alSeqNextDelta(MidiSeq* seq, int32_t* ticks);
int32_t alSeqGetTicks(const MidiSeq* seq);
float alSeqTicksToSec(const MidiSeq* seq, int32_t ticks, uint32_t tempo);
uint32_t alSeqSecToTicks(const MidiSeq* seq, float seconds, uint32_t tempo);
void alSeqNewMarker(MidiSeq* seq, MidiSeqMarker* marker, uint32_t ticks);
void alSeqSetLoc(MidiSeq* seq, const MidiSeqMarker* marker);
void alSeqGetLoc(const MidiSeq* seq, MidiSeqMarker* marker);

// Sequence-bank table in memory: revision, count, then each sequence's address and length.
struct SeqBankEntry {
    uintptr_t address;
    int32_t length;
};
struct SeqBankFile {
    int16_t revision;
    int16_t count;
    SeqBankEntry entries[]; // count entries
};
// Adds `base` to every entry's address when the count is at least 1.
void alSeqFileNew(SeqBankFile* file, uintptr_t base);
