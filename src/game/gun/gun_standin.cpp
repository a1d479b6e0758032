// gun_standin.cpp -- stand-in for the held-weapon and effect services until the weapon module exists:
// a rocket that is never made (its release only clears the hand), a key analyser that only logs, no
// sparks, shards or casings to tick or draw, beams that stay as they are (counted, the chrs'
// tracers set up whole), thrown objects placed with a flight but no room bookkeeping, and light fixtures
// that are told apart but not recorded. Stage and
// light-fixture calls are logged with their arguments, as are the beams drawn (a test may have them
// write), the marks a shot leaves (beam end, sparks, decals, shards and hit hooks) and what
// the firing step sets off (beams, the shown rocket, casings, launches; the tank shell also shakes the
// view). Hand models are marked ready without loading, none is ever drawable
// unless a test hands one, and the sights pose no hand unless a test says so. The watch-page columns
// are read straight from the item table.
#include <algorithm>
#include <array>
#include <cmath>

#include "game/gun/gun.h"
#include "game/gun/gun_local.h"
#include "game/lang/lang.h"
#include "game/lv/lv.h"
#include "game/obj/obj.h"
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "game/random/random.h"
#include "platform/env/switches.h"
#include "platform/standin/standin_log.h"

namespace {
int64_t p(const void* ptr) { return static_cast<int64_t>(reinterpret_cast<uintptr_t>(ptr)); }

// The textures drawn on lamps and light panels.
constexpr std::array<int32_t, 10> kLightTextures = {201, 203, 205, 252, 254, 255, 256, 428, 982, 1383};
} // namespace

int32_t size_item_buffer[2] = {84000, 84000};
CasingRecord g_Casings[GUN_CASINGS];
SoundHandle g_CasingLandingSound = nullptr;
ShardRecord* ptr_shattered_window_pieces = nullptr;
int32_t SHATTERED_WINDOW_PIECES_BUFFER_LEN = 0;

GunStandIn g_gunStandIn;



// The beam is set up whole (its full length at once) and logged with its ends rounded.
void CapBeamLengthAndDecideIfRendered(BeamRecord* beam, int32_t item, const Coord3d* start, const Coord3d* end) {
    const Coord3d d = {end->x - start->x, end->y - start->y, end->z - start->z};
    const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    beam->item = item;
    beam->start = *start;
    beam->direction = length > 0.0f ? Coord3d{d.x / length, d.y / length, d.z / length} : Coord3d{};
    beam->length = beam->travelled = length;
    beam->state = 0;
    standinLogCall("CapBeamLengthAndDecideIfRendered", {item, std::lround(start->x), std::lround(start->y),
                                                        std::lround(start->z), std::lround(end->x), std::lround(end->y),
                                                        std::lround(end->z)});
}
// Places the object and gives it a flight as the weapon code would, without its room and collision
// bookkeeping; logged with the owner prop.
void gunLaunchThrownObject(ObjectRecord* obj, const Coord3d* pos, StanTile* tile, const Mtxf* matrix,
                           const Coord3d* velocity, const Mtxf* spin, PropRecord* owner) {
    standinLogCall("gunLaunchThrownObject", {obj ? obj->modelnum : -1, std::lround(pos->x), std::lround(pos->y),
                                             std::lround(pos->z), p(owner)});
    if (!obj || !obj->prop) return;
    obj->prop->pos = *pos;
    obj->prop->floorTile = tile;
    obj->runtimepos = *pos;
    obj->mtx = *matrix;
    ProjectileRecord* flight = objEnsureProjectile(obj->prop);
    if (!flight) return;
    flight->flags |= 0x41;
    flight->thrower = owner;
    flight->spin = *spin;
    flight->speed = *velocity;
    flight->owner = obj;
    flight->launchStamp = uint32_t(g_StageFramesRun);
}
void gunTickBeam(BeamRecord* beam) {
    ++g_gunStandIn.beamTicks;
    g_gunStandIn.lastBeam = beam;
}
Gfx* gunRenderBeam(Gfx* gdl, BeamRecord* beam, int32_t mode) {
    standinLogCall("gunRenderBeam", {p(beam), mode});
    return g_gunStandIn.renderBeam ? g_gunStandIn.renderBeam(gdl, beam) : gdl;
}
Gfx* explosionRenderBulletImpactOnProp(Gfx* gdl, PropRecord*, int32_t) { return gdl; }

// Points are logged rounded to whole units, sizes likewise.
void gunSetHandsBeamEnd(const Coord3d* pos) {
    ++g_gunStandIn.beamEndSets;
    g_gunStandIn.beamEnd[0] = pos->x;
    g_gunStandIn.beamEnd[1] = pos->y;
    g_gunStandIn.beamEnd[2] = pos->z;
    standinLogCall("gunSetHandsBeamEnd", {std::lround(pos->x), std::lround(pos->y), std::lround(pos->z)});
}
void create_bullet_spark(const Coord3d* pos, int32_t type, float size, int32_t room) {
    ++g_gunStandIn.sparks;
    g_gunStandIn.sparkRoom = room;
    g_gunStandIn.sparkPos[0] = pos->x;
    g_gunStandIn.sparkPos[1] = pos->y;
    g_gunStandIn.sparkPos[2] = pos->z;
    standinLogCall("create_bullet_spark",
                   {std::lround(pos->x), std::lround(pos->y), std::lround(pos->z), type, std::lround(size), room});
}
void explosionCreateBulletImpact(const Coord3d* pos, const Coord3d*, int16_t impact, int16_t room, PropRecord* prop,
                                 int8_t mtxIndex, uint8_t clearTag) {
    ++g_gunStandIn.impacts;
    g_gunStandIn.impactType = impact;
    g_gunStandIn.impactRoom = room;
    standinLogCall("explosionCreateBulletImpact", {impact, room, p(prop), mtxIndex, clearTag, std::lround(pos->x)});
}
void explosionClearBulletImpactRoom(PropRecord* prop) { standinLogCall("explosionClearBulletImpactRoom", {p(prop)}); }
void explosionClearBulletImpactRoomByFlag(PropRecord* prop, int32_t tag) {
    standinLogCall("explosionClearBulletImpactRoomByFlag", {p(prop), tag});
}
void shatter_window_glass(const Coord3d* origin, const Coord3d* u, const Coord3d*, const Coord3d*, float uStart,
                          float uEnd, float vStart, float vEnd) {
    standinLogCall("shatter_window_glass", {std::lround(origin->x), std::lround(u->x), std::lround(uStart),
                                            std::lround(uEnd), std::lround(vStart), std::lround(vEnd)});
}
int32_t recall_joy2_hits_edit_detail_edit_flag(int32_t item, PropRecord* prop, int32_t texture) {
    // Like the other hook, its two draws shift every later random number.
    randomGetNext();
    randomGetNext();
    standinLogCall("recall_joy2_hits_edit_detail_edit_flag", {item, p(prop), texture});
    return 0;
}
void gunNullHitHook(const Coord3d* pos) {
    standinLogCall("gunNullHitHook", {std::lround(pos->x), std::lround(pos->y), std::lround(pos->z)});
}

void currentPlayerCreateRocket(int32_t hand) { standinLogCall("currentPlayerCreateRocket", {hand}); }
void gunReleaseHeldRocket(int32_t hand) {
    standinLogCall("gunReleaseHeldRocket", {hand});
    if (g_CurrentPlayer && (hand == 0 || hand == 1)) {
        g_CurrentPlayer->hands[hand].rocketObject = nullptr;
        g_CurrentPlayer->hands[hand].rocketLaunched = 0;
    }
}
void analyzeHLVKey() { standinLogCall("analyzeHLVKey"); }
int32_t get_keyanalyzer_flag() { return 0; }
Gfx* gunRenderFirstPersonWeapon(Gfx* gdl) { return gdl; }

void alloc_shattered_window_pieces() { standinLogCall("alloc_shattered_window_pieces"); }
void reset_bullet_sparks_and_dust_clouds() { standinLogCall("reset_bullet_sparks_and_dust_clouds"); }

void update_bullet_sparks_and_dust_clouds() { standinLogCall("update_bullet_sparks_and_dust_clouds"); }
void update_bullet_casings() { standinLogCall("update_bullet_casings"); }
void update_broken_windows() { standinLogCall("update_broken_windows"); }
Gfx* render_bullet_sparks_and_dust_clouds(Gfx* gdl, int32_t) { return gdl; }
Gfx* render_shattered_window_pieces(Gfx* gdl) { return gdl; }
Gfx* explosionCallRenderBulletImpactOnProp(Gfx* gdl) {
    standinLogCall("explosionCallRenderBulletImpactOnProp", {int64_t(reinterpret_cast<intptr_t>(gdl))});
    return gdl;
}

int32_t halvo_shoot_out_lights_enabled() { return sw::HALVO_SHOOT_OUT_LIGHTS.boolean(1); }
void init_lightfixture_tables() { standinLogCall("init_lightfixture_tables"); }
int32_t check_if_imageID_is_light(int32_t texturenum) {
    return std::find(kLightTextures.begin(), kLightTextures.end(), texturenum) != kLightTextures.end() ? 1 : 0;
}
void add_entry_to_init_lightfixture_table(const void* command) {
    standinLogCall("add_entry_to_init_lightfixture_table", {p(command)});
}
void save_ptrDL_enpoint_to_current_init_lightfixture_table(const void* command) {
    standinLogCall("save_ptrDL_enpoint_to_current_init_lightfixture_table", {p(command)});
}
void clear_light_fixturetable_in_room(int32_t room) { standinLogCall("clear_light_fixturetable_in_room", {room}); }
void redarken_lights_in_room(int32_t room) { standinLogCall("redarken_lights_in_room", {room}); }
void lf_verify_sweep_room(int32_t room) { standinLogCall("lf_verify_sweep_room", {room}); }

// ---- What the player's shot leaves, recorded ----
void shoot_out_light_at_hit(const void* command, int32_t triIndex, int32_t room) {
    ++g_gunStandIn.lightsShot;
    standinLogCall("shoot_out_light_at_hit", {p(command), triIndex, room});
}
int32_t recall_joy2_hits_edit_flag(int32_t item, const Coord3d*, int32_t texture) {
    // The draws are the hook's own and shift every later random number, so the stand-in keeps them.
    randomGetNext();
    randomGetNext();
    ++g_gunStandIn.hitHooks;
    g_gunStandIn.hitHookTexture = texture;
    standinLogCall("recall_joy2_hits_edit_flag", {item, texture});
    return 0;
}

// ---- The watch-page columns, read straight from the item table until the watch-menu models land ----
const char* get_ptr_first_title_line_item(int32_t item) { return langGet(TextId(gitem_structs[item].titleLine1)); }
const char* get_ptr_second_title_line_item(int32_t item) { return langGet(TextId(gitem_structs[item].titleLine2)); }
const char* get_ptr_short_watch_text_for_item(int32_t item) {
    return langGet(TextId(gitem_structs[item].watchShortText));
}
const char* get_ptr_long_watch_text_for_item(int32_t item) { return langGet(TextId(gitem_structs[item].watchLongText)); }
float get_45_degree_angle(int32_t) { return 45.0f; }
float get_45_degree_angle_0(int32_t) { return 45.0f; }
float get_horizontal_offset_on_solo_watch_menu_for_item(int32_t item) { return gitem_structs[item].inventoryOffsetX; }
float get_vertical_offset_on_solo_watch_menu_for_item(int32_t item) { return gitem_structs[item].inventoryOffsetY; }
float get_depth_offset_solo_watch_menu_inventory_page_for_item(int32_t item) {
    return gitem_structs[item].inventoryDepth;
}
float get_vertical_position_solo_watch_menu_main_page_for_item(int32_t item) { return gitem_structs[item].watchVertical; }
float get_lateral_position_solo_watch_menu_main_page_for_item(int32_t item) { return gitem_structs[item].watchLateral; }
float get_depth_on_solo_watch_menu_page_for_item(int32_t item) { return gitem_structs[item].watchDepth; }
float get_xrotation_solo_watch_menu_for_item(int32_t item) { return gitem_structs[item].watchRotX; }
float get_yrotation_solo_watch_menu_for_item(int32_t item) { return gitem_structs[item].watchRotY; }

// ---- First-person models: a queued model is marked ready without loading one ----
namespace {
void markReady(PlayerRecord* p, int32_t hand, int32_t item) {
    p->handModelState[hand] = 1;
    p->handModelItem[hand] = item;
    p->pendingModelItem[hand] = -1;
}
} // namespace
void used_to_load_1st_person_model_on_demand(int32_t hand) {
    PlayerRecord* p = g_CurrentPlayer;
    if (!p || (hand != 0 && hand != 1)) return;
    if (p->handModelState[hand] >= 0 || p->handModelHidden[hand]) return;
    // The old model stays drawn two frames before the new one loads.
    const bool loaded = p->handModelItem[hand] != 0;
    if (loaded && (p->handModelState[hand] == -1 || p->handModelState[hand] == -2)) {
        --p->handModelState[hand];
        return;
    }
    markReady(p, hand, p->pendingModelItem[hand]);
}
void portLoadFirstPersonHandItemNow(int32_t hand, int32_t item) {
    if (g_CurrentPlayer && (hand == 0 || hand == 1)) markReady(g_CurrentPlayer, hand, item);
}
int32_t gunMaybeApplyAutoCrosshair() { return 0; }
float portAdsPoseBlendForHand(int32_t) { return g_gunStandIn.adsBlend; }
void portResetViewmodelTrace(int32_t, int32_t, int32_t) {}
ModelInstance* portPrepareFirstPersonWeaponModel(HandRecord*, int32_t, int32_t, ModelFileHeader*, const Mtxf*) {
    return g_gunStandIn.preparedModel;
}

// ---- Beams, the shown rocket, casings and launches of the firing step, recorded ----
void gunStartHandBeams(int32_t hand) { standinLogCall("gunStartHandBeams", {hand}); }
void gunPlaceHeldRocket(int32_t hand) { standinLogCall("gunPlaceHeldRocket", {hand}); }
void gunEjectCasings(int32_t hand, float floorY) { standinLogCall("gunEjectCasings", {hand, std::lround(floorY)}); }
void generate_player_thrown_knife(int32_t hand) { standinLogCall("generate_player_thrown_knife", {hand}); }
void generate_player_thrown_grenade(int32_t hand) { standinLogCall("generate_player_thrown_grenade", {hand}); }
void generate_player_thrown_object(int32_t hand) { standinLogCall("generate_player_thrown_object", {hand}); }
void gunLaunchGrenadeRound(int32_t hand) { standinLogCall("gunLaunchGrenadeRound", {hand}); }
void gunFireTankShell(int32_t hand) {
    standinLogCall("gunFireTankShell", {hand});
    setSixExplosionAndSmokeEntries();
}
// No casing is drawn until they land.
Gfx* render_bullet_casings(Gfx* gdl) { return gdl; }
