// chrlv_tick.cpp -- the action tick: sleep, the AI list, the current action's tick and the per-tick
// bits; the ticks of the simple actions, back to rest, and the scan that tells nearby chrs of a hit or
// a death.
#include <cmath>
#include <cstdio>

#include "game/anim/anim.h"
#include "game/chr/chrlv_local.h"
#include "game/lv/lv.h"
#include "game/math/gmath.h"
#include "game/model/model.h"
#include "game/music/music.h"
#include "game/obj/obj.h"
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "game/random/random.h"
#include "game/snd/snd.h"
#include "game/stan/stan.h"
#include "game/trace/trace.h"
#include "platform/env/switches.h"
#include "platform/log/log_budget.h"
#include "game/chr/chr_local.h"

// Runs one tick of a chr's behaviour. chrlvActionTick counts down the sleep, lets the AI list
// choose, and then calls the tick of whatever action the chr has by then. Most action ticks wait
// for chrlvAnimEnded and go back to rest; the die and argh ticks also run the observer scan, which
// leaves the victim's number with chrs that saw it. Such a mark lasts until the end of the
// observer's own next full tick, after its AI list has run. thud_index is shared by all dying
// chrs, so successive thuds step through the sounds.
int32_t thud_index;

namespace {

constexpr int32_t kAiChrOwner = 3;
constexpr int32_t kAiTickLines = 50, kAiTickLinesVerbose = 500;
constexpr int32_t kFadeTicks = 90;
constexpr int16_t kThudFirstSound = 123;
// The sounds are consecutive: indices 0 to 10 give 123 to 133.
constexpr int32_t kThudSounds = 11;
constexpr int16_t kAnimSound = 257;
constexpr float kAnimSoundFrame = 42.0f, kAnimSoundRange = 800.0f;
constexpr int32_t kObserversPerTick = 4;
constexpr float kObserverRangeSquared = 4000000.0f; // 2000 units
constexpr float kObserverFrontLimit = 1.7453293f;   // 100 degrees either side of the facing
// This is 260 degrees, the front limit mirrored. Bearings are folded into 0 to 360, so 30 degrees
// to the other side reads as 330 and still counts as in front.
constexpr float kObserverBackLimit = 4.537856f;
constexpr int32_t kObserverLineTypes = 0x113;

// Sized by HALVO_VERBOSE at every line.
LogBudget s_aiTickLines{LogArea::Game, "ai_tick", kAiTickLines};

void traceAiTick(const ChrRecord* chr, int32_t before) {
    if (!sw::HALVO_DEBUG.present()) return;
    s_aiTickLines.setLines(sw::HALVO_VERBOSE.on() ? kAiTickLinesVerbose : kAiTickLines);
    // Taken after the switch test, so a run without the debug switch spends none of the budget.
    if (!s_aiTickLines.take()) return;
    std::fprintf(stderr, "[AI_TICK] chr=%p action=%d->%d sleep=%d ailist=%p aioff=%d chrnum=%d\n",
                 static_cast<const void*>(chr), before, int32_t(chr->action), int32_t(chr->sleep),
                 static_cast<const void*>(chr->ailist), int32_t(chr->aioffset), int32_t(chr->chrnum));
    std::fflush(stderr);
}

// Plays a positioned sound of the effect bank at the chr.
void playAtChr(ChrRecord* chr, int16_t sound) {
    SoundHandle handle = sndPlaySfxTagged(g_musicSfxBufferPtr, sound, nullptr, __FILE__, __LINE__);
    if (chr->prop) chrobjSndCreatePostEventDefault(handle, &chr->prop->pos);
}

// What chrSawTargetRecently reads: when and where the player was.
void recordPlayer(ChrRecord* chr) {
    // The time is stamped even when there is no player prop; position and tile then keep their
    // older values.
    chr->lastseetarget60 = g_GlobalTimer;
    if (PropRecord* player = currentPlayerGetProp()) {
        chr->lastseetargetpos = player->pos;
        chr->lastseetargettile = player->floorTile;
    }
}

// Without a model the frame reads 0, which keeps the fixed frame thresholds of the ticks below
// from being reached.
float frameOf(const ChrRecord* chr) { return chr->model ? objecthandlerGetModelField28(chr->model) : 0.0f; }

} // namespace

// ---- Back to rest ----

void chrlvBackToRest(ChrRecord* chr, int32_t checkwall) {
    // KNEEL is the one action that rests on its knees; the others end in a stand.
    if (chr->action == uint8_t(ChrAction::KNEEL)) chrlvKneelingAnimationRelated(chr);
    else chrlvStartStandAction(chr, 16);
    // Written after the new action has started, because actions share their storage. Passing 0
    // leaves the flag as the start left it.
    if (checkwall) chr->act_stand.checkwall = 1;
}

// ---- The action tick ----

void chrlvActionTick(ChrRecord* chr) {
    const int32_t step = g_ClockTimer;
    // With no clock time passed nothing runs, and the marks cleared at the end of a tick are kept.
    if (step <= 0) return;
    if (chr->action == uint8_t(ChrAction::INIT)) {
        chr->chrflags |= ChrFlag::SNAP_TO_FLOOR;
        chrlvStartStandAction(chr, 0);
    }
    // Counted before the sleep test, so the timer of a sleeping chr goes on.
    if (chr->hidden & ChrHiddenFlag::TIMER_RUNNING) chr->timer60 += step;
    const int32_t sleep = int32_t(chr->sleep) - step;
    // With a step of 2, a sleep of 5 becomes 3 and the tick ends here, while a sleep of 1 gives -1
    // and the chr runs now. The flag makes it run whatever the sleep.
    if (sleep >= 0 && !(chr->chrflags & ChrFlag::CHRFLAG_TICK_WHEN_HIDDEN)) {
        chr->sleep = int8_t(sleep);
        return;
    }
    // Cleared before the AI list and the action tick, which may set a new sleep; the ANIM and
    // SURRENDER ticks look at it to see whether one is already set.
    chr->sleep = 0;
    const int32_t before = chr->action;
    ai(chr, kAiChrOwner);
    traceAiTick(chr, before);

    // The action is read again after the AI list, so an action started there gets its first tick
    // at once.
    switch (ChrAction(chr->action)) {
    case ChrAction::STAND: chrlvTickStand(chr); break;
    case ChrAction::KNEEL: chrlvTickKneel(chr); break;
    case ChrAction::ANIM: chrlvTickAnim(chr); break;
    case ChrAction::DIE: chrlvTickDie(chr); break;
    case ChrAction::DEAD: chrlvTickDead(chr); break;
    case ChrAction::ARGH: chrlvTickArgh(chr); break;
    case ChrAction::PREARGH: chrlvTickPreArgh(chr); break;
    case ChrAction::ATTACK: chrlvTickAttack(chr); break;
    case ChrAction::ATTACKWALK: chrlvTickAttackWalk(chr); break;
    case ChrAction::ATTACKROLL: chrlvTickAttackRoll(chr); break;
    case ChrAction::SIDESTEP: chrlvTickSidestep(chr); break;
    case ChrAction::JUMPOUT: chrlvTickJumpout(chr); break;
    case ChrAction::RUNPOS: chrlvTickRunPos(chr); break;
    case ChrAction::PATROL: chrlvTickPatrol(chr); break;
    case ChrAction::GOPOS: chrlvTickGoPos(chr); break;
    case ChrAction::SURRENDER: chrlvTickSurrender(chr); break;
    case ChrAction::SURPRISED: chrlvTickSurprised(chr); break;
    case ChrAction::STARTALARM: chrlvTickStartAlarm(chr); break;
    case ChrAction::THROWGRENADE: chrlvTickThrowGrenade(chr); break;
    case ChrAction::TEST: chrlvTickTest(chr); break;
    case ChrAction::TAVOINTRO: chrlvTickTavoIntro(chr); break;
    default: break;
    }

    // The trace has to come before the clearing below, which wipes what it reports. The marks use
    // -1 for none, so chr number 0 is a valid victim.
    if ((chr->chrflags & ChrFlag::NEAR_MISS) || (chr->hidden & ChrHiddenFlag::HEARD_TARGET) || chr->chrseeshot >= 0 ||
        chr->chrseedie >= 0)
        portTraceLatchChrReaction(chr);
    chr->chrflags &= ~ChrFlag::NEAR_MISS;
    // ACTIVE_LAST_FRAME is dropped only after the dispatch, because the magic travel step reads it
    // there.
    chr->hidden &= uint16_t(~(ChrHiddenFlag::HEARD_TARGET | ChrHiddenFlag::ACTIVE_LAST_FRAME));
    chr->chrseeshot = -1;
    chr->chrseedie = -1;
}

// ---- The simple actions ----

void chrlvTickAnim(ChrRecord* chr) {
    // With flag04 set the chr stays in ANIM after its animation has ended.
    if (chrlvAnimEnded(chr) && !chr->act_anim.flag04) chrlvBackToRest(chr, 0);
    if (chrlvModelPlays(chr, CHR_ANIM_WITH_SOUND) && frameOf(chr) >= kAnimSoundFrame &&
        !(chr->chrflags & ChrFlag::ANIM_SOUND_PLAYED)) {
        if (g_StageFramesRun % 2 == 0 && chrGetDistanceToTavo(chr) < kAnimSoundRange) playAtChr(chr, kAnimSound);
        // Set whether or not the sound played, so there is one chance per setting of the flag: a
        // chr 900 units away on that tick stays silent even if the player comes closer.
        chr->chrflags |= ChrFlag::ANIM_SOUND_PLAYED;
    }
    // A chr back at rest has left ANIM and its flags with it.
    if (chr->action == uint8_t(ChrAction::ANIM) && chr->sleep <= 0 && chr->act_anim.flag10)
        chr->sleep = int8_t(14 + randomGetNext() % 5);
}

void chrlvTickDie(ChrRecord* chr) {
    DieAction& d = chr->act_die;
    const float frame = frameOf(chr);
    for (float* thud : {&d.thudframe1, &d.thudframe2}) {
        // A negative frame marks a thud that is already played or not wanted.
        if (*thud < 0.0f || frame < *thud) continue;
        playAtChr(chr, int16_t(kThudFirstSound + thud_index));
        *thud = -1.0f;
        thud_index = (thud_index + 1) % kThudSounds;
    }
    if (chrlvAnimEnded(chr)) {
        if (chrlvModelPlays(chr, CHR_ANIM_FALL_FORWARD)) {
            // The forward fall goes on lying down; the scan waits for the next tick.
            if (AnimHeader* fall = chrlvAnim(CHR_ANIM_FALL_DOWN)) {
                // For a fall of 120 frames this is 120 - 1 - 50 = 69, the frames from the start at
                // 50 to the last one.
                const float merge = float(fall->frameCount) - 1.0f - 50.0f;
                modelSetAnimation(chr->model, fall, objecthandlerGetModelGunhand(chr->model) ? 0 : 1, 50.0f, 0.3f,
                                  merge);
                modelSetAnimSpeed(chr->model, 0.5f, merge);
            }
            return;
        }
        if (chr->action != uint8_t(ChrAction::DEAD)) {
            chrlvResetAim(chr);
            // The -1 tells chrlvTickDead that this is its first tick.
            chr->act_dead.fadecount = -1;
            chr->action = uint8_t(ChrAction::DEAD);
            chr->sleep = 0;
        }
    }
    chrlvIterateGuardSeeShotDie(chr, 1);
}

void chrlvTickDead(ChrRecord* chr) {
    int32_t& count = chr->act_dead.fadecount;
    // The first dead tick only moves the count to 0; fading begins on the next one.
    if (count < 0) {
        count = 0;
        return;
    }
    count += g_ClockTimer;
    // At a count of 30 the alpha is 60 * 255 / 90 = 170. From 90 on the chr is flagged for removal
    // instead, which keeps the alpha from going below zero.
    if (count >= kFadeTicks) chr->hidden |= ChrHiddenFlag::REMOVE;
    else chr->fadealpha = uint8_t((kFadeTicks - count) * 255 / kFadeTicks);
}

void chrlvTickArgh(ChrRecord* chr) {
    if (chrlvAnimEnded(chr)) {
        // Once the reaction ends the chr knows where the player is, whether or not it saw them.
        recordPlayer(chr);
        if (chrlvModelPlays(chr, CHR_ANIM_FALL_FORWARD)) chrlvStartStandAction(chr, 26);
        else chrlvBackToRest(chr, 0);
        chr->act_stand.checkwall = 1;
    }
    chrlvIterateGuardSeeShotDie(chr, 0);
}

void chrlvTickPreArgh(ChrRecord* chr) {
    if (!chrlvAnimEnded(chr)) return;
    // The reaction starts a new action over the stored hit, so it takes a copy.
    const PreArghAction hit = chr->act_preargh;
    triggered_on_shot_hit(chr, &hit.direction, hit.angle, hit.hitpart, hit.item);
}

void chrlvTickSidestep(ChrRecord* chr) {
    if (!chrlvAnimEnded(chr)) return;
    recordPlayer(chr);
    chrlvStartStandCheckWall(chr, 10);
}

void chrlvTickJumpout(ChrRecord* chr) {
    if (!chrlvAnimEnded(chr)) return;
    recordPlayer(chr);
    chrlvBackToRest(chr, 1);
}

void chrlvTickSurrender(ChrRecord* chr) {
    if (chr->sleep > 0) return;
    // Set before the early returns, so the space behind is checked at most once per sleep.
    chr->sleep = 16;
    if (!chrlvModelPlays(chr, CHR_ANIM_BACK_AWAY) || frameOf(chr) < 80.0f || !chr->prop) return;
    const float yaw = getsubroty(chr->model);
    // The facing is (sin yaw, cos yaw) in x and z, so its negation points backwards: at yaw 0 the
    // tested point lies 20 units lower in z.
    const Coord3d back = {-std::sin(yaw), 0.0f, -std::cos(yaw)};
    const Coord3d point = {chr->prop->pos.x + 20.0f * back.x, chr->prop->pos.y, chr->prop->pos.z + 20.0f * back.z};
    if (chrlvCorridorClearToPos(chr->prop, &point, &back)) return;
    // Backed into something: stay in place with the hands up.
    const int32_t mirror = int32_t(randomGetNext() & 1);
    if (AnimHeader* anim = chrlvAnim(CHR_ANIM_SURPRISED)) {
        // Once this plays, the BACK_AWAY test above fails, so later ticks do not restart it.
        modelSetAnimation(chr->model, anim, mirror, 30.0f, 0.5f, 16.0f);
        modelSetAnimLooping(chr->model, 30.0f, 16.0f);
    }
}

void chrlvTickSurprised(ChrRecord* chr) {
    if (!chrlvAnimEnded(chr)) return;
    if (chrlvModelPlays(chr, CHR_ANIM_SURPRISED) || chrlvModelPlays(chr, CHR_ANIM_SPOT)) chrlvStartStandAction(chr, 26);
    else chrlvBackToRest(chr, 0);
    // Set here for both branches, since the first does not pass through chrlvBackToRest with its
    // checkwall argument.
    chr->act_stand.checkwall = 1;
}

void chrlvTickStartAlarm(ChrRecord* chr) {
    // A chr stopped before frame 60 raises no alarm; from there on the call repeats each tick
    // until the action ends.
    if (frameOf(chr) >= 60.0f) alarmActivate();
    if (chrlvAnimEnded(chr)) chrlvBackToRest(chr, 1);
}

void chrlvTickTest(ChrRecord* chr) {
    if (chrlvAnimEnded(chr)) chrlvBackToRest(chr, 0);
}

void chrlvTickTavoIntro(ChrRecord* chr) {
    if (!chrlvAnimEnded(chr)) return;
    // The intro plays in two parts. When the first ends before frame 86, it is started again from
    // 86 with its end at 131; when that ends, the frame is past 86 and the chr goes to rest.
    if (frameOf(chr) < 86.0f) {
        if (AnimHeader* anim = chrlvAnim(CHR_ANIM_INTRO)) {
            modelSetAnimation(chr->model, anim, 0, 86.0f, modelGetAnimSpeed(chr->model), 24.0f);
            modelSetAnimEndFrame(chr->model, 131.0f);
        }
        return;
    }
    chrlvBackToRest(chr, 0);
}

void chrlvTickTavoDieRemoved(ChrRecord*) {}

// ---- Observers of a hit or a death ----

void chrlvIterateGuardSeeShotDie(ChrRecord* victim, int32_t died) {
    // The cursor lives in the action's own storage. When chrlvTickDie has just changed the action
    // to DEAD, or argh has gone back to rest, there is no cursor, so that scan starts at slot 0
    // and its place is not kept.
    int32_t* resume = victim->action == uint8_t(ChrAction::DIE)    ? &victim->act_die.observer
                      : victim->action == uint8_t(ChrAction::ARGH) ? &victim->act_argh.observer
                                                                   : nullptr;
    int32_t i = resume ? *resume : 0;
    // A cursor at the end means that every slot has had its turn for this hit or death.
    if (i >= g_NumChrSlots || !victim->prop) return;
    const Coord3d& v = victim->prop->pos;
    for (int32_t counted = 0; i < g_NumChrSlots && counted < kObserversPerTick; ++i) {
        ChrRecord* o = &g_ChrSlots[i];
        if (!o->model || !o->prop) continue;
        const Coord3d& p = o->prop->pos;
        const float dx = v.x - p.x, dy = v.y - p.y, dz = v.z - p.z;
        if (dx * dx + dy * dy + dz * dz >= kObserverRangeSquared) continue;
        // Chrs in range use up the limit even when they face away, while empty or distant slots
        // cost nothing, so at most four line tests run per call.
        ++counted;
        float d = gmath::atan2f(dx, dz) - getsubroty(o->model);
        // A bearing of 0.2 with a yaw of 6.0 gives -5.8, folded to about 0.48, which is in front.
        if (d < 0.0f) d += gmath::kTwoPi;
        if (d >= kObserverFrontLimit && d <= kObserverBackLimit) continue;
        // Paired with the call at the end of the loop body; nothing in between may leave the body
        // early.
        chrSetMoving(o, 0);
        StanTile* tile = o->prop->floorTile;
        const float eye = o->height - 20.0f;
        // The walk starts on the observer's floor tile and must end on the victim's own, so a
        // clear line that ends on another floor at the same x and z does not count.
        if (stanTestLineUnobstructed(&tile, p.x, p.z, v.x, v.z, kObserverLineTypes, eye, eye, 0.0f, 1.0f) &&
            tile == victim->prop->floorTile) {
            if (died) o->chrseedie = victim->chrnum;
            else o->chrseeshot = victim->chrnum;
        }
        chrSetMoving(o, 1);
    }
    // The loop has already stepped past the last slot looked at, so the next tick goes on with a
    // new one.
    if (resume) *resume = i;
}
