// run_outputs.cpp -- one count of outputs not written, decided into the exit code at the end.
#include "platform/fs/run_outputs.h"

#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/fs/atomic_file.h"

namespace {

// Gathers the run's failed outputs into one flag and turns that flag into the exit code. Writers
// report failures as they happen, while tracked streams get a last flush and check at the end. The
// finishers run before that check and the flag is read last, so a failure found in either step
// still counts.
struct TrackedStream {
    FILE* stream;
    std::string path;
};

constexpr int kMaxStreams = 32;
constexpr int kMaxFinishers = 8;

std::mutex s_lock;
bool s_failed = false;
TrackedStream s_streams[kMaxStreams];
void (*s_finishers[kMaxFinishers])() = {};

} // namespace

void platformOutputFailed(const char* tag, const char* path, const char* reason) {
    {
        std::lock_guard<std::mutex> hold(s_lock);
        s_failed = true;
    }
    if (tag) std::fprintf(stderr, "%s cannot write %s: %s\n", tag, path ? path : "(none)", reason ? reason : "?");
}

bool platformWriteOutputFile(const char* tag, const char* path, const void* data, size_t len) {
    std::string why;
    if (platformWriteFileAtomic(path, data, len, &why)) return true;
    platformOutputFailed(tag, path, why.c_str());
    return false;
}

void platformTrackOutputStream(FILE* stream, const char* path) {
    if (!stream) return;
    std::lock_guard<std::mutex> hold(s_lock);
    for (TrackedStream& t : s_streams) {
        if (t.stream) continue;
        t = TrackedStream{stream, path ? path : ""};
        return;
    }
}

// Must come before the stream is closed, as in platformCloseTraceFile, or the final check would
// flush a dead FILE.
void platformForgetOutputStream(FILE* stream) {
    std::lock_guard<std::mutex> hold(s_lock);
    for (TrackedStream& t : s_streams)
        if (t.stream == stream) t = TrackedStream{};
}

void platformOnRunEnd(void (*finish)()) {
    std::lock_guard<std::mutex> hold(s_lock);
    for (auto& f : s_finishers) {
        // Slots fill from the front and are only cleared together, so a duplicate is met before
        // the first empty slot.
        if (f == finish) return;
        if (!f) {
            f = finish;
            return;
        }
    }
}

int platformRunExitCode(int status) {
    void (*finishers[kMaxFinishers])();
    {
        // Copied out and called unlocked, since a finisher may report a failure or close a trace
        // file, which takes this same non-recursive mutex.
        std::lock_guard<std::mutex> hold(s_lock);
        std::memcpy(finishers, s_finishers, sizeof finishers);
        std::memset(s_finishers, 0, sizeof s_finishers);
    }
    for (auto f : finishers)
        if (f) f();
    for (TrackedStream& t : s_streams) {
        if (!t.stream) continue;
        // An earlier write may have set the error flag while this flush succeeds; errno then stays
        // 0 and the reason reads "write error".
        errno = 0;
        const bool bad = std::fflush(t.stream) != 0 || std::ferror(t.stream);
        if (bad) platformOutputFailed("[OUTPUT]", t.path.c_str(), errno ? std::strerror(errno) : "write error");
        t = TrackedStream{}; // checked once; the stream itself stays open for the runtime to close
    }
    std::fflush(stdout);
    std::fflush(stderr);
    // A nonzero status is kept: 2 stays 2 even when an output failed.
    return status == 0 && platformOutputsFailed() ? PLATFORM_EXIT_OUTPUT_FAILED : status;
}

bool platformOutputsFailed() {
    std::lock_guard<std::mutex> hold(s_lock);
    return s_failed;
}

void platformRunOutputsReset() {
    std::lock_guard<std::mutex> hold(s_lock);
    s_failed = false;
    for (TrackedStream& t : s_streams) t = TrackedStream{};
    std::memset(s_finishers, 0, sizeof s_finishers);
}
