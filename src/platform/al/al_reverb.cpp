// al_reverb.cpp -- the effects unit: a reverb over one circular delay line, a fixed list of sections
// (feed-forward and feedback between two taps, optional chorus and low-pass) fed by the wet sends.
#include <cmath>
#include <cstring>

#include "platform/al/al.h"
#include "platform/al/al_local.h"
#include "platform/mixer/mixer.h"

// Taps count samples back from the write position, and each stays below the delay length so that
// one wrap brings it back into the line. The second row's input equals the first row's output,
// which lets alFxPull reuse a buffer instead of loading it again.
int32_t s_portAudioCustomFxParams[2 + 8 * AL_FX_CUSTOM_SECTIONS] = {
    // sections, delay length
    6, 6400,
    // input, output, feedback, feed-forward, gain, chorus rate, chorus depth, low-pass
    0, 160, 9830, -9830, 0, 0, 0, 0,
    160, 320, 9830, -9830, 11140, 0, 0, 9472,
    800, 2560, 16384, -16384, 4587, 0, 0, 12288,
    3200, 5600, 16384, -16384, 4587, 0, 0, 13568,
    3360, 4800, 8192, -8192, 0, 0, 0, 16384,
    0, 5920, 13000, -13000, 0, 380, 10, 17664,
};

// With no sections alFxPull still stores its input in the line, but the sum it hands on stays
// cleared, so the wet output is silence.
int32_t s_native_fx_bypass_params[2] = {0, 8192};

namespace {

// Byte offsets in buffer memory. The two scratch buffers and the aux pair sit 320 bytes apart,
// room for 160 samples, so a longer chunk would run into its neighbour.
constexpr uint32_t kScratchA = 0;
constexpr uint32_t kScratchB = 320;
constexpr uint32_t kChorusScratch = 640;
constexpr uint32_t kAuxLeft = 1728;
constexpr uint32_t kAuxRight = 2048;
constexpr int16_t kFoldLeft = int16_t(0xDA83); // with the mix's 32767/32768 of the destination: 0.7071
constexpr int16_t kFoldRight = 0x5A82;
constexpr double kChorusDepthScale = 173123.4;
// Loads and saves move whole 8-byte groups: the line has room for the rounding past its end.
constexpr int32_t kLineSlackSamples = 4;

int16_t* lineEnd(ReverbFx* fx) { return fx->base + fx->length; }

// A pointer before the base wraps once by the length; one that still lies outside the line (taps
// changed beyond its length) transfers nothing.
int16_t* wrapped(ReverbFx* fx, int16_t* p) {
    if (p < fx->base) p += fx->length;
    return (p >= fx->base && p < lineEnd(fx)) ? p : nullptr;
}

enum class Transfer { Load, Save };

// `offset` is in bytes, `n` in samples. The mixer calls do not take the cursor, so it is advanced
// by hand, one for each command issued.
MixerCmd* transfer(Transfer dir, ReverbFx* fx, int16_t* p, int32_t offset, int32_t n, MixerCmd* cursor) {
    if (!fx || !fx->base || fx->length == 0 || n <= 0 || uint32_t(n) > fx->length) return cursor;
    p = wrapped(fx, p);
    if (!p) return cursor;
    auto one = [&](int16_t* at, uint32_t w, int32_t samples) {
        if (dir == Transfer::Load) {
            mixerSetBuffer(0, w, 0, uint32_t(2 * samples));
            mixerLoadBuffer(at);
        } else {
            mixerSetBuffer(0, 0, w, uint32_t(2 * samples));
            mixerSaveBuffer(at);
        }
        cursor += 2;
    };
    if (p + n <= lineEnd(fx)) {
        one(p, uint32_t(offset), n);
        return cursor;
    }
    // The run crosses the end of the line. With n 160 and 60 samples left, 60 go with `offset` and
    // the other 100 with `offset` + 120, from the base on.
    const int32_t first = int32_t(lineEnd(fx) - p);
    one(p, uint32_t(offset), first);
    one(fx->base, uint32_t(offset + 2 * first), n - first);
    // The second piece left its own size as the current count. Mixes that follow take no length,
    // so the full size is put back.
    mixerSetBuffer(0, 0, 0, uint32_t(2 * n));
    return cursor + 1;
}

} // namespace

MixerCmd* native_fx_load_buffer(ReverbFx* fx, int16_t* at, int32_t offset, int32_t count, MixerCmd* cursor) {
    return transfer(Transfer::Load, fx, at, offset, count, cursor);
}

MixerCmd* native_fx_save_buffer(ReverbFx* fx, int16_t* at, int32_t offset, int32_t count, MixerCmd* cursor) {
    return transfer(Transfer::Save, fx, at, offset, count, cursor);
}

// Fills the second half of the table with powers of half/16384. A cut-off of 16384 gives half
// 8192, gain 8192, and entries 8 to 15 falling from 8192 through 4096 to 64.
void init_lpfilter(ReverbLowPass* lp) {
    if (!lp) return;
    const int16_t half = int16_t(lp->cutoff / 2);
    lp->gain = int16_t(16384 - half);
    for (int i = 0; i < 8; i++) lp->coefficients[i] = 0;
    lp->coefficients[8] = half;
    const double c = double(half) / 16384.0;
    double power = c;
    for (int k = 2; k <= 8; k++) {
        power *= c;
        lp->coefficients[7 + k] = int16_t(int32_t(power * 16384.0));
    }
    lp->first = 1;
}

void alFxNew(ReverbFx* fx, const SynthConfig* config, AudioHeap* heap) {
    if (!fx || !heap) return;
    std::memset(fx, 0, sizeof *fx);
    alFilterNew(&fx->head, alFxPull, alFxParam, AL_FILTER_FX);
    fx->paramHandler = alFxParamHdl;

    const int32_t* params = s_native_fx_bypass_params;
    if (config && config->fxType == 6 && config->params) params = config->params;
    // A negative count is as unusable as one above 64: the count is kept in a byte.
    if (params[0] < 0 || params[0] > AL_FX_MAX_SECTIONS || params[1] <= 0) params = s_native_fx_bypass_params;
    const int32_t count = params[0];
    const int32_t length = params[1];

    fx->sections = static_cast<ReverbSection*>(alHeapAlloc(heap, count, int32_t(sizeof(ReverbSection))));
    fx->base = static_cast<int16_t*>(alHeapAlloc(heap, length + kLineSlackSamples, 2));
    // A length of 0 makes alFxPull return right after pulling its source, so the wet sends pass
    // through unprocessed.
    if (!fx->sections || !fx->base) {
        fx->sectionCount = 0;
        fx->length = 0;
        fx->input = nullptr;
        return;
    }
    fx->input = fx->base;
    fx->length = uint32_t(length);
    fx->sectionCount = uint8_t(count);

    for (int32_t i = 0; i < count; i++) {
        const int32_t* row = params + 2 + 8 * i;
        ReverbSection& s = fx->sections[i];
        s.input = row[0];
        s.output = row[1];
        s.feedback = int16_t(row[2]);
        s.feedForward = int16_t(row[3]);
        s.gain = int16_t(row[4]);
        if (row[5] != 0 && config && config->outputRate > 0) {
            // Phase step per sample. A row value of 380 at 32000 Hz gives 0.00002375, or 0.0038
            // for a chunk of 160; a full cycle of 4 then takes about 5.3 seconds.
            s.chorusRate = float(double(row[5]) / 1000.0 * 2.0 / double(config->outputRate));
            s.chorusDepth = float(double(row[6]) / kChorusDepthScale * double(s.output - s.input));
            // The sweep is |phase| - 1, so a phase of 1 starts with no pitch deviation.
            s.chorusPhase = 1.0f;
            s.chorusOffset = 0;
            s.chorus = static_cast<Resampler*>(alHeapAlloc(heap, 1, int32_t(sizeof(Resampler))));
            // Without a resampler the section runs as a plain one, because alFxPull tests this
            // pointer and not the rate.
            if (s.chorus) {
                s.chorus->delta = 0.0f;
                s.chorus->first = 1;
            }
        }
        if (row[7] != 0) {
            s.lowPass = static_cast<ReverbLowPass*>(alHeapAlloc(heap, 1, int32_t(sizeof(ReverbLowPass))));
            if (s.lowPass) {
                s.lowPass->cutoff = int16_t(row[7]);
                s.lowPass->state = static_cast<int16_t*>(alHeapAlloc(heap, 4, 2));
                init_lpfilter(s.lowPass);
            }
        }
    }
}

int32_t alFxParam(void* filter, int32_t command, void* value) {
    auto* fx = static_cast<ReverbFx*>(filter);
    if (fx && command == AL_FILTER_SET_SOURCE) fx->head.source = static_cast<SynthFilter*>(value);
    return 0;
}

// Ids follow the parameter table: 0 and 1, the count and length, are fixed once built, and each
// section then has eight. Id 21 gives (21 - 2) / 8 = 2 and remainder 3, the feed-forward of
// section 2.
int32_t alFxParamHdl(void* filter, int32_t id, void* value) {
    auto* fx = static_cast<ReverbFx*>(filter);
    if (!fx || !value || id < 2) return 0;
    const int32_t section = (id - 2) / 8;
    if (section >= fx->sectionCount) return 0;
    ReverbSection& s = fx->sections[section];
    const int32_t v = *static_cast<const int32_t*>(value);
    switch ((id - 2) % 8) {
    case 0: s.input = v; break;
    case 1: s.output = v; break;
    case 2: s.feedback = int16_t(v); break;
    case 3: s.feedForward = int16_t(v); break;
    case 4: s.gain = int16_t(v & 0xFFFF); break;
    // Taken directly as a step per sample, in a different unit from the table's rate.
    case 5: s.chorusRate = float(double(v) / 16777215.0); break;
    // Scaled by the taps as they are now, so new taps have to be set before the depth.
    case 6: s.chorusDepth = float(double(s.output - s.input) * double(v) / kChorusDepthScale); break;
    case 7:
        // Only the cut-off is stored: the filter keeps the coefficients it was built with.
        if (s.lowPass) s.lowPass->cutoff = int16_t(v);
        break;
    }
    return 0;
}

// Folds the wet pair to mono, stores it in the line, runs the sections in order and leaves their
// sum in both aux buffers. The source is pulled first because it fills those buffers.
MixerCmd* alFxPull(void* filter, int16_t* outOffset, int32_t n, int32_t t, MixerCmd* cursor) {
    auto* fx = static_cast<ReverbFx*>(filter);
    if (!fx || n <= 0 || !fx->head.source || !fx->head.source->pull) return cursor;
    cursor = fx->head.source->pull(fx->head.source, outOffset, n, t, cursor);
    if (!fx->base || fx->length == 0) return cursor;

    const uint32_t bytes = uint32_t(2 * n);
    mixerSetBuffer(0, 0, 0, bytes);
    // Left becomes 0.7071 of each side: 1000 in both gives about 707 here and 1414 after the next
    // mix.
    mixerMix(0, kFoldLeft, kAuxLeft, kAuxLeft);
    mixerMix(0, kFoldRight, kAuxRight, kAuxLeft);
    cursor += 3;
    cursor = native_fx_save_buffer(fx, fx->input, kAuxLeft, n, cursor);
    // The right buffer is now free and becomes the sum of the section outputs.
    mixerClearBuffer(kAuxRight, bytes);
    cursor++;

    uint32_t a = kScratchA, b = kScratchB;
    int16_t* prevOut = nullptr;
    for (int32_t i = 0; i < fx->sectionCount; i++) {
        ReverbSection& s = fx->sections[i];
        int16_t* in = fx->input - s.input;
        int16_t* out = fx->input - s.output;
        // Buffer b still holds this tap from the previous section, so swapping the roles saves a
        // load.
        if (in == prevOut) {
            std::swap(a, b);
        } else {
            cursor = native_fx_load_buffer(fx, in, int32_t(a), n, cursor);
        }

        if (s.chorus) {
            s.chorusPhase += s.chorusRate * float(n);
            // Keeps the phase between -2 and 2, so the sweep is a triangle from -1 to 1.
            if (s.chorusPhase > 2.0f) s.chorusPhase -= 4.0f;
            float deviation = 0.0f;
            if (s.output != s.input) {
                deviation = (std::fabs(s.chorusPhase) - 1.0f) * s.chorusDepth / float(s.output - s.input);
                // Cut to the resampler's own steps of 1/32768, so that the input counted below
                // matches the pitch it is given.
                deviation = float(native_float_to_int(deviation * 32768.0f)) / 32768.0f;
            }
            const float ratio = 1.0f - deviation;
            // Input samples needed, with the fraction left from last time. For n 160 and ratio
            // 32767/32768 this is 159.995, so 159 are taken and 0.995 carried; the next chunk
            // takes 160.
            const float f = float(n) * ratio + s.chorus->delta;
            const int32_t count = native_float_to_int(f);
            s.chorus->delta = f - float(count);
            int16_t* point = fx->input + (s.chorusOffset - s.output);
            // Loading starts at the 8-byte boundary at or before the point; `align` is how many
            // samples the resampler must then skip, 0 to 3.
            const uint32_t align = uint32_t((reinterpret_cast<uintptr_t>(point) >> 1) & 3);
            auto* aligned = reinterpret_cast<int16_t*>(reinterpret_cast<uintptr_t>(point) & ~uintptr_t(7));
            cursor = native_fx_load_buffer(fx, aligned, int32_t(kChorusScratch), count + int32_t(align), cursor);
            mixerSetBuffer(0, kChorusScratch + 2 * align, b, bytes);
            mixerResample(s.chorus->first ? MIXER_F_INIT : 0, uint16_t(native_float_to_int(ratio * 32768.0f)), s.chorus->state);
            s.chorus->first = 0;
            cursor += 2;
            // The write position moves by n but the read used `count`; the difference keeps the
            // next read continuous.
            s.chorusOffset += count - n;
        } else {
            cursor = native_fx_load_buffer(fx, out, int32_t(b), n, cursor);
        }

        if (s.feedForward != 0) {
            mixerMix(0, s.feedForward, a, b);
            cursor++;
            if (!s.chorus && !s.lowPass) cursor = native_fx_save_buffer(fx, out, int32_t(b), n, cursor);
        }
        if (s.feedback != 0) {
            // Uses b after the feed-forward was added, so the order matters. In the first default
            // section a = 1000 and b = 0 give b = -300, then a = 910.
            mixerMix(0, s.feedback, b, a);
            cursor++;
            cursor = native_fx_save_buffer(fx, in, int32_t(a), n, cursor);
        }
        // Filtered in place after the feedback was taken, so the feedback carries the unfiltered
        // signal.
        if (s.lowPass) {
            mixerSetBuffer(0, b, b, bytes);
            mixerLoadADPCM(32, s.lowPass->coefficients);
            mixerPoleFilter(s.lowPass->first ? MIXER_F_INIT : 0, s.lowPass->gain, s.lowPass->state);
            s.lowPass->first = 0;
            cursor += 3;
        }
        // With a chorus, b holds resampled data from a moving position, so it is not written back
        // to the line.
        if (!s.chorus) cursor = native_fx_save_buffer(fx, out, int32_t(b), n, cursor);
        if (s.gain != 0) {
            mixerMix(0, s.gain, b, kAuxRight);
            cursor++;
        }
        prevOut = out;
    }

    // Moved after the sections, since their taps are measured from the chunk just stored. One
    // subtraction is enough while n does not exceed the length.
    fx->input += n;
    if (fx->input >= lineEnd(fx)) fx->input -= fx->length;
    mixerDMEMMove(kAuxRight, kAuxLeft, bytes);
    return cursor + 1;
}
