// diag_seam.cpp -- stand-in for the dump request, state traces and state-hash reports until
// diagnostics land.
#include <cstdint>

void debugDumpRequest() {}
void portTraceFrame() {}
void simStateHashEmitIfRequested(int32_t, const char*) {}
void simStateHashPerFrameTrace(int32_t) {}
