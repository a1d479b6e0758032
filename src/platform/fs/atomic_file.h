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
};

struct AtomicFileError {
    AtomicFileStage stage = AtomicFileStage::None;
    int errnum = 0;
    std::string tmpPath; // the temporary file's name (target + ".tmp")
};

// Writes data to path + ".tmp", flushes it to disk, renames it over path and syncs the
// folder. On failure the temporary file is removed and the target is left as it was;
// *err (when given) receives the system's error text.
bool platformWriteFileAtomic(const char* path, const void* data, size_t len, std::string* err);

// The same, telling the caller which step failed (for callers whose messages differ by step).
bool platformWriteFileAtomicEx(const char* path, const void* data, size_t len, AtomicFileError* err);

// Test seam: make every following atomic write fail at the given step with errnum, as if the
// system had refused it; AtomicFileStage::None turns the fault off.
void platformAtomicFileInjectFault(AtomicFileStage stage, int errnum);
