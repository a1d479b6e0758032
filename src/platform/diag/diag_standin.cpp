// diag_standin.cpp -- stand-in for the dump request, state traces and state-hash reports until
// diagnostics land.
#include "platform/diag/diag.h"

void debugDumpRequest() {}
void portTraceFrame() {}
void simStateHashEmitIfRequested(int32_t, const char*) {}
void simStateHashPerFrameTrace(int32_t) {}
