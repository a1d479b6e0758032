// atomic_file.h -- replacing a file on disk so a crash never leaves it half written.
#pragma once
#include <cstddef>
#include <string>

// The step an atomic write failed in.
enum class AtomicFileStage {
    None,    // no failure
    Open,    // creating the temporary file
    Write,   // writing the temporary file
    Flush,   // committing it to the disk
    Close,   // closing it
    Replace, // renaming the temporary file over the target
    Target,  // the path (or what its links name) is a folder, device, FIFO or socket: never replaced
};

struct AtomicFileError {
    AtomicFileStage stage = AtomicFileStage::None;
    int errnum = 0;
    std::string tmpPath; // the temporary file's real name (see platformAtomicTempPath)
};

// A temporary file older than this is taken for a crash's leftover even when a process with the id
// in its name is running (ids are reused).
constexpr long ATOMIC_FILE_STALE_SECONDS = 3600;

// Writes data to a temporary file of this writer's own beside path, flushes it to disk, renames it
// over path and syncs the folder. Two processes (or threads) replacing the same file never share a
// temporary, so the file always holds one writer's whole text: the last rename wins. On failure the
// temporary file is removed and the target is left as it was; *err (when given) receives the
// system's error text. Temporaries that crashed writers left beside the target are removed first.
// Only regular files are replaced: a link is followed (up to 40 links) and the file it names is
// replaced beside itself, so the link stays; a folder, device, FIFO or socket is refused untouched.
// A file that already holds exactly data is not written at all (same inode, mode and time); a
// replacement keeps the old file's mode, and its owner where this process may set it.
bool platformWriteFileAtomic(const char* path, const void* data, size_t len, std::string* err);

// The same, telling the caller which step failed (for callers whose messages differ by step).
bool platformWriteFileAtomicEx(const char* path, const void* data, size_t len, AtomicFileError* err);

// The reason of a failure in words: the system's error text, or why a target was refused.
const char* platformAtomicFileReason(const AtomicFileError& err);

// The temporary name for a replacement of path: "<path>.<process id>.<sequence>.tmp" (the file part
// of path shortened when the whole name would pass the system's limit).
std::string platformAtomicTempPath(const char* path, int pid, unsigned sequence);

// Removes the temporaries of path left by writers that are gone (no process has the id in the name)
// or that are older than ATOMIC_FILE_STALE_SECONDS; a live writer's temporary is never touched.
// Returns how many were removed.
int platformAtomicRemoveStaleTemps(const char* path);

// Test seam: make every following atomic write fail at the given step with errnum, as if the
// system had refused it; AtomicFileStage::None turns the fault off.
void platformAtomicFileInjectFault(AtomicFileStage stage, int errnum);
