// thead.cpp -- head bob and gait: the invisible gait model each player walks with, the smoothed head
// position, look and up it gives the view, the idle roll at rest and the guard that resets or drops a
// gait model whose state went bad.
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "game/anim/anim.h"
#include "game/lv/lv.h"
#include "game/model/model.h"
#include "game/player/player.h"
#include "game/player/player_local.h"
#include "game/ramrom/ramrom.h"
#include "game/random/random.h"
#include "platform/config/config.h"
#include "platform/env/switches.h"
#include "platform/log/log_budget.h"

namespace {

// Plays a walking model that is not drawn and turns its root and head matrices into the view's
// head position, look and up vectors. Functions that drive the model first call
// theadNativeEnsurePlayerGaitModel, which repairs or drops it. theadAdjustAnimation picks gait and
// speed, theadUpdate advances the model, and the results pass through decaying sums kept on the
// player record. At zero speed, random idle targets replace the head's look and up. Everything
// works on g_CurrentPlayer, so the right player must be current before a call.
constexpr float kHeadAnimSpeed = 0.5f;
constexpr float kGaitMergeTime = 12.0f;
constexpr float kUnusableStandHeight = 162.0f;
constexpr float kRootSwingLimit = 4.0f;
// The two must add up to 1: a constant target settles at target / 0.07 in the accumulator, and the
// gain scales that back to the target.
constexpr float kPosKeep = 0.93f, kPosGain = 0.07f;
constexpr float kDampStill = 0.99f, kDampStride = 0.93f, kDampDeath = 0.85f;
constexpr int32_t kSteadyStrideTicks = 60;
constexpr float kFrameLimit = 1000000.0f;
constexpr int32_t kMaxAnimFrames = 10000;
// An animation header must lie whole inside the table.
constexpr uint32_t kAnimOffsetLimit = 65471u < ANIM_TABLE_BYTES - sizeof(AnimHeader)
                                          ? 65471u
                                          : uint32_t(ANIM_TABLE_BYTES - sizeof(AnimHeader));

const Coord3d initialHeadPosition = {0.0f, 0.0f, 0.0f};
const Coord3d headLookDirection = {0.0f, 0.0f, 1.0f};
const Coord3d headUpDirection = {0.0f, 1.0f, 0.0f};
const ModelRenderContext headModelRenderData = {};

int32_t s_pcRamromDeferredTheadIdleRollCount = 0;
LogBudget s_resetLines(LogArea::Game, "THEAD_RESET_GAIT", 20);
LogBudget s_updateDebugLines(LogArea::Game, "THEADM", 3);
// The poison switch acts once a run; the game's reset re-arms it with the log budgets.
LogBudget s_poisonOnce(LogArea::Game, "THEAD_DIAG_POISON_GAIT", 1);

bool debugOn() { return sw::HALVO_DEBUG.present(); }

bool finite(float v) { return std::isfinite(v); }
// NaN and infinities fail here, so callers need no separate finite test.
bool within(float v, float lo, float hi) { return finite(v) && v >= lo && v <= hi; }
bool finite3(const Coord3d& v) { return finite(v.x) && finite(v.y) && finite(v.z); }

float clampf(float v, float lo, float hi) { return v < lo ? lo : v > hi ? hi : v; }

const TavoMoveAnimation* gaitEntry(int32_t gait) {
    return gait == 0 || gait == 1 ? &g_TavoMoveAnimationSetup[gait] : nullptr;
}

// Yields null without a loaded table or when the header would run past its end, so callers must
// test the result.
AnimHeader* tableAnim(uint32_t offset) {
    return ptr_animation_table && offset <= kAnimOffsetLimit ? reinterpret_cast<AnimHeader*>(ptr_animation_table + offset)
                                                            : nullptr;
}

bool animInTable(const AnimHeader* anim) {
    const uint8_t* table = ptr_animation_table;
    const uint8_t* at = reinterpret_cast<const uint8_t*>(anim);
    return table && anim && at >= table && uint64_t(at - table) <= kAnimOffsetLimit;
}

// One of the matrix's axes, made unit length (the gait model is drawn scaled); the rest vector when
// the axis is degenerate.
Coord3d unitAxis(const Mtxf& m, int row, const Coord3d& rest) {
    const Coord3d v = {m.m[row][0], m.m[row][1], m.m[row][2]};
    const float len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // A collapsed or non-finite axis would otherwise be divided by nearly zero and spread through
    // the smoothing sums.
    if (!finite(len) || len < 1e-6f) return rest;
    return Coord3d{v.x / len, v.y / len, v.z / len};
}

Coord3d lerp(const Coord3d& a, const Coord3d& b, float t) {
    return Coord3d{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
}

void scaleInPlace(Coord3d& v, float k) {
    v.x *= k;
    v.y *= k;
    v.z *= k;
}

// A negative timer counts as no ticks, so the smoothing loops do nothing and the accumulators
// hold.
int32_t tickCount() { return g_ClockTimer > 0 ? g_ClockTimer : 0; }

// Steps once per elapsed tick, so the smoothing follows game ticks and not the number of frames
// drawn.
void theadUpdatePos(PlayerRecord* r, const Coord3d& target) {
    if (r->headPosReset) {
        // Seeds y with its settled value so the head starts at the target height: 160 / 0.07
        // scales back to 160. From zero it would climb up from the floor.
        r->headPosAcc = Coord3d{0.0f, target.y / kPosGain, 0.0f};
        r->headPosReset = 0;
    }
    Coord3d& acc = r->headPosAcc;
    for (int32_t i = 0, n = tickCount(); i < n; ++i) {
        acc.x = acc.x * kPosKeep + target.x;
        acc.y = acc.y * kPosKeep + target.y;
        acc.z = acc.z * kPosKeep + target.z;
    }
    r->headPos = Coord3d{acc.x * kPosGain, acc.y * kPosGain, acc.z * kPosGain};
}

// Same scheme as theadUpdatePos, with 1 - d as the gain. The damping must be below 1, or the reset
// divides by zero. The resulting vectors are not renormalised here.
void theadUpdateRot(PlayerRecord* r, const Coord3d& look, const Coord3d& up) {
    const float d = r->headRotDamp;
    if (r->headRotReset) {
        r->headLookAcc = look;
        r->headUpAcc = up;
        scaleInPlace(r->headLookAcc, 1.0f / (1.0f - d));
        scaleInPlace(r->headUpAcc, 1.0f / (1.0f - d));
        r->headRotReset = 0;
    }
    Coord3d& la = r->headLookAcc;
    Coord3d& ua = r->headUpAcc;
    for (int32_t i = 0, n = tickCount(); i < n; ++i) {
        la = Coord3d{la.x * d + look.x, la.y * d + look.y, la.z * d + look.z};
        ua = Coord3d{ua.x * d + up.x, ua.y * d + up.y, ua.z * d + up.z};
    }
    r->headLook = Coord3d{la.x * (1.0f - d), la.y * (1.0f - d), la.z * (1.0f - d)};
    r->headUp = Coord3d{ua.x * (1.0f - d), ua.y * (1.0f - d), ua.z * (1.0f - d)};
}

// The second animation and the blend are what a bad merge leaves behind; the speed ramp likewise.
void clearBlendState(ModelInstance* m) {
    m->mergeAnim = nullptr;
    m->mergeFrame = m->mergeFrac = 0.0f;
    m->mergeFrameA = m->mergeFrameB = 0;
    m->mergeWeight = m->mergeTime = m->mergeElapsed = 0.0f;
    m->speedTarget = m->speedStart = m->speedRampTicks = m->speedRampElapsed = 0.0f;
    m->playSpeedRampTicks = m->playSpeedRampElapsed = 0.0f;
}

bool modelPlacedWell(const ModelInstance* m) {
    const int32_t player = get_cur_playernum();
    // The ownership test comes before the other fields are looked at, so a pointer to something
    // other than this player's gait instance is turned away first.
    if (!lvIsPlayerGaitInstance(player, m)) return false;
    if (m->header != &player_gait_object_header || !player_gait_object_header.root) return false;
    if (!lvIsPlayerGaitRwData(player, m->rwData)) return false;
    if (!(finite(m->scale) && m->scale > 0.0f && m->scale <= 100.0f)) return false;
    if (!finite(m->animTransScale) || !finite(m->playSpeedStart)) return false;
    if (m->attachedNode && !m->attachedTo) return false;
    return true;
}

void poisonOnceForDiagnostics(ModelInstance* m) {
    if (!sw::HALVO_DIAG_POISON_THEAD_FRAME.on() || !lvIsPlayerGaitInstance(get_cur_playernum(), m)) return;
    // Taken only after the switch and the instance have passed, so a run without the switch does
    // not use up the single shot. The frame written lies far outside the accepted range, which
    // makes the next state check fail and exercises the reset.
    if (!s_poisonOnce.take()) return;
    m->frame = -1.0e30f;
    m->mergeFrame = -1.0e30f;
    std::fprintf(stderr, "[THEAD_DIAG_POISON_GAIT] model=%p frame=%.3f frame2=%.3f\n", static_cast<void*>(m),
                 double(m->frame), double(m->mergeFrame));
}

void dropModel(PlayerRecord* r) { r->gaitModel = nullptr; }

// Puts the gait back at its loop frame, keeping a sane speed.
void resetGait(PlayerRecord* r, ModelInstance* m) {
    const float kept = within(m->speed, -20.0f, 20.0f) ? m->speed : 0.0f;
    // Any mode other than running, the death animation's -1 included, restarts as gait 0.
    const int32_t gait = r->gaitMode == 1 ? 1 : 0;
    const TavoMoveAnimation& g = g_TavoMoveAnimationSetup[gait];
    // Cleared before the new animation is set with merge time 0, so nothing of the bad state is
    // blended into it.
    clearBlendState(m);
    if (AnimHeader* anim = tableAnim(g.anim)) modelSetAnimation(m, anim, r->gaitFlip, g.startFrame, kHeadAnimSpeed, 0.0f);
    modelSetAnimLooping(m, g.startFrame, 0.0f);
    modelSetAnimEndFrame(m, g.endFrame);
    modelSetAnimFlipFunction(m, theadFlipAnimation);
    modelSetAnimPlaySpeed(m, 1.0f, 0.0f);
    // Comes after modelSetAnimation, which was given the default speed, so that the kept speed is
    // the one that stays.
    modelSetAnimSpeed(m, kept, 0.0f);
    r->gaitMode = gait;
    r->gaitFrame = g.startFrame;
}

// The gait's current frame with the clamp rule, or the loop frame; stores it on the current player.
float currentMoveAnimFrame(int32_t gait, const ModelInstance* model) {
    // Prefers the stored frame when it lies inside the gait's range, then the model's frame, then
    // the loop start. With a range of 10 to 40, a stored 55 and a model frame of 42, the answer is
    // 40 with the clamp and 42 without.
    const TavoMoveAnimation* g = gaitEntry(gait);
    if (!g) return 0.0f;
    PlayerRecord* r = g_CurrentPlayer;
    const float loop = g->startFrame, end = g->endFrame;
    float f;
    if (r && within(r->gaitFrame, -kFrameLimit, kFrameLimit) && r->gaitFrame >= loop && r->gaitFrame <= end)
        f = r->gaitFrame;
    else if (model && finite(model->frame))
        f = model->frame;
    else
        f = loop;
    if (theadGaitClampEnabled()) f = clampf(f, loop, end);
    if (!(loop < end)) f = loop;
    if (r) r->gaitFrame = f;
    return f;
}

// No second animation means there is nothing to check. Otherwise the pointer must lie in the table
// before its frame count is read.
bool mergeStateUsable(const ModelInstance* m) {
    if (!m->mergeAnim) return true;
    if (!animInTable(m->mergeAnim)) return false;
    const int32_t n = m->mergeAnim->frameCount;
    if (n < 1 || n > kMaxAnimFrames) return false;
    return within(m->mergeFrame, -1.0f, float(n)) && within(m->mergeFrac, -0.01f, 1.01f) && m->mergeFrameA >= 0 &&
           m->mergeFrameA < n && m->mergeFrameB >= 0 && m->mergeFrameB < n;
}

} // namespace

// The switch's number decides when it is given, and text that is not a number reads as 0, which is
// off. Without the switch the clamp is on unless the faithful simulation runs.
int32_t theadGaitClampEnabled() {
    const char* v = sw::HALVO_TAVOHEAD_GAIT_CLAMP.text();
    if (!v) return g_pcFaithfulSim ? 0 : 1;
    return std::atoi(v) != 0 ? 1 : 0;
}

// Called back by the model code, it flips the current player's side, not that of the model passed
// in. The new value is used when the next gait animation is set.
void theadFlipAnimation(ModelInstance*) {
    if (PlayerRecord* r = g_CurrentPlayer) r->gaitFlip = r->gaitFlip ? 0 : 1;
}

// Fills one of two target slots, then switches slots, so the sign alternates: with u3 = 0.5, slot
// 0 gets a look y of -0.005 and slot 1 gets 0.005. Each roll takes four random numbers in a fixed
// order; adding or reordering draws shifts the sequence for everything else using the generator.
void theadUpdateIdleRoll() {
    PlayerRecord* r = g_CurrentPlayer;
    if (!r) return;
    constexpr float kToUnit = 1.0f / 4294967296.0f;
    const float u1 = float(randomGetNext()) * kToUnit;
    const float u2 = float(randomGetNext()) * kToUnit;
    const float u3 = float(randomGetNext()) * kToUnit;
    const float u4 = float(randomGetNext()) * kToUnit;
    const int32_t k = r->idleRollSlot == 1 ? 1 : 0;
    const float sign = k == 1 ? 1.0f : -1.0f;
    r->idleLookTargets[k] = Coord3d{(u1 - 0.5f) * 0.02f, sign * 0.01f * u3, 1.0f};
    r->idleUpTargets[k] = Coord3d{(u2 - 0.5f) * 0.02f, 1.0f, -sign * 0.01f * u4};
    r->idleRollSlot = 1 - k;
}

// A result of 1 means the roll was only counted, and its random draws wait for
// pcTheadRunDeferredRamromFirstBlockIdleRoll.
int32_t pcTheadDeferRamromFirstBlockIdleRoll() {
    if (!pcRamromShouldDeferFirstBlockRngConsumers()) return 0;
    ++s_pcRamromDeferredTheadIdleRollCount;
    return 1;
}

void pcTheadRunDeferredRamromFirstBlockIdleRoll() {
    // The count is not kept per player: all waiting rolls go to whoever is current when this runs.
    const int32_t count = s_pcRamromDeferredTheadIdleRollCount;
    s_pcRamromDeferredTheadIdleRollCount = 0;
    for (int32_t i = 0; i < count; ++i) theadUpdateIdleRoll();
}

// Rescales the sums so that a change of damping does not make the view jump. From 0.99 to 0.93, k
// is 0.01 / 0.07, so a sum of 100 becomes 14.29 and still yields 1 after the new gain. A damping
// of 1 or more is refused because the gain would vanish.
void theadSetdamp(float damp) {
    PlayerRecord* r = g_CurrentPlayer;
    if (!r || damp == r->headRotDamp || !(damp < 1.0f) || !finite(damp)) return;
    const float k = (1.0f - r->headRotDamp) / (1.0f - damp);
    scaleInPlace(r->headLookAcc, k);
    scaleInPlace(r->headUpAcc, k);
    r->headRotDamp = damp;
}

// The table test must come first because the frame count is read through the animation pointer.
// For 30 frames, the frame may run from -1 to 30, but frameA and frameB must be 0 to 29, as they
// are whole frame indices.
int32_t theadNativePlayerGaitFrameStateUsable(const ModelInstance* m) {
    if (!m || !animInTable(m->anim)) return 0;
    for (float v : {m->frame, m->frac, m->endFrame, m->speed, m->speedTarget, m->speedStart, m->speedRampTicks,
                    m->speedRampElapsed, m->loopFrame, m->loopMerge, m->playSpeed, m->playSpeedTarget, m->mergeTime,
                    m->mergeWeight})
        if (!finite(v)) return 0;
    const int32_t n = m->anim->frameCount;
    if (n < 1 || n > kMaxAnimFrames) return 0;
    const float nf = float(n);
    if (!within(m->frame, -1.0f, nf) || !within(m->frac, -0.01f, 1.01f)) return 0;
    if (m->frameA < 0 || m->frameA >= n || m->frameB < 0 || m->frameB >= n) return 0;
    if (!within(m->speed, -20.0f, 20.0f)) return 0;
    if (!(m->playSpeed > 0.0f && m->playSpeed <= 10.0f && m->playSpeedTarget > 0.0f && m->playSpeedTarget <= 10.0f))
        return 0;
    if (!within(m->loopFrame, -1.0f, nf) || !within(m->mergeTime, 0.0f, 120.0f) || !within(m->endFrame, -1.0f, nf))
        return 0;
    return mergeStateUsable(m) ? 1 : 0;
}

// Returns 1 only with a model that passed both the placement and the frame checks. A model that
// fails placement is dropped at once, while bad frame state gets one reset and a second test.
// After a drop, calls answer 0 until gaitModel is set again.
int32_t theadNativeEnsurePlayerGaitModel(const char* reason) {
    PlayerRecord* r = g_CurrentPlayer;
    if (!r || !r->gaitModel) return 0;
    ModelInstance* m = r->gaitModel;
    if (!modelPlacedWell(m)) {
        if (debugOn())
            std::fprintf(stderr, "[HLVDBG] THEAD_INVALID_MODEL reason=%s model=%p\n", reason, static_cast<void*>(m));
        dropModel(r);
        return 0;
    }
    poisonOnceForDiagnostics(m);
    if (r->gaitMode < -1 || r->gaitMode > 1) r->gaitMode = 0;
    if (theadNativePlayerGaitFrameStateUsable(m)) {
        // Called for its side effect, which is refreshing the player's stored gait frame. Mode -1
        // has no gait entry and is skipped.
        if (r->gaitMode >= 0) currentMoveAnimFrame(r->gaitMode, m);
        return 1;
    }
    if (ptr_animation_table) resetGait(r, m);
    if (theadNativePlayerGaitFrameStateUsable(m)) {
        if (s_resetLines.take())
            std::fprintf(stderr, "[THEAD_RESET_GAIT] reason=%s model=%p headanim=%d speed=%.3f\n", reason,
                         static_cast<void*>(m), r->gaitMode, double(m->speed));
        return 1;
    }
    if (debugOn())
        std::fprintf(stderr,
                     "[HLVDBG] THEAD_INVALID_FRAME_STATE reason=%s model=%p frame=%.3f frame2=%.3f speed=%.3f "
                     "playspeed=%.3f\n",
                     reason, static_cast<void*>(m), double(m->frame), double(m->mergeFrame), double(m->speed),
                     double(m->playSpeed));
    dropModel(r);
    return 0;
}

float theadNativeCurrentMoveAnimFrame(int32_t gait, const ModelInstance* model) {
    return currentMoveAnimFrame(gait, model);
}

// Picks the gait by distance: with speeds 2 and 4 and both bobB values 1, a gaitSpeed of 0.4 gives
// x = 1.6, which walks at 1.6 / 2 * 0.5 = 0.4, while 0.8 gives 3.2, which runs at 3.2 / 4 * 0.5 =
// 0.4. Beyond the running limit, gait and speed stay as they were.
void theadAdjustAnimation(float gaitSpeed) {
    PlayerRecord* r = g_CurrentPlayer;
    if (!theadNativeEnsurePlayerGaitModel("adjust")) return;
    ModelInstance* m = r->gaitModel;
    const TavoMoveAnimation& walk = g_TavoMoveAnimationSetup[0];
    const TavoMoveAnimation& run = g_TavoMoveAnimationSetup[1];
    const float w = walk.speed, rs = run.speed;
    const float x = gaitSpeed * rs;
    int32_t gait;
    float divisor;
    if (x <= walk.bobB * w) {
        gait = 0;
        divisor = w;
    } else if (x <= run.bobB * rs) {
        gait = 1;
        divisor = rs;
    } else {
        return;
    }
    if (gait != r->gaitMode) {
        const TavoMoveAnimation& to = g_TavoMoveAnimationSetup[gait];
        float start = to.startFrame;
        if (r->gaitMode == -1) {
            start = 0.0f;
        } else if (const TavoMoveAnimation* from = gaitEntry(r->gaitMode)) {
            const float cur = currentMoveAnimFrame(r->gaitMode, m);
            // Keeps the stride's phase across the change: frame 25 of a 10 to 40 gait is halfway,
            // so a 0 to 20 gait starts at 10. An empty source range gives a non-finite result and
            // falls back to the start frame.
            const float mapped = to.startFrame + (cur - from->startFrame) / (from->endFrame - from->startFrame) *
                                                     (to.endFrame - to.startFrame);
            start = finite(mapped) && to.endFrame > to.startFrame ? mapped : to.startFrame;
            if (theadGaitClampEnabled()) start = clampf(start, to.startFrame, to.endFrame);
        }
        if (AnimHeader* anim = tableAnim(to.anim)) {
            modelSetAnimation(m, anim, r->gaitFlip, start, kHeadAnimSpeed, kGaitMergeTime);
            modelSetAnimLooping(m, to.startFrame, 0.0f);
            modelSetAnimEndFrame(m, to.endFrame);
            modelSetAnimFlipFunction(m, theadFlipAnimation);
        }
        r->gaitMode = gait;
        r->gaitFrame = start;
    }
    // A gait whose distance per frame is unknown plays at rest rather than at an infinite speed.
    const float speed = x / divisor * kHeadAnimSpeed;
    modelSetAnimSpeed(m, finite(speed) ? speed : 0.0f, 0.0f);
}

// Mode -1 takes the model out of the gait table, so theadUpdate uses the animation's motion at
// full strength. The animation must lie in the animation table, or the next check resets the
// player to gait 0.
void theadStartDeathAnimation(AnimHeader* anim, uint32_t flip, float startFrame, float speed) {
    PlayerRecord* r = g_CurrentPlayer;
    if (!theadNativeEnsurePlayerGaitModel("death")) return;
    modelSetAnimation(r->gaitModel, anim, int32_t(flip), startFrame, speed * kHeadAnimSpeed, kGaitMergeTime);
    r->gaitMode = -1;
}

void theadSetSpeed(float speed) {
    PlayerRecord* r = g_CurrentPlayer;
    if (!theadNativeEnsurePlayerGaitModel("speed")) return;
    modelSetAnimSpeed(r->gaitModel, speed * kHeadAnimSpeed, 0.0f);
}

// Answers the faster of two rates, the breathing rate and gait cycles per frame. With breathing 0
// the first is 0.0042; a speed of 0.5 over a 30-frame gait gives 0.0167, so the stride wins. The
// death animation gives 0.
float theadGetBreathingValue() {
    PlayerRecord* r = g_CurrentPlayer;
    if (!r || r->gaitMode == -1) return 0.0f;
    const float b = 0.0125f * r->breathing + 0.004166667f;
    if (!theadNativeEnsurePlayerGaitModel("breathing")) return b;
    const float s = modelGetAnimSpeed(r->gaitModel);
    const TavoMoveAnimation* g = gaitEntry(r->gaitMode);
    if (!(s > 0.0f) || !g || !(g->endFrame > g->startFrame)) return b;
    const float v = s / (g->endFrame - g->startFrame);
    return v > b ? v : b;
}

void theadUpdate(float forwardRatio, float sideways) {
    PlayerRecord* r = g_CurrentPlayer;
    if (!r) return;
    if (!theadNativeEnsurePlayerGaitModel("update")) {
        // Without a model the head is held at standing height, and the look and up vectors keep
        // their last values.
        const float h = finite(r->standHeight) && r->standHeight > 1.0f ? r->standHeight : kUnusableStandHeight;
        theadUpdatePos(r, Coord3d{0.0f, h, 0.0f});
        theadUpdateIdleRoll();
        return;
    }
    ModelInstance* m = r->gaitModel;
    const int32_t ticks = tickCount();
    const float dt = g_GlobalTimerDelta;

    const float s = modelGetAbsAnimSpeed(m);
    if (r->gaitMode == 0) {
        // Slow steps bob less: the amplitude rises from 0.4 at speed 0.1 to 1 at 0.7, so speed 0.4
        // gives 0.7.
        const float a = s > 0.7f ? 1.0f : s > 0.1f ? (s - 0.1f) * 0.6000000238f / 0.5999999642f + 0.4f : 0.4f;
        r->gaitPosAmp = r->gaitRotAmp = a;
    } else if (r->gaitMode == 1) {
        r->gaitPosAmp = 0.9f;
        r->gaitRotAmp = 0.5f;
    } else {
        r->gaitPosAmp = r->gaitRotAmp = 1.0f;
    }

    // Merging is a shared setting, so its old value is put back right after this model's tick.
    const int32_t merging = modelIsAnimMergingEnabled();
    modelSetAnimMergingEnabled(0);
    modelTickAnimQuarterSpeed(m, ticks, 1);
    modelSetAnimMergingEnabled(merging);
    r->gaitFrame = m->frame;
    subcalcpos(m);
    // The matrices go into a fixed array on the player record, so a model needing more than it
    // holds is not computed and the previous matrices are used.
    if (modelGetRenderPosCount(m) <= PLAYER_GAIT_MATRICES) {
        Mtxf base{};
        for (int i = 0; i < 4; ++i) base.m[i][i] = 1.0f;
        ModelRenderContext context = headModelRenderData;
        context.baseMtx = &base;
        context.mtxList = r->gaitRenderData;
        subcalcmatrices(&context, m);
    }
    const Mtxf& root = r->gaitRenderData[0];
    const Mtxf& head = r->gaitRenderData[1];
    Coord3d trans = {root.m[3][0], root.m[3][1], root.m[3][2]};
    if (!finite3(trans)) trans = Coord3d{0.0f, r->standHeight, 0.0f};
    const Coord3d lookSrc = unitAxis(head, 2, headLookDirection);
    const Coord3d upSrc = unitAxis(head, 1, headUpDirection);
    if (debugOn() && s_updateDebugLines.take())
        std::fprintf(stderr, "[HLVDBG] THEADM[0] trans=(%.3f, %.3f, %.3f) standheight=%.3f\n", double(trans.x),
                     double(trans.y), double(trans.z), double(r->standHeight));

    r->headRestOffset = r->headRestOffsetInit;
    Coord3d offset;
    getsuboffset(m, &offset);
    // Takes the root's horizontal travel back out of the model's offset, so it does not pile up
    // from update to update. Height is left alone.
    offset.x -= trans.x;
    offset.z -= trans.z;
    setsuboffset(m, &offset);

    Coord3d pos, look, up;
    if (s > 0.0f) {
        float x = trans.x + sideways;
        float z = trans.z * forwardRatio;
        // Turns the travel into a rate per unit of time. With no ticks the delta may be zero, and
        // no smoothing step would use the result anyway.
        if (ticks > 0) {
            x /= dt;
            z /= dt;
        }
        // Limits the bob to 4 units around standing height: at height 160 with the root at 170 and
        // amplitude 0.9, the head goes to 163.6.
        const float y = clampf(trans.y - r->standHeight, -kRootSwingLimit, kRootSwingLimit);
        const float t = r->gaitPosAmp;
        pos = Coord3d{x * t, y * t + r->standHeight, z * t};
        if (r->gaitMode >= 0) {
            r->gaitTicks += ticks;
            // Blends from the rest direction (0, 0, 1) towards the animated one: amplitude 0 gives
            // rest and 1 the full swing. Only look x uses the rotation amplitude, which halves
            // side-to-side turning while running.
            look = Coord3d{lookSrc.x * r->gaitRotAmp, lookSrc.y * t, (lookSrc.z - 1.0f) * t + 1.0f};
            up = Coord3d{upSrc.x * t, (upSrc.y - 1.0f) * t + 1.0f, upSrc.z * t};
            // Heavy damping covers the first 60 ticks of movement, easing the head into the
            // stride; standing still sets the count back to zero.
            theadSetdamp(r->gaitTicks <= kSteadyStrideTicks ? kDampStill : kDampStride);
        } else {
            look = lookSrc;
            up = upSrc;
            theadSetdamp(kDampDeath);
        }
    } else {
        pos = Coord3d{initialHeadPosition.x, r->standHeight, initialHeadPosition.z};
        r->gaitTicks = 0;
        theadSetdamp(kDampStill);
        // With breathing 0 a roll lasts about 120 time units, and with breathing 1 about 30.
        r->idleRollTime += (0.025f * r->breathing + 0.008333334f) * dt;
        if (r->idleRollTime >= 1.0f) {
            // At time 1 the head has reached the other slot's target. The roll overwrites the slot
            // just left and makes the reached one the new start, so subtracting 1 continues
            // without a jump.
            theadUpdateIdleRoll();
            r->idleRollTime -= 1.0f;
        }
        const int32_t k = r->idleRollSlot == 1 ? 1 : 0;
        // Harder breathing widens the sway up to sixfold at breathing 1. Only the off-axis parts
        // are scaled, so look z and up y stay as they are.
        const float swell = 5.0f * r->breathing + 1.0f;
        look = lerp(r->idleLookTargets[k], r->idleLookTargets[1 - k], r->idleRollTime);
        up = lerp(r->idleUpTargets[k], r->idleUpTargets[1 - k], r->idleRollTime);
        look.x *= swell;
        look.y *= swell;
        up.x *= swell;
        up.z *= swell;
    }
    // Runs after the branches above because theadSetdamp must rescale the rotation sums before
    // theadUpdateRot adds to them.
    theadUpdatePos(r, pos);
    theadUpdateRot(r, look, up);
}
