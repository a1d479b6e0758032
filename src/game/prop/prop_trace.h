// prop_trace.h -- the prop and object trace channels: each writes bracket-tagged lines to standard
// error while its HALVO_* switch is on and its line budget lasts.
#pragma once
#include <cstdint>

#include "formats/math_types.h"

struct ObjectRecord;
struct PropRecord;

#define PROP_TRACE_FORMAT(fmtArg, firstArg) __attribute__((format(printf, fmtArg, firstArg)))

void projectileTracePrintf(const char* format, ...) PROP_TRACE_FORMAT(1, 2);
void vehiclePoseTracePrintf(const char* format, ...) PROP_TRACE_FORMAT(1, 2);
void monitorTracePrintf(const char* format, ...) PROP_TRACE_FORMAT(1, 2);
// The use button's copy; object use keeps its own state.
void interactTracePrintf(const char* format, ...) PROP_TRACE_FORMAT(1, 2);
void hatTracePrintf(const char* format, ...) PROP_TRACE_FORMAT(1, 2);
void tintedGlassTracePrintf(const char* format, ...) PROP_TRACE_FORMAT(1, 2);
void glassTracePrintf(const char* format, ...) PROP_TRACE_FORMAT(1, 2);
void objectTracePrintf(const char* format, ...) PROP_TRACE_FORMAT(1, 2);
// Whether the object passes the object channel's filters (never while the channel is off).
int32_t objectTraceMatchesObject(const ObjectRecord* obj);
// The door channel: a line about one door (only doors in the door filter), and one about none (nothing
// while a filter is set).
void doorTraceDoorPrintf(ObjectRecord* door, const char* format, ...) PROP_TRACE_FORMAT(2, 3);
void doorTracePrintf(const char* format, ...) PROP_TRACE_FORMAT(1, 2);
// The prop lists' channel (door props entering and leaving the active list).
void chrpropTracePrintf(const char* format, ...) PROP_TRACE_FORMAT(1, 2);
void autogunPoseTracePrintf(const char* format, ...) PROP_TRACE_FORMAT(1, 2);
void propSetupTracePrintf(const char* format, ...) PROP_TRACE_FORMAT(1, 2);
void shotBgTracePrintf(const char* format, ...) PROP_TRACE_FORMAT(1, 2);
// Whole lines formatted by the channel: a vehicle's state, a step of an object drop's child walk, and
// the triangles a prop added in a room pass.
void vehicleStateTracePrintf(const char* event, ObjectRecord* vehicle, const void* vehicleRecord, const Coord3d* target,
                             const Coord3d* candidate, int32_t aux0);
void objDropTracePrintf(const char* event, int32_t depth, PropRecord* prop, PropRecord* loopChild,
                        PropRecord* savedPrev);
void propTriTracePrintf(int32_t room, int32_t pass, PropRecord* prop, int32_t withAlpha, int32_t triangleDelta);

#undef PROP_TRACE_FORMAT
