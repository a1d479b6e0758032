// gun_tick.cpp -- the current player's weapon logic for one frame: which hands the fire trigger
// reaches, both hands' state machines, their model requests and noise, the weapon's shade, the held
// time and the watch magnet's hum.
#include "game/gun/gun.h"
#include "game/gun/gun_local.h"
#include "game/lv/lv.h"
#include "game/music/music.h"
#include "game/obj/obj.h"
#include "game/player/player.h"
#include "game/snd/snd.h"

namespace {

// The limit is compared with a sum of g_ClockTimer steps, so the hum's length does not depend on
// the frame rate.
constexpr int32_t kMagnetHumSound = 246, kMagnetHumTicks = 300;
// Below these the trigger alternates between the hands; held longer, both fire.
constexpr int32_t kPairedSingleShotTicks = 20, kPairedAutomaticTicks = 30, kMixedTicks = 31;

bool inTurnSet(const HandRecord& h) { return get_ptr_item_statistics(h.heldItem)->flags & ITEM_FLAG_DUAL_ORDER; }
bool usesAmmo(const HandRecord& h) { return get_ptr_item_statistics(h.heldItem)->ammoType != 0; }
// A hand whose own trigger is still set counts as able to fire even with an empty magazine.
bool canFire(const HandRecord& h) { return !usesAmmo(h) || h.magazine > 0 || h.trigger != 0; }

// Both hands armed: who gets this frame's trigger.
void routePair(PlayerRecord* p, int32_t trig[2]) {
    const HandRecord* hands = p->hands;
    const bool a0 = inTurnSet(hands[0]), a1 = inTurnSet(hands[1]);
    int32_t& h = p->firingHand;
    // o is taken before h changes. h is a reference to p->firingHand, so after h = o the hand that
    // was left is 1 - h.
    const int32_t o = 1 - h;
    if (a0 == a1) {
        const int32_t threshold = a0 ? kPairedSingleShotTicks : kPairedAutomaticTicks;
        if (p->fireHeldTicks <= threshold) {
            // The hand changes only on a fresh press, so holding the trigger within the threshold
            // keeps feeding the same hand.
            if (!p->previousFireTrigger) {
                const bool otherDry = usesAmmo(hands[o]) && hands[o].magazine < 1;
                const bool ownReady = !usesAmmo(hands[h]) || hands[h].magazine > 0;
                // The turn stays only when the other hand is dry and this one is not. From hand 0,
                // magazines 3 and 0 keep hand 0, while 0 and 0 still pass the turn to hand 1.
                if (!(otherDry && ownReady)) h = o;
            }
            trig[h] = 1;
        } else {
            trig[h] = 1;
            if (canFire(hands[1 - h])) trig[1 - h] = 1;
        }
        return;
    }
    if (p->fireHeldTicks < kMixedTicks) {
        // Only one hand has the flag here. It is tried first on every frame of the short hold, not
        // just on the press, and the other hand gets the trigger only when the flagged one cannot
        // fire.
        const int32_t inSet = a0 ? 0 : 1;
        if (canFire(hands[inSet])) h = inSet;
        else if (canFire(hands[1 - inSet])) h = 1 - inSet;
        else h = o;
        trig[h] = 1;
        return;
    }
    trig[h] = 1;
    if (canFire(hands[1 - h])) trig[1 - h] = 1;
}

void requestModels(PlayerRecord* p) {
    for (int32_t hand = 0; hand < 2; ++hand) {
        const int32_t item = gunHandItem(p->hands[hand]);
        // A request already pending is left alone, so a model asked for elsewhere is not
        // overwritten.
        if (item == 0 || p->pendingModelItem[hand] >= 0 || p->handModelItem[hand] == item) continue;
        p->handModelHidden[hand] = 0;
        if (p->handModelState[hand] >= 0) p->handModelState[hand] = -1;
        p->pendingModelItem[hand] = item;
    }
    used_to_load_1st_person_model_on_demand(0);
    used_to_load_1st_person_model_on_demand(1);
}

void shade(PlayerRecord* p) {
    PropRecord* prop = get_curplayer_positiondata();
    if (!prop) return;
    // The snap flag is cleared only once a prop exists, so a snap asked for without one waits for
    // the first frame that has it. Without the flag, the stored shade goes through
    // update_color_shading with the new target.
    if (p->weaponShadeSnap) {
        set_color_shading_from_tile(prop, p->weaponShade);
        p->weaponShadeSnap = 0;
        return;
    }
    uint8_t target[4];
    set_color_shading_from_tile(prop, target);
    update_color_shading(p->weaponShade, target);
}

void magnetHum(PlayerRecord* p) {
    // A negative count means the hum is off. With a clock step of 2, a count started at 0 reaches
    // 300 after 150 frames and goes back to -1.
    if (p->magnetHumTicks < 0) return;
    p->magnetHumTicks += g_ClockTimer;
    SoundHandle& slot = p->hands[0].fireSound;
    if (p->magnetHumTicks >= kMagnetHumTicks) {
        p->magnetHumTicks = -1;
        if (slot && sndGetPlayingState(slot) != SND_STATE_FREE) sndDeactivate(slot);
        return;
    }
    // Restarted until the time is up, so a hum cut short by another sound comes back.
    if ((!slot || sndGetPlayingState(slot) == SND_STATE_FREE) && !lvlGetControlsLockedFlag())
        sndPlaySfxTagged(g_musicSfxBufferPtr, kMagnetHumSound, &slot, "src/game/gun", __LINE__);
}

} // namespace

void gunTickGameplay(int32_t trigger) {
    PlayerRecord* p = g_CurrentPlayer;
    if (!p) return;
    // Saved before the overwrite, because routePair and the release test below tell a press or
    // release by comparing the two frames.
    p->previousFireTrigger = p->fireTrigger;
    p->fireTrigger = trigger;
    int32_t trig[2] = {0, 0};
    HandRecord* hands = p->hands;
    if (!trigger) {
        if (p->previousFireTrigger) p->emptySwitchArmed = 1;
        p->fireHeldTicks = 0;
    } else {
        p->fireHeldTicks += g_ClockTimer;
        if (hands[0].heldItem == 0 || hands[1].heldItem == 0) {
            int32_t& h = p->firingHand;
            // With one hand empty the turn moves to the armed hand. With both empty it stays, and
            // that hand still gets the trigger.
            if (hands[h].heldItem == 0 && hands[1 - h].heldItem != 0) h = 1 - h;
            trig[h] = 1;
        } else {
            routePair(p, trig);
        }
    }
    // Both state machines run on every frame, also with a zero trigger. They come before
    // requestModels so that an item they change is asked for in the same frame.
    handle_weapon_id_values_possibly_1st_person_animation(0, trig[0]);
    handle_weapon_id_values_possibly_1st_person_animation(1, trig[1]);
    requestModels(p);
    gunTickPlayerNoise();
    shade(p);
    tavoinvIncrementHeldTime(hands[0].heldItem, hands[1].heldItem);
    magnetHum(p);
}
