// run_outputs.h -- the files a run was asked to write, and the exit code a run that could not
// write one of them ends with.
#pragma once
#include <cstddef>
#include <cstdio>

// The exit code of a run that could not write one of its outputs (a tape, a hash report, a
// screenshot, a trace); the README lists it beside the other codes.
constexpr int PLATFORM_EXIT_OUTPUT_FAILED = 1;

// Counts an output of this run as not written and prints "<tag> cannot write <path>: <reason>" on
// standard error. A null tag counts it without a line, for writers that print their own.
void platformOutputFailed(const char* tag, const char* path, const char* reason);

// Writes a whole output file through the atomic writer (so only a regular file, or the file a
// link names, is ever replaced); a failure is counted and reported as above with the tag.
bool platformWriteOutputFile(const char* tag, const char* path, const void* data, size_t len);

// Streamed outputs (traces) opened elsewhere: flushed and checked for write errors when the run
// ends, so a disk that filled up during the run still fails it. Forget a stream before closing it.
void platformTrackOutputStream(FILE* stream, const char* path);
void platformForgetOutputStream(FILE* stream);

// Work that writes an output when the run ends (a tape kept in memory): run once, before the
// exit code is decided.
void platformOnRunEnd(void (*finish)());

// The code the run ends with: runs the end-of-run writers, flushes and checks the streamed
// outputs, then returns status, or PLATFORM_EXIT_OUTPUT_FAILED when status is 0 and an output
// could not be written. Every way an automated run ends goes through here.
int platformRunExitCode(int status);

// Whether an output of this run could not be written so far.
bool platformOutputsFailed();

void platformRunOutputsReset();
