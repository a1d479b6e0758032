// chrlv_react.cpp -- the reaction orders of the AI lists: surrender, surprise, looking around, kneeling,
// an animation of the AI table, raising the alarm, running away, taking cover and throwing a grenade.
#include <cstdint>

#include "game/anim/anim.h"
#include "game/chr/chrai_local.h"
#include "game/chr/chrlv_local.h"
#include "game/math/gmath.h"
#include "game/obj/obj.h"
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "game/random/random.h"
#include "game/chr/chr_local.h"

namespace {

// Passed as a pad number, this makes chrGoToPad use the chr's own padpreset1, so the preset must
// be written before the call.
constexpr int32_t kPadPreset = 9000;
constexpr int32_t kRun = 1;
constexpr uint8_t kItemGrenade = 26;
constexpr int32_t kGrenadeModel = 196;
constexpr float kGrenadeMinDistance = 10.0f;

// The direction codes of the two searches: around the player first, then around the chr.
struct FleeLists {
    uint8_t preferred_quadrants[3];
    uint8_t fallback_quadrants[3];
};
// Code 8 adds no turn, 2 a quarter, 1 a half and 4 three quarters. Running away thus tries
// straight away from the player first, while taking cover tries the two sides first.
constexpr FleeLists kRunAway = {{8, 2, 4}, {1, 2, 4}};
constexpr FleeLists kTakeCover = {{2, 4, 8}, {2, 4, 1}};

// Tries the codes in order until chrGoToPad accepts a pad. On success padpreset1 keeps that pad;
// on failure the chr gets its old preset back.
int32_t runFrom(ChrRecord* chr, const FleeLists& lists) {
    PropRecord* player = get_curplayer_positiondata();
    if (!chrIsNotDeadOrShot(chr) || !chr->prop || !player) return 0;
    const int16_t saved = chr->padpreset1;
    // The bearing from the player to the chr. With the chr straight along +z it is 0, so code 2
    // looks toward +x.
    const float away = gmath::atan2f(chr->prop->pos.x - player->pos.x, chr->prop->pos.z - player->pos.z);
    if (player->floorTile) {
        for (const uint8_t code : lists.preferred_quadrants) {
            const int32_t pad = chrlvFindPathNeighborRelated(&player->pos, player->floorTile, away, code);
            if (pad < 0) continue;
            chr->padpreset1 = int16_t(pad);
            // A found pad can still be refused, for instance when no course leads there, so the
            // next code gets its turn.
            if (const int32_t result = chrGoToPad(chr, kPadPreset, kRun)) return result;
        }
        chr->padpreset1 = saved;
    }
    for (const uint8_t code : lists.fallback_quadrants) {
        // This search starts at the chr and measures from its model's angle, not from the bearing
        // above. It writes padpreset1 itself when it finds a pad.
        if (!check_2328_preset_set_with_method(chr, code) || chr->padpreset1 < 0) continue;
        if (const int32_t result = chrGoToPad(chr, kPadPreset, kRun)) return result;
    }
    chr->padpreset1 = saved;
    return 0;
}

// The starters return nothing, so 1 means the chr was able and the starter was called, not that a
// new animation began.
template <void (*start)(ChrRecord*)> int32_t startIfAble(ChrRecord* chr) {
    if (!chrIsNotDeadOrShot(chr)) return 0;
    start(chr);
    return 1;
}

bool holdsGrenade(ChrRecord* chr, int32_t hand) {
    return chrWeaponItem(chrGetEquippedWeaponProp(chr, hand)) == kItemGrenade;
}

} // namespace

// The surrender starter leaves a chr already surrendering as it is.
int32_t chrTrySurrender(ChrRecord* chr) { return startIfAble<chrlvActorThrowWeaponSurrender>(chr); }

int32_t chrTrySurprisedOneHand(ChrRecord* chr) { return startIfAble<chrlvActorShuffleFeet>(chr); }
int32_t chrTrySurprisedSurrender(ChrRecord* chr) { return startIfAble<chrlvSurrenderAnimationRelated>(chr); }
int32_t chrTrySurprisedLookAround(ChrRecord* chr) { return startIfAble<chrlvActorLookFlustered>(chr); }
int32_t check_if_able_to_then_kneel(ChrRecord* chr) { return startIfAble<chrKneelChooseAnimation>(chr); }

int32_t check_if_able_to_then_perform_animation(ChrRecord* chr, int32_t anim, int32_t startFrame, int32_t endFrame,
                                                uint8_t flags, uint8_t merge) {
    if (!chrIsNotDeadOrShot(chr)) return 0;
    // A number past the table or at a placeholder names no animation: the order is refused.
    const uint64_t entry = anim >= 0 && anim < ANIM_PTRS1_ENTRIES ? animation_table_ptrs1[anim] : 0;
    if (entry == 0 || entry == ANIM_PLACEHOLDER) return 0;
    chrlvPerformAnimationForActor(chr, anim, float(startFrame), float(endFrame), flags, float(merge));
    return 1;
}

// Needs a healthy object standing at the pad; a missing or destroyed alarm refuses the order
// before any animation starts.
int32_t chrTryStartAlarm(ChrRecord* chr, int32_t pad) {
    const int32_t resolved = chrResolvePadId(chr, pad);
    if (!chrIsNotDeadOrShot(chr)) return 0;
    ObjectRecord* alarm = scan_position_data_table_for_normal_object_at_preset(resolved);
    if (!alarm || !objIsHealthy(alarm)) return 0;
    chrStartAlarmChooseAnimation(chr);
    return 1;
}

int32_t removed_animation_routine_27(ChrRecord* chr) { return runFrom(chr, kRunAway); }

int32_t removed_animation_routine_2B(ChrRecord* chr) { return runFrom(chr, kTakeCover); }

int32_t actor_draws_throws_grenade_at_player_if_possible(ChrRecord* chr) {
    // The remainder is 0 to 254, so a probability of 0 never throws, 255 always passes, and 128
    // passes for 0 to 127, about half. The draw comes first, so the random stream advances even
    // when a later test refuses.
    if (randomGetNext() % 255 >= chr->grenadeprob) return 0;
    if (chrGetDistanceToTavo(chr) < kGrenadeMinDistance || !chrIsNotDeadOrShot(chr)) return 0;
    int32_t hand;
    bool given = false;
    if (holdsGrenade(chr, 0)) {
        hand = 0;
    } else if (holdsGrenade(chr, 1)) {
        hand = 1;
    } else {
        const bool hand0 = chrGetEquippedWeaponProp(chr, 0) != nullptr;
        // With something other than a grenade in both hands there is no room for one, and nothing
        // is put away for it.
        if (hand0 && chrGetEquippedWeaponProp(chr, 1)) return 0;
        // Hand 0 is preferred; hand 1 is used only when hand 0 is occupied.
        hand = hand0 ? 1 : 0;
        PropRecord* grenade = chrGiveWeapon(chr, kGrenadeModel, kItemGrenade, hand ? CHR_WEAPON_LEFT_HAND : 0);
        if (!grenade || !grenade->record) return 0;
        // Out of sight until the throw draws it.
        static_cast<ObjectRecord*>(grenade->record)->flags |= CHR_GRENADE_HIDDEN_FLAG;
        given = true;
    }
    // The last argument tells the starter whether the grenade was created here or was already in
    // the hand.
    chrlvThrowGrenadeAnimationRelated(chr, 0, hand, given ? 1 : 0);
    return 1;
}
