// automation_local.h -- what only the automation files share: the number scanners of the item syntax.
#pragma once
#include <cstdint>

// A whole number (strtoll rules, leading blanks allowed) inside [lo, hi]; `end` gets the first
// character after it. False when no digits start the text or the number lies outside.
bool autoScanInt(const char* text, int base, long long lo, long long hi, long long* out, const char** end);
// A 64-bit unsigned number in the automatic base (strtoull rules); false without digits or when it
// does not fit.
bool autoScanWide(const char* text, uint64_t* out, const char** end);
// A decimal real ([sign] digits [. digits] [e [sign] digits]) that fits a float; false otherwise.
bool autoScanReal(const char* text, float* out, const char** end);
