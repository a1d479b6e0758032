// diag_standin.cpp -- stand-in for the dump request, state traces and the PCM dumps until diagnostics
// land.
#include "platform/diag/diag.h"

void debugDumpRequest() {}
void portTraceFrame() {}

void portAudioDump(const void*, uint32_t) {}
void portMusicAudioDump(const void*, uint32_t) {}
