// al_load.cpp -- the wave table loader: fetches a voice's sample bytes through its DMA routine, decodes
// ADPCM or loads raw big-endian samples, stitches loops inside one pull; and the filter trace.
#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/fs/regular_file.h"
#include "platform/al/al.h"
#include "platform/al/al_local.h"
#include "platform/env/switches.h"
#include "platform/log/log_budget.h"
#include "platform/mixer/mixer.h"

namespace {

constexpr uint32_t kAdpcmFrameBytes = 9;
constexpr int32_t kAdpcmFrameSamples = 16;
constexpr int32_t kMaxBookBytes = 256; // the coefficient table the decoder reads
constexpr int32_t kLoopForever = -1;   // 0xFFFFFFFF

// Counting goes on after the log budgets below are spent; native_alLoadGetFaultStats copies the
// totals out.
LoadFaultStats s_faults{};
LogBudget s_badLoopReported{LogArea::Platform, "wave_bad_loop", 1};
LogBudget s_bookReported{LogArea::Platform, "wave_codebook_too_large", 1};
LogBudget s_nullFetchReported{LogArea::Platform, "wave_fetch_null", 1};

// Set once the trace switches have been read, so a trace that is off or failed to open is not
// tried again until native_audio_filter_trace_reset.
bool s_traceRead = false;
FILE* s_trace = nullptr;
bool s_traceFiltered = false;
unsigned long long s_traceBase = 0;

const int16_t kZeroHistory[kAdpcmFrameSamples] = {};

unsigned long long baseOf(const LoadFilter* f) { return f->table ? (unsigned long long)f->table->base : 0ull; }

// Samples the wave table's data holds.
int64_t dataSamples(const BankWaveTable* w) {
    // Type 0 is ADPCM and counts whole frames only: 20 bytes hold 2 frames, so 32 samples. Raw
    // data takes 2 bytes a sample.
    if (w->type == 0) return int64_t(w->length / int32_t(kAdpcmFrameBytes)) * kAdpcmFrameSamples;
    return int64_t(w->length / 2);
}

// A loop whose end is at or before its start, or whose start lies outside the data, would stitch for
// ever or count backwards: such a wave table plays as if it had no loop.
bool loopPlayable(const BankWaveTable* w, uint32_t start, uint32_t end) {
    // Positions of 2^31 and above turn negative here and so fail the test below.
    const int32_t s = int32_t(start), e = int32_t(end);
    if (s >= 0 && e > s && s < dataSamples(w)) return true;
    s_faults.badLoops++;
    if (s_badLoopReported.take()) {
        std::fprintf(stderr,
                     "[AUDIO] Wave table at 0x%llx: loop %u to %u lies outside its %d bytes or ends before it "
                     "starts; played without the loop (further bad loops are only counted)\n",
                     (unsigned long long)w->base, start, end, w->length);
    }
    return false;
}

void takeLoop(LoadFilter* f, const BankWaveTable* w, uint32_t start, uint32_t end, uint32_t count) {
    if (loopPlayable(w, start, end)) {
        f->loopStart = int32_t(start);
        f->loopEnd = int32_t(end);
        f->loopCount = int32_t(count);
    } else {
        // A zero loopCount is what makes both pulls skip their loop branch.
        f->loopStart = f->loopEnd = f->loopCount = 0;
    }
}

// The loop count a reset restores: the loop's own, none for a loop that cannot be played.
void restoreLoopCount(LoadFilter* f) {
    const BankWaveTable* w = f->table;
    if (w->type == 0 && w->info.adpcm.loop) {
        const AdpcmLoop* l = w->info.adpcm.loop;
        // The pulls count loopCount down as they wrap, so a reset has to put it back. The end lies
        // after the start only for a loop that takeLoop accepted, since a refused one has both at
        // 0.
        if (f->loopEnd > f->loopStart) f->loopCount = int32_t(l->count);
    } else if (w->type == 1 && w->info.raw.loop) {
        const RawLoop* l = w->info.raw.loop;
        if (f->loopEnd > f->loopStart) f->loopCount = int32_t(l->count);
    }
}

// Selects the pull that matches the table's type and takes over its loop. framePos and first are
// left as they were; AL_FILTER_RESET is what starts the decoder afresh.
void setWaveTable(LoadFilter* f, BankWaveTable* w) {
    f->table = w;
    f->sample = 0;
    if (!w) {
        f->memin = 0;
        f->loopStart = f->loopEnd = f->loopCount = 0;
        return;
    }
    f->memin = w->base;
    if (w->type == 1) {
        f->head.pull = alRaw16Pull;
        if (const RawLoop* l = w->info.raw.loop) takeLoop(f, w, l->start, l->end, l->count);
        else f->loopStart = f->loopEnd = f->loopCount = 0;
    } else if (w->type == 0) {
        f->head.pull = alAdpcmPull;
        // Cuts a trailing partial frame, 100 bytes becoming 99, so that the end-of-data sums in
        // alAdpcmPull work in whole frames. This changes the shared wave table itself, and doing
        // it again has no further effect.
        w->length = (w->length / int32_t(kAdpcmFrameBytes)) * int32_t(kAdpcmFrameBytes);
        const AdpcmBook* book = w->info.adpcm.book;
        // Each predictor has order rows of 16 bytes: order 2 with 4 predictors gives 128 bytes,
        // and with 8 predictors exactly the 256 allowed. An oversized value is kept, because
        // alAdpcmPull tests it to play silence.
        f->bookSize = book ? book->order * book->predictors * 16 : 0;
        if (f->bookSize > kMaxBookBytes) {
            s_faults.oversizedBooks++;
            if (s_bookReported.take()) {
                std::fprintf(stderr,
                             "[AUDIO] Wave table at 0x%llx: its codebook of %d bytes is larger than the decoder's "
                             "256; it plays nothing (further ones are only counted)\n",
                             (unsigned long long)w->base, f->bookSize);
            }
        }
        if (const AdpcmLoop* l = w->info.adpcm.loop) {
            takeLoop(f, w, l->start, l->end, l->count);
            // The decoder's history for the frame that holds the loop start, used in place of
            // decoding that frame again on each wrap.
            std::memcpy(f->loopState, l->state, sizeof f->loopState);
        } else {
            f->loopStart = f->loopEnd = f->loopCount = 0;
        }
    }
}

void nullFetch(const LoadFilter* f, uint32_t address) {
    s_faults.nullFetches++;
    if (!s_nullFetchReported.take()) return;
    std::fprintf(stderr,
                 "[AUDIO] Wave table at 0x%llx: the sample fetch at 0x%x returned no data; silence is loaded "
                 "instead (further ones are only counted)\n",
                 baseOf(f), address);
}

// Fetches `bytes` at the source address into buffer memory at `to` (raw samples swapped to native
// order); returns the byte alignment of the fetched address, at which the data begins. A fetch that
// returns no address loads zeros.
uint32_t fetch(LoadFilter* f, uint32_t to, int32_t bytes, bool swap, MixerCmd*& cursor) {
    const uint32_t address = uint32_t(f->memin);
    const uint8_t* p = f->dma(address, bytes, f->dmaState);
    const uintptr_t at = reinterpret_cast<uintptr_t>(p);
    const uint32_t align = uint32_t(at & 7);
    // Covers the lead-in bytes and the data in whole 8-byte words: 18 bytes at alignment 5 need 23
    // and load 24. An exact fit loads one word more, so up to 8 bytes after the data are
    // overwritten too.
    const uint32_t span = ((uint32_t(bytes) + align) & ~7u) + 8;
    mixerSetBuffer(0, to, 0, span);
    if (!p) {
        nullFetch(f, address);
        mixerClearBuffer(to, span);
    } else if (swap) {
        // The source is rounded down to a multiple of 8, which is why the data starts align bytes
        // into the buffer and callers must add the returned value.
        mixerLoadBufferSwap16(reinterpret_cast<const void*>(at & ~uintptr_t(7)));
    } else {
        mixerLoadBuffer(reinterpret_cast<const void*>(at & ~uintptr_t(7)));
    }
    // The cursor only counts commands, here the buffer setup and the load or clear; the mixer
    // calls have already been made directly.
    cursor += 2;
    return align;
}

// Nothing playable: the voice's samples for this pull are silence.
MixerCmd* silence(int16_t* outOffset, int32_t n, MixerCmd* cursor) {
    // The offset is a signed 16-bit value, so the cast keeps buffer positions from 0x8000 up from
    // turning negative.
    mixerClearBuffer(uint16_t(*outOffset), uint32_t(2 * n));
    return cursor + 1;
}

int32_t framesFor(int32_t decodeCount) { return (decodeCount + 15) >> 4; }

} // namespace

// One ADPCM section: fetch, optional loop state, decode.
MixerCmd* decode_adpcm_chunk(LoadFilter* f, int32_t count, int32_t bytes, int32_t out, uint32_t flags,
                             MixerCmd* cursor) {
    uint32_t align = 0;
    // Compressed bytes go to the bottom of buffer memory and samples to out. The alignment tells
    // the decoder where its input begins.
    if (bytes > 0) align = fetch(f, 0, bytes, false, cursor);
    if (flags & MIXER_F_LOOP) {
        mixerSetLoop(f->loopState);
        cursor++;
    }
    if (count > 0) {
        mixerSetBuffer(0, align, uint32_t(out), uint32_t(2 * count));
        mixerADPCMdec(flags, f->decoderState);
    } else {
        // A section of no new frames still lays down the decoder's history, which the pull plays from;
        // the decoder itself writes nothing for an empty count.
        const int16_t* history = (flags & MIXER_F_INIT) ? kZeroHistory : (flags & MIXER_F_LOOP) ? f->loopState : nullptr;
        // With neither flag set, decoderState already holds the last decoded frame and is loaded
        // as it stands.
        if (history) std::memcpy(f->decoderState, history, sizeof f->decoderState);
        mixerSetBuffer(0, uint32_t(out) & ~1u, 0, sizeof f->decoderState);
        mixerLoadBuffer(f->decoderState);
    }
    // first is passed as the flags of the next section, so clearing it makes later sections
    // continue from decoderState instead of starting from nothing.
    f->first = 0;
    return cursor + 2;
}

void native_alLoadGetFaultStats(LoadFaultStats* out) {
    if (out) *out = s_faults;
}

void alLoadNew(LoadFilter* f, SynthDmaNew dmaNew, AudioHeap*) {
    if (!f) return;
    std::memset(f, 0, sizeof *f);
    alFilterNew(&f->head, alAdpcmPull, alLoadParam, AL_FILTER_LOAD);
    // dmaNew returns the fetch routine and fills in the state passed to it on each fetch. Without
    // one dma stays null and both pulls give silence.
    f->dma = dmaNew ? dmaNew(&f->dmaState) : nullptr;
    f->first = 1;
}

int32_t alLoadParam(void* filter, int32_t command, void* value) {
    auto* f = static_cast<LoadFilter*>(filter);
    if (!f) return 0;
    // A reset rewinds to the start of the current wave table but keeps the table, so a voice can
    // replay it without setting it again.
    if (command == AL_FILTER_RESET) {
        f->first = 1;
        f->sample = 0;
        f->framePos = 0;
        if (f->table) {
            f->memin = f->table->base;
            restoreLoopCount(f);
        }
    } else if (command == AL_FILTER_SET_WAVETABLE) {
        setWaveTable(f, static_cast<BankWaveTable*>(value));
    }
    return 0;
}

// Produces n samples and moves *outOffset to the first of them. Each decode lays the previous
// frame's 16 samples before the new ones, so the offset skips 32 bytes, or only 2 * framePos when
// part of that frame is still to be played.
MixerCmd* alAdpcmPull(void* filter, int16_t* outOffset, int32_t n, int32_t, MixerCmd* cursor) {
    auto* f = static_cast<LoadFilter*>(filter);
    if (!f || !outOffset || n <= 0) return cursor;
    BankWaveTable* w = f->table;
    if (!w || w->type != 0 || !w->info.adpcm.book || !f->dma || f->bookSize > kMaxBookBytes)
        return silence(outOffset, n, cursor);
    const AdpcmBook* book = w->info.adpcm.book;
    mixerLoadADPCM(uint32_t(f->bookSize), book->coefficients);
    cursor++;

    // Samples of the last decoded frame not yet played: framePos 5 leaves 11, while 0 means the
    // frame was used up.
    const int32_t left = f->framePos ? kAdpcmFrameSamples - f->framePos : 0;
    // The sum is taken in 64 bits so a large position cannot overflow. A pull that ends exactly on
    // loopEnd does not wrap; the next one does, with nSam 0.
    if (int64_t(f->sample) + n > f->loopEnd && f->loopCount != 0) {
        int32_t nSam = f->loopEnd - f->sample;
        int32_t toDecode = nSam - left > 0 ? nSam - left : 0;
        int32_t frames = framesFor(toDecode);
        int32_t bytes = frames * int32_t(kAdpcmFrameBytes);
        cursor = decode_adpcm_chunk(f, toDecode, bytes, *outOffset, uint32_t(f->first), cursor);
        *outOffset = int16_t(*outOffset + (f->framePos ? 2 * f->framePos : 32));

        f->framePos = f->loopStart & 15;
        // Fetching resumes one frame after the one holding the loop start, as loopState stands in
        // for that frame. A loopStart of 37 gives framePos 5, frame 2 and a fetch at base + 27.
        f->memin = w->base + uintptr_t(f->loopStart >> 4) * kAdpcmFrameBytes + kAdpcmFrameBytes;
        f->sample = f->loopStart;
        int32_t sectionEnd = *outOffset;
        // Runs at least once, as the test above means n exceeds the samples left before the loop
        // end. A loop shorter than the pull wraps several times, and memin stays put so that each
        // pass fetches the same bytes.
        while (n > nSam) {
            // Later sections are decoded at a separate 32-byte aligned offset and then moved,
            // because the history written ahead of them would overwrite the samples just laid
            // down.
            const int32_t work = (sectionEnd + 32 * (frames + 1)) & ~31;
            sectionEnd += 2 * nSam;
            // Once a finite count reaches 0, later pulls no longer wrap and play on past the loop
            // end.
            if (f->loopCount != 0 && f->loopCount != kLoopForever) f->loopCount--;
            n -= nSam;
            nSam = n < f->loopEnd - f->loopStart ? n : f->loopEnd - f->loopStart;
            // The loop-start frame supplies 16 - framePos samples from the loop state: for 20
            // samples at framePos 5, 11 come from there and 9 are decoded.
            toDecode = nSam + f->framePos - 16 > 0 ? nSam + f->framePos - 16 : 0;
            frames = framesFor(toDecode);
            bytes = frames * int32_t(kAdpcmFrameBytes);
            cursor = decode_adpcm_chunk(f, toDecode, bytes, work, uint32_t(f->first) | MIXER_F_LOOP, cursor);
            mixerDMEMMove(uint32_t(work + 2 * f->framePos), uint32_t(sectionEnd), uint32_t(2 * nSam));
            cursor++;
        }
        // n is now the count since the last wrap, and bytes belongs to that last section alone, so
        // sample, framePos and memin all advance from the loop start.
        f->sample += n;
        f->framePos = (f->framePos + n) & 15;
        f->memin += uintptr_t(bytes);
        native_audio_filter_trace_adpcm(f, {n, nSam, toDecode, frames, bytes, 0, 0, left, 1});
        return cursor;
    }

    // With framePos 5 and n 20, 11 samples are left over and 9 must be decoded, which takes one
    // frame of 9 bytes. framePos then becomes 25 & 15 = 9, leaving 7 for the next pull.
    const int32_t toDecode = n - left > 0 ? n - left : 0;
    const int32_t frames = framesFor(toDecode);
    const int32_t bytes = frames * int32_t(kAdpcmFrameBytes);
    const int32_t nSam = frames * kAdpcmFrameSamples;
    // The overflow is taken in 32 bits, as the fetch addresses are.
    int32_t overflow = int32_t(uint32_t(f->memin) + uint32_t(bytes) - uint32_t(w->base + uintptr_t(int64_t(w->length))));
    if (overflow < 0) overflow = 0;
    // The overrun in samples, by whole frames: if 4 frames are wanted and 2 remain, overflow is 18
    // bytes and over is 32. It is capped at what this pull could supply.
    int64_t over = int64_t(overflow / int32_t(kAdpcmFrameBytes)) * kAdpcmFrameSamples;
    if (over > nSam + left) over = nSam + left;
    const int32_t overSamples = int32_t(over);
    native_audio_filter_trace_adpcm(f, {n, nSam, toDecode, frames, bytes, overflow, overSamples, left, 0});

    // True while the data still gives part of this pull. Only the frames inside the data are
    // fetched and decoded.
    if ((overSamples & ~15) < n) {
        cursor = decode_adpcm_chunk(f, nSam - overSamples, bytes - overflow, *outOffset, uint32_t(f->first), cursor);
        *outOffset = int16_t(*outOffset + (f->framePos ? 2 * f->framePos : 32));
        f->sample += n;
        f->framePos = (f->framePos + n) & 15;
        f->memin += uintptr_t(bytes);
        if (overSamples) {
            // Past the end of the data the voice plays silence.
            f->framePos = 0;
            // Silence starts after the leftover and decoded samples. With 4 frames wanted, 2
            // present and nothing left over, that is 64 bytes past the new offset.
            mixerClearBuffer(uint32_t(*outOffset + 2 * (nSam + left - overSamples)), uint32_t(2 * overSamples));
            cursor++;
        }
    } else {
        // The whole pull lies past the data. Nothing is decoded, so no history precedes the output
        // and *outOffset stays; memin still advances.
        f->memin += uintptr_t(bytes);
        f->framePos = 0;
        mixerClearBuffer(uint16_t(*outOffset), uint32_t(2 * overSamples));
        cursor++;
    }
    return cursor;
}

// Raw samples need no history or frame position, so they load straight to the output and
// *outOffset moves only by the fetch alignment.
MixerCmd* alRaw16Pull(void* filter, int16_t* outOffset, int32_t n, int32_t, MixerCmd* cursor) {
    auto* f = static_cast<LoadFilter*>(filter);
    if (!f || !outOffset || n <= 0) return cursor;
    BankWaveTable* w = f->table;
    if (!w || w->type != 1 || !f->dma) return silence(outOffset, n, cursor);

    if (int64_t(f->sample) + n > f->loopEnd && f->loopCount != 0) {
        int32_t nSam = f->loopEnd - f->sample;
        // Nothing is left to fetch when the previous pull stopped exactly on the loop end.
        if (nSam >= 1) {
            const uint32_t align = fetch(f, uint16_t(*outOffset), 2 * nSam, true, cursor);
            *outOffset = int16_t(*outOffset + int32_t(align));
        }
        f->memin = w->base + 2 * uintptr_t(f->loopStart);
        f->sample = f->loopStart;
        int32_t section = *outOffset;
        while (n > nSam) {
            section += 2 * nSam;
            if (f->loopCount != 0 && f->loopCount != kLoopForever) f->loopCount--;
            n -= nSam;
            nSam = n < f->loopEnd - f->loopStart ? n : f->loopEnd - f->loopStart;
            // Loads land on a multiple of 8; a misaligned section is moved down into place.
            const uint32_t dstAlign = (section & 7) ? 8 - uint32_t(section & 7) : 0;
            const uint32_t align = fetch(f, uint32_t(section) + dstAlign, 2 * nSam, true, cursor);
            if (align || (section & 7)) {
                // A section ending in 2 gets dstAlign 6. If the source alignment is 4, its data
                // begins 10 bytes too high and is moved down by that much to join the previous
                // samples.
                mixerDMEMMove(uint32_t(section) + align + dstAlign, uint32_t(section), uint32_t(2 * nSam));
                cursor++;
            }
        }
        f->sample += n;
        f->memin += 2 * uintptr_t(n);
        return cursor;
    }

    const int32_t bytes = 2 * n;
    // Bytes of this pull beyond the data, held between 0 and bytes: 200 wanted with 60 remaining
    // gives 140, so 60 are fetched and 140 cleared. A pull wholly past the end makes no fetch and
    // leaves sample unchanged.
    int64_t overflow = int64_t(f->memin) + bytes - (int64_t(w->base) + w->length);
    if (overflow < 0) overflow = 0;
    if (overflow > bytes) overflow = bytes;
    if (overflow < bytes) {
        const uint32_t align = fetch(f, uint16_t(*outOffset), bytes - int32_t(overflow), true, cursor);
        *outOffset = int16_t(*outOffset + int32_t(align));
        f->sample += n;
    }
    f->memin += uintptr_t(bytes);
    if (overflow > 0) {
        // Must follow the fetch, which loads whole words and may leave stray bytes after the last
        // sample.
        mixerClearBuffer(uint32_t(*outOffset + bytes - int32_t(overflow)), uint32_t(overflow));
        cursor++;
    }
    return cursor;
}

// ---- The filter trace.

FILE* native_audio_filter_trace(uint64_t waveBase) {
    if (!s_traceRead) {
        s_traceRead = true;
        const char* path = sw::HALVO_AUDIO_FILTER_TRACE_JSONL.text();
        s_trace = platformOpenTraceFile(path, false);
        const char* base = sw::HALVO_AUDIO_FILTER_TRACE_WAVE_BASE.text();
        if (base && *base) {
            char* end = nullptr;
            const unsigned long long v = std::strtoull(base, &end, 0);
            // Text that does not start with a number leaves the filter off, so every wave table is
            // traced. Base 0 accepts decimal, octal and 0x forms.
            if (end != base) {
                s_traceFiltered = true;
                s_traceBase = v;
            }
        }
    }
    if (!s_trace || (s_traceFiltered && waveBase != s_traceBase)) return nullptr;
    return s_trace;
}

// The next trace call reads the switches again, so one process can trace to another file or wave
// table.
void native_audio_filter_trace_reset() {
    platformCloseTraceFile(s_trace);
    s_traceRead = false;
    s_traceFiltered = false;
    s_traceBase = 0;
}

// A looped pull calls this after advancing the filter and a straight pull before, so load_sample,
// lastsam, memin and first show the state after the pull in one and before it in the other.
void native_audio_filter_trace_adpcm(const LoadFilter* f, const AdpcmTraceValues& v) {
    const BankWaveTable* w = f->table;
    FILE* file = w ? native_audio_filter_trace(w->base) : nullptr;
    if (!file) return;
    const AdpcmBook* book = w->info.adpcm.book;
    std::fprintf(file,
                 "{\"event\":\"adpcm_pull\",\"wave_base\":%llu,\"wave_len\":%d,\"out_count\":%d,\"requested_samples\":%d,"
                 "\"samples_to_decode\":%d,\"frame_count\":%d,\"byte_count\":%d,\"overflow\":%d,\"overflow_samples\":%d,"
                 "\"samples_left_from_frame\":%d,\"load_sample\":%d,\"lastsam\":%d,\"first\":%d,\"looped\":%d,"
                 "\"loop_start\":%d,\"loop_end\":%d,\"loop_count\":%d,\"memin\":%llu,\"book_order\":%d,\"book_np\":%d,"
                 "\"book_size\":%d}\n",
                 (unsigned long long)w->base, w->length, v.outCount, v.requested, v.toDecode, v.frames, v.bytes,
                 v.overflow, v.overflowSamples, v.leftFromFrame, f->sample, f->framePos, f->first, v.looped,
                 f->loopStart, f->loopEnd, f->loopCount, (unsigned long long)f->memin, book ? book->order : 0,
                 book ? book->predictors : 0, f->bookSize);
    // Flushed record by record so that the lines written so far survive a crash.
    std::fflush(file);
}
