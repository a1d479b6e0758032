// trace_local.h -- what only the state trace's game files share: the event tables, the shot and intro
// state the line's members read, the room summary of a prop and a bounded text.
#pragma once
#include <cstddef>
#include <cstdint>

#include "game/trace/trace.h"

struct PropRecord;
struct TraceStateLine;

// ---- Bounded text ----
// Appends into one fixed buffer; the first piece that does not fit (or fails to format) leaves the text
// as it was before that piece and marks it failed, so the caller can put its fallback in.
class TraceText {
public:
    TraceText(char* buf, size_t cap);
    void put(const char* format, ...) __attribute__((format(printf, 2, 3)));
    bool ok() const { return ok_; }
    size_t length() const { return len_; }
    // Replaces everything with `text`; the empty text when even that does not fit.
    void replace(const char* text);
    // Takes pieces again after one did not fit (the text is as it was before that piece).
    void resume() { ok_ = cap_ > 0; }
    // Back to an earlier length (a piece made of several puts taken out whole), taking pieces again.
    void rewind(size_t len);

private:
    char* buf_;
    size_t cap_;
    size_t len_ = 0;
    bool ok_;
};

// ---- Names ----
// Letters, digits, '-' and '_' pass, any other byte becomes '_'; at most `limit` characters, then the
// terminator; a null name is "unknown".
void traceCopyName(char* out, int limit, const char* name);

// ---- Prop summary and room summary ----
TracePropSummary traceSummarizeProp(const PropRecord* prop);
// A prop's chr record (chr props only) and object record (objects, doors and weapons only), or null.
struct ChrRecord;
struct ObjectRecord;
ChrRecord* traceChrOf(const PropRecord* prop);
ObjectRecord* traceObjectOf(const PropRecord* prop);
// An object's flight while it flies, or null.
struct ProjectileRecord;
const ProjectileRecord* traceFlightOf(const ObjectRecord* obj);
// The highest chr number the chr walks take.
inline constexpr int32_t TRACE_CHRNUM_LIMIT = 999;

// The rooms a prop occupies as a JSON array, with the first, the standing tile's room and whether any
// (and the first) is rendered; "[]" with count 0 when the text would not fit in `text`.
void traceBuildPropRoomsJson(PropRecord* prop, char* text, int32_t* count, int32_t* first, int32_t* stan,
                             int32_t* anyRendered, int32_t* firstRendered);

// ---- Characters, combat and held items ----
struct TraceTarget;
struct TraceNearestGuard;
// The guard's line to the player at sight height (every out zeroed first; the two optional ones may be
// null): clear of everything, then of the world without players, then of solids alone, and whether the
// first line ended on the player's tile. The guard and the player's prop are out of collision while
// the lines run and are left as they were found.
void traceCombatVisibility(ChrRecord* guard, int32_t* lineClear, int32_t* sameStan, int32_t* couldSee,
                           int32_t* lineClearWorld, int32_t* lineClearSolid);
// A prop seen from the player's position: its type, position and offset, and for a character its state,
// AI position, sight and hearing ages and the line of sight.
void traceCombatTarget(PropRecord* prop, float x, float y, float z, TraceTarget* out);
// The living guard nearest the point (the lower slot on a tie), or null.
ChrRecord* traceFindNearestGuard(const float player[3]);
// The nearest-guard scan of the combat member, under HALVO_TRACE_COMBAT_SCAN or a guard oracle path; its
// guard stays in s_traceScanNearestChr (null when none) for the tracked character.
void traceScanNearestGuard(const float player[3], TraceNearestGuard* out);
extern ChrRecord* s_traceScanNearestChr;

// The "actors" object: live chrs counted and the six nearest character props (or the first six with the
// position invalid); the same counts with an empty sample when a sample entry does not fit. Returns buf.
inline constexpr size_t TRACE_ACTORS_JSON_BYTES = 4096;
const char* traceBuildActorSummaryJson(char* buf, size_t cap, int32_t playerValid, float x, float y, float z);
// The "combat_oracle" member with its key and trailing comma: up to 64 guards, the player's floor, the
// combat totals and up to 32 projectiles from the active props. Returns buf.
inline constexpr size_t TRACE_COMBAT_ORACLE_JSON_BYTES = 16384;
const char* traceBuildCombatOracleJson(char* buf, size_t cap, int32_t playerValid, int32_t shotsTotal);

// A held item and its owner, for the "held" objects.
struct TraceHeldSnapshot {
    int32_t present = 0, obj = -1, item = -1, state = 0, runtime = 0, propFlags = 0, hasMtx = 0;
    int32_t ownerType = -1, ownerChrnum = -1, ownerObj = -1;
    TracePropRooms ownerRooms, rooms;
};
void traceHeldPropSnapshot(PropRecord* prop, TraceHeldSnapshot* out);

// The watch, combat, tank and inventory members of the line (defaults outside play, but the tank's
// offset and angles always).
void traceGatherCombatMembers(TraceStateLine* line);

// ---- Stage slots ----
// Each formats its slot ("key":{...}, with its trailing comma) into `buf`, or the empty text when the
// slot does not fit; returns buf. The objectives and save folders keep their arrays in fixed buffers
// that always close, however many elements fit.
inline constexpr size_t TRACE_OBJ_JSON_BYTES = 256;
inline constexpr size_t TRACE_ALARM_JSON_BYTES = 64;
inline constexpr size_t TRACE_SAVE_JSON_BYTES = 512;
inline constexpr size_t TRACE_RAMROM_JSON_BYTES = 1024;
const char* traceBuildObjectivesJson(char* buf, size_t cap);
const char* traceBuildAlarmJson(char* buf, size_t cap);
const char* traceBuildSaveJson(char* buf, size_t cap);
const char* traceBuildRamromJson(char* buf, size_t cap);
// Into the line: "obj" (under HALVO_TRACE_OBJECTIVES) and "alarm" while the player is present, "save"
// and "ramrom" always.
void traceGatherStageSlots(TraceStateLine* line);
// The tracked chr: the chr HALVO_TRACE_CHRNUM names (its short form when no slot holds it), else with
// a guard oracle path the scan's nearest guard (the short form with -1 when there is none); null, no
// slot, when neither applies. The full form when it fits, else the empty text.
inline constexpr size_t TRACE_TRACK_JSON_BYTES = 6144;
const char* traceBuildTrackJson(char* buf, size_t cap);
// Into the full line while the player is present.
void traceGatherTrackSlot(TraceStateLine* line);

// ---- Stage dumps ----
// The stage dumps' part of the game's reset.
void traceStageDumpsReset();
// A setup record type's name, "other" for a type without one.
const char* tracePropDefName(int32_t type);
// Where an object's pad puts it: a door's bound pad, another object's bound pad (pad 10000 on) or pad;
// no position (room -1, zeros) for a negative pad or one its list does not hold.
void traceMissionGateResolveObjectPos(const ObjectRecord* obj, int32_t* hasPos, int32_t* room, float pos[3]);
// The mission gate dump when it is due this traced frame: keys, doors with key flags and the active
// list's keys and locked doors, then the flush.
void traceMissionGateDumpOnce(int32_t frame);
// The stage pad dump's lines: pads, bound pads and the setup records by type (the caller gates and
// flushes).
void traceStagePadDumpSetup(int32_t frame);

// ---- Screen projections ----
// The diagnostic hash: h = (h XOR value) x prime, from the start value.
inline constexpr uint64_t TRACE_FNV_START = 0x14650FB0739D0383ull;
inline constexpr uint64_t TRACE_FNV_PRIME = 0x100000001B3ull;
uint64_t traceFnvStep(uint64_t h, uint64_t value);

// The current player's projection-times-view matrix as floats (a fixed-point one converted element by
// element), whether there is one and whether it is held as floats; zeros and 0, 0 without it.
void traceLoadCurrentField10E0(float out[16], int32_t* valid, int32_t* isFloat);
// That matrix, the player's viewport (left, top, width, height; 320 x 240 at 0, 0 without a player)
// and the render origin that world positions are taken relative to.
struct TraceProjection {
    float m[16];
    int32_t valid, isFloat;
    float vp[4];
    float cam[3];
};
void traceLoadProjection(TraceProjection* p);
void traceCameraRelative(const TraceProjection& p, const float world[3], float out[3]);
// A camera-relative point through the matrix as a row vector: its screen position and clip w; false
// (screen 0, 0) when a value is not finite or |w| is below 0.000001.
bool traceProjectPoint(const TraceProjection& p, const float v[3], float* sx, float* sy, float* w);
// Screen boxes are {min x, min y, max x, max y}.
inline void traceBoxAdd(float box[4], bool first, float x, float y) {
    if (first) {
        box[0] = box[2] = x;
        box[1] = box[3] = y;
        return;
    }
    box[0] = x < box[0] ? x : box[0];
    box[1] = y < box[1] ? y : box[1];
    box[2] = x > box[2] ? x : box[2];
    box[3] = y > box[3] ? y : box[3];
}
bool traceBoxOnScreen(const TraceProjection& p, const float box[4]);
// Width times height; 0 when negative or not finite.
float traceBoxArea(const float box[4]);

// A few camera-relative points projected together: valid when every one projects, and then their box,
// its area, whether any lies behind the viewer (w at or below 0) and whether the box is on screen.
template <int N>
struct TraceScreenGroup {
    float model[N][3]{}, xy[N][2]{}, w[N]{}, box[4]{};
    float area = 0.0f;
    int32_t valid = 0, behind = 0, onscreen = 0;
};
template <int N>
void traceProjectGroup(const TraceProjection& p, const float model[N][3], TraceScreenGroup<N>* g) {
    bool all = true;
    for (int k = 0; k < N; ++k) {
        for (int a = 0; a < 3; ++a) g->model[k][a] = model[k][a];
        all = traceProjectPoint(p, model[k], &g->xy[k][0], &g->xy[k][1], &g->w[k]) && all;
    }
    if (!all) return;
    g->valid = 1;
    for (int k = 0; k < N; ++k) {
        traceBoxAdd(g->box, k == 0, g->xy[k][0], g->xy[k][1]);
        if (g->w[k] <= 0.0f) g->behind = 1;
    }
    g->area = traceBoxArea(g->box);
    g->onscreen = traceBoxOnScreen(p, g->box) ? 1 : 0;
}

// "key":[a,b,c,d] and "viewport":[left,top,width,height].
void tracePutBox(TraceText& out, const char* key, const float b[4]);
void tracePutViewport(TraceText& out, const TraceProjection& p);

// ---- Glass, impacts, the intro body and the first-person weapon ----
// Each writes its object into `buf` and always leaves JSON there (its fallback form when the text does
// not fit, the empty text when not even that does). Returns buf.
inline constexpr size_t TRACE_GLASS_OBJECT_JSON_BYTES = 512;
inline constexpr size_t TRACE_GLASS_PROPS_JSON_BYTES = 16384;
inline constexpr size_t TRACE_GLASS_SUMMARY_JSON_BYTES = 2048;
inline constexpr size_t TRACE_GLASS_PROJECTION_JSON_BYTES = 65536;
inline constexpr size_t TRACE_IMPACT_STATE_JSON_BYTES = 32768;
inline constexpr size_t TRACE_INTRO_BODY_JSON_BYTES = 512;
inline constexpr size_t TRACE_VIEWMODEL_JSON_BYTES = 4096;
inline constexpr size_t TRACE_GLASS_JSON_BYTES = 4096;
// One glass object of the setup list ("{"index":-1}" for none).
const char* traceFormatGlassPropObjectJson(char* buf, size_t cap, const ObjectRecord* obj, int32_t index,
                                           float distSq);
// The setup's glass and tinted glass: counts, nearest, first removed and destroyed, a sample, a hash.
const char* traceBuildGlassPropsJson(char* buf, size_t cap, int32_t playerValid, float x, float y, float z);
// The flying shards projected in five scale variants.
struct TraceGlassVariant;
const char* traceGlassProjectionSummaryJson(char* buf, size_t cap, const TraceGlassVariant* v, const char* mode);
const char* traceBuildGlassProjectionJson(char* buf, size_t cap);
// The shard pool itself: counts, the first active piece, four samples and a hash over every word.
const char* traceBuildShatteredGlassJson(char* buf, size_t cap);
// The bullet-impact ring.
const char* traceBuildImpactStateJson(char* buf, size_t cap);
// The player's intro body on screen.
const char* traceBuildIntroTavoBodyJson(char* buf, size_t cap, ChrRecord* chr);
// A hand's first-person weapon sample as a member ("name":{...},); null record: all zero.
struct ViewmodelTrace;
const char* traceFormatViewmodelMtxJson(char* buf, size_t cap, const char* name, const ViewmodelTrace* t);

// The front end, the title sequence, the camera words and the multiplayer tail (both variants); the stage
// intro, both hands with their matrix objects and the stub counters (full lines; the intro's live
// members and the hands' records in play only).
void traceGatherFrontMembers(TraceStateLine* line);
void traceGatherFullFrontMembers(TraceStateLine* line);

// The world group of the line: the renderer's counters every frame; the actor summary, combat oracle,
// glass objects and impact state in full lines in play.
void traceGatherWorldCounters(TraceStateLine* line);
void traceGatherWorldObjects(TraceStateLine* line);
// The impact state, which goes with the event lists.
void traceGatherImpactState(TraceStateLine* line);

// ---- Event tables ----
// Fixed records with a count and an overflow counter; the two impact tables share one counter.
template <typename Record, int Capacity>
struct TraceEventTable {
    static constexpr int capacity = Capacity;
    Record records[Capacity];
    int32_t count;
};
inline constexpr int TRACE_SHOT_EVENTS = 128;
inline constexpr int TRACE_IMPACT_EVENTS = 16;
inline constexpr int TRACE_PROJECTILE_EVENTS = 16;
inline constexpr int TRACE_HIT_EVENTS = 16;
inline constexpr int TRACE_FORCED_HIT_EVENTS = 8;
inline constexpr int TRACE_SPAWN_EVENTS = 8;
inline constexpr int TRACE_DROP_EVENTS = 128;

struct TraceEventTables {
    TraceEventTable<TraceShotEvent, TRACE_SHOT_EVENTS> shot;
    int32_t shotOverflow;
    TraceEventTable<TraceImpactCreateEvent, TRACE_IMPACT_EVENTS> impactCreate;
    TraceEventTable<TraceImpactRenderEvent, TRACE_IMPACT_EVENTS> impactRender;
    int32_t impactOverflow;
    TraceEventTable<TraceProjectileEvent, TRACE_PROJECTILE_EVENTS> projectile;
    int32_t projectileOverflow;
    TraceEventTable<TraceHitEvent, TRACE_HIT_EVENTS> hit;
    int32_t hitOverflow;
    TraceEventTable<TraceForcedHitEvent, TRACE_FORCED_HIT_EVENTS> forcedHit;
    int32_t forcedHitOverflow;
    TraceEventTable<TraceSpawnEvent, TRACE_SPAWN_EVENTS> spawn;
    int32_t spawnOverflow;
    TraceEventTable<TraceDropEvent, TRACE_DROP_EVENTS> drop;
    int32_t dropOverflow;
};
extern TraceEventTables s_traceEvents;

// The bullet impact's pending material, set before a creation takes it.
struct TraceImpactMaterial {
    int32_t valid, texture, hitSound, impactType;
};
extern TraceImpactMaterial s_tracePendingImpactMaterial;

// Shot ids: the last one given (ids start at 1) and the open one (-1 none).
extern int32_t s_traceNextShotId;
extern int32_t s_traceCurrentShotId;
// Accepted player hits on guards since start, traced or not.
extern int32_t s_combatOracleHitsTotal;
// The player's intro body: renders counted, and the last render's pass, chr and line (-1 before one).
extern int32_t s_tavoIntroRenderCount;
extern int32_t s_tavoIntroLastPass;
extern int32_t s_tavoIntroLastChrnum;
extern int32_t s_tavoIntroLastTraceFrame;

// ---- Event lists ----
// Each formats its table as one member of the line ("key":{...}, with its trailing comma) into `buf`,
// or its fallback member when the list does not fit, then empties the table. A buffer too small for
// the fallback too is left empty. Each buffer holds its whole table of the widest records (a shot
// prints up to about 1,080 bytes, a drop 670, a guard hit 900, a projectile 650, a spawn or forced
// hit 590), so a full table prints its events rather than its fallback.
inline constexpr size_t TRACE_SPAWN_JSON_BYTES = 8192;
inline constexpr size_t TRACE_SHOT_JSON_BYTES = 147456;
inline constexpr size_t TRACE_IMPACT_JSON_BYTES = 32768;
inline constexpr size_t TRACE_PROJECTILE_JSON_BYTES = 16384;
inline constexpr size_t TRACE_HIT_JSON_BYTES = 16384;
inline constexpr size_t TRACE_FORCED_HIT_JSON_BYTES = 8192;
inline constexpr size_t TRACE_DROP_JSON_BYTES = 98304;
const char* traceBuildSpawnJson(char* buf, size_t cap);
const char* traceBuildShotJson(char* buf, size_t cap);
// A normal formatting also drops the pending material.
const char* traceBuildBulletImpactJson(char* buf, size_t cap);
const char* traceBuildProjectileJson(char* buf, size_t cap);
const char* traceBuildHitJson(char* buf, size_t cap);
const char* traceBuildForcedHitJson(char* buf, size_t cap);
const char* traceBuildDropJson(char* buf, size_t cap);
// All seven into the line's slots, in the line's order, from buffers of their own.
void traceFormatEventLists(TraceStateLine* line);
