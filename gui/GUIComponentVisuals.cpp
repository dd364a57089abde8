// The visuals and the caption of a component: a played visual's node takes the
// place of the current node where it hung, and the caption is built again
// under it.
#include <cstdio>

#include "core/Core.h"
#include "core/Log.h"
#include "core/Singleton.h"
#include "engine/SceneGraph.h"
#include "gui/GUIComponent.h"
#include "gui/GUIStyleManager.h"
#include "gui/LocaleManager.h"
#include "gui/MarkupNodes.h"
#include "gui/NodeBounds.h"
#include "gui/WordWrap.h"

namespace {

// Uses the same limit as HitTest: a region of at most 1 in both directions is no clip.
bool HasClip(const VisualNode& node)
{
    float x1, y1, x2, y2;
    node.GetClipRegion(x1, y1, x2, y2);
    return x2 - x1 > 1.0f || y2 - y1 > 1.0f;
}

// May be null, so callers test the result.
NodeScene* TheScene() { return NodeScene::Existing(); }

}  // namespace

// Changes the look without raising an event. False means only that no visual has this name.
bool GUIComponent::PlayEventVisualByName(const std::string& name)
{
    const auto found = visuals_.find(name);
    if (found == visuals_.end()) return false;
    const Visual visual = found->second;
    PlayEventVisual(visual);
    return true;
}

// The host node comes first, then the parent component's node, then the scene itself. With none of
// them the node stays unattached.
void GUIComponent::HangNode(const SceneNodePtr& node)
{
    if (hostNode_) hostNode_->Attach(HierarchyNodePtr(node));
    else if (parent_ && parent_->node_) parent_->node_->Attach(HierarchyNodePtr(node));
    else if (NodeScene* scene = TheScene()) scene->AddNode(node.get(), true, true);
}

void GUIComponent::UnhangNode(const SceneNodePtr& node)
{
    if (HierarchyNode* parent = node->GetParent()) {
        parent->Detach(HierarchyNodePtr(node), true);
    } else if (NodeScene* scene = TheScene()) {
        scene->RemoveNode(node.get(), true, true, false);
    }
}

// Exchanges the node while keeping what hangs on it: the mesh size and clip are taken over where
// the new node has none, child and widget nodes move across, and the caption is built anew.
void GUIComponent::PlayEventVisual(const Visual& visual)
{
    if (!screen_ || !visual.data) return;
    KeyframeNodePtr played = visual.data->GetNode();
    SceneNodePtr clone = IntrusivePtrCast<SceneNode>(played);
    if (!clone) return;
    const TimerPtr timer = Singleton<Core>::Instance()->GetSystemTimer();
    clone->SetTimer(timer, true, true);
    // WaitsForVisual compares key times with the node's clock, so the keys have to be moved onto
    // the present time.
    if (!clone->IsSpawner()) clone->ShiftTime(timer->GetNow(), true);
    // The hit-test order: a popup's visuals lie above the screen below it.
    clone->SetLayer(GetLayer(), true);

    if (node_) {
        // This reference keeps the former node alive after node_ has been replaced.
        const SceneNodePtr old = node_;
        // A visual without a mesh of its own takes the old size and bounds, so that the component
        // does not lose its extent.
        if (clone->GetMesh().IsEmpty() && !old->GetMesh().IsEmpty()) {
            Mesh mesh = clone->GetMesh();
            mesh.width = old->GetMesh().width;
            mesh.height = old->GetMesh().height;
            mesh.SetBoundSize(old->GetMesh().boundWidth, old->GetMesh().boundHeight);
            clone->SetMesh(mesh);
        }
        if (!HasClip(*clone) && HasClip(*old)) {
            float x1, y1, x2, y2;
            old->GetClipRegion(x1, y1, x2, y2);
            clone->SetClipRegion(x1, y1, x2, y2);
            clone->SetPosition(old->GetPosition(), true);
        }
        // Only nodes hanging directly from the old node are taken off; a child hung elsewhere, as
        // under a host node, stays there. The loops below attach whatever has no parent by then.
        for (const GUIComponentPtr& child : children_)
            if (child->node_ && child->node_->GetParent() == old.get())
                old->Detach(HierarchyNodePtr(child->node_), false);
        for (const SceneNodePtr& widgetNode : widgetNodes_)
            if (widgetNode->GetParent() == old.get()) old->Detach(HierarchyNodePtr(widgetNode), false);
        if (captionNode_) {
            old->Detach(HierarchyNodePtr(captionNode_), true);
            captionNode_.reset();
        }
        UnhangNode(old);
        node_ = clone;
        for (const GUIComponentPtr& child : children_)
            if (child->node_ && !child->node_->GetParent()) node_->Attach(HierarchyNodePtr(child->node_));
        for (const SceneNodePtr& widgetNode : widgetNodes_)
            if (!widgetNode->GetParent()) node_->Attach(HierarchyNodePtr(widgetNode));
        HangNode(node_);
    } else {
        node_ = clone;
    }
    if (!visual.sound.empty()) Singleton<GUIStyleManager>::Instance()->PlaySound(visual.sound);
    ApplyCaption();
    if (!screen_) return;
    RefreshNodeVisibility();
}

// The list is what lets PlayEventVisual carry the node over to each later visual.
void GUIComponent::AttachWidgetNode(const SceneNodePtr& node)
{
    widgetNodes_.push_back(node);
    if (node_) node_->Attach(HierarchyNodePtr(node));
}

void GUIComponent::DetachWidgetNode(const SceneNodePtr& node)
{
    for (auto it = widgetNodes_.begin(); it != widgetNodes_.end(); ++it) {
        if (*it != node) continue;
        widgetNodes_.erase(it);
        break;
    }
    // A node that by now hangs somewhere else is left there.
    if (node_ && node->GetParent() == node_.get()) node_->Detach(HierarchyNodePtr(node), true);
}

void GUIComponent::RefreshNodeVisibility()
{
    const bool shown = IsVisible();
    // The node goes first, so that the children's and the caption's own answers are set after it
    // and stand.
    if (node_) node_->SetVisible(shown, true, true);
    for (const GUIComponentPtr& child : children_) child->RefreshNodeVisibility();
    if (captionNode_) captionNode_->SetVisible(shown && !caption_.empty(), true, true);
}

void GUIComponent::SetCaption(const std::string& text)
{
    // Without a node the text is not stored. Going from empty to empty raises no change event,
    // while setting the same text again does.
    if (!node_ || (caption_.empty() && text.empty())) return;
    caption_ = text;
    // caption_ is already set, so a callback reads the new text; if it sets another one, that is
    // what ApplyCaption builds below.
    SendEvent(kEventChange, kNoEventPosition, kNoEventPosition);
    if (!screen_) return;
    ApplyCaption();
}

void GUIComponent::ApplyCaption()
{
    // An empty caption still goes on when a caption node exists, so that the old text is taken
    // away.
    if (!node_ || !screen_ || (caption_.empty() && !captionNode_)) return;
    IntrusivePtr<Font> font = Singleton<LocaleManager>::Instance()->GetFont(style_.font);
    // Removed before the font is tested: a missing font leaves no caption rather than an outdated
    // one.
    if (captionNode_) {
        node_->Detach(HierarchyNodePtr(captionNode_), true);
        captionNode_.reset();
    }
    if (!font) {
        LOG_ERROR << "GUIComponent::SetCaption" << ": font not found: " << style_.font;
        return;
    }
    captionNode_ = SceneNodePtr(new SceneNode);
    // The smaller z puts the text in front of the component's own node.
    captionNode_->SetPosition(Vector3(0, 0, -3.0f), true);

    std::string text;
    const bool wrapped = style_.HasBox() && style_.wrap;
    if (wrapped) {
        // Each line gets its own alignment code: with alignment 1, the lines ab and cd become
        // #[*1]ab and #[*1]cd, joined by a line break.
        for (const std::string& line : LayoutMarkupText(caption_, style_.boxWidth, style_.font)) {
            if (!text.empty()) text += "\n";
            text += "#[*" + std::to_string(style_.horizontalAlign) + "]" + line;
        }
    } else {
        text = caption_;
    }
    // A background whose top byte, the alpha, is 0 adds no code. The code takes 14 characters,
    // which fits the buffer.
    if ((style_.backgroundColor >> 24) != 0) {
        char prefix[32];
        std::snprintf(prefix, sizeof prefix, "#[!0x%08X]", style_.backgroundColor);
        text = prefix + text;
    }

    const bool disabled = !IsEnabled();
    // The font comes from the shared manager, so the corner colours and CaptionDisabled are set
    // for this build only and put back right after it.
    font->SetCornerColours(style_.colors[0], style_.colors[1], style_.colors[2], style_.colors[3]);
    CaptionDisabled = disabled;
    CreateMarkupTextNode(text, *captionNode_, style_.font, style_.color, style_.shadowType, style_.shadowColor);
    CaptionDisabled = false;
    font->SetCornerColours(0, 0, 0, 0);

    // The fit scale is this caption's own: a later caption that fits keeps the style's scale.
    float scaleX = style_.scaleX, scaleY = style_.scaleY;
    float minX, minY, maxX, maxY;
    if (style_.HasBox() && !wrapped && MeasureNode(*captionNode_, minX, minY, maxX, maxY)) {
        const float w = maxX - minX, h = maxY - minY;
        // Text of 200 by 20 in a box of 100 by 40 gives fit = 0.5; the height ratio 2 is larger,
        // so both scales become 0.5. Text is only ever shrunk, an excess of about one percent is
        // let through, and empty text would divide by zero.
        if (w > 0 && h > 0) {
            const float fit = style_.boxWidth / w;
            if (fit < 0.99f && style_.boxHeight / h > fit) scaleX = scaleY = fit;
        }
    }
    captionNode_->SetLayer(node_->GetLayer(), true);
    captionNode_->SetScale(Vector2(scaleX, scaleY), true);
    captionNode_->SetRotation(style_.rotation, true);
    AlignNode(*captionNode_, Vector2(-style_.offset.x, -style_.offset.y), style_.horizontalAlign,
              style_.verticalAlign);
    captionNode_->SetVisible(node_->IsVisible() && !caption_.empty(), true, true);
    node_->Attach(HierarchyNodePtr(captionNode_));
    // A discoloration of 0 means that a disabled caption keeps its colours.
    if (disabled && style_.discoloration != 0) captionNode_->SetColor(style_.discoloration, true);
    // The caption node is new, so an automatic hit area is fitted again.
    if (autoHitArea_) FitHitArea();
}
