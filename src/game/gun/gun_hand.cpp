// gun_hand.cpp -- what each hand holds and shows, its model slot, change and reload requests, the weapon
// cycle, the zoom of the zooming items and the weapon-bob targets.
#include <algorithm>

#include "game/gun/gun.h"
#include "game/gun/gun_local.h"
#include "game/math/gmath.h"
#include "game/player/player.h"
#include "game/random/random.h"

// Keeps what each hand holds, is asked to hold and shows, and turns choices into requests.
// Cycling, equipping and reloading do not act at once: they write a next state and a requested
// item into the hand record. The held item itself changes when a hand is unequipped, after which
// the magazine is filled from the reserve. The loaded model is tracked apart from the held item,
// since it may still be pending or show an override. Everything works on the current player, who
// must be selected before a call.
int32_t cartridges_eject = 0;
int32_t cartridges_eject_index = 0;

namespace {
// Requests store these numbers in a hand's next state, and the cycling code compares its present
// state with them.
constexpr int32_t STATE_IDLE = 0, STATE_CHANGE_LOWERING = 5, STATE_LOWERED = 6, STATE_RELOAD = 9,
                  STATE_WATCH_SWAP = 14;
// Items above this number can be held, but they are not remembered as the previous item, and
// cycling away from one goes back to the previous pair.
constexpr int32_t kLastWeapon = 32;

// Gives null without a current player or for a hand other than 0 and 1, so callers can make one
// test for both.
HandRecord* hand(int32_t h) { return g_CurrentPlayer && (h == 0 || h == 1) ? &g_CurrentPlayer->hands[h] : nullptr; }
bool validHand(int32_t h) { return g_CurrentPlayer && (h == 0 || h == 1); }

int32_t shownItem(const HandRecord& r) { return gunHandItem(r); }

// What both hands start every stage from: nothing held, no watch item, a finished throw, the hand at
// rest looking ahead, and no beam.
HandRecord handTemplate() {
    HandRecord t{};
    // Must be negative. Zero would count as an override and show item 0.
    t.overrideItem = -1;
    t.throwFinished = 1;
    matrix_4x4_set_identity(&t.poseMatrix);
    // Position, look point and up vector; the accumulators hold them about twenty times over.
    const float sway[9] = {0, 0, 0, 0, 0, -1, 0, 1, 0};
    for (int i = 0; i < 9; ++i) {
        t.swaySmoothed[i] = sway[i];
        t.swayAccum[i] = sway[i] * 19.999996f;
    }
    for (int i = 0; i < 4; ++i) {
        t.bobTargetB[i] = {0, 0, -1};
        t.bobTargetC[i] = {0, 1, 0};
    }
    t.bobSideScale = 1.0f;
    t.aimPoint = {0, 0, 1000};
    t.beam.state = BEAM_DONE;
    return t;
}

float random01() { return float(randomGetNext()) / 4294967296.0f; }

// Where a cycle starts: a hand already lowered, or lowering for a request in this direction, walks on
// from what it was asked for rather than from what it still holds.
int32_t selection(const HandRecord& r, int32_t direction) {
    // A direction of zero agrees with both ways. If a hand holding 4 is being lowered for 5 by a
    // forward press, another forward press walks on from 5, while a backward press starts again
    // from 4.
    bool sameWay = direction > 0 ? r.cycleDirection >= 0 : r.cycleDirection <= 0;
    if (r.state == STATE_LOWERED || (r.state == STATE_CHANGE_LOWERING && sameWay)) return r.requestedItem;
    return r.heldItem;
}

// The two hands move through the inventory as a pair: the walk gets both items and rewrites both
// in place. Each result then goes out as a change request, which has no effect for an unchanged
// hand that is not already being lowered.
void cycle(int32_t direction) {
    if (!g_CurrentPlayer) return;
    HandRecord* h = g_CurrentPlayer->hands;
    int32_t right = selection(h[0], direction), left = selection(h[1], direction);
    if (right > kLastWeapon || left > kLastWeapon) {
        right = h[0].previousItem;
        left = h[1].previousItem;
    } else if (direction > 0) {
        tavoinvCycleForward(&right, &left, 0);
    } else {
        tavoinvCycleBackward(&right, &left, 0);
    }
    likely_change_weapon_in_hand(0, right, direction);
    likely_change_weapon_in_hand(1, left, direction);
}

// Returns the address of the player's stored zoom, so callers can change it in place, or null for
// items without an adjustable one.
float* zoomOf(int32_t item) {
    if (!g_CurrentPlayer) return nullptr;
    if (item == ITEM_SNIPER_RIFLE) return &g_CurrentPlayer->sniperZoom;
    if (item == ITEM_CAMERA) return &g_CurrentPlayer->cameraZoom;
    return nullptr;
}
} // namespace

HandRecord hand_data_dummy = handTemplate();

// Zero is a valid override. A negative value means there is none and the held item counts.
int32_t gunHandItem(const HandRecord& r) { return r.overrideItem >= 0 ? r.overrideItem : r.heldItem; }
bool gunIsShotgun(int32_t item) { return item == 15 || item == 16; }

// Points at the live count, so writing through it changes the magazine. It is null for an invalid
// hand.
int32_t* currentPlayerHandLoadedAmmo(int32_t h) { return validHand(h) ? &hand(h)->magazine : nullptr; }

// Puts the old item away and makes the next one the held item. What depends on the old item, its
// ammo type, the return of its rounds and the release of a rocket, has to happen before the held
// item is overwritten. The magazine is left empty; filling it is a separate call.
int32_t currentPlayerUnEquipWeaponWrapper(int32_t h, int32_t next) {
    HandRecord* r = hand(h);
    if (!r) return 0;
    PlayerRecord* p = g_CurrentPlayer;
    const int32_t type = get_ptr_item_statistics(r->heldItem)->ammoType;
    // While an override is shown or the model is hidden, the slot is left alone. Clearing the
    // override later asks for the held item's model.
    if (r->overrideItem < 0 && !p->handModelHidden[h]) place_item_in_hand_swap_and_make_visible(h, next);
    // Rounds left in the magazine go back to the reserve: 7 loaded and 30 in reserve make 37. Type
    // 0 gets nothing back.
    if (r->magazine > 0 && type > 0 && type < PLAYER_AMMO_TYPES) p->ammoReserve[type] += r->magazine;
    if (r->heldItem <= kLastWeapon) r->previousItem = r->heldItem;
    if (getPlayerCount() > 1) currentPlayerFlagHeldWeaponObject(h);
    gunReleaseHeldRocket(h);
    r->heldItem = next;
    // The old rounds have just gone to the reserve, so keeping them here would count them twice.
    r->magazine = 0;
    r->nextFireSoundTime = 0;
    r->lastFireSoundTime = 0;
    tavoinvDetermineEquippedItem();
    return 0;
}

// Tops the magazine up from the reserve. With 2 rounds loaded, 10 in reserve and room for 7, it
// ends with 7 loaded and 5 in reserve; with just 4 in reserve, it ends with 6 and 0.
void gunLoadMagazine(int32_t h) {
    HandRecord* r = hand(h);
    if (!r) return;
    PlayerRecord* p = g_CurrentPlayer;
    const HandRecord& other = p->hands[1 - h];
    const WeaponStats* st = get_ptr_item_statistics(r->heldItem);
    const int32_t type = st->ammoType >= 0 && st->ammoType < PLAYER_AMMO_TYPES ? st->ammoType : 0;
    const bool shotgun = gunIsShotgun(r->heldItem);
    // When both hands hold shotguns, the shells shown on the other one are spoken for and not
    // loaded here. With 8 in reserve, 5 shown there, an empty magazine and room for 5, this hand
    // loads 3.
    const int32_t otherShells = shotgun && gunIsShotgun(other.heldItem) ? other.spareRoundsShown : 0;
    int32_t& reserve = p->ammoReserve[type];
    // Kept because the magazine is overwritten before the reserve is worked out from the
    // difference.
    const int32_t old = r->magazine;
    r->magazine = std::min(reserve + old - otherShells, int32_t(st->magazineSize));
    // For flagged items the whole reserve is emptied, whatever the magazine took.
    if (st->flags & ITEM_FLAG_AMMO_TO_MAGAZINE) reserve = 0;
    else reserve += old - r->magazine;
    // The launcher also needs a rocket object to show in the hand.
    if (r->heldItem == 25) {
        currentPlayerCreateRocket(h);
        return;
    }
    if (shotgun) r->spareRoundsShown = std::min(5, reserve - otherShells);
}

int32_t getCurrentPlayerWeaponId(int32_t h) { return validHand(h) ? hand(h)->heldItem : 0; }
int32_t get_item_in_hand_or_watch_menu(int32_t h) { return validHand(h) ? shownItem(*hand(h)) : 0; }
int32_t get_hands_firing_status(int32_t h) { return validHand(h) ? hand(h)->firing : 0; }
// This is the item whose model is loaded, which can lag behind the held item while a request is
// pending.
int32_t get_itemtype_in_hand(int32_t h) { return validHand(h) ? g_CurrentPlayer->handModelItem[h] : 0; }
int32_t getCurrentWeaponOrItem() { return g_CurrentPlayer ? g_CurrentPlayer->unarmedModelItem : 0; }

// Answers 1 when the model slot has nothing left to wait for: its state is 1 or more, or it is
// empty with no request pending. An invalid hand also gives 1.
int32_t Gun_hand_without_item(int32_t h) {
    if (!validHand(h)) return 1;
    const PlayerRecord* p = g_CurrentPlayer;
    if (p->handModelState[h] >= 1) return 1;
    return p->handModelItem[h] == 0 && p->pendingModelItem[h] < 0 ? 1 : 0;
}

void copy_item_in_hand(Coord3d* out) {
    if (out && g_CurrentPlayer) *out = get_ptr_item_statistics(g_CurrentPlayer->hands[0].heldItem)->handPosition;
}
// The statistics are looked up by item alone, so the new position applies wherever that item is
// used and not just to this hand.
void copy_item_in_hand_to_main_list(const Coord3d* in) {
    if (in && g_CurrentPlayer) get_ptr_item_statistics(g_CurrentPlayer->hands[0].heldItem)->handPosition = *in;
}
// Hand 1 mirrors hand 0, so its offset has the opposite sign: 5 becomes -5.
float gunGetShownItemHandX(int32_t h) {
    if (!validHand(h)) return 0;
    float x = get_ptr_item_statistics(shownItem(*hand(h)))->handPosition.x;
    return h == 1 ? -x : x;
}
float gunGetHandSpreadX(int32_t h) { return validHand(h) ? hand(h)->spreadX : 0; }

// A negative state means a request is under way. Asking then for the item already loaded cancels
// the request and sets the state to 1, and asking for another one replaces the pending item. With
// no request under way, a different item starts one and the same item changes nothing. A hidden
// slot ignores the call.
void place_item_in_hand_swap_and_make_visible(int32_t h, int32_t item) {
    if (!validHand(h)) return;
    PlayerRecord* p = g_CurrentPlayer;
    if (p->handModelHidden[h]) return;
    if (p->handModelState[h] < 0) {
        if (item == p->handModelItem[h]) {
            p->handModelState[h] = 1;
            p->pendingModelItem[h] = -1;
        } else {
            p->pendingModelItem[h] = item;
        }
    } else if (item != p->handModelItem[h]) {
        p->handModelState[h] = -1;
        p->pendingModelItem[h] = item;
    }
}
// Empties the slot and drops any pending request. The hidden flag then makes later placement calls
// do nothing until it is cleared.
void remove_item_in_hand(int32_t h) {
    if (!validHand(h)) return;
    PlayerRecord* p = g_CurrentPlayer;
    p->handModelState[h] = 0;
    p->handModelItem[h] = 0;
    p->pendingModelItem[h] = -1;
    p->handModelHidden[h] = 1;
}
void gunSetWatchMenuItemForHand(int32_t h, int32_t item) {
    if (!validHand(h)) return;
    place_item_in_hand_swap_and_make_visible(h, item);
    hand(h)->overrideItem = item;
}
// Asks for the held item's model again and then drops the override. Without an override it changes
// nothing.
void gunClearWatchMenuItemForHand(int32_t h) {
    if (!validHand(h) || hand(h)->overrideItem < 0) return;
    place_item_in_hand_swap_and_make_visible(h, hand(h)->heldItem);
    hand(h)->overrideItem = -1;
}

// Replaces any waiting request and does not compare the item with the held one, so asking for the
// same item still lowers the hand.
int32_t currentPlayerEquipWeaponWrapper(int32_t h, int32_t item) {
    if (HandRecord* r = hand(h)) {
        r->nextState = STATE_CHANGE_LOWERING;
        r->requestedItem = item;
        r->holdLowered = 0;
    }
    return 0;
}
void draw_item_in_hand(int32_t h, int32_t item) {
    if (HandRecord* r = hand(h)) {
        r->nextState = STATE_WATCH_SWAP;
        r->requestedItem = item;
    }
}
// Needs an item with an ammo type and no other request waiting, so a reload does not push aside a
// weapon change.
void attempt_reload_item_in_hand(int32_t h) {
    HandRecord* r = hand(h);
    if (r && get_ptr_item_statistics(r->heldItem)->ammoType != 0 && r->nextState == STATE_IDLE)
        r->nextState = STATE_RELOAD;
}
void likely_change_weapon_in_hand(int32_t h, int32_t item, int32_t direction) {
    HandRecord* r = hand(h);
    if (!r) return;
    if (r->state == STATE_CHANGE_LOWERING || r->state == STATE_LOWERED) {
        // A lowered hand waits this long for further presses before it draws.
        r->loweredTicks = r->stateTicks + (getPlayerCount() > 1 ? 13 : 17);
        // Repeating the same item merely extends the wait. A different one replaces the request
        // while the hand stays down.
        if (item != r->requestedItem) {
            r->requestedItem = item;
            r->holdLowered = 1;
            r->cycleDirection = direction;
        }
    } else if (item != r->heldItem) {
        // Reached when the hand is not being lowered and the item differs from the held one. The
        // hold flag marks a change made by cycling, where more presses may follow.
        r->nextState = STATE_CHANGE_LOWERING;
        r->requestedItem = item;
        r->holdLowered = 1;
        r->cycleDirection = direction;
    }
}
void gunRevertHandsToPreviousItems() {
    for (int32_t h = 0; h < 2; ++h)
        if (HandRecord* r = hand(h)) currentPlayerEquipWeaponWrapper(h, r->previousItem);
}

void advance_through_inventory() { cycle(1); }
void backstep_through_inventory() { cycle(-1); }

void autoadvance_on_deplete_all_ammo() {
    if (!g_CurrentPlayer) return;
    HandRecord* h = g_CurrentPlayer->hands;
    const int32_t right = selection(h[0], 1), left = selection(h[1], 1);
    int32_t newRight = right, newLeft = left;
    if (right > kLastWeapon || left > kLastWeapon) {
        newRight = h[0].previousItem;
        newLeft = h[1].previousItem;
    } else if (right == ITEM_REMOTE_MINE && tavoinvItemAvailable(ITEM_DETONATOR)) {
        // The detonator goes into hand 0 and the other hand is emptied, with no walk through the
        // inventory.
        newRight = ITEM_DETONATOR;
        newLeft = 0;
    } else {
        tavoinvCycleForward(&newRight, &newLeft, 1);
        // Prefer the next higher weapon; when the walk wrapped or stood still, take the next lower.
        if (newRight < right || (newRight == right && newLeft <= left)) {
            // The forward walk has overwritten both items, so the backward walk must restart from
            // the original pair. From 8, a walk that wraps to 2 is discarded and the search goes
            // down from 8.
            newRight = right;
            newLeft = left;
            tavoinvCycleBackward(&newRight, &newLeft, 1);
        }
    }
    likely_change_weapon_in_hand(0, newRight, 1);
    likely_change_weapon_in_hand(1, newLeft, 1);
}

// Items with an adjustable zoom return the player's stored value, others the fixed one from their
// statistics. The shown item of hand 0 decides, so an override counts.
float get_item_in_hand_zoom() {
    if (!g_CurrentPlayer) return 0;
    int32_t item = shownItem(g_CurrentPlayer->hands[0]);
    if (float* z = zoomOf(item)) return *z;
    return get_ptr_item_statistics(item)->zoomFov;
}
int32_t camera_sniper_zoom_out(float amount) {
    if (!g_CurrentPlayer) return 0;
    int32_t item = shownItem(g_CurrentPlayer->hands[0]);
    // An amount of 1 widens the view by a tenth, 20 to 22, and the angle stops at 60.
    if (float* z = zoomOf(item)) *z = std::min(*z * (1.0f + 0.1f * amount), 60.0f);
    return item;
}
int32_t camera_sniper_zoom_in(float amount) {
    if (!g_CurrentPlayer) return 0;
    int32_t item = shownItem(g_CurrentPlayer->hands[0]);
    // Divides by the same factor zooming out multiplies by, so equal steps cancel: 22 goes back to
    // 20. The angle stops at 7.
    if (float* z = zoomOf(item)) *z = std::max(*z / (1.0f + 0.1f * amount), 7.0f);
    return item;
}

void bgunCalculateBlend(int32_t h) {
    HandRecord* r = hand(h);
    if (!r) return;
    const float a = get_ptr_item_statistics(r->heldItem)->swayScale;
    // The slot is chosen before the index advances. From index 1 the targets go into slot 3 and
    // the index becomes 2, so fresh targets lie one step past the new index.
    const int32_t slot = (r->bobRingIndex + 2) % 4;
    r->bobRingIndex = (r->bobRingIndex + 1) % 4;
    // Seven draws, in this order, for the replay contract.
    float r1 = random01(), r2 = random01();
    r->bobTargetB[slot] = {(r1 - 0.5f) * 0.08f * a, (r2 - 0.5f) * 0.1f * a, -1};
    float r3 = random01(), r4 = random01();
    r->bobTargetC[slot] = {(r3 - 0.5f) * 0.1f * a, 1, (r4 - 0.5f) * 0.1f * a};
    float r5 = random01(), r6 = random01(), r7 = random01();
    // The sideways part runs from 1.5 to 2.25, the second from 2 to 3 times a scale whose sign
    // flips at each call, the third from -1.25 to 1.25. Unlike the two targets above, it ignores
    // the item's sway scale.
    r->bobTargetA[slot] = {r5 * 0.75f + 1.5f, (r6 + 2) * r->bobSideScale, (r7 - 0.5f) * 2.5f};
    // The step runs 1, 2, -1, -2 and round again, so the sideways target stays on one side for two
    // calls and then on the other for two.
    if (r->bobSideStep < 0) {
        r->bobTargetA[slot].x = -r->bobTargetA[slot].x;
        r->bobSideStep = r->bobSideStep == -2 ? 1 : -2;
    } else {
        r->bobSideStep = r->bobSideStep == 2 ? -1 : 2;
    }
    r->bobSideScale = -r->bobSideScale;
}

// Two bits hold the player, so 3 gives 0x60000 and numbers from 4 up wrap round.
uint32_t portPackRuntimeOwnerBits(int32_t player) { return (uint32_t(player) & 3u) << 17; }
