// Sections: reading and layout; building; items and selection; measuring;
// refresh; input.
#include "gui/GUIGrid.h"

#include <algorithm>
#include <cmath>

#include "core/Singleton.h"
#include "core/TextUtils.h"
#include "engine/ColorManager.h"
#include "engine/SceneGraph.h"
#include "engine/SizeValue.h"
#include "gui/WidgetEvents.h"
#include "gui/WidgetParts.h"
#include "gui/WidgetPlacement.h"

namespace {

// Hit boxes leave this gap between the rows.
constexpr float kRowGap = 2.0f;
// Where followers wait while no row is selected.
constexpr float kOutOfView = -100000.0f;

SceneNodePtr CloneOf(const SceneNodePtr& node) { return IntrusivePtrCast<SceneNode>(node->Clone(true)); }

}  // namespace

// --- reading and layout ---

GUIGrid::GUIGrid(GUIComponent* parent, const XMLElement& element) : GUIBaseObject(parent)
{
    if (element.HasAttribute("type")) type_ = StrToInt(element.GetAttribute("type"));
    // The size of this value makes the selected row taller; its sign says where the added strip
    // lies: below the item when positive, above it when negative.
    selectedExtraHeight_ = StrToFloat(element.GetAttribute("selectedcellextraheight"));
    SetName(element.GetAttribute("name"));
    width_ = ParseSizeValue(element.GetAttribute("width"), ScreenWidth);
    height_ = ParseSizeValue(element.GetAttribute("height"), ScreenHeight);
    cellWidth_ = ParseSizeValue(element.GetAttribute("cellwidth"), ScreenWidth);
    cellHeight_ = ParseSizeValue(element.GetAttribute("cellheight"), ScreenHeight);
    const bool fixedCell = StrToBool(element.GetAttribute("fixedcell"));
    if (element.HasAttribute("layer")) layer_ = StrToInt(element.GetAttribute("layer"));
    if (element.HasAttribute("bgcolor")) bgColor_ = ParseColorNumber(element.GetAttribute("bgcolor"));
    if (element.HasAttribute("selectorcolor")) selectorColor_ = ParseColorNumber(element.GetAttribute("selectorcolor"));
    if (element.HasAttribute("cellcolor1")) cellColor1_ = ParseColorNumber(element.GetAttribute("cellcolor1"));
    if (element.HasAttribute("cellcolor2")) cellColor2_ = ParseColorNumber(element.GetAttribute("cellcolor2"));
    WidgetPlacement place;
    for (const XMLElement::Child& child : element.GetChildren()) place.ReadChild(child.first, *child.second);
    place.ApplyCorners(width_, height_);
    if (element.HasAttribute("scrollbar_offset"))
        scrollBarOffset_ = StrToFloat(element.GetAttribute("scrollbar_offset"));
    // Without a screen no parts are built and updating_ stays false, so later Refresh calls return
    // at once and only the stored values change.
    if (!parent || !parent->GetScreen()) return;
    ComputeLayout(fixedCell);
    Init();
    SetPosition(place.centre);
    for (const XMLElement::Child& child : element.GetChildren()) {
        if (child.first != "component") continue;
        GUIComponentPtr follower(new GUIComponent(lineRoot_.get(), *child.second));
        // Only components that ended up under the line root become followers, because Refresh
        // places them in its coordinates.
        if (follower->GetParent() != lineRoot_.get()) continue;
        if (follower->GetType() < 0) follower->SetType(kComponentButton);
        followers_.push_back(follower);
    }
    // The followers wait out of view until a row is selected.
    if (element.HasAttribute("selectable")) selectable_ = StrToBool(element.GetAttribute("selectable"));
    Refresh();
}

// Settles the box and cell sizes before Init builds quads from them. With width 100 and cell width
// 30 there are 3 columns; a fixed cell shrinks the box to 90, otherwise the cells widen to 33 and
// one pixel is left over.
void GUIGrid::ComputeLayout(bool fixedCell)
{
    // A box without size would divide by zero below.
    width_ = std::max(width_, 1.0f);
    height_ = std::max(height_, 1.0f);
    if (type_ == 1) {
        cellWidth_ = width_;
        cellHeight_ = kRowHeight;
        columns_ = 1;
        // Rounds to the nearest count of minimum-height rows: height 100 gives 6.25, so 6.
        rows_ = static_cast<int32_t>(std::floor(height_ / kRowHeight + 0.5f));
        return;
    }
    // A missing, tiny or oversized cell takes the whole box, which also keeps the divisors below
    // from being zero.
    if (cellWidth_ < 2 || cellWidth_ > width_) cellWidth_ = width_;
    if (cellHeight_ < 2 || cellHeight_ > height_) cellHeight_ = height_;
    columns_ = std::max(1, static_cast<int32_t>(width_ / cellWidth_));
    rows_ = std::max(1, static_cast<int32_t>(height_ / cellHeight_));
    if (fixedCell) {
        width_ = static_cast<float>(columns_) * cellWidth_;
        height_ = static_cast<float>(rows_) * cellHeight_;
    } else {
        cellWidth_ = static_cast<float>(std::max(1, static_cast<int32_t>(width_) / columns_));
        cellHeight_ = static_cast<float>(std::max(1, static_cast<int32_t>(height_) / rows_));
    }
}

// --- building ---

void GUIGrid::Init()
{
    root_ = MakeWidgetPart(*parent_, GetName() + "_root", MakeColorQuad(bgColor_, width_, height_, false), this,
                           kComponentGrid);
    if (layer_ >= 0) {
        root_->SetLayer(layer_);
        root_->GetNode()->SetLayer(layer_, true);
    }
    RouteEventsToWidget<GUIGrid, kEventWheelForward, kEventWheelBack>(*root_);
    // The clip root stays put and cuts off whatever leaves the box, while the line root inside it
    // moves with the scrolling and carries the cells, selector and followers.
    clipRoot_ = MakeWidgetPart(*root_, GetName() + "_cliproot", SceneNodePtr(), this);
    clipRoot_->GetNode()->SetClipRegion(-width_ / 2, -height_ / 2, width_ / 2, height_ / 2);
    lineRoot_ = MakeWidgetPart(*clipRoot_, GetName() + "_lineroot", SceneNodePtr(), this);
    selector_ = MakeWidgetPart(*lineRoot_, GetName() + "_selector",
                               MakeColorQuad(selectorColor_, cellWidth_, cellHeight_, false), this);
    // The selector has no hit box of its own, so the pointer reaches the cell beneath it.
    selector_->SetWidth(0);
    selector_->SetHeight(0);
    selector_->SetVisible(false);
    // Enough rows of cells for the box with a part of a row above and below.
    const int32_t cellRows = static_cast<int32_t>(std::ceil(height_ / cellHeight_ - 1e-4f)) + 1;
    for (int32_t r = 0; r < cellRows; ++r) {
        for (int32_t c = 0; c < columns_; ++c) {
            GUIComponentPtr cell =
                MakeWidgetPart(*lineRoot_, GetName() + "_cell_" + std::to_string(c) + "_" + std::to_string(r),
                               MakeColorQuad(cellColor1_, cellWidth_, cellHeight_, false), this);
            // Positions are cell centres measured from the middle of the box: three columns of 30
            // in a width of 90 lie at -30, 0 and 30.
            cell->SetPosition((static_cast<float>(c) + 0.5f) * cellWidth_ - width_ / 2,
                              (static_cast<float>(r) + 0.5f) * cellHeight_ - height_ / 2, -0.5f);
            // The tag is the cell's slot, counted row by row. OnComponentEvent adds the first
            // visible item to it to find the item, so slots and cells_ must keep the same order.
            cell->SetTag(r * columns_ + c);
            cell->SetForceHint(true);
            cell->SetWidth(static_cast<int32_t>(cellWidth_));
            cell->SetHeight(static_cast<int32_t>(cellHeight_));
            // The last column reaches over the gap to the scroll bar.
            if (c == columns_ - 1) {
                // With cell width 30 and offset 2 the hit box is 32 wide and its centre moves
                // right by 1, so the left edge stays where it was.
                cell->SetWidth(static_cast<int32_t>(cellWidth_ + scrollBarOffset_));
                cell->SetCenter(static_cast<int32_t>(scrollBarOffset_ / 2), 0);
            }
            RouteEventsToWidget<GUIGrid, kEventClick, kEventRightClick, kEventMouseIn, kEventMouseOut, kEventMouseMove,
                                kEventLeftPressed, kEventLeftReleased, kEventDoubleClick, kEventDragStart>(*cell);
            cells_.push_back(cell);
        }
    }
    // Runs parallel to cells_: Refresh and ShowCell use one index for both.
    cellNodes_.assign(cells_.size(), SceneNodePtr());
    scrollBar_ = GUIScrollBarPtr(
        new GUIScrollBar(root_.get(), "scrollbar", true, height_, &ForwardScrollBarChange<GUIGrid, GUIScrollBar>));
    scrollBar_->Rename(GetName() + "_scrollbar");
    scrollBar_->SetOwner(this);
    // Puts the bar's left edge the offset away from the last column. With 90 of columns, a
    // thickness of 10 and offset 2, its centre is at 52 and its edge at 47, two past the column
    // edge at 45.
    scrollBar_->SetPosition(Vector3(
        (scrollBar_->GetThickness() + static_cast<float>(columns_) * cellWidth_) / 2 + scrollBarOffset_, 0, -100.0f));
    parent_->GetScreen()->RegisterObject(GUIBaseObjectPtr(this));
    // Until this is set every Refresh returns early, so it has to come after all the parts exist
    // and before the first layout.
    updating_ = true;
    Refresh();
}

GUIGrid::~GUIGrid() = default;

void GUIGrid::Detach()
{
    // Keeps the grid alive until the base class has finished, even if the last other reference
    // goes during the release.
    const IntrusivePtr<GUIGrid> self(this);
    ReleaseWidget(scrollBar_);
    GUIBaseObject::Detach();
}

// --- items and selection ---

void GUIGrid::AddItem(const SceneNodePtr& node, const std::string& hint, bool selectable, int32_t height)
{
    items_.push_back(GUIGridItemPtr(new GUIGridItem(node, hint, selectable, height)));
    // Each refresh measures the whole list again, so in a type-1 grid the cost of adding an item
    // grows with the number already there.
    Refresh();
}

GUIGridItemPtr GUIGrid::GetItem(int32_t index) const
{
    // Null stands for "no item here"; ShowCell relies on it for cells beyond the end of the list.
    return index >= 0 && index < GetCount() ? items_[static_cast<size_t>(index)] : GUIGridItemPtr();
}

// Changes the selection from code or input. It doesn't look at selectable_, which only limits the
// pointer; an item that can't be selected leaves the present selection as it is.
void GUIGrid::SelectItem(int32_t index)
{
    // Every index outside the list means "select nothing", which is how a press on an empty cell
    // clears the selection.
    if (index < 0 || index >= GetCount()) index = -1;
    if (index == selectedItem_) return;
    const GUIGridItemPtr item = GetItem(index);
    if (item && !item->selectable) return;
    const IntrusivePtr<GUIGrid> self(this);
    // Called while GetSelectedItem still gives the old item; the argument is the new one. The
    // change callback below comes after the refresh, so it sees the new layout.
    if (callbacks_[kEventBeforeSwitch]) callbacks_[kEventBeforeSwitch](self, index);
    selectedItem_ = index;
    Refresh();
    if (updating_ && callbacks_[kEventChange]) callbacks_[kEventChange](self, selectedItem_);
}

void GUIGrid::SetSelectable(bool selectable)
{
    selectable_ = selectable;
    Refresh();
}

void GUIGrid::SetScrollPosition(int32_t pixels)
{
    // Stored as given; Refresh limits it to the list.
    scrollPosition_ = pixels;
    Refresh();
}

void GUIGrid::SetCursors(int32_t itemCursor, int32_t emptyCursor)
{
    itemCursor_ = itemCursor;
    emptyCursor_ = emptyCursor;
    Refresh();
}

void GUIGrid::SetEventCallback(int32_t id, GUIGridCallback callback)
{
    // There is one callback for each event id: a later one replaces it, null removes it, and ids
    // outside the table are ignored.
    if (id >= 0 && id < kGUIEventCount) callbacks_[id] = callback;
}

// --- measuring ---

int32_t GUIGrid::GetRowHeight(int32_t item) const
{
    if (type_ != 1) return static_cast<int32_t>(cellHeight_);
    // Called for every item on each refresh: no reference taken.
    const bool known = item >= 0 && item < GetCount();
    int32_t height = known ? std::max(items_[static_cast<size_t>(item)]->height, kRowHeight) : kRowHeight;
    // The extra height counts by size, whatever its sign: an item of height 10 takes 16, and 36
    // when selected with an extra of -20. The test for zero keeps index -1 from matching an empty
    // selection.
    if (item == selectedItem_ && item >= 0) height += static_cast<int32_t>(std::fabs(selectedExtraHeight_));
    return height;
}

int32_t GUIGrid::GetExtent(int32_t first, int32_t last) const
{
    first = std::max(first, 0);
    last = std::min(last, GetCount() - 1);
    if (last < first) return 0;
    // Rounds up to whole rows: items 0 to 6 in 3 columns give (6 + 3) / 3 = 3 rows. The first item
    // is taken to begin a row.
    if (type_ == 0) return (last - first + columns_) / columns_ * static_cast<int32_t>(cellHeight_);
    if (type_ != 1) return 0;
    int32_t extent = 0;
    for (int32_t i = first; i <= last; ++i) extent += GetRowHeight(i);
    return extent;
}

int32_t GUIGrid::GetItemAt(int32_t offset, int32_t& remainder) const
{
    remainder = 0;
    if (type_ == 0) {
        const int32_t cell = std::max(1, static_cast<int32_t>(cellHeight_));
        // With cells of 30 and 3 columns, offset 75 gives item 6 with 15 pixels of its row
        // scrolled away.
        remainder = offset % cell;
        return offset / cell * columns_;
    }
    if (type_ != 1) return 0;
    // Walks down the rows until one reaches past the offset. For heights 16, 40 and 16, offset 30
    // stops at item 1 with remainder 14. An offset beyond the list gives the item count, which is
    // no valid index.
    int32_t item = 0, before = 0;
    while (item < GetCount() && before + GetRowHeight(item) <= offset) before += GetRowHeight(item++);
    remainder = offset - before;
    return item;
}

// --- refresh ---

void GUIGrid::Refresh()
{
    if (!updating_ || !root_ || !root_->GetScreen()) return;
    const int32_t extent = GetExtent(0, GetCount() - 1);
    // The lower limit is applied last: a list shorter than the box makes the upper one negative,
    // and the position then becomes 0.
    scrollPosition_ = std::max(0, std::min(scrollPosition_, extent - static_cast<int32_t>(height_)));
    int32_t remainder = 0;
    firstVisible_ = GetItemAt(scrollPosition_, remainder);
    lineRoot_->SetPosition(0, static_cast<float>(-remainder), 0);
    // The selection marks are cleared first and brought back by ShowCell only if the selected item
    // has a cell, so they vanish when it scrolls out.
    selector_->SetVisible(false);
    if (shadow_) {
        selector_->DetachWidgetNode(shadow_);
        shadow_.reset();
    }
    for (const GUIComponentPtr& follower : followers_) {
        const Vector3 at = follower->GetPosition();
        follower->SetPosition(at.x, kOutOfView, at.z);
    }
    const bool interactive = selectable_ || scrollBar_;
    root_->SetWidth(interactive ? static_cast<int32_t>(width_) : 0);
    root_->SetHeight(interactive ? static_cast<int32_t>(height_) : 0);
    float filled = 0;
    size_t shown = 0;
    for (; shown < cells_.size(); ++shown) {
        const int32_t item = firstVisible_ + static_cast<int32_t>(shown);
        const float rowHeight = static_cast<float>(GetRowHeight(item));
        // Rows of varying height may fill the box before the cells run out. The remainder is taken
        // off because that part of the first row lies above the box.
        if (type_ == 1 && filled - static_cast<float>(remainder) > height_) break;
        // Type 1 stacks rows from the top of the box; type 0 keeps the places Init gave the cells.
        const float rowTop = type_ == 1 ? filled - height_ / 2 : cells_[shown]->GetPosition().y - cellHeight_ / 2;
        ShowCell(static_cast<int32_t>(shown), rowTop, rowHeight, static_cast<float>(remainder));
        filled += rowHeight;
    }
    for (; shown < cells_.size(); ++shown) {
        cells_[shown]->SetVisible(false);
        // Unused cells also give up their clones, so none remains from an earlier scroll position.
        if (cellNodes_[shown]) {
            cells_[shown]->DetachWidgetNode(cellNodes_[shown]);
            cellNodes_[shown].reset();
        }
    }
    root_->RefreshNodeVisibility();
    UpdateScrollBar();
}

void GUIGrid::ShowCell(int32_t index, float rowTop, float rowHeight, float remainder)
{
    GUIComponent& cell = *cells_[static_cast<size_t>(index)];
    SceneNodePtr& shownNode = cellNodes_[static_cast<size_t>(index)];
    cell.SetVisible(true);
    if (shownNode) {
        cell.DetachWidgetNode(shownNode);
        shownNode.reset();
    }
    // Row plus column makes a checkerboard: slot 4 of 3 columns is row 1, column 1, hence even.
    // The colour belongs to the slot, not to the item in it.
    const bool even = (index / columns_ + index % columns_) % 2 == 0;
    cell.GetNode()->SetColor(even ? cellColor1_ : cellColor2_);
    const float middle = rowTop + rowHeight / 2;
    if (type_ == 1) {
        ResizeColorQuad(*cell.GetNode(), cellWidth_, rowHeight);
        cell.SetPosition(cell.GetPosition().x, middle, -0.5f);
    }
    // The part of the cell inside the box takes the pointer, less the gap.
    const float top = std::max(rowTop, remainder - height_ / 2);
    // In line root coordinates the box runs from remainder - height / 2 to remainder + height / 2.
    // With height 90, remainder 10 and a first row from -45 to -15, the part inside is -35 to -15,
    // giving a hit height of 18.
    const float bottom = std::min(rowTop + rowHeight, remainder + height_ / 2);
    const float visible = bottom - top - kRowGap;
    cell.SetHeight(visible > 0 ? static_cast<int32_t>(visible) : 0);
    // The hit box is centred on the visible part, not on the row: in that example -25 against a
    // row middle of -30, so it shifts by 5.
    cell.SetCenter(cell.GetXCenter(), static_cast<int32_t>(std::lround((top + bottom) / 2 - middle)));

    const int32_t itemIndex = firstVisible_ + index;
    const GUIGridItemPtr item = GetItem(itemIndex);
    const bool selected = item && itemIndex == selectedItem_;
    // Centres the node in the part of the row without the extra strip. With a 30-pixel item and an
    // extra of 16 it moves up by 8; with -16 it moves down by 8.
    const float nodeY = selected && type_ == 1 ? -selectedExtraHeight_ / 2 : 0.0f;
    const int32_t layer = root_->GetLayer();
    if (item && item->node) {
        // The item keeps its own node untouched, because the selected one is shown twice, here and
        // as the shadow.
        shownNode = CloneOf(item->node);
        shownNode->SetLayer(layer, true);
        shownNode->SetPosition(Vector3(0, nodeY, -0.03f), true);
        shownNode->SetAlpha(root_->IsEnabled() ? 0xFF : 0xAA);
        cell.AttachWidgetNode(shownNode);
    }
    cell.SetHint(item ? item->hint : std::string());
    cell.SetCursor(item && item->selectable ? itemCursor_ : emptyCursor_);
    // From here on only the selected item's cell is concerned; the selector, shadow and followers
    // take their places from it.
    if (!selected) return;

    const Vector3 at = cell.GetPosition();
    // Cell, selector, shadow and node get separate depths of -0.5, -0.51, -0.52 and -0.53, which
    // keeps their stacking order definite.
    selector_->SetPosition(at.x, at.y, at.z - 0.01f);
    ResizeColorQuad(*selector_->GetNode(), cellWidth_, rowHeight);
    if (item->node) {
        shadow_ = CloneOf(item->node);
        shadow_->SetColor(0xFF000000u, true);
        shadow_->SetLayer(layer, true);
        shadow_->SetPosition(Vector3(0, nodeY + 1, -0.01f), true);
        selector_->AttachWidgetNode(shadow_);
    }
    selector_->SetVisible(true);
    // The followers' centre goes to the middle of the extra strip. In a row of 46 with an extra of
    // 16 that is 15 below the row's middle; with -16 it is 15 above.
    const float followerY = selectedExtraHeight_ >= 0 ? middle + (rowHeight - selectedExtraHeight_) / 2
                                                      : middle - (rowHeight + selectedExtraHeight_) / 2;
    for (const GUIComponentPtr& follower : followers_) {
        const Vector3 position = follower->GetPosition();
        follower->SetPosition(position.x, followerY, position.z);
    }
}

void GUIGrid::UpdateScrollBar()
{
    if (!scrollBar_) return;
    GUIScrollBar& bar = *scrollBar_;
    const int32_t extent = GetExtent(0, GetCount() - 1);
    const int32_t height = static_cast<int32_t>(height_);
    // When everything fits the bar is only hidden, and its range and value are left as they were.
    if (extent - height <= 0) {
        bar.SetVisible(false);
        return;
    }
    if (bar.GetSize() != static_cast<float>(height)) bar.SetSize(static_cast<float>(height));
    bar.SetPageStep(height);
    bar.SetArrowStep(static_cast<int32_t>(cellHeight_));
    // The value is the scroll position in pixels, so its maximum is the one at which the end of
    // the list meets the bottom of the box.
    bar.SetMaxValue(extent - height);
    const float factor = height_ / static_cast<float>(extent);
    // The factor is the share of the list that fits the box, 0.25 for 90 of 360. Changes up to
    // 0.01 are passed over, measured against the last factor set so that small ones add up.
    if (std::fabs(factor - lastCursorFactor_) > 0.01f) {
        bar.SetCursorFactor(factor);
        lastCursorFactor_ = factor;
    }
    bar.SetValue(scrollPosition_);
    bar.SetVisible(true);
}

void GUIGrid::OnScrollBarChange()
{
    if (scrollBar_) SetScrollPosition(scrollBar_->GetValue());
}

// --- input ---

void GUIGrid::OnComponentEvent(int32_t id, GUIComponent& component, int32_t, int32_t)
{
    // A callback may drop the last other reference to the grid, which is still used after it.
    const IntrusivePtr<GUIGrid> self(this);
    // Slot 4 with first visible item 6 means item 10. Over an empty cell the result lies beyond
    // the list.
    const int32_t item = static_cast<int32_t>(component.GetTag()) + firstVisible_;
    if (callbacks_[id]) callbacks_[id](self, item);
    // Fetched after the callback, which may have taken the component off its screen.
    ComponentScreen* screen = component.GetScreen();
    if (!screen) return;
    const ScreenInput& input = screen->Input();
    // Tests whether the pointer is held, not which event came, so moving over the cells with the
    // button down carries the selection along unless something is being dragged.
    if ((input.left || input.touchDown) && selectable_ && !screen->IsAnyDragging()) SelectItem(item);
    if ((id == kEventWheelForward || id == kEventWheelBack) && scrollBar_) {
        const int32_t step = static_cast<int32_t>(cellHeight_);
        // Forward scrolls towards the start of the list, by one cell height a step, which is 16
        // pixels in type 1 even where rows are taller.
        scrollBar_->SetValue(scrollBar_->GetValue() + (id == kEventWheelForward ? -step : step));
        OnScrollBarChange();
    }
}
