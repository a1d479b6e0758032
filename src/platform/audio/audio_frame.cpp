// audio_frame.cpp -- the audio frame driver: the synthesizer's set-up, a cache of 1,024-byte windows of
// the image for its sample fetches, and the per-frame chain from synthesis to the device queue.
#include "platform/fs/regular_file.h"
#include "platform/audio/audio_frame.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/audio/audio_config.h"
#include "platform/audio/audio_local.h"
#include "platform/audio/audio_voice.h"
#include "platform/config/config.h"
#include "platform/diag/diag.h"
#include "platform/env/switches.h"
#include "platform/log/log_budget.h"
#include "platform/mixer/mixer.h"
#include "platform/os/os.h"
#include "platform/os/os_devices.h"
#include "platform/rom/rom.h"

// Makes one stretch of sound per call of portAudioFrame and passes it to the audio interface.
// amCreateAudioManager has to run first: it sets the frame sizes, starts the synthesizer with
// amDmaNew as its way to sample data, and allocates the buffers that frames take in turn. A frame
// retires stale windows, chooses its length, synthesizes, filters, mixes in the effects, scales
// and queues. Sample fetches go through amDmaCallback, which keeps windows in use on a list sorted
// by address and the rest on a free list, with g_AudioFrameCount as the clock for their age.
PortAudioManager g_PortAudioMgr;
int32_t g_CurrentAcmdList = 0;
int32_t g_CommandLength = 0;

int32_t g_FrameSize = 0;
int32_t g_MaxFrameSize = 0;
int32_t g_NominalFrameSizeBase = 0;
int32_t g_NominalFrameSizeRemainder = 0;
int32_t g_NominalFrameSizeQuantum = 0;
int32_t g_NominalFrameSizeAccumulator = 0;

AmDmaBuffer g_DmaBuffers[AM_DMA_BUFFERS];
AmDmaState g_DmaState;
int32_t g_NextDMa = 0;
uint32_t g_AudioFrameCount = 0;

uint8_t g_portAudioFxType = 0;
uint8_t g_portAudioFxCustom = 0;
int32_t g_portAudioReady = 0;

// Holds -1 until lowPass first reads the switches, then 0 or 1. amCreateAudioManager sets it back
// to -1 so that they are read again.
int32_t g_LibaudioLowPassEnabled = -1;
int32_t g_LibaudioLowPassInitialized = 0;
// The filter's left and right accumulators, each a sample value shifted up by 15 bits.
int32_t g_LibaudioLowPassState[2] = {0, 0};

namespace {

constexpr uint8_t kCustomFx = 6;
constexpr int32_t kNominalFrame = 736;
constexpr int32_t kMaxFrame = 789;
constexpr int32_t kTargetSamples = 1104; // 1.5 nominal frames
constexpr int32_t kMinQueuedFrame = 368;
// The largest multiple of 16 below kMaxFrame, so a frame fits the buffers, which are allocated for
// 789 stereo samples.
constexpr int32_t kMaxQueuedFrame = 784;
// A stereo sample takes 4 bytes, so the target is 4,416 bytes.
constexpr uint32_t kTargetBytes = 4 * kTargetSamples;
constexpr uint32_t kDeterministicLimitFrames = 16;
constexpr int32_t kPrimeFrames = 30;
constexpr int32_t kSummaryEvery = 120;
constexpr int32_t kDryFramesToReport = 60;

// A request for the image's sample bytes: which window, for whom (the record is never read back).
struct AmIoRequest {
    uint32_t devAddr;
    void* dramAddr;
    uint32_t size;
};

MesgQueue g_DmaMessageQueue;
OSMesg g_DmaMessageBuffer[AM_DMA_BUFFERS];
AmIoRequest g_DmaIOMessageBuffer[AM_DMA_BUFFERS];

LogBudget s_windowPastEndReported{LogArea::Platform, "sample_window_past_end", 1};
LogBudget s_oversizedFetchReported{LogArea::Platform, "sample_fetch_oversized", 1};

const PortAudioFrameHooks* s_hooks = nullptr;

// Trace and statistics state.
int32_t s_frameCount = 0;
bool s_traceRead = false;
FILE* s_trace = nullptr;
uint32_t s_queuePrimed = 0;
uint32_t s_underruns = 0;
uint32_t s_overTarget = 0;
uint32_t s_minQueue = 0xFFFFFFFFu;
uint32_t s_maxQueue = 0;
MixerStats s_prevMixerStats{};
bool s_prevMixerStatsValid = false;
int32_t s_dryFrames = 0;
LogBudget s_dryReported{LogArea::Platform, "audio_queue_dry", 1};

// ---- The window cache's two lists.

void unlinkUsed(AmDmaBuffer* d) {
    if (g_DmaState.firstUsed == d) g_DmaState.firstUsed = d->next;
    if (d->prev) d->prev->next = d->next;
    if (d->next) d->next->prev = d->prev;
    d->next = d->prev = nullptr;
}

// After `after`, or at the head when there is none.
void insertUsed(AmDmaBuffer* d, AmDmaBuffer* after) {
    if (after) {
        d->prev = after;
        d->next = after->next;
        if (after->next) after->next->prev = d;
        after->next = d;
    } else {
        d->prev = nullptr;
        d->next = g_DmaState.firstUsed;
        if (d->next) d->next->prev = d;
        g_DmaState.firstUsed = d;
    }
}

AmDmaBuffer* takeFree() {
    AmDmaBuffer* d = g_DmaState.firstFree;
    if (!d) return nullptr;
    g_DmaState.firstFree = d->next;
    if (d->next) d->next->prev = d->prev;
    if (d->prev) d->prev->next = d->next;
    d->next = d->prev = nullptr;
    return d;
}

// The window goes in behind the first free one, so the head stays next in line for takeFree.
void giveFree(AmDmaBuffer* d) {
    AmDmaBuffer* f = g_DmaState.firstFree;
    if (f) {
        d->prev = f;
        d->next = f->next;
        if (f->next) f->next->prev = d;
        f->next = d;
    } else {
        d->next = d->prev = nullptr;
        g_DmaState.firstFree = d;
    }
}

// With every window in use, the one used longest ago is refilled rather than another window's bytes
// being handed out for this address.
AmDmaBuffer* leastRecentlyUsed() {
    AmDmaBuffer* best = nullptr;
    // Ages are unsigned differences, which stay right when the frame counter wraps. At frame 10,
    // windows last used in frames 8 and 9 have ages 2 and 1, and the first is taken.
    for (AmDmaBuffer* d = g_DmaState.firstUsed; d; d = d->next)
        if (!best || g_AudioFrameCount - d->lastFrame > g_AudioFrameCount - best->lastFrame) best = d;
    return best;
}

// Copies the window from the image; what lies past the image's end reads as zeros.
void fill(AmDmaBuffer* d) {
    const uint32_t start = d->startAddr;
    uint32_t inside = AM_DMA_WINDOW;
    // With an image of 10,000 bytes and a window starting at 9,500, 500 bytes are copied and the
    // remaining 524 are cleared. A start beyond the image, or no image at all, clears the whole
    // window.
    if (!g_romData || start >= g_romSize) inside = 0;
    else if (g_romSize - start < AM_DMA_WINDOW) inside = g_romSize - start;
    if (inside < AM_DMA_WINDOW) {
        // Windows are reused, so without this the tail would still hold bytes of an earlier
        // address.
        std::memset(d->ptr + inside, 0, AM_DMA_WINDOW - inside);
        if (s_windowPastEndReported.take()) {
            std::fprintf(stderr,
                         "[AUDIO] Sample window at 0x%x passes the end of the %u-byte image; its last %u bytes "
                         "read as zeros\n",
                         start, g_romSize, AM_DMA_WINDOW - inside);
        }
    }
    AmIoRequest& io = g_DmaIOMessageBuffer[uint32_t(g_NextDMa) % AM_DMA_BUFFERS];
    io = AmIoRequest{start, d->ptr, inside};
    // Counts the fetches of this frame; portAudioFrame takes that many messages off the queue
    // before the next one.
    g_NextDMa++;
    // amDmaCallback hands out the pointer without waiting for a message, so it relies on the bytes
    // being there when this call returns.
    osPiStartDma(&io, 1, 0, start, d->ptr, inside, &g_DmaMessageQueue);
}

// ---- The frame's steps.

void retireWindows() {
    for (AmDmaBuffer* d = g_DmaState.firstUsed; d;) {
        // Read before giveFree rewrites the links, or the walk would go on along the free list.
        AmDmaBuffer* next = d->next;
        // Runs before the frame counter moves on, so a window last used in frame 10 survives
        // frames 11 and 12 and is freed at the start of frame 13.
        if (d->lastFrame + 1 < g_AudioFrameCount) {
            unlinkUsed(d);
            giveFree(d);
        }
        d = next;
    }
}

int32_t nextFrameSize() {
    int32_t n;
    if (g_deterministic) {
        // The length follows a fixed pattern that does not depend on the device. The first sum is
        // 900, below 960, and gives 720; the next is 1800, which gives 736 and leaves 840. Over 16
        // frames there is one of 720 and fifteen of 736.
        g_NominalFrameSizeAccumulator += g_NominalFrameSizeRemainder;
        if (g_NominalFrameSizeAccumulator >= g_NominalFrameSizeQuantum) {
            n = g_NominalFrameSizeBase + 16;
            g_NominalFrameSizeAccumulator -= g_NominalFrameSizeQuantum;
        } else {
            n = g_NominalFrameSizeBase;
        }
    } else {
        const uint32_t q = osAiGetLength();
        // The queue length is in bytes, 4 to a stereo sample. The subtraction is done unsigned and
        // read as signed, so an overfull queue gives a negative difference.
        const int32_t diff = int32_t(uint32_t(kTargetSamples) - q / 4);
        // Corrects half the difference per frame. With 1,056 samples queued, 48 are missing, so
        // 760 are asked for and 752 made after rounding. An empty queue would ask for 1,288 and is
        // held to 784.
        n = kNominalFrame + diff / 2;
        if (n < kMinQueuedFrame) n = kMinQueuedFrame;
        if (n > kMaxQueuedFrame) n = kMaxQueuedFrame;
    }
    return n & ~15;
}

int16_t clamp16(int64_t v) { return int16_t(v < -32768 ? -32768 : v > 32767 ? 32767 : v); }

void resolveLowPassSwitches() {
    int32_t on = 0;
    const char* enable = sw::HALVO_ENABLE_LIBAUDIO_LOWPASS.text();
    // Just the first character is looked at. The filter is on when the enable switch is neither
    // empty nor starts with 0, unless the disable switch is set in the same way: with both at 1 it
    // stays off.
    if (enable && *enable && *enable != '0') {
        const char* disable = sw::HALVO_DISABLE_LIBAUDIO_LOWPASS.text();
        on = disable ? (*disable == '\0' || *disable == '0') : 1;
    }
    g_LibaudioLowPassEnabled = on;
}

void lowPass(int16_t* buf, int32_t n) {
    if (!buf || n <= 0) return;
    if (g_LibaudioLowPassEnabled < 0) resolveLowPassSwitches();
    if (g_LibaudioLowPassEnabled != 1 && !g_portAudioOutputFilter) {
        g_LibaudioLowPassInitialized = 0; // the next activation starts from its first sample
        return;
    }
    int32_t alpha = g_portAudioOutputFilterAlpha;
    // With a coefficient of 0 the accumulators would not move and the output would be stuck at its
    // first value.
    if (alpha < 1) alpha = 1;
    if (alpha > 32767) alpha = 32767;
    if (!g_LibaudioLowPassInitialized) {
        // Starting from the first sample of each channel avoids a climb from zero when the filter
        // comes on.
        g_LibaudioLowPassState[0] = int32_t(buf[0]) << 15;
        g_LibaudioLowPassState[1] = int32_t(buf[1]) << 15;
        g_LibaudioLowPassInitialized = 1;
    }
    for (int32_t i = 0; i < 2 * n; i++) {
        // Odd and even positions are the two channels, and each has its own accumulator.
        int32_t& acc = g_LibaudioLowPassState[i & 1];
        // The product needs 64 bits. From an accumulator at 0, a sample of 1000 with alpha 16384
        // moves it halfway, and the output is 500.
        const int64_t step = ((int64_t(int32_t(buf[i]) << 15) - acc) * alpha) >> 15;
        acc = int32_t(acc + step);
        buf[i] = clamp16(acc >> 15);
    }
}

void masterVolume(int16_t* buf, int32_t n) {
    const int32_t q = portAudioGetMasterVolumeQ15();
    // Full volume converts to 32768 and leaves the buffer untouched. Lower values scale in Q15, so
    // 16384 turns 1000 into 500.
    if (!buf || n <= 0 || q > 32767) return;
    for (int32_t i = 0; i < 2 * n; i++) buf[i] = clamp16((int32_t(buf[i]) * q) >> 15);
}

FILE* frameTrace() {
    if (!s_traceRead) {
        // Marked as read before the open, so an unset switch or a failed open is not tried again
        // each frame until portAudioTracesReset clears the mark.
        s_traceRead = true;
        const char* path = sw::HALVO_AUDIO_TRACE.text();
        s_trace = platformOpenTraceFile(path, false);
    }
    return s_trace;
}

// Sound is made one game frame at a time, so a game running below about 28 frames a second hands the
// device less than it plays and the sound comes in bursts. Said once, when the device has found its
// queue empty for 60 frames in a row; deterministic runs keep no real queue and are left out.
void watchDryQueue() {
    if (!s_dryReported.left() || g_deterministic || !portAiGetDevice()) return;
    PortAiStats ai{};
    portAiGetStats(&ai);
    // The first 30 frames do not count, since the queue is still filling, and one frame that finds
    // data queued starts the count over.
    if (s_frameCount <= kPrimeFrames || ai.queuedBefore != 0) {
        s_dryFrames = 0;
        return;
    }
    if (++s_dryFrames < kDryFramesToReport) return;
    s_dryReported.take();
    std::printf("[AUDIO] The sound device ran dry for %d frames in a row: sound is made once per game frame (at "
                "most %d samples), so below about 28 frames a second it plays in bursts\n",
                kDryFramesToReport, kMaxQueuedFrame);
}

void statistics(const int16_t* buf, int32_t n) {
    const bool verbose = sw::HALVO_VERBOSE.on();
    FILE* trace = frameTrace();
    s_frameCount++;
    watchDryQueue();
    // The frame count and the dry-queue watch above run in any case; the costlier figures are
    // gathered just for the verbose switch or a trace.
    if (!verbose && !trace) return;

    const uint32_t droppedBuffers = portAiGetDroppedBufferCount();
    const uint32_t deviceBytes = portAudioGetDeviceBufferBytes();
    PortAiStats ai{};
    portAiGetStats(&ai);
    PortAudioSfxMixStats sfx{};
    portAudioGetSfxMixStats(&sfx);
    MixerStats mix{};
    mixerGetStats(&mix);
    uint32_t sndp[PORT_AUDIO_SNDP_COUNTERS] = {};
    if (s_hooks && s_hooks->soundPlayerStats) s_hooks->soundPlayerStats(sndp);

    uint32_t peak = 0, rails = 0;
    for (int32_t i = 0; buf && i < 2 * n; i++) {
        const int32_t v = buf[i];
        // Computed in 32 bits, because the magnitude of -32768 does not fit in 16.
        const uint32_t mag = uint32_t(v < 0 ? -v : v);
        if (mag > peak) peak = mag;
        if (v == 32767 || v == -32768) rails++;
    }

    const MixerStats& prev = s_prevMixerStats;
    // The mixer's counters keep running, so the amount for this frame is the difference from the
    // last reading. The first reading is compared with zero.
    const bool first = !s_prevMixerStatsValid;
    const uint32_t adpcmDelta = mix.adpcmClampHits - (first ? 0 : prev.adpcmClampHits);
    const uint32_t resampleDelta = mix.resampleClampHits - (first ? 0 : prev.resampleClampHits);
    const uint32_t envDelta = mix.envMixerClampHits - (first ? 0 : prev.envMixerClampHits);
    const uint32_t mixDelta = mix.mixClampHits - (first ? 0 : prev.mixClampHits);
    const uint32_t poleDelta = mix.poleFilterClampHits - (first ? 0 : prev.poleFilterClampHits);
    s_prevMixerStats = mix;
    s_prevMixerStatsValid = true;

    uint32_t soft = kTargetBytes;
    // Adds room for two device buffers: with 2,048-byte buffers the limit is 4,416 + 4,096 = 8,512
    // bytes. The test before it keeps the sum inside 32 bits.
    if (deviceBytes && deviceBytes <= (0xFFFFFFFFu - kTargetBytes) / 2) soft = kTargetBytes + 2 * deviceBytes;
    uint32_t queueBefore, queueAfter, limit;
    if (!s_queuePrimed && s_frameCount > kPrimeFrames) s_queuePrimed = 1;
    if (g_deterministic) {
        // No real queue exists in a deterministic run, so both lengths are reported as 0 and each
        // primed frame is counted as an underrun.
        queueBefore = queueAfter = 0;
        limit = kDeterministicLimitFrames * uint32_t(g_FrameSize);
        s_minQueue = 0;
        if (s_queuePrimed) s_underruns++;
    } else {
        queueBefore = ai.queuedBefore;
        queueAfter = ai.queuedAfter;
        limit = ai.limit;
        if (queueBefore < s_minQueue) s_minQueue = queueBefore;
        if (queueBefore > s_maxQueue) s_maxQueue = queueBefore;
        if (s_queuePrimed) {
            if (queueBefore == 0) s_underruns++;
            else if (queueBefore > soft) s_overTarget++;
        }
    }

    if (trace) {
        // The arguments have to match the format string in number, order and type. The last
        // fourteen are the sound player's counters in index order, which stay 0 without a hook.
        std::fprintf(
            trace,
            "{\"frame\":%d,\"samples\":%d,\"queue_before\":%u,\"queue_after\":%u,\"target_bytes\":%u,"
            "\"soft_target_bytes\":%u,\"limit_bytes\":%u,\"primed\":%u,\"fx_type\":%u,\"fx_custom\":%u,"
            "\"output_peak\":%u,\"output_rail_hits\":%u,\"adpcm_dec_calls\":%u,\"adpcm_clamp_hits\":%u,"
            "\"adpcm_clamp_delta\":%u,\"resample_calls\":%u,\"resample_clamp_hits\":%u,\"resample_clamp_delta\":%u,"
            "\"env_mixer_calls\":%u,\"env_mixer_sample_frames\":%u,\"env_mixer_clamp_hits\":%u,\"env_sample_xor\":%u,"
            "\"env_mixer_clamp_delta\":%u,\"mix_calls\":%u,\"mix_clamp_hits\":%u,\"mix_clamp_delta\":%u,"
            "\"pole_filter_calls\":%u,\"pole_filter_sample_frames\":%u,\"pole_filter_clamp_hits\":%u,"
            "\"pole_filter_clamp_delta\":%u,\"pole_sample_xor\":%u,\"pole_filter_peak\":%u,\"save_buffer_calls\":%u,"
            "\"save_buffer_bytes\":%u,\"save_buffer_dmemout_calls\":%u,\"requested_bytes\":%u,\"accepted_bytes\":%u,"
            "\"dropped_buffers\":%u,\"dropped_bytes\":%u,\"underruns\":%u,\"over_soft_target\":%u,"
            "\"sfx_mix_calls\":%u,\"sfx_voice_starts\":%u,\"sfx_voice_stops\":%u,\"sfx_active_voices\":%u,"
            "\"sfx_active_voice_frames\":%u,\"sfx_sample_frames\":%u,\"sfx_peak_delta\":%u,\"sfx_peak_delta_max\":%u,"
            "\"sndp_real_path\":%u,\"sndp_stub_path\":%u,\"sndp_player_inits\":%u,\"sndp_submit_events\":%u,"
            "\"sndp_play_events\":%u,\"sndp_voice_starts\":%u,\"sndp_voice_stops\":%u,\"sndp_active_voices\":%u,"
            "\"sndp_volume_updates\":%u,\"sndp_pan_updates\":%u,\"sndp_pitch_updates\":%u,\"sndp_fx_updates\":%u,"
            "\"sndp_release_events\":%u,\"sndp_decay_events\":%u}\n",
            s_frameCount, n, queueBefore, queueAfter, kTargetBytes, soft, limit, s_queuePrimed,
            unsigned(g_portAudioFxType), unsigned(g_portAudioFxCustom), peak, rails, mix.adpcmDecCalls,
            mix.adpcmClampHits, adpcmDelta, mix.resampleCalls, mix.resampleClampHits, resampleDelta,
            mix.envMixerCalls, mix.envMixerSampleFrames, mix.envMixerClampHits, mix.envSampleXor, envDelta,
            mix.mixCalls, mix.mixClampHits, mixDelta, mix.poleFilterCalls, mix.poleFilterSampleFrames,
            mix.poleFilterClampHits, poleDelta, mix.poleSampleXor, mix.poleFilterPeak, mix.saveBufferCalls,
            mix.saveBufferBytes, mix.saveBufferDmemoutCalls, ai.lastSize, ai.lastQueued, droppedBuffers,
            ai.droppedBytes, s_underruns, s_overTarget, sfx.mixCalls, sfx.voiceStarts, sfx.voiceStops,
            sfx.activeVoices, sfx.activeVoiceFrames, sfx.sampleFrames, sfx.peakDelta, sfx.peakDeltaMax, sndp[0],
            sndp[1], sndp[2], sndp[3], sndp[4], sndp[5], sndp[6], sndp[7], sndp[8], sndp[9], sndp[10], sndp[11],
            sndp[12], sndp[13]);
        std::fflush(trace);
    }

    // Prints on frames 1, 121, 241 and so on. The queue's low and high marks are reset afterwards,
    // so they describe the stretch since the previous summary.
    if (s_frameCount % kSummaryEvery == 1) {
        std::printf("[AUDIO] f=%d samp=%d q=%uB [%u-%u] target=%uB soft=%uB limit=%uB under=%u over=%u drop=%u "
                    "post=%uB req=%uB enq=%uB dropB=%uB peak=%u rails=%u sfxStart=%u sfxActive=%u sfxPeak=%u\n",
                    s_frameCount, n, queueBefore, s_minQueue, s_maxQueue, kTargetBytes, soft, limit, s_underruns,
                    s_overTarget, droppedBuffers, queueAfter, ai.lastSize, ai.lastQueued, ai.droppedBytes, peak,
                    rails, sfx.voiceStarts, sfx.activeVoices, sfx.peakDelta);
        s_minQueue = 0xFFFFFFFFu;
        s_maxQueue = 0;
    }
}

} // namespace

void portAudioTracesReset() {
    platformCloseTraceFile(s_trace);
    // Makes the next frame read the trace switch again and open the file it then names.
    s_traceRead = false;
    portAudioVoiceTraceReset();
    alDiagReset();
    mixerTraceReset();
}

// ---- Set-up.

void amCreateAudioManager(SynthConfig* c) {
    if (!c) return;
    std::printf("[AUDIO-PORT] Initializing audio synthesizer...\n");
    mixerInit();
    // Rate and fetcher have to be in the configuration before alInit, which copies them and passes
    // the fetcher to each voice's loader.
    c->outputRate = AM_OUTPUT_RATE;
    c->dmaNew = amDmaNew;

    g_FrameSize = kNominalFrame;
    g_MaxFrameSize = kMaxFrame;
    // 22,050 Hz at 30 frames a second needs 735 samples, which is not a multiple of 16. Adding 16
    // to the base of 720 in 900 of 960 parts averages 720 + 15 = 735.
    g_NominalFrameSizeBase = 720;
    g_NominalFrameSizeRemainder = 900;
    g_NominalFrameSizeQuantum = 960;
    g_NominalFrameSizeAccumulator = 0;
    g_LibaudioLowPassState[0] = g_LibaudioLowPassState[1] = 0;
    g_LibaudioLowPassInitialized = 0;
    g_LibaudioLowPassEnabled = -1;

    uint8_t custom = 0;
    // The presence of the switch is enough, whatever its value. Type 0 makes alSynNew connect the
    // aux bus straight to the main bus.
    if (sw::HALVO_DISABLE_NATIVE_REVERB.present()) {
        c->fxType = 0;
        c->params = nullptr;
    } else if (c->fxType == kCustomFx) {
        custom = 1;
        // Parameters supplied by the caller take precedence over the built-in set.
        if (!c->params) c->params = s_portAudioCustomFxParams;
    }
    g_portAudioFxType = c->fxType;
    g_portAudioFxCustom = custom;

    // alInit does nothing while a synthesizer is in place, so a second set-up needs alClose first
    // for the new configuration to count.
    alInit(&g_PortAudioMgr.synth, c);

    for (AudioFrameRecord*& rec : g_PortAudioMgr.frames) {
        rec = static_cast<AudioFrameRecord*>(alHeapDBAlloc(nullptr, 0, c->heap, 1, int32_t(sizeof(AudioFrameRecord))));
        // Four bytes per stereo sample at the largest frame size. When an allocation fails, the
        // null pointer stays and portAudioFrame tests for it.
        if (rec) rec->buffer = static_cast<int16_t*>(alHeapDBAlloc(nullptr, 0, c->heap, g_MaxFrameSize, 4));
    }

    osCreateMesgQueue(&g_DmaMessageQueue, g_DmaMessageBuffer, AM_DMA_BUFFERS);
    for (int i = 0; i < AM_DMA_BUFFERS; i++) {
        AmDmaBuffer& d = g_DmaBuffers[i];
        d.prev = i > 0 ? &g_DmaBuffers[i - 1] : nullptr;
        d.next = i + 1 < AM_DMA_BUFFERS ? &g_DmaBuffers[i + 1] : nullptr;
        d.startAddr = 0;
        d.lastFrame = 0;
        // Made once for the run; a second set-up (tests) clears them instead.
        if (d.ptr) std::memset(d.ptr, 0, AM_DMA_BUFFER_BYTES);
        else d.ptr = static_cast<uint8_t*>(std::calloc(1, AM_DMA_BUFFER_BYTES));
    }
    // No window is in use yet: the free list starts at the first one and runs through the links
    // just made.
    g_DmaState = AmDmaState{1, nullptr, &g_DmaBuffers[0]};

    for (MixerCmd*& list : g_PortAudioMgr.acmdList)
        list = static_cast<MixerCmd*>(alHeapDBAlloc(nullptr, 0, c->heap, 1, AM_ACMD_LIST_BYTES));

    g_CurrentAcmdList = 0;
    g_AudioFrameCount = 0;
    g_NextDMa = 0;
    // Set after the buffers and lists are in place, because portAudioFrame returns at once while
    // it is 0.
    g_portAudioReady = 1;
    std::printf("[AUDIO-PORT] Synthesizer ready: rate=%d, frameSize=%d fxType=%u custom=%u\n", AM_OUTPUT_RATE,
                kNominalFrame, unsigned(g_portAudioFxType), unsigned(g_portAudioFxCustom));
}

SynthDma amDmaNew(void** state) {
    // alInit runs before amCreateAudioManager builds the window lists, so a call made during it
    // may find the state not yet set up.
    if (!g_DmaState.initialized) g_DmaState = AmDmaState{1, nullptr, &g_DmaBuffers[0]};
    if (state) *state = &g_DmaState;
    return amDmaCallback;
}

const uint8_t* amDmaCallback(uint32_t address, int32_t length, void*) {
    // A request that no window can hold whole would be read past the window's buffer.
    if (length < 0 || (address & 1) + uint32_t(length) > AM_DMA_WINDOW) {
        if (s_oversizedFetchReported.take()) {
            std::fprintf(stderr, "[AUDIO] Sample fetch of %d bytes at 0x%x does not fit a %u-byte window; refused\n",
                         length, address, AM_DMA_WINDOW);
        }
        return nullptr;
    }
    AmDmaBuffer* last = nullptr;
    for (AmDmaBuffer* d = g_DmaState.firstUsed; d; d = d->next) {
        // The list is sorted by start address, so no later window can hold this one. At that point
        // last is the entry to insert behind.
        if (address < d->startAddr) break;
        // The sums are 64-bit so that an address near the top of the range does not wrap. With a
        // window at 4096, a request for 100 bytes at 4500 ends at 4600, inside 5120, and is
        // answered at offset 404.
        if (uint64_t(address) + uint64_t(length) <= uint64_t(d->startAddr) + AM_DMA_WINDOW) {
            // Marks the window as used in this frame, which keeps retireWindows from freeing it.
            d->lastFrame = g_AudioFrameCount;
            return d->ptr + (address - d->startAddr);
        }
        last = d;
    }
    AmDmaBuffer* d = takeFree();
    if (!d) {
        d = leastRecentlyUsed();
        if (!d) return nullptr;
        unlinkUsed(d);
        last = nullptr;
        // The recycled window may be the very one that last pointed to, so the place is searched
        // again after it has left the list.
        for (AmDmaBuffer* u = g_DmaState.firstUsed; u && address >= u->startAddr; u = u->next) last = u;
    }
    // A window without a buffer is not put back on either list, so it is not offered again.
    if (!d->ptr) return nullptr;
    insertUsed(d, last);
    d->startAddr = address & ~1u;
    d->lastFrame = g_AudioFrameCount;
    fill(d);
    // The window begins at the even address, so an odd request starts one byte in.
    return d->ptr + (address & 1);
}

void amStartAudioThread() {}

// Keeps the pointer and not a copy, so the hooks have to outlive their use. Null turns them off.
void portAudioSetFrameHooks(const PortAudioFrameHooks* hooks) { s_hooks = hooks; }

int portAudioGetFrameSize() { return g_FrameSize; }

// ---- The frame.

void portAudioFrame() {
    if (!g_portAudioReady) return;
    OSMesg msg = nullptr;
    // Takes one message per fetch of the last frame, without blocking, to make room in the queue
    // for the next round. This has to come before the counter is reset below.
    for (int32_t i = 0; i < g_NextDMa; i++) osRecvMesg(&g_DmaMessageQueue, &msg, OS_MESG_NOBLOCK);
    retireWindows();
    g_NextDMa = 0;
    g_AudioFrameCount++;
    // The records are used in rotation, so a buffer just queued is not the one overwritten by the
    // next frame.
    AudioFrameRecord* rec = g_PortAudioMgr.frames[g_AudioFrameCount % AM_FRAME_RECORDS];
    int16_t* buf = rec ? rec->buffer : nullptr;

    const int32_t n = nextFrameSize();
    if (rec) rec->samples = int16_t(n);
    MixerCmd* const list = g_PortAudioMgr.acmdList[g_CurrentAcmdList];
    // A synthesizer that makes nothing (no player yet, or one built only in part) leaves the record's
    // samples of three frames ago, which the PC voices would then be added onto: silence instead.
    if (alAudioFrame(list, &g_CommandLength, buf, n) == list && buf) std::memset(buf, 0, size_t(n) * 4);
    // The order of these steps decides what each one affects. The low-pass and the dump see just
    // the synthesizer's output, the PC voices are added unfiltered, and the master volume then
    // scales the sum.
    lowPass(buf, n);
    if (sw::HALVO_MUSIC_AUDIO_DUMP.text()) portMusicAudioDump(buf, uint32_t(n) * 4);
    portAudioMixSfxIntoBuffer(buf, n);
    masterVolume(buf, n);
    osAiSetNextBuffer(buf, uint32_t(n) * 4);
    statistics(buf, n);
    // Switches between command lists 0 and 1 for the next frame.
    g_CurrentAcmdList ^= 1;
}
