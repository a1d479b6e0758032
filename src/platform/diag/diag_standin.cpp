// diag_standin.cpp -- stand-in for the dump request, state traces, state-hash reports and the PCM dumps
// until diagnostics land.
#include "platform/diag/diag.h"

void debugDumpRequest() {}
void portTraceFrame() {}
void simStateHashEmitIfRequested(int32_t, const char*) {}
void simStateHashPerFrameTrace(int32_t) {}

void portAudioDump(const void*, uint32_t) {}
void portMusicAudioDump(const void*, uint32_t) {}
