// tavoview_player.cpp -- what the rest of the game asks the current player (position, room, heights,
// health, collision shape) and the switches it sets; damage to the current player, the kill and its
// records in both players' statistics.
#include <cmath>
#include <cstring>

#include "game/bg/bg.h"
#include "game/front/front_watch_geometry.h"
#include "game/front/front_rules.h"
#include "game/gun/gun.h"
#include "game/joy/joy.h"
#include "game/math/gmath.h"
#include "game/music/music.h"
#include "game/obj/obj.h"
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "game/snd/snd.h"
#include "game/stan/stan.h"
#include "game/tavoview/tavoview.h"
#include "game/tavoview/tavoview_local.h"
#include "platform/env/switches.h"

// Answers questions about the player in g_CurrentPlayer, with zero values as the usual reply when
// there is none, and carries a hit from damage to death. Queries that take a prop search
// g_playerPointers for its owner instead. A hit enters through record_damage_kills, which scales
// it, drops it if the player is shielded, takes it from armour and health and, when health runs
// out, counts the multiplayer death before tavoviewKillCurrentPlayer marks the player dead. The
// timers a hit resets also decide whether the next one lands. Counting a kill switches the current
// player for a moment, so the victim must be restored before the kill proceeds.
int32_t g_isTavoKIA = 0;
int32_t g_ExplodeTankOnDeathFlag = 0;
float g_WorldPositionScale = 1.0f;
float g_WorldPositionScaleRecip = 1.0f;
float g_CameraPositionScale = 1.0f;
StanTile* g_DebugHighlightTiles[2] = {};

namespace {
constexpr int16_t kHitSound = 68;
constexpr float kRumbleSeconds = 0.25f;
constexpr int32_t kOneHitScenario = 4, kVelmGunScenario = 3;
constexpr uint32_t kDebugTileColour = 0xff00ff80;

bool multiplayer() { return getPlayerCount() > 1; }
// A player number that may index the records and statistics; the automation's damage passes -1.
bool isPlayer(int32_t n) { return n >= 0 && n < getPlayerCount() && n < 4; }
float eyeAboveFeet(const PlayerRecord* r) { return r->eyeStandHeight + r->landingDip + r->crouchOffset; }
// Linear search over the player slots; empty slots are skipped, and a prop that belongs to no
// player gives null.
PlayerRecord* recordOfProp(const PropRecord* prop) {
    for (PlayerRecord* r : g_playerPointers)
        if (r && r->prop == prop) return r;
    return nullptr;
}
} // namespace

// ---- Queries and switches ----
float tavoviewGetPlayerStanHeight(PlayerRecord* player) { return player ? player->floorHeight : 0.0f; }
float tavoviewGetPlayerDuckingHeightRelated(PlayerRecord* player) { return player ? eyeAboveFeet(player) : 0.0f; }
float tavoviewGetTavoBreathing() { return g_CurrentPlayer ? g_CurrentPlayer->breathing : 0.0f; }
int32_t tavo_pressed_reload_activate() { return g_CurrentPlayer ? g_CurrentPlayer->actionPressed : 0; }
void set_tavoata_invincible_flag(uint8_t on) {
    if (g_CurrentPlayer) g_CurrentPlayer->invincible = on;
}
uint8_t get_tavoata_invincible_flag() { return g_CurrentPlayer ? g_CurrentPlayer->invincible : 0; }
void tavoviewSetVisibleToGuardsFlag(int32_t on) { g_VisibleToGuardsFlag = on; }
int32_t tavoviewGetVisibleToGuardsFlag() { return g_VisibleToGuardsFlag; }
void set_obj_collision_flag(int32_t on) { obj_collision_flag = on; }
int32_t get_obj_collision_flag() { return obj_collision_flag; }
// Zero already counts as showing, because a hit restarts the timer at 0; only a negative value
// means that no display is running.
int32_t tavoviewGetIfCurrentPlayerDamageShowTime() {
    return g_CurrentPlayer && g_CurrentPlayer->damageShowTimer >= 0 ? 1 : 0;
}
int32_t tavoviewGetIfCurrentPlayerHealthShowTime() {
    return g_CurrentPlayer && g_CurrentPlayer->healthShowTimer > 0 ? 1 : 0;
}
float tavoviewGetCurrentPlayerHealth() { return g_CurrentPlayer ? g_CurrentPlayer->health : 0.0f; }
float get_TAVOdata_watch_armor() { return g_CurrentPlayer ? g_CurrentPlayer->armour : 0.0f; }
// The amount replaces the armour level, while the statistic accumulates: with 0.5 held, a call
// with 1.0 leaves 1.0 and adds 1.0 to armourPickedUp.
void tavoviewAddCurrentPlayerArmor(float amount) {
    if (!g_CurrentPlayer) return;
    g_CurrentPlayer->armour = amount;
    if (g_playerPerm) g_playerPerm->armourPickedUp += amount;
}

// Callers must have a current player; without one they get a zero point rather than a null.
Coord3d* tavoviewGetCurrentPlayersPosition() {
    static Coord3d none;
    PlayerRecord* r = g_CurrentPlayer;
    if (!r) return &none;
    // The pointer leads into the live record, so writing through it moves the player's own point,
    // and view mode decides which point that is.
    return r->viewMode == 1 ? &r->camEye : &r->viewTilePoint;
}
Coord3d* tavoviewGetCurrentPlayersPosition3() {
    static Coord3d none;
    PlayerRecord* r = g_CurrentPlayer;
    if (!r) return &none;
    return r->viewMode == 1 ? &r->camGroundPos : &r->viewFloorPoint;
}
Coord3d* get_TAVOdata_field408() { return g_CurrentPlayer ? &g_CurrentPlayer->prevCollisionPos : nullptr; }

// A switch value of 0 or more overrides everything. Otherwise the room comes from the view tile,
// then the player's own tile, then in view mode 1 the camera's tile. With no tile at all, the
// portal search starts from the room of the prop's floor tile, or from room 1.
int32_t tavoviewGetCurrentPlayersRoom() {
    const int32_t forced = sw::HALVO_FORCE_CURRENT_ROOM.integer(-1);
    if (forced >= 0) return forced;
    const PlayerRecord* r = g_CurrentPlayer;
    if (!r) return 0;
    const StanTile* tile = r->viewTile ? r->viewTile : r->stanTile;
    if (!tile && r->viewMode == 1) tile = r->camTile;
    if (tile) return getTileRoom(tile);
    const int32_t start = r->prop && r->prop->floorTile ? getTileRoom(r->prop->floorTile) : 1;
    return bgResolveRoomByPortalPosition(start, r->viewMode == 1 ? &r->camEye : &r->viewTilePoint);
}

// A count of 0 means the prop has no shape to collide with, and the other outputs are then left
// untouched, so callers must test the count first. With feet at 100 and the eye 160 above them,
// the shape spans 100 to 270.
void tavoviewGetPropHeightRelatedValues(PropRecord* prop, PlanePoint** points, int32_t* count, float* lowerY,
                                        float* upperY) {
    if (count) *count = 0;
    PlayerRecord* r = recordOfProp(prop);
    if (!r || !prop) return;
    if (!r->collisionEnabled || (multiplayer() && r->isDead) || r->viewMode == 1) return;
    if (count) *count = 4;
    if (points) *points = r->footprint;
    if (lowerY) *lowerY = r->feetHeight;
    if (upperY) *upperY = r->feetHeight + eyeAboveFeet(r) + 10.0f;
}

// Outside the tank the footprint is a diamond whose corners lie one radius from the centre along
// each axis: centre (100, 50) with radius 30 gives (130, 50), (100, 80), (70, 50) and (100, 20).
// It is a stored copy, so it needs refreshing after collisionPos changes.
void tavoviewUpdatePlayerCollisionBounds() {
    PlayerRecord* r = g_CurrentPlayer;
    if (!r) return;
    if (in_tank_flag == 1) {
        tavoviewGetTankCollisionBounds(r->footprint, &r->collisionPos, g_TankOrientationAngle);
        return;
    }
    const float x = r->collisionPos.x, z = r->collisionPos.z, rad = r->collisionRadius;
    r->footprint[0] = {x + rad, z};
    r->footprint[1] = {x, z + rad};
    r->footprint[2] = {x - rad, z};
    r->footprint[3] = {x, z - rad};
}

// Height is measured from the top of the step, not from the feet: an eye 160 above the feet gives
// 160 + 10 - 30 = 140, and step plus height reaches the same top, 170, that
// tavoviewGetPropHeightRelatedValues uses.
float tavoviewGetCollisionRadius(PropRecord* prop, float* radius, float* height, float* step) {
    const PlayerRecord* r = recordOfProp(prop);
    const float h = r ? eyeAboveFeet(r) + 10.0f - 30.0f : 0.0f;
    if (radius) *radius = r ? r->collisionRadius : 0.0f;
    if (height) *height = h;
    if (step) *step = 30.0f;
    return h;
}

// Maps stick positions -80 to 80 onto bands 0 to 8, with the centre in band 4; 79 still falls in
// band 7.
int32_t tavoviewGetStickYBand() { return (joyGetStickY(0) + 80) / 20; }

// Keeps position times scale constant, so the old scale must be read before it is overwritten:
// going from 1 to 2 turns x = 100 into 50. Height is not rescaled, and scale must not be zero.
void tavoviewSetWorldPositionScale(float scale) {
    if (PlayerRecord* r = g_CurrentPlayer) {
        r->collisionPos.x *= g_WorldPositionScale / scale;
        r->collisionPos.z *= g_WorldPositionScale / scale;
    }
    g_WorldPositionScale = scale;
    g_WorldPositionScaleRecip = 1.0f / scale;
}
void tavoviewSetCameraPositionScale(float scale) { g_CameraPositionScale = scale; }

Gfx* write_stan_tiles_in_yellow(Gfx* gdl, Gfx*) {
    for (StanTile* tile : g_DebugHighlightTiles)
        if (tile) gdl = stanRenderDebugTile(gdl, tile, kDebugTileColour);
    return gdl;
}

// ---- Damage and the kill ----
void tavoviewKillCurrentPlayer() {
    PlayerRecord* r = g_CurrentPlayer;
    // The isDead test lets the rest run once per life, so a second call can't overwrite the saved
    // death position or the life length.
    if (!r || r->invincible || r->isDead) return;
    if (r->watchState != 0) trigger_solo_watch_menu(1);
    r->isDead = 1;
    // The length comes from the destination, so resizing deathPositionBlock changes how much is
    // read from stanTile onward.
    std::memcpy(r->deathPositionBlock, &r->stanTile, sizeof r->deathPositionBlock);
    r->deathViewAngles[0] = r->yaw;
    r->deathViewAngles[1] = r->pitch;
    g_isTavoKIA = 1;
    if (g_PlayerTankProp) g_ExplodeTankOnDeathFlag = 1;
    currentPlayerEquipWeaponWrapper(1, 0);
    currentPlayerEquipWeaponWrapper(0, 0);
    // Must be taken before lifeStartTime is reset below: a life begun at 600 and ended at 1500
    // counts as 900.
    const int32_t life = mission_timer - r->lifeStartTime;
    if (g_playerPerm && life < g_playerPerm->shortestLife) g_playerPerm->shortestLife = life;
    r->lifeStartTime = mission_timer;
}

namespace {
// The statistics of a death in a multiplayer game: the victim's suicide or death, the attacker's kill.
// An attacker that is no player (the automation's -1) leaves a death without a killer.
void recordMultiplayerDeath(int32_t attacker) {
    // Remembered because the current player changes below and has to be put back.
    const int32_t victim = get_cur_playernum();
    if (attacker == victim) {
        increment_num_suicides_display_MP();
    } else {
        // Asked before the inventory is dropped, so that it reflects what the victim held when
        // killed.
        const bool heldVelmGun = tavoinvHasVelmGun() != 0;
        drop_inventory();
        increment_num_deaths();
        if (isPlayer(attacker)) {
            // The kill counters take no player argument, so the attacker is made current while
            // they run.
            set_cur_player(attacker);
            increment_num_kills_display_text_in_MP();
            if (get_scenario() == kVelmGunScenario && heldVelmGun) increment_num_kills_of_velm_gun_holder();
        }
    }
    // The caller goes on to kill whoever is current, which must be the victim again.
    set_cur_player(victim);
    if (isPlayer(attacker)) g_playerPlayerData[attacker].killsOfPlayer[victim]++;
}
} // namespace

void record_damage_kills(float damage, float dirX, float dirZ, int32_t attacker, int32_t armourFirst) {
    PlayerRecord* r = g_CurrentPlayer;
    if (!r) return;
    if (r->watchState != 0) {
        // Built before any damage is taken, so the arcs show the levels from before this hit.
        build_health_arc_vertices(r->armourArc, PLAYER_ARC_VERTICES, 1, r->armour);
        build_health_arc_vertices(r->healthArc, PLAYER_ARC_VERTICES, -1, r->health);
    }
    const bool mp = multiplayer();
    if (mp && (g_stopPlayFlag || g_gameOverFlag)) return;

    float d = damage * (g_playerPerm ? g_playerPerm->damageScale : 1.0f);
    if (in_tank_flag == 1) d *= 0.25f;
    // Runs ahead of the shield tests below, so a hit that the damage timer turns away still
    // rumbles. Control styles above 3 also rumble a second pad, numbered after all the first ones:
    // player 0 of 2 gets pads 0 and 2.
    if (!r->isDead && !r->invincible) {
        const int32_t player = get_cur_playernum();
        joyRumblePakStart(player, kRumbleSeconds);
        if (get_player_control_style(player) > 3) joyRumblePakStart(player + getPlayerCount(), kRumbleSeconds);
    }
    // Replaces the scaled damage, tank reduction included, with exactly what the victim has left.
    // Health 0.5 at scale 1 and armour 0.5 at scale 2 give 1.5; armour absorbs 1.0 and the
    // remaining 0.5 empties health.
    if (mp && get_scenario() == kOneHitScenario) d = r->health * r->healthScale + r->armour * r->armourScale;

    if (r->invincible || r->isDead || g_PlayerInvincible) return;
    // In a one-player game the first hit's display shields the player for its length; in multiplayer only
    // ticks after the hit's own do.
    if (mp ? r->damageShowTimer > 0 : r->damageShowTimer >= 0) return;
    if (r->watchState == 5 || r->watchState == 12) return;

    r->healthBeforeHit = r->health;
    r->armourBeforeHit = r->armour;
    if (mp && isPlayer(attacker)) {
        const float a = gmath::atan2f(dirX, dirZ) * 180.0f / gmath::kPi;
        const float diff = std::fabs(r->yaw - (360.0f - a));
        // Either test means the two headings lie within 90 degrees, the second covering the wrap
        // at 360: a direction of (0, 1) gives 360 - 0, and a yaw of 10 differs by 350, which is
        // really 10.
        if (diff < 90.0f || diff > 270.0f) g_playerPlayerData[attacker].angledHitCount++;
    }

    bool armourTookAll = false;
    if (armourFirst) {
        // Scales convert levels into damage units. Armour 1.0 at scale 2 absorbs 2.0, so a hit of
        // 0.5 costs 0.25 armour and no health; a hit of 3.0 empties it and passes 1.0 on.
        const float absorbs = r->armour * r->armourScale;
        if (absorbs >= d) {
            r->armour -= d / r->armourScale;
            armourTookAll = true;
        } else {
            d -= absorbs;
            r->armour = 0.0f;
            // The scale goes back to 1 along with the emptied armour.
            r->armourScale = 1.0f;
        }
    }
    if (!armourTookAll) {
        r->health -= d / r->healthScale;
        if (r->health <= 0.0f) {
            if (mp) recordMultiplayerDeath(attacker);
            tavoviewKillCurrentPlayer();
        }
    }

    // Only the hit that starts a display pushes the player. In multiplayer a second hit in the
    // same tick finds the timer at 0: it still hurts but adds no push.
    if (r->damageShowTimer < 0) {
        r->pushVelocity.x += 2.0f * dirX;
        r->pushVelocity.z += 2.0f * dirZ;
    }
    r->damageShowTimer = 0;
    r->healthShowTimer = 0;
    sndPlaySfxTagged(g_musicSfxBufferPtr, kHitSound, nullptr, __FILE__, __LINE__);
}

// Turns an angle in radians into a unit direction: 0 gives (0, 1), and a quarter turn gives (1,
// 0).
void tavoviewCallRecordDamageKills(float damage, float angle, int32_t attacker, int32_t armourFirst) {
    record_damage_kills(damage, std::sin(angle), std::cos(angle), attacker, armourFirst);
}
