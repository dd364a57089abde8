// Sections: construction; building; value and cursor; input.
#include "gui/GUIScrollBar.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "core/Log.h"
#include "core/Singleton.h"
#include "core/TextUtils.h"
#include "engine/SceneGraph.h"
#include "engine/SceneRepository.h"
#include "engine/SizeValue.h"
#include "gui/DragCatcher.h"
#include "gui/GUIStyleManager.h"

namespace {

SceneNodePtr CloneOf(const SceneNodePtr& node) { return IntrusivePtrCast<SceneNode>(node->Clone(true)); }

IntrusivePtr<EventData> Visual(int32_t id, const SceneNodePtr& node)
{
    return IntrusivePtr<EventData>(new EventData(GUIEventName(id), node));
}

// A part's visuals replace its node with a copy of their template: every
// template moves with the part, so a look shown later appears where it is.
void MovePart(GUIComponent& part, const Vector3& at)
{
    for (int32_t id : {kEventCreate, kEventMouseIn, kEventMouseOut}) {
        std::string sound;
        KeyframeNodePtr node;
        if (part.GetEventData(GUIEventName(id), sound, node) && node) node->SetPosition(at, true);
    }
    part.SetPosition(at.x, at.y, at.z);
}

// The style manager matches the type as well as the name, so the cast meets a scroll-bar style or
// null. Create reports the null.
IntrusivePtr<GUIScrollbarStyle> FindStyle(const std::string& name)
{
    return IntrusivePtrCast<GUIScrollbarStyle>(
        Singleton<GUIStyleManager>::Instance()->GetStyle(name, GUIScrollbarStyle::kType));
}

}  // namespace

// --- construction ---

GUIScrollBar::GUIScrollBar(GUIComponent* parent, const XMLElement& element) : GUIBaseObject(parent)
{
    SetName(element.GetAttribute("name"));
    const std::string vertical = element.GetAttribute("vertical");
    if (!vertical.empty()) vertical_ = StrToBool(vertical);
    // A percentage-like size needs a reference length, so the screen dimension that runs along the
    // bar is passed: height for a vertical bar, width for a horizontal one.
    const float size = ParseSizeValue(element.GetAttribute("size"), vertical_ ? ScreenHeight : ScreenWidth);
    // Create resets the maximum, steps, cursor factor and flags to their defaults, so the
    // attributes below have to be applied after it. When it fails there is no root to position,
    // and the setters then just store their values.
    if (Create(parent, FindStyle(element.GetAttribute("style")), vertical_, size)) {
        for (const XMLElement::Child& child : element.GetChildren()) {
            if (child.first != "position") continue;
            Vector3 position;
            SceneRepository::ParsePosition(*child.second, position);
            SetPosition(position);
        }
    }
    auto given = [&element](const char* name) { return !element.GetAttribute(name).empty(); };
    auto number = [&element](const char* name) { return StrToInt(element.GetAttribute(name)); };
    // The maximum goes first because SetValue clamps to it. With maxvalue 100 and value 50 in the
    // other order, the value would be cut to the default maximum of 1 and stay there.
    if (given("maxvalue")) SetMaxValue(number("maxvalue"));
    if (given("value")) SetValue(number("value"));
    if (given("cursorfactor")) SetCursorFactor(StrToFloat(element.GetAttribute("cursorfactor")));
    if (given("pagestep")) SetPageStep(number("pagestep"));
    if (given("click_as_pagestep")) clickAsPageStep_ = StrToBool(element.GetAttribute("click_as_pagestep"));
    if (given("arrowstep")) SetArrowStep(number("arrowstep"));
    if (given("indicator")) SetIndicator(StrToBool(element.GetAttribute("indicator")));
}

GUIScrollBar::GUIScrollBar(GUIComponent* parent, const std::string& styleName, bool vertical, float size,
                           GUIScrollBarCallback callback)
    : GUIBaseObject(parent)
{
    // Create sets callback_ to null, so the callback is stored afterwards.
    if (Create(parent, FindStyle(styleName), vertical, size)) callback_ = callback;
}

GUIScrollBar::~GUIScrollBar() { ReleaseParts(); }

// Drops the parts but keeps root_, which Create still needs in order to take the old tree off its
// parent. The two nodes are detached from the root before their pointers go, or the root would go
// on holding them.
void GUIScrollBar::ReleaseParts()
{
    if (root_) {
        if (backgroundNode_) root_->DetachWidgetNode(backgroundNode_);
        if (indicatorNode_) root_->DetachWidgetNode(indicatorNode_);
    }
    backgroundNode_.reset();
    indicatorNode_.reset();
    arrow1_.reset();
    arrow2_.reset();
    cursor_.reset();
    layer_.reset();
}

void GUIScrollBar::Rename(const std::string& name)
{
    SetName(name);
    const std::pair<GUIComponent*, const char*> parts[] = {{root_.get(), "_root"},     {layer_.get(), "_layer"},
                                                           {arrow1_.get(), "_arrow1"}, {arrow2_.get(), "_arrow2"},
                                                           {cursor_.get(), "_cursor"}};
    for (const auto& part : parts)
        if (part.first) part.first->SetName(name + part.second);
}

// --- building ---

bool GUIScrollBar::Create(GUIComponent* parent, const IntrusivePtr<GUIScrollbarStyle>& style, bool vertical,
                          float size)
{
    parent_ = parent;
    vertical_ = vertical;
    clickAsPageStep_ = true;
    style_ = style;
    // Both early exits come before the old parts are released, so a failed second call leaves the
    // earlier tree standing, though style_ already holds the new value.
    if (!style_) {
        LOG_WARNING << "GUIScrollBar: invalid style!";
        return false;
    }
    if (!parent || !parent->GetScreen()) return false;
    owner_ = nullptr;
    callback_ = nullptr;
    dragging_ = false;
    grabOffset_ = 0;
    arrowStep_ = 1;
    pageStep_ = 6;
    cursorFactor_ = 0;
    maximum_ = 1;
    indicator_ = true;
    // Calling Create again replaces the tree: the old root leaves its parent and is detached
    // before a new one is made.
    if (root_ && root_->GetParent()) root_->GetParent()->RemoveChild(root_.get());
    ReleaseParts();
    if (root_) root_->Detach();

    const Mesh& arrowMesh = style_->arrow->GetMesh();
    // A style size of 0.1 or less, which includes a missing attribute read as 0, means that the
    // arrow mesh's own bounds are used.
    arrowWidth_ = style_->arrowWidth > 0.1f ? style_->arrowWidth : arrowMesh.boundWidth;
    arrowHeight_ = style_->arrowHeight > 0.1f ? style_->arrowHeight : arrowMesh.boundHeight;

    // Turning this one node is what makes a bar horizontal. Parts are placed along their local y
    // in both cases, while component widths and heights are not turned and have to be swapped by
    // hand, here and in Rebuild.
    SceneNodePtr turned(new SceneNode);
    if (!vertical_) turned->SetRotation(kHorizontalRotation, true);
    root_ = GUIComponentPtr(new GUIComponent(parent, kComponentNone, turned));
    root_->SetPosition(0, 0, 0);
    // Stored as GUIBaseObject* because Of() casts the void pointer back through that same type.
    // Another pointer type here could yield a wrong address there.
    root_->SetUserData(static_cast<GUIBaseObject*>(this));
    root_->SetEventCallback(kEventClick, &GUIScrollBar::OnTrackClick);
    const int32_t layer = root_->GetNode()->GetLayer();

    if (style_->background) {
        backgroundNode_ = CloneOf(style_->background);
        backgroundNode_->SetLayer(layer, true);
        root_->AttachWidgetNode(backgroundNode_);
    }
    if (style_->indicator && indicator_) {
        indicatorNode_ = CloneOf(style_->indicator);
        indicatorNode_->SetLayer(layer, true);
        root_->AttachWidgetNode(indicatorNode_);
    }

    // The catcher receives moves and the release during a cursor drag, also when the pointer has
    // left the cursor. SetDragging switches it on and off.
    layer_ = CreateDragCatcher(*root_, static_cast<GUIBaseObject*>(this), &GUIScrollBar::OnLayerMove,
                               &GUIScrollBar::OnLayerReleased);

    const int32_t across = static_cast<int32_t>(arrowWidth_) - 4, along = static_cast<int32_t>(arrowHeight_);
    auto makeArrow = [&](const SceneNodePtr& look, const SceneNodePtr& highlighted, int64_t tag) {
        GUIComponentPtr arrow(new GUIComponent(root_.get(), kComponentNone, look));
        arrow->SetEventData(kEventMouseIn, Visual(kEventMouseIn, highlighted), style_->mouseInSound);
        // The mouse-out visual is a separate copy of the normal look, which brings the arrow back
        // after the highlight.
        arrow->SetEventData(kEventMouseOut, Visual(kEventMouseOut, CloneOf(look)));
        arrow->SetWidth(vertical_ ? across : along);
        arrow->SetHeight(vertical_ ? along : across);
        // The tag is the arrow's direction: OnArrow multiplies it by the arrow step, -1 towards
        // the start and 1 towards the end.
        arrow->SetTag(tag);
        arrow->SetUserData(static_cast<GUIBaseObject*>(this));
        arrow->SetEventCallback(kEventClick, &GUIScrollBar::OnArrow);
        // The same handler serves the click and the hold, so a held arrow keeps stepping.
        arrow->SetEventCallback(kEventHoldRepeat, &GUIScrollBar::OnArrow);
        return arrow;
    };
    arrow1_ = makeArrow(style_->arrow, CloneOf(style_->arrowHighlighted), -1);
    arrow2_ = makeArrow(FlippedCopyOf(style_->arrow), FlippedCopyOf(style_->arrowHighlighted), 1);

    cursor_ = GUIComponentPtr(new GUIComponent(root_.get(), kComponentNone, SceneNodePtr()));
    cursor_->SetPosition(0, 0, -1);
    cursor_->SetUserData(static_cast<GUIBaseObject*>(this));
    cursor_->SetEventCallback(kEventLeftPressed, &GUIScrollBar::OnCursorPressed);
    cursor_->SetEventCallback(kEventMouseOut, &GUIScrollBar::OnCursorOut);
    Rename(GetName());

    // The screen is the default owner. A widget that embeds the bar replaces it through SetOwner
    // after construction.
    owner_ = parent->GetScreen();
    // This does the first Rebuild, which needs the root, both arrows and the cursor to exist
    // already.
    SetSize(size);
    parent->GetScreen()->RegisterObject(GUIBaseObjectPtr(this));
    return true;
}

// Lays everything out again from size_, the arrow size and cursorFactor_, with coordinates
// measured from the track's centre. Before a successful Create there is no cursor and the call
// does nothing; the stored size and factor wait for a later layout.
void GUIScrollBar::Rebuild()
{
    if (!cursor_) return;
    // The arrows take their length from both ends. A size of 200 with arrows 16 long leaves a
    // track of 168; a bar shorter than its arrows gets 0, not a negative length.
    trackLength_ = std::max(0.0f, size_ - 2 * arrowHeight_);
    if (backgroundNode_) {
        std::vector<SceneNode*> nodes{backgroundNode_.get()};
        // The background may be a tree of nodes, so its attachments are stretched along with it.
        // Dead nodes and those without a mesh are passed over.
        if (IntrusivePtr<HierarchyNode::Attachment> all = backgroundNode_->EnumerateAttachments())
            for (const HierarchyNodePtr& node : all->nodes) nodes.push_back(static_cast<SceneNode*>(node.get()));
        for (SceneNode* node : nodes) {
            if (!node->IsAlive() || node->GetMesh().IsEmpty()) continue;
            Mesh mesh = node->GetMesh();
            mesh.boundHeight = trackLength_ + 6;
            // With fill type 1 the mesh's height and anchor follow the new bound; with other
            // values just the bound changes.
            if (style_->backgroundFillType == 1) {
                mesh.height = mesh.boundHeight;
                mesh.anchorY = mesh.height / 2;
            }
            node->SetMesh(mesh);
        }
    }
    const int32_t across = static_cast<int32_t>(arrowWidth_) - 4, track = static_cast<int32_t>(trackLength_);
    root_->SetWidth(vertical_ ? across : track);
    root_->SetHeight(vertical_ ? track : across);
    // Puts each arrow's centre half an arrow beyond the track's end. For a track of 168 and arrows
    // of 16 that is 92 from the centre, so the outer edge falls at 100, half of the bar's size of
    // 200.
    const float arrowPlace = (trackLength_ + arrowHeight_) / 2;
    MovePart(*arrow1_, Vector3(0, -arrowPlace, -2));
    MovePart(*arrow2_, Vector3(0, arrowPlace, -2));

    // The factor is the cursor's share of the track: 0.25 of 168 gives a cursor 42 long.
    cursorLength_ = cursorFactor_ * trackLength_;
    cursorThickness_ = style_->cursor.width;
    SceneNodePtr highlighted = style_->cursorHighlighted.BuildNode(cursorLength_);
    SceneNodePtr normal = style_->cursor.BuildNode(cursorLength_);
    cursor_->SetEventData(kEventMouseIn, Visual(kEventMouseIn, highlighted));
    cursor_->SetEventData(kEventMouseOut, Visual(kEventMouseOut, normal));
    cursor_->SetEventData(kEventCreate, Visual(kEventCreate, normal));
    // Replacing the event data does not change what is on display, so the create visual is played
    // to show the cursor at its new length.
    cursor_->PlayEventVisualByName(GUIEventName(kEventCreate));
    const int32_t thick = static_cast<int32_t>(cursorThickness_) - 4, length = static_cast<int32_t>(cursorLength_) - 4;
    cursor_->SetWidth(vertical_ ? thick : length);
    cursor_->SetHeight(vertical_ ? length : thick);
    cursor_->SetVisible(trackLength_ >= cursorLength_);
    // Forced, because the value may be the same while the track and cursor lengths that decide its
    // place have changed.
    SetValue(value_, true);
}

void GUIScrollBar::SetSize(float size)
{
    size_ = size;
    Rebuild();
}

// The factor is held between 0 and 1, so the cursor does not outgrow the track. The length is
// built into the cursor's nodes, hence the full layout.
void GUIScrollBar::SetCursorFactor(float factor)
{
    cursorFactor_ = factor < 0 ? 0.0f : factor > 1 ? 1.0f : factor;
    Rebuild();
}

void GUIScrollBar::SetIndicator(bool on)
{
    indicator_ = on;
    // One turned off has died: turning it on again takes a fresh copy.
    if (on && root_ && style_ && style_->indicator && (!indicatorNode_ || !indicatorNode_->IsAlive())) {
        // The dead node is taken off the root before the pointer is overwritten, since afterwards
        // nothing here could detach it.
        if (indicatorNode_) root_->DetachWidgetNode(indicatorNode_);
        indicatorNode_ = CloneOf(style_->indicator);
        indicatorNode_->SetLayer(root_->GetNode()->GetLayer(), true);
        root_->AttachWidgetNode(indicatorNode_);
    }
    UpdateIndicator();
}

void GUIScrollBar::SetHint(const std::string& hint)
{
    hint_ = hint;
    if (root_) root_->SetHint(hint);
}

// --- value and cursor ---

void GUIScrollBar::SetValue(int32_t value, bool force)
{
    // The lower limit is applied last, so a negative maximum still gives 0.
    value = std::max(0, std::min(value, maximum_));
    if (value == value_ && !force) return;
    value_ = value;
    if (!cursor_) return;
    const float travel = trackLength_ - cursorLength_;
    // Spreads the values evenly over the free travel, centred on 0. With a track of 168, a cursor
    // of 42 and maximum 9, travel is 126 and a step is 14: value 0 lies at -63, value 3 at -21 and
    // value 9 at 63. A maximum of 0 puts the cursor at the start and avoids the division.
    PlaceCursor(maximum_ > 0 ? travel / static_cast<float>(maximum_) * static_cast<float>(value_) - travel / 2
                             : -travel / 2);
    UpdateIndicator();
}

void GUIScrollBar::SetMaxValue(int32_t maximum)
{
    if (maximum == maximum_) return;
    maximum_ = maximum;
    // Forced, since the same value lies elsewhere under another maximum. A value above the new
    // maximum is lowered to it without a callback.
    SetValue(value_, true);
}

// Steps are kept as magnitudes: the direction comes from the side clicked, or from the arrow's
// tag.
void GUIScrollBar::SetPageStep(int32_t step) { pageStep_ = std::abs(step); }

void GUIScrollBar::SetArrowStep(int32_t step) { arrowStep_ = std::abs(step); }

void GUIScrollBar::PlaceCursor(float along) { MovePart(*cursor_, Vector3(0, along, -2)); }

float GUIScrollBar::CursorAlong() const { return cursor_ ? cursor_->GetPosition().y : 0.0f; }

void GUIScrollBar::UpdateIndicator()
{
    if (!indicatorNode_) return;
    if (!indicator_) {
        indicatorNode_->Die(true);
        return;
    }
    Mesh mesh = indicatorNode_->GetMesh();
    // The indicator reaches from the track's start to the cursor's centre: with the cursor at -21
    // on a track of 168 it is 63 long.
    mesh.boundHeight = CursorAlong() + trackLength_ / 2;
    if (style_->indicatorFillType == 1) mesh.height = mesh.boundHeight;
    indicatorNode_->SetMesh(mesh);
    Vector3 at = indicatorNode_->GetPosition();
    at.y = -trackLength_ / 2;
    indicatorNode_->SetPosition(at, true);
}

// Turns a screen position into a value. A drag puts the cursor under the pointer at once and then
// changes the value in whole steps; paging leaves the cursor to SetValue.
void GUIScrollBar::MoveCursor(int32_t x, int32_t y, bool byPage)
{
    if (!cursor_) return;
    const Vector3 rootAt = root_->GetNode()->GetWorldPosition();
    // The pointer's distance from the track's centre, less the point where the cursor was grabbed,
    // so a drag does not make the cursor jump to the pointer.
    const float p = Along(static_cast<float>(x), static_cast<float>(y)) - Along(rootAt.x, rootAt.y) - grabOffset_;
    const float travel = trackLength_ - cursorLength_;
    const float half = std::max(0.0f, travel / 2);
    const float t = std::max(-half, std::min(p, half));
    if (!byPage) {
        PlaceCursor(t);
        UpdateIndicator();
    }
    // No room to move or no values to step through: the value stays.
    if (maximum_ <= 0 || travel <= 0) return;
    const float unit = travel / static_cast<float>(maximum_);
    const float current = static_cast<float>(value_) * unit;
    const float target = std::fabs(t + travel / 2);
    // Nothing changes until the pointer is about a full step from the current value's place; the
    // 0.1 absorbs rounding. With steps of 14, a distance of 13 is ignored.
    if (!(std::fabs(current - target) > unit - 0.1f)) return;
    int32_t delta;
    if (byPage) delta = current > target ? -pageStep_ : pageStep_;
    else delta = static_cast<int32_t>((target - current) / unit + (current > target ? -0.5f : 0.5f));
    SetValue(value_ + delta);
    NotifyChange();
}

void GUIScrollBar::NotifyChange()
{
    // The temporary pointer holds a reference to the bar while the callback runs.
    if (callback_) callback_(GUIScrollBarPtr(this));
}

// --- input ---

GUIScrollBar* GUIScrollBar::Of(const GUIComponentPtr& component)
{
    return static_cast<GUIScrollBar*>(static_cast<GUIBaseObject*>(component->GetUserData()));
}

void GUIScrollBar::SetDragging(bool dragging)
{
    dragging_ = dragging;
    if (layer_) layer_->SetEnabled(dragging);
}

void GUIScrollBar::OnArrow(const GUIComponentPtr& component, int32_t, int32_t)
{
    // A counted pointer, not a raw one: the callback may drop the last other reference, and the
    // bar is still in use here.
    const GUIScrollBarPtr bar(Of(component));
    // SetValue clamps at the ends. The callback below runs even when the value stayed the same, so
    // listeners must accept repeats.
    bar->SetValue(bar->value_ + static_cast<int32_t>(component->GetTag()) * bar->arrowStep_);
    Singleton<GUIStyleManager>::Instance()->PlaySound(bar->style_->clickSound);
    bar->NotifyChange();
}

void GUIScrollBar::OnTrackClick(const GUIComponentPtr& component, int32_t x, int32_t y)
{
    const GUIScrollBarPtr bar(Of(component));
    // A click on the cursor itself belongs to dragging and must not page or jump.
    if (!bar->cursor_ || bar->cursor_->HitTest(x, y)) return;
    // The offset belongs to the drag that took the cursor: a click lands where it is.
    bar->grabOffset_ = 0;
    // With paging on, the value moves one page step towards the click; otherwise the cursor goes
    // to the clicked place.
    bar->MoveCursor(x, y, bar->clickAsPageStep_);
}

void GUIScrollBar::OnCursorPressed(const GUIComponentPtr& component, int32_t x, int32_t y)
{
    const GUIScrollBarPtr bar(Of(component));
    bar->SetDragging(true);
    const Vector3 at = component->GetNode()->GetWorldPosition();
    // Remembers how far from the cursor's centre it was grabbed. Pressed 5 beyond the centre, the
    // offset is 5, and MoveCursor subtracts it on every move.
    bar->grabOffset_ = bar->Along(static_cast<float>(x), static_cast<float>(y)) - bar->Along(at.x, at.y);
}

void GUIScrollBar::OnCursorOut(const GUIComponentPtr& component, int32_t, int32_t)
{
    // Held highlighted while the drag runs.
    if (Of(component)->dragging_) component->PlayEventVisualByName(GUIEventName(kEventMouseIn));
}

void GUIScrollBar::OnLayerMove(const GUIComponentPtr& component, int32_t x, int32_t y)
{
    GUIScrollBar* bar = Of(component);
    if (bar->dragging_) GUIScrollBarPtr(bar)->MoveCursor(x, y, false);
}

void GUIScrollBar::OnLayerReleased(const GUIComponentPtr& component, int32_t x, int32_t y)
{
    const GUIScrollBarPtr bar(Of(component));
    // OnCursorOut kept the highlight on during the drag, so if the pointer ends up off the cursor
    // the normal look has to be restored here.
    if (bar->dragging_ && !bar->cursor_->HitTest(x, y))
        bar->cursor_->PlayEventVisualByName(GUIEventName(kEventMouseOut));
    bar->SetDragging(false);
}
