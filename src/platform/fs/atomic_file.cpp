// atomic_file.cpp -- a temporary file of the writer's own, fsync, rename(2) and a folder sync.
#include "platform/fs/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

AtomicFileStage s_faultStage = AtomicFileStage::None;
int s_faultErrno = 0;
std::atomic<unsigned> s_sequence{0};

constexpr const char* kTempSuffix = ".tmp";
// Room a temporary name needs beyond the target's own: ".<pid>.<sequence>.tmp".
constexpr size_t kTempNameExtra = 1 + 10 + 1 + 10 + 4;
// Tries at an exclusive create before giving up (each takes the next sequence number).
constexpr int kCreateTries = 16;
// Links followed from the path before giving up, as the system does for an open.
constexpr int kMaxLinkHops = 40;

bool faultAt(AtomicFileStage stage) {
    if (s_faultStage != stage) return false;
    errno = s_faultErrno;
    return true;
}

// The folder of path ("." for a bare name) and the file part.
void splitPath(const std::string& path, std::string* dir, std::string* file) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        // assign(count, char): GCC 12 at -O3 misreads assigning a short literal as an overlapping copy.
        dir->assign(1, '.');
        *file = path;
    } else {
        *dir = slash == 0 ? "/" : path.substr(0, slash);
        *file = path.substr(slash + 1);
    }
}

// The file part that temporary names start with, cut so that the whole name stays within NAME_MAX.
std::string tempStem(const std::string& file) {
    const size_t room = NAME_MAX - kTempNameExtra;
    return file.size() > room ? file.substr(0, room) : file;
}

// The folder entry of a rename only survives a power cut once the folder itself is synced.
void syncParentDir(const std::string& path) {
    std::string dir, file;
    splitPath(path, &dir, &file);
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

// Digits only, at least one, fitting an int.
bool parseNumber(const char* s, size_t len, long* out) {
    if (len == 0 || len > 10) return false;
    long v = 0;
    for (size_t i = 0; i < len; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        v = v * 10 + (s[i] - '0');
    }
    if (v > INT_MAX) return false;
    *out = v;
    return true;
}

// The process id in a temporary name "<stem>.<pid>.<sequence>.tmp", or -1 when name is not one.
long tempWriterPid(const char* name, const std::string& stem) {
    const size_t n = std::strlen(name), stemLen = stem.size(), suffixLen = std::strlen(kTempSuffix);
    if (n <= stemLen + 1 + suffixLen || std::strncmp(name, stem.c_str(), stemLen) != 0 || name[stemLen] != '.' ||
        std::strcmp(name + n - suffixLen, kTempSuffix) != 0)
        return -1;
    const char* mid = name + stemLen + 1;
    const size_t midLen = n - stemLen - 1 - suffixLen;
    const char* dot = static_cast<const char*>(std::memchr(mid, '.', midLen));
    long pid = 0, seq = 0;
    if (!dot || !parseNumber(mid, static_cast<size_t>(dot - mid), &pid) ||
        !parseNumber(dot + 1, midLen - static_cast<size_t>(dot - mid) - 1, &seq) || pid <= 0)
        return -1;
    return pid;
}

// The file a write to path replaces: path itself when it is a regular file or does not exist yet,
// else what its chain of links names. False, with errno's value in *errnum and *refused telling a
// target that exists but is not a regular file, when there is none to replace.
bool resolveTarget(const std::string& path, std::string* target, int* errnum, bool* refused) {
    std::string cur = path;
    *refused = false;
    for (int hops = 0; hops <= kMaxLinkHops; ++hops) {
        struct stat st;
        if (lstat(cur.c_str(), &st) != 0) {
            if (errno != ENOENT) {
                *errnum = errno;
                return false;
            }
            *target = cur; // a new file, or the missing file a link names: created there
            return true;
        }
        if (S_ISREG(st.st_mode)) {
            *target = cur;
            return true;
        }
        if (!S_ISLNK(st.st_mode)) {
            *refused = true;
            *errnum = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
            *target = cur;
            return false;
        }
        char link[PATH_MAX];
        const ssize_t n = readlink(cur.c_str(), link, sizeof link - 1);
        if (n < 0) {
            *errnum = errno;
            return false;
        }
        link[n] = '\0';
        const size_t slash = cur.find_last_of('/');
        cur = link[0] == '/' || slash == std::string::npos ? std::string(link) : cur.substr(0, slash + 1) + link;
    }
    *errnum = ELOOP;
    return false;
}

bool writerGone(long pid) { return kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH; }

// Whether the regular file at path holds exactly data; any doubt (a read error, a size that moved)
// answers no, and the file is replaced as usual.
bool holdsExactly(const char* path, const void* data, size_t len) {
    const int fd = open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    bool same = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<size_t>(st.st_size) == len;
    const char* want = static_cast<const char*>(data);
    char buf[16384];
    size_t at = 0;
    while (same && at < len) {
        const ssize_t n = read(fd, buf, std::min(sizeof buf, len - at));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0 || std::memcmp(buf, want + at, static_cast<size_t>(n)) != 0) same = false;
        else at += static_cast<size_t>(n);
    }
    if (same && read(fd, buf, 1) != 0) same = false; // grew while read
    close(fd);
    return same;
}

// The replacement takes the old file's owner (where this process may give it) and mode, so a private
// file stays private. Owner first: a change of owner clears the set-id bits the mode then restores.
// Either failing leaves the temporary's own 0600, which errs on the private side.
void keepOwnerAndMode(int fd, const struct stat& old) {
    struct stat now;
    if (fstat(fd, &now) == 0 && (now.st_uid != old.st_uid || now.st_gid != old.st_gid))
        (void)fchown(fd, old.st_uid, old.st_gid); // EPERM for a user who may not give files away
    (void)fchmod(fd, old.st_mode & 07777);
}

} // namespace

std::string platformAtomicTempPath(const char* path, int pid, unsigned sequence) {
    std::string dir, file;
    splitPath(path ? path : "", &dir, &file);
    char tail[48];
    std::snprintf(tail, sizeof tail, ".%d.%u%s", pid, sequence, kTempSuffix);
    const std::string name = tempStem(file) + tail;
    const std::string p = path ? path : "";
    return p.find('/') == std::string::npos ? name : (dir == "/" ? "/" : dir + "/") + name;
}

int platformAtomicRemoveStaleTemps(const char* path) {
    if (!path || !*path) return 0;
    std::string dir, file;
    splitPath(path, &dir, &file);
    const std::string stem = tempStem(file);
    const int dirFd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) return 0;
    DIR* d = fdopendir(dirFd);
    if (!d) {
        close(dirFd);
        return 0;
    }
    const time_t now = std::time(nullptr);
    const long self = static_cast<long>(getpid());
    int removed = 0;
    while (struct dirent* e = readdir(d)) {
        const long pid = tempWriterPid(e->d_name, stem);
        if (pid < 0) continue;
        struct stat st;
        if (fstatat(dirFd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
        const bool old = now - st.st_mtime > ATOMIC_FILE_STALE_SECONDS;
        // This process's own temporaries may belong to another thread's write in progress.
        if (!old && (pid == self || !writerGone(pid))) continue;
        if (unlinkat(dirFd, e->d_name, 0) == 0) ++removed;
    }
    closedir(d);
    return removed;
}

bool platformWriteFileAtomicEx(const char* requested, const void* data, size_t len, AtomicFileError* err) {
    const int pid = static_cast<int>(getpid());
    std::string tmp = platformAtomicTempPath(requested, pid, s_sequence.fetch_add(1));
    if (err) *err = AtomicFileError{AtomicFileStage::None, 0, tmp};
    if (!requested || !*requested || (len > 0 && !data)) return fail(err, AtomicFileStage::Open, EINVAL, tmp);

    // Renaming over a link would replace the link and a device would become a plain file: the
    // write goes to the regular file at the end of the links, or nowhere.
    std::string target;
    int why = 0;
    bool refused = false;
    if (!resolveTarget(requested, &target, &why, &refused))
        return fail(err, refused ? AtomicFileStage::Target : AtomicFileStage::Open, why, refused ? target : tmp);
    const char* path = target.c_str();
    tmp = platformAtomicTempPath(path, pid, s_sequence.fetch_add(1));
    if (err) err->tmpPath = tmp;

    platformAtomicRemoveStaleTemps(path);

    // A file that already holds the text is left alone: its inode, links, mode and time stay.
    struct stat old;
    const bool hadOld = lstat(path, &old) == 0 && S_ISREG(old.st_mode);
    if (hadOld && holdsExactly(path, data, len)) return true;

    // Created exclusively: a name some other writer holds is never opened, let alone truncated. Over
    // an existing file it starts private until it takes that file's mode.
    int fd = -1;
    for (int tries = 0; fd < 0 && tries < kCreateTries; ++tries) {
        if (tries > 0) tmp = platformAtomicTempPath(path, pid, s_sequence.fetch_add(1));
        fd = faultAt(AtomicFileStage::Open)
                 ? -1
                 : open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, hadOld ? 0600 : 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) return fail(err, AtomicFileStage::Open, errno, tmp);

    AtomicFileStage failed = AtomicFileStage::None;
    int saved = 0;
    if (hadOld) keepOwnerAndMode(fd, old);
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
    if (err) *err = platformAtomicFileReason(e);
    return false;
}

const char* platformAtomicFileReason(const AtomicFileError& err) {
    if (err.stage == AtomicFileStage::Target && err.errnum != EISDIR)
        return "not a regular file (a device, FIFO or socket is never replaced)";
    return std::strerror(err.errnum);
}

void platformAtomicFileInjectFault(AtomicFileStage stage, int errnum) {
    s_faultStage = stage;
    s_faultErrno = errnum;
}
