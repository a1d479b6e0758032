// gun.h -- weapon and effect services the rest of the game calls: sight drawing diagnostics, the held
// weapons, the per-stage effect buffers, their ticks and drawing, and the light fixtures of rooms.
//
// Sections: records of the weapon module the rest of the game touches; ammunition of the current player;
// first-person models of the hands; items in hand; the hand state machine; watch-page columns of the item
// table; item statistics; what a shot leaves behind; explosion and smoke props; effects, per stage; effects,
// per frame; the player's shot; light fixtures of rooms; hits, statistics and impacts the shot and hit code
// report.
#pragma once

#include <cstddef>
#include <cstdint>

#include "formats/gun_tables.h"
#include "formats/math_types.h"
#include "renderer/gfx_command.h"
#include "game/snd/snd.h"

struct Gfx;
struct ModelFileHeader;
struct ModelInstance;
struct ModelSkeleton;
struct PropRecord;

// ---- Records of the weapon module the rest of the game touches ----
// A tracer or laser beam: the streak a shot leaves between the muzzle and the hit point. Hands keep one
// each, chrs one per hand.
struct BeamRecord {
    uint8_t state; // ticks alive up to 127; 128 or more inactive (BEAM_DONE when finished)
    uint8_t type;  // the item that fired it: 22 laser, 23 watch laser, else a tracer
    Coord3d start;
    Coord3d dir;
    float length;
    float speed;     // per tick
    float streak;    // visible length
    float travelled; // of the streak's start from start; negative behind the muzzle
};
inline constexpr uint8_t BEAM_DONE = 255;

// The held-weapon state of one hand (hand 0 right, hand 1 left), in the order the hand state machine
// keeps it.
struct HandRecord {
    int32_t heldItem;
    int32_t overrideItem; // -1 none
    int32_t previousItem;
    uint8_t firing;
    uint8_t fireAttempted;
    uint8_t throwFinished;
    uint8_t modelShown;
    int32_t trigger;
    int32_t previousTrigger;
    int32_t triggerReleased;
    int32_t stateCounter;
    int32_t stateTicks;
    int32_t state; // HandState: 0 idle, 2 firing, 5 lowering for a change, 6 lowered, 9 reload, ...
    int32_t nextState;
    int32_t magazine;
    int32_t spareRoundsShown;
    int32_t recoilReturnTicks;
    int32_t requestedItem;
    int32_t loweredTicks;
    int32_t holdLowered;
    int32_t cycleDirection; // 1 forward, -1 backward
    float recoilFrom[4];
    float recoilTo[4];
    float recoilNow[4];
    Mtxf poseMatrix;
    int32_t poseActive;
    float swaySmoothed[9];
    float swayAccum[9];
    Coord3d bobTargetA[4];
    Coord3d bobTargetB[4];
    Coord3d bobTargetC[4];
    int32_t bobRingIndex;
    float bobPhase;
    float bobSideScale;
    int32_t bobSideStep; // walks 2, -1, -2, 1
    float lookSwayX, lookSwayY;
    float swaySide, swayVertical;
    float pitchDrop;
    float spreadX;
    Coord3d aimPoint;
    SoundHandle fireSound;
    SoundHandle fireSoundExtra; // a handle slot like fireSound, so it is pointer-sized here
    int32_t nextFireSoundTime;
    int32_t lastFireSoundTime;
    BeamRecord beam;
    float noise;
    float triggerAngle, slideOffset;
    int32_t triggerKick;
    void* rocketObject;
    int32_t rocketLaunched;
    Mtxf weaponWorldPose, weaponViewPose;
    Coord3d muzzleWorldPos;
    float muzzleDepth;
    // The hand's first-person instance and its runtime data (heap), the header it was built for and this
    // frame's render matrices (frame arena).
    ModelInstance* fpInstance;
    void* fpRwData;
    ModelFileHeader* fpBuiltHeader;
    Mtxf* fpRenderMatrices;
    Coord3d beamEnd;
};
// The template both hands of a player are filled from at every stage start.
extern HandRecord hand_data_dummy;

// A weapon's statistics and handling.
struct WeaponStats {
    float flashLength;
    Coord3d handPosition; // view units: x right, y up, z toward the viewer
    int32_t ammoType;     // ammo table row, 0 none
    int16_t magazineSize;
    uint8_t automaticFiringRate; // 255: one shot per pull
    uint8_t firingPoseTicks;
    uint8_t objectsShootThrough;
    uint8_t soundTriggerRate;
    uint16_t fireSound;
    ModelFileHeader* casing;
    float destructionAmount;
    float inaccuracy;
    float zoomFov; // 0: no zoom
    float crosshairSmoothing, gunSmoothing;
    float swayScale;
    int8_t firingMotion[4];
    float firingMotionDistance, firingMotionAngle;
    float slideTravel;
    float spreadMin, spreadMax, spreadPerShot;
    float spreadRecoverySeconds, spreadDecaySeconds;
    float impactForce;
    uint32_t flags;
};
extern WeaponStats default_weaponstats;
extern WeaponStats sniperrifle_stats, camera_stats;

// Item ids 0 to 88; the weapon cycle walks 1 to 32.
inline constexpr int32_t ITEM_COUNT = 89;
inline constexpr int32_t ITEM_UNARMED = 1, ITEM_SNIPER_RIFLE = 17, ITEM_WATCH_LASER = 23, ITEM_REMOTE_MINE = 29,
                         ITEM_DETONATOR = 30, ITEM_TANK = 32, ITEM_CAMERA = 40, ITEM_SUIT_HAND = 84, ITEM_TOKEN = 88;

// Weapon flag bits the rest of the game tests.
inline constexpr uint32_t ITEM_FLAG_RANDOM_FLASH_ROLL = 0x1, ITEM_FLAG_THROWN = 0x2, ITEM_FLAG_BURST = 0x4,
                          ITEM_FLAG_AUTOAIM = 0x8, ITEM_FLAG_DRY_FIRE = 0x10, ITEM_FLAG_JITTER_YZ = 0x20,
                          ITEM_FLAG_JITTER_X = 0x40, ITEM_FLAG_DUAL_ORDER = 0x80, ITEM_FLAG_ONE_HANDED = 0x100,
                          ITEM_FLAG_GUN = 0x200, ITEM_FLAG_MIRROR_LEFT = 0x400, ITEM_FLAG_DRAWN = 0x800,
                          ITEM_FLAG_NOT_DRAWN = 0x2000, ITEM_FLAG_NO_WATCH_MODEL = 0x4000,
                          ITEM_FLAG_ZOOMS = 0x8000, ITEM_FLAG_ACCURACY = 0x10000, ITEM_FLAG_FAVOURITE = 0x20000,
                          ITEM_FLAG_CAN_HAVE_AMMO = 0x40000, ITEM_FLAG_NO_AMMO_DISPLAY = 0x80000,
                          ITEM_FLAG_DUAL = 0x100000, ITEM_FLAG_AMMO_TO_MAGAZINE = 0x200000,
                          ITEM_FLAG_ONE_COUNT = 0x400000;

// One row of the item table.
struct ItemEntry {
    const ModelFileHeader* modelHeader; // null: no first-person model
    const char* modelFileName;
    int32_t noStatistics;
    WeaponStats* statistics;
    int32_t titleLine1, titleLine2;
    float watchVertical, watchLateral, watchDepth;
    float watchRotX, watchRotY;
    int32_t watchLongText, watchShortText;
    float inventoryOffsetX, inventoryOffsetY, inventoryDepth;
};
extern ItemEntry gitem_structs[ITEM_COUNT];

// One row of the ammo table: the maximum reserve, an image reference the HUD no longer uses, and the
// icon offset as the upper and lower halves of a single float.
struct AmmoEntry {
    int32_t maximum;
    int32_t image;
    uint16_t iconOffsetHigh, iconOffsetLow;
};
inline constexpr int32_t AMMO_TYPES = 30;
extern const AmmoEntry g_AmmoTable[AMMO_TYPES];

// The statistics of an item: the default record for ids outside 0..88 and items without statistics.
WeaponStats* get_ptr_item_statistics(int32_t item);
float tavowalkItemGetDestructionAmount(int32_t item);
float tavowalkItemGetForceOfImpact(int32_t item);
uint8_t tavowalkItemGetSoundTriggerRate(int32_t item);
int32_t tavowalkItemGetObjectsShootThrough(int32_t item);
uint16_t tavowalkItemGetSound(int32_t item);
// 1 when the item may count as armed for the ammunition-aware cycle and the current player has reserve
// of its ammo type (or it needs none). The magazine is not consulted.
int32_t tavowalkItemHasAmmo(int32_t item);

// The byte size of each hand's model buffer.
extern int32_t size_item_buffer[2];

// An ejected casing: free while its model is null.
struct CasingRecord {
    float floorY;
    Coord3d position;
    Coord3d velocity;
    Mtxf orientation;
    Mtxf spin;
    ModelFileHeader* model;
};
static_assert(sizeof(CasingRecord) == 168);
inline constexpr int GUN_CASINGS = 20;
extern CasingRecord g_Casings[GUN_CASINGS];

// One fire billboard of an explosion: `size` is its half-diagonal in the view plane; frame 0 is a free
// slot, else the ticks since it was spawned counting from 1.
struct ExplosionPart {
    Coord3d pos;
    float size[2];
    int16_t frame;
};
inline constexpr int EXPLOSION_PARTS = 40;
// An explosion in progress: free while `prop` is null. `source` is never hurt by it; a scorch x of
// EXPLOSION_NO_SCORCH means none is left.
struct ExplosionRecord {
    PropRecord* prop;
    PropRecord* source;
    ExplosionPart parts[EXPLOSION_PARTS];
    int16_t age;
    int16_t nextDamageAge;
    int8_t type;
    uint8_t makeScorch;
    int8_t owner;
    Coord3d scorchPos;
    int16_t scorchRoom;
};
struct SmokePuff {
    Coord3d pos;
    float size; // 0: free
    float angle;
    float spin;
    float swayX;
    float swayZ;
    float alpha;
    int16_t age;
};
inline constexpr float EXPLOSION_NO_SCORCH = 999999.9f;
struct ObjectRecord;
// Glass shards' ring (age 0: free) and smoke, which holds a prop while it lasts.
struct SmokeRecord {
    PropRecord* prop;
    int16_t age;
    int16_t smokeType;
    SmokePuff puffs[10];
};
// Scorch marks and impacts are free at room -1, particles at age 0; their corners are drawn in place.
struct ScorchRecord {
    int16_t room;
    Coord3d pos;
    float size;
    GfxVertex verts[4];
};
struct BulletImpactRecord {
    int16_t room;
    int16_t impactType;
    GfxVertex verts[4];
    PropRecord* prop;
    int8_t modelPos;
    uint8_t clearTag;
};
// The fade of the ten slots from `slot` on: alphas 0, 25, 51, ..., 229.
void explosionSetBulletImpactAlpha(int32_t slot);
struct FlyingParticleRecord {
    int32_t age;
    Coord3d pos;
    Coord3d rot;
    Coord3d vel;
    Coord3d spin;
    GfxVertex verts[4];
};
inline constexpr int GUN_EXPLOSIONS = 16;
inline constexpr int GUN_SMOKES = 20;
inline constexpr int GUN_SCORCHES = 40;
inline constexpr int GUN_IMPACTS = 400;
// Shared by the players, fewer on the two heaviest stages.
inline constexpr int GUN_PARTICLES = 400;
extern ExplosionRecord* g_ExplosionBuffer;
extern SmokeRecord* g_SmokeBuffer;
extern ScorchRecord* g_ScorchBuffer;
extern BulletImpactRecord* g_BulletImpactBuffer;
// The impact ring's next slot.
extern int32_t g_NumImpactEntries;
extern FlyingParticleRecord* g_FlyingParticlesBuffer;
extern int32_t max_particles;
// Frames of explosion shake and of the tank shell's extra shake still to run.
extern int32_t g_NumExplosionEntries;
extern int32_t g_NumSmokeEntries;
// The glass shards' ring (age 0: free, else ticks lived plus 1). The triangle is drawn straight from
// the pool, in shard space.
struct ShardRecord {
    int32_t age;
    Coord3d pos;
    Coord3d angles; // radians about x, y, z
    Coord3d vel;    // world units per tick
    Coord3d spin;   // added to the angles per tick
    int32_t unused; // the vertices keep the console's 8-byte alignment
    GfxVertex verts[3];
};
static_assert(sizeof(ShardRecord) == 104 && offsetof(ShardRecord, verts) == 56);
extern ShardRecord* ptr_shattered_window_pieces;
extern int32_t SHATTERED_WINDOW_PIECES_BUFFER_LEN;
extern int32_t g_NextShardNum;

// The bullet sparks' slots (lifetime 0: free).
struct SparkRecord {
    int32_t age;
    int16_t lifetime;
    int16_t room;
    float frameRate; // images per tick
    uint8_t imageSet; // 1 flare, 2 explosion smoke, 3 scattered explosion
    Coord3d pos;
    float corner[2]; // the rotated half-diagonal
    float size;
    uint8_t colour[4];
};
inline constexpr int GUN_SPARKS = 20;
extern SparkRecord g_BulletSparks[GUN_SPARKS];

// The weapon code's run state as a fresh run has it: the dump, the shot-direction script, the firing
// step's phase and budgets, the scripted crosshair and the first-person pose switches (the game's reset).
void gunReset();

// Solo difficulty factor of explosion damage (set every frame by the level world).
extern float g_SpExplosionDamageMult;

// Held-weapon services the controller emulation calls.
// Starts a reload in a hand (0 right, 1 left) when its weapon uses ammo and the hand is idle.
void attempt_reload_item_in_hand(int32_t hand);
// One node's render-matrix basis in a trace slot: rows 0 to 2, the matrix index, the node's relative
// offset and type; zero when there is none.
struct ViewmodelTraceNode {
    float basis[9];
    int32_t matrixIndex;
    int32_t relOffset;
    int32_t type;
};
// A hand's view-model trace, refilled each time its weapon is prepared (32-bit values throughout).
struct ViewmodelTrace {
    // Header.
    int32_t valid, frame, hand, item, visible, firing, flash, state, hold;
    // Model switches; cuff: switch nodes 29 to 34 (runtime byte, -3 no runtime data, -2 only in the
    // header's raw table, -1 absent).
    int32_t switch1, switches, s060, s078, sxflash, shellL, shellR;
    int32_t cuff[6];
    // Geometry.
    float root[3], renderRoot[3], renderRootDiag[3];
    int32_t count, sampled;
    float fovy, aspect, viewX, viewY, viewWidth, viewHeight;
    float samples[8][3];
    // Hand pose.
    float a84, a88;
    float smooth[3], base[3], target[3], stats[3], screen[5], accum[3], player[7];
    int32_t blendMeta[2];
    float world[3], muzzle[3], recoil[2], depth;
    // Raw state.
    int32_t rawItem, rawPending, rawHidden, rawState, rawMagazine, rawHeld, rawWatchMenu, rawNextState, rawAmmoType,
        rawReserve, rawMagazineSize;
    uint32_t rawFlags;
    // Node frames of switch nodes 2, 3, 4, 6 and 7.
    float nodePos[5][3];
    ViewmodelTraceNode nodes[5];
};
inline constexpr int32_t VIEWMODEL_TRACE_BYTES = 760;
static_assert(sizeof(ViewmodelTrace) == VIEWMODEL_TRACE_BYTES);
// Copies a hand's trace into `out` (VIEWMODEL_TRACE_BYTES), zeroed for hands other than 0 and 1.
void portGetViewmodelTrace(int32_t hand, void* out);
// Ammunition and HUD images that failed validation this run.
extern int32_t g_hud_image_fault_count;

// ---- Ammunition of the current player ----
// Types outside 0..AMMO_TYPES-1 read as 0 and change nothing (one line per stage). Items outside the
// table, or without statistics, use ammo type 0. Without a current player everything reads 0.
// By type: the reserve alone; the reserve and the magazines of the hands whose item uses the type; the
// table maximum.
int32_t check_cur_player_ammo_amount_in_inventory(int32_t type);
int32_t currentPlayerGetAmmoCount(int32_t type);
int32_t get_max_ammo_for_type(int32_t type);
// Sets the stock of a type to `total`: straight into the right hand's magazine (capped) when its item
// loads that way, else the reserve becomes the total capped at the maximum. Returns the type.
int32_t give_cur_player_ammo(int32_t type, int32_t total);
// By item: its ammo type, the reserve of it, its maximum; and the stock of its type set as above.
int32_t get_ammo_type_for_weapon(int32_t item);
int32_t get_ammo_count_for_weapon(int32_t item);
int32_t get_max_ammo_for_weapon(int32_t item);
void add_ammo_to_weapon(int32_t item, int32_t amount);
// HUD text in the small font: alignment 1 left edge at x, 0 right edge, 2 centred; glow 1 on.
struct Gfx;
Gfx* gunDrawHudInteger(Gfx* gdl, int32_t value, int32_t x, int32_t halign, int32_t y, int32_t valign, int32_t glow);
Gfx* gunDrawHudString(Gfx* gdl, const char* text, int32_t x, int32_t halign, int32_t y, int32_t valign, int32_t glow);
// The sight of the current player: the modern reticle (at the view centre while aiming), the sighting
// reticle, or the textured crosshair; nothing while a hide reason is set or the pause menu is open.
Gfx* gunDrawSight(Gfx* gdl);
// The current player's hit marker round (x, y): drawn and aged one frame; it lasts 9 drawn frames.
Gfx* drawHitMarker(Gfx* gdl, int32_t x, int32_t y);
// Both hands' ammo displays at the foot of the view; one hand's centred on x with its baseline at y; the
// held weapon's ammo on the watch face.
Gfx* generate_ammo_total_microcode(Gfx* gdl);
Gfx* portDrawHandAmmo(Gfx* gdl, int32_t hand, int32_t x, int32_t y);
Gfx* gunDrawWatchAmmoIndicator(Gfx* gdl);
struct ImageEntry;
// The item held in a hand of the current player.
int32_t getCurrentPlayerWeaponId(int32_t hand);
// Starts changing a hand to an item (0 empties the hand); returns 0.
int32_t currentPlayerEquipWeaponWrapper(int32_t hand, int32_t item);
// Shows or hides the crosshair and the ammo counter for one hide reason (a mask bit).
void gunSetSightVisible(int32_t mask, int32_t visible);
void gunSetGunAmmoVisible(int32_t mask, int32_t visible);
// The first-person weapons' bob of the current player from breathing, gait speed, look swing and turn
// speed: amplitude, rate, both hands' bob keyframes and phases, the look swing; and the drop of both
// hands from the pitch (radians), which it returns.
void gunSetTavoWeaponSway(float breathing, float gait, float vertical, float turn);
float gunSetOffsetRelated(float pitch);
// The current player's weapon logic for one frame, with one fire trigger (nonzero: fire held).
void gunTickGameplay(int32_t trigger);
// The crosshair and gun aim follow an aim input (-1..1 each) with the right-hand item's smoothings, or
// with a crosshair smoothing of the caller's.
void gunUpdateAimFromStick(float x, float y);
void gunUpdateAimFromStickWithSmoothing(float x, float y, float smoothing);
void gunSetAimType(int32_t type);
// A hand's aim spread, which is also how loud its shot is to guards.
float getCurrentPlayerNoise(int32_t hand);
// The late step of the frame for one hand (0 right, 1 left), then both: the first-person weapon's
// pose, whether it is drawn, and the beams, casings and launches of a shot.
void handles_firing_or_throwing_weapon_in_hand(int32_t hand);
void tavowalkFireBothHands();

// ---- First-person models of the hands ----
// Makes sure the hand holds the item's model (loading it at once, shown); returns the item.
int32_t portEnsureFirstPersonHandItemLoaded(int32_t hand, int32_t item);
struct ModelNode;
// Frees every player's first-person instances and their node entries (stage teardown).
void gunFreeFirstPersonModels();
// What the hand throws, places or launches.
void generate_player_thrown_knife(int32_t hand);
void generate_player_thrown_grenade(int32_t hand);
void generate_player_thrown_object(int32_t hand);
void gunLaunchGrenadeRound(int32_t hand);
void gunFireTankShell(int32_t hand);
// The step back from a flight segment's end before its props are tested: with `legacy` off, a segment
// that hit the background ends 0.1 units (half a shorter segment) before the hit; with it on, one that
// hit nothing ends as far before its end. 1 when `out` was written.
int32_t projectileEndpointPullback(int32_t noBackgroundHit, int32_t legacy, const Coord3d* hit, const Coord3d* end,
                                   const Coord3d* start, Coord3d* out);
// ---- Items in hand (current player; hand 0 right, 1 left) ----
int32_t get_item_in_hand_or_watch_menu(int32_t hand);
int32_t get_hands_firing_status(int32_t hand);
int32_t get_itemtype_in_hand(int32_t hand);
int32_t getCurrentWeaponOrItem();
// 1 once the hand's model swap has settled.
int32_t Gun_hand_without_item(int32_t hand);
void copy_item_in_hand(Coord3d* out);
void copy_item_in_hand_to_main_list(const Coord3d* in);
float gunGetShownItemHandX(int32_t hand);
float gunGetHandSpreadX(int32_t hand);
void place_item_in_hand_swap_and_make_visible(int32_t hand, int32_t item);
void remove_item_in_hand(int32_t hand);
void gunSetWatchMenuItemForHand(int32_t hand, int32_t item);
void gunClearWatchMenuItemForHand(int32_t hand);
void draw_item_in_hand(int32_t hand, int32_t item);
void likely_change_weapon_in_hand(int32_t hand, int32_t item, int32_t direction);
void gunRevertHandsToPreviousItems();
void advance_through_inventory();
void backstep_through_inventory();
void autoadvance_on_deplete_all_ammo();
float get_item_in_hand_zoom();
// The sniper rifle's or camera's zoom in the right hand widened (out) or narrowed (in) by 1 + 0.1 x
// amount; the amount is fractional for a stick. Returns the shown item.
int32_t camera_sniper_zoom_out(float amount);
int32_t camera_sniper_zoom_in(float amount);
// Magazine size of an item's statistics.
int16_t gunItemMagazineSize(int32_t item);
// The ammunition loaded in a hand of the current player; null without a current player.
int32_t* currentPlayerHandLoadedAmmo(int32_t hand);
// Every ammo type of the current player to its maximum (the right hand's straight-to-magazine item
// tops up its magazine instead).
void set_max_ammo_for_cur_player();
// A new random weapon-sway blend target for a hand (0 or 1).
void bgunCalculateBlend(int32_t hand);
// The key analyser is active for the current player.
int32_t get_keyanalyzer_flag();
// Draws the current player's held weapons (registering their lists with the renderer).
Gfx* gunRenderFirstPersonWeapon(Gfx* gdl);
// Draws every casing in flight.
Gfx* render_bullet_casings(Gfx* gdl);

// ---- The hand state machine (current player; hand 0 right, 1 left) ----
// Puts the hand's weapon away (its rounds back to the reserve) and makes `next` its held item.
// Returns 0.
int32_t currentPlayerUnEquipWeaponWrapper(int32_t hand, int32_t next);

// Starts the beam of the item from start to end: its speed, streak and a random start near the muzzle;
// finished at once (BEAM_DONE) when that start lies past the end.
void CapBeamLengthAndDecideIfRendered(BeamRecord* beam, int32_t item, const Coord3d* start, const Coord3d* end);
// Places a thrown or fired object at the position on the tile with the matrix and starts its flight
// with the velocity and spin, owned by the prop.
struct ObjectRecord;
struct StanTile;
void gunLaunchThrownObject(ObjectRecord* obj, const Coord3d* pos, StanTile* tile, const Mtxf* matrix,
                           const Coord3d* velocity, const Mtxf* spin, PropRecord* owner);
// Advances an active beam by its speed over the frame's ticks (2 to 2.5 ticks' worth in longer frames),
// ending it at full length.
void gunTickBeam(BeamRecord* beam);
// Draws an active beam facing the eye from the frame arena; the cursor unchanged when the arena is full
// or HALVO_DISABLE_MUZZLE_FLASH is on.
Gfx* gunRenderBeam(Gfx* gdl, BeamRecord* beam, int32_t mode);

// ---- Watch-page columns of the item table (ids 0 to 88) ----
// The texts through the language banks, the placements as the table holds them.
const char* get_ptr_first_title_line_item(int32_t item);
const char* get_ptr_second_title_line_item(int32_t item);
const char* get_ptr_short_watch_text_for_item(int32_t item);
const char* get_ptr_long_watch_text_for_item(int32_t item);
float get_45_degree_angle(int32_t item);
float get_45_degree_angle_0(int32_t item);
float get_horizontal_offset_on_solo_watch_menu_for_item(int32_t item);
float get_vertical_offset_on_solo_watch_menu_for_item(int32_t item);
float get_depth_offset_solo_watch_menu_inventory_page_for_item(int32_t item);
float get_vertical_position_solo_watch_menu_main_page_for_item(int32_t item);
float get_lateral_position_solo_watch_menu_main_page_for_item(int32_t item);
float get_depth_on_solo_watch_menu_page_for_item(int32_t item);
float get_xrotation_solo_watch_menu_for_item(int32_t item);
float get_yrotation_solo_watch_menu_for_item(int32_t item);
// An item's model drawn on a watch page with the root matrix through the right hand's model slot (items
// 30 and 23 as 60): opaque with the colour at alpha 255 or more, else translucent with the alpha and
// the colour as the second colour. The first frame only requests the model; the hand's override returns.
Gfx* set_enviro_fog_for_items_in_solo_watch_menu(Gfx* gdl, int32_t item, const Mtxf* matrix, int32_t alpha,
                                                  uint32_t colour);
Gfx* gunRenderWatchItemAlpha(Gfx* gdl, int32_t item, const Mtxf* matrix, int32_t alpha);
Gfx* gunRenderWatchItemOpaque(Gfx* gdl, int32_t item, const Mtxf* matrix);
// The controller (item 85) through the left hand's slot, its stick and, with buttons, its buttons from
// the live pad; positions holds the button nodes' places at entries 19 to 54.
Gfx* gunRenderWatchControllerHand(Gfx* gdl, const Mtxf* matrix, int32_t alpha, int32_t withButtons,
                                  const float* positions, int32_t controller);
Gfx* gunRenderWatchControllerHandOpaque(Gfx* gdl, const Mtxf* matrix, int32_t withButtons, const float* positions,
                                        int32_t controller);

// ---- Item statistics ----
// 1 when any of the bits is set in the item's flag word.
int32_t tavowalkItemCheckBitflags(int32_t item, uint32_t bits);
// The automatic-firing byte: 2 or 3 for automatic weapons, 255 for one shot per pull.
uint8_t tavowalkItemGetAutomaticFiringRate(int32_t item);
// The crosshair's current screen position (pixels).
void get_bullet_angle(float* x, float* y);
// The unit view-space direction through the crosshair; the offset's x and z become 0.
void gunGetCrosshairAimDirection(Coord3d* offset, Coord3d* direction);

// ---- What a shot leaves behind ----
// Both hands' beams end at the point.
void gunSetHandsBeamEnd(const Coord3d* pos);
// A spark of a type and size at a point of a room, in the first free slot; null when all are live.
SparkRecord* create_bullet_spark(const Coord3d* pos, int32_t type, float size, int32_t room);
// A bullet-hole decal: on a prop's model (position in its render space, `mtxIndex` its matrix) or in
// the world; `clearTag` groups decals for removal.
void explosionCreateBulletImpact(const Coord3d* pos, const Coord3d* normal, int16_t impact, int16_t room,
                                 PropRecord* prop, int8_t mtxIndex, uint8_t clearTag);
// Removes every decal on the prop.
void explosionClearBulletImpactRoom(PropRecord* prop);
// Removes the decals on the prop with that clear tag.
void explosionClearBulletImpactRoomByFlag(PropRecord* prop, int32_t tag);
// Breaks the part of a pane between the fractions along its edges U and V into flying shards.
void shatter_window_glass(const Coord3d* origin, const Coord3d* u, const Coord3d* v, const Coord3d* normal,
                          float uStart, float uEnd, float vStart, float vEnd);
// Counts a hit in the current player's accuracy statistics for the item (slot 0 shots, 1-5 body
// parts and held items, 6 objects); only items whose flags carry ITEM_FLAG_ACCURACY count.
inline constexpr int32_t GUN_SHOT_REGISTERS = 7;
void inc_curplayer_hitcount_with_weapon(int32_t item, int32_t slot);
int32_t get_curplayer_shot_register(int32_t slot);
// The shot-hit hooks: a hit that damages, with the surface's texture; a hit that passes through.
int32_t recall_joy2_hits_edit_detail_edit_flag(int32_t item, PropRecord* prop, int32_t texture);
void gunNullHitHook(const Coord3d* pos);

// ---- Explosion and smoke props ----
// The frame's simulation (a prop tick result: 1 when it ends and its prop is to be freed), the per-view
// tick (view depth only, 0) and the drawing of an explosion or smoke prop (the new position).
int32_t explosionTick(PropRecord* prop);
int32_t explosionSmokeTick(PropRecord* prop);
int32_t explosionChrpropExplosionTick(PropRecord* prop);
int32_t explosionChrpropSmokeTick(PropRecord* prop);
Gfx* explosionRenderPropExplosion(Gfx* gdl, PropRecord* prop, int32_t withAlpha);
Gfx* explosionRenderPropSmoke(Gfx* gdl, PropRecord* prop, int32_t withAlpha);
// The video layer's shake while explosions near the camera position are fresh.
void explosionScreenShake(Coord3d* cameraPos);

// ---- Effects, per stage ----
void alloc_shattered_window_pieces();
// Takes the five effect pools from the stage bank, all slots free and counters at rest; a pool the bank
// cannot give stays null (no such effects that stage). Allocates no casings, despite its name.
void alloc_explosion_smoke_casing_scorch_impact_buffers();
// Loads the four casing models into the stage bank (one warning line for a model without a root).
void init_ejected_cartridges();
void reset_bullet_sparks_and_dust_clouds();

// ---- Effects, per frame (each drawing step returns the new position) ----
void update_bullet_sparks_and_dust_clouds();
void update_bullet_casings();
void update_broken_windows();
void explosionUpdateFlyingParticles();
Gfx* render_bullet_sparks_and_dust_clouds(Gfx* gdl, int32_t filter);
Gfx* render_shattered_window_pieces(Gfx* gdl);
Gfx* explosionRenderFlyingParticles(Gfx* gdl);
// The scorch decals of the rendered rooms, and the world's bullet impacts (opaque then translucent).
Gfx* explosionRenderScorchBuffer(Gfx* gdl);
Gfx* explosionCallRenderBulletImpactOnProp(Gfx* gdl);
// The bullet impacts on one prop's model for the pass (0 opaque, 1 translucent).
Gfx* explosionRenderBulletImpactOnProp(Gfx* gdl, PropRecord* prop, int32_t pass);

// ---- The player's shot: its ray and what it leaves in the world ----
// The shot ray in view space from the crosshair, with inaccuracy, spread and the aim-down-sights factor.
void bullet_path_from_screen_center(Coord3d* origin, Coord3d* direction, int32_t hand);
// An explosion of a type (0-20) in the first free slot; `rooms` (not null) ends with 255; `offTile`
// marks a position not known to lie on `tile`.
struct StanTile;
void explosionCreate(PropRecord* source, const Coord3d* position, StanTile* tile, int32_t type, int32_t makeScorch,
                     int32_t owner, const uint8_t* rooms, int32_t offTile);
// A smoke of a type (8 rocket trail, 9 launched-grenade trail, 10 exhaust); the room list ends with 255;
// `offTile` gives the smoke's prop flag 0x08.
void explosionCreateSmoke(const Coord3d* position, StanTile* tile, int32_t type, const uint8_t* rooms, int32_t offTile);
// Darkens the light a room triangle belongs to.
void shoot_out_light_at_hit(const void* command, int32_t triIndex, int32_t room);
// The shot-hit hook of a surface: draws two random numbers and remembers the hit; texture -1 none.
int32_t recall_joy2_hits_edit_flag(int32_t item, const Coord3d* position, int32_t texture);

// ---- Light fixtures of rooms ----
// The HALVO_SHOOT_OUT_LIGHTS switch: on unless set to a value beginning with '0'; read once.
int32_t halvo_shoot_out_lights_enabled();
// Clears the light-fixture and darkened-light tables (each background load).
void init_lightfixture_tables();
// Non-zero for the light-fixture textures.
int32_t check_if_imageID_is_light(int32_t texturenum);
// Opens an entry for the room being scanned at a display-list command; closes it at a command.
void add_entry_to_init_lightfixture_table(const void* command);
void save_ptrDL_enpoint_to_current_init_lightfixture_table(const void* command);
// Drops the room's entries (before its lists are scanned again, and when a loaded room is freed).
void clear_light_fixturetable_in_room(int32_t room);
// Darkens the room's shot-out lights again after its vertices were loaded again.
void redarken_lights_in_room(int32_t room);
// The diagnostic check of a room's entries against its display lists.
void lf_verify_sweep_room(int32_t room);

// ---- Hits, statistics and impacts the shot and hit code report ----
// Starts the current player's hit marker (kind 1 or 2 colours it).
void triggerHitMarker(int32_t kind);
// The current player's combat counters. A kill returns its multi-kill level (1 to 4: how many kills,
// this one included, came each less than 120 ticks after the last), or the player count in a one-player game; in
// multiplayer a kill, a death and a suicide show a message at the foot of the view, and a suicide
// enters the kill times as a kill does.
int32_t increment_num_kills_display_text_in_MP();
int32_t get_curplay_killcount();
void inc_cur_civilian_casualties();
int32_t get_civilian_casualties();
void increment_num_kills_of_velm_gun_holder();
int32_t get_num_kills_of_velm_gun_holder();
void increment_num_deaths();
int32_t get_curplayer_numdeaths();
int32_t increment_num_suicides_display_MP();
int32_t get_curplayer_numsuicides();
