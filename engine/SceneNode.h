#pragma once
// The node class the rest of the system creates: a physical node with noise, a
// trail stretching back to where it started, turning to face its motion, and
// particle emission (a node with a prototype is a spawner: never drawn itself,
// it emits deep copies of its own subtree).
#include <cstdint>

#include "engine/Noise.h"
#include "engine/NodePrototype.h"
#include "engine/PhysicalNode.h"

class SceneNode : public PhysicalNode {
public:
    SceneNode();
    // A new copy of the noise; the trail is relinked by Clone; no template.
    SceneNode(const SceneNode& other);
    ~SceneNode() override;

    void Update() override;
    IntrusivePtr<HierarchyNode> CloneNode(bool withPrototype) const override;
    IntrusivePtr<HierarchyNode> Clone(bool withPrototype) const override;
    void ShiftTime(int64_t delta, bool recursive) override;

    // Living SceneNodes in the process (the scene graph reports them at exit).
    static int32_t GetLivingCount();

    bool GetRotateToDirection() const { return rotateToDirection_; }
    void SetRotateToDirection(bool on) { rotateToDirection_ = on; }

    // With on, a fresh noise replaces the old one; without, the noise goes.
    void SetNoise(bool on, int64_t startTime, int64_t endTime, int64_t period, const Vector3& positionAmplitude,
                  const Vector2& scaleAmplitude);
    const NoisePtr& GetNoise() const { return noise_; }

    // A trail node is made one unit high, anchored at its top, and attached; null
    // detaches (and unregisters) the current one. A trail is hidden while its
    // shown length is 0.
    void SetTrail(const IntrusivePtr<SceneNode>& trailNode, const Vector3& start, float length);
    const IntrusivePtr<SceneNode>& GetTrailNode() const { return trailNode_; }
    float GetTrailLength() const { return trailLength_; }
    const Vector3& GetTrailStart() const { return trailStart_; }
    void SetTrailStart(const Vector3& start) { trailStart_ = start; }
    void UpdateTrail();

    void EmitParticles();
    // Every descendant becomes an invisible template (spawners among them are
    // only hidden); this node too unless it is a spawner.
    void MarkTemplates();
    bool IsTemplate() const { return template_; }

private:
    void ApplyNoise(int64_t now);
    // One particle of a burst, placed and updated once.
    void EmitOne(int64_t now);

    bool rotateToDirection_ = false;
    NoisePtr noise_;
    IntrusivePtr<SceneNode> trailNode_;
    float trailLength_ = 0.0f;
    Vector3 trailStart_;
    // The trail has hidden nodes of its own for a shown length of 0.
    bool trailHidden_ = false;
    bool template_ = false;
};

using SceneNodePtr = IntrusivePtr<SceneNode>;
