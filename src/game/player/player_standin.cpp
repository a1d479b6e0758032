// player_standin.cpp -- stand-in for the player module until it lands: records holding what the level
// world's stage set-up and ticks use, nothing carried, added or damaged; statistics entries the stage load resets; no
// cheat is on once turned on for the players, until all are turned off; bottom messages are counted,
// not drawn. The stage's calls are logged.
#include <cstdio>
#include <cstring>

#include "game/math/gmath.h"
#include "game/player/player_local.h"
#include "platform/standin/standin_log.h"

int32_t resolution = 0;

PlayerViewStandIn g_playerViewStandIn = [] {
    PlayerViewStandIn s{};
    for (int i = 0; i < 4; i++) s.shuffledRank[i] = i;
    return s;
}();

PlayerStats g_playerPlayerData[4] = {};
PlayerRecordStandIn g_playerRecordStandIn = {};
PlayerSeamStandIn g_playerSeamStandIn;
int32_t g_PlayerInvincible = 0;
PlayerRecord* g_playerPointers[4] = {};
PlayerRecord* g_CurrentPlayer = nullptr;
SoundState* g_TankSfxState[2] = {};
PlayerStats* g_playerPerm = &g_playerPlayerData[0];
int32_t g_playerMovementActive = 0;
int32_t in_tank_flag = 0;
float g_TankTurretAngle = 0.0f;
float g_TankOrientationAngle = 0.0f;
float g_TankTurretOrientationAngleRad = 0.0f;

uint8_t g_CheatActivated[CHEAT_COUNT] = {};
int32_t g_AppendCheatSinglePlayer = 0;
int32_t g_NewCheatUnlocked = 0;

namespace {
int32_t s_players = 0;
int32_t s_current = 0;
// A new record: zero, with the creation values of the groups the record holds yet.
void makeRecord(PlayerRecord& r) {
    r = PlayerRecord{};
    r.health = 1.0f;
    r.fadeDuration = -1.0f;
    r.deathAnimPending = 1;
    r.headPosReset = r.headRotReset = 1;
    r.headRotDamp = 0.93f;
    r.gaitPosAmp = r.gaitRotAmp = 1.0f;
    r.headLook = {0, 0, 1};
    r.headUp = {0, 1, 0};
    r.headLookAcc = {0, 0, 14.285716f};
    r.headUpAcc = {0, 14.285716f, 0};
    r.idleLookTargets[0] = r.idleLookTargets[1] = {0, 0, 1};
    r.idleUpTargets[0] = r.idleUpTargets[1] = {0, 1, 0};
    r.hands[0] = r.hands[1] = hand_data_dummy;
    r.weaponShade[0] = r.weaponShade[1] = r.weaponShade[2] = 255;
    r.weaponShadeSnap = 1;
    r.crosshairSmoothingUsed = r.gunSmoothingUsed = 0.9f;
    r.crosshairAngles = {0, -3.1415927f, 0};
    r.sniperZoom = r.cameraZoom = 60.0f;
    r.pendingModelItem[0] = r.pendingModelItem[1] = -1;
}
} // namespace

int getPlayerCount() { return s_players > 0 ? s_players : 1; }
void reset_play_data_ptrs() {
    s_players = 0;
    for (PlayerRecord*& r : g_playerPointers) r = nullptr;
    set_cur_player(0);
}
// New records each stage: every view starts from its defaults without a camera.
void init_player_data_ptrs_construct_viewports(int32_t count) {
    s_players = count < 1 ? 1 : count > 4 ? 4 : count;
    for (PlayerViewRecord& v : g_playerViewStandIn.views) v = PlayerViewRecord{};
    g_playerRecordStandIn = PlayerRecordStandIn{};
    for (int32_t i = 0; i < 4; i++) {
        PlayerRecord& r = g_playerRecordStandIn.records[i];
        makeRecord(r);
        g_playerPointers[i] = i < s_players ? &r : nullptr;
    }
    set_cur_player(0);
}
void shuffle_player_ids() {}
// The player at rank n of the order the stand-in keeps (identity unless a test reorders it).
int32_t get_nth_player_from_shuffled(int32_t n) {
    for (int32_t p = 0; p < 4; p++)
        if (g_playerViewStandIn.shuffledRank[p] == n) return p;
    return n;
}
void set_cur_player(int32_t player) {
    s_current = player;
    g_CurrentPlayer = g_playerPointers[player & 3];
    g_playerPerm = &g_playerPlayerData[player & 3];
}
int32_t get_cur_playernum() { return s_current; }
int32_t theadGaitClampEnabled() { return 0; }
void playerGetCurrentView(int16_t* width, int16_t* height, int16_t* left, int16_t* top) {
    *width = 320;
    *height = 240;
    *left = 0;
    *top = 0;
}
void default_player_perspective_and_height() {
    for (PlayerStats& s : g_playerPlayerData) s.damageScale = s.sizeScale = 1.0f;
}
void set_favorite_weapon_for_every_player() { standinLogCall("set_favorite_weapon_for_every_player"); }

PropRecord* currentPlayerGetProp() { return g_playerViewStandIn.views[s_current & 3].prop; }
PropRecord* get_curplayer_positiondata() { return currentPlayerGetProp(); }
float get_curplay_horizontal_rotation_in_degrees() {
    return g_CurrentPlayer ? (360.0f - g_CurrentPlayer->yaw) * gmath::kTwoPi / 360.0f : 0.0f;
}
int32_t getPlayerPointerIndex(PropRecord* prop) {
    for (int32_t i = 0; prop && i < 4; i++)
        if (g_playerPointers[i] && g_playerPointers[i]->prop == prop) return i;
    return -1;
}
// The third-person body does not exist yet: nothing to do.
int32_t playerTickBeams(PropRecord*) { return 0; }
int32_t redirect_get_TAVOdata_autoaim_y() { return g_playerSeamStandIn.autoAimY; }
int32_t redirect_get_TAVOdata_autoaim_x() { return g_playerSeamStandIn.autoAimX; }
PropRecord* get_ptr_for_players_tank() { return g_playerSeamStandIn.tank; }
int32_t isTavoInTank() { return in_tank_flag; }
Coord3d* currentPlayerGetCollisionPos() { return &g_playerViewStandIn.views[s_current & 3].collisionPos; }
float playerGetCurrentFovY() { return g_playerViewStandIn.views[s_current & 3].fovy; }
float playerGetCurrentAspect() { return g_playerViewStandIn.views[s_current & 3].aspect; }

bool tavoinvHasPropInInv(PropRecord*) { return false; }
int32_t tavoinvAddInvItem(int32_t) { return 0; }
int32_t tavoinvAddDoublesInvItem(int32_t, int32_t) { return 0; }
int32_t tavoinvIsAliveWithFlag() { return 0; }
int32_t tavoinvHasVelmGun() { return 0; }
void tavoinvReinitInv() {
    PlayerRecord* r = g_CurrentPlayer;
    if (!r) return;
    for (int32_t i = 0; r->invSlots && i < r->invSlotCount; i++) r->invSlots[i] = InventoryItem{-1, 0, 0, nullptr, nullptr};
    r->invHead = nullptr;
    r->equippedItemIndex = 0;
    r->textOverrides = nullptr;
}
// The newest override only; the count shows in the call log.
void tavoinvAddTextOverride(void* record) {
    standinLogCall("tavoinvAddTextOverride", {get_cur_playernum()});
    if (g_CurrentPlayer) g_CurrentPlayer->textOverrides = record;
}
void weaponLoadProjectileModels(int32_t item) { standinLogCall("weaponLoadProjectileModels", {item}); }
void hudmsgBottomShow(const char* text) {
    const int32_t p = s_current & 3;
    g_playerRecordStandIn.bottomMessages[p]++;
    std::snprintf(g_playerRecordStandIn.lastBottomMessage[p], sizeof g_playerRecordStandIn.lastBottomMessage[p], "%s",
                  text ? text : "");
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
void theadUpdateIdleRoll() { standinLogCall("theadUpdateIdleRoll", {get_cur_playernum()}); }
int32_t pcTheadDeferRamromFirstBlockIdleRoll() { return 0; }

// Every weapon takes the default profile of an item without a zoom of its own.
const AdsProfile* adsGetProfile(int32_t) {
    static const AdsProfile kDefault = {0.85f, 0.12f, 0.1f, 1.0f, 1.0f, 0.7f, 0.6f, 0, 0, 0, -5, 9, 0, 0};
    return &kDefault;
}

int playerGetShuffledRank(int player) { return g_playerViewStandIn.shuffledRank[player & 3]; }

// Each player's control-style list words, until the player records hold them.
PlayerControlStyleList* playerControlStyleList() {
    static PlayerControlStyleList s_lists[4] = {};
    return &s_lists[get_cur_playernum() & 3];
}
