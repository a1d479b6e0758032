// atomic_file.cpp -- temporary file, fsync, rename(2) and a folder sync.
#include "platform/fs/atomic_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

AtomicFileStage s_faultStage = AtomicFileStage::None;
int s_faultErrno = 0;

bool faultAt(AtomicFileStage stage) {
    if (s_faultStage != stage) return false;
    errno = s_faultErrno;
    return true;
}

// The folder entry of a rename only survives a power cut once the folder itself is synced.
void syncParentDir(const std::string& path) {
    std::string dir = ".";
    size_t slash = path.find_last_of('/');
    if (slash == 0) dir = "/";
    else if (slash != std::string::npos) dir = path.substr(0, slash);
    int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    (void)fsync(fd); // some file systems refuse this; the rename has happened either way
    close(fd);
}

bool writeAll(int fd, const void* data, size_t len) {
    const char* p = static_cast<const char*>(data);
    while (len > 0) {
        ssize_t n = write(fd, p, len);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        len -= static_cast<size_t>(n);
    }
    return true;
}

bool fail(AtomicFileError* err, AtomicFileStage stage, int errnum, const std::string& tmp) {
    if (err) {
        err->stage = stage;
        err->errnum = errnum;
        err->tmpPath = tmp;
    }
    return false;
}

} // namespace

bool platformWriteFileAtomicEx(const char* path, const void* data, size_t len, AtomicFileError* err) {
    std::string tmp = std::string(path ? path : "") + ".tmp";
    if (err) *err = AtomicFileError{AtomicFileStage::None, 0, tmp};
    if (!path || !*path || (len > 0 && !data)) return fail(err, AtomicFileStage::Open, EINVAL, tmp);

    int fd = faultAt(AtomicFileStage::Open) ? -1 : open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return fail(err, AtomicFileStage::Open, errno, tmp);

    AtomicFileStage failed = AtomicFileStage::None;
    int saved = 0;
    if (faultAt(AtomicFileStage::Write) || !writeAll(fd, data, len)) failed = AtomicFileStage::Write;
    else if (faultAt(AtomicFileStage::Flush) || fsync(fd) != 0) failed = AtomicFileStage::Flush;
    if (failed != AtomicFileStage::None) saved = errno;
    if (close(fd) != 0 && failed == AtomicFileStage::None) {
        failed = AtomicFileStage::Close;
        saved = errno;
    } else if (failed == AtomicFileStage::None && faultAt(AtomicFileStage::Close)) {
        failed = AtomicFileStage::Close;
        saved = errno;
    }
    if (failed != AtomicFileStage::None) {
        unlink(tmp.c_str());
        return fail(err, failed, saved, tmp);
    }

    if (faultAt(AtomicFileStage::Replace) || rename(tmp.c_str(), path) != 0) {
        saved = errno;
        unlink(tmp.c_str());
        return fail(err, AtomicFileStage::Replace, saved, tmp);
    }
    syncParentDir(path);
    return true;
}

bool platformWriteFileAtomic(const char* path, const void* data, size_t len, std::string* err) {
    AtomicFileError e;
    if (platformWriteFileAtomicEx(path, data, len, &e)) return true;
    if (err) *err = std::strerror(e.errnum);
    return false;
}

void platformAtomicFileInjectFault(AtomicFileStage stage, int errnum) {
    s_faultStage = stage;
    s_faultErrno = errnum;
}
