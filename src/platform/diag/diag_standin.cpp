// diag_standin.cpp -- stand-in for the dump request, state traces and the PCM dumps until diagnostics
// land. It already opens the state trace file, so a path that cannot be written fails the run.
#include "platform/diag/diag.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/fs/run_outputs.h"
#include "platform/os/os.h"

namespace {

bool s_traceOpened = false;
int s_traceFd = -1;

} // namespace

void debugDumpRequest() {}

void portTraceFrame() {
    if (s_traceOpened || !g_traceStatePath) return;
    s_traceOpened = true;
    s_traceFd = open(g_traceStatePath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (s_traceFd >= 0) {
        std::fprintf(stderr, "[TRACE] State trace -> %s\n", g_traceStatePath);
        return;
    }
    const char* why = std::strerror(errno);
    std::fprintf(stderr, "[TRACE] Failed to open %s for writing: %s\n", g_traceStatePath, why);
    platformOutputFailed(nullptr, g_traceStatePath, why);
}

void portAudioDump(const void*, uint32_t) {}
void portMusicAudioDump(const void*, uint32_t) {}
