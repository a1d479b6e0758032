// snd.h -- the sound-effect player: starts sound-effect chains from the effects bank, shapes each sound's
// envelope through timed events on the synthesizer, and hands out handles to change or stop them.
#pragma once
#include <cstdint>

#include "platform/al/al.h"

// ---- States and handles.

enum : uint8_t {
    SND_STATE_FREE = 0,
    SND_STATE_PLAYING = 1,
    SND_STATE_RELEASING = 2,
    SND_STATE_WAITING = 4, // no voice yet; its play event comes back every 33,333 us
    SND_STATE_READY = 5,
};

enum : uint8_t {
    SND_FLAG_HANDLE = 0x01,    // the last state a call started: owner slot, end of its chain
    SND_FLAG_SUSTAINED = 0x02, // decay time -1: holds its attack level until stopped
    SND_FLAG_VOICE = 0x04,     // holds a synthesizer voice
    SND_FLAG_RESTART = 0x10,   // the chain replays from this sound
    SND_FLAG_SWEEP = 0x20,     // the pitch sweeps by the keymap's detune every 33,333 us
};

struct SoundState {
    SoundState* next; // toward older sounds in the allocated list; the free list's link
    SoundState* prev;
    BankSound* sound;
    SynthVoice voice;
    float basePitch;
    float pitchMultiplier;
    SoundState** ownerSlot;
    int16_t volume;
    uint8_t priority;
    int32_t retries;
    uint8_t pan;
    uint8_t fxMix;
    uint8_t flags;
    uint8_t playState;
};

// A pointer to a state inside the player's array; see sndGetPlayingState for how callers test one.
using SoundHandle = SoundState*;

// ---- Events.

enum : int16_t {
    SND_EVT_PLAY = 1,
    SND_EVT_STOP = 2,
    SND_EVT_PAN = 4,
    SND_EVT_VOLUME = 8,
    SND_EVT_PITCH = 16,
    SND_EVT_TICK = 32,
    SND_EVT_DECAY = 64,
    SND_EVT_END = 128,
    SND_EVT_FXMIX = 256,
    SND_EVT_RESTART = 512,
    SND_EVT_DEACTIVATE = 1024,
    SND_EVT_SLOTVOLUME = 2048,
    SND_EVT_STOPSUSTAINED = 4096,
};

// The caller's source file name and line; they reach only the trace.
struct SfxTag {
    const char* file;
    int32_t line;
};

// The payload of the player's queued events. A replay carries the bank and the tag of the call that
// started its chain.
struct SoundPlayerEvent {
    int16_t type;
    SoundState* state;
    int32_t value; // an integer, or a float's bits for SND_EVT_PITCH
    SoundBank* bank;
    SfxTag tag;
};

// ---- The player.

constexpr int32_t SND_FRAME_TIME_US = 33000;
constexpr int32_t SND_RETRY_US = 33333; // also the unit of keymap start delays and the sweep step
constexpr int SND_SLOT_COUNT = 7;

struct SoundPlayerConfig {
    int32_t stateCount;
    int32_t eventCount;
    int32_t maxVoices;
    AudioHeap* heap;
};

struct SoundPlayer {
    SynthPlayer node;
    SynthEventQueue queue;
    SoundPlayerEvent event; // the one being handled
    Synthesizer* synth;
    SoundState* states;
    int32_t maxVoices;
    int32_t frameTime;
    int32_t nextDelta;
    int32_t currentTime;
};

extern SoundPlayer g_sndPlayer;
extern SoundPlayer* g_sndPlayerPtr;
extern int32_t s_sndPlayerStateCount;
extern SoundState* g_sndAllocList; // newest
extern SoundState* g_sndAllocTail; // oldest
extern SoundState* g_sndFreeList;
extern int16_t g_sndAllocatedVoicesCount;
extern uint16_t* g_sndSfxSlotNaturalVolume;
extern int16_t* g_sndSfxSlotVolume;
extern float g_sndSfxVolumeScale;

// The frame trace's counters, in its order.
struct SoundPlayerStats {
    uint32_t realPath; // sndp_real_path
    uint32_t stubPath;
    uint32_t playerInits;
    uint32_t submitEvents;
    uint32_t playEvents;
    uint32_t voiceStarts;
    uint32_t voiceStops;
    uint32_t activeVoices;
    uint32_t volumeUpdates;
    uint32_t panUpdates;
    uint32_t pitchUpdates;
    uint32_t fxUpdates;
    uint32_t releaseEvents;
    uint32_t decayEvents; // sndp_decay_events
};

// Builds the player and registers it with the synthesizer; returns microseconds to its first event.
int32_t sndNewPlayerInit(const SoundPlayerConfig* config);

// Starts sound `number` (1-based) of the bank's first instrument and the chain its keymaps name.
// Returns the handle of the chain's last state, or null; stores it (null included) in the slot
// when one is given, except for a number below 1 or a bank without a first instrument.
SoundHandle sndPlaySfxTagged(SoundBank* bank, int16_t number, SoundHandle* slot, const char* file, int32_t line);
SoundHandle sndPlaySfx(SoundBank* bank, int16_t number, SoundHandle* slot);

void sndDeactivate(SoundHandle handle);
void sndDeactivateAllSfxByFlag(uint32_t mask);
void sndDeactivateAllSfxByFlag_1();  // every chain
void sndDeactivateAllSfxByFlag_11(); // every replaying chain
void sndDeactivateAllSfxByFlag_3();  // every sustained chain handle
// Posts an event with no delay to a live handle; a stale or foreign one writes a trace line.
void sndCreatePostEvent(SoundHandle handle, int16_t type, int32_t value);
// The play state byte (0 when null, outside the array or off a record boundary).
uint8_t sndGetPlayingState(SoundHandle handle);
int32_t sndStateIsOwnedBySlot(SoundHandle handle, SoundHandle* slot);

void sndSetStatePosition(SoundHandle handle, float x, float y, float z);
void sndSetPositionHint(float x, float y, float z);
void sndClearPositionHint();

void sndApplyVolumeAllSfxSlot(uint16_t natural);
void sndSetScalerApplyVolumeAllSfxSlot(float scaler);
void sndSetSfxSlotVolume(uint32_t slot, uint16_t natural);
uint16_t sndGetSfxSlotNaturalVolume(uint32_t slot);
uint16_t sndGetSfxSlotFirstNaturalVolume();
void sndSetPriority(SoundState* state, uint8_t priority);

void sndGetPlayerStats(SoundPlayerStats* out);
// Diagnostic walks: returns the allocated list's length from its tail; the free list's and the
// allocated list's (from the head) lengths go to the out-parameters.
int16_t sndCountAllocList(int16_t* freeCount, int16_t* headCount);

// Empty calls kept for their callers.
void sndStubTick();
void sndStubInvalidateVoiceIndex(int32_t voice);
void sndClearStatePosition();
int32_t sndStubCounterGet(int32_t index);
int32_t sndStubCounterGetTotal();
int32_t sndStubCounterGetLegacyOverlapFallbackHits();

// The synthesizer's handler of the player (internal, exposed for the player's own tests).
int32_t sndPlayerVoiceHandler(SynthPlayer* player);
