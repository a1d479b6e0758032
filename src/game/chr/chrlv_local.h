// chrlv_local.h -- shared by the action code of the character module: the ticks of the standing,
// attacking and travelling actions the dispatcher calls, and the reset every starter begins with.
#pragma once
#include "game/chr/chr.h"

struct AnimHeader;

// The animations of the actions, by table offset.
inline constexpr uint32_t CHR_ANIM_IDLE_RIFLE = 0x1C;
inline constexpr uint32_t CHR_ANIM_IDLE = 0x8194;
inline constexpr uint32_t CHR_ANIM_KNEEL = 0x6C18;
inline constexpr uint32_t CHR_ANIM_KNEEL_RIFLE = 0xB84;
inline constexpr uint32_t CHR_ANIM_ALARM = 0x5744;
inline constexpr uint32_t CHR_ANIM_THROW = 0x5964;
inline constexpr uint32_t CHR_ANIM_SPOT = 0x5D10;
inline constexpr uint32_t CHR_ANIM_SURPRISED = 0x4384; // also hands raised in place
inline constexpr uint32_t CHR_ANIM_BACK_AWAY = 0x4504; // backing away with raised hands
inline constexpr uint32_t CHR_ANIM_FLUSTERED = 0x5EF0;
inline constexpr uint32_t CHR_ANIM_STAGGER = 0x2F94;
inline constexpr uint32_t CHR_ANIM_SIDESTEP_A = 0x54A0;
inline constexpr uint32_t CHR_ANIM_SIDESTEP_B = 0x5554;
inline constexpr uint32_t CHR_ANIM_SIDESTEP_UNARMED = 0x3D9C;
inline constexpr uint32_t CHR_ANIM_JUMP_A = 0x4A40;
inline constexpr uint32_t CHR_ANIM_JUMP_B = 0x47BC;
inline constexpr uint32_t CHR_ANIM_RUN_RIFLE = 0x40D4;
inline constexpr uint32_t CHR_ANIM_RUN = 0x777C;
inline constexpr uint32_t CHR_ANIM_FALL_FORWARD = 0x540C; // a death or hit that goes on with the fall below
inline constexpr uint32_t CHR_ANIM_FALL_DOWN = 0x5684;
inline constexpr uint32_t CHR_ANIM_INTRO = 0x6254;
inline constexpr uint32_t CHR_ANIM_WITH_SOUND = 0xB9A8; // plays sound 257 at frame 42

// Ticks of STAND, ATTACK, ATTACKWALK, ATTACKROLL, THROWGRENADE, RUNPOS, PATROL and GOPOS.
void chrlvTickStand(ChrRecord* chr);
void chrlvTickAttack(ChrRecord* chr);
void chrlvTickAttackWalk(ChrRecord* chr);
void chrlvTickAttackRoll(ChrRecord* chr);
void chrlvTickThrowGrenade(ChrRecord* chr);
void chrlvTickRunPos(ChrRecord* chr);
void chrlvTickPatrol(ChrRecord* chr);
void chrlvTickGoPos(ChrRecord* chr);

// Hides both hands' gunfire and drops the aim: `aimblendcount` 10, the target angles 0.
void chrlvResetAim(ChrRecord* chr);
// The animation at a table offset, null (with one line) when the table has no header there.
AnimHeader* chrlvAnim(uint32_t offset);
// Whether the model plays the animation at that offset.
bool chrlvModelPlays(ChrRecord* chr, uint32_t offset);
// Whether the model's animation has reached its end frame.
bool chrlvAnimEnded(ChrRecord* chr);

// ---- Travel ----
// Starts the locomotion animation for a speed (0 walk, 1 run, 2 sprint) and the patrol walk; the second
// takes the speed from the action and the male flag from the body row.
void get_sound_at_range(ChrRecord* chr, int32_t speed, int32_t male);
void play_hit_soundeffect_and_proper_volume(ChrRecord* chr);
void chrlvWalkingAnimationRelated(ChrRecord* chr);
// Eases the chr's yaw toward the point at the speed type's rates (0 walk, 1 run, 2 sprint) times the
// model's play speed; 1 when it faces the point.
int32_t chrlvApplySpeed(ChrRecord* chr, const Coord3d* point, int32_t speedType, float* turnspeed);
// One travel step toward the point: the corner search, the door on the way, the locomotion animation and
// the turn toward the steering point.
void chrlvTravelTick(ChrRecord* chr, const Coord3d* point, StanTile* tile, TravelState* travel);
// One step of magic travel toward the end point: the distance counter, then the arrival when the spot is
// free.
void chrlvTravelTickMagic(ChrRecord* chr, TravelState* travel, float stride, const Coord3d* end, StanTile* tile);
// The pad a waypoint stands on, null when it names none of the setup's pads.
PadRecord* chrlvWaypointPad(const Waypoint* waypoint);
// Aims the travel state at a point: mode 0, no detour, no attempts (a GOPOS chr's replot timer too).
void chrlvTravelAim(ChrRecord* chr, TravelState* travel, const Coord3d* point);
// Collision types of the corner search's own tests: tiles and objects of flag 0x800.
inline constexpr int32_t CHR_TRAVEL_CORNER_TYPES = 0x0010;

// ---- Finding a way around obstacles (tests in the floor plane at the chr's height band) ----
// One line test; 0 also when it ends on another tile than `endTile` (when given).
int32_t chrlvLineClearToTile(ChrRecord* chr, const Coord3d* from, StanTile* fromTile, const Coord3d* to,
                             StanTile* endTile, int32_t types);
int32_t chrlvTwoLegLineClear(ChrRecord* chr, const Coord3d* from, StanTile* fromTile, const Coord3d* middle,
                             const Coord3d* to, StanTile* endTile, int32_t types);
// Four line tests along both sides of a corridor of half width w; 1 when from equals to.
int32_t chrlvWideLineClear(ChrRecord* chr, const Coord3d* from, StanTile* fromTile, const Coord3d* to, float w,
                           int32_t types);
int32_t chrlvTwoLegWideLineClear(ChrRecord* chr, const Coord3d* from, StanTile* fromTile, const Coord3d* middle,
                                 const Coord3d* to, float w, int32_t types);
// Orders an edge against the direction u: a and b swap unless (b.z - a.z) u.x - (b.x - a.x) u.z > 0.
void chrlvSwapIfDiffArg2Determinate(Coord3d* a, Coord3d* b, const Coord3d* u);
// Whether the chr fits from `from` to `to` (the end moved on by e along the way); 0 gives the blocking
// edge in a and b. The nearer form keeps the edge met first when both sides are blocked.
int32_t chrlvTestPassage(ChrRecord* chr, const Coord3d* from, StanTile* fromTile, const Coord3d* to, Coord3d* a,
                         Coord3d* b, float e, float w, int32_t types);
int32_t chrlvTestPassageNearest(ChrRecord* chr, const Coord3d* from, StanTile* fromTile, const Coord3d* to,
                                Coord3d* a, Coord3d* b, float e, float w, int32_t types);
// Tries the point beside corner p on the side (1 or 0) at radius r; a blocked try replaces the corner
// (and the scratch point) by the edge that blocked it.
int32_t chrlvTryCornerDetour(ChrRecord* chr, Coord3d* p, int32_t side, Coord3d* scratch, float r, int32_t check,
                             const Coord3d* target, TravelState* travel, float e, int32_t types, int32_t steer);
// The corner clearance of the chr: 1.2 x width x 1.05.
float chrlvCornerRadius(const ChrRecord* chr);
// Runs the travel state's mode 0 to 5 toward the point; `types` are the travel step's collision types.
void chrlvTravelDetourStep(ChrRecord* chr, TravelState* travel, const Coord3d* point, int32_t types);

// What the stand-ins of the sight tests answer (tests set it): the nearly-in-sight test, the chr number the nearby-chr search finds (-1 none), and the two pad-room tests.
struct ChrlvStandIn {
    int32_t nearlyInSight = 0;
    int32_t nearbyChr = -1;
    int32_t chrInPadRoom = 0;
    int32_t playerInPadRoom = 0;
};
extern ChrlvStandIn g_chrlvStandIn;
