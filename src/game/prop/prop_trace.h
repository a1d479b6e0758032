// prop_trace.h -- the prop and object trace channels: each writes bracket-tagged lines to standard
// error while its HALVO_* switch is on and its line budget lasts.
#pragma once
#include <cstdarg>
#include <cstdint>

#include "formats/math_types.h"

struct ObjectRecord;
struct PropRecord;
struct PortSwitchInt;

#define PROP_TRACE_FORMAT(fmtArg, firstArg) __attribute__((format(printf, fmtArg, firstArg)))

void projectileTracePrintf(const char* format, ...) PROP_TRACE_FORMAT(1, 2);
void vehiclePoseTracePrintf(const char* format, ...) PROP_TRACE_FORMAT(1, 2);
void monitorTracePrintf(const char* format, ...) PROP_TRACE_FORMAT(1, 2);
// The use button's copy; object use keeps its own state.
void interactTracePrintf(const char* format, ...) PROP_TRACE_FORMAT(1, 2);
// Object use's copy (collecting): the same switch and budget setting, a count of its own.
void objInteractTracePrintf(const char* format, ...) PROP_TRACE_FORMAT(1, 2);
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
// the triangles a prop added in a room pass. The vehicle record is the VehicleObject (null: its fields
// print as zeros and its path as none).
void vehicleStateTracePrintf(const char* event, ObjectRecord* vehicle, const void* vehicleRecord, const Coord3d* target,
                             const Coord3d* candidate, int32_t aux0);
void objDropTracePrintf(const char* event, int32_t depth, PropRecord* prop, PropRecord* loopChild,
                        PropRecord* savedPrev);
void propTriTracePrintf(int32_t room, int32_t pass, PropRecord* prop, int32_t withAlpha, int32_t triangleDelta);

// ---- Queries: each reads its channel's switches on first use ----
int32_t objectTraceEnabled();
// The object channel's visibility lines (on unless HALVO_OBJECT_TRACE_VISIBILITY begins with "0").
int32_t objectTraceVisibilityEnabled();
int32_t doorTraceIsEnabled();
int32_t vehicleStateTraceEnabled();
// Frames between the caller's vehicle state lines (at least 1).
int32_t vehicleStateTraceInterval();
int32_t propTriTraceEnabled();

// A filter list holds at most this many numbers.
inline constexpr int32_t PROP_TRACE_FILTER_MAX = 32;
// Appends the numbers of `text` (decimal, 0x hexadecimal or leading-0 octal; blanks, tabs, commas and
// semicolons between them; any other character skipped) to `list`, which holds `*count` of
// PROP_TRACE_FILTER_MAX; stops at the end of the text or when the list is full.
void doorTraceAddFilterValues(const char* text, int32_t* list, int32_t* count);

// ---- One channel's mechanics, shared with the setup loader's own printers ----
// A channel: its switch (read by `switchOn`), budget switch and default budget, the text written before
// each message (null: the caller formats whole lines); and its state, read afresh whenever the switches
// are (tests), so budgets start again.
struct PropTraceChannel {
    bool (*switchOn)();
    const PortSwitchInt& budget;
    int32_t budgetDefault;
    const char* prefix;
    uint32_t generation = ~0u;
    int32_t on = -1; // -1 until read
    int32_t left = 0;
};
// Whether the channel is on.
bool propTraceIsOn(PropTraceChannel& channel);
// Takes one line of the channel's budget: false (and nothing taken) when it is off or spent.
bool propTraceTake(PropTraceChannel& channel);
// Writes `head`, the message and a newline to standard error as one line, flushed at once.
void propTraceWriteLine(const char* head, const char* format, va_list args);
// Both: the channel's prefix and the message, when the channel has a line left.
void propTraceVPrintf(PropTraceChannel& channel, const char* format, va_list args);
// Defines `void fn(const char* format, ...)` writing through `channel`.
#define PROP_TRACE_DEFINE_PRINTER(fn, channel)                                                                         \
    void fn(const char* format, ...) {                                                                                 \
        va_list args;                                                                                                  \
        va_start(args, format);                                                                                        \
        propTraceVPrintf(channel, format, args);                                                                       \
        va_end(args);                                                                                                  \
    }

#undef PROP_TRACE_FORMAT
