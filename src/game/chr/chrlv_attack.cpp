// chrlv_attack.cpp -- standing and attacking: the stand tick with its facing orders and wall check, the
// aiming orders and the attack set-up, the ATTACK, ATTACKROLL and ATTACKWALK ticks, and the grenade throw.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "game/anim/anim.h"
#include "game/chr/chr_local.h"
#include "game/chr/chrlv_local.h"
#include "game/lv/lv.h"
#include "game/math/gmath.h"
#include "game/model/model.h"
#include "game/obj/obj.h"
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "game/random/random.h"
#include "game/ramrom/ramrom.h"

namespace {

using gmath::kPi;
using gmath::kTwoPi;

constexpr float kTurnStepPerTick = 0.06283186f;
constexpr float kFaceNear = 0.34906587f, kFaceFar = 5.9341197f; // 20 and 340 degrees
constexpr uint32_t kAnimTurnTwoHanded = 0x4018, kAnimTurn = 0x8204;
constexpr int32_t kAnimAvoided = 0x318; // chrflags 0x20 takes the group's next record
constexpr float kWallLook = 1000.0f, kWallNear = 490.0f, kWallCrowded = 200.0f;
constexpr int32_t kStandSleepBase = 14, kStandSleepSpan = 5;
constexpr int32_t kBreakOffTicks = 30;
constexpr float kWalkStopRange = 300.0f;
constexpr int32_t kWalkBlockedTicks = 60, kWalkAimAge = 20, kWalkFireAge = 30;
constexpr float kSlowMotion = 0.1f;
constexpr int32_t kSlowMotionWindow = 30, kSlowMotionTicks = 60;
// The throw: the grenade shows, keeps a full fuse, leaves the hand; the chr turns between two frames.
constexpr float kThrowShow = 20.0f, kThrowArm = 61.0f, kThrowRelease = 119.0f, kThrowTurnFrom = 87.0f,
                kThrowTurnUntil = 110.0f;
constexpr int16_t kThrowFuse = 180;

bool isAction(const ChrRecord* chr, ChrAction a) { return chr->action == uint8_t(a); }

// Without a model the frame reads as 0, so comparisons against later frames fail instead of
// touching a null pointer.
float frameOf(const ChrRecord* chr) { return chr->model ? objecthandlerGetModelField28(chr->model) : 0.0f; }

float rated(ChrRecord* chr, float a, float b) { return chrlvGetGuardK44SpeedRating(chr, a, b); }

void endAt(ChrRecord* chr, float frame) { modelSetAnimEndFrame(chr->model, frame); }

// Starts an animation of the table; a header the table lacks starts nothing.
void play(ChrRecord* chr, uint32_t offset, int32_t mirror, float start, float speed, float merge) {
    if (!chr->model) return;
    if (AnimHeader* anim = chrlvAnim(offset)) modelSetAnimation(chr->model, anim, mirror, start, speed, merge);
}

// Plays the current animation again from a frame, as it is mirrored.
void replay(ChrRecord* chr, float from, float speed, float merge) {
    if (!chr->model || !chr->model->anim) return;
    modelSetAnimation(chr->model, chr->model->anim, chr->model->flip, from, speed, merge);
}

// Both ends are inclusive. The test goes by the record's address within
// attack_roll_animation_table, so the index ranges used by callers are tied to the order of that
// table.
bool isRollRecord(const AttackAnimRecord* r, int32_t first, int32_t last) {
    return r >= &attack_roll_animation_table[first] && r <= &attack_roll_animation_table[last];
}

// ---- Stand ----

// Facing a direction of the wall check: the chr comes to a stand first when it can.
void faceDirection(ChrRecord* chr, float angle) {
    switch (ChrAction(chr->action)) {
    case ChrAction::DIE:
    case ChrAction::DEAD:
    case ChrAction::PREARGH: return;
    // A chr in ARGH takes the order only while INTERRUPTIBLE_ARGH is set; otherwise it keeps its
    // reaction and the order is dropped.
    case ChrAction::ARGH:
        if (!(chr->chrflags & ChrFlag::INTERRUPTIBLE_ARGH)) return;
        chrlvStartStandAction(chr, 16);
        break;
    case ChrAction::KNEEL: chrlvKneelingAnimationRelated(chr); break;
    case ChrAction::STAND: break;
    default: chrlvStartStandAction(chr, 16); break;
    }
    StandAction& s = chr->act_stand;
    s.face_type = int32_t(ChrAttackFlag::ANGLE);
    // With reaim clear, the next stand tick measures the angle afresh and decides for itself
    // whether a turn animation is worth starting.
    s.reaim = 0;
    // The angle is stored as a 16-bit fraction of a full circle: a quarter turn gives 65536 / 4 =
    // 16384. The mask brings a result that rounds up to 65536 back to 0.
    s.face_id = int32_t(gmath::wrapAngle(angle) * 65536.0f / kTwoPi) & 0xFFFF;
}

// Takes exactly one number from the shared random sequence and returns it unchanged after tracing.
// Adding, dropping or reordering such calls shifts the numbers that later code receives.
uint32_t tracedDraw(const char* label, ChrRecord* chr) {
    const uint32_t r = randomGetNext();
    pcChrlvTraceRamromChrAction(label, chr, 1, r, 0.0f);
    return r;
}

void standWallCheck(ChrRecord* chr) {
    if (!chr->prop || !chr->model) return;
    const float yaw = getsubroty(chr->model);
    float d[8];
    // Entry i lies i * 45 degrees round from the present yaw, so 0 is straight ahead, 4 is behind,
    // and 1 and 7 are the two neighbours of the front.
    for (int32_t i = 0; i < 8; ++i)
        d[i] = chrlvPathingCollisionOwnBand(chr->prop, gmath::wrapAngle(yaw + float(i) * kPi / 4.0f), kWallLook);
    const int32_t dir = chrlvStandWallChoice(chr, d);
    if (dir >= 0) faceDirection(chr, yaw + float(dir) * kPi / 4.0f);
}

void startTurnOnTheSpot(ChrRecord* chr) {
    PropRecord* w0 = chrGetEquippedWeaponProp(chr, 0);
    PropRecord* w1 = chrGetEquippedWeaponProp(chr, 1);
    // Set only when exactly one hand holds a weapon. Full hands and empty hands both give null and
    // so share the random-mirror turn below.
    PropRecord* only = w0 && !w1 ? w0 : w1 && !w0 ? w1 : nullptr;
    uint32_t anim;
    int32_t mirror;
    if (only && !weaponIsOneHanded(only)) {
        anim = kAnimTurnTwoHanded;
        mirror = only == w1 ? 1 : 0;
    } else {
        anim = kAnimTurn;
        mirror = int32_t(tracedDraw("tickstand_reaim_unarmed_flip", chr) & 1);
    }
    // play looks the header up by itself and starts nothing when it is absent, so the end frame is
    // set only if the same lookup succeeds. Frames count from 0, hence frameCount - 1.
    const AnimHeader* header = chrlvAnim(anim);
    play(chr, anim, mirror, 0.0f, 0.5f, 16.0f);
    if (header) endAt(chr, float(header->frameCount) - 1.0f);
}

// ---- Attacks ----

void startAttack(ChrRecord* chr, int32_t attackflags, int32_t targetid, bool kneel) {
    PropRecord* w[2] = {chrGetEquippedWeaponProp(chr, 0), chrGetEquippedWeaponProp(chr, 1)};
    uint8_t fire[2] = {0, 0};
    ChrAnimGroup** table;
    int32_t mirrored;
    ChrAnimGroup** const oneHanded = kneel ? ptr_crouched_pistol_firing_animation_groups : ptr_pistol_firing_animation_groups;
    if (w[0] && w[1]) {
        const bool gun0 = chrGetEquippedWeaponPropWithCheck(chr, 0), gun1 = chrGetEquippedWeaponPropWithCheck(chr, 1);
        if (gun0 && gun1) {
            // With two usable guns, one random bit picks the mirroring. Two times in three both
            // hands fire from the doubles table; otherwise only the hand numbered by that bit
            // fires, so a bit of 1 gives fire = {0, 1} and a mirrored one-handed animation.
            mirrored = int32_t(randomGetNext() & 1);
            if (randomGetNext() % 3 != 0) {
                table = kneel ? ptr_crouched_doubles_firing_animation_groups : ptr_doubles_firing_animation_groups;
                fire[0] = fire[1] = 1;
            } else {
                table = oneHanded;
                fire[mirrored] = 1;
            }
        } else {
            // Both hands are full but they do not both pass the check, so one hand fires with the
            // one-handed table and the other weapon is merely carried.
            const int32_t hand = gun0 ? 0 : 1;
            table = oneHanded;
            fire[hand] = 1;
            mirrored = hand;
        }
    } else {
        const int32_t hand = w[0] ? 0 : 1;
        table = weaponIsOneHanded(w[hand]) ? oneHanded
                : kneel                    ? ptr_crouched_rifle_firing_animation_groups
                                           : ptr_rifle_firing_animation_groups;
        fire[hand] = 1;
        // The hand number doubles as the mirror flag: hand 0 plays the animation as stored, hand 1
        // plays it flipped.
        mirrored = hand;
    }
    chrlvInitActAttack(chr, table, mirrored, fire, attackflags, targetid, kneel ? 0 : 1);
}

// Returns 0 when the chr is dead, shot or has no weapon that passes the check. A 1 means the order
// was passed on; chrlvInitActAttack may still leave the chr as it was if the sector has no
// records.
int32_t aimOrder(ChrRecord* chr, int32_t attackflags, int32_t targetid, bool kneel) {
    if (!chrIsNotDeadOrShot(chr)) return 0;
    if (!chrGetEquippedWeaponPropWithCheck(chr, 0) && !chrGetEquippedWeaponPropWithCheck(chr, 1)) return 0;
    startAttack(chr, attackflags, targetid, kneel);
    return 1;
}

// Automatic-only attacks skip the single shot: past the end frame set at the shot start, on to the shot end.
void skipSingleShot(ChrRecord* chr) {
    const AttackAction& a = chr->act_attack;
    const AttackAnimRecord* r = a.attackanim;
    const float f = frameOf(chr);
    if (a.singleshot || r->shotend <= 0.0f) return;
    // Acts only between the stopping frame and shotend. With an end frame of 40 and shotend 60,
    // reaching 40 restarts at 60; from there the second test fails, so the jump is not repeated.
    if (f < modelGetAnimEndFrame(chr->model) || f >= r->shotend) return;
    replay(chr, r->shotend, rated(chr, 0.5f, 0.8f), 16.0f);
    endAt(chr, a.anyautomatic ? r->endframe : r->fireend);
}

// The frames of the next single shot, played at a speed by their count.
void replayShotWindow(ChrRecord* chr) {
    const AttackAction& a = chr->act_attack;
    const AttackAnimRecord* r = a.attackanim;
    float from, to;
    // A single-shot attack replays the shot itself. Any other attack replays the frames from
    // firestart up to the shot, and fireend closes the range when the record has no positive
    // shotstart.
    if (a.singleshot) {
        from = r->shotstart > 0.0f ? r->shotstart : r->firestart;
        to = r->shotend > 0.0f ? r->shotend : r->fireend;
    } else {
        from = r->firestart;
        to = r->shotstart > 0.0f ? r->shotstart : r->fireend;
    }
    const float window = to - from;
    // Short windows are slowed so they do not flash by: 6 frames play at 0.25 and 12 at 0.5, both
    // giving a quotient of 24. Up to 16 frames the speed stays 0.5, and beyond that it is window /
    // 32, so 24 frames play at 0.75. Two single-shot hands double the speed, since they take turns
    // and each needs its own window.
    float speed = window < 12.0f ? window / 2.0f / 12.0f : window <= 16.0f ? 0.5f : window / 32.0f;
    if (a.handsingleshot[0] && a.handsingleshot[1]) speed *= 2.0f;
    replay(chr, from, speed, 8.0f);
    endAt(chr, to);
}

// The roll record's firing record follows after this many ticks of merge.
float rollMergeTime(int32_t record) {
    switch (record) {
    case 8: case 9: case 12: case 16: return 24.0f;
    case 13: case 17: return 34.0f;
    case 10: case 14: case 18: return 32.0f;
    case 11: case 15: case 19: return 44.0f;
    default: return 16.0f;
    }
}

// Called after both hands have been worked out, so a hand that did not ask to fire in this tick is
// switched off whatever the last tick left.
void hideUnrequested(ChrRecord* chr, const bool requested[2]) {
    for (int32_t hand = 0; hand < 2; ++hand)
        if (!requested[hand]) chrSetFiring(chr, hand, 0);
}

} // namespace

// ---- Turning ----

int32_t chrlvSetSubroty(ChrRecord* chr, int32_t turning, float frameLimit, float speed, float offset) {
    // The turning state is 1 while turning, 3 once the direction has been met and 2 when the frame
    // limit has passed. Only 2 stops the work: in state 3 later calls go on following a target
    // that moves, and callers must keep the returned value for the next call.
    if (turning == 2) return 2;
    if (!chr->model) return turning;
    float h;
    // Where to face depends on the current action, so the matching action data must be filled in
    // before the call. Actions other than the two attacks and STAND, such as the grenade throw,
    // use chrGetAngleToTavo.
    if (isAction(chr, ChrAction::ATTACK) || isAction(chr, ChrAction::ATTACKROLL))
        h = chrlvDistanceToChrRelated(chr, chr->act_attack.attackflags, chr->act_attack.targetid);
    else if (isAction(chr, ChrAction::STAND))
        h = chrlvDistanceToChrRelated(chr, chr->act_stand.face_type, chr->act_stand.face_id);
    else
        h = chrGetAngleToTavo(chr);
    // What is left to turn, wrapped to one circle. The offset is taken off because some firing
    // poses aim to one side of the body: a target at 10 degrees with an offset of 350 leaves 20 to
    // turn.
    h = gmath::wrapAngle(h - offset);
    // The step scales with playSpeed, so a slowed animation also turns more slowly. At speed 1,
    // playSpeed 0.5 and a delta of 1 it is about 0.0314 radians, or 1.8 degrees.
    const float step = speed * kTurnStepPerTick * g_GlobalTimerDelta * chr->model->playSpeed;
    const float yaw = getsubroty(chr->model);
    // Within one step on either side the yaw lands exactly on the goal; stepping on would
    // overshoot and swing back and forth. An h just under a full circle is a small turn the other
    // way, which the wrap takes care of.
    if (h < step || h > kTwoPi - step) {
        setsubroty(chr->model, gmath::wrapAngle(yaw + h));
        turning = 3;
    } else {
        // Under half a circle the yaw grows, above it shrinks, so the chr takes the shorter way
        // round.
        setsubroty(chr->model, gmath::wrapAngle(h < kPi ? yaw + step : yaw - step));
    }
    return frameOf(chr) >= frameLimit ? 2 : turning;
}

// ---- Stand ----

int32_t chrlvStandWallChoice(ChrRecord* chr, const float distances[8]) {
    // Returns the direction to turn to, 0 to 7, or -1 to stay. A clear front ends the matter
    // before any random number is drawn.
    if (distances[0] >= kWallNear) return -1;
    int32_t order[8];
    for (int32_t i = 0; i < 8; ++i) order[i] = i;
    // order lists the directions from nearest to farthest wall, and rank is its inverse, giving
    // each direction's place. The stable sort leaves equal distances in index order, so the same
    // distances always give the same choice.
    std::stable_sort(order, order + 8, [&](int32_t a, int32_t b) { return distances[a] < distances[b]; });
    int32_t rank[8];
    for (int32_t i = 0; i < 8; ++i) rank[order[i]] = i;
    // Picks one of the three farthest directions. For distances 300, 250, 900, 800, 700, 600, 500,
    // 400 the order ends in 4, 3, 2, and a draw of 7 gives 7 % 3 = 1, which is direction 3.
    const auto farthest = [&](uint32_t r) { return order[5 + int32_t(r % 3)]; };
    // If even the fifth-nearest wall is closer than 200, at least five directions are crowded, so
    // the single most open one is taken without a draw.
    if (distances[order[4]] < kWallCrowded) return order[7];
    if (rank[0] < 3) {
        // Behind as the fourth- or fifth-nearest: turn about one time in three.
        if (rank[4] == 3 || rank[4] == 4) {
            // When this draw does not choose the direction behind, a second number is drawn below,
            // so this path can use two.
            if (tracedDraw("tickstand_wall_front_choice", chr) % 3 == 0) return 4;
        }
        return farthest(tracedDraw("tickstand_wall_fallback_choice", chr));
    }
    // The front is not among the three nearest, but a wall right beside it is the nearest of all;
    // the chr still turns away as long as the front ranks fifth or nearer.
    if ((order[0] == 1 || order[0] == 7) && rank[0] < 5) return farthest(tracedDraw("tickstand_wall_side_choice", chr));
    return -1;
}

// Works in stages, each returning before the next: wait out sleep, finish the lead-in animation,
// settle any facing order, then choose the next sleep and count down to the wall check.
void chrlvTickStand(ChrRecord* chr) {
    if (chr->sleep > 0) return;
    StandAction& s = chr->act_stand;
    if (s.prestand) {
        if (chrlvAnimEnded(chr)) {
            chrlvIdleAnimationRelated(chr, 8.0f);
            s.prestand = 0;
        }
        return;
    }
    if (s.face_type > 0) {
        if (s.reaim) {
            // The turn may last no longer than its animation: at the last frame chrlvSetSubroty
            // returns 2 and the idle animation takes over even if the direction was not quite met.
            const float last = chr->model && chr->model->anim ? float(chr->model->anim->frameCount) - 1.0f : 0.0f;
            s.turning = chrlvSetSubroty(chr, s.turning, last, 1.0f, 0.0f);
            if (s.turning != 1) {
                chrlvIdleAnimationRelated(chr, 8.0f);
                s.reaim = 0;
                // An absolute direction is a one-off order.
                if (s.face_type & int32_t(ChrAttackFlag::ANGLE)) s.face_type = 0;
            }
        } else {
            const float h = chrlvDistanceToChrRelated(chr, s.face_type, s.face_id);
            // Only an error of more than 20 degrees to either side starts a turn, which keeps the
            // chr from shuffling after small movements. Orders other than ANGLE stay set and are
            // measured again on later ticks, so the chr follows its target.
            if (h > kFaceNear && h < kFaceFar) {
                s.reaim = 1;
                s.turning = 1;
                startTurnOnTheSpot(chr);
            } else if (s.face_type & int32_t(ChrAttackFlag::ANGLE)) {
                s.face_type = 0;
            }
        }
        // Zero sleep keeps the facing work running on the next tick instead of pausing for the
        // usual stand interval.
        chr->sleep = 0;
        return;
    }
    if (pcRamromShouldDeferUpcomingBlockBoundaryActionTick() && pcChrlvDeferUpcomingBlockRngEvent(chr, 2)) {
        // A deferred tick takes the shortest sleep and draws no number here; the normal branch
        // draws one and sleeps 14 to 18.
        chr->sleep = kStandSleepBase;
        pcChrlvTraceRamromChrAction("tickstand_defer_sleep", chr, 0, 0, 0.0f);
    } else {
        chr->sleep = int8_t(kStandSleepBase + int32_t(tracedDraw("tickstand_sleep", chr) % kStandSleepSpan));
    }
    if (!s.checkwall) return;
    if (chr->chrflags & ChrFlag::NO_WALL_CHECK) {
        s.checkwall = 0;
        return;
    }
    // The count falls by the sleep just chosen, not by 1, because this point is reached once per
    // sleep. From 20, sleeps of 15 and 14 give 5 and then -9, and the check runs at -9.
    s.wallcount -= chr->sleep;
    if (s.wallcount >= 0) return;
    standWallCheck(chr);
    chr->act_stand.checkwall = 0;
}

// ---- Starting an attack ----

int32_t actor_aim_at_actor(ChrRecord* chr, int32_t attackFlags, int32_t target) {
    return aimOrder(chr, attackFlags, target, false);
}

int32_t actor_kneel_aim_at_actor(ChrRecord* chr, int32_t attackFlags, int32_t target) {
    return aimOrder(chr, attackFlags, target, true);
}

void chrlvStartAttackStanding(ChrRecord* chr, int32_t attackflags, int32_t targetid) {
    startAttack(chr, attackflags, targetid, false);
}

void chrlvStartAttackKneeling(ChrRecord* chr, int32_t attackflags, int32_t targetid) {
    startAttack(chr, attackflags, targetid, true);
}

void chrlvInitActAttack(ChrRecord* chr, ChrAnimGroup** table, int32_t mirrored, const uint8_t firehand[2],
                        int32_t attackflags, int32_t targetid, int32_t standing) {
    // The table is indexed by the target's direction in 32nds of a circle, rounded to the nearest:
    // 90 degrees gives 8. A mirrored animation needs the opposite side, so 90 becomes 270 and
    // sector 24. Values outside the slots use sector 0.
    float h = chrlvDistanceToChrRelated(chr, attackflags, targetid);
    if (mirrored) h = gmath::wrapAngle(kTwoPi - h);
    int32_t sector = int32_t(h * 32.0f / kTwoPi + 0.5f);
    if (sector >= CHR_FIRING_GROUP_SLOTS || sector < 0) sector = 0;
    ChrAnimGroup* group = table ? table[sector] : nullptr;
    // The boot counts the records; before it has, the list's terminator does.
    int32_t count = group && group->entries ? group->count : 0;
    if (count < 0)
        for (count = 0; group->entries[count].animation; ++count) {}
    // This leaves before the action or any attack data is written, so the chr carries on with what
    // it was doing.
    if (count < 1) {
        std::fprintf(stderr, "[CHR] attack: no attack records for sector %d; the chr does not attack\n", sector);
        return;
    }
    const uint32_t r = tracedDraw("init_attack_next_anim", chr);
    int32_t index = int32_t(r % uint32_t(count));
    // The step wraps round the group, so index 2 of 3 moves to 0; a group with a single record
    // comes back to that same record.
    if ((chr->chrflags & ChrFlag::AIM_AT_BODY_MIDDLE) && group->entries[index].animation == kAnimAvoided)
        index = (index + 1) % count;
    const AttackAnimRecord* record = &group->entries[index];

    const ChrHandShotFlags f = chrlvHandShotFlags(chr, firehand);
    chr->action = uint8_t(ChrAction::ATTACK);
    AttackAction& a = chr->act_attack;
    a.attackanim = record;
    a.turning = 1;
    a.singleshotfired = 0;
    a.rollfire = 0;
    // Set only if neither hand is automatic and anyItem22 is clear. The whole attack then runs on
    // shot windows, while handsingleshot still decides for each hand.
    a.singleshot = !f.anyAutomatic && !f.anyItem22 ? 1 : 0;
    a.anyautomatic = f.anyAutomatic ? 1 : 0;
    for (int32_t hand = 0; hand < 2; ++hand) {
        a.firehand[hand] = firehand[hand] ? 1 : 0;
        a.handsingleshot[hand] = f.singleshot[hand];
        a.handlauncher[hand] = f.launcher[hand];
    }
    a.nexthand = uint8_t(tracedDraw("init_attack_unk32", chr) & 1);
    // Launchers get one shot per launcher. Otherwise it is 2 to 5, or 1 for ONE_BURST, and two
    // firing hands add another 2 to 5, making 4 to 10 or 3 to 6. The number of draws varies with
    // these cases.
    int32_t shots;
    if (f.launcher[0] && f.launcher[1]) {
        shots = 2;
    } else if (f.launcher[0] || f.launcher[1]) {
        shots = 1;
    } else {
        shots = (attackflags & int32_t(ChrAttackFlag::ONE_BURST)) ? 1
                                                                  : 2 + int32_t(tracedDraw("init_attack_unk34", chr) % 4);
        if (firehand[0] && firehand[1]) shots += 2 + int32_t(tracedDraw("init_attack_unk34_dual", chr) % 4);
    }
    a.maxshots = uint8_t(shots);
    a.shotsfired = 0;
    a.slowmotime = 0;
    // Both times start equal, so the break-off test in chrlvTickAttackCommon sees a difference of
    // 0 until a shot moves lastfire60.
    a.lastfire60 = 0;
    a.lastgoodshot60 = 0;
    a.attackflags = attackflags;
    a.targetid = targetid;
    a.standing = standing;
    a.attackstate = 0;
    chr->sleep = 0;
    play(chr, uint32_t(record->animation), mirrored, record->startframe, rated(chr, 0.5f, 0.8f), 16.0f);
    chrlvAttackActionRelated(chr);
}

// ---- ATTACK and ATTACKROLL ----

void chrlvTickAttack(ChrRecord* chr) {
    AttackAction& a = chr->act_attack;
    const AttackAnimRecord* r = a.attackanim;
    if (!r || !chr->model) return;
    // State 1 plays the lowering part of the record, state 2 waits for its end and then aims anew.
    // State 1 is entered below when chrlvUpdateAimendsideback returns 0 during a held aim.
    if (a.attackstate == 1) {
        replay(chr, r->shotend > 0.0f ? r->shotend : r->fireend, rated(chr, 0.5f, 0.8f), 16.0f);
        endAt(chr, r->endframe);
        a.attackstate = 2;
        chrlvResetAimend(chr);
        return;
    }
    if (a.attackstate == 2) {
        if (!chrlvAnimEnded(chr)) return;
        // HOLD_AIM has to be cleared, or the new attack would go straight to the holding branch
        // without playing its animation. The stance is carried over through standing.
        const int32_t flags = (a.attackflags & ~int32_t(ChrAttackFlag::HOLD_AIM)) | int32_t(ChrAttackFlag::AIM_ONLY);
        startAttack(chr, flags, a.targetid, a.standing == 0);
        return;
    }
    // An aim-only attack shares the common tick until its animation ends. From then on HOLD_AIM
    // keeps it in this branch, where it neither turns nor fires.
    if (a.attackflags & int32_t(ChrAttackFlag::AIM_ONLY)) {
        if (a.attackflags & int32_t(ChrAttackFlag::HOLD_AIM)) {
            if (!chrlvUpdateAimendsideback(chr, r, a.firehand[1], a.firehand[0], 0.2f)) a.attackstate = 1;
            return;
        }
        if (chrlvAnimEnded(chr)) {
            a.attackflags |= int32_t(ChrAttackFlag::HOLD_AIM);
            a.turning = 2;
            return;
        }
    }
    skipSingleShot(chr);
    chrlvTickAttackCommon(chr);
}

// Shared by ATTACK and ATTACKROLL. It first ends or rewinds the animation as needed, then turns
// the body, sets the aim, and lets each hand fire according to the frame.
void chrlvTickAttackCommon(ChrRecord* chr) {
    AttackAction& a = chr->act_attack;
    const AttackAnimRecord* r = a.attackanim;
    if (!r || !chr->model) return;
    // Read once, before any replay below. A window restarted in this tick is therefore still
    // tested against the frame on which the last one ended.
    const float f = frameOf(chr);

    // Gives up when the latest shot comes more than 30 ticks after the last good one, but not
    // during a merge, nor in the first 10 frames of firing, nor once the firing or shot part is
    // over.
    if (a.lastfire60 - a.lastgoodshot60 > kBreakOffTicks && !chr->model->mergeAnim && f >= r->firestart + 10.0f &&
        f < r->fireend && (r->shotend < 0.0f || f < r->shotend)) {
        if (a.singleshot) {
            chrlvAttackRestartShot(chr);
        } else if (!chrlvAttackBreakOff(chr)) {
            replay(chr, r->fireend, rated(chr, 0.5f, 0.8f), 8.0f);
            endAt(chr, r->endframe);
        }
        // One more than maxshots marks the attack as finished, so the next animation end leads to
        // rest rather than to another shot.
        a.shotsfired = uint8_t(a.maxshots + 1);
    }

    // With maxshots 2, the end after shot one replays the window. The end after shot two finds 2
    // == 2, raises the count to 3 and plays the tail, and the end of the tail finds 3 > 2 and goes
    // to rest.
    if (chrlvAnimEnded(chr)) {
        if (a.anyautomatic || a.shotsfired > a.maxshots) {
            if (!chrlvAttackBreakOff(chr)) {
                if (a.attackflags & int32_t(ChrAttackFlag::PLAYER)) chrlvSetTargetToPlayer(chr);
                chrlvBackToRest(chr, 1);
                return;
            }
        } else if (a.shotsfired == a.maxshots) {
            ++a.shotsfired;
            chrlvAttackRestartShot(chr);
        } else if (a.singleshotfired) {
            a.singleshotfired = 0;
            replayShotWindow(chr);
        }
    }
    // The break-off may have changed the record.
    r = a.attackanim;

    if (!(a.attackflags & int32_t(ChrAttackFlag::HOLD_AIM))) {
        float until = r->turnuntil;
        // An aim-only animation may stop before turnuntil, and that frame would then never be
        // reached. With turnuntil 50 and an end frame of 40, the turn closes at 40.
        if (a.attackflags & int32_t(ChrAttackFlag::AIM_ONLY)) until = std::min(until, modelGetAnimEndFrame(chr->model));
        // A flipped model aims to its other side, so the offset is reflected: 0.3 becomes a full
        // circle less 0.3.
        const float offset = chr->model->flip ? kTwoPi - r->yawoffset : r->yawoffset;
        a.turning = uint8_t(chrlvSetSubroty(chr, a.turning, until, rated(chr, 1.0f, 1.6f), offset));
    }

    if (r->aimstart < f && f < r->aimend) chrlvUpdateAimendsideback(chr, r, a.firehand[1], a.firehand[0], 1.0f);
    else chrlvResetAimend(chr);

    bool requested[2] = {false, false};
    for (int32_t hand = 0; hand < 2; ++hand) {
        if (!a.firehand[hand]) continue;
        if (!a.handsingleshot[hand]) {
            if (f >= r->firestart && f < r->fireend) {
                chrlvToggleHiddenRelated(chr, hand, 1);
                requested[hand] = true;
                a.lastfire60 = g_GlobalTimer;
                if (isAction(chr, ChrAction::ATTACKROLL)) {
                    const float window = r->fireend - r->firestart;
                    if (window < float(kSlowMotionWindow)) {
                        // The slow part fills up a short window: 20 frames allow 60 - 40 = 20
                        // ticks at speed 0.1, and the rest plays at 0.5. Windows of 30 frames or
                        // more are not slowed.
                        if (float(a.slowmotime) < float(kSlowMotionTicks) - 2.0f * window) {
                            modelSetAnimSpeed(chr->model, kSlowMotion, 0.0f);
                            a.slowmotime += g_ClockTimer;
                        } else {
                            modelSetAnimSpeed(chr->model, 0.5f, 0.0f);
                        }
                    }
                }
            } else {
                chrlvToggleHiddenRelated(chr, hand, 0);
                // Restores the rated speed outside the firing frames, which also undoes the slow
                // motion.
                modelSetAnimSpeed(chr->model, rated(chr, 0.5f, 0.8f), 0.0f);
            }
            continue;
        }
        // A hand without a single-shot weapon (automatic, or not firing) never holds up the other's turn.
        const bool turn = a.nexthand == hand || !a.handsingleshot[1 - hand];
        // A negative shotstart means the record has no separate shot window, so any frame from
        // firestart on will do.
        const bool inWindow = r->shotstart >= 0.0f ? f >= r->shotstart && f <= r->shotend : f >= r->firestart;
        // singleshotfired is shared by both hands, so one window gives one shot in all. When hand
        // 0 fires, nexthand becomes 1 and hand 1 is held back until the window is replayed.
        if (!a.singleshotfired && turn && inWindow) {
            ++a.shotsfired;
            a.singleshotfired = 1;
            a.nexthand = uint8_t(a.nexthand ^ 1);
            a.lastfire60 = g_GlobalTimer;
            chrlvToggleHiddenRelated(chr, hand, 1);
            requested[hand] = true;
        }
    }
    hideUnrequested(chr, requested);
}

// A roll with rollfire set runs in two parts: records 4 to 7 play to their endframe, then a firing
// record from 8 to 19 takes over. The common tick follows in either case.
void chrlvTickAttackRoll(ChrRecord* chr) {
    AttackAction& a = chr->act_attack;
    const AttackAnimRecord* r = a.attackanim;
    if (!r || !chr->model) return;
    if (a.rollfire) {
        if (isRollRecord(r, 4, 7) && frameOf(chr) >= r->endframe) {
            int32_t next = int32_t(r - attack_roll_animation_table) + 4;
            // One firing hand moves 4 records on; two move 8 or 12 at random. From record 5 that
            // is 9, or else 13 or 17.
            if (a.firehand[0] && a.firehand[1]) next += (randomGetNext() & 1) ? 12 - 4 : 8 - 4;
            const AttackAnimRecord* n = &attack_roll_animation_table[next];
            const float merge = rollMergeTime(next);
            a.attackanim = n;
            // State 2 stops the step-by-step turning, because the root turn set below brings the
            // body round instead.
            a.turning = 2;
            chr->sleep = 0;
            const int32_t mirror = chr->model->flip;
            play(chr, uint32_t(n->animation), mirror, n->startframe, rated(chr, 0.5f, 0.8f), merge);
            // A single-shot attack stops after its shot. Others stop at shotstart if there is one,
            // and skipSingleShot then jumps over the shot on a later tick.
            const float end = a.singleshot ? (n->shotend >= 0.0f ? n->shotend : n->fireend)
                              : n->shotstart >= 0.0f ? n->shotstart
                                                     : n->endframe;
            if (end >= 0.0f) endAt(chr, end);
            // The body swings round to the new direction of fire over the merge.
            ModelNode* root = chr->model->header ? chr->model->header->root : nullptr;
            if (n->yawoffset != 0.0f && root) {
                if (auto* rw = static_cast<ModelRootRwData*>(modelGetNodeRwData(chr->model, root))) {
                    rw->turnLeft = merge;
                    // The rate spreads the whole offset over the merge: an offset of 0.6 over 24
                    // ticks is -0.025 each, or +0.025 when mirrored. rollMergeTime returns at
                    // least 16, so the division is sound.
                    rw->turnRate = (mirror ? n->yawoffset : -n->yawoffset) / merge;
                }
            }
        } else if (isRollRecord(r, 8, 19)) {
            skipSingleShot(chr);
        }
    }
    chrlvTickAttackCommon(chr);
}

// Moves records 2 and 3 into the closing part of record 1 and returns 1. Any other record returns
// 0 and the caller ends the attack itself. Since record 1 is outside the range, a second call
// returns 0 and the chr can come to rest.
int32_t chrlvAttackBreakOff(ChrRecord* chr) {
    AttackAction& a = chr->act_attack;
    if (!isRollRecord(a.attackanim, 2, 3)) return 0;
    const AttackAnimRecord* r1 = &attack_roll_animation_table[1];
    a.attackanim = r1;
    a.turning = 2;
    chr->sleep = 0;
    play(chr, uint32_t(r1->animation), chr->model ? chr->model->flip : 0, r1->fireend, rated(chr, 0.7f, 1.12f), 22.0f);
    if (r1->endframe >= 0.0f) endAt(chr, r1->endframe);
    return 1;
}

// Plays only the part after the shot, through to endframe. It leaves the shot counts alone, so
// callers adjust shotsfired themselves.
void chrlvAttackRestartShot(ChrRecord* chr) {
    const AttackAnimRecord* r = chr->act_attack.attackanim;
    if (!r) return;
    replay(chr, r->shotend > 0.0f ? r->shotend : r->fireend, rated(chr, 0.5f, 0.8f), 8.0f);
    endAt(chr, r->endframe);
}

// ---- ATTACKWALK ----

void chrlvTickAttackWalk(ChrRecord* chr) {
    AttackWalkAction& w = chr->act_attackwalk;
    PropRecord* player = get_curplayer_positiondata();
    if (!chr->model || !chr->prop) return;
    w.age60 += g_ClockTimer;
    chr->lastwalk60 = g_GlobalTimer;
    // The walk ends when it is blocked, when the last good move is more than 60 ticks old, or when
    // its time is up.
    if (chr->moveresult == 1 || chr->lastmoveok60 < g_GlobalTimer - kWalkBlockedTicks || w.age60 > w.maxage60) {
        const float n = chr->model->anim ? float(chr->model->anim->frameCount) : 0.0f;
        // Brings the stride to frame 0 or to the middle frame, whichever comes next. Of 31 frames,
        // frame 10 heads for 15 and frame 20 for 0.
        modelSetAnimSpeedToReachFrame(chr->model, frameOf(chr) > n / 2.0f ? 0.0f : std::floor(n / 2.0f), 16.0f);
        chrlvSetTargetToPlayer(chr);
        chrlvBackToRest(chr, 1);
        return;
    }
    // Each axis is tested by itself, so the stopping area is a square around the chr, and height
    // plays no part.
    if (player && std::fabs(player->pos.x - chr->prop->pos.x) < kWalkStopRange &&
        std::fabs(player->pos.z - chr->prop->pos.z) < kWalkStopRange) {
        chrlvSetTargetToPlayer(chr);
        chrlvBackToRest(chr, 1);
        return;
    }
    if (player) {
        // Records at odd places in the walk table count as running, so the table's order matters
        // here.
        const int32_t run = w.attackanim ? int32_t(w.attackanim - attack_walk_animation_table) & 1 : 0;
        // Once set, moving stays set for this tick code, so a later pause does not stop the
        // firing.
        if (chrlvApplySpeed(chr, &player->pos, run, &w.speed)) w.moving = 1;
    }
    bool fired[2] = {false, false};
    if (w.age60 <= kWalkAimAge) {
        chrlvResetAimend(chr);
    } else {
        chrlvUpdateAimendsideback(chr, w.attackanim, w.firehand[1], w.firehand[0], 1.0f);
        if (w.age60 > kWalkFireAge && w.moving) {
            for (int32_t hand = 0; hand < 2; ++hand) {
                if (!w.firehand[hand]) continue;
                const bool paced = w.handsingleshot[hand] || w.handlauncher[hand];
                if (!paced) {
                    fired[hand] = true;
                    continue;
                }
                const int32_t nh = w.nexthand & 1;
                // A hand fires on its turn, or out of turn when the hand due next is not paced and
                // so would never pass the turn on.
                const bool turn = nh == hand || !(w.handsingleshot[nh] || w.handlauncher[nh]);
                if (w.age60 <= w.nexttoggle || !turn) continue;
                fired[hand] = true;
                const int32_t other = 1 - hand;
                const bool otherPaced = w.firehand[other] && (w.handsingleshot[other] || w.handlauncher[other]);
                // The gap is halved when the other hand is paced too, which keeps each hand's own
                // rate. With two single-shot guns a shot at age 31 sets 51, so the other hand
                // waits until the age passes 51.
                w.nexttoggle = w.age60 + (w.handlauncher[hand] ? (otherPaced ? 90 : 180) : (otherPaced ? 20 : 40));
                w.nexthand = nh ^ 1;
            }
        }
    }
    // Both hands are set on every tick that gets this far, so a hand that did not fire is switched
    // off, including during the early ticks without aiming.
    for (int32_t hand = 0; hand < 2; ++hand) chrlvToggleHiddenRelated(chr, hand, fired[hand] ? 1 : 0);
}

// ---- THROWGRENADE ----

void chrlvTickThrowGrenade(ChrRecord* chr) {
    if (!chr->model) return;
    const float f = frameOf(chr);
    // A flipped throw animation uses the other arm, so the grenade is looked for in hand 1.
    PropRecord* grenade = chrGetEquippedWeaponProp(chr, chr->model->flip ? 1 : 0);
    auto* weapon = grenade ? static_cast<WeaponObject*>(grenade->record) : nullptr;
    if (weapon && f >= kThrowShow) weapon->base.flags &= ~CHR_GRENADE_HIDDEN_FLAG;
    // Written again on each tick while the hand still holds the weapon, so no fuse time is lost
    // before the release.
    if (weapon && f >= kThrowArm) weapon->timer = kThrowFuse;
    if (grenade && f >= kThrowRelease) {
        propobjSetDropped(grenade, 3);
        chr->hidden |= ChrHiddenFlag::DROP_HELD_ITEMS;
    }
    // State 1 is passed afresh and the result ignored, since the frame range itself bounds the
    // turn.
    if (f >= kThrowTurnFrom && f <= kThrowTurnUntil)
        chrlvSetSubroty(chr, 1, kThrowTurnUntil, rated(chr, 1.0f, 1.6f), 0.0f);
    if (chrlvAnimEnded(chr)) chrlvBackToRest(chr, 1);
}
