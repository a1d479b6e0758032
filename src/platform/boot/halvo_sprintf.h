// halvo_sprintf.h -- the formatter game code uses for its texts.
#pragma once
#include <cstddef>

// Formats like sprintf; the caller's buffer must hold the whole result. Returns the characters written.
int halvo_sprintf(char* buf, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
// The bounded form for callers that know their buffer's size: never writes past `size` bytes and
// always terminates when size > 0; returns the characters written (the result is cut to fit).
int halvo_snprintf(char* buf, size_t size, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
