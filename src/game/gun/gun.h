// gun.h -- weapon and effect services the rest of the game calls: sight drawing diagnostics, the held
// weapons, the per-stage effect buffers, their ticks and drawing, and the light fixtures of rooms.
#pragma once

#include <cstdint>

#include "formats/math_types.h"

struct Gfx;
struct ModelFileHeader;
struct PropRecord;
struct SoundState;

// ---- Records of the weapon module the rest of the game touches ----
// The held-weapon state of one hand (hand 0 right, hand 1 left). Only the fields other modules touch
// are named yet: the item in it, the state of its machine (2 firing, 5 lowering for a weapon change) and
// the firing sound's slot; the weapon module completes the record when it lands.
struct HandRecord {
    int32_t heldItem;
    int32_t state;
    uint8_t rest[952];
    SoundState* fireSound;
};
static_assert(sizeof(HandRecord) == 968);
// The template both hands of a player are filled from at every stage start.
extern HandRecord hand_data_dummy;

// A weapon's statistics; the fifteenth word is the zoom field of view the player record keeps for the
// sniper rifle and the camera.
struct WeaponStats {
    uint32_t leading[14];
    float zoomFov;
};
extern WeaponStats sniperrifle_stats, camera_stats;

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

// Explosions and smoke hold a prop while they last; the glass shards' ring (age 0: free).
struct ExplosionRecord {
    PropRecord* prop;
};
struct SmokeRecord {
    PropRecord* prop;
};
inline constexpr int GUN_EXPLOSIONS = 16;
inline constexpr int GUN_SMOKES = 20;
extern ExplosionRecord* g_ExplosionBuffer;
extern SmokeRecord* g_SmokeBuffer;
extern int32_t g_NumExplosionEntries;
struct ShardRecord {
    int32_t age;
};
extern ShardRecord* ptr_shattered_window_pieces;
extern int32_t SHATTERED_WINDOW_PIECES_BUFFER_LEN;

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

// Solo difficulty factor of explosion damage (set every frame by the level world).
extern float g_SpExplosionDamageMult;

// Held-weapon services the controller emulation calls.
// Starts a reload in a hand (0 right, 1 left) when its weapon uses ammo and the hand is idle.
void attempt_reload_item_in_hand(int32_t hand);
// Adds ammo of the item's ammo type (capped).
void add_ammo_to_weapon(int32_t item, int32_t amount);
// The item held in a hand of the current player.
int32_t getCurrentPlayerWeaponId(int32_t hand);
// Starts changing a hand to an item (0 empties the hand).
void currentPlayerEquipWeaponWrapper(int32_t hand, int32_t item);
// Magazine size of an item's weapon statistics (a default record for ids above 88).
int16_t gunItemMagazineSize(int32_t item);
// The ammunition loaded in a hand of the current player; null without a current player.
int32_t* currentPlayerHandLoadedAmmo(int32_t hand);
// Every ammo type of the current player to its maximum.
void set_max_ammo_for_cur_player();
// A new random weapon-sway blend target for a hand (0 or 1).
void bgunCalculateBlend(int32_t hand);
// The key analyser is active for the current player.
int32_t get_keyanalyzer_flag();
// Draws the current player's held weapons (registering their lists with the renderer).
Gfx* gunRenderFirstPersonWeapon(Gfx* gdl);

// ---- Beams ----
// A tracer or laser beam: the weapon, where it starts and its direction, how far it has travelled of its
// full length at its speed per tick, and its state (BEAM_DONE when finished). Chrs keep one per hand,
// automatic guns one each.
struct BeamRecord {
    int32_t item;
    Coord3d start;
    Coord3d direction;
    float travelled;
    float length;
    float speed;
    uint8_t state;
};
inline constexpr uint8_t BEAM_DONE = 255;
// Advances a beam by its speed over the frame's ticks, ending it at full length.
void gunTickBeam(BeamRecord* beam);
// Draws an active beam; returns the new position.
Gfx* gunRenderBeam(Gfx* gdl, BeamRecord* beam, int32_t mode);

// ---- Item statistics ----
// Tests the weapon flag word of an item (0x100 one-handed, 0x200 a gun that can fire).
int32_t tavowalkItemCheckBitflags(int32_t item, uint32_t bits);
// The automatic-firing byte: 2 or 3 for automatic weapons, 255 (bit 0x80: single shot) for the rest.
uint8_t tavowalkItemGetAutomaticFiringRate(int32_t item);
// The crosshair's current screen position (pixels).
void get_bullet_angle(float* x, float* y);

// ---- Explosion and smoke props ----
// The frame's simulation (a prop tick result: 1 when it ends and its prop is to be freed), the per-view
// tick (view depth only, 0) and the drawing of an explosion or smoke prop (the new position).
int32_t explosionTick(PropRecord* prop);
int32_t explosionSmokeTick(PropRecord* prop);
int32_t explosionChrpropExplosionTick(PropRecord* prop);
int32_t explosionChrpropSmokeTick(PropRecord* prop);
Gfx* explosionRenderPropExplosion(Gfx* gdl, PropRecord* prop, int32_t withAlpha);
Gfx* explosionRenderPropSmoke(Gfx* gdl, PropRecord* prop, int32_t withAlpha);

// ---- Effects, per stage ----
void alloc_shattered_window_pieces();
void alloc_explosion_smoke_casing_scorch_impact_buffers();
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

// ---- Light fixtures of rooms ----
constexpr int LIGHT_FIXTURE_ENTRIES = 100;
constexpr int DARKENED_LIGHT_ENTRIES = 512;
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
