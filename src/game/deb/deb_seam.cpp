// deb_seam.cpp -- remembers registered debug-notice names
#include "game/deb/deb_seam.h"

#include <cstring>

namespace {
constexpr int kMaxNotices = 128;
// Keeps the caller's pointers, not copies of the text, so a name must stay valid after
// registration.
const char* s_names[kMaxNotices];
int s_count = 0;
}  // namespace

int debIsRegistered(const char* name) {
    for (int i = 0; i < s_count; i++)
        if (std::strcmp(s_names[i], name) == 0) return 1;
    return 0;
}

void debTryAdd(void*, const char* name) {
    // Null names, repeats and new names beyond 128 are dropped silently.
    if (!name || debIsRegistered(name) || s_count >= kMaxNotices) return;
    s_names[s_count++] = name;
}
