// chrlv_action.cpp -- the action starters: the speed ratings, the idle and stand, kneeling and getting
// up, the AI's animation order, the reactions, surrender, side steps, jumps, running to a point and the
// set-up of the walking attack and the attack roll.
#include <cmath>
#include <cstdio>

#include "game/anim/anim.h"
#include "game/chr/chrlv_local.h"
#include "game/front/front_rules.h"
#include "game/gun/gun.h"
#include "game/lv/lv.h"
#include "game/model/model.h"
#include "game/obj/obj.h"
#include "game/prop/prop.h"
#include "game/random/random.h"
#include "game/ramrom/ramrom.h"
#include "game/chr/chr_local.h"

namespace {

// Puts a chr into a new action. A starter typically looks at the weapons in the hands, clears the
// aim with chrlvResetAim, writes the action and its state, sets sleep, and then starts an
// animation and sets its end or loop frame. Small helpers choose the mirror, the playing speed and
// the firing hands from the weapons, the chr's ratings and random draws. Demo replay depends on
// the random sequence, so the number and order of draws on each path are part of the behaviour and
// must be kept when code is moved.
constexpr float kBlend = 16.0f;
constexpr uint32_t kItemDualLauncherA = 24, kItemDualLauncherB = 25; // the two launchers
constexpr int32_t kItemNotSingleShot = 22; // single-shot but never fires in single-shot mode
constexpr uint8_t kSingleShotBit = 0x80;   // of the automatic-firing byte
// Together they give a wall count of 180 to 299: the base plus a draw reduced to 0 to 119.
constexpr int32_t kStandWallCountBase = 180, kStandWallCountSpan = 120;
// The most the signed byte in chr->sleep can hold.
constexpr int32_t kMaxSleep = 127;

// The weapons in the hands: count and, for exactly one, which hand holds it.
struct Hands {
    PropRecord* w[2];
    int32_t count;
    int32_t single; // the hand of the only weapon, -1 otherwise
};

// Gathers both hands in one go. single is an index into w only when count is 1; with no weapon or
// two it is -1, so test the count before using it.
Hands handsOf(ChrRecord* chr) {
    Hands h{{chrGetEquippedWeaponProp(chr, 0), chrGetEquippedWeaponProp(chr, 1)}, 0, -1};
    h.count = (h.w[0] ? 1 : 0) + (h.w[1] ? 1 : 0);
    if (h.count == 1) h.single = h.w[0] ? 0 : 1;
    return h;
}

// Exactly one weapon, and it needs both hands.
bool singleTwoHanded(const Hands& h) { return h.count == 1 && !weaponIsOneHanded(h.w[h.single]); }

// The S term of the speed ratings.
float speedTerm(int32_t rating) {
    // The reaction speed makes up part of what the rating lacks to 100. With rating 40 and
    // reaction speed 0.5 the result is 60 x 0.5 + 40 = 70; a rating of 100 gives 100 at any
    // reaction speed.
    return float(100 - rating) * get_K44_reaction_speed() + float(rating);
}

// speed (k, c) = S x k / 100 + c.
float rated(ChrRecord* chr, float k, float c) { return speedTerm(chr->speedrating) * k / 100.0f + c; }

uint32_t randomBit() { return randomGetNext() & 1; }

// The root-translation factor the chr's body row gives its model (1 for a chr of no row).
float chrBodyTranslation(const ChrRecord* chr) {
    // The row number is checked at both ends before it is used as an index.
    return chr->bodynum >= 0 && chr->bodynum < CHR_MODEL_ROWS ? c_item_entries[chr->bodynum].translation : 1.0f;
}

// Starts an animation of the table on the chr's model; a missing header starts nothing.
void startAnim(ChrRecord* chr, uint32_t offset, int32_t mirror, float start, float speed, float blend) {
    if (!chr->model) return;
    // The mirror and the speed are worked out by the caller, so their random draws happen even
    // when there is no model or header to play.
    if (AnimHeader* anim = chrlvAnim(offset)) modelSetAnimation(chr->model, anim, mirror, start, speed, blend);
}
void endAt(ChrRecord* chr, float frame) { modelSetAnimEndFrame(chr->model, frame); }
void loopAt(ChrRecord* chr, float frame) { modelSetAnimLooping(chr->model, frame, kBlend); }

// The mirror of the alarm and the spotting: the armed hand's side, else at random.
int32_t mirrorByArmedHand(ChrRecord* chr) {
    // Draws a random bit only if there is no single weapon; the two cases leave the random
    // sequence in different places.
    const Hands h = handsOf(chr);
    if (h.count == 1) return h.single;
    return int32_t(randomBit());
}

// Resets the whole stand state except wallcount, which both callers set right afterwards. prestand
// is 1 when the chr is getting up from a kneel and 0 for an ordinary stand.
void setStandState(ChrRecord* chr, int32_t prestand) {
    chr->action = uint8_t(ChrAction::STAND);
    StandAction& s = chr->act_stand;
    s.turning = 2;
    s.checkwall = 0;
    s.prestand = prestand;
    s.face_type = 0;
    s.face_id = 0;
    s.reaim = 0;
}

// The get-up from a kneel into STAND.
void getUpFromKneel(ChrRecord* chr) {
    chrlvResetAim(chr);
    setStandState(chr, 1);
    chr->sleep = 0;
    chr->act_stand.wallcount = int32_t(randomGetNext() % kStandWallCountSpan) + kStandWallCountBase;
    // Takes the mirror of the animation now playing, so the chr gets up on the side it knelt on.
    // This and the check below must come before startAnim replaces that animation.
    const int32_t mirror = chr->model ? objecthandlerGetModelGunhand(chr->model) : 0;
    const bool kneeling = chrlvModelPlays(chr, CHR_ANIM_KNEEL);
    // Goes on in the same animation the kneel used, at a later stretch: frames 109 to 140, or 120
    // to 151 for the two-handed one.
    startAnim(chr, kneeling ? CHR_ANIM_KNEEL : CHR_ANIM_KNEEL_RIFLE, mirror, kneeling ? 109.0f : 120.0f,
              rated(chr, 0.3f, 0.5f), kBlend);
    endAt(chr, kneeling ? 140.0f : 151.0f);
}

// The hands that fire in a walking attack or a roll, and the mirror, with the draws the choice takes.
// Returns the record class: 0 two-handed weapon, 1 one hand firing, 2 or 3 both hands (the dual pairs).
struct FiringChoice {
    int32_t kind; // 0 rifle, 1 one-handed, 2 and 3 the two dual pairs
    int32_t mirror;
    uint8_t fire[2];
};

// Decides which hands fire and on which side the animation plays; false means no weapon, with out
// cleared. Only two weapons that both pass the check cost draws, first the mirror and then the
// choice of three, so a caller's later draws depend on what is held.
bool chooseFiringHands(ChrRecord* chr, FiringChoice* out) {
    const Hands h = handsOf(chr);
    *out = FiringChoice{};
    if (h.count == 2) {
        PropRecord* f0 = chrGetEquippedWeaponPropWithCheck(chr, 0);
        PropRecord* f1 = chrGetEquippedWeaponPropWithCheck(chr, 1);
        if (f0 && f1) {
            out->mirror = int32_t(randomBit());
            // One time in three a single hand fires, the one the mirror names: mirror 1 with r 0
            // gives fire {0, 1}. Otherwise both hands fire and r picks between the two dual pairs.
            const uint32_t r = randomGetNext() % 3;
            if (r == 0) {
                out->kind = 1;
                out->fire[out->mirror] = 1;
            } else {
                out->kind = r == 1 ? 2 : 3;
                out->fire[0] = out->fire[1] = 1;
            }
        } else {
            // Two weapons are held but not both pass the check: the one that does fires alone, and
            // hand 0 is taken if neither does.
            const int32_t hand = f0 || !f1 ? 0 : 1;
            out->kind = 1;
            out->fire[hand] = 1;
            out->mirror = hand;
        }
        return true;
    }
    if (h.count == 1) {
        out->kind = weaponIsOneHanded(h.w[h.single]) ? 1 : 0;
        out->fire[h.single] = 1;
        out->mirror = h.single;
        return true;
    }
    return false;
}

} // namespace

// ---- Shared by the actions ----

ChrHandShotFlags chrlvHandShotFlags(ChrRecord* chr, const uint8_t fire[2]) {
    ChrHandShotFlags f{};
    for (int32_t hand = 0; hand < 2; ++hand) {
        // Hands that do not fire keep zero flags and do not count towards anyAutomatic.
        if (!fire[hand]) continue;
        const int32_t item = chrWeaponItem(chrGetEquippedWeaponProp(chr, hand));
        // The top bit of the rate byte marks a single-shot item; one firing weapon without it is
        // enough to set anyAutomatic.
        f.singleshot[hand] = (tavowalkItemGetAutomaticFiringRate(item) & kSingleShotBit) ? 1 : 0;
        f.launcher[hand] = item == int32_t(kItemDualLauncherA) || item == int32_t(kItemDualLauncherB) ? 1 : 0;
        if (!f.singleshot[hand]) f.anyAutomatic = true;
        if (item == kItemNotSingleShot) f.anyItem22 = true;
    }
    return f;
}

void chrlvResetAim(ChrRecord* chr) { chrStopFiring(chr); }

AnimHeader* chrlvAnim(uint32_t offset) { return lvAnimFromTable(offset, "a chr action"); }

// Compares addresses, not contents: the model must be playing the very header at this offset of
// the table. The offset is checked first, so one too near the end of the table is simply not
// playing.
bool chrlvModelPlays(ChrRecord* chr, uint32_t offset) {
    return chr->model && ptr_animation_table && offset + sizeof(AnimHeader) <= ANIM_TABLE_BYTES &&
           objecthandlerGetModelAnim(chr->model) == reinterpret_cast<AnimHeader*>(ptr_animation_table + offset);
}

bool chrlvAnimEnded(ChrRecord* chr) {
    // At or past the end frame counts as ended. A chr without a model gives false, so code that
    // waits for the end must allow for that.
    return chr->model && objecthandlerGetModelField28(chr->model) >= modelGetAnimEndFrame(chr->model);
}

// ---- Ratings ----

float chrlvGetGuardK44SpeedRating(ChrRecord* chr, float a, float b) {
    // Moves from a to b as the speed term goes from 0 to 100: from 10 to 20 with a term of 50
    // gives 15.
    return a + (b - a) * speedTerm(chr->speedrating) / 100.0f;
}

int32_t chrlvGetGuardK44SpeedRatingInt(ChrRecord* chr, int32_t a) {
    const int32_t r = chr->speedrating;
    // Runs the other way from the float form: the faster the chr, the smaller the result, as suits
    // a delay. With rating 40, reaction speed 0.5 and a = 60 the term is 70, so the result is 30 x
    // 60 / 100 = 18. Both conversions drop the fraction.
    return (100 - (int32_t(float(100 - r) * get_K44_reaction_speed()) + r)) * a / 100;
}

float chrlvGetGuardK44ArghRating(ChrRecord* chr, float a, float b) {
    return a + (b - a) * speedTerm(chr->arghrating) / 100.0f;
}

// ---- Idle, stand, kneel ----

void chrlvIdleAnimationRelated(ChrRecord* chr, float blend) {
    const Hands h = handsOf(chr);
    // Only a lone two-handed weapon gets the rifle idle, mirrored to its hand and needing no draw.
    // Empty hands, a lone one-handed weapon and two weapons share the plain idle with a random
    // mirror.
    if (singleTwoHanded(h)) {
        startAnim(chr, CHR_ANIM_IDLE_RIFLE, h.single, 0.0f, 0.25f, blend);
        loopAt(chr, 0.0f);
        endAt(chr, 120.0f);
        return;
    }
    startAnim(chr, CHR_ANIM_IDLE, int32_t(randomBit()), 0.0f, 0.25f, blend);
    loopAt(chr, 0.0f);
}

// Starts an ordinary stand. The delay serves twice: as the time to sleep, adjusted for playing
// speed, and as the blend into the idle animation.
void chrlvStartStandAction(ChrRecord* chr, int32_t delay) {
    chrlvResetAim(chr);
    setStandState(chr, 0);
    // During demo replay the draw can be put off at a block boundary; the count then takes the
    // fixed 180 and the random sequence is not advanced here.
    if (pcRamromShouldDeferUpcomingBlockBoundaryActionTick() && pcChrlvDeferUpcomingBlockRngEvent(chr, 1)) {
        chr->act_stand.wallcount = kStandWallCountBase;
        pcChrlvTraceRamromChrAction("idle7F023A94_defer_wallcount", chr, 0, 0, 0.0f);
    } else {
        const uint32_t r = randomGetNext();
        chr->act_stand.wallcount = int32_t(r % kStandWallCountSpan) + kStandWallCountBase;
        pcChrlvTraceRamromChrAction("idle7F023A94_wallcount", chr, 1, r, 0.0f);
    }
    float sleep = float(delay);
    const float playSpeed = chr->model ? chr->model->playSpeed : 1.0f;
    // A model playing at half speed needs twice as long to get through the blend: a delay of 16
    // becomes a sleep of 32. Limiting the value below keeps it from overflowing the signed byte.
    if (playSpeed != 1.0f) sleep /= playSpeed;
    chr->sleep = int8_t(sleep > float(kMaxSleep) ? kMaxSleep : int32_t(sleep));
    pcChrlvTraceRamromChrAction("idle7F023A94_sleep", chr, 0, 0, float(delay));
    // The idle animation may itself draw a random mirror, so when the replay asks for a delay the
    // whole start is left out, after the stand state has been set.
    if (pcRamromShouldDeferFirstBlockRngConsumers() && pcChrlvDeferFirstBlockIdleAnimation(chr, float(delay))) return;
    chrlvIdleAnimationRelated(chr, float(delay));
}

void chrlvStartStandCheckWall(ChrRecord* chr, int32_t delay) {
    chrlvStartStandAction(chr, delay);
    // Set after the start, which clears checkwall along with the other stand fields.
    chr->act_stand.checkwall = 1;
}

void chrlvKneelingAnimationRelated(ChrRecord* chr) {
    // Only a kneeling chr plays the get-up. Any other action goes straight to a stand with a delay
    // of 16.
    if (chr->action == uint8_t(ChrAction::KNEEL)) getUpFromKneel(chr);
    else chrlvStartStandAction(chr, 16);
}

void chrlvGetUpOrStandCheckWall(ChrRecord* chr) {
    chrlvKneelingAnimationRelated(chr);
    chr->act_stand.checkwall = 1;
}

void chrKneelChooseAnimation(ChrRecord* chr) {
    chrlvResetAim(chr);
    const Hands h = handsOf(chr);
    if (singleTwoHanded(h)) {
        startAnim(chr, CHR_ANIM_KNEEL_RIFLE, h.single, 0.0f, rated(chr, 0.3f, 0.5f), kBlend);
        // Stops with the chr down on its knee; getUpFromKneel later carries on from further along
        // this same animation.
        endAt(chr, 27.0f);
    } else {
        startAnim(chr, CHR_ANIM_KNEEL, int32_t(randomBit()), 0.0f, rated(chr, 0.3f, 0.5f), kBlend);
        endAt(chr, 28.0f);
    }
    chr->action = uint8_t(ChrAction::KNEEL);
    chr->sleep = 0;
}

// ---- The AI's animation order ----

void chrlvPerformAnimationForActor(ChrRecord* chr, int32_t index, float startFrame, float endFrame, uint32_t flags,
                                   float blend) {
    // An entry outside the list, or one that names no animation, would start a header at a bad address.
    const uint64_t entry = index >= 0 && index < ANIM_PTRS1_ENTRIES ? animation_table_ptrs1[index] : 0;
    if (entry == 0 || entry == ANIM_PLACEHOLDER) {
        std::fprintf(stderr, "[CHR] animation order: entry %d names no animation; ignored\n", index);
        // Nothing has been changed at this point, so a bad entry leaves the chr in the action it
        // was in.
        return;
    }
    chrlvResetAim(chr);
    if (chr->model) {
        // Bit 0x01 is the mirror, and bit 0x80 plays the animation backwards at the same half
        // speed.
        modelSetAnimation(chr->model, reinterpret_cast<AnimHeader*>(uintptr_t(entry)), int32_t(flags & 0x1),
                          startFrame, (flags & 0x80) ? -0.5f : 0.5f, blend);
        // A negative end frame means none was asked for, so the model keeps the end it got when
        // the animation was set.
        if (endFrame >= 0.0f) endAt(chr, endFrame);
        // Bit 0x20 makes the root movement four times that of the chr's body row; a body with
        // factor 0.5 gets 2.0.
        if (flags & 0x20) modelSetAnimTranslationScale(chr->model, 4.0f * chrBodyTranslation(chr));
    }
    chr->chrflags &= ~ChrFlag::ANIM_SOUND_PLAYED;
    chr->action = uint8_t(ChrAction::ANIM);
    AnimAction& a = chr->act_anim;
    // These bits are only stored here, as 0 or 1, in the state of the ANIM action.
    a.flag02 = (flags & 0x02) ? 1 : 0;
    a.flag04 = (flags & 0x04) ? 1 : 0;
    a.flag08 = (flags & 0x08) ? 1 : 0;
    a.flag10 = (flags & 0x10) ? 1 : 0;
    a.flag40 = (flags & 0x40) ? 1 : 0;
    // With bit 0x10 the chr sleeps for as long as the blend lasts: a blend of 16 gives a sleep of
    // 16. Without it the sleep is 0.
    chr->sleep = (flags & 0x10) ? int8_t(blend) : 0;
}

// ---- Reactions ----

void chrStartAlarmChooseAnimation(ChrRecord* chr) {
    chrlvResetAim(chr);
    chr->action = uint8_t(ChrAction::STARTALARM);
    chr->sleep = 0;
    startAnim(chr, CHR_ANIM_ALARM, mirrorByArmedHand(chr), 40.0f, 1.0f, kBlend);
    endAt(chr, 82.0f);
}

void chrlvThrowGrenadeAnimationRelated(ChrRecord* chr, int32_t, int32_t mirror, int32_t fromStart) {
    chrlvResetAim(chr);
    chr->action = uint8_t(ChrAction::THROWGRENADE);
    chr->sleep = 0;
    // Can begin at frame 0 or skip ahead to 84; both end at frame 193.
    startAnim(chr, CHR_ANIM_THROW, mirror, fromStart ? 0.0f : 84.0f, rated(chr, 0.3f, 0.5f), kBlend);
    endAt(chr, 193.0f);
}

// Plays the animation and nothing more: unlike most starters here it sets neither action nor sleep
// and leaves the aim alone, so those stay as the caller has them.
void chrlvSpotTavoAnimationRelated(ChrRecord* chr, float blend) {
    startAnim(chr, CHR_ANIM_SPOT, mirrorByArmedHand(chr), 10.0f, rated(chr, 0.36f, 0.6f), blend);
    endAt(chr, 52.0f);
}

void chrlvSurrenderAnimationRelated(ChrRecord* chr) {
    chrlvResetAim(chr);
    chr->action = uint8_t(ChrAction::SURPRISED);
    chr->sleep = 0;
    startAnim(chr, CHR_ANIM_SURPRISED, int32_t(randomBit()), 0.0f, rated(chr, 0.21f, 0.35f), kBlend);
    endAt(chr, 7.0f);
}

void chrlvActorLookFlustered(ChrRecord* chr) {
    chrlvResetAim(chr);
    chr->action = uint8_t(ChrAction::SURPRISED);
    chr->sleep = 0;
    // Drawn before the mirror, and it picks only the end frame; swapping the two draws would
    // change both results.
    const uint32_t r = randomGetNext() % 3;
    startAnim(chr, CHR_ANIM_FLUSTERED, int32_t(randomBit()), 17.0f, 0.6f, kBlend);
    // Each of the three looks is shorter the faster the chr.
    constexpr float kSlope[3] = {-30.0f, -58.0f, -88.0f}, kBase[3] = {38.0f, 66.0f, 96.0f};
    endAt(chr, kSlope[r] * speedTerm(chr->speedrating) / 100.0f + kBase[r]);
}

void chrlvDeathStaggerAnimationRelated(ChrRecord* chr) {
    chrlvResetAim(chr);
    chr->action = uint8_t(ChrAction::TEST);
    chr->sleep = 0;
    // The mirror is fixed at 0, so this start makes no random draw. The animation then loops
    // between frames 10 and 40.
    startAnim(chr, CHR_ANIM_STAGGER, 0, 10.0f, 0.5f, kBlend);
    loopAt(chr, 10.0f);
    endAt(chr, 40.0f);
}

void chrlvActorThrowWeaponSurrender(ChrRecord* chr) {
    // A chr that is already surrendering is left alone, so the animation does not start over and
    // the items are not dropped twice.
    if (chr->action == uint8_t(ChrAction::SURRENDER)) return;
    chrlvResetAim(chr);
    chr->action = uint8_t(ChrAction::SURRENDER);
    const Hands h = handsOf(chr);
    // An armed chr backs away and loops from frame 40, while an unarmed one plays the surprised
    // animation and loops from frame 30.
    if (h.count > 0) {
        startAnim(chr, CHR_ANIM_BACK_AWAY, int32_t(randomBit()), 0.0f, 0.5f, kBlend);
        loopAt(chr, 40.0f);
        chr->sleep = 16;
        for (PropRecord* weapon : h.w) {
            if (!weapon) continue;
            // The held weapons are marked, and the chr flagged, before chrDropItems is called at
            // the end; keep that order.
            propobjSetDropped(weapon, 2);
            chr->hidden |= ChrHiddenFlag::DROP_HELD_ITEMS;
        }
    } else {
        startAnim(chr, CHR_ANIM_SURPRISED, int32_t(randomBit()), 0.0f, 0.5f, kBlend);
        loopAt(chr, 30.0f);
        chr->sleep = 16;
    }
    chrDropItems(chr);
}

void chrlvActorFadeAway(ChrRecord* chr) {
    // Keeps a chr that is already DEAD from having its fadecount set back to -1.
    if (chr->action == uint8_t(ChrAction::DEAD)) return;
    chrlvResetAim(chr);
    chr->action = uint8_t(ChrAction::DEAD);
    chr->act_dead.fadecount = -1;
    chr->sleep = 0;
}

// ---- Side steps, jumps, running ----

void chrlvSideStepAnimationRelated(ChrRecord* chr, int32_t side) {
    const Hands h = handsOf(chr);
    // v chooses between the armed step and the plain one. It stays 0, with no draw, for empty
    // hands or a lone one-handed weapon; two weapons draw m and then v, and a two-handed one draws
    // only v.
    int32_t m = 0, v = 0;
    if (h.count == 2) {
        m = int32_t(randomBit());
        v = int32_t(randomBit());
    } else if (h.count == 1 && !weaponIsOneHanded(h.w[h.single])) {
        m = h.single;
        v = int32_t(randomBit());
    }
    chrlvResetAim(chr);
    chr->action = uint8_t(ChrAction::SIDESTEP);
    chr->sleep = 0;
    const int32_t s = side != 0 ? 1 : 0;
    if (v) {
        // The armed step has two animations, picked by whether the mirror agrees with the side:
        // side 1 with mirror 1 plays A to frame 32, with mirror 0 it plays B to frame 34.
        const bool sameSide = m == s;
        startAnim(chr, sameSide ? CHR_ANIM_SIDESTEP_A : CHR_ANIM_SIDESTEP_B, m, 5.0f, rated(chr, 0.42f, 0.7f), kBlend);
        endAt(chr, sameSide ? 32.0f : 34.0f);
    } else {
        // The plain step has one animation for both sides, so the mirror alone decides the
        // direction: 1 for side 0 and 0 for the other.
        startAnim(chr, CHR_ANIM_SIDESTEP_UNARMED, s == 0 ? 1 : 0, 5.0f, rated(chr, 0.33f, 0.55f), kBlend);
        endAt(chr, 27.0f);
    }
}

void chrlvFireJumpToSideAnimationRelated(ChrRecord* chr, int32_t side) {
    const Hands h = handsOf(chr);
    int32_t m;
    // A lone weapon in hand 1 fixes the mirror whatever its kind, but in hand 0 only a two-handed
    // one does. The remaining cases draw it.
    if (h.count == 1 && h.single == 1) m = 1;
    else if (h.count == 1 && !weaponIsOneHanded(h.w[0])) m = 0;
    else m = int32_t(randomBit());
    chrlvResetAim(chr);
    chr->action = uint8_t(ChrAction::JUMPOUT);
    chr->sleep = 0;
    const bool e = randomBit() != 0;
    const bool sameSide = m == (side != 0 ? 1 : 0);
    uint32_t anim;
    float start, end;
    // Each of the two animations holds two jumps: A has frames 20 to 63 and 130 to 173, B has 91
    // to 136 and 5 to 49. Whether mirror and side agree picks the pair of stretches, and the
    // random e picks one of the pair.
    if (sameSide) {
        anim = e ? CHR_ANIM_JUMP_A : CHR_ANIM_JUMP_B;
        start = e ? 20.0f : 91.0f;
        end = e ? 63.0f : 136.0f;
    } else {
        anim = e ? CHR_ANIM_JUMP_B : CHR_ANIM_JUMP_A;
        start = e ? 5.0f : 130.0f;
        end = e ? 49.0f : 173.0f;
    }
    startAnim(chr, anim, m, start, rated(chr, 0.3f, 0.5f), kBlend);
    endAt(chr, end);
}

void chrlvStartRunPos(ChrRecord* chr, const Coord3d* target) {
    const Hands h = handsOf(chr);
    int32_t mirror;
    bool twoHandedSet = false;
    if (h.count == 1) {
        mirror = h.single;
        twoHandedSet = !weaponIsOneHanded(h.w[h.single]);
    } else {
        mirror = int32_t(randomBit());
    }
    chrlvResetAim(chr);
    chr->action = uint8_t(ChrAction::RUNPOS);
    RunPosAction& r = chr->act_runpos;
    // The target is copied, so the caller's point need not outlive the call.
    r.targetpos = *target;
    r.arrivedist = 30.0f;
    // The stride must belong to the animation started below, or the step count would not fit the
    // run.
    const float stride = twoHandedSet ? chrAnimRootSpeed2 : chrAnimRootSpeed5;
    const float dx = target->x - (chr->prop ? chr->prop->pos.x : 0.0f);
    const float dz = target->z - (chr->prop ? chr->prop->pos.z : 0.0f);
    // A stride the boot could not measure gives no steps rather than a division by zero.
    r.growdelay = stride > 0.0f ? int32_t(std::sqrt(dx * dx + dz * dz) / (stride * 0.5f)) : 0;
    r.turnspeed = 0.0f;
    chr->sleep = 0;
    startAnim(chr, twoHandedSet ? CHR_ANIM_RUN_RIFLE : CHR_ANIM_RUN, mirror, 0.0f, 0.5f, kBlend);
}

// ---- Attacks ----

void chrlvAttackActionRelated(ChrRecord* chr) {
    // Sets where the attack animation should stop, from the record chosen earlier; without a
    // record nothing changes.
    const AttackAction& a = chr->act_attack;
    const AttackAnimRecord* r = a.attackanim;
    if (!r) return;
    // A negative frame means the record does not have it. With shotstart -1, firestart 40 and
    // endframe 90, a single-shot attack ends at 40 and an automatic one at 90. Flag 0x0020 takes
    // the earlier of shotstart and firestart.
    float end;
    if (a.attackflags & 0x0020) end = r->shotstart >= 0.0f && r->shotstart < r->firestart ? r->shotstart : r->firestart;
    else if (a.singleshot) end = r->shotstart >= 0.0f ? r->shotstart : r->firestart;
    else end = r->shotstart >= 0.0f ? r->shotstart : r->endframe >= 0.0f ? r->endframe : -1.0f;
    endAt(chr, end);
}

void chrlvInitActAttackWalk(ChrRecord* chr, int32_t run) {
    FiringChoice c;
    // An unarmed chr has no walking attack: nothing starts.
    if (!chooseFiringHands(chr, &c)) return;
    // Each kind has two records in the table, walking and then running: kind 2 with run set gives
    // index 4 + 1 = 5.
    const int32_t pair = c.kind == 0 ? 0 : c.kind == 1 ? 2 : c.kind == 2 ? 4 : 6;
    const AttackAnimRecord* record = &attack_walk_animation_table[pair + (run ? 1 : 0)];
    const ChrHandShotFlags f = chrlvHandShotFlags(chr, c.fire);
    chrlvResetAim(chr);
    chr->action = uint8_t(ChrAction::ATTACKWALK);
    AttackWalkAction& w = chr->act_attackwalk;
    w.age60 = 0;
    // A reaction speed below 1/400 would leave no span to draw in.
    const int32_t span = int32_t(400.0f * g_AiReactionSpeed);
    // Drawn even if the span is 0, so the random sequence does not depend on the reaction speed.
    // With a reaction speed of 0.5 the span is 200 and the longest age lies between 120 and 319.
    const uint32_t r = randomGetNext();
    w.maxage60 = (span > 0 ? int32_t(r % uint32_t(span)) : 0) + 120;
    w.moving = 0;
    w.attackanim = record;
    w.nexttoggle = 0;
    w.nexthand = int32_t(randomBit());
    for (int32_t hand = 0; hand < 2; ++hand) {
        w.firehand[hand] = c.fire[hand];
        w.handsingleshot[hand] = f.singleshot[hand];
        w.handlauncher[hand] = f.launcher[hand];
    }
    w.speed = 0.0f;
    chr->sleep = 0;
    startAnim(chr, uint32_t(record->animation), c.mirror, record->startframe, 0.5f, kBlend);
}

void chrlvInitActAttackRoll(ChrRecord* chr, int32_t side) {
    // A roll in progress is not restarted, and a chr without a model is refused before any random
    // draw.
    if (!chr->model || chr->action == uint8_t(ChrAction::ATTACKROLL)) return;
    FiringChoice c;
    // An unarmed chr has no roll to fire from: nothing starts.
    if (!chooseFiringHands(chr, &c)) return;
    const int32_t t = c.kind == 0 ? 0 : 1;
    const int32_t bit = int32_t(randomBit());
    // The eight records are two groups of four, for two-handed and for other weapons; in each the
    // random bit picks a pair and the mirror against the side picks within it. With t 1, bit 0,
    // mirror 1 and side 0 the index is 4 + 2 + 0 = 6.
    const int32_t index = 4 * t + 2 * (1 - bit) + (c.mirror ^ (side == 0 ? 1 : 0));
    const AttackAnimRecord* record = &attack_roll_animation_table[index];
    const ChrHandShotFlags f = chrlvHandShotFlags(chr, c.fire);
    chrlvResetAim(chr);
    chr->action = uint8_t(ChrAction::ATTACKROLL);
    AttackAction& a = chr->act_attack;
    a.attackanim = record;
    a.turning = 1;
    a.singleshotfired = 0;
    a.nexthand = uint8_t(randomBit());
    a.shotsfired = 0;
    a.rollfire = uint8_t(t);
    // Single-shot only if no firing hand is automatic and none holds item 22, which does not fire
    // that way despite its rate byte.
    a.singleshot = !f.anyAutomatic && !f.anyItem22 ? 1 : 0;
    a.anyautomatic = f.anyAutomatic ? 1 : 0;
    for (int32_t hand = 0; hand < 2; ++hand) {
        a.firehand[hand] = c.fire[hand];
        a.handsingleshot[hand] = f.singleshot[hand];
        a.handlauncher[hand] = f.launcher[hand];
    }
    a.slowmotime = 0;
    a.lastfire60 = 0;
    a.lastgoodshot60 = 0;
    a.attackflags = 0x0001;
    const bool bothFire = c.fire[0] && c.fire[1];
    // A launcher limits the attack to one shot for each launcher that fires, and makes no draw.
    if (f.launcher[0] || f.launcher[1]) {
        a.maxshots = f.launcher[0] && f.launcher[1] ? 2 : 1;
    } else {
        // Gives 2 to 5 shots; when both hands fire a second draw adds another 2 to 5, for 4 to 10
        // in all.
        int32_t shots = 2 + int32_t(randomGetNext() & 3);
        if (bothFire) shots += 2 + int32_t(randomGetNext() & 3);
        a.maxshots = uint8_t(shots);
    }
    chr->sleep = 0;
    startAnim(chr, uint32_t(record->animation), c.mirror, record->startframe, rated(chr, 0.3f, 0.5f), kBlend);
    // Only the two-handed roll sets an end frame here. A single-shot weapon runs on to the end of
    // the shot, or of the firing if that is missing, while an automatic one stops where its shots
    // start. A negative result leaves the animation's own end in place.
    if (t == 0) {
        float end;
        if (a.singleshot) end = record->shotend >= 0.0f ? record->shotend : record->fireend;
        else end = record->shotstart >= 0.0f ? record->shotstart : record->endframe;
        if (end >= 0.0f) endAt(chr, end);
    }
}
