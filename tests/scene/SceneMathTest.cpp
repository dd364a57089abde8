// The scene's value types and rounding helpers.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/Vector.h"

namespace {

// Pins down the edge behaviour of the vector types and rounding helpers with small tables: zero
// vectors, NaN, halves and values out of range. Vectors shorter than a small tolerance count as
// zero, and that rule runs through Angle, Normalize, SetLength and IsZero alike.
constexpr float kTwoPi = 2.0f * kPi;

// The expected values equal atan2(y, x) + π: (0, -1) gives -π/2 + π = π/2. The zero vector is an
// exception, as the formula would give π.
TEST(Vector2Test, AngleLiesInZeroToTwoPiFromTheNegativeXAxis)
{
    struct Case {
        Vector2 v;
        float expected;
    } cases[] = {
        {{1, 0}, kPi},
        {{0, 1}, 3 * kPi / 2},
        {{0, -1}, kPi / 2},
        {{-1, 0}, kTwoPi},
        {{-1, -1}, kPi / 4},
        {{1, 1}, 5 * kPi / 4},
        {{3, -3}, 3 * kPi / 4},
        {{0, 0}, 0},
        {{1e-7f, 0}, 0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(c.expected, c.v.Angle(), 1e-5) << c.v.x << "," << c.v.y;
}

TEST(Vector2Test, RotateTurnsCounterToScreenYAndLeavesZeroAlone)
{
    Vector2 v(1, 0);
    v.Rotate(kPi / 2);
    EXPECT_NEAR(0.0f, v.x, 1e-6);
    EXPECT_NEAR(1.0f, v.y, 1e-6);
    Vector2 zero;
    zero.Rotate(1.0f);
    EXPECT_EQ(Vector2(), zero);
}

// Normalize returns the old length, so callers get it without a second square root. A zero vector
// returns 0 and stays unchanged instead of dividing by zero.
TEST(Vector2Test, LengthNormalizeAndEquality)
{
    Vector2 v(3, 4);
    EXPECT_FLOAT_EQ(5.0f, v.Length());
    EXPECT_FLOAT_EQ(5.0f, v.Normalize());
    EXPECT_FLOAT_EQ(0.6f, v.x);
    Vector2 zero;
    EXPECT_EQ(0.0f, zero.Normalize());
    EXPECT_EQ(Vector2(), zero);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_NE(Vector2(nan, 0), Vector2(nan, 0));
    EXPECT_TRUE(Vector2(1e-7f, 0).IsZero());
}

// SetLength also returns the old length: (3, 4) at 5 becomes (6, 8) at 10. Rotate turns x and y
// only, so z stays 7.
TEST(Vector3Test, SetLengthRotateAndAngle)
{
    Vector3 v(3, 4, 0);
    EXPECT_FLOAT_EQ(5.0f, v.SetLength(10));
    EXPECT_FLOAT_EQ(6.0f, v.x);
    EXPECT_FLOAT_EQ(8.0f, v.y);
    Vector3 zero;
    EXPECT_EQ(0.0f, zero.SetLength(5));
    EXPECT_EQ(Vector3(), zero);
    Vector3 r(1, 0, 7);
    r.Rotate(kPi);
    EXPECT_NEAR(-1.0f, r.x, 1e-6);
    EXPECT_NEAR(0.0f, r.y, 1e-6);
    EXPECT_EQ(7.0f, r.z);
    EXPECT_NEAR(kPi, Vector3(2, 0, 0).Angle(), 1e-6);
}

// A difference equal to the tolerance still counts as near. Halves round upwards, also below zero:
// 2.5 gives 3 and -2.5 gives -2.
TEST(RoundingTest, Helpers)
{
    EXPECT_TRUE(IsNearlyEqual(10.0f, 11.0f, 1.0f));
    EXPECT_FALSE(IsNearlyEqual(10.0f, 11.5f, 1.0f));
    struct Case {
        float v, step, toStep, rounded;
    } cases[] = {
        {2.5f, 1.0f, 3.0f, 3.0f}, {-2.5f, 1.0f, -2.0f, -2.0f}, {7.4f, 5.0f, 5.0f, 7.0f}, {7.6f, 5.0f, 10.0f, 8.0f},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.toStep, RoundToStep(c.v, c.step)) << c.v;
        EXPECT_EQ(c.rounded, Round(c.v)) << c.v;
    }
}

// A plain cast of these out-of-range values or NaN would be undefined behaviour in C++.
TEST(RoundingTest, ClampToInt32TruncatesClampsAndMapsNaNToZero)
{
    struct Case {
        double v;
        int32_t expected;
    } cases[] = {
        {2.7, 2},
        {-2.7, -2},
        {3e9, std::numeric_limits<int32_t>::max()},
        {-3e9, std::numeric_limits<int32_t>::min()},
        {std::numeric_limits<double>::infinity(), std::numeric_limits<int32_t>::max()},
        {-std::numeric_limits<double>::infinity(), std::numeric_limits<int32_t>::min()},
        {std::numeric_limits<double>::quiet_NaN(), 0},
    };
    for (const Case& c : cases) EXPECT_EQ(c.expected, ClampToInt32(c.v)) << c.v;
}

}  // namespace
