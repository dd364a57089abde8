// The rebuild of a tab strip: indexes clamped, a hidden selection passed on,
// the strip scrolled back while it would end short of its right end, the tabs
// laid out into the slots with their images, captions and close buttons, the
// right-aligned group moved to the right end, the line and the scroll buttons.
#include <algorithm>
#include <cmath>
#include <limits>

#include "core/Singleton.h"
#include "gui/GUITab.h"

namespace {

// Style nodes are shared by all tabs, so they are cloned before anything is moved or resized.
SceneNodePtr CloneOf(const SceneNodePtr& node) { return IntrusivePtrCast<SceneNode>(node->Clone(true)); }

SceneNodePtr LookAt(const SceneNodePtr& node, const Vector3& position)
{
    SceneNodePtr look = CloneOf(node);
    look->SetPosition(position, true);
    return look;
}

void SetLook(GUIComponent& component, int32_t id, const SceneNodePtr& node, const std::string& sound = std::string())
{
    component.SetEventData(id, IntrusivePtr<EventData>(new EventData(GUIEventName(id), node)), sound);
}

bool IsVertical(int32_t orientation) { return orientation == GUITab::kLeft || orientation == GUITab::kRight; }

// The strip's turn in radians: a quarter turn one way for left, the other way for right, none for
// the horizontal strips.
float TurnOf(int32_t orientation)
{
    if (orientation == GUITab::kLeft) return static_cast<float>(-M_PI / 2);
    if (orientation == GUITab::kRight) return static_cast<float>(M_PI / 2);
    return 0.0f;
}

// Where a point d along the strip lies from the strip's origin on the screen.
Vector2 AlongStrip(int32_t orientation, float d)
{
    if (orientation == GUITab::kLeft) return Vector2(0, -d);
    if (orientation == GUITab::kRight) return Vector2(0, d);
    return Vector2(d, 0);
}

}  // namespace

void GUITab::Rebuild()
{
    if (updateDepth_ > 0 || !style_ || !root_) return;
    const GUITabPtr self = Hold();
    ClampIndexes();
    // When the selection has moved on, SetSelected has already been called and this pass ends
    // without laying out the old state.
    if (PassSelectionOn()) return;
    // This must be known before the next two steps, because StateOf reads it and so every tab
    // width depends on it.
    overflowing_ = !enableScroll_ && ComputeOverflow();
    ScrollBackIntoFill();
    LayOut();
    root_->RefreshNodeVisibility();
}

void GUITab::ClampIndexes()
{
    const int32_t last = GetCount() - 1;
    // With three tabs a first index of 5 becomes 2. With no tabs the last index is -1, and the
    // outer max still gives 0.
    firstVisible_ = std::max(0, std::min(firstVisible_, last));
    // No tabs, no selection: the first tab to come is selected anew. A strip
    // told to select nothing keeps selecting nothing.
    selected_ = last < 0 || selected_ < 0 ? -1 : std::min(selected_, last);
}

bool GUITab::PassSelectionOn()
{
    if (!IsValidIndex(selected_) || items_[static_cast<size_t>(selected_)]->visible) return false;
    const int32_t count = GetCount();
    // The search goes right and wraps round: with four tabs and tab 2 hidden it tries 3, 0 and 1.
    // If all are hidden, the selection stays where it is and the rebuild goes on.
    for (int32_t k = 1; k < count; ++k) {
        const int32_t index = (selected_ + k) % count;
        if (!items_[static_cast<size_t>(index)]->visible) continue;
        SetSelected(index);
        return true;
    }
    return false;
}

// Tells whether the strip could become too long whichever tab is selected. It adds the ordinary
// widths of the visible tabs and the largest growth that selecting one would bring: widths of 100
// and 100 with growths of 20 and 30 count as 230. The answer does not depend on the current
// selection, so clicking through the tabs does not switch the mode to and fro.
bool GUITab::ComputeOverflow() const
{
    float sum = LeftStart();
    float growth = -std::numeric_limits<float>::infinity();
    for (int32_t index = 0; index < GetCount(); ++index) {
        if (!items_[static_cast<size_t>(index)]->visible) continue;
        const float ordinary = TabWidth(index, GUITabItem::kOrdinary);
        sum += ordinary;
        growth = std::max(growth, TabWidth(index, GUITabItem::kSelectedState) - ordinary);
    }
    // With no visible tab the growth is still minus infinity, and the strip counts as not
    // overflowing.
    return std::isfinite(growth) && sum + growth > length_ / 2;
}

void GUITab::ScrollBackIntoFill()
{
    // Only while the slots from one place back still reach the last tab: with
    // more tabs than slots, all fitting, moving back would hide the last ones
    // again and they could never be scrolled in.
    while (firstVisible_ > 0 && firstVisible_ - 1 + kSlotCount >= GetCount()) {
        // Trial layout from one place further back. With 10 tabs and, say, 8 slots, a first index
        // of 3 is tried, since 2 + 8 reaches the end, but a first index of 2 is not.
        float end = LeftStart();
        for (int32_t k = 0, index = firstVisible_ - 1; k < kSlotCount && index < GetCount(); ++k, ++index)
            if (items_[static_cast<size_t>(index)]->visible) end += TabWidth(index, StateOf(index));
        // Same start, widths and limit as in LayOut, so both agree on what fits; an exact fit
        // still counts as fitting.
        if (end > length_ / 2) break;
        --firstVisible_;
    }
}

// In an overflowing strip even the selected tab gets the ordinary caption and width, so selecting
// it cannot lengthen the strip. Its image still shows it as selected, since ShowTab picks that by
// index.
int32_t GUITab::StateOf(int32_t index) const
{
    return !overflowing_ && index == selected_ ? GUITabItem::kSelectedState : GUITabItem::kOrdinary;
}

// Length of the caption area along the strip. A set width of at least 1 wins over the measured
// caption. For upright text on a vertical strip the text's height runs along the strip, hence
// size.y. The close button's room comes on top: a caption of 40 with a button of 12 gives 52.
float GUITab::CaptionWidth(int32_t index, int32_t state) const
{
    const GUITabItem& item = *items_[static_cast<size_t>(index)];
    const Vector2& size = item.GetCaptionSize(state);
    float w = item.GetWidth(state) >= 1 ? item.GetWidth(state)
                                        : (IsVertical(orientation_) && titleHorizontal_ ? size.y : size.x);
    if (item.removable) w += style_->closeButtons[state].width;
    return w;
}

float GUITab::TabWidth(int32_t index, int32_t state) const
{
    // With a frame bound of 3, a caption bound of 2 and a caption width of 50 this is 6 + 4 + 50 -
    // 1 = 59.
    return 2 * frameBound_ + 2 * style_->captionBound + CaptionWidth(index, state) - 1;
}

// How far the normal left piece reaches to the left of its anchor on the screen. The anchor is in
// mesh pixels and is scaled to the drawn width: anchor 5 of 20, drawn 40 wide, gives 10 here and
// 30 in RightPart. A mesh without width gives 0 instead of a division by zero.
float GUITab::LeftPart() const
{
    const Mesh& mesh = style_->parts[GUITabStyle::kNormal].left->GetMesh();
    return mesh.width > 0 ? mesh.anchorX / mesh.width * mesh.boundWidth : 0.0f;
}

float GUITab::RightPart() const
{
    const Mesh& mesh = style_->parts[GUITabStyle::kNormal].left->GetMesh();
    return mesh.width > 0 ? (mesh.width - mesh.anchorX) / mesh.width * mesh.boundWidth : 0.0f;
}

// Positions along the strip run from -length_ / 2 to length_ / 2. The first tab starts earlier by
// the right part of its left piece: with a length of 400 and a right part of 6, at -206.
float GUITab::LeftStart() const { return -length_ / 2 - RightPart(); }

void GUITab::LayOut()
{
    // Selecting a tab settles its call for attention. This comes first because BuildImage and
    // ShowScrollButtons both read the flag.
    if (IsValidIndex(selected_)) items_[static_cast<size_t>(selected_)]->highlighted = false;
    struct Placed {
        int32_t slot, index, state;
        float x;
    };
    std::vector<Placed> placed;
    float x = LeftStart(), leftSum = 0;
    int32_t firstRight = -1;
    int32_t index = firstVisible_;
    for (int32_t k = 0; k < kSlotCount && index < GetCount(); ++k, ++index) {
        const GUITabItem& item = *items_[static_cast<size_t>(index)];
        // A hidden tab still uses up its slot, so slot k always stands for tab firstVisible_ + k.
        if (!item.visible) continue;
        const int32_t state = StateOf(index);
        const float width = TabWidth(index, state);
        // The first tab that does not fit ends the layout, and index stays on it. The code below
        // relies on that for lastVisible_ and the scroll buttons.
        if (x + width > length_ / 2) break;
        // The first right-aligned tab opens the group. Every tab placed after it moves along with
        // it, whatever its own flag says.
        if (item.rightAligned && firstRight < 0) {
            firstRight = static_cast<int32_t>(placed.size());
            leftSum = x - LeftStart();
        }
        placed.push_back(Placed{k, index, state, x});
        x += width;
    }
    lastVisible_ = index - 1;
    total_ = x - LeftStart();
    // The right-aligned group moves to the strip's right end.
    if (firstRight >= 0) {
        // With a length of 400, x at 100, a right part of 6, a left part of 4 and a frame bound of
        // 3, the shift is 200 - (100 + 6 + 2) = 92.
        const float shift = length_ / 2 - (x + RightPart() + 2 * (LeftPart() - frameBound_));
        for (size_t p = static_cast<size_t>(firstRight); p < placed.size(); ++p) placed[p].x += shift;
    }
    // Slots are reused from one rebuild to the next, so those that got no tab this time have to be
    // hidden.
    std::vector<bool> shown(kSlotCount, false);
    for (const Placed& p : placed) shown[static_cast<size_t>(p.slot)] = true;
    for (int32_t k = 0; k < kSlotCount; ++k)
        if (!shown[static_cast<size_t>(k)]) slots_[k]->SetVisible(false);
    for (const Placed& p : placed) ShowTab(p.slot, p.index, p.x, p.state);
    PlaceLine(firstRight >= 0 ? leftSum : total_);
    ShowScrollButtons(index);
}

// Puts a tab's picture together under one new node at x: a centre stretched over the caption area,
// the two side pieces at its ends, and the highlight in the middle of the caption if the tab calls
// for attention. A look without side pieces falls back to the normal one.
SceneNodePtr GUITab::BuildImage(int32_t part, int32_t index, float w, float x) const
{
    const GUITabStyle::TabPart& look =
        style_->parts[part].left ? style_->parts[part] : style_->parts[GUITabStyle::kNormal];
    SceneNodePtr image(new SceneNode);
    image->SetPosition(Vector3(x, 0, -0.5f), true);
    const float at = captionStart_ - style_->captionBound;
    // TabWidth without the two frame bounds: 53 for a caption width of 50 and a caption bound of
    // 2.
    const float span = 2 * style_->captionBound + w - 1;
    auto attach = [&image](const SceneNodePtr& piece, float along) {
        // The piece's own position in the style is kept as an offset.
        piece->SetPosition(piece->GetPosition() + Vector3(along, 0, 0), true);
        image->Attach(HierarchyNodePtr(piece));
    };
    SceneNodePtr centre = CloneOf(look.center);
    Mesh mesh = centre->GetMesh();
    mesh.anchorX = 0;
    mesh.boundWidth = span;
    // Fill type 1 repeats the texture over the span instead of stretching it.
    if (look.centerFill == 1) mesh.width = span;
    centre->SetMesh(mesh);
    attach(centre, at);
    attach(CloneOf(look.left), at);
    attach(CloneOf(look.right), at + span);
    if (items_[static_cast<size_t>(index)]->highlighted && style_->highlight)
        attach(CloneOf(style_->highlight), captionStart_ + w / 2);
    return image;
}

void GUITab::ShowTab(int32_t k, int32_t index, float x, int32_t state)
{
    const GUIComponentPtr& slot = slots_[k];
    const GUITabItem& item = *items_[static_cast<size_t>(index)];
    const float w = CaptionWidth(index, state);
    const bool isSelected = index == selected_;
    const SceneNodePtr normal = BuildImage(GUITabStyle::kNormal, index, w, x);
    const SceneNodePtr chosen = BuildImage(GUITabStyle::kSelected, index, w, x);
    if (isSelected) {
        // The selected tab ignores the mouse: whatever it meets, it keeps its image.
        for (int32_t id : {kEventMouseIn, kEventMouseOut, kEventEnable, kEventDisable}) SetLook(*slot, id, chosen);
    } else {
        SetLook(*slot, kEventMouseIn, BuildImage(GUITabStyle::kHighlighted, index, w, x), style_->soundTabMouseIn);
        SetLook(*slot, kEventMouseOut, normal);
        SetLook(*slot, kEventEnable, normal);
        // A disabled tab looks like the selected one.
        SetLook(*slot, kEventDisable, chosen);
    }
    // After scrolling, a slot shows another tab, so its index is stored anew each time.
    slot->SetTag(index);
    slot->SetHint(item.hint);
    slot->SetVisible(true);
    // The looks were just replaced above; playing the event puts the new one on the screen.
    slot->PlayEventVisualByName(GUIEventName(isSelected ? kEventDisable : kEventEnable));
    // The hit box covers the caption area; the selected tab has none, so that
    // its close button still takes clicks.
    const bool vertical = IsVertical(orientation_);
    const int32_t along = isSelected ? 0 : static_cast<int32_t>(w + static_cast<float>(style_->extraHitArea));
    const int32_t across = isSelected ? 0 : static_cast<int32_t>(height_);
    slot->SetWidth(vertical ? across : along);
    slot->SetHeight(vertical ? along : across);
    // With a caption start of 4 and a width of 51 the middle is 29.5 and rounds to 30, which is y
    // = -30 on a left strip.
    const Vector2 centre = AlongStrip(orientation_, captionStart_ + w / 2);
    slot->SetCenter(static_cast<int32_t>(std::lround(centre.x)), static_cast<int32_t>(std::lround(centre.y)));

    const float closeWidth = item.removable ? style_->closeButtons[state].width : 0.0f;
    GUIComponentPtr title = slot->FindChild("tabtitle");
    if (title && title->GetNode()) {
        title->GetTextStyle() = item.GetTextStyle(state);
        const SceneNodePtr& node = title->GetNode();
        // The caption is centred in what the close button leaves free: start 4, width 52 and
        // button 12 give 24.
        node->SetPosition(Vector3(captionStart_ + (w - closeWidth) / 2, 0, -0.1f), true);
        node->SetRotation(vertical && titleHorizontal_ ? -TurnOf(orientation_) : 0.0f, true);
        // A bottom strip is a mirrored top strip; its captions are mirrored back.
        node->SetScale(Vector2(1, orientation_ == kBottom ? -1.0f : 1.0f), true);
        const std::string& prefix =
            isSelected ? style_->captionActive : item.removable ? style_->captionNormal : style_->captionStatic;
        title->SetCaption(prefix + item.GetCaption(state));
    }
    PlaceCloseButtons(slot, index, state, w);
}

// A slot has two close buttons, one for each state, and at most the one that matches the tab's
// state is shown. The selected tab of an overflowing strip has the ordinary state and so gets
// button 0.
void GUITab::PlaceCloseButtons(const GUIComponentPtr& slot, int32_t index, int32_t state, float w)
{
    const bool removable = items_[static_cast<size_t>(index)]->removable;
    const bool vertical = IsVertical(orientation_);
    for (int32_t active = 0; active < 2; ++active) {
        GUIComponentPtr close = slot->FindChild(active ? "tabclosebtn1" : "tabclosebtn0");
        if (!close) continue;
        const GUITabStyle::CloseButton& record = style_->closeButtons[active];
        if (!removable || state != active || !record.normal) {
            close->SetVisible(false);
            continue;
        }
        // The button ends at the right edge of the caption area: width 52, start 4, bound 2 and
        // button 12 put its centre at 52, before the style's offset.
        const Vector3 at =
            Vector3(w + captionStart_ + style_->captionBound - record.width / 2, 0, -0.9f) + record.offset;
        const SceneNodePtr normal = LookAt(record.normal, at);
        SetLook(*close, kEventCreate, normal);
        SetLook(*close, kEventMouseOut, normal);
        SetLook(*close, kEventEnable, normal);
        if (record.selected) SetLook(*close, kEventMouseIn, LookAt(record.selected, at), style_->soundButtonMouseIn);
        close->SetTag(index);
        const int32_t bw = static_cast<int32_t>(record.normal->GetMesh().boundWidth);
        const int32_t bh = static_cast<int32_t>(record.normal->GetMesh().boundHeight);
        close->SetWidth(vertical ? bh : bw);
        close->SetHeight(vertical ? bw : bh);
        close->SetVisible(true);
        // A button that is under the mouse during a rebuild keeps its hovered look.
        close->PlayEventVisualByName(GUIEventName(close->IsHovered() ? kEventMouseIn : kEventMouseOut));
    }
}

// Replaces the line that fills the free part of the strip. The old one goes first, so a style
// without a line leaves none behind.
void GUITab::PlaceLine(float leftSum)
{
    if (line_) {
        root_->DetachWidgetNode(line_);
        if (HierarchyNode* parent = line_->GetParent()) parent->Detach(HierarchyNodePtr(line_), true);
        line_.reset();
    }
    if (!style_->line || !root_->GetNode()) return;
    line_ = CloneOf(style_->line);
    Mesh mesh = line_->GetMesh();
    mesh.anchorX = 0;
    // With a length of 400, 100 of left tabs and 80 of right ones, the line is 220 wide and starts
    // at -100, which fills the gap between the groups.
    mesh.boundWidth = length_ - total_ + extraLineWidth_;
    if (style_->lineFill == 1) mesh.width = mesh.boundWidth;
    line_->SetMesh(mesh);
    line_->SetPosition(Vector3(-length_ / 2 + leftSum, 0, -0.01f), true);
    line_->SetLayer(root_->GetNode()->GetLayer(), true);
    root_->AttachWidgetNode(line_);
}

// The stop index is the first tab that was not laid out. Highlighted tabs before firstVisible_ or
// from stop on are out of sight, so the scroll button on that side gets the mark. Without
// scrolling, both buttons and both marks stay hidden.
void GUITab::ShowScrollButtons(int32_t stop)
{
    bool markBefore = false, markAfter = false;
    for (int32_t index = 0; index < GetCount(); ++index) {
        if (!items_[static_cast<size_t>(index)]->highlighted) continue;
        if (index < firstVisible_) markBefore = true;
        if (index >= stop) markAfter = true;
    }
    scrollLeft_->SetVisible(enableScroll_ && firstVisible_ > 0);
    scrollRight_->SetVisible(enableScroll_ && lastVisible_ < GetCount() - 1);
    markLeft_->SetVisible(enableScroll_ && markBefore);
    markRight_->SetVisible(enableScroll_ && markAfter);
}
