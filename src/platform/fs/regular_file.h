// regular_file.h -- opening a user's file for reading without ever blocking on it.
#pragma once
#include <cstdio>

// Opens path for reading when it is a regular file. A FIFO, device, socket or folder is refused
// without waiting for a writer (open without blocking, then fstat), with errno EINVAL (EISDIR for a
// folder). dirFd names the folder a relative path is taken from (AT_FDCWD for the working folder);
// extraFlags are added to O_RDONLY (O_NOFOLLOW, say). Returns the descriptor, or -1.
int platformOpenRegularFileAt(int dirFd, const char* path, int extraFlags);

// The same as a stream ("r" or "rb"), from the working folder; nullptr when refused.
FILE* platformOpenRegularFile(const char* path, const char* mode);

// The reason of a failed open above in words ("not a regular file" for a FIFO, device or socket).
const char* platformOpenRegularFileReason(int errnum);

// Opens path for writing as an output of the run: created with mode when missing, emptied unless
// append (then every write goes to its end), and only when it is a regular file. A FIFO, device,
// socket or folder is refused without waiting for a reader (EINVAL, EISDIR for a folder); extraFlags
// are added (O_NOFOLLOW, say). Returns the descriptor, or -1 with errno; reports nothing.
int platformOpenOutputFd(const char* path, bool append, int extraFlags, unsigned mode);

// The same as a stream ("w" or "a" with binary and close-on-exec); nullptr with errno when refused.
// A write of the stream that fails (a full disk) prints "[OUTPUT] cannot write <path>: <reason>" once
// and fails the run (run_outputs.h); the stream drops every write after it.
FILE* platformOpenOutputStream(const char* path, bool append);

// Opens a trace file for writing (emptied, or appended to when append), never through a link at its
// last component and only when it is a regular file (as platformOpenOutputFd); nullptr for a null or empty path, or when it
// cannot be opened (then reported as an output of the run that was not written, see run_outputs.h).
// A failed write is reported and ends its writes as for platformOpenOutputStream.
FILE* platformOpenTraceFile(const char* path, bool append);
// Closes a trace file platformOpenTraceFile opened (null does nothing) and leaves the pointer null.
void platformCloseTraceFile(FILE*& f);
