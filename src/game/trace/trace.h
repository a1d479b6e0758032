// trace.h -- the game's half of the per-frame state trace.
//   - The line's gatherers, which the engine installs as the platform's trace hooks: the in-play test,
//     the members of the player, camera, movement, random generator and rooms, and the event lists.
//   - The event hooks the props, characters and weapons call at the moments combat traces need.
//   - The cast roll's and the title logo's model traces.
#pragma once
#include <cstddef>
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
// the game. The caller fills the event's record by name; the hook stamps the frame and the open shot,
// and takes what it needs from the game's own records (passed untouched; null where allowed): their
// summaries, and names copied with their limit. A full table counts its overflow and drops the event.
struct ChrRecord;
struct ObjectRecord;
struct PropRecord;
struct StanTile;

// Name fields hold their limit of characters and a terminator.
inline constexpr int TRACE_SHOT_PHASE_CHARS = 23;
inline constexpr int TRACE_PROJECTILE_PHASE_CHARS = 23;
inline constexpr int TRACE_FORCED_SOURCE_CHARS = 23;
inline constexpr int TRACE_SPAWN_REASON_CHARS = 31;
inline constexpr int TRACE_SPAWN_SOURCE_CHARS = 15;
inline constexpr int TRACE_DROP_PHASE_CHARS = 15;

// A prop as the events name it, and the rooms it occupies (a JSON array that fits its text).
struct TracePropSummary {
    int32_t type = -1, objType = -1, chrnum = -1, obj = -1, item = -1, pad = -1;
};
inline constexpr size_t TRACE_PROP_ROOMS_BYTES = 64;
struct TracePropRooms {
    char text[TRACE_PROP_ROOMS_BYTES] = "[]";
    int32_t count = 0, first = -1, stan = -1, anyRendered = 0, firstRendered = 0;
};

// Three floats from `v` into `out`; nothing for a null `v`.
inline void traceCopy3(float out[3], const float* v) {
    if (!v) return;
    out[0] = v[0];
    out[1] = v[1];
    out[2] = v[2];
}

// One stage of the player's shot. Stamped: frame, shotId, phase, prop (the hit prop's summary). The ray
// (screenPos, screenDir, attackerPos, worldDir) counts when rayValid, dest when destValid.
struct TraceShotEvent {
    int32_t frame{}, shotId{};
    char phase[TRACE_SHOT_PHASE_CHARS + 1]{};
    int32_t hand{}, weapon{}, slot{};
    TracePropSummary prop{};
    int32_t objPad{}, hitResult{}, doDamage{};
    float distance{};
    int32_t mtx{}, texture{}, playerRoom{}, bestRoom{}, hitBg{}, hitSomething{}, hitCount{}, shootThrough{}, impact{};
    float threshold{};
    float pos[3]{}, normal[3]{};
    int32_t rayValid{};
    float screenPos[3]{}, screenDir[3]{}, attackerPos[3]{}, worldDir[3]{};
    int32_t destValid{};
    float dest[3]{};
};

// A new bullet impact (image: width and height; corners raw and rounded, four of three each). Stamped:
// frame, shotId, prop, and the pending material (texture, hitSound, impactType; -1 without one).
struct TraceImpactCreateEvent {
    int32_t frame{}, shotId{}, slot{}, impact{}, room{};
    TracePropSummary prop{};
    int32_t texture{}, hitSound{}, impactType{};
    int32_t modelPos{}, clear{}, image[2]{};
    float pos[3]{}, normal[3]{}, size[2]{}, normalOffset{};
    float normalUnit[3]{}, axisX[3]{}, axisY[3]{};
    float rawV[12]{};
    int32_t roundedV[12]{};
};

struct TraceImpactRenderEvent {
    int32_t frame{}, world{}, alphaPass{}, flat{}, rendered{}, lastImpact{}, currentSlot{};
    TracePropSummary prop{};
};

struct TraceProjectileEvent {
    int32_t frame{};
    char phase[TRACE_PROJECTILE_PHASE_CHARS + 1]{};
    int32_t obj{}, type{}, pad{}, result{};
    float pos[3]{}, propPos[3]{}, hit[3]{}, to[3]{}, normal[3]{};
    TracePropSummary hitProp{};
    int32_t hitPropFlags{};
    float hitPropPos[3]{};
    uint32_t projFlags{};
    int32_t rooms[4]{};
};

// A guard hit. Stamped: frame, shotId, phase, chrnum, reason (the reason's code), delta and lethal (from
// before, after and max), the impact columns; the other stamps are named at each hook.
struct TraceHitEvent {
    int32_t frame{}, shotId{};
    const char* phase{}; // "apply", "anim" or "impact"
    int32_t chrnum{}, initial{}, final{}, weapon{}, isPlayer{}, accepted{}, reason{}, hatAction{};
    float before{}, after{}, delta{}, max{};
    int32_t lethal{};
    int32_t actionBefore{}, actionAfter{}, hiddenBefore{}, hiddenAfter{};
    uint32_t chrflagsBefore{}, chrflagsAfter{};
    int32_t numarghsBefore{}, numarghsAfter{}, numcloseBefore{}, numcloseAfter{}, preargh{};
    int32_t dropRight{}, dropLeft{}, dropHat{};
    int32_t impactTarget{}, impactCreated{}, impactModelPos{};
    float angle{};
};

// A forced guard hit: the three nodes only as present (1) or not, since addresses differ from run to
// run; the aim in model space counts when aimValid, the world's beside it. Stamped: frame, source.
struct TraceForcedHitEvent {
    int32_t frame{}, chrnum{}, hitPart{};
    char source[TRACE_FORCED_SOURCE_CHARS + 1]{};
    int32_t collision{}, texture{}, mtxIndex{}, queueNode{}, hitNode{}, model{};
    int32_t aimValid{};
    float origin[3]{}, point[3]{}, dir[3]{}, worldOrigin[3]{}, worldPoint[3]{}, worldDir[3]{};
};

// A guard spawn; final counts when finalValid. Stamped: frame, source, reason, and from the spawned prop,
// its standing tile and AI list: success, chrnum, the rooms and the list's number.
struct TraceSpawnEvent {
    int32_t frame{};
    char source[TRACE_SPAWN_SOURCE_CHARS + 1]{};
    char reason[TRACE_SPAWN_REASON_CHARS + 1]{};
    int32_t success{}, body{}, head{}, sourceChr{}, targetChr{}, requestedPad{}, resolvedPad{};
    uint32_t flags{};
    int32_t freeSlots{}, aiList{}, aiGlobal{}, chrnum{}, roomStan{}, roomFirst{}, roomCount{};
    float orig[3]{};
    int32_t finalValid{};
    float final[3]{};
};

struct TraceDropEvent {
    int32_t frame{};
    char phase[TRACE_DROP_PHASE_CHARS + 1]{};
    int32_t chrnum{}, action{}, hidden{};
    float damage{}, maxDamage{};
    int32_t childType{}, detail{}, dropped{};
    uint32_t runtime{};
    int32_t nextType{};
    float pos[3]{}, scale{}, basis[3]{};
    int32_t ownerType{}, ownerChrnum{}, ownerObj{};
    TracePropRooms rooms{};
};

// The player's shot: a new shot id (-1 while tracing is off), its end, and each stage of it.
int32_t portTraceBeginShot();
void portTraceEndShot(int32_t id);
void portTraceShotEvent(const char* phase, PropRecord* hitProp, const TraceShotEvent& event);
// The material the next bullet impact takes.
void portTraceBulletImpactMaterial(int32_t texture, int32_t hitSound, int32_t impactType);
// A new bullet impact on a prop (null for the world), and one impact draw call.
void portTraceBulletImpactCreate(PropRecord* prop, const TraceImpactCreateEvent& event);
void portTraceBulletImpactRender(PropRecord* prop, int32_t world, int32_t alphaPass, int32_t flat, int32_t rendered,
                                 int32_t lastImpact, int32_t currentSlot);
void portTraceProjectileMotionEnd(ObjectRecord* object, PropRecord* prop, int32_t result, const float* hitPos,
                                  const float* normal, PropRecord* hitProp, uint32_t projFlags, const int32_t rooms[4]);
void portTraceProjectileImpactReposition(ObjectRecord* object, PropRecord* prop, const float* pos);
// Guards hit. The apply hook also counts an accepted player hit, whether or not tracing is on. The
// animation hook stamps accepted, preargh (from actionAfter) and the chr's current argh counts.
void portTraceGuardHitApply(ChrRecord* chr, const char* reason, const TraceHitEvent& event);
void portTraceGuardHitAnimation(ChrRecord* chr, const TraceHitEvent& event);
void portTraceGuardHitImpact(ChrRecord* chr, int32_t hitPart, int32_t weapon, int32_t impactTarget,
                             int32_t impactCreated, int32_t impactModelPos);
// Forced hits, spawns and dropped held items.
void portTraceForcedGuardHitEvent(const char* source, const TraceForcedHitEvent& event);
void portTraceGuardSpawnEvent(const char* source, const char* reason, StanTile* tile, const uint8_t* aiList,
                              PropRecord* prop, const TraceSpawnEvent& event);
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
struct TraceCastState {
    int32_t row{}, animRow{}, animCount{}, anim{}, weaponClass{}, full{}, timer{};
    float distance{}, distanceStart{}, distanceEnd{}, yaw{}, yawStart{}, yawEnd{}, height{}, heightStart{}, heightEnd{};
};
void portTraceDisplayCastState(const char* phase, const TraceCastState& state);
// The body's animation state after its tick.
void portTraceDisplayCastAnim(const char* phase, int32_t row, int32_t timer, const ModelInstance* model);
// The first of the body's render matrices.
void portTraceDisplayCastMatrix(const char* phase, int32_t row, int32_t timer, const Mtxf* matrices);
// The runtime data of the body's root node.
void portTraceDisplayCastRootData(const char* phase, int32_t row, int32_t timer, const void* rootData);
// The camera after the follow step: root, smoothed position, second-stage output and accumulator,
// first-stage output and accumulator, eye and target.
struct TraceCastFollow {
    int32_t row{}, timer{};
    const Coord3d *root{}, *smooth{}, *delta{}, *velocity{}, *smoothVelocity{}, *targetVelocity{}, *eye{}, *at{};
};
void portTraceDisplayCastFollow(const char* phase, const TraceCastFollow& follow);
// One follow step: reset flag, ticks, root velocity, smoothed position and first-stage accumulator
// before, smoothed position after, the transformed point, the second stage's input, its accumulator
// before and after, and its output.
struct TraceCastFollowStep {
    int32_t row{}, timer{}, reset{}, ticks{};
    const Coord3d *rootVelocity{}, *smoothBefore{}, *targetVelocityBefore{}, *smoothAfter{}, *transformed{},
        *secondaryInput{}, *velocityBefore{}, *velocityAfter{}, *deltaAfter{};
};
void portTraceDisplayCastFollowStep(const char* phase, const TraceCastFollowStep& step);
// The title logo's draw, before and after it: phase, menu timer, base matrix, light record (ambient then
// one light), look-at record (null when none), render context and the instance.
void portTraceQuellsparLogoRender(const char* phase, int32_t timer, const Mtxf* base, const void* lights,
                                  const void* lookAt, const ModelRenderContext* context, const ModelInstance* model);


// Start-up state: empty tables, no shot open, no pending material, the intro record and the counters
// back to their first values, and no stage dump written yet (the game's reset).
void traceEventsReset();
