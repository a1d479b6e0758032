// scalar_math_test.cpp -- table trigonometry, 16-bit sine and the rounding helpers
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "game/math/gmath.h"

namespace {

constexpr double kPiD = 3.14159265358979323846;

// Maps 0 to pi onto 0 to 65535 and rounds to nearest. For v = 0 that is 32767.5 + 0.5, giving
// 32768.
int32_t acosRule(int32_t v) { return static_cast<int32_t>(std::floor(std::acos(v / 32768.0) * 65535.0 / kPiD + 0.5)); }

TEST(ScalarMath, AcosHitsTheTableRuleAtEveryKnot) {
    // Knots of the coarse, middle and fine tables: the lookup must return the
    // rule's value exactly there, so a mistyped entry shows up.
    for (int32_t v = 0; v <= 30720; v += 512) EXPECT_EQ(gmath::acos(static_cast<int16_t>(v)), acosRule(v)) << v;
    // Steps are 32 here against 512 before and 8 after, since acos steepens towards 1. The joints
    // at 30720 and 32736 are checked from both sides, so neighbouring tables must agree there. The
    // last fine knot is 32760, as 32768 does not fit 16 bits.
    for (int32_t v = 30720; v <= 32736; v += 32) EXPECT_EQ(gmath::acos(static_cast<int16_t>(v)), acosRule(v)) << v;
    for (int32_t v = 32736; v < 32768; v += 8) EXPECT_EQ(gmath::acos(static_cast<int16_t>(v)), acosRule(v)) << v;
    EXPECT_EQ(gmath::acos(-32768), 65535);
}

TEST(ScalarMath, SixteenBitInverseTrigEdges) {
    EXPECT_EQ(gmath::asin(32767), 32709);
    // Consistent with asin being 32767 minus acos: 32767 - 32768 = -1, so the sine's zero is one
    // step off.
    EXPECT_EQ(gmath::asin(0), -1);
    EXPECT_EQ(gmath::acos(0), 32768);
    // Negative inputs mirror the positive side: acos(32767) is 58 steps, so this is 65535 - 58.
    EXPECT_EQ(gmath::acos(-32767), 65535 - 58);
    // Interpolation between knots stays between them.
    const int32_t mid = gmath::acos(256);
    EXPECT_LT(mid, gmath::acos(0));
    EXPECT_GT(mid, gmath::acos(512));
}

// Results are whole steps of pi / 65535, about 0.000048, so acosf(1) is 58 steps rather than zero.
// NaN behaves like 0, and an input beyond 1 is held at 1.
TEST(ScalarMath, FloatInverseTrigIsQuantised) {
    const float pi = 3.1415927f;
    EXPECT_FLOAT_EQ(gmath::acosf(1.0f), 58.0f * pi / 65535.0f);
    EXPECT_NEAR(gmath::acosf(-1.0f), 3.13881f, 1e-5f);
    EXPECT_NEAR(gmath::acosf(0.0f), 1.5708203f, 1e-6f);
    EXPECT_FLOAT_EQ(gmath::acosf(NAN), gmath::acosf(0.0f));
    EXPECT_FLOAT_EQ(gmath::asinf(0.0f), -1.0f * pi / 65535.0f);
    EXPECT_FLOAT_EQ(gmath::asinf(2.0f), 32709.0f * pi / 65535.0f);
}

TEST(ScalarMath, Atan2CoversZeroToTwoPi) {
    struct Case {
        float y, x, expect, tol;
    };
    // On the axes the tolerance is 0, so those results must be exact; the others allow for table
    // error. With y = 0, a NaN x gives pi, just as a negative x does.
    const Case cases[] = {
        {0.0f, -1.0f, 3.1415927f, 0.0f},  {0.0f, 1.0f, 0.0f, 0.0f},          {0.0f, NAN, 3.1415927f, 0.0f},
        {1.0f, 0.0f, 1.5707964f, 0.0f},   {-1.0f, 0.0f, 4.712389f, 0.0f},    {-1.0f, 1.0f, 5.49785f, 1e-4f},
        {1.0f, 1.0f, 0.785338f, 1e-5f},   {1.0f, -1.0f, 2.356f, 1e-3f},      {-1.0f, -1.0f, 3.927f, 1e-3f},
        {-0.001f, 1.0f, 6.2822f, 1e-3f},
    };
    for (const Case& c : cases) {
        const float r = gmath::atan2f(c.y, c.x);
        EXPECT_NEAR(r, c.expect, c.tol) << c.y << "," << c.x;
        EXPECT_GE(r, 0.0f);
        // The range is half open. The case just below the positive x axis comes out near 6.2822
        // and must not reach a whole turn.
        EXPECT_LT(r, 6.2831855f);
    }
}

// Recomputes each entry for all 65536 angles. The top 12 bits pick one of 4096 steps: the low ten
// index the quarter wave, 0x400 runs it backwards and 0x800 negates it. For 0x4000 the index is
// mirrored from 0 to 1023, which is the peak, 32767.
TEST(ScalarMath, SinsMatchesTheQuarterWaveRuleEverywhere) {
    for (uint32_t a = 0; a < 65536; a++) {
        const uint32_t i = a >> 4;
        uint32_t k = i & 1023;
        if (i & 0x400) k = 1023 - k;
        // The small addend keeps a product a hair below a whole number from being truncated to one
        // less.
        int32_t r = static_cast<int32_t>(std::sin(k * kPiD / 2046.0) * 32767.0 + 0.000000001);
        r = r < 0 ? 0 : (r > 32767 ? 32767 : r);
        if (i & 0x800) r = -r;
        ASSERT_EQ(sins(static_cast<uint16_t>(a)), r) << a;
    }
    EXPECT_EQ(sins(0x4000), 32767);
    EXPECT_EQ(sins(0), 0);
    EXPECT_EQ(sins(0xC000), -32767);
    EXPECT_EQ(coss(0), 32767);
    EXPECT_EQ(coss(0x8000), -32767);
    EXPECT_EQ(coss(0xC000), sins(0));  // 16-bit wrap of the quarter turn
}

TEST(ScalarMath, CeilingAndFloorSaturation) {
    EXPECT_EQ(gmath::ceilFloat(-1.5f), -1.0f);
    EXPECT_EQ(gmath::floorFloat(-1.5f), -2.0f);
    EXPECT_EQ(gmath::ceilFloat(1.25f), 2.0f);
    EXPECT_EQ(gmath::floorFloat(1.25f), 1.0f);
    EXPECT_EQ(gmath::floorFloat(3.0e9f), 3.0e9f);
    EXPECT_EQ(gmath::ceilFloat(-3.0e9f), -3.0e9f);
    EXPECT_TRUE(std::isnan(gmath::floorFloat(NAN)));
    EXPECT_EQ(gmath::ceilFloatToInt(3.0e9f), 2147483647);
    EXPECT_EQ(gmath::floorFloatToInt(-3.0e9f), INT32_MIN);
    // Far larger values are not clamped like 3.0e9 above but give 0, the same as NaN.
    EXPECT_EQ(gmath::ceilFloatToInt(3.1e38f), 0);
    EXPECT_EQ(gmath::floorFloatToInt(NAN), 0);
    EXPECT_EQ(gmath::ceilFloatToInt(2.5f), 3);
    EXPECT_EQ(gmath::floorFloatToInt(-2.5f), -3);
    EXPECT_EQ(gmath::floorFloatToInt(-2.0f), -2);
}

// At pi / 4 the tangent is 1, so the result is the root of 2. At -1 the tangent is about -1.56,
// the sum is negative and the root is NaN, so the tangent is not squared.
TEST(ScalarMath, SqrtTanPlusOne) {
    EXPECT_FLOAT_EQ(gmath::sqrtTanPlusOne(0.0f), 1.0f);
    EXPECT_NEAR(gmath::sqrtTanPlusOne(0.7853982f), std::sqrt(2.0f), 1e-5f);
    EXPECT_TRUE(std::isnan(gmath::sqrtTanPlusOne(-1.0f)));
}

TEST(ScalarMath, SincosWritesTheSineFirst) {
    const struct {
        float angle, sine, cosine;
    } cases[] = {{0.0f, 0.0f, 1.0f}, {gmath::kHalfPi, 1.0f, 0.0f}, {gmath::kPi / 6.0f, 0.5f, 0.8660254f},
                 {gmath::kThreeHalfPi, -1.0f, 0.0f}};
    for (const auto& c : cases) {
        // Neither 9 is a possible result, so an output left unwritten fails the check.
        float s = 9.0f, co = 9.0f;
        gmath::sincosf(c.angle, &s, &co);
        EXPECT_NEAR(s, c.sine, 1e-6f) << c.angle;
        EXPECT_NEAR(co, c.cosine, 1e-6f) << c.angle;
    }
}

// One remainder, whatever the size: a huge or corrupt angle neither loops nor leaves the range.
TEST(ScalarMath, AnglesWrapIntoAWholeTurnAndIntoAHalfTurnEitherSide) {
    using gmath::kPi;
    using gmath::kTwoPi;
    // The signed range excludes -pi, so minus a half turn becomes plus. Adding a turn to -1e-9
    // would round to a whole turn in float, so the unsigned form must give 0 there while the
    // signed one keeps the value.
    const struct {
        const char* what;
        float in, turn, signedTurn;
    } cases[] = {
        {"zero", 0.0f, 0.0f, 0.0f},
        {"a half turn stays", kPi, kPi, kPi},
        {"minus a half turn", -kPi, kPi, kPi},
        {"a whole turn is zero", kTwoPi, 0.0f, 0.0f},
        {"minus a whole turn is zero", -kTwoPi, 0.0f, 0.0f},
        {"three quarters", 4.712389f, 4.712389f, -1.5707965f},
        {"just below zero stays below a turn", -1e-9f, 0.0f, -1e-9f},
        {"past a turn", 7.0f, 0.7168145f, 0.7168145f},
        {"a billion", 1e9f, 4.1657877f, -2.1173978f},
        {"minus a billion", -1e9f, 2.1173978f, 2.1173978f},
        {"not a number", NAN, 0.0f, 0.0f},
        {"infinite", INFINITY, 0.0f, 0.0f},
        {"minus infinite", -INFINITY, 0.0f, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const float turn = gmath::wrapAngle(c.in), half = gmath::wrapAngleSigned(c.in);
        EXPECT_FLOAT_EQ(turn, c.turn);
        EXPECT_FLOAT_EQ(half, c.signedTurn);
        // The float comparison above forgives a few units in the last place, so the strict bounds
        // need checks of their own.
        EXPECT_TRUE(turn >= 0.0f && turn < kTwoPi) << turn;
        EXPECT_TRUE(half > -kPi && half <= kPi) << half;
    }
}

}  // namespace
