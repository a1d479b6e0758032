// diag_standin.cpp -- stand-in for the dump request and the cast roll's and title logo's model traces until they land.
#include "platform/diag/diag.h"

void debugDumpRequest() {}
void portTraceDisplayCastModel(const char*, int32_t, int32_t, int32_t, int32_t, int32_t, const ModelInstance*) {}
void portTraceQuellsparLogoRender(const char*, int32_t, const Mtxf*, const void*, const void*, const ModelRenderContext*,
                                  const ModelInstance*) {}
