// regular_file.cpp -- O_NONBLOCK open, fstat check, blocking mode back for the read.
#include "platform/fs/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <string>

#include "platform/fs/run_outputs.h"

int platformOpenRegularFileAt(int dirFd, const char* path, int extraFlags) {
    if (!path || !*path) {
        errno = ENOENT;
        return -1;
    }
    // Opening a FIFO for reading waits for a writer unless it is opened without blocking.
    const int fd = openat(dirFd, path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | extraFlags);
    if (fd < 0) return -1;
    struct stat st {};
    const bool statted = fstat(fd, &st) == 0;
    if (!statted || !S_ISREG(st.st_mode)) {
        const int why = !statted ? errno : S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        close(fd);
        errno = why;
        return -1;
    }
    const int fl = fcntl(fd, F_GETFL);
    if (fl >= 0) (void)fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
    return fd;
}

FILE* platformOpenRegularFile(const char* path, const char* mode) {
    const int fd = platformOpenRegularFileAt(AT_FDCWD, path, 0);
    if (fd < 0) return nullptr;
    FILE* f = fdopen(fd, mode ? mode : "r");
    if (!f) close(fd);
    return f;
}

const char* platformOpenRegularFileReason(int errnum) {
    return errnum == EINVAL ? "not a regular file" : std::strerror(errnum);
}

int platformOpenOutputFd(const char* path, bool append, int extraFlags, unsigned mode) {
    if (!path || !*path) {
        errno = ENOENT;
        return -1;
    }
    // Without blocking, so a FIFO is never waited on, and not emptied before it is known to be a
    // regular file.
    const int fd = open(path, O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC | extraFlags, mode_t(mode));
    if (fd < 0) {
        // A FIFO with no reader fails the open itself; name it for what it is.
        const int why = errno;
        struct stat st {};
        errno = why == ENXIO && stat(path, &st) == 0 && !S_ISREG(st.st_mode) ? EINVAL : why;
        return -1;
    }
    struct stat st {};
    int why = fstat(fd, &st) != 0 ? errno : S_ISDIR(st.st_mode) ? EISDIR : !S_ISREG(st.st_mode) ? EINVAL : 0;
    if (why == 0 && !append && ftruncate(fd, 0) != 0) why = errno;
    if (why != 0) {
        close(fd);
        errno = why;
        return -1;
    }
    const int fl = fcntl(fd, F_GETFL);
    if (fl >= 0) (void)fcntl(fd, F_SETFL, (fl & ~O_NONBLOCK) | (append ? O_APPEND : 0));
    return fd;
}

namespace {

// An output stream's descriptor, its path for the line of a failed write, and whether one failed.
struct OutputCookie {
    int fd;
    bool failed;
    std::string path;
};

// The first write that fails is reported with the system's reason and fails the run; everything
// after it is dropped, so the file keeps what it took before and never a later line past a gap. The
// stream itself never sees the failure, so nothing reports it a second time.
ssize_t outputCookieWrite(void* cookie, const char* buf, size_t size) {
    OutputCookie* k = static_cast<OutputCookie*>(cookie);
    for (size_t done = 0; !k->failed && done < size;) {
        const ssize_t n = write(k->fd, buf + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            k->failed = true;
            platformOutputFailed("[OUTPUT]", k->path.c_str(), n < 0 ? std::strerror(errno) : "write error");
            break;
        }
        done += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(size);
}

int outputCookieClose(void* cookie) {
    OutputCookie* k = static_cast<OutputCookie*>(cookie);
    const int result = close(k->fd);
    const int why = errno;
    delete k;
    errno = why;
    return result;
}

// A write-only stream over fd (appending, when it was opened so, is the descriptor's own).
FILE* outputStream(int fd, const char* path) {
    OutputCookie* k = new (std::nothrow) OutputCookie{fd, false, path};
    FILE* f = k ? fopencookie(k, "w", cookie_io_functions_t{nullptr, outputCookieWrite, nullptr, outputCookieClose})
                : nullptr;
    if (!f) {
        const int why = k ? errno : ENOMEM;
        delete k;
        errno = why;
    }
    return f;
}

} // namespace

FILE* platformOpenOutputStream(const char* path, bool append) {
    const int fd = platformOpenOutputFd(path, append, 0, 0644);
    if (fd < 0) return nullptr;
    FILE* f = outputStream(fd, path);
    if (!f) {
        const int why = errno;
        close(fd);
        errno = why;
    }
    return f;
}

FILE* platformOpenTraceFile(const char* path, bool append) {
    if (!path || !*path) return nullptr;
    const int fd = platformOpenOutputFd(path, append, O_NOFOLLOW, 0644);
    FILE* f = fd >= 0 ? outputStream(fd, path) : nullptr;
    if (!f) {
        const int why = errno;
        if (fd >= 0) close(fd);
        platformOutputFailed("[TRACE]", path, platformOpenRegularFileReason(why));
        return nullptr;
    }
    platformTrackOutputStream(f, path);
    return f;
}

void platformCloseTraceFile(FILE*& f) {
    if (!f) return;
    platformForgetOutputStream(f);
    std::fclose(f);
    f = nullptr;
}
