// gun_local.h -- shared inside the weapon module: the records, tables and steps of its effects, ammunition,
// hand models, hand state machine, shots and light fixtures that only the module uses; the hook tests
// script a smoke prop's tick with (set through tests/support), and the hands' item rules.
#pragma once
#include <cstdint>

#include "formats/math_types.h"
#include "game/gun/gun.h"

// ---- Records and tables of the weapon module ----
// A point of a keyframed hand pose path: the first point of a path is a lead-in that is never reached.
struct KeyframePathPoint {
    int32_t flags; // bit 0: the last point
    Coord3d position;
    Coord3d rotation; // Euler angles about x, y, z, radians
    float tension;
    float duration; // ticks to the next point
};
// The key array of one of the hand's motions.
const KeyframePathPoint* gunKeyframePath(gunfmt::KeyframePath path);
// The pose of a path `time` ticks after its start, mirrored for hand 1; 1 while the path runs, 0 once
// it holds its end pose.
int32_t gunKeyframePathPose(const KeyframePathPoint* path, float time, Mtxf* out, int32_t hand);

// The icon offset of an ammo row, its halves joined.
float ammoIconOffset(const AmmoEntry& row);

// The four casing models, loaded with the effect buffers at stage start.
extern ModelFileHeader cartridge_header, cartrifle_header, cartblue_header, cartshell_header;

// Model file name and header of an item; item 1 stands for the current player's unarmed model item.
const char* get_ptr_item_text_call_line(int32_t item);
const ModelFileHeader* get_ptr_weapon_model_header_line(int32_t item);
// The bullet kind of a weapon: 0 none, 1 bullet, 2 pellets, 3 laser.
int32_t weaponBulletTypeClassify(int32_t item, int32_t legacyAutomaticShotgun);
// The same, with the legacy automatic shotgun taken from HALVO_NO_AUTOSHOT_BULLETTYPE_FIX.
int32_t weaponBulletTypeForFiring(int32_t item);

// The one casing landing sound that may play at a time (cleared at stage load).
extern SoundHandle g_CasingLandingSound;
// A pending request to eject casings, and the casing-model table entry it applies to (cleared at stage load).
extern int32_t cartridges_eject;
extern int32_t cartridges_eject_index;

// One row of the explosion table: size and growth, damage box and strength, timing, debris, smoke and sound.
struct ExplosionType {
    float spreadH, spreadV, spreadGrowthH, spreadGrowthV;
    float partSize;
    float damageRadiusStart, damageRadiusEnd;
    int16_t duration;
    int16_t partsPerFrame;
    float animTicks;
    int16_t particleCount;
    float particleSize, particleSpread, particleSpeedH, particleSpeedV;
    uint8_t smokeType;
    uint8_t sound;
    float damage;
};
inline constexpr int EXPLOSION_TYPES = 21;
extern const ExplosionType g_ExplosionTypes[EXPLOSION_TYPES];
// Sets both shake counters (g_NumExplosionEntries and g_NumSmokeEntries) to 6 (the tank shell).
void setSixExplosionAndSmokeEntries();
// One row of the smoke table: how long puffs are emitted, their fade-in, interval, size, spin, colour,
// fade and the fainter tail before the end.
struct SmokeType {
    int16_t duration;
    int16_t puffFadeIn;
    int16_t puffInterval;
    int16_t puffSize;
    float spin;
    uint8_t colour[3];
    float fadePerTick;
    int16_t fadeOut;
};
inline constexpr int SMOKE_TYPES = 11;
extern const SmokeType g_SmokeTypes[SMOKE_TYPES];
// One "[EXPLOSION_DAMAGE_TRACE]" line of an explosion of the type (printf format, newline added), within
// the budget and the type filter.
void portExplosionDamageTracePrintf(int32_t type, const char* format, ...) __attribute__((format(printf, 2, 3)));
// The values of one object candidate line of a damage round.
struct ExplosionDamageObjectLine {
    int32_t explosionType;
    int32_t propIndex;
    const PropRecord* prop;
    const ObjectRecord* obj;
    Coord3d pos, delta;
    float rangeH, rangeV;
    int32_t inRange;
    float falloff, rawDamage, appliedDamage;
    int32_t skipRuntime, skipFlags2, call;
};
// Writes the object candidate line when the object and pad filters let it through.
void portExplosionDamageTraceObjectCandidate(const ExplosionDamageObjectLine& line);

// One row of the impact types: half-extents in world units, the corner colours (0 dark grey, 1 light
// grey, 2 random primaries), and the texture kind and blend handed to texture selection.
struct ImpactType {
    float width, height;
    uint8_t colourMode;
    uint8_t renderType;
    uint8_t blendMode;
};
inline constexpr int GUN_IMPACT_TYPES = 20;
// The 20 types, then an all-zero row.
extern const ImpactType g_ImpactTypes[GUN_IMPACT_TYPES + 1];
extern const GfxVertex g_BulletImpactDefaultVertex;
// Nearest integer, halves away from zero.
int32_t explosionRoundFloat(float x);

// Next slot of each ring.
extern int32_t g_NumParticleEntries;
extern int32_t g_NumScorchEntries;

// One shard at the point (the ring's oldest entry when full): tumbling from the angle about x, of the size.
void gunSpawnGlassShard(const Coord3d* point, float angle, float size);

// Where the crosshair dump goes: HALVO_DUMP_CROSSHAIR_TEXTURE_PATH when set
// and not empty, else "halvo_crosshair.ppm" in the save directory. Valid
// until the next call.
const char* gunCrosshairDumpPath();

// The sight drawing's one-time dump: with HALVO_DUMP_CROSSHAIR_TEXTURE set,
// the first call of the run writes the crosshair texture and logs
// "[CROSSHAIR_DUMP]"; returns the dump's result, or 1 when nothing was done.
int gunDumpCrosshairOnce(uint32_t texnum);

// Re-arms the one-time dump (part of the game's reset).
void gunResetCrosshairDump();

// ---- Ammunition of the current player ----
// By hand (0 right, 1 left): the loaded rounds; the reserve of the hand's item, less the other hand's
// shown shells when both hold a shotgun.
int32_t get_ammo_in_hands_magazine(int32_t hand);
int32_t get_ammo_in_hands_weapon(int32_t hand);

// The dot-and-ticks reticle centred on (x, y), green with a larger dot when on target.
Gfx* drawModernAdsReticle(Gfx* gdl, int32_t x, int32_t y, int32_t onTarget);

// The HUD image of an ammo type (types 1, 3 to 13 and 28), null for the others.
ImageEntry* portGetAmmoImage(int32_t type);
// An HUD image centred on (x, y), or with y below 0 standing on baseline + iconOffset; flip mirrors it.
Gfx* microcode_generation_ammo_related(Gfx* gdl, ImageEntry* image, int32_t x, int32_t y, int32_t baseline, int32_t flip,
                                       float iconOffset, int32_t filter, int32_t red, int32_t green, int32_t blue,
                                       int32_t alpha);
// The hit marker's kind and frames left per player slot.
extern int32_t s_hitmarker_kind[4], s_hitmarker_timer[4];

// The trigger node's largest angle for the item a hand holds (radians).
float get_value_if_watch_is_on_hand_or_not(int32_t hand);
// The current player's trigger node of a hand moves toward its largest angle while held, back to 0
// when not; a kick sends the slide back over four ticks, and it returns while the magazine holds rounds.
void gunUpdateTriggerAngle(int32_t hand, int32_t triggerHeld);
void gunStartSlideKick(int32_t hand);
void gunUpdateSlideOffset(int32_t hand);

// Both positions follow the input: the crosshair with smoothing c (kept inside the view), the guns with g.
void caclulate_gun_crosshair_position_rotation(float x, float y, float c, float g);
// The crosshair and gun aim at the view centre; the followers are left as they are.
void gunCentreCrosshair();
// The crosshair where a rotation (radians about x, y, z) points.
void gunSetCrosshairFromAngles(const Coord3d* angles);
// Both hands aim at a view-space point, each moved sideways by its spread.
void gunSetHandsAimPoint(const Coord3d* v);
// 1 when the hand's item needs no ammunition or has a round loaded.
int32_t gunHandCanFire(int32_t hand);
// Once a frame: shots raise each hand's noise, time lowers it.
void gunTickPlayerNoise();

// ---- First-person models of the hands ----
// The per-frame load step of a hand's queued model, and a load at once.
void used_to_load_1st_person_model_on_demand(int32_t hand);
void portLoadFirstPersonHandItemNow(int32_t hand, int32_t item);
// The scripted crosshair of deterministic runs; non-zero when a table exists.
int32_t gunMaybeApplyAutoCrosshair();
// How far the aim-down-sights pose applies to a hand, 0..1.
float portAdsPoseBlendForHand(int32_t hand);
// Clears the hand's view-model trace record for the frame.
void portResetViewmodelTrace(int32_t hand, int32_t item, int32_t value);
// The hand's model made drawable at the pose; null when nothing can be drawn.
ModelInstance* portPrepareFirstPersonWeaponModel(HandRecord* record, int32_t hand, int32_t item,
                                                 ModelFileHeader* header, const Mtxf* pose);

// The bytes of a hand's model buffer the model takes; the texture pool has the rest.
int32_t gunHandModelPartBytes(int32_t item);
// The muzzle-flash billboard: the local offset through the gun matrix, facing the eye with a random
// roll, scaled by 0.1 x size, aligned from the hand's aim point to the gun position, stretched by
// length along z and turned by the camera matrix.
void portBuildFirstPersonFlashMatrix(Mtxf* out, const Mtxf* gun, const Coord3d* offset, const Mtxf* gunPosition,
                                     const Mtxf* camera, const HandRecord* hand, float size, float length);
// Hides (or shows) a node and every node below it; the chains of LOD and SWITCH nodes count as below.
void portSetRenderSuppressForSubtree(ModelInstance* instance, ModelFileHeader* header, ModelNode* node,
                                     int32_t suppress);
void portStoreTraceNodeBasis(ViewmodelTraceNode* out, ModelInstance* instance, ModelNode* node);
void portUpdateViewmodelTrace(int32_t hand, int32_t item, const HandRecord* record, ModelInstance* instance,
                              ModelFileHeader* header, const Mtxf* pose);
// Sets every flash switch the instance's header has; the held throwable's switches 14 and 15.
void gunSetFlashSwitches(ModelInstance* instance, int32_t value);
void gunSetHeldThrowableSwitches(ModelInstance* instance, int32_t value);

// The first-person skeletons whose models get the rifle's second flash and the revolver's parts.
extern const ModelSkeleton& skeleton_gun_zq8;
extern const ModelSkeleton& skeleton_gun_revolver;
// A fired hand's tracer or laser beam; the rocket shown in the launcher placed for the frame.
void gunStartHandBeams(int32_t hand);
void gunPlaceHeldRocket(int32_t hand);
// One casing for a shot of the hand, falling to the floor height.
void gunEjectCasings(int32_t hand, float floorY);
// The first free casing slot filled with the model at the matrix's place and rotation, at rest; null
// when all are in flight.
CasingRecord* casingCreate(ModelFileHeader* model, const Mtxf* matrix);
// One flight step of a casing in flight.
void update_bullet_casing(CasingRecord* casing);
// Draws one casing of g_Casings through that slot's own model instance; the model's render-position
// count when drawn, else 0.
int32_t gunDrawCasing(CasingRecord* casing, Gfx** gdl);
// Every casing slot free (each stage load: their models lived in the stage bank).
void casingClearAll();

// ---- Items in hand (current player; hand 0 right, 1 left) ----
// A player number as the owner bits 17 and 18 of an object's runtime flags.
uint32_t portPackRuntimeOwnerBits(int32_t player);

// The held weapon's field of view: Video.ViewmodelFov scaled by the world's zoom (the world's own
// field of view when the setting is 0).
float gunWeaponFovY(float worldFovY, float baseFovY);

// ---- The hand state machine (current player; hand 0 right, 1 left) ----
// One frame of a hand: its cadence, magazine, reload, change, motions and firing byte, with trigger
// nonzero while the hand is told to fire. Hand 0 first.
void handle_weapon_id_values_possibly_1st_person_animation(int32_t hand, int32_t trigger);
// The cadence counter's step: the frame's ticks with the authentic rate, else one per frame.
int32_t fireRateCounterAdvance(int32_t ticks, int32_t authentic);
// Ticks between automatic shots: scaled by the frame cost (clamped to 2..4) with the authentic rate.
int32_t fireRateEffectiveAutoRate(int32_t rate, int32_t authentic, int32_t frameCost);

// Fills the hand's magazine from the reserve of its held item's ammunition.
void gunLoadMagazine(int32_t hand);
// The rocket shown in the launcher: made when the hand has a round loaded, and let go.
void currentPlayerCreateRocket(int32_t hand);
void gunReleaseHeldRocket(int32_t hand);
// Opening the weapon case (item 44) and the key analyser (item 46), used from the gadget state.
void give_weapon_case_items();
void analyzeHLVKey();

// Places an object thrown or fired by the current player at the position with the matrix and starts its
// flight; nothing when an argument is null or the object or player has no prop.
void gunLaunchFromPlayer(ObjectRecord* obj, const Coord3d* pos, const Mtxf* matrix, const Coord3d* velocity,
                         const Mtxf* spin);

// ---- Watch-page columns of the item table (ids 0 to 88) ----
// out = (identity at a) x rotation 1 x rotation 2 x rotation 3 x (identity at b) x last.
void gunComposeWatchItemMatrix(const Coord3d* a, const Mtxf* rotation1, const Mtxf* rotation2, const Mtxf* rotation3,
                               const Coord3d* b, const Mtxf* last, Mtxf* out);

// An ear-whistle sound, except for items 22 and 23; how far before the eye the change swing pivots.
void gunPlayEarWhistle(int32_t item);
float gunGetSwitchPivotDepth(int32_t item);
int32_t gunReturnZero();
// The texture number of the last shot hit (the debug hit editor's).
extern int32_t g_DebugHitTextureNum;

// ---- Explosion and smoke props ----
// The fifteen fire steps' texture lists (then a null), and one step's billboard of a part: its
// corners room-relative to the origin, its template corner white and opaque.
inline constexpr int EXPLOSION_STEPS = 15;
extern const Gfx* const g_ExplosionDisplayLists[EXPLOSION_STEPS + 1];
extern const GfxVertex g_ExplosionRenderPartDefaultVertex;
Gfx* explosionRenderPart(ExplosionPart* part, Gfx* gdl, const Coord3d* roomOrigin);
// One smoke puff (template corner all zero; colour and alpha come from the smoke's type).
extern const GfxVertex g_SmokeRenderPartDefaultVertex;
Gfx* explosionSmokeRenderPart(SmokeRecord* smoke, SmokePuff* puff, Gfx* gdl, const Coord3d* roomOrigin);
// The template corner of a scorch mark (all zero, alpha 220).
extern const GfxVertex g_ScorchDefaultVertex;

// ---- The player's shot: its ray and what it leaves in the world ----
// One round of damage to the props in the box of half-widths rangeH (x, z) and rangeV (y) around the explosion.
void explosionInflictDamage(PropRecord* prop, float rangeH, float rangeV);

// One flying debris shard thrown from the centre: start spread, horizontal and vertical speed, quad size.
void explosionInitFlyingParticles(const Coord3d* centre, float spread, float speedH, float speedV, float size);
// A scorch mark of a size at a point (on the floor plus 4) of a room.
void explosionScorchTick(const Coord3d* pos, float size, int16_t room);

// ---- Light fixtures of rooms ----
constexpr int LIGHT_FIXTURE_ENTRIES = 100;
constexpr int DARKENED_LIGHT_ENTRIES = 512;

// A lit span of a room's list (room 0: free entry), and a darkened vertex (index in 16-byte vertices
// from the start of the room's vertex array).
struct LightFixtureEntry {
    int16_t room;
    const uint8_t* dlStart;
    const uint8_t* dlEnd; // exclusive
};
struct DarkenedLightEntry {
    uint16_t room;
    uint16_t vertex;
};
extern LightFixtureEntry light_fixture_table[LIGHT_FIXTURE_ENTRIES];
extern DarkenedLightEntry darkened_light_table[DARKENED_LIGHT_ENTRIES];
extern int32_t cur_entry_darkened_light_table;
// The room whose lists are being scanned, and the entry opened last (LIGHT_FIXTURE_ENTRIES: table full).
extern int16_t cur_entry_lightfixture_table;
extern int16_t index_of_cur_entry_lightfixture_table;
// The vertex block a triangle command of the room draws from: only a segment-14 load whose block
// starts inside the room's vertex array counts; null otherwise, or when the command lies in neither
// of the room's lists or no load precedes it. `k` is 0 for a one-triangle command, 1-4 for the
// triangles of a four-triangle command.
const uint8_t* return_ptr_vertex_of_entry_room(const void* command, int32_t room);
void extract_vertex_indices_from_triangle(const void* command, int32_t k, int32_t out[3]);
// The room-unit points of the triangle's vertices; 0 (all points zero) when a vertex is missing.
int32_t extract_vertex_coords_from_triangle(const void* command, int32_t k, int32_t room, Coord3d points[3]);
void darken_triangle_in_room(const void* command, int32_t k, int32_t room);
// Enters a vertex of the room's array in the darkened table and divides its colour by 4, once.
void darken_vertex_in_room(uint8_t* vertex, int32_t room);
// How many of the triangle's vertices are darkened (0 to 3).
int32_t darkened_light_table_contains_triangle(const void* command, int32_t k, int32_t room);

struct BeamRecord;
struct Gfx;
struct PropRecord;
struct HandRecord;
struct ModelInstance;
struct ModelNode;

// Forget the shot-direction script read, and the firing step's shared phase, line budgets and switches.
void gunResetAimDirScript();
void gunResetFiringStep();

// The item a hand shows and uses: the watch-menu item when there is one, else the held item.
int32_t gunHandItem(const HandRecord& hand);
// The watch controller's button node n (1..12) from above: held buttons pressed, the stick tilted.
Mtxf gunWatchControllerButtonMatrix(int32_t node, uint16_t buttons, int8_t stickX, int8_t stickY, const float* positions,
                                   const Mtxf& view);
// The shotguns share one reserve: with both hands holding one, the other hand's shown spare shells
// are not this hand's to use.
bool gunIsShotgun(int32_t item);

// Forget the scripted crosshair table and the first-person pose switches read (tests).
void gunResetAutoCrosshair();
void gunResetViewmodelPose();

// The chrome weapons' light, on the held weapon and on the watch's item page: the ambient colour, then
// the directional light.
struct GunReflectionLights {
    uint8_t ambient[8];
    uint8_t colour[8];
    int8_t direction[4];
    uint8_t pad[4];
};
extern const GunReflectionLights gunReflectionLights;
