/*
 * Stores a time and four optional values, each paired with a flag that tells whether the keyframe
 * drives that channel. A setter writes the value and raises its flag; a Clear method only lowers
 * the flag, so a getter still returns the old value and its Has method should be asked first.
 * KeyframeNode sorts these objects by time and uses the done mark to decide which to drop.
 */
#pragma once
// One point of a node's timeline: a time of the node's timer and, each on its
// own, target values for position, rotation, scale and colour.
#include <cstdint>

#include "core/Counted.h"
#include "engine/Vector.h"

class Keyframe : public Counted {
public:
    explicit Keyframe(int64_t time = 0) : time_(time) {}
    // Copying takes the done mark and the channel flags along with the values.
    Keyframe(const Keyframe& other) = default;
    Keyframe& operator=(const Keyframe& other) = default;

    int64_t GetTime() const { return time_; }
    // KeyframeNode's set is ordered by this time, so a keyframe inside one may only move in step
    // with all the others, as KeyframeNode::ShiftTime does.
    void SetTime(int64_t time) { time_ = time; }
    bool IsDone() const { return done_; }
    void SetDone(bool done) { done_ = done; }

    void SetPosition(const Vector3& p)
    {
        position_ = p;
        hasPosition_ = true;
    }
    void SetRotation(float r)
    {
        rotation_ = r;
        hasRotation_ = true;
    }
    void SetScale(const Vector2& s)
    {
        scale_ = s;
        hasScale_ = true;
    }
    void SetColor(uint32_t argb)
    {
        color_ = argb;
        hasColor_ = true;
    }
    bool HasPosition() const { return hasPosition_; }
    bool HasRotation() const { return hasRotation_; }
    bool HasScale() const { return hasScale_; }
    bool HasColor() const { return hasColor_; }
    bool HasAnyChannel() const { return hasPosition_ || hasRotation_ || hasScale_ || hasColor_; }
    const Vector3& GetPosition() const { return position_; }
    float GetRotation() const { return rotation_; }
    const Vector2& GetScale() const { return scale_; }
    uint32_t GetColor() const { return color_; }
    void ClearPosition() { hasPosition_ = false; }
    void ClearRotation() { hasRotation_ = false; }
    void ClearScale() { hasScale_ = false; }
    void ClearColor() { hasColor_ = false; }

private:
    int64_t time_ = 0;
    bool done_ = false;
    bool hasPosition_ = false;
    Vector3 position_;
    bool hasRotation_ = false;
    float rotation_ = 0.0f;
    bool hasScale_ = false;
    Vector2 scale_;
    bool hasColor_ = false;
    uint32_t color_ = 0;
};

using KeyframePtr = IntrusivePtr<Keyframe>;
