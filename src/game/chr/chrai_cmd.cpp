// chrai_cmd.cpp -- the AI commands that give a chr orders and that test its senses, positions and
// state; each reads its arguments from the list (big-endian, unaligned) and asks the chr module.
#include <numbers>

#include "game/anim/anim.h"
#include "game/bg/bg.h"
#include "game/chr/chrai_local.h"
#include "game/gu/gu.h"
#include "game/obj/obj.h"
#include "game/prop/prop.h"
#include "game/setup/setup.h"
#include "game/stan/stan.h"
#include "game/tavoview/tavoview.h"
#include "game/chr/chr_local.h"

namespace {

using Order = int32_t (*)(ChrRecord*);
using AimOrder = int32_t (*)(ChrRecord*, int32_t, int32_t);
using Test = int32_t (*)(ChrRecord*);

// As a start frame this means frame 0, as an end frame it becomes -1, which stands for no end
// frame; aiAnimation makes both replacements.
constexpr uint16_t kNoFrame = 0xFFFF;
// A byte covers one turn in 256 steps: 64 is a quarter turn, about 1.571 radians, and 255 stops
// just short of the full turn.
constexpr float kAngleUnit = 2.0f * std::numbers::pi_v<float> / 256.0f;
// A 16-bit distance argument counts tens of units, so 150 means 1500 and the largest reach is
// 655350.
constexpr float kDistanceUnit = 10.0f;
// Chr health arguments are tenths, so a byte of 25 stands for 2.5 and the highest limit a list can
// ask for is 25.5.
constexpr float kChrHealthUnit = 0.1f;
constexpr float kPlayerHealthUnit = 255.0f;
constexpr float kAircraftAnimSpeed = 0.5f;
constexpr int32_t kWalk = 0, kRun = 1, kSprint = 2;

// The chr an argument byte names, relative to the running chr.
ChrRecord* chrArg(const AiRun& r, int32_t at) { return chrFindById(r.chr, chraiArg8(r, at)); }
// The argument is read unsigned, so a limit is never negative, and a limit of 0 makes the "less"
// tests fail for every distance.
float distanceArg(const AiRun& r, int32_t at) { return float(chraiArg16(r, at)) * kDistanceUnit; }

// The orders and tests below act on a chr; a vehicle's or aircraft's list running them only moves on.
template <Order order> AiNext aiOrder(AiRun& r) {
    // The order's result is dropped here, so a list cannot tell from this command whether the chr
    // obeyed; aiTry is the form that branches on it.
    if (r.chr) order(r.chr);
    return aiCommandStep(r);
}
// The chr check comes first in the condition, so the order never runs without a chr and the branch
// is then simply not taken.
template <Order order> AiNext aiTry(AiRun& r) { return chraiBranch(r, r.chr && order(r.chr)); }
template <Test test> AiNext aiIf(AiRun& r) { return chraiBranch(r, r.chr && test(r.chr)); }
// Both values are read as unsigned 16-bit numbers from bytes 1 and 3 and handed on in list order;
// the branch is taken when the order returns nonzero.
template <AimOrder order> AiNext aiTryAim(AiRun& r) {
    return chraiBranch(r, r.chr && order(r.chr, chraiArg16(r, 1), chraiArg16(r, 3)));
}

// ---- Orders ----

AiNext aiAnimation(AiRun& r) {
    // The arguments lie as animation in bytes 1 and 2, start in 3 and 4, end in 5 and 6, then one
    // byte each for flags and merge.
    const int32_t anim = chraiArg16(r, 1);
    const uint16_t start = chraiArg16(r, 3), end = chraiArg16(r, 5);
    const int32_t startFrame = start == kNoFrame ? 0 : start;
    const int32_t endFrame = end == kNoFrame ? -1 : end;
    const uint8_t flags = chraiArg8(r, 7), merge = chraiArg8(r, 8);
    // A chr is given the animation by number, while an aircraft needs the header itself, so only
    // the second path looks the number up in the table.
    if (r.chr) {
        check_if_able_to_then_perform_animation(r.chr, anim, startFrame, endFrame, flags, merge);
    } else if (r.obj && r.obj->type == AI_OBJTYPE_AIRCRAFT && r.obj->model) {
        // An entry outside the table, or one that names no animation, would start a header at a bad address.
        const uint64_t entry = anim < ANIM_PTRS1_ENTRIES ? animation_table_ptrs1[anim] : 0;
        if (entry != 0 && entry != ANIM_PLACEHOLDER) {
            // An aircraft plays at the fixed half speed and takes no notice of the flags byte; the
            // start frame and merge value do apply to it.
            modelSetAnimation(r.obj->model, reinterpret_cast<AnimHeader*>(uintptr_t(entry)), 0, float(startFrame),
                              kAircraftAnimSpeed, float(merge));
            // An end frame of -1 means the list gave none, so the call is left out; a given one is
            // set on the animation that was just started.
            if (endFrame >= 0) modelSetAnimEndFrame(r.obj->model, float(endFrame));
        }
    }
    return aiCommandStep(r);
}

// This hit has no shooter: the direction is the zero vector, and the item comes from byte 3, where
// aiChrShootChr takes it from the shooter's weapon. Byte 2 is signed, so 0xFF reaches the hit code
// as -1.
AiNext aiChrTakeHit(AiRun& r) {
    ChrRecord* chr = chrArg(r, 1);
    if (chr && chr->prop) {
        const Coord3d none = {0.0f, 0.0f, 0.0f};
        handles_shot_actors(chr, int8_t(chraiArg8(r, 2)), &none, chraiArg8(r, 3), 0);
    }
    return aiCommandStep(r);
}

// The hit is applied to the target directly, with no test of aim, range or line of sight in this
// command. A chr that is not found, has no prop or holds no weapon makes it do nothing but move
// on.
AiNext aiChrShootChr(AiRun& r) {
    ChrRecord* shooter = chrArg(r, 1);
    ChrRecord* target = chrArg(r, 2);
    if (shooter && target && shooter->prop && target->prop) {
        // Hand 0 is asked first and hand 1 only when it holds nothing, so a chr with a weapon in
        // both hands shoots with the one in hand 0.
        PropRecord* weapon = chrGetEquippedWeaponPropWithCheck(shooter, 0);
        if (!weapon) weapon = chrGetEquippedWeaponPropWithCheck(shooter, 1);
        if (weapon) {
            // The vector runs from shooter to target. With the shooter at (0, 0, 0) and the target
            // at (300, 0, 400) it normalises to (0.6, 0, 0.8).
            Coord3d dir = {target->prop->pos.x - shooter->prop->pos.x, target->prop->pos.y - shooter->prop->pos.y,
                           target->prop->pos.z - shooter->prop->pos.z};
            guNormalize(&dir.x, &dir.y, &dir.z);
            handles_shot_actors(target, int8_t(chraiArg8(r, 3)), &dir, chrWeaponItem(weapon), 0);
        }
    }
    return aiCommandStep(r);
}

AiNext aiTryDropItem(AiRun& r) {
    return chraiBranch(r, r.chr && chrDropItem(r.chr, chraiArg16(r, 1), chraiArg8(r, 3)));
}

// 0x1C to 0x1F: traced before the order, which may change the preset.
template <int32_t speed, bool preset> AiNext aiGoToPad(AiRun& r) {
    if (r.chr) {
        // The preset form reads the pad from the chr and carries no pad argument in the list. The
        // value is fetched once, so the trace and the order work on the same number.
        const int32_t pad = preset ? r.chr->padpreset1 : chraiArg16(r, 1);
        // A result of -1 tells the trace that the order has not run yet, as distinct from the 0 or
        // 1 a finished try gives.
        chraiTraceMove(r, r.list[r.offset], pad, -1);
        chrGoToPad(r.chr, pad, speed);
    }
    return aiCommandStep(r);
}

AiNext aiStartPath(AiRun& r) {
    if (r.chr) if_actor_able_set_on_path(r.chr, pathFindById(chraiArg8(r, 1)));
    return aiCommandStep(r);
}

AiNext aiRemoveChr(AiRun& r) {
    ChrRecord* chr = chrArg(r, 1);
    // The chr is only marked here and nothing is freed, so a list may name its own chr and the run
    // can still use r.chr afterwards.
    if (chr && chr->prop) chr->hidden |= ChrHiddenFlag::REMOVE;
    return aiCommandStep(r);
}

AiNext aiTryStartAlarm(AiRun& r) { return chraiBranch(r, r.chr && chrTryStartAlarm(r.chr, chraiArg16(r, 1))); }

// 0x27 to 0x2B: traced after the order, with its result.
template <Order order> AiNext aiTryMove(AiRun& r) {
    // Without a chr there is no preset to trace, so the command steps on, which ends where an
    // untaken branch would.
    if (!r.chr) return aiCommandStep(r);
    const int32_t result = order(r.chr);
    // The pad in the trace is padpreset1 as it stands after the order, even for the moves that
    // head for the player and use no pad.
    chraiTraceMove(r, r.list[r.offset], r.chr->padpreset1, result);
    return chraiBranch(r, result != 0);
}
// Fixes the speed at compile time so that the two-argument chase fits the one-argument Order type
// aiTryMove expects.
template <int32_t speed> int32_t goToTavo(ChrRecord* chr) { return chrGoToTavo(chr, speed); }

template <int32_t speed> AiNext aiTryGoToChr(AiRun& r) {
    // The id byte is passed on as it is, because chrGoToChr resolves it itself relative to the
    // running chr.
    return chraiBranch(r, r.chr && chrGoToChr(r.chr, chraiArg8(r, 1), speed));
}

// ---- Tests of senses, positions and state ----

bool actionIs(const ChrRecord* chr, ChrAction action) { return chr->action == uint8_t(action); }
int32_t playingAnimation(ChrRecord* chr) { return actionIs(chr, ChrAction::ANIM); }
// Passes as long as WAS_ON_SCREEN is clear, so it asks about the past, while onScreen asks about
// the prop's present state.
int32_t neverOnScreen(ChrRecord* chr) { return !(chr->chrflags & ChrFlag::WAS_ON_SCREEN); }
int32_t onScreen(ChrRecord* chr) { return chr->prop && (chr->prop->flags & PROPFLAG_ONSCREEN); }
// Passes when the room under the chr is being drawn, even if the chr itself is out of view. A chr
// without a prop or floor tile has no known room and fails.
int32_t roomOnScreen(ChrRecord* chr) {
    return chr->prop && chr->prop->floorTile && getROOMID_isRendered(getTileRoom(chr->prop->floorTile));
}
int32_t attacking(ChrRecord* chr) { return actionIs(chr, ChrAction::ATTACK); }
int32_t attackReadyToAim(ChrRecord* chr) {
    // The action is checked before act_attack is read, because those fields describe the chr only
    // while it is attacking.
    return attacking(chr) && chr->act_attack.attackstate == 0 && (chr->act_attack.attackflags & 0x40);
}

AiNext aiIfChrDead(AiRun& r) {
    ChrRecord* chr = chrArg(r, 1);
    // An id that finds no chr counts as dead, so a list waiting for a death does not wait for a
    // chr that no longer exists.
    return chraiBranch(r, !chr || chrIsDead(chr));
}
AiNext aiIfChrGone(AiRun& r) {
    const ChrRecord* chr = chrArg(r, 1);
    // Gone means that no record is found or that the record has lost its model; a dead chr whose
    // model is still there is not gone.
    return chraiBranch(r, !chr || !chr->model);
}
AiNext aiIfClearPathToChr(AiRun& r) {
    ChrRecord* chr = chrArg(r, 1);
    return chraiBranch(r, r.chr && chr && chr->prop &&
                              check_if_position_in_same_room(r.chr, &chr->prop->pos, chr->prop->floorTile));
}
AiNext aiIfPadRoomOnScreen(AiRun& r) {
    return chraiBranch(r, r.chr && check_if_room_for_preset_loaded(r.chr, chraiArg16(r, 1)));
}

// Strict comparisons in single precision: equal values fail both forms.
template <bool less> bool compare(float measured, float limit) { return less ? measured < limit : measured > limit; }

template <float (*angle)(ChrRecord*), bool less> AiNext aiIfAngle(AiRun& r) {
    // A byte of 32 gives a limit of about 0.785 radians. The angle functions return 0 when there
    // is no player, so the "less" form then passes for every argument but 0.
    return chraiBranch(r, r.chr && compare<less>(angle(r.chr), float(chraiArg8(r, 1)) * kAngleUnit));
}
template <bool less> AiNext aiIfDistanceToPlayer(AiRun& r) {
    // chrGetDistanceToTavo gives 0 when the player or the chr's prop is missing, so the "less"
    // form passes in that case too, unless the limit is 0.
    return chraiBranch(r, r.chr && compare<less>(chrGetDistanceToTavo(r.chr), distanceArg(r, 1)));
}
template <bool less> AiNext aiIfChrDistanceToPad(AiRun& r) {
    ChrRecord* chr = chrArg(r, 1);
    // The pad is resolved against the named chr, so the preset number means that chr's padpreset1
    // and not the running chr's. The distance stands before the pad in the list, at bytes 2 and 3.
    return chraiBranch(r, chr && compare<less>(chrGetDistanceToPad(chr, chraiArg16(r, 4)), distanceArg(r, 2)));
}
template <bool less> AiNext aiIfDistanceToChr(AiRun& r) {
    // A chr that is not found measures as distance 0 and so looks close. Lists that care should
    // test for the chr's absence with 0x31 first.
    return chraiBranch(r, r.chr && compare<less>(chrGetDistanceToChr(r.chr, chraiArg8(r, 3)), distanceArg(r, 1)));
}
AiNext aiIfChrNearby(AiRun& r) { return chraiBranch(r, r.chr && chrFindNearbyChr(r.chr, distanceArg(r, 1))); }
template <bool less> AiNext aiIfPlayerDistanceToPad(AiRun& r) {
    // The chr is needed only to resolve a preset pad; the distance itself is measured from the
    // player.
    return chraiBranch(r, r.chr &&
                              compare<less>(chrGetDistanceFromTavoToPad(r.chr, chraiArg16(r, 3)), distanceArg(r, 1)));
}
AiNext aiIfChrInPadRoom(AiRun& r) {
    return chraiBranch(r, r.chr && chrIfInPadRoom(r.chr, chraiArg8(r, 1), chraiArg16(r, 2)));
}
AiNext aiIfPlayerInPadRoom(AiRun& r) {
    return chraiBranch(r, r.chr && check_if_actor_is_at_preset(r.chr, chraiArg16(r, 1)));
}

// The count byte is unsigned, the chr's count signed: a negative count is below every argument.
template <int8_t ChrRecord::*count, bool less> AiNext aiIfCount(AiRun& r) {
    return chraiBranch(r, r.chr && (less ? int32_t(r.chr->*count) < int32_t(chraiArg8(r, 1))
                                         : int32_t(r.chr->*count) > int32_t(chraiArg8(r, 1))));
}
template <bool less> AiNext aiIfChrHealth(AiRun& r) {
    const ChrRecord* chr = chrArg(r, 1);
    // Health is what is left of maxdamage: with 10 allowed and 7 taken, 3 remain, and an argument
    // of 40 (4.0) passes the "less" form. A chr that is not found fails both forms.
    return chraiBranch(r, chr && compare<less>(chr->maxdamage - chr->damage, float(chraiArg8(r, 2)) * kChrHealthUnit));
}
template <bool less> AiNext aiIfPlayerHealth(AiRun& r) {
    // Needs no chr, so vehicles and aircraft can use it. An argument of 255 is a limit of 1.0, and
    // 51 is 0.2.
    return chraiBranch(r, compare<less>(tavoviewGetCurrentPlayerHealth(), float(chraiArg8(r, 1)) / kPlayerHealthUnit));
}
// The first test after the flag was set consumes it.
template <uint32_t flag> AiNext aiIfChrFlagConsumed(AiRun& r) {
    ChrRecord* chr = chrArg(r, 1);
    // The state is kept before the flag is cleared, since the branch must follow the old value.
    const bool set = chr && (chr->chrflags & flag);
    if (set) chr->chrflags &= ~flag;
    return chraiBranch(r, set);
}

} // namespace

// Writes only the slots listed here and leaves the others as they were. The index is the command
// byte, so each handler must match that command's argument layout. In the paired tests the lower
// number is the "less" form and the next one the "greater" form.
void chraiAddOrderCommands(std::array<AiCommandFn, 253>& t) {
    t[0x08] = aiOrder<chraiStopAnimation>;
    t[0x09] = aiOrder<check_if_able_to_then_kneel>;
    t[0x0A] = aiAnimation;
    t[0x0B] = aiIf<playingAnimation>;
    t[0x0C] = aiOrder<chrTrySurprisedOneHand>;
    t[0x0D] = aiOrder<chrTrySurprisedLookAround>;
    t[0x0E] = aiTry<actor_steps_sideways>;
    t[0x0F] = aiTry<actor_hops_sideways>;
    t[0x10] = aiTry<actor_jogs_sideways>;
    t[0x11] = aiTry<actor_walks_and_fires>;
    t[0x12] = aiTry<actor_runs_and_fires>;
    t[0x13] = aiTry<actor_rolls_fires_crouched>;
    t[0x14] = aiTryAim<actor_aim_at_actor>;
    t[0x15] = aiTryAim<actor_kneel_aim_at_actor>;
    t[0x16] = aiTryAim<actor_fire_or_aim_at_target_update>;
    t[0x17] = aiTryAim<check_set_actor_standing_still>;
    t[0x18] = aiChrTakeHit;
    t[0x19] = aiChrShootChr;
    t[0x1A] = aiTry<actor_draws_throws_grenade_at_player_if_possible>;
    t[0x1B] = aiTryDropItem;
    t[0x1C] = aiGoToPad<kRun, false>;
    // The only pad order that goes to the chr's preset, so its list entry has no pad number to
    // read.
    t[0x1D] = aiGoToPad<kRun, true>;
    t[0x1E] = aiGoToPad<kWalk, false>;
    t[0x1F] = aiGoToPad<kSprint, false>;
    t[0x20] = aiStartPath;
    t[0x21] = aiOrder<chrTrySurrender>;
    t[0x22] = aiOrder<chrFadeOut>;
    t[0x23] = aiRemoveChr;
    t[0x24] = aiTryStartAlarm;
    t[0x27] = aiTryMove<removed_animation_routine_27>;
    t[0x28] = aiTryMove<goToTavo<kRun>>;
    t[0x29] = aiTryMove<goToTavo<kWalk>>;
    t[0x2A] = aiTryMove<goToTavo<kSprint>>;
    t[0x2B] = aiTryMove<removed_animation_routine_2B>;
    t[0x2C] = aiTryGoToChr<kRun>;
    t[0x2D] = aiTryGoToChr<kWalk>;
    t[0x2E] = aiTryGoToChr<kSprint>;
    t[0x2F] = aiIf<chrHasStoppedOrPatroling>;
    t[0x30] = aiIfChrDead;
    t[0x31] = aiIfChrGone;
    t[0x32] = aiIf<chrCheckTargetInSight>;
    t[0x36] = aiIf<chrCanHearAlarm>;
    t[0x39] = aiIf<chrIsHearingTavo>;
    t[0x3A] = aiIf<chrSawInjury>;
    t[0x3B] = aiIf<chrSawDeath>;
    t[0x3C] = aiIf<chrCanSeeTavo>;
    t[0x3D] = aiIf<chrIsTargetNearlyInSight>;
    t[0x3E] = aiIf<chrSawTargetRecently>;
    t[0x3F] = aiIf<chrHeardTargetRecently>;
    t[0x40] = aiIfClearPathToChr;
    t[0x41] = aiIf<neverOnScreen>;
    t[0x42] = aiIf<onScreen>;
    t[0x43] = aiIf<roomOnScreen>;
    t[0x44] = aiIfPadRoomOnScreen;
    t[0x45] = aiIf<chrIsTargetedByTavo>;
    t[0x46] = aiIf<chrIfNearMiss>;
    t[0x47] = aiIfAngle<chrGetAngleToTavo, true>;
    t[0x48] = aiIfAngle<chrGetAngleToTavo, false>;
    t[0x49] = aiIfAngle<chrGetAngleFromTavo, true>;
    t[0x4A] = aiIfAngle<chrGetAngleFromTavo, false>;
    t[0x4B] = aiIfDistanceToPlayer<true>;
    t[0x4C] = aiIfDistanceToPlayer<false>;
    t[0x4D] = aiIfChrDistanceToPad<true>;
    t[0x4E] = aiIfChrDistanceToPad<false>;
    t[0x4F] = aiIfDistanceToChr<true>;
    t[0x50] = aiIfDistanceToChr<false>;
    t[0x51] = aiIfChrNearby;
    t[0x52] = aiIfPlayerDistanceToPad<true>;
    t[0x53] = aiIfPlayerDistanceToPad<false>;
    t[0x54] = aiIfChrInPadRoom;
    t[0x55] = aiIfPlayerInPadRoom;
    t[0x78] = aiIfCount<&ChrRecord::numarghs, true>;
    t[0x79] = aiIfCount<&ChrRecord::numarghs, false>;
    t[0x7A] = aiIfCount<&ChrRecord::numclosearghs, true>;
    t[0x7B] = aiIfCount<&ChrRecord::numclosearghs, false>;
    t[0x7C] = aiIfChrHealth<true>;
    t[0x7D] = aiIfChrHealth<false>;
    t[0x7E] = aiIfChrFlagConsumed<ChrFlag::DAMAGED>;
    t[0x7F] = aiIfPlayerHealth<true>;
    t[0x80] = aiIfPlayerHealth<false>;
    t[0xE7] = aiIf<attackReadyToAim>;
    t[0xE8] = aiIf<attacking>;
    t[0xF8] = aiIfChrFlagConsumed<ChrFlag::HAS_BEEN_HIT>;
    t[0xFA] = aiOrder<chrTrySurprisedSurrender>;
}
