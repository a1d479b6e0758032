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

// Object flag of a grenade given for a throw: hidden until the throw draws it.
inline constexpr uint32_t CHR_GRENADE_HIDDEN_FLAG = 0x800;

// Ticks of STAND, ATTACK, ATTACKWALK, ATTACKROLL, THROWGRENADE, RUNPOS, PATROL and GOPOS.
void chrlvTickStand(ChrRecord* chr);
void chrlvTickAttack(ChrRecord* chr);
void chrlvTickAttackWalk(ChrRecord* chr);
void chrlvTickAttackRoll(ChrRecord* chr);
void chrlvTickThrowGrenade(ChrRecord* chr);
void chrlvTickRunPos(ChrRecord* chr);
void chrlvTickPatrol(ChrRecord* chr);
void chrlvTickGoPos(ChrRecord* chr);

// ---- Standing and attacking ----
// Attack starts by the hands: the standing (or kneeling) tables, the firing hands and the mirror.
void chrlvStartAttackStanding(ChrRecord* chr, int32_t attackflags, int32_t targetid);
void chrlvStartAttackKneeling(ChrRecord* chr, int32_t attackflags, int32_t targetid);
// ATTACK with a record of the table's group for the direction to the target.
void chrlvInitActAttack(ChrRecord* chr, ChrAnimGroup** table, int32_t mirrored, const uint8_t firehand[2],
                        int32_t attackflags, int32_t targetid, int32_t standing);
// Turns the chr toward its target by one step; the new turn state (2 once the frame limit is reached).
int32_t chrlvSetSubroty(ChrRecord* chr, int32_t turning, float frameLimit, float speed, float offset);
// The steps every attack tick ends with: break-off, the end of the animation, turning, aim and fire.
void chrlvTickAttackCommon(ChrRecord* chr);
// Replaces roll record 2 or 3 by record 1 from its fire end; 1 when it did.
int32_t chrlvAttackBreakOff(ChrRecord* chr);
// Plays the current attack animation again from its shot end (fire end) to its end frame.
void chrlvAttackRestartShot(ChrRecord* chr);
// The stand's wall check over the free distances in the eight directions from the facing (0 ahead, 4
// behind): the direction to face, or -1. Draws as it needs.
int32_t chrlvStandWallChoice(ChrRecord* chr, const float distances[8]);

// Hides both hands' gunfire and drops the aim: `aimblendcount` 10, the target angles 0.
void chrlvResetAim(ChrRecord* chr);
// The animation at a table offset, null (with one line) when the table has no header there.
AnimHeader* chrlvAnim(uint32_t offset);
// Whether the model plays the animation at that offset.
bool chrlvModelPlays(ChrRecord* chr, uint32_t offset);
// Whether the model's animation has reached its end frame.
bool chrlvAnimEnded(ChrRecord* chr);
// What the firing hands hold: non-automatic (single-shot) weapons, launchers, any automatic weapon, and
// item 22, which never fires in single-shot mode.
struct ChrHandShotFlags {
    uint8_t singleshot[2];
    uint8_t launcher[2];
    bool anyAutomatic;
    bool anyItem22;
};
ChrHandShotFlags chrlvHandShotFlags(ChrRecord* chr, const uint8_t fire[2]);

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

