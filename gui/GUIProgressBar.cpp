/*
 * Draws a progress bar as a small node tree: a root node carrying two sliced bars from the style
 * and a fill node. Create sets up the root, registers the bar with the parent's screen and builds
 * the pieces. The setters for value, indicator and animation then replace the fill from the
 * style's templates when a change calls for it, while Update just shifts the texture of an
 * animated fill. The pieces are laid out along x around the centre, and the root's rotation and
 * scale give the bar its direction and thickness.
 */
#include "gui/GUIProgressBar.h"

#include <cmath>

#include "core/Core.h"
#include "core/Log.h"
#include "core/Singleton.h"
#include "core/TextUtils.h"
#include "engine/SceneGraph.h"
#include "engine/SceneRepository.h"
#include "engine/SizeValue.h"
#include "gui/GUIStyleManager.h"
#include "gui/WidgetPlacement.h"

namespace {

// The templates belong to the style and can serve several bars, so position, scale and mesh are
// changed on a clone.
SceneNodePtr CloneOf(const SceneNodePtr& node) { return IntrusivePtrCast<SceneNode>(node->Clone(true)); }

// Takes a node out of its parent, if it has one, and drops the bar's reference. A null pointer is
// left alone, so it can be called for pieces that were not built.
void Unhang(SceneNodePtr& node)
{
    if (!node) return;
    if (HierarchyNode* parent = node->GetParent()) parent->Detach(HierarchyNodePtr(node), true);
    node.reset();
}

}  // namespace

GUIProgressBar::GUIProgressBar(GUIComponent* parent, const std::string& name) : GUIBaseObject(parent) { SetName(name); }

GUIProgressBar::GUIProgressBar(GUIComponent* parent, const XMLElement& element) : GUIBaseObject(parent)
{
    SetName(element.GetAttribute("name"));
    if (!element.GetAttribute("vertical").empty()) vertical_ = StrToBool(element.GetAttribute("vertical"));
    float length = ParseSizeValue(element.GetAttribute("length"), vertical_ ? ScreenHeight : ScreenWidth);
    float thickness = ParseSizeValue(element.GetAttribute("thikness"), vertical_ ? ScreenWidth : ScreenHeight);
    const WidgetPlacement place = ReadWidgetPlacement(element);
    Vector3 centre = place.centre;
    // Corners win over the length and thickness attributes. Corners (10, 20) and (210, 50) give
    // centre (110, 35) and, for a horizontal bar, length 200 and thickness 30; a vertical bar
    // swaps the two.
    if (place.hasLeftTop || place.hasRightBottom) {
        // A bar given by one corner only has no length.
        const Vector3 leftTop = place.hasLeftTop ? place.leftTop : place.rightBottom;
        const Vector3 rightBottom = place.hasRightBottom ? place.rightBottom : place.leftTop;
        centre = Vector3((leftTop.x + rightBottom.x) / 2, (leftTop.y + rightBottom.y) / 2, centre.z);
        const float dx = rightBottom.x - leftTop.x, dy = rightBottom.y - leftTop.y;
        length = vertical_ ? dy : dx;
        thickness = vertical_ ? dx : dy;
    }
    IntrusivePtr<GUIProgressbarStyle> style =
        Singleton<GUIStyleManager>::Instance()->GetProgressBarStyle(element.GetAttribute("style"));
    // Create resets value, indicator and animation and puts the root at the origin, so the
    // element's own settings have to come after it.
    if (!Create(parent, style, vertical_, length, thickness)) return;
    SetPosition(centre);
    if (element.HasAttribute("value")) SetValue(StrToFloat(element.GetAttribute("value")));
    if (element.HasAttribute("indicator")) SetIndicator(StrToInt(element.GetAttribute("indicator")));
    if (element.HasAttribute("animation")) SetAnimation(StrToInt(element.GetAttribute("animation")));
}

GUIProgressBar::~GUIProgressBar() { ReleaseNodes(); }

void GUIProgressBar::ReleaseNodes()
{
    Unhang(indicatorNode_);
    // The animated node hangs under the indicator node unhung just before, so dropping the pointer
    // is enough.
    animatedNode_.reset();
    Unhang(foregroundBar_);
    Unhang(backgroundBar_);
    if (rootNode_ && root_) root_->DetachWidgetNode(rootNode_);
    Unhang(rootNode_);
}

// Fails without a style, a parent or a screen. By then the old nodes and settings are already
// gone, and the bar has not been registered.
bool GUIProgressBar::Create(GUIComponent* parent, const IntrusivePtr<GUIProgressbarStyle>& style, bool vertical,
                            float length, float thickness)
{
    style_ = style;
    vertical_ = vertical;
    value_ = 0;
    indicator_ = 0;
    animationSpeed_ = 0;
    animationOffset_ = 0;
    lastAnimationStep_ = 0;
    animationWrap_ = 256.0f;
    ReleaseNodes();
    if (!style_) {
        LOG_WARNING << "GUIProgressBar: invalid style!";
        return false;
    }
    parent_ = parent;
    if (!parent || !parent->GetScreen()) return false;
    rootNode_ = SceneNodePtr(new SceneNode);
    // The slices are built along x whatever the direction; this quarter turn is what makes the bar
    // vertical.
    if (vertical_) rootNode_->SetRotation(static_cast<float>(-M_PI / 2), true);
    rootNode_->SetLayer(parent->GetScreen()->GetScreenLayer(), true);

    root_ = GUIComponentPtr(new GUIComponent(parent, kComponentNone, SceneNodePtr()));
    root_->SetName(GetName() + "_root");
    root_->SetUserData(this);
    root_->SetPosition(0, 0, 0);
    root_->AttachWidgetNode(rootNode_);
    // The screen's list keeps a counted reference, which holds the bar once the creator's pointer
    // is gone.
    parent->GetScreen()->RegisterObject(GUIBaseObjectPtr(this));

    length_ = length;
    thickness_ = thickness;
    // A thickness of 1 or less counts as not given, and the template's own height is used, which
    // makes the scale in RebuildBars 1.
    if (thickness_ <= 1.0f && style_->GetForeground()) thickness_ = style_->GetForeground()->GetMesh().boundHeight;
    RebuildBars();
    return true;
}

void GUIProgressBar::RebuildBars()
{
    Unhang(foregroundBar_);
    Unhang(backgroundBar_);
    foregroundBar_ = style_->BuildForeground(length_);
    backgroundBar_ = style_->BuildBackground(length_);
    if (foregroundBar_) rootNode_->Attach(HierarchyNodePtr(foregroundBar_));
    if (backgroundBar_) rootNode_->Attach(HierarchyNodePtr(backgroundBar_));
    // Scaling the root resizes the bars and the fill together: a template 24 high in a bar 12
    // thick gives 0.5. The length needs no scale, as the slices are built to it.
    if (const SceneNodePtr& templ = style_->GetForeground())
        rootNode_->SetScale(Vector2(1, thickness_ / templ->GetMesh().boundHeight), true);
    rootNode_->SetLayer(rootNode_->GetLayer(), true);
    RebuildIndicator();
}

int32_t GUIProgressBar::GetLastIndicatorIndex() const
{
    return style_ ? static_cast<int32_t>(style_->GetIndicators().size()) - 1 : -1;
}

void GUIProgressBar::RebuildIndicator()
{
    // A bar whose Create failed has no root node; a setter called on it just stores its value.
    if (!rootNode_ || !style_) return;
    Unhang(indicatorNode_);
    animatedNode_.reset();
    indicatorNode_ = SceneNodePtr(new SceneNode);
    GUIProgressbarStyle::Indicator pair;
    if (indicator_ >= 0 && indicator_ <= GetLastIndicatorIndex()) pair = style_->GetIndicators()[indicator_];
    const float cw = style_->GetForegroundCornerWidth();
    // The share of the length taken by the corner: 10 of 200 gives 0.05. Up to that value the cap
    // alone is drawn; at 0.5 the fill is 100 long, from -100 to 0.
    const float k = length_ > 0 ? cw / length_ : 0.0f;
    const float half = length_ / 2;
    if (pair.first && cw > 0.9f && value_ > 0.001f) {
        SceneNodePtr cap = CloneOf(pair.first);
        cap->SetPosition(Vector3(-half, cap->GetPosition().y, cap->GetPosition().z), true);
        indicatorNode_->Attach(HierarchyNodePtr(cap));
    }
    // A full bar also gets the cap mirrored at its far end.
    if (pair.first && cw > 0.9f && value_ >= 0.999f) {
        SceneNodePtr cap = CloneOf(pair.first);
        cap->SetScale(Vector2(-1, 1), true);
        cap->SetPosition(Vector3(half, cap->GetPosition().y, cap->GetPosition().z), true);
        indicatorNode_->Attach(HierarchyNodePtr(cap));
    }
    if (value_ > k) {
        const float filled = value_ * length_;
        if (animationSpeed_ != 0 && pair.second) {
            animatedNode_ = CloneOf(pair.second);
            animationWrap_ = pair.second->GetMesh().boundWidth;
            // Texture width and drawn width are set alike, so the pattern is cut off at the value,
            // not stretched. Taking over the current offset keeps it from jumping when the value
            // changes.
            Mesh mesh = animatedNode_->GetMesh();
            mesh.width = filled;
            mesh.boundWidth = filled;
            mesh.textureOffsetX = animationOffset_;
            animatedNode_->SetMesh(mesh);
            animatedNode_->SetPosition(Vector3(-half, animatedNode_->GetPosition().y, animatedNode_->GetPosition().z), true);
            indicatorNode_->Attach(HierarchyNodePtr(animatedNode_));
        } else if (animationSpeed_ == 0 && pair.first) {
            SceneNodePtr fill = CloneOf(pair.first);
            Mesh mesh = fill->GetMesh();
            // The template's width is needed for the offset after the mesh is cut to one column:
            // offset 32 and width 16 select column 47, which is stretched from the bar's start
            // over the filled length.
            const float width = mesh.width;
            mesh.anchorX = 0;
            mesh.width = 1;
            mesh.textureOffsetX = mesh.textureOffsetX + width - 1;
            mesh.boundWidth = filled;
            fill->SetMesh(mesh);
            fill->SetPosition(Vector3(-half, fill->GetPosition().y, fill->GetPosition().z), true);
            indicatorNode_->Attach(HierarchyNodePtr(fill));
        }
    }
    indicatorNode_->SetLayer(rootNode_->GetLayer(), true);
    // The new node takes the root's visibility, so a value set on a hidden bar does not make its
    // fill appear.
    indicatorNode_->SetVisible(IsShown(), true, true);
    rootNode_->Attach(HierarchyNodePtr(indicatorNode_));
}

void GUIProgressBar::SetValue(float value)
{
    value = value < 0 ? 0 : value > 1 ? 1 : value;
    // Compares with the last stored value, so small steps add up until they reach 0.001. The caps
    // agree with this: a stored value that close to 1 already shows the end cap.
    if (std::fabs(value - value_) < 0.001f) return;
    value_ = value;
    RebuildIndicator();
}

bool GUIProgressBar::SetIndicator(int32_t index)
{
    if (index == indicator_) return true;
    if (index < 0 || index > GetLastIndicatorIndex()) return false;
    indicator_ = index;
    RebuildIndicator();
    return true;
}

void GUIProgressBar::SetAnimation(int32_t speed)
{
    if (speed == animationSpeed_) return;
    // Only switching between still and moving changes which template is used; another speed is
    // picked up by the next Update.
    const bool turned = (speed == 0) != (animationSpeed_ == 0);
    animationSpeed_ = speed;
    if (turned) RebuildIndicator();
}

Vector3 GUIProgressBar::GetPosition() const { return root_ ? root_->GetPosition() : Vector3(); }

void GUIProgressBar::Update()
{
    if (animationSpeed_ == 0 || !animatedNode_) return;
    const int64_t now = Singleton<Core>::Instance()->GetSystemTimer()->GetNow();
    // One step at most per call, however much time has passed, so a long pause causes no leap.
    if (now - lastAnimationStep_ <= kAnimationStepMs) return;
    lastAnimationStep_ = now;
    animationOffset_ -= static_cast<float>(animationSpeed_);
    // With speed 2 and wrap 256 the offset runs 0, then -2 wrapped to 256, then 254. A negative
    // speed counts up and returns to 0 past the wrap.
    if (animationOffset_ > animationWrap_) animationOffset_ = 0;
    else if (animationOffset_ < 0) animationOffset_ = animationWrap_;
    Mesh mesh = animatedNode_->GetMesh();
    mesh.textureOffsetX = animationOffset_;
    animatedNode_->SetMesh(mesh);
}
