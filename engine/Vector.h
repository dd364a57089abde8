#pragma once
// The scene's value types: 2-D and 3-D float vectors, an integer point, and the
// small rounding helpers the node code shares. Angles are radians.
#include <cstdint>

struct Vector2 {
    float x = 0.0f;
    float y = 0.0f;

    Vector2() = default;
    Vector2(float x_, float y_) : x(x_), y(y_) {}

    Vector2 operator+(const Vector2& o) const { return {x + o.x, y + o.y}; }
    Vector2 operator-(const Vector2& o) const { return {x - o.x, y - o.y}; }
    Vector2 operator*(float f) const { return {x * f, y * f}; }
    Vector2& operator+=(const Vector2& o);
    Vector2& operator-=(const Vector2& o);
    Vector2& operator*=(float f);
    // Exact: a NaN component makes two vectors unequal.
    bool operator==(const Vector2& o) const { return x == o.x && y == o.y; }
    bool operator!=(const Vector2& o) const { return !(*this == o); }
    float& operator[](int32_t i) { return i == 0 ? x : y; }
    float operator[](int32_t i) const { return i == 0 ? x : y; }

    float Length() const;
    float LengthSquared() const { return x * x + y * y; }
    float Dot(const Vector2& o) const { return x * o.x + y * o.y; }
    // Divides by the length unless it is 0; returns the old length.
    float Normalize();
    bool IsZero() const { return Length() < 1e-6f; }
    // 0 for a zero vector, else pi + atan2(y, x): in (0, 2 pi], (1, 0) gives pi.
    float Angle() const;
    // Turns the vector by a; a zero vector stays as it is.
    void Rotate(float a);
};

struct Vector3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    Vector3() = default;
    Vector3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

    Vector3 operator+(const Vector3& o) const { return {x + o.x, y + o.y, z + o.z}; }
    Vector3 operator-(const Vector3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    Vector3 operator*(float f) const { return {x * f, y * f, z * f}; }
    Vector3& operator+=(const Vector3& o);
    Vector3& operator-=(const Vector3& o);
    Vector3& operator*=(float f);
    bool operator==(const Vector3& o) const { return x == o.x && y == o.y && z == o.z; }
    bool operator!=(const Vector3& o) const { return !(*this == o); }
    float& operator[](int32_t i) { return i == 0 ? x : (i == 1 ? y : z); }
    float operator[](int32_t i) const { return i == 0 ? x : (i == 1 ? y : z); }

    float Length() const;
    float LengthSquared() const { return x * x + y * y + z * z; }
    float Dot(const Vector3& o) const { return x * o.x + y * o.y + z * o.z; }
    float Normalize();
    bool IsZero() const { return Length() < 1e-6f; }
    // Scales the vector to length l (a zero vector stays); returns the old length.
    float SetLength(float l);
    // The angle of (x, y) of the normalised vector, as Vector2::Angle.
    float Angle() const;
    // Turns x and y by a, keeps z; a vector shorter than 1e-6 stays as it is.
    void Rotate(float a);
};

struct Point {
    int32_t x = 0;
    int32_t y = 0;

    Point() = default;
    Point(int32_t x_, int32_t y_) : x(x_), y(y_) {}
    bool operator==(const Point& o) const { return x == o.x && y == o.y; }
    bool operator!=(const Point& o) const { return !(*this == o); }
};

extern const Vector2 Vector2Zero;
extern const Vector3 Vector3Zero;

inline constexpr float kPi = 3.14159265358979323846f;

bool IsNearlyEqual(float a, float b, float tolerance);
// floor(v / step + 0.5) * step.
float RoundToStep(float v, float step);
// floor(v + 0.5).
float Round(float v);
// A float as a whole number for pixel work: truncated toward zero, clamped to the
// int32 range, NaN giving 0.
int32_t ClampToInt32(double v);
