// snd.cpp -- the sound-effect player: states and handles, keymap chains with their delays, replays and
// sweeps, event-driven envelopes on synthesizer voices, volume slots, positions and the trace lines.
#include "game/snd/snd.h"

#include <climits>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "game/clock/clock.h"
#include "platform/audio/audio_frame.h"
#include "platform/audio/audio_voice.h"

// Plays sound effects on synthesizer voices through a timed event queue. A play call takes states
// from a fixed pool, one for each sound in a chain, and posts their play events.
// sndPlayerVoiceHandler, registered with the synthesizer, then takes events off the queue and
// moves each state through playing and releasing back to the free list. Control calls post events
// and leave the voices to the handler. The player, the lists and the volume slots are globals, so
// there is one player, and sndNewPlayerInit has to run before a sound can start.
SoundPlayer g_sndPlayer;
SoundPlayer* g_sndPlayerPtr = &g_sndPlayer;
int32_t s_sndPlayerStateCount = 0;
SoundState* g_sndAllocList = nullptr;
SoundState* g_sndAllocTail = nullptr;
SoundState* g_sndFreeList = nullptr;
int16_t g_sndAllocatedVoicesCount = 0;
uint16_t* g_sndSfxSlotNaturalVolume = nullptr;
int16_t* g_sndSfxSlotVolume = nullptr;
float g_sndSfxVolumeScale = 1.0f;

// pack and unpack copy raw bytes between the two event types. The type has to sit at the same
// offset because the handler tests SynthEvent::type directly.
static_assert(sizeof(SoundPlayerEvent) <= AL_EVENT_BYTES, "a player event fits a queued event");
static_assert(offsetof(SoundPlayerEvent, type) == offsetof(SynthEvent, type), "the type comes first");

namespace {

SoundPlayerStats s_sndPlayerStats{};
// While set, sndSetupSound gives each new state the pan of the position below. It lasts for one
// play call or replay, which clears it afterwards.
bool s_sndPosHintActive = false;
float s_sndPosX = 0.0f, s_sndPosY = 0.0f, s_sndPosZ = 0.0f;

// Types handled for one state only: play, pitch, decay, end, restart.
constexpr int32_t kOneStateEvents = 0x2D1;
constexpr int16_t kFullVolume = 0x7FFF;
constexpr int32_t kVolumeRampUs = 1000;

int32_t frame() { return g_GlobalTimer; }

// ---- Queue.

SynthEvent pack(const SoundPlayerEvent& ev) {
    // Zeroed first, so bytes the player event does not cover hold no stray stack data.
    SynthEvent e{};
    std::memcpy(&e, &ev, sizeof ev);
    return e;
}

SoundPlayerEvent unpack(const SynthEvent& e) {
    SoundPlayerEvent ev{};
    std::memcpy(&ev, &e, sizeof ev);
    return ev;
}

// The delay counts in microseconds from now. A null state is used for the player's own tick.
void post(SoundState* st, int16_t type, int32_t value, int32_t delayUs, SoundBank* bank = nullptr, SfxTag tag = {}) {
    const SoundPlayerEvent ev{type, st, value, bank, tag};
    const SynthEvent e = pack(ev);
    alEvtqPostEvent(&g_sndPlayer.queue, &e, delayUs);
}

// Removes the state's queued events whose type is in the mask (every type for -1); each removed
// event's delay goes to the one after it, so later events keep their times.
void sndRemoveEvents(SoundState* st, int32_t mask) {
    // An item's delta counts from the item before it. With deltas 100, 50 and 30 the events fall
    // due at 100, 150 and 180; removing the middle one makes the last delta 80, so it is still due
    // at 180.
    SynthEventQueue& q = g_sndPlayer.queue;
    ALLink* l = q.pendingList.next;
    while (l) {
        // Taken before the item is relinked into the free list, which changes its next pointer.
        ALLink* following = l->next;
        auto* item = reinterpret_cast<SynthEventItem*>(l);
        const SoundPlayerEvent ev = unpack(item->event);
        // Types are single bits tested against the mask. Ticks carry a null state, so removing a
        // real state's events leaves them queued.
        if (ev.state == st && (ev.type & mask)) {
            if (following) reinterpret_cast<SynthEventItem*>(following)->delta += item->delta;
            alUnlink(l);
            alLink(l, &q.freeList);
        }
        l = following;
    }
}

// ---- Handles.

bool inArray(const SoundState* h) {
    // Compares addresses without reading through the pointer, so a stale or foreign handle can be
    // tested. The remainder check rejects an address inside the array that is not the start of a
    // state.
    if (!h || !g_sndPlayer.states || s_sndPlayerStateCount <= 0) return false;
    const uintptr_t p = reinterpret_cast<uintptr_t>(h), a = reinterpret_cast<uintptr_t>(g_sndPlayer.states);
    const uintptr_t end = a + uintptr_t(s_sndPlayerStateCount) * sizeof(SoundState);
    return p >= a && p < end && (p - a) % sizeof(SoundState) == 0;
}

// The order matters: the fields are read only once the pointer is known to lie in the array.
bool valid(const SoundState* h) { return inArray(h) && h->playState != SND_STATE_FREE && h->sound; }

// ---- Voice parameters.

int16_t slotVolume(const SoundState* st) {
    // The low six bits of keyMin name the volume slot; the top two belong to the chain link in
    // runChain. A slot outside the table plays at full volume.
    const uint32_t slot = st->sound->keyMap->keyMin & 0x3F;
    if (slot >= SND_SLOT_COUNT || !g_sndSfxSlotVolume) return kFullVolume;
    return g_sndSfxSlotVolume[slot];
}

int16_t voiceVolume(const SoundState* st, uint8_t envelopeVolume) {
    // The envelope and sample volumes are scaled by 127 * 127 = 16129 and the slot volume by
    // 32767. With 127, 127, 32767 and a slot at 16384 the level is 16384 and the result 16383.
    // Raising the level to at least 1 before subtracting 1 keeps silence at 0 instead of -1.
    const int64_t level =
        (int64_t(envelopeVolume) * st->sound->sampleVolume * st->volume / 16129) * slotVolume(st) / 32767;
    return int16_t((level > 1 ? level : 1) - 1);
}

uint8_t voicePan(const SoundState* st) {
    // Both pans are centred on 64, so one centre is taken off the sum: 64 and 64 give 64, while
    // 100 and 100 give 136, held at 127.
    const int32_t p = int32_t(st->pan) - 64 + st->sound->samplePan;
    return uint8_t(p < 0 ? 0 : p > 127 ? 127 : p);
}

uint8_t voiceFxMix(const SoundState* st) {
    // The sum of the keymap's low four bits and the state's own mix goes up in steps of 8: 15
    // gives 120, and 16 would give 128 and is held at 127.
    const int32_t m = ((st->sound->keyMap->keyMax & 0x0F) + st->fxMix) * 8;
    return uint8_t(m < 127 ? m : 127);
}

// A float taken to an integer toward zero inside the 32-bit range (not-a-number gives 0).
int32_t toInt(float v) {
    // Only not-a-number differs from itself. These checks come before the cast because converting
    // a float outside the integer's range is undefined in C++.
    if (!(v == v)) return 0;
    // 2147483520 is the largest float below 2^31, so this value and those above it go to the top
    // of the range.
    if (v >= 2147483520.0f) return INT32_MAX;
    if (v <= -2147483648.0f) return INT32_MIN;
    return int32_t(v);
}

// An envelope time shortened by the state's pitch, in whole microseconds. A pitch swept far down
// stretches it past the 32-bit range, where it stays at the range's end.
int32_t scaledTime(int32_t us, const SoundState* st) { return toInt(float(us) / st->pitchMultiplier / st->basePitch); }

// An event carries one integer, so a pitch travels as the float's bit pattern and bitsFloat
// restores it. Whoever posts SND_EVT_PITCH must pass the bits, not a converted number.
int32_t floatBits(float f) {
    int32_t v;
    std::memcpy(&v, &f, sizeof v);
    return v;
}

float bitsFloat(int32_t v) {
    float f;
    std::memcpy(&f, &v, sizeof f);
    return f;
}

uint8_t positionPan(float x, float y, float z) {
    // Starts at the centre, which stands if the mix call leaves the pan unwritten. The added half
    // rounds to the nearest step before the clamp to 0 to 127.
    float pan = 64.0f;
    portAudioComputeSpatialMix(x, y, z, nullptr, &pan);
    const int32_t p = int32_t(pan + 0.5f);
    return uint8_t(p < 0 ? 0 : p > 127 ? 127 : p);
}

void traceStatePosition(const SoundState* st, float x, float y, float z) {
    portAudioTraceSfxJson("{\"event\":\"state_position\",\"frame\":%d,\"state\":\"%p\",\"x\":%.3f,\"y\":%.3f,"
                          "\"z\":%.3f,\"pan\":%u,\"path\":\"sndp\"}",
                          frame(), static_cast<const void*>(st), double(x), double(y), double(z), unsigned(st->pan));
}

void countActive() {
    // A negative count is reported as 0, since it would turn into a huge unsigned number.
    s_sndPlayerStats.activeVoices = uint32_t(g_sndAllocatedVoicesCount > 0 ? g_sndAllocatedVoicesCount : 0);
}

// ---- States.

SoundState* sndSetupSound(BankSound* sound) {
    // An empty free list gives null, and the callers must cope with that.
    SoundState* st = g_sndFreeList;
    if (!st) return nullptr;
    g_sndFreeList = st->next;
    st->prev = nullptr;
    // New states go to the front of the list, so the last sound set up in a chain comes first and
    // its earlier sounds follow through next. sndHandleEvent relies on this order.
    st->next = g_sndAllocList;
    if (g_sndAllocList) g_sndAllocList->prev = st;
    else g_sndAllocTail = st;
    g_sndAllocList = st;

    // A decay time of -1 marks a sound that holds until it is stopped. It also gets priority 65
    // instead of 64.
    const bool sustained = sound->envelope->decayTime == -1;
    const BankKeyMap* k = sound->keyMap;
    st->playState = SND_STATE_READY;
    st->retries = 2;
    st->sound = sound;
    st->voice = SynthVoice{};
    st->pitchMultiplier = 1.0f;
    st->priority = uint8_t(64 + (sustained ? 1 : 0));
    st->ownerSlot = nullptr;
    // Assigned, not merged, so flags from the state's last use are gone. The upper half of keyMax
    // supplies flags; the lower half is the effect mix read by voiceFxMix.
    st->flags = uint8_t((k->keyMax & 0xF0) | (sustained ? SND_FLAG_SUSTAINED : 0));
    st->pan = 64;
    st->fxMix = 0;
    st->volume = kFullVolume;
    // Key 60 with no detune is the sample's own pitch: 72 gives 1200 cents, a factor of 2. A sweep
    // leaves detune out here because sndCreatePitchEvent uses it as the size of each step.
    const int32_t cents = (st->flags & SND_FLAG_SWEEP) ? (k->keyBase - 60) * 100 : k->keyBase * 100 + k->detune - 6000;
    st->basePitch = std::pow(2.0f, float(cents) / 1200.0f);
    if (s_sndPosHintActive) {
        st->pan = positionPan(s_sndPosX, s_sndPosY, s_sndPosZ);
        traceStatePosition(st, s_sndPosX, s_sndPosY, s_sndPosZ);
    }
    return st;
}

void sndUnlinkClearSound(SoundState* st) {
    // The neighbours are joined, or the list's ends moved, before next is overwritten with the
    // free list's head.
    if (st->prev) st->prev->next = st->next;
    else g_sndAllocList = st->next;
    if (st->next) st->next->prev = st->prev;
    else g_sndAllocTail = st->prev;
    st->prev = nullptr;
    st->next = g_sndFreeList;
    g_sndFreeList = st;
    // The flag pairs with the count raised in startVoice, so a state that never got a voice does
    // not lower it.
    if (st->flags & SND_FLAG_VOICE) {
        g_sndAllocatedVoicesCount--;
        st->flags &= uint8_t(~SND_FLAG_VOICE);
    }
    st->playState = SND_STATE_FREE;
    // The slot is cleared only while it still names this state; a later play may have stored
    // another handle there. The slot is read and written here, so it must stay in memory as long
    // as the state holds it.
    if (st->ownerSlot && *st->ownerSlot == st) {
        *st->ownerSlot = nullptr;
        portAudioTraceSfxJson("{\"event\":\"sndp_owner_clear\",\"frame\":%d,\"state\":\"%p\",\"owner\":\"%p\"}", frame(),
                              static_cast<void*>(st), static_cast<void*>(st->ownerSlot));
    }
    st->ownerSlot = nullptr;
}

void sndDisposeSound(SoundState* st) {
    // Remembered because sndUnlinkClearSound clears the flag, and the count is traced only after
    // that call has lowered it.
    const bool voice = st->flags & SND_FLAG_VOICE;
    if (voice) {
        alSynStopVoice(g_sndPlayer.synth, &st->voice);
        alSynFreeVoice(g_sndPlayer.synth, &st->voice);
        s_sndPlayerStats.voiceStops++;
    }
    sndUnlinkClearSound(st);
    if (voice) {
        countActive();
        portAudioTraceSfxJson("{\"event\":\"sndp_voice_stop\",\"frame\":%d,\"state\":\"%p\",\"active\":%u}", frame(),
                              static_cast<void*>(st), s_sndPlayerStats.activeVoices);
    }
    // Drops whatever is still queued for the state; otherwise an old event could act on the next
    // sound to use it.
    sndRemoveEvents(st, -1);
}

void release(SoundState* st) {
    // A decay still queued would ramp the volume up again and post a second stop.
    sndRemoveEvents(st, SND_EVT_DECAY);
    const int32_t us = scaledTime(st->sound->envelope->releaseTime, st);
    alSynSetVol(g_sndPlayer.synth, &st->voice, 0, us);
    s_sndPlayerStats.releaseEvents++;
    portAudioTraceSfxJson("{\"event\":\"sndp_release\",\"frame\":%d,\"state\":\"%p\",\"volume\":0,\"ramp_usec\":%d}",
                          frame(), static_cast<void*>(st), us);
    // With a release time the state stays allocated until the end event at the bottom of the ramp.
    // With none it is disposed of at once, so callers must not count on the state after this call.
    if (us != 0) {
        post(st, SND_EVT_END, 0, us);
        st->playState = SND_STATE_RELEASING;
    } else {
        sndDisposeSound(st);
    }
}

// Released when playing, freed when it has no voice yet.
void stopOrDispose(SoundState* st) {
    // A state already releasing matches neither branch: its end event is queued and will free it.
    if (st->playState == SND_STATE_PLAYING) release(st);
    else if (st->playState == SND_STATE_WAITING || st->playState == SND_STATE_READY) sndDisposeSound(st);
}

void sndCreatePitchEvent(SoundState* st) {
    // Each step multiplies the pitch by the detune in cents. A detune of 100 is a semitone, so
    // twelve steps double the pitch. Handling the event posts the next step, which keeps the sweep
    // going while the sound plays.
    const float step = std::pow(2.0f, float(st->sound->keyMap->detune) / 1200.0f);
    post(st, SND_EVT_PITCH, floatBits(st->pitchMultiplier * step), SND_RETRY_US);
}

void traceSubmit(SoundState* st, int32_t sound, int32_t publicSound, int32_t index, int32_t entry, bool first,
                 const SfxTag& tag, int32_t delayUs) {
    portAudioTraceSfxJson("{\"event\":\"sndp_submit\",\"frame\":%d,\"sound\":%d,\"public_sound\":%d,\"bank_sound\":%d,"
                          "\"bank_public_sound\":%d,\"entry_bank\":%d,\"entry_public_sound\":%d,\"entry_submit\":%d,"
                          "\"state\":\"%p\",\"caller\":\"%s\",\"line\":%d,\"delay_usec\":%d}",
                          frame(), sound, publicSound, index, index + 1, entry, entry + 1, first ? 1 : 0,
                          static_cast<void*>(st), tag.file ? tag.file : "", tag.line, delayUs);
}

// Sets up the chain from `index` of the bank's first instrument (known to exist). `number` is the
// requested sound for a play call, 0 for a replay.
SoundState* runChain(SoundBank* bank, int32_t index, SoundHandle* slot, const SfxTag& tag, int32_t number) {
    const BankInstrument* inst = bank->instruments[0];
    const int32_t entry = index;
    int32_t cumulative = 0, restartIndex = -1, restartDelay = 0;
    SoundState* result = nullptr;
    bool first = true;
    while (index >= 0 && index < inst->soundCount) {
        BankSound* sound = inst->sounds[index];
        // An incomplete entry ends the chain; sounds already set up stay queued to play.
        if (!sound || !sound->keyMap || !sound->envelope || !sound->waveTable) break;
        SoundState* st = sndSetupSound(sound);
        const BankKeyMap* k = sound->keyMap;
        const int32_t delay = int32_t(k->velocityMax) * SND_RETRY_US;
        if (st) {
            s_sndPlayerStats.submitEvents++;
            traceSubmit(st, number ? number : index, number, index, entry, first, tag, delay + 1);
            first = false;
            // For a restarting sound velocityMax is the time until the replay, not a start delay,
            // so the sound itself starts after the summed delays of those before it. The flag
            // moves to the chain's last state below.
            if (st->flags & SND_FLAG_RESTART) {
                st->flags &= uint8_t(~SND_FLAG_RESTART);
                post(st, SND_EVT_PLAY, 0, cumulative + 1);
                restartIndex = index;
                restartDelay = delay + 1;
            } else {
                post(st, SND_EVT_PLAY, 0, delay + 1);
            }
            result = st;
        }
        // Links are sound numbers from 1, with the top bits of keyMin as bits 8 and 9. keyMin 0x40
        // and velocityMin 5 give 256 + 5 - 1 = index 260; zero in both gives -1, the end of the
        // chain.
        const int32_t next = (k->keyMin & 0xC0) * 4 + k->velocityMin - 1;
        // Running out of states also ends the chain, and the last state obtained becomes the
        // handle.
        if (next == -1 || !st) break;
        cumulative += delay;
        index = next;
    }
    // Only the last state becomes the handle and knows the caller's slot. Its flag also marks
    // where one chain ends and the next begins when sndHandleEvent walks the list.
    if (result) {
        result->ownerSlot = slot;
        result->flags |= SND_FLAG_HANDLE;
        // The replay begins at the restarting sound, not at the start of the chain. If several
        // sounds restart, the last one found counts.
        if (restartIndex >= 0) {
            result->flags |= SND_FLAG_RESTART;
            post(result, SND_EVT_RESTART, restartIndex, restartDelay, bank, tag);
        }
    }
    return result;
}

bool hasFirstInstrument(const SoundBank* bank) {
    return bank && bank->instruments && bank->instrumentCount >= 1 && bank->instruments[0];
}

void replay(SoundState* st, const SoundPlayerEvent& ev) {
    // Stopping a sound clears this flag, so a restart event already queued does nothing.
    if (!(st->flags & SND_FLAG_RESTART)) return;
    if (ev.value < 0 || !hasFirstInstrument(ev.bank)) {
        s_sndPosHintActive = false;
        return;
    }
    SoundHandle* slot = st->ownerSlot;
    SoundState* last = runChain(ev.bank, ev.value, slot, ev.tag, 0);
    // The slot moves on to the new chain, or to null if no state was free. The old state still
    // remembers the slot, but on disposal it finds another handle there and leaves it alone.
    if (slot) *slot = last;
    s_sndPosHintActive = false;
}

void startVoice(SoundState* st) {
    // A play event that reaches a state already playing or releasing is ignored.
    if (st->playState != SND_STATE_WAITING && st->playState != SND_STATE_READY) return;
    Synthesizer* syn = g_sndPlayer.synth;
    bool voice = false;
    // A state with the restart flag may ask for a voice even when the player's own limit is
    // reached.
    if (g_sndAllocatedVoicesCount < g_sndPlayer.maxVoices || (st->flags & SND_FLAG_RESTART)) {
        const SynthVoiceConfig c{st->priority, 0, 0};
        voice = alSynAllocVoice(syn, &st->voice, &c) != 0;
    }
    if (!voice) {
        // A plain sound starts with two retries, so the third failed attempt disposes of it.
        // Sustained and restarting sounds keep trying whatever the count says.
        if ((st->flags & (SND_FLAG_SUSTAINED | SND_FLAG_RESTART)) || st->retries > 0) {
            st->playState = SND_STATE_WAITING;
            st->retries--;
            post(st, SND_EVT_PLAY, 0, SND_RETRY_US);
        } else {
            sndDisposeSound(st);
        }
        return;
    }
    // Set only after a voice was obtained; sndDisposeSound uses it to decide whether there is a
    // voice to stop and free.
    st->flags |= SND_FLAG_VOICE;
    alSynStartVoice(syn, &st->voice, st->sound->waveTable);
    st->playState = SND_STATE_PLAYING;
    g_sndAllocatedVoicesCount++;
    const int32_t attackUs = scaledTime(st->sound->envelope->attackTime, st);
    const int16_t volume = voiceVolume(st, st->sound->envelope->attackVolume);
    // Sets silence at once, so the next call's attack ramp climbs from zero.
    alSynSetVol(syn, &st->voice, 0, 0);
    alSynSetVol(syn, &st->voice, volume, attackUs);
    alSynSetPan(syn, &st->voice, voicePan(st));
    const float pitch = st->pitchMultiplier * st->basePitch;
    alSynSetPitch(syn, &st->voice, pitch);
    alSynSetFXMix(syn, &st->voice, voiceFxMix(st));
    s_sndPlayerStats.playEvents++;
    s_sndPlayerStats.voiceStarts++;
    countActive();
    portAudioTraceSfxJson("{\"event\":\"sndp_voice_start\",\"frame\":%d,\"state\":\"%p\",\"volume\":%d,\"pan\":%u,"
                          "\"pitch\":%.6f,\"fx_mix\":%d,\"active\":%u}",
                          frame(), static_cast<void*>(st), volume, unsigned(voicePan(st)), double(pitch),
                          int(voiceFxMix(st)), s_sndPlayerStats.activeVoices);
    // Due exactly when the attack ramp ends.
    post(st, SND_EVT_DECAY, 0, attackUs);
}

void decay(SoundState* st) {
    // No stop gets posted here for a sustained sound, so it keeps its level until something else
    // stops it.
    if (st->flags & SND_FLAG_SUSTAINED) return;
    // A higher pitch uses up the sample faster, so the time shrinks with it: 100000 microseconds
    // at a pitch of 2 become 50000.
    const int32_t us = scaledTime(st->sound->envelope->decayTime, st);
    const int16_t volume = voiceVolume(st, st->sound->envelope->decayVolume);
    alSynSetVol(g_sndPlayer.synth, &st->voice, volume, us);
    s_sndPlayerStats.volumeUpdates++;
    s_sndPlayerStats.decayEvents++;
    portAudioTraceSfxJson("{\"event\":\"sndp_decay\",\"frame\":%d,\"state\":\"%p\",\"volume\":%d,\"ramp_usec\":%d}",
                          frame(), static_cast<void*>(st), volume, us);
    post(st, SND_EVT_STOP, 0, us);
    // A sweep starts here, so the pitch stays level during the attack.
    if (st->flags & SND_FLAG_SWEEP) sndCreatePitchEvent(st);
}

// One event for one state.
void handleOne(SoundState* st, int16_t type, const SoundPlayerEvent& ev) {
    Synthesizer* syn = g_sndPlayer.synth;
    const bool playing = st->playState == SND_STATE_PLAYING;
    switch (type) {
    case SND_EVT_PLAY: startVoice(st); break;
    case SND_EVT_DECAY: decay(st); break;
    case SND_EVT_STOP:
    case SND_EVT_DEACTIVATE: stopOrDispose(st); break;
    case SND_EVT_STOPSUSTAINED:
        if (st->flags & SND_FLAG_SUSTAINED) stopOrDispose(st);
        break;
    case SND_EVT_END: sndDisposeSound(st); break;
    case SND_EVT_PAN:
        // Stored even when the state is not playing, so that startVoice uses it later. Volume,
        // pitch and effect mix work the same way.
        st->pan = uint8_t(ev.value);
        if (playing) {
            alSynSetPan(syn, &st->voice, voicePan(st));
            s_sndPlayerStats.panUpdates++;
            portAudioTraceSfxJson("{\"event\":\"sndp_pan\",\"frame\":%d,\"state\":\"%p\",\"pan\":%u}", frame(),
                                  static_cast<void*>(st), unsigned(voicePan(st)));
        }
        break;
    case SND_EVT_VOLUME:
        st->volume = int16_t(ev.value);
        if (playing) {
            // Aims at the decay level of the envelope, even when the attack is still running.
            const int16_t volume = voiceVolume(st, st->sound->envelope->decayVolume);
            alSynSetVol(syn, &st->voice, volume, kVolumeRampUs);
            s_sndPlayerStats.volumeUpdates++;
            portAudioTraceSfxJson("{\"event\":\"sndp_volume\",\"frame\":%d,\"state\":\"%p\",\"volume\":%d,"
                                  "\"ramp_usec\":%d}",
                                  frame(), static_cast<void*>(st), volume, kVolumeRampUs);
        }
        break;
    case SND_EVT_PITCH:
        st->pitchMultiplier = bitsFloat(ev.value);
        if (playing) {
            const float pitch = st->pitchMultiplier * st->basePitch;
            alSynSetPitch(syn, &st->voice, pitch);
            s_sndPlayerStats.pitchUpdates++;
            portAudioTraceSfxJson("{\"event\":\"sndp_pitch\",\"frame\":%d,\"state\":\"%p\",\"pitch\":%.6f}", frame(),
                                  static_cast<void*>(st), double(pitch));
            // Posts the next sweep step only while playing, so a release ends the sweep.
            if (st->flags & SND_FLAG_SWEEP) sndCreatePitchEvent(st);
        }
        break;
    case SND_EVT_FXMIX:
        st->fxMix = uint8_t(ev.value);
        if (playing) {
            alSynSetFXMix(syn, &st->voice, voiceFxMix(st));
            s_sndPlayerStats.fxUpdates++;
            portAudioTraceSfxJson("{\"event\":\"sndp_fxmix\",\"frame\":%d,\"state\":\"%p\",\"fx_mix\":%d}", frame(),
                                  static_cast<void*>(st), int(voiceFxMix(st)));
        }
        break;
    case SND_EVT_SLOTVOLUME:
        if (playing) {
            // The voice glides to the new slot level over the sound's release time, but goes on
            // playing.
            const int32_t us = scaledTime(st->sound->envelope->releaseTime, st);
            const int16_t volume = voiceVolume(st, st->sound->envelope->decayVolume);
            alSynSetVol(syn, &st->voice, volume, us);
            s_sndPlayerStats.releaseEvents++;
            portAudioTraceSfxJson("{\"event\":\"sndp_release\",\"frame\":%d,\"state\":\"%p\",\"volume\":%d,"
                                  "\"ramp_usec\":%d}",
                                  frame(), static_cast<void*>(st), volume, us);
        }
        break;
    case SND_EVT_RESTART: replay(st, ev); break;
    default: break;
    }
}

void sndHandleEvent(const SoundPlayerEvent& ev) {
    SoundState* st = ev.state;
    // Guards against events without a state or a sound, since the handlers below read the sound
    // without checking it.
    if (!st || !st->sound) return;
    int16_t type = ev.type;
    // The chain's states lie behind the addressed one up to the next handle; each link is taken
    // before its state is handled, since disposing of a state relinks it into the free list.
    SoundState* next = st->next;
    handleOne(st, type, ev);
    if (type & kOneStateEvents) return;
    // The addressed state stops outright, but of the rest of its chain only the sustained sounds
    // do; the others run to their own end.
    if (type == SND_EVT_STOP) type = SND_EVT_STOPSUSTAINED;
    // Ends at the end of the list or at the next handle, which belongs to another play call.
    for (st = next; valid(st) && !(st->flags & SND_FLAG_HANDLE); st = next) {
        next = st->next;
        handleOne(st, type, ev);
    }
}

} // namespace

// ---- Creation and the synthesizer's handler.

int32_t sndNewPlayerInit(const SoundPlayerConfig* config) {
    // Everything is reset before the config is looked at, so a null config leaves a player with no
    // states, and play calls return null.
    s_sndPlayerStats = SoundPlayerStats{};
    s_sndPlayerStats.playerInits = 1;
    SoundPlayer& p = g_sndPlayer;
    p = SoundPlayer{};
    g_sndAllocList = g_sndAllocTail = g_sndFreeList = nullptr;
    g_sndAllocatedVoicesCount = 0;
    s_sndPlayerStateCount = 0;
    if (!config) return 0;
    AudioHeap* heap = config->heap;
    p.maxVoices = config->maxVoices;
    p.frameTime = SND_FRAME_TIME_US;
    p.states = static_cast<SoundState*>(alHeapAlloc(heap, config->stateCount, int32_t(sizeof(SoundState))));
    // A failed allocation counts as no states, so the loops over the array do nothing.
    s_sndPlayerStateCount = p.states && config->stateCount > 0 ? config->stateCount : 0;
    auto* items = static_cast<SynthEventItem*>(alHeapAlloc(heap, config->eventCount, int32_t(sizeof(SynthEventItem))));
    alEvtqNew(&p.queue, items, items && config->eventCount > 0 ? config->eventCount : 0);
    // Links the whole array in order as the first free list.
    for (int32_t i = 0; i < s_sndPlayerStateCount; i++) {
        p.states[i].next = i + 1 < s_sndPlayerStateCount ? &p.states[i + 1] : nullptr;
        p.states[i].prev = i > 0 ? &p.states[i - 1] : nullptr;
    }
    g_sndFreeList = s_sndPlayerStateCount ? &p.states[0] : nullptr;
    g_sndSfxSlotNaturalVolume = static_cast<uint16_t*>(alHeapAlloc(heap, SND_SLOT_COUNT, 2));
    g_sndSfxSlotVolume = static_cast<int16_t*>(alHeapAlloc(heap, SND_SLOT_COUNT, 2));
    for (int i = 0; i < SND_SLOT_COUNT; i++) {
        if (g_sndSfxSlotNaturalVolume) g_sndSfxSlotNaturalVolume[i] = 0x7FFF;
        if (g_sndSfxSlotVolume) g_sndSfxSlotVolume[i] = kFullVolume;
    }
    p.synth = alGlobals;
    p.node.handler = sndPlayerVoiceHandler;
    p.node.clientData = &p;
    // The synthesizer has to exist by now; without one the player is set up but not registered, so
    // nothing is added to call its handler.
    if (p.synth) alSynAddPlayer(p.synth, &p.node);
    // The queue is otherwise empty, so this tick is what alEvtqNextEvent returns. It waits in
    // p.event for the first handler call, with its delay in nextDelta.
    post(nullptr, SND_EVT_TICK, 0, p.frameTime);
    SynthEvent e{};
    p.nextDelta = alEvtqNextEvent(&p.queue, &e);
    p.event = unpack(e);
    return p.nextDelta;
}

int32_t sndPlayerVoiceHandler(SynthPlayer*) {
    SoundPlayer& p = g_sndPlayer;
    int32_t delta = 0;
    do {
        // The event taken on the previous pass is handled first, then the next is fetched. A tick
        // posts its successor, which keeps the queue from running dry.
        if (p.event.type == SND_EVT_TICK) post(nullptr, SND_EVT_TICK, 0, p.frameTime);
        else sndHandleEvent(p.event);
        SynthEvent e{};
        delta = alEvtqNextEvent(&p.queue, &e);
        p.event = unpack(e);
        if (e.type == -1) {
            // Nothing queued (only possible if the tick was lost): the tick takes the next frame time.
            p.event = SoundPlayerEvent{SND_EVT_TICK, nullptr, 0, nullptr, {}};
            delta = p.frameTime;
        }
    } while (delta == 0);
    // Events due at the same moment have been handled in this one call, so the delta is above zero
    // here. It is returned as the time until the next call.
    p.currentTime += delta;
    p.nextDelta = delta;
    return delta;
}

// ---- Playing.

SoundHandle sndPlaySfxTagged(SoundBank* bank, int16_t number, SoundHandle* slot, const char* file, int32_t line) {
    SoundState* result = nullptr;
    // Numbers count from 1. A number below 1 or a bank without a first instrument leaves the slot
    // untouched, while a number past the last sound stores null in it.
    if (number >= 1 && hasFirstInstrument(bank)) {
        result = runChain(bank, number - 1, slot, SfxTag{file, line}, number);
        if (slot) *slot = result;
    }
    // Cleared even when nothing played, so the position cannot stick to some later sound.
    s_sndPosHintActive = false;
    return result;
}

SoundHandle sndPlaySfx(SoundBank* bank, int16_t number, SoundHandle* slot) {
    return sndPlaySfxTagged(bank, number, slot, "", 0);
}

void sndDeactivate(SoundHandle handle) {
    if (!valid(handle)) return;
    // Done at once rather than through the queue, so a restart that comes due first cannot begin
    // the chain again.
    handle->flags &= uint8_t(~SND_FLAG_RESTART);
    post(handle, SND_EVT_DEACTIVATE, 0, 0);
}

void sndDeactivateAllSfxByFlag(uint32_t mask) {
    const uint8_t m = uint8_t(mask);
    for (int32_t i = 0; i < s_sndPlayerStateCount; i++) {
        SoundState* st = &g_sndPlayer.states[i];
        // Each bit of the mask must be set: 0x11 leaves alone a state that has only 0x10. A mask
        // of 0 matches any state in use.
        if (!valid(st) || (st->flags & m) != m) continue;
        st->flags &= uint8_t(~SND_FLAG_RESTART);
        post(st, SND_EVT_DEACTIVATE, 0, 0);
    }
}

void sndDeactivateAllSfxByFlag_1() { sndDeactivateAllSfxByFlag(0x01); }
void sndDeactivateAllSfxByFlag_11() { sndDeactivateAllSfxByFlag(0x11); }
void sndDeactivateAllSfxByFlag_3() { sndDeactivateAllSfxByFlag(0x03); }

// The value's meaning depends on the type; a pitch is passed as the float's bits. A stale handle
// is only traced.
void sndCreatePostEvent(SoundHandle handle, int16_t type, int32_t value) {
    if (!handle) return;
    if (valid(handle)) {
        post(handle, type, value, 0);
        return;
    }
    portAudioTraceSfxJson("{\"event\":\"sndp_post_ignored\",\"frame\":%d,\"state\":\"%p\",\"type\":%d,"
                          "\"reason\":\"stale\"}",
                          frame(), static_cast<void*>(handle), int(type));
}

// Answers for a freed state too, since only the address is checked; a handle outside the array
// gives 0.
uint8_t sndGetPlayingState(SoundHandle handle) { return inArray(handle) ? handle->playState : 0; }

int32_t sndStateIsOwnedBySlot(SoundHandle handle, SoundHandle* slot) {
    // Comparing the owner slot tells the play this slot started from a later use of the same
    // state, because disposal clears the owner.
    return slot && *slot == handle && valid(handle) && handle->ownerSlot == slot ? 1 : 0;
}

// ---- Positions.

void sndSetStatePosition(SoundHandle handle, float x, float y, float z) {
    if (!handle) return;
    if (!valid(handle)) {
        portAudioTraceSfxJson("{\"event\":\"state_position_ignored\",\"frame\":%d,\"state\":\"%p\","
                              "\"reason\":\"stale\",\"path\":\"sndp\"}",
                              frame(), static_cast<void*>(handle));
        return;
    }
    // The pan is stored directly, so a sound still waiting starts with it; a playing one also
    // needs the event to reach its voice.
    handle->pan = positionPan(x, y, z);
    traceStatePosition(handle, x, y, z);
    if (handle->playState == SND_STATE_PLAYING) post(handle, SND_EVT_PAN, handle->pan, 0);
}

void sndSetPositionHint(float x, float y, float z) {
    s_sndPosX = x;
    s_sndPosY = y;
    s_sndPosZ = z;
    s_sndPosHintActive = true;
}

void sndClearPositionHint() { s_sndPosHintActive = false; }

// ---- Volume slots.

void sndSetSfxSlotVolume(uint32_t slot, uint16_t natural) {
    // Only the low byte counts, so 256 means slot 0.
    const uint32_t s = slot & 0xFF;
    if (s >= SND_SLOT_COUNT) return;
    if (g_sndSfxSlotNaturalVolume) g_sndSfxSlotNaturalVolume[s] = natural;
    // The unscaled volume is kept beside the scaled one so that getters report what was set. With
    // a scale of 0.5, 32767 becomes 16383, rounded toward zero.
    if (g_sndSfxSlotVolume) g_sndSfxSlotVolume[s] = int16_t(toInt(float(natural) * g_sndSfxVolumeScale));
    for (int32_t i = 0; i < s_sndPlayerStateCount; i++) {
        // Voices already playing in this slot pick up the new level through the event; waiting
        // ones read it when they start.
        SoundState* st = &g_sndPlayer.states[i];
        if (valid(st) && st->sound->keyMap && (st->sound->keyMap->keyMin & 0x3F) == s)
            post(st, SND_EVT_SLOTVOLUME, 0, 0);
    }
}

void sndApplyVolumeAllSfxSlot(uint16_t natural) {
    for (uint32_t s = 0; s < SND_SLOT_COUNT; s++) {
        if (!g_sndSfxSlotNaturalVolume) return;
        if (!g_sndSfxSlotVolume) continue;
        sndSetSfxSlotVolume(s, natural);
    }
}

void sndSetScalerApplyVolumeAllSfxSlot(float scaler) {
    g_sndSfxVolumeScale = scaler;
    // Slot 0's volume is applied to all slots under the new scale, so volumes set separately for
    // other slots are replaced.
    sndApplyVolumeAllSfxSlot(g_sndSfxSlotNaturalVolume ? g_sndSfxSlotNaturalVolume[0] : 0x7FFF);
}

uint16_t sndGetSfxSlotNaturalVolume(uint32_t slot) {
    const uint32_t s = slot & 0xFF;
    // With no table, or a slot outside it, the answer is full volume.
    if (s >= SND_SLOT_COUNT || !g_sndSfxSlotNaturalVolume) return 0x7FFF;
    return g_sndSfxSlotNaturalVolume[s];
}

uint16_t sndGetSfxSlotFirstNaturalVolume() { return g_sndSfxSlotNaturalVolume ? g_sndSfxSlotNaturalVolume[0] : 0x7FFF; }

void sndSetPriority(SoundState* state, uint8_t priority) {
    // Takes effect when startVoice next asks for a voice; one already allocated is not told.
    if (state) state->priority = priority;
}

// ---- Diagnostics and kept calls.

void sndGetPlayerStats(SoundPlayerStats* out) {
    if (!out) return;
    *out = s_sndPlayerStats;
    // Set on the caller's copy only; the player's own record is not changed.
    out->realPath = 1;
}

int16_t sndCountAllocList(int16_t* freeCount, int16_t* headCount) {
    // Limits each walk to the size of the pool, so a list linked into a loop still ends.
    const int32_t cap = s_sndPlayerStateCount;
    int16_t n = 0;
    for (SoundState* s = g_sndFreeList; s && n < cap; s = s->next) n++;
    if (freeCount) *freeCount = n;
    n = 0;
    for (SoundState* s = g_sndAllocList; s && n < cap; s = s->next) n++;
    if (headCount) *headCount = n;
    // The returned count walks the allocated list backwards from its tail. It equals headCount
    // when the next and prev links agree.
    n = 0;
    for (SoundState* s = g_sndAllocTail; s && n < cap; s = s->prev) n++;
    return n;
}

void sndStubTick() {}
void sndStubInvalidateVoiceIndex(int32_t) {}
void sndClearStatePosition() {}
int32_t sndStubCounterGet(int32_t) { return 0; }
int32_t sndStubCounterGetTotal() { return 0; }
int32_t sndStubCounterGetLegacyOverlapFallbackHits() { return 0; }
