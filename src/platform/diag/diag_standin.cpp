// diag_standin.cpp -- stand-in for the dump request and the cast roll's model trace until they land.
#include "platform/diag/diag.h"

void debugDumpRequest() {}
void portTraceDisplayCastModel(const char*, int32_t, int32_t, int32_t, int32_t, int32_t, const ModelInstance*) {}
