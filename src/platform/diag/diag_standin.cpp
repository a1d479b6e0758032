// diag_standin.cpp -- stand-in for the cast roll's and title logo's model traces until they land.
#include "platform/diag/diag.h"

void portTraceDisplayCastModel(const char*, int32_t, int32_t, int32_t, int32_t, int32_t, const ModelInstance*) {}
void portTraceDisplayCastLoad(const char*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) {}
void portTraceDisplayCastState(const char*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, float, float,
                               float, float, float, float, float, float, float) {}
void portTraceDisplayCastAnim(const char*, int32_t, int32_t, const ModelInstance*) {}
void portTraceDisplayCastMatrix(const char*, int32_t, int32_t, const Mtxf*) {}
void portTraceDisplayCastRootData(const char*, int32_t, int32_t, const void*) {}
void portTraceDisplayCastFollow(const char*, int32_t, int32_t, const Coord3d*, const Coord3d*, const Coord3d*,
                                const Coord3d*, const Coord3d*, const Coord3d*, const Coord3d*, const Coord3d*) {}
void portTraceDisplayCastFollowStep(const char*, int32_t, int32_t, int32_t, int32_t, const Coord3d*, const Coord3d*,
                                    const Coord3d*, const Coord3d*, const Coord3d*, const Coord3d*, const Coord3d*,
                                    const Coord3d*, const Coord3d*) {}
void portTraceQuellsparLogoRender(const char*, int32_t, const Mtxf*, const void*, const void*, const ModelRenderContext*,
                                  const ModelInstance*) {}
