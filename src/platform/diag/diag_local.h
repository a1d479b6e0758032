// diag_local.h -- what only the trace, dump and state-line files of the diagnostics share.
#pragma once
#include <cstddef>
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

// ---- The state-trace line ----
struct TraceStateLine;
// The menu the last line saw (-1 before one).
extern int32_t s_prevMenu;
// The front end's progress latches: 0 until the run first reaches file select, picks a solo stage,
// starts it from the briefing and leaves a finished mission onward; then 1 for the run.
extern int32_t s_assertFileSelectSeen;
extern int32_t s_assertStageMenuSelected;
extern int32_t s_assertMissionStartAuthentic;
extern int32_t s_assertPostMissionTransition;
// Buffer sizes: a full line of this length or more is dropped whole; a flow-only line is cut to one
// byte less than its buffer, still ending in a newline.
inline constexpr size_t TRACE_FULL_LINE_BYTES = 131072;
inline constexpr size_t TRACE_FLOW_LINE_BYTES = 8192;
// A room sample's array text; "[]" when it does not fit.
inline constexpr size_t TRACE_ROOM_SAMPLE_BYTES = 1024;

// Formats the line, "{" to "}\n", into buf (always terminated within cap); returns the length the
// whole line has, which may be cap or more.
size_t traceFormatFullLine(const TraceStateLine& line, char* buf, size_t cap);
size_t traceFormatFlowLine(const TraceStateLine& line, char* buf, size_t cap);
// The "nan" member: non-finite values among the player's 61 floats, 0 without a player.
int32_t traceCountNonFinite(const TraceStateLine& line);
// Overwrites nan and inf tokens outside strings with 0.0 (0.00 with a sign); the length never changes.
void traceRepairNonFinite(char* text, size_t len);
// Writes all of it; false, with errno, at the first write that fails or writes nothing.
bool traceWriteAll(int fd, const char* text, size_t len);
// A write of the state trace (or guard oracle) file failed: one line naming the file, the run
// fails, and the descriptor is closed, so later frames write nothing.
void traceDescriptorWriteFailed(int errnum);
// The line's part of the reset: counts, latches and the camera log's budget back to the start.
void traceLineReset();
