// player.cpp -- player records and the current player: creation from the stage bank, the count, the
// lookup by prop, the shuffled order, the view rectangle and projection, held-weapon models and the
// end-of-game favourite weapons.
#include <cstdio>

#include "game/chr/chr.h"
#include "game/front/front_rules.h"
#include "game/math/gmath.h"
#include "game/memp/memp.h"
#include "game/obj/obj.h"
#include "game/player/player_local.h"
#include "game/prop/prop.h"
#include "game/random/random.h"
#include "game/tavoview/tavoview_aim.h"
#include "game/vi/vi.h"

// Keeps up to four player records in stage-bank memory and tracks which one is current. Stage
// start clears the pointers, creates the records in ascending order and selects player 0. From
// then on the view, angle and weapon functions act on whatever set_cur_player last chose, and most
// of them do nothing or return a default when that record is null. Statistics live in a separate
// static array, so they outlast the records. The shuffled order lists all four ids, and its
// readers skip ids that have no record.
PlayerRecord* g_playerPointers[4] = {};
PlayerRecord* g_CurrentPlayer = nullptr;
PlayerStats g_playerPlayerData[4] = {};
PlayerStats* g_playerPerm = &g_playerPlayerData[0];
int32_t player_num = 0;
int32_t array_PLAYER_IDs[4] = {0, 1, 2, 3};
int32_t random_byte = 0;
int32_t g_PlayerInvincible = 0;
uint16_t* resolution = nullptr;
Coord3d g_ForceTavoMoveOffset = {};
int32_t g_VisibleToGuardsFlag = 1;
int32_t obj_collision_flag = 1;
int32_t g_playerMovementActive = 0;

// Items 2 to 29 have models (23 none); 30 to 87 none; the flag, 88, is model 333.
const int16_t heldWeaponModelTable[PLAYER_HELD_WEAPON_ITEMS] = {
    186, 209, 191, 204, 205, 193, 184, 195, 189, 206, 194, 188, 197, 192, 207, 210, 190, 208, 191, 191, 187, -1, 185,
    211, 196, 201, 200, 199, -1,  -1,  -1,  -1,  -1,  -1,  -1,  -1,  -1,  -1,  -1,  -1,  -1,  -1,  -1,  -1,  -1,  -1,
    -1,  -1,  -1,  -1,  -1,  -1,  -1,  -1,  -1,  -1,  -1,  -1,  -1,  -1,  -1,  -1,  -1,  -1,  -1,  -1,  -1,  -1,  -1,
    -1,  -1,  -1,  -1,  -1,  -1,  -1,  -1,  -1,  -1,  -1,  -1,  -1,  -1,  -1,  -1,  -1,  333};
// Ties the table's declared size to the last item, 88, that getPropForHeldItem accepts: 88 - 2 + 1
// = 87 entries. It does not count the initialisers; a row left out would shift the later items and
// leave zeros at the end.
static_assert(sizeof heldWeaponModelTable / sizeof heldWeaponModelTable[0] == 88 - PLAYER_HELD_WEAPON_FIRST_ITEM + 1);

namespace {

constexpr float kPi = 3.14159265358979f;
// Used both for new records and as the answer without a current player, so the two agree.
constexpr float kStartFovY = 60.0f;
constexpr float kStartAspect = 1.3333334f;

// A stage-bank record with every creation value of the outline; the rest stays zero.
void fillNewRecord(PlayerRecord& r) {
    // Bank memory may hold anything, so the whole record is zeroed before the non-zero values go
    // in. A new field therefore starts as zero or null unless it gets a line below.
    r = PlayerRecord{};
    r.camLookAt = {0, 0, 1};
    r.camUp = {0, 1, 0};
    r.crouchPos = 2;
    r.collisionEnabled = 1;
    r.health = r.healthBeforeHit = 1.0f;
    r.shownHealth = 1.0f;
    r.damageShowTimer = r.healthShowTimer = -1;
    r.lookAheadToGround = 1;
    r.lookAhead = 1;
    r.centerLatched = 1;
    r.autoAimY = r.autoAimX = 1;
    r.autoAimYHold = r.autoAimXHold = -1;
    r.yawCos = r.pitchCos = 1.0f;
    r.pitch = -4.0f;
    r.speedBoost = 1.0f;
    r.chrFadeElapsed = r.chrFadeDuration = -1.0f;
    r.outsideWatchMenu = 1;
    r.watchPosePosition = {0, 0, -25};
    r.watchPoseLook = {0, 1, 0};
    r.watchPoseUp = {0, 0, 1};
    r.watchOpenSoundArmed = 1;
    r.smoothPosAcc = {0, 0, 9.999998f};
    r.smoothPos = {0, 0, 1};
    r.fadeRed = r.fadeGreen = r.fadeBlue = 255;
    r.fadeFromRed = r.fadeToRed = r.fadeFromGreen = r.fadeToGreen = r.fadeFromBlue = r.fadeToBlue = 255;
    r.fadeElapsed = r.fadeDuration = -1.0f;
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
    for (PlayerViewport& v : r.viewports) v = PlayerViewport{{640, 480, 511, 0}, {640, 480, 511, 0}};
    r.viewWidth = r.viewHeight = 100;
    r.hands[0] = r.hands[1] = hand_data_dummy;
    r.weaponShade[0] = r.weaponShade[1] = r.weaponShade[2] = 255;
    r.weaponShadeSnap = 1;
    r.crosshairSmoothingUsed = r.gunSmoothingUsed = 0.9f;
    r.crosshairAngles = {0, -kPi, 0};
    r.sniperZoom = r.cameraZoom = 60.0f;
    r.baseRoom = -1;
    // Runs before the screen box, zoom and projection values, so the assignments below win over
    // anything it stores in those fields.
    playerCameraDefaults(r);
    r.screenBox[2] = 320;
    r.screenBox[3] = 240;
    r.zoomFovy = r.zoomFrom = r.zoomTo = 60.0f;
    r.fovY = kStartFovY;
    r.aspect = kStartAspect;
    r.bottomMsgTimer = -1;
    r.healthDisplayRow = r.damageDisplayRow = 7;
    r.eyeStandHeight = 1.0f;
    for (int32_t& t : r.recentKillTimes) t = -1;
    r.maxCrouchPos = 2;
    r.unarmedModelItem = 1;
    r.healthScale = r.armourScale = 1.0f;
    r.pendingModelItem[0] = r.pendingModelItem[1] = -1;
    r.controlStyle.settled = 1;
}

// Static, so it starts as zeros. Writes made without a current player stay here and never reach a
// record.
PlayerControlStyleList s_noPlayerControlStyle;

} // namespace

// Static storage leaves both scales at 0, so this has to run before they are used as factors. The
// other statistics are untouched.
void default_player_perspective_and_height() {
    for (PlayerStats& s : g_playerPlayerData) s.damageScale = s.sizeScale = 1.0f;
}

// Only drops the pointers; the records' memory belongs to the stage bank and the statistics keep
// their values. g_playerPerm stays null until the next set_cur_player.
void reset_play_data_ptrs() {
    for (PlayerRecord*& r : g_playerPointers) r = nullptr;
    g_CurrentPlayer = nullptr;
    g_playerPerm = nullptr;
    player_num = 0;
    random_byte = 0;
    for (int32_t i = 0; i < 4; ++i) array_PLAYER_IDs[i] = i;
}

void initTAVOdataforPlayer(int32_t n) {
    if (n < 0 || n > 3) return;
    // A player after a missing one would leave a gap the count cannot see.
    if (n > 0 && !g_playerPointers[n - 1]) return;
    // If this fails for player 1, the check above also refuses players 2 and 3. The count stays 1
    // and every slot below it is non-null.
    auto* r = static_cast<PlayerRecord*>(mempAllocBytesInBank(uint32_t(sizeof(PlayerRecord)), MEMP_BANK_STAGE));
    if (!r) {
        std::fprintf(stderr, "[PLAYER] no room in the stage bank for player %d's record (%zu bytes)\n", int(n),
                     sizeof(PlayerRecord));
        return;
    }
    fillNewRecord(*r);
    g_playerPointers[n] = r;
    tavoviewForgetAiming(n);
    // Each record created takes the next value: starting from 200, players 0 to 3 get 200 to 203.
    // The counter is not wrapped to a byte, so it can pass 255.
    r->spawnPadCursor = random_byte++;
    g_VisibleToGuardsFlag = 1;
    obj_collision_flag = 1;
}

void init_player_data_ptrs_construct_viewports(int32_t count) {
    // Must come first: a pointer left from the previous stage would satisfy the predecessor check
    // in initTAVOdataforPlayer and hide a gap.
    for (PlayerRecord*& r : g_playerPointers) r = nullptr;
    random_byte = int32_t(randomGetNext() & 0xFF);
    if (count > 0) {
        for (int32_t i = 0; i < count && i < 4; ++i) initTAVOdataforPlayer(i);
    } else {
        // Only this branch copies the video layer's view. Records made for a positive count keep
        // the 100 by 100 view until a setter changes it.
        initTAVOdataforPlayer(0);
        if (PlayerRecord* r = g_playerPointers[0]) {
            r->viewWidth = viGetViewWidth();
            r->viewHeight = viGetViewHeight();
            r->viewLeft = viGetViewLeft();
            r->viewTop = viGetViewTop();
        }
    }
    set_cur_player(0);
}

int getPlayerCount() {
    int n = 0;
    for (PlayerRecord* r : g_playerPointers) n += r ? 1 : 0;
    return n;
}

// The index is masked to 0 to 3 but player_num keeps the raw value: 5 selects record 1 and still
// reads back as 5. The record pointer may become null; the statistics pointer does not.
void set_cur_player(int32_t player) {
    const int32_t i = player & 3;
    player_num = player;
    g_CurrentPlayer = g_playerPointers[i];
    g_playerPerm = &g_playerPlayerData[i];
}

int32_t get_cur_playernum() { return player_num; }

int32_t getPlayerPointerIndex(PropRecord* prop) {
    // Records fill from 0 without gaps, so only those below the count are looked at.
    const int count = getPlayerCount();
    // The null test on prop matters, because a record without a prop holds null and would
    // otherwise match.
    for (int i = 0; prop && i < count; ++i)
        if (g_playerPointers[i]->prop == prop) return i;
    return -1;
}

int32_t playerGetNoYelp(int32_t player) {
    const PlayerRecord* r = player >= 0 && player < 4 ? g_playerPointers[player] : nullptr;
    return r && r->noYelp ? 1 : 0;
}

void shuffle_player_ids() {
    // Starting again from 0, 1, 2, 3 makes the result depend on the draws alone, not on the
    // previous order.
    for (int32_t i = 0; i < 4; ++i) array_PLAYER_IDs[i] = i;
    for (uint32_t i = 0; i < 3; ++i) {
        // Picks from the places not yet settled, i to 3. Remainders 2, 0, 1 turn 0 1 2 3 into 2 1
        // 0 3, leave it so, then give 2 1 3 0. The last place needs no draw.
        const uint32_t j = i + randomGetNext() % (4 - i);
        const int32_t t = array_PLAYER_IDs[i];
        array_PLAYER_IDs[i] = array_PLAYER_IDs[j];
        array_PLAYER_IDs[j] = t;
    }
}

// With the order 2, 0, 3, 1 and only players 0 and 1 present, n = 0 gives 0 and n = 1 gives 1. A
// result of 0 is therefore either player 0 or no match.
int32_t get_nth_player_from_shuffled(int32_t n) {
    for (int32_t id : array_PLAYER_IDs) {
        if (!g_playerPointers[id & 3]) continue;
        if (n == 0) return id;
        --n;
    }
    return 0;
}

// For a present player this is the inverse of get_nth_player_from_shuffled. An id outside the
// order gets the number of present players.
int playerGetShuffledRank(int player) {
    int ahead = 0;
    for (int32_t id : array_PLAYER_IDs) {
        if (id == player) return ahead;
        if (g_playerPointers[id & 3]) ++ahead;
    }
    return ahead;
}

void playerGetCurrentView(int16_t* width, int16_t* height, int16_t* left, int16_t* top) {
    const PlayerRecord* r = g_CurrentPlayer;
    // The outputs are left unwritten here, so callers must set them beforehand.
    if (!r) return;
    *width = r->viewWidth;
    *height = r->viewHeight;
    *left = r->viewLeft;
    *top = r->viewTop;
}
// Without a current player the creation values answer, so no caller builds a degenerate projection.
float playerGetCurrentFovY() { return g_CurrentPlayer ? g_CurrentPlayer->fovY : kStartFovY; }
float playerGetCurrentAspect() { return g_CurrentPlayer ? g_CurrentPlayer->aspect : kStartAspect; }
void set_cur_player_screen_size(int32_t width, int32_t height) {
    if (!g_CurrentPlayer) return;
    g_CurrentPlayer->viewWidth = int16_t(width);
    g_CurrentPlayer->viewHeight = int16_t(height);
}
void set_cur_player_viewport_size(int32_t left, int32_t top) {
    if (!g_CurrentPlayer) return;
    g_CurrentPlayer->viewLeft = int16_t(left);
    g_CurrentPlayer->viewTop = int16_t(top);
}
void set_cur_player_fovy(float fovy) {
    if (g_CurrentPlayer) g_CurrentPlayer->fovY = fovy;
}
float get_cur_player_fovy() { return playerGetCurrentFovY(); }
void set_cur_player_aspect(float aspect) {
    if (g_CurrentPlayer) g_CurrentPlayer->aspect = aspect;
}

PropRecord* currentPlayerGetProp() { return g_CurrentPlayer ? g_CurrentPlayer->prop : nullptr; }
Coord3d* currentPlayerGetCollisionPos() { return g_CurrentPlayer ? &g_CurrentPlayer->collisionPos : nullptr; }
PropRecord* get_curplayer_positiondata() { return currentPlayerGetProp(); }

// The turn direction is reversed: yaw 90 gives 270 degrees, about 4.71 radians. Yaw 0 gives a full
// 2 pi rather than 0.
float get_curplay_horizontal_rotation_in_degrees() {
    return g_CurrentPlayer ? (360.0f - g_CurrentPlayer->yaw) * gmath::kTwoPi / 360.0f : 0.0f;
}
float get_curplay_vertical_rotation_in_degrees() {
    return g_CurrentPlayer ? g_CurrentPlayer->pitch * gmath::kTwoPi / 360.0f : 0.0f;
}
int32_t get_TAVOdata_is_aiming() { return g_CurrentPlayer ? g_CurrentPlayer->isAiming : 0; }

// The pointer leads into the current record, so fetch it again after a player switch or a new
// stage.
PlayerControlStyleList* playerControlStyleList() {
    return g_CurrentPlayer ? &g_CurrentPlayer->controlStyle : &s_noPlayerControlStyle;
}

int32_t getPropForHeldItem(uint32_t item) {
    // Rejecting items below the first keeps the subtraction from wrapping. A negative id cast to
    // unsigned lands above 88 and also gives -1. Item 2 gives model 186, item 24 gives 185.
    if (item < uint32_t(PLAYER_HELD_WEAPON_FIRST_ITEM) || item > 88) return -1;
    return heldWeaponModelTable[item - PLAYER_HELD_WEAPON_FIRST_ITEM];
}

namespace {
// The character record behind the current player's prop, null without one.
ChrRecord* currentPlayerChr() {
    PropRecord* prop = currentPlayerGetProp();
    // The cast below is unchecked, so this type test is what ensures the record is a character's.
    if (!prop || (prop->type != kPropChr && prop->type != kPropPlayer)) return nullptr;
    return static_cast<ChrRecord*>(prop->record);
}
} // namespace

void currentPlayerFlagHeldWeaponObject(int32_t hand) {
    if (ChrRecord* chr = currentPlayerChr()) chrSetWeaponFlag4(chr, hand);
}

int32_t currentPlayerMakeHeldWeaponObject(uint32_t hand) {
    ChrRecord* chr = currentPlayerChr();
    // No body to put a weapon in: nothing is made.
    if (!chr || chrGetEquippedWeaponProp(chr, int32_t(hand))) return int32_t(hand);
    const int32_t item = getCurrentPlayerWeaponId(int32_t(hand));
    const int32_t model = getPropForHeldItem(uint32_t(item));
    if (model < 0) return item;
    something_with_generating_object(chr, model, item, hand == 1 ? 0x10000000u : 0u, nullptr, nullptr);
    return item;
}

void set_favorite_weapon_for_every_player() {
    // Both inventory calls work on the current player, so each player is made current in turn and
    // the earlier selection is restored afterwards. Run this while the records still exist; with a
    // count of 0 nothing is stored.
    const int32_t previous = player_num;
    const int count = getPlayerCount();
    for (int32_t p = 0; p < count; ++p) {
        set_cur_player(p);
        int32_t right = 0, left = 0;
        tavoinvGetWeaponOfChoice(&right, &left);
        store_favorite_weapon_current_player(right, left);
    }
    set_cur_player(previous);
}
