// crash.h -- the crash hooks and the diagnostic state they report.
#pragma once
#include <cstdint>

// Descriptors of the launcher's log capture; -1 until it sets them.
extern int32_t g_diagLogRealErrFd;
extern int32_t g_diagLogFileFd;

// Crash recoveries this run: the handlers never resume, so it stays 0.
extern int32_t g_crashRecoveryCount;

// Written by the display-list walkers, command handlers and texture import.
extern int32_t g_frame_count_diag;
extern uint8_t g_lastDlOpcode;
extern uint32_t g_lastDlW0;
extern uint64_t g_lastDlW1;
extern const void* g_lastDlCmd;
extern const void* g_diag_current_cmd_addr;
extern const void* g_diag_tex_addr;
extern uint32_t g_diag_tex_size_bytes;
extern uint32_t g_diag_tex_needed;
extern uint8_t g_diag_tex_fmt, g_diag_tex_siz, g_diag_tex_slot, g_diag_tex_tile;

// Installs the handlers for SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT on an alternate stack.
void crashInstallHandlers();
// The handler itself: reports, then ends the process by the same signal with its default action.
[[noreturn]] void crashHandler(int sig);
// Writes the display-list and texture lines to the crash outputs.
void crashWriteDlTexDiag();
