// port_trace.cpp -- the state-trace family's switches, the files they name, and their shutdown.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/diag/diag.h"
#include "platform/diag/diag_local.h"
#include "platform/env/switches.h"
#include "platform/fs/regular_file.h"
#include "platform/fs/run_outputs.h"
#include "platform/os/os.h"

// Opens, writes and closes the trace outputs that are configured for a run: one descriptor shared
// by the state trace and the guard oracle trace, and a stdio stream for each stage dump. traceInit
// opens them once and leaves the handles in these globals, where a closed output is -1 or null and
// writers test for that. Failures on open, write or close go to platformOutputFailed with the
// path. portTraceShutdown closes what was opened, while traceReset also clears the flags so that
// traceInit can run again.
int32_t s_traceFd = -1;
FILE* s_missionGateDumpFile = nullptr;
FILE* s_stagePadDumpFile = nullptr;
FILE* s_stageChrDumpFile = nullptr;
int32_t s_traceFileOpened = 0;

namespace {

constexpr const char* kGuardOracleDefaultFile = "guard_oracle_trace.jsonl";

// Set before the files are opened, so a failed open is not tried again until traceReset clears it.
bool s_traceInitDone = false;
// The path the descriptor was opened on, for the line of a write that fails.
const char* s_traceFdPath = nullptr;

const char* pathOrNull(const char* value) { return value && *value ? value : nullptr; }

// The "Failed to open" line with its reason; the run then ends non-zero.
void openFailed(const char* path, const char* purpose) {
    // Reads errno before the fprintf below can change it.
    const char* why = platformOpenRegularFileReason(errno);
    std::fprintf(stderr, "[TRACE] Failed to open %s for %s: %s\n", path, purpose, why);
    platformOutputFailed(nullptr, path, why);
}

// Closes the descriptor; a close that fails (a write the system could not finish) fails the run.
void closeTraceDescriptor(bool report) {
    if (s_traceFd < 0) return;
    const int fd = s_traceFd;
    // Cleared before the close, so a second call returns early and cannot close a descriptor
    // number that has been reused.
    s_traceFd = -1;
    if (close(fd) != 0 && report) platformOutputFailed("[TRACE]", s_traceFdPath, std::strerror(errno));
}

// portTraceShutdown may have closed the descriptor already; whichever comes second finds -1 and
// does nothing.
void closeTraceDescriptorAtRunEnd() { closeTraceDescriptor(true); }

// The state trace and the guard oracle file: a descriptor the launcher's children do not inherit.
void openTraceDescriptor(const char* path, const char* label, const char* purpose) {
    s_traceFd = platformOpenOutputFd(path, false, 0, 0600);
    if (s_traceFd < 0) {
        openFailed(path, purpose);
        return;
    }
    // Keeps the pointer, not a copy, so the string must outlive the descriptor and the failure
    // lines that name it.
    s_traceFdPath = path;
    platformOnRunEnd(closeTraceDescriptorAtRunEnd);
    s_traceFileOpened = 1;
    std::fprintf(stderr, "[TRACE] %s -> %s\n", label, path);
}

// Ties a stream global to its switch and its wording; stream points at the global itself, so
// opening and closing through the table update it.
struct StageDump {
    FILE** stream;
    const char* (*path)();
    const char* label;
    const char* purpose;
};

const StageDump kStageDumps[] = {
    {&s_missionGateDumpFile, traceMissionGateDumpPath, "Mission gates", "mission gate dump"},
    {&s_stagePadDumpFile, traceStagePadDumpPath, "Stage pads", "stage pad dump"},
    {&s_stageChrDumpFile, traceStageChrDumpPath, "Stage chrs", "stage chr dump"},
};

void openStageDump(const StageDump& d) {
    const char* path = d.path();
    if (!path) return;
    *d.stream = platformOpenOutputStream(path, false);
    if (!*d.stream) {
        openFailed(path, d.purpose);
        return;
    }
    // Paired with platformForgetOutputStream in traceCloseStream.
    platformTrackOutputStream(*d.stream, path);
    s_traceFileOpened = 1;
    std::fprintf(stderr, "[TRACE] %s -> %s\n", d.label, path);
}

// A dump that is not open swallows the line, so callers need no check. The newline is added here,
// so formats go without one.
void writeLine(FILE* stream, const char* format, va_list args) {
    if (!stream) return;
    std::vfprintf(stream, format, args);
    std::fputc('\n', stream);
}

} // namespace

const char* traceMissionGateDumpPath() { return pathOrNull(sw::HALVO_DUMP_MISSION_GATES.text()); }
const char* traceStagePadDumpPath() { return pathOrNull(sw::HALVO_DUMP_STAGE_PADS.text()); }
const char* traceStageChrDumpPath() { return pathOrNull(sw::HALVO_DUMP_STAGE_CHRS.text()); }

// Null when the switch is unset. An empty value counts as on here, whereas pathOrNull treats it as
// unset for the stage dumps.
const char* traceGuardOraclePath() {
    const char* v = sw::HALVO_GUARD_ORACLE_TRACE.text();
    if (!v) return nullptr;
    // Only these few spellings mean "on"; anything else, "0" and "false" included, names the file.
    if (!*v || std::strcmp(v, "1") == 0 || std::strcmp(v, "true") == 0 || std::strcmp(v, "TRUE") == 0)
        return kGuardOracleDefaultFile;
    return v;
}

bool portTraceActive() { return g_traceStatePath != nullptr || sw::HALVO_GUARD_ORACLE_TRACE.text() != nullptr; }

void traceInit() {
    if (s_traceInitDone) return;
    s_traceInitDone = true;
    // Both traces share s_traceFd, so a state trace path wins and the guard oracle file is then
    // not opened.
    if (g_traceStatePath) {
        openTraceDescriptor(g_traceStatePath, "State trace", "writing");
    } else if (const char* oracle = traceGuardOraclePath()) {
        openTraceDescriptor(oracle, "Guard oracle trace", "guard oracle trace");
    }
    for (const StageDump& d : kStageDumps) openStageDump(d);
}

void traceMissionGateDumpWriteLine(const char* format, ...) {
    va_list args;
    va_start(args, format);
    writeLine(s_missionGateDumpFile, format, args);
    va_end(args);
}

void traceStagePadDumpWriteLine(const char* format, ...) {
    va_list args;
    va_start(args, format);
    writeLine(s_stagePadDumpFile, format, args);
    va_end(args);
}

void traceStageChrDumpWriteLine(const char* format, ...) {
    va_list args;
    va_start(args, format);
    writeLine(s_stageChrDumpFile, format, args);
    va_end(args);
}

void traceDescriptorWriteFailed(int errnum) {
    platformOutputFailed("[TRACE]", s_traceFdPath, std::strerror(errnum));
    // The failure was reported just above, so the close stays silent; with s_traceFd at -1,
    // portTraceFrame builds no more lines.
    closeTraceDescriptor(false);
}

namespace {
FILE* stageDumpFile(TraceStageDump dump) {
    switch (dump) {
    case TraceStageDump::MissionGates: return s_missionGateDumpFile;
    case TraceStageDump::StagePads: return s_stagePadDumpFile;
    case TraceStageDump::StageChrs: return s_stageChrDumpFile;
    }
    return nullptr;
}
} // namespace

bool traceStageDumpOpen(TraceStageDump dump) { return stageDumpFile(dump) != nullptr; }

void traceStageDumpFlush(TraceStageDump dump) {
    if (FILE* f = stageDumpFile(dump)) std::fflush(f);
}

void traceCloseStream(FILE*& stream, const char* path) {
    if (!stream) return;
    platformForgetOutputStream(stream);
    // ferror can report an older failure without setting errno; starting from zero lets that case
    // read "write error" instead of a stale reason.
    errno = 0;
    bool bad = std::fflush(stream) != 0 || std::ferror(stream);
    int why = errno;
    // A failed fclose supplies the reason only if the flush was good, so the first failure is the
    // one reported.
    if (std::fclose(stream) != 0 && !bad) {
        bad = true;
        why = errno;
    }
    stream = nullptr;
    if (bad) platformOutputFailed("[TRACE]", path, why ? std::strerror(why) : "write error");
}

void portTraceShutdown() {
    if (s_traceFileOpened) {
        closeTraceDescriptor(true);
        for (const StageDump& d : kStageDumps) traceCloseStream(*d.stream, d.path());
    }
    portAudioDumpShutdown();
}

void traceReset() {
    closeTraceDescriptor(false);
    s_traceFdPath = nullptr;
    for (const StageDump& d : kStageDumps) traceCloseStream(*d.stream, d.path());
    s_traceFileOpened = 0;
    s_traceInitDone = false;
    traceLineReset();
    portAudioDumpReset();
    (void)debugDumpTakeRequest(); // a key pressed before the reset is not this run's
}
