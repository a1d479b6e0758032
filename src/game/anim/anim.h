// anim.h -- skeletal animation: the animation table loaded at boot, the frame pool that holds the
// frames of the instance being drawn, and playback of a model instance's current and merge animations.
#pragma once
#include <cstdint>

#include "game/model/model.h"

struct MesgQueue;

// ---- Animation table ----------------------------------------------------------------------------

inline constexpr int32_t ANIM_PTRS1_ENTRIES = 183;
inline constexpr int32_t ANIM_PTRS2_ENTRIES = 3;
// An entry that names no animation; 0 ends a list.
inline constexpr uint64_t ANIM_PLACEHOLDER = 1;

// The offset lists, zero-terminated 64-bit words. After boot every entry of the first list is a
// pointer to its (host-order) header or the placeholder; the second list keeps table offsets. An entry
// whose header the boot refused reads as the placeholder; without a table the first list is empty.
extern uint64_t animation_table_ptrs1[ANIM_PTRS1_ENTRIES + 1];
extern uint64_t animation_table_ptrs2[ANIM_PTRS2_ENTRIES + 1];

// The frame pool's record: loads place frames from the cursor; a reset returns it to the base.
struct AnimFramePool {
    int32_t count;
    uint8_t* base;
    uint8_t* cursor;
};

// Boot: copies the table from the image into the permanent bank, converts the headers and root
// descriptors the lists name to host order, rebases image frame words and turns the first list into
// pointers. Headers, descriptor arrays and resident frames that would leave the table are skipped with
// one line each.
void alloc_load_expand_ani_table();
// Forgets the table (it lived in the pool), both lists and the frame pool: a run starts with none.
void animReset();
// Installs the frame pool record (the queue and buffer are kept, not read).
void animSetFrameContext(AnimFramePool* pool, MesgQueue* queue, void* buffer);
// Turns the offsets of a zero-terminated list (placeholders kept) into header pointers and rebases the
// image frame word of each header it names.
void expand_ani_table_entries(uint64_t* list);
// Ascending order of two 64-bit offsets (qsort form): -1, 0 or 1.
int animOffsetCmp(const void* a, const void* b);

// ---- Frames ---------------------------------------------------------------------------------------

// A frame's first byte: in the table for resident animations, else copied from the image into the
// frame pool. Null for a missing animation, no pool, or a frame outside the image, the table or the
// pool's room (one line per animation). The skeleton is not used.
const uint8_t* loadAnimationFrame(const AnimHeader* anim, int32_t frame, const ModelSkeleton* skeleton);
void animFramePoolReset();

// Loads the frames of the instance's current and merge animations, resets the pool and builds the
// render matrices. A frame A that cannot be loaded leaves the matrices unbuilt for this draw.
void subcalcmatrices(ModelRenderContext* context, ModelInstance* instance);

// ---- Playback ------------------------------------------------------------------------------------

// Merge blending of root motion, for every instance (1 at start).
extern int32_t g_ModelAnimMergingEnabled;

void modelSetAnimation(ModelInstance* instance, AnimHeader* anim, int32_t flip, float startFrame, float speed,
                       float mergeTime);
void modelSetAnimationWithMerge(ModelInstance* instance, AnimHeader* anim, int32_t flip, float startFrame,
                                float speed, float mergeTime, int32_t merge);
void modelSetAnimation2(ModelInstance* instance, AnimHeader* anim, int32_t flip, float startFrame, float speed,
                        float mergeTime);
void modelCopyAnimForMerge(ModelInstance* instance, float mergeTicks);
void modelSetAnimLooping(ModelInstance* instance, float loopFrame, float loopMerge);
void modelSetAnimEndFrame(ModelInstance* instance, float endFrame);
void modelSetAnimSpeed(ModelInstance* instance, float speed, float ticks);
void modelSetAnimSpeedToReachFrame(ModelInstance* instance, float targetFrame, float ticks);
void modelSetAnimPlaySpeed(ModelInstance* instance, float playSpeed, float ticks);
void modelSetAnimFlipFunction(ModelInstance* instance, ModelFlipFunc func);
void modelSetRootMoveCallback(ModelInstance* instance, ModelRootMoveFunc func);
void modelSetUserWord(ModelInstance* instance, int32_t word);
void modelSetAnimMergingEnabled(int32_t enabled);
int32_t modelIsAnimMergingEnabled();

AnimHeader* objecthandlerGetModelAnim(const ModelInstance* instance);
int32_t objecthandlerGetModelGunhand(const ModelInstance* instance); // the flip flag
float objecthandlerGetModelField28(const ModelInstance* instance);   // the current frame
float modelGetAnimSpeed(const ModelInstance* instance);
float modelGetAbsAnimSpeed(const ModelInstance* instance);
float modelGetEffectiveAnimSpeed(const ModelInstance* instance);
float modelGetAnimEndFrame(const ModelInstance* instance);

void modelSetAnimFrame(ModelInstance* instance, float frame);
void modelSetAnimFrame2(ModelInstance* instance, float frame, float mergeFrame);
// Sets both frames and moves the root samples along the root motion between the old and new frames.
void modelSetAnimFrame2WithChrStuff(ModelInstance* instance, float oldFrame, float newFrame, float oldMergeFrame,
                                    float newMergeFrame);
// Advances playback by `ticks` game ticks (ramps, merge fade, loops), with or without root motion.
void modelTickAnimQuarterSpeed(ModelInstance* instance, int32_t ticks, int32_t withRoot);
// The whole frame an animation shows for frame `frame` (loop wrap, end frame, last frame).
int32_t modelConstrainOrWrapAnimFrame(int32_t frame, const AnimHeader* anim, float endFrame);
// Copies the animation state (runtime-data pointer through the merge speed ramp) from one instance to
// another.
void modelCopyInstanceState(const ModelInstance* source, ModelInstance* target);
