// al_standin.cpp -- stand-ins for the pull chain's stages (loader, resampler, envelope mixer, buses,
// output stage, effect) until they land: the records are built as the real ones are and their
// operations keep what they are given (sources, the output buffer, the envelope mixer's update list),
// but nothing is mixed; the output stage writes silence.
#include <cstring>

#include "platform/al/al.h"

namespace {

// The link between stages: each asks the one before it for samples. With no source the cursor
// comes back unchanged, so nothing is added to the command list.
MixerCmd* pullSource(SynthFilter* source, int16_t* outOffset, int32_t n, int32_t t, MixerCmd* cursor) {
    if (source && source->pull) return source->pull(source, outOffset, n, t, cursor);
    return cursor;
}

// Sends a command one stage towards the loader. The source's result is dropped and 0 returned.
int32_t passOn(SynthFilter* f, int32_t command, void* value) {
    if (f->source && f->source->setParam) f->source->setParam(f->source, command, value);
    return 0;
}

int32_t loadParam(void*, int32_t, void*) { return 0; }

// The chain ends here, as the loader has no source to pull.
MixerCmd* loadPull(void*, int16_t*, int32_t, int32_t, MixerCmd* cursor) { return cursor; }

int32_t resampleParam(void* filter, int32_t command, void* value) {
    auto* r = static_cast<Resampler*>(filter);
    switch (command) {
    case AL_FILTER_SET_SOURCE: r->head.source = static_cast<SynthFilter*>(value); return 0;
    case AL_FILTER_RESET:
        r->motion = 0;
        r->unity = 0;
        r->delta = 0.0f;
        r->first = 1;
        return passOn(&r->head, command, value);
    // The float's bits travel inside the pointer argument itself, so they are copied from
    // `&value`; `value` must not be followed. Pitch stops here and is not passed on.
    case AL_FILTER_SET_PITCH: std::memcpy(&r->ratio, &value, sizeof r->ratio); return 0;
    case AL_FILTER_SET_UNITY_PITCH: r->unity = 1; return 0;
    case AL_FILTER_START: r->motion = 1; return passOn(&r->head, command, value);
    default: return passOn(&r->head, command, value);
    }
}

MixerCmd* resamplePull(void* filter, int16_t* outOffset, int32_t n, int32_t t, MixerCmd* cursor) {
    return pullSource(static_cast<Resampler*>(filter)->head.source, outOffset, n, t, cursor);
}

int32_t envmixerParam(void* filter, int32_t command, void* value) {
    auto* e = static_cast<EnvelopeMixer*>(filter);
    switch (command) {
    case AL_FILTER_SET_SOURCE: e->head.source = static_cast<SynthFilter*>(value); return 0;
    // Appends at the tail, so updates stay in the order they were sent, which envmixerPull relies
    // on when it stops at the first one not yet due. The list holds the record until the pull
    // gives it back to the pool.
    case AL_FILTER_ADD_UPDATE: {
        auto* p = static_cast<SynthParam*>(value);
        p->next = nullptr;
        if (e->updateTail) e->updateTail->next = p;
        else e->updateHead = p;
        e->updateTail = p;
        return 0;
    }
    // The source and the pending updates are left alone, which matters because envmixerPull issues
    // this reset while it is walking that list.
    case AL_FILTER_RESET:
        e->first = 1;
        e->motion = 0;
        e->volume = 1;
        return passOn(&e->head, command, value);
    case AL_FILTER_START: e->motion = 1; return passOn(&e->head, command, value);
    default: return passOn(&e->head, command, value);
    }
}

// Takes the updates due in this chunk off the list: a voice's release completes, every record goes
// back to the pool. Nothing is mixed.
MixerCmd* envmixerPull(void* filter, int16_t* outOffset, int32_t n, int32_t t, MixerCmd* cursor) {
    auto* e = static_cast<EnvelopeMixer*>(filter);
    int32_t left = n;
    int32_t last = t;
    while (SynthParam* p = e->updateHead) {
        // Signed difference of wrapping counters, so it stays right across overflow. With t 1000,
        // n 160 and updates at 1040, 1100 and 1200, the gaps 40 and 60 fit; the third, 100,
        // exceeds the 60 left and waits.
        const int32_t gap = int32_t(uint32_t(p->time) - uint32_t(last));
        if (gap > left) break;
        // A late update counts as no time, so it cannot lengthen what is left of the chunk.
        const int32_t step = gap < 0 ? 0 : gap > AL_CHUNK_SAMPLES ? AL_CHUNK_SAMPLES : gap;
        e->updateHead = p->next;
        // Without this the next added update would be linked behind a record already given back.
        if (!e->updateHead) e->updateTail = nullptr;
        if (p->type == AL_UPDATE_FREE_VOICE) {
            auto* pv = static_cast<PhysicalVoice*>(p->data.ptr);
            pv->stealOffset = 0;
            _freePVoice(alGlobals, pv);
        } else if (p->type == AL_UPDATE_STOP) {
            // Reaches the resampler too, since a reset is passed on to the source.
            envmixerParam(e, AL_FILTER_RESET, nullptr);
        }
        // Read before __freeParam, after which the record belongs to the pool again.
        last = p->time;
        left -= step;
        __freeParam(p);
    }
    // Pulled after the updates, so a stop due in this chunk has already reset the stages behind.
    return pullSource(e->head.source, outOffset, n, t, cursor);
}

// One body serves both bus types. A source beyond the capacity is ignored, which keeps writes
// inside the caller's array, and no command is passed on to the sources.
template <typename Bus> int32_t busParam(void* filter, int32_t command, void* value) {
    auto* b = static_cast<Bus*>(filter);
    if (command == AL_FILTER_ADD_SOURCE && b->sourceCount < b->maxSources)
        b->sources[b->sourceCount++] = static_cast<SynthFilter*>(value);
    return 0;
}

template <typename Bus> MixerCmd* busPull(void* filter, int16_t* outOffset, int32_t n, int32_t t, MixerCmd* cursor) {
    auto* b = static_cast<Bus*>(filter);
    // The sources are pulled in the order they were added, each continuing from the cursor the
    // previous one returned.
    for (int32_t i = 0; i < b->sourceCount; i++) cursor = pullSource(b->sources[i], outOffset, n, t, cursor);
    return cursor;
}

int32_t saveParam(void* filter, int32_t command, void* value) {
    auto* s = static_cast<SaveFilter*>(filter);
    if (command == AL_FILTER_SET_SOURCE) s->head.source = static_cast<SynthFilter*>(value);
    else if (command == AL_FILTER_SET_DRAM) s->outBuffer = static_cast<int16_t*>(value);
    return 0;
}

MixerCmd* savePull(void* filter, int16_t* outOffset, int32_t n, int32_t t, MixerCmd* cursor) {
    auto* s = static_cast<SaveFilter*>(filter);
    cursor = pullSource(s->head.source, outOffset, n, t, cursor);
    // Four bytes per sample frame, two 16-bit channels: n 160 clears 640 bytes, which the buffer
    // must hold. The source is pulled even without a buffer, so pending updates are still worked
    // off.
    if (s->outBuffer && n > 0) std::memset(s->outBuffer, 0, size_t(n) * 4);
    return cursor;
}

int32_t fxParam(void* filter, int32_t command, void* value) {
    auto* fx = static_cast<ReverbFx*>(filter);
    if (command == AL_FILTER_SET_SOURCE) fx->head.source = static_cast<SynthFilter*>(value);
    return 0;
}

MixerCmd* fxPull(void* filter, int16_t* outOffset, int32_t n, int32_t t, MixerCmd* cursor) {
    return pullSource(static_cast<ReverbFx*>(filter)->head.source, outOffset, n, t, cursor);
}

} // namespace

// `dmaNew` returns the fetch routine and may fill in dmaState; without it the loader simply has
// none.
void alLoadNew(LoadFilter* f, SynthDmaNew dmaNew, AudioHeap*) {
    if (!f) return;
    std::memset(f, 0, sizeof *f);
    alFilterNew(&f->head, loadPull, loadParam, AL_FILTER_LOAD);
    f->dma = dmaNew ? dmaNew(&f->dmaState) : nullptr;
    f->first = 1;
}

void alResampleNew(Resampler* f, AudioHeap*) {
    if (!f) return;
    std::memset(f, 0, sizeof *f);
    alFilterNew(&f->head, resamplePull, resampleParam, AL_FILTER_RESAMPLE);
    // Plays at the original pitch until a pitch command arrives; a reset does not restore this
    // value.
    f->ratio = 1.0f;
    f->first = 1;
}

void alEnvmixerNew(EnvelopeMixer* f, AudioHeap*) {
    if (!f) return;
    std::memset(f, 0, sizeof *f);
    alFilterNew(&f->head, envmixerPull, envmixerParam, AL_FILTER_ENVMIX);
    // Levels, targets and whole-number rates start at 1 rather than the 0 left by the clearing.
    f->volume = 1;
    f->curVolLeft = 1;
    f->curVolRight = 1;
    f->rateLeftInt = 1;
    f->rateRightInt = 1;
    f->targetLeft = 1;
    f->targetRight = 1;
    f->first = 1;
}

// The array stays the caller's and must live as long as the bus, with room for `maxSources`
// pointers. The record is not cleared first, so just the fields set here are defined.
void alAuxBusNew(AuxBus* f, SynthFilter** sources, int32_t maxSources) {
    if (!f) return;
    alFilterNew(&f->head, busPull<AuxBus>, busParam<AuxBus>, AL_FILTER_AUXBUS);
    f->sourceCount = 0;
    f->maxSources = maxSources;
    f->sources = sources;
}

void alMainBusNew(MainBus* f, SynthFilter** sources, int32_t maxSources) {
    if (!f) return;
    alFilterNew(&f->head, busPull<MainBus>, busParam<MainBus>, AL_FILTER_MAINBUS);
    f->sourceCount = 0;
    f->maxSources = maxSources;
    f->sources = sources;
}

void alSaveNew(SaveFilter* f) {
    if (!f) return;
    alFilterNew(&f->head, savePull, saveParam, AL_FILTER_SAVE);
    // Until AL_FILTER_SET_DRAM supplies a buffer, a pull writes no output.
    f->outBuffer = nullptr;
    f->flag = 1;
}

// No delay line: the wet sends pass through unprocessed, as an effect whose allocation failed does.
void alFxNew(ReverbFx* fx, const SynthConfig*, AudioHeap*) {
    if (!fx) return;
    // Clearing also leaves paramHandler null, so this effect takes no section parameters.
    std::memset(fx, 0, sizeof *fx);
    alFilterNew(&fx->head, fxPull, fxParam, AL_FILTER_FX);
}
