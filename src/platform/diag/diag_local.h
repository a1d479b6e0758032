// diag_local.h -- what only the trace, dump and state-line files of the diagnostics share.
#pragma once
#include <cstdint>
#include <cstdio>

// The state trace (or guard oracle) file: -1 until opened and after a failed open.
extern int32_t s_traceFd;
// The stage dumps, null while closed.
extern FILE* s_missionGateDumpFile;
extern FILE* s_stagePadDumpFile;
extern FILE* s_stageChrDumpFile;
// 1 once any of the four files above opened; only then does the shutdown close them.
extern int32_t s_traceFileOpened;

// Closes a tracked output stream and nulls it; a write that failed on the way fails the run, with
// the path in the line.
void traceCloseStream(FILE*& stream, const char* path);

// The PCM dumps' part of the shutdown (streams still open are closed) and of the reset.
void portAudioDumpShutdown();
void portAudioDumpReset();
