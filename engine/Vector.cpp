/*
 * Implements the vector arithmetic and the rounding helpers. Both Angle methods normalise a copy
 * and share one arc cosine helper, so the vector itself is unchanged. Lengths of zero are tested
 * before dividing, which leaves zero vectors as they are.
 */
#include "engine/Vector.h"

#include <cmath>
#include <limits>

const Vector2 Vector2Zero;
const Vector3 Vector3Zero;

namespace {

// Arc cosine of the normalised vector against (-1, 0): kept as is below the x
// axis (negative y), taken from 2 pi above it, so the result lies in (0, 2 pi].
float AngleOfNormalised(float x, float y)
{
    // Rounding can leave a normalised component slightly beyond 1, for which acos would give NaN.
    const float dot = std::max(-1.0f, std::min(1.0f, -x));
    const float a = std::acos(dot);
    // For example (0, -1) gives pi/2 and (0, 1) gives 3 pi/2; (-1, 0) gives 2 pi, not 0.
    return y < 0.0f ? a : 2.0f * kPi - a;
}

}  // namespace

Vector2& Vector2::operator+=(const Vector2& o)
{
    x += o.x;
    y += o.y;
    return *this;
}

Vector2& Vector2::operator-=(const Vector2& o)
{
    x -= o.x;
    y -= o.y;
    return *this;
}

Vector2& Vector2::operator*=(float f)
{
    x *= f;
    y *= f;
    return *this;
}

float Vector2::Length() const
{
    const float sum = LengthSquared();
    return sum == 0.0f ? 0.0f : std::sqrt(sum);
}

float Vector2::Normalize()
{
    const float length = Length();
    if (length != 0.0f) {
        x /= length;
        y /= length;
    }
    return length;
}

float Vector2::Angle() const
{
    if (IsZero()) return 0.0f;
    Vector2 n = *this;
    n.Normalize();
    return AngleOfNormalised(n.x, n.y);
}

void Vector2::Rotate(float a)
{
    if (IsZero()) return;
    const float c = std::cos(a), s = std::sin(a);
    // Both results are computed before x is overwritten, since ny needs the old x. Turning (1, 0)
    // by pi/2 gives (0, 1).
    const float nx = x * c - y * s;
    const float ny = x * s + y * c;
    x = nx;
    y = ny;
}

Vector3& Vector3::operator+=(const Vector3& o)
{
    x += o.x;
    y += o.y;
    z += o.z;
    return *this;
}

Vector3& Vector3::operator-=(const Vector3& o)
{
    x -= o.x;
    y -= o.y;
    z -= o.z;
    return *this;
}

Vector3& Vector3::operator*=(float f)
{
    x *= f;
    y *= f;
    z *= f;
    return *this;
}

float Vector3::Length() const
{
    const float sum = LengthSquared();
    return sum == 0.0f ? 0.0f : std::sqrt(sum);
}

float Vector3::Normalize()
{
    const float length = Length();
    if (length != 0.0f) {
        x /= length;
        y /= length;
        z /= length;
    }
    return length;
}

float Vector3::SetLength(float l)
{
    const float length = Length();
    // With l = 10, (3, 4, 0) has length 5, is multiplied by 2 and becomes (6, 8, 0).
    if (length != 0.0f) *this *= l / length;
    return length;
}

float Vector3::Angle() const
{
    if (IsZero()) return 0.0f;
    Vector3 n = *this;
    n.Normalize();
    return AngleOfNormalised(n.x, n.y);
}

void Vector3::Rotate(float a)
{
    if (Length() < 1e-6f) return;
    const float c = std::cos(a), s = std::sin(a);
    const float nx = x * c - y * s;
    const float ny = x * s + y * c;
    x = nx;
    y = ny;
}

// The tolerance is inclusive; a NaN operand gives false.
bool IsNearlyEqual(float a, float b, float tolerance) { return std::fabs(a - b) <= tolerance; }

// With step 5, 7 becomes 5 and 8 becomes 10; step must not be 0.
float RoundToStep(float v, float step) { return std::floor(v / step + 0.5f) * step; }

// Halves go up, also below zero: 2.5 gives 3, -2.5 gives -2.
float Round(float v) { return std::floor(v + 0.5f); }

int32_t ClampToInt32(double v)
{
    // NaN fails both range comparisons below and would reach the cast, which is undefined for
    // values int32 cannot hold.
    if (std::isnan(v)) return 0;
    if (v >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
    if (v <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}
