#pragma once
// A node's place: local position (z is depth), rotation and scale relative to
// its parent, and the world values derived from them.
#include "engine/HierarchyNode.h"
#include "engine/Vector.h"

class TransformNode : public HierarchyNode {
public:
    TransformNode() = default;
    TransformNode(const TransformNode& other) = default;

    bool Attach(const IntrusivePtr<HierarchyNode>& child) override;
    bool Detach(const IntrusivePtr<HierarchyNode>& child, bool removeFromScene) override;
    void DetachAll() override;

    const Vector3& GetPosition() const { return position_; }
    float GetRotation() const { return rotation_; }
    const Vector2& GetScale() const { return scale_; }
    const Vector3& GetWorldPosition() const { return worldPosition_; }
    float GetWorldRotation() const { return worldRotation_; }
    const Vector2& GetWorldScale() const { return worldScale_; }
    const Vector2& GetSpriteScale() const { return spriteScale_; }

    // A change of z (for the position), of rotation or of scale re-sorts the
    // node with its descendants; refresh recomputes the subtree's world values.
    void SetPosition(const Vector3& p, bool refresh);
    void SetPosition(float x, float y, float z) { SetPosition(Vector3(x, y, z), true); }
    void SetRotation(const float& r, bool refresh);
    void SetScale(const Vector2& s, bool refresh);
    void SetScale(float x, float y) { SetScale(Vector2(x, y), true); }

    // This node's world values from its parent's, then every descendant's.
    void UpdateWorldTransform();

protected:
    void SetSpriteScaleValue(const Vector2& s) { spriteScale_ = s; }

private:
    Vector3 position_;
    float rotation_ = 0.0f;
    Vector2 scale_{1.0f, 1.0f};
    Vector3 worldPosition_;
    float worldRotation_ = 0.0f;
    Vector2 worldScale_{1.0f, 1.0f};
    Vector2 spriteScale_{1.0f, 1.0f};
};
