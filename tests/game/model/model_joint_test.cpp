// Joint frames: rotation components packed in frame bits, the mirror rule, root components from the
// animation table's descriptors and stream, the bounds of every read, and angle interpolation.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "game/model/model.h"
#include "support/switches.h"

namespace {

// One 16-bit angle step in radians: a full turn, 2 pi, divided by 65536, so 0x4000 is a quarter
// turn.
constexpr float kUnit = 6.2831855f / 65536.0f;

// Writes `value` as component k of n bits, most significant bit first.
void pack(uint8_t* bits, int k, int n, uint32_t value) {
    // Clear bits are written as well as set ones, so a component can be packed again over an old
    // value. Component 5 of 12 bits starts at bit 60: 0xABC puts A in the low half of byte 7 and
    // BC in byte 8.
    for (int i = 0; i < n; ++i) {
        const int bit = k * n + i;
        const uint8_t mask = uint8_t(0x80 >> (bit & 7));
        if (value & (1u << (n - 1 - i))) bits[bit >> 3] |= mask;
        else bits[bit >> 3] &= uint8_t(~mask);
    }
}

// The second number is the joint's first component when read plainly, the third when mirrored.
// Joint 0 plain and joint 1 mirrored both start at component 5, so one set of packed values serves
// both cases.
const ModelJointEntry kJoints[3] = {{0, 5, 0}, {0, 0, 5}, {0, 8, 2}};
const ModelSkeleton kSkeleton{3, kJoints, 11};

// Gives each test a zeroed animation table and frame pool. The reads are bounded by these two
// areas, so a test has to place its data in one of them.
struct ModelJoint : testing::Test {
    AnimHeader anim{};
    std::vector<uint8_t> table = std::vector<uint8_t>(ANIM_TABLE_BYTES, 0);
    void SetUp() override {
        // The pool is a global, so bits packed by an earlier test would otherwise still be there.
        std::memset(animations_frame_buffer, 0, sizeof animations_frame_buffer);
        anim.bitsPerComponent = 12;
        ptr_animation_table = table.data();
    }
    // The table's storage goes away with the fixture, so the global must not keep pointing at it.
    void TearDown() override { ptr_animation_table = nullptr; }
};

} // namespace

TEST_F(ModelJoint, ComponentsAreReadLeftAlignedFromTheirBitOffset) {
    uint8_t* frame = animations_frame_buffer;
    pack(frame, 5, 12, 0xABC); // bits 60-71
    pack(frame, 6, 12, 0x001);
    pack(frame, 7, 12, 0x800);
    Coord3d r;
    modelReadJointRotation(0, 0, &kSkeleton, &anim, frame, &r);
    // A 12-bit value fills the top of a 16-bit angle, which is a shift left by 4: 0xABC becomes
    // 0xABC0, and 0x800 becomes 0x8000, half a turn.
    EXPECT_FLOAT_EQ(r.x, float(0xABC0) * kUnit);
    EXPECT_FLOAT_EQ(r.y, float(0x0010) * kUnit);
    EXPECT_FLOAT_EQ(r.z, float(0x8000) * kUnit);
    EXPECT_FLOAT_EQ(modelReadJointYaw(0, 0, &kSkeleton, &anim, frame), float(0xABC0) * kUnit);
}

TEST_F(ModelJoint, MirroredAnglesTurnTheOtherWayAndZeroStaysZero) {
    uint8_t* frame = animations_frame_buffer;
    pack(frame, 5, 12, 0x100); // joint 1 mirrored reads from component 5
    pack(frame, 6, 12, 0x000);
    pack(frame, 7, 12, 0x400);
    Coord3d r;
    // Mirroring leaves x as read and replaces y and z by 65536 minus the angle. A zero must stay 0
    // instead of becoming 65536, a full turn.
    modelReadJointRotation(1, 1, &kSkeleton, &anim, frame, &r);
    EXPECT_FLOAT_EQ(r.x, float(0x1000) * kUnit);
    EXPECT_EQ(r.y, 0.0f);
    EXPECT_FLOAT_EQ(r.z, float(65536 - 0x4000) * kUnit);
    // The yaw reader takes the same component 5 that gave x above, but it does turn it when
    // mirrored.
    EXPECT_FLOAT_EQ(modelReadJointYaw(1, 1, &kSkeleton, &anim, frame), float(65536 - 0x1000) * kUnit);
    pack(frame, 5, 12, 0);
    EXPECT_EQ(modelReadJointYaw(1, 1, &kSkeleton, &anim, frame), 0.0f);
}

TEST_F(ModelJoint, ReadsStayInsideThePoolAndTheTable) {
    Coord3d r{1, 1, 1};
    // Joint 2 starts at component 8: 132 bits past a start 10 bytes before the pool's end.
    uint8_t* late = animations_frame_buffer + ANIM_FRAME_POOL_BYTES - 10;
    testing::internal::CaptureStderr();
    modelReadJointRotation(2, 0, &kSkeleton, &anim, late, &r);
    // The three components are bounded together: they end at bit 96 + 3 * 12 = 132, which takes 17
    // bytes, and only 10 remain. Hence one line for the whole rotation.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[ANIM_BUG] bit read OOB: bit_offset=96 nbits=12 need=17 avail=10\n");
    EXPECT_EQ(r.x, 0.0f);
    EXPECT_EQ(r.y, 0.0f);
    EXPECT_EQ(r.z, 0.0f);
    // Resident frames are bounded by the table.
    testing::internal::CaptureStderr();
    // Exactly the 17 bytes needed are left, the last start that is still accepted.
    modelReadJointRotation(2, 0, &kSkeleton, &anim, table.data() + ANIM_TABLE_BYTES - 17, &r);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    testing::internal::CaptureStderr();
    modelReadJointRotation(2, 0, &kSkeleton, &anim, table.data() + ANIM_TABLE_BYTES - 4, &r);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("need=17 avail=4"), std::string::npos);
    // Data outside both is not read at all.
    uint8_t elsewhere[64] = {0xFF};
    testing::internal::CaptureStderr();
    // The array is long enough for joint 0, which ends at bit 96 or 12 bytes. The read is refused
    // because of where the pointer lies, so avail is 0.
    modelReadJointRotation(0, 0, &kSkeleton, &anim, elsewhere, &r);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("avail=0"), std::string::npos);
    EXPECT_EQ(r.x, 0.0f);
    // A joint the skeleton does not have.
    testing::internal::CaptureStderr();
    // Index 3 equals the joint count, the first value out of range.
    modelReadJointRotation(3, 0, &kSkeleton, &anim, animations_frame_buffer, &r);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[ANIM_BUG] joint index 3 out of range (numjoints=3)\n");
    // Missing inputs give zeros quietly.
    testing::internal::CaptureStderr();
    modelReadJointRotation(0, 0, nullptr, &anim, animations_frame_buffer, &r);
    modelReadJointRotation(0, 0, &kSkeleton, nullptr, animations_frame_buffer, &r);
    EXPECT_EQ(modelReadJointYaw(0, 0, &kSkeleton, &anim, nullptr), 0.0f);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(ModelJoint, RootComponentsAreSignExtendedAndBased) {
    anim.rootDescriptors = 100;
    anim.rootStream = 200;
    anim.rootBitsPerFrame = 16;
    // Component 0: 4 bits at bit 3, base 100. Component 1: no bits, base -7. Component 2: 16 bits.
    auto descriptor = [&](int k, uint16_t bitOffset, uint8_t count, int16_t base) {
        // A descriptor takes 6 bytes: a 16-bit bit offset, an 8-bit count, a byte left alone here,
        // and a signed 16-bit base. rootDescriptors and rootStream are byte offsets into the
        // table.
        uint8_t* d = table.data() + 100 + 6 * k;
        std::memcpy(d, &bitOffset, 2);
        d[2] = count;
        std::memcpy(d + 4, &base, 2);
    };
    descriptor(0, 3, 4, 100);
    descriptor(1, 0, 0, -7);
    descriptor(2, 0, 16, 1);
    uint8_t* stream = table.data() + 200;
    stream[0] = 0b00010000; // bits 3-6 of frame 0: 1000
    stream[2] = 0b00001110; // frame 1 (bit 16): bits 19-22: 0111
    stream[4] = 0xFF;       // frame 2: 16 bits 0xFFFF
    stream[5] = 0xFF;
    // The last argument is the frame's first bit, not its number. The four bits 1000 are -8 as a
    // signed value, and the base makes 92.
    EXPECT_EQ(modelReadRootComponent(&anim, 0, 0), -8 + 100);
    EXPECT_EQ(modelReadRootComponent(&anim, 0, 16), 7 + 100);
    EXPECT_EQ(modelReadRootComponent(&anim, 1, 0), -7);
    // 65535 + 1 is 65536, which wraps to 0 in 16 bits.
    EXPECT_EQ(modelReadRootComponent(&anim, 2, 32), int16_t(0xFFFF + 1)); // 16 bits are not sign-extended
    // Past the table's end: zero and the bug line.
    testing::internal::CaptureStderr();
    EXPECT_EQ(modelReadRootComponent(&anim, 0, int32_t(ANIM_TABLE_BYTES) * 8), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("[ANIM_BUG] bit read OOB"), std::string::npos);
    testing::internal::CaptureStderr();
    // This descriptor would start at byte 100 + 6 * 10000 = 60100, so the bound covers descriptor
    // reads as well as the stream.
    EXPECT_EQ(modelReadRootComponent(&anim, 10000, 0), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("[ANIM_BUG] bit read OOB"), std::string::npos);
}

TEST_F(ModelJoint, RootFramesMirrorXAndAngle) {
    anim.rootDescriptors = 0;
    anim.rootStream = 600;
    anim.rootBitsPerFrame = 64;
    // Components 5-8 (joint 0) carry x, y, z and angle as 16-bit fields of frame 1.
    for (int k = 0; k < 11; ++k) {
        // Below component 5 the offset wraps to a large value, which does no harm because those
        // descriptors have a count of 0.
        const uint16_t bitOffset = uint16_t(16 * (k - 5));
        uint8_t* d = table.data() + 6 * k;
        std::memcpy(d, &bitOffset, 2);
        d[2] = k >= 5 && k <= 8 ? 16 : 0;
    }
    // A frame is 64 bits, so frame 1 starts 8 bytes into the stream.
    uint8_t* frame1 = table.data() + 600 + 8;
    const uint16_t values[4] = {0x0010, 0x0020, 0xFFF0, 0x4000};
    for (int i = 0; i < 4; ++i) {
        // High byte first, since the stream is read from the most significant bit down.
        frame1[2 * i] = uint8_t(values[i] >> 8);
        frame1[2 * i + 1] = uint8_t(values[i]);
    }
    int16_t p[3];
    EXPECT_EQ(modelReadJointFrame(0, 0, &kSkeleton, &anim, 1, p), 0x4000);
    EXPECT_EQ(p[0], 0x10);
    EXPECT_EQ(p[1], 0x20);
    EXPECT_EQ(p[2], -16);
    // Mirrored, joint 1 reads the same components: x and angle negated.
    EXPECT_EQ(modelReadJointFrame(1, 1, &kSkeleton, &anim, 1, p), -0x4000);
    EXPECT_EQ(p[0], -0x10);
    EXPECT_EQ(p[1], 0x20);
    Coord3d f;
    // The radians form has no negative angle: -0x4000 becomes 0xC000, three quarters of a turn.
    EXPECT_FLOAT_EQ(modelReadJointFrameRadians(1, 1, &kSkeleton, &anim, 1, &f), float(0xC000) * kUnit);
    EXPECT_EQ(f.x, -16.0f);
    EXPECT_EQ(f.z, -16.0f);
    // Frames whose bit offset leaves the 32-bit range read as past the stream, for either sign.
    anim.rootBitsPerFrame = 0xFFFF;
    // 40000 * 65535 is 2621400000, above the 32-bit maximum of 2147483647, so the product must not
    // wrap round to an offset inside the table.
    for (const int32_t frame : {40000, -40000, INT32_MAX, INT32_MIN}) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(modelReadJointFrame(0, 0, &kSkeleton, &anim, frame, p), 0) << frame;
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(p[0], 0) << frame;
        EXPECT_EQ(p[2], 0) << frame;
    }
}

TEST_F(ModelJoint, RootReadFailuresGiveZerosAndTheSkipTrace) {
    testsupport::setSwitch("HALVO_TRACE_ANIM_ROOT", "1");
    // Non-zero start values show that the failing calls write zeros rather than leave the output
    // alone.
    int16_t p[3] = {1, 2, 3};
    testing::internal::CaptureStderr();
    EXPECT_EQ(modelReadJointFrame(0, 0, nullptr, &anim, 0, p), 0);
    // Address 64 is not a real header, so it has to be rejected by its value, before anything is
    // read through it.
    EXPECT_EQ(modelReadJointFrame(0, 0, &kSkeleton, reinterpret_cast<const AnimHeader*>(64), 0, p), 0);
    EXPECT_EQ(modelReadJointFrame(9, 0, &kSkeleton, &anim, 0, p), 0);
    EXPECT_EQ(modelReadJointFrame(0, 0, &kSkeleton, &anim, 0, nullptr), 0);
    const std::string out = testing::internal::GetCapturedStderr();
    EXPECT_EQ(p[0], 0);
    EXPECT_EQ(p[2], 0);
    char want[512];
    std::snprintf(want, sizeof want,
                  "[ANIM_ROOT_SKIP] phase=extract reason=null_input model=(nil) chr=(nil) root=(nil) opcode=-1 "
                  "skel=(nil) joints=(nil) joints_n=-1 anim=%p index=0\n",
                  static_cast<void*>(&anim));
    // Only the first line, from the null skeleton, is compared in full. The other calls are
    // recognised by their reason.
    EXPECT_EQ(out.substr(0, out.find('\n') + 1), want);
    EXPECT_NE(out.find("reason=bad_anim_ptr"), std::string::npos);
    EXPECT_NE(out.find("reason=bad_skeleton_or_index"), std::string::npos);
    EXPECT_NE(out.find("reason=no_out"), std::string::npos);
    // Switches the trace off again for later tests. The EXPECT checks above do not end the test
    // when they fail, so this line is still reached.
    testsupport::setSwitch("HALVO_TRACE_ANIM_ROOT", nullptr);
}

TEST(ModelAngles, LerpTakesTheShorterArc) {
    struct Case {
        float a, b, t, want;
    };
    // From 6.0 forward to 0.2 is 0.2 + 2 pi - 6.0 = 0.4831853, and half of it gives 6.2415927. In
    // the last case the gap of 3.4 exceeds pi, so the path runs backward through zero and is
    // wrapped to end at 3.5.
    const Case cases[] = {
        {6.0f, 0.2f, 0.5f, 6.2415927f}, // across zero, forward
        {0.2f, 6.0f, 0.5f, 6.2415927f}, // across zero, backward
        {1.0f, 2.0f, 0.25f, 1.25f},
        {2.0f, 1.0f, 0.5f, 1.5f},
        {0.1f, 3.5f, 1.0f, 3.5f},
    };
    for (const Case& k : cases) EXPECT_NEAR(modelLerpAngle(k.a, k.b, k.t), k.want, 1e-5f) << k.a << " " << k.b;
    float a[3] = {6.0f, 1.0f, 0.0f};
    const float b[3] = {0.2f, 2.0f, 0.0f};
    // The result replaces the first array, each angle taking its own shorter arc.
    modelLerpAngles3(a, b, 0.5f);
    EXPECT_NEAR(a[0], 6.2415927f, 1e-5f);
    EXPECT_NEAR(a[1], 1.5f, 1e-6f);
    EXPECT_EQ(a[2], 0.0f);
}
