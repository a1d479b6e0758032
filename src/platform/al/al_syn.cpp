// al_syn.cpp -- the synthesizer driver: construction, voice allocation and stealing, timed parameter
// updates, players, and the frame loop that runs the due players and then pulls the output in chunks.
#include <climits>
#include <cstdio>
#include <cstring>

#include "platform/al/al.h"
#include "platform/audio/audio_config.h"
#include "platform/log/log_budget.h"
#include "platform/mixer/mixer.h"
#include "platform/os/os.h"

// Builds the filter graph of a software synthesizer and drives it frame by frame. A client voice
// borrows a physical voice, which moves between the free, allocated and retired lists. Calls that
// start, stop or change a sound take a record from a fixed pool, stamp it with a sample time and
// post it to the voice's envelope mixer, so the change is heard when the output reaches that time.
// alAudioFrame first runs the due players and then pulls samples back through the save filter, the
// buses and the voices. alInit has to come first, because the voice calls do nothing while
// alGlobals is null.
Synthesizer* alGlobals = nullptr;

namespace {

constexpr int32_t kStealRamp = AL_STEAL_OFFSET - 64; // the old sound fades out before the stop
constexpr int32_t kSfxBusUnity = 0x8000;

LogBudget s_playerCapReported{LogArea::Platform, "player_calls_cap", 1};

// The list link is each physical voice's first field.
PhysicalVoice* voiceOf(ALLink* link) { return reinterpret_cast<PhysicalVoice*>(link); }

// Sample times are 32-bit counters: they wrap rather than overflow.
int32_t wrapAdd(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }
// The difference is read as signed, so a time just past the wrap still counts as later: 0x80000010
// minus 0x7FFFFFF0 gives 32.
int32_t wrapSub(int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)); }

// (int)(microseconds x rate / 1,000,000 + 0.5) in single precision, held inside the 32-bit range.
int32_t usToSamples(int32_t microseconds, int32_t rate) {
    // Half a sample is added because the cast drops the fraction: 10,000 microseconds at 22,050 Hz
    // is 220.5 samples and comes out as 221.
    const float v = float(microseconds) * float(rate) / 1000000.0f + 0.5f;
    // Converting a float outside the int32_t range is undefined in C++, so the limits are tested
    // before the cast. 2147483520 is the largest float below 2^31.
    if (v >= 2147483520.0f) return INT32_MAX;
    if (v <= -2147483648.0f) return INT32_MIN;
    return int32_t(v);
}

// No constructor runs on the block, so T has to be usable as plain memory. Callers test the result
// for null.
template <typename T> T* heapNew(AudioHeap* heap, int32_t count = 1) {
    return static_cast<T*>(alHeapAlloc(heap, count, int32_t(sizeof(T))));
}

void setParam(SynthFilter* f, int32_t command, void* value) {
    if (f && f->setParam) f->setParam(f, command, value);
}

// Hands a stamped update to the physical voice's channel knob; without one the record goes back.
void post(PhysicalVoice* pv, SynthParam* p, int32_t time) {
    p->time = time;
    SynthFilter* knob = pv->channelKnob;
    if (!knob || !knob->setParam) {
        __freeParam(p);
        return;
    }
    // The record passes to the filter here: no caller of post touches or frees it afterwards.
    knob->setParam(knob, AL_FILTER_ADD_UPDATE, p);
}

// A cleared update record for a client voice that holds a physical voice; null when the update is
// not possible (no synthesizer, no physical voice) or the pool is empty (the update is lost).
SynthParam* newUpdate(Synthesizer* syn, SynthVoice* voice, int16_t type) {
    // A client whose physical voice was stolen has a null pvoice, so its later updates end here
    // without taking a record.
    if (!syn || !voice || !alGlobals || !voice->pvoice) return nullptr;
    SynthParam* p = __allocParam();
    if (!p) return nullptr;
    // A reused record still holds the values of its last use, and most update types set just a few
    // fields.
    std::memset(p, 0, sizeof *p);
    p->type = type;
    return p;
}

// Every update lands at the parameter time plus the voice's steal offset, in posting order.
void send(Synthesizer* syn, SynthVoice* voice, SynthParam* p) {
    // On a stolen voice the offset equals the delay of its stop. With the parameter time unchanged
    // since the steal, the new owner's start gets the stop's own time and is posted behind it, so
    // it does not cut the fade short.
    post(voice->pvoice, p, wrapAdd(syn->paramTime, voice->pvoice->stealOffset));
}

void bind(PhysicalVoice* pv, SynthVoice* voice) {
    pv->voice = voice;
    voice->pvoice = pv;
}

} // namespace

void alInit(Synthesizer* syn, SynthConfig* config) {
    if (alGlobals || !syn || !config) return;
    // Set even when alSynNew gives up early, so code that goes through alGlobals still has to test
    // the parts it needs.
    alGlobals = syn;
    alSynNew(syn, config);
}

void alClose(Synthesizer* syn) {
    if (!alGlobals) return;
    (syn ? syn : alGlobals)->head = nullptr;
    // No memory is returned to the heap. Clearing the global turns alAudioFrame and the voice
    // calls into no-ops and lets alInit run again.
    alGlobals = nullptr;
}

void alSynDelete(Synthesizer* syn) {
    if (syn) syn->head = nullptr;
}

void alSynNew(Synthesizer* syn, SynthConfig* c) {
    if (!syn || !c || !c->heap) return;
    std::memset(syn, 0, sizeof *syn);
    // The memory is cleared before this test, so a refused configuration leaves no output filter
    // and alAudioFrame returns without making samples.
    if (c->maxPVoices < 1 || c->maxUpdates < 1 || c->outputRate < 1) return;
    AudioHeap* heap = c->heap;
    const int32_t n = c->maxPVoices;
    syn->numPVoices = n;
    syn->outputRate = c->outputRate;
    syn->dmaNew = c->dmaNew;
    syn->heap = heap;
    syn->maxOutSamples = AL_CHUNK_SAMPLES;

    // Any failed allocation ends construction where it stands; later calls check for what is missing.
    auto* save = heapNew<SaveFilter>(heap);
    if (!save) return;
    alSaveNew(save);
    syn->outputFilter = save;
    auto* aux = heapNew<AuxBus>(heap);
    // One input slot for each voice's envelope mixer, filled by the loop below. The count given to
    // alAuxBusNew has to match this array.
    auto** auxSources = aux ? heapNew<SynthFilter*>(heap, n) : nullptr;
    if (!auxSources) return;
    alAuxBusNew(aux, auxSources, n);
    syn->auxBus = aux;
    auto* main = heapNew<MainBus>(heap);
    auto** mainSources = main ? heapNew<SynthFilter*>(heap, n) : nullptr;
    if (!mainSources) return;
    alMainBusNew(main, mainSources, n);
    syn->mainBus = main;
    syn->maxAuxBusses = 1;

    if (c->fxType != 0) {
        alFxNew(&aux->fx, c, heap);
        // The effect sits between the two buses: the main bus pulls the effect, and the effect
        // pulls the aux bus.
        aux->fx.head.source = &aux->head;
        setParam(&main->head, AL_FILTER_ADD_SOURCE, &aux->fx);
    } else {
        // No effect: the wet sends reach the output unprocessed.
        setParam(&main->head, AL_FILTER_ADD_SOURCE, aux);
    }

    for (int32_t i = 0; i < n; i++) {
        auto* pv = heapNew<PhysicalVoice>(heap);
        if (!pv) return;
        alLink(&pv->node, &syn->freeList); // the last created is allocated first
        // Each voice is a chain of loader, resampler and envelope mixer, joined by source
        // pointers. Samples are pulled from the mixer end, so a request travels backwards to the
        // loader.
        alLoadNew(&pv->loader, c->dmaNew, heap);
        alResampleNew(&pv->resampler, heap);
        setParam(&pv->resampler.head, AL_FILTER_SET_SOURCE, &pv->loader);
        alEnvmixerNew(&pv->envMixer, heap);
        setParam(&pv->envMixer.head, AL_FILTER_SET_SOURCE, &pv->resampler);
        setParam(&aux->head, AL_FILTER_ADD_SOURCE, &pv->envMixer);
        // This is where post sends updates. While it is unset, post puts the records back in the
        // pool.
        pv->channelKnob = &pv->envMixer.head;
    }
    // Joined last: an early return above leaves the save filter unconnected to the main bus.
    setParam(&save->head, AL_FILTER_SET_SOURCE, main);

    auto* params = heapNew<SynthParam>(heap, c->maxUpdates);
    if (!params) return;
    // Threads the array into the free list back to front: with three records the list runs 2, 1,
    // 0. The array size limits how many updates can be waiting at once.
    for (int32_t i = 0; i < c->maxUpdates; i++) {
        params[i].next = syn->paramList;
        syn->paramList = &params[i];
    }
}

void alSynAddPlayer(Synthesizer* syn, SynthPlayer* player) {
    if (!syn || !player) return;
    const uint32_t mask = osSetIntMask(1);
    // Makes the player due at the start of the next frame. It goes in at the head, and the search
    // in alAudioFrame keeps the first of equal times, so the newest player runs first on a tie.
    player->nextCall = syn->curTime;
    player->next = syn->head;
    syn->head = player;
    osSetIntMask(mask);
}

int32_t alSynAllocVoice(Synthesizer* syn, SynthVoice* voice, const SynthVoiceConfig* config) {
    if (!syn || !voice || !config || !alGlobals) return 0;
    voice->priority = config->priority;
    voice->fxBus = config->fxBus;
    voice->unityPitch = config->unityPitch;
    voice->table = nullptr;
    voice->state = 0;
    // Cleared before a voice is found, so after a failed allocation the client's later updates are
    // ignored.
    voice->pvoice = nullptr;

    // A voice released this frame is taken back first, then a free one.
    ALLink* link = syn->retiredList.next ? syn->retiredList.next : syn->freeList.next;
    if (link) {
        PhysicalVoice* pv = voiceOf(link);
        alUnlink(link);
        // New entries go to the front, so the <= in the search below settles a tie on the voice
        // that has been on the list longest.
        alLink(link, &syn->allocList);
        // A voice that was once stolen still carries its offset. Left in place, it would delay the
        // new owner's updates and exclude the voice from later steals.
        pv->stealOffset = 0;
        bind(pv, voice);
        return 1;
    }

    // Steal the lowest priority, nearest the tail among equals, never one whose steal is under way.
    PhysicalVoice* victim = nullptr;
    int16_t threshold = config->priority;
    for (ALLink* l = syn->allocList.next; l; l = l->next) {
        PhysicalVoice* pv = voiceOf(l);
        // With a request of priority 5 and list priorities 3, 5, 3, the first 3 is taken and
        // lowers the threshold to 3, the 5 is passed over, and the last 3 becomes the victim.
        if (pv->voice && pv->voice->priority <= threshold && pv->stealOffset == 0) {
            victim = pv;
            threshold = pv->voice->priority;
        }
    }
    if (!victim) return 0;
    SynthParam* fade = __allocParam();
    SynthParam* stop = fade ? __allocParam() : nullptr;
    // Both records are secured before the victim is touched, so a nearly empty pool makes the
    // request fail rather than leave a fade without its stop.
    if (!stop) {
        if (fade) __freeParam(fade);
        return 0;
    }
    victim->stealOffset = AL_STEAL_OFFSET;
    if (victim->voice) victim->voice->pvoice = nullptr; // the old owner's later calls are ignored
    std::memset(fade, 0, sizeof *fade);
    fade->type = AL_UPDATE_VOLUME;
    fade->data.value = 0;
    fade->moreData = kStealRamp;
    // Uses post and not send: the offset is already set, and send would delay the fade by it. The
    // ramp then ends 64 samples before the stop.
    post(victim, fade, syn->paramTime);
    std::memset(stop, 0, sizeof *stop);
    stop->type = AL_UPDATE_STOP;
    post(victim, stop, wrapAdd(syn->paramTime, AL_STEAL_OFFSET));
    bind(victim, voice);
    return 1;
}

void alSynFreeVoice(Synthesizer* syn, SynthVoice* voice) {
    if (!syn || !voice || !alGlobals || !voice->pvoice) return;
    PhysicalVoice* pv = voice->pvoice;
    if (pv->stealOffset == 0) {
        _freePVoice(syn, pv);
    } else {
        // Still fading out the stolen sound: retired when the envelope mixer reaches the stop.
        SynthParam* p = __allocParam();
        // The client keeps its physical voice when no record is left, so the free can be tried
        // again.
        if (!p) return;
        std::memset(p, 0, sizeof *p);
        p->type = AL_UPDATE_FREE_VOICE;
        // The record names the physical voice itself, because the client's link to it is cut
        // below, before the update falls due.
        p->data.ptr = pv;
        post(pv, p, wrapAdd(syn->paramTime, pv->stealOffset));
    }
    voice->pvoice = nullptr;
}

void alSynStartVoice(Synthesizer* syn, SynthVoice* voice, BankWaveTable* table) {
    if (SynthParam* p = newUpdate(syn, voice, AL_UPDATE_START)) {
        p->unity = voice->unityPitch;
        // The record carries just the pointer, so the table has to stay valid until the update is
        // carried out.
        p->data.ptr = table;
        send(syn, voice, p);
    }
}

void alSynStartVoiceParams(Synthesizer* syn, SynthVoice* voice, BankWaveTable* table, float pitch, int16_t volume,
                           uint8_t pan, uint8_t fxMix, int32_t rampMicroseconds) {
    // One record holds the whole start, so an empty pool loses all of it and not some of its
    // values.
    if (SynthParam* p = newUpdate(syn, voice, AL_UPDATE_START_PARAMS)) {
        p->unity = voice->unityPitch;
        p->data.start.pitch = pitch;
        p->data.start.volume = volume;
        p->data.start.pan = pan;
        p->data.start.fxMix = fxMix;
        p->data.start.rampSamples = _timeToSamples(syn, rampMicroseconds);
        p->data.start.wave = table;
        send(syn, voice, p);
    }
}

void alSynStopVoice(Synthesizer* syn, SynthVoice* voice) {
    // Stops the sound but keeps the physical voice bound; alSynFreeVoice gives it up.
    if (SynthParam* p = newUpdate(syn, voice, AL_UPDATE_STOP)) send(syn, voice, p);
}

void alSynSetVol(Synthesizer* syn, SynthVoice* voice, int16_t volume, int32_t rampMicroseconds) {
    SynthParam* p = newUpdate(syn, voice, AL_UPDATE_VOLUME);
    if (!p) return;
    // Sound-effect voices (no client data) go through the SFX bus; this is where Audio.SfxVolume acts.
    if (!voice->clientData) {
        const int32_t bus = portAudioGetSfxBusVolumeQ15();
        // Q15 scaling: volume 20000 on a bus at 16384 (0.5) becomes 10000. The setting is read
        // when the call is made, so a change is heard from the voice's next volume call on.
        if (bus < kSfxBusUnity) volume = int16_t((int32_t(volume) * bus) >> 15);
    }
    p->data.value = volume;
    p->moreData = _timeToSamples(syn, rampMicroseconds);
    send(syn, voice, p);
}

void alSynSetPan(Synthesizer* syn, SynthVoice* voice, uint8_t pan) {
    if (SynthParam* p = newUpdate(syn, voice, AL_UPDATE_PAN)) {
        p->data.value = pan;
        send(syn, voice, p);
    }
}

void alSynSetPitch(Synthesizer* syn, SynthVoice* voice, float pitch) {
    if (SynthParam* p = newUpdate(syn, voice, AL_UPDATE_PITCH)) {
        p->data.pitch = pitch;
        send(syn, voice, p);
    }
}

void alSynSetFXMix(Synthesizer* syn, SynthVoice* voice, uint8_t fxMix) {
    if (SynthParam* p = newUpdate(syn, voice, AL_UPDATE_FX_MIX)) {
        p->data.value = fxMix;
        send(syn, voice, p);
    }
}

void alSynSetPriority(Synthesizer* syn, SynthVoice* voice, int16_t priority) {
    // Needs no record: the value is read when a later allocation looks for a voice to steal.
    if (syn && voice && alGlobals) voice->priority = priority;
}

ReverbFx* alSynAllocFX(Synthesizer* syn, int16_t bus, SynthConfig* config, int32_t rebuild) {
    // maxAuxBusses is 1 once the buses are built and 0 before that, so bus 0 is the one index that
    // can pass.
    if (!syn || !alGlobals || bus < 0 || bus >= syn->maxAuxBusses || !syn->auxBus) return nullptr;
    AuxBus* aux = &syn->auxBus[bus];
    if (rebuild && config) alFxNew(&aux->fx, config, syn->heap);
    aux->fx.head.source = &aux->head;
    if (syn->mainBus) setParam(&syn->mainBus->head, AL_FILTER_ADD_SOURCE, &aux->fx);
    return &aux->fx;
}

MixerCmd* alAudioFrame(MixerCmd* cursor, int32_t* cmdCount, int16_t* out, int32_t samples) {
    if (cmdCount) *cmdCount = 0;
    Synthesizer* syn = alGlobals;
    // Returning the cursor unmoved tells the caller that no samples were made; portAudioFrame then
    // writes silence.
    if (!syn || !cursor || !out || samples <= 0 || !syn->head || !syn->outputFilter || syn->outputRate <= 0)
        return cursor;
    MixerCmd* const start = cursor;

    // Every due player runs before any sample of the frame is made.
    SynthPlayer* chosen = nullptr;
    for (int32_t calls = 0;; calls++) {
        chosen = nullptr;
        int32_t best = 0;
        for (SynthPlayer* p = syn->head; p; p = p->next) {
            // Signed distance from the current time, negative for an overdue player. The smallest
            // one wins, so players run in time order even across the counter's wrap.
            const int32_t d = wrapSub(p->nextCall, syn->curTime);
            if (!chosen || d < best) {
                chosen = p;
                best = d;
            }
        }
        // A player due exactly at the frame's end waits for the next one. A missing handler also
        // ends the loop, since nothing would move that player's nextCall on and it would be chosen
        // again without end.
        if (!chosen->handler || best >= samples) break;
        // A handler that keeps returning 0 leaves its player due for good; the cap ends that loop.
        if (calls == AL_MAX_PLAYER_CALLS_PER_FRAME) {
            if (s_playerCapReported.take()) {
                std::fprintf(stderr,
                             "[AUDIO] alAudioFrame: %d player calls in one frame; the rest wait for the next frame\n",
                             calls);
            }
            break;
        }
        // Parameter times lie on a grid of 16 samples, rounded down: 1000 becomes 992.
        syn->paramTime = chosen->nextCall & ~15;
        const int32_t us = chosen->handler(chosen);
        // Counted from the planned time and not from curTime, so the spacing of calls does not
        // depend on where frames begin.
        chosen->nextCall = wrapAdd(chosen->nextCall, usToSamples(us, syn->outputRate));
    }
    // Updates posted outside a handler take the time of the next waiting player.
    syn->paramTime = chosen ? (chosen->nextCall & ~15) : 0x7FFFFFF0;

    int16_t scratch = 0;
    int16_t* pos = out;
    SaveFilter* save = syn->outputFilter;
    for (int32_t left = samples; left > 0;) {
        mixerSegment(0, 0);
        const int32_t chunk = left < syn->maxOutSamples ? left : syn->maxOutSamples;
        // One command slot is stepped over per chunk, so a frame that gets this far returns a
        // cursor beyond its start, which is how portAudioFrame tells it from an idle one.
        cursor++;
        if (!save->head.pull || !save->head.setParam) break;
        save->head.setParam(save, AL_FILTER_SET_DRAM, pos);
        cursor = save->head.pull(save, &scratch, chunk, syn->curTime, cursor);
        // Advanced inside the loop because pull is given the start time of its own chunk.
        syn->curTime = wrapAdd(syn->curTime, chunk);
        // The output is interleaved stereo, two 16-bit values per sample.
        pos += 2 * chunk;
        left -= chunk;
    }
    if (cmdCount) *cmdCount = int32_t(cursor - start);
    _collectPVoices(syn);
    return cursor;
}

SynthParam* __allocParam() {
    Synthesizer* syn = alGlobals;
    if (!syn || !syn->paramList) return nullptr;
    SynthParam* p = syn->paramList;
    syn->paramList = p->next;
    p->next = nullptr;
    return p;
}

void __freeParam(SynthParam* param) {
    Synthesizer* syn = alGlobals;
    if (!syn || !param) return;
    // Giving the same record back twice in a row would link it to itself and the pool would hand
    // it out repeatedly.
    param->next = syn->paramList;
    syn->paramList = param;
}

int32_t _timeToSamples(Synthesizer* syn, int32_t microseconds) {
    if (!syn || syn->outputRate <= 0) return 0;
    // Ramps are cut down to multiples of 16: 1,000 microseconds at 22,050 Hz is 22 samples and
    // gives 16, while 500 microseconds gives 0.
    return usToSamples(microseconds, syn->outputRate) & ~15;
}

// Moves the node from the list it is on and leaves the links between client and physical voice
// alone; alSynFreeVoice clears the client's side.
void _freePVoice(Synthesizer* syn, PhysicalVoice* pvoice) {
    if (!syn || !pvoice) return;
    alUnlink(&pvoice->node);
    alLink(&pvoice->node, &syn->retiredList);
}

void _collectPVoices(Synthesizer* syn) {
    if (!syn) return;
    // Each pass takes the head off the retired list, so the loop ends when that list is empty.
    while (ALLink* l = syn->retiredList.next) {
        alUnlink(l);
        alLink(l, &syn->freeList);
    }
}
