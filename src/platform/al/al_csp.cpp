// al_csp.cpp -- the compressed-sequence player: a synthesizer player that reads a sequence, turns its
// channel messages into voices and timed updates, and schedules its own note-offs and envelopes.
#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>

#include "platform/fs/regular_file.h"
#include "platform/al/al.h"
#include "platform/al/al_local.h"
#include "platform/env/switches.h"
#include "platform/log/log_budget.h"
#include "platform/os/os.h"

namespace {

constexpr uint8_t kTempoStatus = 0xFF;
constexpr uint8_t kTempoType = 0x51;
constexpr uint8_t kPedalDown = 63; // sustain values above this hold notes
// Ramp length for a volume change when the envelope segment has already run out; see __vsDelta.
constexpr int32_t kNoteOffDefault = 1000;

LogBudget s_capReported{LogArea::Platform, "seq_events_cap", 1};
LogBudget s_emptyReported{LogArea::Platform, "seq_queue_empty", 1};

// Kept apart from the handle so that a trace that is switched off or failed to open is not tried
// again on each event.
bool s_traceRead = false;
FILE* s_trace = nullptr;

bool s_programFilterRead = false;
const char* s_soloList = nullptr;
const char* s_muteList = nullptr;

// Player time is a 32-bit count of microseconds that wraps after about 35 minutes. Unsigned
// arithmetic makes the wrap defined, and wrapSub still gives the right difference across it.
int32_t wrapAdd(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }
int32_t wrapSub(int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)); }

// Delays computed from sequence and bank data are held to what the queue can express: a negative
// one would run the event before the ones already due, and a product past 31 bits would wrap.
int32_t queueDelta(int64_t d) {
    if (d < 0) return 0;
    // AL_DELTA_LAST itself is kept for the stop events, so a computed delay stays one below it.
    if (d >= AL_DELTA_LAST) return AL_DELTA_LAST - 1;
    return int32_t(d);
}

// A frame time of zero or less would bring the tick back without delay and keep the handler's loop
// turning, so the default replaces it.
int32_t frameTimeOf(const SeqPlayer* p) { return p->frameTime > 0 ? p->frameTime : AL_CSP_FRAME_TIME; }

// Valid only while the link is the first member of the item.
SynthEventItem* itemOf(ALLink* link) { return reinterpret_cast<SynthEventItem*>(link); }

// The player's events travel through the synthesizer's queue as raw bytes. A SeqPlayerEvent must
// fit in a SynthEvent and have its type in the same place, since the queue walks below read
// event.type directly.
SeqPlayerEvent unpack(const SynthEvent& e) {
    SeqPlayerEvent ev;
    std::memcpy(&ev, &e, sizeof ev);
    return ev;
}

void post(SeqPlayer* p, const SeqPlayerEvent& ev, int32_t delta) {
    SynthEvent e{};
    std::memcpy(&e, &ev, sizeof ev);
    alEvtqPostEvent(&p->evtq, &e, delta);
}

// The whole event is zeroed, so message fields that a sender leaves out arrive as 0 or null.
SeqPlayerEvent eventOf(int16_t type) {
    SeqPlayerEvent ev;
    std::memset(&ev, 0, sizeof ev);
    ev.type = type;
    return ev;
}

SynthEvent tickEvent() {
    SynthEvent e{};
    e.type = AL_SEQP_TICK_EVT;
    return e;
}

// Takes a pending item out; the item after it absorbs its delta, so the others keep their times.
void removePending(SynthEventQueue* q, ALLink* link) {
    SynthEventItem* it = itemOf(link);
    // Deltas count from the item before. With 5, 3 and 4 (due at 5, 8 and 12), removing the second
    // turns the third into 7, still due at 12. This has to happen before the unlink, which may
    // change link->next.
    if (link->next) itemOf(link->next)->delta = wrapAdd(itemOf(link->next)->delta, it->delta);
    alUnlink(link);
    alLink(link, &q->freeList);
}

// Removes every pending event that `match` accepts, in queue order, calling `taken` for each.
template <typename Match, typename Taken> void removeWhere(SeqPlayer* p, Match match, Taken taken) {
    // Interrupts stay masked for the whole walk, so the list cannot change underneath it; `taken`
    // runs masked as well.
    const uint32_t mask = osSetIntMask(1);
    for (ALLink* l = p->evtq.pendingList.next; l;) {
        // Read before the removal, which moves the item's link over to the free list.
        ALLink* next = l->next;
        const SeqPlayerEvent ev = unpack(itemOf(l)->event);
        if (match(ev)) {
            taken(ev);
            removePending(&p->evtq, l);
        }
        l = next;
    }
    osSetIntMask(mask);
}

// The allocated voice state that owns this voice; null for anything else (a stale or foreign voice).
SeqVoiceState* ownState(SeqPlayer* p, const SynthVoice* voice) {
    if (!voice) return nullptr;
    // Compares addresses only and never reads through the given pointer, so an event that outlived
    // its voice does no harm here.
    for (SeqVoiceState* vs = p->vAllocHead; vs; vs = vs->next)
        if (&vs->voice == voice) return vs;
    return nullptr;
}

// Stops and frees a voice state's voice and puts the state back (stop events and alCSPStop).
void silence(SeqPlayer* p, SeqVoiceState* vs, bool oscNeedsHook) {
    if (p->drvr) {
        alSynStopVoice(p->drvr, &vs->voice);
        alSynFreeVoice(p->drvr, &vs->voice);
    }
    // The oscillator events refer to vs, so they have to go before the state returns to the free
    // list. alCSPStop asks for this only when there is a stop hook, as it flushes the whole queue
    // afterwards anyway.
    if (vs->flags && (!oscNeedsHook || p->stopOsc)) __seqpStopOsc(p, vs);
    __unmapVoice(p, &vs->voice);
}

void silenceAll(SeqPlayer* p, bool oscNeedsHook) {
    for (SeqVoiceState* vs = p->vAllocHead; vs;) {
        // Unmapping reuses vs->next for the free list, so the successor is fetched first.
        SeqVoiceState* next = vs->next;
        silence(p, vs, oscNeedsHook);
        vs = next;
    }
}

// The position in the bank's array serves as the program number. The percussion instrument is held
// outside that array, so unless it is listed there too it gives -1.
int32_t instrumentIndex(const SeqPlayer* p, const BankInstrument* inst) {
    const SoundBank* b = p->bank;
    if (!b || !inst || !b->instruments) return -1;
    for (int32_t i = 0; i < b->instrumentCount; i++)
        if (b->instruments[i] == inst) return i;
    return -1;
}

int32_t soundIndex(const BankInstrument* inst, const BankSound* snd) {
    if (!inst || !inst->sounds) return -1;
    for (int32_t i = 0; i < inst->soundCount; i++)
        if (inst->sounds[i] == snd) return i;
    return -1;
}

// Opened on first use, and the result is kept even when it is null, until alDiagReset.
FILE* midiTrace() {
    if (!s_traceRead) {
        s_traceRead = true;
        const char* path = sw::HALVO_MUSIC_MIDI_TRACE_JSONL.text();
        s_trace = platformOpenTraceFile(path, false);
    }
    return s_trace;
}

// The solo and mute lists, read the first time a note gets that far.
bool programAllowed(const SeqPlayer* p, const BankInstrument* inst) {
    if (!s_programFilterRead) {
        s_programFilterRead = true;
        s_soloList = sw::HALVO_MUSIC_SOLO_PROGRAMS.text();
        s_muteList = sw::HALVO_MUSIC_MUTE_PROGRAMS.text();
    }
    // An empty list counts as no list; otherwise an empty solo list would silence everything.
    const bool solo = s_soloList && *s_soloList;
    const bool mute = s_muteList && *s_muteList;
    if (!solo && !mute) return true;
    const int32_t program = instrumentIndex(p, inst);
    // With a solo list, an instrument without a program number (-1) is silent, while a mute list
    // alone lets it through. A program on both lists stays silent.
    if (solo && !native_csp_program_list_contains(s_soloList, program)) return false;
    if (mute && native_csp_program_list_contains(s_muteList, program)) return false;
    return true;
}

} // namespace

// Clears the read flags, so the next note or control message reads the switches afresh and opens
// the trace anew.
void alDiagReset() {
    platformCloseTraceFile(s_trace);
    s_traceRead = false;
    s_programFilterRead = false;
    s_soloList = nullptr;
    s_muteList = nullptr;
    native_audio_filter_trace_reset();
}

namespace {

// Does not check the sound's parts for null: noteOn must have verified the key map, envelope and
// wave table, and set vs->sound, before calling.
void traceNoteOn(const SeqPlayer* p, const SeqVoiceState* vs, const SeqMidiMessage* m, float pitch, int16_t vol,
                 uint8_t pan) {
    FILE* f = midiTrace();
    if (!f) return;
    const SeqChannelState& cs = p->chanState[vs->channel];
    const BankSound* s = vs->sound;
    const BankKeyMap* k = s->keyMap;
    const SynthEnvelope* e = s->envelope;
    const BankWaveTable* w = s->waveTable;
    int32_t loopStart = 0, loopEnd = 0, loopCount = 0;
    // The loop is read from the union member that the wave type selects. A wave without a loop is
    // traced with three zeros.
    if (w->type == 0 && w->info.adpcm.loop) {
        loopStart = int32_t(w->info.adpcm.loop->start);
        loopEnd = int32_t(w->info.adpcm.loop->end);
        loopCount = int32_t(w->info.adpcm.loop->count);
    } else if (w->type == 1 && w->info.raw.loop) {
        loopStart = int32_t(w->info.raw.loop->start);
        loopEnd = int32_t(w->info.raw.loop->end);
        loopCount = int32_t(w->info.raw.loop->count);
    }
    std::fprintf(f,
                 "{\"event\":\"note_on\",\"cur_time\":%d,\"seq_ticks\":%u,\"chan\":%u,\"key\":%u,\"velocity\":%u,"
                 "\"duration_ticks\":%u,\"program\":%d,\"sound_index\":%d,\"chan_volume\":%u,\"chan_pan\":%u,"
                 "\"chan_fxmix\":%u,\"computed_pitch\":%.9g,\"computed_volume\":%d,\"computed_pan\":%u,"
                 "\"attack_delta_usec\":%d,\"sample_pan\":%u,\"sample_volume\":%u,\"key_min\":%u,\"key_max\":%u,"
                 "\"vel_min\":%u,\"vel_max\":%u,\"key_base\":%u,\"detune\":%d,\"attack_time\":%d,\"decay_time\":%d,"
                 "\"release_time\":%d,\"attack_volume\":%u,\"decay_volume\":%u,\"wave_type\":%u,\"wave_base\":%llu,"
                 "\"wave_len\":%d,\"loop_start\":%d,\"loop_end\":%d,\"loop_count\":%d}\n",
                 p->curTime, p->target ? p->target->lastTicks : 0u, unsigned(vs->channel), unsigned(vs->key),
                 unsigned(vs->velocity), m->duration, instrumentIndex(p, cs.instrument),
                 soundIndex(cs.instrument, s), unsigned(cs.volume), unsigned(cs.pan), unsigned(cs.fxmix),
                 double(pitch), int(vol), unsigned(pan), e->attackTime, unsigned(s->samplePan),
                 unsigned(s->sampleVolume), unsigned(k->keyMin), unsigned(k->keyMax), unsigned(k->velocityMin),
                 unsigned(k->velocityMax), unsigned(k->keyBase), int(k->detune), e->attackTime, e->decayTime,
                 e->releaseTime, unsigned(e->attackVolume), unsigned(e->decayVolume), unsigned(w->type),
                 (unsigned long long)w->base, w->length, loopStart, loopEnd, loopCount);
    // Flushed per line, so the trace is complete up to the last event even if the program ends
    // abruptly.
    std::fflush(f);
}

// Works from what costs nothing to what must be undone: find the sound, apply the program filter,
// take a voice state, then ask the synthesizer for a voice. A note that fails at any step is
// dropped silently.
void noteOn(SeqPlayer* p, const SeqMidiMessage* m) {
    const uint8_t chan = m->status & 0x0F;
    const uint8_t key = m->byte1;
    const uint8_t vel = m->byte2;
    SeqChannelState& cs = p->chanState[chan];
    BankSound* snd = __lookupSoundQuick(p, key, vel, chan);
    if (!snd || !snd->keyMap || !snd->envelope || !snd->waveTable || !cs.instrument) return;
    if (!programAllowed(p, cs.instrument)) return;
    SeqVoiceState* vs = __mapVoice(p, key, vel, chan);
    if (!vs) return;
    const SynthVoiceConfig config{int16_t(cs.priority), 0, 0};
    if (!alSynAllocVoice(p->drvr, &vs->voice, &config)) {
        // The state was already on the allocated list; left there, it would be lost to the pool
        // and still be found by note-offs.
        __unmapVoice(p, &vs->voice);
        return;
    }
    const SynthEnvelope* env = snd->envelope;
    const BankKeyMap* km = snd->keyMap;
    vs->sound = snd;
    vs->envPhase = AL_PHASE_ATTACK;
    // A note struck while the pedal is down starts in the sustain phase, so its note-off only
    // marks it until the pedal rises.
    vs->phase = cs.sustain > kPedalDown ? AL_PHASE_SUSTAIN : AL_PHASE_NOTEON;
    // Key 72 on a sound with base key 60 and no detune is 1200 cents, one octave up, or twice the
    // recorded rate.
    vs->pitch = alCents2Ratio((int32_t(key) - int32_t(km->keyBase)) * 100 + km->detune);
    vs->envGain = env->attackVolume;
    // envGain and envEndTime describe the segment in progress: its target level and its end.
    // __vsVol and __vsDelta work from them when the volume changes in mid-note.
    vs->envEndTime = wrapAdd(p->curTime, env->attackTime);
    vs->tremelo = 127;
    vs->vibrato = 1.0f;
    vs->flags = 0;

    const float pitch = cs.pitchBend * vs->pitch;
    // vs->sound must be set by now, or __vsPan would answer with the centre.
    const uint8_t pan = __vsPan(vs, p);
    // 64-bit products: bytes from a damaged bank or sequence may exceed 127.
    const int64_t level = (int64_t(env->attackVolume) * vel * 127) >> 6;
    const int64_t gain = (int64_t(cs.volume) * p->vol * snd->sampleVolume) >> 14;
    // The same product as __vsVol with the tremelo at 127. With 127 for each byte and a player
    // volume of 0x7FFF, level is 32005 and gain 32257, which gives 31505, within 16 bits.
    const int16_t vol = int16_t((level * gain) >> 15);
    traceNoteOn(p, vs, m, pitch, vol, pan);
    alSynStartVoiceParams(p->drvr, &vs->voice, snd->waveTable, pitch, vol, pan, cs.fxmix, env->attackTime);

    SeqPlayerEvent decay = eventOf(AL_SEQP_ENV_EVT);
    decay.msg.envelope.voice = &vs->voice;
    decay.msg.envelope.decayTime = env->decayTime;
    decay.msg.envelope.decayVolume = env->decayVolume;
    // Due when the attack ramp ends; the handler then starts the ramp to the decay volume.
    post(p, decay, queueDelta(env->attackTime));

    // A duration of 0 schedules nothing, and the note sounds until a note-off arrives in the
    // sequence.
    if (m->duration) {
        // Scheduled note-offs have a type of their own so that a tempo change can find and rescale
        // them, and a stop can flush them.
        SeqPlayerEvent off = eventOf(AL_CSP_NOTEOFF_EVT);
        off.msg.midi.status = uint8_t(0x80 | chan);
        off.msg.midi.byte1 = key;
        off.msg.midi.byte2 = 0;
        // At 5000 microseconds per tick, a note of 50 ticks ends 250000 microseconds from now.
        post(p, off, queueDelta(int64_t(m->duration) * p->uspt));
    }
}

// Ends the oldest matching note that is still held, because __lookupVoice searches in order of
// allocation and passes over released ones. Two notes on the same key thus end in the order they
// began.
void noteOff(SeqPlayer* p, uint8_t chan, uint8_t key) {
    SeqVoiceState* vs = __lookupVoice(p, key, chan);
    native_csp_trace_control(p, "note_off", chan, key, 0);
    if (!vs || !vs->sound || !vs->sound->envelope) return;
    if (vs->phase == AL_PHASE_SUSTAIN) {
        // The pedal holds the note: it keeps sounding, and controlChange releases it when the
        // pedal comes up.
        vs->phase = AL_PHASE_SUSTAIN_REL;
    } else {
        vs->phase = AL_PHASE_RELEASED;
        __seqpReleaseVoice(p, &vs->voice, vs->sound->envelope->releaseTime);
    }
}

// Ramps to the new volume over what is left of the current envelope segment, so the segment still
// ends on time.
void setVolumeOf(SeqPlayer* p, SeqVoiceState* vs) {
    alSynSetVol(p->drvr, &vs->voice, __vsVol(vs, p), __vsDelta(vs, p->curTime));
}

// The numbers are MIDI controllers: 7 volume, 10 pan, 16 a general-purpose one used here for
// priority, 64 the sustain pedal and 91 the effects depth. New values are stored for later notes
// and, except for priority, also applied to the voices already sounding.
void controlChange(SeqPlayer* p, uint8_t chan, uint8_t controller, uint8_t value) {
    SeqChannelState& cs = p->chanState[chan];
    switch (controller) {
    case 7:
        native_csp_trace_control(p, "control_change", chan, controller, value);
        cs.volume = value;
        // Releasing voices are left out, so the fade to silence that __seqpReleaseVoice started
        // keeps its own ramp.
        for (SeqVoiceState* vs = p->vAllocHead; vs; vs = vs->next)
            if (vs->channel == chan && vs->envPhase != AL_PHASE_RELEASE) setVolumeOf(p, vs);
        break;
    case 10:
        native_csp_trace_control(p, "control_change", chan, controller, value);
        cs.pan = value;
        for (SeqVoiceState* vs = p->vAllocHead; vs; vs = vs->next)
            if (vs->channel == chan) alSynSetPan(p->drvr, &vs->voice, __vsPan(vs, p));
        break;
    case 16:
        native_csp_trace_control(p, "control_change", chan, controller, value);
        cs.priority = value;
        break;
    case 64:
        native_csp_trace_control(p, "control_change", chan, controller, value);
        cs.sustain = value;
        for (SeqVoiceState* vs = p->vAllocHead; vs; vs = vs->next) {
            if (vs->channel != chan) continue;
            // Pedal down turns held notes into sustained ones. Pedal up turns those back into held
            // notes and releases the ones whose note-off came in the meantime.
            if (value > kPedalDown) {
                if (vs->phase == AL_PHASE_NOTEON) vs->phase = AL_PHASE_SUSTAIN;
            } else if (vs->phase == AL_PHASE_SUSTAIN) {
                vs->phase = AL_PHASE_NOTEON;
            } else if (vs->phase == AL_PHASE_SUSTAIN_REL) {
                vs->phase = AL_PHASE_RELEASED;
                // Releasing only posts a later end event and leaves the allocated list as it is,
                // so the walk can go on.
                if (vs->sound && vs->sound->envelope)
                    __seqpReleaseVoice(p, &vs->voice, vs->sound->envelope->releaseTime);
            }
        }
        break;
    case 91:
        native_csp_trace_control(p, "control_change", chan, controller, value);
        cs.fxmix = value;
        for (SeqVoiceState* vs = p->vAllocHead; vs; vs = vs->next)
            if (vs->channel == chan) alSynSetFXMix(p->drvr, &vs->voice, value);
        break;
    default:
        native_csp_trace_control(p, "control_change_unhandled", chan, controller, value);
        break;
    }
}

// Runs when the queued event is handled, not when alCSPSetSeq is called, so the sequence must be
// open by then and must remain valid.
void setSequence(SeqPlayer* p, CompressedSeq* seq) {
    p->target = seq;
    // 500000 microseconds per quarter note, or 120 beats per minute, is the MIDI tempo until a
    // tempo event arrives. A division of 100 makes that 5000 microseconds per tick.
    p->uspt = seq ? native_float_to_int(500000.0f * seq->quarterNotesPerTick) : AL_CSP_DEFAULT_USPT;
    if (p->bank) __initFromBank(p, p->bank);
}

// Carries out p->nextEvent, whose time has come; the handler moves curTime up to it beforehand.
void handleEvent(SeqPlayer* p) {
    const SeqPlayerEvent ev = unpack(p->nextEvent);
    switch (ev.type) {
    case AL_SEQ_REF_EVT: {
        if (!p->target) break;
        SeqEvent se{};
        // Each sequence event is fetched only when due, and the next one is posted after it has
        // been acted on. One such event is pending at a time, and a tempo change already counts
        // for the delay that follows it.
        alCSeqNextEvent(p->target, &se);
        if (se.type == SEQ_EVT_MIDI) {
            const SeqMidiMessage m{se.ticks, se.msg.midi.status, se.msg.midi.byte1, se.msg.midi.byte2,
                                   se.msg.midi.duration};
            native_csp_handle_midi(p, &m);
            __CSPPostNextSeqEvent(p);
        } else if (se.type == SEQ_EVT_TEMPO) {
            if (se.msg.tempo.status == kTempoStatus && se.msg.tempo.type == kTempoType)
                native_csp_handle_meta(p, se.msg.tempo.byte1, se.msg.tempo.byte2, se.msg.tempo.byte3);
            __CSPPostNextSeqEvent(p);
        } else if (se.type == SEQ_EVT_END) {
            // The state changes first, because the stop event is obeyed only while stopping. Notes
            // still sounding may run on until it arrives.
            p->state = AL_CSP_STOPPING;
            post(p, eventOf(AL_SEQP_STOP_EVT), AL_DELTA_LAST);
        } else {
            // Ignored metas and loop marks: the reader carries out the loops itself.
            __CSPPostNextSeqEvent(p);
        }
        break;
    }
    case AL_SEQ_MIDI_EVT:
    case AL_CSP_NOTEOFF_EVT:
        native_csp_handle_midi(p, &ev.msg.midi);
        break;
    case AL_NOTE_END_EVT: {
        SeqVoiceState* vs = ownState(p, ev.msg.noteEnd.voice);
        // The voice may already be gone, for example through alCSPStop; its end event then has
        // nothing left to do.
        if (!vs) break;
        if (p->drvr) alSynStopVoice(p->drvr, &vs->voice);
        alSynFreeVoice(p->drvr, &vs->voice);
        if (vs->flags) __seqpStopOsc(p, vs);
        __unmapVoice(p, &vs->voice);
        break;
    }
    case AL_SEQP_ENV_EVT: {
        SeqVoiceState* vs = ownState(p, ev.msg.envelope.voice);
        if (!vs) break;
        if (vs->envPhase == AL_PHASE_ATTACK) vs->envPhase = AL_PHASE_DECAY;
        // The new target and end time have to be stored before __vsVol is called, as it reads
        // envGain.
        vs->envEndTime = wrapAdd(p->curTime, ev.msg.envelope.decayTime);
        vs->envGain = ev.msg.envelope.decayVolume;
        alSynSetVol(p->drvr, &vs->voice, __vsVol(vs, p), ev.msg.envelope.decayTime);
        break;
    }
    case AL_SEQP_META_EVT:
        if (ev.msg.meta.status == kTempoStatus && ev.msg.meta.type == kTempoType)
            native_csp_handle_meta(p, ev.msg.meta.byte1, ev.msg.meta.byte2, ev.msg.meta.byte3);
        break;
    case AL_SEQP_TICK_EVT:
        // The tick posts itself again, which keeps an event in the queue even when no sequence
        // plays.
        post(p, eventOf(AL_SEQP_TICK_EVT), frameTimeOf(p));
        break;
    case AL_SEQP_VOL_EVT:
        p->vol = ev.msg.vol.volume;
        for (SeqVoiceState* vs = p->vAllocHead; vs; vs = vs->next) setVolumeOf(p, vs);
        break;
    case AL_SEQP_PRIORITY_EVT:
        if (ev.msg.priority.channel < p->maxChannels && p->chanState)
            p->chanState[ev.msg.priority.channel].priority = ev.msg.priority.priority;
        break;
    case AL_SEQP_SEQ_EVT:
        setSequence(p, ev.msg.seq.seq);
        break;
    case AL_SEQP_BANK_EVT:
        p->bank = ev.msg.bank.bank;
        // A new bank resets each channel, since the channels point to instruments of the old one.
        __initFromBank(p, p->bank);
        break;
    case AL_SEQP_PLAY_EVT:
        // A second play request must not post another sequence event, or two chains would read the
        // same sequence.
        if (p->state != AL_CSP_PLAYING) {
            p->state = AL_CSP_PLAYING;
            __CSPPostNextSeqEvent(p);
        }
        break;
    case AL_SEQP_STOP_EVT:
        // Ignored unless a stop is under way, so a stop event left over from before a new start
        // does not cut the music.
        if (p->state != AL_CSP_STOPPING) break;
        silenceAll(p, false);
        p->state = AL_CSP_STOPPED;
        break;
    case AL_SEQP_STOPPING_EVT: {
        if (p->state != AL_CSP_PLAYING) break;
        // Nothing more may come from the sequence, and the scheduled note-offs are not needed
        // because the voices are released right below.
        alEvtqFlushType(&p->evtq, AL_SEQ_REF_EVT);
        alEvtqFlushType(&p->evtq, AL_CSP_NOTEOFF_EVT);
        alEvtqFlushType(&p->evtq, AL_SEQ_MIDI_EVT);
        // Voices that already end within the kill time keep their own release; the others get a
        // short fade in place of their later end.
        for (SeqVoiceState* vs = p->vAllocHead; vs; vs = vs->next)
            if (__voiceNeedsNoteKill(p, &vs->voice, AL_CSP_STOP_KILL_TIME))
                __seqpReleaseVoice(p, &vs->voice, AL_CSP_STOP_KILL_TIME);
        p->state = AL_CSP_STOPPING;
        post(p, eventOf(AL_SEQP_STOP_EVT), AL_DELTA_LAST);
        break;
    }
    default:
        break;
    }
}

} // namespace

// ---- Creation and the interface the music code calls.

void alCSPNew(SeqPlayer* p, const SeqPlayerConfig* c) {
    Synthesizer* syn = alGlobals;
    // Without a synthesizer or a configuration, p is left untouched, not even zeroed.
    if (!p || !c || !syn) return;
    std::memset(p, 0, sizeof *p);
    p->uspt = AL_CSP_DEFAULT_USPT;
    p->vol = 0x7FFF;
    p->drvr = syn;
    p->frameTime = AL_CSP_FRAME_TIME;
    // Sixteen is the most a status byte can address with its low four bits; 0 or a larger number
    // is taken as 16.
    p->maxChannels = (c->maxChannels == 0 || c->maxChannels > 16) ? 16 : c->maxChannels;
    p->debugFlags = c->debugFlags;
    p->initOsc = c->initOsc;
    p->updateOsc = c->updateOsc;
    p->stopOsc = c->stopOsc;
    // The first handler call carries out this tick, which posts the next one and so starts the
    // chain.
    p->nextEvent = tickEvent();

    p->chanState = static_cast<SeqChannelState*>(alHeapAlloc(c->heap, p->maxChannels, int32_t(sizeof(SeqChannelState))));
    __initChanState(p);

    const int32_t voices = c->maxVoices > 0 ? c->maxVoices : 0;
    auto* states = static_cast<SeqVoiceState*>(alHeapAlloc(c->heap, voices, int32_t(sizeof(SeqVoiceState))));
    // Each state is pushed to the front, so the last one in the array is used first.
    for (int32_t i = 0; states && i < voices; i++) {
        states[i].next = p->vFreeList;
        p->vFreeList = &states[i];
    }

    const int32_t events = c->maxEvents > 0 ? c->maxEvents : 0;
    auto* items = static_cast<SynthEventItem*>(alHeapAlloc(c->heap, events, int32_t(sizeof(SynthEventItem))));
    // If the allocation fails, the queue is created with room for no events.
    alEvtqNew(&p->evtq, items, items ? events : 0);
    // As large as the queue itself, so a tempo change can take out all pending note-offs at once.
    p->noteOffScratch =
        static_cast<SeqPendingNoteOff*>(alHeapAlloc(c->heap, events, int32_t(sizeof(SeqPendingNoteOff))));
    p->maxEvents = p->noteOffScratch && items ? events : 0;

    // Set before the player is added, because the handler finds its player through clientData.
    p->node.clientData = p;
    p->node.handler = native_csp_voice_handler;
    alSynAddPlayer(syn, &p->node);
    p->state = AL_CSP_STOPPED;
}

// Only queues the change; the handler carries it out at its next run, and the bank must remain
// valid from then on.
void alSeqpSetBank(SeqPlayer* p, SoundBank* bank) {
    if (!p) return;
    SeqPlayerEvent ev = eventOf(AL_SEQP_BANK_EVT);
    ev.msg.bank.bank = bank;
    post(p, ev, 0);
}

void alCSPSetSeq(SeqPlayer* p, CompressedSeq* seq) {
    if (!p) return;
    SeqPlayerEvent ev = eventOf(AL_SEQP_SEQ_EVT);
    ev.msg.seq.seq = seq;
    post(p, ev, 0);
}

void alCSPPlay(SeqPlayer* p) {
    if (p) post(p, eventOf(AL_SEQP_PLAY_EVT), 0);
}

// Stops at once, with no fade and without waiting for the handler, unlike the stopping event,
// which releases the voices first.
void alCSPStop(SeqPlayer* p) {
    if (!p) return;
    const uint32_t mask = osSetIntMask(1);
    silenceAll(p, true);
    // The flush also removes the repeating tick, which is why it is put straight into nextEvent
    // below.
    alEvtqFlush(&p->evtq);
    p->state = AL_CSP_STOPPED;
    p->nextDelta = frameTimeOf(p);
    p->nextEvent = tickEvent();
    osSetIntMask(mask);
}

// Takes effect immediately, masked against the handler, while the volume event does the same
// through the queue.
void alCSPSetVol(SeqPlayer* p, int16_t vol) {
    if (!p) return;
    const uint32_t mask = osSetIntMask(1);
    p->vol = vol;
    // A state without a physical voice behind it is passed over; it takes p->vol into account the
    // next time its volume is worked out.
    for (SeqVoiceState* vs = p->vAllocHead; vs; vs = vs->next)
        if (p->drvr && vs->voice.pvoice) setVolumeOf(p, vs);
    osSetIntMask(mask);
}

int32_t alCSPGetState(const SeqPlayer* p) { return p ? p->state : AL_CSP_STOPPED; }

// ---- The handler.

int32_t native_csp_voice_handler(SynthPlayer* node) {
    SeqPlayer* p = node ? static_cast<SeqPlayer*>(node->clientData) : nullptr;
    if (!p) return AL_CSP_FRAME_TIME;
    int32_t events = 0;
    do {
        // The event chosen by the previous call is due now. Carry it out, fetch the next, and
        // repeat while that one has no delay; the return value tells the synthesizer when to call
        // again.
        handleEvent(p);
        SynthEvent e{};
        p->nextDelta = alEvtqNextEvent(&p->evtq, &e);
        p->nextEvent = e;
        if (e.type == -1) {
            // Nothing pending (the repeating tick was lost to a full queue): the tick comes back one
            // frame time from now rather than the handler waiting for an event that never comes.
            if (s_emptyReported.take()) {
                std::fprintf(stderr, "[MUSIC] Sequence player found its event queue empty; its tick is restarted\n");
            }
            p->nextEvent = tickEvent();
            p->nextDelta = frameTimeOf(p);
        } else if (++events >= AL_CSP_MAX_EVENTS_PER_CALL && p->nextDelta == 0) {
            if (s_capReported.take()) {
                std::fprintf(stderr,
                             "[MUSIC] Sequence player handled %d events without time passing; the rest wait "
                             "one frame time\n",
                             events);
            }
            // The fetched event stays in nextEvent and is handled first on the next call, so none
            // is lost. Without the limit, events that keep posting others with no delay would hold
            // the audio thread here.
            p->nextDelta = frameTimeOf(p);
        }
    } while (p->nextDelta == 0);
    // Moved to the time of nextEvent already, so that event sees its own due time in curTime.
    p->curTime = wrapAdd(p->curTime, p->nextDelta);
    return p->nextDelta;
}

// Does nothing unless the player is playing with a sequence set, so the chain of sequence events
// ends by itself after a stop.
void __CSPPostNextSeqEvent(SeqPlayer* p) {
    if (!p || p->state != AL_CSP_PLAYING || !p->target) return;
    uint32_t ticks = 0;
    if (!__alCSeqNextDelta(p->target, &ticks)) return;
    post(p, eventOf(AL_SEQ_REF_EVT), queueDelta(int64_t(ticks) * p->uspt));
}

void native_csp_handle_meta(SeqPlayer* p, uint8_t b1, uint8_t b2, uint8_t b3) {
    if (!p) return;
    const int32_t old = p->uspt;
    // Three bytes, highest first, in microseconds per quarter note: 07 A1 20 is 500000.
    const uint32_t tempo = (uint32_t(b1) << 16) | (uint32_t(b2) << 8) | b3;
    p->uspt = p->target ? native_float_to_int(float(tempo) * p->target->quarterNotesPerTick) : AL_CSP_DEFAULT_USPT;
    // Without a valid old tick length, the note-offs cannot be converted back to ticks.
    if (old <= 0) return;

    // The pending note-offs keep their place in musical time: taken out in queue order with their
    // times from now, then put back scaled to the new tempo.
    int32_t taken = 0;
    int64_t time = 0;
    const uint32_t mask = osSetIntMask(1);
    for (ALLink* l = p->evtq.pendingList.next; l;) {
        ALLink* next = l->next;
        SynthEventItem* it = itemOf(l);
        time += it->delta;
        if (it->event.type == AL_CSP_NOTEOFF_EVT && taken < p->maxEvents) {
            p->noteOffScratch[taken++] = SeqPendingNoteOff{it->event, time};
            // With a note-off at delta 5 and an item at delta 3 behind it, the note-off is stored
            // with time 5. The sum returns to 0 and the next item, now at 8, still comes out at 8.
            time -= it->delta; // the next item now carries this delta
            removePending(&p->evtq, l);
        }
        l = next;
    }
    osSetIntMask(mask);
    for (int32_t i = 0; i < taken; i++) {
        const int64_t t = p->noteOffScratch[i].timeFromNow;
        // Dividing first counts in whole ticks of the old tempo. With 5000 before and 2500 now, a
        // note-off 20000 away is 4 ticks and goes back at 10000.
        alEvtqPostEvent(&p->evtq, &p->noteOffScratch[i].event, queueDelta(t / old * p->uspt));
    }
}

void native_csp_handle_midi(SeqPlayer* p, const SeqMidiMessage* m) {
    if (!p || !m) return;
    const uint8_t chan = m->status & 0x0F;
    // Messages for channels the player was not given are dropped, which keeps the index inside
    // chanState.
    if (chan >= p->maxChannels || !p->chanState) return;
    SeqChannelState& cs = p->chanState[chan];
    const uint8_t b1 = m->byte1;
    const uint8_t b2 = m->byte2;
    switch (m->status & 0xF0) {
    case 0xB0:
        controlChange(p, chan, b1, b2);
        break;
    case 0xC0:
        native_csp_trace_control(p, "program_change", chan, b1, 0);
        // An unknown or empty program leaves the channel on its present instrument. A known one
        // also brings its own pan, volume, priority and bend range.
        if (p->bank && b1 < p->bank->instrumentCount && p->bank->instruments && p->bank->instruments[b1])
            __setInstChanState(p, p->bank->instruments[b1], chan);
        break;
    case 0xD0:
        for (SeqVoiceState* vs = p->vAllocHead; vs; vs = vs->next) {
            if (vs->channel != chan) continue;
            // A releasing voice has an envGain of 0, so a new velocity cannot bring it back.
            vs->velocity = b1;
            setVolumeOf(p, vs);
        }
        break;
    case 0xE0: {
        // The two 7-bit halves form a value centred on 8192. With a bend range of 200 cents, b2 =
        // 96 and b1 = 0 give 12288, which is 4096 above centre, or 100 cents: one semitone.
        const int32_t cents = ((int32_t(b2) * 128 + b1 - 8192) * cs.bendRange) / 8192;
        cs.pitchBend = alCents2Ratio(cents);
        native_csp_trace_control(p, "pitch_bend", chan, b1, b2);
        for (SeqVoiceState* vs = p->vAllocHead; vs; vs = vs->next)
            if (vs->channel == chan) alSynSetPitch(p->drvr, &vs->voice, cs.pitchBend * vs->pitch * vs->vibrato);
        break;
    }
    case 0xA0:
        for (SeqVoiceState* vs = p->vAllocHead; vs; vs = vs->next) {
            // Key pressure goes to the first voice on that key that has not been released, and the
            // walk stops there.
            if (vs->key != b1 || vs->channel != chan || vs->phase == AL_PHASE_RELEASED ||
                vs->phase == AL_PHASE_SUSTAIN_REL)
                continue;
            vs->velocity = b2;
            setVolumeOf(p, vs);
            break;
        }
        break;
    case 0x90:
        // A note-on with velocity 0 is a note-off, as is usual in MIDI. New notes start only while
        // playing, so a player that is stopping gains no voices; note-offs are accepted in any
        // state.
        if (b2 > 0) {
            if (p->state == AL_CSP_PLAYING) noteOn(p, m);
            break;
        }
        noteOff(p, chan, b1);
        break;
    case 0x80:
        noteOff(p, chan, b1);
        break;
    default:
        break;
    }
}

// ---- Channel state.

void __resetPerfChanState(SeqPlayer* p, int32_t chan) {
    if (!p || !p->chanState || chan < 0 || chan >= p->maxChannels) return;
    SeqChannelState& cs = p->chanState[chan];
    // The bend range is in cents, so 200 is two semitones either way; pan 64 is the centre. The
    // instrument is left alone.
    cs.bendRange = 200;
    cs.fxId = 0;
    cs.pan = 64;
    cs.priority = 5;
    cs.volume = 127;
    cs.fxmix = 0;
    cs.sustain = 0;
    cs.pitchBend = 1.0f;
}

// Overwrites what earlier controllers set for pan, volume and priority; effects mix, sustain and
// pitch bend stay as they are.
void __setInstChanState(SeqPlayer* p, BankInstrument* inst, int32_t chan) {
    if (!p || !p->chanState || !inst || chan < 0 || chan >= p->maxChannels) return;
    SeqChannelState& cs = p->chanState[chan];
    cs.instrument = inst;
    cs.pan = inst->pan;
    cs.volume = inst->volume;
    cs.priority = inst->priority;
    cs.bendRange = inst->bendRange;
}

void __initChanState(SeqPlayer* p) {
    if (!p || !p->chanState) return;
    for (int32_t i = 0; i < p->maxChannels; i++) {
        p->chanState[i].instrument = nullptr;
        __resetPerfChanState(p, i);
    }
}

void __initFromBank(SeqPlayer* p, SoundBank* bank) {
    if (!p || !bank || !bank->instruments) return;
    BankInstrument* inst = nullptr;
    // The first slot that is filled becomes the instrument of all channels until a program change
    // picks another.
    for (int32_t i = 0; i < bank->instrumentCount && !inst; i++) inst = bank->instruments[i];
    if (!inst) return;
    for (int32_t i = 0; i < p->maxChannels; i++) {
        __resetPerfChanState(p, i);
        __setInstChanState(p, inst, i);
    }
    // Index 9 is MIDI channel 10, the customary drum channel.
    if (bank->percussion && p->maxChannels > 9) {
        __resetPerfChanState(p, 9);
        __setInstChanState(p, bank->percussion, 9);
    }
}

// ---- Voice states and sounds.

SeqVoiceState* __mapVoice(SeqPlayer* p, uint8_t key, uint8_t vel, uint8_t chan) {
    // An empty pool gives null and the note is dropped; no sounding note is taken away for it
    // here.
    if (!p || !p->vFreeList) return nullptr;
    SeqVoiceState* vs = p->vFreeList;
    p->vFreeList = vs->next;
    // This also clears next, which must be null because the state becomes the tail of the list.
    std::memset(vs, 0, sizeof *vs);
    vs->channel = chan;
    vs->key = key;
    vs->velocity = vel;
    // Leads from the synthesizer's voice back to its state.
    vs->voice.clientData = vs;
    if (p->vAllocTail) p->vAllocTail->next = vs;
    else p->vAllocHead = vs;
    p->vAllocTail = vs;
    return vs;
}

// The voice must have been stopped and freed already; this only moves the state back to the pool.
// A voice that is not on the list changes nothing.
void __unmapVoice(SeqPlayer* p, SynthVoice* voice) {
    if (!p || !voice) return;
    SeqVoiceState* prev = nullptr;
    for (SeqVoiceState* vs = p->vAllocHead; vs; prev = vs, vs = vs->next) {
        if (&vs->voice != voice) continue;
        if (prev) prev->next = vs->next;
        else p->vAllocHead = vs->next;
        // If the last state goes, its predecessor becomes the tail, or null when the list is now
        // empty.
        if (p->vAllocTail == vs) p->vAllocTail = prev;
        vs->next = p->vFreeList;
        p->vFreeList = vs;
        return;
    }
}

SeqVoiceState* __lookupVoice(SeqPlayer* p, uint8_t key, uint8_t chan) {
    if (!p) return nullptr;
    for (SeqVoiceState* vs = p->vAllocHead; vs; vs = vs->next)
        if (vs->key == key && vs->channel == chan && vs->phase != AL_PHASE_RELEASED &&
            vs->phase != AL_PHASE_SUSTAIN_REL)
            return vs;
    return nullptr;
}

namespace {

// Returns an instrument only if it has at least one sound and an array to hold it, so the two
// lookups can index without further checks.
BankInstrument* channelInstrument(SeqPlayer* p, uint8_t chan) {
    if (!p || chan >= p->maxChannels || !p->chanState) return nullptr;
    BankInstrument* inst = p->chanState[chan].instrument;
    return inst && inst->soundCount > 0 && inst->sounds ? inst : nullptr;
}

bool contains(const BankKeyMap* k, uint8_t key, uint8_t vel) {
    return key >= k->keyMin && key <= k->keyMax && vel >= k->velocityMin && vel <= k->velocityMax;
}

} // namespace

// Tries the sounds in order and returns the first whose key and velocity ranges both fit. It does
// not need them sorted.
BankSound* __lookupSound(SeqPlayer* p, uint8_t key, uint8_t vel, uint8_t chan) {
    BankInstrument* inst = channelInstrument(p, chan);
    if (!inst) return nullptr;
    for (int32_t i = 0; i < inst->soundCount; i++) {
        BankSound* s = inst->sounds[i];
        if (s && s->keyMap && contains(s->keyMap, key, vel)) return s;
    }
    return nullptr;
}

// A binary search, correct only if the sounds are sorted by key range, then by velocity range,
// without overlaps. In an unsorted instrument it can miss a sound that __lookupSound would find.
BankSound* __lookupSoundQuick(SeqPlayer* p, uint8_t key, uint8_t vel, uint8_t chan) {
    BankInstrument* inst = channelInstrument(p, chan);
    if (!inst) return nullptr;
    int32_t low = 0, high = inst->soundCount - 1;
    while (low <= high) {
        const int32_t middle = (low + high) / 2;
        BankSound* s = inst->sounds[middle];
        // An entry without a key map gives no direction to search in, so the linear lookup takes
        // over.
        if (!s || !s->keyMap) return __lookupSound(p, key, vel, chan);
        const BankKeyMap* k = s->keyMap;
        if (key < k->keyMin) {
            high = middle - 1;
        } else if (key <= k->keyMax) {
            // The key fits, so velocity decides: too low looks among the earlier sounds, too high
            // among the later ones.
            if (vel < k->velocityMin) high = middle - 1;
            else if (vel <= k->velocityMax) return s;
            else low = middle + 1;
        } else {
            low = middle + 1;
        }
    }
    return nullptr;
}

int16_t __vsVol(const SeqVoiceState* vs, const SeqPlayer* p) {
    if (!vs || !p || !vs->sound || vs->channel >= p->maxChannels || !p->chanState) return 0;
    // Multiplied in 64 bits, like the starting volume in noteOn, whose scaling this must match so
    // that a note does not jump at its first volume update.
    const int64_t level = (int64_t(vs->tremelo) * vs->velocity * vs->envGain) >> 6;
    const int64_t gain = int64_t(p->vol) * vs->sound->sampleVolume * p->chanState[vs->channel].volume / 16384;
    return int16_t((level * gain) >> 15);
}

int32_t __vsDelta(const SeqVoiceState* vs, int32_t t) {
    if (!vs) return kNoteOffDefault;
    // The time left until the segment ends. The wrapping difference remains right when curTime has
    // passed the 32-bit limit; once the end lies in the past, the short default ramp is used.
    const int32_t d = wrapSub(vs->envEndTime, t);
    return d < 0 ? kNoteOffDefault : d;
}

uint8_t __vsPan(const SeqVoiceState* vs, const SeqPlayer* p) {
    if (!vs || !p || !vs->sound || vs->channel >= p->maxChannels || !p->chanState) return 64;
    // Both pans are centred on 64, so one centre is taken off: 100 and 80 give 116, while 127 and
    // 127 give 190 and are held to 127.
    const int32_t pan = int32_t(p->chanState[vs->channel].pan) + vs->sound->samplePan - 64;
    return uint8_t(pan < 0 ? 0 : pan > 127 ? 127 : pan);
}

// ---- Release.

int32_t __voiceNeedsNoteKill(SeqPlayer* p, SynthVoice* voice, int32_t killTime) {
    // Returns 0 if the voice already ends within killTime. Otherwise it removes a later end event,
    // if there is one, and returns 1; the caller must then release the voice, or nothing would end
    // it.
    if (!p) return 1;
    int64_t time = 0;
    int32_t result = 1;
    const uint32_t mask = osSetIntMask(1);
    for (ALLink* l = p->evtq.pendingList.next; l; l = l->next) {
        SynthEventItem* it = itemOf(l);
        time += it->delta;
        if (it->event.type != AL_NOTE_END_EVT) continue;
        if (unpack(it->event).msg.noteEnd.voice != voice) continue;
        if (time <= killTime) result = 0;
        else removePending(&p->evtq, l);
        // The walk has to stop here in any case: a removed item's link now belongs to the free
        // list.
        break;
    }
    osSetIntMask(mask);
    return result;
}

void __seqpReleaseVoice(SeqPlayer* p, SynthVoice* voice, int32_t deltaTime) {
    if (!p) return;
    SeqVoiceState* vs = ownState(p, voice);
    if (!vs) return;
    // During the attack the decay event is still pending; left in the queue, it would raise the
    // volume again in the middle of the release.
    if (vs->envPhase == AL_PHASE_ATTACK)
        removeWhere(
            p, [voice](const SeqPlayerEvent& ev) { return ev.type == AL_SEQP_ENV_EVT && ev.msg.envelope.voice == voice; },
            [](const SeqPlayerEvent&) {});
    // With velocity and envGain at 0, __vsVol gives 0 for this voice, so later volume updates
    // cannot make it audible again.
    vs->velocity = 0;
    vs->envPhase = AL_PHASE_RELEASE;
    vs->envGain = 0;
    vs->envEndTime = wrapAdd(p->curTime, deltaTime);
    alSynSetPriority(p->drvr, voice, 0);
    alSynSetVol(p->drvr, voice, 0, deltaTime);
    SeqPlayerEvent end = eventOf(AL_NOTE_END_EVT);
    end.msg.noteEnd.voice = voice;
    // The voice is stopped, freed and unmapped by this event, once the fade has had its time.
    post(p, end, queueDelta(deltaTime));
}

// The events are matched by the address of the state, so this must run before the state is
// unmapped. The stop hook gets the oscillator state of each event removed.
void __seqpStopOsc(SeqPlayer* p, SeqVoiceState* vs) {
    if (!p || !vs) return;
    removeWhere(
        p,
        [vs](const SeqPlayerEvent& ev) {
            return (ev.type == AL_TREM_OSC_EVT || ev.type == AL_VIB_OSC_EVT) && ev.msg.osc.vs == vs;
        },
        [p](const SeqPlayerEvent& ev) {
            if (p->stopOsc) p->stopOsc(ev.msg.osc.oscState);
        });
}

// ---- Diagnosis.

void native_csp_trace_control(SeqPlayer* p, const char* event, uint8_t chan, uint8_t key, uint8_t value) {
    // The key field holds whatever number the event carries: the controller for a control change,
    // the program for a program change, the low bend byte for a pitch bend.
    FILE* f = midiTrace();
    if (!f || !p || !event) return;
    std::fprintf(f, "{\"event\":\"%s\",\"cur_time\":%d,\"seq_ticks\":%u,\"chan\":%u,\"key\":%u,\"value\":%u}\n", event,
                 p->curTime, p->target ? p->target->lastTicks : 0u, unsigned(chan), unsigned(key), unsigned(value));
    std::fflush(f);
}

int32_t native_csp_program_list_contains(const char* list, int32_t program) {
    // -1 is what instrumentIndex gives for an unknown instrument, and it matches no list.
    if (!list || program == -1) return 0;
    const char* s = list;
    while (*s) {
        if (*s == ',' || *s == ' ' || *s == '\t') {
            s++;
            continue;
        }
        // Anything that does not start with a digit is skipped up to the next comma, so in "x 5,7"
        // only the 7 counts.
        if (*s < '0' || *s > '9') {
            while (*s && *s != ',') s++;
            continue;
        }
        int64_t n = 0;
        // Digits are still consumed once n has passed INT32_MAX but no longer added, so a long
        // number cannot overflow, and it matches no program.
        for (; *s >= '0' && *s <= '9'; s++)
            if (n <= INT32_MAX) n = n * 10 + (*s - '0');
        if (n == program) return 1;
    }
    return 0;
}
