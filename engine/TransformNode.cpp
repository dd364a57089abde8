/*
 * Keeps world position, rotation and scale in step with the local values and the hierarchy. The
 * setters skip unchanged values, call Park before storing a new depth, rotation or scale, and
 * recompute the subtree if asked. Attach and Detach change the link first, because the
 * recomputation reads whichever parent is then in place. Children are cast to TransformNode
 * unchecked, so no other kind of node may be attached.
 */
#include "engine/TransformNode.h"

#include <cmath>

bool TransformNode::Attach(const HierarchyNodePtr& child)
{
    HierarchyNode::Attach(child);
    // The child's world depth changes with its new parent.
    auto* moved = static_cast<TransformNode*>(child.get());
    moved->Park(true);
    moved->UpdateWorldTransform();
    return true;
}

bool TransformNode::Detach(const HierarchyNodePtr& child, bool removeFromScene)
{
    if (!HierarchyNode::Detach(child, removeFromScene)) return false;
    // A child left in the scene is a root now, its depth that of its own: it is
    // sorted in again like any node whose depth changes.
    auto* moved = static_cast<TransformNode*>(child.get());
    moved->Park(true);
    moved->UpdateWorldTransform();
    return true;
}

void TransformNode::DetachAll()
{
    // This reference keeps the child list alive past the base call, so the former children can
    // still be reached.
    IntrusivePtr<Attachment> former = GetChildren();
    HierarchyNode::DetachAll();
    if (former)
        for (const HierarchyNodePtr& child : former->nodes) static_cast<TransformNode*>(child.get())->UpdateWorldTransform();
}

void TransformNode::SetPosition(const Vector3& p, bool refresh)
{
    if (p == position_) return;
    if (p.z != position_.z) Park(true);
    position_ = p;
    // Without refresh the world values stay stale until this node or an ancestor is updated.
    if (refresh) UpdateWorldTransform();
}

void TransformNode::SetRotation(const float& r, bool refresh)
{
    if (r == rotation_) return;
    Park(true);
    rotation_ = r;
    if (refresh) UpdateWorldTransform();
}

void TransformNode::SetScale(const Vector2& s, bool refresh)
{
    if (s == scale_) return;
    Park(true);
    scale_ = s;
    if (refresh) UpdateWorldTransform();
}

void TransformNode::UpdateWorldTransform()
{
    Vector3 parentPosition;
    float parentRotation = 0.0f;
    Vector2 parentScale(1.0f, 1.0f);
    if (const auto* parent = static_cast<const TransformNode*>(GetParent())) {
        parentPosition = parent->worldPosition_;
        parentRotation = parent->worldRotation_;
        parentScale = parent->worldScale_;
    }
    // The offset is scaled, turned, then shifted by the parent: (10, 0) under a parent at (100,
    // 50) with scale 2 and rotation pi/2 lands at (100, 70).
    const double a = static_cast<double>(position_.x * parentScale.x);
    const double b = static_cast<double>(position_.y * parentScale.y);
    const double c = std::cos(static_cast<double>(parentRotation));
    const double s = std::sin(static_cast<double>(parentRotation));
    worldPosition_.x = static_cast<float>(c * a - s * b + parentPosition.x);
    worldPosition_.y = static_cast<float>(s * a + c * b + parentPosition.y);
    worldPosition_.z = position_.z + parentPosition.z;
    worldRotation_ = rotation_ + parentRotation;
    worldScale_ = Vector2(scale_.x * parentScale.x, scale_.y * parentScale.y);
    // Children come last, as each reads the world values just stored here.
    if (const auto& children = GetChildren())
        for (const HierarchyNodePtr& child : children->nodes) static_cast<TransformNode*>(child.get())->UpdateWorldTransform();
}
