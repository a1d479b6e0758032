// update_check.cpp -- the release check: the system's curl on a detached thread, the banner's tag and
// its dismissal.
#include "launcher/update_check.h"

#include <SDL.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "launcher/app_config.h"
#include "launcher/arg_triage.h"
#include "launcher/ui_launcher.h"
#include "launcher/update_check_local.h"
#include "platform/config/qelt_config.h"
#include "platform/env/switches.h"

// Asks a web address for the latest release and keeps its tag if it is newer than this launcher.
// UpdateCheck_start decides on the caller's thread whether to check, then hands a copy of the URL
// to a detached thread. There UpdateCheck_runWorker runs curl through fetch, extracts the tag and
// compares versions. The two sides share s_tag and a few atomic flags: the worker writes the tag
// first, then s_hasUpdate, then s_done, and UpdateCheck_bannerTag reads the tag only after both
// flags are set.
extern char** environ;

namespace {

constexpr int kTagBytes = 128;
constexpr int kRespBytes = 65536;
// One second more than curl's own --max-time of 3, so curl normally gives up by itself before it
// has to be killed.
constexpr uint64_t kChildDeadlineMs = 4000;
// Longest single wait in poll, so the clock is looked at again at least about every 100 ms even
// when no data comes.
constexpr int kReadSliceMs = 100;
constexpr uint32_t kReapSliceMs = 5;
constexpr const char* kDismissedKey = "update.dismissed_tag";

SDL_atomic_t s_started;
SDL_atomic_t s_done;
SDL_atomic_t s_hasUpdate;
SDL_atomic_t s_quiesced;
char s_tag[kTagBytes];
char s_resp[kRespBytes];
int s_respLen = 0;

uint64_t sdlNowMs() { return SDL_GetTicks64(); }
void sdlSleepMs(uint32_t ms) { SDL_Delay(ms); }
constexpr UpdateCheckClock kSdlClock{sdlNowMs, sdlSleepMs};
UpdateCheckClock s_clock = kSdlClock;

bool startsWith(const char* s, const char* prefix) { return std::strncmp(s, prefix, std::strlen(prefix)) == 0; }

// A URL from the environment must be a web address that curl cannot read as an option or a file.
bool urlAcceptable(const char* url) {
    const size_t n = std::strlen(url);
    if (std::strchr(url, '"') || (n > 0 && url[n - 1] == '\\')) return false;
    return startsWith(url, "http://") || startsWith(url, "https://");
}

// Runs curl and reads its answer into s_resp; true only for exit code 0 with at least one byte.
bool fetch(const char* url) {
    s_resp[0] = '\0';
    s_respLen = 0;
    int fds[2];
    // Close-on-exec keeps the pipe's own descriptors out of curl. The copy made by dup2 onto
    // descriptor 1 does not inherit the flag, so curl still has its output.
    if (pipe2(fds, O_CLOEXEC) != 0) return false;

    // -q first, so no curlrc changes the request; "--" so the URL is never read as an option.
    char* argv[] = {const_cast<char*>("curl"),      const_cast<char*>("-q"),
                    const_cast<char*>("-fsS"),      const_cast<char*>("--max-time"),
                    const_cast<char*>("3"),         const_cast<char*>("--proto"),
                    const_cast<char*>("=http,https"), const_cast<char*>("--"),
                    const_cast<char*>(url),         nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int spawnErr = posix_spawnp(&pid, "curl", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end must go, or read would never see the end of the data after curl
    // exits.
    close(fds[1]);
    if (spawnErr != 0) {
        close(fds[0]);
        return false;
    }

    // One deadline for reading and for the exit: a child that keeps its output open cannot hold
    // the thread past it.
    const uint64_t deadline = s_clock.nowMs() + kChildDeadlineMs;
    size_t got = 0;
    // Reads at most 65535 bytes, which leaves room for the terminator.
    while (got < kRespBytes - 1) {
        const uint64_t now = s_clock.nowMs();
        if (now >= deadline) break;
        pollfd p{fds[0], POLLIN, 0};
        // Near the end the wait shrinks to what is left: with 40 ms to the deadline, poll waits 40
        // ms and not 100.
        const int r = poll(&p, 1, static_cast<int>(std::min<uint64_t>(deadline - now, kReadSliceMs)));
        if (r < 0 && errno != EINTR) break;
        if (r <= 0) continue;
        const ssize_t k = read(fds[0], s_resp + got, kRespBytes - 1 - got);
        if (k < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        // Zero is the end of the output, the normal way out; a negative value here is a real read
        // error.
        if (k <= 0) break;
        got += static_cast<size_t>(k);
    }
    s_resp[got] = '\0';
    s_respLen = static_cast<int>(got);
    // Closed before waiting for the exit, so a curl with more to write gets a broken pipe instead
    // of blocking on a full one.
    close(fds[0]);

    int status = 0;
    bool exited = false;
    for (;;) {
        // WNOHANG returns 0 while the child still runs, which lets the loop check the deadline
        // between short sleeps.
        const pid_t w = waitpid(pid, &status, WNOHANG);
        if (w == pid) {
            exited = true;
            break;
        }
        if (w < 0 && errno != EINTR) break;
        if (s_clock.nowMs() >= deadline) break;
        s_clock.sleepMs(kReapSliceMs);
    }
    if (!exited) {
        kill(pid, SIGKILL);
        // After SIGKILL a blocking wait is brief and collects the child, so no zombie is left; a
        // signal to this process only restarts the wait.
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 && got > 0;
}

bool quiesced() { return SDL_AtomicGet(&s_quiesced) != 0; }

void finishWithoutResponse() {
    if (!quiesced()) std::fputs("[update] no response (offline / curl unavailable); no banner\n", stderr);
    SDL_AtomicSet(&s_done, 1);
}

// The thread owns its copy of the URL, since it may outlive main's stack and statics.
int workerThread(void* data) {
    char* url = static_cast<char*>(data);
    UpdateCheck_runWorker(url);
    SDL_free(url);
    return 0;
}

// Ends the check without a thread. Setting both flags makes later starts return at once and lets
// anyone waiting on UpdateCheck_isDone go on, with no banner.
void skip(const char* line) {
    SDL_AtomicSet(&s_started, 1);
    SDL_AtomicSet(&s_done, 1);
    std::fputs(line, stderr);
}

} // namespace

// Copies the struct, so the caller's may go away. The worker reads s_clock without a lock, so set
// it before a check starts.
void UpdateCheck_setClock(const UpdateCheckClock* clock) { s_clock = clock ? *clock : kSdlClock; }

void UpdateCheck_resetForTest() {
    SDL_AtomicSet(&s_started, 0);
    SDL_AtomicSet(&s_done, 0);
    SDL_AtomicSet(&s_hasUpdate, 0);
    SDL_AtomicSet(&s_quiesced, 0);
    s_tag[0] = '\0';
}

void UpdateCheck_runWorker(const char* envUrl) {
    // An empty variable counts as unset and selects the default address.
    const bool fromEnv = envUrl && *envUrl;
    const char* url = fromEnv ? envUrl : kUpdateCheckDefaultUrl;
    if ((fromEnv && !urlAcceptable(url)) || !fetch(url)) {
        finishWithoutResponse();
        return;
    }
    char tag[kTagBytes];
    if (qelt_update_extract_tag(s_resp, s_respLen, tag, sizeof tag) &&
        qelt_update_remote_is_newer(tag, kLauncherVersion)) {
        // Both buffers are kTagBytes long, so the whole array, terminator included, is copied.
        // This must come before s_hasUpdate is set, or the banner could read a half-written tag.
        std::memcpy(s_tag, tag, sizeof tag);
        SDL_AtomicSet(&s_hasUpdate, 1);
        if (!quiesced())
            std::fprintf(stderr, "[update] newer release available: %s (current %s)\n", tag, kLauncherVersion);
    } else if (!quiesced()) {
        std::fprintf(stderr, "[update] up to date (current %s)\n", kLauncherVersion);
    }
    SDL_AtomicSet(&s_done, 1);
}

void UpdateCheck_start(int argc, char** argv) {
    if (SDL_AtomicGet(&s_started)) return;
    if (qelt_is_automation_invocation(argc, argv)) {
        skip("[update] skipped: automation invocation\n");
        return;
    }
    if (sw::HALVO_UPDATE_CHECK.is("0")) {
        skip("[update] skipped: HALVO_UPDATE_CHECK=0\n");
        return;
    }
    if (qelt_config_get_int("Game.CheckForUpdates", 1) == 0) {
        skip("[update] skipped: Game.CheckForUpdates=0\n");
        return;
    }
    // Set before the thread exists and left set if creation fails, so a failed start is not
    // retried in this run.
    SDL_AtomicSet(&s_started, 1);
    // Read here, on the launcher's thread: the switch registry is not shared between threads.
    const char* envUrl = sw::HALVO_UPDATE_CHECK_URL.text();
    char* url = SDL_strdup(envUrl ? envUrl : "");
    // Once created, the thread owns the URL copy and frees it. A failed copy and a failed creation
    // both end in the branch below, where freeing null is harmless.
    SDL_Thread* thread = url ? SDL_CreateThread(workerThread, kUpdateCheckThreadName, url) : nullptr;
    if (!thread) {
        std::fprintf(stderr, "[update] SDL_CreateThread failed: %s\n", SDL_GetError());
        SDL_free(url);
        SDL_AtomicSet(&s_done, 1);
        return;
    }
    SDL_DetachThread(thread);
}

int UpdateCheck_isDone() { return SDL_AtomicGet(&s_done) != 0; }

int UpdateCheck_bannerTag(char* buf, int size) {
    if (!buf || size <= 0) return 0;
    buf[0] = '\0';
    if (!SDL_AtomicGet(&s_done) || !SDL_AtomicGet(&s_hasUpdate)) return 0;
    // Dismissal covers one exact tag: after "v1.4.0" is dismissed, "v1.5.0" still shows. The
    // comparison uses the full stored tag, so a caller must not dismiss a shortened one: a buffer
    // of 8 turns "v1.10.12" into "v1.10.1", which would not match.
    if (AppConfig::get(kDismissedKey, "") == s_tag) return 0;
    SDL_strlcpy(buf, s_tag, static_cast<size_t>(size));
    return 1;
}

void UpdateCheck_dismiss(const char* tag) {
    if (!tag) return;
    std::string kept;
    // Keeps up to 127 bytes, as many as s_tag can hold, and drops control bytes. Tags accepted by
    // the extractor contain none and pass unchanged.
    for (const char* p = tag; *p && kept.size() < kTagBytes - 1; ++p)
        if (static_cast<unsigned char>(*p) >= 0x20) kept += *p;
    AppConfig::set(kDismissedKey, kept);
    AppConfig::save();
}

// Only silences the worker's messages. A running fetch continues and still sets its flags.
void UpdateCheck_quiesce() { SDL_AtomicSet(&s_quiesced, 1); }
