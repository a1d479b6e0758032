// al_chain.cpp -- the synthesis pull chain: resampler, envelope mixer, aux and main buses and the output
// stage, each issuing its mixing commands at the fixed buffer-memory offsets.
#include <cmath>
#include <cstring>

#include "platform/al/al.h"
#include "platform/al/al_local.h"
#include "platform/mixer/mixer.h"

// Quarter cosine in 1/32768 units, falling from 32767 at index 0 to 0 at index 127. It serves both
// panning and the dry/wet mix.
int16_t s_native_eqpower[AL_EQPOWER_ENTRIES];
bool s_native_eqpower_ready = false;

namespace {

// Buffer-memory layout of one chunk (160 samples, 320 bytes per buffer).
constexpr int16_t kLoaderOut = 320;
// The four bus buffers lie back to back, 320 bytes apart: 1088, 1408, 1728, 2048. A chunk of more
// than 160 samples would run into the next one.
constexpr uint32_t kMainLeft = 1088;
constexpr uint32_t kMainRight = 1408;
constexpr uint32_t kAuxLeft = 1728;
constexpr uint32_t kAuxRight = 2048;
// Just under 1.0 as a 16-bit fraction, 32767/32768.
constexpr int16_t kBusGain = 0x7FFF;

// Ratios above this are replaced by the ceiling below, which is exactly 65534/32768, so the
// increment still fits in 16 bits.
constexpr double kRatioLimit = 1.99996;
constexpr float kRatioCeiling = 1.99993896484375f;

// Asks the filter upstream for n samples. The source may change *offset to say where its output
// lies; without a source, offset and cursor stay as they were.
MixerCmd* pullSource(SynthFilter* source, int16_t* offset, int32_t n, int32_t t, MixerCmd* cursor) {
    if (source && source->pull) return source->pull(source, offset, n, t, cursor);
    return cursor;
}

// Hands a parameter one filter further towards the source; at the end of the chain it is dropped.
void passOn(SynthFilter* f, int32_t command, void* value) {
    if (f->source && f->source->setParam) f->source->setParam(f->source, command, value);
}

// Builds the table on first use and clamps the index to 0..127, so callers may pass an
// out-of-range pan or mix.
int16_t eqpower(int32_t index) {
    if (!s_native_eqpower_ready) native_eqpower_build();
    return s_native_eqpower[index < 0 ? 0 : index > 127 ? 127 : index];
}

// Volume and gain are both fractions of 32768: volume 16384 at index 0 gives (16384 * 32767) >> 15
// = 16383.
int16_t panGain(int32_t volume, int32_t index) { return int16_t((volume * eqpower(index)) >> 15); }

// The ramp from c to t over s samples, in 1/65536 of a volume step per 8 samples.
void ramp(int16_t c, int16_t t, int32_t s, int16_t* integer, uint16_t* fraction) {
    // A ramp of no length gets the steepest rate in the right direction, which also avoids
    // dividing by zero below.
    if (s == 0) {
        *integer = t < c ? int16_t(-32768) : int16_t(32767);
        *fraction = t < c ? 0 : 0xFFFF;
        return;
    }
    float r = float(t - c) / float(s) * 8.0f;
    // The rate is stored as a signed integer plus an unsigned fraction, so a negative rate takes
    // the next lower integer. For -2.25, r becomes -3.25, the integer part is -3, and the
    // remainder -0.25 wraps as uint16_t to about 0.75; -3 + 0.75 is -2.25 again.
    if (r < 0) r -= 1.0f;
    *integer = int16_t(native_float_to_int(r));
    *fraction = uint16_t(native_float_to_int((r - float(*integer)) * 65535.0f));
}

// Where a ramp has got to after delta samples, estimated from its rate.
int16_t rampedVolume(int16_t current, int16_t rateInt, uint16_t rateFrac, int32_t delta) {
    // Joins the two parts again: -3 and 49152 give -147456, which is -2.25 * 65536.
    const float rate = float(int32_t(rateInt) * 65536 + int32_t(rateFrac));
    // The 0.125 is there because the rate counts per 8 samples: -2.25 over 80 samples lowers the
    // volume by 22.5.
    return int16_t(native_float_to_int(float(current) + rate / 65536.0f * float(delta) * 0.125f));
}

// Dry and wet read the table from opposite ends: mix 0 gives dry 32767 and wet 0, mix 127 the
// reverse.
void setFxMix(EnvelopeMixer* e, int32_t value) {
    const int32_t mix = value < 127 ? value : 127;
    e->dryAmount = eqpower(mix);
    e->wetAmount = eqpower(127 - mix);
}

// One partial mix of k samples at the envelope mixer's current input and output offsets.
MixerCmd* subframe(EnvelopeMixer* e, int16_t* inOffset, int16_t outOffset, int32_t k, int32_t t, MixerCmd* cursor) {
    // The source must be pulled before the buffers are set, since it issues its own mixerSetBuffer
    // calls and may move inOffset.
    cursor = pullSource(e->head.source, inOffset, k, t, cursor);
    // Sizes are in bytes, 2 for each sample. All four outputs share outOffset, so successive parts
    // of a chunk line up in the main and aux buffers.
    mixerSetBuffer(0, uint16_t(*inOffset), kMainLeft + uint32_t(outOffset), uint32_t(2 * k));
    mixerSetBuffer(MIXER_F_AUX, kMainRight + uint32_t(outOffset), kAuxLeft + uint32_t(outOffset),
                   kAuxRight + uint32_t(outOffset));
    // The cursor moves on by one for each mixer call; nothing is written through it here.
    cursor += 2;
    auto* state = reinterpret_cast<MixerEnvState*>(e->state);
    // first is set whenever volume, pan, mix or segment changed. Targets and rates are then worked
    // out afresh and sent with MIXER_F_INIT; otherwise the mixer carries on from the saved state.
    if (e->first) {
        e->first = 0;
        // Left reads the table at pan and right at 127 - pan, so pan 0 is fully left and 127 fully
        // right.
        e->targetLeft = panGain(e->volume, e->pan);
        ramp(e->curVolLeft, e->targetLeft, e->segmentEnd, &e->rateLeftInt, &e->rateLeftFrac);
        e->targetRight = panGain(e->volume, 127 - e->pan);
        ramp(e->curVolRight, e->targetRight, e->segmentEnd, &e->rateRightInt, &e->rateRightFrac);
        // Current volumes, targets with rates, and dry/wet amounts must all be set before the INIT
        // mix that starts from them.
        mixerSetVolume(6, e->curVolLeft, 0, 0);
        mixerSetVolume(4, e->curVolRight, 0, 0);
        mixerSetVolume(2, e->targetLeft, e->rateLeftInt, int16_t(e->rateLeftFrac));
        mixerSetVolume(0, e->targetRight, e->rateRightInt, int16_t(e->rateRightFrac));
        mixerSetVolume(MIXER_F_AUX, e->dryAmount, 0, e->wetAmount);
        mixerEnvMixer(MIXER_F_AUX | MIXER_F_INIT, state);
        cursor += 6;
    } else {
        mixerEnvMixer(MIXER_F_AUX, state);
        cursor += 1;
    }
    *inOffset = int16_t(*inOffset + 2 * k);
    return cursor;
}

// Writes one JSON line about a resampler pull when tracing is on for the wave being played. It
// returns the cursor unchanged, so tracing does not alter the command count.
MixerCmd* resampleTrace(Resampler* r, int32_t n, int32_t inCount, float before, float unrounded, MixerCmd* cursor) {
    const SynthFilter* src = r->head.source;
    // The cast below is valid only for a load filter, so any other source type ends the trace
    // here.
    if (!src || src->type != AL_FILTER_LOAD) return cursor;
    const auto* load = reinterpret_cast<const LoadFilter*>(src);
    if (!load->table) return cursor;
    FILE* f = native_audio_filter_trace(load->table->base);
    if (!f) return cursor;
    std::fprintf(f,
                 "{\"event\":\"resample_pull\",\"wave_base\":%llu,\"wave_len\":%d,\"out_count\":%d,\"input_count\":%d,"
                 "\"ratio\":%.9g,\"increment\":%d,\"first\":%d,\"upitch\":%d,\"previous_delta\":%.9g,"
                 "\"float_input_count\":%.9g,\"next_delta\":%.9g,\"load_sample\":%d,\"lastsam\":%d,\"memin\":%llu}\n",
                 (unsigned long long)load->table->base, load->table->length, n, inCount, double(r->ratio),
                 native_float_to_int(32768.0f * r->ratio), r->first, r->unity, double(before), double(unrounded),
                 double(r->delta), load->sample, load->framePos, (unsigned long long)load->memin);
    // Flushed line by line, so the record is out of the buffer even if the program stops soon
    // after.
    std::fflush(f);
    return cursor;
}

// Shared by both buses, which have the same field names. Only adding a source has an effect: a
// full bus ignores it, and other commands are not passed on to the sources.
template <typename Bus> int32_t busParam(void* filter, int32_t command, void* value) {
    auto* b = static_cast<Bus*>(filter);
    if (b && command == AL_FILTER_ADD_SOURCE && b->sources && b->sourceCount < b->maxSources)
        b->sources[b->sourceCount++] = static_cast<SynthFilter*>(value);
    return 0;
}

} // namespace

// The squares of entries i and 127 - i add up to nearly the same value everywhere, so a sound
// keeps its power while it is panned.
void native_eqpower_build() {
    constexpr double kPi = 3.14159265358979323846;
    s_native_eqpower[0] = 32767;
    for (int i = 1; i < AL_EQPOWER_ENTRIES; i++) {
        // Adding 0.5 makes the cast round to nearest; entry 64, for example, comes out as 23026.
        const double v = std::cos(double(i) * (kPi / 2.0) / 127.0) * 32767.0 + 0.5;
        const int32_t g = int32_t(v);
        s_native_eqpower[i] = int16_t(g < 0 ? 0 : g > 32767 ? 32767 : g);
    }
    s_native_eqpower_ready = true;
}

// ---- Resampler.

void alResampleNew(Resampler* f, AudioHeap*) {
    if (!f) return;
    // Must come before alFilterNew, whose settings in head it would otherwise wipe.
    std::memset(f, 0, sizeof *f);
    alFilterNew(&f->head, alResamplePull, alResampleParam, AL_FILTER_RESAMPLE);
    f->ratio = 1.0f;
    f->first = 1;
}

// Pitch and unity pitch stop here. Reset and start act on this filter and travel on towards the
// source, as does any command it does not know.
int32_t alResampleParam(void* filter, int32_t command, void* value) {
    auto* r = static_cast<Resampler*>(filter);
    if (!r) return 0;
    switch (command) {
    case AL_FILTER_SET_SOURCE: r->head.source = static_cast<SynthFilter*>(value); break;
    // Drops the fractional carry and the unity flag so a new note inherits neither; the ratio
    // stays until the next SET_PITCH.
    case AL_FILTER_RESET:
        r->motion = 0;
        r->unity = 0;
        r->delta = 0.0f;
        r->first = 1;
        passOn(&r->head, command, value);
        break;
    case AL_FILTER_SET_PITCH: {
        const uint32_t bits = alParamWordOf(value);
        // The ratio travels as the bit pattern of a float inside the pointer argument, so its bits
        // are copied back and not converted as a number.
        std::memcpy(&r->ratio, &bits, sizeof r->ratio);
        break;
    }
    case AL_FILTER_SET_UNITY_PITCH: r->unity = 1; break;
    case AL_FILTER_START:
        r->motion = 1;
        passOn(&r->head, command, value);
        break;
    default: passOn(&r->head, command, value); break;
    }
    return 0;
}

MixerCmd* alResamplePull(void* filter, int16_t* outOffset, int32_t n, int32_t t, MixerCmd* cursor) {
    auto* r = static_cast<Resampler*>(filter);
    if (!r || !outOffset || n <= 0 || !r->head.source || !r->head.source->pull) return cursor;
    int16_t inOffset = kLoaderOut;
    // At unity pitch the samples are only moved to the output place. This path leaves the ratio,
    // the carry and the resampler state alone.
    if (r->unity) {
        cursor = pullSource(r->head.source, &inOffset, n, t, cursor);
        mixerDMEMMove(uint16_t(inOffset), uint16_t(*outOffset), uint32_t(2 * n));
        return cursor + 1;
    }
    // The ratio is capped or rounded to a multiple of 1/32768, so the input count worked out below
    // matches the increment given to mixerResample.
    if (double(r->ratio) > kRatioLimit) r->ratio = kRatioCeiling;
    else r->ratio = float(native_float_to_int(r->ratio * 32768.0f)) / 32768.0f;

    const float before = r->delta;
    // The carry keeps the pitch exact over many chunks. With n = 160 and ratio 1.001953125, the
    // need is 160.3125: 160 samples are pulled, 0.3125 is carried, and the next chunk starts from
    // 160.625.
    const float f = float(n) * r->ratio + r->delta;
    const int32_t count = native_float_to_int(f);
    r->delta = f - float(count);
    cursor = pullSource(r->head.source, &inOffset, count, t, cursor);
    cursor = resampleTrace(r, n, count, before, f, cursor);

    // Set only after the pull, because the source uses the same buffer registers.
    mixerSetBuffer(0, uint16_t(inOffset), uint16_t(*outOffset), uint32_t(2 * n));
    mixerResample(r->first ? MIXER_F_INIT : 0, uint16_t(native_float_to_int(32768.0f * r->ratio)), r->state);
    r->first = 0;
    return cursor + 2;
}

// ---- Envelope mixer.

void alEnvmixerNew(EnvelopeMixer* f, AudioHeap*) {
    if (!f) return;
    std::memset(f, 0, sizeof *f);
    alFilterNew(&f->head, alEnvmixerPull, alEnvmixerParam, AL_FILTER_ENVMIX);
    // Volumes and targets start at 1 rather than 0, the same floor that alEnvmixerPull keeps for
    // the current volumes.
    f->volume = 1;
    f->curVolLeft = 1;
    f->curVolRight = 1;
    f->rateLeftInt = 1;
    f->rateRightInt = 1;
    f->targetLeft = 1;
    f->targetRight = 1;
    f->first = 1;
}

int32_t alEnvmixerParam(void* filter, int32_t command, void* value) {
    auto* e = static_cast<EnvelopeMixer*>(filter);
    if (!e) return 0;
    switch (command) {
    case AL_FILTER_SET_SOURCE: e->head.source = static_cast<SynthFilter*>(value); break;
    // Appends in order of arrival. alEnvmixerPull stops at the first update that is not yet due,
    // so updates have to be queued in time order. The queue holds the node until the pull frees
    // it.
    case AL_FILTER_ADD_UPDATE: {
        auto* p = static_cast<SynthParam*>(value);
        if (!p) break;
        p->next = nullptr;
        if (e->updateTail) e->updateTail->next = p;
        else e->updateHead = p;
        e->updateTail = p;
        break;
    }
    // Stops the voice and passes the reset down, but leaves queued updates in place; they are
    // still handled at their times.
    case AL_FILTER_RESET:
        e->first = 1;
        e->motion = 0;
        e->volume = 1;
        passOn(&e->head, command, value);
        break;
    case AL_FILTER_START:
        e->motion = 1;
        passOn(&e->head, command, value);
        break;
    default: passOn(&e->head, command, value); break;
    }
    return 0;
}

// Cuts the chunk at the time of each due update, mixes the part before it with the old settings,
// then applies it. With n = 160 and volume updates at samples 40 and 100, it mixes 40, 60 and the
// remaining 60 samples.
MixerCmd* alEnvmixerPull(void* filter, int16_t*, int32_t n, int32_t t, MixerCmd* cursor) {
    auto* e = static_cast<EnvelopeMixer*>(filter);
    if (!e || n <= 0 || !e->head.source || !e->head.source->pull) return cursor;
    int16_t inOffset = 0;
    int16_t outOffset = 0;
    int32_t left = n;
    int32_t last = t;

    while (SynthParam* p = e->updateHead) {
        // Unsigned subtraction keeps the distance right when the sample clock wraps: 0x00000010
        // minus 0xFFFFFFF0 gives 32.
        const int32_t gap = int32_t(uint32_t(p->time) - uint32_t(last));
        // This update belongs to a later chunk, so it and everything behind it stay queued.
        if (gap > left) break;
        // An update whose time has passed gives a negative gap and is applied at once, with no
        // samples mixed before it.
        const int32_t step = gap < 0 ? 0 : gap > AL_CHUNK_SAMPLES ? AL_CHUNK_SAMPLES : gap;
        e->updateHead = p->next;
        // An emptied queue must lose its tail too, or the next ADD_UPDATE would link to a node
        // already freed.
        if (!e->updateHead) e->updateTail = nullptr;

        switch (p->type) {
        case AL_UPDATE_FREE_VOICE: {
            auto* pv = static_cast<PhysicalVoice*>(p->data.ptr);
            if (pv) {
                pv->stealOffset = 0;
                _freePVoice(alGlobals, pv);
            }
            break;
        }
        case AL_UPDATE_VOLUME:
        case AL_UPDATE_PAN:
        case AL_UPDATE_FX_MIX:
            if (gap > 0) cursor = subframe(e, &inOffset, outOffset, step, t, cursor);
            e->delta += step;
            // Inside a running ramp the current volumes are estimated, because the next ramp
            // starts from them. Past its end they are set exactly to the values the ramp was
            // heading for.
            if (e->delta < e->segmentEnd) {
                e->curVolLeft = rampedVolume(e->curVolLeft, e->rateLeftInt, e->rateLeftFrac, e->delta);
                e->curVolRight = rampedVolume(e->curVolRight, e->rateRightInt, e->rateRightFrac, e->delta);
            } else {
                e->delta = e->segmentEnd;
                e->curVolLeft = e->targetLeft = panGain(e->volume, e->pan);
                e->curVolRight = e->targetRight = panGain(e->volume, 127 - e->pan);
            }
            // A current volume is never left at 0; 1 is the lowest start for a ramp.
            if (e->curVolLeft == 0) e->curVolLeft = 1;
            if (e->curVolRight == 0) e->curVolRight = 1;
            if (p->type == AL_UPDATE_PAN) {
                e->pan = int16_t(p->data.value);
            } else if (p->type == AL_UPDATE_VOLUME) {
                // Only a volume change starts a new segment; pan and mix changes keep the position
                // in the running one.
                e->delta = 0;
                const int32_t v = int16_t(p->data.value);
                // Squares the setting, so half of full scale, 16384, becomes 8192, a quarter.
                e->volume = int16_t((v * v) >> 15);
                e->segmentEnd = p->moreData;
            } else {
                setFxMix(e, p->data.value);
            }
            // Makes the next subframe send the new values.
            e->first = 1;
            break;
        case AL_UPDATE_START_PARAMS: {
            // Unity and the wave table are set before the start command. The wave table command is
            // unknown to this filter and the resampler, so it passes through both to the source
            // behind them.
            if (p->unity) alEnvmixerParam(e, AL_FILTER_SET_UNITY_PITCH, nullptr);
            alEnvmixerParam(e, AL_FILTER_SET_WAVETABLE, p->data.start.wave);
            alEnvmixerParam(e, AL_FILTER_START, nullptr);
            e->first = 1;
            e->delta = 0;
            e->segmentEnd = p->data.start.rampSamples;
            e->volume = int16_t((int32_t(p->data.start.volume) * p->data.start.volume) >> 15);
            e->pan = p->data.start.pan;
            setFxMix(e, p->data.start.fxMix);
            // With a ramp the voice rises from 1 to its volume; without one it begins at that
            // volume straight away.
            if (e->segmentEnd != 0) {
                e->curVolLeft = 1;
                e->curVolRight = 1;
            } else {
                e->curVolLeft = panGain(e->volume, e->pan);
                e->curVolRight = panGain(e->volume, 127 - e->pan);
            }
            uint32_t bits;
            std::memcpy(&bits, &p->data.start.pitch, sizeof bits);
            passOn(&e->head, AL_FILTER_SET_PITCH, alParamWord(bits));
            break;
        }
        case AL_UPDATE_START:
            // Unlike AL_UPDATE_START_PARAMS, this keeps the present volume, pan, mix and pitch.
            if (p->unity) alEnvmixerParam(e, AL_FILTER_SET_UNITY_PITCH, nullptr);
            alEnvmixerParam(e, AL_FILTER_SET_WAVETABLE, p->data.ptr);
            alEnvmixerParam(e, AL_FILTER_START, nullptr);
            break;
        case AL_UPDATE_STOP:
            // The samples up to the stop are still mixed; the reset then clears motion, so the
            // rest of the chunk is skipped.
            if (gap > 0) cursor = subframe(e, &inOffset, outOffset, step, t, cursor);
            alEnvmixerParam(e, AL_FILTER_RESET, nullptr);
            break;
        default: {
            if (gap > 0) cursor = subframe(e, &inOffset, outOffset, step, t, cursor);
            e->delta += step;
            uint32_t word;
            std::memcpy(&word, &p->data, sizeof word);
            // The update type is used directly as the filter command, so types that land here must
            // have the same values as the commands they stand for.
            passOn(&e->head, p->type, alParamWord(word));
            break;
        }
        }
        // Moves on even when nothing was mixed, so a voice that starts mid-chunk begins at the
        // right sample.
        outOffset = int16_t(outOffset + 2 * step);
        left -= step;
        last = p->time;
        __freeParam(p);
    }

    // The rest of the chunk is mixed only for a started voice.
    if (e->motion == 1) {
        if (left > 0) cursor = subframe(e, &inOffset, outOffset, left, t, cursor);
        e->delta += left;
    }
    // Capped so the position does not keep growing while a note is held.
    if (e->delta > e->segmentEnd) e->delta = e->segmentEnd;
    return cursor;
}

// ---- Buses and the output stage.

void alAuxBusNew(AuxBus* f, SynthFilter** sources, int32_t maxSources) {
    if (!f) return;
    alFilterNew(&f->head, alAuxBusPull, alAuxBusParam, AL_FILTER_AUXBUS);
    f->sourceCount = 0;
    f->maxSources = maxSources;
    // The bus only borrows the array, which must have room for maxSources entries and outlive it.
    f->sources = sources;
}

int32_t alAuxBusParam(void* filter, int32_t command, void* value) { return busParam<AuxBus>(filter, command, value); }

MixerCmd* alAuxBusPull(void* filter, int16_t* outOffset, int32_t n, int32_t t, MixerCmd* cursor) {
    auto* b = static_cast<AuxBus*>(filter);
    if (!b || n <= 0 || !b->sources) return cursor;
    // Cleared once, before the loop, because the sources add their wet signal on top of each
    // other.
    mixerClearBuffer(kAuxLeft, uint32_t(2 * n));
    mixerClearBuffer(kAuxRight, uint32_t(2 * n));
    cursor += 2;
    for (int32_t i = 0; i < b->sourceCount; i++) cursor = pullSource(b->sources[i], outOffset, n, t, cursor);
    return cursor;
}

void alMainBusNew(MainBus* f, SynthFilter** sources, int32_t maxSources) {
    if (!f) return;
    alFilterNew(&f->head, alMainBusPull, alMainBusParam, AL_FILTER_MAINBUS);
    f->sourceCount = 0;
    f->maxSources = maxSources;
    f->sources = sources;
}

int32_t alMainBusParam(void* filter, int32_t command, void* value) { return busParam<MainBus>(filter, command, value); }

MixerCmd* alMainBusPull(void* filter, int16_t* outOffset, int32_t n, int32_t t, MixerCmd* cursor) {
    auto* b = static_cast<MainBus*>(filter);
    if (!b || n <= 0 || !b->sources) return cursor;
    // Must happen before any pull: the envelope mixers below write their dry signal straight into
    // these main buffers.
    mixerClearBuffer(kMainLeft, uint32_t(2 * n));
    mixerClearBuffer(kMainRight, uint32_t(2 * n));
    cursor += 2;
    for (int32_t i = 0; i < b->sourceCount; i++) {
        cursor = pullSource(b->sources[i], outOffset, n, t, cursor);
        // Sets only the length, as mixerMix names its own buffers. It is repeated after each pull
        // because the source changes it.
        mixerSetBuffer(0, 0, 0, uint32_t(2 * n));
        mixerMix(0, kBusGain, kAuxLeft, kMainLeft);
        mixerMix(0, kBusGain, kAuxRight, kMainRight);
        cursor += 3;
    }
    return cursor;
}

void alSaveNew(SaveFilter* f) {
    if (!f) return;
    alFilterNew(&f->head, alSavePull, alSaveParam, AL_FILTER_SAVE);
    // alSavePull does nothing until AL_FILTER_SET_DRAM supplies a buffer.
    f->outBuffer = nullptr;
    f->flag = 1;
}

// Takes its source and output buffer and ignores everything else; nothing is passed up the chain.
int32_t alSaveParam(void* filter, int32_t command, void* value) {
    auto* s = static_cast<SaveFilter*>(filter);
    if (!s) return 0;
    if (command == AL_FILTER_SET_SOURCE) s->head.source = static_cast<SynthFilter*>(value);
    else if (command == AL_FILTER_SET_DRAM) s->outBuffer = static_cast<int16_t*>(value);
    return 0;
}

// Last stage: pulling it runs the whole chain for n samples. The output buffer must hold 4 * n
// bytes, two 16-bit channels.
MixerCmd* alSavePull(void* filter, int16_t* outOffset, int32_t n, int32_t t, MixerCmd* cursor) {
    auto* s = static_cast<SaveFilter*>(filter);
    if (!s || n <= 0 || !s->outBuffer || !s->head.source || !s->head.source->pull) return cursor;
    cursor = pullSource(s->head.source, outOffset, n, t, cursor);
    mixerSetBuffer(0, 0, 0, uint32_t(2 * n));
    // The interleaved result starts at offset 0 and takes 640 bytes for 160 samples, so it ends
    // below the main buffers it reads from.
    mixerInterleave(kMainLeft, kMainRight);
    cursor += 2;
    // The save moves whole 8-byte groups: an odd count would write one stereo sample past the output,
    // so that last sample is copied on its own.
    const uint32_t bytes = uint32_t(4 * n);
    mixerSetBuffer(0, 0, 0, bytes & ~7u);
    mixerSaveBuffer(s->outBuffer);
    cursor += 2;
    // For n = 5 there are 20 bytes: mixerSaveBuffer is given 16 and this copies the last 4.
    if (bytes & 7) std::memcpy(reinterpret_cast<uint8_t*>(s->outBuffer) + (bytes & ~7u), zcua.dmem + ((bytes & ~7u) >> 1), 4);
    return cursor;
}
