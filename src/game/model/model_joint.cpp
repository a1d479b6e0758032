// model_joint.cpp -- joint rotations and root motion read out of bit-packed animation frames, and
// the angle interpolation the matrix builder and root motion share. Every bit read is bounded by
// what holds its source: the frame pool or the animation table.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "game/model/model.h"
#include "game/model/model_local.h"
#include "platform/env/switches.h"
#include "platform/log/log_budget.h"

namespace {

constexpr float kAngleUnit = MODEL_TWO_PI / 65536.0f; // one step of a 16-bit angle
constexpr int32_t kRootTraceBudget = 64;
LogBudget s_rootTraceLines{LogArea::Game, "anim_root_skip", kRootTraceBudget};

// Bytes readable from p to the end of the pool or of the table that holds it; 0 outside both.
int64_t readableFrom(const uint8_t* p) {
    // The bounds are half-open, so a pointer to the last pool byte has 1 byte left and a pointer
    // just past it has none.
    const uint8_t* pool = animations_frame_buffer;
    if (p >= pool && p < pool + ANIM_FRAME_POOL_BYTES) return pool + ANIM_FRAME_POOL_BYTES - p;
    const uint8_t* table = ptr_animation_table;
    if (table && p >= table && p < table + ANIM_TABLE_BYTES) return table + ANIM_TABLE_BYTES - p;
    return 0;
}

// n bits (at most 16) from a bit offset, most significant bit first within each byte.
uint32_t readBits(const uint8_t* src, uint32_t bit, uint32_t n) {
    // Without this return, bit 0 with n = 0 would wrap bit + n - 1 round to a huge last byte.
    if (n == 0) return 0;
    // Only the (at most three) bytes that hold the bits are touched.
    const uint32_t first = bit >> 3, last = (bit + n - 1) >> 3;
    // The window collects whole bytes and the shift then drops the bits behind the value. For bit
    // 13 and n = 10, bytes 1 and 2 are read, spare is 24 - 23 = 1, and the mask 0x3FF removes the
    // bits in front.
    uint32_t window = 0;
    for (uint32_t b = first; b <= last; ++b) window = window << 8 | src[b];
    const uint32_t spare = (last + 1) * 8 - (bit + n);
    return (window >> spare) & ((1u << n) - 1);
}

// True means that the caller must not read. need and avail are byte counts from the start of the
// source, and the line is printed whether or not the root trace is on.
bool oob(int64_t bitOffset, int32_t nbits, int64_t need, int64_t avail) {
    if (need <= avail) return false;
    std::fprintf(stderr, "[ANIM_BUG] bit read OOB: bit_offset=%lld nbits=%d need=%lld avail=%lld\n",
                 static_cast<long long>(bitOffset), nbits, static_cast<long long>(need), static_cast<long long>(avail));
    return true;
}

// The first component of a joint, or -1 (with the bug line for an index outside the skeleton).
int32_t firstComponent(int32_t joint, int32_t mirrored, const ModelSkeleton* skeleton) {
    if (joint < 0 || joint >= skeleton->jointCount) {
        std::fprintf(stderr, "[ANIM_BUG] joint index %d out of range (numjoints=%d)\n", joint, skeleton->jointCount);
        return -1;
    }
    const ModelJointEntry& e = skeleton->joints[joint];
    // Mirroring takes the components from another joint's slot. The sign change that goes with it
    // is left to the callers.
    return mirrored ? e.firstMirror : e.first;
}

// Left-aligned 16-bit values of `count` consecutive components from k; false (and zeros) when the
// read would leave the frame's source.
bool readComponents(const AnimHeader* anim, const uint8_t* frame, int32_t k, int32_t count, uint32_t* v) {
    // Cleared before any check, so a caller that ignores the result still sees zeros.
    for (int32_t i = 0; i < count; ++i) v[i] = 0;
    const uint32_t n = anim->bitsPerComponent;
    // A width of zero stores nothing in the frame: all the angles are zero, and this counts as
    // success.
    if (n == 0) return true;
    if (n > 16) return false;
    const int64_t bitOffset = int64_t(k) * n;
    // The bit end is rounded up to whole bytes. Three 10-bit components from k = 3 cover bits 30
    // to 59, so need is (30 + 30 + 7) / 8 = 8 bytes.
    if (oob(bitOffset, int32_t(n), (count * int64_t(n) + bitOffset + 7) / 8, readableFrom(frame))) return false;
    // Left alignment gives every width the same scale, 65536 to a full turn: the 10-bit value
    // 0x200 becomes 0x8000, half a turn.
    for (int32_t i = 0; i < count; ++i) v[i] = readBits(frame, uint32_t(bitOffset + i * int64_t(n)), n) << (16 - n);
    return true;
}

bool usable(const ModelSkeleton* skeleton, const AnimHeader* anim, const uint8_t* frame) {
    return frame && skeleton && skeleton->joints && anim && skeleton->jointCount > 0;
}

bool traceOn() { return sw::HALVO_TRACE_ANIM_ROOT.boolean(0) != 0; }

enum class RootFail { None, NoOut, NullInput, BadAnim, BadSkeleton };

const char* reasonOf(RootFail f) {
    switch (f) {
    case RootFail::NoOut: return "no_out";
    case RootFail::NullInput: return "null_input";
    case RootFail::BadAnim: return "bad_anim_ptr";
    case RootFail::BadSkeleton: return "bad_skeleton_or_index";
    default: return "";
    }
}

// Reads x, y, z and angle of the joint's root components at a frame (mirroring applied).
RootFail readRoot(int32_t joint, int32_t mirrored, const ModelSkeleton* skeleton, const AnimHeader* anim,
                  int32_t frame, int16_t xyz[3], int16_t* angle) {
    if (!skeleton || !anim) return RootFail::NullInput;
    // An address this low is taken as a bad value rather than a pointer, and is rejected before
    // anim is dereferenced.
    if (reinterpret_cast<uintptr_t>(anim) < 4096) return RootFail::BadAnim;
    if (!skeleton->joints || skeleton->jointCount <= 0 || joint < 0 || joint >= skeleton->jointCount)
        return RootFail::BadSkeleton;
    const ModelJointEntry& e = skeleton->joints[joint];
    const int32_t k = mirrored ? e.firstMirror : e.first;
    // A hostile frame number or stride gives a bit offset past any stream; clamped, it still reads as
    // outside the stream, without overflowing.
    const int64_t wide = int64_t(frame) * int64_t(anim->rootBitsPerFrame);
    const int32_t bits = int32_t(std::clamp<int64_t>(wide, INT32_MIN, INT32_MAX));
    // A joint uses four consecutive root components: k to k + 2 for the position and k + 3 for the
    // angle.
    for (int i = 0; i < 3; ++i) xyz[i] = modelReadRootComponent(anim, k + i, bits);
    *angle = modelReadRootComponent(anim, k + 3, bits);
    if (mirrored) {
        // A mirrored root has its x and its angle negated, while y and z stay. The negation is
        // done in 32 bits because 32768 does not fit in int16_t; -32768 therefore narrows back to
        // itself.
        xyz[0] = int16_t(-int32_t(xyz[0]));
        *angle = int16_t(-int32_t(*angle));
    }
    return RootFail::None;
}

} // namespace

// phase and reason must be real strings, but the three pointers may be null and are then printed
// as null or -1. The budget is asked after the switch, so calls made with tracing off use none of
// it.
void modelAnimRootSkipTrace(const char* phase, const char* reason, const ModelInstance* instance,
                            const ModelSkeleton* skeleton, const AnimHeader* anim, int32_t index) {
    if (!traceOn() || !s_rootTraceLines.take()) return;
    const ModelNode* root = instance && instance->header ? instance->header->root : nullptr;
    std::fprintf(stderr,
                 "[ANIM_ROOT_SKIP] phase=%s reason=%s model=%p chr=%p root=%p opcode=%d skel=%p joints=%p "
                 "joints_n=%d anim=%p index=%d\n",
                 phase, reason, static_cast<const void*>(instance), instance ? instance->owner : nullptr,
                 static_cast<const void*>(root), root ? modelNodeType(root) : -1, static_cast<const void*>(skeleton),
                 skeleton ? static_cast<const void*>(skeleton->joints) : nullptr, skeleton ? skeleton->jointCount : -1,
                 static_cast<const void*>(anim), index);
}

void modelReadJointRotation(int32_t joint, int32_t mirrored, const ModelSkeleton* skeleton, const AnimHeader* anim,
                            const uint8_t* frameData, Coord3d* out) {
    if (!out) return;
    *out = Coord3d{0.0f, 0.0f, 0.0f};
    if (!usable(skeleton, anim, frameData)) return;
    const int32_t k = firstComponent(joint, mirrored, skeleton);
    uint32_t v[3];
    if (k < 0 || !readComponents(anim, frameData, k, 3, v)) return;
    // Mirroring leaves x alone and reverses y and z: a stored 0x4000 (a quarter turn) becomes
    // 65536 - 16384 = 49152, three quarters of a turn.
    out->x = float(v[0]) * kAngleUnit;
    if (mirrored) {
        // A zero stays zero rather than becoming a full turn.
        out->y = v[1] ? float(65536u - v[1]) * kAngleUnit : 0.0f;
        out->z = v[2] ? float(65536u - v[2]) * kAngleUnit : 0.0f;
    } else {
        out->y = float(v[1]) * kAngleUnit;
        out->z = float(v[2]) * kAngleUnit;
    }
}

// Reads just the joint's first component, and mirroring reverses it, whereas
// modelReadJointRotation returns that same component unreversed as x. Failed reads give 0.
float modelReadJointYaw(int32_t joint, int32_t mirrored, const ModelSkeleton* skeleton, const AnimHeader* anim,
                        const uint8_t* frameData) {
    if (!usable(skeleton, anim, frameData)) return 0.0f;
    const int32_t k = firstComponent(joint, mirrored, skeleton);
    uint32_t v = 0;
    if (k < 0 || !readComponents(anim, frameData, k, 1, &v)) return 0.0f;
    if (mirrored) return v ? float(65536u - v) * kAngleUnit : 0.0f;
    return float(v) * kAngleUnit;
}

int16_t modelReadRootComponent(const AnimHeader* anim, int32_t component, int32_t frameBitOffset) {
    const uint8_t* table = ptr_animation_table;
    if (!anim || !table || component < 0) return 0;
    // A descriptor takes 6 bytes: a 16-bit bit offset, a count byte, a byte that is not read here,
    // and a signed 16-bit base. The sum is 64-bit so that a large component cannot wrap past the
    // bound below.
    const uint64_t at = uint64_t(anim->rootDescriptors) + 6 * uint64_t(component);
    if (at + 6 > ANIM_TABLE_BYTES) {
        // The test has already failed here, so oob is called for its log line alone.
        oob(int64_t(at) * 8, 48, int64_t(at) + 6, ANIM_TABLE_BYTES);
        return 0;
    }
    uint16_t bitOffset;
    int16_t base;
    // memcpy is used because the address need not be aligned for a 16-bit load.
    std::memcpy(&bitOffset, table + at, 2);
    const uint8_t count = table[at + 2];
    std::memcpy(&base, table + at + 4, 2);
    // A component with no bits is constant over the animation: its base is the value at every
    // frame.
    if (count == 0) return base;
    const int64_t bit = int64_t(frameBitOffset) + bitOffset;
    const int64_t avail = anim->rootStream < ANIM_TABLE_BYTES ? int64_t(ANIM_TABLE_BYTES - anim->rootStream) : 0;
    // Bad counts and negative offsets are refused first and without a log line. That keeps
    // readBits within its 16-bit limit and makes the cast of bit to unsigned valid.
    if (count > 16 || bit < 0 || oob(bit, count, (bit + count + 7) / 8, avail)) return 0;
    uint32_t raw = readBits(table + anim->rootStream, uint32_t(bit), count);
    int32_t value = int32_t(raw);
    // Sign extension by hand: with count 5, raw 29 has its top bit set and becomes 29 - 32 = -3. A
    // full 16-bit value needs no step here, as the narrowing to int16_t below gives it its sign.
    if (count < 16 && (raw & (1u << (count - 1)))) value -= int32_t(1u << count);
    return int16_t(value + base);
}

int16_t modelReadJointFrame(int32_t joint, int32_t mirrored, const ModelSkeleton* skeleton, const AnimHeader* anim,
                            int32_t frame, int16_t out[3]) {
    if (!out) {
        modelAnimRootSkipTrace("extract", reasonOf(RootFail::NoOut), nullptr, skeleton, anim, joint);
        return 0;
    }
    out[0] = out[1] = out[2] = 0;
    int16_t angle = 0;
    const RootFail f = readRoot(joint, mirrored, skeleton, anim, frame, out, &angle);
    if (f != RootFail::None) {
        out[0] = out[1] = out[2] = 0;
        modelAnimRootSkipTrace("extract", reasonOf(f), nullptr, skeleton, anim, joint);
        return 0;
    }
    // The angle is in 16-bit units with its sign; modelReadJointFrameRadians returns the same
    // angle in radians.
    return angle;
}

float modelReadJointFrameRadians(int32_t joint, int32_t mirrored, const ModelSkeleton* skeleton,
                                 const AnimHeader* anim, int32_t frame, Coord3d* out) {
    if (!out) {
        modelAnimRootSkipTrace("extract", reasonOf(RootFail::NoOut), nullptr, skeleton, anim, joint);
        return 0.0f;
    }
    *out = Coord3d{0.0f, 0.0f, 0.0f};
    int16_t xyz[3] = {0, 0, 0};
    int16_t angle = 0;
    const RootFail f = readRoot(joint, mirrored, skeleton, anim, frame, xyz, &angle);
    if (f != RootFail::None) {
        modelAnimRootSkipTrace("extract", reasonOf(f), nullptr, skeleton, anim, joint);
        return 0.0f;
    }
    *out = Coord3d{float(xyz[0]), float(xyz[1]), float(xyz[2])};
    // Going through uint16_t puts the result in the range from 0 to a full turn, as modelLerpAngle
    // expects: -16384 becomes 49152, three quarters of a turn.
    return float(uint16_t(angle)) * kAngleUnit;
}

// Turns from a to b by the shorter way. Both angles must lie from 0 up to a full turn and t from 0
// to 1, since the result is wrapped at most once.
float modelLerpAngle(float a, float b, float t) {
    float d = b - a;
    // d becomes the upward distance from a to b. From 350 to 10 degrees it is -340 + 360 = 20, so
    // t = 0.5 gives 360, which wraps to 0.
    if (a > b) d += MODEL_TWO_PI;
    if (d < MODEL_PI) {
        float r = a + d * t;
        if (r >= MODEL_TWO_PI) r -= MODEL_TWO_PI;
        return r;
    }
    // The way down is shorter, or equal at exactly half a turn. From 10 to 350 degrees d is 340,
    // so t = 0.75 gives 10 - 20 * 0.75 = -5, which wraps to 355.
    float r = a - (MODEL_TWO_PI - d) * t;
    if (r < 0.0f) r += MODEL_TWO_PI;
    return r;
}

// The result overwrites a, so the caller must copy the start angles first if they are needed
// again.
void modelLerpAngles3(float* a, const float* b, float t) {
    for (int i = 0; i < 3; ++i) a[i] = modelLerpAngle(a[i], b[i], t);
}
