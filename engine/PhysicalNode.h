#pragma once
// A keyframed node that moves by a velocity and accelerations (units per
// second) and can roam: turn its velocity steadily or wiggle its path.
#include <cstdint>
#include <vector>

#include "engine/KeyframeNode.h"

class PhysicalNode : public KeyframeNode {
public:
    enum RoamType { kNoRoam = -1, kSteadyTurn = 0, kWiggle = 1 };

    PhysicalNode() = default;
    PhysicalNode(const PhysicalNode& other) = default;

    void Update() override;
    IntrusivePtr<HierarchyNode> CloneNode(bool withPrototype) const override;

    const Vector3& GetVelocity() const { return velocity_; }
    void SetVelocity(const Vector3& v) { velocity_ = v; }
    // Sets the first acceleration (appending it to an empty list).
    void SetAcceleration(const Vector3& a);
    void AddAcceleration(const Vector3& a) { accelerations_.push_back(a); }
    const std::vector<Vector3>& GetAccelerations() const { return accelerations_; }
    int32_t GetRoamType() const { return roamType_; }
    void SetRoamType(int32_t type) { roamType_ = type; }
    // Type 0: radians per second; type 1: the wiggle's amplitude in radians.
    float GetRoamValue() const { return roamValue_; }
    void SetRoamValue(float value) { roamValue_ = value; }
    int64_t GetLastMotionTime() const { return lastMotionTime_; }

protected:
    // The motion step of Update alone.
    void Move();

private:
    Vector3 velocity_;
    int64_t lastMotionTime_ = 0;
    int32_t roamType_ = kNoRoam;
    float roamValue_ = 0.0f;
    std::vector<Vector3> accelerations_;
};
