// diag_log.cpp -- log capture: one pipe behind standard output and error, a reader thread, a ring and a file.
#include "launcher/diag_log.h"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/boot/crash.h"

namespace {

constexpr size_t kRingBytes = 262144;
constexpr int kPipeBytes = 65536;
constexpr size_t kReadBytes = 4096;
constexpr auto kDrainWait = std::chrono::milliseconds(500);

// Made once and never destroyed: the reader may still run while the program's statics go away.
struct Capture {
    std::mutex mtx;
    std::string ring;
    std::condition_variable drained;
    bool readerDone = false;
    std::atomic<uint64_t> received{0};
    std::string logPath;
    int logFd = -1;
    int realErr = -1;
    bool redirected = false;
    bool stopped = false;
};

bool g_installed = false;
Capture* g_cap = nullptr;

void writeAll(int fd, const char* p, size_t n) {
    while (n > 0) {
        const ssize_t w = write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return;
        p += w;
        n -= static_cast<size_t>(w);
    }
}

void readerLoop(Capture* cap, int fd) {
    char buf[kReadBytes];
    for (;;) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        {
            std::lock_guard<std::mutex> lock(cap->mtx);
            cap->ring.append(buf, static_cast<size_t>(n));
            if (cap->ring.size() > kRingBytes) cap->ring.erase(0, cap->ring.size() - kRingBytes);
        }
        cap->received.fetch_add(static_cast<uint64_t>(n));
        // The file descriptor has no buffer of its own: each chunk is on disk's way at once.
        if (cap->logFd >= 0) writeAll(cap->logFd, buf, static_cast<size_t>(n));
        if (cap->realErr >= 0) writeAll(cap->realErr, buf, static_cast<size_t>(n));
    }
    close(fd);
    std::lock_guard<std::mutex> lock(cap->mtx);
    cap->readerDone = true;
    cap->drained.notify_all();
}

} // namespace

std::string DiagLog_prefFolder() {
    char* pref = SDL_GetPrefPath("ORVEX", "ORVEX");
    if (!pref) return "";
    std::string p = pref;
    SDL_free(pref);
    return p;
}

void DiagLog_install() {
    if (g_installed) return;
    g_installed = true;
    Capture* cap = new Capture;
    cap->ring.reserve(kRingBytes + kReadBytes);
    const std::string folder = DiagLog_prefFolder();
    cap->logPath = folder + "orvex.log";
    const std::string prevPath = folder + "orvex.prev.log";
    g_cap = cap;

    std::remove(prevPath.c_str());
    std::rename(cap->logPath.c_str(), prevPath.c_str());
    // Close-on-exec, so curl and the dialog tools never hold the log or the console.
    cap->logFd = open(cap->logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    cap->realErr = fcntl(2, F_DUPFD_CLOEXEC, 3);

    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    fcntl(fds[0], F_SETPIPE_SZ, kPipeBytes);
    std::fflush(stdout);
    std::fflush(stderr);
    if (dup2(fds[1], 1) < 0 || dup2(fds[1], 2) < 0) {
        // Put back whatever moved, so the streams stay as they were.
        if (cap->realErr >= 0) {
            dup2(cap->realErr, 1);
            dup2(cap->realErr, 2);
        }
        close(fds[0]);
        close(fds[1]);
        return;
    }
    close(fds[1]);
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    std::setvbuf(stderr, nullptr, _IONBF, 0);
    cap->redirected = true;
    g_diagLogRealErrFd = cap->realErr;
    g_diagLogFileFd = cap->logFd;
    std::thread(readerLoop, cap, fds[0]).detach();
    std::atexit(DiagLog_stop);
}

int DiagLog_snapshot(char* buf, int capacity) {
    if (!buf || capacity <= 0) return 0;
    if (!g_cap) {
        buf[0] = '\0';
        return 0;
    }
    std::lock_guard<std::mutex> lock(g_cap->mtx);
    const size_t n = g_cap->ring.size();
    const size_t take = n < static_cast<size_t>(capacity) ? n : static_cast<size_t>(capacity) - 1;
    std::memcpy(buf, g_cap->ring.data() + (n - take), take);
    buf[take] = '\0';
    return static_cast<int>(take);
}

std::string DiagLog_path() { return g_cap ? g_cap->logPath : std::string(); }

uint64_t DiagLog_received() { return g_cap ? g_cap->received.load() : 0; }

void DiagLog_stop() {
    Capture* cap = g_cap;
    if (!cap || !cap->redirected || cap->stopped) return;
    cap->stopped = true;
    std::fflush(stdout);
    std::fflush(stderr);
    // Closing our last write ends lets the reader see the end of the pipe once it has drained it.
    if (cap->realErr >= 0) {
        dup2(cap->realErr, 1);
        dup2(cap->realErr, 2);
    } else {
        const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (null >= 0) {
            dup2(null, 1);
            dup2(null, 2);
            close(null);
        }
    }
    // A child that inherited the pipe may keep it open: wait only so long.
    std::unique_lock<std::mutex> lock(cap->mtx);
    cap->drained.wait_for(lock, kDrainWait, [cap] { return cap->readerDone; });
}
