// chrlv_travel.cpp -- the travelling actions: going to a position over a route, patrolling and running
// to a point; the shared travel step (doors on the way, locomotion animation, turning), the arrival
// test, and magic travel for chrs nobody can see.
#include <cmath>
#include <cstdio>

#include "game/anim/anim.h"
#include "game/bg/bg.h"
#include "game/chr/chrlv_local.h"
#include "game/lv/lv.h"
#include "game/math/gmath.h"
#include "game/model/model.h"
#include "game/obj/obj.h"
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "game/random/random.h"
#include "game/setup/setup.h"
#include "game/stan/stan.h"
#include "game/waypoint/waypoint.h"
#include "platform/env/switches.h"
#include "platform/log/log_budget.h"
#include "game/chr/chr_local.h"

namespace {

// Moves chrs that walk a route, patrol or run to a point. The GOPOS and PATROL ticks first settle
// whether the chr is in magic mode. If so, magicTick adds up the distance it would have walked and
// places it at the end of the segment once that is covered; otherwise the tick picks an aim point
// and chrlvTravelTick handles detours, doors, turning and animation speed. RUNPOS only turns and
// tests for arrival. Each action keeps its own TravelState and hold-off time, and lastmoveok60
// tells all of them whether the chr is stuck.
constexpr float kArriveRadius = 30.0f;
// After this many ticks without a good move a GOPOS chr plots its course again, while a RUNPOS chr
// gives up and stands.
constexpr int32_t kStuckTicks = 60;
constexpr int32_t kMagicHoldOff = 180;
constexpr int32_t kCrowdLimit = 9; // more than this many chrs saw the player: GOPOS chrs stop
constexpr int32_t kDoorCheckEvery = 10;
constexpr float kDoorRangeSquared = 40000.0f; // 200 units
constexpr int32_t kDoorTypes = CDTYPE_CLOSED_DOORS | CDTYPE_AJAR_DOORS;
// A door with this bit in flags2 is not opened by a travelling chr, which goes on as if no door
// were there to wait for.
constexpr uint32_t kFlag2DoorIsObstacle = 0x20000000;
// The two masks differ in two bits: 0x0002 is tested only in a door way, 0x8000 only outside one.
constexpr int32_t kTypesInDoorWay = 0x001F, kTypesTravel = 0x801D;
constexpr int32_t kShortcutTypes = 0x0010;
constexpr float kShortcutWidth = 1.2f;
constexpr int32_t kMagicTypes = 0x001F;
constexpr float kMerge = 16.0f, kLocomotionSpeed = 0.5f;
constexpr int32_t kRouteSlots = 6;

// The values index the animation sets and the turning rates, so their order has to match those
// tables.
enum Speed : int32_t { kWalk = 0, kRun = 1, kSprint = 2 };

// Locomotion sets by speed: with one two-handed weapon, male bodies otherwise, female bodies otherwise.
constexpr uint32_t kTwoHanded[3] = {0x4018, 0x40D4, 0x4070};
constexpr uint32_t kMale[3] = {0x8204, 0x777C, 0x77D4};
// Male and female bodies share the sprint 0x77D4, so nine table entries need only eight labels,
// and a sprinting female is traced as sprinting_1h.
constexpr uint32_t kFemale[3] = {0x84C4, 0x8520, 0x77D4};
constexpr uint32_t kWalking = kTwoHanded[kWalk], kWalkingUa = kMale[kWalk];
constexpr uint32_t kRunning = kTwoHanded[kRun], kRunning1h = kMale[kRun];

struct Locomotion {
    uint32_t anim;
    const char* label;
};
// Also decides whether a chr needs its locomotion restarted: restartLocomotion leaves a model
// alone when it plays one of these. An animation added to the sets above but not here would be
// started over on each door check.
constexpr Locomotion kLocomotion[] = {
    {0x4018, "walking"},    {0x40D4, "running"},   {0x4070, "sprinting"}, {0x8204, "walking_ua"},
    {0x777C, "running_1h"}, {0x77D4, "sprinting_1h"}, {0x84C4, "walking_f"}, {0x8520, "running_f"},
};

// Turning rates by speed type: acceleration, then the maximum below 22.5 degrees, below 72 degrees, beyond.
struct TurnRates {
    float accel, slow, middle, fast;
};
constexpr TurnRates kTurnRates[3] = {
    {0.0098174773f, 0.0098174773f, 0.049087387f, 0.12566371f},
    {0.014959966f, 0.019634955f, 0.098174773f, 0.19634955f},
    {0.014959966f, 0.29919931f, 0.29919931f, 0.29919931f},
};
constexpr float kTurnSlowBelow = 0.39269909f, kTurnMiddleBelow = 1.2566371f;

LogBudget s_goposTickLines{LogArea::Game, "gopos_tick", 30};
LogBudget s_travelAnimLines{LogArea::Game, "travel_anim", 10};
LogBudget s_travelSpeedLines{LogArea::Game, "travel_speed", 10};
LogBudget s_goposBlockedLines{LogArea::Game, "gopos_blocked", 20};

bool isAction(const ChrRecord* chr, ChrAction a) { return chr->action == uint8_t(a); }

bool textSet(const char* t) { return t && *t; }

struct Hands {
    int32_t count;
    int32_t single; // the hand of the only weapon, -1 otherwise
    bool twoHanded; // exactly one weapon, and it needs both hands
};

Hands handsOf(ChrRecord* chr) {
    PropRecord* w[2] = {chrGetEquippedWeaponProp(chr, 0), chrGetEquippedWeaponProp(chr, 1)};
    Hands h{(w[0] ? 1 : 0) + (w[1] ? 1 : 0), -1, false};
    // With no weapon or two, single stays -1 and twoHanded false, so callers use the body's own
    // set.
    if (h.count == 1) {
        h.single = w[0] ? 0 : 1;
        h.twoHanded = !weaponIsOneHanded(w[h.single]);
    }
    return h;
}

int32_t bodyIsMale(const ChrRecord* chr) {
    // A body number outside the table counts as male, which also keeps the index in range.
    return chr->bodynum >= 0 && chr->bodynum < CHR_MODEL_ROWS ? c_item_entries[chr->bodynum].male : 1;
}

const char* locomotionLabel(ChrRecord* chr) {
    for (const Locomotion& l : kLocomotion)
        if (chrlvModelPlays(chr, l.anim)) return l.label;
    return nullptr;
}

Waypoint* routeEntry(const GoPosAction& g, int32_t index) {
    // An index outside 0 to 5 reads as null, just like the end of a route, so callers may look one
    // or two entries ahead without a check of their own.
    return index >= 0 && index < kRouteSlots ? g.route[index] : nullptr;
}

bool arrived(const ChrRecord* chr, const Coord3d& target, float radius) {
    // Tests the whole move from the previous position to the current one, so a chr that passes the
    // target between two ticks still arrives.
    return chrlvIsArrivingLaterallyAtPos(&chr->prevpos, &chr->prop->pos, &target, radius) != 0;
}

// Rooms of the chr's own prop (its standing tile's when the list is empty) that are drawn this frame.
bool ownRoomsRendered(const PropRecord* prop) {
    // A first entry of 255 means an empty list; without a floor tile the answer is then false.
    if (prop->rooms[0] == 255) return prop->floorTile && getROOMID_isRendered(prop->floorTile->room);
    for (int i = 0; i < 4 && prop->rooms[i] != 255; ++i)
        if (getROOMID_isRendered(prop->rooms[i])) return true;
    return false;
}

void traceGoposTick(ChrRecord* chr) {
    // Only chr number 0 is traced. The budget is asked last, so other chrs do not use it up.
    if (chr->chrnum != 0 || !chrlvMoveTraceOn() || !s_goposTickLines.take()) return;
    const GoPosAction& g = chr->act_gopos;
    const Coord3d& p = chr->prop->pos;
    std::fprintf(stderr,
                 "[GOPOS_TICK] chrnum=%d age=%d mode=%d curindex=%d pos=(%.1f,%.1f,%.1f) target=(%.1f,%.1f,%.1f) "
                 "lastmoveok60=%d g_GlobalTimer=%d unk9c=%d flags=0x%X onscreen=%d\n",
                 chr->chrnum, g.travel.age, g.travel.mode, g.routeindex, p.x, p.y, p.z, g.targetpos.x, g.targetpos.y,
                 g.targetpos.z, chr->lastmoveok60, g_GlobalTimer, g.magicholdoff60, unsigned(chr->prop->flags),
                 (chr->prop->flags & PROPFLAG_ONSCREEN) ? 1 : 0);
    std::fflush(stderr);
}

void traceTravelAnim(ChrRecord* chr, const PropRecord* door) {
    if (!textSet(sw::HALVO_TRACE_TRAVEL_ANIM.text()) && !chrlvMoveTraceOn()) return;
    if (!s_travelAnimLines.take()) return;
    const AnimHeader* anim = chr->model ? chr->model->anim : nullptr;
    const AnimHeader* idleUa = chrlvAnim(CHR_ANIM_IDLE);
    const AnimHeader* idle = chrlvAnim(CHR_ANIM_IDLE_RIFLE);
    // A match of 1 marks a chr that should be travelling while its model still plays an idle
    // animation.
    const int32_t match = anim && (anim == idleUa || anim == idle) ? 1 : 0;
    const int32_t age = isAction(chr, ChrAction::GOPOS)    ? chr->act_gopos.travel.age
                        : isAction(chr, ChrAction::PATROL) ? chr->act_patrol.travel.age
                                                           : -1;
    std::fprintf(stderr, "[TRAVEL_ANIM] chr=%p chrnum=%d anim=%p idle_ua=%p idle=%p match=%d action=%d age=%d door=%p\n",
                 static_cast<void*>(chr), chr->chrnum, static_cast<const void*>(anim),
                 static_cast<const void*>(idleUa), static_cast<const void*>(idle), match, chr->action, age,
                 static_cast<const void*>(door));
    std::fflush(stderr);
}

void traceTravelSpeed(ChrRecord* chr) {
    if (!sw::HALVO_DEBUG.present() || !s_travelSpeedLines.take()) return;
    const char* label = locomotionLabel(chr);
    std::fprintf(stderr, "[TRAVEL_SPEED] chrnum=%d unk59=%d anim=%s looping=%d\n", chr->chrnum,
                 int32_t(chr->act_gopos.speed), label ? label : "???", chr->model ? chr->model->looping : 0);
    std::fflush(stderr);
}

void startLocomotion(ChrRecord* chr, uint32_t offset, int32_t mirror, float speed) {
    if (!chr->model) return;
    // When the animation is not available the old one simply plays on.
    if (AnimHeader* anim = chrlvAnim(offset)) modelSetAnimation(chr->model, anim, mirror, 0.0f, speed, kMerge);
}

// The locomotion animation of the action, when the model plays something else.
void restartLocomotion(ChrRecord* chr) {
    // A null label means that the model plays no locomotion animation, such as the idle one taken
    // up while waiting for a door.
    if (locomotionLabel(chr)) return;
    if (isAction(chr, ChrAction::PATROL)) {
        chrlvWalkingAnimationRelated(chr);
    } else if (isAction(chr, ChrAction::GOPOS)) {
        // This picks by speed but does not loop, so looping is set separately; the patrol call
        // above does both.
        get_sound_at_range(chr, chr->act_gopos.speed, bodyIsMale(chr));
        if (chr->model) modelSetAnimLooping(chr->model, 0.0f, kMerge);
    } else {
        get_sound_at_range(chr, isAction(chr, ChrAction::RUNPOS) ? kRun : kWalk, bodyIsMale(chr));
    }
}

// Every tenth tick: a closed or moving door within reach on the way is opened toward the far side, and
// a chr not in its way waits before it; otherwise the locomotion animation is kept going.
void doorStep(ChrRecord* chr, TravelState* travel) {
    PropRecord* prop = chr->prop;
    // The line runs to the steering point, not to the final target, so a door on a detour is found
    // as well.
    PropRecord* door = stanFindFirstPropOnLine(prop->floorTile, prop->pos.x, prop->pos.z, travel->steer.x,
                                               travel->steer.z, kDoorTypes);
    bool counted = false;
    if (door && door->type == kPropDoor && door->record) {
        auto* obj = static_cast<DoorObject*>(door->record);
        const float dx = door->pos.x - prop->pos.x, dy = door->pos.y - prop->pos.y, dz = door->pos.z - prop->pos.z;
        // A door 120 units away in x and 150 in z gives 14400 + 22500 = 36900, which is within
        // reach of 40000.
        counted = !(obj->base.flags2 & kFlag2DoorIsObstacle) && dx * dx + dy * dy + dz * dz < kDoorRangeSquared;
        if (counted) {
            if (isAction(chr, ChrAction::GOPOS)) chr->act_gopos.replottimer = 0;
            doorsChooseSwingDirection(prop, obj);
            doorActivate(obj, 1);
            // A chr already in the door way does not stop; it drops through to the locomotion
            // below and walks on.
            if (!(chr->hidden & ChrHiddenFlag::IN_DOOR_WAY)) {
                // Started only when neither idle animation plays, since repeated door checks would
                // otherwise set it back to its beginning.
                if (!chrlvModelPlays(chr, CHR_ANIM_IDLE) && !chrlvModelPlays(chr, CHR_ANIM_IDLE_RIFLE))
                    chrlvIdleAnimationRelated(chr, kMerge);
                // Waiting counts as a good move. Without this a chr held up for more than 60 ticks
                // would be taken as stuck and would plot its course again.
                chr->lastmoveok60 = g_GlobalTimer;
                return;
            }
        }
    }
    traceTravelAnim(chr, door);
    restartLocomotion(chr);
    // The flag is kept while a door still counts and is dropped at the first check that finds
    // none; chrlvTravelTick chooses its collision types by it.
    if (!counted) chr->hidden &= uint16_t(~ChrHiddenFlag::IN_DOOR_WAY);
}

// ---- Magic travel ----

// The aim point of a travelling chr and its tile; false when a patrol has no usable step.
bool aimPoint(ChrRecord* chr, Coord3d* point, StanTile** tile) {
    if (isAction(chr, ChrAction::GOPOS)) {
        chrlvActGoposRelated(chr, point, tile);
        return true;
    }
    // Any action other than GOPOS is treated as a patrol here, so callers must be in one of the
    // two.
    PadRecord* pad = chrlvGetNextPatrolStepPad(chr);
    if (!pad) return false;
    *point = pad->pos;
    *tile = pad->stan;
    return true;
}

int32_t* magicHoldOff(ChrRecord* chr) {
    if (isAction(chr, ChrAction::GOPOS)) return &chr->act_gopos.magicholdoff60;
    if (isAction(chr, ChrAction::PATROL)) return &chr->act_patrol.magicholdoff60;
    return nullptr;
}

// Not within the hold-off that follows leaving magic mode.
bool magicAllowed(int32_t holdoff) { return holdoff + kMagicHoldOff < g_GlobalTimer; }

// A tick in magic mode: go on with the magic step, or leave magic mode when the chr may be seen.
// `started` is set when this tick's own entry test began the segment.
void magicTick(ChrRecord* chr, TravelState* travel, bool started) {
    Coord3d aim{};
    StanTile* aimTile = nullptr;
    // A patrol without a next pad does nothing this tick and stays in magic mode.
    if (!aimPoint(chr, &aim, &aimTile)) return;
    const bool gopos = isAction(chr, ChrAction::GOPOS);
    const int32_t onscreen = (chr->prop->flags & PROPFLAG_ONSCREEN) ? 1 : 0;
    const int32_t unrendered = chrlvStanRoomRelated(chr, &aim, aimTile);
    pcChrlvTraceMagicTravel(gopos ? "gopos" : "patrol", chr, started ? 1 : 0, onscreen, unrendered, chr->prop);
    // Lets an off-screen chr go on in magic mode while the player's viewMode is 1, even when the
    // room test says the way may be seen.
    const bool frozenView = (chr->hidden & ChrHiddenFlag::ACTIVE_LAST_FRAME) && g_CurrentPlayer &&
                            g_CurrentPlayer->viewMode == 1;
    // A segment begun this tick is not left again in the same tick, since the caller has just made
    // its own entry test. Leaving stamps the hold-off, whose pointer is valid because the action
    // is GOPOS or PATROL here.
    if (!started && (onscreen || !(unrendered || frozenView))) {
        *magicHoldOff(chr) = g_GlobalTimer;
        // Ordinary travel takes over the point the magic segment was heading for.
        chrlvTravelAim(chr, travel, &aim);
        return;
    }
    // The stride of a patrol is fixed to one root speed, while that of a GOPOS chr is worked out
    // from the chr.
    const float stride = gopos ? chrlvModelScaleAnimationRelated(chr) : chrAnimRootSpeed1;
    chrlvTravelTickMagic(chr, travel, stride, &aim, aimTile);
}

// A shortcut along the route: the chr sees and fits through to the point.
bool shortcutClear(ChrRecord* chr, const Coord3d& point, StanTile* tile) {
    PropRecord* prop = chr->prop;
    // The thin line must reach the point's tile first; only then is a corridor of 1.2 times the
    // chr's width tested, so a gap it can see through but not fit through is refused.
    return chrlvLineClearToTile(chr, &prop->pos, prop->floorTile, &point, tile, kShortcutTypes) &&
           chrlvWideLineClear(chr, &prop->pos, prop->floorTile, &point, kShortcutWidth * chr->width, kShortcutTypes);
}

// The route entry's pad, or the target when the entry is null.
void entryOrTarget(ChrRecord* chr, int32_t index, Coord3d* point, StanTile** tile) {
    const GoPosAction& g = chr->act_gopos;
    // Covers an index beyond the route as well, which is how a shortcut can lead straight to the
    // target.
    if (const PadRecord* pad = chrlvWaypointPad(routeEntry(g, index))) {
        *point = pad->pos;
        *tile = pad->stan;
    } else {
        *point = g.targetpos;
        *tile = g.targettile;
    }
}

void goposShortcuts(ChrRecord* chr) {
    GoPosAction& g = chr->act_gopos;
    // Past the last entry the target is the aim already: nothing lies beyond it to cut to.
    if (!routeEntry(g, g.routeindex)) return;
    Coord3d point{};
    StanTile* tile = nullptr;
    // The two tests fall on different ticks. With routeindex 2, age 20 tries entry 3 and age 25
    // tries entry 4.
    const int32_t phase = g.travel.age % 10;
    if (phase == 0) {
        entryOrTarget(chr, g.routeindex + 1, &point, &tile);
        if (shortcutClear(chr, point, tile)) chrlvActGoposIncCurIndex(chr);
    } else if (phase == 5 && routeEntry(g, g.routeindex + 1)) {
        // When the next entry is the last, two ahead is null and the target itself is tested.
        entryOrTarget(chr, g.routeindex + 2, &point, &tile);
        if (shortcutClear(chr, point, tile)) {
            chrlvActGoposIncCurIndex(chr);
            chrlvActGoposIncCurIndex(chr);
        }
    }
}

} // namespace

// ---- Arrival and turning ----

int32_t chrlvIsArrivingLaterallyAtPos(const Coord3d* from, const Coord3d* to, const Coord3d* target, float radius) {
    const float r = radius;
    // Quick rejection: a move with both ends on the same outer side of the square around the
    // target cannot have touched the circle inside it.
    if ((from->x <= target->x - r && to->x <= target->x - r) || (from->x >= target->x + r && to->x >= target->x + r))
        return 0;
    if ((from->z <= target->z - r && to->z <= target->z - r) || (from->z >= target->z + r && to->z >= target->z + r))
        return 0;
    const float tx = target->x - from->x, tz = target->z - from->z;
    const float mx = to->x - from->x, mz = to->z - from->z;
    const float distSq = tx * tx + tz * tz;
    // A chr that did not move has no direction, so only its distance counts.
    if (mx == 0.0f && mz == 0.0f) return r * r >= distSq ? 1 : 0;
    // Asks whether the line of movement passes within radius of the target, height ignored. A move
    // of (40, 0) toward a target at (50, 20) with radius 30 gives a = 2000; 4000000 is at least
    // (2900 - 900) * 1600 = 3200000, so it arrives. Requiring a positive value rules out a move
    // away from the target.
    const float a = mx * tx + mz * tz;
    return a > 0.0f && a * a >= (distSq - r * r) * (mx * mx + mz * mz) ? 1 : 0;
}

// Turns the model toward the point for one tick and returns 1 once it faces it. The caller keeps
// turnspeed between ticks, so a turn speeds up gradually.
int32_t chrlvApplySpeed(ChrRecord* chr, const Coord3d* point, int32_t speedType, float* turnspeed) {
    if (!chr->model || !chr->prop) return 0;
    const TurnRates& t = kTurnRates[speedType < kWalk ? kWalk : speedType > kSprint ? kSprint : speedType];
    const float target = gmath::atan2f(point->x - chr->prop->pos.x, point->z - chr->prop->pos.z);
    float yaw = getsubroty(chr->model);
    float d = std::fabs(target - yaw);
    // Takes the shorter way round: a target of 0.2 and a yaw of 6.0 differ by 5.8, which becomes
    // about 0.48.
    if (d > gmath::kPi) d = gmath::kTwoPi - d;
    const float p = chr->model->playSpeed;
    // A running chr 0.5 radians off falls in the middle band and turns at most 0.098 a tick. All
    // rates are scaled by the play speed, so a slower animation also turns more slowly.
    const float maxSpeed = d < kTurnSlowBelow ? t.slow : d < kTurnMiddleBelow ? t.middle : t.fast;
    const int32_t ticks =
        chrobjCallsApplySpeed(&yaw, target, turnspeed, t.accel * p, 2.0f * t.accel * p, maxSpeed * p);
    setsubroty(chr->model, yaw);
    // The easing stops early only when it reached the target.
    if (yaw == target || ticks < g_ClockTimer) {
        *turnspeed = 0.0f;
        // The turn speed was set to zero just before, so the next turn starts from rest.
        return 1;
    }
    return 0;
}

// ---- Locomotion animations ----

void get_sound_at_range(ChrRecord* chr, int32_t speed, int32_t male) {
    // Picks and starts a locomotion animation; no sound is played. Speeds outside walk to sprint
    // are pulled to the nearest one to keep the table index valid.
    const int32_t s = speed < kWalk ? kWalk : speed > kSprint ? kSprint : speed;
    const Hands h = handsOf(chr);
    if (h.twoHanded) {
        startLocomotion(chr, kTwoHanded[s], h.single == 1, kLocomotionSpeed);
        return;
    }
    // A single weapon decides the mirroring by its hand; with none or two the side is random.
    const int32_t mirror = h.count == 1 ? (h.single == 1 ? 1 : 0) : int32_t(randomGetNext() & 1);
    startLocomotion(chr, male ? kMale[s] : kFemale[s], mirror, kLocomotionSpeed);
}

void play_hit_soundeffect_and_proper_volume(ChrRecord* chr) {
    // Starts the locomotion that fits the current action: a GOPOS chr uses its stored speed,
    // RUNPOS runs, anything else walks.
    const int32_t speed = isAction(chr, ChrAction::GOPOS)    ? int32_t(chr->act_gopos.speed)
                          : isAction(chr, ChrAction::RUNPOS) ? int32_t(kRun)
                                                             : int32_t(kWalk);
    get_sound_at_range(chr, speed, bodyIsMale(chr));
}

void chrlvWalkingAnimationRelated(ChrRecord* chr) {
    if (!chr->model) return;
    const Hands h = handsOf(chr);
    const int32_t mirror = h.single == 1 ? 1 : 0;
    if (h.twoHanded) {
        // Two-handed walking already has the reference pace, so its speed is not scaled.
        startLocomotion(chr, kWalking, mirror, kLocomotionSpeed);
    } else {
        // Played at the two-handed walk's pace; a stride the boot could not measure keeps the plain speed.
        const float speed = chrAnimRootSpeed4 > 0.0f ? kLocomotionSpeed * chrAnimRootSpeed1 / chrAnimRootSpeed4
                                                     : kLocomotionSpeed;
        // With root speeds of 12 and 10, for example, the play speed would be 0.5 * 12 / 10 = 0.6.
        startLocomotion(chr, kWalkingUa, mirror, speed);
    }
    modelSetAnimLooping(chr->model, 0.0f, kMerge);
}

// ---- The travel step ----

void chrlvTravelTick(ChrRecord* chr, const Coord3d* point, StanTile* tile, TravelState* travel) {
    (void)tile;
    if (!chr->prop || !chr->model) return;
    const int32_t types = (chr->hidden & ChrHiddenFlag::IN_DOOR_WAY) ? kTypesInDoorWay : kTypesTravel;
    // Modes above 5 skip the detour step and keep the detour point they have.
    if (travel->mode <= 5) chrlvTravelDetourStep(chr, travel, point, types);
    // Has to come before the door check, which looks along the line to the steering point. A
    // locked steer keeps its old point.
    if (!travel->steerlocked) travel->steer = travel->detour;
    // The age is raised by the action's tick before this call, so the check falls on ages 10, 20
    // and so on.
    if (travel->age % kDoorCheckEvery == 0) doorStep(chr, travel);

    if (isAction(chr, ChrAction::PATROL)) {
        chrlvApplySpeed(chr, &travel->steer, kWalk, &chr->act_patrol.turnspeed);
        return;
    }
    // Only a GOPOS chr has a speed and turn speed of its own to turn with.
    if (!isAction(chr, ChrAction::GOPOS)) return;
    GoPosAction& g = chr->act_gopos;
    traceTravelSpeed(chr);
    // The call returns 1 when the chr faces the point, so turning stays true while some of the
    // turn is left.
    const bool turning = !chrlvApplySpeed(chr, &travel->steer, g.speed, &g.turnspeed);
    // Runs and sprints play slower while the chr still turns; a walk keeps its speed.
    if (g.speed == kSprint)
        modelSetAnimSpeed(chr->model,
                          turning ? 0.25f : (chr->chrflags & ChrFlag::FASTER_SPRINT) ? 0.65f : 0.5f, 0.0f);
    else if (g.speed == kRun)
        modelSetAnimSpeed(chr->model, turning ? 0.4f : 0.5f, 0.0f);
}

// ---- GOPOS ----

void chrlvTickGoPos(ChrRecord* chr) {
    if (!chr->prop || !chr->model) return;
    GoPosAction& g = chr->act_gopos;
    TravelState& travel = g.travel;
    ++travel.age;
    chr->lastwalk60 = g_GlobalTimer;
    traceGoposTick(chr);

    if (g_GlobalTimer - chr->lastmoveok60 > kStuckTicks) {
        // Copied because plotting a course writes the very action that holds the target.
        const Coord3d target = g.targetpos;
        plot_course_for_actor(chr, &target, g.targettile, g.speed);
    }

    bool magic = travel.mode == TRAVEL_MODE_MAGIC, started = false;
    if (!magic) {
        chrlvPlotCourseRelated(chr);
        // Read again, since the call above may have put the chr in magic mode itself.
        magic = travel.mode == TRAVEL_MODE_MAGIC;
        if (!magic && magicAllowed(g.magicholdoff60)) {
            Coord3d aim{};
            StanTile* aimTile = nullptr;
            chrlvActGoposRelated(chr, &aim, &aimTile);
            if (chrlvStanRoomRelated(chr, &aim, aimTile)) {
                // Measures the segment from the chr to its aim point, the distance that magicTick
                // then works off.
                chrlvSetGoposSegDistTotal(chr, &travel, &aim);
                magic = started = true;
            }
        }
    }

    if (g_SeenTavoRecentlyGuardCount > kCrowdLimit) {
        if (s_goposBlockedLines.take()) {
            std::fprintf(stderr, "[GOPOS_BLOCKED] chrnum=%d seenCount=%d >= 10 -> forcing kneel, aborting movement\n",
                         chr->chrnum, g_SeenTavoRecentlyGuardCount);
            std::fflush(stderr);
        }
        // Rest reuses the storage that g and travel refer to, so the tick has to end here.
        chrlvBackToRest(chr, 1);
        return;
    }

    if (magic) {
        magicTick(chr, &travel, started);
        return;
    }

    // Past the last entry the chr heads for the target itself, and only here can the ordinary walk
    // end the action.
    if (!routeEntry(g, g.routeindex)) {
        if (arrived(chr, g.targetpos, kArriveRadius)) {
            chrlvBackToRest(chr, 1);
            return;
        }
        const Coord3d target = g.targetpos;
        chrlvTravelTick(chr, &target, g.targettile, &travel);
        return;
    }
    if (const PadRecord* pad = chrlvWaypointPad(routeEntry(g, g.routeindex)); pad && arrived(chr, pad->pos, kArriveRadius))
        chrlvActGoposIncCurIndex(chr);
    // Runs after the arrival step, so one tick can both finish an entry and cut past the next:
    // index 1 becomes 2 on arrival and 3 by a shortcut.
    goposShortcuts(chr);
    Coord3d aim{};
    StanTile* aimTile = nullptr;
    // The aim is fetched only now, after the index has settled, so the chr does not steer for an
    // entry it has just passed.
    chrlvActGoposRelated(chr, &aim, &aimTile);
    chrlvTravelTick(chr, &aim, aimTile, &travel);
}

// ---- PATROL ----

void chrlvTickPatrol(ChrRecord* chr) {
    if (!chr->prop || !chr->model) return;
    PatrolAction& p = chr->act_patrol;
    // May be null. In magic mode that is left to magicTick, which looks the pad up again.
    PadRecord* pad = chrlvGetNextPatrolStepPad(chr);
    ++p.travel.age;
    chr->lastwalk60 = g_GlobalTimer;
    if (chr->model->anim && !chr->model->looping) modelSetAnimLooping(chr->model, 0.0f, kMerge);

    if (p.travel.mode == TRAVEL_MODE_MAGIC) {
        magicTick(chr, &p.travel, false);
        return;
    }
    if (!pad) return;
    // Entry needs three things: the hold-off is over, the way to the pad passes the room test, and
    // none of the chr's own rooms is drawn.
    if (magicAllowed(p.magicholdoff60) && chrlvStanRoomRelatedPad(chr, pad) && !ownRoomsRendered(chr->prop)) {
        chrlvSetGoposSegDistTotal(chr, &p.travel, &pad->pos);
        magicTick(chr, &p.travel, true);
        return;
    }
    // The advance may give no further pad, in which case the chr takes no step this tick.
    if (arrived(chr, pad->pos, kArriveRadius)) pad = chrlvPatrolAdvanceStep(chr);
    if (pad) chrlvTravelTick(chr, &pad->pos, pad->stan, &p.travel);
}

// ---- RUNPOS ----

void chrlvTickRunPos(ChrRecord* chr) {
    if (!chr->prop || !chr->model) return;
    RunPosAction& r = chr->act_runpos;
    chr->lastwalk60 = g_GlobalTimer;
    // The run ends at whichever comes first: a moveresult of 1, more than 60 ticks without a good
    // move, or arrival.
    if (chr->moveresult == 1 || g_GlobalTimer - chr->lastmoveok60 > kStuckTicks ||
        arrived(chr, r.targetpos, r.arrivedist)) {
        // Run the stride out to a foot fall before standing.
        if (const AnimHeader* anim = chr->model->anim) {
            const float n = float(anim->frameCount);
            float f = objecthandlerGetModelField28(chr->model);
            // A negative frame is moved into the range of the animation before the halves are
            // compared.
            if (f < 0.0f) f += n;
            // Plays on to the middle or the end, whichever is next: of 30 frames, frame 10 goes to
            // 15 and frame 20 to 30.
            modelSetAnimSpeedToReachFrame(chr->model, f > n / 2.0f ? n : n / 2.0f, kMerge);
        }
        chrlvBackToRest(chr, 1);
        return;
    }
    chrlvApplySpeed(chr, &r.targetpos, kRun, &r.turnspeed);
    if (r.growdelay > 0) {
        r.growdelay -= g_ClockTimer;
    } else {
        const float stride = chrlvModelPlays(chr, kRunning1h) ? chrAnimRootSpeed5 : chrAnimRootSpeed2;
        // Once the delay has run out the arrival circle grows by the distance a stride covers, so
        // a chr that keeps missing the point still comes to an end. A speed of 0.5 with a stride
        // of 10 adds 5 units a tick.
        r.arrivedist += modelGetAbsAnimSpeed(chr->model) * g_GlobalTimerDelta * stride;
    }
}

// ---- Magic travel ----

void chrlvTravelTickMagic(ChrRecord* chr, TravelState* travel, float stride, const Coord3d* end, StanTile* tile) {
    chr->moveresult = 0;
    // Counts as a good move, although the chr stands still in the world until its segment is done,
    // so the stuck test does not fire.
    chr->lastmoveok60 = g_GlobalTimer;
    // With a stride of 10 at speed 0.5, a segment of 300 units takes 60 ticks of length 1.
    travel->magicdone += modelGetAbsAnimSpeed(chr->model) * stride * g_GlobalTimerDelta;
    if (travel->magicdone < travel->magictotal) return;

    PropRecord* prop = chr->prop;
    // Both ways out below have to set this back to 1.
    chrSetMoving(chr, 0);
    // The volume test gets its own copy to change, as the chr test still needs the tile that was
    // passed in.
    StanTile* reached = tile;
    const bool clear = stanTestVolume(&reached, end->x, end->z, chr->width, kMagicTypes, 0.0f, 1.0f) < 0 &&
                       chrlvPointClearOfChrs(end, tile);
    if (!clear) {
        // Walk on from here: no teleport into an occupied or walled-in spot.
        travel->magicdone = travel->magictotal;
        // Stamped so that magic travel is not entered again at once toward the same blocked spot.
        if (int32_t* holdoff = magicHoldOff(chr)) *holdoff = g_GlobalTimer;
        chrlvTravelAim(chr, travel, end);
        chrSetMoving(chr, 1);
        return;
    }

    const Coord3d at = *end;
    // Tile and position change together, then the model and its ground follow, and the rooms come
    // last because they depend on the new position.
    prop->floorTile = reached;
    prop->pos = at;
    chr->chrflags |= ChrFlag::SNAP_TO_FLOOR;
    setsuboffset(chr->model, &at);
    Coord3d to = at;
    chrRootMoveCallback(chr->model, &at, &to, &chr->ground);
    chrUpdatePropRooms(prop);

    if (isAction(chr, ChrAction::PATROL)) {
        // The next segment starts from the new position at once, so a patrol nobody sees goes on
        // from pad to pad.
        if (PadRecord* pad = chrlvPatrolAdvanceStep(chr)) chrlvSetGoposSegDistTotal(chr, travel, &pad->pos);
    } else if (isAction(chr, ChrAction::GOPOS)) {
        GoPosAction& g = chr->act_gopos;
        if (!routeEntry(g, g.routeindex)) {
            // Turns the chr along the last leg, from the entry before the target to where it now
            // stands, as if it had walked in.
            if (g.routeindex > 0)
                if (const PadRecord* prev = chrlvWaypointPad(routeEntry(g, g.routeindex - 1)))
                    setsubroty(chr->model, gmath::atan2f(at.x - prev->pos.x, at.z - prev->pos.z));
            chrlvBackToRest(chr, 1);
        } else {
            // The index moves on first, so that the new segment is measured to the following aim
            // and not to the point just reached.
            chrlvActGoposIncCurIndex(chr);
            Coord3d aim{};
            StanTile* aimTile = nullptr;
            chrlvActGoposRelated(chr, &aim, &aimTile);
            chrlvSetGoposSegDistTotal(chr, travel, &aim);
        }
    }
    chrSetMoving(chr, 1);
}
