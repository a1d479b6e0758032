// audio_dump.cpp -- raw PCM dumps of the audio output: the buffers queued to the device, and the
// synthesizer's own before the PC's sound effects are mixed in.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/diag/diag.h"
#include "platform/diag/diag_local.h"
#include "platform/env/switches.h"
#include "platform/fs/regular_file.h"
#include "platform/fs/run_outputs.h"

namespace {

constexpr int32_t kDefaultDumpFrames = 300;
constexpr int32_t kMaxDumpFrames = 100000;

struct PcmDump {
    const char* label;
    PortSwitchText file;
    PortSwitchText frames;
    FILE* stream = nullptr;
    int32_t written = 0;
    int32_t limit = 0;
    bool initialised = false;
    std::string path{}; // as opened, for the line of a write that failed
};

PcmDump s_audioDump{"Audio", sw::HALVO_AUDIO_DUMP, sw::HALVO_AUDIO_DUMP_FRAMES};
PcmDump s_musicDump{"Music audio", sw::HALVO_MUSIC_AUDIO_DUMP, sw::HALVO_MUSIC_AUDIO_DUMP_FRAMES};

// Decimal with trailing text ignored ("12x" is 12); no digits, or a count outside the bounds, warns
// and takes the default.
int32_t frameLimit(const PortSwitchText& frames) {
    const char* v = frames.text();
    if (!v || !*v) return kDefaultDumpFrames;
    char* end = nullptr;
    const long n = std::strtol(v, &end, 10);
    if (end == v || n < 1 || n > kMaxDumpFrames) {
        std::fprintf(stderr, "[TRACE] Ignoring invalid %s=%s (using %d frames)\n", frames.name(), v,
                     kDefaultDumpFrames);
        return kDefaultDumpFrames;
    }
    return static_cast<int32_t>(n);
}

void openDump(PcmDump& d) {
    const char* path = d.file.text();
    if (!path) return;
    d.stream = platformOpenOutputStream(path, false);
    if (!d.stream) {
        platformOutputFailed("[TRACE]", path, platformOpenRegularFileReason(errno));
        return;
    }
    d.path = path;
    platformTrackOutputStream(d.stream, path);
    std::fprintf(stderr, "[TRACE] %s PCM dump -> %s (%d frames)\n", d.label, path, d.limit);
}

void dumpBuffer(PcmDump& d, const void* buffer, uint32_t size) {
    if (!d.initialised) {
        d.initialised = true;
        d.limit = frameLimit(d.frames);
        openDump(d);
    }
    if (!d.stream || d.written >= d.limit || !buffer || size == 0) return;
    std::fwrite(buffer, 1, size, d.stream);
    if (++d.written < d.limit) return;
    traceCloseStream(d.stream, d.path.c_str());
    std::fprintf(stderr, "[TRACE] %s dump complete (%d frames)\n", d.label, d.limit);
}

void resetDump(PcmDump& d) {
    traceCloseStream(d.stream, d.path.c_str());
    d.written = 0;
    d.limit = 0;
    d.initialised = false;
    d.path.clear();
}

} // namespace

void portAudioDump(const void* buffer, uint32_t size) { dumpBuffer(s_audioDump, buffer, size); }

void portMusicAudioDump(const void* buffer, uint32_t size) { dumpBuffer(s_musicDump, buffer, size); }

void portAudioDumpShutdown() {
    for (PcmDump* d : {&s_audioDump, &s_musicDump})
        if (d->initialised) traceCloseStream(d->stream, d->path.c_str());
}

void portAudioDumpReset() {
    resetDump(s_audioDump);
    resetDump(s_musicDump);
}
