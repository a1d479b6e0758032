// trace.h -- the game's half of the per-frame state trace.
//   - The line's gatherers, which the engine installs as the platform's trace hooks: the in-play test,
//     the members of the player, camera, movement, random generator and rooms, and the event lists.
//   - The event hooks the props, characters and weapons call at the moments combat traces need.
//   - The cast roll's and the title logo's model traces.
#pragma once
#include <cstdint>

struct TraceStateLine;

// In play: neither the running stage nor the one being loaded is the title stage, and the front end
// shows no menu or the menu that runs the stage (11, 12 or 13), or the switch-screens menu (23) on the
// way to one of those.
bool traceFrameInPlay();
// The members of both variants: the in-play test and the current menu, then the player's members when
// a player is present; the clocks, the generator, the renderer's room fallback, the front end and the
// title always.
void traceGatherMembers(TraceStateLine* line, int32_t prevMenu);
// What only the full line holds: the stage intro and both hands, then in play the room visibility
// counts and samples and the seven event lists, each formatted into its slot and its table emptied.
// Outside play the tables keep their events for the next line in play.
void traceGatherFullMembers(TraceStateLine* line);
// The one-shot stage dumps, each once per process when the traced frame reaches its frame switch
// (HALVO_DUMP_*_FRAME, a positive number, else 1) while its file is open.
void traceStageDumps(int32_t frame);

// ---- Event hooks ----
// Each records its event while the state trace is on (one cached test otherwise) and changes nothing in
// the game. The records are the game's own, passed through untouched; positions, normals and directions
// are three floats (null where allowed). A full table counts its overflow and drops the event.
struct ChrRecord;
struct ObjectRecord;
struct PropRecord;
struct StanTile;
// The player's shot: a new shot id (-1 while tracing is off), its end, and each stage of it.
int32_t portTraceBeginShot();
void portTraceEndShot(int32_t id);
void portTraceShotEvent(const char* phase, int32_t hand, int32_t weapon, int32_t slot, PropRecord* hitProp,
                        int32_t objPad, int32_t hitResult, int32_t doDamage, float distance, int32_t mtx, int32_t texture,
                        int32_t playerRoom, int32_t bestRoom, int32_t hitBg, int32_t hitSomething, int32_t hitCount,
                        int32_t shootThrough, int32_t impact, const float* pos, const float* normal,
                        const float* screenPos, const float* screenDir, const float* attackerPos, const float* worldDir,
                        const float* dest, float threshold);
// The material the next bullet impact takes.
void portTraceBulletImpactMaterial(int32_t texture, int32_t hitSound, int32_t impactType);
// A new bullet impact (image: width and height; corners raw and rounded, four of three each) and one
// impact draw call on a prop (null for the world).
void portTraceBulletImpactCreate(int32_t slot, int32_t impact, int32_t room, PropRecord* prop, int32_t modelPos,
                                 int32_t clear, int32_t imageWidth, int32_t imageHeight, const float* pos,
                                 const float* normal, float sizeX, float sizeY, float normalOffset,
                                 const float* normalUnit, const float* axisX, const float* axisY,
                                 const float rawCorners[12], const int16_t roundedCorners[12]);
void portTraceBulletImpactRender(PropRecord* prop, int32_t world, int32_t alphaPass, int32_t flat, int32_t rendered,
                                 int32_t lastImpact, int32_t currentSlot);
void portTraceProjectileMotionEnd(ObjectRecord* object, PropRecord* prop, int32_t result, const float* hitPos,
                                  const float* normal, PropRecord* hitProp, uint32_t projFlags, const int32_t rooms[4]);
void portTraceProjectileImpactReposition(ObjectRecord* object, PropRecord* prop, const float* pos);
// Guards hit. The apply hook also counts an accepted player hit, whether or not tracing is on.
void portTraceGuardHitApply(ChrRecord* chr, int32_t initial, int32_t final, int32_t weapon, int32_t isPlayer,
                            int32_t accepted, const char* reason, float damageBefore, float damageAfter, float maxDamage,
                            int32_t actionBefore, int32_t actionAfter, int32_t hiddenBefore, int32_t hiddenAfter,
                            uint32_t chrflagsBefore, uint32_t chrflagsAfter, int32_t numarghsBefore, int32_t numarghsAfter,
                            int32_t numcloseBefore, int32_t numcloseAfter, int32_t hatAction, int32_t preargh,
                            float angle);
void portTraceGuardHitAnimation(ChrRecord* chr, int32_t hitPart, int32_t weapon, float damageBefore, float damageAfter,
                                float maxDamage, int32_t actionBefore, int32_t actionAfter, int32_t hiddenBefore,
                                int32_t hiddenAfter, uint32_t chrflagsBefore, uint32_t chrflagsAfter, int32_t dropRight,
                                int32_t dropLeft, int32_t dropHat, float angle);
void portTraceGuardHitImpact(ChrRecord* chr, int32_t hitPart, int32_t weapon, int32_t impactTarget,
                             int32_t impactCreated, int32_t impactModelPos);
// Forced hits, spawns and dropped held items.
void portTraceForcedGuardHitEvent(int32_t chrnum, int32_t hitPart, const char* source, int32_t collision,
                                  int32_t texture, int32_t mtxIndex, const void* queueNode, const void* hitNode,
                                  const void* model, const float* aimOrigin, const float* aimPoint,
                                  const float* aimDir, const float* worldOrigin, const float* worldPoint,
                                  const float* worldDir);
void portTraceGuardSpawnEvent(const char* source, const char* reason, int32_t sourceChr, int32_t targetChr,
                              int32_t body, int32_t head, int32_t requestedPad, int32_t resolvedPad, uint32_t flags,
                              int32_t freeSlots, const float* startPos, const float* finalPos, StanTile* tile,
                              const uint8_t* aiList, PropRecord* prop);
void portTraceGuardDropHeldBegin(ChrRecord* chr);
void portTraceGuardDropHeldChild(ChrRecord* chr, PropRecord* item, PropRecord* owner, int32_t dropped,
                                 PropRecord* next);
void portTraceGuardDropHeldClear(ChrRecord* chr);
// The intro body drawn, and a chr's reactions of this tick latched; both record with tracing off too.
void portTraceTavoIntroRendered(ChrRecord* chr, int32_t pass);
void portTraceLatchChrReaction(ChrRecord* chr);

// ---- The cast roll's and the title logo's model traces ----
// One line each on standard error, flushed, while HALVO_TRACE_DISPLAYCAST (the cast roll's eight) or
// HALVO_TRACE_QUELLSPAR_LOGO_RENDER (the logo's) is set, each read once for the run. A null phase prints
// "?"; null vectors, matrices and records print zeros (null pointers as such).
struct Coord3d;
struct Mtxf;
struct ModelInstance;
struct ModelRenderContext;
// Phase, roster row, body, head, weapon, hand and the instance.
void portTraceDisplayCastModel(const char* phase, int32_t row, int32_t body, int32_t head, int32_t weapon,
                               int32_t hand, const ModelInstance* model);
// Load steps: phase, row, body, head, item (weapon model or -1), result and loaded size.
void portTraceDisplayCastLoad(const char* phase, int32_t row, int32_t body, int32_t head, int32_t item, int32_t result,
                              int32_t size);
// The visit's state: row, animation row, count and number, weapon class, form, timer, then distance,
// yaw and height each as current, start, end.
void portTraceDisplayCastState(const char* phase, int32_t row, int32_t animRow, int32_t animCount, int32_t anim,
                               int32_t weaponClass, int32_t full, int32_t timer, float distance, float distanceStart,
                               float distanceEnd, float yaw, float yawStart, float yawEnd, float height,
                               float heightStart, float heightEnd);
// The body's animation state after its tick.
void portTraceDisplayCastAnim(const char* phase, int32_t row, int32_t timer, const ModelInstance* model);
// The first of the body's render matrices.
void portTraceDisplayCastMatrix(const char* phase, int32_t row, int32_t timer, const Mtxf* matrices);
// The runtime data of the body's root node.
void portTraceDisplayCastRootData(const char* phase, int32_t row, int32_t timer, const void* rootData);
// The camera after the follow step: root, smoothed position, second-stage output and accumulator,
// first-stage output and accumulator, eye and target.
void portTraceDisplayCastFollow(const char* phase, int32_t row, int32_t timer, const Coord3d* root,
                                const Coord3d* smooth, const Coord3d* delta, const Coord3d* velocity,
                                const Coord3d* smoothVelocity, const Coord3d* targetVelocity, const Coord3d* eye,
                                const Coord3d* at);
// One follow step: reset flag, ticks, root velocity, smoothed position and first-stage accumulator
// before, smoothed position after, the transformed point, the second stage's input, its accumulator
// before and after, and its output.
void portTraceDisplayCastFollowStep(const char* phase, int32_t row, int32_t timer, int32_t reset, int32_t ticks,
                                    const Coord3d* rootVelocity, const Coord3d* smoothBefore,
                                    const Coord3d* targetVelocityBefore, const Coord3d* smoothAfter,
                                    const Coord3d* transformed, const Coord3d* secondaryInput,
                                    const Coord3d* velocityBefore, const Coord3d* velocityAfter,
                                    const Coord3d* deltaAfter);
// The title logo's draw, before and after it: phase, menu timer, base matrix, light record (ambient then
// one light), look-at record (null when none), render context and the instance.
void portTraceQuellsparLogoRender(const char* phase, int32_t timer, const Mtxf* base, const void* lights,
                                  const void* lookAt, const ModelRenderContext* context, const ModelInstance* model);


// Start-up state: empty tables, no shot open, no pending material, the intro record and the counters
// back to their first values, and no stage dump written yet (the game's reset).
void traceEventsReset();
