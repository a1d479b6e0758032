// anim_play.cpp -- animation playback of model instances: starting, merging and looping animations,
// the pair of whole frames a fractional frame shows, the tick with its speed ramps and merge fade, and
// the root motion integrated between frames into the root's runtime data.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "formats/anim_format.h"
#include "game/anim/anim.h"
#include "game/chr/chr.h"
#include "game/math/gmath.h"
#include "game/player/player.h"
#include "platform/env/switches.h"
#include "platform/log/log_budget.h"

// Drives two animations on a model instance: the current one and an optional merge one that fades
// out behind it. Starting an animation first saves the current state as the merge state, then
// overwrites it and rebuilds the root samples around the model's position. The tick advances both
// frames in local variables, wraps looping animations, and at the end hands the old and new frames
// to the root-motion setter or the plain one. Root samples live in the root node's runtime data
// and carry over from call to call, so finishing, copying and restarting a pass must happen in
// that order.
int32_t g_ModelAnimMergingEnabled = 1;

namespace {

constexpr float kTwoPi = 6.2831855f;
// Frames at or beyond this distance from 0 (and NaN) are replaced by a safe frame.
constexpr float kFrameLimit = 1000000.0f;
// A larger jump between two frames moves no root.
constexpr float kMaxRootStep = 512.0f;
// Null and the list placeholder 1 both fall below this, so one comparison rejects them.
constexpr uintptr_t kLowestAnimAddress = 4096;

constexpr int32_t kGuardLines = 20;
constexpr int32_t kFrame2SkipLines = 5;
constexpr int32_t kTickLoopLines = 20;
constexpr int32_t kRootLinesFirst = 30;
constexpr int32_t kRootLinesMoved = 60;

// These budgets belong to the file, not to an instance, so all models draw on the same lines.
LogBudget s_setGuardLines{LogArea::Game, "anim_frame_set_guard", kGuardLines};
LogBudget s_frame2GuardLines{LogArea::Game, "anim_frame2_guard", kGuardLines};
LogBudget s_tickGuardLines{LogArea::Game, "anim_tick_frame_guard", kGuardLines};
LogBudget s_opcodeSkipLines{LogArea::Game, "anim_frame2_skip_opcode", kFrame2SkipLines};
LogBudget s_motionOffSkipLines{LogArea::Game, "anim_frame2_skip_motion", kFrame2SkipLines};
LogBudget s_tickLoopLines{LogArea::Game, "tick_loop", kTickLoopLines};
// The first calls print whatever moved; after them only calls that moved the root.
LogBudget s_rootCalls{LogArea::Game, "anim_root_first", kRootLinesFirst};
LogBudget s_rootMovedLines{LogArea::Game, "anim_root_moved", kRootLinesMoved};

bool debugOn() { return sw::HALVO_DEBUG.present(); }
bool rootTraceOn() { return sw::HALVO_TRACE_ANIM_ROOT.boolean(0) != 0; }

// Infinities fail the range tests as well. A frame that passes fits an int32_t, which the later
// conversions from floor and ceil need to be defined.
bool frameOk(float f) { return !std::isnan(f) && f > -kFrameLimit && f < kFrameLimit; }

// A non-null owner is taken for a character record without a check, so anything else stored there
// would be misread.
const ChrRecord* ownerChr(const ModelInstance* instance) { return static_cast<const ChrRecord*>(instance->owner); }

int32_t wholeFrame(int32_t i, const AnimHeader* anim, float endFrame) {
    return modelConstrainOrWrapAnimFrame(i, anim, endFrame);
}

// False, with the bad-pointer line, for an animation address no header can have.
bool animUsable(const ModelInstance* instance, const AnimHeader* anim) {
    // Null fails too and prints the line, so callers that accept a missing animation test for null
    // first.
    const auto p = reinterpret_cast<uintptr_t>(anim);
    if (p >= kLowestAnimAddress && (p & 3) == 0) return true;
    std::fprintf(stderr, "[ANIM_DBG] bad anim ptr %p (align=%u) for model %p\n", static_cast<const void*>(anim),
                 unsigned(p & 3), static_cast<const void*>(instance));
    return false;
}

// Pointers to the four frame fields of either the current or the merge animation, so that one
// routine can fill both sets. They point into the instance and must not outlive it.
struct FramePair {
    float* frame;
    float* frac;
    int16_t* a;
    int16_t* b;
};

// Frame A and B of a fractional frame and the fraction between them; a wrapped or clamped frame is
// written back into the frame.
void setFramePair(const AnimHeader* anim, float speed, float endFrame, float f, FramePair out) {
    const float fa = std::floor(f);
    // The sign of the speed picks the neighbour to blend towards, and a speed of 0 counts as
    // forward. Whoever changes speed and frame together must therefore store the speed first.
    const float fb = speed >= 0.0f ? fa + 1.0f : fa - 1.0f;
    // Both frames are wrapped separately, so a pair may straddle the loop point. With 10 looping
    // frames, forward and f = 12.25, A is 12 wrapped to 2, B is 13 wrapped to 3, the fraction is
    // 0.25 and the stored frame becomes 2.25.
    const int32_t a = wholeFrame(int32_t(fa), anim, endFrame);
    const int32_t b = wholeFrame(int32_t(fb), anim, endFrame);
    *out.a = int16_t(a);
    *out.b = int16_t(b);
    // Both land on one frame at a clamped end. In a non-looping animation of 10 frames, f = 9.5
    // gives 9 and 9, so the fraction is dropped and the frame is stored as 9.
    if (a == b) {
        *out.frac = 0.0f;
        *out.frame = float(a);
    } else if (speed >= 0.0f) {
        *out.frac = f - fa;
        *out.frame = float(a) + *out.frac;
    } else {
        *out.frac = 1.0f - (f - fb);
        *out.frame = float(b) + (f - fb);
    }
}

FramePair currentPair(ModelInstance* i) { return {&i->frame, &i->frac, &i->frameA, &i->frameB}; }
FramePair mergePair(ModelInstance* i) { return {&i->mergeFrame, &i->mergeFrac, &i->mergeFrameA, &i->mergeFrameB}; }

// A merge frame that fails the guard: the merge animation's own frame when it passes, else 0.
float safeMergeFrame(const ModelInstance* instance, float m) {
    if (frameOk(m)) return m;
    return instance->mergeAnim && frameOk(instance->mergeFrame) ? instance->mergeFrame : 0.0f;
}

// ---- Root samples --------------------------------------------------------------------------------

// What root motion needs of an instance; `reason` is null when it has all of it.
struct RootSetup {
    ModelNode* root = nullptr;
    // Set only when every check has passed; it stays null whenever reason is set.
    ModelRootRwData* rw = nullptr;
    const ModelSkeleton* skeleton = nullptr;
    int32_t joint = -1;
    const char* reason = nullptr;
};

// The checks run in dependency order, each one reading only through pointers the earlier ones
// found non-null. The caller must already know that the instance has a header.
RootSetup rootSetup(ModelInstance* instance) {
    RootSetup r;
    r.root = instance->header->root;
    r.skeleton = instance->header->skeleton;
    if (!r.root) r.reason = "no_root";
    else if (modelNodeType(r.root) != MODELNODE_HEADER) r.reason = "root_opcode";
    else if (!r.root->data) r.reason = "no_root_data";
    else if (!instance->anim) r.reason = "no_anim";
    else if (!r.skeleton || !r.skeleton->joints || r.skeleton->jointCount < 1) r.reason = "bad_skeleton";
    if (r.reason) return r;
    // The root joint is the high half of the HEADER record's first word.
    r.joint = int32_t(uint32_t(static_cast<const ModelNodeHeaderRecord*>(r.root->data)->matrix) >> 16);
    // The shift is unsigned, so the joint is never negative and only the upper bound needs a test.
    // It stays filled in on failure so the trace line can show it.
    if (r.joint >= r.skeleton->jointCount) {
        r.reason = "root_index_oob";
        return r;
    }
    r.rw = static_cast<ModelRootRwData*>(modelGetNodeRwData(instance, r.root));
    return r;
}

// The root joint at a whole frame: position scaled by s, angle in radians. Backward steps take the
// motion reversed: x and z negated and the angle turned back.
float readRoot(const RootSetup& r, const AnimHeader* anim, int32_t flip, int32_t frame, float s, bool backward,
               Coord3d* p) {
    float a = modelReadJointFrameRadians(r.joint, flip, r.skeleton, anim, frame, p);
    if (s != 1.0f) *p = Coord3d{p->x * s, p->y * s, p->z * s};
    // Only the x and z steps and the turn are reversed. The y value is a height rather than a
    // step, so it keeps its sign. An angle of 0 stays 0 instead of becoming a full turn.
    if (backward) {
        p->x = -p->x;
        p->z = -p->z;
        a = a > 0.0f ? kTwoPi - a : 0.0f;
    }
    return a;
}

// (x, z) turned by an angle, as the root samples are.
void turn(const Coord3d& p, float r, float* x, float* z) {
    // Angle 0 leaves the point alone, and a quarter turn takes (0, 1) to (1, 0), so +z swings
    // towards +x.
    const float c = std::cos(r), s = std::sin(r);
    *x = p.x * c + p.z * s;
    *z = p.z * c - p.x * s;
}

void frame2Skip(const ModelInstance* instance, LogBudget* lines, const char* reason, int32_t value, int32_t wanted) {
    // The budget is asked last, so calls that would print nothing anyway do not use up its lines.
    if (!instance->owner || !rootTraceOn() || !lines->take()) return;
    std::fprintf(stderr, "[ANIM_FRAME2_SKIP] reason=%s(%d!=%d) chr=%p\n", reason, value, wanted, instance->owner);
}

// Speed ramp of one tick: elapsed grows by the play speed; the ramp ends on reaching its length.
void rampTick(float* speed, float target, float start, float* ticks, float* elapsed, float p) {
    // The length is measured in play speed, not in ticks. From 1 to 3 over 4, a play speed of 1
    // gives 1.5, 2, 2.5 and 3; a play speed of 0.5 takes eight ticks, and 0 holds the ramp still.
    // A length of 0 means that no ramp is running.
    if (*ticks <= 0.0f) return;
    *elapsed += p;
    if (*elapsed >= *ticks) {
        *speed = target;
        *ticks = 0.0f;
    } else {
        *speed = start + (target - start) * *elapsed / *ticks;
    }
}

} // namespace

// ---- Frames ---------------------------------------------------------------------------------------

int32_t modelConstrainOrWrapAnimFrame(int32_t frame, const AnimHeader* anim, float endFrame) {
    if (!anim) return std::max(frame, 0);
    const int32_t n = anim->frameCount;
    // This is the animation's own flag, separate from the instance's looping field: the flag wraps
    // frame numbers here, while the field makes the tick restart the animation with a blend.
    const bool loops = anim->flags & animfmt::kFlagLoops;
    // An animation without frames has nothing to wrap into.
    if (frame < 0) return loops && n > 0 ? (frame % n + n) % n : 0;
    // This comes before the loop wrap, so an animation with an end frame holds there instead of
    // wrapping. A negative end frame means there is none. A fractional one rounds up: with 7.5,
    // frame 7 passes and 8 or more gives 8.
    if (endFrame >= 0.0f && frame > int32_t(endFrame)) return int32_t(std::ceil(endFrame));
    if (frame < n) return frame;
    if (!loops) return n - 1;
    return n > 0 ? frame % n : 0;
}

// Places the current animation on a frame without touching the root samples, so the model does not
// travel.
void modelSetAnimFrame(ModelInstance* instance, float frame) {
    if (!instance || !instance->anim) return;
    if (!frameOk(frame)) {
        // A bad frame falls back to the loop frame, then to the frame already shown, then to 0.
        const float safe = frameOk(instance->loopFrame) ? instance->loopFrame
                           : frameOk(instance->frame)   ? instance->frame
                                                        : 0.0f;
        if (s_setGuardLines.take()) {
            std::fprintf(stderr, "[ANIM_FRAME_SET_GUARD] model=%p chr=%p frame=%.3f safe=%.3f speed=%.3f playspeed=%.3f\n",
                         static_cast<void*>(instance), instance->owner, double(frame), double(safe),
                         double(instance->speed), double(instance->playSpeed));
        }
        frame = safe;
    }
    if (!animUsable(instance, instance->anim)) return;
    setFramePair(instance->anim, instance->speed, instance->endFrame, frame, currentPair(instance));
}

void modelSetAnimFrame2(ModelInstance* instance, float frame, float mergeFrame) {
    if (!instance) return;
    mergeFrame = safeMergeFrame(instance, mergeFrame);
    if (instance->anim) modelSetAnimFrame(instance, frame);
    // The merge animation steps by the sign of its own speed and is placed even when there is no
    // current animation.
    if (instance->mergeAnim && animUsable(instance, instance->mergeAnim))
        setFramePair(instance->mergeAnim, instance->mergeSpeed, instance->mergeEndFrame, mergeFrame, mergePair(instance));
}

// Walks each whole frame crossed between the old and new frame and moves the root one step per
// frame. In the loop, cur and next are the root at frames A and B, and each step shifts next into
// cur. Where root motion cannot or must not run, the frames are still placed but the root stays
// where it is.
void modelSetAnimFrame2WithChrStuff(ModelInstance* instance, float oldFrame, float newFrame, float oldMergeFrame,
                                    float newMergeFrame) {
    if (!instance || !instance->header) {
        modelAnimRootSkipTrace("frame2", "bad_model", instance, nullptr, instance ? instance->anim : nullptr, -1);
        return;
    }
    if (!frameOk(oldFrame) || !frameOk(newFrame)) {
        const float current = frameOk(instance->frame) ? instance->frame : 0.0f;
        const float safe1 = frameOk(oldFrame) ? oldFrame : current;
        const float safe2 =
            instance->looping && frameOk(instance->loopFrame) && instance->loopFrame >= 0.0f ? instance->loopFrame : current;
        if (s_frame2GuardLines.take()) {
            std::fprintf(stderr,
                         "[ANIM_FRAME2_GUARD] model=%p chr=%p frame1=%.3f frame2=%.3f safe1=%.3f safe2=%.3f speed=%.3f "
                         "playspeed=%.3f\n",
                         static_cast<void*>(instance), instance->owner, double(oldFrame), double(newFrame),
                         double(safe1), double(safe2), double(instance->speed), double(instance->playSpeed));
        }
        modelSetAnimFrame2(instance, safe2, newMergeFrame);
        return;
    }
    // This also bounds the loop below, which reads the skeleton for each whole frame crossed. A
    // jump of exactly 512 is still walked.
    if (std::fabs(newFrame - oldFrame) > kMaxRootStep) {
        modelSetAnimFrame2(instance, newFrame, newMergeFrame);
        return;
    }
    const RootSetup r = rootSetup(instance);
    if (r.reason) {
        if (std::strcmp(r.reason, "root_opcode") == 0)
            frame2Skip(instance, &s_opcodeSkipLines, "opcode", modelNodeType(r.root), MODELNODE_HEADER);
        else
            modelAnimRootSkipTrace("frame2", r.reason, instance, r.skeleton, instance->anim, r.joint);
        modelSetAnimFrame2(instance, newFrame, newMergeFrame);
        return;
    }
    ModelRootRwData* rw = r.rw;
    // The root may be held still while the animation goes on playing, so the frames are set as
    // usual and the samples keep their values.
    if (rw->rootMotionOff) {
        frame2Skip(instance, &s_motionOffSkipLines, "unk00", rw->rootMotionOff, 0);
        modelSetAnimFrame2(instance, newFrame, newMergeFrame);
        return;
    }
    if (!animUsable(instance, instance->anim)) return;
    oldMergeFrame = safeMergeFrame(instance, oldMergeFrame);
    newMergeFrame = safeMergeFrame(instance, newMergeFrame);

    const AnimHeader* anim = instance->anim;
    const bool fwd = instance->speed >= 0.0f;
    const bool unlocked = rw->headingLocked == 0.0f;
    const float s = instance->scale * instance->animTransScale;
    const float v = std::fabs(instance->speed);
    const bool blend = g_ModelAnimMergingEnabled && instance->mergeAnim;
    // The samples are worked on as local copies and stored after the loop. If no whole frame is
    // crossed, the same values go back.
    float r0 = rw->rootAngle, animAngle = rw->animAngle;
    Coord3d cur = rw->curRoot, next = rw->nextRoot;
    const Coord3d before = cur;

    // The whole frame the old position lies in has been handled already, so the walk starts at the
    // next one. Forward from 2.7 to 5.2 visits 3, 4 and 5; backward from 5.2 to 2.7 visits 5, 4
    // and 3. From 2.2 to 2.8 the loop does not run and only the fraction changes.
    const int32_t first = fwd ? int32_t(std::floor(oldFrame)) + 1 : int32_t(std::ceil(oldFrame)) - 1;
    const int32_t last = fwd ? int32_t(std::floor(newFrame)) : int32_t(std::ceil(newFrame));
    for (int32_t i = first; fwd ? i <= last : i >= last; i += fwd ? 1 : -1) {
        instance->frameA = int16_t(wholeFrame(i, anim, instance->endFrame));
        // Without a valid merge sample, the first step works out frame A's position afresh from
        // the current root. Otherwise, and on later steps, the sample already computed for frame B
        // is taken over, because it may contain blended motion that a fresh read would lose.
        if (i == first && !rw->mergeRootValid) {
            Coord3d p;
            const float a = readRoot(r, anim, instance->flip, instance->frameA, s, !fwd, &p);
            float x, z;
            turn(p, r0, &x, &z);
            cur = Coord3d{cur.x + x, p.y, cur.z + z};
            if (unlocked) r0 = gmath::wrapAngle(r0 + a);
        } else {
            cur = next;
            r0 = animAngle;
        }
        instance->frameB = int16_t(wholeFrame(fwd ? i + 1 : i - 1, anim, instance->endFrame));
        // No new frame B (the end was reached): nothing moves or turns.
        float angleB = 0.0f;
        if (instance->frameB != instance->frameA) {
            Coord3d p;
            angleB = readRoot(r, anim, instance->flip, instance->frameB, s, !fwd, &p);
            float dx, dz;
            turn(p, r0, &dx, &dz);
            next = Coord3d{cur.x + dx, p.y, cur.z + dz};
            // The step becomes a mix of this animation's step and the merge animation's, which is
            // the distance between the two merge samples.
            if (blend) {
                const float w = instance->mergeWeight;
                const float ex = rw->mergeNextRoot.x - rw->mergeCurRoot.x;
                const float ez = rw->mergeNextRoot.z - rw->mergeCurRoot.z;
                if (v > 0.0f) {
                    const float span = instance->mergeTime * v;
                    // The weight falls while the step is made, so its mean over the step is used.
                    // With w = 0.8, mergeTime = 10, v = 0.5 and playSpeed = 1, span is 5, w2 is
                    // 0.6 and b is 0.7.
                    const float w2 = span > 0.0f ? std::max(w - instance->playSpeed / span, 0.0f) : 0.0f;
                    const float b = (w + w2) * 0.5f;
                    // Scales the merge step to the distance covered during one frame of this
                    // animation. With a merge speed of 0.25 and v = 0.5, k is 0.5; for ex = 2, dx
                    // = 4 and b = 0.7, the step becomes 4 + (1 - 4) x 0.7 = 1.9.
                    const float k = std::fabs(instance->mergeSpeed) / v;
                    next.x += (ex * k - dx) * b;
                    next.z += (ez * k - dz) * b;
                } else {
                    // At speed 0 there is no ratio of speeds to form, so the weighted merge step
                    // is simply added.
                    next.x += ex * w;
                    next.z += ez * w;
                }
            }
        }
        // A pending turn is spent by time, and one whole frame lasts 1 / v. With v = 0.5 and 3
        // left, the first frame uses 2 and the next uses 1. It comes after the step to B, so it
        // bends the facing at B and the steps that follow, but not this step.
        if (rw->turnLeft > 0.0f && v > 0.0f) {
            const float u = std::min(1.0f / v, rw->turnLeft);
            rw->turnLeft -= u;
            r0 = gmath::wrapAngle(r0 + u * rw->turnRate);
        }
        if (unlocked) animAngle = gmath::wrapAngle(angleB + r0);
    }

    if (debugOn()) {
        const bool moved = cur.x != before.x || cur.z != before.z;
        // Both budgets are asked before the test, so an early call that also moved the root draws
        // on each of them.
        const bool early = s_rootCalls.take();
        const bool movedLine = moved && s_rootMovedLines.take();
        if (early || movedLine)
            std::fprintf(stderr,
                         "[ANIM_ROOT] unk34_delta=(%.3f,%.3f) frame1=%.1f frame2=%.1f speed=%.3f playspeed=%.3f "
                         "framea=%d frameb=%d fwd=%d unk34=(%.1f,%.1f)->(%.1f,%.1f)\n",
                         double(cur.x - before.x), double(cur.z - before.z), double(oldFrame), double(newFrame),
                         double(instance->speed), double(instance->playSpeed), instance->frameA, instance->frameB,
                         fwd ? 1 : 0, double(before.x), double(before.z), double(cur.x), double(cur.z));
    }

    rw->rootAngle = r0;
    rw->curRoot = cur;
    rw->animAngle = animAngle;
    rw->nextRoot = next;
    // The frame is rebuilt from the wrapped whole frames, not copied from newFrame, which may lie
    // past the loop point. Forward to 12.25 with A wrapped to 2 stores 2.25. Backward to 2.7 has A
    // = 3 and B = 2, so the fraction is 0.3 and the frame is 2 + 1 - 0.3 = 2.7.
    if (instance->frameA == instance->frameB) {
        instance->frac = 0.0f;
        instance->frame = float(instance->frameA);
    } else if (fwd) {
        instance->frac = newFrame - std::floor(newFrame);
        instance->frame = float(instance->frameA) + instance->frac;
    } else {
        instance->frac = std::ceil(newFrame) - newFrame;
        instance->frame = float(instance->frameB) + 1.0f - instance->frac;
    }

    const AnimHeader* merge = instance->mergeAnim;
    if (!merge) {
        // Makes the next call's first step read frame A afresh.
        rw->mergeRootValid = 0;
        return;
    }
    if (!animUsable(instance, merge)) return;
    const float mFloor = std::floor(newMergeFrame);
    const float oldFloor = std::floor(oldMergeFrame);
    if (fwd ? mFloor > oldFloor : mFloor < oldFloor) {
        // Only heights move on here. The x and z of the merge samples keep the step saved by
        // modelCopyAnimForMerge, which the blend above goes on using for the whole fade. Without a
        // valid merge sample, the root's own height is the start.
        rw->mergeCurRoot.y = rw->mergeRootValid ? rw->mergeNextRoot.y : rw->curRoot.y;
        instance->mergeFrameA = int16_t(modelConstrainOrWrapAnimFrame(int32_t(mFloor), merge, instance->mergeEndFrame));
        instance->mergeFrameB = int16_t(modelConstrainOrWrapAnimFrame(int32_t(mFloor) + 1, merge, instance->mergeEndFrame));
        Coord3d p;
        readRoot(r, merge, instance->mergeFlip, instance->mergeFrameB, s, false, &p);
        rw->mergeNextRoot.y = p.y;
        rw->mergeRootValid = 1;
    }
    const float g = newMergeFrame - mFloor;
    if (fwd) {
        instance->mergeFrac = g;
        instance->mergeFrame = float(instance->mergeFrameA) + g;
    } else {
        instance->mergeFrac = 1.0f - g;
        instance->mergeFrame = float(instance->mergeFrameB) + g;
    }
}

// ---- Starting animations ---------------------------------------------------------------------------

void modelCopyAnimForMerge(ModelInstance* instance, float mergeTicks) {
    if (!instance) return;
    // Written as a negation so that a NaN length also ends the merge.
    if (!(mergeTicks > 0.0f) || !instance->anim || !instance->header) {
        instance->mergeAnim = nullptr;
        return;
    }
    // Must run before modelSetAnimation2, which overwrites the fields copied here and starts a
    // fade only if mergeAnim is set. There is room for one merge animation, so one still fading is
    // replaced.
    instance->mergeAnim = instance->anim;
    instance->mergeFlip = instance->flip;
    instance->mergeFrame = instance->frame;
    instance->mergeFrac = instance->frac;
    instance->mergeFrameA = instance->frameA;
    instance->mergeFrameB = instance->frameB;
    instance->mergeEndFrame = instance->endFrame;
    instance->mergeSpeed = instance->speed;
    instance->mergeSpeedTarget = instance->speedTarget;
    instance->mergeSpeedStart = instance->speedStart;
    instance->mergeSpeedRampTicks = instance->speedRampTicks;
    instance->mergeSpeedRampElapsed = instance->speedRampElapsed;
    ModelNode* root = instance->header->root;
    if (root && modelNodeType(root) == MODELNODE_HEADER && root->data) {
        auto* rw = static_cast<ModelRootRwData*>(modelGetNodeRwData(instance, root));
        // The root step in progress becomes the merge animation's step, which lets the motion fade
        // out along with the pose.
        rw->mergeRootValid = 1;
        rw->mergeNextRoot = rw->nextRoot;
        rw->mergeCurRoot = rw->curRoot;
    }
}

// Expects the caller to have settled mergeAnim: when set, its fade starts at full weight, and when
// null there is no fade. A null animation is accepted and stops playback, leaving the root samples
// untouched.
void modelSetAnimation2(ModelInstance* instance, AnimHeader* anim, int32_t flip, float startFrame, float speed,
                        float mergeTime) {
    if (!instance || !instance->header) {
        modelAnimRootSkipTrace("set", "bad_model", instance, nullptr, anim, -1);
        return;
    }
    // An address no header can have (a list placeholder, say) is never installed: the tick and the
    // draw would read through it.
    if (anim && !animUsable(instance, anim)) return;
    if (instance->mergeAnim) {
        instance->mergeWeight = 1.0f;
        instance->mergeTime = mergeTime;
        instance->mergeElapsed = 0.0f;
    } else {
        instance->mergeWeight = 0.0f;
        instance->mergeTime = 0.0f;
    }
    // Must be read before the new animation is stored; the last line of the function depends on
    // it.
    const bool playedBefore = instance->anim != nullptr;
    instance->anim = anim;
    instance->flip = uint8_t(flip);
    // The running speed ramp, the end frame and, below, looping are all dropped. Callers set them
    // after starting an animation, or save and restore them as the tick does at a wrap.
    instance->speedRampTicks = 0.0f;
    instance->endFrame = -1.0f;
    // Stored before the frame is set, because its sign decides which neighbour becomes frame B.
    instance->speed = speed;
    if (anim) modelSetAnimFrame(instance, startFrame);
    instance->looping = 0;

    const RootSetup r = rootSetup(instance);
    if (r.reason) {
        modelAnimRootSkipTrace("set", r.reason, instance, r.skeleton, anim, r.joint);
        return;
    }
    ModelRootRwData* rw = r.rw;
    const float s = instance->scale * instance->animTransScale;
    if (const ChrRecord* chr = ownerChr(instance)) rw->groundY = chr->ground;
    Coord3d p;
    const float a = readRoot(r, anim, instance->flip, instance->frameB, s, false, &p);
    const float h = rw->heading;
    float dx, dz;
    turn(p, h, &dx, &dz);
    const Coord3d pos = rw->rootPos;
    // Root samples hold the height above the ground: a model at y = 120 over ground at 100 gives
    // 20.
    const float height = pos.y - rw->groundY;
    const float f = instance->frac;
    if (f == 0.0f) {
        rw->curRoot = Coord3d{pos.x, height, pos.z};
        rw->nextRoot = Coord3d{pos.x + dx, p.y, pos.z + dz};
        rw->rootAngle = h;
    } else {
        // The root stands f of the way from frame A to frame B.
        rw->nextRoot = Coord3d{pos.x + dx * (1.0f - f), p.y, pos.z + dz * (1.0f - f)};
        const float rest = 1.0f - f;
        // The height at A is solved from the height now. With height 9, p.y = 12 and f = 0.25, it
        // is (9 - 3) / 0.75 = 8, and 8 x 0.75 + 12 x 0.25 gives 9 back. The test on rest avoids a
        // division by zero.
        rw->curRoot = Coord3d{rw->nextRoot.x - dx, rest != 0.0f ? (height - p.y * f) / rest : height, rw->nextRoot.z - dz};
        rw->rootAngle = modelLerpAngle(h, gmath::wrapAngle(h - a), f);
    }
    if (rw->headingLocked == 0.0f) rw->animAngle = gmath::wrapAngle(rw->rootAngle + a);
    rw->rootReset = 1;
    // With no earlier animation to continue from, both samples get frame B's height, so the first
    // step neither rises nor drops.
    if (!playedBefore) rw->curRoot.y = p.y;
}

void modelSetAnimation(ModelInstance* instance, AnimHeader* anim, int32_t flip, float startFrame, float speed,
                       float mergeTime) {
    if (!instance || !anim || !animUsable(instance, anim)) return;
    // Clearing mergeAnim matters: left set, an older merge animation would have its fade restarted
    // at full weight.
    if (mergeTime > 0.0f && instance->anim) modelCopyAnimForMerge(instance, mergeTime);
    else instance->mergeAnim = nullptr;
    modelSetAnimation2(instance, anim, flip, startFrame, speed, mergeTime);
}

void modelSetAnimationWithMerge(ModelInstance* instance, AnimHeader* anim, int32_t flip, float startFrame,
                                float speed, float mergeTime, int32_t merge) {
    if (!instance || !anim || !animUsable(instance, anim)) return;
    // With merge 0 the merge animation is left as it is, and modelSetAnimation2 restarts its fade
    // if there is one.
    if (merge) {
        if (mergeTime > 0.0f && instance->anim) modelCopyAnimForMerge(instance, mergeTime);
        else instance->mergeAnim = nullptr;
    }
    modelSetAnimation2(instance, anim, flip, startFrame, speed, mergeTime);
}

// ---- Settings and queries --------------------------------------------------------------------------

void modelSetAnimLooping(ModelInstance* instance, float loopFrame, float loopMerge) {
    if (!instance) return;
    // Starting an animation clears this, so it has to be called after the start. The third
    // argument is the length of the blend made at each wrap.
    instance->looping = 1;
    instance->loopFrame = loopFrame;
    instance->loopMerge = loopMerge;
}

void modelSetAnimEndFrame(ModelInstance* instance, float endFrame) {
    if (!instance) return;
    const AnimHeader* anim = instance->anim;
    // An end at or past the last frame is the same as none and is stored as -1: with 100 frames,
    // 98 is kept and 99 becomes -1.
    instance->endFrame = anim && endFrame < float(anim->frameCount) - 1.0f ? endFrame : -1.0f;
}

void modelSetAnimSpeed(ModelInstance* instance, float speed, float ticks) {
    if (!instance) return;
    // With a length, the speed itself stays unchanged here and moves only as the tick runs the
    // ramp. Without one, it changes at once and any running ramp is cancelled.
    if (ticks > 0.0f) {
        instance->speedRampElapsed = 0.0f;
        instance->speedTarget = speed;
        instance->speedStart = instance->speed;
        instance->speedRampTicks = ticks;
    } else {
        instance->speed = speed;
        instance->speedRampTicks = 0.0f;
    }
}

void modelSetAnimSpeedToReachFrame(ModelInstance* instance, float targetFrame, float ticks) {
    if (!instance) return;
    const float n = instance->anim ? float(instance->anim->frameCount) : 0.0f;
    const float f = instance->frame;
    // A target behind the current frame is reached by going round the end: from frame 90 of 100 to
    // frame 5 is 10 + 5 = 15 frames.
    const float d = targetFrame >= f ? targetFrame - f : targetFrame + (n - f);
    // A target "at once" is reached as over one tick: no tick count divides by zero.
    const float over = ticks > 0.0f ? ticks : 1.0f;
    modelSetAnimSpeed(instance, 2.0f * d / over + instance->speed, ticks);
}

void modelSetAnimPlaySpeed(ModelInstance* instance, float playSpeed, float ticks) {
    if (!instance) return;
    if (ticks > 0.0f) {
        instance->playSpeedRampElapsed = 0.0f;
        instance->playSpeedStart = instance->playSpeed;
        instance->playSpeedRampTicks = ticks;
    } else {
        instance->playSpeed = playSpeed;
        instance->playSpeedRampTicks = 0.0f;
    }
    instance->playSpeedTarget = playSpeed;
}

void modelSetAnimFlipFunction(ModelInstance* instance, ModelFlipFunc func) {
    if (instance) instance->flipFunc = func;
}
void modelSetRootMoveCallback(ModelInstance* instance, ModelRootMoveFunc func) {
    if (instance) instance->rootMoveFunc = func;
}
void modelSetUserWord(ModelInstance* instance, int32_t word) {
    // Widened through a signed type, so -1 fills all 64 bits.
    if (instance) instance->userWord = uint64_t(int64_t(word));
}
void modelSetAnimMergingEnabled(int32_t enabled) { g_ModelAnimMergingEnabled = enabled; }
int32_t modelIsAnimMergingEnabled() { return g_ModelAnimMergingEnabled; }

AnimHeader* objecthandlerGetModelAnim(const ModelInstance* instance) { return instance ? instance->anim : nullptr; }
int32_t objecthandlerGetModelGunhand(const ModelInstance* instance) { return instance ? instance->flip : 0; }
float objecthandlerGetModelField28(const ModelInstance* instance) { return instance ? instance->frame : 0.0f; }
float modelGetAnimSpeed(const ModelInstance* instance) { return instance ? instance->speed : 0.0f; }
float modelGetAbsAnimSpeed(const ModelInstance* instance) { return instance ? std::fabs(instance->speed) : 0.0f; }
float modelGetEffectiveAnimSpeed(const ModelInstance* instance) {
    // Frames advanced per tick, the same product the tick adds to the frame.
    return instance ? instance->playSpeed * instance->speed : 0.0f;
}
float modelGetAnimEndFrame(const ModelInstance* instance) {
    if (!instance || !instance->anim) return 0.0f;
    return instance->endFrame >= 0.0f ? instance->endFrame : float(instance->anim->frameCount) - 1.0f;
}

void modelCopyInstanceState(const ModelInstance* source, ModelInstance* target) {
    // Copying onto itself is left out because memcpy does not allow overlapping ranges.
    if (!source || !target || source == target) return;
    // The copy is a raw byte range, so it depends on the member order of ModelInstance: a field
    // moved out of the range is no longer copied. Pointers are copied as they are, so both
    // instances then use the same runtime data.
    constexpr size_t from = offsetof(ModelInstance, rwData);
    constexpr size_t to = offsetof(ModelInstance, mergeSpeedRampTicks) + sizeof(float);
    std::memcpy(reinterpret_cast<uint8_t*>(target) + from, reinterpret_cast<const uint8_t*>(source) + from, to - from);
}

// ---- The tick ----------------------------------------------------------------------------------------

void modelTickAnimQuarterSpeed(ModelInstance* instance, int32_t ticks, int32_t withRoot) {
    if (!instance || !instance->anim) return;
    if (!frameOk(instance->frame) || (instance->mergeAnim && !frameOk(instance->mergeFrame))) {
        const float safe = frameOk(instance->loopFrame) ? instance->loopFrame : 0.0f;
        if (s_tickGuardLines.take()) {
            std::fprintf(stderr,
                         "[ANIM_TICK_FRAME_GUARD] model=%p chr=%p frame=%.3f frame2=%.3f safe=%.3f speed=%.3f "
                         "playspeed=%.3f\n",
                         static_cast<void*>(instance), instance->owner, double(instance->frame),
                         double(instance->mergeFrame), double(safe), double(instance->speed),
                         double(instance->playSpeed));
        }
        modelSetAnimFrame2(instance, safe, safe);
    }
    // Comes after the guard, so a bad frame is repaired even on a call with no ticks.
    if (ticks < 1) return;

    // Frames advance in these locals and are stored once after the last tick, or at a wrap. Ramps
    // and the merge fade are updated in the instance on each tick.
    float f = instance->frame;
    float m = instance->mergeFrame;
    for (int32_t t = 0; t < ticks; ++t) {
        if (instance->playSpeedRampTicks > 0.0f) {
            // This ramp counts plain ticks. The other ramps and the merge fade advance by the play
            // speed, which is settled here first so that the whole tick uses one value.
            instance->playSpeedRampElapsed += 1.0f;
            if (instance->playSpeedRampElapsed >= instance->playSpeedRampTicks) {
                instance->playSpeed = instance->playSpeedTarget;
                instance->playSpeedRampTicks = 0.0f;
            } else {
                instance->playSpeed = instance->playSpeedStart + (instance->playSpeedTarget - instance->playSpeedStart) *
                                                                     instance->playSpeedRampElapsed /
                                                                     instance->playSpeedRampTicks;
            }
        }
        const float p = instance->playSpeed;

        if (instance->mergeTime > 0.0f) {
            instance->mergeElapsed += p;
            if (instance->mergeElapsed == 0.0f) {
                instance->mergeWeight = 1.0f;
            } else if (instance->mergeElapsed < instance->mergeTime) {
                // Falls in a straight line: 4 into a merge of 16 gives 0.75. A play speed of 0
                // holds the fade.
                instance->mergeWeight = (instance->mergeTime - instance->mergeElapsed) / instance->mergeTime;
            } else {
                instance->mergeWeight = 0.0f;
                instance->mergeTime = 0.0f;
                instance->mergeAnim = nullptr;
            }
        }

        rampTick(&instance->speed, instance->speedTarget, instance->speedStart, &instance->speedRampTicks,
                 &instance->speedRampElapsed, p);
        f += p * instance->speed;
        if (instance->mergeAnim) {
            rampTick(&instance->mergeSpeed, instance->mergeSpeedTarget, instance->mergeSpeedStart,
                     &instance->mergeSpeedRampTicks, &instance->mergeSpeedRampElapsed, p);
            m += instance->mergeSpeed * p;
        }

        // Walking and running characters other than the player's own loop whatever their animation.
        if (!instance->looping && instance->owner) {
            const ChrRecord* chr = ownerChr(instance);
            const auto action = ChrAction(chr->action);
            const bool walking = action == ChrAction::ATTACKWALK || action == ChrAction::RUNPOS ||
                                 action == ChrAction::PATROL || action == ChrAction::GOPOS;
            if (chr->prop && chr->model && chr->model->anim && walking && chr->prop != currentPlayerGetProp()) {
                instance->looping = 1;
                instance->loopFrame = 0.0f;
                instance->loopMerge = 16.0f;
            }
        }

        if (!instance->looping) continue;
        const float n = float(instance->anim->frameCount);
        // The frame at which a pass ends: the end frame if it lies before the last frame, else the
        // last frame.
        const float v = instance->endFrame >= 0.0f && instance->endFrame < n - 1.0f ? instance->endFrame : n - 1.0f;
        if (instance->owner && debugOn() && s_tickLoopLines.take()) {
            std::fprintf(stderr, "[TICK_LOOP] chr=%p frame=%.2f endval=%.1f numframes=%.0f speed=%.3f playspeed=%.3f\n",
                         instance->owner, double(f), double(v), double(n), double(instance->speed), double(p));
        }
        const bool fwd = instance->speed >= 0.0f;
        if (fwd ? f < v : f > instance->loopFrame) continue;

        // The wrap: finish at the end (or the loop frame), blend the old pass out and start again.
        const float endFrame = instance->endFrame;
        const float rampTarget = instance->speedTarget, rampStart = instance->speedStart;
        const float rampTicks = instance->speedRampTicks, rampElapsed = instance->speedRampElapsed;
        const float reached = fwd ? v : instance->loopFrame;
        // The root must reach the end of the pass before the restart, which builds its new samples
        // from where this pass stands.
        if (withRoot) modelSetAnimFrame2WithChrStuff(instance, instance->frame, reached, 0.0f, 0.0f);
        else modelSetAnimFrame2(instance, reached, 0.0f);
        // The finished pass becomes the merge animation of the new one. A blend length of 0 makes
        // the restart a hard cut.
        modelCopyAnimForMerge(instance, instance->loopMerge);
        modelSetAnimation2(instance, instance->anim, instance->flip, fwd ? instance->loopFrame : v, instance->speed,
                           instance->loopMerge);
        instance->endFrame = endFrame;
        instance->speedTarget = rampTarget;
        instance->speedStart = rampStart;
        instance->speedRampTicks = rampTicks;
        instance->speedRampElapsed = rampElapsed;
        instance->looping = 1;
        // The old pass goes on fading from the frame it had reached, so this must come before f is
        // changed.
        m = f;
        // The overshoot is carried into the new pass to keep the timing even. With an end of 99, f
        // = 99.4 and loop frame 10, the new pass starts at 10.4; backward with loop frame 0, f =
        // -0.5 becomes 98.5.
        f = fwd ? instance->loopFrame + (f - v) : v + (f - instance->loopFrame);
        if (instance->flipFunc) instance->flipFunc(instance);
    }

    const float mergeFrame = instance->mergeAnim ? m : 0.0f;
    // After a wrap, instance->frame is already the new pass's starting frame, so the root moves
    // only along the part that has not been walked yet.
    if (withRoot) modelSetAnimFrame2WithChrStuff(instance, instance->frame, f, instance->mergeFrame, mergeFrame);
    else modelSetAnimFrame2(instance, f, mergeFrame);
}
