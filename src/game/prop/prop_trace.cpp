// prop_trace.cpp -- the prop and object trace channels: switches, budgets, frame windows, filters, and
// the lines the channels format themselves.
#include "game/prop/prop_trace.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "game/obj/obj.h"
#include "game/prop/prop.h"
#include "game/setup/setup.h"
#include "game/stan/stan.h"
#include "platform/boot/crash.h"
#include "platform/env/switches.h"

// ---- One channel ----

namespace {

// Prints bracket-tagged trace lines to standard error, one channel per subject, each gated by a
// switch and a line budget. A printer asks its channel for a line; the channel first reloads its
// switch and budget if g_port_env_generation has moved since its last read, then gives up one line
// of budget. Door, object drop and triangle lines pass their frame limits, and door lines their
// filter, before the budget is touched, so rejected lines cost nothing. The object filters are
// different: objectTracePrintf does not consult them, and callers ask objectTraceMatchesObject
// themselves.
void refresh(PropTraceChannel& c) {
    if (c.generation == g_port_env_generation) return;
    c.generation = g_port_env_generation;
    c.on = c.switchOn() ? 1 : 0;
    c.left = c.budget.integer(c.budgetDefault);
}

} // namespace

bool propTraceIsOn(PropTraceChannel& channel) {
    refresh(channel);
    return channel.on == 1;
}

// The switch test must come first because it is what loads `left`, which is 0 until the first
// read. A budget of 2 allows two lines and then refuses. A negative budget is neither zero nor
// counted down, so it never runs out.
bool propTraceTake(PropTraceChannel& channel) {
    if (!propTraceIsOn(channel) || channel.left == 0) return false;
    if (channel.left > 0) --channel.left;
    return true;
}

void propTraceWriteLine(const char* head, const char* format, va_list args) {
    if (!head) head = "";
    char line[1024];
    va_list again;
    // Formatting consumes `args`, so the long-message path needs its own copy taken before the
    // first attempt.
    va_copy(again, args);
    const int n = std::vsnprintf(line, sizeof line, format, args);
    // The result excludes the terminator, so 1023 characters is the longest message that fits. One
    // of 1024 takes the other path, and so does a negative result from a formatting error.
    if (n >= 0 && size_t(n) < sizeof line) {
        std::fprintf(stderr, "%s%s\n", head, line);
    } else {
        // Longer than the buffer: written in pieces rather than cut.
        std::fputs(head, stderr);
        std::vfprintf(stderr, format, again);
        std::fputc('\n', stderr);
    }
    // Pairs with the va_copy on both paths; `args` itself stays the caller's to end.
    va_end(again);
    std::fflush(stderr);
}

// The budget is taken before formatting, so a channel that is off or spent costs no formatting
// work. A null prefix is allowed and writes as empty.
void propTraceVPrintf(PropTraceChannel& channel, const char* format, va_list args) {
    if (propTraceTake(channel)) propTraceWriteLine(channel.prefix, format, args);
}

// ---- Filters ----

void doorTraceAddFilterValues(const char* text, int32_t* list, int32_t* count) {
    if (!text || !list || !count || *count < 0) return;
    const char* p = text;
    while (*p != '\0' && *count < PROP_TRACE_FILTER_MAX) {
        if (*p == ' ' || *p == '\t' || *p == ',' || *p == ';') {
            ++p;
            continue;
        }
        char* end = nullptr;
        // Base 0 lets the text choose decimal, hexadecimal or octal. `end` left equal to `p` means
        // no number was read, and the loop must then step forward itself or it would never finish.
        const long v = std::strtol(p, &end, 0);
        if (end == p) {
            ++p; // not the start of a number
            continue;
        }
        // Clamped rather than cast, because a long can be wider than 32 bits and a plain cast
        // could turn a huge value into an unrelated number that matches something.
        list[(*count)++] = v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : int32_t(v);
        p = end;
    }
}

namespace {

// A filter read from its two switches, parsed again only when the switches are read again.
struct TraceFilter {
    const PortSwitchText& first;
    const PortSwitchText& second;
    uint32_t generation = ~0u;
    int32_t values[PROP_TRACE_FILTER_MAX] = {};
    int32_t count = 0;

    const TraceFilter& read() {
        if (generation != g_port_env_generation) {
            generation = g_port_env_generation;
            // Only the count is reset. Old numbers may remain in `values` beyond it, which is
            // harmless because lookups stop at `count`.
            count = 0;
            doorTraceAddFilterValues(first.text(), values, &count);
            // Both switches feed the same list of 32, with the first served first: 20 numbers in
            // each leaves room for only 12 from the second.
            doorTraceAddFilterValues(second.text(), values, &count);
        }
        return *this;
    }
    // An empty list holds nothing, so callers test `count` first and treat zero as no filter. Call
    // read() before this, since it looks only at what was last parsed.
    bool holds(int32_t v) const {
        for (int32_t i = 0; i < count; ++i)
            if (values[i] == v) return true;
        return false;
    }
};

// Frames before the minimum or after the maximum are out; a negative bound is none.
bool frameInWindow(const PortSwitchInt& min, const PortSwitchInt& max) {
    // Both bounds are inclusive: 100 and 200 admit frames 100 through 200. With a minimum above
    // the maximum, no frame passes.
    const int32_t frame = g_frame_count_diag, lo = min.integer(-1), hi = max.integer(-1);
    return !(lo >= 0 && frame < lo) && !(hi >= 0 && frame > hi);
}

PropTraceChannel s_projectile{[] { return sw::HALVO_PROJECTILE_TRACE.boolean(0); },
                              sw::HALVO_PROJECTILE_TRACE_BUDGET, 400, "[PROJECTILE_TRACE] "};
PropTraceChannel s_vehiclePose{[] { return sw::HALVO_TRACE_VEHICLE_POSE.boolean(0); },
                               sw::HALVO_TRACE_VEHICLE_POSE_BUDGET, 200, "[VEHICLE_POSE] "};
PropTraceChannel s_monitor{[] { return sw::HALVO_MONITOR_TRACE.boolean(0); },
                           sw::HALVO_MONITOR_TRACE_BUDGET, 200, "[MONITOR_TRACE] "};
PropTraceChannel s_interactButton{[] { return sw::HALVO_INTERACT_TRACE.boolean(0); },
                                  sw::HALVO_INTERACT_TRACE_BUDGET, 300, "[INTERACT_TRACE] "};
PropTraceChannel s_interactObject{[] { return sw::HALVO_INTERACT_TRACE.boolean(0); },
                                  sw::HALVO_INTERACT_TRACE_BUDGET, 300, "[INTERACT_TRACE] "};
PropTraceChannel s_hat{[] { return sw::HALVO_HAT_TRACE.boolean(0); },
                       sw::HALVO_HAT_TRACE_BUDGET, 200, "[HAT_TRACE] "};
PropTraceChannel s_tintedGlass{[] { return sw::HALVO_TRACE_TINTED_GLASS.boolean(0); },
                               sw::HALVO_TRACE_TINTED_GLASS_BUDGET, 240, nullptr};
PropTraceChannel s_glass{[] { return sw::HALVO_TRACE_GLASS.boolean(0); },
                         sw::HALVO_TRACE_GLASS_BUDGET, 240, nullptr};
PropTraceChannel s_object{[] { return sw::HALVO_OBJECT_TRACE.boolean(0); },
                          sw::HALVO_OBJECT_TRACE_BUDGET, 240, "[OBJECT_TRACE] "};
PropTraceChannel s_door{[] { return sw::HALVO_DOOR_TRACE.boolean(0); },
                        sw::HALVO_DOOR_TRACE_BUDGET, 400, nullptr};
// Shares the door channel's switch and budget setting but keeps its own count, so door lines do
// not use up these. Its printer skips the door frame window and the door filter.
PropTraceChannel s_chrprop{[] { return sw::HALVO_DOOR_TRACE.boolean(0); },
                           sw::HALVO_DOOR_TRACE_BUDGET, 400, "[CHRPROP_TRACE] "};
PropTraceChannel s_autogunPose{[] { return sw::HALVO_TRACE_AUTOGUN_POSE.boolean(0); },
                               sw::HALVO_TRACE_AUTOGUN_POSE_BUDGET, 200, "[AUTOGUN_POSE] "};
PropTraceChannel s_propSetup{[] { return sw::HALVO_PROP_SETUP_TRACE.boolean(0); },
                             sw::HALVO_PROP_SETUP_TRACE_BUDGET, 120, "[PROP_SETUP_TRACE] "};
PropTraceChannel s_shotBg{[] { return sw::HALVO_TRACE_SHOT_BG.boolean(0); },
                          sw::HALVO_TRACE_SHOT_BG_BUDGET, 200, "[SHOT-BG-TRACE] "};
PropTraceChannel s_vehicleState{[] { return sw::HALVO_TRACE_VEHICLE_STATE.boolean(0); },
                                sw::HALVO_TRACE_VEHICLE_STATE_BUDGET, 500, nullptr};
// The drop switch is a decimal number: "0x10" reads as 0 and stays off.
PropTraceChannel s_objDrop{[] {
                               const char* v = sw::HALVO_OBJ_DROP_TRACE.text();
                               // Any nonzero decimal turns it on, negatives included; text with no
                               // leading number, such as "yes", reads as 0.
                               return v && *v && std::strtol(v, nullptr, 10) != 0;
                           },
                           sw::HALVO_OBJ_DROP_TRACE_BUDGET, 120, nullptr};
PropTraceChannel s_propTris{[] { return sw::HALVO_TRACE_PROP_TRIS.boolean(0); },
                            sw::HALVO_TRACE_PROP_TRIS_BUDGET, 400, nullptr};

TraceFilter s_doorFilter{sw::HALVO_DOOR_TRACE_OBJ, sw::HALVO_DOOR_TRACE_OBJS};
TraceFilter s_objectFilter{sw::HALVO_OBJECT_TRACE_OBJ, sw::HALVO_OBJECT_TRACE_OBJS};
TraceFilter s_padFilter{sw::HALVO_OBJECT_TRACE_PAD, sw::HALVO_OBJECT_TRACE_PADS};

// A channel's line under a head formatted by the caller.
void writeWithHead(const char* head, const char* format, va_list args) { propTraceWriteLine(head, format, args); }

void writeWhole(const char* format, ...) __attribute__((format(printf, 1, 2)));
void writeWhole(const char* format, ...) {
    va_list args;
    va_start(args, format);
    propTraceWriteLine(nullptr, format, args);
    va_end(args);
}

// Takes no budget, so callers can still reject a line on the filter afterwards without losing one.
bool doorLinesAllowed() {
    return propTraceIsOn(s_door) && frameInWindow(sw::HALVO_DOOR_TRACE_FRAME_MIN, sw::HALVO_DOOR_TRACE_FRAME_MAX);
}

// Callers cast `record` to ObjectRecord on the strength of this answer, so a type belongs here
// only if its record can be read that way. `prop` itself must not be null.
bool objectLike(const PropRecord* prop) {
    return prop->record && (prop->type == kPropObject || prop->type == kPropDoor || prop->type == kPropWeapon);
}

} // namespace

// ---- The channels with a prefix ----

PROP_TRACE_DEFINE_PRINTER(projectileTracePrintf, s_projectile)
PROP_TRACE_DEFINE_PRINTER(vehiclePoseTracePrintf, s_vehiclePose)
PROP_TRACE_DEFINE_PRINTER(monitorTracePrintf, s_monitor)
PROP_TRACE_DEFINE_PRINTER(interactTracePrintf, s_interactButton)
PROP_TRACE_DEFINE_PRINTER(objInteractTracePrintf, s_interactObject)
PROP_TRACE_DEFINE_PRINTER(hatTracePrintf, s_hat)
PROP_TRACE_DEFINE_PRINTER(objectTracePrintf, s_object)
PROP_TRACE_DEFINE_PRINTER(chrpropTracePrintf, s_chrprop)
PROP_TRACE_DEFINE_PRINTER(autogunPoseTracePrintf, s_autogunPose)
PROP_TRACE_DEFINE_PRINTER(propSetupTracePrintf, s_propSetup)
PROP_TRACE_DEFINE_PRINTER(shotBgTracePrintf, s_shotBg)
#undef PROP_TRACE_PRINTER

// The glass channels' heads carry the frame.
#define PROP_TRACE_FRAME_PRINTER(fn, channel, tag)                                                                     \
    void fn(const char* format, ...) {                                                                                 \
        if (!propTraceTake(channel)) return;                                                                           \
        char head[64];                                                                                                 \
        std::snprintf(head, sizeof head, tag " frame=%d ", g_frame_count_diag);                                        \
        va_list args;                                                                                                  \
        va_start(args, format);                                                                                        \
        writeWithHead(head, format, args);                                                                             \
        va_end(args);                                                                                                  \
    }
PROP_TRACE_FRAME_PRINTER(tintedGlassTracePrintf, s_tintedGlass, "[TINTED_GLASS_TRACE]")
PROP_TRACE_FRAME_PRINTER(glassTracePrintf, s_glass, "[GLASS_TRACE]")
#undef PROP_TRACE_FRAME_PRINTER

// ---- The door channel ----

void doorTraceDoorPrintf(ObjectRecord* door, const char* format, ...) {
    if (!doorLinesAllowed()) return;
    const TraceFilter& filter = s_doorFilter.read();
    // With a filter set, a null door is dropped because it has no model number to match. Without
    // one, it is printed as obj=-1.
    if (filter.count > 0 && (!door || !filter.holds(door->modelnum))) return;
    if (!propTraceTake(s_door)) return;
    char head[96];
    std::snprintf(head, sizeof head, "[DOOR_TRACE] frame=%d obj=%d ", g_frame_count_diag, door ? door->modelnum : -1);
    va_list args;
    va_start(args, format);
    writeWithHead(head, format, args);
    va_end(args);
}

void doorTracePrintf(const char* format, ...) {
    // A line about no door cannot pass a door filter.
    if (!doorLinesAllowed() || s_doorFilter.read().count > 0 || !propTraceTake(s_door)) return;
    char head[64];
    std::snprintf(head, sizeof head, "[DOOR_TRACE] frame=%d ", g_frame_count_diag);
    va_list args;
    va_start(args, format);
    writeWithHead(head, format, args);
    va_end(args);
}

// ---- Queries ----

int32_t objectTraceEnabled() { return propTraceIsOn(s_object) ? 1 : 0; }

// Reads only its own switch, so it can answer 1 while the object channel is off.
int32_t objectTraceVisibilityEnabled() { return sw::HALVO_OBJECT_TRACE_VISIBILITY.boolean(1) ? 1 : 0; }

int32_t objectTraceMatchesObject(const ObjectRecord* obj) {
    if (!obj || !propTraceIsOn(s_object)) return 0;
    const TraceFilter& objs = s_objectFilter.read();
    // Numbers within one filter are alternatives, but both filters must pass. With objects 5 and 9
    // and pad 12, object 9 on pad 12 matches and object 9 on pad 3 does not.
    if (objs.count > 0 && !objs.holds(obj->modelnum)) return 0;
    const TraceFilter& pads = s_padFilter.read();
    if (pads.count > 0 && !pads.holds(obj->pad)) return 0;
    return 1;
}

int32_t doorTraceIsEnabled() { return propTraceIsOn(s_door) ? 1 : 0; }

int32_t vehicleStateTraceEnabled() { return propTraceIsOn(s_vehicleState) ? 1 : 0; }

int32_t vehicleStateTraceInterval() {
    const int32_t n = sw::HALVO_TRACE_VEHICLE_STATE_INTERVAL.integer(1);
    // Zero and negative settings become 1, so a caller can use the result as a divisor.
    return n > 0 ? n : 1;
}

int32_t propTriTraceEnabled() { return propTraceIsOn(s_propTris) ? 1 : 0; }

// ---- Whole lines ----

namespace {

// The pad of waypoint `index`, or -1 when the setup's list ends before it.
int32_t waypointPad(int32_t index) {
    const Waypoint* w = g_CurrentSetup.waypoints;
    if (!w || index < 0) return -1;
    for (int32_t i = 0; i < index; ++i)
        if (w[i].padnum < 0) return -1;
    return w[index].padnum < 0 ? -1 : w[index].padnum;
}

} // namespace

void vehicleStateTracePrintf(const char* event, ObjectRecord* vehicle, const void* vehicleRecord, const Coord3d* target,
                             const Coord3d* candidate, int32_t aux0) {
    if (!propTraceTake(s_vehicleState)) return;
    const auto* v = static_cast<const VehicleObject*>(vehicleRecord);
    const PatrolPath* path = v ? v->path : nullptr;
    const int32_t nextstep = v ? int32_t(v->pathIndex) : -1;
    // In the printed line, waypoint -1 can mean there was no path to read and -2 means the step
    // lies past the path's end. With a length of 3, step 3 gives -2. Either negative value yields
    // a target pad of -1.
    int32_t waypoint = -1, targetPad = -1;
    if (path && path->pads && nextstep >= 0) {
        // Past the pads (an empty list only has its end value at 0) nothing is read.
        if (nextstep >= path->len && !(path->len == 0 && nextstep == 0)) waypoint = -2;
        else waypoint = path->pads[nextstep];
        targetPad = waypointPad(waypoint);
    }
    const Coord3d zero{0.0f, 0.0f, 0.0f};
    const Coord3d pos = vehicle ? vehicle->runtimepos : zero;
    const Coord3d propPos = vehicle && vehicle->prop ? vehicle->prop->pos : zero;
    const Coord3d& t = target ? *target : zero;
    const Coord3d& c = candidate ? *candidate : zero;
    // Some labels differ from the fields behind them: aim is targetSpeed, time is speedRampTime
    // and roty is heading. The arguments must stay in the format's order, and aux1 is a constant
    // 0.
    writeWhole("[VEHICLE_STATE] frame=%d event=%s obj=%d type=%d pad=%d pos=(%.2f,%.2f,%.2f) prop=(%.2f,%.2f,%.2f) "
               "speed=%.6f aim=%.6f time=%.6f roty=%.6f turn=%.6f flags=0x%08x flags2=0x%08x path_id=%d path_len=%d "
               "path_loop=%d nextstep=%d waypoint=%d target_pad=%d target=(%.2f,%.2f,%.2f) "
               "candidate=(%.2f,%.2f,%.2f) aux0=%d aux1=%d",
               g_frame_count_diag, event ? event : "", vehicle ? vehicle->modelnum : -1, vehicle ? vehicle->type : -1,
               vehicle ? vehicle->pad : -1, pos.x, pos.y, pos.z, propPos.x, propPos.y, propPos.z, v ? v->speed : 0.0f,
               v ? v->targetSpeed : 0.0f, v ? v->speedRampTime : 0.0f, v ? v->heading : 0.0f, v ? v->turnSpeed : 0.0f,
               vehicle ? vehicle->flags : 0u, vehicle ? vehicle->flags2 : 0u, path ? int32_t(path->id) : -1,
               path ? int32_t(path->len) : -1, path ? int32_t(path->flags & 1) : -1, nextstep, waypoint, targetPad,
               t.x, t.y, t.z, c.x, c.y, c.z, aux0, 0);
}

namespace {

// Addresses are compared as integers because `prop` may point anywhere. The remainder test also
// rejects pointers into the middle of a record. It relies on pos_data_entry being an array, since
// sizeof a pointer would shrink the range. Passing says nothing about whether the slot is in use.
bool inPropPool(const PropRecord* prop) {
    const auto at = reinterpret_cast<uintptr_t>(prop), base = reinterpret_cast<uintptr_t>(pos_data_entry);
    return prop && at >= base && at < base + sizeof pos_data_entry && (at - base) % sizeof(PropRecord) == 0;
}

// A prop's fields as the drop line prints them: null and type -1 for anything not in the pool. The
// links go by the walk's names, so prev is the next link and next the previous one.
struct DropFields {
    int32_t valid = 0, type = -1;
    const void *data = nullptr, *parent = nullptr, *child = nullptr, *prev = nullptr, *next = nullptr;
};
DropFields dropFields(const PropRecord* prop) {
    DropFields f;
    // Must come before any field is read: a pointer outside the pool may be stale, and it is
    // reported through the defaults without being dereferenced.
    if (!inPropPool(prop)) return f;
    f = {1, prop->type, prop->record, prop->parent, prop->child, prop->next, prop->prev};
    return f;
}

} // namespace

void objDropTracePrintf(const char* event, int32_t depth, PropRecord* prop, PropRecord* loopChild,
                        PropRecord* savedPrev) {
    // The budget comes last so that frames outside the window do not spend it.
    if (!propTraceIsOn(s_objDrop) ||
        !frameInWindow(sw::HALVO_OBJ_DROP_TRACE_FRAME_MIN, sw::HALVO_OBJ_DROP_TRACE_FRAME_MAX) ||
        !propTraceTake(s_objDrop))
        return;
    const DropFields p = dropFields(prop), c = dropFields(loopChild);
    // Raw pointers are printed even when their valid flag is 0. `savedPrev` is only checked
    // against the pool, and its fields are not read.
    writeWhole("[OBJ_DROP_TRACE] frame=%d event=%s depth=%d prop=%p valid=%d type=%d data=%p parent=%p child=%p "
               "prev=%p next=%p loop_child=%p child_valid=%d child_type=%d child_data=%p child_parent=%p "
               "child_child=%p child_prev=%p child_next=%p saved_prev=%p saved_prev_valid=%d",
               g_frame_count_diag, event ? event : "", depth, static_cast<void*>(prop), p.valid, p.type, p.data,
               p.parent, p.child, p.prev, p.next, static_cast<void*>(loopChild), c.valid, c.type, c.data, c.parent,
               c.child, c.prev, c.next, static_cast<void*>(savedPrev), inPropPool(savedPrev) ? 1 : 0);
}

void propTriTracePrintf(int32_t room, int32_t pass, PropRecord* prop, int32_t withAlpha, int32_t triangleDelta) {
    // The null test guards the reads of `prop` below, and lines before the starting frame leave
    // the budget whole.
    if (!prop || !propTraceIsOn(s_propTris) || g_frame_count_diag < sw::HALVO_TRACE_PROP_TRIS_AFTER_FRAME.integer(0) ||
        !propTraceTake(s_propTris))
        return;
    // Props that are not object-like still get a line, with type, obj and pad as -1 and a null
    // model. The printed type is the object record's, not the prop's.
    const ObjectRecord* obj = objectLike(prop) ? static_cast<const ObjectRecord*>(prop->record) : nullptr;
    writeWhole("[PROP-TRIS] frame=%d room=%d pass=%d type=%d obj=%d pad=%d alpha=%d flags=0x%02x delta=%d z=%.2f "
               "prop=%p stan_room=%d model=%p",
               g_frame_count_diag, room, pass, obj ? int32_t(obj->type) : -1, obj ? int32_t(obj->modelnum) : -1,
               obj ? int32_t(obj->pad) : -1, withAlpha, unsigned(prop->flags), triangleDelta, prop->viewDepth,
               static_cast<void*>(prop), prop->floorTile ? int32_t(prop->floorTile->room) : -1,
               obj ? static_cast<void*>(obj->model) : nullptr);
}
