// halvo_sprintf.cpp -- the game's formatter.
#include "platform/boot/halvo_sprintf.h"

#include <cstdarg>
#include <cstdio>

// Both formatters turn vsnprintf's negative error result into 0, so a caller can add the return
// value to a write position unchecked.
int halvo_sprintf(char* buf, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    int n = std::vsnprintf(buf, 0x7FFFFFFF, fmt, ap);
    va_end(ap);
    return n < 0 ? 0 : n;
}

int halvo_snprintf(char* buf, size_t size, const char* fmt, ...) {
    if (size == 0) return 0;
    va_list ap;
    va_start(ap, fmt);
    int n = std::vsnprintf(buf, size, fmt, ap);
    va_end(ap);
    if (n < 0) {
        buf[0] = '\0';
        return 0;
    }
    // vsnprintf reports the uncut length: 10 characters into size 8 return 7.
    return size_t(n) >= size ? int(size - 1) : n;
}
