/*
 * Moves a node by the time elapsed since its last motion, then lets KeyframeNode update it.
 * Velocity changes before position, so from rest an acceleration of 10 over 0.5 s gives velocity 5
 * and a step of 2.5.
 */
#include "engine/PhysicalNode.h"

#include <cmath>

HierarchyNodePtr PhysicalNode::CloneNode(bool) const
{
    IntrusivePtr<PhysicalNode> copy(new PhysicalNode(*this));
    // The copied lastMotionTime_ makes the clone's first step run from the original's last one.
    copy->UpdateWorldTransform();
    return copy;
}

void PhysicalNode::SetAcceleration(const Vector3& a)
{
    if (accelerations_.empty()) accelerations_.push_back(a);
    else accelerations_.front() = a;
}

void PhysicalNode::Move()
{
    const int64_t now = Now();
    // The first call only records the time.
    if (lastMotionTime_ != 0 && now > lastMotionTime_) {
        const float dt = static_cast<float>(now - lastMotionTime_) / 1000.0f;
        Vector3 v = velocity_;
        Vector3 p = GetPosition();
        for (const Vector3& a : accelerations_) v += a * dt;
        if (roamType_ == kSteadyTurn) v.Rotate(roamValue_ * dt);
        SetVelocity(v);
        // The wiggle turns the path only; the stored velocity keeps its direction.
        if (roamType_ == kWiggle) v.Rotate(std::sin(static_cast<float>(now) * 2.0f * kPi / 1000.0f) * roamValue_);
        p.x += v.x * dt;
        p.y += v.y * dt;
        SetPosition(p, true);
    }
    lastMotionTime_ = now;
}

void PhysicalNode::Update()
{
    Move();
    KeyframeNode::Update();
}
