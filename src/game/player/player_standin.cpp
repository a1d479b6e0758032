// player_standin.cpp -- stand-in for the parts of the player module still to land: nothing damaged; the
// HUD hide bits without a HUD; no cheat is on once turned on
// for the players, until all are turned off; bottom and top messages are counted, not drawn. The stage's calls are logged.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "game/gun/gun.h"
#include "game/math/gmath.h"
#include "game/player/player_local.h"
#include "platform/standin/standin_log.h"


PlayerHudStandIn g_playerHudStandIn = {};
PlayerSeamStandIn g_playerSeamStandIn;

int32_t playerGetNoYelp(int32_t player) {
    return player >= 0 && player < 32 && (g_playerSeamStandIn.noYelp >> player & 1u) ? 1 : 0;
}
int32_t g_playerMovementActive = 0;

uint8_t g_CheatActivated[CHEAT_COUNT] = {};
int32_t g_AppendCheatSinglePlayer = 0;
int32_t g_NewCheatUnlocked = 0;

int32_t theadGaitClampEnabled() { return 0; }

PropRecord* get_curplayer_positiondata() { return currentPlayerGetProp(); }
float get_curplay_horizontal_rotation_in_degrees() {
    return g_CurrentPlayer ? (360.0f - g_CurrentPlayer->yaw) * gmath::kTwoPi / 360.0f : 0.0f;
}
// The third-person body does not exist yet: nothing to do.
int32_t playerTickBeams(PropRecord*) { return 0; }

float get_curplay_vertical_rotation_in_degrees() {
    return g_CurrentPlayer ? g_CurrentPlayer->pitch * gmath::kTwoPi / 360.0f : 0.0f;
}
void weaponLoadProjectileModels(int32_t item) { standinLogCall("weaponLoadProjectileModels", {item}); }
namespace {
void countMessage(int32_t (&counts)[4], char (&last)[4][64], const char* text) {
    const int32_t p = get_cur_playernum() & 3;
    counts[p]++;
    std::snprintf(last[p], sizeof last[p], "%s", text ? text : "");
}
} // namespace
void hudmsgBottomShow(const char* text) {
    countMessage(g_playerHudStandIn.bottomMessages, g_playerHudStandIn.lastBottomMessage, text);
}
void hudmsgTopShow(const char* text) {
    countMessage(g_playerHudStandIn.topMessages, g_playerHudStandIn.lastTopMessage, text);
}
void hudmsgsSetOn(uint32_t bits) {
    if (g_CurrentPlayer) g_CurrentPlayer->hudHideBits &= ~bits;
}
void hudmsgsSetOff(uint32_t bits) {
    if (g_CurrentPlayer) g_CurrentPlayer->hudHideBits |= bits;
}

bool cheatIsEnemyRockets(int32_t id) { return id == CHEAT_ENEMY_ROCKETS; }
namespace {
uint8_t s_cheatOn[CHEAT_COUNT];
} // namespace
void cheatButtonTurnOnCheatForPlayers(int32_t id) {
    standinLogCall("cheatButtonTurnOnCheatForPlayers", {id});
    if (id > 0 && id < CHEAT_COUNT) s_cheatOn[id] = 1;
}
void cheatDisableAllCheats() {
    standinLogCall("cheatDisableAllCheats");
    std::memset(s_cheatOn, 0, sizeof s_cheatOn);
}
int32_t cheatIsActive(int32_t id) { return id > 0 && id < CHEAT_COUNT ? s_cheatOn[id] : 0; }
void cheat_buttons_mp_related() {}

void theadFlipAnimation(ModelInstance*) {}
// The resting value of the breathing rule without a gait model.
float theadGetBreathingValue() {
    const PlayerRecord* r = g_CurrentPlayer;
    return r ? 0.0125f * r->breathing + 0.004166667f : 0.0f;
}
void theadUpdateIdleRoll() { standinLogCall("theadUpdateIdleRoll", {get_cur_playernum()}); }
int32_t pcTheadDeferRamromFirstBlockIdleRoll() { return 0; }
// The head model does not move yet: its calls are logged, speeds in thousandths.
namespace {
int64_t milli(float v) { return int64_t(std::lround(double(v) * 1000.0)); }
} // namespace
void theadUpdate(float forwardRatio, float sideways) { standinLogCall("theadUpdate", {milli(forwardRatio), milli(sideways)}); }
void theadAdjustAnimation(float gaitSpeed) { standinLogCall("theadAdjustAnimation", {milli(gaitSpeed)}); }
void theadStartDeathAnimation(AnimHeader* anim, uint32_t flip, float startFrame, float speed) {
    const int64_t offset = anim && ptr_animation_table ? reinterpret_cast<uint8_t*>(anim) - ptr_animation_table : -1;
    standinLogCall("theadStartDeathAnimation", {offset, flip, milli(startFrame), milli(speed)});
}
void theadSetSpeed(float speed) { standinLogCall("theadSetSpeed", {milli(speed)}); }

int32_t get_TAVOdata_is_aiming() { return g_CurrentPlayer ? g_CurrentPlayer->isAiming : 0; }
void SurroundWithExplosions(int32_t ticks) { standinLogCall("SurroundWithExplosions", {ticks}); }
