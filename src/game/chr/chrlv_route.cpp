// chrlv_route.cpp -- courses and patrols: planning a course over the waypoints, starting a patrol, the
// replot timer and stride, stepping along a route and a patrol path, and the pad and waypoint lookups.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "game/anim/anim.h"
#include "game/bg/bg.h"
#include "game/chr/chrlv_local.h"
#include "game/lv/lv.h"
#include "game/math/gmath.h"
#include "game/model/model.h"
#include "game/prop/prop.h"
#include "game/random/random.h"
#include "game/setup/setup.h"
#include "game/stan/stan.h"
#include "game/waypoint/waypoint.h"
#include "platform/env/switches.h"
#include "platform/log/log_budget.h"
#include "game/chr/chr_local.h"

namespace {

// Sizes each route array here and is the limit passed to waypointFindRoute. It must match the
// length of GoPosAction's route, since plot_course_for_actor copies sizeof g.route bytes out of a
// local array of this size. A longer course is travelled in pieces.
constexpr int32_t kRouteSlots = 6;
// Once the entry at this index is reached, chrlvActGoposIncCurIndex plans again instead of
// stepping on, so the chr aims at entries up to 3 and not at the later ones.
constexpr int32_t kReplanIndex = 3;
constexpr int32_t kRoomsBuffer = 20;
constexpr int32_t kPlotCourseLines = 20;
constexpr float kPatrolStartRangeSquared = 10000.0f; // 100 units
constexpr int32_t kReplotBase = 300;
// The largest value the uint16_t replottimer can hold.
constexpr float kReplotCap = 65535.0f;
constexpr float kStrideScale = 9.999999f;

LogBudget s_plotCourseLines{LogArea::Game, "plot_course", kPlotCourseLines};

bool textSet(const char* t) { return t && *t; }

// A setup index names something only inside its list: a waypoint whose pad lies outside the pads is
// treated as absent, so a bad file can never send a chr to memory past the pad list.
PadRecord* padOf(const Waypoint* w) {
    if (!w || !g_CurrentSetup.pads || w->padnum < 0 || w->padnum >= g_SetupPadCount) return nullptr;
    return &g_CurrentSetup.pads[w->padnum];
}

// Gives null for an index outside the list, and padOf accepts null, so the two can be chained on
// raw numbers from a path or a neighbour list.
Waypoint* waypointAt(int32_t index) {
    if (!g_CurrentSetup.waypoints || index < 0 || index >= waypointCount()) return nullptr;
    return &g_CurrentSetup.waypoints[index];
}

// Stays squared, so limits must be squared too: 100 units is 10000. Height is left out, so two
// points one above the other are at distance 0.
float horizontalDistanceSquared(const Coord3d& a, const Coord3d& b) {
    const float dx = a.x - b.x, dz = a.z - b.z;
    return dx * dx + dz * dz;
}

// The usable length of a patrol path: its entries up to the first that names no waypoint with a pad.
int32_t patrolLength(const PatrolPath* path) {
    if (!path || !path->pads) return 0;
    // A negative len sets no limit, and the count then ends at the first entry that waypointAt or
    // padOf rejects, such as -1.
    int32_t n = 0;
    while ((path->len < 0 || n < path->len) && padOf(waypointAt(path->pads[n]))) ++n;
    return n;
}

// Counts the usable length again on each call, so a step that lies past a broken entry gives null
// even when it is below path->len.
PadRecord* patrolPad(const PatrolPath* path, int32_t step) {
    if (step < 0 || step >= patrolLength(path)) return nullptr;
    return padOf(waypointAt(path->pads[step]));
}

// One step along the path from (step, forward). A path of one step stays on it.
int32_t patrolStepOnce(const PatrolPath* path, int32_t length, int32_t step, uint8_t* forward) {
    // Without this a one-step path that does not loop would turn round at step 0 and return -1.
    if (length <= 1) return 0;
    // Bit 0 of flags joins the two ends. With three steps a looping path runs 0, 1, 2, 0, and one
    // without the bit runs 0, 1, 2, 1, 0: the end is not repeated, and *forward records the turn
    // for the next call.
    const bool loops = path->flags & 1;
    if (*forward) {
        if (step + 1 < length) return step + 1;
        if (loops) return 0;
        *forward = 0;
        return step - 1;
    }
    if (step - 1 >= 0) return step - 1;
    if (loops) return length - 1;
    *forward = 1;
    return 1;
}

bool isGoPos(const ChrRecord* chr) { return chr->action == uint8_t(ChrAction::GOPOS); }
bool isPatrol(const ChrRecord* chr) { return chr->action == uint8_t(ChrAction::PATROL); }

// The travel state of a travelling chr, else null.
TravelState* travelOf(ChrRecord* chr) {
    if (isGoPos(chr)) return &chr->act_gopos.travel;
    if (isPatrol(chr)) return &chr->act_patrol.travel;
    return nullptr;
}

// A body number outside the table counts as male instead of indexing past c_item_entries.
int32_t chrIsMale(const ChrRecord* chr) {
    return chr->bodynum >= 0 && chr->bodynum < CHR_MODEL_ROWS ? c_item_entries[chr->bodynum].male : 1;
}

// Off screen with every crossed room unrendered: travel by magic toward the point at once.
void startMagicWhenUnseen(ChrRecord* chr, TravelState* travel, const Coord3d* point, StanTile* tile) {
    // The flag is tested first, so the walk over the rooms is made only for a chr that is off
    // screen.
    if (chr->prop && !(chr->prop->flags & PROPFLAG_ONSCREEN) && chrlvStanRoomRelated(chr, point, tile))
        chrlvSetGoposSegDistTotal(chr, travel, point);
}

// Ticks at the stride and speed to cover the distance, at most `cap`; the cap also when the product is 0
// (a paused animation), which would otherwise divide by zero.
float ticksFor(ChrRecord* chr, float distance, float cap) {
    const float speed = chr->model ? modelGetAbsAnimSpeed(chr->model) : 0.0f;
    const float rate = speed * chrlvModelScaleAnimationRelated(chr);
    // Written as a negated comparison so that a rate that is not a number also takes the cap.
    if (!(rate > 0.0f)) return cap;
    const float t = distance / rate;
    // Part ticks are dropped: a distance of 100 at a rate of 3 gives 33.
    return t < cap ? std::floor(t) : cap;
}

// Adds the x and z gaps instead of taking the straight line, so the estimate is never too short:
// gaps of 300 and 400 give 700, where the line is 500. It reads chr->prop unchecked, and both
// callers test it first.
float manhattanToAim(ChrRecord* chr) {
    Coord3d aim{};
    if (isGoPos(chr)) {
        StanTile* tile = nullptr;
        chrlvActGoposRelated(chr, &aim, &tile);
    } else if (PadRecord* pad = isPatrol(chr) ? chrlvGetNextPatrolStepPad(chr) : nullptr) {
        aim = pad->pos;
    } else {
        // With no point to aim at the distance is 0, which ticksFor turns into 0 ticks when the
        // animation is moving.
        return 0.0f;
    }
    return std::fabs(aim.x - chr->prop->pos.x) + std::fabs(aim.z - chr->prop->pos.z);
}

void tracePlotCourse(ChrRecord* chr, Waypoint* from, Waypoint* to, const Coord3d* pos, StanTile* tile,
                     int32_t speed) {
    // The order matters: take() is reached only while tracing is on, so calls made with tracing
    // off do not use up the line budget.
    if (!chrlvMoveTraceOn() || !s_plotCourseLines.take()) return;
    int32_t route = -1;
    if (from && to) {
        // Plans into an array of its own, so tracing leaves the chr's stored route alone. A route
        // of -1 in the output means that one of the ends had no waypoint.
        Waypoint* scratch[kRouteSlots] = {};
        route = waypointFindRoute(from, to, scratch, kRouteSlots);
    }
    const Coord3d& p = chr->prop->pos;
    std::fprintf(stderr,
                 "[PLOT_COURSE] chr=%p chrnum=%d prop_wp=%p target_wp=%p route=%d pos=(%.1f,%.1f,%.1f) "
                 "dest=(%.1f,%.1f,%.1f) stan=%p speed=%d\n",
                 static_cast<void*>(chr), chr->chrnum, static_cast<void*>(from), static_cast<void*>(to), route, p.x,
                 p.y, p.z, pos->x, pos->y, pos->z, static_cast<void*>(tile), speed);
    std::fflush(stderr);
}

} // namespace

bool chrlvMoveTraceOn() {
    return textSet(sw::HALVO_TRACE_AI_MOVE.text()) || sw::HALVO_VERBOSE.on();
}

// ---- Lookups ----

PadRecord* chrlvWaypointPad(const Waypoint* waypoint) { return padOf(waypoint); }

// When several waypoints share the tile, the lowest index wins. Waypoints without a valid pad are
// passed over.
Waypoint* get_ptrpreset_in_table_matching_tile(StanTile* tile) {
    for (int32_t i = 0, n = waypointCount(); i < n; ++i) {
        Waypoint* w = &g_CurrentSetup.waypoints[i];
        const PadRecord* pad = padOf(w);
        if (pad && pad->stan == tile) return w;
    }
    return nullptr;
}

// Infinity makes a waypoint without a pad lose any nearer-than comparison.
float chrlvPadPresetRelated(const Coord3d* pos, Waypoint* waypoint) {
    const PadRecord* pad = padOf(waypoint);
    return pad ? horizontalDistanceSquared(*pos, pad->pos) : std::numeric_limits<float>::infinity();
}

Waypoint* chrlvStanPathRelated(const Coord3d* pos, StanTile* tile) {
    // The search spreads out from the given tile, so the position need not lie on a tile that has
    // a waypoint itself. A null tile ends in a null result.
    StanTile* found = tile ? stanSearchTilesBreadthFirst(tile, [](StanTile* t, int32_t) {
        return check_if_any_path_preset_lies_on_tile(t);
    }) : nullptr;
    if (!found) return nullptr;
    Waypoint* first = get_ptrpreset_in_table_matching_tile(found);
    if (!first) return nullptr;
    // Every neighbour nearer than the first waypoint replaces the result, so the last of them wins.
    const float firstDist = chrlvPadPresetRelated(pos, first);
    Waypoint* best = first;
    // The list ends at a negative index. The comparison stays with firstDist and not with the best
    // so far: with the first waypoint at 100 and neighbours at 50 and then 80, the one at 80 is
    // returned.
    for (const int32_t* n = first->neighbours; n && *n >= 0; ++n) {
        Waypoint* w = waypointAt(*n);
        if (padOf(w) && chrlvPadPresetRelated(pos, w) < firstDist) best = w;
    }
    return best;
}

// Answers 1 only when the rooms between the chr and the point are known and none of them is
// rendered. Each doubtful case answers 0, which keeps startMagicWhenUnseen from starting magic
// travel.
int32_t chrlvStanRoomRelated(ChrRecord* chr, const Coord3d* pos, StanTile* tile) {
    if (!chr->prop) return 0;
    int32_t rooms[kRoomsBuffer];
    StanTile* dest = tile;
    const Coord3d& from = chr->prop->pos;
    const int32_t count =
        stanGetRoomsBetweenTiles(chr->prop->floorTile, from.x, from.z, &dest, pos->x, pos->z, rooms, kRoomsBuffer);
    // A full buffer may hold a list that was cut short, so a count of 20 is treated as unknown,
    // just like an empty one.
    if (count <= 0 || count >= kRoomsBuffer) return 0;
    // Room numbers outside the table are skipped before the rendered test, so they do not block
    // the answer.
    for (int32_t i = 0; i < count; ++i)
        if (rooms[i] >= 0 && rooms[i] < g_MaxNumRooms && getROOMID_isRendered(rooms[i])) return 0;
    return 1;
}

int32_t chrlvStanRoomRelatedPad(ChrRecord* chr, PadRecord* pad) {
    return pad ? chrlvStanRoomRelated(chr, &pad->pos, pad->stan) : 0;
}

int32_t chrlvPointClearOfChrs(const Coord3d* point, StanTile* tile) {
    if (!tile) return 1;
    const int32_t rooms[2] = {tile->room, -1};
    // The result is read from the global ptr_list_object_lookup_indices, so nothing that refills
    // that list may be called inside the loop below. Only the tile's own room is asked for, and
    // the -1 ends the request.
    roomGetProps(rooms);
    const PlanePoint p = {point->x, point->z};
    for (const int16_t* n = ptr_list_object_lookup_indices; n && *n >= 0; ++n) {
        PropRecord* prop = &pos_data_entry[*n];
        if (prop->type != 3) continue;
        PlanePoint* outline = nullptr;
        int32_t count = 0;
        chraiGetCollisionBoundsWithoutY(prop, &outline, &count);
        if (chrpropTestPointInPolygon(&p, outline, count)) return 0;
    }
    return 1;
}

// ---- Stride and timers ----

float chrlvModelScaleAnimationRelated(ChrRecord* chr) {
    struct Stride {
        uint32_t anim;
        const float* average;
    };
    // The table is built on each call, so the animation numbers are read afresh. The search stops
    // at the first entry that chrlvModelPlays accepts, so the order decides if it accepts more
    // than one.
    const Stride strides[] = {
        {LV_LOCOMOTION_ANIMS[3], &chrAnimRootSpeed4}, {LV_LOCOMOTION_ANIMS[6], &chrAnimRootSpeed7},
        {LV_LOCOMOTION_ANIMS[1], &chrAnimRootSpeed2}, {LV_LOCOMOTION_ANIMS[4], &chrAnimRootSpeed5},
        {LV_LOCOMOTION_ANIMS[7], &chrAnimRootSpeed8}, {LV_LOCOMOTION_ANIMS[2], &chrAnimRootSpeed3},
        {LV_LOCOMOTION_ANIMS[5], &chrAnimRootSpeed6},
    };
    float average = chrAnimRootSpeed1; // walking, and any other animation
    for (const Stride& s : strides)
        if (chrlvModelPlays(chr, s.anim)) {
            average = *s.average;
            break;
        }
    const float scale = chr->model ? chr->model->scale : 1.0f;
    // This is not yet a speed: ticksFor multiplies it by the model's animation speed to get the
    // distance covered in a tick.
    return average * scale * kStrideScale;
}

int32_t chrlvMovementTargetRelated(ChrRecord* chr) {
    if (!chr->prop) return 0;
    constexpr float kLargest = 2147483520.0f; // the largest float below 2^31
    const float t = ticksFor(chr, manhattanToAim(chr), kLargest);
    // Converting a float of 2^31 or more to int32_t is undefined, so the cap lies just below that,
    // and reaching it is reported as the largest int32_t.
    return t < kLargest ? int32_t(t) : std::numeric_limits<int32_t>::max();
}

void chrlvPlotCourseRelated(ChrRecord* chr) {
    if (!isGoPos(chr) || !chr->prop) return;
    GoPosAction& g = chr->act_gopos;
    // Magic travel leaves the timer as it is, so no replot happens during a magic segment.
    if (g.travel.mode == TRAVEL_MODE_MAGIC) return;
    // Zero means not yet estimated. chrlvTravelAim resets the timer for each new leg, and the next
    // call here fills it in.
    if (g.replottimer == 0) {
        const float ticks = ticksFor(chr, manhattanToAim(chr), kReplotCap);
        // Allows twice the estimated travel time plus 300 ticks: an estimate of 100 gives 500. The
        // cap is applied before the cast, as a larger value does not fit in uint16_t.
        const float timer = 2.0f * ticks + float(kReplotBase);
        g.replottimer = uint16_t(timer < kReplotCap ? timer : kReplotCap);
    } else if (g.replottimer <= uint16_t(g_ClockTimer)) {
        // A copy is needed because plot_course_for_actor takes a pointer and writes g.targetpos
        // itself. If planning fails it changes nothing, so the timer stays low and a later call
        // tries again.
        const Coord3d target = g.targetpos;
        plot_course_for_actor(chr, &target, g.targettile, g.speed);
    } else {
        // The branch above took each timer at or below the clock step, so this cannot wrap, nor
        // can it reach 0 and be mistaken for an unset timer.
        g.replottimer = uint16_t(g.replottimer - uint16_t(g_ClockTimer));
    }
}

// ---- Travel states and magic segments ----

void chrlvTravelAim(ChrRecord* chr, TravelState* travel, const Coord3d* point) {
    // The aim is kept in detour while hasdetour stays 0. Resetting mode also ends a magic segment,
    // so magic must be started after this call and not before it.
    travel->detour = *point;
    travel->mode = 0;
    travel->attempts = 0;
    travel->hasdetour = 0;
    // A new leg needs a new time estimate. The pointer test keeps a travel state other than the
    // GOPOS one from touching the timer.
    if (isGoPos(chr) && travel == &chr->act_gopos.travel) chr->act_gopos.replottimer = 0;
}

void chrlvSetGoposSegDistTotal(ChrRecord* chr, TravelState* travel, const Coord3d* point) {
    // Needs chr->prop, which startMagicWhenUnseen tests first.
    const Coord3d& from = chr->prop->pos;
    const float dx = point->x - from.x, dz = point->z - from.z;
    travel->mode = TRAVEL_MODE_MAGIC;
    travel->magicdone = 0.0f;
    travel->magictotal = std::sqrt(dx * dx + dz * dz);
    // Turns the model toward the point: straight along +z gives yaw 0.
    if (chr->model) setsubroty(chr->model, gmath::atan2f(dx, dz));
}

// ---- GOPOS ----

void chrlvActGoposRelated(ChrRecord* chr, Coord3d* pos, StanTile** tile) {
    // Gives the point the chr is heading for: the pad of the current route entry, or the final
    // target when the entry is null, has no valid pad or lies past the last slot. A plan that runs
    // out therefore leads on to the target itself.
    const GoPosAction& g = chr->act_gopos;
    const Waypoint* entry = g.routeindex < kRouteSlots ? g.route[g.routeindex] : nullptr;
    if (const PadRecord* pad = padOf(entry)) {
        *pos = pad->pos;
        *tile = pad->stan;
    } else {
        *pos = g.targetpos;
        *tile = g.targettile;
    }
}

void chrlvActGoposSetTargetPosRelated(ChrRecord* chr) {
    Coord3d aim{};
    StanTile* tile = nullptr;
    chrlvActGoposRelated(chr, &aim, &tile);
    chrlvTravelAim(chr, &chr->act_gopos.travel, &aim);
}

void chrlvActGoposIncCurIndex(ChrRecord* chr) {
    GoPosAction& g = chr->act_gopos;
    if (g.routeindex >= kReplanIndex) {
        // The reached waypoint becomes entry 0 of the new plan; slots past its end are not left stale.
        Waypoint* from = g.routeindex < kRouteSlots ? g.route[g.routeindex] : nullptr;
        // The reached waypoint must be read before this clear, or it would be lost as the start of
        // the new plan.
        std::memset(g.route, 0, sizeof g.route);
        waypointFindRoute(from, g.targetwaypoint, g.route, kRouteSlots);
        // Entry 0 is where the chr already stands, so it heads for entry 1. If that slot is empty,
        // the aim falls back to the target position.
        g.routeindex = 1;
    } else {
        ++g.routeindex;
    }
    chrlvActGoposSetTargetPosRelated(chr);
}

// Zero asks for a fresh estimate at the next chrlvPlotCourseRelated call; it does not cause a
// replot at once.
void chrlvGoPosClearReplotTimer(ChrRecord* chr) { chr->act_gopos.replottimer = 0; }

int32_t plot_course_for_actor(ChrRecord* chr, const Coord3d* pos, StanTile* tile, int32_t speed) {
    if (!chr || !chr->prop) return 0;
    // Must be read before the action and speed are overwritten below.
    const bool sameSpeed = isGoPos(chr) && chr->act_gopos.speed == speed;
    Waypoint* from = chrlvStanPathRelated(&chr->prop->pos, chr->prop->floorTile);
    Waypoint* to = chrlvStanPathRelated(pos, tile);
    tracePlotCourse(chr, from, to, pos, tile, speed);
    if (!from || !to) return 0;
    Waypoint* route[kRouteSlots] = {};
    waypointFindRoute(from, to, route, kRouteSlots);
    // A plan of fewer than two waypoints is refused. Each failure up to here returns 0 with the
    // chr's action and old course untouched.
    if (!route[0] || !route[1]) return 0;

    chrlvResetAim(chr);
    chr->action = uint8_t(ChrAction::GOPOS);
    GoPosAction& g = chr->act_gopos;
    g.targetpos = *pos;
    g.targettile = tile;
    g.targetwaypoint = to;
    // A first plan starts by walking to entry 0, unlike a later one, where the chr is already
    // there.
    g.routeindex = 0;
    g.speed = uint8_t(speed);
    g.turnspeed = 0.0f;
    g.travel.age = int32_t(randomGetNext() % 100);
    g.travel.steerlocked = 0;
    g.magicholdoff60 = -1;
    std::memcpy(g.route, route, sizeof g.route);
    chrlvActGoposSetTargetPosRelated(chr);
    chr->sleep = 0;
    // A replot at the same speed, such as one caused by the timer, skips this call.
    if (!sameSpeed) get_sound_at_range(chr, speed, chrIsMale(chr));

    // Magic is considered only now, because setting the aim above put mode back to 0.
    Coord3d aim{};
    StanTile* aimTile = nullptr;
    chrlvActGoposRelated(chr, &aim, &aimTile);
    startMagicWhenUnseen(chr, &g.travel, &aim, aimTile);
    return 1;
}

// ---- PATROL ----

void set_actor_on_path(ChrRecord* chr, PatrolPath* path) {
    if (!chr || !chr->prop) return;
    int32_t start = 0;
    for (int32_t i = 0, n = patrolLength(path); i < n; ++i) {
        // The loop stays below patrolLength, so the pad is not null here. The first pad on the
        // chr's own tile and within 100 units is taken, and if there is none the patrol starts at
        // step 0.
        const PadRecord* pad = patrolPad(path, i);
        if (pad->stan == chr->prop->floorTile &&
            horizontalDistanceSquared(pad->pos, chr->prop->pos) < kPatrolStartRangeSquared) {
            start = i;
            break;
        }
    }
    chrlvResetAim(chr);
    chr->action = uint8_t(ChrAction::PATROL);
    PatrolAction& p = chr->act_patrol;
    p.path = path;
    p.step = start;
    p.forward = 1;
    p.travel.age = int32_t(randomGetNext() % 100);
    p.travel.steerlocked = 0;
    p.turnspeed = 0.0f;
    p.magicholdoff60 = g_GlobalTimer;
    chrlvIdleAnimationRelated(chr, 0.0f);
    // Reads path, step and forward, so those must be stored first. For a path with no usable step
    // it gives null: the chr still enters PATROL, but without an aim or magic travel.
    PadRecord* pad = chrlvSetNextActPatrolStepPadPos(chr);
    chr->sleep = 0;
    chrlvWalkingAnimationRelated(chr);
    if (pad) startMagicWhenUnseen(chr, &p.travel, &pad->pos, pad->stan);
}

// The direction is changed through the pointer, so the caller decides whether a turn lasts:
// chrlvPatrolAdvanceStep passes the chr's own field, chrlvGetPatrolStepPad a copy.
int32_t chrlvPatrolCalculateStep(ChrRecord* chr, uint8_t* forward, int32_t n) {
    const PatrolPath* path = chr->act_patrol.path;
    const int32_t length = patrolLength(path);
    int32_t step = chr->act_patrol.step;
    if (length <= 0) return step;
    // A negative n walks the other way by first flipping the direction. On a looping path of four
    // steps, going forward from step 0, n = -1 gives step 3.
    if (n < 0) {
        *forward = *forward ? 0 : 1;
        n = -n;
    }
    for (int32_t i = 0; i < n; ++i) step = patrolStepOnce(path, length, step, forward);
    return step;
}

PadRecord* chrlvGetPatrolStepPad(ChrRecord* chr, int32_t n) {
    // Working on a copy lets callers look ahead or back without turning the chr round.
    uint8_t forward = chr->act_patrol.forward;
    return patrolPad(chr->act_patrol.path, chrlvPatrolCalculateStep(chr, &forward, n));
}

// An offset of 0 gives the pad of the stored step, which is the one being walked to and not the
// one after it.
PadRecord* chrlvGetNextPatrolStepPad(ChrRecord* chr) { return chrlvGetPatrolStepPad(chr, 0); }

PadRecord* chrlvSetNextActPatrolStepPadPos(ChrRecord* chr) {
    PadRecord* pad = chrlvGetNextPatrolStepPad(chr);
    if (pad) chrlvTravelAim(chr, &chr->act_patrol.travel, &pad->pos);
    return pad;
}

PadRecord* chrlvPatrolAdvanceStep(ChrRecord* chr) {
    PatrolAction& p = chr->act_patrol;
    // The new step must be stored before the aim is set, since the aim is looked up from p.step.
    p.step = chrlvPatrolCalculateStep(chr, &p.forward, 1);
    return chrlvSetNextActPatrolStepPadPos(chr);
}

// Gives the place along a magic segment without moving the prop, by blending from the prop's
// position to the aim. In any other mode the result is the prop's position.
void chrlvGetPatrolPercentOrPosition(ChrRecord* chr, Coord3d* out) {
    *out = chr->prop ? chr->prop->pos : Coord3d{};
    const TravelState* travel = travelOf(chr);
    if (!chr->prop || !travel || travel->mode != TRAVEL_MODE_MAGIC) return;
    Coord3d end{};
    if (isPatrol(chr)) {
        const PadRecord* pad = chrlvGetNextPatrolStepPad(chr);
        if (!pad) return;
        end = pad->pos;
    } else {
        StanTile* tile = nullptr;
        chrlvActGoposRelated(chr, &end, &tile);
    }
    // Covers a finished segment and one of length 0, which would otherwise divide by zero.
    if (!(travel->magictotal > travel->magicdone)) {
        *out = end;
        return;
    }
    // With 30 of 120 units done the share is 0.25. Height is blended by the same share, though
    // magictotal is measured on x and z alone.
    const float f = travel->magicdone / travel->magictotal;
    const Coord3d& from = chr->prop->pos;
    *out = {from.x + (end.x - from.x) * f, from.y + (end.y - from.y) * f, from.z + (end.z - from.z) * f};
}
