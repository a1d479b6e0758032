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

// ---- Lists, heap and helpers.

struct ALLink {
    ALLink* next;
    ALLink* prev;
};

// Inserts `node` after `after`.
void alLink(ALLink* node, ALLink* after);
// Takes `node` out of its list; its own pointers are left as they were.
void alUnlink(ALLink* node);
void alCopy(const void* src, void* dst, int32_t length);
float alCents2Ratio(int32_t cents);

// The audio heap is nominal: blocks come from the general allocator, outside the game's memory pool,
// and are seldom freed one by one. Setting a heap record up again releases every block it handed out.
struct AudioHeap {
    uint8_t* base;
    uint8_t* cur;
    int32_t length;
    int32_t count;
};

void alHeapInit(AudioHeap* heap, uint8_t* base, int32_t length);
// A zero-filled block of count x size bytes (1 byte when either is not positive); null on failure.
void* alHeapDBAlloc(const char* file, int32_t line, AudioHeap* heap, int32_t count, int32_t size);
#define alHeapAlloc(heap, count, size) alHeapDBAlloc(nullptr, 0, (heap), (count), (size))
// Releases one block the heap handed out (a block it did not hand out, or null, is left alone).
void alHeapFree(AudioHeap* heap, void* block);
// The heap record that handed out the block starting at `block`, or null.
AudioHeap* alHeapOwner(const void* block);

// ---- The pull chain's stages. Every stage begins with a SynthFilter head.

// The command cursor only counts: 8 bytes per mixer operation issued.
using MixerCmd = uint64_t;

struct SynthFilter;
// (stage, buffer-memory byte offset to write at (the source may move it on), sample count, sample
// time of the chunk start, cursor) -> advanced cursor.
using SynthPull = MixerCmd* (*)(void* filter, int16_t* outOffset, int32_t count, int32_t sampleTime, MixerCmd* cursor);
// (stage, command, a pointer or a 32-bit value) -> 0.
using SynthSetParam = int32_t (*)(void* filter, int32_t command, void* value);

enum : int32_t {
    AL_FILTER_SET_SOURCE = 1,
    AL_FILTER_ADD_SOURCE = 2,
    AL_FILTER_ADD_UPDATE = 3,
    AL_FILTER_RESET = 4,
    AL_FILTER_SET_WAVETABLE = 5,
    AL_FILTER_SET_DRAM = 6,
    AL_FILTER_SET_PITCH = 7,
    AL_FILTER_SET_UNITY_PITCH = 8,
    AL_FILTER_START = 9,
};

enum : int32_t {
    AL_FILTER_LOAD = 0,
    AL_FILTER_RESAMPLE = 1,
    AL_FILTER_SAVE = 3,
    AL_FILTER_ENVMIX = 4,
    AL_FILTER_FX = 5,
    AL_FILTER_AUXBUS = 6,
    AL_FILTER_MAINBUS = 7,
};

struct SynthFilter {
    SynthFilter* source;
    SynthPull pull;
    SynthSetParam setParam;
    int16_t inOffset;
    int16_t outOffset;
    int32_t type;
};

void alFilterNew(SynthFilter* filter, SynthPull pull, SynthSetParam setParam, int32_t type);

// The wave table loader's sample fetch: (image address, length, state) -> host pointer to the bytes.
using SynthDma = const uint8_t* (*)(uint32_t address, int32_t length, void* state);
// Called once per loader with the address of its state word; returns the loader's fetch routine.
using SynthDmaNew = SynthDma (*)(void** state);

struct SynthParam;

struct LoadFilter {
    SynthFilter head;
    int16_t decoderState[16];
    int16_t loopState[16];
    int32_t loopStart;
    int32_t loopEnd;
    int32_t loopCount;
    BankWaveTable* table;
    int32_t bookSize;
    SynthDma dma;
    void* dmaState;
    int32_t sample;      // sample position
    int32_t framePos;    // position within the current 16-sample ADPCM frame
    int32_t first;
    uintptr_t memin;     // image address of the next byte to fetch
};

struct Resampler {
    SynthFilter head;
    int16_t state[16];
    float ratio;
    int32_t unity;
    float delta; // fractional input position
    int32_t first;
    SynthParam* updateHead; // not used
    SynthParam* updateTail; // not used
    int32_t motion;
};

struct EnvelopeMixer {
    SynthFilter head;
    alignas(8) int16_t state[40]; // the mixer's 24-byte envelope record and room to spare
    int16_t pan;
    int16_t volume;
    int16_t curVolLeft;
    int16_t curVolRight;
    int16_t dryAmount;
    int16_t wetAmount;
    uint16_t rateLeftFrac;
    int16_t rateLeftInt;
    int16_t targetLeft;
    uint16_t rateRightFrac;
    int16_t rateRightInt;
    int16_t targetRight;
    int32_t delta;      // samples since the current ramp began
    int32_t segmentEnd; // the ramp's length in samples
    int32_t first;
    SynthParam* updateHead;
    SynthParam* updateTail;
    SynthFilter** sources; // not used
    int32_t motion;        // 1 playing, 0 stopped
};

struct ReverbLowPass {
    int16_t cutoff;
    int16_t gain;
    int16_t coefficients[16];
    int16_t* state;
    int32_t first;
};

struct ReverbSection {
    int32_t input;  // samples behind the input pointer
    int32_t output;
    int16_t feedForward;
    int16_t feedback;
    int16_t gain;
    float chorusRate;
    float chorusPhase;
    int32_t chorusOffset;
    float chorusDepth;
    ReverbLowPass* lowPass;
    Resampler* chorus;
};

struct ReverbFx {
    SynthFilter head;
    int16_t* base; // the delay line
    int16_t* input;
    uint32_t length; // samples
    ReverbSection* sections;
    uint8_t sectionCount;
    int32_t (*paramHandler)(void* fx, int32_t id, void* value);
};

struct AuxBus {
    SynthFilter head;
    int32_t sourceCount;
    int32_t maxSources;
    SynthFilter** sources;
    ReverbFx fx;
};

struct MainBus {
    SynthFilter head;
    int32_t sourceCount;
    int32_t maxSources;
    SynthFilter** sources;
};

struct SaveFilter {
    SynthFilter head;
    int16_t* outBuffer; // interleaved stereo
    int32_t flag;
};

struct SynthConfig;

void alLoadNew(LoadFilter* f, SynthDmaNew dmaNew, AudioHeap* heap);
void alResampleNew(Resampler* f, AudioHeap* heap);
void alEnvmixerNew(EnvelopeMixer* f, AudioHeap* heap);
void alAuxBusNew(AuxBus* f, SynthFilter** sources, int32_t maxSources);
void alMainBusNew(MainBus* f, SynthFilter** sources, int32_t maxSources);
void alSaveNew(SaveFilter* f);
void alFxNew(ReverbFx* fx, const SynthConfig* config, AudioHeap* heap);

// The stages' set-parameter and pull operations.
int32_t alLoadParam(void* filter, int32_t command, void* value);
MixerCmd* alAdpcmPull(void* filter, int16_t* outOffset, int32_t count, int32_t sampleTime, MixerCmd* cursor);
MixerCmd* alRaw16Pull(void* filter, int16_t* outOffset, int32_t count, int32_t sampleTime, MixerCmd* cursor);
int32_t alResampleParam(void* filter, int32_t command, void* value);
MixerCmd* alResamplePull(void* filter, int16_t* outOffset, int32_t count, int32_t sampleTime, MixerCmd* cursor);
int32_t alEnvmixerParam(void* filter, int32_t command, void* value);
MixerCmd* alEnvmixerPull(void* filter, int16_t* outOffset, int32_t count, int32_t sampleTime, MixerCmd* cursor);
int32_t alAuxBusParam(void* filter, int32_t command, void* value);
MixerCmd* alAuxBusPull(void* filter, int16_t* outOffset, int32_t count, int32_t sampleTime, MixerCmd* cursor);
int32_t alMainBusParam(void* filter, int32_t command, void* value);
MixerCmd* alMainBusPull(void* filter, int16_t* outOffset, int32_t count, int32_t sampleTime, MixerCmd* cursor);
int32_t alSaveParam(void* filter, int32_t command, void* value);
MixerCmd* alSavePull(void* filter, int16_t* outOffset, int32_t count, int32_t sampleTime, MixerCmd* cursor);
int32_t alFxParam(void* filter, int32_t command, void* value);
MixerCmd* alFxPull(void* filter, int16_t* outOffset, int32_t count, int32_t sampleTime, MixerCmd* cursor);
// Changes one value of one section at run time: id 2 + 8 x section + which (input tap, output tap,
// feedback, feed-forward, gain, chorus rate, chorus depth, low-pass cut-off).
int32_t alFxParamHdl(void* fx, int32_t id, void* value);
// Circular transfers between the delay line and buffer memory, split in two at the line's end.
MixerCmd* native_fx_load_buffer(ReverbFx* fx, int16_t* at, int32_t offset, int32_t count, MixerCmd* cursor);
MixerCmd* native_fx_save_buffer(ReverbFx* fx, int16_t* at, int32_t offset, int32_t count, MixerCmd* cursor);
void init_lpfilter(ReverbLowPass* lp);

// Set-parameter values that are 32-bit numbers travel in the pointer's low 32 bits.
inline void* alParamWord(uint32_t word) { return reinterpret_cast<void*>(uintptr_t(word)); }
inline uint32_t alParamWordOf(void* value) { return uint32_t(reinterpret_cast<uintptr_t>(value)); }

// The pan table: 128 equal-power gains, entry i = cos(i x (pi / 2) / 127) x 32767, entry 0 32767.
constexpr int AL_EQPOWER_ENTRIES = 128;
extern int16_t s_native_eqpower[AL_EQPOWER_ENTRIES];
extern bool s_native_eqpower_ready;
void native_eqpower_build();

// Effect parameter tables: section count, delay length in samples, then eight values per section.
constexpr int AL_FX_MAX_SECTIONS = 64;
constexpr int AL_FX_CUSTOM_SECTIONS = 6;
extern int32_t s_portAudioCustomFxParams[2 + 8 * AL_FX_CUSTOM_SECTIONS];
extern int32_t s_native_fx_bypass_params[2];

// Wave tables the loader cannot play as given (bad loops, oversized codebooks, fetches that
// return no address): counted for the run; the first of each kind is reported once.
struct LoadFaultStats {
    uint32_t badLoops;
    uint32_t oversizedBooks;
    uint32_t nullFetches;
};
void native_alLoadGetFaultStats(LoadFaultStats* out);

// ---- The synthesizer.

struct SynthVoice;

struct PhysicalVoice {
    ALLink node;
    SynthVoice* voice; // the client voice bound to it, null when none
    SynthFilter* channelKnob; // the voice's envelope mixer: every update goes there
    LoadFilter loader;
    Resampler resampler;
    EnvelopeMixer envMixer;
    int32_t stealOffset; // 512 from a steal until the voice next comes from the free or retired list
};

struct SynthVoice {
    ALLink node; // the client's to use
    PhysicalVoice* pvoice;
    BankWaveTable* table;
    void* clientData; // null for sound-effect voices, which the SFX bus volume scales
    int16_t state;
    int16_t priority;
    int16_t fxBus;
    int16_t unityPitch;
};

struct SynthVoiceConfig {
    int16_t priority;
    int16_t fxBus;
    uint8_t unityPitch;
};

enum : int16_t {
    AL_UPDATE_FREE_VOICE = 0,
    AL_UPDATE_PITCH = 7,
    AL_UPDATE_VOLUME = 11,
    AL_UPDATE_PAN = 12,
    AL_UPDATE_START_PARAMS = 13,
    AL_UPDATE_START = 14,
    AL_UPDATE_STOP = 15,
    AL_UPDATE_FX_MIX = 16,
};

struct SynthParam {
    SynthParam* next;
    int32_t time; // absolute sample time at which it takes effect
    int16_t type;
    int16_t unity; // start updates: the voice's unity pitch
    union {
        float pitch;
        int32_t value;
        void* ptr;
        // Start with parameters.
        struct {
            float pitch;
            int16_t volume;
            uint8_t pan;
            uint8_t fxMix;
            int32_t rampSamples;
            BankWaveTable* wave;
        } start;
    } data;
    int32_t moreData; // volume updates: the ramp length in samples
};

struct SynthPlayer {
    SynthPlayer* next;
    void* clientData;
    int32_t (*handler)(SynthPlayer* player); // returns microseconds until the next call
    int32_t callTime;                         // not read
    int32_t nextCall;                         // sample time of the next call
};

struct SynthConfig {
    int32_t maxVVoices; // not read
    int32_t maxPVoices;
    int32_t maxUpdates;
    int32_t maxFXbusses; // not read
    SynthDmaNew dmaNew;
    AudioHeap* heap;
    int32_t outputRate;
    uint8_t fxType;
    int32_t* params;
};

constexpr int32_t AL_CHUNK_SAMPLES = 160;
constexpr int32_t AL_STEAL_OFFSET = 512;
// A player that keeps asking to be called again within the same sample would hold a frame for
// ever; a frame makes at most this many handler calls.
constexpr int32_t AL_MAX_PLAYER_CALLS_PER_FRAME = 10000;

struct Synthesizer {
    SynthPlayer* head;
    ALLink freeList;
    ALLink allocList;
    ALLink retiredList;
    int32_t paramTime;
    int32_t curTime;
    SynthDmaNew dmaNew;
    AudioHeap* heap;
    SynthParam* paramList;
    MainBus* mainBus;
    AuxBus* auxBus;
    SaveFilter* outputFilter;
    int32_t numPVoices;
    int32_t maxAuxBusses;
    int32_t outputRate;
    int32_t maxOutSamples;
};

extern Synthesizer* alGlobals;

void alInit(Synthesizer* syn, SynthConfig* config);
void alClose(Synthesizer* syn);
void alSynNew(Synthesizer* syn, SynthConfig* config);
void alSynDelete(Synthesizer* syn);
void alSynAddPlayer(Synthesizer* syn, SynthPlayer* player);
int32_t alSynAllocVoice(Synthesizer* syn, SynthVoice* voice, const SynthVoiceConfig* config);
void alSynFreeVoice(Synthesizer* syn, SynthVoice* voice);
void alSynStartVoice(Synthesizer* syn, SynthVoice* voice, BankWaveTable* table);
void alSynStartVoiceParams(Synthesizer* syn, SynthVoice* voice, BankWaveTable* table, float pitch, int16_t volume,
                           uint8_t pan, uint8_t fxMix, int32_t rampMicroseconds);
void alSynStopVoice(Synthesizer* syn, SynthVoice* voice);
void alSynSetVol(Synthesizer* syn, SynthVoice* voice, int16_t volume, int32_t rampMicroseconds);
void alSynSetPan(Synthesizer* syn, SynthVoice* voice, uint8_t pan);
void alSynSetPitch(Synthesizer* syn, SynthVoice* voice, float pitch);
void alSynSetFXMix(Synthesizer* syn, SynthVoice* voice, uint8_t fxMix);
void alSynSetPriority(Synthesizer* syn, SynthVoice* voice, int16_t priority);
ReverbFx* alSynAllocFX(Synthesizer* syn, int16_t bus, SynthConfig* config, int32_t rebuild);
// One frame of `samples` interleaved stereo samples into `out`; returns the advanced cursor and
// stores the number of mixer operations issued in *cmdCount.
MixerCmd* alAudioFrame(MixerCmd* cursor, int32_t* cmdCount, int16_t* out, int32_t samples);

SynthParam* __allocParam();
void __freeParam(SynthParam* param);
int32_t _timeToSamples(Synthesizer* syn, int32_t microseconds);
void _freePVoice(Synthesizer* syn, PhysicalVoice* pvoice);
void _collectPVoices(Synthesizer* syn);

// ---- Time-ordered event queues of the players.

constexpr size_t AL_EVENT_BYTES = 64;

// A client's event: its type first, then its own payload (copied whole).
struct SynthEvent {
    int16_t type;
    alignas(8) uint8_t payload[AL_EVENT_BYTES - 8];
};
static_assert(sizeof(SynthEvent) == AL_EVENT_BYTES, "fixed-size events");

struct SynthEventItem {
    ALLink node;
    int32_t delta; // microseconds after the previous pending item (after now for the first)
    SynthEvent event;
};

struct SynthEventQueue {
    ALLink freeList;
    ALLink pendingList;
    int32_t eventCount; // not read
};

constexpr int32_t AL_DELTA_LAST = 0x7FFFFFFF; // after everything pending

void alEvtqNew(SynthEventQueue* q, SynthEventItem* items, int32_t count);
void alEvtqPostEvent(SynthEventQueue* q, const SynthEvent* event, int32_t delta);
// Takes the first pending event; type -1 and 0 when there is none.
int32_t alEvtqNextEvent(SynthEventQueue* q, SynthEvent* event);
void alEvtqFlush(SynthEventQueue* q);
void alEvtqFlushType(SynthEventQueue* q, int16_t type);

// ---- Compressed-sequence players: one sequence on the synthesizer with a bank's instruments.

enum : int32_t {
    AL_CSP_STOPPED = 0,
    AL_CSP_PLAYING = 1,
    AL_CSP_STOPPING = 2,
};

// The player's own event types.
enum : int16_t {
    AL_SEQ_REF_EVT = 0,
    AL_SEQ_MIDI_EVT = 2,
    AL_NOTE_END_EVT = 5,
    AL_SEQP_ENV_EVT = 6,
    AL_SEQP_META_EVT = 7,
    AL_SEQP_TICK_EVT = 9,
    AL_SEQP_VOL_EVT = 10,
    AL_SEQP_PRIORITY_EVT = 12,
    AL_SEQP_SEQ_EVT = 13,
    AL_SEQP_BANK_EVT = 14,
    AL_SEQP_PLAY_EVT = 15,
    AL_SEQP_STOP_EVT = 16,
    AL_SEQP_STOPPING_EVT = 17,
    AL_CSP_NOTEOFF_EVT = 21,
    AL_TREM_OSC_EVT = 22,
    AL_VIB_OSC_EVT = 23,
};

constexpr int32_t AL_CSP_FRAME_TIME = 16000; // microseconds between player ticks
constexpr int32_t AL_CSP_DEFAULT_USPT = 488;
constexpr int32_t AL_CSP_STOP_KILL_TIME = 50000;
// A sequence whose events keep arriving with no time between them (an endless loop with an empty
// body) would hold the frame for ever; one handler call takes at most this many events.
constexpr int32_t AL_CSP_MAX_EVENTS_PER_CALL = 1024;

struct SeqVoiceState;

struct SeqPlayerConfig {
    int32_t maxVoices;
    int32_t maxEvents;
    uint8_t maxChannels;
    uint8_t debugFlags;
    AudioHeap* heap;
    // Oscillator hooks (the game passes none): start, step and stop of a tremolo or vibrato.
    int32_t (*initOsc)(void** oscState, float* value, uint8_t type, uint8_t rate, uint8_t depth, uint8_t delay);
    int32_t (*updateOsc)(void* oscState, float* value);
    void (*stopOsc)(void* oscState);
};

struct SeqChannelState {
    BankInstrument* instrument;
    int16_t bendRange; // cents
    uint8_t fxId;
    uint8_t pan;
    uint8_t priority;
    uint8_t volume;
    uint8_t fxmix;
    uint8_t sustain;
    float pitchBend; // ratio
};

enum : uint8_t {
    AL_PHASE_ATTACK = 0,
    AL_PHASE_DECAY = 1,
    AL_PHASE_RELEASE = 3,
};

enum : uint8_t {
    AL_PHASE_NOTEON = 0,
    AL_PHASE_SUSTAIN = 2,       // held by the sustain pedal
    AL_PHASE_RELEASED = 3,
    AL_PHASE_SUSTAIN_REL = 4,   // released while the pedal is down
};

struct SeqVoiceState {
    SeqVoiceState* next;
    SynthVoice voice; // its client data points back at this record
    BankSound* sound;
    int32_t envEndTime; // microseconds on the player's clock
    float pitch;        // ratio to the sound's base key
    float vibrato;
    uint8_t envGain;
    uint8_t channel;
    uint8_t key;
    uint8_t velocity;
    uint8_t envPhase;
    uint8_t phase;
    uint8_t tremelo;
    uint8_t flags; // oscillators running
};

// A channel message as the player handles it (the payload of its MIDI and scheduled note-off events).
struct SeqMidiMessage {
    int32_t ticks;
    uint8_t status;
    uint8_t byte1;
    uint8_t byte2;
    uint32_t duration; // ticks; 0 for no scheduled note-off
};

// The player's events as they travel through its queue, inside a SynthEvent.
struct SeqPlayerEvent {
    int16_t type;
    union {
        SeqMidiMessage midi; // 2, 21
        struct {
            SynthVoice* voice;
        } noteEnd; // 5
        struct {
            SynthVoice* voice;
            int32_t decayTime;
            uint8_t decayVolume;
        } envelope; // 6
        struct {
            int32_t ticks;
            uint8_t status;
            uint8_t type;
            uint8_t length;
            uint8_t byte1;
            uint8_t byte2;
            uint8_t byte3;
        } meta; // 7
        struct {
            int16_t volume;
        } vol; // 10
        struct {
            uint8_t channel;
            uint8_t priority;
        } priority; // 12
        struct {
            CompressedSeq* seq;
        } seq; // 13
        struct {
            SoundBank* bank;
        } bank; // 14
        struct {
            SeqVoiceState* vs;
            void* oscState;
        } osc; // 22, 23
    } msg;
};
static_assert(sizeof(SeqPlayerEvent) <= sizeof(SynthEvent), "a player event fits a queue item");

// A pending scheduled note-off taken out of the queue while the tempo changes.
struct SeqPendingNoteOff {
    SynthEvent event;
    int64_t timeFromNow;
};

struct SeqPlayer {
    SynthPlayer node;
    Synthesizer* drvr;
    CompressedSeq* target;
    int32_t curTime; // microseconds
    SoundBank* bank;
    int32_t uspt; // microseconds per tick
    int32_t nextDelta;
    int32_t state;
    int16_t vol;
    uint8_t maxChannels;
    uint8_t debugFlags;
    SynthEvent nextEvent;
    SynthEventQueue evtq;
    int32_t frameTime;
    SeqChannelState* chanState;
    SeqVoiceState* vAllocHead;
    SeqVoiceState* vAllocTail;
    SeqVoiceState* vFreeList;
    int32_t (*initOsc)(void** oscState, float* value, uint8_t type, uint8_t rate, uint8_t depth, uint8_t delay);
    int32_t (*updateOsc)(void* oscState, float* value);
    void (*stopOsc)(void* oscState);
    // Room for the pending note-offs a tempo change moves (one per queue item), made at creation.
    SeqPendingNoteOff* noteOffScratch;
    int32_t maxEvents;
};

void alCSPNew(SeqPlayer* seqp, const SeqPlayerConfig* config);
void alSeqpSetBank(SeqPlayer* seqp, SoundBank* bank);
void alCSPSetSeq(SeqPlayer* seqp, CompressedSeq* seq);
void alCSPPlay(SeqPlayer* seqp);
void alCSPStop(SeqPlayer* seqp);
void alCSPSetVol(SeqPlayer* seqp, int16_t vol);
int32_t alCSPGetState(const SeqPlayer* seqp);

// The synthesizer's handler of a player; returns microseconds until it is due again.
int32_t native_csp_voice_handler(SynthPlayer* node);
void native_csp_handle_midi(SeqPlayer* seqp, const SeqMidiMessage* msg);
void native_csp_handle_meta(SeqPlayer* seqp, uint8_t b1, uint8_t b2, uint8_t b3);
void __CSPPostNextSeqEvent(SeqPlayer* seqp);

void __initFromBank(SeqPlayer* seqp, SoundBank* bank);
void __initChanState(SeqPlayer* seqp);
void __resetPerfChanState(SeqPlayer* seqp, int32_t chan);
void __setInstChanState(SeqPlayer* seqp, BankInstrument* inst, int32_t chan);

SeqVoiceState* __mapVoice(SeqPlayer* seqp, uint8_t key, uint8_t vel, uint8_t chan);
void __unmapVoice(SeqPlayer* seqp, SynthVoice* voice);
SeqVoiceState* __lookupVoice(SeqPlayer* seqp, uint8_t key, uint8_t chan);
BankSound* __lookupSound(SeqPlayer* seqp, uint8_t key, uint8_t vel, uint8_t chan);
BankSound* __lookupSoundQuick(SeqPlayer* seqp, uint8_t key, uint8_t vel, uint8_t chan);
int16_t __vsVol(const SeqVoiceState* vs, const SeqPlayer* seqp);
int32_t __vsDelta(const SeqVoiceState* vs, int32_t t);
uint8_t __vsPan(const SeqVoiceState* vs, const SeqPlayer* seqp);
int32_t __voiceNeedsNoteKill(SeqPlayer* seqp, SynthVoice* voice, int32_t killTime);
void __seqpReleaseVoice(SeqPlayer* seqp, SynthVoice* voice, int32_t deltaTime);
void __seqpStopOsc(SeqPlayer* seqp, SeqVoiceState* vs);

// Closes the MIDI and filter traces and forgets the switches they and the program filter read, so
// the next run reads them afresh (part of the platform's reset).
void alDiagReset();

// One line of the MIDI trace (HALVO_MUSIC_MIDI_TRACE_JSONL).
void native_csp_trace_control(SeqPlayer* seqp, const char* event, uint8_t chan, uint8_t key, uint8_t value);
// 1 when the list (decimal numbers between commas, spaces or tabs) holds the program.
int32_t native_csp_program_list_contains(const char* list, int32_t program);
