// Sections: forwarding; construction; the tabs and the selection; input.
#include "gui/GUITab.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/Core.h"
#include "core/Log.h"
#include "core/Singleton.h"
#include "core/TextUtils.h"
#include "engine/SceneGraph.h"
#include "engine/SizeValue.h"
#include "gui/GUIStyleManager.h"
#include "gui/WidgetPlacement.h"

namespace {

// --- forwarding ---

// Every component of the strip has the strip as its user data.
template <int32_t Id>
void Forward(const GUIComponentPtr& component, int32_t x, int32_t y)
{
    // The event number is a template argument because the callback is a plain function that
    // receives only the component and the point; each event therefore gets its own instance. A
    // component without user data drops its events here.
    if (auto* tab = static_cast<GUITab*>(component->GetUserData())) tab->OnEvent(Id, *component, x, y);
}

// The fold registers one Forward instance per listed id, so an event left out of a part's list
// never reaches OnEvent through that part.
template <int32_t... Ids>
void ForwardEvents(GUIComponent& component, std::integer_sequence<int32_t, Ids...>)
{
    (component.SetEventCallback(Ids, &Forward<Ids>), ...);
}

GUIStyleManager& Styles() { return *Singleton<GUIStyleManager>::Instance(); }

SceneNodePtr CloneOf(const SceneNodePtr& node) { return IntrusivePtrCast<SceneNode>(node->Clone(true)); }

// A look that keeps its place when it is played.
SceneNodePtr LookAt(const SceneNodePtr& node, const Vector3& position)
{
    // The style's node is shared by every strip using it, so a copy is moved instead. A missing
    // look becomes an empty node, which lets callers pass optional style images unchecked.
    SceneNodePtr look = node ? CloneOf(node) : SceneNodePtr(new SceneNode);
    look->SetPosition(position, true);
    return look;
}

void SetLook(GUIComponent& component, int32_t id, const SceneNodePtr& node, const std::string& sound = std::string())
{
    component.SetEventData(id, IntrusivePtr<EventData>(new EventData(GUIEventName(id), node)), sound);
}

bool IsVertical(int32_t orientation) { return orientation == GUITab::kLeft || orientation == GUITab::kRight; }

// Case does not matter, and an empty or unknown word falls back to the top: "Left" gives kLeft,
// "middle" gives kTop.
int32_t ReadOrientation(const std::string& text)
{
    const std::string name = ToLowerAscii(text);
    if (name == "bottom") return GUITab::kBottom;
    if (name == "left") return GUITab::kLeft;
    if (name == "right") return GUITab::kRight;
    return GUITab::kTop;
}

}  // namespace

// --- construction ---

GUITab::GUITab(GUIComponent* parent, const std::string& name) : GUIBaseObject(parent) { SetName(name); }

GUITab::GUITab(GUIComponent* parent, const XMLElement& element) : GUIBaseObject(parent)
{
    SetName(element.GetAttribute("name"));
    float length = 0;
    Vector3 centre;
    // This has to run before Create, which builds the background from the colour read here and
    // takes the length worked out here.
    ReadElement(element, length, centre);
    IntrusivePtr<GUITabStyle> style =
        IntrusivePtrCast<GUITabStyle>(Styles().GetStyle(element.GetAttribute("style"), GUITabStyle::kType));
    // A failed Create ends the constructor early, so the strip then has no tabs and keeps the
    // default switches.
    if (!Create(parent, style, length, ReadOrientation(element.GetAttribute("orientation")))) return;
    SetPosition(centre);
    // Unlike autoswitch and scrolling, a strip from a file keeps its titles
    // horizontal only when it says so.
    titleHorizontal_ = StrToBool(element.GetAttribute("titlehorizontal"));
    autoclose_ = StrToBool(element.GetAttribute("autoclose"));
    if (element.HasAttribute("autoswitch")) autoswitch_ = StrToBool(element.GetAttribute("autoswitch"));
    if (element.HasAttribute("enable_scroll")) enableScroll_ = StrToBool(element.GetAttribute("enable_scroll"));
    if (element.HasAttribute("extralinewidth")) extraLineWidth_ = StrToFloat(element.GetAttribute("extralinewidth"));
    // The batch keeps each insertion from raising a change event and from running SetSelected's
    // scrolling loop; EndUpdate does one final layout. The position 100000 is clamped to the tab
    // count, so tabs keep the element's order.
    BeginUpdate();
    for (const XMLElement::Child& child : element.GetChildren())
        if (child.first == "item" || child.first == "tab") InsertTab(GUITabItemPtr(new GUITabItem(*child.second)), 100000);
    EndUpdate();
}

void GUITab::ReadElement(const XMLElement& element, float& length, Vector3& centre)
{
    if (element.HasAttribute("bgcolor")) backgroundColor_ = ReadStyleColor(element.GetAttribute("bgcolor"), 0);
    const bool vertical = IsVertical(ReadOrientation(element.GetAttribute("orientation")));
    length = ParseSizeValue(element.GetAttribute("width"), ScreenWidth);
    WidgetPlacement placement = ReadWidgetPlacement(element);
    centre = placement.centre;
    // With neither corner given, the centre and the width attribute stand as read; the width is
    // the length along the strip, for vertical ones too.
    if (!placement.hasLeftTop && !placement.hasRightBottom) return;
    Vector3& leftTop = placement.leftTop;
    Vector3& rightBottom = placement.rightBottom;
    // The missing corner lies a length away along the strip: down a vertical one.
    const Vector3 along = vertical ? Vector3(0, length, 0) : Vector3(length, 0, 0);
    // For a horizontal strip with left top (100, 50) and width 400, the right bottom becomes (500,
    // 50), the centre (300, 50) and the length stays 400. When both corners are given, their
    // distance replaces the width attribute.
    if (!placement.hasRightBottom) rightBottom = leftTop + along;
    if (!placement.hasLeftTop) leftTop = rightBottom - along;
    centre = Vector3((leftTop.x + rightBottom.x) / 2, (leftTop.y + rightBottom.y) / 2, (leftTop.z + rightBottom.z) / 2);
    // The absolute value keeps the length positive even when the corners come in swapped order.
    length = std::fabs(vertical ? rightBottom.y - leftTop.y : rightBottom.x - leftTop.x);
}

// By the time the strip goes, its screen has detached it (GUIBaseObject::Detach):
// its parts are off the tree and take no more events.
GUITab::~GUITab() { ReleaseParts(); }

void GUITab::Detach()
{
    // The base Detach may release the last outside reference, and root_ is still needed after it.
    const GUITabPtr self = Hold();
    GUIBaseObject::Detach();
    if (root_) root_->Detach();
}

void GUITab::ReleaseParts()
{
    // The line is a bare scene node rather than a component, so it has to be taken off its parent
    // node by hand; the components are only released.
    if (line_) {
        if (HierarchyNode* parent = line_->GetParent()) parent->Detach(HierarchyNodePtr(line_), true);
        line_.reset();
    }
    for (GUIComponentPtr& slot : slots_) slot.reset();
    scrollLeft_.reset();
    scrollRight_.reset();
    markLeft_.reset();
    markRight_.reset();
    root_.reset();
}

// The user data is a plain pointer that holds no reference to the strip. The tag is what OnEvent
// passes on as the tab index for any part but the root.
GUIComponentPtr GUITab::MakePart(GUIComponent& parent, const std::string& name, const SceneNodePtr& look, int64_t tag)
{
    GUIComponentPtr part(new GUIComponent(&parent, kComponentNone, look));
    part->SetName(name);
    part->SetUserData(this);
    part->SetTag(tag);
    // A part made after its parent's node hangs under it now; the others when the parent loads.
    if (parent.GetNode() && part->GetNode() && !part->GetNode()->GetParent())
        parent.GetNode()->Attach(HierarchyNodePtr(part->GetNode()));
    return part;
}

bool GUITab::Create(GUIComponent* parent, const IntrusivePtr<GUITabStyle>& style, float length, int32_t orientation)
{
    const GUITabPtr self = Hold();
    // Created again: the old parts leave the tree and the strip its screen.
    if (root_) {
        if (root_->GetScreen()) root_->GetScreen()->UnregisterObject(this);
        if (line_) root_->DetachWidgetNode(line_);
        if (root_->GetParent()) root_->GetParent()->RemoveChild(root_.get());
        root_->Detach();
    }
    ReleaseParts();
    style_ = style;
    // The left image of a normal tab is the one required piece, because the strip's height and
    // caption start are measured from it. Without it the style is dropped, and InsertTab and
    // OnEvent then do nothing.
    if (!style_ || !style_->parts[GUITabStyle::kNormal].left) {
        LOG_WARNING << "GUITab: invalid style!";
        style_.reset();
        return false;
    }
    parent_ = parent;
    if (!parent || !parent->GetScreen()) return false;
    length_ = length;
    orientation_ = orientation;
    const bool vertical = IsVertical(orientation);
    const Mesh& left = style_->parts[GUITabStyle::kNormal].left->GetMesh();
    height_ = left.boundHeight - 4;
    // A frame bound below 0.1 counts as not given, and the width of the left part takes its place.
    frameBound_ = style_->frameBound >= 0.1f ? style_->frameBound : LeftPart();
    captionStart_ = left.boundWidth + style_->captionBound;
    if (style_->scrollNormal) {
        scrollWidth_ = style_->scrollNormal->GetMesh().boundWidth;
        scrollHeight_ = style_->scrollNormal->GetMesh().boundHeight;
    }

    SceneNodePtr background;
    // Colour 0 means no background, and the root then gets no mesh of its own.
    if (backgroundColor_ != 0) {
        background = SceneNodePtr(new SceneNode);
        Mesh mesh(length_, height_, -1, -1);
        mesh.SetColor(backgroundColor_);
        // The colour is the background's own, not a tint of the tabs on it.
        mesh.colorAppliesToChild = false;
        background->SetMesh(mesh);
    }
    root_ = MakePart(*parent, GetName() + "_root", background, -10);
    // Tabs are laid out as one horizontal row for every orientation; turning the root a quarter
    // circle makes it a column, and a negative vertical scale flips it for the bottom.
    const float turn = orientation == kLeft ? static_cast<float>(-M_PI / 2) : orientation == kRight ? static_cast<float>(M_PI / 2) : 0.0f;
    root_->GetNode()->SetRotation(turn, true);
    if (orientation == kBottom) root_->GetNode()->SetScale(Vector2(1, -1), true);
    // The component's size is set apart from its node's rotation, so the sides are swapped by
    // hand: a strip 400 long and 26 high is 26 wide and 400 high when vertical.
    root_->SetWidth(static_cast<int32_t>(vertical ? height_ : length_));
    root_->SetHeight(static_cast<int32_t>(vertical ? length_ : height_));
    ForwardEvents(*root_, std::integer_sequence<int32_t, kEventDoubleClick, kEventWheelForward, kEventWheelBack>());
    parent->GetScreen()->RegisterObject(GUIBaseObjectPtr(this));

    // The scroll buttons beyond the strip's ends, the left one mirrored.
    const Vector3 offset = style_->scrollOffset;
    // Positions are relative to the strip's centre. With length 400, offset 2 and a button 20
    // wide, the button centres lie at 212 and -212, leaving a gap of 2 beyond each end.
    const float reach = length_ / 2 + offset.x + scrollWidth_ / 2;
    // The area that takes the pointer is 2 smaller than the image each way, and the floor of 0
    // covers a style without a scroll image.
    const int32_t w = std::max(0, static_cast<int32_t>(scrollWidth_) - 2);
    const int32_t h = std::max(0, static_cast<int32_t>(scrollHeight_) - 2);
    for (int32_t right = 1; right >= 0; --right) {
        const Vector3 at(right ? reach : -reach, offset.y, offset.z - 1);
        // A null image stays null here, and LookAt then turns it into an empty node.
        auto mirror = [right](const SceneNodePtr& node) {
            return node && !right ? GUITabStyle::Mirrored(node) : node;
        };
        const SceneNodePtr normal = LookAt(mirror(style_->scrollNormal), at);
        GUIComponentPtr button =
            MakePart(*root_, GetName() + (right ? "_scrollbtn_r" : "_scrollbtn_l"), normal, right ? -1 : -2);
        // Leaving and enabling share the very node the button started with, so both bring back its
        // normal look.
        SetLook(*button, kEventMouseOut, normal);
        SetLook(*button, kEventEnable, normal);
        if (style_->scrollSelected)
            SetLook(*button, kEventMouseIn, LookAt(mirror(style_->scrollSelected), at), style_->soundButtonMouseIn);
        button->SetWidth(vertical ? h : w);
        button->SetHeight(vertical ? w : h);
        ForwardEvents(*button, std::integer_sequence<int32_t, kEventClick>());
        button->SetVisible(false);
        GUIComponentPtr mark = MakePart(*root_, GetName() + (right ? "_scrollbtn_r_h" : "_scrollbtn_l_h"),
                                        LookAt(mirror(style_->scrollHighlight), at - Vector3(0, 0, 0.5f)), 0);
        // A mark never takes the pointer from its button.
        mark->SetWidth(0);
        mark->SetHeight(0);
        mark->SetVisible(false);
        (right ? scrollRight_ : scrollLeft_) = button;
        (right ? markRight_ : markLeft_) = mark;
    }

    // The slots are made once, hidden, and reused by each rebuild, so tabs come and go without
    // creating components. Only slots forward the left press, which is how a tab gets selected.
    for (int32_t k = 0; k < kSlotCount; ++k) {
        GUIComponentPtr slot = MakePart(*root_, GetName() + "_tab" + std::to_string(k), SceneNodePtr(), 0);
        ForwardEvents(*slot, std::integer_sequence<int32_t, kEventMouseIn, kEventMouseOut, kEventMouseMove,
                                                    kEventLeftPressed, kEventLeftReleased>());
        MakePart(*slot, "tabtitle", SceneNodePtr(), 0);
        for (int32_t active = 0; active < 2; ++active) {
            const GUITabStyle::CloseButton& record = style_->closeButtons[active];
            // There is one button for each of the style's two close records. OnEvent recognises a
            // close click by these exact names, so renaming them here alone would turn it into an
            // ordinary click.
            GUIComponentPtr close = MakePart(*slot, active ? "tabclosebtn1" : "tabclosebtn0", record.normal, 0);
            ForwardEvents(*close, std::integer_sequence<int32_t, kEventClick>());
            close->SetVisible(false);
        }
        slot->SetVisible(false);
        slots_[k] = slot;
    }
    Rebuild();
    return true;
}

// --- the tabs and the selection ---

void GUITab::EndUpdate()
{
    // Batches nest: the change event stays quiet until the outermost EndUpdate brings the depth to
    // 0, and a surplus call cannot push it below.
    if (updateDepth_ > 0) --updateDepth_;
    Rebuild();
    FireChange();
}

void GUITab::InsertTab(const GUITabItemPtr& item, int32_t position)
{
    if (!item || !style_) return;
    const GUITabPtr self = Hold();
    const int32_t count = GetCount();
    // With three tabs, position 100000 becomes 3 and appends, while -5 becomes 0 and puts the tab
    // first.
    const int32_t at = position <= 0 ? 0 : position >= count ? count : position;
    items_.insert(items_.begin() + at, item);
    // The first tab is selected at once, and SetSelected does the rebuild and the events in place
    // of the lines below.
    if (GetCount() == 1) {
        SetSelected(0);
        return;
    }
    // The selection follows its tab, not its index: with tab 2 selected, inserting at 1 or at 2
    // moves it to 3.
    if (selected_ >= at) ++selected_;
    Rebuild();
    FireChange();
}

void GUITab::DeleteTab(int32_t index)
{
    if (!IsValidIndex(index)) return;
    const GUITabPtr self = Hold();
    const bool wasSelected = index == selected_;
    items_.erase(items_.begin() + index);
    // Removing tab 1 while 3 is selected leaves the same tab selected as 2. When the selected tab
    // itself goes, the index is left for Rebuild to settle, and the switch is reported after it.
    if (selected_ > index) --selected_;
    Rebuild();
    FireChange();
    if (wasSelected && GetCount() > 0) Fire(kEventAfterSwitch, selected_);
}

void GUITab::SetSelected(int32_t index)
{
    // Any index out of range means no selection, stored as -1.
    if (!IsValidIndex(index)) index = -1;
    if (index == selected_) return;
    const GUITabPtr self = Hold();
    selected_ = index;
    // Scrolls just far enough to reach the tab: with 0 to 4 in view, choosing 7 moves the first
    // visible tab from 0 to 3.
    if (index >= 0 && index < firstVisible_) firstVisible_ = index;
    else if (index > lastVisible_ && lastVisible_ >= 0) firstVisible_ += index - lastVisible_;
    Rebuild();
    // Tabs differ in width: moving on by the index difference may still leave it unseen.
    while (updateDepth_ == 0 && selected_ == index && index > lastVisible_ && firstVisible_ < index) {
        ++firstVisible_;
        Rebuild();
    }
    FireChange();
    // Unlike the change event, this one is raised even inside a batch, and it reports the
    // selection as Rebuild left it.
    Fire(kEventAfterSwitch, selected_);
}

void GUITab::SetFirstVisible(int32_t index)
{
    if (!IsValidIndex(index)) return;
    firstVisible_ = index;
    Rebuild();
    FireChange();
}

GUITabItemPtr GUITab::GetItem(int32_t index) const
{
    return IsValidIndex(index) ? items_[static_cast<size_t>(index)] : GUITabItemPtr();
}

void GUITab::SetEventCallback(int32_t id, GUITabCallback callback)
{
    // The id indexes a fixed array, so ids out of range are ignored; a null callback removes the
    // earlier one.
    if (id >= 0 && id < kGUIEventCount) callbacks_[id] = callback;
}

void GUITab::Fire(int32_t id, int32_t index)
{
    // The callback may drop the last outside reference to the strip, which is why callers that go
    // on using members hold one themselves.
    if (callbacks_[id]) callbacks_[id](Hold(), index);
}

void GUITab::FireChange()
{
    if (updateDepth_ == 0) Fire(kEventChange, selected_);
}

// --- input ---

void GUITab::OnEvent(int32_t id, GUIComponent& component, int32_t, int32_t)
{
    if (!style_) return;
    const GUITabPtr self = Hold();
    // A callback or rebuild below may release the component that raised the event, while its name
    // and parent are still being read.
    const GUIComponentPtr source(&component);
    const bool fromRoot = &component == root_.get();
    // Root events concern the selected tab. For the scroll buttons this is their tag, so a
    // program's click callback gets -1 for the right one and -2 for the left.
    const int32_t index = fromRoot ? selected_ : static_cast<int32_t>(component.GetTag());
    const std::string& name = component.GetName();
    const bool close = id == kEventClick && (name == "tabclosebtn0" || name == "tabclosebtn1");
    if (close) {
        // The program is told of a tab closing instead of a plain click.
        id = kEventTabClose;
    } else if ((id == kEventClick && &component == scrollRight_.get()) || (id == kEventWheelBack && fromRoot)) {
        // Scrolling, and its sound, happen only while a tab remains hidden past the end.
        if (lastVisible_ < GetCount() - 1) {
            SetFirstVisible(firstVisible_ + 1);
            Styles().PlaySound(style_->soundButtonClick);
        }
    } else if ((id == kEventClick && &component == scrollLeft_.get()) || (id == kEventWheelForward && fromRoot)) {
        if (firstVisible_ > 0) {
            SetFirstVisible(firstVisible_ - 1);
            Styles().PlaySound(style_->soundButtonClick);
        }
    } else if (id == kEventLeftPressed && !fromRoot && component.GetParent() == root_.get() && component.GetScreen()) {
        const ScreenInput& input = component.GetScreen()->Input();
        // The press counts only while the left button or a touch is down.
        if (input.left || input.touchDown) {
            if (autoswitch_) {
                SetSelected(index);
                GUIInputBlockUntil = Singleton<Core>::Instance()->GetSystemTimer()->GetNow() + 100;
                Styles().PlaySound(style_->soundTabSwitch);
            } else {
                // With automatic switching off the selection stays put, and the program decides
                // whether to call SetSelected.
                Fire(kEventBeforeSwitch, index);
            }
        }
    }
    // The event itself goes out after the strip has acted on it, so on a press the callback
    // already sees the new selection, following the change and after-switch events.
    Fire(id, index);
    // Deletion waits until the close callback has run, so the callback can still look up the tab
    // by its index.
    if (close && autoclose_) DeleteTab(index);
}
