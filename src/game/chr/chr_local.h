// chr_local.h -- shared inside the character module (records, AI commands and level behaviour): the
// program tables, bodies, tick steps, aiming, AI lists, spawning, actions, hits, courses, sight,
// movement orders, queries and preset routines only the module calls.
#pragma once
#include "game/chr/chr.h"
#include "platform/log/log_budget.h"

// ---- Program tables the level world prepares at boot ----
// The blast records each of the eight directions from the chr's facing picks from.
struct ChrBlastSector {
    const int32_t* records;
    int32_t count;
};
extern const ChrBlastSector explosion_animation_table[8];

// Starts a sound into slot 0..7 when it is free; any other slot, or a busy one, starts it unslotted.
SoundHandle audioPlayFromProp(int32_t slot, int16_t sound,
                              std::source_location from = std::source_location::current());
// Updates one slot (0..7) now: follows its pad or object, fades, and posts a changed volume.
void audioPlayFromProp2(int32_t slot);
// Stops a slot's sound and empties the slot; slots outside 0..7 are ignored.
void audioStopFromProp(int32_t slot);

// The instance's runtime copy of the node's vertices, made from the chr vertex pool on first use; null
// when the pool has no room.
void* chrNativeEnsureDlColRuntimeVertices(ModelInstance* model, ModelNode* node, ModelNodeDlCollisionRecord* data);
// Writes the value into byte 15 of every display-list vertex of that collision vertex in the copy.
void chrNativeApplyDetailTimer(ModelNodeDlCollisionRecord* data, void* vertices, int32_t index, int32_t value);

// Whether the weapon prop's item is one-handed (false for null).
int32_t weaponIsOneHanded(PropRecord* prop);

// ---- Bodies and heads ----
// setup_chr_instance with the head row's header (none for a negative head or a body with its own head)
// and the show flag from guard flags 0x1 (always) and 0x2 (every other random number).
ModelInstance* retrieve_header_for_body_and_head(int32_t body, int32_t head, uint32_t flags);
// The stage's random body; a head for the body from the stage's cursors; a head from the whole list.
int32_t get_current_random_body();
int32_t bodyChooseHead(int32_t body);

// The number of slots, and of free ones.
int32_t get_numguards();
int32_t chrGetNumFree();

// A chr on a prop of the pool in the first free slot: null when the pool or the slots are used up (the
// prop then goes back to the pool).
PropRecord* chrAllocate(ModelInstance* model, const Coord3d* pos, float yaw, StanTile* tile, uint8_t* ailist);

// The root-move callback of chr models: corrects the proposed position and reports the floor height; 1.
int32_t chrRootMoveCallback(ModelInstance* model, const Coord3d* from, Coord3d* to, float* ground);
// Starts a flinch unless one runs.
void chrSetHiddenToRandom(ChrRecord* chr);

// ---- The tick's parts ----
// Advances the chr's animation and root motion by a tick count.
void chrAnimStep(ChrRecord* chr, int32_t ticks);
// Moves the chr from `from` to `to` against walls and props, sliding along what blocks it; the tile the
// move ends on, or null when it stays (then `moveresult` 1). Recording sets `moveresult` and
// `lastmoveok60` for a clear move.
StanTile* chrMoveWithCollision(ChrRecord* chr, StanTile* tile, const Coord3d* from, Coord3d* to, int32_t record);
// Moves the current aim angles toward their targets; the blend count left.
int32_t chrUpdateAimProperties(ChrRecord* chr);
// The flinch's weight for the running counter, 0 to 1.
float chrGetFlinchFactor(ChrRecord* chr);
// Flinch ticks: the counter runs from 0 to this and then ends.
inline constexpr int32_t CHR_FLINCH_TICKS = 30;
// The joint-matrix callback the tick installs around each matrix build of a chr.
void chrAimBoneCallback(int32_t joint, Mtxf* matrix);
// Lets go of what the chr carries besides its weapons and hat (keys at once), then asks for the rest.
void chrDropItems(ChrRecord* chr);
// Drops every child of the chr's prop when asked by chrDropItems.
void chrDropPendingHeldItems(ChrRecord* chr);
// Whether the sphere is visible in any player's view.
int32_t chrBeamsFrustumVisibleUnion(PropRecord* prop, const Coord3d* pos, float radius);

// Whether the animation debug mode is on (the debug menu sets it each frame).
extern int32_t g_AnimDebugOn;

// ---- Aiming and firing ----
// What a chr aims at: the attack flags the AI commands pass and the stand keeps in `face_type`.
namespace ChrAttackFlag {
inline constexpr uint32_t PLAYER = 0x0001;
inline constexpr uint32_t NO_TARGET = 0x0002; // straight ahead; the line of fire always passes
inline constexpr uint32_t CHR = 0x0004;       // the target id is an AI chr id
inline constexpr uint32_t PAD = 0x0008;       // the target id is a pad (9000 padpreset1, from 10000 bound pads)
inline constexpr uint32_t ANGLE = 0x0010;     // the target id is an angle in 1/65536 of a turn
inline constexpr uint32_t AIM_ONLY = 0x0020;
inline constexpr uint32_t HOLD_AIM = 0x0040; // the aim update then counts the player as visible
inline constexpr uint32_t ONE_BURST = 0x0080;
inline constexpr uint32_t LEVEL = 0x0100; // no vertical aim
} // namespace ChrAttackFlag
// Once per tick after the action tick: fires the hands the action asked for (hidden bits 0x8 hand 0,
// 0x4 hand 1), clearing the requests.
void chrlvTriggerFireWeapon(ChrRecord* chr);
// One fire step of a hand: fire rate, muzzle, ray, projectiles, damage, tracer, minimap, sound, flash.
void chrlvFireWeaponRelated(ChrRecord* chr, int32_t hand);
// Asks the hand to fire this tick (on), or withdraws the request and hides its gunfire (off).
void chrlvToggleHiddenRelated(ChrRecord* chr, int32_t hand, int32_t on);

// Hides both flashes and drops the aim; the second only drops the aim (`aimblendcount` 10, targets 0).
void chrStopFiring(ChrRecord* chr);
void chrlvResetAimend(ChrRecord* chr);

// The direction the chr fires in: its model's yaw with its yaw offset and the attack pose's offset.
float chrlvGetSubrotySideback(ChrRecord* chr);
// The two current pitch parts summed, in [0, 2pi).
float chrlvGetAimUpAngle(ChrRecord* chr);

// Computes the target aim angles toward the action's target with the scatter (1.0 firing, 0.2 holding);
// limits is the attack pose (null: none). 1 when the yaw needed no clamping.
int32_t chrlvUpdateAimendsideback(ChrRecord* chr, const AttackAnimRecord* limits, int32_t left, int32_t right,
                                  float scatter);

// Whether the action's target is in the line of fire from the muzzle on its tile.
int32_t chrlvIsTargetInLineOfFire(ChrRecord* chr, const Coord3d* muzzle, StanTile* muzzleTile);
// The hit model against the player for a shot of the item: whether it was aimed within tolerance, and
// whether a hit now shows.
void chrlvUpdateShottavosum(ChrRecord* chr, int32_t* onTarget, int32_t* hitShown, int32_t item);
// The gunfire sound of a hand that fired.
void chrlvPlayGunfireSound(ChrRecord* chr, int32_t hand, int32_t fired);

// Sends the chr toward where the current player is heard.
void chrlvAlertGuardToPlayerPosition(ChrRecord* chr);

// Health: the maximum scaled by the hardest difficulty's multiplier, added health likewise (returns the
// amount added); armour is negative damage.
void chrSetMaxDamage(ChrRecord* chr, float amount);
float chrGetMaxDamage(ChrRecord* chr);
float chrAddHealth(ChrRecord* chr, float amount);
float chrGetArmor(ChrRecord* chr);

// Debug probe: the floor height at the prop when HALVO_DEBUG is set and a unit circle fits there, else 0.
float chrUnusedYPositionRelated(PropRecord* prop);

// ---- AI lists and their interpreter ----
// The built-in lists, ids 0 to 17 in table order, then the null row.
inline constexpr int32_t CHR_GLOBAL_AI_LISTS = 18;
extern AiListEntry g_GlobalAILists[CHR_GLOBAL_AI_LISTS + 1];

// The first label command with that id from the offset on; 0 when 0x04 or the list's end comes first.
int32_t chraiGoToLabel(const uint8_t* list, int32_t offset, uint8_t label);

// The setup's patrol path with that id byte, or null.
PatrolPath* pathFindById(int32_t id);
// The chr number an AI chr id names, relative to the running chr `self` (null for a vehicle or
// aircraft): codes 0xF8 to 0xFD as the lists use them, else the number itself.
int32_t chrResolveId(ChrRecord* self, int32_t id);
// The chr it names: slots first, then the background records; null when none.
ChrRecord* chrFindById(ChrRecord* self, int32_t id);

// The free distance from the chr prop along the angle (radians, x by sine, z by cosine), at most the
// length, against the collision types in the height band; the chr is out of collision during the walk.
float chrlvPathingCollisionRelated(PropRecord* prop, float angle, float length, int32_t types, float low, float high);
// The same with types 0x1F and the chr's own band.
float chrlvPathingCollisionOwnBand(PropRecord* prop, float angle, float length);
// The sight line from the chr to the current player: 1 when a floor line reaches the player's tile
// (then `lastvisibletarget60` is stamped), else 0.
int32_t chrlvTavoInLineOfSight(ChrRecord* chr);

// ---- Spawning ----
// A new chr of the body and head (negative: chosen from the stage's heads) running `list`: at the point,
// at a pad (9000 `self`'s padpreset1) or beside the chr `chrId` names (resolved for `self`); it ticks
// in the frame it is made. The new prop, or null (fewer than 3 slots free, no spot, the target seen).
PropRecord* chrSpawnAtCoord(int32_t body, int32_t head, const Coord3d* pos, StanTile* tile, float yaw, uint8_t* list,
                            uint32_t flags);
PropRecord* chrSpawnAtPad(ChrRecord* self, int32_t body, int32_t head, int32_t pad, uint8_t* list, uint32_t flags);
PropRecord* chrSpawnAtChr(ChrRecord* self, int32_t body, int32_t head, int32_t chrId, uint8_t* list, uint32_t flags);

// ---- Actions: the action tick, the simple actions and the starters ----
// The attack records of the walking attack (0/1 two-handed walk/run, 2/3 one-handed, 4 to 7 dual) and
// of the attack roll (0 to 3 rifle rolls, 4 to 7 one-handed rolls, 8 to 19 firing after a roll).
inline constexpr int32_t CHR_ATTACK_WALK_RECORDS = 8;
inline constexpr int32_t CHR_ATTACK_ROLL_RECORDS = 20;
extern const AttackAnimRecord attack_walk_animation_table[CHR_ATTACK_WALK_RECORDS];
extern const AttackAnimRecord attack_roll_animation_table[CHR_ATTACK_ROLL_RECORDS];
// The body-fall sound of the next thud: 123 + this, cycling 0 to 10.
extern int32_t thud_index;

// One action tick of a chr: sleep, the AI list, the current action, then the per-tick bits cleared.
void chrlvActionTick(ChrRecord* chr);
// The ticks of the simple actions.
void chrlvTickAnim(ChrRecord* chr);
void chrlvTickSurrender(ChrRecord* chr);
void chrlvTickDead(ChrRecord* chr);
void chrlvTickDie(ChrRecord* chr);
void chrlvTickArgh(ChrRecord* chr);
void chrlvTickPreArgh(ChrRecord* chr);
void chrlvTickSidestep(ChrRecord* chr);
void chrlvTickJumpout(ChrRecord* chr);
void chrlvTickTest(ChrRecord* chr);
void chrlvTickStartAlarm(ChrRecord* chr);
void chrlvTickSurprised(ChrRecord* chr);
void chrlvTickTavoIntro(ChrRecord* chr);
void chrlvTickTavoDieRemoved(ChrRecord* chr);
// Tells up to four chrs near the victim, per tick, that they saw it hit (died 0) or die (died 1).
void chrlvIterateGuardSeeShotDie(ChrRecord* victim, int32_t died);
// Back to rest: a kneeling chr gets up, any other stands with delay 16; then checkwall when asked.
void chrlvBackToRest(ChrRecord* chr, int32_t checkwall);

// Animation speeds by the chr's speed rating (and the hardest difficulty's reaction speed): a + (b - a)
// x S / 100; the integer form scales a down; the argh form uses the hit-reaction rating.
float chrlvGetGuardK44SpeedRating(ChrRecord* chr, float a, float b);
int32_t chrlvGetGuardK44SpeedRatingInt(ChrRecord* chr, int32_t a);
float chrlvGetGuardK44ArghRating(ChrRecord* chr, float a, float b);

// The AI's animation order: entry `index` of animation_table_ptrs1; flags 0x1 mirror, 0x20 four times
// the root translation, 0x80 backwards, 0x10 sleep for the blend; 0x2, 0x4, 0x8, 0x10, 0x40 are kept.
void chrlvPerformAnimationForActor(ChrRecord* chr, int32_t index, float startFrame, float endFrame, uint32_t flags,
                                   float blend);
void chrStartAlarmChooseAnimation(ChrRecord* chr);
void chrlvThrowGrenadeAnimationRelated(ChrRecord* chr, int32_t unused, int32_t mirror, int32_t fromStart);
void chrlvSpotTavoAnimationRelated(ChrRecord* chr, float blend);
void chrlvSurrenderAnimationRelated(ChrRecord* chr);
void chrlvActorLookFlustered(ChrRecord* chr);
void chrlvDeathStaggerAnimationRelated(ChrRecord* chr);
void chrlvActorThrowWeaponSurrender(ChrRecord* chr);
void chrlvActorFadeAway(ChrRecord* chr);
void chrlvSideStepAnimationRelated(ChrRecord* chr, int32_t side);
void chrlvFireJumpToSideAnimationRelated(ChrRecord* chr, int32_t side);
void chrlvStartRunPos(ChrRecord* chr, const Coord3d* target);

// ---- Shot and blast hits ----
// The sparks or blood of a hit: far beyond the hit point (camera space) and at the near point (world).
void chrCreateHitEffects(PropRecord* prop, int32_t hitPart, const Coord3d* hitPos, const Coord3d* nearPos);

// The reaction to a hit or the death it causes (direction, angle from the chr's facing, body part,
// weapon item).
void triggered_on_shot_hit(ChrRecord* chr, const Coord3d* direction, float angle, int32_t hitpart, int32_t item);
// Whether a hit's reaction waits for a roll (PREARGH), and from which frame (left as it is when none).
int32_t chrHitWaitsForRoll(ChrRecord* chr, float* frame);
// The hurt yelp of a chr, male and female voices in turn.
void play_sound_for_shot_actor(ChrRecord* chr);

// ---- Neighbours of the actions ----
// Whether a path as wide as the chr is clear from its position to the point (unit direction).
int32_t chrlvCorridorClearToPos(PropRecord* prop, const Coord3d* point, const Coord3d* direction);
// Demo replay: the chr's random draw held back to the next block boundary (kind 1 the stand's wall
// count, 2 the stand tick's sleep) and the first block's deferred idle; 1 when the list had room.
int32_t pcChrlvDeferUpcomingBlockRngEvent(ChrRecord* chr, int32_t kind);
int32_t pcChrlvDeferFirstBlockIdleAnimation(ChrRecord* chr, float blend);
// One replay trace line for a chr's random draw, while a demo plays back.
void pcChrlvTraceRamromChrAction(const char* label, ChrRecord* chr, int32_t randomPresent, uint32_t random,
                                 float duration);

// ---- Courses, patrols and the pad lookups ----
// The move trace of the travelling actions: HALVO_TRACE_AI_MOVE set and not empty, else HALVO_VERBOSE set
// and not empty.
bool chrlvMoveTraceOn();
// Plans a course over the waypoints to the position and puts the chr into GOPOS at the speed (0 walk,
// 1 run, 2 sprint): 1, or 0 with the chr untouched when no route of two waypoints or more is found.
int32_t plot_course_for_actor(ChrRecord* chr, const Coord3d* pos, StanTile* tile, int32_t speed);
// Puts the chr into PATROL on the path, from the step whose pad it stands by (else step 0).
void set_actor_on_path(ChrRecord* chr, PatrolPath* path);
// One tick of a GOPOS chr's replot timer: set, counted down, or the course planned again.
void chrlvPlotCourseRelated(ChrRecord* chr);
// Estimated ticks to the aim point at the current animation's stride and speed.
int32_t chrlvMovementTargetRelated(ChrRecord* chr);
// World distance per animation frame of the chr's current locomotion animation.
float chrlvModelScaleAnimationRelated(ChrRecord* chr);
// The first waypoint whose pad stands on the tile, or null.
Waypoint* get_ptrpreset_in_table_matching_tile(StanTile* tile);
// Squared horizontal distance from the position to the waypoint's pad.
float chrlvPadPresetRelated(const Coord3d* pos, Waypoint* waypoint);
// The waypoint a chr at the position starts from or heads for; null when none can be found.
Waypoint* chrlvStanPathRelated(const Coord3d* pos, StanTile* tile);
// 1 when the rooms crossed from the chr to the position are all unrendered this frame.
int32_t chrlvStanRoomRelated(ChrRecord* chr, const Coord3d* pos, StanTile* tile);
int32_t chrlvStanRoomRelatedPad(ChrRecord* chr, PadRecord* pad);
// Starts a magic segment of the travel state toward the point.
void chrlvSetGoposSegDistTotal(ChrRecord* chr, TravelState* travel, const Coord3d* point);
// A GOPOS chr's aim point and its tile: the pad of the route entry being approached, else the target.
void chrlvActGoposRelated(ChrRecord* chr, Coord3d* pos, StanTile** tile);
void chrlvActGoposSetTargetPosRelated(ChrRecord* chr);
// Advances along the route (planning again from the fourth entry) and aims at the new aim point.
void chrlvActGoposIncCurIndex(ChrRecord* chr);
void chrlvGoPosClearReplotTimer(ChrRecord* chr);
// Patrol stepping: the step n steps from the current one (negative n walks the other way first),
// updating the direction flag given; the chr's own step is left as it is.
int32_t chrlvPatrolCalculateStep(ChrRecord* chr, uint8_t* forward, int32_t n);
// The pad of the step n steps away, of the current step, null when the path has no usable step.
PadRecord* chrlvGetPatrolStepPad(ChrRecord* chr, int32_t n);
PadRecord* chrlvGetNextPatrolStepPad(ChrRecord* chr);
// Aims the travel state at the current step's pad; moves one step on and aims at the new one.
PadRecord* chrlvSetNextActPatrolStepPadPos(ChrRecord* chr);
PadRecord* chrlvPatrolAdvanceStep(ChrRecord* chr);

// 0 when the point lies inside the collision outline of a chr registered in the tile's room.
int32_t chrlvPointClearOfChrs(const Coord3d* point, StanTile* tile);

inline constexpr int32_t CHR_RAMROM_DEFERRED_EVENTS = 16;
inline constexpr int32_t CHR_RAMROM_DEFERRED_IDLES = 8;
// The lists' lengths (diagnostics and tests).
int32_t pcChrlvDeferredRngEventCount();
int32_t pcChrlvDeferredIdleCount();
struct TraceSpawnEvent;
// A spawn event: to the spawn hook, then one "[CHR_SPAWN_TRACE]" line when that trace is on.
void chrSpawnTraceEvent(const char* reason, const char* source, StanTile* tile, uint8_t* aiList, PropRecord* prop,
                        const TraceSpawnEvent& event);
// One "[MAGIC_TRAVEL]" line of the off-screen travel decision ("gopos" or "patrol").
void pcChrlvTraceMagicTravel(const char* kind, ChrRecord* chr, int32_t sp, int32_t onscreen, int32_t stanRelated,
                             PropRecord* prop);

// 1 when the pad of any waypoint of the current setup stands on the tile.
int32_t check_if_any_path_preset_lies_on_tile(StanTile* tile);

// ---- Sight, room and position tests ----
// Angles are radians 0..2pi from the chr's facing (its model's yaw), measured like the yaw.
void setSeenTavoTimeToNow(ChrRecord* chr);
// 0 when guards cannot see the player, else the sight line to the player.
int32_t chrCanSeeTavo(ChrRecord* chr);
// Remembers when and where the player was seen (lastseetarget60, its position and tile).
void chrlvSetTargetToPlayer(ChrRecord* chr);
// The noticing test: memory of the last 600 ticks, range, field of view and fog, then a random gate.
int32_t chrCheckTargetInSight(ChrRecord* chr);
// A sight-height line from the chr to the position is clear and ends on the tile; the "maybe" form only
// for positions within 100 degrees of the facing.
int32_t check_if_position_in_same_room(ChrRecord* chr, const Coord3d* pos, StanTile* tile);
int32_t chrlvMaybeSameRoom(ChrRecord* chr, const Coord3d* pos, StanTile* tile);
// A line from the player to the chr is clear and ends on the chr's tile.
int32_t chrlvPlayerHasLineToChr(ChrRecord* chr);
// The corridor as wide as the chr to the chr's position + length x the unit direction; toward a point.
int32_t chrlvCorridorClearAlongDir(PropRecord* prop, const Coord3d* direction, float length);
int32_t chrlvCorridorClearToward(PropRecord* prop, const Coord3d* point);
// Unit horizontal directions to the chr's side: across the line to the player, and across its facing
// (side 1 and side 0 opposite); the corridor to that side over the distance.
void chrlvNormDistanceToPlayer(ChrRecord* chr, int32_t side, Coord3d* out);
int32_t chrlvSideOfPlayerClear(ChrRecord* chr, int32_t side, float distance);
void chrlvModelRotyRelated(ChrRecord* chr, int32_t side, Coord3d* out);
int32_t chrlvSideClear(ChrRecord* chr, int32_t side, float distance);
// Standing idle, patrolling, or an animation order that holds or has played out.
int32_t chrHasStoppedOrPatroling(ChrRecord* chr);
// Turns a chr that faces the player into surprise; any other comes to rest unless it has stopped.
void chrlvActorShuffleFeet(ChrRecord* chr);
// The able test (not dying, dead or reeling from a hit it cannot break off), and the dead test.
int32_t chrIsNotDeadOrShot(ChrRecord* chr);
int32_t chrIsDead(ChrRecord* chr);

// ---- Movement orders: 1 when the order started something, 0 when refused ----
// Pad 9000 is the chr's padpreset1; pads from 10000 are bound pads.
int32_t chrGoToPad(ChrRecord* chr, int32_t pad, int32_t speed);
int32_t if_actor_able_set_on_path(ChrRecord* chr, PatrolPath* path);
// The KNEEL action's tick.
void chrlvTickKneel(ChrRecord* chr);

// ---- Queries and small orders of the AI commands ----
// 9000 becomes the chr's padpreset1; other numbers stay.
int32_t chrResolvePadId(ChrRecord* chr, int32_t pad);
// The pad a number names for the chr (9000, pads, bound pads from 10000); null outside the setup's lists.
PadRecord* chrlvPadById(ChrRecord* chr, int32_t pad);
// The same without the preset: pads below 10000, bound pads from 10000.
PadRecord* chrlvPadByNumber(int32_t pad);
int32_t chrSawTargetRecently(ChrRecord* chr);
int32_t chrHeardTargetRecently(ChrRecord* chr);
// The angle from the chr's facing to the position (despite the name).
float get_distance_actor_to_position(ChrRecord* chr, const Coord3d* pos);
float chrGetAngleToTavo(ChrRecord* chr);
// The angle from the player's facing to the chr.
float chrGetAngleFromTavo(ChrRecord* chr);
// The angle from the chr's facing to its attack target (despite the name).
float chrlvDistanceToChrRelated(ChrRecord* chr, int32_t attackflags, int32_t targetid);
// The attack target's position and standing tile.
void chrlvGetChrOrPresetLocation(ChrRecord* chr, int32_t attackflags, int32_t targetid, Coord3d* out,
                                 StanTile** tile);
float chrGetDistanceToPad(ChrRecord* chr, int32_t pad);
// 0 when the chr is not found or has no model or prop.
float chrGetDistanceToChr(ChrRecord* chr, int32_t id);
float chrGetDistanceFromTavoToPad(ChrRecord* chr, int32_t pad);
int32_t check_if_room_for_preset_loaded(ChrRecord* chr, int32_t pad);
void chrSetFlags2(ChrRecord* chr, uint8_t bits);
void chrUnsetFlags2(ChrRecord* chr, uint8_t bits);
int32_t chrHasFlags2(ChrRecord* chr, uint8_t bits);
void chrSetFlags2ById(ChrRecord* chr, int32_t id, uint8_t bits);
void chrUnsetFlags2ById(ChrRecord* chr, int32_t id, uint8_t bits);
int32_t chrHasFlags2ById(ChrRecord* chr, int32_t id, uint8_t bits);
int32_t chrIsHearingTavo(ChrRecord* chr);
int32_t chrIfNearMiss(ChrRecord* chr);
int32_t chrGetNumArghs(ChrRecord* chr);
int32_t chrGetNumCloseArghs(ChrRecord* chr);
int32_t chrSawInjury(ChrRecord* chr);
int32_t chrSawDeath(ChrRecord* chr);
void chrRestartTimer(ChrRecord* chr);
float chrGetTimer(ChrRecord* chr);
int32_t chrCanHearAlarm(ChrRecord* chr);
int32_t chrFadeOut(ChrRecord* chr);
int32_t chraiStopAnimation(ChrRecord* chr);
int32_t chrIsTargetedByTavo(ChrRecord* chr);
int32_t chrlvIsPadInDirection(int32_t pad, const Coord3d* pos, float angle);
// Courses to the player or a chr; refused for a chr not able or while ten chrs saw the player recently.
int32_t chrGoToTavo(ChrRecord* chr, int32_t speed);
int32_t chrGoToChr(ChrRecord* chr, int32_t id, int32_t speed);
// More chrs than this that saw the player recently stop every further chase.
inline constexpr int32_t CHR_CHASE_CROWD = 9;
// Aiming orders: the target's meaning follows the attack flags.
int32_t actor_aim_at_actor(ChrRecord* chr, int32_t attackFlags, int32_t target);
int32_t actor_kneel_aim_at_actor(ChrRecord* chr, int32_t attackFlags, int32_t target);
// Reaction orders: 1 when the chr did something.
int32_t check_if_able_to_then_kneel(ChrRecord* chr);

// The player just around a corner: the floor walk to the player is blocked but the view is not.
int32_t chrIsTargetNearlyInSight(ChrRecord* chr);
// Rooms: the chr `id` names, or the player, in the pad's room.
int32_t chrIfInPadRoom(ChrRecord* chr, int32_t id, int32_t pad);
int32_t check_if_actor_is_at_preset(ChrRecord* chr, int32_t pad);
// Another living chr within the distance on each axis, in the chr's room or one beside it: it becomes
// the chr's `chrpreset1`; 1 when one was found.
int32_t chrFindNearbyChr(ChrRecord* chr, float distance);

// ---- Presets and path neighbours ----
// Direction codes: 1 adds half a turn to the base angle, 2 a quarter, 4 three quarters; 16 plans a route
// toward the player and 32 steps away from the player (the preset searches only).
// The pad of the position's waypoint, or of a neighbour, that lies within a quarter turn of the
// direction; -1 when none.
int32_t chrlvFindPathNeighborRelated(const Coord3d* pos, StanTile* tile, float angle, int32_t code);
// Sets `padpreset1` from the chr's place and facing (or the route codes); 1 when it found a pad.
int32_t check_2328_preset_set_with_method(ChrRecord* chr, int32_t code);
// The same from the player's place and facing.
int32_t chrTrySetPadPresetNearTavo(ChrRecord* chr, int32_t code);
// `chrpreset1` = the id resolved without a lookup (0xFC keeps it).
void chrSetChrPreset(ChrRecord* chr, int32_t id);
// The chr `id` names takes the second id, resolved against the running chr, as its `chrpreset1`.
void chrSetChrPreset2(ChrRecord* chr, int32_t id, int32_t presetId);
// `padpreset1` = pad (9000 keeps it); the second sets it on the chr `id` names, 9000 meaning the running
// chr's own preset.
void chrSetPadPreset(ChrRecord* chr, int32_t pad);
void chrSetPadPresetByChrnum(ChrRecord* chr, int32_t id, int32_t pad);
// 1 when the position cannot be seen by the current view.
int32_t chrIsPosOffScreen(const Coord3d* pos, StanTile* tile);

struct ModelRenderContext;

// Takes one line of a trace's budget, sized `limit` and refilled when the switches' readings change
// (once per run outside tests); a negative limit is unlimited.
bool chrTraceTake(LogBudget& budget, int32_t limit);
// The "[GEDBG]" lines of the character code share one budget under HALVO_DEBUG.
inline constexpr int32_t CHR_GEDBG_LINES = 200;
bool chrGedbgTake();
// Builds the chr's joint matrices from the context with its aim and flinch callback.
void chrCalcJointMatrices(ChrRecord* chr, ModelRenderContext* context);
