// diag_log.h -- capture of standard output and error into the in-memory log and the log file.
#pragma once
#include <cstdint>
#include <string>

// Redirects descriptors 1 and 2 into a pipe read by a detached thread that feeds the ring, the log
// file and the real standard error. Runs once; later calls do nothing.
void DiagLog_install();
// The newest captured bytes that fit, zero-terminated; the count copied (0 for no buffer or capacity).
int DiagLog_snapshot(char* buf, int capacity);
// The program's preferences folder (SDL's), where the log file lives; empty when SDL has none.
std::string DiagLog_prefFolder();
// The log file's path; empty before install.
std::string DiagLog_path();
// Bytes captured since install; grows with every chunk the reader takes, also once the ring is full.
uint64_t DiagLog_received();
// Points descriptors 1 and 2 back at the real standard error and waits a short while for the reader
// to drain the pipe. Called at exit and before the program replaces itself.
void DiagLog_stop();
