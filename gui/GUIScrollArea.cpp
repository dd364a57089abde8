// Sections: construction; the tree and its size; content and scrolling; the
// scroll bars; input; the per-frame update.
#include "gui/GUIScrollArea.h"

#include <algorithm>
#include <cmath>

#include "core/Core.h"
#include "core/Singleton.h"
#include "core/TextUtils.h"
#include "engine/ColorManager.h"
#include "engine/SceneGraph.h"
#include "engine/SceneRepository.h"
#include "engine/SizeValue.h"
#include "gui/DragCatcher.h"

namespace {

constexpr int32_t kDragCursor = 2;

// Takes the pointer by reference and leaves it null, so calling it twice does no harm. The host
// gives up the node before it is detached from its parent, and a null host skips just that first
// step.
void Unhang(SceneNodePtr& node, GUIComponent* host)
{
    if (!node) return;
    if (host) host->DetachWidgetNode(node);
    if (HierarchyNode* parent = node->GetParent()) parent->Detach(HierarchyNodePtr(node), true);
    node.reset();
}

}  // namespace

// --- construction ---

GUIScrollArea::GUIScrollArea(GUIComponent* parent, const XMLElement& element) : GUIBaseObject(parent)
{
    // The order matters: ReadElement fills the name and size that Init uses to build the tree, and
    // the centre is kept aside until the end, when there is a root to place.
    Vector3 centre;
    ReadElement(element, centre);
    Init(parent);
    if (!root_) return;
    for (const XMLElement::Child& child : element.GetChildren()) {
        if (child.first != "component") continue;
        GUIComponentPtr content(new GUIComponent(lineRoot_.get(), *child.second));
        // The content is not measured here; the flag makes Update do it later.
        contentChanged_ = true;
    }
    if (!element.GetAttribute("enable").empty()) root_->SetEnabled(StrToBool(element.GetAttribute("enable")));
    if (!element.GetAttribute("visible").empty()) SetVisible(StrToBool(element.GetAttribute("visible")));
    // The bars need the root as parent, so they are created only after Init. ReadElement has
    // merely noted which are wanted.
    SetHorizontalScrollBar(wantH_);
    SetVerticalScrollBar(wantV_);
    SetPosition(centre);
}

void GUIScrollArea::ReadElement(const XMLElement& element, Vector3& centre)
{
    SetName(element.GetAttribute("name"));
    width_ = static_cast<int32_t>(ParseSizeValue(element.GetAttribute("width"), ScreenWidth));
    height_ = static_cast<int32_t>(ParseSizeValue(element.GetAttribute("height"), ScreenHeight));
    auto text = [&element](const char* name) { return element.GetAttribute(name); };
    if (!text("bgcolor").empty()) backgroundColor_ = ParseColorNumber(text("bgcolor"));
    if (!text("wheel_step").empty()) wheelStep_ = StrToInt(text("wheel_step"));
    if (!text("horizontalalign").empty()) horizontalAlign_ = LookUpAlign(text("horizontalalign"));
    if (!text("verticalalign").empty()) verticalAlign_ = LookUpAlign(text("verticalalign"));
    // A missing attribute counts as yes: a bar is left out only when the element says so.
    wantV_ = text("scrollbar_v").empty() || StrToBool(text("scrollbar_v"));
    wantH_ = text("scrollbar_h").empty() || StrToBool(text("scrollbar_h"));
    if (!text("scrollbar_offset_h").empty()) barOffsetH_ = StrToFloat(text("scrollbar_offset_h"));
    if (!text("scrollbar_offset_v").empty()) barOffsetV_ = StrToFloat(text("scrollbar_offset_v"));

    Vector3 leftTop, rightBottom;
    bool hasLeftTop = false, hasRightBottom = false;
    for (const XMLElement::Child& child : element.GetChildren()) {
        const std::string& name = child.first;
        const XMLElement& item = *child.second;
        if (name == "autoscroll_h" || name == "autoscroll_v") {
            Autoscroll& autoscroll = name == "autoscroll_h" ? autoscrollH_ : autoscrollV_;
            autoscroll.enabled = true;
            // The hit area is kept at 1 or more because Update divides by it.
            if (!item.GetAttribute("hitarea").empty())
                autoscroll.hitArea = std::max(1.0f, StrToFloat(item.GetAttribute("hitarea")));
            if (!item.GetAttribute("speed").empty())
                autoscroll.speed = std::max(1.0f, StrToFloat(item.GetAttribute("speed")));
        } else if (name == "panel") {
            ReadFrameStyle(frameStyle_, item);
        } else if (name == "position") {
            SceneRepository::ParsePosition(item, centre);
        } else if (name == "lefttop" || name == "topleft") {
            SceneRepository::ParsePosition(item, leftTop);
            hasLeftTop = true;
        } else if (name == "rightbottom" || name == "bottomright") {
            SceneRepository::ParsePosition(item, rightBottom);
            hasRightBottom = true;
        }
    }
    // Without corners, the centre from the position element and the size attributes stand as read.
    if (!hasLeftTop && !hasRightBottom) return;
    const Vector3 size(static_cast<float>(width_), static_cast<float>(height_), 0);
    // One corner is enough, as the other follows from the size. A left top of (10, 20) with size
    // 200 by 100 gives a right bottom of (210, 120) and a centre of (110, 70). With both corners
    // given, their distance replaces the width and height attributes. The z always comes from the
    // position element.
    if (!hasRightBottom) rightBottom = leftTop + size;
    if (!hasLeftTop) leftTop = rightBottom - size;
    centre = Vector3((leftTop.x + rightBottom.x) / 2, (leftTop.y + rightBottom.y) / 2, centre.z);
    width_ = static_cast<int32_t>(rightBottom.x - leftTop.x);
    height_ = static_cast<int32_t>(rightBottom.y - leftTop.y);
}

GUIScrollArea::~GUIScrollArea()
{
    Unhang(backgroundNode_, root_.get());
    Unhang(panelNode_, root_.get());
}

// --- the tree and its size ---

void GUIScrollArea::Init(GUIComponent* parent)
{
    parent_ = parent;
    scrollX_ = scrollY_ = 0;
    contentWidth_ = contentHeight_ = 0;
    contentLeftTop_ = contentRightBottom_ = origin_ = lastDrag_ = Point();
    dragging_ = false;
    contentChanged_ = false;
    lastUpdate_ = 0;
    remainderX_ = remainderY_ = 0;
    lastFactorH_ = lastFactorV_ = 0;
    // Without a parent on a screen no tree is built and root_ stays null, which is why the other
    // methods test for it.
    if (!parent || !parent->GetScreen()) return;

    root_ = GUIComponentPtr(new GUIComponent(parent, kComponentNone, SceneNodePtr()));
    // The pointer is stored as GUIBaseObject*, the same type Of casts back through. Storing it as
    // another type could give a wrong address after the casts.
    root_->SetUserData(static_cast<GUIBaseObject*>(this));
    root_->SetCursor(0);
    root_->SetEventCallback(kEventClick, &GUIScrollArea::OnRootEvent<kEventClick>);
    root_->SetEventCallback(kEventMouseIn, &GUIScrollArea::OnRootEvent<kEventMouseIn>);
    root_->SetEventCallback(kEventMouseOut, &GUIScrollArea::OnRootEvent<kEventMouseOut>);
    root_->SetEventCallback(kEventMouseMove, &GUIScrollArea::OnRootEvent<kEventMouseMove>);
    root_->SetEventCallback(kEventLeftPressed, &GUIScrollArea::OnRootEvent<kEventLeftPressed>);
    root_->SetEventCallback(kEventLeftReleased, &GUIScrollArea::OnRootEvent<kEventLeftReleased>);
    root_->SetEventCallback(kEventWheelForward, &GUIScrollArea::OnRootEvent<kEventWheelForward>);
    root_->SetEventCallback(kEventWheelBack, &GUIScrollArea::OnRootEvent<kEventWheelBack>);

    // The catcher takes the pointer's moves and release during a drag; SetDragging switches it on
    // and off.
    layer_ = CreateDragCatcher(*root_, static_cast<GUIBaseObject*>(this), &GUIScrollArea::OnLayerMove,
                               &GUIScrollArea::OnLayerReleased);

    // Clipping sits on a component of its own between the root and the content. The bars, the
    // background and the panel hang on the root, so the clip region does not cut them, while
    // lineRoot_ can be moved below it to scroll.
    clipRoot_ = GUIComponentPtr(new GUIComponent(root_.get(), kComponentNone, SceneNodePtr()));
    clipRoot_->SetUserData(static_cast<GUIBaseObject*>(this));
    lineRoot_ = GUIComponentPtr(new GUIComponent(clipRoot_.get(), kComponentNone, SceneNodePtr()));
    lineRoot_->SetPosition(0, 0, -0.5f);
    lineRoot_->SetUserData(static_cast<GUIBaseObject*>(this));
    const std::string name = GetName();
    root_->SetName(name + "_root");
    layer_->SetName(name + "_layer");
    clipRoot_->SetName(name + "_cliproot");
    lineRoot_->SetName(name + "_lineroot");

    parent->GetScreen()->RegisterObject(GUIBaseObjectPtr(this));
    owner_ = parent->GetScreen();
    // Forced, because width_ and height_ already hold these very values and the early return in
    // SetSize would otherwise skip the background, the clip region and the panel.
    SetSize(width_, height_, true);
}

void GUIScrollArea::SetSize(int32_t width, int32_t height, bool force)
{
    // An unchanged size costs nothing unless forced. Without a root the new size is only stored.
    if (!force && width == width_ && height == height_) return;
    width_ = width;
    height_ = height;
    if (!root_) return;
    root_->SetWidth(width_);
    root_->SetHeight(height_);
    RebuildBackground();
    const float w = static_cast<float>(width_), h = static_cast<float>(height_);
    // The region is centred on the node: 200 by 100 gives -100, -50 to 100, 50. It has to follow
    // each change of size, or the content would be cut at the old edges.
    clipRoot_->GetNode()->SetClipRegion(-w / 2, -h / 2, w / 2, h / 2);
    RebuildPanel();
    UpdateContentOrigin();
}

void GUIScrollArea::RebuildBackground()
{
    Unhang(backgroundNode_, root_.get());
    const float w = static_cast<float>(width_), h = static_cast<float>(height_);
    backgroundNode_ = SceneNodePtr(new SceneNode);
    Mesh mesh(w, h, w, h);
    mesh.SetColor(backgroundColor_);
    backgroundNode_->SetMesh(mesh);
    // Depth separates the parts: background and panel at 1, the content at -0.5 and the bars at
    // -100.
    backgroundNode_->SetPosition(Vector3(0, 0, 1), true);
    backgroundNode_->SetLayer(root_->GetNode()->GetLayer(), true);
    root_->AttachWidgetNode(backgroundNode_);
}

void GUIScrollArea::RebuildPanel()
{
    // The old panel must be told to die before Unhang, which resets the pointer. If the style has
    // no panel, the method ends with none shown.
    if (panelNode_) panelNode_->Die(true);
    Unhang(panelNode_, root_.get());
    if (!frameStyle_.panel) return;
    panelNode_ = frameStyle_.panel->CreateNode(static_cast<float>(width_) + frameStyle_.extraWidth,
                                               static_cast<float>(height_) + frameStyle_.extraHeight,
                                               frameStyle_.bgColor, frameStyle_.frameColor, &frameStyle_.hiddenParts,
                                               Vector2(), Vector2());
    if (!panelNode_) return;
    panelNode_->SetLayer(root_->GetNode()->GetLayer(), true);
    panelNode_->SetPosition(Vector3(0, 0, 1), true);
    root_->AttachWidgetNode(panelNode_);
}

void GUIScrollArea::SetVisible(bool visible)
{
    if (root_) root_->SetVisible(visible);
    // Hiding ends a drag as well, so the catcher does not stay enabled and the drag cursor is
    // given back.
    if (!visible) SetDragging(false);
}

GUIScrollArea::Point GUIScrollArea::GetLeftTop() const
{
    const Vector3 at = root_ ? root_->GetPosition() : Vector3();
    // The corners are in the parent's coordinates, around the root's position. Halves are whole
    // numbers, so with an odd width of 201 both corners lie 100 from the centre and the box
    // measures 200 between them.
    return Point{static_cast<int32_t>(at.x) - width_ / 2, static_cast<int32_t>(at.y) - height_ / 2};
}

GUIScrollArea::Point GUIScrollArea::GetRightBottom() const
{
    const Vector3 at = root_ ? root_->GetPosition() : Vector3();
    return Point{static_cast<int32_t>(at.x) + width_ / 2, static_cast<int32_t>(at.y) + height_ / 2};
}

GUIScrollArea::Point GUIScrollArea::ParentOffset() const
{
    const SceneNodePtr node = root_ ? root_->GetNode() : SceneNodePtr();
    if (!node) return Point();
    // World minus local position is what the parents add. Update subtracts it from the pointer to
    // compare it with GetLeftTop and GetRightBottom.
    const Vector3 local = node->GetPosition(), world = node->GetWorldPosition();
    return Point{static_cast<int32_t>(world.x - local.x), static_cast<int32_t>(world.y - local.y)};
}

void GUIScrollArea::Detach()
{
    // Keeps this object alive until the function returns, even if detaching gives up the other
    // references. The bars are detached before the area itself.
    const GUIScrollAreaPtr self(this);
    if (barH_) barH_->Detach();
    if (barV_) barV_->Detach();
    GUIBaseObject::Detach();
}

// --- content and scrolling ---

void GUIScrollArea::Clear()
{
    if (!lineRoot_) return;
    lineRoot_->RemoveAllChildren();
    lineRoot_->GetNode()->DetachAll();
    // Back at 0 is a change of the scroll like any other, told once for both.
    const bool changed = scrollX_ != 0 || scrollY_ != 0;
    // Zeroed before the bars are touched: if setting a bar to 0 calls back into the scroll
    // methods, they find no difference and send no notice of their own.
    scrollX_ = scrollY_ = 0;
    contentWidth_ = contentHeight_ = 0;
    contentLeftTop_ = contentRightBottom_ = Point();
    // The bars follow the scroll: nothing left to scroll hides them at 0.
    UpdateScrollBars();
    if (changed) NotifyChange();
}

void GUIScrollArea::UpdateContentBounds(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    if (!lineRoot_) return;
    Vector2 lt, rb;
    // The four arguments are margins that widen the measured bounds. Bounds from -50 to 150 with
    // 10 on the left and right become -60 to 160, a content width of 220. Call this after changing
    // the content, since the scroll range comes from the stored size.
    lineRoot_->GetNode()->GetBounds(lt, rb, true, true);
    contentLeftTop_ = Point{static_cast<int32_t>(lt.x - static_cast<float>(left)),
                            static_cast<int32_t>(lt.y - static_cast<float>(top))};
    contentRightBottom_ = Point{static_cast<int32_t>(rb.x + static_cast<float>(right)),
                                static_cast<int32_t>(rb.y + static_cast<float>(bottom))};
    contentWidth_ = contentRightBottom_.x - contentLeftTop_.x;
    contentHeight_ = contentRightBottom_.y - contentLeftTop_.y;
    UpdateContentOrigin();
}

void GUIScrollArea::UpdateContentOrigin()
{
    // This position of lineRoot_ puts the content's left top on the box's left top. With the
    // content starting at -60 and a box 200 wide, the origin is 60 - 100 = -40, and -60 moved by
    // -40 lands on the box's edge at -100.
    origin_ = Point{-contentLeftTop_.x - width_ / 2, -contentLeftTop_.y - height_ / 2};
    // The bars get their new range first, then both scrolls are applied again. That clamps them to
    // the new range and moves the content even when the scroll value itself stays the same.
    UpdateScrollBars();
    ScrollHorizontal(scrollX_);
    ScrollVertical(scrollY_);
}

int32_t GUIScrollArea::Scroll(int32_t to, int32_t size, int32_t contentSize, int32_t align, int32_t alignEnd,
                              int32_t& offset) const
{
    // Returns the scroll value clamped to the range and, separately, the offset to draw with.
    // Content of 500 in a box of 200 has a range of 300, so a request for 350 gives 300 for both.
    const int32_t range = contentSize - size;
    const int32_t scroll = std::max(0, std::min(to, range));
    offset = scroll;
    // Content smaller than the box cannot scroll, so only the offset carries the alignment. With
    // 120 in a box of 200 the range is -80: centred gives -40, aligned to the end gives -80,
    // otherwise 0. Callers subtract the offset, which moves the content by 40, 80 or 0.
    if (range < 0) offset = align == kAlignCenter ? range / 2 : align == alignEnd ? range : scroll;
    return scroll;
}

void GUIScrollArea::ScrollVertical(int32_t y)
{
    if (!lineRoot_) return;
    int32_t offset = 0;
    const int32_t scroll = Scroll(y, height_, contentHeight_, verticalAlign_, kAlignBottom, offset);
    const Vector3 at = lineRoot_->GetPosition();
    // Only y changes; x belongs to ScrollHorizontal, and the depth is written again as Init set
    // it.
    lineRoot_->SetPosition(at.x, static_cast<float>(origin_.y - offset), -0.5f);
    if (barV_) barV_->SetValue(scroll);
    // Compared only after the bar has its value. Should the bar call back into this method, the
    // inner call has already stored the scroll and told the change, so the listener hears of it
    // once.
    const bool changed = scroll != scrollY_;
    scrollY_ = scroll;
    if (changed) NotifyChange();
}

void GUIScrollArea::ScrollHorizontal(int32_t x)
{
    if (!lineRoot_) return;
    int32_t offset = 0;
    const int32_t scroll = Scroll(x, width_, contentWidth_, horizontalAlign_, kAlignRight, offset);
    const Vector3 at = lineRoot_->GetPosition();
    lineRoot_->SetPosition(static_cast<float>(origin_.x - offset), at.y, -0.5f);
    if (barH_) barH_->SetValue(scroll);
    const bool changed = scroll != scrollX_;
    // Stored before the notice, so a handler that reads the scroll sees the new value.
    // ScrollVertical does the same.
    scrollX_ = scroll;
    if (changed) NotifyChange();
}

void GUIScrollArea::SetEventCallback(int32_t id, GUIScrollAreaCallback callback)
{
    // An id outside the table is ignored. A null callback switches the event off, as callers test
    // the entry first.
    if (id >= 0 && id < kGUIEventCount) callbacks_[id] = callback;
}

void GUIScrollArea::NotifyChange()
{
    if (callbacks_[kEventChange]) callbacks_[kEventChange](GUIScrollAreaPtr(this));
}

// --- the scroll bars ---

GUIScrollBarPtr GUIScrollArea::CreateBar(bool vertical)
{
    GUIScrollBarPtr bar(new GUIScrollBar(root_.get(), "scrollbar", vertical,
                                         static_cast<float>(vertical ? height_ : width_), &GUIScrollArea::OnBarChange));
    bar->Rename(GetName() + (vertical ? "_scrollbar_v" : "_scrollbar_h"));
    // The tag is how OnBarChange tells the two bars apart: 0 is vertical, 1 horizontal.
    bar->SetTag(vertical ? 0 : 1);
    bar->SetOwner(this);
    // Starts hidden; UpdateBar shows it once there is something to scroll.
    bar->SetVisible(false);
    return bar;
}

void GUIScrollArea::SetHorizontalScrollBar(bool wanted)
{
    // Turning a bar off does not destroy it: UpdateBar hides it and it is used again when wanted
    // later. The area can still be scrolled without it.
    wantH_ = wanted;
    if (wanted && !barH_ && root_) barH_ = CreateBar(false);
    UpdateScrollBars();
}

void GUIScrollArea::SetVerticalScrollBar(bool wanted)
{
    wantV_ = wanted;
    if (wanted && !barV_ && root_) barV_ = CreateBar(true);
    UpdateScrollBars();
}

void GUIScrollArea::UpdateScrollBars()
{
    if (barV_) UpdateBar(barV_, true);
    if (barH_) UpdateBar(barH_, false);
}

void GUIScrollArea::UpdateBar(const GUIScrollBarPtr& bar, bool vertical)
{
    const int32_t size = vertical ? height_ : width_;
    const int32_t contentSize = vertical ? contentHeight_ : contentWidth_;
    // Less than one unit of overflow, or no content, means nothing to scroll, so the bar is reset
    // and hidden whatever the wanted flag says.
    if (contentSize - size < 1 || contentSize < 1) {
        bar->SetValue(0);
        bar->SetVisible(false);
        return;
    }
    bar->SetPageStep(size);
    bar->SetArrowStep(20);
    // The same range that Scroll clamps to, so the bar's end and the content's end agree: 500 in a
    // box of 200 gives 300.
    bar->SetMaxValue(contentSize - size);
    if (std::fabs(bar->GetSize() - static_cast<float>(size)) > 1) bar->SetSize(static_cast<float>(size));
    const float thickness = bar->GetThickness();
    // Places the bar just outside the box's edge. For a width of 200 and a thickness of 20, its
    // centre is at 110: 100 to the edge plus half the bar, then the configured offset.
    if (vertical) bar->SetPosition(Vector3((thickness + static_cast<float>(width_)) / 2 + barOffsetV_, 0, -100));
    else bar->SetPosition(Vector3(0, (thickness + static_cast<float>(height_)) / 2 + barOffsetH_, -100));
    float& lastFactor = vertical ? lastFactorV_ : lastFactorH_;
    const float factor = static_cast<float>(size) / static_cast<float>(contentSize);
    // The cursor shows the visible share, such as 200 / 500 = 0.4. Growth of the content to 510
    // gives about 0.392 and is skipped. The comparison is with the last factor applied, so small
    // changes add up until they count.
    if (std::fabs(factor - lastFactor) > 0.01f) {
        bar->SetCursorFactor(factor);
        lastFactor = factor;
    }
    bar->SetVisible(vertical ? wantV_ : wantH_);
}

void GUIScrollArea::OnBarChange(const GUIScrollBarPtr& bar)
{
    // The counted pointer holds the area while the scroll's change callback runs.
    const GUIScrollAreaPtr area(static_cast<GUIScrollArea*>(bar->GetOwner()));
    if (bar->GetTag() != 0) area->ScrollHorizontal(bar->GetValue());
    else area->ScrollVertical(bar->GetValue());
}

// --- input ---

GUIScrollArea* GUIScrollArea::Of(const GUIComponentPtr& component)
{
    // Undoes the cast made in Init: first to GUIBaseObject*, the type stored, then down to the
    // scroll area.
    return static_cast<GUIScrollArea*>(static_cast<GUIBaseObject*>(component->GetUserData()));
}

template <int32_t Id>
void GUIScrollArea::OnRootEvent(const GUIComponentPtr& component, int32_t, int32_t)
{
    // One instance of this template exists for each event id hooked up in Init. The user's
    // callback runs first, then the area's own reaction; the counted pointer keeps the area alive
    // between them.
    const GUIScrollAreaPtr area(Of(component));
    if (area->callbacks_[Id]) area->callbacks_[Id](area);
    // The wheel moves only the vertical scroll. Scroll clamps the result, so steps past either end
    // need no check here.
    if (Id == kEventWheelForward) area->ScrollVertical(area->scrollY_ - area->wheelStep_);
    if (Id == kEventWheelBack) area->ScrollVertical(area->scrollY_ + area->wheelStep_);
    if (Id == kEventLeftPressed && area->dragToScroll_) area->SetDragging(true);
}

GUIScrollArea::Point GUIScrollArea::PointerPosition() const
{
    if (!root_ || !root_->GetScreen()) return Point();
    const ScreenInput& input = root_->GetScreen()->Input();
    // An active touch takes precedence over the mouse. Both are in the screen's centred
    // coordinates.
    return input.touchDown ? Point{input.touchX, input.touchY} : Point{input.mouseX, input.mouseY};
}

void GUIScrollArea::SetDragging(bool dragging)
{
    ComponentScreen* screen = root_ ? root_->GetScreen() : nullptr;
    // The screen's cursor request: the drag cursor goes when the drag does.
    if (dragging_ && !dragging && screen) screen->Input().pendingCursor = 0;
    dragging_ = dragging;
    if (layer_) layer_->SetEnabled(dragging);
    // The drag is measured from where it began, so the first move does not make the content jump.
    if (dragging) lastDrag_ = PointerPosition();
}

void GUIScrollArea::OnLayerMove(const GUIComponentPtr& component, int32_t, int32_t)
{
    const GUIScrollAreaPtr area(Of(component));
    if (!area->dragging_) return;
    const Point p = area->PointerPosition();
    const int32_t dx = p.x - area->lastDrag_.x, dy = p.y - area->lastDrag_.y;
    if (dx == 0 && dy == 0) return;
    // Asked for again on each move, because the screen uses up a pending cursor when it sets it.
    if (ComponentScreen* screen = component->GetScreen()) screen->Input().pendingCursor = kDragCursor;
    // The content follows the pointer, so the scroll goes the other way: moving 15 to the right
    // takes a scroll of 40 to 25.
    area->ScrollHorizontal(area->scrollX_ - dx);
    area->ScrollVertical(area->scrollY_ - dy);
    // Updated even when the scroll was stopped at an end, so turning the pointer back scrolls at
    // once instead of first making up the overshoot.
    area->lastDrag_ = p;
}

void GUIScrollArea::OnLayerReleased(const GUIComponentPtr& component, int32_t, int32_t)
{
    Of(component)->SetDragging(false);
}

// --- the per-frame update ---

void GUIScrollArea::Update()
{
    if (!root_ || !root_->GetScreen()) return;
    const GUIScrollAreaPtr self(this);
    const int64_t now = Singleton<Core>::Instance()->GetSystemTimer()->GetNow();
    // The first update has no earlier time and counts as 0 ms. The time is stored before the
    // return below, so a long press or drag does not turn into one large autoscroll step
    // afterwards.
    const int64_t dt = lastUpdate_ == 0 ? 0 : now - lastUpdate_;
    lastUpdate_ = now;
    const ScreenInput& input = root_->GetScreen()->Input();
    // Autoscroll rests while a button or touch is held, and the fractions collected so far are
    // dropped. Measuring new content at the end of this method waits as well.
    if (dragging_ || input.left || input.right || input.touchDown) {
        remainderX_ = remainderY_ = 0;
        return;
    }
    // The box where it is drawn: the pointer is in screen coordinates, the
    // root's position is its parent's.
    const Point offset = ParentOffset();
    const Point lt = GetLeftTop(), rb = GetRightBottom();
    const int32_t px = input.mouseX - offset.x, py = input.mouseY - offset.y;
    // The share of the speed: -1 at the near edge, 0 at the hit area's inner end, 1 at the far edge.
    auto share = [](float a, float b, float hitArea) {
        // With a hit area of 50, a pointer 10 inside the near edge gives -(50 - 10) / 50 = -0.8,
        // and 10 inside the far edge gives 0.8. A pointer beyond an edge has a negative distance
        // there and does not match that edge.
        if (a >= 0 && a <= hitArea) return -(hitArea - a) / hitArea;
        if (b >= 0 && b <= hitArea) return (hitArea - b) / hitArea;
        return 0.0f;
    };
    const float ms = static_cast<float>(dt);
    // Only the x span is tested here, since share already handles y. At a speed of 100 per second,
    // a share of -0.8 over 16 ms adds -1.28.
    if (autoscrollV_.enabled && lt.x <= px && px <= rb.x)
        remainderY_ += autoscrollV_.speed *
                       share(static_cast<float>(py - lt.y), static_cast<float>(rb.y - py), autoscrollV_.hitArea) * ms /
                       1000.0f;
    if (autoscrollH_.enabled && lt.y <= py && py <= rb.y)
        remainderX_ += autoscrollH_.speed *
                       share(static_cast<float>(px - lt.x), static_cast<float>(rb.x - px), autoscrollH_.hitArea) * ms /
                       1000.0f;
    // The scroll is whole numbers, so the fraction is carried over: -1.28 scrolls by -1 and leaves
    // -0.28. Without the remainder, slow speeds at short frame times would never move. The cast
    // cuts toward zero, so both directions behave alike.
    if (const int32_t n = static_cast<int32_t>(remainderY_)) {
        ScrollVertical(scrollY_ + n);
        remainderY_ -= static_cast<float>(n);
    }
    if (const int32_t n = static_cast<int32_t>(remainderX_)) {
        ScrollHorizontal(scrollX_ + n);
        remainderX_ -= static_cast<float>(n);
    }
    if (contentChanged_) {
        // Cleared first, so the content loaded by the constructor is measured once. That sets the
        // scroll range and lets the bars appear.
        contentChanged_ = false;
        UpdateContentBounds(0, 0, 0, 0);
    }
}
