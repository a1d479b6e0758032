// tavoview_damage.cpp -- what follows a hit on the current player (the damage flash, during which the
// crosshair, ammo counter, top texts and countdown hide, and the health bar's old then new values) and
// the explosions an AI command orders around the player.
#include <algorithm>

#include "game/gun/gun.h"
#include "game/lv/lv.h"
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "game/random/random.h"
#include "game/tavoview/tavoview.h"
#include "game/tavoview/tavoview_local.h"
#include "platform/sdl/platform_sdl.h"

int32_t g_SurroundTavoWithExplosionsFlag = 0;
int32_t g_SurroundTavoWithExplosionsTicks = 0;
int32_t g_PlayerTickExplodeCreatePosition = 0;

namespace {

// One row per eighth of health left: the more is left, the shorter and weaker the flash.
struct DamageType {
    int32_t unread0, unread1;
    int32_t endAfter; // the flash is over only once the timer is past this tick too
    float unread3;
    int32_t first, rise, last;
    float peak;
    int32_t red, green, blue;
};
constexpr DamageType g_DamageTypes[8] = {
    {0, 10, 60, 0.6f, 0, 5, 40, 1.0f, 255, 255, 255},  {0, 10, 60, 0.6f, 0, 5, 40, 1.0f, 255, 255, 255},
    {0, 10, 50, 0.6f, 0, 5, 30, 0.8f, 255, 255, 255},  {0, 10, 40, 0.6f, 0, 5, 25, 0.6f, 255, 255, 255},
    {0, 10, 35, 0.6f, 0, 5, 22, 0.55f, 255, 255, 255}, {0, 10, 30, 0.6f, 0, 5, 19, 0.5f, 255, 255, 255},
    {0, 10, 30, 0.6f, 0, 5, 17, 0.45f, 255, 255, 255}, {0, 10, 30, 0.6f, 0, 5, 15, 0.4f, 255, 255, 255},
};

// First tick, last tick showing the values from before the hit, last tick of the display.
struct HealthDamageType {
    int32_t first, lastBefore, last;
};
constexpr HealthDamageType g_HealthDamageTypes[8] = {
    {0, 40, 100}, {0, 30, 80}, {0, 20, 60}, {0, 20, 60}, {0, 20, 60}, {0, 20, 50}, {0, 20, 50}, {0, 20, 50},
};

constexpr int32_t kSightHideFlash = 16, kAmmoHideFlash = 8, kCountdownHideFlash = 8;
constexpr uint32_t kHudHideFlash = 4;
constexpr int16_t kSurroundExplosionType = 18;

// A lethal hit leaves health at or below 0, which still takes the weakest-health row.
int32_t rowForHealth(float health) {
    const float row = health * 8.0f;
    return row >= 7.0f ? 7 : row > 0.0f ? int32_t(row) : 0;
}
int32_t rowIndex(int32_t row) { return std::clamp(row, 0, 7); }
float randomFraction() { return float(randomGetNext()) * 0x1p-32f; }

void setFlashHudVisible(PlayerRecord* r, int32_t visible) {
    gunSetGunAmmoVisible(kAmmoHideFlash, visible);
    gunSetSightVisible(kSightHideFlash, visible);
    if (visible) {
        tavoviewClearUpperTextDisplayFlag(int32_t(kHudHideFlash));
        r->hudHideBits &= ~kHudHideFlash;
    } else {
        tavoviewSetUpperTextDisplayFlag(int32_t(kHudHideFlash));
        r->hudHideBits |= kHudHideFlash;
    }
    countdownTimerSetVisible(kCountdownHideFlash, visible);
}

void tickDamageFlash(PlayerRecord* r) {
    const int32_t t = r->damageShowTimer;
    if (t < 0) return;
    if (t == 0) {
        setFlashHudVisible(r, 0);
        r->damageDisplayRow = rowForHealth(r->health);
    }
    const DamageType& row = g_DamageTypes[rowIndex(r->damageDisplayRow)];
    if (t > row.endAfter && t > row.last) {
        r->damageShowTimer = -1;
        r->fadeRed = r->fadeGreen = r->fadeBlue = 255;
        r->fadeAlpha = 0.0f;
        if (!r->isDead) setFlashHudVisible(r, 1);
        return;
    }
    if (!r->isDead && t >= row.first && t <= row.last) {
        const int32_t e = t - row.first;
        r->fadeAlpha = e < row.rise ? row.peak * float(e) / float(row.rise)
                                    : row.peak * float(row.last - t) / float(row.last - row.first - row.rise);
        r->fadeRed = row.red;
        r->fadeGreen = row.green;
        r->fadeBlue = row.blue;
    }
    // The watch stops the game clock; the flash still runs out behind it.
    r->damageShowTimer = t + (r->watchState ? speedgraphframes : g_ClockTimer);
}

void tickHealthBar(PlayerRecord* r) {
    const int32_t h = r->healthShowTimer;
    if (h < 0) return;
    if (h == 0) r->healthDisplayRow = rowForHealth(r->health);
    const HealthDamageType& row = g_HealthDamageTypes[rowIndex(r->healthDisplayRow)];
    if (r->isDead || h < row.first || h > row.last) {
        r->healthShowTimer = -1;
        return;
    }
    if (h <= row.lastBefore) {
        r->shownHealth = r->healthBeforeHit;
        r->shownArmour = r->armourBeforeHit;
    } else {
        r->shownHealth = r->health;
        r->shownArmour = r->armour;
    }
    r->healthShowTimer = h + g_ClockTimer;
}

} // namespace

void tavoviewPlayerTickDamageAndHealth() {
    PlayerRecord* r = g_CurrentPlayer;
    if (!r) return;
    tickDamageFlash(r);
    tickHealthBar(r);
}

void tavoviewPlayerTickExplode() {
    g_PlayerTickExplodeCreatePosition = int32_t(uint32_t(g_PlayerTickExplodeCreatePosition) + 1u);
    if (!g_SurroundTavoWithExplosionsFlag || g_PlayerInvincible || g_SurroundTavoWithExplosionsTicks >= g_GlobalTimer)
        return;
    const PlayerRecord* r = g_CurrentPlayer;
    PropRecord* prop = r ? r->prop : nullptr;
    if (!prop) return;
    Coord3d pos = prop->pos;
    const float away = 250.0f + 150.0f * randomFraction();
    switch (uint32_t(g_PlayerTickExplodeCreatePosition) % 4u) {
    case 0: pos.x += away; break;
    case 1: pos.x -= away; break;
    case 2: pos.z += away; break;
    default: pos.z -= away; break;
    }
    pos.y += 200.0f * randomFraction() - 100.0f;
    explosionCreate(nullptr, &pos, prop->floorTile, kSurroundExplosionType, 0, 0, prop->rooms, 0);
    g_SurroundTavoWithExplosionsTicks = g_GlobalTimer + 15 + int32_t(randomGetNext() % 15u);
}
