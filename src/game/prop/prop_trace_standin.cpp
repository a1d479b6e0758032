// prop_trace_standin.cpp -- stand-in for the prop and object trace channels until they land: every
// channel is off.
#include "game/prop/prop_trace.h"

void projectileTracePrintf(const char*, ...) {}
void vehiclePoseTracePrintf(const char*, ...) {}
void monitorTracePrintf(const char*, ...) {}
void interactTracePrintf(const char*, ...) {}
void hatTracePrintf(const char*, ...) {}
void tintedGlassTracePrintf(const char*, ...) {}
void glassTracePrintf(const char*, ...) {}
void objectTracePrintf(const char*, ...) {}
// Answers 0 for every object, null included, so callers that ask first skip their tracing work.
int32_t objectTraceMatchesObject(const ObjectRecord*) { return 0; }
void doorTraceDoorPrintf(ObjectRecord*, const char*, ...) {}
void doorTracePrintf(const char*, ...) {}
void chrpropTracePrintf(const char*, ...) {}
void autogunPoseTracePrintf(const char*, ...) {}
void propSetupTracePrintf(const char*, ...) {}
void shotBgTracePrintf(const char*, ...) {}
void vehicleStateTracePrintf(const char*, ObjectRecord*, const void*, const Coord3d*, const Coord3d*, int32_t) {}
void objDropTracePrintf(const char*, int32_t, PropRecord*, PropRecord*, PropRecord*) {}
void propTriTracePrintf(int32_t, int32_t, PropRecord*, int32_t, int32_t) {}
