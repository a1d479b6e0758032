// os_seam.cpp -- stand-in for the OS layer's state-trace path until it lands.
#include <cstdio>

const char* g_traceStatePath = nullptr;

namespace {
char s_traceStatePath[256];
}

void pcSetTraceStatePath(const char* path) {
    if (!path || !*path) {
        g_traceStatePath = nullptr;
        return;
    }
    std::snprintf(s_traceStatePath, sizeof s_traceStatePath, "%s", path);
    g_traceStatePath = s_traceStatePath;
}
