/*
 * Takes a widget off its screen and out of the component tree, and forwards visibility and
 * position to its root component.
 */
#include "gui/GUIBaseObject.h"

void GUIBaseObject::Detach()
{
    // Keeps the widget alive should unregistering drop the last other reference.
    const GUIBaseObjectPtr self(this);
    if (root_ && root_->GetScreen()) root_->GetScreen()->UnregisterObject(this);
    else if (parent_ && parent_->GetScreen()) parent_->GetScreen()->UnregisterObject(this);
    if (root_ && root_->GetParent()) root_->GetParent()->RemoveChild(root_.get());
    // The declaring component may go before the widget does.
    parent_ = nullptr;
}

void GUIBaseObject::SetVisible(bool visible)
{
    if (root_) root_->SetVisible(visible);
}

void GUIBaseObject::SetPosition(const Vector3& position)
{
    if (!root_ || !root_->GetNode()) return;
    root_->GetNode()->SetPosition(position, true);
}
