// prop_held.cpp -- what the current player's held items do when the hands fire: punches and knife
// stabs, hitscan shots and shotgun blasts, the detonator, the tank shell, the camera and the magnet.
#include "game/chr/chr.h"
#include "game/gun/gun.h"
#include "game/math/gmath.h"
#include "game/music/music.h"
#include "game/objective/objective.h"
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "game/prop/prop_local.h"
#include "game/snd/snd.h"
#include "game/stan/stan.h"
#include "game/tavoview/tavoview.h"

namespace {

// Turns a firing hand into the effect of the item it holds. chraiCheckUseHeldItems asks each hand
// whether it is firing and passes it to chraiCheckUseHeldItem, which picks the action by item
// number. Fists and knives search the on-screen props for bodies in reach, guns go through
// countedShots to the hitscan handler, and a few gadgets call their own handlers. Everything acts
// on the current player, so that player must be selected before the call.
constexpr int32_t kItemFist = 1, kItemKnife = 2, kItemShotgun = 15, kItemAutoShotgun = 16, kItemMagnet = 60;
constexpr int32_t kShotgunRays = 5;
constexpr float kFistReach = 50.0f, kLongReach = 100.0f;
constexpr float kCloseCombatDepth = 500.0f;
constexpr int32_t kFistLineTypes = 0x13;
constexpr int32_t kHitPartHalfCrouch = 200, kHitPartFullCrouch = 201, kHitPartStanding = 15;
constexpr int16_t kPunchMissSound = 105;

// The depth limit is exclusive, so a prop at exactly 500 is already out. A player prop must also
// differ from the puncher, or the swing could land on its owner.
bool closeCombatTarget(PropRecord* prop, PropRecord* self) {
    if (prop->viewDepth >= kCloseCombatDepth) return false;
    if (prop->type == kPropChr) return prop->record != nullptr;
    return prop->type == kPropPlayer && prop->record && prop != self;
}

// The model's view-space box straddles the line of sight and reaches within `reach` in front.
bool inFrontOfFist(ModelInstance* model, float reach) {
    float xMax, xMin, yMax, yMin, zMax, zMin;
    modelGetBboxNodesAxisRange(model, &xMax, &xMin, 0);
    modelGetBboxNodesAxisRange(model, &yMax, &yMin, 1);
    modelGetBboxNodesAxisRange(model, &zMax, &zMin, 2);
    // The view looks down negative z, so zMax is the nearest face. With a reach of 50, a box from
    // -80 to -40 passes, since -40 >= -50, while one from -90 to -60 fails. The zMin test drops
    // boxes wholly behind the eye.
    return xMax >= 0.0f && xMin <= 0.0f && yMax >= 0.0f && yMin <= 0.0f && zMin <= 0.0f && zMax >= -reach;
}

int32_t fistHitPart() {
    switch (currentPlayerGetCrouchPos()) {
    case 1: return kHitPartHalfCrouch;
    case 0: return kHitPartFullCrouch;
    default: return kHitPartStanding;
    }
}

// The use is counted once however many rays follow: a shotgun blast adds one count and runs the
// shot handler five times.
void countedShots(int32_t hand, int32_t item, int32_t rays) {
    inc_curplayer_hitcount_with_weapon(item, 0);
    for (int32_t i = 0; i < rays; ++i) chraiDefaultWeaponFireHandler(hand);
}

} // namespace

void chraiFistAttackHandler(int32_t hand, int32_t weapon) {
    PropRecord* self = get_curplayer_positiondata();
    bool hit = false;
    if (self && g_CurrentPlayer) {
        const float eye = tavoviewGetPlayerDuckingHeightRelated(g_CurrentPlayer);
        const float reach = getCurrentWeaponOrItem() == ITEM_SNIPER_RIFLE ? kLongReach : kFistReach;
        // The end pointer lies one past the last entry, hence the decrement before the read. The
        // loop does not stop at a hit, so one swing can strike several bodies.
        for (PropRecord** at = g_LastOnScreenProp; at > g_OnScreenPropList;) {
            PropRecord* prop = *--at;
            if (!prop || !closeCombatTarget(prop, self)) continue;
            auto* chr = static_cast<ChrRecord*>(prop->record);
            if (!chr->model || !inFrontOfFist(chr->model, reach)) continue;
            // A copy, because the line test moves the tile along as it walks. The path must be
            // clear and also end on the target's own tile, which rules out a body on another floor
            // at the same x and z.
            StanTile* tile = self->floorTile;
            if (!stanTestLineUnobstructed(&tile, self->pos.x, self->pos.z, prop->pos.x, prop->pos.z, kFistLineTypes,
                                          eye, eye, 0.0f, 1.0f) ||
                tile != prop->floorTile)
                continue;
            Coord3d origin, dir;
            bullet_path_from_screen_center(&origin, &dir, hand);
            // The path comes in view space; a direction needs only the rotation, not the
            // translation.
            if (const Mtxf* camToWorld = currentPlayerGetMatrix10D4()) mtx4RotateVecInPlace(camToWorld, &dir);
            if (handles_shot_actors(chr, fistHitPart(), &dir, weapon, 1)) {
                recall_joy2_hits_edit_detail_edit_flag(weapon, prop, -1);
                hit = true;
            }
        }
    }
    // Only a bare fist is heard missing; a knife that hits nothing stays silent here.
    if (weapon == kItemFist && !hit)
        sndPlaySfxTagged(g_musicSfxBufferPtr, kPunchMissSound, nullptr, __FILE__, __LINE__);
}

void chraiCheckUseHeldItem(int32_t hand) {
    const int32_t item = getCurrentPlayerWeaponId(hand);
    switch (item) {
    case kItemFist:
    case kItemKnife: chraiFistAttackHandler(hand, item); break;
    case 3:
    case 24:
    case 25:
    case 26:
    case 27:
    case 28:
    case 29: break; // thrown or launched by the weapon code
    case kItemShotgun:
    case kItemAutoShotgun: countedShots(hand, item, kShotgunRays); break;
    case ITEM_DETONATOR: trigger_remote_mine_detonation(); break;
    case ITEM_TANK: gunFireTankShell(hand); break;
    case 33:
    case 34:
    case 35:
    case 36:
    case 39:
    case 47:
    case 48:
    case 50:
    case 61:
    case 73:
    case ITEM_TOKEN: break;
    case ITEM_CAMERA: objectiveTakePictureHandler(); break;
    case kItemMagnet:
        if (g_CurrentPlayer) g_CurrentPlayer->magnetHumTicks = 0;
        break;
    // Any number not listed above fires one hitscan ray, so a new item that must not shoot needs
    // its own case.
    default: countedShots(hand, item, 1); break;
    }
}

void chraiCheckUseHeldItems() {
    for (int32_t hand = 0; hand < 2; ++hand)
        if (get_hands_firing_status(hand)) chraiCheckUseHeldItem(hand);
}
