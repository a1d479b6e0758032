// regular_file.cpp -- O_NONBLOCK open, fstat check, blocking mode back for the read.
#include "platform/fs/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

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

FILE* platformOpenTraceFile(const char* path, bool append) {
    if (!path || !*path) return nullptr;
    // Without blocking, so a FIFO with no reader is refused rather than waited on. A stream writes
    // into a device or FIFO and never replaces it, so those are taken as they are.
    const int fd = open(path, O_WRONLY | O_CREAT | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC, 0644);
    struct stat st {};
    int why = fd < 0 ? errno : fstat(fd, &st) != 0 ? errno : 0;
    if (why == 0 && !append && S_ISREG(st.st_mode) && ftruncate(fd, 0) != 0) why = errno;
    FILE* f = nullptr;
    if (why == 0) {
        const int fl = fcntl(fd, F_GETFL);
        if (fl >= 0) (void)fcntl(fd, F_SETFL, (fl & ~O_NONBLOCK) | (append ? O_APPEND : 0));
        f = fdopen(fd, append ? "a" : "w");
        if (!f) why = errno;
    }
    if (!f) {
        if (fd >= 0) close(fd);
        platformOutputFailed("[TRACE]", path, std::strerror(why));
        return nullptr;
    }
    platformTrackOutputStream(f, path);
    return f;
}
